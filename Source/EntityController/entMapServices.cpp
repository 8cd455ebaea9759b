#include "EntityController/entMapServices.h"

#include <algorithm>

#include "EntityController/TroopsPackageManager.h"
#include "EntityController/entBuilding.h"
#include "EntityController/entDungeon.h"
#include "EntityController/entManager.h"
#include "EntityController/entPrototypeData.h"
#include "EntityController/entStanding.h"
#include "PrototypeController/proPrototypeController.h"
#include "PrototypeController/simTransmitter.h"
#include "SimulationController/simCityServices.h"
#include "SimulationController/simRoadServices.h"

namespace {

simMapImpact MapImpactOf(const simTransmitter& t, const char* value, const char* min, const char* max) {
  return {t.GetReal(value), t.GetReal(min), t.GetReal(max)};
}

bool IsMapLive(const entBase& e) {
  return e.GetHitPoints() >= entBase::kMinOperatingHitPoints && !e.IsDetached() && !e.IsDestroyed() && e.IsActive();
}

const simTransmitter* TransmitterOf(const entBase& e) {
  const entPrototypeData* data = e.GetPrototypeData();
  return data ? data->transmitter : nullptr;
}

bool MapEmits(const entBase& e, const char* impact) {
  const simTransmitter* t = TransmitterOf(e);
  return t && t->GetReal(impact) != 0.f;
}

// The manager's list a rebuild walks; the emitter lists are the entities of
// the master list whose transmitter emits the kind.
void CollectForMaps(simMapList list, std::vector<simMapEntity>& out) {
  const entManager* manager = entManager::GetInstance();
  if (!manager) return;
  const auto add = [&](const entManager::EntityList& entities, const char* impact) {
    for (entBase* entity : entities)
      if (!entity->IsRemoved() && (!impact || MapEmits(*entity, impact))) out.push_back(entDescribeForMaps(*entity));
  };
  switch (list) {
    case simMAPLIST_FAITH:
      add(manager->GetEntities(), "FaithImpact");
      break;
    case simMAPLIST_LEISURE:
      add(manager->GetEntities(), "LeisureImpact");
      break;
    case simMAPLIST_HEALTH:
      add(manager->GetEntities(), "HealthImpact");
      break;
    case simMAPLIST_GRANARIES:
      add(manager->GetList(entLIST_GRANARIES), nullptr);
      break;
    case simMAPLIST_BUILDINGS:
      add(manager->GetList(entLIST_BUILDINGS), nullptr);
      break;
    case simMAPLIST_TOWERS:
      add(manager->GetList(entLIST_TOWERS), nullptr);
      break;
    case simMAPLIST_AGGREGATE:
      add(manager->GetList(entLIST_WORKPLACES), nullptr);
      break;
    default:
      break;
  }
}

void CollectMapHouses(std::vector<simMapHouse>& out) {
  const entManager* manager = entManager::GetInstance();
  if (!manager) return;
  for (entBase* entity : manager->GetList(entLIST_HOUSES)) {
    auto* house = dynamic_cast<entStanding*>(entity);
    if (!house || house->IsRemoved() || !house->IsCityOperational()) continue;
    simMapHouse record;
    house->GetTargetPoint(&record.position);
    // Not built yet: the houses' road connections.
    record.slots = house->GetReceivedValues();
    out.push_back(record);
  }
}

f32 CollectHousesFoodNeed() {
  const entManager* manager = entManager::GetInstance();
  if (!manager) return 0.f;
  f32 need = 0.f;
  for (entBase* entity : manager->GetList(entLIST_HOUSES)) {
    auto* house = dynamic_cast<entStanding*>(entity);
    if (house && !house->IsRemoved() && !house->HasConstruction() && house->IsOpen() && IsMapLive(*house))
      need += static_cast<f32>(house->GetFoodNeed());
  }
  return need;
}

}  // namespace

simMapEntity entDescribeForMaps(entBase& entity) {
  simMapEntity e;
  e.entity = &entity;
  e.group = entity.GetPrototype();
  entity.GetTargetPoint(&e.position);
  e.live = IsMapLive(entity);
  e.enabled = entity.IsOpen();
  e.constructing = entity.HasConstruction();
  e.operational = entIsOperational(entity) && !entity.IsDetached();
  e.hasTroops = entity.GetTroopPackage() != nullptr;
  e.troopUnits = entity.GetTroopUnitCount();
  // Not built yet: staffing read from the worker pool; the entity's worker count serves meanwhile.
  const u32 required = entity.GetMaxWorkers();
  e.staffing = required ? static_cast<f32>(entity.GetWorkerCount()) / static_cast<f32>(required) : 1.f;
  const simTransmitter* t = TransmitterOf(entity);
  e.hasTransmitter = t != nullptr;
  if (!t) return e;
  e.faith = MapImpactOf(*t, "FaithImpact", "FaithImpactRangeMin", "FaithImpactRangeMax");
  e.leisure = MapImpactOf(*t, "LeisureImpact", "LeisureImpactRangeMin", "LeisureImpactRangeMax");
  e.health = MapImpactOf(*t, "HealthImpact", "HealthImpactRangeMin", "HealthImpactRangeMax");
  e.water = MapImpactOf(*t, "WaterImpact", "WaterImpactRangeMin", "WaterImpactRangeMax");
  e.fire = MapImpactOf(*t, "DefensiveFireImpact", "DefensiveFireRangeMin", "DefensiveFireRangeMax");
  e.safety = MapImpactOf(*t, "SafetyImpact", "SafetyImpactRangeMin", "SafetyImpactRangeMax");
  e.safetyWithTroops = t->GetReal("SafetyImpactWithTroops");
  e.fireHeight = t->GetReal("DefensiveFireHeight");
  e.foodSupply = t->GetReal("FoodSupply");
  e.suppliesFood = e.foodSupply != 0.f;
  // Not built yet: the transmitters' links to the catastrophes that weaken
  // them; no catastrophe weakens a building.
  // Not built yet: the entities' road connections.
  return e;
}

void entFillMapServices() {
  simMapServices& maps = simMapServices::Get();
  maps.collect = CollectForMaps;
  maps.setEnabled = [](entBase* entity, bool enabled) {
    if (!enabled)
      entity->Close();
    else if (!entity->IsOpen())
      entity->Reopen();
  };
  maps.prototypesReady = [] { return proPrototypeController::GetInstance() != nullptr; };
  maps.housesFoodNeed = CollectHousesFoodNeed;
  maps.troopsFoodUpkeep = [] {
    const TroopsPackageManager* troops = TroopsPackageManager::GetInstance();
    return troops ? static_cast<f32>(troops->TotalFoodUpkeep()) : 0.f;
  };
  simRoadServices::Get().mapHouses = CollectMapHouses;
  simCityServices& city = simCityServices::Get();
  city.hasMainKeep = [] { return entDungeon::GetMainKeep() != nullptr; };
  city.clearMainKeep = [] { entDungeon::SetMainKeep(nullptr); };
}

void entClearMapServices() {
  simMapServices& maps = simMapServices::Get();
  maps.collect = nullptr;
  maps.setEnabled = nullptr;
  maps.prototypesReady = nullptr;
  maps.housesFoodNeed = nullptr;
  maps.troopsFoodUpkeep = nullptr;
  simRoadServices::Get().mapHouses = nullptr;
  simCityServices& city = simCityServices::Get();
  city.hasMainKeep = nullptr;
  city.clearMainKeep = nullptr;
}
