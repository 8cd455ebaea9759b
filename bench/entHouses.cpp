// One update day of the city over its houses on one core: homeless growth,
// settling by free room, employment along the roads, the supply links of
// every granary (its houses, producers and markets, as when it is built),
// statistics and one level-up; 500 houses, 100 employers and 20 granaries
// on a street grid of about 2,000 road links. Its peers in the same run are
// the same day over a tenth of the town and over ten times the town, each
// on a street grid of the same density (about 200 and 21,000 links): the
// day should grow with the town, no faster.
// The population rules are the game's own, run by no outside library: the
// peer is the same day over a smaller town. The granaries' relink after a
// load runs over the same towns, 1x against 10x.
#include <benchmark/benchmark.h>

#include <vector>

#include "BenchEntityWorld.h"
#include "BenchRoadTown.h"
#include "EntityController/entBuilder.h"
#include "EntityController/entGranary.h"
#include "EntityController/entRoadServices.h"
#include "EntityController/entStanding.h"
#include "EntityController/entWorkerPool.h"
#include "EntityController/entWorkerPoolManager.h"
#include "FrameworkBase/wdServiceSlot.h"
#include "GeneralController/genModuleChrono.h"
#include "SimulationController/simCity.h"
#include "SimulationController/simCityServices.h"
#include "Win32/plCrt.h"

namespace {

// The service slots these benchmarks fill.
wdServiceOwner benchServices;

constexpr i32 kStartUnits = 2;
constexpr u32 kHomeless = 200;
constexpr f32 kRadius = 4000.f;

entPrototypeData g_employer, g_house, g_granary;

// The prototypes by their first letter: mill, granary, house.
const proPrototype* Find(const char* name) {
  const entPrototypeData* data = name[0] == 'm' ? &g_employer : name[0] == 'g' ? &g_granary : &g_house;
  return reinterpret_cast<const proPrototype*>(data);
}
const entPrototypeData* Data(const proPrototype* p) { return reinterpret_cast<const entPrototypeData*>(p); }

void SetPrototypes() {
  g_employer.maxWorker = 20, g_employer.classId = entCLASS_BUILDING;
  g_house.classId = entCLASS_STANDING;
  g_granary.classId = entCLASS_GRANARY, g_granary.surface = 5000.f;
  for (entPrototypeData* p : {&g_employer, &g_house, &g_granary}) p->damagePoints = 100.f, p->footprintDepth = 0.f;
  entPrototypeLookups lookups;
  lookups.find = &Find;
  lookups.data = &Data;
  entSetPrototypeLookups(lookups);
}

void SetCity(simCity& city) {
  simCityParams& p = *city.GetParams();
  for (u32 i = 0; i < simCityParams::kStandingLevels; ++i) p.MaxPopulation[i] = 4 + 2 * static_cast<i32>(i);
  p.GrowthHomeLess = 50, p.DelayOfHomeLessGrowth = 0, p.PercentHomeLessMax = 1.f, p.NbMigrantEachTurn = 50;
  p.DistanceMaxWorker = p.DistanceMaxGranary_Standing = p.DistanceMaxGranary_Food = kRadius;
  p.DistanceMaxGranary_Market = p.DistanceMaxStanding_Market = kRadius;
}

// The i-th of n places spread over the street grid's blocks, off the roads.
kmPnt3<f32> Spot(i32 i, i32 n, f32 offset, i32 side) {
  i32 columns = 1;
  while (columns * columns < n) ++columns;
  const f32 span = BenchRoadTown::kSpacing * static_cast<f32>(side - 1);
  const f32 step = span / static_cast<f32>(columns);
  return kmPnt3<f32>(BenchRoadTown::kOrigin + step * (static_cast<f32>(i % columns) + offset),
                     BenchRoadTown::kOrigin + step * (static_cast<f32>(i / columns) + offset), 0.f);
}

void BM_UpdateDay(benchmark::State& state) {
  const i32 houses = static_cast<i32>(state.range(0)), employers = static_cast<i32>(state.range(1)),
            granaries = static_cast<i32>(state.range(2)), side = static_cast<i32>(state.range(3));
  const bool relinkOnly = state.range(4) != 0;
  plCrt::Srand(1);
  SetPrototypes();
  genModuleChrono clock(nullptr);
  simCity city;
  SetCity(city);
  entClassRegister* registry = entCreateClassRegistry();
  entRegisterEntityClasses(*registry);
  entSetClassRegistry(registry);
  {
    simModuleRoadGraph roads;
    BenchRoadTown::LayOfSide(roads, side);
    entManager manager;
    entWorkerPoolManager workers;
    entBuilder builder;
    builder.SetRoadDistances(entMakeRoadDistances());
    std::vector<simCityHouse*> list;
    std::vector<entStanding*> all;
    std::vector<entGranary*> stores;
    for (i32 i = 0; i < employers; ++i) {
      const kmPnt3<f32> at = Spot(i, employers, 0.3f, side);
      BenchPlaceOnRoad<entBuilding>(manager, entCLASS_BUILDING, Find("mill"), at.x, at.y)->SetHitPoints(100.f);
    }
    for (i32 i = 0; i < granaries; ++i) {
      const kmPnt3<f32> at = Spot(i, granaries, 0.55f, side);
      stores.push_back(BenchPlaceOnRoad<entGranary>(manager, entCLASS_GRANARY, Find("granary"), at.x, at.y));
      stores.back()->SetHitPoints(100.f);
    }
    for (i32 i = 0; i < houses; ++i) {
      const kmPnt3<f32> at = Spot(i, houses, 0.4f, side);
      auto* house = BenchPlaceOnRoad<entStanding>(manager, entCLASS_STANDING, Find("house"), at.x, at.y);
      house->SetHitPoints(100.f);
      for (u32 slot = 0; slot < entIMPACT_COUNT; ++slot) house->SetReceivedValue(slot, 1.f);
      list.push_back(house);
      all.push_back(house);
    }
    simCityServices& services = simCityServices::Get();
    services.houses.Set(&benchServices, [&list](std::vector<simCityHouse*>& out) { out = list; });
    services.refreshEmployers.Set(&benchServices, [&workers] { workers.RefreshWaiting(); });
    i64 now = 0;
    for (auto _ : state) {
      // Every day starts from the same town: the houses at their first
      // units, nobody employed, the same people waiting for room.
      state.PauseTiming();
      for (entBase* employer : workers.GetEmployers()) employer->GetWorkerPool()->Clear();
      for (entStanding* house : all) {
        house->GetWorkerPool().Clear();
        house->SetUnits(kStartUnits);
        house->SetLevel(0);
      }
      workers.RefreshWaiting();
      city.SetHomeless(kHomeless);
      clock.SetGameTime(++now);
      state.ResumeTiming();
      if (relinkOnly) {
        // A loaded level's step: every granary takes its houses and
        // producers again.
        builder.RelinkGranaries();
        continue;
      }
      city.GrowHomeless();
      city.SettleHomeless();
      city.UpdateEmployment();
      for (entGranary* granary : stores) builder.LinkNewGranary(granary);
      city.ComputeHouseStatistics();
      city.LevelUpOneHouse();
      benchmark::DoNotOptimize(city.GetResidents());
    }
    i64 employed = 0, supplied = 0;
    for (entStanding* house : all) {
      employed += house->GetWorkerPool().GetMemberCount();
      supplied += house->GetGranary() ? 1 : 0;
    }
    state.counters["residents"] = city.GetResidents();
    state.counters["units employed"] = static_cast<double>(employed);
    state.counters["houses supplied"] = static_cast<double>(supplied);
    state.counters["road links"] = static_cast<double>(roads.GetLinks().size());
    wdEmptyServicesOf(&benchServices);
  }
  entSetClassRegistry(nullptr);
  KR_DELETE(registry);
  entSetPrototypeLookups(entPrototypeLookups());
}

}  // namespace

// Houses, employers, granaries, crossings a side of the street grid, and 1
// for the granaries' relink alone (as after a load) in place of the day.
BENCHMARK(BM_UpdateDay)
    ->ArgNames({"houses", "employers", "granaries", "side", "relink"})
    ->Args({50, 10, 2, 8, 0})
    ->Args({500, 100, 20, 23, 0})
    ->Args({5000, 1000, 200, 73, 0})
    ->Args({500, 100, 20, 23, 1})
    ->Args({5000, 1000, 200, 73, 1})
    ->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
