/*
 * Fills the simulation's service slots with functions that read the entity lists, so that the city
 * can rebuild its maps from plain records. A rebuild names a list, CollectForMaps walks the
 * manager's entities for it, and entDescribeForMaps flattens each one together with its
 * prototype's transmitter. Functions that need a manager or a city look it up when called and fall
 * back to a neutral result without one. entLinkCatastrophes is a separate step for after the
 * prototypes are loaded: it hands transmitters pointers to static objects that read the current
 * city.
 */
#include "EntityController/entMapServices.h"

#include <algorithm>
#include <array>

#include "EntityController/TroopsPackageManager.h"
#include "EntityController/entBuilding.h"
#include "EntityController/entDungeon.h"
#include "EntityController/entGranary.h"
#include "EntityController/entGranaryLink.h"
#include "EntityController/entManager.h"
#include "EntityController/entPrototypeData.h"
#include "EntityController/entStanding.h"
#include "PrototypeController/proCityHooks.h"
#include "PrototypeController/proPrototype.h"
#include "PrototypeController/proPrototypeController.h"
#include "PrototypeController/simTransmitter.h"
#include "SimulationController/simCity.h"
#include "SimulationController/simCityServices.h"
#include "SimulationController/simCityVar.h"
#include "SimulationController/simRoadServices.h"

namespace {

// The strings are the property names the transmitter is asked for, in the order simMapImpact is
// initialised: amount, minimum range, maximum range. Swapping two of them still compiles.
simMapImpact MapImpactOf(const simTransmitter& t, const char* value, const char* min, const char* max) {
  return {t.GetReal(value), t.GetReal(min), t.GetReal(max)};
}

// All four conditions must hold. Whether the entity is open is not among them: the record carries
// that separately as enabled.
bool IsMapLive(const entBase& e) {
  return e.GetHitPoints() >= entBase::kMinOperatingHitPoints && !e.IsDetached() && !e.IsDestroyed() && e.IsActive();
}

// Null when the entity has no prototype data or the data has no transmitter, so callers must test
// the result.
const simTransmitter* TransmitterOf(const entBase& e) {
  const entPrototypeData* data = e.GetPrototypeData();
  return data ? data->transmitter : nullptr;
}

// Whether the entity's transmitter emits a kind (its emit flag: water only
// for a positive amount).
bool MapEmits(const entBase& e, u8 simTransmitter::*emits) {
  // The flag arrives as a pointer to member, so one test serves the faith, leisure and health
  // lists.
  const simTransmitter* t = TransmitterOf(e);
  return t && t->*emits != 0;
}

// The road connection of a building; null for the other kinds.
const entRoadLink* RoadOf(const entBase& e) {
  const auto* building = dynamic_cast<const entBuilding*>(&e);
  return building ? &building->GetRoadLink() : nullptr;
}

// The manager's list a rebuild walks; the emitter lists are the entities of
// the master list whose transmitter emits the kind, each tagged with its
// prototype: the city groups them by it (the faith, health and leisure
// emitter groups), so no second list in the manager can fall out of step.
void CollectForMaps(simMapList list, std::vector<simMapEntity>& out) {
  const entManager* manager = entManager::GetInstance();
  if (!manager) return;
  // A null flag accepts every entity of the list. Removed entities stay filed until the deletion
  // queue is processed, so they have to be skipped here.
  const auto add = [&](const entManager::EntityList& entities, u8 simTransmitter::*emits) {
    for (entBase* entity : entities)
      if (!entity->IsRemoved() && (!emits || MapEmits(*entity, emits))) out.push_back(entDescribeForMaps(*entity));
  };
  switch (list) {
    case simMAPLIST_FAITH:
      add(manager->GetEntities(), &simTransmitter::m_bEmitsFaith);
      break;
    case simMAPLIST_LEISURE:
      add(manager->GetEntities(), &simTransmitter::m_bEmitsLeisure);
      break;
    case simMAPLIST_HEALTH:
      add(manager->GetEntities(), &simTransmitter::m_bEmitsHealth);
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
    // An unknown list adds nothing and leaves out as it was.
    default:
      break;
  }
}

// The record takes the address of the house's road link, not a copy, so it is meant to be used
// while the house exists.
void CollectMapHouses(std::vector<simMapHouse>& out) {
  entForEachCityHouse([&out](entStanding& house) {
    simMapHouse record;
    house.GetTargetPoint(&record.position);
    record.road = &house.GetRoadLink();
    record.slots = house.GetReceivedValues();
    out.push_back(record);
  });
}

f32 CollectHousesFoodNeed() {
  const entManager* manager = entManager::GetInstance();
  if (!manager) return 0.f;
  f32 need = 0.f;
  for (entBase* entity : manager->GetList(entLIST_HOUSES)) {
    auto* house = dynamic_cast<entStanding*>(entity);
    // Only a finished, open and live house counts. With needs of 3 and 5 and the second house
    // closed, the sum is 3.
    if (house && !house->IsRemoved() && !house->HasConstruction() && house->IsOpen() && IsMapLive(*house))
      need += static_cast<f32>(house->GetFoodNeed());
  }
  return need;
}

// A building or field that produces food and has lost its granary takes the
// first granary that reaches it; each then shows or hides its shortage
// marker.
void LinkProducers() {
  const entManager* manager = entManager::GetInstance();
  if (!manager) return;
  // A copy: taking a producer changes no list, but a marker may.
  const entManager::EntityList aggregate = manager->GetList(entLIST_WORKPLACES);
  for (entBase* entity : aggregate) {
    // Entities skipped here keep their marker as it was.
    if (!entIsOperational(*entity) || !(entity->IsKindOf(entCLASS_BUILDING) || entity->IsKindOf(entCLASS_FIELD)))
      continue;
    // The front granary of the link's list wins, with no comparison between candidates. A producer
    // that is already served keeps its granary, so running this again does not move it.
    auto* link = static_cast<entGranaryLink*>(entity->GetGranaryLink());
    if (link && !link->GetServingGranary() && !link->GetGranaries().empty())
      if (entGranary* first = link->GetGranaries().front()) first->AddProducer(entity);
    entity->UpdateGranaryMarker();
  }
}

}  // namespace

// Entity, prototype and road go into the record as pointers, while the transmitter's numbers are
// copied. A later change to the transmitter therefore shows only in a newly made record.
simMapEntity entDescribeForMaps(entBase& entity) {
  simMapEntity e;
  e.entity = &entity;
  e.group = entity.GetPrototype();
  // Its world position: an emitter's discs lie round the building itself,
  // not round its door or road point.
  if (sgGraphic* node = entity.GetSceneNode()) node->GetWorldPosition(&e.position);
  e.road = RoadOf(entity);
  e.live = IsMapLive(entity);
  e.enabled = entity.IsOpen();
  e.constructing = entity.HasConstruction();
  // Kept apart from live: this one starts from the shared operational test and also rules out
  // detached entities.
  e.operational = entIsOperational(entity) && !entity.IsDetached();
  e.hasTroops = entity.GetTroopPackage() != nullptr;
  e.troopUnits = entity.GetTroopUnitCount();
  // Staffing: the workers of its pool against those it needs.
  const u32 required = entity.GetMaxWorkers();
  // Three workers of four needed give 0.75; the casts come before the division, which would
  // otherwise yield 0. An entity that needs no workers counts as fully staffed, which also avoids
  // dividing by zero.
  e.staffing = required ? static_cast<f32>(entity.GetWorkerCount()) / static_cast<f32>(required) : 1.f;
  const simTransmitter* t = TransmitterOf(entity);
  e.hasTransmitter = t != nullptr;
  // Without a transmitter the impacts, food and catastrophe fields keep the defaults of
  // simMapEntity; hasTransmitter tells the reader so.
  if (!t) return e;
  e.faith = MapImpactOf(*t, "FaithImpact", "FaithImpactRangeMin", "FaithImpactRangeMax");
  e.leisure = MapImpactOf(*t, "LeisureImpact", "LeisureImpactRangeMin", "LeisureImpactRangeMax");
  e.health = MapImpactOf(*t, "HealthImpact", "HealthImpactRangeMin", "HealthImpactRangeMax");
  e.water = MapImpactOf(*t, "WaterImpact", "WaterImpactRangeMin", "WaterImpactRangeMax");
  e.fire = MapImpactOf(*t, "DefensiveFireImpact", "DefensiveFireRangeMin", "DefensiveFireRangeMax");
  e.safety = MapImpactOf(*t, "SafetyImpact", "SafetyImpactRangeMin", "SafetyImpactRangeMax");
  e.safetyWithTroops = t->m_safetyWithTroops;
  e.fireHeight = t->m_defensiveFireHeight;
  e.foodSupply = t->m_foodSupply;
  e.suppliesFood = t->m_bSuppliesFood != 0;
  e.catastrophe = t->GetCatastropheStrength();
  e.leisureCatastrophe = t->GetLeisureCatastropheStrength();
  return e;
}

// Every slot is filled under the same owner, so a slot added here must be given it too.
void entFillMapServices(const void* owner) {
  simMapServices& maps = simMapServices::Get();
  maps.collect.Set(owner, CollectForMaps);
  // Reopen is called only on an entity that is not open, whereas Close is called whatever the
  // state.
  maps.setEnabled.Set(owner, [](entBase* entity, bool enabled) {
    if (!enabled)
      entity->Close();
    else if (!entity->IsOpen())
      entity->Reopen();
  });
  // Ready means here that the prototype controller exists.
  maps.prototypesReady.Set(owner, [] { return proPrototypeController::GetInstance() != nullptr; });
  maps.housesFoodNeed.Set(owner, CollectHousesFoodNeed);
  maps.linkProducers.Set(owner, LinkProducers);
  maps.troopsFoodUpkeep.Set(owner, [] {
    const TroopsPackageManager* troops = TroopsPackageManager::GetInstance();
    return troops ? static_cast<f32>(troops->TotalFoodUpkeep()) : 0.f;
  });
  simRoadServices::Get().mapHouses.Set(owner, CollectMapHouses);
  simCityServices& city = simCityServices::Get();
  city.hasMainKeep.Set(owner, [] { return entDungeon::GetMainKeep() != nullptr; });
  city.clearMainKeep.Set(owner, [] { entDungeon::SetMainKeep(nullptr); });
  // The walk goes over the manager's own list, not a copy, so ReduceBlockDelay must not file or
  // unfile entities.
  city.lowerWorkplaceBlockDelays.Set(owner, [](i32 days) {
    if (const entManager* manager = entManager::GetInstance())
      for (entBase* entity : manager->GetList(entLIST_WORKPLACES)) entity->ReduceBlockDelay(days);
  });
  proCityHooks& prototypes = proCityHooks::Get();
  // Without a city the factor is 1, which leaves a multiplied cost or production unchanged.
  prototypes.difficultyFactor.Set(owner, [](proCityFactor factor) {
    simCity* running = simCity::GetInstance();
    if (!running) return 1.f;
    // Any factor other than the destruction cost is read as the poor land production factor, so a
    // new enum value needs its own case here.
    const simDiff entry =
        factor == proCityFactor::kDestructionCost ? simDiff::DestructionCostFactor : simDiff::PoorLandProductionFactor;
    return running->GetDifficulty()->GetFactor(entry);
  });
  // A null name, or no running city, means that nothing is locked.
  prototypes.isIndestructibleName.Set(owner, [](const char* name) {
    const simCity* running = simCity::GetInstance();
    return running && name && running->IsPrototypeDestructionLocked(name);
  });
  prototypes.flagMapForRecompute.Set(owner, [](u32 slot) {
    if (simCity* running = simCity::GetInstance()) running->SetRecomputeFlag(slot);
  });
}

namespace {

// A kind's catastrophe in whichever city runs: the transmitters keep a
// link to it that outlives any one city.
class entCityCatastrophe final : public simCatastropheStrength {
 public:
  // The kind is set after construction because std::array default-constructs its elements.
  void SetKind(simCataKind kind) { m_kind = kind; }
  // The city's variables are looked up on each call, so one object follows the game from city to
  // city. It yields 0 without a city, and also while the kind is still simCATA_COUNT, which is no
  // valid index.
  f32 GetStrength() const override {
    const simCityVar* variables = simCityVar::Get();
    return variables && m_kind < simCATA_COUNT ? variables->m_catas[m_kind].m_strength : 0.f;
  }

 private:
  simCataKind m_kind = simCATA_COUNT;
};

const entCityCatastrophe& CityCatastrophe(simCataKind kind) {
  // Built once, on first use, and static: transmitters keep the addresses of these elements, so
  // the array must neither move nor be rebuilt. The lambda fills a local array because the
  // finished one is const.
  static const std::array<entCityCatastrophe, simCATA_COUNT> kStates = [] {
    std::array<entCityCatastrophe, simCATA_COUNT> states;
    for (u32 k = 0; k < simCATA_COUNT; ++k) states[k].SetKind(static_cast<simCataKind>(k));
    return states;
  }();
  return kStates[kind];
}

}  // namespace

void entLinkCatastrophes() {
  for (const simCataLink& link : simCatastropheLinks()) {
    proPrototype* prototype = FindPrototype(link.prototype);
    simTransmitter* transmitter = prototype ? prototype->m_pTransmitter : nullptr;
    // A link whose prototype is not found, or has no transmitter, is passed over and the others
    // are still made.
    if (!transmitter) continue;
    // A transmitter has two separate catastrophe links, one for leisure and one general; the table
    // entry decides which is set.
    if (link.leisure)
      transmitter->SetLeisureCatastrophe(&CityCatastrophe(link.kind));
    else
      transmitter->SetCatastrophe(&CityCatastrophe(link.kind));
  }
}
