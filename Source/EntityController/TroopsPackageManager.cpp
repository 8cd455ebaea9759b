/*
 * Keeps the list of troop packages from registration to deletion, and the selection of unit groups
 * the player holds under the mouse. Releasing takes two steps: QueueRelease marks and queues a
 * package, and ProcessReleases later unlists and deletes it, so a walk over m_packages can ask for
 * a release without losing its iterator. Placement entries point at packages without owning them;
 * the newest entry, at the back, is the current one. Counts and upkeep sums are taken afresh from
 * the list at each call, so no cached total has to be kept in step. Posing, terrain height,
 * adviser messages and localised texts go through entTroopHooks.
 */
#include "EntityController/TroopsPackageManager.h"

#include <algorithm>
#include <cstdio>

#include "Core/krMem.h"
#include "EntityController/TroopsPackage.h"
#include "EntityController/entClassRegistry.h"
#include "EntityController/entControlKey.h"
#include "EntityController/entEnemy.h"
#include "EntityController/entManager.h"
#include "EntityController/entPrototypeData.h"
#include "EntityController/entSoldier.h"
#include "EntityController/entTrainingCamp.h"
#include "EntityController/entTroopHooks.h"
#include "EntityController/entWall.h"
#include "PrototypeController/proTaskChief.h"
#include "SceneGraph/sgGraphic.h"
#include "SimulationController/simCity.h"

namespace {

// The order must follow the kind values, because the constructor reads this table by
// TROOPS_KIND_FOOT and TROOPS_KIND_CAVALRY.
constexpr const char* kPreviewNames[2] = {"PuppetTroops", "CavalryTroops"};

// A package without a home matches no class, so it is missing from the per-building counts while
// CountPlayerUnits still includes it.
bool HomeIsOfClass(const TroopsPackage* package, u32 classId) {
  return package->GetHome() && package->GetHome()->GetClassID() == classId;
}

std::string LocalisedText(const char* key) {
  const entTroopHooks& hooks = entTroopHooks::Get();
  return hooks.localisedText(key);
}

}  // namespace

TroopsPackageManager::TroopsPackageManager() : krProcessInstance(this) {
  m_previewNames[TROOPS_KIND_FOOT].Assign(kPreviewNames[TROOPS_KIND_FOOT]);
  m_previewNames[TROOPS_KIND_CAVALRY].Assign(kPreviewNames[TROOPS_KIND_CAVALRY]);
}

TroopsPackageManager::~TroopsPackageManager() { Clear(); }

// ---- lifecycle ---------------------------------------------------------------------------

void TroopsPackageManager::Clear() {
  // An entry only points at its package, so deleting the entries leaves the packages themselves
  // for the loop below.
  for (TroopsPlacement* entry : m_placements) KR_DELETE(entry);
  m_placements.clear();
  std::list<TroopsPackage*> packages;
  // With the list swapped out first, anything Destroy sets off finds m_packages empty and cannot
  // disturb this loop.
  packages.swap(m_packages);
  for (TroopsPackage* package : packages) {
    package->Destroy();
    KR_DELETE(package);
  }
  // A queued package stays in m_packages until ProcessReleases, so the loop above has already
  // deleted it and only the pointers are dropped here.
  m_releaseQueue.clear();
}

void TroopsPackageManager::ProcessReleases() {
  std::vector<TroopsPackage*> queue;
  // The loop runs over a swapped-out queue, so a package queued during the loop lands in the
  // emptied member and waits for the next call instead of invalidating the iteration.
  queue.swap(m_releaseQueue);
  for (TroopsPackage* package : queue) {
    // The package leaves the list before it is torn down, so no walk over m_packages can meet a
    // deleted pointer.
    m_packages.remove(package);
    package->Release();
    package->Destroy();
    KR_DELETE(package);
  }
}

void TroopsPackageManager::QueueRelease(TroopsPackage* package) {
  // The queued mark keeps a package in the queue at most once; a second copy would make
  // ProcessReleases delete it twice.
  if (!package || package->IsQueued()) return;
  package->SetQueued();
  // The chief is stopped at once and not at deletion, because the package stays listed and alive
  // until ProcessReleases runs.
  if (proTaskChief* chief = package->GetChief()) {
    chief->StopCurrentTask();
    entForgetTroopLeader(chief);
  }
  m_releaseQueue.push_back(package);
}

void TroopsPackageManager::UpdateDisplays() {
  for (TroopsPackage* package : m_packages) package->UpdateDisplay();
}

void TroopsPackageManager::ShowEditorFlags() {
  for (TroopsPackage* package : m_packages) {
    // Player packages are passed over, so their flags keep whatever state they have.
    if (package->IsPlayer()) continue;
    if (m_bEditorTroops)
      package->ShowFlag();
    else
      package->HideFlag();
  }
}

void TroopsPackageManager::RefreshAfterLoad(bool resetState) {
  for (TroopsPackage* package : m_packages) package->RefreshChief(resetState);
  // Chiefs are refreshed before the camps restore their training. The class id is tested because
  // the list holds plain entBase pointers and static_cast does not check the type.
  if (const entManager* manager = entManager::GetInstance())
    for (entBase* camp : manager->GetList(entLIST_TRAINING_CAMPS))
      if (camp->GetClassID() == entCLASS_TRAINING_CAMP) static_cast<entTrainingCamp*>(camp)->RestoreTraining();
}

// ---- upkeep ------------------------------------------------------------------------------

u32 TroopsPackageManager::MonthlyUpkeep() {
  simCity* city = simCity::GetInstance();
  if (!city) return 0;
  // The treasury is paid from as it stands: its fraction is kept, not cut
  // off at every month's upkeep.
  f32 gold = city->GetGold();
  // Gold and food are working balances offered to the charged packages in list order; the city
  // receives the results only after the loop.
  i32 food = city->GetTroopsFed();
  u32 losses = 0;
  for (TroopsPackage* package : m_packages)
    if (package->IsPlayer() && !package->IsInTraining()) losses += package->PayUpkeep(gold, food);
  // ChangeGold is given a difference, not a new total: with 100 in the treasury and 70 left after
  // upkeep, it receives -30.
  if (gold != city->GetGold()) simCity::ChangeGold(gold - city->GetGold());
  city->SetTroopsFed(food);
  if (losses == 0) return 0;
  // The gold text needs both a negative working balance and a treasury at or below zero after the
  // payment; otherwise it stays empty.
  const std::string needGold = gold < 0.f && city->GetGold() <= 0.f ? LocalisedText("NEEDGOLD") : std::string();
  // The food text appears only when neither the remaining fed amount nor the city's food total is
  // above zero.
  const std::string needFood = food > 0 || city->GetFoodTotal() > 0 ? std::string() : LocalisedText("NEEDFOOD");
  char count[16];
  // The message shows the losses as converted by PeopleOf, while the caller gets the raw sum of
  // what PayUpkeep returned.
  std::snprintf(count, sizeof(count), "%d", city->PeopleOf(static_cast<i32>(losses)));
  const std::string text = needGold + needFood + " " + LocalisedText("LOOSETROOPS") + ": " + count;
  entTroopHooks::Get().adviser(text, entADVISER_PICTURE, entADVISER_MS, entADVISER_MS);
  return losses;
}

// Uses the same filter as MonthlyUpkeep, so packages in training add nothing. A change to who is
// charged has to be made in both totals and in MonthlyUpkeep.
f32 TroopsPackageManager::TotalGoldUpkeep() const {
  f32 sum = 0.f;
  for (const TroopsPackage* package : m_packages)
    if (package->IsPlayer() && !package->IsInTraining()) sum += package->GetGoldUpkeep();
  return sum;
}

i32 TroopsPackageManager::TotalFoodUpkeep() const {
  i32 sum = 0;
  for (const TroopsPackage* package : m_packages)
    if (package->IsPlayer() && !package->IsInTraining()) sum += package->GetFoodUpkeep();
  return sum;
}

// ---- counts ------------------------------------------------------------------------------

u32 TroopsPackageManager::CountPlayerUnits() const {
  // Packages in training are counted here, unlike in the upkeep sums, so they also weigh in
  // CheckSoldierRatio.
  u32 n = 0;
  for (const TroopsPackage* package : m_packages)
    if (package->IsPlayer()) n += package->GetUnitCount();
  return n;
}

u32 TroopsPackageManager::CountPlayerUnitsInTrainingCamps() const {
  u32 n = 0;
  for (const TroopsPackage* package : m_packages)
    if (package->IsPlayer() && HomeIsOfClass(package, entCLASS_TRAINING_CAMP)) n += package->GetUnitCount();
  return n;
}

u32 TroopsPackageManager::CountPlayerUnitsOnWalls() const {
  u32 n = 0;
  for (const TroopsPackage* package : m_packages)
    if (package->IsPlayer() && HomeIsOfClass(package, entCLASS_WALL)) n += package->GetUnitCount();
  return n;
}

u32 TroopsPackageManager::CountPlayerUnitsInKeeps() const {
  u32 n = 0;
  for (const TroopsPackage* package : m_packages)
    if (package->IsPlayer() && HomeIsOfClass(package, entCLASS_DUNGEON)) n += package->GetUnitCount();
  return n;
}

u32 TroopsPackageManager::CountPlayerUnitsInMainKeep(const entBase* mainKeep) const {
  // Without this check a null keep would match the packages that have no home.
  if (!mainKeep) return 0;
  u32 n = 0;
  for (const TroopsPackage* package : m_packages)
    if (package->IsPlayer() && package->GetHome() == mainKeep) n += package->GetUnitCount();
  return n;
}

u32 TroopsPackageManager::CountEnemyUnitsInTerritory(const void* territory) const {
  if (!territory) return 0;
  u32 n = 0;
  for (const TroopsPackage* package : m_packages)
    if (!package->IsPlayer() && package->IsInTerritory(territory)) n += package->GetUnitCount();
  return n;
}

bool TroopsPackageManager::CheckSoldierRatio(f32* percent) const {
  simCity* city = simCity::GetInstance();
  // A missing city gives a population of 0, so the next check prevents a division by zero and also
  // guarantees that city is valid further down. The caller's percent is not written in that case.
  const u32 population = city ? city->GetTotalPopulation() : 0;
  if (population == 0) return false;
  // 30 player units in a population of 200 give 15 percent. A value equal to the limit still
  // passes.
  const f32 value = static_cast<f32>(CountPlayerUnits()) * 100.f / static_cast<f32>(population);
  if (percent) *percent = value;
  return value <= city->GetSoldiersLimit();
}

// Returns the first match in list order, which need not be the nearest one.
TroopsPackage* TroopsPackageManager::FindTargetPackage(proTaskChief* chief) const {
  if (!chief) return nullptr;
  // The searching chief's reach holds its side, its two ranges and its
  // acceptance of the other troop.
  for (TroopsPackage* package : m_packages) {
    const proTaskChief* other = package->GetChief();
    // Packages without a chief, with a finished chief, without a home or still in training are no
    // targets.
    if (!other || other->IsDone() || !package->GetHome() || package->IsInTraining()) continue;
    if (chief->HasInReach(*other)) return package;
  }
  return nullptr;
}

// ---- territory actions -------------------------------------------------------------------

void TroopsPackageManager::SetTypeInTerritory(const void* territory, const char* typeName) {
  for (TroopsPackage* package : m_packages)
    if (!package->IsPlayer() && package->IsInTerritory(territory)) package->SetEnemyType(typeName);
}

void TroopsPackageManager::DisbandInTerritory(const void* territory, bool player) {
  // The packages are gathered before the first Disband, so a Disband that changes m_packages
  // cannot invalidate the iterator of the walk.
  std::vector<TroopsPackage*> doomed;
  for (TroopsPackage* package : m_packages)
    if (package->IsPlayer() == player && !package->IsInTraining() && package->IsInTerritory(territory))
      doomed.push_back(package);
  for (TroopsPackage* package : doomed) package->Disband();
}

// Only queues the packages: they stay listed and alive until ProcessReleases. A null home selects
// the packages that have no home.
void TroopsPackageManager::QueueReleaseOfHome(const entBase* home) {
  std::vector<TroopsPackage*> doomed;
  for (TroopsPackage* package : m_packages)
    if (package->GetHome() == home) doomed.push_back(package);
  for (TroopsPackage* package : doomed) QueueRelease(package);
}

// ---- placement ---------------------------------------------------------------------------

bool TroopsPackageManager::CanPlaceKind(u32 kind) const {
  // Looking at the front entry is enough as long as callers ask this before BeginPlacement, which
  // does not test the kind itself.
  return m_placements.empty() || m_placements.front()->package->GetKind() == kind;
}

// Adds one group to the selection. Only the first group starts the posing mode and builds the
// preview; later groups share both. Neither the kind nor the limit of units under the mouse is
// checked here, so callers do that beforehand.
void TroopsPackageManager::BeginPlacement(TroopsPackage* package, entBase* home, i32 count, bool split) {
  if (!package) return;
  const entTroopHooks& hooks = entTroopHooks::Get();
  if (m_placements.empty()) {
    hooks.startPosing(kTroopPosingType, 1);
    // A preview can outlive its selection, because emptying the selection stops the posing without
    // dropping it. The hook is cleared before the entity is removed, so it does not keep a pointer
    // to it.
    if (m_pPreview) {
      hooks.setPosingPreview(nullptr);
      if (entManager* manager = entManager::GetInstance()) manager->RemoveEntity(m_pPreview);
      m_pPreview = nullptr;
    }
    // Any kind above cavalry is treated as cavalry, which keeps the index inside the two-element
    // name table.
    const u32 kind = std::min<u32>(package->GetKind(), TROOPS_KIND_CAVALRY);
    if (const proPrototype* prototype = entFindPrototype(m_previewNames[kind].GetText())) {
      if (entBase* preview = entCreateEntity(entCLASS_BASE)) {
        preview->SetPrototype(prototype, false);
        preview->BuildGraphic();
        preview->EnsureSceneNode();
        kmMatrix4 matrix;
        matrix.SetIdentity();
        // The preview starts with the home's local matrix; without a home or a scene node the
        // identity stays.
        if (home && home->GetSceneNode()) matrix = home->GetSceneNode()->GetLocalMatrix();
        matrix.PreScale(kmPnt3<float>(kPreviewScale, kPreviewScale, kPreviewScale));
        preview->SetLocalMatrix(matrix);
        preview->Hide();
        if (entManager* manager = entManager::GetInstance()) manager->AddDetachedEntity(preview);
        // The pointer is kept so that DropPreview or the next first group can remove the entity.
        m_pPreview = preview;
        hooks.setPosingPreview(preview);
      }
    }
  }
  // Appending at the back makes this group the one CurrentPlacement returns and the one
  // PopPlacement takes first.
  TroopsPlacement* entry = KR_NEW(krMEMCAT_DEFAULT, TroopsPlacement);
  entry->package = package;
  entry->split = split ? 1 : 0;
  entry->count = count;
  m_placements.push_back(entry);
}

void TroopsPackageManager::FreePlacement(TroopsPlacement* entry) { KR_DELETE(entry); }

// Takes the newest group and clears its package's training state. The posing mode goes on even
// when this was the last entry, since StopPlacementWhenEmpty is not called here.
TroopsPackage* TroopsPackageManager::PopPlacement() {
  if (m_placements.empty()) return nullptr;
  TroopsPlacement* entry = m_placements.back();
  m_placements.pop_back();
  TroopsPackage* package = entry->package;
  if (package) package->SetInTraining(false);
  FreePlacement(entry);
  return package;
}

TroopsPackage* TroopsPackageManager::PopPlacement(TroopsPlacement* entry) {
  // The entry is read only after it has been found in the list, so one that is no longer listed
  // gives null.
  const auto it = std::find(m_placements.begin(), m_placements.end(), entry);
  if (it == m_placements.end()) return nullptr;
  m_placements.erase(it);
  TroopsPackage* package = entry->package;
  if (package) package->SetInTraining(false);
  FreePlacement(entry);
  return package;
}

// One package may have several entries, so their counts are summed: 12 units held as 5, 5 and 2
// give 12.
i32 TroopsPackageManager::CountPlacedUnits(const TroopsPackage* package) const {
  i32 n = 0;
  for (const TroopsPlacement* entry : m_placements)
    if (entry->package == package) n += entry->count;
  return n;
}

i32 TroopsPackageManager::CountPlacementUnits() const {
  i32 n = 0;
  for (const TroopsPlacement* entry : m_placements) n += entry->count;
  return n;
}

i32 TroopsPackageManager::LastPlacementCount() const {
  const TroopsPlacement* entry = CurrentPlacement();
  if (!entry) return 0;
  // A split group has a fixed count, while a whole troop is measured by its present size, which
  // may have changed since the entry was made.
  return entry->split ? entry->count : static_cast<i32>(entry->package->GetUnitCount());
}

bool TroopsPackageManager::CanJoinGhost(const entBase* ghost) const {
  const TroopsPlacement* entry = CurrentPlacement();
  // The class test has to come before the cast below, which does not check the type itself.
  if (!ghost || ghost->GetClassID() != entCLASS_TOWER || !entry || !entry->package) return false;
  const auto* tower = static_cast<const entWall*>(ghost);
  if (tower->GetWaitingTroopKind() != static_cast<i32>(entry->package->GetKind())) return false;
  // With 18 units expected, a group of 5 makes 23 and may join; with 22 expected it would make 27
  // and is refused.
  return tower->GetExpectedUnits() + LastPlacementCount() <= static_cast<i32>(kMaxUnitsUnderMouse);
}

u32 TroopsPackageManager::CountPlacementsOfHome(const entBase* home) const {
  u32 n = 0;
  for (const TroopsPlacement* entry : m_placements)
    if (entry->package && entry->package->GetHome() == home) ++n;
  return n;
}

TroopsPackage* TroopsPackageManager::FindPlacedPackageOfHome(const entBase* home) const {
  for (const TroopsPlacement* entry : m_placements)
    if (entry->package && entry->package->GetHome() == home) return entry->package;
  return nullptr;
}

// Leaves the preview entity alone; DropPreview or the next BeginPlacement on an empty selection
// removes it.
void TroopsPackageManager::StopPlacementWhenEmpty() {
  if (!m_placements.empty()) return;
  entTroopHooks::Get().stopPosing();
}

// Removes only the first entry of the home, so a home with several groups keeps the others. The
// return must follow the erase, because the iterator is no longer valid.
void TroopsPackageManager::RemovePlacementOfHome(const entBase* home) {
  for (auto it = m_placements.begin(); it != m_placements.end(); ++it)
    if ((*it)->package && (*it)->package->GetHome() == home) {
      FreePlacement(*it);
      m_placements.erase(it);
      StopPlacementWhenEmpty();
      return;
    }
}

void TroopsPackageManager::RemoveFromPlacement(TroopsPackage* package) {
  // The outer check keeps stopPosing from being called when nothing was held to begin with.
  if (!m_placements.empty()) {
    for (auto it = m_placements.begin(); it != m_placements.end();) {
      if ((*it)->package == package) {
        FreePlacement(*it);
        it = m_placements.erase(it);
      } else {
        ++it;
      }
    }
    StopPlacementWhenEmpty();
  }
  // This runs even if the package was not in the selection, so a troop housed in a training camp
  // is released from it in either case.
  if (package && HomeIsOfClass(package, entCLASS_TRAINING_CAMP)) package->GetHome()->ReleaseTroopPackage(package);
}

void TroopsPackageManager::EndPlacement(bool stop) {
  std::list<TroopsPlacement*> entries;
  // The member is emptied first, so if Disband or GiveBackToHome leads back to
  // RemoveFromPlacement, it finds no entries and cannot free one a second time.
  entries.swap(m_placements);
  for (TroopsPlacement* entry : entries) {
    if (entry->package) {
      if (m_bEditorTroops)
        entry->package->Disband();
      else
        entry->package->GiveBackToHome();
    }
    FreePlacement(entry);
  }
  // With stop false the selection is emptied but the posing mode stays on.
  if (stop) entTroopHooks::Get().stopPosing();
}

void TroopsPackageManager::DropPreview() {
  // The hook lets go of the preview before the entity is removed, in the same order as in
  // BeginPlacement.
  entTroopHooks::Get().setPosingPreview(nullptr);
  if (m_pPreview)
    if (entManager* manager = entManager::GetInstance()) manager->RemoveEntity(m_pPreview);
  m_pPreview = nullptr;
}

void TroopsPackageManager::CollectPlacedPackages(std::unordered_set<TroopsPackage*>& out) const {
  for (const TroopsPlacement* entry : m_placements) out.insert(entry->package);
}

// Splits the selected groups off the package and merges them into one new package, which is
// returned. The source keeps the units that were not selected, and its entries leave the selection
// without the posing mode being stopped.
TroopsPackage* TroopsPackageManager::TakePlacedUnits(TroopsPackage* package) {
  if (!package || CountPlacedUnits(package) == 0) {
    // A sum of zero does not prove that the package is unselected, since an entry may hold a count
    // of 0. Only when no entry names the package is null returned.
    bool any = false;
    for (const TroopsPlacement* entry : m_placements) any = any || (package && entry->package == package);
    if (!any) return nullptr;
  }
  TroopsPackage* gathered = TroopsPackage::Create(package->GetTypeName().GetText());
  // Failing here leaves both the selection and the source package untouched, because nothing has
  // been split yet.
  if (!gathered) return nullptr;
  gathered->SetPlayer(package->IsPlayer());
  kmPnt3<float> at = package->GetPosition();
  if (entBase* home = package->GetHome()) {
    // A housed troop appears at its home's world position, with z taken from the terrain; a troop
    // without a home keeps its own position.
    at = kmPnt3<float>(0.f, 0.f, 0.f);
    if (home->GetSceneNode()) home->GetSceneNode()->GetWorldPosition(&at);
    at.z = entTroopHooks::Get().terrainHeight(at.x, at.y, at.z);
  }
  // A negative count is raised to 0 before the cast, because -1 as u32 would ask for 4294967295
  // units.
  for (TroopsPlacement* entry : m_placements)
    if (entry->package == package) gathered->Merge(package->Split(static_cast<u32>(std::max(entry->count, 0))));
  for (auto it = m_placements.begin(); it != m_placements.end();) {
    if ((*it)->package == package) {
      FreePlacement(*it);
      it = m_placements.erase(it);
    } else {
      ++it;
    }
  }
  gathered->SetPosition(at);
  return gathered;
}

// ---- banners and actions -----------------------------------------------------------------

entBase* TroopsPackageManager::CreateCampFlag(const TroopsPackage* package, entBase* camp,
                                              const kmPnt3<float>& at) const {
  if (!package) return nullptr;
  // Uses the same clamp as BeginPlacement, so flag and preview share one name per kind.
  const char* name = m_previewNames[std::min<u32>(package->GetKind(), TROOPS_KIND_CAVALRY)].GetText();
  return TroopsPackage::MakeBannerAt(name, at, camp);
}

void TroopsPackageManager::SelectTroopsOfFlag(entBase* clicked) {
  if (!clicked) return;
  // The banner's owner is its home; the home's troop is the one taken.
  entBase* home = clicked->GetOwnerLink();
  if (!home) return;
  if (home->GetClassID() == entCLASS_TRAINING_CAMP) {
    // The camp's newest parked troop goes under the mouse, as its panel's
    // take-out does, while a troop of five more fits there.
    if (CountPlacementUnits() + static_cast<i32>(kGroupSize) <= static_cast<i32>(kMaxUnitsUnderMouse))
      static_cast<entTrainingCamp*>(home)->TakeParkedTroop();
    return;
  }
  TroopsPackage* package = home->GetTroopPackage();
  if (!package || !CanPlaceKind(package->GetKind())) return;
  const i32 units = static_cast<i32>(package->GetUnitCount());
  const i32 taken = CountPlacedUnits(package);
  // Without the control key the rest of the troop is taken in groups of five: 12 units with none
  // held yet become entries of 5, 5 and 2.
  if (!IsControlKeyDown()) {
    for (i32 left = units - taken; left > 0;) {
      const i32 group = std::min<i32>(static_cast<i32>(kGroupSize), left);
      BeginPlacement(package, home, group, true);
      left -= group;
    }
    return;
  }
  if (taken >= units) return;
  const i32 group = units > static_cast<i32>(kGroupSize) ? static_cast<i32>(kGroupSize) : units;
  // A group that does not fit is refused whole and not trimmed: with 22 units under the mouse, 5
  // more would make 27, so nothing is taken.
  if (CountPlacementUnits() + group > static_cast<i32>(kMaxUnitsUnderMouse)) return;
  // A troop of five or fewer goes as a whole, with split false; a larger one gives up a split
  // group.
  BeginPlacement(package, home, group, units > static_cast<i32>(kGroupSize));
}

// Puts the entire troop into a single entry instead of groups of five, provided its kind matches
// what is already held.
void TroopsPackageManager::CallOutTroops(TroopsPackage* package) {
  if (package && CanPlaceKind(package->GetKind()))
    BeginPlacement(package, package->GetHome(), static_cast<i32>(package->GetUnitCount()), true);
}

bool TroopsPackageManager::IsTroopActionOffered(entBase* entity, u32 action) {
  if (!entity || !entity->GetTroopPackage()) return false;
  // DoTroopAction also carries out the destroy action, but that one is not offered here.
  return action == entTROOP_ACTION_HIRE || action == entTROOP_ACTION_TAKE;
}

bool TroopsPackageManager::DoTroopAction(entBase* entity, u32 action) {
  TroopsPackage* package = entity ? entity->GetTroopPackage() : nullptr;
  if (!package) return false;
  switch (action) {
    // Both actions disband the package, and neither looks at the selection.
    case entTROOP_ACTION_DESTROY:
    case entTROOP_ACTION_HIRE:
      package->Disband();
      return true;
    case entTROOP_ACTION_TAKE:
      // The action counts as handled even when TakeTroopsOut finds nothing to take.
      TakeTroopsOut(entity);
      return true;
    default:
      return false;
  }
}

void TroopsPackageManager::TakeTroopsOut(entBase* entity) {
  // An entity of the plain base class stands for its linked resource, which may be null and is
  // therefore tested again on the next line.
  if (entity && entity->GetClassID() == entCLASS_BASE) entity = entity->GetLinkedResource();
  if (!entity || (entity->GetClassID() != entCLASS_DUNGEON && entity->GetClassID() != entCLASS_WALL)) return;
  TroopsPackage* package = entity->GetTroopPackage();
  // Once all units of the package are held, a further request adds nothing.
  if (package && CountPlacedUnits(package) < static_cast<i32>(package->GetUnitCount())) CallOutTroops(package);
}
