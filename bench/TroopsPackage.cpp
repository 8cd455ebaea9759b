// A month's troop upkeep (every player troop pays its gold and food from
// the treasury and the troops' food), with 200 troops of five and 20
// granaries, against its peer in the same run, the same month with 20
// troops: the cost should grow no faster than the troops.
// The upkeep rules are the game's own, run by no outside library: the peer
// is the same month with a tenth of the troops.
#include "EntityController/TroopsPackage.h"

#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

#include "Core/krMem.h"
#include "EntityController/TroopsPackageManager.h"
#include "EntityController/entBase.h"
#include "EntityController/entClassRegistry.h"
#include "EntityController/entManager.h"
#include "GeneralController/genModuleChrono.h"
#include "PrototypeController/proPuppetIA.h"
#include "SimulationController/simCity.h"

namespace {

constexpr i32 kGranaries = 20;
constexpr u32 kUnitsPerTroop = 5;

void BM_MonthlyUpkeep(benchmark::State& state) {
  const i32 troopCount = static_cast<i32>(state.range(0));
  genModuleChrono clock(nullptr);
  simCity city;
  simCityParams& p = *city.GetParams();
  p.GoldUpKeep_Bowman = 5, p.FoodUpKeep_Bowman = 1, p.FactorPopulation = 10;
  entClassRegister* registry = entCreateClassRegistry();
  entRegisterEntityClasses(*registry);
  entSetClassRegistry(registry);
  {
    entManager manager;
    for (i32 i = 0; i < kGranaries; ++i) manager.AddEntity(entCreateEntity(entCLASS_GRANARY));
    std::vector<std::unique_ptr<proPuppetIA>> units;
    {
      TroopsPackageManager troops;
      for (i32 i = 0; i < troopCount; ++i) {
        TroopsPackage* troop = TroopsPackage::Create("BOWMAN");
        for (u32 u = 0; u < kUnitsPerTroop; ++u) {
          units.push_back(std::make_unique<proPuppetIA>());
          troop->AddUnit(units.back().get(), false);
        }
      }
      for (auto _ : state) {
        city.SetGold(1e9f);
        city.SetTroopsFed(1 << 30);
        benchmark::DoNotOptimize(troops.MonthlyUpkeep());
      }
      state.counters["troops"] = static_cast<double>(troops.GetPackages().size());
    }
    manager.ProcessDeletionQueue();
  }
  entSetClassRegistry(nullptr);
  KR_DELETE(registry);
}

}  // namespace

BENCHMARK(BM_MonthlyUpkeep)->Arg(20)->Arg(200);

BENCHMARK_MAIN();
