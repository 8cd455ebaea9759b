// A script that reads the game time a million times (GetGameTime, the
// clock's time through the library's native) against the same loop over
// the script engine's own time native (GetAppliTime): the cost of one call
// of a library native next to a built-in one. Compare the two in one run.
#include <benchmark/benchmark.h>

#include "BenchScript.h"
#include "GeneralController/genFunctionsScript.h"
#include "GeneralController/genModuleChrono.h"

namespace {

const char kScript[] =
    "s32 GameTimeLoop()\n"
    "{\n"
    "  s32 i, s;\n"
    "  i = 0;\n"
    "  s = 0;\n"
    "  while (i < 1000000) {\n"
    "    s = s + GetGameTime();\n"
    "    i = i + 1;\n"
    "  }\n"
    "  return i;\n"
    "}\n"
    "s32 AppliTimeLoop()\n"
    "{\n"
    "  s32 i, s;\n"
    "  i = 0;\n"
    "  s = 0;\n"
    "  while (i < 1000000) {\n"
    "    s = s + GetAppliTime();\n"
    "    i = i + 1;\n"
    "  }\n"
    "  return i;\n"
    "}\n";

// The game clock, then the engine with the library's natives and the two
// loops.
struct ScriptEngine {
  genModuleChrono clock{nullptr};
  BenchScript script{kScript, RegisterScriptFunctions};
};

void RunLoop(benchmark::State& state, const char* name) {
  ScriptEngine s;
  bool ok = s.script.ok;
  for (auto _ : state) ok = s.script.Call(name) == 1000000 && ok;
  if (!ok) state.SkipWithError("the loop did not run");
  state.SetLabel("1M calls");
}

void BM_GetGameTime(benchmark::State& state) { RunLoop(state, "GameTimeLoop"); }
void BM_GetAppliTime(benchmark::State& state) { RunLoop(state, "AppliTimeLoop"); }
BENCHMARK(BM_GetGameTime)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_GetAppliTime)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
