/*
 * Runs a troop through its whole life: creation, unit changes, orders, drawing, upkeep, saving and
 * teardown. Position and formation belong to the chief reached through m_pEnemy, so GetChief can
 * be null and callers test for it. Each order runs PrepareOrder, lets go of the old home and the
 * units' buildings, then fills an entTroopOrder for the task hook. Teardown is shared out: Release
 * drops home links, banner and ghost, while Destroy removes the map entity. Loading takes two
 * steps, since Serialize keeps saved keys that SF_TroopPackageLink later turns into pointers.
 */
#include "EntityController/TroopsPackage.h"

#include <algorithm>
#include <cstdio>

#include "Core/krLogChannelManager.h"
#include "Core/krStreamIO.h"
#include "EntityController/TroopsPackageManager.h"
#include "EntityController/entClassRegistry.h"
#include "EntityController/entEnemy.h"
#include "EntityController/entGraphics.h"
#include "EntityController/entManager.h"
#include "EntityController/entPlaces.h"
#include "EntityController/entPrototypeData.h"
#include "EntityController/entTroopHooks.h"
#include "EntityController/entUnitPosts.h"
#include "EntityController/entWall.h"
#include "FrameworkBase/cLinkTable.h"
#include "PrototypeController/proEnemy.h"
#include "PrototypeController/proGeneralManager.h"
#include "PrototypeController/proPuppetIA.h"
#include "PrototypeController/proPuppetManager.h"
#include "PrototypeController/proTaskChief.h"
#include "SceneGraph/sgGraphic.h"
#include "SimulationController/simCity.h"

namespace {

// Saved-form versions that added fields.
constexpr u32 kPackageGhostVersion = 7;
// A field is read when the record's version reaches its constant, and otherwise keeps its default.
// A version 4 record holds kind, nominal count, home and name, so the troop stays a player troop
// that is not in training.
constexpr u32 kPackagePlayerVersion = 6;
constexpr u32 kPackageTrainingVersion = 5;
constexpr u32 kPackageKindVersion = 4;
constexpr u32 kPackageNominalVersion = 3;
constexpr u32 kPackageHomeVersion = 2;
constexpr u32 kPackageNameVersion = 1;

constexpr const char* kCavalryType = "KNIGHT_RIDER";
// The displayed people per unit when no city says otherwise (city.ini's default).

// The go-to arrow's value and the strength bar's layout.
constexpr f32 kArrowValue = 800.f;
// Both limits are exclusive: exactly 66 percent is already orange and exactly 33 percent already
// red.
constexpr f32 kBarHighPercent = 66.f, kBarLowPercent = 33.f;
constexpr f32 kBarSphere = 0.5f;
constexpr f32 kBarOffsetX = 2.f, kBarOffsetY = -32.f, kBarWidth = 50.f, kBarHeight = 5.f;
constexpr f32 kBarTextX = -24.f, kBarTextY = -56.f, kBarTextScale = 0.4f;

kmPnt3<float> WorldPositionOf(const entBase* entity) {
  kmPnt3<float> p(0.f, 0.f, 0.f);
  if (entity && entity->GetSceneNode()) entity->GetSceneNode()->GetWorldPosition(&p);
  return p;
}

// The world position of the first dummy found, else null.
bool DummyWorldPosition(const entBase* entity, const char* first, const char* second, kmPnt3<float>* out) {
  // The second name is tried when the first is not found. On false the output is left untouched,
  // so callers supply their own fallback position.
  if (!entity) return false;
  sgNode* dummy = entity->FindDummy(first);
  if (!dummy) dummy = entity->FindDummy(second);
  if (!dummy) return false;
  dummy->GetWorldPosition(out);
  return true;
}

const simCityParams* TroopCityParams() {
  simCity* city = simCity::GetInstance();
  return city ? city->GetParams() : nullptr;
}

// An entity of the class and prototype at the point with a uniform scale,
// kept by the entity manager apart from the level's entities (the troop
// makes it again after a load, so it is never saved); null without the
// prototype.
void RemoveTroopEntity(entBase* entity) {
  // The pointer is spent after this call, with or without a manager, so RemoveBanner and
  // RemoveGhost null their field straight after it.
  if (!entity) return;
  if (entManager* manager = entManager::GetInstance())
    manager->RemoveEntity(entity);
  else
    KR_DELETE(entity);
}

bool HandTaskToActions(const entTroopOrder& order) {
  const entTroopHooks& hooks = entTroopHooks::Get();
  return hooks.addTask(order);
}

void ShowGotoArrow(const kmPnt3<float>& position, u32 colour, f32 value) {
  const entTroopHooks& hooks = entTroopHooks::Get();
  hooks.gotoArrow(position, colour, value);
}

}  // namespace

// ---- creation and teardown ---------------------------------------------------------------

entBase* TroopsPackage::MakeMarkerAt(u32 classId, const char* prototypeName, const kmPnt3<float>& position, f32 scale) {
  const proPrototype* prototype = entFindPrototype(prototypeName);
  if (!prototype) return nullptr;
  entBase* entity = entCreateEntity(classId);
  if (!entity) return nullptr;
  entity->SetPrototype(prototype, false);
  entity->BuildGraphic();
  entity->EnsureSceneNode();
  kmMatrix4 matrix;
  matrix.SetIdentity();
  // Scale goes in before the translation is set, so the position is not multiplied by it.
  matrix.PreScale(kmPnt3<float>(scale, scale, scale));
  matrix.SetTranslation(position);
  entity->SetLocalMatrix(matrix);
  // Without a manager the entity is still returned and the caller alone holds it;
  // RemoveTroopEntity deletes it directly in that case.
  if (entManager* manager = entManager::GetInstance()) manager->AddDetachedEntity(entity);
  return entity;
}

// The scale comes from the prototype's data, or 1 when it has none. The home is written both as
// owner link and as linked resource, so the banner leads back to the building and not to the
// package.
entBase* TroopsPackage::MakeBannerAt(const char* prototypeName, const kmPnt3<float>& position, entBase* home) {
  const entPrototypeData* data = entPrototypeDataOf(entFindPrototype(prototypeName));
  entBase* banner = MakeMarkerAt(entCLASS_BASE, prototypeName, position, data ? data->scale : 1.f);
  if (!banner) return nullptr;
  banner->AttachOwnerRecord(entOWNER_KIND5);
  banner->SetOwnerLink(home);
  banner->SetLinkedResource(home);
  return banner;
}

// With no manager the package is built but registered nowhere, which is why Create checks for one
// first.
TroopsPackage::TroopsPackage() {
  if (TroopsPackageManager* manager = TroopsPackageManager::GetInstance()) manager->Register(this);
}

TroopsPackage::~TroopsPackage() {
  cForgetLinked(this);
  // The entity's back pointer is cleared only while it still names this package; an entity already
  // given to another package keeps that one.
  if (m_pEnemy && m_pEnemy->GetTroopPackage() == this) m_pEnemy->SetPackage(nullptr);
}

// A null or unknown name counts as foot, so this never fails.
u32 TroopsPackage::KindOfType(const char* typeName) {
  return typeName && krString::StrICmp(typeName, kCavalryType) == 0 ? TROOPS_KIND_CAVALRY : TROOPS_KIND_FOOT;
}

// A package comes back even when the entity could not be made. GetChief then answers null,
// positions read as the origin and orders return false.
TroopsPackage* TroopsPackage::Create(const char* typeName) {
  if (!TroopsPackageManager::GetInstance()) {
    KR_LOG(krLOG_FAILED, "TroopsPackage: no troop package manager to own a troop of %s", typeName ? typeName : "");
    return nullptr;
  }
  TroopsPackage* package = KR_NEW(krMEMCAT_DEFAULT, TroopsPackage);
  package->m_kind = KindOfType(typeName);
  package->m_typeName.Assign(typeName);
  if (entBase* made = entCreateEntity(entCLASS_ENEMY)) {
    entEnemy* enemy = static_cast<entEnemy*>(made);
    if (entManager* manager = entManager::GetInstance()) manager->AddEntity(enemy);
    enemy->SetInWorld(true);
    const proEnemy* table = proEnemy::GetInstance();
    enemy->InitFromEnemyType(table ? table->FindEnemyType(typeName) : nullptr, entFindPrototype(kEnemyPrototype));
    // The link runs both ways: the entity gets the package here and the package keeps the entity
    // in m_pEnemy. Code that cuts one side has to cut the other.
    enemy->SetPackage(package);
    package->m_pEnemy = enemy;
  }
  return package;
}

// The home links go first because DetachHomeLinks needs m_pHome to find the building. m_pEnemy is
// kept, so that Destroy can still find the entity to remove.
void TroopsPackage::Release() {
  DetachHomeLinks();
  m_pHome = nullptr;
  RemoveBanner();
  RemoveGhost();
  if (m_pEnemy && m_pEnemy->GetTroopPackage() == this) m_pEnemy->SetPackage(nullptr);
  if (TroopsPackageManager* manager = TroopsPackageManager::GetInstance()) manager->RemoveFromPlacement(this);
}

// The chief's task is stopped while the entity is still there, since the chief is reached through
// it. The unit list is just emptied; the puppets themselves are not removed here, as they are in
// Disband.
void TroopsPackage::Destroy() {
  if (m_pEnemy) {
    if (proTaskChief* chief = m_pEnemy->GetChief()) chief->StopCurrentTask();
    if (m_pEnemy->GetTroopPackage() == this) m_pEnemy->SetPackage(nullptr);
    if (entManager* manager = entManager::GetInstance()) manager->RemoveEntity(m_pEnemy);
    m_pEnemy = nullptr;
  }
  m_units.clear();
  m_typeName.Release();
}

void TroopsPackage::Disband() {
  if (TroopsPackageManager* manager = TroopsPackageManager::GetInstance()) manager->QueueRelease(this);
  proPuppetManager* puppets = proPuppetManager::GetInstance();
  for (proPuppetIA* unit : m_units)
    if (puppets) puppets->RemovePuppet(unit);
}

// ---- units -------------------------------------------------------------------------------

void TroopsPackage::AttachUnitToChief(proPuppetIA* unit) {
  // AddUnit fills the package's list but does not tell the chief, so Split and Merge call this
  // next to it to keep both lists alike.
  if (proTaskChief* chief = GetChief()) chief->AddMember(unit);
}

// The unit is appended before the count is tested, so the answer says whether another one fits:
// the fourth unit gives true, the fifth false. A null unit adds nothing and merely asks. With
// keepNominal the strength bar's measure stays, so the unit counts as a replacement and not as
// growth.
bool TroopsPackage::AddUnit(proPuppetIA* unit, bool keepNominal) {
  if (unit) {
    m_units.push_back(unit);
    if (!keepNominal) m_nominalCount = GetUnitCount();
    unit->m_pTroopPackage = this;
    if (m_pHome) unit->m_pTarget = m_pHome;
  }
  return GetUnitCount() < kUnitsPerGroup;
}

// A unit that is not in the list is left alone. The nominal count stays as it was, which is how
// losses show on the bar: 4 left of 5 gives 80 percent. When the last unit goes, the package
// queues itself for release.
void TroopsPackage::RemoveUnit(proPuppetIA* unit) {
  const auto found = std::find(m_units.begin(), m_units.end(), unit);
  if (found == m_units.end()) return;
  m_units.erase(found);
  // The place it held in its building is freed.
  unit->m_pTarget = nullptr;
  unit->m_pTroopPackage = nullptr;
  if (m_units.empty())
    if (TroopsPackageManager* manager = TroopsPackageManager::GetInstance()) manager->QueueRelease(this);
}

// Clears the units' building but keeps them in the troop. FreeUnitPlaces reads that same pointer,
// so it has to run before this or it finds no places to free.
void TroopsPackage::DetachUnits() {
  for (proPuppetIA* unit : m_units) unit->m_pTarget = nullptr;
}

void TroopsPackage::FreeUnitPlaces() {
  // A unit holds the place it stands on in its building.
  for (proPuppetIA* unit : m_units) {
    const auto* building = static_cast<const entBase*>(unit->m_pTarget);
    if (entPlaces* places = building ? building->GetPlaces() : nullptr)
      places->FreeAtPosition(kmPnt3<float>(unit->m_position[0], unit->m_position[1], unit->m_position[2]));
    unit->m_presence = 0;
  }
}

// Units are taken from the back of the list and one always stays behind: from 5 units, a count of
// 2 leaves 3 and a count of 5 moves 4. Both troops then take their new size as nominal count, so
// each shows a full bar. The piece gets no home; its caller has to give it one or an order.
TroopsPackage* TroopsPackage::Split(u32 count) {
  TroopsPackage* piece = Create(m_typeName.GetText());
  if (!piece) return nullptr;
  piece->m_bPlayer = m_bPlayer;
  kmPnt3<float> at = GetPosition();
  if (m_pHome) {
    // A chief at home stands at a flag or high above the building, as SetHome puts it. The piece
    // starts from the building's own position brought to terrain height instead.
    at = WorldPositionOf(m_pHome);
    at.z = entTroopHooks::Get().terrainHeight(at.x, at.y, at.z);
  }
  piece->SetPosition(at);
  for (u32 moved = 0; moved < count && m_units.size() > 1; ++moved) {
    proPuppetIA* unit = m_units.back();
    m_units.pop_back();
    piece->AddUnit(unit, false);
    piece->AttachUnitToChief(unit);
  }
  RefreshChief(false);
  piece->RefreshChief(false);
  if (m_pHome && m_pHome->GetClassID() == entCLASS_TOWER) {
    // Every place is freed and the remaining units are posted afresh, so places held by the units
    // that left can be taken again.
    if (entPlaces* places = m_pHome->GetPlaces()) places->FreeAll();
    EnterHome();
  }
  m_nominalCount = GetUnitCount();
  // The loop leaves one unit behind, so this concerns a troop that was empty before the split.
  if (m_units.empty())
    if (TroopsPackageManager* manager = TroopsPackageManager::GetInstance()) manager->QueueRelease(this);
  return piece;
}

// Merging a troop with itself is refused because the loop would append to the list it is walking.
// The limit of 5 is not applied here: 3 units and 4 units make a troop of 7 with a nominal count
// of 7.
void TroopsPackage::Merge(TroopsPackage* other) {
  if (!other || other == this) return;
  for (proPuppetIA* unit : other->m_units) {
    AddUnit(unit, true);
    AttachUnitToChief(unit);
  }
  // The list is cleared directly and not through RemoveUnit, which would null the package pointers
  // that AddUnit has just set to this troop. The other chief forgets its members too, before its
  // package is queued for release.
  other->m_units.clear();
  if (proTaskChief* chief = other->GetChief()) chief->ClearMembers();
  m_nominalCount = GetUnitCount();
  RefreshChief(false);
  if (TroopsPackageManager* manager = TroopsPackageManager::GetInstance()) manager->QueueRelease(other);
}

// An entry that is not split hands over its own package whole. Otherwise the count is clamped and
// written back to the entry: with 5 units, 9 becomes 5 and -4 becomes 0. Zero returns this troop,
// so no empty piece is created.
TroopsPackage* TroopsPackage::TakeUnits(TroopsPlacement* entry) {
  if (!entry) return nullptr;
  if (!entry->split) return entry->package;
  entry->count = std::min<i32>(std::max(entry->count, 0), static_cast<i32>(GetUnitCount()));
  if (entry->count == 0) return this;
  return Split(static_cast<u32>(entry->count));
}

// ---- home, banner and ghost --------------------------------------------------------------

void TroopsPackage::SetHome(entBase* home) {
  // This sets the package's side of the link only. The building learns of its troop through
  // GiveBackToHome or Link, and the units through EnterHome. A null home clears the pointer and
  // leaves the chief where it stands.
  m_pHome = home;
  if (!home) return;
  proTaskChief* chief = GetChief();
  if (!chief) return;
  // The chief stands at the home's flag or road dummy, else above the home.
  // It keeps its own settings: a new home changes nothing else in it.
  kmPnt3<float> at(0.f, 0.f, 0.f);
  if (!DummyWorldPosition(home, "Dummy_flag1", "Dummy_road0", &at)) {
    at = WorldPositionOf(home);
    at.z += kHomeHeightWithoutDummy;
  }
  chief->SetPosition(at);
}

// The building is asked to let go only if it still names this troop, so a successor already
// installed there is not thrown out. m_pHome itself stays set; DetachHome and Release null it
// afterwards.
void TroopsPackage::DetachHomeLinks() {
  if (m_pHome && m_pHome->GetTroopPackage() == this) m_pHome->ReleaseTroopPackage(this);
  if (m_pWallLink) {
    entWallTroopList* list = m_pWallLink;
    // The link is cleared before Remove runs, so the package no longer points at the list while it
    // is being taken off it.
    m_pWallLink = nullptr;
    list->Remove(this);
  }
}

void TroopsPackage::DetachHome() {
  DetachHomeLinks();
  m_pHome = nullptr;
}

void TroopsPackage::EnterHome() {
  if (!m_pHome) return;
  const u32 id = m_pHome->GetClassID();
  if (id == entCLASS_TOWER || id == entCLASS_DUNGEON) {
    size_t index = 0;
    entPostInBuilding(m_units, index, *m_pHome);
    return;
  }
  // Other buildings take the units on their free places; the others only
  // take the home as their building.
  size_t index = 0;
  // The index is shared with the loop below, which carries on from where it was left. If it stands
  // at 3 in a troop of 5, the units at 3 and 4 get the home as building but no place.
  entPostOnPlaces(m_units, index, *m_pHome);
  for (; index < m_units.size(); ++index)
    if (m_units[index]) m_units[index]->m_pTarget = m_pHome;
}

void TroopsPackage::GiveBackToHome() {
  if (m_pHome) m_pHome->SetTroopPackage(this);
}

// The old banner goes first, so a troop has one at most. A null home returns before that and keeps
// the present banner.
void TroopsPackage::CreateBanner(entBase* home) {
  if (!home) return;
  RemoveBanner();
  kmPnt3<float> at(0.f, 0.f, 0.f);
  if (!DummyWorldPosition(home, "dummy_flag1", "Dummy_road1", &at)) at = WorldPositionOf(home);
  m_pBanner = MakeBannerAt(kBannerPrototype, at, home);
}

void TroopsPackage::RemoveBanner() {
  RemoveTroopEntity(m_pBanner);
  m_pBanner = nullptr;
}

void TroopsPackage::CreateBarrackGhost(const kmPnt3<float>& position) {
  RemoveGhost();
  // The ghost is of the tower class, which the casts to entWall rely on and which makes
  // OrderToPosition count the coming units on it.
  m_pGhost = TroopsPackage::MakeMarkerAt(entCLASS_TOWER, kGhostPrototype, position, 1.f);
  if (!m_pGhost) return;
  if (entManager* manager = entManager::GetInstance()) manager->AddBarrackGhost(m_pGhost);
  // The ghost is no part of the doodad grid's batches.
  entUnfileDoodad(m_pGhost->GetSceneNode());
  m_pGhost->SetDetached(true);
  sgGraphic::SetSubtreeOpacity(m_pGhost->GetSceneNode(), kGhostOpacity);
  static_cast<entWall*>(m_pGhost)->SetWaitingTroopKind(static_cast<i32>(m_kind));
}

void TroopsPackage::RemoveGhost() {
  RemoveTroopEntity(m_pGhost);
  m_pGhost = nullptr;
}

// ---- queries -----------------------------------------------------------------------------

proTaskChief* TroopsPackage::GetChief() const { return m_pEnemy ? m_pEnemy->GetChief() : nullptr; }

// Without a chief the answer is the origin, which cannot be told apart from a troop really
// standing there. SetPosition silently drops its value in the same case.
kmPnt3<float> TroopsPackage::GetPosition() const {
  const proTaskChief* chief = GetChief();
  return chief ? chief->GetPosition() : kmPnt3<float>(0.f, 0.f, 0.f);
}

void TroopsPackage::SetPosition(const kmPnt3<float>& position) {
  if (proTaskChief* chief = GetChief()) chief->SetPosition(position);
}

bool TroopsPackage::IsInTerritory(const void* territory) const {
  const entTroopHooks& hooks = entTroopHooks::Get();
  // The null test comes first, so a null territory never matches, whatever the hook answers for
  // the troop's position.
  return territory && hooks.territoryAt(GetPosition()) == territory;
}

// Changes the chief's type name and the puppet kinds. m_typeName and m_kind stay, so upkeep, Split
// and the saved record go on with the package's own type.
void TroopsPackage::SetEnemyType(const char* typeName) {
  proTaskChief* chief = GetChief();
  if (!chief) return;
  chief->SetTypeName(typeName);
  // The type's "Puppet" kind for the chief and every unit; a name the
  // table lacks keeps the troop as it is.
  const proEnemy* table = proEnemy::GetInstance();
  const proEnemyType* type = table ? table->FindEnemyType(typeName) : nullptr;
  if (!type) return;
  const i32 kind = type->m_params.puppetKind;
  chief->SetPuppetKind(kind);
  proPuppetManager* puppets = proPuppetManager::GetInstance();
  if (!puppets) return;
  for (proPuppetIA* unit : m_units) {
    u32 index = static_cast<u32>(kind);
    if (unit) unit->SetKind(puppets->GetKind(index));
  }
}

// Call this after the unit list has changed. The formation is laid out last because it arranges
// the members that Reinitialise has just been given.
void TroopsPackage::RefreshChief(bool resetState) {
  proTaskChief* chief = GetChief();
  if (!chief) return;
  // m_pEnemy needs no test of its own here: a non-null chief can only have come through it.
  if (m_pEnemy->HasParams()) chief->SetSpeed(static_cast<i32>(m_pEnemy->GetParams().speed));
  chief->Reinitialise(m_units, IsPlayer(), resetState);
  // The members take up their rows around the chief, who stands in their
  // middle.
  chief->SetupFormation(IsPlayer(), true);
}

// ---- orders ------------------------------------------------------------------------------

void TroopsPackage::PrepareOrder() {
  // Any order ends training, even one that is refused later on.
  m_bInTraining = 0;
  if (proTaskChief* chief = GetChief()) chief->SetUnitCount(GetUnitCount());
}

// The old home is let go before the target is tested, so a false answer can leave the troop
// without a home. A player's chief is given a task to carry out, while any other chief is placed
// at the target at once.
bool TroopsPackage::OrderToBuilding(entBase* target, const void* pathSource) {
  PrepareOrder();
  if (IsPlayer() && m_pEnemy) m_pEnemy->PrepareChief();
  DetachHome();
  DetachUnits();
  proTaskChief* chief = GetChief();
  if (!target || !chief) return false;
  const u32 id = target->GetClassID();
  // Joining the list has to follow DetachHome, which takes the package off the wall list it is
  // linked to.
  if ((id == entCLASS_DUNGEON || id == entCLASS_WALL) && IsPlayer()) target->AddToTroopList(this);
  entTroopOrder order;
  order.chief = chief;
  order.target = target;
  order.from = chief->GetPosition();
  order.to = WorldPositionOf(target);
  order.pathSource = pathSource;
  if (chief->IsPlayer()) {
    if (!HandTaskToActions(order)) return false;
    kmPnt3<float> arrow(0.f, 0.f, 0.f);
    if (DummyWorldPosition(target, "dummy_flag1", "Dummy_road1", &arrow)) {
      arrow.z += kArrowHeight;
      ShowGotoArrow(arrow, entCOLOUR_OPAQUE_GREEN, kArrowValue);
    }
    return true;
  }
  // The start point was copied into the order earlier, so moving the chief to the target below
  // does not alter it.
  order.placeOnly = true;
  const bool made = HandTaskToActions(order);
  chief->SetPosition(order.to);
  return made;
}

bool TroopsPackage::OrderToPosition(const kmPnt3<float>& position, const void* pathSource, entBase* target, bool force,
                                    i32 extra) {
  (void)extra;
  PrepareOrder();
  if (m_pEnemy) m_pEnemy->PrepareChief();
  DetachHome();
  DetachUnits();
  proTaskChief* chief = GetChief();
  if (!chief) return false;
  const kmPnt3<float> saved = chief->GetPosition();
  // The chief stands at the destination while the ghost is made and the task handed over. It is
  // put back afterwards whether or not the task was accepted, and the order carries the saved
  // position as its start.
  chief->SetPosition(position);
  // This has to be worked out before the ghost takes the place of a missing target; afterwards the
  // target is no longer null and the barracks would not be asked for.
  const bool buildFirst = force || !target;
  if (!target) {
    CreateBarrackGhost(position);
    target = m_pGhost;
  }
  if (target && target->GetClassID() == entCLASS_TOWER)
    static_cast<entWall*>(target)->AddExpectedUnits(static_cast<i32>(GetUnitCount()));
  entTroopOrder order;
  order.chief = chief;
  order.target = target;
  order.from = saved;
  order.to = position;
  order.buildBarracks = buildFirst;
  order.pathSource = pathSource;
  // If the ghost could not be made the target is still null, so no task is handed over and the
  // order fails.
  const bool made = target && HandTaskToActions(order);
  chief->SetPosition(saved);
  if (!made) return false;
  ShowGotoArrow(kmPnt3<float>(position.x, position.y, position.z + kArrowHeight), entCOLOUR_HALF_GREEN, kArrowValue);
  return true;
}

bool TroopsPackage::OrderAttack(entBase* target) {
  PrepareOrder();
  if (m_pEnemy) m_pEnemy->PrepareChief();
  DetachHome();
  DetachUnits();
  proTaskChief* chief = GetChief();
  if (!chief || !target) return false;
  chief->SetPosition(GetPosition());
  entTroopOrder order;
  order.taskType = entTROOP_TASK_ATTACK;
  order.chief = chief;
  order.target = target;
  order.from = chief->GetPosition();
  order.to = WorldPositionOf(target);
  if (!HandTaskToActions(order)) return false;
  ShowGotoArrow(order.to, 0, 0.f);
  return true;
}

// ---- display -----------------------------------------------------------------------------

void TroopsPackage::UpdateDisplay() {
  const entTroopHooks& hooks = entTroopHooks::Get();
  if (hooks.trailerMode()) return;
  // Troops that are not the player's show flag and bar in the editor's troops mode alone. For a
  // player troop the flag is left as it is and just the bar is drawn.
  if (!IsPlayer()) {
    const TroopsPackageManager* manager = TroopsPackageManager::GetInstance();
    if (manager && manager->IsEditorTroopsMode()) {
      ShowFlag();
      DrawStrengthBar();
    } else {
      HideFlag();
    }
    return;
  }
  DrawStrengthBar();
}

void TroopsPackage::ShowFlag() {
  if (m_pBanner && m_pBanner->GetSceneNode()) m_pBanner->GetSceneNode()->SetHidden(false);
}

void TroopsPackage::HideFlag() {
  if (m_pBanner && m_pBanner->GetSceneNode()) m_pBanner->GetSceneNode()->SetHidden(true);
}

// The colour goes by all units, the printed number by those not taken into placement. With 5
// nominal and 3 present, the bar is at 60 percent and orange; if 2 of them are taken, the text
// counts 1 unit. On false the output is not written.
bool TroopsPackage::ComputeStrengthBar(TroopsStrengthBar* bar) const {
  // A troop that never counted a unit has nothing to be measured against:
  // no bar rather than a division by zero.
  if (m_nominalCount == 0) return false;
  const u32 units = GetUnitCount();
  bar->percent = static_cast<f32>(units) * 100.f / static_cast<f32>(m_nominalCount);
  bar->colour = bar->percent > kBarHighPercent  ? entCOLOUR_BAR_GREEN
                : bar->percent > kBarLowPercent ? entCOLOUR_BAR_ORANGE
                                                : entCOLOUR_OPAQUE_RED;
  const TroopsPackageManager* manager = TroopsPackageManager::GetInstance();
  const i32 taken = manager ? manager->CountPlacedUnits(this) : 0;
  // The difference is held at zero, so the text never shows a negative number of soldiers.
  bar->shown = simCity::DisplayedPeople(std::max(static_cast<i32>(units) - taken, 0));
  bar->nominal = simCity::DisplayedPeople(static_cast<i32>(m_nominalCount));
  return true;
}

void TroopsPackage::DrawStrengthBar() {
  if (!m_pHome || !m_pBanner) return;
  const entTroopHooks& hooks = entTroopHooks::Get();
  kmPnt3<float> point = WorldPositionOf(m_pBanner);
  point.z += m_pBanner->GetHeight();
  // A point out of view ends the work here, before any figures are computed or text is formatted.
  if (!hooks.sphereInView(point, kBarSphere)) return;
  TroopsStrengthBar bar;
  if (!ComputeStrengthBar(&bar)) return;
  hooks.worldGauge(point, kBarOffsetX, kBarOffsetY, kBarWidth, kBarHeight, bar.percent, bar.colour);
  char text[32];
  std::snprintf(text, sizeof(text), "%d/%d", bar.shown, bar.nominal);
  hooks.worldText(point, kBarTextX, kBarTextY, kBarTextScale, text, entCOLOUR_OPAQUE_WHITE);
}

void TroopsPackage::DrawRangeCircle() {
  const entTroopHooks& hooks = entTroopHooks::Get();
  hooks.groundCircle(GetPosition(), kRangeCircleRadius, entCIRCLE_OFFSET, entCOLOUR_OPAQUE_YELLOW);
}

// ---- upkeep ------------------------------------------------------------------------------

f32 TroopsPackage::GetGoldUpkeep() const {
  // Upkeep is counted per unit and not per displayed person: 5 units at a rate of 3 owe 15. Troops
  // that are not the player's, or a missing city, owe nothing.
  const simCityParams* p = TroopCityParams();
  if (!IsPlayer() || !p) return 0.f;
  const i32 each = m_kind == TROOPS_KIND_CAVALRY ? p->GoldUpKeep_Cavalry : p->GoldUpKeep_Bowman;
  return static_cast<f32>(GetUnitCount()) * static_cast<f32>(each);
}

i32 TroopsPackage::GetFoodUpkeep() const {
  const simCityParams* p = TroopCityParams();
  if (!IsPlayer() || !p) return 0;
  const i32 each = m_kind == TROOPS_KIND_CAVALRY ? p->FoodUpKeep_Cavalry : p->FoodUpKeep_Bowman;
  return static_cast<i32>(GetUnitCount()) * each;
}

// Each resource is paid in full or not at all. With 10 gold and 15 due, the sum falls to -5, is
// put back to 10 and counts as one shortage; 15 gold and 15 due leaves 0 and is paid. Food and
// gold can both fall short, so the result is at most 2. A home under construction suspends payment
// altogether.
u32 TroopsPackage::PayUpkeep(f32& gold, i32& food) {
  if (!IsPlayer() || (m_pHome && m_pHome->HasConstruction())) return 0;
  const f32 goldDue = GetGoldUpkeep();
  const i32 foodDue = GetFoodUpkeep();
  u32 shortages = 0;
  food -= foodDue;
  gold -= goldDue;
  if (food < 0) {
    food += foodDue;
    ++shortages;
  }
  if (gold < 0.f) {
    gold += goldDue;
    ++shortages;
  }
  // During a battle the resources have already been charged, but shortages cost no units and are
  // reported as 0.
  if (proGeneralBattle::IsBattleOn()) return 0;
  LoseUnits(shortages);
  return shortages;
}

void TroopsPackage::LoseUnits(u32 shortages) {
  if (m_pHome && m_pHome->GetClassID() == entCLASS_TRAINING_CAMP) return;
  // There are never more attempts than units: 2 shortages against a single unit make one attempt.
  // Troops in a training camp have already been spared above.
  const u32 d = std::min<u32>(shortages, GetUnitCount());
  proPuppetManager* puppets = proPuppetManager::GetInstance();
  for (u32 i = 0; i < d && !m_units.empty(); ++i) {
    proPuppetIA* unit = m_units.back();
    // A unit whose two protecting flags are set stays; the attempt is spent.
    if (unit->m_taskBytes[0] || unit->m_taskBytes[1]) continue;
    // The unit leaves the list first, because RemoveUnit still writes to it; the puppet manager
    // takes it afterwards.
    RemoveUnit(unit);
    if (puppets) puppets->RemovePuppet(unit);
  }
  const entTroopHooks& hooks = entTroopHooks::Get();
  if (!m_pBanner || d == 0) return;
  char text[32];
  std::snprintf(text, sizeof(text), "-%d", simCity::DisplayedPeople(static_cast<i32>(d)));
  hooks.floatingText(WorldPositionOf(m_pBanner), text, entCOLOUR_OPAQUE_RED);
}

// ---- the record --------------------------------------------------------------------------

bool TroopsPackage::Serialize(krStreamIO* s) {
  // One code path both reads and writes, so the order of the fields is the record format. New
  // fields need a higher version and a matching test. The units, the banner and the wall link are
  // not part of the record.
  const bool loading = s->GetSerializeMode() == krSERIALIZE_LOAD;
  u32 version = kVersion;
  if (!krStreamMove(s, &version, 4)) return false;
  if (loading && version > kVersion) return true;
  if (version >= kPackageGhostVersion) {
    u32 ghost = loading ? 0 : cLinkTable::SaveKeyOf(m_pGhost);
    if (!krStreamMove(s, &ghost, 4)) return false;
    // On load the ghost's key serves merely as a sign that there was one. A new ghost is built at
    // the saved position, so the old key is never looked up.
    if (ghost) {
      kmPnt3<float> at = loading ? kmPnt3<float>(0.f, 0.f, 0.f) : WorldPositionOf(m_pGhost);
      f32 p[3] = {at.x, at.y, at.z};
      if (s->Serialize(p, 4, 3) != 3) return false;
      if (loading) CreateBarrackGhost(kmPnt3<float>(p[0], p[1], p[2]));
    }
  }
  if (version >= kPackagePlayerVersion && !krStreamMove(s, &m_bPlayer, 1)) return false;
  if (version >= kPackageTrainingVersion && !krStreamMove(s, &m_bInTraining, 1)) return false;
  if (version >= kPackageKindVersion) {
    if (!krStreamMove(s, &m_kind, 4)) return false;
    // Kinds 0 and 1 pass; 2 or more fails the load, since the value would fit neither kind of
    // troop.
    if (loading && m_kind > TROOPS_KIND_CAVALRY) {
      KR_LOG(krLOG_FAILED, "TroopsPackage: troop kind %u refused", m_kind);
      return false;
    }
  }
  if (version >= kPackageNominalVersion && !krStreamMove(s, &m_nominalCount, 4)) return false;
  if (version >= kPackageHomeVersion) {
    u32 home = loading ? 0 : cLinkTable::SaveKeyOf(m_pHome);
    if (!krStreamMove(s, &home, 4)) return false;
    // The home may not exist yet at this point, so its key waits here until SF_TroopPackageLink
    // looks it up.
    if (loading) m_savedHome = home;
  }
  if (version >= kPackageNameVersion && !m_typeName.Serialize(*s)) {
    KR_LOG(krLOG_FAILED, "TroopsPackage: the type name does not fit in the record");
    return false;
  }
  // Records before version 4 have no kind, so it is derived from the name. This has to stay after
  // the name is read, which comes later in the record than the kind.
  if (loading && version < kPackageKindVersion) m_kind = KindOfType(m_typeName.GetText());
  // The ghost was made before the kind was read: it waits for this kind.
  if (loading && m_pGhost) static_cast<entWall*>(m_pGhost)->SetWaitingTroopKind(static_cast<i32>(m_kind));
  // The package's own key, then its entity's.
  u32 self = loading ? 0 : cLinkTable::SaveKeyOf(this);
  if (!krStreamMove(s, &self, 4)) return false;
  if (loading && self && g_pLinkTable) {
    // Steps back over the four bytes just read, so the link table finds the stream at the key and
    // can tie it to this package.
    s->Seek(-4, 1);
    if (!g_pLinkTable->SerializeObjectAddress(s, this)) return false;
  }
  u32 enemy = loading ? 0 : cLinkTable::SaveKeyOf(m_pEnemy);
  if (!krStreamMove(s, &enemy, 4)) return false;
  if (loading) m_savedEnemy = enemy;
  return true;
}

// Run this once the objects of the save have been loaded, as the keys are looked up among them. A
// given enemy takes precedence over the saved key.
bool TroopsPackage::SF_TroopPackageLink(entEnemy* enemy) {
  if (!enemy && g_pLinkTable) {
    enemy = static_cast<entEnemy*>(entFindLinked(m_savedEnemy, entCLASS_ENEMY));
  }
  m_pEnemy = enemy;
  if (enemy) enemy->SetPackage(this);
  entBase* home = g_pLinkTable ? g_pLinkTable->FindNew<entBase>(m_savedHome) : nullptr;
  // This relies on m_pEnemy being set above, because SetHome moves the chief that is reached
  // through it. A home key without a match gives null and leaves the troop homeless.
  SetHome(home);
  m_savedHome = 0;
  m_savedEnemy = 0;
  // The entity's parameter block copied again from the type of the package.
  const proEnemy* table = proEnemy::GetInstance();
  if (const proEnemyType* type = table && enemy ? table->FindEnemyType(m_typeName.GetText()) : nullptr)
    enemy->CopyParams(type);
  return true;
}

// Adds the building's side of the link, but only when the home has no troop yet, so a package
// linked earlier is not displaced.
bool TroopsPackage::Link(entEnemy* enemy) {
  SF_TroopPackageLink(enemy);
  if (m_pHome && !m_pHome->GetTroopPackage()) m_pHome->SetTroopPackage(this);
  return true;
}
