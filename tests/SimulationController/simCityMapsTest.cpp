// The city's map rebuilds: the rotating scheduler with its recompute flags,
// and the maps built from the entities the services describe.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Core/krINI.h"
#include "Core/krLogChannelManager.h"
#include "FrameworkBase/wdLogChannels.h"
#include "FrameworkBase/wdServiceSlot.h"
#include "GeneralController/genModuleChrono.h"
#include "SimulationController/simCity.h"
#include "SimulationController/simMapManagerModule.h"
#include "SimulationController/simMapServices.h"
#include "SimulationController/simRoadServices.h"
#include "SimulationController/simSimulationController.h"
#include "SimulationController/simTimeModule.h"
#include "TERRAINCONTROLLER/tcHeightMap.h"
#include "TERRAINCONTROLLER/tcTerrainController.h"
#include "TERRAINCONTROLLER/tcTerrainModule.h"
#include "TestSupport.h"

namespace {

using P = kmPnt3<f32>;
typedef std::vector<std::string> Journal;

// A city whose rebuilds write what ran into a journal.
struct JournalCity : simCity {
  Journal journal;
  void RecomputeFaithMap(bool) override { journal.push_back("faith"); }
  void RecomputeLeisureMap(bool) override { journal.push_back("leisure"); }
  void RecomputeWaterMap(bool) override { journal.push_back("water"); }
  void RecomputeHealthMap(bool) override { journal.push_back("health"); }
  void RecomputeDefensiveFireMap(bool) override { journal.push_back("fire"); }
  void RecomputeDefensiveFeelingMap(bool) override { journal.push_back("feeling"); }
  void RecomputeFoodMap(bool) override { journal.push_back("food"); }
};

// Every map of the rebuilds over 40 x 30 cells of 100 units, the clock, and
// services whose entity lists the test fills.
class simCityMapsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    krINI ini;
    ini.LoadFromText(
        krString("[MAP_DEFAULT]\nSizeCell = 100\n[MAP_FAITH]\nID = 0\nSizeCell = 100\n[MAP_LEISURE]\nID = 5\nSizeCell "
                 "= 100\n"
                 "[MAP_FOOD]\nID = 7\nSizeCell = 100\n[MAP_WATER]\nID = 8\nSizeCell = 100\n[MAP_HEALTH]\nID = "
                 "9\nSizeCell = 100\n"
                 "[MAP_DEFENSIVE_FIRE]\nID = 13\nSizeCell = 100\n[MAP_DEFENSIVE_FEELING]\nID = 14\nSizeCell = 100\n"
                 "[MAP_WALL_FEELING]\nID = 11\nSizeCell = 100\n"),
        true);
    manager.LoadMaps(&ini);
    for (const char* name : {"MAP_DEFAULT", "MAP_FAITH", "MAP_LEISURE", "MAP_FOOD", "MAP_WATER", "MAP_HEALTH",
                             "MAP_DEFENSIVE_FIRE", "MAP_DEFENSIVE_FEELING", "MAP_WALL_FEELING"})
      manager.FindByName(name)->ResizeTo(4000.f, 3000.f);
    simMapServices& services = simMapServices::Get();
    services.prototypesReady.Set(&TestSupport::kServiceOwner, [] { return true; });
    services.collect.Set(&TestSupport::kServiceOwner, [this](simMapList list, std::vector<simMapEntity>& out) {
      out.insert(out.end(), lists[list].begin(), lists[list].end());
    });
    services.setEnabled.Set(&TestSupport::kServiceOwner, [this](entBase* entity, bool on) {
      switched.push_back((on ? "on " : "off ") + std::to_string(reinterpret_cast<std::uintptr_t>(entity)));
    });
    simRoadServices::Get().mapHouses.Set(&TestSupport::kServiceOwner, [this](std::vector<simMapHouse>& houses) {
      simMapHouse house;
      house.position = housePosition;
      house.slots = slots;
      houses.push_back(house);
    });
  }
  void TearDown() override {
    wdEmptyServicesOf(&TestSupport::kServiceOwner);
    simRoadServices::Get().mapHouses.Clear();
    simSimulationController::SetCityUpdate(true);
  }
  f32 At(const char* map, f32 x, f32 y) { return manager.FindByName(map)->GetValue(x, y); }
  static simMapEntity Emitter(uintptr_t id, const void* group, P at) {
    simMapEntity e;
    e.entity = reinterpret_cast<entBase*>(id);
    e.group = group;
    e.position = at;
    e.operational = e.live = e.enabled = e.hasTransmitter = true;
    return e;
  }

  genModuleChrono clock{nullptr};
  simMapManagerModule manager{nullptr};
  std::vector<simMapEntity> lists[simMAPLIST_COUNT];
  Journal switched;
  P housePosition{2000.f, 1500.f, 0.f};
  f32 slots[simCity::kImpactSlots] = {};
};

TEST_F(simCityMapsTest, SchedulerRunsOneStepPerHalfSecondInItsCycleOfEleven) {
  JournalCity city;
  clock.SetGameTime(100);
  // The first pass runs at once, whatever the time and the counter.
  const u32 start = simCity::GetMapStep();
  city.RunMapScheduler();
  EXPECT_EQ(simCity::GetMapStep(), start + 1);
  city.RunMapScheduler();  // too soon: nothing
  EXPECT_EQ(simCity::GetMapStep(), start + 1);
  // Walk to the start of the next cycle, half a second apart.
  i64 now = 100;
  while (simCity::GetMapStep() % 11 != 0) {
    now += simCity::kMapPassInterval;
    clock.SetGameTime(now);
    city.RunMapScheduler();
  }
  city.journal.clear();
  city.SetRecomputeFlag(13);
  for (int i = 0; i < 11; ++i) {
    now += simCity::kMapPassInterval;
    clock.SetGameTime(now);
    city.RunMapScheduler();
    city.RunMapScheduler();
  }
  // Faith, leisure, water and health every cycle; fire only once asked for.
  EXPECT_EQ(city.journal, (Journal{"faith", "leisure", "water", "health", "fire"}));
  EXPECT_FALSE(city.IsRecomputeFlagSet(13));
  EXPECT_TRUE(city.IsRecomputeFlagSet(20));

  // "City Update" off: no rebuild by the scheduler, but one on demand.
  city.journal.clear();
  simSimulationController::SetCityUpdate(false);
  for (int i = 0; i < 11; ++i) {
    now += simCity::kMapPassInterval;
    clock.SetGameTime(now);
    city.RunMapScheduler();
  }
  EXPECT_TRUE(city.journal.empty());
  for (u32 kind : {0u, 5u, 7u, 8u, 9u, 13u, 14u, 2u}) city.RecomputeMapOfKind(kind);
  EXPECT_EQ(city.journal, (Journal{"faith", "leisure", "food", "water", "health", "fire", "feeling"}));
}

TEST_F(simCityMapsTest, DefensiveFeelingRequestIsAnsweredOnceByTheDayStep) {
  JournalCity city;
  city.SetRecomputeFlag(simCity::kDefenseRecomputeFlag);
  simTimeModule::RunDayStep(city, 3);
  simTimeModule::RunDayStep(city, 3);
  EXPECT_EQ(city.journal, (Journal{"feeling"}));
  EXPECT_FALSE(city.IsRecomputeFlagSet(simCity::kDefenseRecomputeFlag));
}

TEST_F(simCityMapsTest, FaithOfOnePrototypeIsCappedAndANegativeOneLowers) {
  simCity city;
  const int chapel = 0, gallows = 0;
  simMapEntity a = Emitter(1, &chapel, P(1000, 1500, 0));
  a.faith = {0.4f, 300.f, 300.f};
  simMapEntity b = a;
  b.entity = reinterpret_cast<entBase*>(2);
  b.position = P(1100, 1500, 0);
  simMapEntity idle = a;
  idle.entity = reinterpret_cast<entBase*>(3);
  idle.position = P(1000, 500, 0);
  idle.operational = false;
  simMapEntity low = Emitter(4, &gallows, P(3000, 1500, 0));
  low.faith = {-0.5f, 200.f, 200.f};
  lists[simMAPLIST_FAITH] = {a, b, idle, low};
  city.RecomputeFaithMap(false);
  // Two overlapping chapels of one prototype: no more than one chapel's impact.
  EXPECT_NEAR(At("MAP_FAITH", 1050, 1500), 0.4f, 0.001f);
  EXPECT_NEAR(At("MAP_FAITH", 1000, 500), 0.f, 0.001f);
  EXPECT_NEAR(At("MAP_FAITH", 3000, 1500), -0.5f, 0.001f);
  // A worker short: half the weight, within the same cap.
  lists[simMAPLIST_FAITH][0].staffing = lists[simMAPLIST_FAITH][1].staffing = 0.5f;
  lists[simMAPLIST_FAITH].resize(2);
  city.RecomputeFaithMap(false);
  EXPECT_NEAR(At("MAP_FAITH", 1050, 1500), 0.4f, 0.001f);
  EXPECT_NEAR(At("MAP_FAITH", 3000, 1500), 0.f, 0.001f);
  lists[simMAPLIST_FAITH].resize(1);
  city.RecomputeFaithMap(false);
  EXPECT_NEAR(At("MAP_FAITH", 1000, 1500), 0.2f, 0.001f);
}

TEST_F(simCityMapsTest, LeisureCatastropheSwitchesOffAndItsEndSwitchesBackOn) {
  simCity city;
  const int feast = 0;
  simMapEntity show = Emitter(7, &feast, P(1000, 1000, 0));
  show.leisure = {0.5f, 100.f, 500.f};
  show.leisureCatastrophe = 0.6f;
  simMapEntity closed = show;
  closed.entity = reinterpret_cast<entBase*>(8);
  closed.operational = false;
  lists[simMAPLIST_LEISURE] = {show, closed};
  city.RecomputeLeisureMap(false);
  EXPECT_EQ(switched, (Journal{"off 7"}));
  // While the catastrophe lasts, nothing more; its end gives the building
  // back (left off it would erode for good), but not one closed by the player.
  lists[simMAPLIST_LEISURE][0].operational = false;
  city.RecomputeLeisureMap(false);
  EXPECT_EQ(switched, (Journal{"off 7"}));
  for (simMapEntity& e : lists[simMAPLIST_LEISURE]) e.leisureCatastrophe = 0.f;
  city.RecomputeLeisureMap(false);
  city.RecomputeLeisureMap(false);
  EXPECT_EQ(switched, (Journal{"off 7", "on 7"}));
}

TEST_F(simCityMapsTest, DefencesFireAndFeelingWithTheirGarrisons) {
  simCity city;
  simMapEntity tower = Emitter(9, nullptr, P(2000, 1500, 0));
  tower.fire = {0.6f, 200.f, 400.f};
  tower.fireHeight = 900.f;
  simMapEntity ruin = tower;
  ruin.position = P(500, 500, 0);
  ruin.operational = false;
  lists[simMAPLIST_TOWERS] = {tower, ruin};
  city.RecomputeDefensiveFireMap(false);
  EXPECT_NEAR(At("MAP_DEFENSIVE_FIRE", 2000, 1500), 0.6f, 0.001f);
  EXPECT_EQ(At("MAP_DEFENSIVE_FIRE", 500, 500), 0.f);

  // A wall garrison of 4 units at 0.05 each adds 0.2 around the wall.
  simMapEntity wall = Emitter(10, nullptr, P(1000, 1000, 0));
  wall.safety = {0.f, 300.f, 300.f};
  wall.safetyWithTroops = 0.05f;
  wall.hasTroops = true;
  wall.troopUnits = 4;
  simMapEntity empty = wall;
  empty.position = P(3000, 1000, 0);
  empty.hasTroops = false;
  lists[simMAPLIST_AGGREGATE] = {wall, empty};
  manager.FindByName("MAP_WALL_FEELING")->Fill(0.1f);
  city.RecomputeDefensiveFeelingMap(false);
  EXPECT_NEAR(At("MAP_DEFENSIVE_FEELING", 1000, 1000), 0.3f, 0.001f);
  EXPECT_NEAR(At("MAP_DEFENSIVE_FEELING", 3000, 1000), 0.1f, 0.001f);
}

// The editor's slope command: heights changed behind the terrain's back get
// their slopes, then the defensive feeling is rebuilt; without a terrain or
// a city the steps that lack their owner are skipped.
TEST_F(simCityMapsTest, SlopeAndDefenseCommandRebuildsSlopesThenTheFeeling) {
  const auto run = [] {
    for (const simSimulationController::ToolsCommand& command : simSimulationController::kToolsCommands)
      if (std::string(command.text) == simTimeModule::kSlopeAndDefenseCommand) command.run();
  };
  run();  // nothing to refresh: no crash
  TestSupport::LogCapture quiet{{krLOG_FAILED, wdLOG_EDITOR_WARNING}};
  tcTerrainController terrain;
  terrain.m_vIgnite("");
  terrain.ResetTerrainSize(64);
  terrain.m_bPostIgnite();
  tcHeightMap& heights = *terrain.GetTerrainModule()->GetHeightMap();
  for (u32 j = 20; j < 40; ++j)
    for (u32 i = 20; i < 40; ++i) heights.SetRaw(i, j, static_cast<u16>(0x2000 + i * 900));
  EXPECT_EQ(heights.Slope().At(30, 30), 0.f) << "raw heights leave the slopes as they were";
  JournalCity city;
  run();
  EXPECT_GT(heights.Slope().At(30, 30), 0.f);
  EXPECT_EQ(heights.Slope().At(5, 5), 0.f);
  EXPECT_TRUE(city.IsRecomputeFlagSet(simCity::kWallFeelingFlag));
  EXPECT_EQ(city.journal, Journal{"feeling"});
}

TEST_F(simCityMapsTest, WaterFromBuildingsWeakenedByDrought) {
  simCity city;
  simMapEntity well = Emitter(11, nullptr, P(2000, 1500, 0));
  well.water = {0.8f, 500.f, 1000.f};
  simMapEntity site = well;
  site.position = P(500, 500, 0);
  site.constructing = true;
  lists[simMAPLIST_BUILDINGS] = {well, site};
  city.RecomputeWaterMap(true);
  EXPECT_NEAR(At("MAP_WATER", 2000, 1500), 0.8f, 0.001f);
  EXPECT_NEAR(At("MAP_WATER", 2000, 2200), 0.8f * 0.6f, 0.05f);
  EXPECT_EQ(At("MAP_WATER", 500, 500), 0.f);
  EXPECT_NEAR(slots[8], 0.8f, 0.001f);
  // A drought of strength 0.5 halves the reach.
  simCatastrophe& drought = city.GetVariables()->m_catas[simCATA_WATER];
  drought.m_bActive = true;
  drought.m_strength = 0.5f;
  manager.FindByName("MAP_WATER")->Fill(0.f);
  city.RecomputeWaterMap(false);
  EXPECT_NEAR(At("MAP_WATER", 2000, 1700), 0.8f, 0.001f);
  EXPECT_EQ(At("MAP_WATER", 2000, 2200), 0.f);
}

}  // namespace
