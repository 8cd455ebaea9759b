// The city's monthly food step over granaries, producers, houses and markets
// of the test's own.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "FrameworkBase/wdServiceSlot.h"
#include "SimulationController/simCity.h"
#include "SimulationController/simCityFood.h"
#include "SimulationController/simCityServices.h"
#include "SimulationController/simSimulationController.h"
#include "SimulationController/simToolsServices.h"
#include "TestSupport.h"

namespace {

// Runs the city's monthly food step on hand-made stores, houses and markets and checks where each
// unit of food ends up. A test fills the fixture's vectors, and a service closure hands them to
// the city as raw pointers when DistributeFood or a related call asks for its world. The city
// writes back through the fakes, so stocks, ratios and call counters can be read directly
// afterwards. Hints arrive through a second closure that records their keys. The bonus-link test
// at the end uses no fixture and sets and clears its own services.
struct FakeGranary : simFoodGranary {
  FakeGranary(f32 s, f32 cap, f32 x = 0.f) : stock(s), capacity(cap), position(x, 0.f, 0.f) {}
  bool operational = true, active = true;
  f32 stock, capacity;
  kmPnt3<f32> position;
  f32 monthProduction = 0.f, yearProduction = 0.f;
  i32 forecasts = 0;
  bool IsFoodOperational() const override { return operational; }
  // Fixed at true, as is IsFoodEnabled, so only the operational and active flags can shut a
  // granary out in these tests.
  bool IsFoodLive() const override { return true; }
  bool IsFoodEnabled() const override { return true; }
  bool IsFoodActive() const override { return active; }
  f32 GetStock() const override { return stock; }
  void AddFood(f32 amount) override { stock += amount; }
  f32 GetSurface() const override { return capacity; }
  kmPnt3<f32> GetFoodPosition() const override { return position; }
  // The argument is ignored: the same figure comes back whatever is asked for.
  f32 GetMonthProduction(i32) const override { return monthProduction; }
  f32 GetYearProduction() const override { return yearProduction; }
  void UpdateForecast() override { ++forecasts; }
};

// Stands in for a house that draws either on granaries directly or, with both market flags set, as
// a market's customer. The flags are independent, so a test has to set each one it needs.
struct FakeHouse : simFoodHouse {
  i32 need = 0, level = 0, units = 1;
  bool market = false, marketOperational = false;
  // Starts at -1, so an expected ratio of 0 proves that the step wrote it and did not merely skip
  // the house.
  f32 ratio = -1.f;
  std::vector<simFoodGranary*> granaries;
  i32 GetFoodNeed() const override { return need; }
  void SetFoodRatio(f32 r) override { ratio = r; }
  f32 GetFoodRatio() const override { return ratio; }
  i32 GetFoodLevel() const override { return level; }
  i32 GetFoodUnits() const override { return units; }
  bool HasFoodMarket() const override { return market; }
  bool HasOperationalFoodMarket() const override { return marketOperational; }
  // Appends without clearing, in the order the test listed the granaries; the market case depends
  // on that order.
  void GetFoodGranaries(std::vector<simFoodGranary*>& out) const override {
    out.insert(out.end(), granaries.begin(), granaries.end());
  }
};

struct FakeMarket : simFoodMarket {
  // Counts the calls, so a test can tell one balancing per step from none or several.
  i32 balanced = 0;
  void BalanceShares() override { ++balanced; }
};

class simCityFoodTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The hint state is static, not held by one city, so a hint shown in an earlier test could
    // otherwise stay silent here.
    simCity::ResetFoodHints();
    // The closure captures the fixture and reads its members at the time of the call, so granaries
    // added or troops changed after SetUp still count in the next step.
    simCityServices::Get().foodWorld.Set(&TestSupport::kServiceOwner, [this](simCityFoodWorld& w) {
      for (auto& g : granaries) w.granaries.push_back(g.get());
      w.producers = producers;
      for (auto& h : houses) w.houses.push_back(h.get());
      for (auto& m : markets) w.markets.push_back(m.get());
      w.troopsUpkeep = troops;
      w.activeKeeps = keeps;
    });
    simCityServices::Get().showAdvisor.Set(&TestSupport::kServiceOwner,
                                           [this](const char* key, i32, i32) { hints.push_back(key); });
  }
  // Both closures point into this fixture and must be gone before it is destroyed.
  void TearDown() override { wdEmptyServicesOf(&TestSupport::kServiceOwner); }
  // The returned reference stays valid when later calls grow the vector, because the vector moves
  // only the owning pointers and not the fakes.
  FakeGranary& Granary(f32 stock, f32 capacity, f32 x = 0.f) {
    granaries.push_back(std::make_unique<FakeGranary>(stock, capacity, x));
    return *granaries.back();
  }
  FakeHouse& House(i32 need, i32 level) {
    houses.push_back(std::make_unique<FakeHouse>());
    houses.back()->need = need;
    houses.back()->level = level;
    return *houses.back();
  }

  simCity city;
  std::vector<std::unique_ptr<FakeGranary>> granaries;
  std::vector<simFoodProducer> producers;
  std::vector<std::unique_ptr<FakeHouse>> houses;
  std::vector<std::unique_ptr<FakeMarket>> markets;
  // With no active keep by default, pending start food is held back until a test raises keeps.
  u32 troops = 0, keeps = 0;
  std::vector<std::string> hints;
};

// Finds an editor command by its exact text and runs it. An unknown text runs nothing and reports
// nothing, so a misspelt name shows only in the checks that follow.
void RunTool(const char* text) {
  for (const simSimulationController::ToolsCommand& command : simSimulationController::kToolsCommands)
    if (std::string(command.text) == text) command.run();
}

// The editor's food cheats: 500 to every granary within its capacity, the
// total the sum of the truncated stocks; with free technology and gold, ten
// rounds of it; with no granary the total is 0.
TEST_F(simCityFoodTest, TheFoodCheatsFillEveryGranaryWithinItsCapacity) {
  // Hides the fixture's city. The commands take no city as argument, and the totals below are read
  // from this one.
  simCity city;
  RunTool("AddFood_500");
  EXPECT_EQ(city.GetFoodTotal(), 0u);
  FakeGranary& small = Granary(100.f, 200.f);
  FakeGranary& large = Granary(0.75f, 5000.f);
  FakeGranary& over = Granary(900.f, 300.f);
  large.operational = false;  // every granary of the list, working or not
  RunTool("AddFood_500");
  EXPECT_FLOAT_EQ(small.stock, 200.f);
  EXPECT_FLOAT_EQ(large.stock, 500.75f);
  // The cheat also cuts an overfull store down to its capacity, from 900 to 300, whereas a harvest
  // leaves such a store as it is.
  EXPECT_FLOAT_EQ(over.stock, 300.f);
  EXPECT_EQ(city.GetFoodTotal(), 200u + 500u + 300u);

  int freeTechnology = 0;
  simToolsServices::Get().enableFreeTechnology.Set(&TestSupport::kServiceOwner, [&] { ++freeTechnology; });
  city.SetGold(0.f);
  RunTool("AddMoneyTechnoFood");
  EXPECT_EQ(freeTechnology, 1);
  EXPECT_FLOAT_EQ(city.GetGold(), simSimulationController::kCheatGold);
  // Ten rounds of 500 on top of 500.75 would give 5500.75, so the capacity of 5000 decides.
  EXPECT_FLOAT_EQ(large.stock, 5000.f);
  EXPECT_EQ(city.GetFoodTotal(), 200u + 5000u + 300u);
}

TEST_F(simCityFoodTest, HarvestsGoToTheNearestGranariesWithRoom) {
  FakeGranary& far = Granary(0.f, 100.f, 20.f);
  FakeGranary& near = Granary(50.f, 100.f, 10.f);
  FakeGranary& over = Granary(150.f, 100.f, 1.f);  // over its capacity: skipped, not drained
  simFoodProducer p;
  // Only whole units are stored: of 120, near takes the 50 it has room for and far gets the other
  // 70. The fraction 0.7 is dropped.
  p.production = 120.7f;
  p.nextProduction = 33.9f;
  // Deliberately not in order of distance, so the result shows that the step sorts by position and
  // not by this list.
  p.granaries = {&far, &over, &near};
  producers.push_back(p);
  city.DistributeFood();
  EXPECT_EQ(near.stock, 100.f);
  EXPECT_EQ(far.stock, 70.f);
  EXPECT_EQ(over.stock, 150.f);
  EXPECT_EQ(simCity::GetExpectedProduction(), 33u);
  // 100 + 70 + 150: the overfull store takes no harvest but its stock counts, and its 100 of
  // capacity counts below.
  EXPECT_EQ(city.GetFoodTotal(), 320u);
  EXPECT_EQ(city.GetGranaryCapacity(), 300u);
}

// The level 3 house eats first although it is second in the list, taking 40 of the 60. The next
// house needs 30 and only 20 are left, so it gets a ratio of 0 and takes nothing: there is no
// partial meal.
TEST_F(simCityFoodTest, GranaryHousesAreFedByLevelUntilOneGoesWithout) {
  FakeGranary& g = Granary(60.f, 1000.f);
  FakeHouse& second = House(30, 2);
  FakeHouse& top = House(40, 3);
  FakeHouse& third = House(30, 2);
  for (FakeHouse* h : {&second, &top, &third}) h->granaries = {&g};
  city.DistributeFood();
  EXPECT_EQ(top.ratio, 1.f);
  EXPECT_EQ(second.ratio, 0.f);
  EXPECT_EQ(third.ratio, 0.f);
  EXPECT_EQ(g.stock, 20.f);
  EXPECT_EQ(city.GetFoodTotal(), 20u);
  EXPECT_EQ(g.forecasts, 1);
}

TEST_F(simCityFoodTest, TroopsEatFromTheFullestAndMarketHousesTakeInListOrder) {
  FakeGranary& a = Granary(100.5f, 1000.f);
  FakeGranary& b = Granary(200.25f, 1000.f);
  troops = 500;
  city.DistributeFood();
  // The stores hold 300.75, but troops eat whole units, 100 and 200, so 300 of the 500 are fed and
  // less than one unit stays in each store.
  EXPECT_EQ(city.GetTroopsFed(), 300);
  EXPECT_LT(a.stock, 1.f);
  EXPECT_LT(b.stock, 1.f);

  a.stock = 10.f, b.stock = 50.f;
  // Without this the troops would eat again in the second step, before the buyer's share could be
  // checked.
  troops = 0;
  FakeHouse& buyer = House(30, 0);
  buyer.market = buyer.marketOperational = true;
  buyer.granaries = {&a, &b};
  markets.push_back(std::make_unique<FakeMarket>());
  city.DistributeFood();
  // The buyer empties the first listed store of its 10 and takes the other 20 from the second, 50
  // - 20 = 30. Starting with the fullest would have left 10 and 20.
  EXPECT_EQ(a.stock, 0.f);
  EXPECT_EQ(b.stock, 30.f);
  EXPECT_EQ(buyer.ratio, 1.f);
  EXPECT_EQ(markets[0]->balanced, 1);
}

TEST_F(simCityFoodTest, WithoutGranariesHousesGoHungryAndTheHintShowsOnce) {
  FakeHouse& buyer = House(10, 0);
  buyer.market = buyer.marketOperational = true;
  FakeHouse& lonely = House(10, 0);
  FakeHouse& empty = House(0, 0);
  empty.units = 0;
  city.DistributeFood();
  EXPECT_EQ(buyer.ratio, 0.f);
  EXPECT_EQ(lonely.ratio, 0.f);
  EXPECT_EQ(empty.ratio, 0.f);
  EXPECT_EQ(city.GetFoodTotal(), 0u);
  // A second hungry month would add the key again if the city did not remember the hint; comparing
  // the whole vector checks both key and count.
  city.DistributeFood();
  EXPECT_EQ(hints, std::vector<std::string>{"TUTO_HOUSE_NEAR_GRANARY"});
}

// With no need and no units, the ratio only reports whether stocked food is in reach: 1 here, but
// 0 for the empty house of the test before, which had no granary.
TEST_F(simCityFoodTest, EmptyHousesSeeFoodWithinReach) {
  FakeGranary& g = Granary(5.f, 100.f);
  FakeHouse& empty = House(0, 0);
  empty.units = 0;
  empty.granaries = {&g};
  city.DistributeFood();
  EXPECT_EQ(empty.ratio, 1.f);
}

TEST_F(simCityFoodTest, StockHintComparesWithoutWrapping) {
  // More eaten than held and expected: the coming stock is negative, which
  // unsigned arithmetic would wrap into a huge one.
  Granary(10.f, 100.f);
  // 10 held less 1000 eaten is -990. Wrapped to 32 unsigned bits that would be 4294966306, far
  // above the capacity of 100, and the hint would show wrongly.
  city.SetMonthlyConsumption(1000);
  city.DistributeFood();
  EXPECT_TRUE(hints.empty());
  // A harvest larger than the stores can hold shows the hint.
  city.SetMonthlyConsumption(0);
  simFoodProducer p;
  p.production = 1.f;
  // 10 held plus 500 expected and nothing eaten is 510, more than the 100 the store can hold.
  p.nextProduction = 500.f;
  producers.push_back(p);
  city.DistributeFood();
  EXPECT_EQ(hints, std::vector<std::string>{"TUTO_STOCK_INSUFFICIENT"});
}

TEST_F(simCityFoodTest, RecountAndStartFood) {
  FakeGranary& g = Granary(40.6f, 100.f);
  g.monthProduction = 5.f;
  g.yearProduction = 60.f;
  FakeGranary& h = Granary(10.f, 100.f);
  h.operational = false;
  city.RecountFood();
  // The second call exposes any adding up, which would give 10 for the month and 120 for the year.
  city.RecountFood();
  // 40.6 and 10 make 50 once the fraction is dropped; the granary that is not operational counts
  // too.
  EXPECT_EQ(city.GetFoodTotal(), 50u);
  // Counted afresh, not added to what the record held.
  EXPECT_EQ(city.GetNextMonthProduction(), 5.f);
  EXPECT_EQ(city.GetYearProduction(), 60.f);

  city.SetPendingStartFood(300);
  city.ApplyStartFood();  // no keep active yet: kept
  EXPECT_EQ(city.GetPendingStartFood(), 300u);
  keeps = 1;
  g.active = false;
  city.ApplyStartFood();
  // The inactive granary is passed over, so all 300 go to the other one. It ends at 310 with a
  // capacity of 100, so start food is not capped, and being out of operation does not exclude it.
  EXPECT_EQ(h.stock, 310.f);
  // The total becomes the 300 handed out, not the 350 that the two stocks would add up to.
  EXPECT_EQ(city.GetFoodTotal(), 300u);
  EXPECT_EQ(city.GetPendingStartFood(), 0u);
}

// The food-bonus links: an emitter raises the receivers whose prototype it
// targets (name case ignored) strictly within their outline radius plus its
// range; a candidate not operational, not a field or with no receiver level
// takes no part.
TEST(simCityFoodBonus, AnEmitterReachesTheFieldsItTargetsStrictlyWithinRange) {
  // Builds a receiver that meets every condition, so each case below can break a single one.
  const auto field = [](const char* name, f32 x, f32 radius) {
    simFoodBonusCandidate c;
    c.field = c.operational = c.receiver = true;
    c.name = name;
    c.centre = kmPnt3<f32>(x, 0.f, 0.f);
    c.outlineRadius = radius;
    return c;
  };
  simFoodBonusCandidate farm;
  farm.operational = true;
  farm.name = "farm";
  // Targets and ranges run in parallel: Wheat has range 1000 and Orchard 200.
  farm.targets = {"Wheat", "Orchard"};
  farm.ranges = {1000, 200};
  std::vector<simFoodBonusCandidate> candidates = {farm, field("wheat", 1499.f, 500.f),  // 1 within 1500
                                                   field("wheat", 1500.f, 500.f),        // exactly at r + range
                                                   field("orchard", 600.f, 500.f),       // 2 within 700
                                                   field("barley", 10.f, 500.f)};        // not targeted
  // Placed at distance 0, like the two after it, so only the cleared flag can keep it from being
  // linked.
  simFoodBonusCandidate idle = field("wheat", 0.f, 500.f);
  idle.operational = false;
  candidates.push_back(idle);
  simFoodBonusCandidate building = field("wheat", 0.f, 500.f);
  building.field = false;
  candidates.push_back(building);
  simFoodBonusCandidate bare = field("wheat", 0.f, 500.f);
  bare.receiver = false;
  candidates.push_back(bare);
  simFoodBonusCandidate second = farm;
  second.targets = {"barley"};
  second.ranges = {0};
  // Differs from the barley field only in z. A distance that ignored height would be 0 and would
  // make a link.
  second.position = kmPnt3<f32>(10.f, 0.f, 600.f);
  candidates.push_back(second);

  const std::vector<simFoodBonusLink> links = simMatchFoodBonus(candidates);
  std::vector<std::pair<u32, u32>> pairs;
  // Links name candidates by their index in the vector, so {0, 3} is the farm and the orchard;
  // their order is compared as well.
  for (const simFoodBonusLink& l : links) pairs.emplace_back(l.emitter, l.receiver);
  // The second emitter reaches the barley field 600 above its centre only
  // through its radius of 500: no link.
  EXPECT_EQ(pairs, (std::vector<std::pair<u32, u32>>{{0, 1}, {0, 3}}));

  // The city hands the candidates to the entity kinds and links what matched.
  simCityServices& services = simCityServices::Get();
  size_t linked = 0;
  services.foodBonusCandidates.Set(&TestSupport::kServiceOwner,
                                   [&](std::vector<simFoodBonusCandidate>& out) { out = candidates; });
  services.linkFoodBonus.Set(
      &TestSupport::kServiceOwner,
      [&](const std::vector<simFoodBonusCandidate>&, const std::vector<simFoodBonusLink>& l) { linked = l.size(); });
  simCity city;
  city.UpdateFoodBonusLinks();
  EXPECT_EQ(linked, 2u);
  // The closures refer to locals of this test and no TearDown removes them, so they are cleared
  // before the locals go.
  services.foodBonusCandidates.Clear();
  services.linkFoodBonus.Clear();
}

}  // namespace
