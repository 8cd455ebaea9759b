// The grid path-finder against its peer in the same run: its A* against
// the A* of the Boost Graph Library on the same grids and step costs (time
// and cells expanded), on random grids of 128, 256 and 512 cells a side
// with costs and walls; its flood and labelled flood on the same grids;
// and the invasion grid's build with fifty troops' routes over it.
#include "DisasterController/disPathFinder.h"

#include <benchmark/benchmark.h>

#include <boost/graph/adjacency_list.hpp>
#include <boost/graph/astar_search.hpp>
#include <cmath>
#include <vector>

#include "DisasterController/disInvasionModule.h"

namespace {

// A square grid with costs below 32 and one wall cell in seven.
std::vector<u8> MakeGrid(u32 side) {
  std::vector<u8> grid(static_cast<size_t>(side) * side);
  u32 seed = 12345;
  for (u8& c : grid) {
    seed = seed * 214013u + 2531011u;
    const u32 r = (seed >> 16) & 0x7FFF;
    c = r % 7 == 0 ? 255 : static_cast<u8>(r % 32);
  }
  grid[side + 1] = 0;
  grid[static_cast<size_t>(side - 2) * side + side - 2] = 0;
  return grid;
}

struct Searcher {
  disPathFinder finder;
  disPathFinderSearch search{finder};
  explicit Searcher(u32 side) {
    const std::vector<u8> grid = MakeGrid(side);
    finder.SetGrid(grid.data(), side, side);
  }
};

void BM_PathFinderAStar(benchmark::State& state) {
  const u32 side = static_cast<u32>(state.range(0));
  Searcher s(side);
  std::vector<disCell> path;
  for (auto _ : state) {
    s.search.FindPath(path, {1, 1}, {static_cast<i32>(side) - 2, static_cast<i32>(side) - 2});
    benchmark::DoNotOptimize(path.size());
  }
  state.counters["expanded"] = static_cast<double>(s.search.GetExpansions());
  state.counters["cells"] = static_cast<double>(path.size());
}

using Graph = boost::adjacency_list<boost::vecS, boost::vecS, boost::directedS, boost::no_property,
                                    boost::property<boost::edge_weight_t, f32>>;

struct Found {};
struct GoalVisitor : boost::default_astar_visitor {
  GoalVisitor(size_t goal, u64* expanded) : goal(goal), expanded(expanded) {}
  void examine_vertex(size_t v, const Graph&) const {
    ++*expanded;
    if (v == goal) throw Found();
  }
  size_t goal;
  u64* expanded;
};

// The same grid as a directed graph whose edges cost what the path-finder's
// moves cost, the frame blocked as the path-finder blocks it.
void BM_BoostAStar(benchmark::State& state) {
  const u32 side = static_cast<u32>(state.range(0));
  Searcher s(side);
  const disPathFinder& f = s.finder;
  Graph graph(static_cast<size_t>(side) * side);
  for (i32 y = 0; y < static_cast<i32>(side); ++y)
    for (i32 x = 0; x < static_cast<i32>(side); ++x)
      for (i32 d = 1; d < disPathFinder::kDirections; ++d) {
        const i32 nx = x + disPathFinder::kDirX[d], ny = y + disPathFinder::kDirY[d];
        if (nx < 0 || ny < 0 || nx >= static_cast<i32>(side) || ny >= static_cast<i32>(side)) continue;
        if (f.ValueAt(nx, ny) == disPathFinder::kBlocked) continue;
        boost::add_edge(static_cast<size_t>(y) * side + x, static_cast<size_t>(ny) * side + nx,
                        f.CellCost(f.ValueAt(nx, ny)) + f.StepCost(d), graph);
      }
  const size_t start = side + 1, goal = static_cast<size_t>(side - 2) * side + side - 2;
  std::vector<f32> distance(boost::num_vertices(graph));
  std::vector<size_t> pred(boost::num_vertices(graph));
  u64 expanded = 0;
  for (auto _ : state) {
    expanded = 0;
    try {
      boost::astar_search(
          graph, start,
          [goal, side](size_t v) {
            return disPathFinder::Euclidean({static_cast<i32>(v % side), static_cast<i32>(v / side)},
                                            {static_cast<i32>(goal % side), static_cast<i32>(goal / side)});
          },
          boost::predecessor_map(pred.data()).distance_map(distance.data()).visitor(GoalVisitor(goal, &expanded)));
    } catch (const Found&) {
    }
    benchmark::DoNotOptimize(distance[goal]);
  }
  state.counters["expanded"] = static_cast<double>(expanded);
}

void BM_PathFinderFlood(benchmark::State& state) {
  const u32 side = static_cast<u32>(state.range(0));
  Searcher s(side);
  const i32 mid = static_cast<i32>(side / 2);
  for (auto _ : state) {
    s.search.Reset();
    s.search.Flood({{mid, mid}, {1, 1}}, 1e9f);
    benchmark::DoNotOptimize(s.search.GetCostMap().data);
  }
  state.counters["expanded"] = static_cast<double>(s.search.GetExpansions());
}

void BM_PathFinderLabelledFlood(benchmark::State& state) {
  const u32 side = static_cast<u32>(state.range(0));
  Searcher s(side);
  std::vector<disCell> sources;
  for (i32 k = 0; k < 16; ++k)
    sources.push_back({1 + (k * 37) % static_cast<i32>(side - 2), 1 + (k * 91) % static_cast<i32>(side - 2)});
  std::vector<u32> ids;
  for (auto _ : state) {
    s.search.Reset();
    s.search.FloodLabelled(ids, sources, 20000.f);
    benchmark::DoNotOptimize(ids.data());
  }
  state.counters["expanded"] = static_cast<double>(s.search.GetExpansions());
}

// The invasion grid of a terrain of 192 cells of 800 (384 x 384 grid
// cells) with a lake, built once, then fifty troops' routes across it,
// each raising the costs along its way as an enemy troop's does.
void BM_InvasionGridAndFiftyRoutes(benchmark::State& state) {
  disInvasionModule module(nullptr);
  module.SetTerrainSource([] {
    simPathTerrain t;
    t.width = t.height = 192;
    t.cellSize = 800.f;
    t.heightAt = [](f32 x, f32 y) { return std::hypot(x - 76800.f, y - 76800.f) < 30000.f ? -200.f : 50.f; };
    return t;
  });
  proPathCostRecord record;
  record.flag = 255;
  std::vector<kmPnt3<f32>> route;
  u64 points = 0;
  for (auto _ : state) {
    module.PrepareCostGrid(record, 0);
    points = 0;
    for (i32 k = 0; k < 50; ++k) {
      const f32 t = static_cast<f32>(k) * 2800.f;
      module.FindRoute(route, kmPnt3<f32>(2000.f, 4000.f + t, 0.f), kmPnt3<f32>(150000.f, 148000.f - t, 0.f));
      module.AddPathCostOwn(route, 8, 16);
      points += route.size();
    }
    benchmark::DoNotOptimize(points);
  }
  state.counters["points"] = static_cast<double>(points);
}

}  // namespace

BENCHMARK(BM_PathFinderAStar)->Arg(128)->Arg(256)->Arg(512)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BoostAStar)->Arg(128)->Arg(256)->Arg(512)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PathFinderFlood)->Arg(128)->Arg(256)->Arg(512)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PathFinderLabelledFlood)->Arg(128)->Arg(256)->Arg(512)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_InvasionGridAndFiftyRoutes)->Unit(benchmark::kMillisecond)->Iterations(2);
BENCHMARK_MAIN();
