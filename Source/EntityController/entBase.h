// The base of every placeable world object. It binds a prototype to a small
// scene tree (a drawable root, a switch of state models, a level-of-detail
// node per model), carries the state every kind shares, and fixes in its
// table of virtual operations everything the game asks of an entity. Kinds
// extend the table and rely on the order and the defaults given here: later
// code names the operations by their place, so keep the order.
#pragma once

#include <memory>
#include <optional>
#include <vector>

#include "Core/krStringBasic.h"
#include "Core/krTypes.h"
#include "EntityController/entClassIds.h"
#include "Math/kmMatrix4.h"
#include "Math/kmPnt2.h"
#include "Math/kmPnt3.h"
#include "Math/kmPolygon.h"

class FootprintRect;
class TroopsPackage;
class entAnimatedInstance;
class entWallTroopList;
class entDungeonGenerals;
class entFlockAnim;
class entGranaryLink;
class entPlaces;
class entWorkerPool;
class linkParticleEntry;
class krStreamIO;
class proActionBase;
class proActionWatcherList;
class proPrototype;
class proScene;
class sgGraphic;
class sgNode;
struct entPrototypeData;

// The owner record of an entity's scene node: who owns the node and which
// doodad cell holds it.
enum entOwnerKind : u32 {
  entOWNER_ENTITY = 2,
  entOWNER_KIND3 = 3,
  entOWNER_KIND5 = 5,
};
struct entNodeOwner {
  class entBase* m_pEntity = nullptr;
  u32 m_kind = entOWNER_ENTITY;
  void* m_pDoodadCell = nullptr;  // the doodad grid sets it
  u32 m_tag = 0;                  // the node tag of entities made for troops
};

// One influence an entity has on its surroundings, as the selection window
// lists it: the icon frame (the impact kind), the localised name, the value
// in percent once built and while under construction, the reach in metres.
struct entImpact {
  i32 frame = 0;
  krWString name;
  i32 value = 0;
  i32 valueUnderConstruction = 0;
  i32 range = 0;
};

// State models.
enum entStateIndex : u32 {
  entSTATE_INTACT = 0,
  entSTATE_DAMAGED = 1,
  entSTATE_RUINED = 2,
};

class entBase {
 public:
  // The version of the record Serialize writes.
  static constexpr u32 kSerialVersion = 14;
  // The hit points below which an entity no longer operates.
  static constexpr f32 kMinOperatingHitPoints = 0.1f;

  entBase();
  virtual ~entBase();  // 0
  entBase(const entBase&) = delete;
  entBase& operator=(const entBase&) = delete;

  virtual u32 GetClassID() const { return entCLASS_BASE; }                                  // 1
  virtual void GetClassName(krStringBasic<char>* out) const;                                // 2
  virtual entBase* CreateInstance() const;                                                  // 3
  virtual const proPrototype* GetPrototype() const { return m_pPrototype; }                 // 4
  virtual void SetPrototype(const proPrototype* prototype, bool registerWorkers);           // 5
  virtual void ReleaseWorkerPool();                                                         // 6
  virtual bool ChangePrototype(const proPrototype* prototype);                              // 7
  virtual void Repair(bool free);                                                           // 8
  virtual f32 GetRepairCost();                                                              // 9
  virtual bool BuildGraphic();                                                              // 10
  virtual bool RebuildGraphic();                                                            // 11
  virtual bool BuildGraphicFrom(sgGraphic* node);                                           // 12
  virtual bool SetLOD(u32 stateIndex, bool force);                                          // 13
  virtual void RefreshShowInfo();                                                           // 14
  virtual f32 GetCost() const;                                                              // 15
  virtual void AddFootprintToPolygon(kmPolygonContour& polygon, f32 marginX, f32 marginY);  // 16
  virtual void DrawDebugInfo();                                                             // 17
  virtual void AppendDebugText(std::vector<krStringBasic<char>>& lines);                    // 18
  virtual void ApplyInfluences() {}                                                         // 19
  virtual void RefreshWorldLinks();                                                         // 20
  // The footprint's corners as a debug line strip, 100 above the ground.
  virtual void DrawFootprint();                                                                    // 21
  virtual void ShowInfo();                                                                         // 22
  virtual void GetGroundHeight();                                                                  // 23
  virtual f32 GetMonthlyCost();                                                                    // 24
  virtual bool CanRecalcZ() const;                                                                 // 25
  virtual void DisbandTroops() {}                                                                  // 26
  virtual void OnPlaced() {}                                                                       // 27
  virtual void UpdateRoadConnection() {}                                                           // 28
  virtual bool IsRuined() const { return m_stateIndex == entSTATE_RUINED; }                        // 29
  virtual bool IsClearableRuin() const;                                                            // 30
  virtual void Slot31() {}                                                                         // 31
  virtual u32 GetMaxWorkers() const;                                                               // 32
  virtual void CollectMeshes();                                                                    // 33
  virtual void ApplyLighting();                                                                    // 34
  virtual void Destroy();                                                                          // 35
  virtual void RefreshWorldLinksOnly();                                                            // 36
  virtual bool Serialize(krStreamIO* stream);                                                      // 37
  virtual bool Link();                                                                             // 38
  virtual bool IsKindOf(u32 classId) const { return classId == entCLASS_BASE; }                    // 39
  virtual bool RebuildAt(const kmMatrix4& matrix);                                                 // 40
  virtual void Refresh();                                                                          // 41
  virtual void RefreshIfShown() {}                                                                 // 42
  virtual void Slot43() {}                                                                         // 43
  virtual void GetImpacts(std::vector<entImpact>& impacts) const;                                  // 44
  virtual void OnPrototypeChanged() {}                                                             // 45
  virtual void OnPrototypeChanging() {}                                                            // 46
  virtual void RemoveFromWorld();                                                                  // 47
  virtual void Slot48(std::intptr_t) {}                                                            // 48
  virtual void GetTargetPoint(kmPnt3<float>* target);                                              // 49
  virtual entGranaryLink* GetGranaryLink() { return nullptr; }                                     // 50
  virtual f32 GetMaxHitPoints() const;                                                             // 51
  virtual void OnHitPointsChanged(f32 oldValue, f32 newValue) { (void)oldValue, (void)newValue; }  // 52
  virtual bool UpdateDamageLOD(bool force);                                                        // 53
  virtual bool CanDoAction(u32 action);                                                            // 54
  virtual bool IsActionEnabled(u32 action);                                                        // 55
  virtual bool DoAction(u32 action);                                                               // 56
  virtual bool GetActionText(u32 action, krWString* text, krWString* hint);                        // 57
  // The editor's fields of an entity (the parameter window): none in the base.
  virtual bool HasEditorField(u32 index) { return (void)index, false; }                                // 58
  virtual bool AcceptsEditorField(u32 index) { return (void)index, false; }                            // 59
  virtual bool SetEditorField(u32 index, const char* text) { return (void)index, (void)text, false; }  // 60
  virtual bool GetEditorField(u32 index, krStringBasic<unsigned short>* text) {                        // 61
    return (void)index, (void)text, false;
  }
  virtual void DrawSpotList();                                                 // 62
  virtual void RestoreHitPoints();                                             // 63
  virtual bool HasConstruction() const { return m_pConstruction != nullptr; }  // 64
  virtual void OnConstructionEnd(bool finished);                               // 65
  virtual void ShowWorkerShortage();                                           // 66
  virtual void UpdateShortageMarkers();                                        // 67
  virtual void HideWorkerShortage();                                           // 68
  virtual void ShowGranaryShortage();                                          // 69
  virtual void UpdateGranaryMarker();                                          // 70
  virtual void HideGranaryShortage();                                          // 71
  virtual void HideShortageMarkers();                                          // 72
  virtual void* GetShortageMarker(u32 type);                                   // 73
  virtual f32 GetDamagePoints() const;                                         // 74
  virtual f32 GetConstructionDuration() const;                                 // 75
  virtual f32 GetDestructionDuration() const;                                  // 76
  virtual f32 GetDestructionCost() const;                                      // 77
  virtual f32 GetHitPoints() const { return m_hitPoints; }                     // 78
  virtual void SetTroopPackage(TroopsPackage* package) { (void)package; }      // 79
  virtual TroopsPackage* GetTroopPackage() { return nullptr; }                 // 80
  virtual void ReleaseTroopPackage(TroopsPackage* package) { (void)package; }  // 81
  virtual void PlaceTroopFlag() {}                                             // 82
  virtual entBase* FindEntityUnder(const char* dummyName);                     // 83
  virtual f32 GetBoxTop();                                                     // 84
  virtual void CreatePeopleSpots();                                            // 85
  virtual bool IsReadyToShoot() { return false; }                              // 86
  virtual void ResetShootTimer() {}                                            // 87
  virtual void AdvanceShootTimer(f32 seconds) { (void)seconds; }               // 88
  virtual void Slot89(std::intptr_t) {}                                        // 89
  virtual entWallTroopList* GetTroopList() { return nullptr; }                 // 90
  virtual u32 GetTroopListUnitCount() { return 0; }                            // 91
  virtual u32 GetTroopUnitCount() { return 0; }                                // 92
  virtual void AddToTroopList(TroopsPackage* package) { (void)package; }       // 93
  virtual void RemoveFromTroopList(TroopsPackage* package) { (void)package; }  // 94
  virtual void CreateFlock();                                                  // 95
  virtual void SetFlockPositions();                                            // 96
  virtual bool IsAvailable() const;                                            // 97
  virtual bool IsActive() const { return m_bActive != 0; }                     // 98
  virtual void SetActive(bool flag);                                           // 99

  // Life.
  void Activate();
  // The people scene of the prototype's [SCENE], once: at the model's people
  // dummies, or at the people spots when the scene says so.
  void CreatePeopleScene();
  void DestroyPeopleScene();
  // Closed or ruined: the people scene is neither advanced nor drawn.
  void DisablePeopleScene();
  // Null once the scene manager let the scene go.
  proScene* GetPeopleScene() const;
  void Show();
  void Hide();
  void ShowAttachments();
  void Close();
  void Reopen();
  void StartConstruction();
  void StartDemolition();
  // Towers, walls, wall defences, keeps and whatever gives safety: the
  // city's wall feeling is recomputed.
  void InvalidateWallFeeling();
  void SetLinkedResource(entBase* resource) { m_pLinkedResource = resource; }
  // The generals record of the keep whose territory lists this entity.
  entDungeonGenerals* GetGeneralsRecord() const { return m_pGeneralsAttachment; }
  void SetGeneralsRecord(entDungeonGenerals* record) { m_pGeneralsAttachment = record; }
  entBase* GetLinkedResource() const { return m_pLinkedResource; }
  i32 GetBlockDelay() const { return m_blockDelay; }
  void ReduceBlockDelay(i32 amount) { m_blockDelay = m_blockDelay > amount ? m_blockDelay - amount : 0; }
  void SetTerritoryCells(const std::vector<void*>& cells) { m_territoryCells = cells; }
  const std::vector<void*>& GetTerritoryCells() const { return m_territoryCells; }
  void ClearFoodBonusReceivers() { m_foodBonusReceivers.clear(); }
  void AddFoodBonusReceiver(entBase* entity) { m_foodBonusReceivers.push_back(entity); }
  const std::vector<entBase*>& GetFoodBonusReceivers() const { return m_foodBonusReceivers; }
  // The fields this one raises (a field's emitters add one each to its
  // monthly table's non-zero values).
  u32 GetFoodBonusCount() const { return m_foodBonusCount; }
  void SetFoodBonusCount(u32 count) { m_foodBonusCount = count; }
  // The food made in a calendar month (0 to 11) and over the year: the
  // monthly table times the workers, shared between poor and rich ground
  // (entBaseFood.cpp).
  f32 GetMonthFoodProduction(i32 month) const;
  f32 GetYearFoodProduction() const;
  // The next harvest after the month (0 to 11): the first later month that
  // yields, within a year, and what it yields; 0 and month -1 when none
  // does (no workers or no food table).
  i32 GetHarvestMonth(i32 currentMonth) const;
  f32 GetHarvestYield(i32 currentMonth) const;
  // The prototype's monthly table has a month above 0.
  bool ProducesFood() const;
  // The share (0 to 1) of rich ground under a working building or a field;
  // none for other kinds, whose food does not depend on the ground.
  std::optional<f32> GetRichGroundShare() const;
  void DeletePeopleSpots();
  bool HasPeopleSpots() const { return m_pPlaces != nullptr; }
  entPlaces* GetPlaces() const { return m_pPlaces.get(); }
  // The places list replaced by an empty one (fields fill theirs from their
  // outline).
  entPlaces* MakePlaces();
  // The entity's workers: a new pool of that capacity and priority replaces
  // the old one; null when it has none.
  entWorkerPool* CreateWorkerPool(i32 capacity, i32 priority);
  void DeleteWorkerPool();
  entWorkerPool* GetWorkerPool() const { return m_pWorkerPool.get(); }
  // The effect the entity owns (chimney smoke, a prototype's particle); the
  // particle manager owns the entry and clears this field when it deletes it.
  linkParticleEntry* GetParticleLink() const { return m_pParticleLink; }
  void SetParticleLink(linkParticleEntry* entry) { m_pParticleLink = entry; }
  // Timed upgrade and repair, in percent, set by the construction module.
  i32 GetUpgradePercent() const { return m_upgradePercent; }
  void SetUpgradePercent(i32 percent) { m_upgradePercent = percent; }
  i32 GetRepairPercent() const { return m_repairPercent; }
  void SetRepairPercent(i32 percent) { m_repairPercent = percent; }
  // The end of a timed upgrade (to the queued prototype) and repair.
  void FinishUpgrade();
  // The queued upgrade's prototype replaces the entity's (farms and gardens
  // get their sounds again); the entity leaves the upgrade queue.
  void ApplyQueuedUpgrade();
  void FinishRepair();
  // The workers of the pool leave (the houses drop the employer); the
  // employer waits for workers again.
  void ReleaseWorkers();
  // The prototype's own effect ([PARTICLE]) at its dummy, when it has one.
  void StartParticleLink();

  // Graphics.
  bool CreateGraphicFromPrototypeInto(sgGraphic*& out, u32 levelCount) const;
  void EnsureSceneNode();
  void AttachOwnerRecord(u32 ownerKind, u32 tag = 0);
  f32 GetModelHeight();
  void SetLocalMatrix(const kmMatrix4& matrix);
  void SetLocalPosition(const kmPnt3<float>& position);
  void SetSceneParent(sgNode* parent);
  void TurnTowards(const kmPnt2<float>& from, const kmPnt2<float>& to, f32 offsetAngle);
  // The box of the active model (lower x, y, z, upper x, y, z).
  bool GetBoundingBox(f32 box[6]);
  f32 GetHeight() const { return m_box[5] - m_box[2] < 0.f ? m_box[2] - m_box[5] : m_box[5] - m_box[2]; }
  void GetBoxCorners(kmPnt3<float> out[4], f32 marginX, f32 marginY) const;
  void GetWorldBoxCorners(kmPnt3<float> out[4], f32 marginX, f32 marginY);
  bool OverlapsFootprint(const FootprintRect& other);
  sgNode* FindDummy(const char* name) const;
  bool GetStateModelPath(u32 index, krStringBasic<char>* out) const;
  void ReleaseGraphic();

  // Fields other parts read and write.
  sgGraphic* GetSceneNode() const { return m_pSceneNode; }
  const entPrototypeData* GetPrototypeData() const;
  u32 GetStateIndex() const { return m_stateIndex; }
  const f32* GetStoredBox() const { return m_box; }
  bool IsInWorld() const { return m_bInWorld != 0; }
  void SetInWorld(bool flag) { m_bInWorld = flag ? 1 : 0; }
  bool IsDetached() const { return m_bDetached != 0; }
  void SetDetached(bool flag) { m_bDetached = flag ? 1 : 0; }
  // Set when a troop's interception march to the entity fails, so that it
  // is not chosen again; a fallen wall clears it on the soldier buildings.
  bool IsUnreachable() const { return m_bUnreachable != 0; }
  void SetUnreachable(bool flag) { m_bUnreachable = flag ? 1 : 0; }
  bool IsOpen() const { return m_bOpen != 0; }
  bool IsDestroyed() const { return m_bDestroyed != 0; }
  bool IsRemoved() const { return m_bRemoved != 0; }
  void SetRemoved() { m_bRemoved = 1; }
  const krStringBasic<char>& GetName() const { return m_name; }
  void SetName(const char* name) { m_name.Assign(name); }
  void SetHitPoints(f32 value) { m_hitPoints = value; }
  void SetConstruction(void* record) { m_pConstruction = record; }
  const std::vector<sgNode*>& GetMeshes() const { return m_meshes; }
  entNodeOwner* GetOwnerRecord() const { return m_pOwner; }
  // The owner link: the entity an auxiliary object stands for (a
  // construction site's scaffolding stands for its building); null when none.
  entBase* GetOwnerLink() const { return m_pOwnerLink; }
  void SetOwnerLink(entBase* owner) { m_pOwnerLink = owner; }
  f32 GetStoredModelHeight() const { return m_modelHeight; }
  i32 GetUpgradeQueueIndex() const { return m_upgradeQueueIndex; }
  i32 GetRepairQueueIndex() const { return m_repairQueueIndex; }
  u32 GetExtraValue() const { return m_extraValue; }
  void SetExtraValue(u32 value) { m_extraValue = value; }
  u32 GetEntityValue() const { return m_entityValue; }
  void SetEntityValue(u32 value) { m_entityValue = value; }
  entBase* GetCombatTarget() const { return m_pCombatTarget; }
  void SetCombatTarget(entBase* target) { m_pCombatTarget = target; }
  bool GetCombatFlag() const { return m_bCombat != 0; }
  void SetCombatFlag(bool flag) { m_bCombat = flag ? 1 : 0; }
  bool GetExtraFlag() const { return m_bExtra != 0; }
  void SetExtraFlag(bool flag) { m_bExtra = flag ? 1 : 0; }
  // Set while the entity belongs to an enemy territory.
  bool IsHostile() const { return m_bHostile != 0; }
  void SetHostile(bool flag) { m_bHostile = flag ? 1 : 0; }
  const krStringBasic<char>& GetUpgradeTarget() const { return m_upgradeTarget; }
  // The timed upgrade and repair join the construction module's queues.
  void QueueUpgrade(const char* target, u64 time);
  void QueueRepair(u64 time);
  u64 GetUpgradeQueueTime() const { return m_upgradeQueueTime; }
  u64 GetRepairQueueTime() const { return m_repairQueueTime; }
  void SetBlockDelay(i32 value) { m_blockDelay = value; }

  // The named animations of an animated entity (loop: repeat the motion).
  void PlayAnimation(i32 index, bool loop);
  void LoopAnimation(i32 index, bool loop) { PlayAnimation(index, loop); }
  entAnimatedInstance* GetAnimatedInstance() const { return m_pAnimated; }
  // The area of the entity's flock: the world (x, y) of the dummies
  // "dummy_flock0", "dummy_flock1", ... up to the first missing one, else the
  // four footprint corners; the first point again at the end.
  void GetFlockPolygon(kmPolygonContour& polygon);
  entFlockAnim* GetFlock() const { return m_pFlock.get(); }
  // The flock leaves the flock module and is deleted.
  void DeleteFlock();

  // Gameplay actions and hit points.
  // hp + delta, at least 0; capped at the damage points unless it is a
  // shown loss; then OnHitPointsChanged.
  void ModifyHitPoints(f32 delta, bool show);
  void LeaveUpgradeQueue();
  void LeaveRepairQueue();
  // The members of the worker pool; without a pool the count set here.
  u32 GetWorkerCount() const;

  // The action occupant list: the actions bound to the entity. Adding makes
  // the list on first use; clearing releases the actions (they leave their
  // tasks) and frees the list.
  void AddActionOccupant(proActionBase* action);
  void RemoveActionOccupant(const proActionBase* action);
  void ClearActionOccupants();
  proActionWatcherList* GetActionOccupants() const { return m_pOccupants.get(); }

 protected:
  void SetStoredBox(const f32 box[6]);
  // The state index alone, no graphic touched (groups keep their look in
  // their members).
  void SetStateIndexOnly(u32 index) { m_stateIndex = index; }
  void SetMeshes(const std::vector<sgNode*>& meshes) { m_meshes = meshes; }
  void MarkDestroyed() { m_bDestroyed = 1; }

 private:
  bool SerializeSections(krStreamIO* stream, u32 version, bool loading);
  bool SerializeSection0(krStreamIO* stream, bool loading);
  void MeasureGraphic(bool fromEmptySphere);

  sgGraphic* m_pSceneNode = nullptr;
  const proPrototype* m_pPrototype = nullptr;
  f32 m_box[6] = {0.f, 0.f, 0.f, 0.f, 0.f, 0.f};
  u32 m_stateIndex = entSTATE_INTACT;
  u8 m_bInWorld = 1;
  u8 m_bDetached = 0;
  u8 m_bUnreachable = 0;
  u8 m_bOpen = 1;
  u8 m_bDestroyed = 0;
  u8 m_bActive = 1;
  u8 m_bExtra = 0;
  u8 m_bRemoved = 0;
  u8 m_bCombat = 0;
  u8 m_bHostile = 0;
  entDungeonGenerals* m_pGeneralsAttachment = nullptr;
  krStringBasic<char> m_name;
  std::vector<sgNode*> m_meshes;
  entNodeOwner* m_pOwner = nullptr;
  entBase* m_pOwnerLink = nullptr;
  // The actions bound to the entity (defenders, pillagers), made on first
  // use.
  std::unique_ptr<proActionWatcherList> m_pOccupants;
  std::unique_ptr<entFlockAnim> m_pFlock;
  entAnimatedInstance* m_pAnimated = nullptr;  // owned
  // The people standing on the model, owned by the puppet scene manager.
  proScene* m_pPeopleScene = nullptr;
  // The shortage icons of the unit display (its handles).
  void* m_pWorkerIcon = nullptr;
  void* m_pGranaryIcon = nullptr;
  f32 m_hitPoints = 0.f;
  void* m_pConstruction = nullptr;
  entBase* m_pLinkedEntity = nullptr;
  entBase* m_pLinkedResource = nullptr;
  std::unique_ptr<entPlaces> m_pPlaces;
  std::unique_ptr<entWorkerPool> m_pWorkerPool;
  linkParticleEntry* m_pParticleLink = nullptr;  // owned by the particle manager
  i32 m_upgradePercent = 0;
  i32 m_repairPercent = 0;
  f32 m_modelHeight = 0.f;
  std::vector<entBase*> m_foodBonusReceivers;
  u32 m_foodBonusCount = 0;
  i32 m_upgradeQueueIndex = -1;
  u64 m_upgradeQueueTime = 0;
  krStringBasic<char> m_upgradeTarget;
  i32 m_repairQueueIndex = -1;
  u64 m_repairQueueTime = 0;
  i32 m_blockDelay = 0;
  u32 m_extraValue = 0;
  std::vector<void*> m_territoryCells;
  entBase* m_pCombatTarget = nullptr;
  u32 m_entityValue = 0;

  // Saved keys read by Serialize, turned into pointers by Link.
  u32 m_savedLinkedResource = 0;
  u32 m_savedCombatTarget = 0;
  std::vector<u32> m_savedTerritoryCells;
};
