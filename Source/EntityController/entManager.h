// The owner of every live entity: one master list in order of addition,
// and per-class and aggregate lists filed by class id that the game queries.
// Removal takes two steps: RemoveEntity marks and queues at once, and the
// queue is emptied once per frame, so removal is safe inside any walk.
#pragma once

#include <functional>
#include <vector>

#include "Core/krProcessInstance.h"
#include "Core/krTypes.h"
#include "Math/kmPnt3.h"

class entBase;
class krStreamIO;
class proPrototype;
class sgNode;

// The lists an entity can be filed in beside the master list.
enum entList : u32 {
  entLIST_BUILDINGS,
  entLIST_TREES,
  entLIST_FIELDS,
  entLIST_GROUPS,
  entLIST_WALLS,
  entLIST_SOLDIERS,
  entLIST_BRIDGES,
  entLIST_WORKERS,
  entLIST_HOUSES,
  entLIST_SQUARES,
  entLIST_GRANARIES,
  entLIST_FIXED_FIELDS,
  entLIST_WALL_DEFENCES,
  entLIST_TOWERS,
  entLIST_MARKETS,
  entLIST_FORESTS,
  entLIST_RESOURCES,
  entLIST_ENEMIES,
  entLIST_DOORS,
  entLIST_TRAINING_CAMPS,
  entLIST_DECORS,
  entLIST_WORKPLACES,
  entLIST_KEEPS,
  entLIST_FORDS,
  entLIST_ENEMY_CAMPS,
  // The towers troop packages put where their troops wait in the open:
  // filed by the package, not by class.
  entLIST_BARRACK_GHOSTS,
  entLIST_COUNT
};

// Whether an entity of the class id is filed in the list.
bool entIsFiledIn(u32 classId, entList list);

class entManager : public krProcessInstance<entManager> {
 public:
  typedef std::vector<entBase*> EntityList;
  static constexpr f32 kSmokeTimerAfterReset = 58.f;
  // Progress steps of a load: one each time more than count / 26 entities were read.
  static constexpr u32 kLoadProgressParts = 26;

  entManager();
  ~entManager();
  entManager(const entManager&) = delete;
  entManager& operator=(const entManager&) = delete;

  // Appends to the master list (the manager then owns it) and files it.
  void AddEntity(entBase* entity);
  // Marks the entity removed and queues it; it stays in every list until
  // ProcessDeletionQueue. A removed entity is not queued again.
  void RemoveEntity(entBase* entity);
  // Takes every queued entity out of the lists and destroys it.
  void ProcessDeletionQueue();
  // Takes the entity out of its lists; with destroy, out of the master list
  // and destroyed too.
  void UnregisterEntity(entBase* entity, bool destroy);
  // The class lists alone (a prototype change moves the entity between them).
  bool RemoveFromClassLists(entBase* entity);
  void AddToClassLists(entBase* entity);

  void AddDetachedEntity(entBase* entity);
  // A barrack ghost is detached and filed in the ghost list; it leaves
  // both when it is removed.
  void AddBarrackGhost(entBase* ghost);
  void RemoveDetachedEntity(entBase* entity);
  void AddCameraFacingEntity(entBase* entity);

  void SF_ClearAllManager();
  void SF_Reset();

  // The entities' block of "entController.situation".
  bool SaveEntities(krStreamIO* stream);
  // False (logged, naming the record) when a record cannot be read: the
  // entities read before it stay, the rest of the block is not read.
  bool LoadEntities(krStreamIO* stream);
  void LinkEntities();
  void HideEntitiesAtOrigin();
  void HideEnemiesAtOrigin();
  // What a removal stops at once: the entity's sounds, its flock, the
  // ground drawn under it and the city's wall feeling.
  void StopSideEffectsOf(entBase& entity);
  // Fix-ups of old situations: the builder makes every wall defence's chain
  // again; every soldier building without territory cells gets them.
  void RebuildWallDefenceChains();
  // After a load: every house's residents start again.
  void RestartHouseResidents();
  void AssignSoldierTerritories();

  // Per frame.
  void UpdateNextHouse();
  void UpdateChimneySmoke(f32 seconds);
  void UpdateTrainingCamps(f32 seconds);

  // Queries.
  entBase* FindEntityByName(const char* name) const;
  entBase* FindFirstEntityOfPrototype(const char* name) const;
  u32 CountEntitiesOfPrototype(const char* name, const void* cell, i32 level) const;
  bool CollectOfPrototype(entList list, const char* name, EntityList& out, bool activeOnly) const;
  bool CollectEntitiesOfPrototype(const char* name, EntityList& out, bool activeOnly) const;
  bool CollectBuildingsOfClass(u32 classId, EntityList& out) const;
  bool CollectAll(entList list, EntityList& out) const;
  bool CollectActivatable(EntityList& out) const;
  // The named collections: the entities of a list whose prototype is the named
  // one (the active ones for CollectActive...), or every entity of a list.
  bool CollectBuildingsOfPrototype(const char* name, EntityList& out) const {
    return CollectOfPrototype(entLIST_BUILDINGS, name, out, false);
  }
  bool CollectActiveBuildingsOfPrototype(const char* name, EntityList& out) const {
    return CollectOfPrototype(entLIST_BUILDINGS, name, out, true);
  }
  bool CollectFieldsOfPrototype(const char* name, EntityList& out) const {
    return CollectOfPrototype(entLIST_FIELDS, name, out, false);
  }
  bool CollectActiveFieldsOfPrototype(const char* name, EntityList& out) const {
    return CollectOfPrototype(entLIST_FIELDS, name, out, true);
  }
  bool CollectFixedFieldsOfPrototype(const char* name, EntityList& out) const {
    return CollectOfPrototype(entLIST_FIXED_FIELDS, name, out, false);
  }
  bool CollectActiveFixedFieldsOfPrototype(const char* name, EntityList& out) const {
    return CollectOfPrototype(entLIST_FIXED_FIELDS, name, out, true);
  }
  bool CollectTowersOfPrototype(const char* name, EntityList& out) const {
    return CollectOfPrototype(entLIST_TOWERS, name, out, false);
  }
  bool CollectActiveTowersOfPrototype(const char* name, EntityList& out) const {
    return CollectOfPrototype(entLIST_TOWERS, name, out, true);
  }
  bool CollectBridgesOfPrototype(const char* name, EntityList& out) const {
    return CollectOfPrototype(entLIST_BRIDGES, name, out, false);
  }
  bool CollectActiveBridgesOfPrototype(const char* name, EntityList& out) const {
    return CollectOfPrototype(entLIST_BRIDGES, name, out, true);
  }
  bool CollectWallsOfPrototype(const char* name, EntityList& out) const {
    return CollectOfPrototype(entLIST_WALLS, name, out, false);
  }
  bool CollectActiveWallsOfPrototype(const char* name, EntityList& out) const {
    return CollectOfPrototype(entLIST_WALLS, name, out, true);
  }
  bool CollectSquaresOfPrototype(const char* name, EntityList& out) const {
    return CollectOfPrototype(entLIST_SQUARES, name, out, false);
  }
  bool CollectActiveSquaresOfPrototype(const char* name, EntityList& out) const {
    return CollectOfPrototype(entLIST_SQUARES, name, out, true);
  }
  bool CollectWallDefencesOfPrototype(const char* name, EntityList& out) const {
    return CollectOfPrototype(entLIST_WALL_DEFENCES, name, out, false);
  }
  bool CollectActiveWallDefencesOfPrototype(const char* name, EntityList& out) const {
    return CollectOfPrototype(entLIST_WALL_DEFENCES, name, out, true);
  }
  bool CollectActiveEntitiesOfPrototype(const char* name, EntityList& out) const {
    return CollectEntitiesOfPrototype(name, out, true);
  }
  bool CollectBuildings(EntityList& out) const { return CollectAll(entLIST_BUILDINGS, out); }
  bool CollectWallDefences(EntityList& out) const { return CollectAll(entLIST_WALL_DEFENCES, out); }
  bool CollectFields(EntityList& out) const { return CollectAll(entLIST_FIELDS, out); }
  bool CollectTowers(EntityList& out) const { return CollectAll(entLIST_TOWERS, out); }
  bool CollectSoldiers(EntityList& out) const { return CollectAll(entLIST_SOLDIERS, out); }
  bool CollectTrainingCamps(EntityList& out) const { return CollectAll(entLIST_TRAINING_CAMPS, out); }
  bool CollectEntitiesWithMonthlyCost(EntityList& out) const;
  bool CollectGranaryLinkedEntities(EntityList& out) const;
  bool IsTrainingCamp(const entBase* entity) const;
  // The players' constructions (the workplaces but decors and towers,
  // bridges, houses), then the wall defences, towers and barracks, switched
  // on or off; off first resets the history, hides their shortage markers
  // and takes the main keep's crown between the two groups.
  void SetAllActive(bool active);
  void HideAllShortageMarkers();
  void RestoreAllHitPoints();

  const EntityList& GetEntities() const { return m_entities; }
  const EntityList& GetList(entList list) const { return m_lists[list]; }
  // Changes whenever a class list changes or a building takes another road
  // link: an index built from the lists and the links holds while it stays.
  // Revisions are never given twice in a run, so no other manager (one made
  // later at the same address) shares one.
  u64 GetListRevision() const { return m_listRevision; }
  void NoteRoadConnectionChange();
  const EntityList& GetDeletionQueue() const { return m_deletionQueue; }
  const EntityList& GetDetached() const { return m_detached; }
  const EntityList& GetCameraFacing() const { return m_cameraFacing; }
  u32 GetHouseCursor() const { return m_houseCursor; }
  f32 GetSmokeTimer() const { return m_smokeTimer; }
  bool GetDebugInfo() const { return m_bDebugInfo != 0; }
  void SetDebugInfo(bool flag) { m_bDebugInfo = flag ? 1 : 0; }

  // The loading display raises its progress by one (the game screens fill it).
  void SetLoadProgressHook(std::function<void()> hook) { m_loadProgress = std::move(hook); }

 private:
  static void Erase(EntityList& list, const entBase* entity);
  void DestroyAll(EntityList& list);

  EntityList m_entities;
  EntityList m_lists[entLIST_COUNT];
  EntityList m_deletionQueue;
  EntityList m_detached;
  EntityList m_cameraFacing;
  u32 m_houseCursor = 0;
  u64 m_listRevision = 0;
  u8 m_bDebugInfo = 0;
  f32 m_smokeTimer = kSmokeTimerAfterReset;
  std::function<void()> m_loadProgress;
};

// The factory of troop packages and training camps: an entity of the class
// and prototype, placed and shown under the scene parent, in no list.
entBase* CreateEntityOfPrototype(u32 classId, const kmPnt3<float>& position, const char* prototypeName, u32 nodeTag,
                                 u32 entityValue, const kmPnt3<float>& scale, bool keepShadows, sgNode* parent);
