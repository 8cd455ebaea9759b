// A farm plot drawn as a polygon on the ground. Its surface layer gives it
// its ground carpet and the pattern by which its crops are planted as the
// group's members; it may carry a flock. Month by month it produces food
// that grows with its area, its workers and the food bonus of the buildings
// around it, and delivers it to the granary it reaches by road.
#pragma once

#include <vector>

#include "Core/krMem.h"
#include "EntityController/entGroup.h"
#include "Math/kmPnt3.h"
#include "SimulationController/simModuleRoadGraph.h"
#include "SimulationController/simSurfaceLayer.h"

class entGranaryLink;

class entField : public entGroup, public simSurfaceArea {
 public:
  static constexpr u32 kVersion = 6;
  // Square world units to the field's area (hectares for centimetres).
  static constexpr f32 kAreaScale = 0.0001f;
  // A path to the road longer than this is laid as a road.
  static constexpr f32 kRoadPathLength = 1500.f;
  // The nearest road within this distance connects the field.
  static constexpr f32 kConnectDistance = 6000.f;
  static constexpr f32 kLinkDistanceSq = 2000.f * 2000.f;
  static constexpr u32 kBonusLevels = 5;

  entField() = default;
  ~entField() override;

  u32 GetClassID() const override { return entCLASS_FIELD; }
  void GetClassName(krStringBasic<char>* out) const override { out->Assign(entClassName(entCLASS_FIELD)); }
  entBase* CreateInstance() const override { return KR_NEW(krMEMCAT_DEFAULT, entField); }
  void SetPrototype(const proPrototype* prototype, bool registerWorkers) override;
  void ReleaseWorkerPool() override;
  void Repair(bool free) override;
  f32 GetCost() const override;
  void AppendDebugText(std::vector<krStringBasic<char>>& lines) override;
  void OnPlaced() override;
  u32 GetMaxWorkers() const override;
  void Destroy() override;
  bool Serialize(krStreamIO* stream) override;
  bool Link() override;
  bool IsKindOf(u32 classId) const override { return classId == entCLASS_FIELD || entGroup::IsKindOf(classId); }
  void RemoveFromWorld() override;
  void GetTargetPoint(kmPnt3<float>* target) override;
  entGranaryLink* GetGranaryLink() override { return m_pGranaryLink; }
  void OnHitPointsChanged(f32 oldValue, f32 newValue) override;
  bool CanDoAction(u32 action) override;
  bool IsActionEnabled(u32 action) override;
  bool DoAction(u32 action) override;
  void SetFlockPositions() override;
  virtual void ConnectToNearestRoad();                // 100
  virtual void ConnectToRoadLink(simRoadLink* link);  // 101

  // The crops count the field destroyed while its hit points are exactly 0.
  bool IsFieldDestroyed() const { return GetHitPoints() == 0.f; }

  // What the surface layer sees.
  const kmPolygonContour& GetSurfaceOutline() const override { return m_outline; }
  void GetSurfaceBounds(f32 out[4]) const override;
  void OnDroppedFromSurface() override;
  const void* GetSurfaceKeyObject() const override { return static_cast<const entBase*>(this); }

  void SetSurfaceLayer(simSurfaceLayer* layer) { m_pLayer = layer; }
  simSurfaceLayer* GetSurfaceLayer() const { return m_pLayer; }
  void SetPolygon(const kmPolygonContour& points);
  void AddCarpetPolygon();
  void RemoveCarpetPolygon();
  void PlantCrops();
  bool FitsAmongMembers(const sgNode* node) const;
  void SetCropsHidden(bool hidden);
  void AddToLayer();
  // The road link dropped when the road-graph link goes.
  void OnRoadLinkRemoved(simRoadLink* link);

  kmPnt3<float> GetCentre() const;
  const kmPnt3<float>& GetDoorPoint() const { return m_door; }
  void SetDoorPoint(const kmPnt3<float>& door) { m_door = door; }
  const kmPnt3<float>& GetRoadLinkPoint() const { return m_roadLink.point; }
  const entRoadLink& GetRoadLink() const { return m_roadLink; }

  void ClearFoodBonusEmitters();
  void AddFoodBonusEmitter(entBase* building);
  void ComputeFoodBonus();
  // The bonus lives in the entity base, which adds it to each month's production.
  u32 GetFoodBonus() const { return GetFoodBonusCount(); }
  // The largest horizontal distance from the centre to a vertex of the outline.
  f32 GetOutlineRadius() const;
  // For each bonus level reached, in order: the emitters' display names and
  // what that level gives the field.
  void GetFoodBonusTexts(std::vector<krWString>& texts, std::vector<i32>& values) const;

  f32 GetArea() const { return m_area; }
  u32 GetCropCount() const { return m_cropCount; }
  i32 GetCarpetPolygonId() const { return m_carpetId; }
  // The share of rich ground under the field, from its placement.
  f32 GetRichSoilShare() const { return m_richShare; }
  void SetRichSoilShare(f32 value) { m_richShare = value; }
  entGranaryLink* GetGranaryRecord() const { return m_pGranaryLink; }

 protected:
  bool SerializeField(krStreamIO* stream);

 private:
  void LeaveRoadLink();
  void ClaimCells();
  // The levels (bit n for level n) that the emitters give this field.
  u32 ReachedBonusLevels() const;

  simSurfaceLayer* m_pLayer = nullptr;
  i32 m_carpetId = -1;
  f32 m_bounds[4] = {0.f, 0.f, 0.f, 0.f};
  kmPolygonContour m_outline;
  entRoadLink m_roadLink;
  entGranaryLink* m_pGranaryLink = nullptr;  // owned
  f32 m_richShare = 1.f;
  kmPnt3<float> m_door;
  f32 m_area = 0.f;
  std::vector<entBase*> m_foodBonusEmitters;
  u32 m_cropCount = 0;
};

// The element of the field's layer laid along each side of its outline.
void entBuildFieldOutline(entField& field);
// The surface layers make their fields through the entity kinds.
void entFillSurfaceServices(const void* owner);
