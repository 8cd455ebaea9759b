// The grid path-finder: the A* against a plain Dijkstra on random grids,
// its exact step costs, the clamping of cells, the flood and its descent,
// the labelled merge and the endless-loop report.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <queue>
#include <vector>

#include "Core/krLogChannelManager.h"
#include "DisasterController/disPathFinder.h"
#include "TestSupport.h"

namespace {

using TestSupport::LogCapture;

// One diagonal step: 400 x the square root of 2.
constexpr f32 kDiagonal = 565.6854f;

// The source cells row by row, without the blocked frame that the finder puts round its own grid.
// At does not check its arguments.
struct Grid {
  u32 w, h;
  std::vector<u8> cells;
  Grid(u32 width, u32 height, u8 fill = 0) : w(width), h(height), cells(static_cast<size_t>(width) * height, fill) {}
  u8& At(i32 x, i32 y) { return cells[static_cast<size_t>(y) * w + x]; }
};

// finder is declared first because search is built from it.
struct Searcher {
  disPathFinder finder;
  disPathFinderSearch search{finder};
  explicit Searcher(const Grid& g) { finder.SetGrid(g.cells.data(), g.w, g.h); }
};

// The cost of walking the cells, each step 40 x value + 400 x length.
f32 PathCost(const disPathFinder& f, const std::vector<disCell>& path) {
  // Only cells that are entered are charged, so the start's own value does not count. A diagonal
  // step into a cell of value 2 costs 40 x 2 + 565.69 = 645.69.
  f32 cost = 0.f;
  for (size_t i = 1; i < path.size(); ++i) {
    const i32 dx = path[i].x - path[i - 1].x, dy = path[i].y - path[i - 1].y;
    EXPECT_TRUE(std::abs(dx) <= 1 && std::abs(dy) <= 1 && (dx || dy)) << "step " << i;
    const u8 v = f.ValueAt(path[i].x, path[i].y);
    EXPECT_NE(v, 255) << "entered a blocked cell at step " << i;
    cost += 40.f * v + ((dx && dy) ? kDiagonal : 400.f);
  }
  return cost;
}

// A plain Dijkstra over every 8-neighbour of the framed grid, in doubles.
double Dijkstra(const disPathFinder& f, disCell start, disCell goal) {
  const kmArray2<u8>& g = f.GetGrid();
  const i32 w = static_cast<i32>(g.GetWidth()), h = static_cast<i32>(g.GetHeight());
  // Infinity marks a cell not reached yet, and is what the caller gets when there is no way to the
  // goal.
  std::vector<double> dist(static_cast<size_t>(w) * h, std::numeric_limits<double>::infinity());
  using Item = std::pair<double, i32>;
  std::priority_queue<Item, std::vector<Item>, std::greater<Item>> open;
  dist[start.y * w + start.x] = 0;
  open.push({0, start.y * w + start.x});
  while (!open.empty()) {
    auto [d, i] = open.top();
    open.pop();
    // A cell is queued again whenever a cheaper way to it turns up; the older, dearer entries are
    // skipped here.
    if (d > dist[i]) continue;
    const i32 x = i % w, y = i / w;
    for (i32 dy = -1; dy <= 1; ++dy)
      for (i32 dx = -1; dx <= 1; ++dx) {
        const i32 nx = x + dx, ny = y + dy;
        // Blocked cells are never entered, but a blocked start still begins at distance 0 and can
        // be left.
        if ((!dx && !dy) || nx < 0 || ny < 0 || nx >= w || ny >= h || f.ValueAt(nx, ny) == 255) continue;
        const double nd = d + 40.0 * f.ValueAt(nx, ny) + ((dx && dy) ? kDiagonal : 400.0);
        if (nd < dist[ny * w + nx]) {
          dist[ny * w + nx] = nd;
          open.push({nd, ny * w + nx});
        }
      }
  }
  return dist[goal.y * w + goal.x];
}

disCell Clamped(disCell c, u32 w, u32 h) {
  // The cast turns a negative cell into a huge one, so it lands on the far side. For size 8, 0
  // becomes 1, 7 and 9 become 6, and -4 becomes 6 too. Needs a size of at least 3 to give a cell
  // inside the frame.
  auto clamp = [](i32 v, u32 size) {
    if (static_cast<u32>(v) == 0) return 1;
    if (static_cast<u32>(v) >= size - 1) return static_cast<i32>(size) - 2;
    return v;
  };
  return {clamp(c.x, w), clamp(c.y, h)};
}

TEST(disPathFinder, AStarMatchesDijkstraOnRandomGrids) {
  struct Size {
    u32 w, h;
  } sizes[] = {{1, 1}, {2, 9}, {9, 2}, {3, 3}, {4, 4}, {7, 5}, {20, 20}, {33, 17}, {64, 48}};
  // A fixed seed and an own generator give the same grids on every run; the u32 arithmetic wraps
  // by design.
  u32 seed = 7;
  auto next = [&seed] {
    seed = seed * 214013u + 2531011u;
    return (seed >> 16) & 0x7FFF;
  };
  for (const Size s : sizes) {
    for (int round = 0; round < 12; ++round) {
      Grid g(s.w, s.h);
      // About one cell in five is blocked. The others hold 0 to 7 in even rounds and 0 to 253 in
      // odd ones, so none of them is blocked by chance.
      for (u8& c : g.cells) c = next() % 5 == 0 ? 255 : static_cast<u8>(next() % (round % 2 ? 254 : 8));
      Searcher a(g);
      // Every third round searches without an estimate; the others keep the finder's default
      // heuristic.
      if (round % 3 == 0) a.finder.SetHeuristic(&disPathFinder::Zero);
      // The range is -1 to the size itself, one cell beyond the grid on either side, so the
      // clamping is tested too.
      const disCell start{static_cast<i32>(next() % (s.w + 2)) - 1, static_cast<i32>(next() % (s.h + 2)) - 1};
      const disCell goal{static_cast<i32>(next() % (s.w + 2)) - 1, static_cast<i32>(next() % (s.h + 2)) - 1};
      std::vector<disCell> path;
      a.search.FindPath(path, start, goal);
      SCOPED_TRACE(testing::Message() << s.w << "x" << s.h << " round " << round);
      if (s.w < 3 || s.h < 3) {
        EXPECT_TRUE(path.empty());  // no cell inside the frame
        continue;
      }
      const disCell from = Clamped(start, s.w, s.h), to = Clamped(goal, s.w, s.h);
      // The finder clamps its cells itself; the Dijkstra does not and needs them clamped first.
      const double best = Dijkstra(a.finder, from, to);
      if (std::isinf(best)) {
        EXPECT_TRUE(path.empty());
        continue;
      }
      ASSERT_FALSE(path.empty());
      EXPECT_EQ(path.front(), from);
      EXPECT_EQ(path.back(), to);
      // Costs are compared and not cells, because several paths may be equally cheap. The
      // tolerance covers f32 sums against doubles.
      EXPECT_NEAR(PathCost(a.finder, path), best, best * 1e-5 + 1e-3);
      f32 reported = 0.f;
      EXPECT_TRUE(a.search.GetCost(reported, to));
      EXPECT_NEAR(reported, best, best * 1e-5 + 1e-3);
    }
  }
}

TEST(disPathFinder, ExactStepCostsAndStraightRows) {
  Grid g(16, 16);
  for (disHeuristic heuristic : {&disPathFinder::Euclidean, &disPathFinder::Zero}) {
    Searcher s(g);
    s.finder.SetHeuristic(heuristic);
    struct Case {
      disCell from, to;
      f32 cost;
      // The number of cells is one more than the number of steps: 7 steps, 8 cells.
      size_t cells;
    } cases[] = {
        {{2, 5}, {9, 5}, 7 * 400.f, 8},
        {{3, 3}, {3, 12}, 9 * 400.f, 10},
        {{2, 2}, {12, 12}, 10 * kDiagonal, 11},
        {{4, 4}, {4, 4}, 0.f, 1},  // start equal to goal
    };
    for (const Case& c : cases) {
      std::vector<disCell> path;
      s.search.FindPath(path, c.from, c.to);
      ASSERT_EQ(path.size(), c.cells);
      f32 cost = -1.f;
      s.search.GetCost(cost, c.to);
      EXPECT_FLOAT_EQ(cost, c.cost);
      // Along a row the straight path is the only cheapest one, since two diagonal steps cost
      // 1131.37 against 800 for two straight ones.
      if (c.from.y == c.to.y) {
        for (size_t i = 0; i < path.size(); ++i)
          EXPECT_EQ(path[i], (disCell{c.from.x + static_cast<i32>(i), c.from.y}));
      }
    }
  }
  EXPECT_FLOAT_EQ(Searcher(g).finder.StepCost(2), kDiagonal);
  // 40 x 254 = 10160. A blocked cell does not follow the rule, which would give 10200, but has a
  // cost of its own.
  EXPECT_FLOAT_EQ(Searcher(g).finder.CellCost(254), 10160.f);
  EXPECT_FLOAT_EQ(Searcher(g).finder.CellCost(255), 100000.f);
}

TEST(disPathFinder, BorderAndBlockedCells) {
  Grid g(8, 8);
  g.At(5, 5) = 255;
  Searcher s(g);
  // The frame is blocked whatever the source held.
  EXPECT_EQ(s.finder.ValueAt(0, 3), 255);
  EXPECT_EQ(s.finder.ValueAt(7, 7), 255);
  std::vector<disCell> path;
  s.search.FindPath(path, {2, 2}, {5, 5});
  // A blocked goal inside the frame is not moved to a free neighbour; there is simply no path.
  EXPECT_TRUE(path.empty());
  // Starts and goals on or beyond the frame move one cell inwards.
  struct Case {
    // The last case is the wrap of a negative cell: -4 ends at column 6, not at 1.
    disCell given, used;
  } cases[] = {{{0, 3}, {1, 3}}, {{7, 3}, {6, 3}}, {{3, 9}, {3, 6}}, {{-4, 2}, {6, 2}}};
  for (const Case& c : cases) {
    s.search.FindPath(path, c.given, {3, 3});
    ASSERT_FALSE(path.empty());
    EXPECT_EQ(path.front(), c.used);
  }
}

TEST(disPathFinder, FloodCostsAndDescent) {
  Grid g(9, 9);
  Searcher s(g);
  s.search.Reset();
  s.search.Flood({{4, 4}}, 1000.f);
  struct Case {
    disCell cell;
    f32 cost;
  } cases[] = {{{4, 4}, 0.f},       {{5, 4}, 400.f},     {{5, 5}, kDiagonal}, {{6, 4}, 800.f},
               {{6, 5}, 965.6854f}, {{6, 6}, 1200000.f}, {{7, 4}, 1200000.f}, {{1, 1}, 1200000.f}};
  // The limit is 1000: (6, 5) costs 400 + 565.69 = 965.69 and is reached, while (6, 6) at 1131.37
  // and (7, 4) at 1200 are not and read 1200000.
  for (const Case& c : cases) {
    f32 cost = 0.f;
    EXPECT_TRUE(s.search.GetCost(cost, c.cell));
    EXPECT_FLOAT_EQ(cost, c.cost) << c.cell.x << "," << c.cell.y;
  }
  f32 cost = 0.f;
  // Column 9 is outside a grid of 9; the call fails but still writes 1e8 to the cost.
  EXPECT_FALSE(s.search.GetCost(cost, {9, 0}));
  EXPECT_EQ(cost, 1e8f);

  // Down the flood from two cells away to the source; not from the source.
  s.search.Flood({{4, 4}}, 1e6f);
  // There was no Reset between the floods, so the wider one has to fill in the cells the first
  // left unreached.
  std::vector<disCell> path;
  ASSERT_TRUE(s.search.DescendOwn(path, {7, 7}));
  // The costs fall by one diagonal a step: 1697.06, 1131.37, 565.69, 0.
  EXPECT_EQ(path, (std::vector<disCell>{{7, 7}, {6, 6}, {5, 5}, {4, 4}}));
  // The source has no cheaper neighbour to go down to, and the old path is emptied.
  EXPECT_FALSE(s.search.DescendOwn(path, {4, 4}));
  EXPECT_TRUE(path.empty());

  // A wall round the source: the field never comes down.
  Grid walled(9, 9);
  // Closes a square ring from 2 to 6 round the source at (4, 4), leaving (7, 7) outside.
  for (i32 i = 2; i <= 6; ++i) walled.At(i, 2) = walled.At(i, 6) = walled.At(2, i) = walled.At(6, i) = 255;
  Searcher w(walled);
  w.search.Reset();
  w.search.Flood({{4, 4}}, 1e6f);
  EXPECT_FALSE(w.search.DescendOwn(path, {7, 7}));
  EXPECT_TRUE(path.empty());
}

TEST(disPathFinder, LabelledFloodMergesWithinTheLimit) {
  // Two sources three cells apart: the fronts meet at a total of 1200.
  struct Case {
    f32 limit;
    bool merged;
  } cases[] = {{1300.f, true}, {1200.f, false}, {900.f, false}};
  // 3 x 400 = 1200, and a limit of exactly 1200 does not merge: the total has to stay below it.
  for (const Case& c : cases) {
    Grid g(10, 5);
    Searcher s(g);
    s.search.Reset();
    std::vector<u32> ids;
    s.search.FloodLabelled(ids, {{2, 2}, {5, 2}}, c.limit);
    ASSERT_EQ(ids.size(), 2u);
    EXPECT_EQ(ids[0], 0u);
    // A merged source takes the label of the other, 0; otherwise it keeps its own index.
    EXPECT_EQ(ids[1], c.merged ? 0u : 1u) << c.limit;
  }
}

TEST(disPathFinder, NarrowGridsAndTheEndlessLoopReport) {
  LogCapture log({krLOG_FAILED});
  // Two columns are all frame, so no cell is left to flood from.
  Grid thin(2, 6);
  Searcher s(thin);
  s.search.Reset();
  s.search.Flood({{0, 3}}, 1e6f);
  EXPECT_TRUE(log.Has(krLOG_FAILED, "point outside limit"));
  std::vector<disCell> path;
  EXPECT_FALSE(s.search.DescendOwn(path, {0, 0}));
  std::vector<u32> ids;
  s.search.FloodLabelled(ids, {{1, 1}}, 1e6f);
  EXPECT_EQ(ids, std::vector<u32>{0});

  // A flood over more cells than the guard allows goes on to the end and
  // says so once.
  log.Clear();
  Grid wide(1230, 1230);
  Searcher big(wide);
  big.search.Reset();
  big.search.Flood({{615, 615}}, 1e12f);
  // The whole list is compared, so a second report would fail as well.
  EXPECT_EQ(log.On(krLOG_FAILED), std::vector<std::string>{"Boucle Infinie dans le pathfinding"});
  f32 cost = 0.f;
  big.search.GetCost(cost, {1, 1});
  // From 615 to 1 is 614 diagonal steps, about 347331. The far corner having this cost shows that
  // the flood went on after the report.
  EXPECT_NEAR(cost, 614 * kDiagonal, 614 * kDiagonal * 1e-4);
}

}  // namespace
