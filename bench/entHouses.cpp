// One update day of the city's population rules over its houses (homeless
// growth, settling, employment, statistics, one level-up), with 500 houses
// against its peer in the same run, the same day with 50 houses: the cost
// should grow no faster than the houses.
// The population rules are the game's own, run by no outside library: the
// peer is the same day over a tenth of the houses.
#include <benchmark/benchmark.h>

#include "Core/krMem.h"
#include "EntityController/entClassRegistry.h"
#include "EntityController/entManager.h"
#include "EntityController/entStanding.h"
#include "GeneralController/genModuleChrono.h"
#include "SimulationController/simCity.h"
#include "SimulationController/simCityServices.h"
#include "Win32/plCrt.h"

namespace {

void BM_UpdateDay(benchmark::State& state) {
  const i32 houses = static_cast<i32>(state.range(0));
  plCrt::Srand(1);
  genModuleChrono clock(nullptr);
  simCity city;
  simCityParams& p = *city.GetParams();
  for (u32 i = 0; i < simCityParams::kStandingLevels; ++i) p.MaxPopulation[i] = 4 + 2 * static_cast<i32>(i);
  p.GrowthHomeLess = 50, p.DelayOfHomeLessGrowth = 0, p.PercentHomeLessMax = 1.f, p.NbMigrantEachTurn = 50;
  entClassRegister* registry = entCreateClassRegistry();
  entRegisterEntityClasses(*registry);
  entSetClassRegistry(registry);
  {
    entManager manager;
    std::vector<simCityHouse*> list;
    for (i32 i = 0; i < houses; ++i) {
      auto* house = static_cast<entStanding*>(entCreateEntity(entCLASS_STANDING));
      house->SetHitPoints(100.f);
      for (u32 slot = 0; slot < entIMPACT_COUNT; ++slot) house->SetReceivedValue(slot, 1.f);
      manager.AddEntity(house);
      list.push_back(house);
    }
    simCityServices::Get().houses = [&list](std::vector<simCityHouse*>& out) { out = list; };
    i64 now = 0;
    for (auto _ : state) {
      clock.SetGameTime(++now);
      city.GrowHomeless();
      city.SettleHomeless();
      city.UpdateEmployment();
      city.ComputeHouseStatistics();
      city.LevelUpOneHouse();
      benchmark::DoNotOptimize(city.GetResidents());
    }
    state.counters["residents"] = city.GetResidents();
    simCityServices::Get() = simCityServices();
  }
  entSetClassRegistry(nullptr);
  KR_DELETE(registry);
}

}  // namespace

BENCHMARK(BM_UpdateDay)->Arg(50)->Arg(500);

BENCHMARK_MAIN();
