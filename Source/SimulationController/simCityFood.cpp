/*
 * Moves the city's food once per distribution and keeps the figures that describe it. Each
 * operation gathers the granaries, houses, producers and markets afresh through the city services
 * and works on them by pointer, so nothing is remembered between calls but the city's own totals
 * and the hint switches. DistributeFood runs in a fixed order: harvests in, market houses, troops,
 * granary houses, then forecasts and totals, each stage seeing the stock the one before left. The
 * remaining methods set, add or recount stock outside that step, and the last part pairs food
 * buildings with the fields they raise.
 */
#include "SimulationController/simCityFood.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "Core/krStringBasic.h"
#include "SimulationController/simCity.h"
#include "SimulationController/simCityServices.h"
#include "SimulationController/simTimeModule.h"

namespace {

constexpr i32 kMonths = 12;
constexpr i32 kHintShowMs = 7000;
constexpr i32 kHintStayMs = 8000;
constexpr const char* kHintHouseNearGranary = "TUTO_HOUSE_NEAR_GRANARY";
constexpr const char* kHintStockInsufficient = "TUTO_STOCK_INSUFFICIENT";

// The hint switches: on at program start, each off once its hint showed.
struct FoodHints {
  bool houseNearGranary = true;
  bool stockInsufficient = true;
};
FoodHints& Hints() {
  static FoodHints hints;
  return hints;
}

void ShowHint(const char* key) { simCityServices::Get().showAdvisor(key, kHintShowMs, kHintStayMs); }

// Months count from 0 to 11, as the callers' (month + 1) % 12 needs: month 11 is followed by 0.
// Without a calendar the month is 0.
i32 CurrentMonth() {
  const simTimeModule* calendar = simTimeModule::GetInstance();
  return calendar ? calendar->GetDate().month : 0;
}

i64 Trunc(f32 v) { return static_cast<i64>(v); }

simCityFoodWorld GatherWorld() {
  simCityFoodWorld world;
  simCityServices::Get().foodWorld(world);
  return world;
}

// The fullest operational granary (the first of equals); null when none.
simFoodGranary* Fullest(const std::vector<simFoodGranary*>& granaries) {
  simFoodGranary* best = nullptr;
  for (simFoodGranary* g : granaries)
    if (g->IsFoodOperational() && (!best || g->GetStock() > best->GetStock())) best = g;
  return best;
}

// Takes the amount one unit at a time from the fullest granary, stopping
// when that one holds less than a unit.
void TakeFromFullest(const std::vector<simFoodGranary*>& granaries, i64 amount) {
  for (i64 i = 0; i < amount; ++i) {
    simFoodGranary* g = Fullest(granaries);
    // When the fullest holds less than a unit, so do the others, and the rest of the amount is
    // dropped.
    if (!g || g->GetStock() < 1.f) return;
    g->AddFood(-1.f);
  }
}

// The truncated stocks and capacities of the operational granaries.
void SumOperational(const std::vector<simFoodGranary*>& granaries, i64& stock, u32& capacity) {
  stock = 0;
  capacity = 0;
  for (simFoodGranary* g : granaries) {
    if (!g->IsFoodOperational()) continue;
    stock += Trunc(g->GetStock());
    capacity += static_cast<u32>(std::max<i64>(Trunc(g->GetSurface()), 0));
  }
}

f32 Distance(const kmPnt3<f32>& a, const kmPnt3<f32>& b) {
  const f32 dx = a.x - b.x, dy = a.y - b.y, dz = a.z - b.z;
  return std::sqrt(dx * dx + dy * dy + dz * dz);
}

void DeliverHarvests(std::vector<simFoodProducer>& producers, u32& expected) {
  // Producers with the fewest granaries deliver first, before those with more choice use up the
  // room. The sort is stable, so equals keep the order they were gathered in.
  std::stable_sort(producers.begin(), producers.end(), [](const simFoodProducer& a, const simFoodProducer& b) {
    return a.granaries.size() < b.granaries.size();
  });
  for (simFoodProducer& producer : producers) {
    expected += static_cast<u32>(std::max<i64>(Trunc(producer.nextProduction), 0));
    std::vector<simFoodGranary*> order = producer.granaries;
    std::stable_sort(order.begin(), order.end(), [&](const simFoodGranary* a, const simFoodGranary* b) {
      return Distance(producer.position, a->GetFoodPosition()) < Distance(producer.position, b->GetFoodPosition());
    });
    // The harvest goes to the nearest granary first and spills over to the next: 50 units with
    // rooms of 30 and 100 become 30 and 20. A fraction of a unit, and whatever finds no room, is
    // lost.
    i64 left = Trunc(producer.production);
    for (simFoodGranary* g : order) {
      if (left <= 0) break;
      // A granary over its capacity has no room and keeps what it holds.
      const i64 room = Trunc(g->GetSurface() - g->GetStock());
      if (room < 0) continue;
      const i64 given = std::min(room, left);
      g->AddFood(static_cast<f32>(given));
      left -= given;
    }
  }
}

// Food leaves the granaries at once, so the order of the houses decides who gets it. A need of 10
// served by stocks of 4 and 3.9 takes 4 and 3, a ratio of 0.7.
void FeedMarketHouses(const std::vector<simFoodHouse*>& houses) {
  std::vector<simFoodGranary*> granaries;
  for (simFoodHouse* house : houses) {
    const i64 need = house->GetFoodNeed();
    // Also keeps the division below from a need of 0; such a house keeps the ratio it had.
    if (need <= 0) continue;
    granaries.clear();
    house->GetFoodGranaries(granaries);
    i64 taken = 0;
    for (simFoodGranary* g : granaries) {
      if (taken >= need) break;
      const i64 part = std::min(need - taken, Trunc(g->GetStock()));
      if (part <= 0) continue;
      g->AddFood(static_cast<f32>(-part));
      taken += part;
    }
    house->SetFoodRatio(static_cast<f32>(taken) / static_cast<f32>(need));
  }
}

// Used for houses without food units. A house with a market counts the whole city's food, any
// other only the granaries it reaches itself.
bool FoodWithinReach(const simFoodHouse& house, u32 foodTotal) {
  if (house.HasFoodMarket() && foodTotal != 0) return true;
  std::vector<simFoodGranary*> granaries;
  house.GetFoodGranaries(granaries);
  return std::any_of(granaries.begin(), granaries.end(), [](const simFoodGranary* g) { return g->GetStock() > 0.f; });
}

bool HasOperationalGranary(const simFoodHouse& house) {
  std::vector<simFoodGranary*> granaries;
  house.GetFoodGranaries(granaries);
  return std::any_of(granaries.begin(), granaries.end(),
                     [](const simFoodGranary* g) { return g->IsFoodOperational(); });
}

// The truncated stocks of the operational granaries, summed.
i64 SumOperationalStocks(const std::vector<simFoodGranary*>& granaries) {
  i64 stock = 0;
  u32 capacity = 0;
  SumOperational(granaries, stock, capacity);
  return stock;
}

}  // namespace

void simCity::ResetFoodHints() { Hints() = FoodHints(); }

void simCity::DistributeFood() {
  simCityFoodWorld world = GatherWorld();
  m_foodTotal = 0;
  m_nextMonthProduction = 0.f;
  m_yearProduction = 0.f;
  const i32 month = CurrentMonth();
  const i32 nextMonth = (month + 1) % kMonths;
  // The ratios must start at 0, because the feeding steps skip some houses and stop early, and a
  // skipped house would otherwise keep last month's value.
  for (simFoodHouse* house : world.houses) house->SetFoodRatio(0.f);

  u32 expected = 0;
  DeliverHarvests(world.producers, expected);
  s_expectedProduction = expected;

  std::vector<simFoodHouse*> marketGroup, granaryGroup;
  for (simFoodHouse* house : world.houses) {
    std::vector<simFoodGranary*> reach;
    house->GetFoodGranaries(reach);
    // An operational market takes precedence over granaries in reach, so a house joins one group
    // at most and is not fed twice.
    if (house->HasOperationalFoodMarket()) {
      marketGroup.push_back(house);
    } else if (HasOperationalGranary(*house)) {
      granaryGroup.push_back(house);
    } else if (!house->HasFoodMarket() && reach.empty() && Hints().houseNearGranary) {
      ShowHint(kHintHouseNearGranary);
      Hints().houseNearGranary = false;
    }
  }
  // Higher levels come first in both groups and are therefore served before a shortage sets in.
  const auto byLevel = [](const simFoodHouse* a, const simFoodHouse* b) {
    return a->GetFoodLevel() > b->GetFoodLevel();
  };
  std::stable_sort(marketGroup.begin(), marketGroup.end(), byLevel);
  std::stable_sort(granaryGroup.begin(), granaryGroup.end(), byLevel);

  FeedMarketHouses(marketGroup);

  // The troops eat before the houses served by granaries.
  i64 stock = 0;
  SumOperational(world.granaries, stock, m_granaryCapacity);
  const i64 troops = std::min<i64>(world.troopsUpkeep, std::max<i64>(stock, 0));
  TakeFromFullest(world.granaries, troops);
  m_troopsFed = static_cast<i32>(troops);

  u32 unused = 0;
  // Summed again because the troops' share has just left the granaries.
  SumOperational(world.granaries, stock, unused);
  i64 given = 0;
  for (simFoodHouse* house : granaryGroup) {
    const i64 need = house->GetFoodNeed();
    // These houses draw on one city-wide stock and are fed fully or not at all, and the first need
    // that cannot be met ends the round. With a stock of 25 and needs of 10, 10, 8 and 5, the
    // first two are fed; the 5 left over does not go to the last.
    if (stock < need) break;
    if (need > 0) house->SetFoodRatio(1.f);
    stock -= need;
    given += std::max<i64>(need, 0);
  }
  // The loop above only counted; the food itself leaves the granaries here in one go.
  if (!world.granaries.empty()) TakeFromFullest(world.granaries, given);

  for (simFoodMarket* market : world.markets) market->BalanceShares();
  // Forecasts are updated after the last food has moved, and before the totals below read the
  // granaries' production.
  for (simFoodGranary* g : world.granaries)
    if (g->IsFoodOperational()) g->UpdateForecast();

  for (simFoodGranary* g : world.granaries) {
    if (!g->IsFoodOperational()) continue;
    m_foodTotal = static_cast<u32>(Trunc(static_cast<f32>(m_foodTotal) + g->GetStock()));
    m_nextMonthProduction += g->GetMonthProduction(nextMonth);
    m_yearProduction += g->GetYearProduction();
  }

  // Needs the finished food total, so it has to follow the summing loop.
  for (simFoodHouse* house : world.houses)
    if (house->GetFoodUnits() == 0) house->SetFoodRatio(FoodWithinReach(*house, m_foodTotal) ? 1.f : 0.f);

  // The stores cannot hold the coming stock: compared in signed arithmetic,
  // so that a month that eats more than it holds does not wrap into a huge
  // stock.
  const i64 coming = static_cast<i64>(m_foodTotal) - static_cast<i64>(m_monthlyFood) + static_cast<i64>(expected);
  // With 900 held, 100 eaten and 300 expected, 1100 units are coming, and a capacity of 1000
  // brings up the hint.
  if (Hints().stockInsufficient && static_cast<i64>(m_granaryCapacity) < coming) {
    ShowHint(kHintStockInsufficient);
    Hints().stockInsufficient = false;
  }
}

void simCity::RecountFood() {
  simCityFoodWorld world = GatherWorld();
  // Here the sum is truncated once at the end, so stocks of 2.7 and 3.6 give 6, where
  // DistributeFood arrives at 5.
  f32 total = 0.f;
  for (simFoodGranary* g : world.granaries)
    if (g->IsFoodLive() && g->IsFoodEnabled()) total += g->GetStock();
  m_foodTotal = static_cast<u32>(std::max<i64>(Trunc(total), 0));
  for (simFoodMarket* market : world.markets) market->BalanceShares();
  for (simFoodGranary* g : world.granaries)
    if (g->IsFoodOperational()) g->UpdateForecast();
  // Counted afresh: the figures of the record would otherwise be added to.
  const i32 nextMonth = (CurrentMonth() + 1) % kMonths;
  m_nextMonthProduction = 0.f;
  m_yearProduction = 0.f;
  for (simFoodGranary* g : world.granaries) {
    if (!g->IsFoodOperational()) continue;
    m_nextMonthProduction += g->GetMonthProduction(nextMonth);
    m_yearProduction += g->GetYearProduction();
  }
}

void simCity::SetGranaryFood(u32 amount) {
  const simCityFoodWorld world = GatherWorld();
  std::vector<simFoodGranary*> live;
  for (simFoodGranary* g : world.granaries)
    if (g->IsFoodLive()) live.push_back(g);
  // Also guards the division by the number of granaries.
  if (live.empty()) return;
  // An amount of 100 over three granaries gives 33 each and a food total of 99.
  const u32 share = amount / static_cast<u32>(live.size());
  for (simFoodGranary* g : live) g->SetStock(static_cast<f32>(share));
  m_foodTotal = share * static_cast<u32>(live.size());
}

i32 simCity::GetGranaryFood() const {
  const simCityFoodWorld world = GatherWorld();
  f64 total = 0.0;
  for (const simFoodGranary* g : world.granaries)
    if (g->IsFoodOperational()) total += g->GetStock();
  // Clamped before the cast, since converting a floating value outside the integer's range is
  // undefined.
  return static_cast<i32>(
      std::clamp<f64>(std::trunc(total), std::numeric_limits<i32>::min(), std::numeric_limits<i32>::max()));
}

void simCity::AddFoodToEveryGranary(f32 amount) {
  const simCityFoodWorld world = GatherWorld();
  i32 total = 0;
  for (simFoodGranary* g : world.granaries) {
    // The upper bound is raised to at least 0 because std::clamp requires bounds in order. A stock
    // of 80 with a capacity of 100 becomes 100 for an amount of 50, and 0 for -90.
    g->SetStock(std::clamp(g->GetStock() + amount, 0.f, std::max(g->GetSurface(), 0.f)));
    total = static_cast<i32>(static_cast<f32>(total) + g->GetStock());
  }
  m_foodTotal = static_cast<u32>(total);
}

void simCity::GiveFood(i32 amount) {
  const simCityFoodWorld world = GatherWorld();
  std::vector<simFoodGranary*> order = world.granaries;
  const auto room = [](const simFoodGranary* g) { return g->GetSurface() - g->GetStock(); };
  // The order is fixed before any food moves. An amount of 50 with rooms of 40 and 20 gives 40 to
  // the first and 10 to the second.
  std::stable_sort(order.begin(), order.end(),
                   [&room](const simFoodGranary* a, const simFoodGranary* b) { return room(a) > room(b); });
  i64 left = amount;
  for (simFoodGranary* g : order) {
    if (!g->IsFoodOperational()) continue;
    // An over-full granary has a negative room: it gives its surplus back.
    const i64 given = std::min(Trunc(room(g)), left);
    g->AddFood(static_cast<f32>(given));
    left -= given;
    if (left <= 0) break;
  }
  m_foodTotal =
      static_cast<u32>(std::clamp<i64>(SumOperationalStocks(world.granaries), 0, std::numeric_limits<u32>::max()));
}

void simCity::ApplyStartFood() {
  if (m_pendingStartFood == 0) return;
  simCityFoodWorld world = GatherWorld();
  // The pending amount is kept while this does not hold, so a later call can still apply it.
  if (world.activeKeeps != 1) return;
  for (simFoodGranary* g : world.granaries)
    if (g->IsFoodActive()) {
      g->AddFood(static_cast<f32>(m_pendingStartFood));
      break;
    }
  m_foodTotal = m_pendingStartFood;
  // Cleared so that the start food is given only once.
  m_pendingStartFood = 0;
}

void simCity::RelinkMarketsAndGranaries() {
  const simCityServices& services = simCityServices::Get();
  services.relinkMarketsAndGranaries();
}

// Tests each emitter against each receiver. A link holds two positions in the candidates vector,
// emitter first, so the vector must keep its order for as long as the links are used.
std::vector<simFoodBonusLink> simMatchFoodBonus(const std::vector<simFoodBonusCandidate>& candidates) {
  std::vector<simFoodBonusLink> links;
  for (u32 e = 0; e < candidates.size(); ++e) {
    const simFoodBonusCandidate& emitter = candidates[e];
    if (!emitter.operational || emitter.targets.empty()) continue;
    for (u32 r = 0; r < candidates.size(); ++r) {
      const simFoodBonusCandidate& receiver = candidates[r];
      if (!receiver.operational || !receiver.field || !receiver.receiver || !receiver.name || !*receiver.name) continue;
      // Targets and ranges are parallel lists, read up to the shorter one. The first target
      // matching the name, whatever its case, decides; later entries with that name are not tried.
      for (size_t t = 0; t < emitter.targets.size() && t < emitter.ranges.size(); ++t) {
        if (krStringBasic<char>::StrICmp(emitter.targets[t], receiver.name) != 0) continue;
        // The comparison is strict: an outline radius of 5 and a range of 20 link at a distance of
        // 24.9 but not at 25.
        if (receiver.outlineRadius + static_cast<f32>(emitter.ranges[t]) > Distance(emitter.position, receiver.centre))
          links.push_back({e, r});
        break;
      }
    }
  }
  return links;
}

void simCity::UpdateFoodBonusLinks() {
  const simCityServices& services = simCityServices::Get();
  std::vector<simFoodBonusCandidate> candidates;
  services.foodBonusCandidates(candidates);
  // The candidates are passed along with the links, whose indices refer to them.
  services.linkFoodBonus(candidates, simMatchFoodBonus(candidates));
}
