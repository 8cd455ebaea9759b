// One game year of an empty city at x5 (60-second months, 60 frames a
// second, so 8640 frames of 83 ms of game time): the simulation controller's
// own cost per frame (its play-state gate, its seven modules and the
// calendar with its day steps), against its peer in the same run, the game
// clock's own step over the same frames.
// The simulation is the game's own; the game clock's step is the floor of any
// frame.
#include <benchmark/benchmark.h>

#include <cstdio>

#include "Core/krINI.h"
#include "GeneralController/genModuleChrono.h"
#include "SimulationController/simCity.h"
#include "SimulationController/simSimulationController.h"
#include "SimulationController/simTimeModule.h"

namespace {

constexpr i32 kPlayState = 18;
constexpr u32 kFramesPerYear = 12 * 60 * 60 / 5;
constexpr i64 kFrameMs = 5 * 1000 / 60;

void BM_ClockYear(benchmark::State& state) {
  genModuleChrono::SetScreenStateSource([] { return kPlayState; });
  genModuleChrono clock(nullptr);
  clock.SetSpeed(genModuleChrono::kFastest, 1);
  for (auto _ : state) {
    for (u32 frame = 0; frame < kFramesPerYear; ++frame) clock.m_vProcess();
    benchmark::DoNotOptimize(clock.GetGameTime());
  }
  state.counters["ns/frame"] = benchmark::Counter(static_cast<double>(kFramesPerYear) * state.iterations(),
                                                  benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
  genModuleChrono::SetScreenStateSource(nullptr);
}

void BM_SimulationYear(benchmark::State& state) {
  genModuleChrono::SetScreenStateSource([] { return kPlayState; });
  genModuleChrono clock(nullptr);
  simCity city;
  krINI ini;
  ini.LoadFromText(krString("[SIM]\nTimeMonth = 60\n"), false);
  city.GetParams()->LoadFrom(&ini, nullptr);
  simSimulationController simulation;
  simulation.m_vIgnite("");
  simTimeModule* calendar = simTimeModule::GetInstance();
  i32 months = 0;
  for (auto _ : state) {
    const i32 year = calendar->GetDate().year;
    for (u32 frame = 0; frame < kFramesPerYear; ++frame) {
      // The clock stands (its frame time is 0): the year's game time goes to
      // the calendar directly.
      simulation.m_vProcess();
      calendar->Step(kFrameMs);
    }
    months += (calendar->GetDate().year - year) * 12;
  }
  if (months < static_cast<i32>(state.iterations()) * 11) state.SkipWithError("the year did not pass");
  state.counters["ns/frame"] = benchmark::Counter(static_cast<double>(kFramesPerYear) * state.iterations(),
                                                  benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
  simulation.m_vKill();
  genModuleChrono::SetScreenStateSource(nullptr);
}

BENCHMARK(BM_ClockYear)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SimulationYear)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
