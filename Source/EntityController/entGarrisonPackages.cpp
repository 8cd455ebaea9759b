/*
 * Connects the garrison services to the real troop packages, mostly through thin functions that
 * turn a null package or an absent manager into a zero, a null or no action. Packages are made by
 * type name, filled with puppets from the puppet manager, and placed or queued for release through
 * the package manager. The same fill also sets the puppet hooks, through which units read from a
 * save find their package again by its key. The managers are looked up at each call and never
 * kept.
 */
#include "EntityController/entGarrisonPackages.h"

#include "EntityController/TroopsPackage.h"
#include "EntityController/TroopsPackageManager.h"
#include "EntityController/entGarrisonServices.h"
#include "EntityController/entUnitPosts.h"
#include "FrameworkBase/cLinkTable.h"
#include "PrototypeController/proEnemy.h"
#include "PrototypeController/proPuppetIA.h"
#include "PrototypeController/proPuppetManager.h"

namespace {

// The type pointer arrives untyped and must be a proEnemyType or null, since it is cast without a
// check. When it is given, its record decides and typeName is ignored, even if the record has no
// text.
TroopsPackage* CreatePackage(const void* type, const char* typeName, u8 playerTroop) {
  // The enemy table's record names the package's type; else the name given.
  const auto* enemyType = static_cast<const proEnemyType*>(type);
  const char* name = enemyType ? enemyType->m_params.typeName.GetText() : typeName;
  TroopsPackage* package = TroopsPackage::Create(name ? name : "");
  if (package) package->SetPlayer(playerTroop != 0);
  return package;
}

// A new puppet joins the package: drawn by the kinds' probabilities for the
// owner, or of a uniform kind led by the package's chief.
bool AddPuppet(TroopsPackage* package, entBase* owner, bool weighted) {
  proPuppetManager* puppets = proPuppetManager::GetInstance();
  if (!package || !puppets) return false;
  // Only the weighted draw uses the owner; the uniform one takes the package's chief instead, so
  // the owner has no effect there.
  proPuppetIA* unit =
      weighted ? puppets->CreatePuppetWeighted(owner, false) : puppets->CreatePuppet(package->GetChief());
  if (!unit) return false;
  return package->AddUnit(unit, false);
}

void QueueRelease(TroopsPackage* package) {
  if (TroopsPackageManager* manager = TroopsPackageManager::GetInstance(); manager && package)
    manager->QueueRelease(package);
}

// A unit read back joins the package of its saved key, led by its chief.
bool JoinSavedPackage(proPuppetIA* unit, u32 key) {
  // Key 0 stands for no package. Any other key is resolved through the link table, which exists
  // only under g_pLinkTable, so a call without that table joins nothing.
  TroopsPackage* package = unit && g_pLinkTable && key ? g_pLinkTable->FindNew<TroopsPackage>(key) : nullptr;
  if (!package) return false;
  // The pointer and the kind that says what it points to are set together, and before the unit is
  // added, so AddUnit meets a unit that already belongs to the chief.
  unit->m_pOwner = package->GetChief();
  unit->m_ownerType = proPuppetIA::kOwnerChief;
  package->AddUnit(unit, true);
  return true;
}

void RefreshTroops() {
  if (TroopsPackageManager* manager = TroopsPackageManager::GetInstance()) manager->RefreshAfterLoad(false);
}

TroopsPackage* TakePlacementOfHome(entBase* home) {
  TroopsPackageManager* manager = TroopsPackageManager::GetInstance();
  // The package is looked up before the placement is removed, because the lookup goes by that
  // placement and would no longer find it afterwards.
  TroopsPackage* package = manager ? manager->FindPlacedPackageOfHome(home) : nullptr;
  if (package) manager->RemovePlacementOfHome(home);
  return package;
}

}  // namespace

void entFillGarrisonPackages(entGarrisonServices& s, const void* owner) {
  // The puppets read from a situation find their troops through these.
  proPuppetHooks& puppets = proGetPuppetHooks();
  // These are plain function pointers without an owner, so emptying the owner's service slots does
  // not reset them.
  puppets.m_pJoinSavedPackage = &JoinSavedPackage;
  puppets.m_pRefreshTroops = &RefreshTroops;
  s.create.Set(owner, CreatePackage);
  s.addUnit.Set(owner, AddPuppet);
  s.unitCount.Set(owner, [](TroopsPackage* p) { return p ? p->GetUnitCount() : 0u; });
  // The target is the nominal count the package should reach, while unitCount gives the units it
  // has now; the two differ while a troop is being filled.
  s.targetCount.Set(owner, [](TroopsPackage* p) { return p ? p->GetNominalCount() : 0u; });
  s.setTargetCount.Set(owner, [](TroopsPackage* p, u32 n) {
    if (p) p->SetNominalCount(n);
  });
  s.refreshChief.Set(owner, [](TroopsPackage* p) {
    if (p) p->RefreshChief(false);
  });
  s.setHome.Set(owner, [](TroopsPackage* p, entBase* home) {
    if (p) p->SetHome(home);
  });
  s.createBanner.Set(owner, [](TroopsPackage* p, entBase* at) {
    if (p) p->CreateBanner(at);
  });
  s.removeBanner.Set(owner, [](TroopsPackage* p) {
    if (p) p->RemoveBanner();
  });
  s.freeUnitPlaces.Set(owner, [](TroopsPackage* p) {
    if (p) p->FreeUnitPlaces();
  });
  s.merge.Set(owner, [](TroopsPackage* into, TroopsPackage* from) {
    if (into) into->Merge(from);
  });
  s.queueRelease.Set(owner, QueueRelease);
  s.disband.Set(owner, [](TroopsPackage* p) {
    if (p) p->Disband();
  });
  s.setInTraining.Set(owner, [](TroopsPackage* p, bool on) {
    if (p) p->SetInTraining(on);
  });
  s.placeUnits.Set(owner, entPostUnits);
  s.typeName.Set(owner, [](TroopsPackage* p) { return p ? p->GetTypeName().GetText() : ""; });
  s.linkPackage.Set(owner,
                    [](u32 key) { return g_pLinkTable && key ? g_pLinkTable->FindNew<TroopsPackage>(key) : nullptr; });
  s.countPlacementsOfHome.Set(owner, [](entBase* home) {
    const TroopsPackageManager* manager = TroopsPackageManager::GetInstance();
    return manager ? manager->CountPlacementsOfHome(home) : 0u;
  });
  s.canPlaceKind.Set(owner, [](TroopsPackage* p) {
    const TroopsPackageManager* manager = TroopsPackageManager::GetInstance();
    return p && manager && manager->CanPlaceKind(p->GetKind());
  });
  s.beginPlacement.Set(owner, [](TroopsPackage* p, entBase* home) {
    // The placement is begun with the units present now, not with the nominal count.
    if (TroopsPackageManager* manager = TroopsPackageManager::GetInstance(); manager && p)
      manager->BeginPlacement(p, home, static_cast<i32>(p->GetUnitCount()), true);
  });
  s.takePlacementOfHome.Set(owner, TakePlacementOfHome);
  // The point comes as three plain floats, x, y and z. A null point or an absent manager gives no
  // flag, but the package and the camp are passed on unchecked.
  s.createFlag.Set(owner, [](TroopsPackage* p, entBase* camp, const f32 at[3]) -> entBase* {
    const TroopsPackageManager* manager = TroopsPackageManager::GetInstance();
    return manager && at ? manager->CreateCampFlag(p, camp, kmPnt3<float>(at[0], at[1], at[2])) : nullptr;
  });
  s.queueReleaseOfHome.Set(owner, [](entBase* home) {
    if (TroopsPackageManager* manager = TroopsPackageManager::GetInstance()) manager->QueueReleaseOfHome(home);
  });
}
