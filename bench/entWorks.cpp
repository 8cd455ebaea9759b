// One update day of employment (every operational house offers its free
// units to the nearest employer along the roads, then the employers short of
// workers are listed again) with 100 employers and 500 houses of 4 units on
// a grid of roads, against its peer in the same run, the same day with 10
// employers and 50 houses: the cost should grow no faster than houses times
// the road network searched for each unit.
// Employment follows the game's own rules, run by no outside library: the
// peer is the same day over a tenth of the city.
#include <benchmark/benchmark.h>

#include <vector>

#include "BenchEntityWorld.h"
#include "Core/krMem.h"
#include "EntityController/entBuilding.h"
#include "EntityController/entClassRegistry.h"
#include "EntityController/entManager.h"
#include "EntityController/entPrototypeData.h"
#include "EntityController/entStanding.h"
#include "EntityController/entWorkerPool.h"
#include "EntityController/entWorkerPoolManager.h"
#include "FrameworkBase/wdServiceSlot.h"
#include "GeneralController/genModuleChrono.h"
#include "SimulationController/simCity.h"
#include "SimulationController/simCityServices.h"
#include "SimulationController/simModuleRoadGraph.h"

namespace {

// The service slots these benchmarks fill.
wdServiceOwner benchServices;

constexpr f32 kBlock = 2000.f;
constexpr i32 kGrid = 10;  // roads every 2000 over 20000 x 20000

entPrototypeData g_employer, g_house;

const proPrototype* Find(const char* name) {
  return reinterpret_cast<const proPrototype*>(name[0] == 'm' ? &g_employer : &g_house);
}
const entPrototypeData* Data(const proPrototype* p) { return reinterpret_cast<const entPrototypeData*>(p); }

template <class T>
T* Place(entManager& manager, u32 classId, const char* prototype, f32 x, f32 y) {
  return BenchPlaceOnRoad<T>(manager, classId, Find(prototype), x, y);
}

void BM_EmploymentDay(benchmark::State& state) {
  const i32 employers = static_cast<i32>(state.range(0)), houses = static_cast<i32>(state.range(1));
  g_employer.maxWorker = 20, g_employer.damagePoints = g_house.damagePoints = 100.f;
  g_employer.classId = entCLASS_BUILDING, g_house.classId = entCLASS_STANDING;
  g_employer.footprintDepth = g_house.footprintDepth = 0.f;
  entPrototypeLookups lookups;
  lookups.find = &Find;
  lookups.data = &Data;
  entSetPrototypeLookups(lookups);
  genModuleChrono clock(nullptr);
  simCity city;
  city.GetParams()->DistanceMaxWorker = 10000.f;
  entClassRegister* registry = entCreateClassRegistry();
  entRegisterEntityClasses(*registry);
  entSetClassRegistry(registry);
  {
    simModuleRoadGraph roads;
    for (i32 k = 0; k <= kGrid; ++k) {
      roads.AddRoad(kmPnt3<f32>(0.f, k * kBlock, 0.f), kmPnt3<f32>(kGrid * kBlock, k * kBlock, 0.f), 0, nullptr);
      roads.AddRoad(kmPnt3<f32>(k * kBlock, 0.f, 0.f), kmPnt3<f32>(k * kBlock, kGrid * kBlock, 0.f), 0, nullptr);
    }
    entManager manager;
    entWorkerPoolManager workers;
    std::vector<simCityHouse*> list;
    std::vector<entStanding*> all;
    for (i32 i = 0; i < employers; ++i)
      Place<entBuilding>(manager, entCLASS_BUILDING, "mill", 300.f + (i % kGrid) * kBlock,
                         1000.f + (i / kGrid) * 700.f);
    for (i32 i = 0; i < houses; ++i) {
      auto* house =
          Place<entStanding>(manager, entCLASS_STANDING, "house", 700.f + (i % 25) * 800.f, 300.f + (i / 25) * 900.f);
      house->SetUnits(4);
      list.push_back(house);
      all.push_back(house);
    }
    simCityServices& services = simCityServices::Get();
    services.houses.Set(&benchServices, [&list](std::vector<simCityHouse*>& out) { out = list; });
    services.refreshEmployers.Set(&benchServices, [&workers] { workers.RefreshWaiting(); });
    i64 assigned = 0;
    for (auto _ : state) {
      // Every house starts the day without employer.
      state.PauseTiming();
      for (entBase* employer : workers.GetEmployers()) employer->GetWorkerPool()->Clear();
      for (entStanding* house : all) house->GetWorkerPool().Clear();
      workers.RefreshWaiting();
      state.ResumeTiming();
      city.UpdateEmployment();
      assigned = 0;
      for (entStanding* house : all) assigned += house->GetWorkerPool().GetMemberCount();
      benchmark::DoNotOptimize(assigned);
    }
    state.counters["units employed"] = static_cast<double>(assigned);
    wdEmptyServicesOf(&benchServices);
  }
  entSetClassRegistry(nullptr);
  KR_DELETE(registry);
  entSetPrototypeLookups(entPrototypeLookups());
}

}  // namespace

BENCHMARK(BM_EmploymentDay)->Args({10, 50})->Args({100, 500})->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
