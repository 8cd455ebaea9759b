#include "EntityController/entRoadServices.h"

#include <algorithm>

#include "EntityController/entBuilding.h"
#include "EntityController/entDungeon.h"
#include "EntityController/entManager.h"
#include "EntityController/entPrototypeData.h"
#include "EntityController/entStanding.h"
#include "Math/kmPolygon.h"
#include "SceneGraph/sgGraphic.h"
#include "SimulationController/simRoadServices.h"

namespace {

entBuilding* RoadBuildingOf(entBase* entity) { return dynamic_cast<entBuilding*>(entity); }

// The graph link and point of a building's connection; false when it hangs
// on no road.
bool RoadConnectionOf(entBase* entity, simRoadLink*& link, kmPnt3<f32>& point) {
  const entBuilding* building = RoadBuildingOf(entity);
  if (!building) return false;
  const entRoadLink& road = building->GetRoadLink();
  if (!road.IsLinked() || !road.link) return false;
  link = road.link;
  point = road.point;
  return true;
}

void CollectRoadHouses(std::vector<simRoadHouse>& out) {
  entForEachCityHouse([&out](entStanding& house) {
    simRoadHouse record;
    house.GetTargetPoint(&record.position);
    record.level = static_cast<u32>(std::max(house.GetHouseLevel(), 0));
    out.push_back(record);
  });
}

bool MainKeepRoad(simRoadLink*& link, kmPnt3<f32>& point) {
  entDungeon* keep = entDungeon::GetMainKeep();
  if (!keep) return false;
  link = nullptr;
  if (!RoadConnectionOf(keep, link, point)) link = nullptr;
  return true;
}

// Every building with hit points and a prototype, its footprint grown by
// half a path cell on each side.
void CollectBuildingFootprints(std::vector<simGridQuad>& out) {
  constexpr f32 kHalfPathCell = 200.f;
  const entManager* manager = entManager::GetInstance();
  if (!manager) return;
  for (entBase* entity : manager->GetList(entLIST_BUILDINGS)) {
    if (entity->IsRemoved() || entity->GetHitPoints() < entBase::kMinOperatingHitPoints || !entity->GetPrototype())
      continue;
    kmPolygonContour polygon;
    entity->AddFootprintToPolygon(polygon, kHalfPathCell, kHalfPathCell);
    if (polygon.size() < 4) continue;
    simGridQuad quad;
    for (u32 k = 0; k < 4; ++k) quad.corners[k] = kmPnt3<f32>(polygon[k].x, polygon[k].y, 0.f);
    out.push_back(quad);
  }
}

f32 OwnerLinkWidth(entBase* owner) {
  const entPrototypeData* data = owner ? owner->GetPrototypeData() : nullptr;
  return data ? data->linearCollisionWidth : entPrototypeData().linearCollisionWidth;
}

}  // namespace

void entNotifyRoadAdded(simRoadLink* link) {
  const entManager* manager = entManager::GetInstance();
  if (!manager || !link) return;
  for (entBase* entity : manager->GetList(entLIST_BUILDINGS)) {
    entBuilding* building = RoadBuildingOf(entity);
    if (building && !building->IsRemoved() && building->GetRoadLink().state == entRoadLink::kNone)
      building->ConnectToRoadLink(link);
  }
  // Not built yet: the fields' road connections (they connect to a new road
  // after the buildings).
}

void entFillRoadServices() {
  simRoadServices& roads = simRoadServices::Get();
  roads.roadAdded = entNotifyRoadAdded;
  roads.houses = CollectRoadHouses;
  roads.mainKeepRoad = MainKeepRoad;
  roads.ownerLinkWidth = OwnerLinkWidth;
  roads.buildingFootprints = CollectBuildingFootprints;
  roads.entityPosition = [](entBase* entity, kmPnt3<f32>& position) {
    sgGraphic* node = entity ? entity->GetSceneNode() : nullptr;
    if (!node) return false;
    kmPnt3<float> at;
    node->GetWorldPosition(&at);
    position = at;
    return true;
  };
}

void entClearRoadServices() {
  simRoadServices& roads = simRoadServices::Get();
  roads.roadAdded = nullptr;
  roads.houses = nullptr;
  roads.mainKeepRoad = nullptr;
  roads.ownerLinkWidth = nullptr;
  roads.buildingFootprints = nullptr;
  roads.entityPosition = nullptr;
}

entRoadDistances entMakeRoadDistances() {
  entRoadDistances d;
  d.setAllPointDistances = [](f32 limit) {
    if (simModuleRoadGraph* graph = simModuleRoadGraph::GetInstance()) graph->SetAllPointDistances(limit);
  };
  d.propagateFrom = [](entBase* entity) {
    simModuleRoadGraph* graph = simModuleRoadGraph::GetInstance();
    simRoadLink* link = nullptr;
    kmPnt3<f32> point;
    if (graph && RoadConnectionOf(entity, link, point)) graph->ComputeDistancesFrom(link, point);
  };
  d.linkOf = [](entBase* entity) -> const void* {
    simRoadLink* link = nullptr;
    kmPnt3<f32> point;
    return RoadConnectionOf(entity, link, point) ? link : nullptr;
  };
  d.findFlaggedLinkDownhill = [](entBase* entity, u32 mask, f32 limit) -> const void* {
    const simModuleRoadGraph* graph = simModuleRoadGraph::GetInstance();
    simRoadLink* link = nullptr;
    kmPnt3<f32> point;
    return graph && RoadConnectionOf(entity, link, point) ? graph->FindFlaggedLinkDownhill(link, mask, limit) : nullptr;
  };
  d.roadDistance = [](entBase* entity, f32& distance) {
    const simModuleRoadGraph* graph = simModuleRoadGraph::GetInstance();
    simRoadLink* link = nullptr;
    kmPnt3<f32> point;
    if (!graph || !RoadConnectionOf(entity, link, point)) return false;
    distance = graph->GetRoadDistance(link, point);
    return true;
  };
  return d;
}
