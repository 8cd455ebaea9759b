/*
 * Refreshes damage looks on a timer and decides which granary or market supplies a house. A search
 * resets the road distance field, spreads distances from the candidate suppliers, then walks
 * downhill from the house to a flagged link and matches that link to a supplier. The setters then
 * move the house from its old supplier to the new one. The searches share the one distance field,
 * so each must reset it before spreading.
 */
#include "EntityController/entBuilder.h"

#include <vector>

#include "Core/krStringBasic.h"
#include "EntityController/entGranary.h"
#include "EntityController/entManager.h"
#include "EntityController/entMarket.h"
#include "EntityController/entStanding.h"
#include "SimulationController/simCity.h"

namespace {

constexpr f32 kBuilderMsToSeconds = 0.001f;
constexpr f32 kDefaultSupplyRadius = 10000.f;

// Returns a reference, so the static empty list gives callers something valid to loop over when
// there is no manager.
const entManager::EntityList& ListOf(entList list) {
  static const entManager::EntityList empty;
  const entManager* manager = entManager::GetInstance();
  return manager ? manager->GetList(list) : empty;
}

entGranary* AsGranary(entBase* entity) {
  return entity && entity->IsKindOf(entCLASS_GRANARY) ? static_cast<entGranary*>(entity) : nullptr;
}

entMarket* AsMarket(entBase* entity) {
  return entity && entity->IsKindOf(entCLASS_MARKET) ? static_cast<entMarket*>(entity) : nullptr;
}

f32 Radius(bool markets) {
  simCity* city = simCity::GetInstance();
  if (!city) return kDefaultSupplyRadius;
  const simCityParams& p = *city->GetParams();
  return markets ? p.DistanceMaxStanding_Market : p.DistanceMaxGranary_Standing;
}

// A granary or market saved with its link-exclusion byte set is never a
// supplier.
bool IsExcluded(const entBase* candidate) {
  if (auto* granary = AsGranary(const_cast<entBase*>(candidate))) return granary->IsLinkExcluded();
  if (auto* market = AsMarket(const_cast<entBase*>(candidate))) return market->IsLinkExcluded();
  return false;
}

}  // namespace

// The timer restarts from 0 and drops the excess: reaching 4.3 s refreshes once and does not carry
// 0.3 s over. RequestDamageRefresh fills the timer, so the next update refreshes.
void entBuilder::Update(i64 frameMs) {
  m_refreshTimer += static_cast<f32>(frameMs) * kBuilderMsToSeconds;
  if (m_refreshTimer < kRefreshSeconds) return;
  RefreshDamageStates();
  m_refreshTimer = 0.f;
}

void entBuilder::RefreshDamageStates() {
  for (entList list : {entLIST_WALL_DEFENCES, entLIST_TOWERS, entLIST_BUILDINGS})
    for (entBase* entity : ListOf(list)) entity->UpdateDamageLOD(false);
}

entBase* entBuilder::FindEnemyByName(const char* name) const {
  const char* wanted = name ? name : "";
  for (entBase* enemy : ListOf(entLIST_ENEMIES))
    if (krStringBasic<char>::StrICmp(enemy->GetName().GetText(), wanted) == 0) return enemy;
  return nullptr;
}

// Answers a supplier only when it should replace the house's current one; null also covers a
// missing road function, a house without a road link and a current supplier that is near enough.
// The distance is written only along with a result.
entBase* entBuilder::FindSupplier(entStanding* house, bool markets, f32& distance) {
  const entRoadDistances& roads = m_roads;
  if (!roads.linkOf || !roads.setAllPointDistances || !roads.propagateFrom || !roads.findFlaggedLinkDownhill ||
      !roads.roadDistance || !roads.linkOf(house))
    return nullptr;
  const f32 radius = Radius(markets);
  // Must precede the spreading, which only shortens distances: values left from an earlier search
  // would otherwise pass for this one's.
  roads.setAllPointDistances(radius);
  const entManager::EntityList& candidates = ListOf(markets ? entLIST_MARKETS : entLIST_GRANARIES);
  for (entBase* candidate : candidates)
    if (!IsExcluded(candidate)) roads.propagateFrom(candidate);
  if (candidates.empty()) return nullptr;
  const void* found = roads.findFlaggedLinkDownhill(house, markets ? kMarketLinkFlag : kGranaryLinkFlag, radius);
  if (!found) return nullptr;
  const entBase* current = markets ? house->GetMarket() : house->GetGranary();
  const f32 currentDistance = markets ? house->GetMarketDistance() : house->GetGranaryDistance();
  for (entBase* candidate : candidates) {
    // The walk yields a link, not an entity, so the supplier is the first candidate whose own link
    // is the same one.
    if (IsExcluded(candidate) || candidate == current || roads.linkOf(candidate) != found) continue;
    f32 d = 0.f;
    if (!roads.roadDistance(house, d)) d = 0.f;
    // Strictly nearer: a supplier at the same distance keeps the house.
    if (d < currentDistance) {
      distance = d;
      return candidate;
    }
    // The distance is measured from the house, not per candidate, so another supplier on the same
    // link would fare no better.
    return nullptr;
  }
  return nullptr;
}

// A house that has a market keeps it and is not offered a granary.
void entBuilder::LinkHouseToGranary(entStanding* house) {
  if (!house || house->GetMarket()) return;
  f32 d = 0.f;
  if (entBase* granary = FindSupplier(house, false, d)) SetHouseGranary(house, granary, d);
}

bool entBuilder::LinkHouseToMarket(entStanding* house) {
  if (!house) return false;
  f32 d = 0.f;
  entBase* market = FindSupplier(house, true, d);
  if (!market) return false;
  SetHouseMarket(house, market, d);
  return true;
}

void entBuilder::CollectHouseGranaries(entStanding* house) {
  const entRoadDistances& roads = m_roads;
  if (!house || !house->IsCityOperational() || house->GetMarket() || !roads.linkOf || !roads.linkOf(house) ||
      !roads.setAllPointDistances || !roads.propagateFrom || !roads.findFlaggedLinkDownhill)
    return;
  // The returns above leave the old list in place; from here on a search that finds nothing leaves
  // it empty.
  house->ClearReachableGranaries();
  const f32 radius = Radius(false);
  roads.setAllPointDistances(radius);
  const entManager::EntityList& granaries = ListOf(entLIST_GRANARIES);
  for (entBase* granary : granaries) roads.propagateFrom(granary);
  if (granaries.empty()) return;
  const void* found = roads.findFlaggedLinkDownhill(house, kGranaryLinkFlag, radius);
  if (!found) return;
  // One link can serve several granaries, and each of them is added, with no comparison of
  // distances.
  for (entBase* granary : granaries)
    if (roads.linkOf(granary) == found) house->AddReachableGranary(granary);
}

// Markets come before granaries. LinkHouseToMarket also answers false when the current market
// stays, hence the second test before a granary is tried.
void entBuilder::ConnectHouse(entStanding* house) {
  if (!house) return;
  CollectHouseGranaries(house);
  if (!LinkHouseToMarket(house) && !house->GetMarket()) LinkHouseToGranary(house);
}

// A house has one kind of supplier at a time, so it leaves its market and its old granary before
// joining the new one. A null granary just unlinks it.
void entBuilder::SetHouseGranary(entStanding* house, entBase* granary, f32 distance) {
  if (!house) return;
  if (auto* market = AsMarket(house->GetMarket())) market->RemoveHouse(house);
  house->SetMarket(nullptr);
  if (auto* old = AsGranary(house->GetGranary())) {
    old->RemoveSuppliedHouse(house);
    old->RefreshIfShown();
  }
  if (auto* next = AsGranary(granary)) {
    next->AddSuppliedHouse(house);
  } else {
    house->SetGranary(granary);
  }
  // FindSupplier weighs the next candidate against this figure: with 800 stored, a granary at 650
  // takes the house and one at 800 does not.
  house->SetGranaryDistance(distance);
  house->RefreshIfShown();
  if (granary) granary->RefreshIfShown();
}

// The counterpart of SetHouseGranary: the granary is left first, then the old market, and a null
// market leaves the house without a supplier.
void entBuilder::SetHouseMarket(entStanding* house, entBase* market, f32 distance) {
  if (!house) return;
  if (auto* granary = AsGranary(house->GetGranary())) granary->RemoveSuppliedHouse(house);
  house->SetGranary(nullptr);
  if (auto* old = AsMarket(house->GetMarket())) {
    old->RemoveHouse(house);
    old->RefreshIfShown();
  }
  if (auto* next = AsMarket(market)) {
    next->AddHouse(house);
  } else {
    house->SetMarket(market);
  }
  house->SetMarketDistance(distance);
  house->RefreshIfShown();
  if (market) market->RefreshIfShown();
}
