// The city's grids: the box blur, the soil maps, the smoothing and the
// security flood behind walls, each on small grids of the test's own.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "SimulationController/simCityFunc.h"
#include "SimulationController/simModuleRoadGraph.h"
#include "SimulationController/simRawSimulationMap.h"

namespace {

// A map of 400-unit cells over a terrain of w x h cells of 800 units.
struct Map : simRawSimulationMap {
  Map(u32 w, u32 h) {
    Init(400.f, 0xFFFFFFFFu, 0xFF000000u);
    ResizeTo(static_cast<f32>(w) * 800.f, static_cast<f32>(h) * 800.f);
  }
};

struct Terrain {
  Terrain(u32 w, u32 h) {
    classes.Assign(w, h, 0);
    soils.Assign(w, h, 0);
    slope.Assign(w, h, 0.f);
    t.width = w, t.height = h;
    t.soils[0] = &classes, t.soils[1] = &soils;
    t.slope = &slope;
  }
  tcGrid<u8> classes, soils;
  tcGrid<f32> slope;
  simCityTerrain t;
};

const f32 kLevels[6] = {0.f, 0.1f, 0.2f, 0.3f, 0.4f, 0.5f};
i16 Raw(f32 level) { return static_cast<i16>(std::trunc(level * 16383.f)); }

TEST(simCityFunc, BoxBlurSpreadsOverItsKernel) {
  tcGrid<f32> g;
  g.Assign(7, 7, 0.f);
  g.At(3, 3) = 9.f;
  simCityFunc::BoxBlur(g, 799.f);  // kernel 1: the identity
  EXPECT_FLOAT_EQ(g.At(3, 3), 9.f);
  EXPECT_EQ(g.At(2, 3), 0.f);
  simCityFunc::BoxBlur(g, 800.f);  // 3 x 3: v / 9 each
  for (i32 y = 0; y < 7; ++y)
    for (i32 x = 0; x < 7; ++x)
      EXPECT_NEAR(g.At(x, y), std::abs(x - 3) <= 1 && std::abs(y - 3) <= 1 ? 1.f : 0.f, 1e-5f) << x << "," << y;
  // At a corner only the inside part remains: nothing is renormalised.
  g.Fill(0.f);
  g.At(0, 0) = 9.f;
  simCityFunc::BoxBlur(g, 800.f);
  EXPECT_NEAR(g.At(0, 0) + g.At(1, 0) + g.At(0, 1) + g.At(1, 1), 4.f, 1e-5f);
}

TEST(simCityFunc, BoxBlurNeverUsesMoreThan128Weights) {
  // 201 taps asked: the widest kernel of 127 taps is used, so a value
  // spreads as 1/127 over 127 cells of its row (and once more, on a single
  // row, by the vertical pass).
  tcGrid<f32> g;
  g.Assign(301, 1, 0.f);
  g.At(150, 0) = 127.f * 127.f;
  simCityFunc::BoxBlur(g, 800.f * 100.f);
  EXPECT_NEAR(g.At(150, 0), 1.f, 1e-4f);
  EXPECT_NEAR(g.At(150 + 63, 0), 1.f, 1e-4f);
  EXPECT_EQ(g.At(150 + 64, 0), 0.f);
  EXPECT_EQ(g.At(150 - 64, 0), 0.f);
}

TEST(simCityFunc, ComputeFromSoilWritesTheFourMapCellsOfEachTerrainCell) {
  Terrain terrain(6, 4);
  terrain.classes.At(2, 1) = simCityFunc::kRiverSoil;
  terrain.soils.At(4, 2) = simCityFunc::kRiverSoil;  // the second layer counts too
  Map map(6, 4);
  // Threshold mode: only 0 and trunc(0.6 x 16383) = 9829.
  simCityFunc::ComputeFromSoil(map, terrain.t, {}, simCityFunc::kRiverSoil, 800.f, 0.5f, 0.f, true, 0.01f, false, 0.f);
  for (i32 y = 0; y < map.GetHeight(); ++y)
    for (i32 x = 0; x < map.GetWidth(); ++x) {
      const i32 cx = x / 2, cy = y / 2;
      const bool near =
          (std::abs(cx - 2) <= 1 && std::abs(cy - 1) <= 1) || (std::abs(cx - 4) <= 1 && std::abs(cy - 2) <= 1);
      EXPECT_EQ(map.RawAt(x, y), near ? 9829 : 0) << x << "," << y;
    }
  // Without threshold a value beyond the full scale stays at its edge
  // instead of wrapping into the other sign.
  simCityFunc::ComputeFromSoil(map, terrain.t, {}, simCityFunc::kRiverSoil, 0.f, 3.f, 0.f, false, 0.f, false, 0.f);
  EXPECT_EQ(map.RawAt(4, 2), 16383);
  simCityFunc::ComputeFromSoil(map, terrain.t, {}, simCityFunc::kRiverSoil, 0.f, -3.f, 0.f, false, 0.f, false, 0.f);
  EXPECT_EQ(map.RawAt(4, 2), -16383);
  // The houses add their amount at their cell between the two blurs; a
  // house at a position that is no number adds nothing.
  const f32 nan = std::numeric_limits<f32>::quiet_NaN();
  simCityFunc::ComputeFromSoil(map, terrain.t,
                               {kmPnt3<f32>(800.f * 5.5f, 800.f * 0.5f, 0.f), kmPnt3<f32>(nan, nan, 0.f)}, 99, 0.f, 0.f,
                               0.f, false, 0.f, true, 0.25f);
  EXPECT_EQ(map.RawAt(10, 0), Raw(0.25f));
  EXPECT_EQ(map.RawAt(11, 1), Raw(0.25f));
  EXPECT_EQ(map.RawAt(8, 0), 0);
}

TEST(simCityFunc, SmoothMapIsAWeightedMeanWithClampedBorders) {
  Map map(2, 2);  // 4 x 4 cells
  map.RawAt(0, 0) = 900;
  simCityFunc::SmoothMap(map, 1.f);
  // Weights 0.5/0.75/1, sum 6; the corner sees itself through the clamp at
  // 1 + 0.75 + 0.75 + 0.5 = 3 weights.
  EXPECT_EQ(map.RawAt(0, 0), 450);
  EXPECT_EQ(map.RawAt(1, 1), 75);
  EXPECT_EQ(map.RawAt(2, 2), 0);
  simCityFunc::SmoothMap(map, 0.f);  // side weight 0: the identity
  EXPECT_EQ(map.RawAt(0, 0), 450);
}

class simWallSecurity : public ::testing::Test {
 protected:
  // The level of every half-resolution cell, from the raw values.
  i32 LevelAt(const Map& map, u32 x, u32 y) {
    const i16 raw = map.RawAt(static_cast<i32>(2 * x), static_cast<i32>(2 * y));
    for (i32 k = 0; k < 6; ++k)
      if (raw == Raw(kLevels[k])) return k;
    return -1;
  }
  Terrain terrain{10, 10};
  Map map{10, 10};
  simCityGridWorld world;
};

TEST_F(simWallSecurity, OpenGroundIsLevelZeroAndSteepGroundRaisesWhatLiesBeyond) {
  simCityFunc::ComputeWallSecurity(map, terrain.t, world, kLevels, 2, 500.f);
  for (u32 y = 0; y < 10; ++y)
    for (u32 x = 0; x < 10; ++x) ASSERT_EQ(LevelAt(map, x, y), 0) << x << "," << y;
  // A closed square of steep ground: inside is level 5, the band itself 5.
  for (u32 i = 2; i <= 7; ++i)
    terrain.slope.At(i, 2) = terrain.slope.At(i, 7) = terrain.slope.At(2, i) = terrain.slope.At(7, i) = 900.f;
  simCityFunc::ComputeWallSecurity(map, terrain.t, world, kLevels, 2, 500.f);
  EXPECT_EQ(LevelAt(map, 1, 1), 0);
  EXPECT_EQ(LevelAt(map, 2, 4), 5);
  EXPECT_EQ(LevelAt(map, 4, 4), 5);
  // Water at the security feeling level 2 instead: the inside is level 2.
  for (u32 i = 2; i <= 7; ++i) {
    terrain.slope.At(i, 2) = terrain.slope.At(i, 7) = terrain.slope.At(2, i) = terrain.slope.At(7, i) = 0.f;
    terrain.classes.At(i, 2) = terrain.classes.At(i, 7) = terrain.classes.At(2, i) = terrain.classes.At(7, i) = 5;
  }
  simCityFunc::ComputeWallSecurity(map, terrain.t, world, kLevels, 2, 500.f);
  EXPECT_EQ(LevelAt(map, 4, 4), 2);
  EXPECT_EQ(LevelAt(map, 0, 4), 0);
}

TEST_F(simWallSecurity, WallsAreBarriersAndAnEnemyInsideOpensTheTown) {
  // A closed ring of walls (255 in the obstacle grid): the flood neither
  // enters it nor indexes a queue with it; walls and the closed inside take
  // the highest level.
  auto wall = [&](f32 x0, f32 y0, f32 x1, f32 y1) {
    world.walls.push_back(
        {kmPnt3<f32>(x0, y0, 0.f), kmPnt3<f32>(x0, y0, 0.f), kmPnt3<f32>(x1, y1, 0.f), kmPnt3<f32>(x1, y1, 0.f)});
  };
  const f32 a = 2.5f * 800.f, b = 7.5f * 800.f;
  wall(a, a, b, a);
  wall(b, a, b, b);
  wall(b, b, a, b);
  wall(a, b, a, a);
  simCityFunc::ComputeWallSecurity(map, terrain.t, world, kLevels, 2, 500.f);
  EXPECT_EQ(LevelAt(map, 1, 1), 0);
  EXPECT_EQ(LevelAt(map, 2, 5), 5);
  EXPECT_EQ(LevelAt(map, 5, 5), 5);
  // An enemy general inside the walls makes the open cells around it 0.
  world.enemyGenerals.push_back(kmPnt3<f32>(5.5f * 800.f, 5.5f * 800.f, 0.f));
  simCityFunc::ComputeWallSecurity(map, terrain.t, world, kLevels, 2, 500.f);
  EXPECT_EQ(LevelAt(map, 5, 5), 0);
  EXPECT_EQ(LevelAt(map, 3, 3), 0);
  EXPECT_EQ(LevelAt(map, 2, 5), 5);
  // A water level set above 5 by a script is a barrier too, never a queue.
  for (u32 i = 0; i < 10; ++i) terrain.classes.At(i, 0) = 5;
  simCityFunc::ComputeWallSecurity(map, terrain.t, world, kLevels, 200, 500.f);
  EXPECT_EQ(LevelAt(map, 4, 0), 5);
  EXPECT_EQ(LevelAt(map, 4, 1), 0);
}

struct Entity : simRoadConnected {
  bool active = false, enemy = false;
  entRoadLink road;
  std::vector<void*> cells;
  bool IsRoadActive() const override { return active; }
  void SetRoadActive(bool on) override { active = on; }
  const entRoadLink* GetRoadConnection() const override { return &road; }
  const std::vector<void*>& GetCells() const override { return cells; }
  bool IsHeldByEnemy() const override { return enemy; }
};

TEST(simCityFunc, RoadConnectionMarksWhatTheKeepReaches) {
  simModuleRoadGraph graph;
  graph.AddRoad(kmPnt3<f32>(0, 0, 0), kmPnt3<f32>(1000, 0, 0), simROAD_PLAIN, nullptr);
  graph.AddRoad(kmPnt3<f32>(5000, 0, 0), kmPnt3<f32>(6000, 0, 0), simROAD_PLAIN, nullptr);
  ASSERT_EQ(graph.GetLinks().size(), 2u);
  simRoadLink* home = graph.GetLinks()[0].get();
  simRoadLink* away = graph.GetLinks()[1].get();
  entRoadLink keep;
  int cellA = 0, cellB = 0;
  Entity near, far, held, wall, lonelyWall;
  for (Entity* e : {&near, &far, &held}) e->road.state = entRoadLink::kBeside;
  near.road.link = held.road.link = home;
  far.road.link = away;
  near.cells = {&cellA};
  held.cells = {&cellB};
  held.enemy = true;
  wall.cells = {&cellA};
  lonelyWall.cells = {&cellB};
  simRoadConnectionSet set{{&near, &far, &held}, {&wall, &lonelyWall}, nullptr};
  // Without a road link on the keep nothing changes.
  EXPECT_FALSE(simCityFunc::UpdateRoadConnection(&keep, set, true));
  EXPECT_FALSE(near.active);
  keep.state = entRoadLink::kBeside;
  keep.link = home;
  far.active = true;
  EXPECT_TRUE(simCityFunc::UpdateRoadConnection(&keep, set, true));
  EXPECT_TRUE(near.active);
  EXPECT_FALSE(far.active);   // another network: switched off by the full pass
  EXPECT_FALSE(held.active);  // an enemy holds its land
  EXPECT_TRUE(wall.active);   // shares a cell with a connected entity
  EXPECT_FALSE(lonelyWall.active);
  // A partial pass leaves what is active and switches nothing off.
  far.active = true;
  EXPECT_FALSE(simCityFunc::UpdateRoadConnection(&keep, set, false));
  EXPECT_TRUE(far.active);
}

}  // namespace
