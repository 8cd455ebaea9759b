// The road graph: laying roads (long roads in pieces, crossings split,
// nearby ends merged, squares), removing them, the nearest-road and
// distance queries, walking routes, the periodic upgrade, and the saved
// block, which round-trips and refuses forged input.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <string>
#include <unordered_map>
#include <vector>

#include "FrameworkBase/cLinkTable.h"
#include "FrameworkBase/wdServiceSlot.h"
#include "SectorController/secCarpetPolygon.h"
#include "SimulationController/simModuleRoad.h"
#include "SimulationController/simModuleRoadGraph.h"
#include "SimulationController/simRoadServices.h"
#include "TestSupport.h"

namespace {

using namespace TestSupport;
using P = kmPnt3<f32>;

// A link table for the test's life, and no services.
class RoadGraphTest : public ::testing::Test {
 protected:
  void SetUp() override {
    m_oldTable = g_pLinkTable;
    g_pLinkTable = &m_table;
    m_table.Reset();
    wdEmptyServicesOf(&TestSupport::kServiceOwner);
  }
  void TearDown() override {
    g_pLinkTable = m_oldTable;
    wdEmptyServicesOf(&TestSupport::kServiceOwner);
  }

  std::string Save(simModuleRoadGraph& graph) {
    m_table.BeginSave();
    std::string bytes = TestSupport::SaveRecord(graph);
    m_table.EndSave();
    EXPECT_FALSE(bytes.empty());
    return bytes;
  }
  bool Load(simModuleRoadGraph& graph, const std::string& bytes) {
    m_table.Reset();
    return TestSupport::LoadRecord(graph, bytes) && graph.LinkSituation();
  }

  cLinkTable m_table;
  cLinkTable* m_oldTable = nullptr;
};

// Every link is in both ends' lists, every point has a link and lists
// hold live links.
void ExpectWhole(const simModuleRoadGraph& g) {
  for (const auto& l : g.GetLinks()) {
    EXPECT_TRUE(l->a->HasLink(l.get()));
    EXPECT_TRUE(l->b->HasLink(l.get()));
    EXPECT_NEAR(l->length, Distance2D(l->a->position, l->b->position), 1e-2f);
  }
  for (const auto& p : g.GetPoints()) {
    EXPECT_FALSE(p->links.empty());
    for (const simRoadLink* l : p->links) EXPECT_TRUE(l->a == p.get() || l->b == p.get());
  }
}

simRoadPoint* PointAt(const simModuleRoadGraph& g, const P& p) { return g.FindPoint(p); }

void PutF32(std::string& s, f32 v) {
  u32 bits;
  std::memcpy(&bits, &v, 4);
  Put32(s, bits);
}

TEST(simRoadGeometry, SamePointAndSegmentDistance) {
  EXPECT_TRUE(IsSamePoint2D(P(0, 0, 0), P(2.4f, 2.4f, 99)));
  EXPECT_FALSE(IsSamePoint2D(P(0, 0, 0), P(2.5f, 2.5f, 0)));
  f32 t;
  EXPECT_FLOAT_EQ(SquaredDistanceToSegment2D(P(-3, 4, 0), P(0, 0, 0), P(10, 0, 0), t), 25.f);
  EXPECT_EQ(t, 0.f);
  EXPECT_FLOAT_EQ(SquaredDistanceToSegment2D(P(5, 2, 0), P(0, 0, 0), P(10, 0, 0), t), 4.f);
  EXPECT_FLOAT_EQ(t, 0.5f);
  EXPECT_FLOAT_EQ(SquaredDistanceToSegment2D(P(13, 4, 0), P(0, 0, 0), P(10, 0, 0), t), 25.f);
  EXPECT_EQ(t, 1.f);
}

TEST_F(RoadGraphTest, LongRoadsAreLaidInEqualPieces) {
  struct Case {
    f32 length;
    size_t links;
  } cases[] = {{7000.f, 3}, {3000.f, 1}, {6000.f, 3}, {9000.f, 4}};
  for (const Case& c : cases) {
    simModuleRoadGraph g;
    g.AddRoad(P(0, 0, 0), P(c.length, 0, 0), 0, nullptr);
    ASSERT_EQ(g.GetLinks().size(), c.links) << c.length;
    for (const auto& l : g.GetLinks()) EXPECT_NEAR(l->length, c.length / c.links, 0.05f);
    EXPECT_EQ(g.GetPoints().size(), c.links + 1);
    ExpectWhole(g);
  }
}

TEST_F(RoadGraphTest, CrossingRoadsSplitAndMeet) {
  simModuleRoadGraph g;
  g.AddRoad(P(0, 0, 0), P(2000, 0, 0), 0, nullptr);
  g.AddRoad(P(1000, -1000, 0), P(1000, 1000, 0), 0, nullptr);
  EXPECT_EQ(g.GetLinks().size(), 4u);
  simRoadPoint* centre = PointAt(g, P(1000, 0, 0));
  ASSERT_NE(centre, nullptr);
  EXPECT_EQ(centre->links.size(), 4u);
  ExpectWhole(g);
  // A third road through the same crossing passes the existing point.
  g.AddRoad(P(0, -1000, 0), P(2000, 1000, 0), 0, nullptr);
  EXPECT_EQ(centre->links.size(), 6u);
  ExpectWhole(g);
}

TEST_F(RoadGraphTest, CrossingNearAnEndMergesWithTheSplitPoint) {
  simModuleRoadGraph g;
  g.AddRoad(P(0, 0, 0), P(2000, 0, 0), 0, nullptr);
  // The crossing lies 1 unit from the new road's start (t < 0.003): the
  // existing road is split there and the new road starts at that point.
  g.AddRoad(P(1000, -1, 0), P(1000, 2000, 0), 0, nullptr);
  EXPECT_EQ(g.GetLinks().size(), 3u);
  EXPECT_EQ(g.GetPoints().size(), 4u);
  simRoadPoint* m = PointAt(g, P(1000, 0, 0));
  ASSERT_NE(m, nullptr);
  EXPECT_EQ(m->links.size(), 3u);
  ExpectWhole(g);
  // A degenerate road adds nothing.
  g.AddRoad(P(50, 50, 0), P(52, 51, 0), 0, nullptr);
  EXPECT_EQ(g.GetLinks().size(), 3u);
  EXPECT_EQ(g.GetPoints().size(), 4u);
}

TEST_F(RoadGraphTest, RemovalTellsEntitiesAndFreesLonePoints) {
  std::vector<std::pair<entBase*, simRoadLink*>> told;
  simRoadServices::Get().roadLinkRemoved.Set(&TestSupport::kServiceOwner,
                                             [&](entBase* e, simRoadLink* l) { told.emplace_back(e, l); });
  auto* owner = reinterpret_cast<entBase*>(0x1000);
  auto* house = reinterpret_cast<entBase*>(0x2000);
  simModuleRoadGraph g;
  g.AddRoad(P(0, 0, 0), P(1000, 0, 0), 0, nullptr);
  g.AddRoad(P(1000, 0, 0), P(2000, 0, 0), 0, owner);
  simRoadLink* first = g.GetLinks()[0].get();
  first->AddEntity(house);
  first->AddEntity(house);
  ASSERT_EQ(first->entities->size(), 1u);

  g.RemoveOwnerlessLinksAt(PointAt(g, P(1000, 0, 0)));
  ASSERT_EQ(told.size(), 1u);
  EXPECT_EQ(told[0].first, house);
  EXPECT_EQ(g.GetLinks().size(), 1u);
  EXPECT_EQ(g.GetPoints().size(), 2u);
  ExpectWhole(g);
  g.RemoveLinksOfOwner(owner);
  EXPECT_TRUE(g.GetLinks().empty());
  EXPECT_TRUE(g.GetPoints().empty());
}

TEST_F(RoadGraphTest, NearestQueries) {
  simModuleRoadGraph g;
  g.AddRoad(P(0, 0, 0), P(1000, 0, 0), 0, nullptr);
  g.AddLink(P(0, 500, 0), P(1000, 500, 0), simROAD_DECK, reinterpret_cast<entBase*>(0x10), false);
  simRoadLink* link = nullptr;
  P at;
  // The deck (type 8) is not a road for FindNearestRoad.
  EXPECT_FLOAT_EQ(g.FindNearestRoad(link, at, P(300, 400, 0)), 400.f);
  ASSERT_NE(link, nullptr);
  EXPECT_EQ(link->type, 0);
  EXPECT_FLOAT_EQ(at.x, 300.f);
  EXPECT_FLOAT_EQ(g.FindNearestLinkOfTypes(link, at, P(300, 400, 0), 0, simROAD_TYPE_COUNT), 100.f);
  EXPECT_EQ(link->type, simROAD_DECK);

  simRoadPoint* point = nullptr;
  P where;
  EXPECT_FLOAT_EQ(g.FindNearestPoint(point, where, P(0, 400, 0), false), 100.f);
  EXPECT_FLOAT_EQ(g.FindNearestPoint(point, where, P(0, 400, 0), true), 400.f);
  // Nothing is found beyond 10000 units.
  EXPECT_EQ(g.FindNearestPoint(point, where, P(0, 10501, 0), false), simROAD_NONE);
  EXPECT_EQ(point, nullptr);

  // The roadside of a lone link lies half its width beside it.
  EXPECT_FLOAT_EQ(g.FindNearestRoadside(link, at, P(300, -600, 0)), 600.f);
  EXPECT_NEAR(at.x, 300.f, 1e-3f);
  EXPECT_NEAR(at.y, -200.f, 1e-3f);

  simModuleRoadGraph empty;
  EXPECT_EQ(empty.FindNearestRoad(link, at, P(0, 0, 0)), simROAD_NONE);
  EXPECT_EQ(link, nullptr);
}

// A T of roads: (0,0)-(1000,0)-(2000,0) with a branch (1000,0)-(1000,1000),
// and a separate road far away.
void LayT(simModuleRoadGraph& g) {
  g.AddRoad(P(0, 0, 0), P(2000, 0, 0), 0, nullptr);
  g.AddRoad(P(1000, 0, 0), P(1000, 1000, 0), 0, nullptr);
  g.AddRoad(P(9000, 9000, 0), P(9500, 9000, 0), 0, nullptr);
}

TEST_F(RoadGraphTest, DistancesAndRoutes) {
  simModuleRoadGraph g;
  LayT(g);
  ASSERT_EQ(g.GetLinks().size(), 4u);
  simRoadLink* branch = nullptr;
  P at;
  g.FindNearestRoad(branch, at, P(1000, 900, 0));
  g.SetAllPointDistances(simROAD_NONE);
  g.ComputeDistancesFrom(branch, P(1000, 1000, 0));
  EXPECT_FLOAT_EQ(PointAt(g, P(0, 0, 0))->distance, 2000.f);
  EXPECT_FLOAT_EQ(PointAt(g, P(9000, 9000, 0))->distance, simROAD_NONE);
  simRoadLink* far = nullptr;
  g.FindNearestRoad(far, at, P(9200, 9000, 0));
  // Unreached ends give 0, not a large distance.
  EXPECT_EQ(g.GetRoadDistance(far, P(9200, 9000, 0)), 0.f);
  simRoadLink* left = nullptr;
  g.FindNearestRoad(left, at, P(100, 0, 0));
  EXPECT_FLOAT_EQ(g.GetRoadDistance(left, P(100, 0, 0)), 1900.f);

  std::vector<P> path;
  g.FindRoadPath(path, P(100, 50, 0), P(900, -50, 0));
  ASSERT_EQ(path.size(), 2u);
  g.FindRoadPath(path, P(100, 50, 0), P(1000, 800, 0));
  ASSERT_EQ(path.size(), 3u);
  EXPECT_FLOAT_EQ(path[1].x, 1000.f);
  EXPECT_FLOAT_EQ(path[2].y, 800.f);
  EXPECT_EQ(left->traffic, 1.f);
  g.FindRoadPath(path, P(100, 50, 0), P(9200, 9000, 0));
  EXPECT_TRUE(path.empty());
}

// Setting the same distance again writes back only the points the walks
// lowered; walks from several seeds, a different value, a road laid and a
// link removed between them must still leave every point at the value set.
TEST_F(RoadGraphTest, ResettingDistancesReachesEveryLoweredPoint) {
  simModuleRoadGraph g;
  LayT(g);
  auto expectAll = [&g](f32 value, const char* when) {
    for (const auto& p : g.GetPoints()) EXPECT_EQ(p->distance, value) << when;
  };
  simRoadLink* first = g.GetLinks().front().get();
  simRoadLink* last = g.GetLinks().back().get();
  g.SetAllPointDistances(3000.f);
  ASSERT_NE(g.GetLoweredPoints(), nullptr);
  EXPECT_TRUE(g.GetLoweredPoints()->empty());
  g.ComputeDistancesFrom(first, first->a->position);
  g.ComputeDistancesFrom(last, last->a->position);
  EXPECT_EQ(g.GetLoweredPoints()->size(), 6u);  // the T's four points, the far road's two
  g.SetAllPointDistances(3000.f);
  expectAll(3000.f, "same value");
  g.ComputeDistancesFrom(first, first->a->position);
  g.SetAllPointDistances(simROAD_NONE);
  expectAll(simROAD_NONE, "another value");
  g.ComputeDistancesFrom(first, first->a->position);
  g.AddRoad(P(0, 0, 0), P(0, 1000, 0), 0, nullptr);  // a new point: the lowered list is not whole
  EXPECT_EQ(g.GetLoweredPoints(), nullptr);
  g.SetAllPointDistances(simROAD_NONE);
  expectAll(simROAD_NONE, "after a road was laid");
  g.ComputeDistancesFrom(first, first->a->position);
  g.RemoveLink(last);
  g.SetAllPointDistances(simROAD_NONE);
  expectAll(simROAD_NONE, "after a link went");
}

// A route walks at most 1000 points of the network; a longer one gives the
// straight line from the start's road to the goal's.
TEST_F(RoadGraphTest, RoutesLongerThanTheirStepBudgetGoStraight) {
  const struct {
    u32 links;
    size_t points;
  } cases[] = {{900, 900 + 1}, {1100, 2}};
  for (const auto& c : cases) {
    simModuleRoadGraph g;
    for (u32 i = 0; i < c.links; ++i) g.AddRoad(P(100.f * i, 0, 0), P(100.f * (i + 1), 0, 0), 0, nullptr);
    std::vector<P> path;
    g.FindRoadPath(path, P(50, 10, 0), P(100.f * c.links - 50.f, 10, 0));
    ASSERT_EQ(path.size(), c.points) << c.links << " links";
    EXPECT_FLOAT_EQ(path.front().x, 50.f) << c.links << " links";
    EXPECT_FLOAT_EQ(path.back().x, 100.f * c.links - 50.f) << c.links << " links";
  }
}

TEST_F(RoadGraphTest, FlaggedLinkDownhillAndPointValues) {
  simModuleRoadGraph g;
  g.AddRoad(P(0, 0, 0), P(3000, 0, 0), 0, nullptr);
  g.AddRoad(P(3000, 0, 0), P(6000, 0, 0), 0, nullptr);
  g.AddRoad(P(6000, 0, 0), P(9000, 0, 0), 0, nullptr);
  simRoadLink* source = nullptr;
  simRoadLink* granary = nullptr;
  P at;
  g.FindNearestRoad(source, at, P(8000, 0, 0));
  g.FindNearestRoad(granary, at, P(1000, 0, 0));
  granary->flags = simROAD_SERVES_GRANARY;
  g.SetAllPointDistances(simROAD_NONE);
  g.ComputeDistancesFrom(granary, P(0, 0, 0));
  EXPECT_EQ(g.FindFlaggedLinkDownhill(source, simROAD_SERVES_GRANARY, simROAD_NONE), granary);
  EXPECT_EQ(g.FindFlaggedLinkDownhill(source, simROAD_SERVES_MARKET, simROAD_NONE), nullptr);

  // Values: full below lo, a falling share up to hi, capped additions.
  g.SetAllPointValues(0.f);
  g.RaisePointValuesByDistance(10.f, 1000.f, 5000.f);
  EXPECT_FLOAT_EQ(PointAt(g, P(0, 0, 0))->value, 10.f);
  EXPECT_FLOAT_EQ(PointAt(g, P(3000, 0, 0))->value, 5.f);
  EXPECT_FLOAT_EQ(PointAt(g, P(6000, 0, 0))->value, 0.f);
  for (const auto& p : g.GetPoints()) p->accumulated = 0.f;
  g.AddPointValuesByDistance(4.f, 6.f, 1000.f, 5000.f);
  g.AddPointValuesByDistance(4.f, 6.f, 1000.f, 5000.f);
  EXPECT_FLOAT_EQ(PointAt(g, P(0, 0, 0))->value, 16.f);
  EXPECT_FLOAT_EQ(PointAt(g, P(3000, 0, 0))->value, 9.f);
}

TEST_F(RoadGraphTest, SquaresCutTheRoadsThatCrossThem) {
  auto* square = reinterpret_cast<entBase*>(0x3000);
  simSquareFrame frame{P(0, 0, 0), P(1, 0, 0), P(0, 1, 0), 3, 100.f};  // outline (50,50)-(250,250)
  simModuleRoadGraph g;
  g.AddRoad(P(-1000, 100, 0), P(1000, 100, 0), 0, nullptr);
  g.AddSquareGrid(square, frame, simROAD_SQUARE_1);
  std::vector<simRoadLink*> owned;
  g.CollectLinksOfOwner(square, owned);
  // 12 grid links, two of them split where the road meets the outline.
  EXPECT_EQ(owned.size(), 14u);
  ExpectWhole(g);
  simRoadPoint* west = PointAt(g, P(50, 100, 0));
  simRoadPoint* east = PointAt(g, P(250, 100, 0));
  ASSERT_NE(west, nullptr);
  ASSERT_NE(east, nullptr);
  EXPECT_EQ(west->links.size(), 3u);
  EXPECT_EQ(g.GetLinks().size(), 16u);

  // Roads laid afterwards stop 0.5 inside the outline, which joins them to
  // the outer grid link they cross; one wholly inside is not laid.
  simRoadServices::Get().squares.Set(&TestSupport::kServiceOwner, [&](std::vector<simRoadSquare>& out) {
    out.push_back({square, frame, P(150, 150, 0), -1});
  });
  g.AddRoad(P(150, 100, 0), P(200, 200, 0), 0, nullptr);
  EXPECT_EQ(g.GetLinks().size(), 16u);
  g.AddRoad(P(100, -500, 0), P(100, 150, 0), 0, nullptr);
  simRoadLink* link = nullptr;
  P at;
  g.FindNearestLinkOfTypes(link, at, P(100, -400, 0), 0, 1);
  ASSERT_NE(link, nullptr);
  EXPECT_EQ(link->owner, nullptr);
  simRoadPoint* joint = link->a->position.y > link->b->position.y ? link->a : link->b;
  EXPECT_EQ(joint->position.y, 50.f);
  EXPECT_EQ(joint->links.size(), 3u);
  ExpectWhole(g);
}

TEST_F(RoadGraphTest, WallsCutRoadsUnderThem) {
  auto* wall = reinterpret_cast<entBase*>(0x4000);
  simModuleRoadGraph g;
  g.AddRoad(P(500, -1000, 0), P(500, 1000, 0), 0, nullptr);
  // A wall along x, 200 deep, from (0,-100) to (1000,100).
  simWallFootprint f{P(0, -100, 0), P(1, 0, 0), P(0, 1, 0), 1000.f, 200.f};
  std::vector<simRoadLink*> links;
  g.CollectLinksInRect(-100, -2000, 1100, 2000, links);
  g.CutRoadsUnderWall(wall, f, links);
  ExpectWhole(g);
  // The piece under the wall is gone; the two outer parts stay.
  EXPECT_EQ(g.GetLinks().size(), 2u);
  EXPECT_NE(PointAt(g, P(500, -100, 0)), nullptr);
  EXPECT_NE(PointAt(g, P(500, 100, 0)), nullptr);
}

TEST_F(RoadGraphTest, UpgradeBatchesAndDemolition) {
  simModuleRoad module(nullptr);
  simModuleRoadGraph* g = simModuleRoadGraph::GetInstance();
  ASSERT_EQ(g, module.GetGraph());
  // Houses of level 7 everywhere: without strips to move, no road changes.
  simRoadServices::Get().houses.Set(&TestSupport::kServiceOwner, [](std::vector<simRoadHouse>& out) {
    out.push_back({P(500, 0, 0), 7});
  });
  for (int i = 0; i < 4; ++i) g->AddRoad(P(1000.f * i, 0, 0), P(1000.f * i + 1000.f, 0, 0), 0, nullptr);
  ASSERT_EQ(g->GetLinks().size(), 4u);
  module.AdvanceUpgrade(2.f);
  EXPECT_EQ(module.GetUpgradeCursor(), 0u);  // not past 2 s yet
  module.AdvanceUpgrade(0.1f);
  EXPECT_EQ(module.GetUpgradeCursor(), 1u);  // 4 / 5 raised to 1
  for (int i = 4; i < 12; ++i) g->AddRoad(P(1000.f * i, 0, 0), P(1000.f * i + 1000.f, 0, 0), 0, nullptr);
  module.AdvanceUpgrade(2.5f);
  EXPECT_EQ(module.GetUpgradeCursor(), 3u);  // 12 / 5 = 2
  for (const auto& l : g->GetLinks()) EXPECT_EQ(l->type, 0);
  EXPECT_FLOAT_EQ(simModuleRoadGraph::AverageHouseLevelNear(P(0, 0, 0), 4500.f * 4500.f), 7.f);
  EXPECT_FLOAT_EQ(simModuleRoadGraph::AverageHouseLevelNear(P(0, 5000, 0), 4500.f * 4500.f), 0.f);

  // Demolition reaches a road point less than 500 away.
  const size_t before = g->GetLinks().size();
  module.DeleteRoadAt(P(12000, 500, 0));
  EXPECT_EQ(g->GetLinks().size(), before);
  module.DeleteRoadAt(P(12000, 499, 0));
  EXPECT_EQ(g->GetLinks().size(), before - 1);
  module.m_vReset();
  EXPECT_TRUE(g->GetLinks().empty());
}

// The upgrade's means, taken for a batch of positions over houses filed by
// cells, are the one-position scan's for every position: random towns of
// houses (with odd ones: not finite, or far beyond the map) and positions
// on and beside cell borders, for several radii, none included.
TEST_F(RoadGraphTest, BatchHouseMeansAreTheScansMeans) {
  u32 seed = 99;
  auto random = [&seed](u32 n) {
    seed = seed * 214013u + 2531011u;
    return ((seed >> 16) & 0x7FFF) % n;
  };
  std::vector<simRoadHouse> houses;
  simRoadServices::Get().houses.Set(&TestSupport::kServiceOwner,
                                    [&houses](std::vector<simRoadHouse>& out) { out = houses; });
  const f32 inf = std::numeric_limits<f32>::infinity();
  for (f32 radius : {4500.f, 1000.f, 0.f, 1e-20f}) {
    for (u32 town = 0; town < 4; ++town) {
      houses.clear();
      for (u32 i = 0, n = 50 + random(200); i < n; ++i)
        houses.push_back({P(static_cast<f32>(random(40000)) - 5000.f, static_cast<f32>(random(40000)), 0), random(10)});
      houses.push_back({P(std::nanf(""), 100, 0), 3});
      houses.push_back({P(inf, 100, 0), 4});
      houses.push_back({P(3e30f, -3e30f, 0), 5});
      std::vector<P> at;
      for (u32 i = 0; i < 60; ++i) at.push_back(P(static_cast<f32>(random(40000)), static_cast<f32>(random(40000)), 0));
      for (f32 border : {0.f, 2.f * radius, -2.f * radius, 4.f * radius + 0.5f}) at.push_back(P(border, border, 0));
      at.push_back(P(std::nanf(""), 0, 0));
      at.push_back(P(-inf, 0, 0));
      at.push_back(houses.front().position);
      std::vector<f32> batch;
      simModuleRoadGraph::AverageHouseLevelsNear(at, radius * radius, batch);
      ASSERT_EQ(batch.size(), at.size());
      for (size_t k = 0; k < at.size(); ++k) {
        const f32 one = simModuleRoadGraph::AverageHouseLevelNear(at[k], radius * radius);
        EXPECT_EQ(std::memcmp(&batch[k], &one, 4), 0)
            << "radius " << radius << ", town " << town << ", position " << k << ": " << batch[k] << " / " << one;
      }
    }
  }
}

TEST_F(RoadGraphTest, SavedNetworkRoundTrips) {
  simModuleRoadGraph g;
  LayT(g);
  g.GetLinks()[1]->flags = simROAD_SERVES_MARKET;
  g.GetLinks()[2]->traffic = 3.f;
  const std::string bytes = Save(g);
  simModuleRoadGraph back;
  ASSERT_TRUE(Load(back, bytes));
  ASSERT_EQ(back.GetLinks().size(), g.GetLinks().size());
  ASSERT_EQ(back.GetPoints().size(), g.GetPoints().size());
  ExpectWhole(back);
  EXPECT_EQ(back.GetLinks()[1]->flags, simROAD_SERVES_MARKET);
  EXPECT_EQ(back.GetLinks()[2]->traffic, 3.f);
  EXPECT_EQ(Save(back), bytes);
  std::vector<P> path;
  back.FindRoadPath(path, P(100, 50, 0), P(1000, 800, 0));
  EXPECT_EQ(path.size(), 3u);

  entRoadLink record;
  record.state = entRoadLink::kBeside;
  record.link = g.GetLinks()[0].get();
  record.point = P(1, 2, 3);
  m_table.BeginSave();
  std::string recordBytes = TestSupport::SaveRecord(record);
  m_table.EndSave();
  EXPECT_EQ(recordBytes.size(), 24u);
  Set32(recordBytes, 0, 1);
  entRoadLink loaded;
  EXPECT_FALSE(TestSupport::LoadRecord(loaded, recordBytes));
}

// A road strip names its link in the save and finds the loaded link again;
// a carpet of another owner kind naming that key is refused the link.
TEST_F(RoadGraphTest, StripsFindTheirLinksAfterALoad) {
  simModuleRoadGraph g;
  LayT(g);
  secCarpetPolygon strip, square;
  strip.SetOwner(secCarpetPolygon::kOwnerRoadLink, g.GetLinks()[1].get());
  square.SetOwner(secCarpetPolygon::kOwnerSquare, g.GetLinks()[1].get());
  m_table.BeginSave();
  const std::string bytes = TestSupport::SaveRecord(
      [&](krStreamIO* s) { return g.Serialize(s) && strip.SerializeSituation(s) && square.SerializeSituation(s); });
  m_table.EndSave();
  ASSERT_FALSE(bytes.empty());

  m_table.Reset();
  simModuleRoadGraph back;
  secCarpetPolygon strip2, square2;
  ASSERT_TRUE(TestSupport::LoadRecord(
      [&](krStreamIO* s) { return back.Serialize(s) && strip2.SerializeSituation(s) && square2.SerializeSituation(s); },
      bytes));
  ASSERT_TRUE(back.LinkSituation() && strip2.LinkSituation() && square2.LinkSituation());
  EXPECT_EQ(strip2.GetOwner(), back.GetLinks()[1].get());
  EXPECT_EQ(square2.GetOwner(), nullptr);
}

// A hand-made block: two points (keys 11, 12) joined by one link (key 21).
struct Forged {
  u32 linkVersion = 2;
  i32 type = 0;
  u32 endB = 12;
  u32 pointCount = 2;
  u32 pointLinks = 1;
  u32 entityCount = 0;
  bool hasList = false;
  std::string Bytes() const {
    std::string s;
    Put32(s, 0);
    Put32(s, pointCount);
    for (u32 key : {11u, 12u}) {
      Put32(s, 0);
      Put32(s, key);
      Put32(s, 0);
      PutF32(s, key == 11 ? 0.f : 1000.f);
      PutF32(s, 0.f);
      PutF32(s, 0.f);
      PutF32(s, 0.f);
      PutF32(s, 0.f);
      Put32(s, pointLinks);
      Put32(s, 21);
    }
    Put32(s, 1);
    Put32(s, linkVersion);
    Put32(s, 21);
    if (linkVersion == 2) PutF32(s, 123.f);
    PutF32(s, 0.f);
    Put32(s, 0);
    Put32(s, 11);
    Put32(s, endB);
    Put32(s, 0);
    PutF32(s, 1000.f);
    Put32(s, static_cast<u32>(type));
    Put32(s, 0xFFFFFFFFu);
    s.push_back(hasList ? 1 : 0);
    if (hasList) {
      Put32(s, entityCount);
      for (u32 i = 0; i < entityCount && i < 4; ++i) Put32(s, 500 + i);
    }
    return s;
  }
};

TEST_F(RoadGraphTest, OldLinkVersionsAndForgedBlocks) {
  struct Case {
    u32 version;
    i32 type;
    bool loads;
    i32 loadedType;
    f32 width;
  } cases[] = {
      {0, 4, true, 5, 800.f}, {0, 3, true, 3, 800.f}, {1, 4, true, 4, 800.f}, {2, 7, true, 7, 123.f},
      {0, 10, false, 0, 0.f}, {2, 11, false, 0, 0.f}, {2, -1, false, 0, 0.f}, {3, 0, false, 0, 0.f},
  };
  for (const Case& c : cases) {
    Forged f;
    f.linkVersion = c.version;
    f.type = c.type;
    simModuleRoadGraph g;
    LogCapture log({krLOG_WARNING_FILE, krLOG_FAILED});
    ASSERT_EQ(Load(g, f.Bytes()), c.loads) << c.version << " " << c.type;
    if (!c.loads) {
      EXPECT_TRUE(g.GetLinks().empty());
      EXPECT_TRUE(g.GetPoints().empty());
      EXPECT_GT(log.Count(), 0u);
      continue;
    }
    ASSERT_EQ(g.GetLinks().size(), 1u);
    EXPECT_EQ(g.GetLinks()[0]->type, c.loadedType);
    EXPECT_EQ(g.GetLinks()[0]->width, c.width);
    ExpectWhole(g);
  }

  LogCapture log({krLOG_WARNING_FILE, krLOG_FAILED});
  simModuleRoadGraph g;
  Forged absurd;
  absurd.pointCount = 0xFFFFFFFFu;
  EXPECT_FALSE(Load(g, absurd.Bytes()));
  absurd = Forged();
  absurd.pointLinks = 0x40000000u;
  EXPECT_FALSE(Load(g, absurd.Bytes()));
  absurd = Forged();
  absurd.hasList = true;
  absurd.entityCount = 0x10000000u;
  EXPECT_FALSE(Load(g, absurd.Bytes()));
  // Entities nobody knows are dropped from the list.
  absurd.entityCount = 2;
  ASSERT_TRUE(Load(g, absurd.Bytes()));
  EXPECT_TRUE(g.GetLinks()[0]->entities->empty());
  // A link whose end is no saved point goes, and so do the lists naming it.
  Forged lost;
  lost.endB = 99;
  ASSERT_TRUE(Load(g, lost.Bytes()));
  EXPECT_TRUE(g.GetLinks().empty());
  for (const auto& p : g.GetPoints()) EXPECT_TRUE(p->links.empty());
  // Every cut of a good block fails and leaves no road.
  const std::string good = Forged().Bytes();
  for (size_t n = 4; n < good.size(); ++n) {
    ASSERT_FALSE(Load(g, good.substr(0, n))) << n;
    EXPECT_TRUE(g.GetLinks().empty());
  }
  // Another graph version: nothing read, the graph empty, success.
  std::string other = good;
  Set32(other, 0, 1);
  EXPECT_TRUE(Load(g, other));
  EXPECT_TRUE(g.GetPoints().empty());
  EXPECT_EQ(g.GetRoadType(11), nullptr);
  EXPECT_EQ(g.GetRoadType(-1), nullptr);
  ASSERT_NE(g.GetRoadType(10), nullptr);
  EXPECT_EQ(g.GetRoadType(10)->category, 3);
  EXPECT_FLOAT_EQ(g.GetRoadType(0)->distMaxSq, 4e6f);
}

}  // namespace

// The searches by cells against the whole lists: random roads (long ones
// laid in pieces, short ones, ends on or near earlier points, repeats and
// removals between them) give the same points, links and order either way.
TEST_F(RoadGraphTest, CellSearchesLayTheNetworkTheListsLay) {
  for (u32 seed : {1u, 7u, 42u}) {
    SCOPED_TRACE(seed);
    simModuleRoadGraph fast, plain;
    plain.SetSearchByCells(false);
    u32 state = seed;
    auto next = [&state](u32 range) {
      state = state * 1664525u + 1013904223u;
      return (state >> 8) % range;
    };
    std::vector<P> ends;
    auto pick = [&]() {
      if (!ends.empty() && next(3) == 0) {
        const P& e = ends[next(static_cast<u32>(ends.size()))];
        return P(e.x + static_cast<f32>(next(7)) - 3.f, e.y + static_cast<f32>(next(5)) - 2.f, 0);
      }
      const f32 spread = next(4) == 0 ? 12000.f : 4000.f;
      return P(static_cast<f32>(next(static_cast<u32>(spread))), static_cast<f32>(next(static_cast<u32>(spread))), 0);
    };
    for (int k = 0; k < 200; ++k) {
      if (k % 37 == 36 && !fast.GetLinks().empty()) {
        const size_t i = next(static_cast<u32>(fast.GetLinks().size()));
        fast.RemoveLink(fast.GetLinks()[i].get());
        plain.RemoveLink(plain.GetLinks()[i].get());
        continue;
      }
      const P s = pick(), e = pick();
      ends.push_back(s);
      ends.push_back(e);
      const u32 type = next(simROAD_PLAIN_END);
      fast.AddRoad(s, e, type, nullptr);
      plain.AddRoad(s, e, type, nullptr);
    }
    ASSERT_EQ(fast.GetPoints().size(), plain.GetPoints().size());
    ASSERT_EQ(fast.GetLinks().size(), plain.GetLinks().size());
    std::unordered_map<const simRoadPoint*, size_t> fastIndex, plainIndex;
    for (size_t i = 0; i < fast.GetPoints().size(); ++i) {
      const P& f = fast.GetPoints()[i]->position;
      const P& p = plain.GetPoints()[i]->position;
      ASSERT_TRUE(f.x == p.x && f.y == p.y && f.z == p.z) << i;
      fastIndex[fast.GetPoints()[i].get()] = i;
      plainIndex[plain.GetPoints()[i].get()] = i;
    }
    for (size_t i = 0; i < fast.GetLinks().size(); ++i) {
      const simRoadLink& f = *fast.GetLinks()[i];
      const simRoadLink& p = *plain.GetLinks()[i];
      ASSERT_EQ(fastIndex[f.a], plainIndex[p.a]) << i;
      ASSERT_EQ(fastIndex[f.b], plainIndex[p.b]) << i;
      ASSERT_EQ(f.length, p.length) << i;
    }
    ExpectWhole(fast);
    EXPECT_GT(fast.GetLinks().size(), 200u);
  }
}
