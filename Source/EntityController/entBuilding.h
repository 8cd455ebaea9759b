// The working building: a building that employs people, hangs on the road
// graph at its door, lays its ground carpet, may feed a granary, and, for a
// bonus building, is restored by recruited workers once the player paid.
// Houses, barracks, granaries, the keep, markets and training camps are
// working buildings with more of their own.
#pragma once

#include <vector>

#include "Core/krMem.h"
#include "EntityController/entBase.h"
#include "EntityController/entPrototypeData.h"
#include "Plateform/FootprintRect.h"
#include "SimulationController/simModuleRoadGraph.h"

class entGranaryLink;

// A building at work, whatever its block delay: no construction site,
// enabled, hit points at least 0.1, not destroyed, active.
inline bool entIsActiveBuilding(const entBase& entity) {
  return !entity.HasConstruction() && entity.IsOpen() && entity.GetHitPoints() >= entBase::kMinOperatingHitPoints &&
         !entity.IsRuined() && !entity.IsDestroyed() && entity.IsActive();
}
// The operational test of work, food and supply: active and no block delay.
inline bool entIsOperational(const entBase& entity) {
  return entity.GetBlockDelay() < 1 && entIsActiveBuilding(entity);
}

class entBuilding : public entBase {
 public:
  static constexpr u32 kVersion = 5;
  // An access road is laid when the nearest road is farther than this.
  static constexpr f32 kAccessRoadDistance = 1200.f;
  // The nearest road connects the building below this distance.
  static constexpr f32 kConnectDistance = 4000.f;
  // A new road connects the building below this distance (squared).
  static constexpr f32 kNewRoadDistanceSq = 1500.f * 1500.f;
  // The play screen, where bonus buildings are bought and restored.
  static constexpr i32 kPlayState = 18;
  // Enemies this near stop a restoration.
  static constexpr f32 kEnemyStopDistance = 20000.f;
  static constexpr f32 kDefaultTimeRecruitMs = 1000.f;

  entBuilding() = default;
  ~entBuilding() override;

  u32 GetClassID() const override { return entCLASS_BUILDING; }
  void GetClassName(krStringBasic<char>* out) const override { out->Assign(entClassName(entCLASS_BUILDING)); }
  entBase* CreateInstance() const override { return KR_NEW(krMEMCAT_DEFAULT, entBuilding); }
  void SetPrototype(const proPrototype* prototype, bool registerWorkers) override;
  void ReleaseWorkerPool() override;
  void AppendDebugText(std::vector<krStringBasic<char>>& lines) override;
  void ShowInfo() override;
  void OnPlaced() override;
  // A plain road from the door to the road network when the nearest road
  // lies farther than the door's reach (with gates through defences).
  void LayAccessRoad();
  void UpdateRoadConnection() override;
  void Destroy() override;
  bool Serialize(krStreamIO* stream) override;
  bool Link() override;
  bool IsKindOf(u32 classId) const override { return classId == entCLASS_BUILDING || entBase::IsKindOf(classId); }
  void RemoveFromWorld() override;
  void GetTargetPoint(kmPnt3<float>* target) override;
  entGranaryLink* GetGranaryLink() override { return m_pGranaryLink; }
  bool CanDoAction(u32 action) override;
  bool IsActionEnabled(u32 action) override;
  bool DoAction(u32 action) override;
  bool GetActionText(u32 action, krWString* text, krWString* hint) override;

  // The road connection: the nearest road within 4000 of the door (state 0,
  // or 2 through a square), else none (state 1).
  virtual void ConnectToNearestRoad();
  // A road just laid: the building hangs on it (state 0) when its segment
  // passes within 1500 of the door, else registers with it unconnected.
  virtual void ConnectToRoadLink(simRoadLink* link);
  // The road graph drops a link: when it is the building's, the building
  // looks for the nearest road again.
  void OnRoadLinkRemoved(simRoadLink* link);

  const entRoadLink& GetRoadLink() const { return m_roadLink; }
  // Writable: counts as a change of the road connection.
  entRoadLink& RoadLink();
  kmPnt3<float> GetDoorPosition() const;
  // The door moved onto the edge of the footprint it faces (the forward
  // axis wins a tie), at the terrain's height; without a door dummy the
  // fallback of GetDoorPosition.
  kmPnt3<float> GetDoorOnFootprint() const;
  // The side the door faces, by the angle of the door dummy seen from the
  // building's centre, from its forward axis towards its side axis: 0 within
  // 45 degrees of forward, 1 towards -side, -1 towards +side, 2 behind; 0
  // without a door dummy.
  i32 GetDoorSide() const;

  // Bonus restoration.
  bool IsBonusBuilding() const;
  bool IsRecruitingFull() const;
  bool CanRecruit() const;
  void AddRecruit();
  void RemoveRecruit();
  void FireRecruit();
  // One step of the restoration (milliseconds), run by the construction
  // module for its bonus buildings.
  void UpdateRestoration(u32 elapsedMs);
  f32 GetRestorationProgress() const { return m_restoration; }
  void SetRestorationProgress(f32 progress) { m_restoration = progress; }
  bool IsRestorationPaid() const { return m_bRestorationPaid != 0; }
  i32 GetRecruitsAtWork() const { return m_recruitsAtWork; }
  const std::vector<f32>& GetRecruitsWalking() const { return m_recruitsWalking; }

  // What the prototype's transmitter emits for the influence-map display:
  // the value for impact kinds 0 (faith), 1 (safety), 5 (leisure), 8
  // (water) and 9 (health), and whether it emits them (kind 7, food, too);
  // 0 and false for other kinds.
  f32 GetImpactValue(u32 kind) const;
  bool HasImpact(u32 kind) const;

  // A food producer's food-delivery link, made once.
  void MakeFoodLink();
  f32 GetGroundQuality() const { return m_groundQuality; }
  void SetGroundQuality(f32 value) { m_groundQuality = value; }
  i32 GetCarpetId() const { return m_carpetId; }
  i32 GetCarpetLod() const { return m_carpetLod; }

  // The ground under the building (entBuildingGround.cpp). The carpet of the
  // current LOD from the prototype's carpet table, laid on the footprint
  // widened by CarpetExtraWidth; none in road-link state 2.
  void RefreshGroundCarpet();
  void RemoveGroundCarpet();
  // [POSING] LargeFlatten: the terrain levelled under the footprint (margin
  // 400), and the levelling undone, the neighbours within 3200 that level
  // their ground levelling it again. False when nothing was levelled.
  bool LevelTerrain();
  void RestoreTerrain();
  // The carpet type of a LOD in a carpet table: the last step at most the
  // LOD, -1 when none.
  static i32 CarpetTypeForLod(const std::vector<entCarpetStep>& carpets, i32 lod);
  // The simulation maps the building listens to: those whose ID is an
  // impact kind it emits (HasImpact).
  void ListenToMaps(bool listen);

 protected:
  void DetachFromRoad();
  // The road link changed: indexes of the buildings by link are out of date.
  static void NoteRoadConnectionChange();
  // A building connected through a square frees its cell there.
  void LeaveSquare();
  // ConnectToNearestRoad, then the road-graph link the building hangs on
  // (when it hangs on one) gets the flag bits of the mask: the link serves.
  void ConnectAndFlagRoad(u32 mask);

 private:
  entRoadLink m_roadLink;
  i32 m_carpetId = -1;
  i32 m_carpetLod = -1;
  u8 m_spare[4] = {0, 0, 1, 0};
  entGranaryLink* m_pGranaryLink = nullptr;  // owned
  f32 m_groundQuality = 1.f;
  i32 m_recruitsAtWork = 0;
  std::vector<f32> m_recruitsWalking;
  f32 m_restoration = 0.f;
  u8 m_bRestorationPaid = 0;
  // The ground as it was before the levelling (not saved: after a load the
  // levelled ground stays).
  FootprintHeights m_groundBefore;
  bool LevelUnder(bool keepGround);
};
