// The city's map rebuilds: the rotating scheduler and the seven maps built
// from the buildings that emit them, written into the houses.
#include <algorithm>
#include <vector>

#include "SimulationController/simCity.h"
#include "SimulationController/simGameTime.h"
#include "SimulationController/simMapManagerModule.h"
#include "SimulationController/simMapServices.h"
#include "SimulationController/simModuleRoadGraph.h"
#include "SimulationController/simSimulationController.h"

namespace {

// Impact slots and kinds.
enum : u32 {
  // These values serve twice: as indexes into m_recompute and as the slot handed to ApplyToHouses,
  // so a renumbering must fit both. kPassFlags does not hold 13, so the scheduler rebuilds the
  // defensive fire map only when other code has raised that flag.
  kFaith = 0,
  kLeisure = 5,
  kFood = 7,
  kWater = 8,
  kHealth = 9,
  kDefensiveFire = 13,
  kDefensiveFeeling = 14,
};
// One step runs per pass, numbered 0 to 10, so a full round takes eleven passes.
constexpr u32 kSchedulerSteps = 11;
// The flags the scheduler sets on every pass.
constexpr u32 kPassFlags[] = {0, 3, 4, 5, 6, 7, 8, 9, 10};
// The soil codes of rivers and swamps, and the river map's threshold.
constexpr i32 kRiverSoil = 5;
constexpr i32 kSwampSoil = 6;
constexpr f32 kRiverThreshold = 0.01f;
constexpr f32 kWallFeelingSmoothing = 0.25f;
constexpr i32 kWallFeelingSlot = 11;

// Gives null when there is no manager yet, so each caller tests the result before it draws
// anything.
simRawSimulationMap* MapNamed(const char* name) {
  simMapManagerModule* manager = simMapManagerModule::GetInstance();
  return manager ? manager->FindByName(name) : nullptr;
}

// Takes a fresh snapshot on every call. Changes made to an entity afterwards do not show in the
// copied entries.
std::vector<simMapEntity> Collect(simMapList list) {
  std::vector<simMapEntity> out;
  simMapServices::Get().collect(list, out);
  return out;
}

// The emitter groups: the entities of one prototype, in list order of
// their first entity; a group's transmitter is that of its first entity.
std::vector<std::vector<simMapEntity>> Groups(simMapList list) {
  std::vector<std::vector<simMapEntity>> groups;
  for (simMapEntity& e : Collect(list)) {
    // Entities of one prototype need not be adjacent: groups A, B, A become {A, A} and {B}. A
    // group is created with its first entity already in it, so front() is valid here and in the
    // callers.
    auto it = std::find_if(groups.begin(), groups.end(), [&](const auto& g) { return g.front().group == e.group; });
    if (it == groups.end())
      groups.push_back({e});
    else
      it->push_back(e);
  }
  return groups;
}

// The strength of a catastrophe kind while it is active, else 0.
f32 CataStrength(simCity& city, simCataKind kind) {
  const simCatastrophe& cata = city.GetVariables()->m_catas[kind];
  return cata.m_bActive ? cata.m_strength : 0.f;
}

}  // namespace

// Does at most one map rebuild per pass, which spreads the cost of the maps over time. The early
// returns come before the time is stored, so a refused pass does not use up the interval.
void simCity::RunMapScheduler() {
  if (!simSimulationController::IsCityUpdateOn()) return;
  const simMapServices& services = simMapServices::Get();
  if (!services.prototypesReady() || !simMapManagerModule::GetInstance()) return;
  const i64 now = simGameNow();
  // The first pass after a load (or a new city) runs at once.
  if (m_lastMapPass != 0 && now - m_lastMapPass < kMapPassInterval) return;
  // All the listed flags go up on every pass, while the step below lowers only its own. A flag
  // raised elsewhere therefore waits until its step comes round.
  for (u32 flag : kPassFlags) m_recompute[flag] = 1;
  m_lastMapPass = now;
  // The counter grows without being reset and the remainder picks the step: a count of 14 gives
  // step 3.
  const u32 step = s_mapStep++ % kSchedulerSteps;
  // Runs a rebuild only if its flag is up, and passes true so that the houses receive the new
  // values at once.
  const auto rebuild = [&](u32 flag, void (simCity::*recompute)(bool)) {
    if (!m_recompute[flag]) return;
    (this->*recompute)(true);
    m_recompute[flag] = 0;
  };
  switch (step) {
    case 0:
      rebuild(kFaith, &simCity::RecomputeFaithMap);
      break;
    case 1:
      // Steps of this form rebuild nothing here; they only take the flag down in its turn.
      m_recompute[1] = 0;
      break;
    case 2:
      m_recompute[3] = 0;
      break;
    case 3:
      m_recompute[4] = 0;
      break;
    case 4:
      rebuild(kLeisure, &simCity::RecomputeLeisureMap);
      break;
    case 5:
      m_recompute[6] = 0;
      break;
    // The food map is rebuilt by the day step only.
    case 6:
      m_recompute[kFood] = 0;
      break;
    case 7:
      rebuild(kWater, &simCity::RecomputeWaterMap);
      break;
    case 8:
      rebuild(kHealth, &simCity::RecomputeHealthMap);
      break;
    case 9:
      // This step serves two slots: it lowers flag 10 and then gives the defensive fire map its
      // first chance in the round.
      m_recompute[10] = 0;
      rebuild(kDefensiveFire, &simCity::RecomputeDefensiveFireMap);
      break;
    default:
      // Step 10 lands here and is the second chance for the defensive fire map. If step 9 has just
      // rebuilt it and nobody raised the flag since, this does nothing.
      rebuild(kDefensiveFire, &simCity::RecomputeDefensiveFireMap);
      break;
  }
}

// Rebuilds one map on demand without writing the houses, and leaves the scheduler's flag for that
// kind as it was. Kinds outside the list are ignored. The food case still has a side effect, since
// RecomputeFoodMap updates the monthly food figures whatever its argument.
void simCity::RecomputeMapOfKind(u32 kind) {
  switch (kind) {
    case kFaith:
      RecomputeFaithMap(false);
      break;
    case kLeisure:
      RecomputeLeisureMap(false);
      break;
    case kFood:
      RecomputeFoodMap(false);
      break;
    case kWater:
      RecomputeWaterMap(false);
      break;
    case kHealth:
      RecomputeHealthMap(false);
      break;
    case kDefensiveFire:
      RecomputeDefensiveFireMap(false);
      break;
    case kDefensiveFeeling:
      RecomputeDefensiveFeelingMap(false);
      break;
    default:
      break;
  }
}

// Starts from an empty map and adds discs group by group. Emitters with negative faith are simply
// added, while positive ones are capped per prototype.
void simCity::RecomputeFaithMap(bool updateHouses) {
  simRawSimulationMap* map = MapNamed("MAP_FAITH");
  if (!map) return;
  map->Fill(0.f);
  const f32 war = CataStrength(*this, simCATA_RELIGIOUS_WAR);
  // A religious war of strength 0.3 leaves 0.7 of the faith; with no war the factor is 1.
  const f32 global = war != 0.f ? 1.f - war : 1.f;
  for (const auto& group : Groups(simMAPLIST_FAITH)) {
    const simMapEntity& t = group.front();
    // An understaffed building emits in proportion: a value of 10 at staffing 0.5 weighs 5. One
    // that is not operational weighs 0 and is skipped by the loops below.
    const auto weight = [](const simMapEntity& e) { return e.operational ? e.faith.value * e.staffing : 0.f; };
    if (t.faith.value < 0.f) {
      // A negative faith lowers the map, with no catastrophe factor.
      for (const simMapEntity& e : group)
        if (const f32 w = weight(e); w != 0.f) map->AddDisc(e.position, w, t.faith.rangeMin, t.faith.rangeMax);
      continue;
    }
    // The group's own catastrophe shrinks the radii: 0.25 leaves three quarters of both ranges.
    const f32 k = 1.f - t.catastrophe;
    // The religious war weakens only the groups that have no catastrophe of their own, so a group
    // is hit in its range or in its strength, not in both.
    const f32 f = t.catastrophe == 0.f ? 1.f : global;
    // The group's discs share one accumulation: overlapping discs of one
    // prototype add no more than one building's impact.
    for (const simMapEntity& e : group)
      if (weight(e) != 0.f) map->ClearAccumulationDisc(e.position, k * e.faith.rangeMax);
    // This needs its own loop: clearing and adding in one pass would wipe what an overlapping
    // neighbour had just accumulated. With a value of 10, weights of 10 and 5 that overlap give 10
    // and not 15. The cap carries the same factor f as the weight, so the war lowers both
    // together.
    for (const simMapEntity& e : group)
      if (const f32 w = weight(e); w != 0.f)
        map->AddDiscCapped(e.position, w * f, t.faith.value * f, k * t.faith.rangeMin, k * t.faith.rangeMax);
  }
  map->SetDirty();
  // Houses are written last, from the finished map, with the tax effect as a multiplier: an effect
  // of 0.1 gives 1.1.
  if (updateHouses) map->ApplyToHouses(kFaith, m_params.StartFaith, 1.f + m_taxWisdomEffect);
}

// Leisure travels along roads instead of in discs, so a building without a road contributes
// nothing. The rebuild also switches buildings off and on as a leisure catastrophe begins and
// ends, and m_leisureSwitchedOff carries that knowledge from one rebuild to the next.
void simCity::RecomputeLeisureMap(bool updateHouses) {
  simRawSimulationMap* map = MapNamed("MAP_LEISURE");
  if (!map) return;
  map->FillWithRoads(0.f);
  const simMapServices& services = simMapServices::Get();
  // Built anew on each rebuild, so entities that have left the leisure list drop out and their old
  // pointers are not kept.
  std::set<const entBase*> stillOff;
  for (const auto& group : Groups(simMAPLIST_LEISURE)) {
    const simMapEntity& t = group.front();
    if (t.leisureCatastrophe == 0.f) {
      // The catastrophe is over: what it switched off works again (left
      // off, a building would erode for good).
      for (const simMapEntity& e : group)
        if (m_leisureSwitchedOff.count(e.entity)) services.setEnabled(e.entity, true);
      // The reset is done per group, which limits the cap to buildings of one prototype; different
      // prototypes still add up.
      map->ResetRoadAccumulation();
      for (const simMapEntity& e : group) {
        // The operational state comes from the snapshot taken before setEnabled, so a building
        // switched on again just above adds nothing until the next rebuild.
        const f32 w = e.operational ? (1.f - e.catastrophe) * e.leisure.value * e.staffing : 0.f;
        if (w > 0.f && e.road)
          map->AddAlongRoadsCapped(*e.road, w, t.leisure.value, t.leisure.rangeMin, t.leisure.rangeMax);
      }
      continue;
    }
    for (const simMapEntity& e : group) {
      // Only a building that was working is switched off and remembered. One already off for
      // another reason stays out of the set, so the end of the catastrophe does not turn it on.
      if (e.operational) {
        services.setEnabled(e.entity, false);
        stillOff.insert(e.entity);
      } else if (m_leisureSwitchedOff.count(e.entity)) {
        // A building this function switched off earlier is no longer operational, so it has to be
        // carried over here or it would be forgotten and never enabled again.
        stillOff.insert(e.entity);
      }
    }
  }
  // The swap comes after all groups, because the loops above still read the previous set.
  m_leisureSwitchedOff.swap(stillOff);
  map->WriteRoadValues(false);
  if (updateHouses) map->ApplyToHouses(kLeisure, m_params.StartLeisure, 1.f + m_taxLeisureEffect);
}

// The map part is optional, but the linking of producers and the monthly food count run even when
// the map is missing.
void simCity::RecomputeFoodMap(bool updateHouses) {
  simRawSimulationMap* map = MapNamed("MAP_FOOD");
  if (map) {
    map->FillWithRoads(0.f);
    // A granary counts only when it is finished, working, connected to a road and supplying food.
    // The reach is the city.ini distance, not a range of the building.
    for (const simMapEntity& e : Collect(simMAPLIST_GRANARIES))
      if (e.operational && e.hasTransmitter && !e.constructing && e.suppliesFood && e.road)
        map->RaiseAlongRoads(*e.road, e.foodSupply, 0.f, m_params.DistanceMaxGranary_Food);
    map->WriteRoadValues(true);
    if (updateHouses) map->ApplyToHouses(kFood, 0.f, 1.f);
  }
  const simMapServices& services = simMapServices::Get();
  services.linkProducers();
  // The old figure must be saved before the new one replaces it. Each call shifts it, so two calls
  // in a row leave the previous and current figures equal if the need has not changed.
  m_previousMonthlyFood = static_cast<i32>(m_monthlyFood);
  const f32 troops = services.troopsFoodUpkeep();
  const f32 houses = services.housesFoodNeed();
  // Troops and houses are summed before truncation: 12.5 and 30.25 give 42, and a total below zero
  // is stored as 0.
  const i32 total = simTruncInt(static_cast<f64>(troops) + houses);
  m_monthlyFood = total > 0 ? static_cast<u32>(total) : 0;
}

void simCity::RecomputeWaterMap(bool updateHouses) {
  simRawSimulationMap* map = MapNamed("MAP_WATER");
  if (!map) return;
  const simMapServices& services = simMapServices::Get();
  // The river soil is computed first and the buildings are laid over it; there is no separate Fill
  // in this function.
  services.computeFromSoil(kRiverSoil, kWater, m_params.RiverRange, m_params.RiverImpact, 0.f, true, kRiverThreshold,
                           false, 0.f);
  // A water catastrophe shortens the reach but not the value: a strength of 0.4 leaves 60 percent
  // of each radius.
  const f32 k = 1.f - CataStrength(*this, simCATA_WATER);
  for (const simMapEntity& e : Collect(simMAPLIST_BUILDINGS))
    if (e.operational && e.hasTransmitter && !e.constructing && e.water.value != 0.f)
      map->RaiseDisc(e.position, e.water.value, k * e.water.rangeMin, k * e.water.rangeMax);
  // Smoothing follows the last source, so rivers and buildings are both smoothed before the houses
  // read the map.
  services.smoothMap(kWater, 1.f);
  map->SetDirty();
  if (updateHouses) map->ApplyToHouses(kWater, 0.f, 1.f);
}

// Works in two stages: swamps, people and harmful buildings form the ground values, then the
// healthy buildings spread along the roads on top of them.
void simCity::RecomputeHealthMap(bool updateHouses) {
  simMapManagerModule* manager = simMapManagerModule::GetInstance();
  simRawSimulationMap* map = manager ? manager->FindByID(kHealth) : nullptr;
  if (!map) return;
  const simMapServices& services = simMapServices::Get();
  const f32 epidemic = CataStrength(*this, simCATA_HEALTH);
  // People weigh on health only during an epidemic: an impact of -0.1 at strength 0.5 gives -0.05.
  const f32 people = epidemic != 0.f ? m_params.PeopleHealthImpact * epidemic : 0.f;
  services.computeFromSoil(kSwampSoil, kHealth, m_params.SwampRange, m_params.SwampImpact, 0.f, false, 0.f, true,
                           people);
  // Both stages use this one snapshot, so they see the same buildings in the same state.
  const auto groups = Groups(simMAPLIST_HEALTH);
  for (const auto& group : groups)
    for (const simMapEntity& e : group)
      if (e.operational && e.health.value < 0.f)
        map->AddDisc(e.position, e.health.value * e.staffing, e.health.rangeMin, e.health.rangeMax);
  map->SetDirty();
  map->UpdateCopyGrid();
  // The negative discs must all be in before the road points are sampled, or the roads would start
  // from values that lack them.
  map->SampleRoadPoints();
  for (const auto& group : groups) {
    const simMapEntity& t = group.front();
    // Harmful groups were drawn as discs above and must not be spread a second time.
    if (t.health.value <= 0.f) continue;
    map->ResetRoadAccumulation();
    for (const simMapEntity& e : group) {
      const f32 w = e.operational ? (1.f - e.catastrophe) * e.health.value * e.staffing : 0.f;
      if (w > 0.f && e.road) map->AddAlongRoadsCapped(*e.road, w, t.health.value, t.health.rangeMin, t.health.rangeMax);
    }
  }
  map->WriteRoadValues(false);
  if (updateHouses) map->ApplyToHouses(kHealth, m_params.StartHealth, 1.f);
}

void simCity::RecomputeDefensiveFireMap(bool updateHouses) {
  simRawSimulationMap* map = MapNamed("MAP_DEFENSIVE_FIRE");
  if (!map) return;
  map->Fill(0.f);
  for (const simMapEntity& e : Collect(simMAPLIST_TOWERS)) {
    if (!e.operational || !e.hasTransmitter) continue;
    // A copy is raised by the tower's firing height, so the entity's own position is unchanged: a
    // tower at z 12 with height 8 emits from z 20.
    kmPnt3<f32> at = e.position;
    at.z += e.fireHeight;
    map->AddDiscAt(at, e.fire.value, e.fire.rangeMin, e.fire.rangeMax);
  }
  map->SetDirty();
  if (updateHouses) map->ApplyToHouses(kDefensiveFire, 0.f, 1.f);
}

// Takes the wall map as its base and adds buildings and troops to it. The wall map is kept between
// calls and recomputed only when its flag is up.
void simCity::RecomputeDefensiveFeelingMap(bool updateHouses) {
  simRawSimulationMap* feeling = MapNamed("MAP_DEFENSIVE_FEELING");
  simRawSimulationMap* walls = MapNamed("MAP_WALL_FEELING");
  if (!feeling) return;
  const simMapServices& services = simMapServices::Get();
  // Without a wall map the flag stays up, so the work is done once the map exists.
  if (m_recompute[kWallFeelingFlag] && walls) {
    services.computeWallSecurity(*walls);
    services.smoothMap(kWallFeelingSlot, kWallFeelingSmoothing);
    m_recompute[kWallFeelingFlag] = 0;
  }
  // The copy goes cell by cell, so it needs equal sizes; otherwise the feeling starts from zero.
  if (walls && walls->GetWidth() == feeling->GetWidth() && walls->GetHeight() == feeling->GetHeight()) {
    for (i32 y = 0; y < feeling->GetHeight(); ++y)
      for (i32 x = 0; x < feeling->GetWidth(); ++x) feeling->RawAt(x, y) = walls->RawAt(x, y);
  } else {
    feeling->Fill(0.f);
  }
  for (const simMapEntity& e : Collect(simMAPLIST_AGGREGATE)) {
    if (!e.live || !e.enabled || !e.hasTransmitter) continue;
    if (e.safety.value != 0.f) feeling->AddDisc(e.position, e.safety.value, e.safety.rangeMin, e.safety.rangeMax);
    // Troops add a second disc over the same range: 20 units at 0.5 each give 10. A building
    // without troops keeps only its basic safety.
    if (e.safetyWithTroops != 0.f && e.hasTroops) {
      const f32 v = static_cast<f32>(e.troopUnits) * e.safetyWithTroops;
      if (v > 0.f) feeling->AddDisc(e.position, v, e.safety.rangeMin, e.safety.rangeMax);
    }
  }
  feeling->SetDirty();
  const f32 insecurity = CataStrength(*this, simCATA_NO_SECURITY);
  if (updateHouses)
    feeling->ApplyToHouses(kDefensiveFeeling, m_params.StartDefensiveFeeling,
                           insecurity != 0.f ? 1.f - insecurity : 1.f);
}
