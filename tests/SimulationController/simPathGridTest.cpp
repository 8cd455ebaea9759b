// The path-finding grids: cells of positions, the byte-grid writers, the
// slope costs, the road grid's flood from the roads that reach the main
// keep and the way from a door to the road.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "FrameworkBase/wdServiceSlot.h"
#include "SimulationController/simModulePathFinding.h"
#include "SimulationController/simModuleRoadGraph.h"
#include "SimulationController/simRoadServices.h"
#include "TestSupport.h"

namespace {

using namespace TestSupport;
using P = kmPnt3<f32>;

// A flat terrain of 20 x 20 cells of 800: grids of 40 x 40.
struct FlatWorld {
  tcGrid<f32> slope;
  simModulePathFinding module{nullptr};
  simModuleRoadGraph graph;
  explicit FlatWorld(u32 cells = 20) {
    slope.Assign(cells, cells, 0.f);
    wdEmptyServicesOf(&TestSupport::kServiceOwner);
    module.SetTerrainSource([this] {
      simPathTerrain t;
      t.width = slope.GetWidth();
      t.height = slope.GetHeight();
      t.slope = &slope;
      return t;
    });
  }
  ~FlatWorld() { wdEmptyServicesOf(&TestSupport::kServiceOwner); }
};

std::string Picture(const simByteGrid& g) {
  std::string s;
  for (u32 r = 0; r < g.GetHeight(); ++r) {
    for (u32 c = 0; c < g.GetWidth(); ++c) s += g.At(c, r) ? '#' : '.';
    s += '\n';
  }
  return s;
}

TEST(simPathCells, RoundingAndClamping) {
  EXPECT_EQ(simModulePathFinding::CellOf(199.f), 0);
  EXPECT_EQ(simModulePathFinding::CellOf(200.f), 1);
  simByteGrid grid;
  grid.Assign(10, 8, 0);
  std::vector<simCell> cells;
  simModulePathFinding::CellsFromPoints({P(0, 0, 0), P(-900, 1200, 0), P(5000, 5000, 0), P(800, 400, 0)}, grid, cells);
  ASSERT_EQ(cells.size(), 4u);
  EXPECT_EQ(cells[0], (simCell{1, 1}));
  EXPECT_EQ(cells[1], (simCell{9, 3}));  // negative columns end at the far side
  EXPECT_EQ(cells[2], (simCell{9, 7}));
  EXPECT_EQ(cells[3], (simCell{2, 1}));
}

TEST(simPathCells, ByteGridWriters) {
  simByteGrid g;
  g.Assign(8, 6, 0);
  simModulePathFinding::GridDrawLine(g, {0, 0}, {5, 3}, simBrush::kSet, 1);
  simModulePathFinding::GridFillRect(g, {6, 4}, {9, 9}, simBrush::kSet, 1);  // clipped
  EXPECT_EQ(Picture(g),
            "#.......\n"
            ".##.....\n"
            "...##...\n"
            ".....#..\n"
            "......##\n"
            "......##\n");
  g.Fill(0);
  const simCell diamond[4] = {{3, 5}, {0, 2}, {3, 0}, {6, 2}};
  simModulePathFinding::GridFillQuad(g, diamond, simBrush::kSet, 1);
  EXPECT_EQ(Picture(g),
            "...#....\n"
            "..###...\n"
            "#######.\n"
            ".#####..\n"
            "..###...\n"
            "...#....\n");
  // Max keeps higher cells; danger saturates at 254 and spares 255.
  g.Fill(0);
  g.At(0, 0) = 9;
  g.At(2, 0) = 255;
  g.At(1, 0) = 250;
  simModulePathFinding::GridFillSpan(g, 0, 0, 7, simBrush::kMax, 5);
  EXPECT_EQ(g.At(0, 0), 9);
  EXPECT_EQ(g.At(3, 0), 5);
  simModulePathFinding::GridDangerAdd(g, {1, 0}, 1.f, 10);
  EXPECT_EQ(g.At(1, 0), 254);
  EXPECT_EQ(g.At(2, 0), 255);
  EXPECT_EQ(g.At(1, 1), 10);
  EXPECT_EQ(g.At(2, 1), 0);  // sqrt 2 > 1
}

TEST(simPathCells, SlopeCosts) {
  FlatWorld world(6);
  simPathParams params;
  world.slope.At(2, 2) = 250.f;
  world.slope.At(3, 2) = 75.f;
  world.slope.At(2, 3) = 500.f;
  world.slope.At(3, 3) = 74.9f;
  simByteGrid g;
  g.Assign(12, 12, 0);
  simPathTerrain terrain;
  terrain.width = 6;
  terrain.height = 6;
  terrain.slope = &world.slope;
  simModulePathFinding::WriteSlope(g, terrain, params);
  EXPECT_EQ(g.At(4, 4), 64);
  EXPECT_EQ(g.At(5, 5), 64);
  EXPECT_EQ(g.At(6, 4), 32);
  EXPECT_EQ(g.At(4, 6), 255);
  EXPECT_EQ(g.At(6, 6), 0);
  EXPECT_EQ(g.At(1, 5), 254);
  EXPECT_EQ(g.At(0, 5), 0);

  // A slope table of the wrong size is reported and the grid is not
  // overrun (the sanitizers watch the writes).
  LogCapture log({krLOG_FAILED});
  simByteGrid small;
  small.Assign(5, 5, 0);
  world.slope.Fill(600.f);
  simModulePathFinding::WriteSlope(small, terrain, params);
  EXPECT_TRUE(log.Has(krLOG_FAILED, "Erreur dans le code de PathFinding"));
  EXPECT_EQ(small.At(2, 2), 255);
}

TEST(simPathRoads, RoadGridFloodsFromRoadsThatReachTheKeep) {
  FlatWorld world;
  world.graph.AddRoad(P(4000, 4000, 0), P(8000, 4000, 0), 0, nullptr);
  world.graph.AddRoad(P(4000, 12000, 0), P(8000, 12000, 0), 0, nullptr);
  // A wall of buildings between the two roads, with a gap at column 30.
  simRoadServices::Get().buildingFootprints.Set(&TestSupport::kServiceOwner, [](std::vector<simGridQuad>& out) {
    simGridQuad q;
    q.corners[0] = P(0, 8000, 0);
    q.corners[1] = P(11600, 8000, 0);
    q.corners[2] = P(11600, 9600, 0);
    q.corners[3] = P(0, 9600, 0);
    out.push_back(q);
  });
  // Without a main keep every road is a target.
  world.module.UpdateRoadGrid(1e6f);
  f32 cost = 0.f;
  EXPECT_TRUE(world.module.RoadCostAt(cost, P(6000, 12000, 0)));
  EXPECT_EQ(cost, 0.f);
  EXPECT_EQ(world.module.GetRoadGrid().At(5, 22), 128);
  EXPECT_EQ(world.module.GetRoadGrid().At(5, 20), 1);  // the outline
  EXPECT_EQ(world.module.GetRoadGrid().At(0, 3), 255);
  EXPECT_FALSE(world.module.RoadCostAt(cost, P(-1000, 0, 0)));
  EXPECT_EQ(cost, 1e8f);

  // The keep's road connection is the first road: the second no longer
  // counts, and a door beside it finds the way round the buildings.
  simRoadLink* keepLink = world.graph.GetLinks()[0].get();
  simRoadServices::Get().mainKeepRoad.Set(&TestSupport::kServiceOwner, [&](simRoadLink*& link, P& point) {
    link = keepLink;
    point = P(4000, 4000, 0);
    return true;
  });
  world.module.UpdateRoadGrid(1e6f);
  EXPECT_TRUE(world.module.RoadCostAt(cost, P(6000, 12000, 0)));
  EXPECT_GT(cost, 0.f);
  simPath path;
  simRoadLink* link = nullptr;
  ASSERT_TRUE(world.module.FindPathToRoad(path, P(6000, 11000, 0), link));
  ASSERT_NE(link, nullptr);
  EXPECT_FLOAT_EQ(link->a->position.y, 4000.f);
  EXPECT_FLOAT_EQ(path.back().y, 4000.f);
  // Round the costly inside of the buildings (rows 21 to 23, columns up to
  // 28), over their cheap outline.
  for (const P& p : path) EXPECT_FALSE(p.y >= 8400.f && p.y <= 9200.f && p.x <= 11200.f) << p.x << "," << p.y;

  // Closed in: no path, no link.
  simRoadServices::Get().buildingFootprints.Set(&TestSupport::kServiceOwner, [](std::vector<simGridQuad>& out) {
    simGridQuad q;
    q.corners[0] = P(0, 8000, 0);
    q.corners[1] = P(16000, 8000, 0);
    q.corners[2] = P(16000, 9600, 0);
    q.corners[3] = P(0, 9600, 0);
    q.value = 0;
    out.push_back(q);
  });
  world.module.Params().ValBuilding = 255;
  world.module.UpdateRoadGrid(1e6f);
  EXPECT_FALSE(world.module.FindPathToRoad(path, P(6000, 11000, 0), link));
  EXPECT_TRUE(path.empty());
  EXPECT_EQ(link, nullptr);
  // Outside the grid: no path.
  EXPECT_FALSE(world.module.FindPathToRoad(path, P(-5000, -5000, 0), link));
}

TEST(simPathRoads, PathEndsSnapToRoadEndsWithin350) {
  struct Case {
    f32 startX;
    f32 quarter;
    bool snapsToA;
  } cases[] = {{3660.f, 340.f, true}, {3640.f, 360.f, false}};
  for (const Case& c : cases) {
    FlatWorld world;
    // The first quarter point of the road lies in the cell at (4000, 4000).
    world.graph.AddRoad(P(c.startX, 4100, 0), P(c.startX + 4 * c.quarter, 4100, 0), 0, nullptr);
    world.module.UpdateRoadGrid(1e6f);
    simPath path;
    simRoadLink* link = nullptr;
    ASSERT_TRUE(world.module.FindPathToRoad(path, P(4000, 4000, 0), link));
    ASSERT_EQ(path.size(), 1u);
    EXPECT_FLOAT_EQ(path.back().x, c.snapsToA ? c.startX : 4000.f);
    EXPECT_FLOAT_EQ(path.back().y, 4100.f);
  }
}

TEST(simPathRoads, SmoothingAndGridSearch) {
  simPath two{P(0, 0, 0), P(10, 0, 0)};
  simModulePathFinding::SmoothPath(two);
  EXPECT_EQ(two[0].x, 0.f);
  EXPECT_EQ(two[1].x, 10.f);
  simPath three{P(0, 0, 0), P(10, 0, 0), P(10, 20, 0)};
  simModulePathFinding::SmoothPath(three);
  EXPECT_EQ(three[1].x, 10.f);
  EXPECT_EQ(three[1].y, 10.f);
  EXPECT_EQ(three[2].y, 20.f);

  FlatWorld world;
  // A wall down column 5 with a gap in row 8, the last row inside the
  // grid's frame (the search blocks the outer rows and columns itself).
  simByteGrid grid;
  grid.Assign(10, 10, 0);
  for (i32 r = 0; r < 8; ++r) grid.At(5, r) = 255;
  simPath path;
  ASSERT_TRUE(world.module.FindPathOnGrid(grid, path, P(800, 800, 0), P(3200, 800, 0)));
  EXPECT_EQ(path.front().x, 800.f);
  EXPECT_EQ(path.back().x, 3200.f);
  bool low = false;
  for (const P& p : path) low = low || p.y == 3200.f;
  EXPECT_TRUE(low);
  grid.At(5, 8) = 255;
  EXPECT_FALSE(world.module.FindPathOnGrid(grid, path, P(800, 800, 0), P(3200, 800, 0)));
}

// The debug views' pixels: energy from the costs (the ship copy's above a
// million when it has the grid's size), slope in steps of 50.
TEST(simPathGroups, PositionsWhosePathsMeetShareTheirFirstMembersGroup) {
  FlatWorld world;
  // Cells of 400: A, B and C four cells apart in a row, D far away; their
  // floods meet within 2000 between neighbours only.
  std::vector<u32> ids;
  world.module.GroupOnGeneral(
      {P(800.f, 800.f, 0.f), P(2400.f, 800.f, 0.f), P(4000.f, 800.f, 0.f), P(12000.f, 12000.f, 0.f)}, 2000.f, ids);
  EXPECT_EQ(ids, (std::vector<u32>{0, 0, 0, 3}));
  world.module.GroupOnGeneral({P(800.f, 800.f, 0.f), P(2400.f, 800.f, 0.f)}, 1000.f, ids);
  EXPECT_EQ(ids, (std::vector<u32>{0, 1}));
  // A member tied to a group merged later follows it to its first member.
  ids = {0, 0, 1, 3, 2};
  simModulePathFinding::ResolveGroupIds(ids);
  EXPECT_EQ(ids, (std::vector<u32>{0, 0, 0, 3, 0}));
}

TEST(simPathViews, EnergyAndSlopePixels) {
  tcGrid<f32> costs, ships;
  costs.Fit(5, 1, 0.f);
  const f32 values[5] = {0.f, -3.f, 25650.f, 2000000.f, 100.f};
  for (u32 i = 0; i < 5; ++i) costs.At(i, 0) = values[i];
  kgImageClass image;
  const auto blueRedGreenAlpha = [&image](u32 i) {
    const u8* px = image.GetRow(0) + 4 * i;
    return std::vector<u32>{px[0], px[1], px[2], px[3]};
  };
  const disCostField field{costs.Data(), costs.GetWidth(), costs.GetHeight()};
  simModulePathFinding::FillEnergyImage(field, ships, image);
  ASSERT_EQ(image.GetWidth(), 5);
  struct Case {
    u32 cell;
    u32 v;
  };
  // 25650 -> 256 - 128 = 128; 100 -> 1 - 128 wraps to 129; no ship copy: 128.
  for (const Case c : {Case{0, 0}, Case{1, 0}, Case{2, 128}, Case{3, 128}, Case{4, 129}})
    EXPECT_EQ(blueRedGreenAlpha(c.cell), (std::vector<u32>{255, 0, c.v, 255})) << c.cell;
  ships.Fit(5, 1, 0.f);
  ships.At(3, 0) = 12800.f;
  simModulePathFinding::FillEnergyImage(field, ships, image);
  EXPECT_EQ(blueRedGreenAlpha(3)[2], 0u);  // 128 - 128

  tcGrid<f32> slope;
  slope.Fit(3, 1, 0.f);
  slope.At(1, 0) = 149.9f;
  slope.At(2, 0) = 300.f;
  simModulePathFinding::FillSlopeImage(slope, image);
  EXPECT_EQ(blueRedGreenAlpha(0), (std::vector<u32>{128, 0, 128, 255}));
  EXPECT_EQ(blueRedGreenAlpha(1)[1], 100u);
  EXPECT_EQ(blueRedGreenAlpha(2)[1], static_cast<u32>(300 & 0xFF));
}

}  // namespace
