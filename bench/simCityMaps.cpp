// The city's map rebuilds on a 512 x 512 map with 200 emitters beside a
// grid of roads: one whole cycle of the scheduler (eleven steps half a
// second apart, every map due) against its peer, the seven rebuilds called
// one after the other; and each map's rebuild on its own, one call at a
// time, against its peer, the same emitters' discs stamped straight into a
// map (the floor under any rebuild of that many discs).
// The city's maps are the game's own, built by no outside library: the
// peers are the game's own operations. Run on one core:
//   taskset -c 0 build/bench_simCityMaps
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdlib>
#include <memory>
#include <vector>

#include "Core/krINI.h"
#include "FrameworkBase/wdServiceSlot.h"
#include "GeneralController/genModuleChrono.h"
#include "SimulationController/simCity.h"
#include "SimulationController/simMapManagerModule.h"
#include "SimulationController/simMapServices.h"
#include "SimulationController/simModuleRoadGraph.h"

namespace {

// The service slots these benchmarks fill.
wdServiceOwner benchServices;

constexpr i32 kCells = 512;
// The maps' default cell.
constexpr f32 kCellSize = 400.f;
constexpr i32 kEmitters = 200;
constexpr u32 kKinds[] = {0, 5, 7, 8, 9, 13, 14};
// A road every this many cells, across and down.
constexpr i32 kRoadSpacing = 32;

// Maps, clock and city with 200 emitters spread over the map, each emitting
// every kind.
struct Town {
  genModuleChrono clock{nullptr};
  simMapManagerModule manager{nullptr};
  simModuleRoadGraph roads;
  std::vector<entRoadLink> links;
  std::vector<simMapEntity> emitters;
  std::unique_ptr<simCity> city;

  Town() {
    krINI ini;
    ini.LoadFromText(krString("[MAP_FAITH]\nID = 0\n[MAP_LEISURE]\nID = 5\n[MAP_FOOD]\nID = 7\n[MAP_WATER]\nID = 8\n"
                              "[MAP_HEALTH]\nID = 9\n[MAP_DEFENSIVE_FIRE]\nID = 13\n[MAP_DEFENSIVE_FEELING]\nID = 14\n"
                              "[MAP_WALL_FEELING]\nID = 11\n"),
                     true);
    manager.LoadMaps(&ini);
    for (const char* name : {"MAP_FAITH", "MAP_LEISURE", "MAP_FOOD", "MAP_WATER", "MAP_HEALTH", "MAP_DEFENSIVE_FIRE",
                             "MAP_DEFENSIVE_FEELING", "MAP_WALL_FEELING"}) {
      manager.FindByName(name)->ResizeTo(kCells * kCellSize, kCells * kCellSize);
    }
    const f32 side = kCells * kCellSize;
    for (i32 k = kRoadSpacing / 2; k < kCells; k += kRoadSpacing) {
      const f32 at = static_cast<f32>(k) * kCellSize;
      roads.AddRoad({at, 0.f, 0.f}, {at, side, 0.f}, 0, nullptr);
      roads.AddRoad({0.f, at, 0.f}, {side, at, 0.f}, 0, nullptr);
    }
    std::srand(1);
    static const int groups[4] = {};
    links.resize(kEmitters);
    for (i32 i = 0; i < kEmitters; ++i) {
      simMapEntity e;
      e.entity = reinterpret_cast<entBase*>(static_cast<std::uintptr_t>(i + 1));
      e.group = &groups[i % 4];
      e.position = {static_cast<f32>(std::rand() % kCells) * kCellSize,
                    static_cast<f32>(std::rand() % kCells) * kCellSize, 0.f};
      e.operational = e.live = e.enabled = e.hasTransmitter = true;
      e.faith = {0.3f, 2000.f, 6000.f};
      e.leisure = e.health = {0.2f, 1000.f, 4000.f};
      e.water = {0.5f, 1500.f, 5000.f};
      e.fire = {0.4f, 1000.f, 3000.f};
      e.safety = {0.1f, 2000.f, 4000.f};
      e.suppliesFood = true;
      e.foodSupply = 0.5f;
      entRoadLink& road = links[static_cast<size_t>(i)];
      if (roads.FindNearestRoad(road.link, road.point, e.position) < simROAD_NONE) road.state = entRoadLink::kBeside;
      e.road = &road;
      emitters.push_back(e);
    }
    simMapServices& services = simMapServices::Get();
    services.prototypesReady.Set(&benchServices, [] { return true; });
    services.collect.Set(&benchServices, [this](simMapList, std::vector<simMapEntity>& out) {
      out.insert(out.end(), emitters.begin(), emitters.end());
    });
    city = std::make_unique<simCity>();
  }
  ~Town() {
    city.reset();
    wdEmptyServicesOf(&benchServices);
  }
};

void BM_SchedulerCycle(benchmark::State& state) {
  Town town;
  i64 now = 1;
  for (auto _ : state) {
    town.city->SetRecomputeFlag(13);
    for (int step = 0; step < 11; ++step) {
      now += simCity::kMapPassInterval;
      town.clock.SetGameTime(now);
      town.city->RunMapScheduler();
    }
  }
  state.counters["cells"] = static_cast<double>(kCells) * kCells;
}

void BM_SevenRebuildsDirect(benchmark::State& state) {
  Town town;
  for (auto _ : state)
    for (u32 kind : kKinds) town.city->RecomputeMapOfKind(kind);
  state.counters["cells"] = static_cast<double>(kCells) * kCells;
}

// One map's rebuild, by its ID.
void BM_RebuildOneMap(benchmark::State& state) {
  Town town;
  const u32 kind = static_cast<u32>(state.range(0));
  for (auto _ : state) town.city->RecomputeMapOfKind(kind);
  state.counters["emitters"] = kEmitters;
}

// Its peer: the 200 emitters' discs of that kind added straight into a map
// (for the food map, which spreads along the roads only, discs of the
// water's reach).
void BM_DiscsOnly(benchmark::State& state) {
  Town town;
  const u32 kind = static_cast<u32>(state.range(0));
  simRawSimulationMap* map = town.manager.FindByID(static_cast<i32>(kind));
  const auto impact = [kind](const simMapEntity& e) {
    switch (kind) {
      case 0:
        return e.faith;
      case 5:
        return e.leisure;
      case 7:
      case 8:
        return e.water;
      case 9:
        return e.health;
      case 13:
        return e.fire;
      default:
        return e.safety;
    }
  };
  for (auto _ : state) {
    map->Fill(0.f);
    for (const simMapEntity& e : town.emitters) {
      const simMapImpact i = impact(e);
      map->AddDisc(e.position, i.value, i.rangeMin, i.rangeMax);
    }
  }
  state.counters["emitters"] = kEmitters;
}

void EachMap(benchmark::internal::Benchmark* bench) {
  for (u32 kind : kKinds) bench->Arg(kind);
}

}  // namespace

BENCHMARK(BM_SchedulerCycle)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SevenRebuildsDirect)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RebuildOneMap)->Apply(EachMap)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DiscsOnly)->Apply(EachMap)->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();
