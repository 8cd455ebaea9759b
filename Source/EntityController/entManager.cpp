/*
 * Owns the game's entities and files them for lookup. AddEntity puts an entity into the master
 * list, then into the class lists that one table assigns to its class id; most queries read those
 * lists. Removal has two steps: RemoveEntity marks and queues the entity, and ProcessDeletionQueue
 * later unfiles and deletes it, so a removed entity can still turn up in the lists in between.
 * Loading clears everything, creates each entity through the class registry and files it with
 * AddEntity; LinkEntities is a separate pass over the entities already filed.
 */
#include "EntityController/entManager.h"

#include <algorithm>

#include "Core/krLogChannelManager.h"
#include "Core/krMem.h"
#include "Core/krStreamIO.h"
#include "EntityController/TroopsPackageManager.h"
#include "EntityController/entBase.h"
#include "EntityController/entBuilder.h"
#include "EntityController/entClassRegistry.h"
#include "EntityController/entDefenceHooks.h"
#include "EntityController/entDungeonGenerals.h"
#include "EntityController/entFlockAnim.h"
#include "EntityController/entGameplayHooks.h"
#include "EntityController/entPosing.h"
#include "EntityController/entPrototypeData.h"
#include "EntityController/entResource.h"
#include "EntityController/entStanding.h"
#include "EntityController/entTrainingCamp.h"
#include "EntityController/entWallDefense.h"
#include "Plateform/FootprintRect.h"
#include "PrototypeController/proActionManager.h"
#include "PrototypeController/proGeneralManager.h"
#include "PrototypeController/proPrototypeController.h"
#include "SceneGraph/sgGraphic.h"
#include "SimulationController/simCity.h"
#include "SimulationController/simHistoric.h"
#include "SimulationController/simTerritoryModule.h"
#include "Win32/plCrt.h"

namespace {

constexpr u32 kMinSmokingHouses = 10;
constexpr size_t kSmokersPerHouses = 10;
constexpr f32 kSmokeInterval = 60.f;
constexpr f32 kAtOrigin = 0.01f;
// The smallest record: version and saved address.
constexpr u32 kMinRecordBytes = 8;

// The class ids of each list; one table for every filing decision.
struct ListMembers {
  entList list;
  std::initializer_list<u32> ids;
};
// A class may stand in several rows: a dungeon is filed as building, granary, workplace and keep.
// Barrack ghosts have no row, because AddBarrackGhost files them by hand.
const ListMembers kListMembers[] = {
    {entLIST_BUILDINGS,
     {entCLASS_BUILDING, entCLASS_WORKER, entCLASS_STANDING, entCLASS_GRANARY, entCLASS_MARKET, entCLASS_DUNGEON}},
    {entLIST_TREES, {entCLASS_TREE}},
    {entLIST_FIELDS, {entCLASS_FIELD}},
    {entLIST_GROUPS, {entCLASS_GROUP}},
    {entLIST_WALLS, {entCLASS_WALL}},
    {entLIST_SOLDIERS, {entCLASS_SOLDIER}},
    {entLIST_BRIDGES, {entCLASS_BRIDGE}},
    {entLIST_WORKERS, {entCLASS_WORKER}},
    {entLIST_HOUSES, {entCLASS_STANDING}},
    {entLIST_SQUARES, {entCLASS_SQUARE}},
    {entLIST_GRANARIES, {entCLASS_GRANARY, entCLASS_DUNGEON}},
    {entLIST_FIXED_FIELDS, {entCLASS_FIXED_FIELD}},
    {entLIST_WALL_DEFENCES, {entCLASS_WALL_DEFENSE}},
    {entLIST_TOWERS, {entCLASS_TOWER}},
    {entLIST_MARKETS, {entCLASS_MARKET}},
    {entLIST_FORESTS, {entCLASS_FOREST}},
    {entLIST_RESOURCES, {entCLASS_RESOURCE}},
    {entLIST_ENEMIES, {entCLASS_ENEMY}},
    {entLIST_DOORS, {entCLASS_DOOR}},
    {entLIST_TRAINING_CAMPS, {entCLASS_TRAINING_CAMP}},
    {entLIST_DECORS, {entCLASS_DECOR}},
    {entLIST_WORKPLACES,
     {entCLASS_BUILDING, entCLASS_FIELD, entCLASS_SOLDIER, entCLASS_WORKER, entCLASS_GRANARY, entCLASS_FIXED_FIELD,
      entCLASS_TOWER, entCLASS_MARKET, entCLASS_DUNGEON, entCLASS_TRAINING_CAMP, entCLASS_DECOR}},
    {entLIST_KEEPS, {entCLASS_DUNGEON}},
    {entLIST_FORDS, {entCLASS_WATER_FORD}},
    {entLIST_ENEMY_CAMPS, {entCLASS_ENEMY_CAMP}},
};

bool AtOrigin(entBase* entity) {
  sgGraphic* node = entity->GetSceneNode();
  if (!node) return false;
  kmPnt3<float> p;
  node->GetWorldPosition(&p);
  return p.x < kAtOrigin && p.y < kAtOrigin && p.z < kAtOrigin;
}

void HideTree(sgNode* node) {
  if (!node) return;
  if (node->GetTypeId() == sgTYPE_GRAPHIC || node->GetTypeId() == sgTYPE_MESH) {
    static_cast<sgGraphic*>(node)->SetVisible(false);
  }
  for (u32 i = 0; i < node->GetChildCount(); ++i) HideTree(node->GetChild(i));
}

// A house's level; any other entity stands at level 0.
i32 HouseLevelOf(const entBase* e) {
  const auto* house = dynamic_cast<const entStanding*>(e);
  return house ? house->GetHouseLevel() : 0;
}

// Level -1 accepts every entity.
bool Counts(const entBase* e, i32 level) {
  // Being built, ruined or inactive rules an entity out. From level 1 up only houses can pass,
  // since other entities stand at level 0.
  return e->IsActive() && !e->HasConstruction() && !e->IsRuined() && (level < 0 || HouseLevelOf(e) >= level);
}

}  // namespace

// Answers from the table, not from the lists, so it works for a class of which no entity exists. A
// list without a row, such as the barrack ghosts, gives false.
bool entIsFiledIn(u32 classId, entList list) {
  for (const ListMembers& members : kListMembers) {
    if (members.list != list) continue;
    return std::find(members.ids.begin(), members.ids.end(), classId) != members.ids.end();
  }
  return false;
}

entManager::entManager() : krProcessInstance(this) {}

entManager::~entManager() {
  DestroyAll(m_entities);
  SF_ClearAllManager();
}

void entManager::Erase(EntityList& list, const entBase* entity) {
  list.erase(std::remove(list.begin(), list.end(), entity), list.end());
}

void entManager::DestroyAll(EntityList& list) {
  // The list is emptied before anything is deleted, so code run by a destructor finds no
  // half-deleted entities in it.
  EntityList doomed;
  doomed.swap(list);
  // A resource and its hut each tell the other when they go; when both go,
  // the resource lets go first, whichever of the two is deleted first.
  for (entBase* entity : doomed)
    if (auto* resource = dynamic_cast<entResource*>(entity)) resource->ForgetLinkedEntity(resource->GetHut());
  for (entBase* entity : doomed) {
    entFileDefender(entity, false);
    KR_DELETE(entity);
  }
}

// There is no check for duplicates, so a pointer must be added once: a second entry in the master
// list would be deleted twice by DestroyAll.
void entManager::AddEntity(entBase* entity) {
  if (!entity) return;
  m_entities.push_back(entity);
  if (entity->GetClassID() == entCLASS_BASE) AddCameraFacingEntity(entity);
  AddToClassLists(entity);
  if (simTerritoryModule* territories = simTerritoryModule::GetInstance()) {
    territories->AssignEntityCellsIfEmpty(entity);
    territories->UpdateEntityCells(entity, true, false);
  }
}

// Gives the lists a new number. Filing, unfiling and clearing call this too, so a changed revision
// can mean changed list contents and not just changed roads.
void entManager::NoteRoadConnectionChange() {
  // One count for the whole run: see GetListRevision.
  static u64 s_revisions = 0;
  m_listRevision = ++s_revisions;
}

// Pushes the entity to each list whose row names its class id; a class without a row lands in
// none.
void entManager::AddToClassLists(entBase* entity) {
  NoteRoadConnectionChange();
  const u32 id = entity->GetClassID();
  for (const ListMembers& members : kListMembers) {
    if (std::find(members.ids.begin(), members.ids.end(), id) != members.ids.end())
      m_lists[members.list].push_back(entity);
  }
  entFileDefender(entity, true);
}

// Searches all the lists rather than the table rows, which also catches barrack ghosts. True as
// well for an entity that is in no class list but still in the master list.
bool entManager::RemoveFromClassLists(entBase* entity) {
  NoteRoadConnectionChange();
  entFileDefender(entity, false);
  bool found = false;
  for (EntityList& list : m_lists) {
    const size_t before = list.size();
    Erase(list, entity);
    found = found || list.size() != before;
  }
  return found || std::find(m_entities.begin(), m_entities.end(), entity) != m_entities.end();
}

// Deletion waits for ProcessDeletionQueue, and the master and class lists are not touched here.
// The removed mark makes a second call do nothing, which keeps the entity from being queued twice.
// Selection, defender filing, territory cells, falling state and occupants are dealt with at once
// instead of at deletion.
void entManager::RemoveEntity(entBase* entity) {
  if (!entity || entity->IsRemoved()) return;
  entity->SetRemoved();
  m_deletionQueue.push_back(entity);
  entGameplayHooks::Get().forgetSelectedEntity(entity);
  entFileDefender(entity, false);
  if (simTerritoryModule* territories = simTerritoryModule::GetInstance())
    territories->UpdateEntityCells(entity, true, true);
  if (proActionManager* actions = proActionManager::GetInstance())
    actions->GetGlobalChiefA().RemoveFallingEntity(entity);
  entity->ClearActionOccupants();
  StopSideEffectsOf(*entity);
}

void entManager::StopSideEffectsOf(entBase& entity) {
  const entPrototypeData* data = entity.GetPrototypeData();
  const bool sounds = data && (!data->emitSounds[0].key.IsEmpty() || !data->emitSounds[1].key.IsEmpty());
  if (sounds && entity.IsInWorld()) entGameplayHooks::Get().stopEntitySounds(&entity);
  if (entFlockModule* flocks = entFlockModule::GetInstance(); flocks && entity.GetFlock())
    flocks->RemoveFlock(entity.GetFlock());
  FootprintTerrain* terrain = GetWorldFootprintTerrain();
  FootprintRect footprint;
  // An entity without a footprint leaves the terrain alone; otherwise the cell range it covers is
  // reported as changed.
  if (terrain && entPosing::GetEntityFootprint(&entity, 0.f, footprint)) {
    i32 lower[2], upper[2];
    footprint.GetCellRange(lower, upper, 0.f, *terrain);
    terrain->OnHeightsChanged(lower, upper);
  }
  entity.InvalidateWallFeeling();
}

void entManager::ProcessDeletionQueue() {
  EntityList queue;
  // The queue is taken over whole, so entities removed during these deletions go into a fresh
  // queue and wait for the next call.
  queue.swap(m_deletionQueue);
  for (entBase* entity : queue) UnregisterEntity(entity, true);
}

// Without destroy the entity is unfiled and taken out of the world, but stays in the master list
// and keeps its memory. With destroy it is deleted if the master or the detached list held it;
// both are searched before the entity is erased from them, or the answer would be lost.
void entManager::UnregisterEntity(entBase* entity, bool destroy) {
  if (!entity) return;
  Erase(m_cameraFacing, entity);
  RemoveFromClassLists(entity);
  entity->RemoveFromWorld();
  if (!destroy) return;
  const bool owned = std::find(m_entities.begin(), m_entities.end(), entity) != m_entities.end();
  Erase(m_entities, entity);
  Erase(m_deletionQueue, entity);
  const bool detached = std::find(m_detached.begin(), m_detached.end(), entity) != m_detached.end();
  Erase(m_detached, entity);
  if (owned || detached) KR_DELETE(entity);
}

void entManager::AddDetachedEntity(entBase* entity) {
  if (entity && std::find(m_detached.begin(), m_detached.end(), entity) == m_detached.end())
    m_detached.push_back(entity);
}

// Holding the ghost as a detached entity lets SF_Reset delete it. The ghost list changes outside
// AddToClassLists, so the revision has to be raised here.
void entManager::AddBarrackGhost(entBase* ghost) {
  if (!ghost) return;
  AddDetachedEntity(ghost);
  EntityList& ghosts = m_lists[entLIST_BARRACK_GHOSTS];
  if (std::find(ghosts.begin(), ghosts.end(), ghost) == ghosts.end()) ghosts.push_back(ghost);
  NoteRoadConnectionChange();
}

void entManager::RemoveDetachedEntity(entBase* entity) {
  Erase(m_detached, entity);
  RemoveEntity(entity);
}

void entManager::AddCameraFacingEntity(entBase* entity) {
  if (entity && std::find(m_cameraFacing.begin(), m_cameraFacing.end(), entity) == m_cameraFacing.end()) {
    m_cameraFacing.push_back(entity);
  }
}

// Drops pointers and deletes nothing, so whatever is to be freed has to go through DestroyAll
// before this.
void entManager::SF_ClearAllManager() {
  m_entities.clear();
  for (EntityList& list : m_lists) list.clear();
  NoteRoadConnectionChange();
  m_deletionQueue.clear();
  m_detached.clear();
  m_cameraFacing.clear();
}

void entManager::SF_Reset() {
  m_houseCursor = 0;
  m_smokeTimer = kSmokeTimerAfterReset;
  DestroyAll(m_entities);
  DestroyAll(m_detached);
  SF_ClearAllManager();
}

bool entManager::SaveEntities(krStreamIO* stream) {
  // An entity removed since the last frame waits in the deletion queue (the
  // editor runs no frames of the entity controller): it is gone, and is not
  // written back.
  const auto living = [](const entBase* entity) { return !entity->IsRemoved(); };
  // The count leads the stream and is taken with the same test as the loop below; if the two
  // differed, loading would read past the last record or leave some unread.
  u32 count = static_cast<u32>(std::count_if(m_entities.begin(), m_entities.end(), living));
  if (!stream || stream->Serialize(&count, 4, 1) != 1) return false;
  for (entBase* entity : m_entities) {
    if (!living(entity)) continue;
    u32 id = entity->GetClassID();
    if (stream->Serialize(&id, 4, 1) != 1 || !entity->Serialize(stream)) return false;
  }
  return true;
}

// Starts from an empty manager. On failure the entities read so far stay filed, so false can mean
// a partly filled manager rather than an empty one.
bool entManager::LoadEntities(krStreamIO* stream) {
  SF_Reset();
  u32 count = 0;
  if (!stream || stream->Serialize(&count, 4, 1) != 1) {
    KR_LOG(krLOG_FAILED, "entController.situation: no entity count");
    return false;
  }
  // Guards the unsigned subtraction: a position at or past the end gives 0 instead of a huge
  // number.
  const u32 remaining = stream->GetSize() > stream->Tell() ? stream->GetSize() - stream->Tell() : 0;
  // An entity needs at least 12 bytes, 4 for its class id and 8 for its record, so 120 bytes left
  // allow 10 entities. Dividing avoids the overflow that count * 12 could have.
  if (count > remaining / (4 + kMinRecordBytes)) {
    KR_LOG(krLOG_FAILED, "entController.situation: %u entities cannot fit in %u bytes", count, remaining);
    return false;
  }
  m_houseCursor = 0;
  // The progress callback runs once in every step + 1 entities: with step 3, on the 4th, the 8th
  // and so on. With fewer entities than kLoadProgressParts the step is 0 and each entity triggers
  // it.
  const u32 step = count / kLoadProgressParts;
  u32 counter = 0;
  for (u32 i = 0; i < count; ++i) {
    u32 id = 0;
    if (stream->Serialize(&id, 4, 1) != 1) {
      KR_LOG(krLOG_FAILED, "entController.situation: entity %u of %u is cut short", i, count);
      return false;
    }
    entClassRegister* registry = entGetClassRegistry();
    const entBase* instance = registry ? registry->Find(id) : nullptr;
    // SaveEntities writes no record length, so a record of an unknown class cannot be skipped and
    // reading ends here.
    if (!instance) {
      KR_LOG(krLOG_FAILED, "EntBase Not found  ClassID:%d", static_cast<i32>(id));
      KR_LOG(krLOG_FAILED, "entController.situation: entity %u of %u and those after it are not read", i, count);
      return false;
    }
    if (++counter > step) {
      counter = 0;
      if (m_loadProgress) m_loadProgress();
    }
    // The registered instance serves as a factory. The new entity belongs to this function until
    // AddEntity takes it, hence the delete on failure.
    entBase* entity = instance->CreateInstance();
    if (!entity->Serialize(stream)) {
      KR_LOG(krLOG_FAILED, "entController.situation: the record of entity %u of %u (class %u) cannot be read", i, count,
             id);
      KR_DELETE(entity);
      return false;
    }
    AddEntity(entity);
  }
  return true;
}

void entManager::LinkEntities() {
  // A copy is walked, so the loop stays valid if Link adds entities; those added are not linked
  // here.
  for (entBase* entity : EntityList(m_entities)) entity->Link();
  // Runs after the whole link pass, so a resource and its hut have both been linked by then.
  for (entBase* entity : m_entities)
    if (auto* resource = dynamic_cast<entResource*>(entity)) resource->AgreeWithHut();
}

void entManager::HideEntitiesAtOrigin() {
  for (entBase* entity : m_entities) {
    if (AtOrigin(entity)) HideTree(entity->GetSceneNode());
  }
}

void entManager::HideEnemiesAtOrigin() {
  for (entBase* entity : m_lists[entLIST_ENEMIES]) {
    if (AtOrigin(entity)) HideTree(entity->GetSceneNode());
  }
}

void entManager::RestartHouseResidents() {
  for (entBase* entity : m_lists[entLIST_HOUSES])
    if (auto* house = dynamic_cast<entStanding*>(entity)) house->ResetResidents();
}

void entManager::RebuildWallDefenceChains() {
  const entBuilder* builder = entBuilder::GetInstance();
  if (!builder) return;
  for (entBase* entity : m_lists[entLIST_WALL_DEFENCES])
    if (auto* defence = dynamic_cast<entWallDefense*>(entity)) builder->RebuildWallDefenceChain(*defence);
}

void entManager::AssignSoldierTerritories() {
  simTerritoryModule* territories = simTerritoryModule::GetInstance();
  if (!territories) return;
  for (entBase* entity : m_lists[entLIST_SOLDIERS])
    if (entity->GetTerritoryCells().empty()) territories->AssignEntityCellsIfEmpty(entity);
}

void entManager::UpdateNextHouse() {
  // Townspeople stand still while a battle runs.
  if (const proGeneralManager* generals = proGeneralManager::GetInstance(); generals && generals->IsBattleMusicOn())
    return;
  // One house is served per call, in turn: with three houses the cursor goes 0, 1, 2 and at 3
  // starts over. The second size test covers an empty list, and a removed house just uses up its
  // turn.
  const EntityList& houses = m_lists[entLIST_HOUSES];
  if (m_houseCursor >= houses.size()) m_houseCursor = 0;
  if (m_houseCursor < houses.size() && !houses[m_houseCursor]->IsRemoved())
    if (auto* house = dynamic_cast<entStanding*>(houses[m_houseCursor])) house->RetryResidentTasks();
  ++m_houseCursor;
}

// The timer is tested before it is advanced, and it stands still while there are fewer than ten
// houses.
void entManager::UpdateChimneySmoke(f32 seconds) {
  if (m_lists[entLIST_HOUSES].size() < kMinSmokingHouses) return;
  if (m_smokeTimer > kSmokeInterval) {
    std::vector<entStanding*> candidates;
    for (entBase* e : m_lists[entLIST_HOUSES])
      if (auto* house = dynamic_cast<entStanding*>(e); house && house->NeedsChimneySmoke()) candidates.push_back(house);
    // One smoker drawn in each run of c candidates, c a tenth of them.
    const size_t c = candidates.size() / kSmokersPerHouses;
    // With 25 candidates c is 2 and the runs start at 0, 2 and so on up to 24. In the last, short
    // run a pick of 25 falls outside and draws nobody, so 12 or 13 houses smoke. Below 10
    // candidates c is 0, and the first test keeps the loop from dividing by zero.
    for (size_t group = 0; c > 0 && group < candidates.size(); group += c) {
      const size_t pick = group + static_cast<size_t>(plCrt::Rand()) % c;
      if (pick < candidates.size()) candidates[pick]->CreateChimneySmoke();
    }
    m_smokeTimer = 0.f;
  }
  m_smokeTimer += seconds;
}

void entManager::UpdateTrainingCamps(f32 seconds) {
  // The camps stand still while the player's soldiers fill the city's share.
  const TroopsPackageManager* troops = TroopsPackageManager::GetInstance();
  if (troops && troops->CheckSoldierRatio(nullptr)) {
    for (entBase* camp : m_lists[entLIST_TRAINING_CAMPS])
      if (camp->GetClassID() == entCLASS_TRAINING_CAMP) static_cast<entTrainingCamp*>(camp)->UpdateRecruiting(seconds);
  }
  entDungeonGenerals::UpdateAll(seconds);
}

entBase* entManager::FindEntityByName(const char* name) const {
  const char* wanted = name ? name : "";
  for (entBase* entity : m_entities) {
    if (krStringBasic<char>::StrICmp(entity->GetName().GetText(), wanted) == 0) return entity;
  }
  return nullptr;
}

entBase* entManager::FindFirstEntityOfPrototype(const char* name) const {
  const proPrototype* prototype = entFindPrototype(name);
  if (!prototype) return nullptr;
  // For a house name the first house is returned without comparing prototypes; with no house the
  // search goes on below. Classes outside the four lists there, such as trees, are not found.
  if (proIsHouseName(name) && !m_lists[entLIST_HOUSES].empty()) return m_lists[entLIST_HOUSES].front();
  for (entList list : {entLIST_WORKPLACES, entLIST_SOLDIERS, entLIST_BRIDGES, entLIST_WALL_DEFENCES}) {
    for (entBase* entity : m_lists[list]) {
      if (entity->GetPrototype() == prototype) return entity;
    }
  }
  return nullptr;
}

// Counts finished, active, unruined entities in the given territory cell, or everywhere when it is
// null. For a house name all houses count, whatever their prototype, and level sets the least
// house level; for other names level is ignored.
u32 entManager::CountEntitiesOfPrototype(const char* name, const void* cell, i32 level) const {
  const proPrototype* prototype = entFindPrototype(name);
  if (!prototype) return 0;
  const auto inCell = [cell](const entBase* e) {
    if (!cell) return true;
    const auto& cells = e->GetTerritoryCells();
    return std::find(cells.begin(), cells.end(), cell) != cells.end();
  };
  if (proIsHouseName(name)) {
    u32 n = 0;
    for (const entBase* e : m_lists[entLIST_HOUSES]) n += Counts(e, level) && inCell(e) ? 1 : 0;
    return n;
  }
  for (entList list : {entLIST_WORKPLACES, entLIST_SOLDIERS, entLIST_BRIDGES, entLIST_WALL_DEFENCES}) {
    u32 n = 0;
    for (const entBase* e : m_lists[list]) {
      n += e->GetPrototype() == prototype && Counts(e, -1) && inCell(e) ? 1 : 0;
    }
    // The first list with a match decides. Soldiers are filed both as workplaces and as soldiers,
    // so adding the lists up would count three of them as six.
    if (n != 0) return n;
  }
  return 0;
}

// Appends to what out already holds, and the result tells whether out has anything in it: with old
// entries it can be true although nothing matched. An unknown prototype name gives false at once.
bool entManager::CollectOfPrototype(entList list, const char* name, EntityList& out, bool activeOnly) const {
  const proPrototype* prototype = entFindPrototype(name);
  if (!prototype) return false;
  for (entBase* e : m_lists[list]) {
    if (e->GetPrototype() == prototype && (!activeOnly || e->IsActive())) out.push_back(e);
  }
  return !out.empty();
}

// Walks the master list, so unlike CollectOfPrototype it needs no class list and also finds
// entities whose class has no row in the table.
bool entManager::CollectEntitiesOfPrototype(const char* name, EntityList& out, bool activeOnly) const {
  const proPrototype* prototype = entFindPrototype(name);
  if (!prototype) return false;
  for (entBase* e : m_entities) {
    if (e->GetPrototype() == prototype && (!activeOnly || e->IsActive())) out.push_back(e);
  }
  return !out.empty();
}

bool entManager::CollectBuildingsOfClass(u32 classId, EntityList& out) const {
  for (entBase* e : m_lists[entLIST_BUILDINGS]) {
    if (e->GetClassID() == classId) out.push_back(e);
  }
  return !out.empty();
}

bool entManager::CollectAll(entList list, EntityList& out) const {
  out.insert(out.end(), m_lists[list].begin(), m_lists[list].end());
  return !out.empty();
}

// Decor and towers are left out of the workplaces; SetAllActive handles the towers in its second
// pass. Bridges and houses are not in the workplaces row, so adding their lists brings no
// duplicates.
bool entManager::CollectActivatable(EntityList& out) const {
  for (entBase* e : m_lists[entLIST_WORKPLACES]) {
    if (e->GetClassID() != entCLASS_DECOR && e->GetClassID() != entCLASS_TOWER) out.push_back(e);
  }
  CollectAll(entLIST_BRIDGES, out);
  CollectAll(entLIST_HOUSES, out);
  return !out.empty();
}

bool entManager::CollectEntitiesWithMonthlyCost(EntityList& out) const {
  for (entBase* e : m_entities) {
    if (!e->HasConstruction() && e->IsOpen() && e->GetHitPoints() >= entBase::kMinOperatingHitPoints &&
        !e->IsDestroyed() && !e->IsDetached() && e->IsActive() && e->GetMonthlyCost() > 0.f) {
      out.push_back(e);
    }
  }
  return !out.empty();
}

// The three rows share no class id, so no entity is collected twice.
bool entManager::CollectGranaryLinkedEntities(EntityList& out) const {
  for (entList list : {entLIST_FIELDS, entLIST_FIXED_FIELDS, entLIST_BUILDINGS}) {
    for (entBase* e : m_lists[list]) {
      if (e->GetGranaryLink()) out.push_back(e);
    }
  }
  return !out.empty();
}

bool entManager::IsTrainingCamp(const entBase* entity) const {
  const EntityList& camps = m_lists[entLIST_TRAINING_CAMPS];
  return std::find(camps.begin(), camps.end(), entity) != camps.end();
}

void entManager::SetAllActive(bool active) {
  if (!active)
    if (simHistoric* history = simHistoric::GetInstance()) history->m_vReset();
  const auto setAll = [active](const EntityList& entities) {
    for (entBase* e : entities) {
      e->SetActive(active);
      if (!active) e->HideShortageMarkers();
    }
  };
  // The entities are copied out first, so a SetActive that changes the class lists does not
  // disturb the loop.
  EntityList constructions;
  CollectActivatable(constructions);
  setAll(constructions);
  // No keep keeps the crown once the city is switched off.
  if (!active)
    if (simCity* city = simCity::GetInstance()) city->ClearMainKeep();
  EntityList defences;
  CollectAll(entLIST_WALL_DEFENCES, defences);
  CollectAll(entLIST_TOWERS, defences);
  CollectAll(entLIST_SOLDIERS, defences);
  setAll(defences);
}

void entManager::HideAllShortageMarkers() {
  for (entBase* e : m_entities) e->HideShortageMarkers();
}

void entManager::RestoreAllHitPoints() {
  for (entBase* e : m_entities) e->RestoreHitPoints();
}

// Builds an entity marked as detached and outside the world. Nothing here files it in a manager,
// so the caller has to keep the pointer or hand it over. Null when the prototype or the class
// yields nothing; without a scene node the entity is still returned, but position, scale and
// parent are not applied.
entBase* CreateEntityOfPrototype(u32 classId, const kmPnt3<float>& position, const char* prototypeName, u32 nodeTag,
                                 u32 entityValue, const kmPnt3<float>& scale, bool keepShadows, sgNode* parent) {
  const proPrototype* prototype = entFindPrototype(prototypeName);
  if (!prototype) return nullptr;
  entBase* entity = entCreateEntity(classId);
  if (!entity) return nullptr;
  entity->SetDetached(true);
  entity->SetPrototype(prototype, true);
  entity->RebuildGraphic();
  entity->SetInWorld(false);
  if (sgGraphic* node = entity->GetSceneNode()) {
    kmMatrix4 local = node->GetLocalMatrix();
    // The scale is multiplied onto the matrix the rebuild left, and the position is set afterwards
    // so that it stands as passed.
    local.PreScale(scale);
    node->SetLocalMatrix(local);
    node->SetLocalPosition(position);
    node->SetParent(parent);
    node->SetHidden(false);
    entity->AttachOwnerRecord(entOWNER_ENTITY, nodeTag);
    if (!keepShadows) {
      for (sgNode* mesh : entity->GetMeshes()) {
        static_cast<sgGraphic*>(mesh)->SetCastShadow(false);
        static_cast<sgGraphic*>(mesh)->SetReceiveShadow(false);
      }
    }
  }
  entity->SetEntityValue(entityValue);
  entity->Activate();
  return entity;
}
