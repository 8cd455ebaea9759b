// Buildings on the road graph: a road laid near unconnected buildings
// connects them, and the houses' road connections carry what the maps
// propagate along the roads into the houses.
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "EntityController/entBuilding.h"
#include "EntityController/entClassRegistry.h"
#include "EntityController/entMapServices.h"
#include "EntityController/entRoadServices.h"
#include "EntityController/entStanding.h"
#include "EntityTestSupport.h"
#include "SimulationController/simModuleRoadGraph.h"
#include "SimulationController/simRawSimulationMap.h"
#include "SimulationController/simRoadServices.h"

namespace {

using EntityTest::Prototypes;
using EntityTest::World;

// The slot of a house that only the road values of a map write.
constexpr i32 kRoadOnlySlot = 5;

class entRoadServicesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    m_prototypes.Add("Mill", entCLASS_BUILDING, 100.f).footprintDepth = 0.f;
    m_prototypes.Add("House", entCLASS_STANDING, 100.f).footprintDepth = 0.f;
    entFillRoadServices();
    entFillMapServices();
  }
  void TearDown() override {
    entClearMapServices();
    entClearRoadServices();
  }

  template <class T = entBuilding>
  T& Place(const char* prototype, f32 x, f32 y, u32 classId = entCLASS_BUILDING) {
    auto* entity = static_cast<T*>(entCreateEntity(classId));
    entity->SetPrototype(entFindPrototype(prototype), true);
    entity->EnsureSceneNode();
    kmMatrix4 m;
    m[12] = x, m[13] = y;
    entity->SetLocalMatrix(m);
    m_world.Manager().AddEntity(entity);
    entity->ConnectToNearestRoad();
    return *entity;
  }
  entStanding& House(f32 x, f32 y) {
    auto& house = Place<entStanding>("House", x, y, entCLASS_STANDING);
    house.SetUnits(4);
    return house;
  }
  void LayRoad(f32 y) { m_roads.AddRoad(kmPnt3<f32>(0.f, y, 0.f), kmPnt3<f32>(20000.f, y, 0.f), 0, nullptr); }

  Prototypes m_prototypes;
  World m_world;
  simModuleRoadGraph m_roads;
};

TEST_F(entRoadServicesTest, ARoadLaidNearUnconnectedBuildingsConnectsThem) {
  entBuilding& near = Place("Mill", 5000.f, 1000.f);
  entBuilding& far = Place("Mill", 5000.f, 3000.f);
  ASSERT_EQ(near.GetRoadLink().state, entRoadLink::kNone);
  LayRoad(0.f);  // several pieces: each is offered to the unconnected buildings
  ASSERT_GT(m_roads.GetLinks().size(), 1u);
  EXPECT_EQ(near.GetRoadLink().state, entRoadLink::kBeside);
  EXPECT_FLOAT_EQ(near.GetRoadLink().point.x, 5000.f);
  EXPECT_FLOAT_EQ(near.GetRoadLink().point.y, 0.f);
  EXPECT_EQ(far.GetRoadLink().state, entRoadLink::kNone);  // 3000 away: beyond 1500
  simRoadLink* first = near.GetRoadLink().link;

  // A second road: the connected building keeps its link, the other takes it.
  LayRoad(2000.f);
  EXPECT_EQ(near.GetRoadLink().link, first);
  EXPECT_EQ(far.GetRoadLink().state, entRoadLink::kBeside);
  EXPECT_FLOAT_EQ(far.GetRoadLink().point.y, 2000.f);
  // An owned road (a square's, a bridge's) connects nobody.
  entBuilding& late = Place("Mill", 9000.f, 7000.f);
  m_roads.AddRoad(kmPnt3<f32>(0.f, 7500.f, 0.f), kmPnt3<f32>(20000.f, 7500.f, 0.f), 0, &near);
  EXPECT_EQ(late.GetRoadLink().state, entRoadLink::kNone);
}

TEST_F(entRoadServicesTest, HousesReceiveWhatTheMapsCarryAlongTheRoads) {
  LayRoad(0.f);
  entBuilding& emitter = Place("Mill", 1000.f, 100.f);
  entStanding& near = House(3000.f, 100.f);
  entStanding& far = House(8000.f, 100.f);
  entStanding& off = House(8000.f, 9000.f);  // no road within reach
  ASSERT_TRUE(near.GetRoadLink().IsLinked());
  ASSERT_FALSE(off.GetRoadLink().IsLinked());

  const simMapEntity described = entDescribeForMaps(emitter);
  ASSERT_NE(described.road, nullptr);
  simRawSimulationMap map;
  map.Init(100.f, 0xFF00FF00u, 0xFFFF0000u);
  map.ResizeTo(20000.f, 20000.f);
  m_roads.SetAllPointValues(0.f);
  ASSERT_TRUE(map.RaiseAlongRoads(*described.road, 0.8f, 1000.f, 10000.f));
  map.ApplyToHouses(kRoadOnlySlot, 0.f, 1.f);
  const f32 nearValue = near.GetReceivedValues()[kRoadOnlySlot];
  const f32 farValue = far.GetReceivedValues()[kRoadOnlySlot];
  EXPECT_GT(nearValue, farValue);
  EXPECT_GT(farValue, 0.f);
  EXPECT_EQ(off.GetReceivedValues()[kRoadOnlySlot], 0.f);

  // The road graph sees the operational houses and their levels.
  std::vector<simRoadHouse> houses;
  simRoadServices::Get().houses(houses);
  EXPECT_EQ(houses.size(), 3u);
}

// The path grids see each building's footprint grown by half a cell; a
// building without hit points is not there.
TEST_F(entRoadServicesTest, BuildingFootprintsReachThePathGrids) {
  // The stored box is the entity's own business: reached through a member
  // pointer, on the real building, without pretending it is another class.
  struct Box : entBuilding {
    static void Set(entBuilding& building, f32 width, f32 depth) {
      const f32 box[6] = {-width * 0.5f, -depth * 0.5f, 0.f, width * 0.5f, depth * 0.5f, 100.f};
      (building.*(&Box::SetStoredBox))(box);
    }
  };
  auto& standing = Place("Mill", 4000.f, 4000.f);
  Box::Set(standing, 1200.f, 800.f);
  auto& ruined = Place("Mill", 8000.f, 4000.f);
  Box::Set(ruined, 1200.f, 800.f);
  ruined.SetHitPoints(0.f);
  std::vector<simGridQuad> quads;
  simRoadServices::Get().buildingFootprints(quads);
  ASSERT_EQ(quads.size(), 1u);
  f32 xMin = 1e9f, xMax = -1e9f, yMin = 1e9f, yMax = -1e9f;
  for (const kmPnt3<f32>& c : quads[0].corners) {
    xMin = std::min(xMin, c.x), xMax = std::max(xMax, c.x);
    yMin = std::min(yMin, c.y), yMax = std::max(yMax, c.y);
  }
  EXPECT_FLOAT_EQ(xMin, 4000.f - 600.f - 200.f);
  EXPECT_FLOAT_EQ(xMax, 4000.f + 600.f + 200.f);
  EXPECT_FLOAT_EQ(yMin, 4000.f - 400.f - 200.f);
  EXPECT_FLOAT_EQ(yMax, 4000.f + 400.f + 200.f);
}

}  // namespace
