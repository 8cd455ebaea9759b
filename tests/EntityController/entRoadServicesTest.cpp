// Buildings on the road graph: a road laid near unconnected buildings
// connects them, and the houses' road connections carry what the maps
// propagate along the roads into the houses.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <utility>
#include <vector>

#include "Core/krINI.h"
#include "EntityController/entBridge.h"
#include "EntityController/entBuilding.h"
#include "EntityController/entClassRegistry.h"
#include "EntityController/entDungeon.h"
#include "EntityController/entField.h"
#include "EntityController/entFoodServices.h"
#include "EntityController/entMapServices.h"
#include "EntityController/entRoadServices.h"
#include "EntityController/entSquare.h"
#include "EntityController/entStanding.h"
#include "EntityTestSupport.h"
#include "FrameworkBase/wdServiceSlot.h"
#include "PrototypeController/simTransmitter.h"
#include "SimulationController/simCity.h"
#include "SimulationController/simCityFunc.h"
#include "SimulationController/simCityServices.h"
#include "SimulationController/simMapManagerModule.h"
#include "SimulationController/simModuleRoadGraph.h"
#include "SimulationController/simRawSimulationMap.h"
#include "SimulationController/simRoadServices.h"
#include "SimulationController/simTimeModule.h"
#include "TestSupport.h"

namespace {

using EntityTest::Prototypes;

// The stored box is the entity's own business: reached through a member
// pointer, on the real entity, without pretending it is another class.
struct Box : entBase {
  static void Set(entBase& entity, f32 width, f32 depth) {
    const f32 box[6] = {-width * 0.5f, -depth * 0.5f, 0.f, width * 0.5f, depth * 0.5f, 100.f};
    (entity.*(&Box::SetStoredBox))(box);
  }
};

// The corners' bounds: x min, x max, y min, y max.
std::array<f32, 4> Bounds(const simGridQuad& quad) {
  std::array<f32, 4> b{1e9f, -1e9f, 1e9f, -1e9f};
  for (const kmPnt3<f32>& c : quad.corners) {
    b[0] = std::min(b[0], c.x), b[1] = std::max(b[1], c.x);
    b[2] = std::min(b[2], c.y), b[3] = std::max(b[3], c.y);
  }
  return b;
}
using EntityTest::World;

// The slot of a house that only the road values of a map write.
constexpr i32 kRoadOnlySlot = 5;

class entRoadServicesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    m_prototypes.Add("Mill", entCLASS_BUILDING, 100.f).footprintDepth = 0.f;
    m_prototypes.Add("House", entCLASS_STANDING, 100.f).footprintDepth = 0.f;
    entFillRoadServices(&TestSupport::kServiceOwner);
    entFillMapServices(&TestSupport::kServiceOwner);
  }
  void TearDown() override { wdEmptyServicesOf(&TestSupport::kServiceOwner); }

  // An entity of the prototype at (x, y), not connected to any road.
  template <class T>
  T& Put(const char* prototype, f32 x, f32 y, u32 classId) {
    auto* entity = static_cast<T*>(entCreateEntity(classId));
    entity->SetPrototype(entFindPrototype(prototype), true);
    entity->EnsureSceneNode();
    kmMatrix4 m;
    m[12] = x, m[13] = y;
    entity->SetLocalMatrix(m);
    m_world.Manager().AddEntity(entity);
    return *entity;
  }
  template <class T = entBuilding>
  T& Place(const char* prototype, f32 x, f32 y, u32 classId = entCLASS_BUILDING) {
    T& entity = Put<T>(prototype, x, y, classId);
    entity.ConnectToNearestRoad();
    return entity;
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
  // Fields connect after the buildings, within 2000 of their door.
  m_prototypes.Add("Wheat", entCLASS_FIELD, 100.f);
  auto& field = Put<entField>("Wheat", 0.f, 0.f, entCLASS_FIELD);
  kmPolygonContour outline;
  for (const auto& [x, y] : {std::pair{14000.f, 4000.f}, {16000.f, 4000.f}, {16000.f, 5000.f}, {14000.f, 5000.f}})
    outline.push_back(kmPnt2<float>(x, y));
  field.SetPolygon(outline);
  field.SetDoorPoint(kmPnt3<f32>(15000.f, 4500.f, 0.f));
  m_roads.AddRoad(kmPnt3<f32>(13000.f, 5500.f, 0.f), kmPnt3<f32>(17000.f, 5500.f, 0.f), 0, nullptr);
  EXPECT_EQ(field.GetRoadLink().state, entRoadLink::kBeside);
  EXPECT_FLOAT_EQ(field.GetRoadLink().point.x, 15000.f);
  EXPECT_FLOAT_EQ(field.GetRoadLink().point.y, 5500.f);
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
  // An emitter's discs lie round the building, not round its road point.
  EXPECT_NE(emitter.GetRoadLink().point.y, 100.f);
  EXPECT_FLOAT_EQ(described.position.x, 1000.f);
  EXPECT_FLOAT_EQ(described.position.y, 100.f);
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
  auto& standing = Place("Mill", 4000.f, 4000.f);
  Box::Set(standing, 1200.f, 800.f);
  auto& ruined = Place("Mill", 8000.f, 4000.f);
  Box::Set(ruined, 1200.f, 800.f);
  ruined.SetHitPoints(0.f);
  std::vector<simGridQuad> quads;
  simRoadServices::Get().buildingFootprints(quads);
  ASSERT_EQ(quads.size(), 1u);
  EXPECT_EQ(Bounds(quads[0]), (std::array<f32, 4>{3200.f, 4800.f, 3400.f, 4600.f}));
}

// Walls and towers reach the grids with their obstacle value (none without
// one), gates always, each grown by its margin; towers with their reach,
// shooting and active flag; standing fields with their outline; a standing
// tower bridge closes the water to ships.
TEST_F(entRoadServicesTest, DefencesFieldsAndBarriersReachThePathGrids) {
  krINI ini;
  ini.LoadFromText(krString("[SIM]\nDefensiveObstacleImpact = 200.7\nDefensiveFireRangeMax = 1200\n"
                            "EfficacityShoot = 40\n"),
                   false);
  simTransmitter defence;
  defence.ReadIni(ini);
  m_prototypes.Add("Rampart", entCLASS_WALL, 100.f).transmitter = &defence;
  m_prototypes.Add("Fence", entCLASS_WALL, 100.f);
  m_prototypes.Add("Keep_Tower", entCLASS_TOWER, 100.f).transmitter = &defence;
  m_prototypes.Add("Gate", entCLASS_DOOR, 100.f);
  m_prototypes.Add("Stone_Bridge2_tower", entCLASS_BRIDGE, 100.f);
  m_prototypes.Add("Wood_Bridge", entCLASS_BRIDGE, 100.f);
  const auto place = [this](const char* prototype, u32 classId, f32 x, f32 y) -> entBase& {
    entBase& entity = Put<entBase>(prototype, x, y, classId);
    Box::Set(entity, 1000.f, 400.f);
    return entity;
  };
  place("Rampart", entCLASS_WALL, 1000.f, 1000.f);
  place("Rampart", entCLASS_WALL, 9000.f, 1000.f).SetHitPoints(0.f);  // a ruin is no obstacle
  place("Fence", entCLASS_WALL, 5000.f, 1000.f);                      // no obstacle value
  place("Keep_Tower", entCLASS_TOWER, 1000.f, 5000.f).SetActive(false);
  place("Gate", entCLASS_DOOR, 5000.f, 5000.f);

  std::vector<simGridQuad> walls, towers, gates;
  simRoadServices::Get().defences(walls, towers, gates);
  ASSERT_EQ(walls.size(), 1u);
  EXPECT_EQ(walls[0].value, 200);
  EXPECT_EQ(Bounds(walls[0]), (std::array<f32, 4>{300.f, 1700.f, 600.f, 1400.f}));
  ASSERT_EQ(towers.size(), 1u);
  EXPECT_EQ(towers[0].value, 200);
  EXPECT_EQ(Bounds(towers[0]), (std::array<f32, 4>{100.f, 1900.f, 4400.f, 5600.f}));
  ASSERT_EQ(gates.size(), 1u);
  EXPECT_EQ(gates[0].value, 0);

  std::vector<simGridTower> danger;
  simRoadServices::Get().towers(danger);
  ASSERT_EQ(danger.size(), 1u);
  EXPECT_FLOAT_EQ(danger[0].position.x, 1000.f);
  EXPECT_FLOAT_EQ(danger[0].rangeMax, 1200.f);
  EXPECT_FLOAT_EQ(danger[0].efficacity, 40.f);
  EXPECT_EQ(danger[0].active, 0);

  m_prototypes.Add("Corn_Field", entCLASS_FIELD, 100.f);
  auto& field = Put<entField>("Corn_Field", 0.f, 0.f, entCLASS_FIELD);
  kmPolygonContour outline;
  for (const auto& [x, y] : {std::pair{0.f, 0.f}, {3000.f, 0.f}, {3000.f, 2000.f}, {0.f, 2000.f}})
    outline.push_back(kmPnt2<float>(x, y));
  field.SetPolygon(outline);
  auto& fallow = Put<entField>("Corn_Field", 0.f, 0.f, entCLASS_FIELD);
  fallow.SetPolygon(outline);
  fallow.SetHitPoints(0.f);
  std::vector<std::vector<kmPnt3<f32>>> polygons;
  simRoadServices::Get().fieldPolygons(polygons);
  ASSERT_EQ(polygons.size(), 1u);
  ASSERT_EQ(polygons[0].size(), 4u);
  EXPECT_FLOAT_EQ(polygons[0][2].x, 3000.f);
  EXPECT_FLOAT_EQ(polygons[0][2].y, 2000.f);

  const f32 span[6] = {100.f, 200.f, 0.f, 100.f, 2200.f, 0.f};
  Put<entBridge>("Stone_Bridge2_tower", 0.f, 0.f, entCLASS_BRIDGE).SetSegment(span);
  Put<entBridge>("Wood_Bridge", 0.f, 0.f, entCLASS_BRIDGE).SetSegment(span);  // ships pass under it
  std::vector<std::pair<kmPnt3<f32>, kmPnt3<f32>>> barriers;
  simRoadServices::Get().shipBarriers(barriers);
  ASSERT_EQ(barriers.size(), 1u);
  EXPECT_FLOAT_EQ(barriers[0].first.y, 200.f);
  EXPECT_FLOAT_EQ(barriers[0].second.y, 2200.f);
  // The same lines close the ground to the city's security flood.
  const char food = 0;
  entFillFoodServices(simCityServices::Get(), &food);
  simCityGridWorld grid;
  simCityServices::Get().gridWorld(grid);
  wdEmptyServicesOf(&food);
  ASSERT_EQ(grid.chains.size(), 1u);
  EXPECT_FLOAT_EQ(grid.chains[0].second.y, 2200.f);

  // A square hands the graph its grid frame and takes its new carpet key.
  m_prototypes.Add("Plaza", entCLASS_SQUARE, 100.f);
  auto& plaza = Put<entSquare>("Plaza", 6000.f, 8000.f, entCLASS_SQUARE);
  plaza.SetGrid(4, 500.f, 0);
  Put<entSquare>("Plaza", 0.f, 0.f, entCLASS_SQUARE);  // no grid yet
  std::vector<simRoadSquare> squares;
  simRoadServices::Get().squares(squares);
  ASSERT_EQ(squares.size(), 1u);
  EXPECT_EQ(squares[0].entity, &plaza);
  EXPECT_EQ(squares[0].frame.count, 4u);
  EXPECT_FLOAT_EQ(squares[0].frame.spacing, 500.f);
  EXPECT_FLOAT_EQ(squares[0].frame.origin.x, 6000.f);
  EXPECT_FLOAT_EQ(squares[0].centre.y, 9000.f);
  simRoadServices::Get().setSquareCarpetKey(&plaza, 7);
  EXPECT_EQ(plaza.GetCarpetKey(), 7);
}

// The city marks what the roads link to the main keep: after a load the
// full pass switches off a building with no road to the keep, and the road
// that reaches it later switches it on again; a wall defence follows the
// territory cells of what is connected.
TEST_F(entRoadServicesTest, TheCityKeepsOnlyWhatTheRoadsLinkToTheMainKeep) {
  m_prototypes.Add("Keep", entCLASS_DUNGEON, 100.f).footprintDepth = 0.f;
  m_prototypes.Add("Rampart", entCLASS_WALL_DEFENSE, 100.f);
  simCityServices& city = simCityServices::Get();
  entFillFoodServices(city, &TestSupport::kServiceOwner);
  LayRoad(0.f);
  auto& keep = Place<entDungeon>("Keep", 2000.f, 500.f, entCLASS_DUNGEON);
  entBuilding& linked = Place("Mill", 6000.f, 500.f);
  entBuilding& alone = Place("Mill", 6000.f, 9000.f);
  ASSERT_TRUE(keep.GetRoadLink().IsLinked());
  ASSERT_FALSE(alone.GetRoadLink().IsLinked());
  entDungeon::SetMainKeep(&keep);
  int cell = 0;
  linked.SetTerritoryCells({&cell});
  auto& defence = Put<entBase>("Rampart", 6000.f, 800.f, entCLASS_WALL_DEFENSE);
  defence.SetTerritoryCells({&cell});
  defence.SetActive(false);

  simTimeModule calendar(nullptr);
  simCity loaded;
  const std::string saved = TestSupport::SaveRecord(loaded);
  ASSERT_FALSE(saved.empty());
  ASSERT_TRUE(TestSupport::LoadRecord(loaded, saved));  // a load asks for the full pass
  EXPECT_TRUE(loaded.UpdateRoadConnection());
  EXPECT_TRUE(linked.IsActive());
  EXPECT_FALSE(alone.IsActive());
  EXPECT_TRUE(defence.IsActive());

  // The map on show is computed again once the mill joins.
  simMapManagerModule maps(nullptr);
  krINI config;
  config.LoadFromText(krString("[MAP_FOOD]\nID = 7\n"), true);
  maps.LoadMaps(&config);
  std::vector<i32> recomputed;
  maps.m_recomputeMap = [&](i32 id) { recomputed.push_back(id); };
  maps.ShowMap("MAP_FOOD");
  LayRoad(9500.f);
  m_roads.AddRoad(kmPnt3<f32>(0.f, 0.f, 0.f), kmPnt3<f32>(0.f, 9500.f, 0.f), 0, nullptr);
  ASSERT_TRUE(alone.GetRoadLink().IsLinked());
  EXPECT_TRUE(loaded.UpdateRoadConnection());
  EXPECT_TRUE(alone.IsActive());
  EXPECT_EQ(recomputed, (std::vector<i32>{7, 7}));

  entDungeon::SetMainKeep(nullptr);
  EXPECT_FALSE(loaded.UpdateRoadConnection());
}

// The city's days run out the block delays of the working buildings and
// fields as well as the houses': a mill loaded blocked works again.
TEST_F(entRoadServicesTest, TheCitysDaysEndTheBlockDelaysOfWorkingBuildings) {
  m_prototypes.Add("Wheat", entCLASS_FIELD, 100.f);
  entBuilding& mill = Place("Mill", 1000.f, 1000.f);
  mill.SetHitPoints(100.f);
  auto& field = Put<entField>("Wheat", 3000.f, 1000.f, entCLASS_FIELD);
  mill.SetBlockDelay(5);
  field.SetBlockDelay(2);
  ASSERT_FALSE(entIsOperational(mill));
  simTimeModule calendar(nullptr);
  simCity city;
  city.TickBlockDelays(3);
  EXPECT_EQ(mill.GetBlockDelay(), 2);
  EXPECT_EQ(field.GetBlockDelay(), 0);
  city.TickBlockDelays(3);
  EXPECT_EQ(mill.GetBlockDelay(), 0);
  EXPECT_TRUE(entIsOperational(mill));
}

}  // namespace
