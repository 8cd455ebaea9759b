// The city's population rules over houses of the test's own: settling the
// homeless, their growth cap, one level-up a day, the statistics, the city
// level and the history's census and falling population.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "FrameworkBase/wdServiceSlot.h"
#include "GeneralController/genModuleChrono.h"
#include "SimulationController/simCity.h"
#include "SimulationController/simCityServices.h"
#include "SimulationController/simHistoric.h"
#include "SimulationController/simTestHouse.h"
#include "SimulationController/simTimeModule.h"
#include "TestSupport.h"
#include "Win32/plCrt.h"

namespace {

using simTest::FakeHouse;

class simPopulationTest : public ::testing::Test {
 protected:
  void SetUp() override {
    plCrt::Srand(7);
    simCityServices::Get().houses.Set(&TestSupport::kServiceOwner, [this](std::vector<simCityHouse*>& out) {
      for (auto& house : m_houses) out.push_back(house.get());
    });
  }
  void TearDown() override { wdEmptyServicesOf(&TestSupport::kServiceOwner); }
  FakeHouse& Add(i32 units, i32 room = 0) {
    m_houses.push_back(std::make_unique<FakeHouse>());
    m_houses.back()->units = units;
    m_houses.back()->room = room;
    return *m_houses.back();
  }

  genModuleChrono m_clock{nullptr};
  std::vector<std::unique_ptr<FakeHouse>> m_houses;
};

TEST_F(simPopulationTest, SettlingFollowsTheCitySize) {
  struct Case {
    i32 residents;
    u32 homeless;
    i32 room;
    i32 settled;
    u32 homelessAfter;
  };
  // A small city settles at most NbMigrantEachTurn and never more than the
  // homeless; a large one tries residents / 100 times and newcomers keep
  // coming after the homeless are gone.
  for (const Case& c :
       {Case{200, 3, 50, 3, 0}, Case{200, 9, 50, 5, 4}, Case{200, 3, 1, 1, 2}, Case{1000, 1, 50, 10, 0}}) {
    SCOPED_TRACE(c.residents);
    m_houses.clear();
    simCity city;
    city.GetParams()->NbMigrantEachTurn = 5;
    Add(c.residents / 2, c.room / 2);
    Add(c.residents - c.residents / 2, c.room - c.room / 2);
    city.CountResidents();
    city.SetHomeless(c.homeless);
    city.SettleHomeless();
    EXPECT_EQ(static_cast<i32>(city.GetResidents()), c.residents + c.settled);
    EXPECT_EQ(city.GetHomeless(), c.homelessAfter);
  }
}

TEST_F(simPopulationTest, HomelessGrowOnTheirDelayAndShrinkOneACallAboveTheCap) {
  simCity city;
  simCityParams& p = *city.GetParams();
  p.GrowthHomeLess = 2, p.DelayOfHomeLessGrowth = 1000, p.PercentHomeLessMax = 0.01f;
  Add(100);
  city.CountResidents();
  city.SetHomeless(5);
  m_clock.SetGameTime(0);
  city.GrowHomeless();  // the growth time 0 is not strictly passed
  EXPECT_EQ(city.GetHomeless(), 4u);
  m_clock.SetGameTime(1);
  city.GrowHomeless();
  EXPECT_EQ(city.GetHomeless(), 5u);  // + 2, then one above the cap of 1 leaves
  EXPECT_EQ(city.GetNextHomelessGrowth(), 1001);
}

TEST_F(simPopulationTest, OneHouseRisesADayAndTheCityLevelCountsLevelsUpToEight) {
  simCity city;
  FakeHouse& closed = Add(1);
  closed.operational = false, closed.canRise = true;
  FakeHouse& first = Add(1);
  FakeHouse& second = Add(1);
  first.canRise = second.canRise = true;
  city.LevelUpOneHouse();
  EXPECT_EQ(closed.level, 0);
  EXPECT_EQ(first.level, 1);
  EXPECT_EQ(second.level, 0);

  m_houses.clear();
  Add(1).level = 9;
  city.UpdateCityLevel();
  EXPECT_EQ(city.GetCityLevel(), 0);
  // Percentile 20 of five houses: more than one house of level 3 or more
  // gives level 4.
  m_houses.clear();
  for (i32 level : {3, 3, 0, 0, 0}) Add(1).level = level;
  city.GetVariables()->m_cityLevelPercentile = 20;
  city.UpdateCityLevel();
  EXPECT_EQ(city.GetCityLevel(), 4);
  EXPECT_EQ(city.GetCityLevelNameKey(), "CITY_NAME_LEVEL_4");
  m_houses[1]->level = 0;
  city.UpdateCityLevel();
  EXPECT_EQ(city.GetCityLevel(), 1);
}

TEST_F(simPopulationTest, StatisticsOverTheOperationalHouses) {
  simCity city;
  FakeHouse& a = Add(1);
  a.values[0] = 0.5f, a.values[9] = 0.2f, a.values[5] = 0.1f, a.standing = 50;
  FakeHouse& b = Add(1);
  b.values[0] = 0.3f, b.values[9] = 0.4f, b.values[5] = 0.f, b.standing = 25;
  Add(1).operational = false;
  city.ComputeHouseStatistics();
  // The minimums start at 10, as the panels have always read them.
  const i32 expected[9] = {40, 30, 5, 50, 40, 10, 10, 10, 0};
  for (u32 i = 0; i < 9; ++i) EXPECT_EQ(city.GetHouseStatistic(i), expected[i]) << i;
  EXPECT_FLOAT_EQ(city.GetAverageStanding(), 37.f);
  m_houses.clear();
  city.ComputeHouseStatistics();
  EXPECT_EQ(city.GetHouseStatistic(6), 0);
  EXPECT_FLOAT_EQ(city.GetAverageStanding(), 0.f);
}

// The housed population leaves out the residents of houses not at work;
// negative units count as none.
TEST_F(simPopulationTest, HousedPopulationCountsTheHousesAtWork) {
  simCity city;
  city.GetParams()->FactorPopulation = 10;
  EXPECT_EQ(city.CountHousedPopulation(), 0u);
  Add(3);
  Add(2).housed = false;
  Add(-4);
  EXPECT_EQ(city.CountHousedPopulation(), 30u);
  EXPECT_EQ(city.GetTotalPopulation(), 50u);
}

TEST_F(simPopulationTest, TheHistoryCountsHousesAndSeesThePopulationFall) {
  simCity city;
  city.GetParams()->FactorPopulation = 10;
  simTimeModule calendar(nullptr);
  simHistoric history(nullptr);
  FakeHouse& low = Add(3);
  low.income = 4;
  FakeHouse& high = Add(2);
  high.level = 7, high.income = 9;
  history.TakeCensus();
  EXPECT_EQ(history.GetCensus(simHistoric::kLowPopulation), 30);
  EXPECT_EQ(history.GetCensus(simHistoric::kLowTaxes), 4);
  EXPECT_EQ(history.GetCensus(simHistoric::kHighPopulation), 20);
  EXPECT_EQ(history.GetCensusTaxes(), 13);

  simTimeModule::Date date;
  for (i32 units : {9, 8, 7, 6}) {
    low.units = units;
    city.CountResidents();
    ++date.month;
    calendar.SetDate(date);
    history.SampleMonth();
    if (units == 7) {
      EXPECT_FALSE(history.IsPopulationFalling());
    }
  }
  EXPECT_TRUE(history.IsPopulationFalling());
  EXPECT_FLOAT_EQ(history.GetSample(simHistoric::kTotalPopulation, 3), 80.f);
}

// The player's soldiers count with the people the city shows and in their
// own series, and their gold upkeep joins the month's cost estimate.
TEST_F(simPopulationTest, ThePlayersSoldiersJoinThePopulationAndTheCostEstimate) {
  simCity city;
  city.GetParams()->FactorPopulation = 10;
  simTimeModule calendar(nullptr);
  simHistoric history(nullptr);
  Add(3).jobs = 2;
  Add(4).jobs = 1;
  city.CountResidents();
  EXPECT_EQ(city.GetDisplayedPopulation(), 70u) << "no troops: the residents alone";
  EXPECT_EQ(city.CountWorkers(), 30u) << "the jobs the residents hold, in people";
  simCityServices& services = simCityServices::Get();
  services.playerTroopUnits.Set(&TestSupport::kServiceOwner, [] { return 5u; });
  services.troopGoldUpkeep.Set(&TestSupport::kServiceOwner, [] { return 12.5f; });
  EXPECT_EQ(city.GetDisplayedPopulation(), 120u);
  simTimeModule::Date date;
  ++date.month;
  calendar.SetDate(date);
  history.SampleMonth();
  EXPECT_FLOAT_EQ(history.GetSample(simHistoric::kSoldiers, 0), 50.f);
  EXPECT_FLOAT_EQ(history.GetSample(simHistoric::kDisplayedPopulation, 0), 120.f);
  history.EstimateMonthlyCost();
  EXPECT_EQ(history.GetCostEstimate(), 12);
  services.playerTroopUnits.Clear();
  services.troopGoldUpkeep.Clear();
}

}  // namespace
