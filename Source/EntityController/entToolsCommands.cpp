/*
 * Carries out the editor's tool commands on entities and troops. The fill function at the end puts
 * a handler into each slot it sets, and a handler fetches its manager only when it runs, so a
 * command given without that manager does nothing. The troop command picks a keep if the kind
 * needs one, builds a package and hands it to the troops manager for placement.
 */
#include "EntityController/entToolsCommands.h"

#include "EntityController/TroopsPackage.h"
#include "EntityController/TroopsPackageManager.h"
#include "EntityController/entBase.h"
#include "EntityController/entClassIds.h"
#include "EntityController/entConstruction.h"
#include "EntityController/entEnemy.h"
#include "EntityController/entManager.h"
#include "PrototypeController/proPuppetIA.h"
#include "PrototypeController/proPuppetManager.h"
#include "Win32/plCrt.h"

namespace {

constexpr u32 kCheatUnits = TroopsPackage::kUnitsPerGroup;

// The first active keep of the entity manager, or one of its keeps drawn
// at random; null without one.
entBase* FirstActiveKeep() {
  const entManager* manager = entManager::GetInstance();
  if (!manager) return nullptr;
  for (entBase* e : manager->GetEntities())
    if (e->GetClassID() == entCLASS_DUNGEON && e->IsActive()) return e;
  return nullptr;
}

entBase* RandomKeep() {
  const entManager* manager = entManager::GetInstance();
  if (!manager) return nullptr;
  std::vector<entBase*> keeps;
  for (entBase* e : manager->GetEntities())
    if (e->GetClassID() == entCLASS_DUNGEON) keeps.push_back(e);
  // The empty list is ruled out first because a remainder by zero is undefined; the unsigned cast
  // keeps the index from going negative.
  return keeps.empty() ? nullptr : keeps[static_cast<u32>(plCrt::Rand()) % keeps.size()];
}

void ReleaseWaitingEnemies() {
  const entManager* manager = entManager::GetInstance();
  if (!manager) return;
  // The exact class test is what makes the static_cast valid; entities of another class in the
  // list are left alone.
  for (entBase* e : manager->GetList(entLIST_ENEMIES))
    if (e->GetClassID() == entCLASS_ENEMY) static_cast<entEnemy*>(e)->SetWaiting(false);
}

}  // namespace

TroopsPackage* entTroopsToMouse(simTroopCheat kind) {
  TroopsPackageManager* troops = TroopsPackageManager::GetInstance();
  proPuppetManager* puppets = proPuppetManager::GetInstance();
  if (!troops || !puppets) return nullptr;
  entBase* home = nullptr;
  const char* type = "SAXON";
  if (kind == simTroopCheat::kBowmen) {
    home = FirstActiveKeep();
    type = "BOWMAN";
  } else if (kind == simTroopCheat::kCavalry) {
    home = RandomKeep();
    type = "KNIGHT_RIDER";
  }
  // Only the enemy troop may go without a home. Giving up here, before the package exists, leaves
  // nothing to undo when no keep is found.
  if (kind != simTroopCheat::kEnemies && !home) return nullptr;
  TroopsPackage* package = TroopsPackage::Create(type);
  if (!package) return nullptr;
  if (kind == simTroopCheat::kBowmen) package->SetPlayer(true);
  if (kind == simTroopCheat::kEnemies) {
    package->SetPlayer(false);
    troops->SetEditorTroopsMode(true);
  }
  if (home) package->SetHome(home);
  // A puppet that cannot be made is skipped, so the package may end up short: with one failure in
  // five, BeginPlacement below gets a count of 4.
  for (u32 n = 0; n < kCheatUnits; ++n)
    if (proPuppetIA* unit = puppets->CreatePuppet(package->GetChief())) package->AddUnit(unit, false);
  package->RefreshChief(kind == simTroopCheat::kEnemies);
  troops->BeginPlacement(package, home, static_cast<i32>(package->GetUnitCount()), false);
  return package;
}

void entFillToolsServices(const void* owner) {
  simToolsServices& s = simToolsServices::Get();
  s.setPlayerConstructionsActive.Set(owner, [](bool active) {
    if (entManager* manager = entManager::GetInstance()) manager->SetAllActive(active);
  });
  s.releaseWaitingEnemies.Set(owner, ReleaseWaitingEnemies);
  s.restoreHitPoints.Set(owner, [] {
    if (entManager* manager = entManager::GetInstance()) manager->RestoreAllHitPoints();
  });
  s.toggleInstantConstruction.Set(owner, [] {
    if (entConstruction* construction = entConstruction::GetInstance())
      construction->SetInstant(!construction->IsInstant());
  });
  s.troopsToMouse.Set(owner, [](simTroopCheat kind) { entTroopsToMouse(kind); });
  s.setEditorTroopsMode.Set(owner, [](bool on) {
    if (TroopsPackageManager* troops = TroopsPackageManager::GetInstance()) troops->SetEditorTroopsMode(on);
  });
}
