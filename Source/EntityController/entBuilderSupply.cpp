// The supply links of the producers, granaries and markets over the road
// graph's distance field: each search resets the field to its radius,
// propagates from the supplier (or every candidate supplier) and reads the
// consumers' road distances. Every comparison is strict, so a supplier takes
// a link from another only by being nearer.
#include <algorithm>
#include <vector>

#include "EntityController/entBuilder.h"
#include "EntityController/entBuilding.h"
#include "EntityController/entGranary.h"
#include "EntityController/entGranaryLink.h"
#include "EntityController/entManager.h"
#include "EntityController/entMarket.h"
#include "EntityController/entMarketLink.h"
#include "EntityController/entPrototypeData.h"
#include "EntityController/entStanding.h"
#include "SimulationController/simCity.h"

namespace {

// Stands in for each of the four city radii while no simCity exists.
constexpr f32 kSupplyDefaultRadius = 10000.f;

// Without a manager the callers get a reference to a function-local static empty list, so it
// outlives the call and their loops run zero times.
const entManager::EntityList& SupplyList(entList list) {
  static const entManager::EntityList empty;
  const entManager* manager = entManager::GetInstance();
  return manager ? manager->GetList(list) : empty;
}

// The city radii of "city.ini" [SIM].
enum class SupplyRadius { kGranaryHouse, kGranaryMarket, kMarketHouse, kGranaryFood };

f32 CityRadius(SupplyRadius which) {
  simCity* city = simCity::GetInstance();
  if (!city) return kSupplyDefaultRadius;
  const simCityParams& p = *city->GetParams();
  switch (which) {
    case SupplyRadius::kGranaryHouse:
      return p.DistanceMaxGranary_Standing;
    case SupplyRadius::kGranaryMarket:
      return p.DistanceMaxGranary_Market;
    case SupplyRadius::kMarketHouse:
      return p.DistanceMaxStanding_Market;
    case SupplyRadius::kGranaryFood:
      return p.DistanceMaxGranary_Food;
  }
  return kSupplyDefaultRadius;
}

// The city radius times the supplier prototype's coefficient.
f32 SupplierRadius(const entBase& supplier, SupplyRadius which) {
  // The prototype's coefficient scales the city radius: 6000 with a coefficient of 1.5 gives a
  // reach of 9000. kGranaryMarket matches none of the three tests, so the link between granaries
  // and markets keeps the plain city radius, as does a supplier without prototype data.
  const entPrototypeData* data = supplier.GetPrototypeData();
  f32 coefficient = 1.f;
  if (data) {
    if (which == SupplyRadius::kGranaryHouse) coefficient = data->coefGranaryStanding;
    if (which == SupplyRadius::kMarketHouse) coefficient = data->coefStandingMarket;
    if (which == SupplyRadius::kGranaryFood) coefficient = data->coefGranaryFood;
  }
  return CityRadius(which) * coefficient;
}

// The static cast passes a null link through as null, which callers take to mean that the entity
// keeps no supply record.
entGranaryLink* SupplyRecordOf(entBase* entity) { return static_cast<entGranaryLink*>(entity->GetGranaryLink()); }

// A working building or field that is not a granary.
bool IsSupplyProducer(const entBase& entity) {
  return (entity.IsKindOf(entCLASS_BUILDING) || entity.IsKindOf(entCLASS_FIELD)) && !entity.IsKindOf(entCLASS_GRANARY);
}

// These five services are required before a search may start. setLinkFlags and reachedIn are left
// out because they are optional and are tested where they are used.
bool SupplyRoadsComplete(const entRoadDistances& roads) {
  return roads.setAllPointDistances && roads.propagateFrom && roads.linkOf && roads.findFlaggedLinkDownhill &&
         roads.roadDistance;
}

// The entities of the list a spread to the radius may have brought within
// it, in list order: those the road service finds on the reached links, or
// the whole list when it cannot tell. Each loop below reads the same
// entities as over the whole list, less those it would pass over.
const entManager::EntityList& SupplyCandidates(const entRoadDistances& roads, entList list, f32 radius) {
  if (roads.reachedIn)
    if (const entManager::EntityList* found = roads.reachedIn(list, radius)) return *found;
  return SupplyList(list);
}

// The consumer's road distance, when it has a linked connection.
bool SupplyDistanceOf(const entRoadDistances& roads, entBase* consumer, f32& d) {
  // A consumer without a link leaves d as the caller set it, so d may be read only after this
  // returns true.
  return roads.linkOf(consumer) && roads.roadDistance(consumer, d);
}

}  // namespace

// Returns false before touching the field when the supplier is null or off the road, so callers
// must stop there: the field would still hold another search's distances. On success the distances
// last until the next reset, and have to be read before another search begins.
bool entBuilder::SpreadFrom(entBase* supplier, f32 radius) {
  const entRoadDistances& roads = m_roads;
  if (!supplier || !SupplyRoadsComplete(roads) || !roads.linkOf(supplier)) return false;
  // The reset comes first because it clears the distances of the previous search and sets how far
  // the propagation may go.
  roads.setAllPointDistances(radius);
  roads.propagateFrom(supplier);
  return true;
}

void entBuilder::SetProducerGranary(entBase* producer, entGranary* granary, f32 distance) {
  entGranaryLink* record = producer ? SupplyRecordOf(producer) : nullptr;
  if (!record) return;
  // The producer leaves its old granary before it joins the new one, so it does not stand on two
  // lists. If both are the same granary it is taken off and put back, which makes a repeated call
  // harmless. A null granary only releases the old one and stores the distance.
  if (entGranary* old = record->GetServingGranary()) {
    old->RemoveProducer(producer);
    old->RefreshIfShown();
  }
  if (granary) granary->AddProducer(producer);
  record->SetRoadDistance(distance);
  producer->RefreshIfShown();
  if (granary) granary->RefreshIfShown();
}

// Works from the consumer's side: all serving granaries spread at once, and a downhill walk from
// the producer finds the nearest flagged link. If no granary qualifies, the producer's present
// link is left as it was.
void entBuilder::LinkProducerToGranary(entBase* producer) {
  const entRoadDistances& roads = m_roads;
  if (!producer || !IsSupplyProducer(*producer) || !SupplyRecordOf(producer) || !SupplyRoadsComplete(roads) ||
      !roads.linkOf(producer))
    return;
  const f32 radius = CityRadius(SupplyRadius::kGranaryFood);
  roads.setAllPointDistances(radius);
  // An excluded granary sends no distances, and its link's flag is lowered
  // for the walk so that the walk goes past it to a granary that serves.
  const entManager::EntityList& granaries = SupplyList(entLIST_GRANARIES);
  std::vector<const void*> lowered;
  for (entBase* g : granaries) {
    const void* link = roads.linkOf(g);
    // A granary off the road sends nothing and has no flag to lower. The later comparison with the
    // found link passes over it too.
    if (!link) continue;
    if (!static_cast<entGranary*>(g)->IsLinkExcluded()) {
      roads.propagateFrom(g);
    } else if (roads.setLinkFlags) {
      roads.setLinkFlags(link, kGranaryLinkFlag, false);
      lowered.push_back(link);
    }
  }
  const void* found = roads.findFlaggedLinkDownhill(producer, kGranaryLinkFlag, radius);
  entGranary* winner = nullptr;
  f32 d = 0.f;
  for (entBase* g : granaries) {
    auto* granary = static_cast<entGranary*>(g);
    // Several granaries may share the found link, so they are tried in list order and the first
    // whose own reach covers the producer wins. With a radius of 8000 and a producer at 4500, a
    // granary with coefficient 0.5 reaches 4000 and is refused, while the next one with
    // coefficient 1 is taken. A distance equal to the reach is refused.
    if (!found || granary->IsLinkExcluded() || roads.linkOf(g) != found || !roads.roadDistance(producer, d)) continue;
    const entPrototypeData* data = g->GetPrototypeData();
    if ((data ? data->coefGranaryFood : 1.f) * radius > d) {
      winner = granary;
      break;
    }
  }
  // The flags are shared with later searches, such as CollectReachableGranaries, so they must be
  // raised again whether or not a winner was found. The list has entries only if setLinkFlags
  // exists, so the call needs no test of its own.
  for (const void* link : lowered) roads.setLinkFlags(link, kGranaryLinkFlag, true);
  if (winner) SetProducerGranary(producer, winner, d);
}

void entBuilder::LinkGranaryToHouses(entGranary* granary) {
  if (!granary) return;
  const f32 radius = SupplierRadius(*granary, SupplyRadius::kGranaryHouse);
  if (!SpreadFrom(granary, radius)) return;
  for (entBase* e : SupplyCandidates(m_roads, entLIST_HOUSES, radius)) {
    auto* house = dynamic_cast<entStanding*>(e);
    f32 d = 0.f;
    // A house that has a market is passed over, since a market takes precedence over a direct
    // granary link.
    if (!house || !entIsOperational(*house) || house->GetMarket() || !SupplyDistanceOf(m_roads, house, d)) continue;
    // A house without a granary takes this one at any distance inside the radius. One served at
    // 3000 changes for 2500 but stays at an equal 3000.
    if (d < radius && (!house->GetGranary() || d < house->GetGranaryDistance())) SetHouseGranary(house, granary, d);
  }
}

void entBuilder::LinkGranaryToProducers(entGranary* granary) {
  if (!granary) return;
  const f32 radius = SupplierRadius(*granary, SupplyRadius::kGranaryFood);
  if (!SpreadFrom(granary, radius)) return;
  for (entBase* e : SupplyCandidates(m_roads, entLIST_WORKPLACES, radius)) {
    entGranaryLink* record = SupplyRecordOf(e);
    f32 d = 0.f;
    if (!record || !IsSupplyProducer(*e) || !SupplyDistanceOf(m_roads, e, d)) continue;
    // No test is made for an existing granary: the record's stored distance alone decides. A
    // producer without a granary can therefore be taken only if its stored distance is larger than
    // d.
    if (d < radius && d < record->GetRoadDistance()) SetProducerGranary(e, granary, d);
  }
}

void entBuilder::LinkMarketToHouses(entMarket* market) {
  if (!market) return;
  const f32 radius = SupplierRadius(*market, SupplyRadius::kMarketHouse);
  if (!SpreadFrom(market, radius)) return;
  for (entBase* e : SupplyCandidates(m_roads, entLIST_HOUSES, radius)) {
    auto* house = dynamic_cast<entStanding*>(e);
    f32 d = 0.f;
    if (!house || !entIsOperational(*house) || !SupplyDistanceOf(m_roads, house, d)) continue;
    // The house's stored market distance decides, as for producers, and its granary is not looked
    // at.
    if (d < radius && d < house->GetMarketDistance()) SetHouseMarket(house, market, d);
  }
}

void entBuilder::LinkMarketToGranaries(entMarket* market) {
  const f32 radius = CityRadius(SupplyRadius::kGranaryMarket);
  // A null market is caught here by SpreadFrom, before the loop uses it.
  if (!SpreadFrom(market, radius)) return;
  for (entBase* g : SupplyCandidates(m_roads, entLIST_GRANARIES, radius)) {
    auto* granary = static_cast<entGranary*>(g);
    f32 d = 0.f;
    // HasGranary keeps a second call from adding the same link twice, so relinking may run as
    // often as needed.
    if (market->HasGranary(granary) || !SupplyDistanceOf(m_roads, g, d) || !(d < radius)) continue;
    market->AddGranaryLink(market->MakeLink(granary), true);
  }
}

void entBuilder::LinkGranaryToMarkets(entGranary* granary) {
  const f32 radius = CityRadius(SupplyRadius::kGranaryMarket);
  if (!SpreadFrom(granary, radius)) return;
  for (entBase* m : SupplyCandidates(m_roads, entLIST_MARKETS, radius)) {
    auto* market = dynamic_cast<entMarket*>(m);
    f32 d = 0.f;
    if (!market || market->HasGranary(granary) || !SupplyDistanceOf(m_roads, m, d) || !(d < radius)) continue;
    // The market makes the link record even though the search began at the granary, so both
    // directions of the search build it the same way.
    granary->AddMarketLink(market->MakeLink(granary), true);
  }
}

void entBuilder::CollectGranaryHouses(entGranary* granary) {
  if (!granary) return;
  const f32 radius = SupplierRadius(*granary, SupplyRadius::kGranaryHouse);
  if (!SpreadFrom(granary, radius)) return;
  // Cleared only after the spread succeeded, so a granary that is off the road keeps its last
  // list. The list takes in the operational houses in reach that have no market, even those
  // another granary serves.
  granary->ClearDistributionHouses();
  for (entBase* e : SupplyCandidates(m_roads, entLIST_HOUSES, radius)) {
    auto* house = dynamic_cast<entStanding*>(e);
    f32 d = 0.f;
    if (house && entIsOperational(*house) && !house->GetMarket() && SupplyDistanceOf(m_roads, house, d) && d < radius)
      granary->AddDistributionHouse(house, true);
  }
}

void entBuilder::CollectGranaryProducers(entGranary* granary) {
  if (!granary) return;
  const f32 radius = SupplierRadius(*granary, SupplyRadius::kGranaryFood);
  if (!SpreadFrom(granary, radius)) return;
  granary->ClearGranaryLinks();
  // Remembers the records found in this search, so that the granary's present producers can be
  // checked against them below.
  std::vector<entGranaryLink*> collected;
  for (entBase* e : SupplyCandidates(m_roads, entLIST_WORKPLACES, radius)) {
    entGranaryLink* record = SupplyRecordOf(e);
    f32 d = 0.f;
    if (!record || !IsSupplyProducer(*e) || !entIsOperational(*e) || !SupplyDistanceOf(m_roads, e, d) || !(d < radius))
      continue;
    granary->AddGranaryLink(record, true);
    collected.push_back(record);
  }
  // Producers out of reach now leave; the others are served again.
  std::vector<entBase*> producers(granary->GetProducers().begin(), granary->GetProducers().end());
  // Runs over a copy, because RemoveProducer changes the granary's own list during the loop.
  for (entBase* producer : producers) {
    entGranaryLink* record = SupplyRecordOf(producer);
    if (!record || std::find(collected.begin(), collected.end(), record) == collected.end()) {
      granary->RemoveProducer(producer);
    } else {
      record->SetServingGranary(granary);
    }
  }
}

void entBuilder::CollectReachableGranaries(entGranaryLink* record) {
  const entRoadDistances& roads = m_roads;
  entBase* owner = record ? record->GetOwner() : nullptr;
  if (!owner || !SupplyRoadsComplete(roads) || !roads.linkOf(owner)) return;
  // Cleared before the search, so a record whose owner reaches no granary ends up empty.
  record->ClearGranaries();
  const f32 radius = CityRadius(SupplyRadius::kGranaryHouse);
  roads.setAllPointDistances(radius);
  const entManager::EntityList& granaries = SupplyList(entLIST_GRANARIES);
  for (entBase* g : granaries)
    if (roads.linkOf(g)) roads.propagateFrom(g);
  if (granaries.empty()) return;
  // The walk ends at one link, and just the granaries on that link are added. A granary farther
  // along the road is left out even if it lies within the radius.
  const void* found = roads.findFlaggedLinkDownhill(owner, kGranaryLinkFlag, radius);
  if (!found) return;
  for (entBase* g : granaries)
    if (roads.linkOf(g) == found) record->AddGranary(static_cast<entGranary*>(g), true);
}

void entBuilder::RelinkMarkets() {
  for (entBase* m : SupplyList(entLIST_MARKETS)) {
    auto* market = dynamic_cast<entMarket*>(m);
    if (!market || !entIsOperational(*market)) continue;
    // As each market takes a house only by being strictly nearer, the house ends with the nearest
    // one, and a tie stays with the market that had it first.
    LinkMarketToHouses(market);
    LinkMarketToGranaries(market);
  }
}

void entBuilder::RelinkGranaries() {
  for (entBase* g : SupplyList(entLIST_GRANARIES)) {
    auto* granary = dynamic_cast<entGranary*>(g);
    if (!granary || !entIsOperational(*granary)) continue;
    CollectGranaryHouses(granary);
    CollectGranaryProducers(granary);
  }
}

void entBuilder::LinkNewGranary(entGranary* granary) {
  // The collecting calls rebuild what the granary can reach, and the linking calls then take over
  // the houses and producers it is nearest to. Each call spreads the distances anew, because the
  // radii differ.
  CollectGranaryHouses(granary);
  CollectGranaryProducers(granary);
  LinkGranaryToHouses(granary);
  LinkGranaryToProducers(granary);
  LinkGranaryToMarkets(granary);
}

void entBuilder::LinkNewMarket(entMarket* market) {
  LinkMarketToHouses(market);
  LinkMarketToGranaries(market);
}
