// The army natives as a level script calls them: 10 armies made, each
// given its attack troops and ordered to attack an objective, timed per
// native call against the trivial Army_SetState (no lookup) and with 1
// army against 10 (the lookup walks the generals by name). And a frame of
// the general manager with 1 army active against 10.
#include "GeneralController/genFunctionScriptArmy.h"

#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "FrameworkBase/wdServiceSlot.h"
#include "GeneralController/genFunctionScriptGeneral.h"
#include "GeneralController/genModuleChrono.h"
#include "PrototypeController/proGeneralArmy.h"
#include "PrototypeController/proGeneralManager.h"
#include "PrototypeController/proGeneralServices.h"

namespace {

namespace gfa = genFunctionScriptArmy;

wdServiceOwner benchServices;
int g_territory, g_cell, g_building;

// One territory for every name, one objective, one target in its cell.
struct BenchArmies {
  BenchArmies() {
    proGeneralServices& s = proGeneralServices::Get();
    s.findTerritory.Set(&benchServices, [](const char*) { return reinterpret_cast<simTerritory*>(&g_territory); });
    s.territoryObjective.Set(&benchServices, [](const simTerritory*, i32, kmPnt3<float>& out) {
      out = kmPnt3<float>(0.f, 0.f, 0.f);
      return 1;
    });
    s.cellAt.Set(&benchServices, [](f32, f32) { return reinterpret_cast<simTerritoryCell*>(&g_cell); });
    s.entityCells.Set(&benchServices, [](const entBase*, std::vector<simTerritoryCell*>& out) {
      out.push_back(reinterpret_cast<simTerritoryCell*>(&g_cell));
    });
    s.collectTargets.Set(&benchServices, [](proTargetSet, const simTerritory*, std::vector<entBase*>& out) {
      out.push_back(reinterpret_cast<entBase*>(&g_building));
    });
  }
  ~BenchArmies() { wdEmptyServicesOf(&benchServices); }
  void Make(i64 count) {
    for (i64 i = 0; i < count; ++i) {
      names.emplace_back(("Army" + std::to_string(i)).c_str());
      genFunctionScriptGeneral::Brigand_Create(names.back());
      gfa::Army_Activate(names.back());
    }
  }
  genModuleChrono clock{nullptr};
  proGeneralBattle battle;
  proGeneralManager generals;
  std::vector<krString> names;
};

// Per call: the troops set and the attack ordered on the last army made
// (the farthest in the lookup), back at peace for the next call.
void BM_ArmyNatives(benchmark::State& state) {
  BenchArmies armies;
  armies.Make(state.range(0));
  const krString& last = armies.names.back();
  auto& army = static_cast<proGeneralArmy&>(*armies.generals.GetGenerals().back());
  for (auto _ : state) {
    gfa::Army_SetAttackTroops(last, 2, 5);
    gfa::Army_StartAttackOnObjectif(last, 0);
    army.SetState(proGeneralArmy::kPeace);
  }
  state.SetLabel(std::to_string(state.range(0)) + " armies, 2 calls");
}
BENCHMARK(BM_ArmyNatives)->Arg(1)->Arg(10)->Unit(benchmark::kNanosecond);

void BM_TrivialNative(benchmark::State& state) {
  BenchArmies armies;
  armies.Make(10);
  const krString& last = armies.names.back();
  for (auto _ : state) {
    gfa::Army_SetState(last, last);
    gfa::Army_SetState(last, last);
    benchmark::ClobberMemory();
  }
  state.SetLabel("Army_SetState, 2 calls");
}
BENCHMARK(BM_TrivialNative)->Unit(benchmark::kNanosecond);

// A frame of the manager with its armies active, each under way on an attack.
void BM_ArmiesFrame(benchmark::State& state) {
  BenchArmies armies;
  armies.Make(state.range(0));
  for (const krString& name : armies.names) gfa::Army_StartAttackOnObjectif(name, 0);
  i64 now = 0;
  for (auto _ : state) {
    armies.clock.SetGameTime(now += 40);
    armies.generals.Process();
  }
  state.SetLabel(std::to_string(state.range(0)) + " armies active");
}
BENCHMARK(BM_ArmiesFrame)->Arg(1)->Arg(10)->Unit(benchmark::kNanosecond);

}  // namespace

BENCHMARK_MAIN();
