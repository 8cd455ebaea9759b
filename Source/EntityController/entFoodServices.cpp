/*
 * Hands the city simulation a set of functions that read the entity managers on demand, so that
 * the simulation works on plain snapshots instead of on entity lists. entFillFoodServices
 * registers them; at each call they look up the managers again and keep no state between calls.
 * The food and grid fillers append to the world they are given and return early when there is no
 * entity manager. The food bonus takes two calls in a fixed order: the collector clears the old
 * links and lists the candidates, then the linker writes the new links back through indices into
 * that same list.
 */
#include "EntityController/entFoodServices.h"

#include <algorithm>
#include <iterator>

#include "EntityController/TroopsPackageManager.h"
#include "EntityController/entBuilder.h"
#include "EntityController/entField.h"
#include "EntityController/entGranary.h"
#include "EntityController/entGranaryLink.h"
#include "EntityController/entManager.h"
#include "EntityController/entMarket.h"
#include "EntityController/entPrototypeData.h"
#include "EntityController/entRoadServices.h"
#include "EntityController/entStanding.h"
#include "PrototypeController/proGeneralManager.h"
#include "SceneGraph/sgGraphic.h"
#include "SimulationController/simCityFood.h"
#include "SimulationController/simCityFunc.h"
#include "SimulationController/simCityServices.h"
#include "SimulationController/simTimeModule.h"

namespace {

// Months are counted from 0 to 11, so the modulo below takes month 11 on to month 0.
constexpr i32 kFoodMonths = 12;

// Hit points, neither a preview nor destroyed, active.
bool IsFoodLive(const entBase& e) {
  return !e.IsRemoved() && e.GetHitPoints() >= entBase::kMinOperatingHitPoints && !e.IsDetached() && !e.IsDestroyed() &&
         e.IsActive();
}

// An entity without a scene node is reported at the origin.
kmPnt3<f32> FoodPositionOf(const entBase& e) {
  kmPnt3<f32> position(0.f, 0.f, 0.f);
  if (e.GetSceneNode()) e.GetSceneNode()->GetWorldPosition(&position);
  return position;
}

// Appends one producer for each operational entity of the list that has a granary link and a
// harvest this month. Entities without a link are skipped, which lets whole building lists be
// passed in.
void AddProducers(const entManager& manager, entList list, i32 month, simCityFoodWorld& world) {
  for (entBase* e : manager.GetList(list)) {
    auto* link = static_cast<entGranaryLink*>(e->GetGranaryLink());
    if (!link || !entIsOperational(*e)) continue;
    simFoodProducer producer;
    producer.production = link->GetOwnerMonthProduction(month);
    // A producer that yields nothing this month is left out altogether, even if it would yield
    // something next month.
    if (producer.production == 0.f) continue;
    // In month 11 this asks for month (11 + 1) % 12 = 0.
    producer.nextProduction = link->GetOwnerMonthProduction((month + 1) % kFoodMonths);
    producer.position = FoodPositionOf(*e);
    for (entGranary* g : link->GetGranaries()) producer.granaries.push_back(g);
    world.producers.push_back(std::move(producer));
  }
}

void FillFoodWorld(simCityFoodWorld& world) {
  const entManager* manager = entManager::GetInstance();
  if (!manager) return;
  // Granaries need only be of the right class and not removed; unlike the markets below, they are
  // not asked whether they are operational. The class test is what makes the static cast valid.
  for (entBase* e : manager->GetList(entLIST_GRANARIES))
    if (e->IsKindOf(entCLASS_GRANARY) && !e->IsRemoved()) world.granaries.push_back(static_cast<entGranary*>(e));
  const simTimeModule* calendar = simTimeModule::GetInstance();
  // Without a calendar the production of month 0 is used.
  const i32 month = calendar ? calendar->GetDate().month : 0;
  for (entList list : {entLIST_FIELDS, entLIST_FIXED_FIELDS, entLIST_BUILDINGS})
    AddProducers(*manager, list, month, world);
  for (entBase* e : manager->GetList(entLIST_HOUSES))
    if (e->IsKindOf(entCLASS_STANDING) && IsFoodLive(*e)) world.houses.push_back(static_cast<entStanding*>(e));
  for (entBase* e : manager->GetList(entLIST_MARKETS))
    if (e->IsKindOf(entCLASS_MARKET) && entIsOperational(*e)) world.markets.push_back(static_cast<entMarket*>(e));
  // Keeps are only counted, and being active is the sole condition; their hit points are not
  // looked at.
  for (entBase* e : manager->GetList(entLIST_KEEPS))
    if (e->IsActive()) ++world.activeKeeps;
  const TroopsPackageManager* troops = TroopsPackageManager::GetInstance();
  // The total is held at zero before it turns unsigned, since -1 would otherwise become
  // 4294967295.
  world.troopsUpkeep = troops ? static_cast<u32>(std::max(troops->TotalFoodUpkeep(), 0)) : 0;
}

// A field's prototype raises a bonus when one of its receiver levels is set.
bool IsBonusReceiver(const entPrototypeData& data) {
  return std::any_of(std::begin(data.foodBonusReceiverLevels), std::end(data.foodBonusReceiverLevels),
                     [](i32 level) { return level != 0; });
}

// Accepts null, and gives null for anything that is not of the field class.
entField* AsField(entBase* e) { return e && e->IsKindOf(entCLASS_FIELD) ? static_cast<entField*>(e) : nullptr; }

// The food-bonus candidates: every entity of the field, fixed-field and
// building lists, its old receivers forgotten and, for a field, its old
// emitters and bonus. A field stands at its centre, and reaches as far as
// its outline does from there.
void CollectFoodBonus(std::vector<simFoodBonusCandidate>& out) {
  const entManager* manager = entManager::GetInstance();
  if (!manager) return;
  for (entList list : {entLIST_FIELDS, entLIST_FIXED_FIELDS, entLIST_BUILDINGS})
    for (entBase* e : manager->GetList(list)) {
      entField* field = AsField(e);
      // Old links go before any new ones are made, because LinkFoodBonus only adds. Receivers are
      // cleared on buildings too, as any candidate may be an emitter.
      if (field) field->ClearFoodBonusEmitters();
      e->ClearFoodBonusReceivers();
      const entPrototypeData* data = e->GetPrototypeData();
      simFoodBonusCandidate c;
      c.owner = e;
      // This flag follows the list the entity came from, not its class; a receiver below must
      // satisfy both.
      c.field = list != entLIST_BUILDINGS;
      // An entity without prototype data still becomes a candidate, but a non-operational one with
      // no name, targets or ranges set here.
      c.operational = data && entIsOperational(*e);
      if (data) {
        c.name = data->name.GetText();
        c.receiver = field && c.field && IsBonusReceiver(*data);
        for (const krStringBasic<char>& target : data->foodBonusTargets) c.targets.push_back(target.GetText());
        c.ranges.assign(data->foodBonusRanges.begin(), data->foodBonusRanges.end());
      }
      if (field) {
        c.centre = c.position = field->GetCentre();
        c.outlineRadius = field->GetOutlineRadius();
      } else {
        c.position = FoodPositionOf(*e);
      }
      out.push_back(std::move(c));
    }
}

// Each link: the emitter lists the field, the field lists the emitter and
// recomputes its bonus.
void LinkFoodBonus(const std::vector<simFoodBonusCandidate>& candidates, const std::vector<simFoodBonusLink>& links) {
  // The links hold positions in the candidates vector, so it must be the one the links were
  // computed from, in the same order, with its owners still alive.
  for (const simFoodBonusLink& link : links) {
    auto* emitter = static_cast<entBase*>(candidates[link.emitter].owner);
    auto* receiver = static_cast<entBase*>(candidates[link.receiver].owner);
    emitter->AddFoodBonusReceiver(receiver);
    // A receiver that is not a field is listed by its emitter but gets no entry of its own. The
    // bonus is recomputed after each link, so a field with three links is computed three times,
    // the last time with all three emitters.
    if (entField* field = AsField(receiver)) {
      field->AddFoodBonusEmitter(emitter);
      field->ComputeFoodBonus();
    }
  }
}

// Hit points, not destroyed nor a preview, active: what the grids draw.
bool IsGridStanding(const entBase& e) { return IsFoodLive(e); }

simFootprint GridFootprintOf(entBase& e) {
  kmPnt3<float> corners[4];
  e.GetWorldBoxCorners(corners, 0.f, 0.f);
  return {corners[0], corners[1], corners[2], corners[3]};
}

void FillGridWorld(simCityGridWorld& world) {
  entManager* manager = entManager::GetInstance();
  if (!manager) return;
  for (entBase* e : manager->GetList(entLIST_HOUSES))
    if (IsGridStanding(*e)) world.houses.push_back(FoodPositionOf(*e));
  for (entList list : {entLIST_WALLS, entLIST_DOORS})
    for (entBase* e : manager->GetList(list))
      if (IsGridStanding(*e) && e->IsOpen()) world.walls.push_back(GridFootprintOf(*e));
  for (entBase* e : manager->GetList(entLIST_TOWERS))
    if (IsGridStanding(*e)) world.towers.push_back(GridFootprintOf(*e));
  // The chain across the water and the standing stone bridge towers close
  // the ground they cross.
  entCollectChainLines(world.chains);
  if (const proGeneralManager* generals = proGeneralManager::GetInstance())
    generals->GetArmyPositions(world.enemyGenerals);
}

}  // namespace

// Every service is set under the same owner key. None of the functions captures anything, so they
// hold no pointer to a manager that could go stale.
void entFillFoodServices(simCityServices& services, const void* owner) {
  services.foodWorld.Set(owner, FillFoodWorld);
  services.gridWorld.Set(owner, FillGridWorld);
  services.foodBonusCandidates.Set(owner, CollectFoodBonus);
  services.linkFoodBonus.Set(owner, LinkFoodBonus);
  // Markets are relinked before granaries; without a builder the call does nothing.
  services.relinkMarketsAndGranaries.Set(owner, [] {
    if (entBuilder* builder = entBuilder::GetInstance()) {
      builder->RelinkMarkets();
      builder->RelinkGranaries();
    }
  });
  services.roadConnection.Set(owner, entCollectRoadConnection);
}
