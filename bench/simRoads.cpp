// The road network and the path-finding grids, each against its peer in
// the same run: road distances from a point (the graph's work-list walk)
// against Dijkstra of the Boost Graph Library on the same network; the
// road grid's rebuild and flood plus a door's way to the road with 500 buildings and
// 2,000 road links; 100 roads laid across a network; the street grid laid
// road by road and the road upgrade's whole cycle, each over the 1x town
// against the 10x town.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <boost/graph/adjacency_list.hpp>
#include <boost/graph/dijkstra_shortest_paths.hpp>
#include <memory>
#include <unordered_map>
#include <vector>

#include "BenchRoadTown.h"
#include "FrameworkBase/wdServiceSlot.h"
#include "SimulationController/simModulePathFinding.h"
#include "SimulationController/simModuleRoadGraph.h"
#include "SimulationController/simRoadServices.h"

namespace {

// The service slots these benchmarks fill.
wdServiceOwner benchServices;

using P = kmPnt3<f32>;
using BoostGraph = boost::adjacency_list<boost::vecS, boost::vecS, boost::undirectedS, boost::no_property,
                                         boost::property<boost::edge_weight_t, f32>>;

struct Town {
  simModuleRoadGraph graph;
  Town() { BenchRoadTown::Lay(graph); }
};

void BM_RoadDistances(benchmark::State& state) {
  Town town;
  simModuleRoadGraph& g = town.graph;
  simRoadLink* link = g.GetLinks().front().get();
  for (auto _ : state) {
    g.SetAllPointDistances(simROAD_NONE);
    g.ComputeDistancesFrom(link, link->a->position);
    benchmark::DoNotOptimize(g.GetPoints().back()->distance);
  }
  state.counters["links"] = static_cast<double>(g.GetLinks().size());
}

void BM_BoostDijkstraDistances(benchmark::State& state) {
  Town town;
  simModuleRoadGraph& g = town.graph;
  std::unordered_map<const simRoadPoint*, size_t> index;
  for (size_t i = 0; i < g.GetPoints().size(); ++i) index[g.GetPoints()[i].get()] = i;
  BoostGraph bg(g.GetPoints().size());
  for (const auto& l : g.GetLinks()) boost::add_edge(index[l->a], index[l->b], l->length, bg);
  std::vector<f32> distance(boost::num_vertices(bg));
  const size_t source = index[g.GetLinks().front()->a];
  for (auto _ : state) {
    boost::dijkstra_shortest_paths(bg, source, boost::distance_map(distance.data()));
    benchmark::DoNotOptimize(distance.back());
  }
  state.counters["links"] = static_cast<double>(boost::num_edges(bg));
}

// 500 buildings of 800 x 800 in the town's blocks.
void Buildings(std::vector<simGridQuad>& out) {
  for (int k = 0; k < 500; ++k) {
    const f32 x = 2300.f + 1000.f * static_cast<f32>(k % 22), y = 2300.f + 1000.f * static_cast<f32>(k / 22);
    simGridQuad q;
    q.corners[0] = P(x, y, 0);
    q.corners[1] = P(x + 400.f, y, 0);
    q.corners[2] = P(x + 400.f, y + 400.f, 0);
    q.corners[3] = P(x, y + 400.f, 0);
    out.push_back(q);
  }
}

void BM_RoadGridAndDoorPath(benchmark::State& state) {
  Town town;
  simRoadServices::Get().buildingFootprints.Set(&benchServices, Buildings);
  tcGrid<f32> slope;
  slope.Assign(32, 32, 0.f);
  simModulePathFinding module(nullptr);
  module.SetTerrainSource([&] {
    simPathTerrain t;
    t.width = 32;
    t.height = 32;
    t.slope = &slope;
    return t;
  });
  simPath path;
  simRoadLink* link = nullptr;
  for (auto _ : state) {
    module.UpdateRoadGrid(1e6f);
    benchmark::DoNotOptimize(module.FindPathToRoad(path, P(12500, 12500, 0), link));
  }
  state.counters["links"] = static_cast<double>(town.graph.GetLinks().size());
  wdEmptyServicesOf(&benchServices);
}

void BM_AddHundredRoads(benchmark::State& state) {
  for (auto _ : state) {
    state.PauseTiming();
    auto town = std::make_unique<Town>();
    state.ResumeTiming();
    for (int k = 0; k < 100; ++k)
      town->graph.AddRoad(P(1700.f + 37.f * k, 1500.f, 0), P(2100.f + 211.f * (k % 97), 24800.f, 0), 0, nullptr);
    benchmark::DoNotOptimize(town->graph.GetLinks().size());
    state.PauseTiming();
    town.reset();
    state.ResumeTiming();
  }
}

}  // namespace

// The street grid of the side laid road by road, as a player lays it: each
// road splits the ones it crosses. Its peer is the 1x town: ten times the
// links should cost about ten times as much.
void BM_LayGrid(benchmark::State& state) {
  const int side = static_cast<int>(state.range(0));
  size_t links = 0;
  for (auto _ : state) {
    state.PauseTiming();
    auto g = std::make_unique<simModuleRoadGraph>();
    state.ResumeTiming();
    BenchRoadTown::LayOfSide(*g, side);
    links = g->GetLinks().size();
    state.PauseTiming();
    g.reset();
    state.ResumeTiming();
  }
  state.counters["links"] = static_cast<double>(links);
}

// A whole cycle of the road upgrade (five batches of a fifth of the links)
// over a street grid of the side with a house at every 400 units of every
// 4000 x 4000 block's diagonal band, its peer the same cycle over the 1x
// town: ten times the links and houses should cost ten times as much.
void BM_UpgradeCycle(benchmark::State& state) {
  simModuleRoadGraph g;
  const int side = static_cast<int>(state.range(0));
  BenchRoadTown::LayOfSide(g, side);
  std::vector<simRoadHouse> houses;
  const f32 span = BenchRoadTown::kSpacing * static_cast<f32>(side - 1);
  for (f32 y = 300.f; y < span; y += 1000.f)
    for (f32 x = 300.f; x < span; x += 2000.f)
      houses.push_back({P(BenchRoadTown::kOrigin + x, BenchRoadTown::kOrigin + y, 0), static_cast<u32>(x + y) % 9});
  simRoadServices::Get().houses.Set(&benchServices, [&houses](std::vector<simRoadHouse>& out) { out = houses; });
  const u32 batch = std::max<u32>(1, static_cast<u32>(g.GetLinks().size() / 5));
  for (auto _ : state) {
    u32 cursor = 0;
    do {
      g.UpgradeRoadTypes(cursor, batch);
    } while (cursor != 0);
  }
  wdEmptyServicesOf(&benchServices);
  state.counters["links"] = static_cast<double>(g.GetLinks().size());
  state.counters["houses"] = static_cast<double>(houses.size());
}

BENCHMARK(BM_RoadDistances);
BENCHMARK(BM_BoostDijkstraDistances);
BENCHMARK(BM_RoadGridAndDoorPath)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_AddHundredRoads)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_LayGrid)->Arg(23)->Arg(73)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_UpgradeCycle)->Arg(23)->Arg(73)->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();
