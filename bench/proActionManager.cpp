// One frame of the action manager with 20, 50 and 100 troops of 20 members
// (the tasks stepped and the encounter test timed apart: the encounter test
// tries every ordered pair of troops), and the save and load of the entry
// "action.situation.auto" with 1000 tasks against the same work with 100.
// The task runner is the game's own and no outside library does its work:
// each case is its own peer at other sizes in the same run, the frame at
// 20, 50 and 100 troops, the entry at 100 and 1000 tasks.
#include "PrototypeController/proActionManager.h"

#include <benchmark/benchmark.h>

#include <memory>
#include <string>
#include <vector>

#include "Core/krStreamBin.h"
#include "FrameworkBase/cLinkTable.h"
#include "FrameworkBase/wdSituationVersion.h"
#include "PrototypeController/proPuppetManager.h"
#include "PrototypeController/proTaskChief.h"

namespace {

constexpr u32 kMembers = 20;
constexpr f32 kSpacing = 1000.f;  // troops stand apart: no fight starts
constexpr f32 kFootprint = 400.f;
constexpr i32 kMarchOrder = 16;
constexpr f32 kFrameSeconds = 0.04f;

// Marching troops on both sides, side by side along x.
struct Troops {
  proPuppetManager puppets;
  proActionManager manager;
  std::vector<std::unique_ptr<proTaskChief>> chiefs;

  explicit Troops(i64 count) {
    for (i64 i = 0; i < count; ++i) {
      auto chief = std::make_unique<proTaskChief>();
      chief->SetPlayer(i % 2 == 0);
      for (u32 m = 0; m < kMembers; ++m) chief->AddMember(puppets.CreatePuppet(nullptr));
      const f32 x = static_cast<f32>(i) * kSpacing;
      chief->SetPosition({x, 0.f, 0.f});
      chief->GetFootprint().SetFromCenter(kmPnt2<float>(x, 0.f), kFootprint, kFootprint);
      chief->GetOrder().m_taskType = kMarchOrder;
      chief->LaunchOrder();
      chiefs.push_back(std::move(chief));
    }
    manager.Step(kFrameSeconds);  // the path searches pass on: every troop marches
  }
  ~Troops() { manager.Clear(); }
};

void BM_ProcessTasks(benchmark::State& state) {
  Troops troops(state.range(0));
  for (auto _ : state) troops.manager.ProcessTasks(kFrameSeconds);
  state.counters["troops"] = static_cast<double>(troops.chiefs.size());
}

void BM_CheckEncounters(benchmark::State& state) {
  Troops troops(state.range(0));
  for (auto _ : state) troops.manager.CheckEncounters();
  state.counters["pairs"] = static_cast<double>(troops.chiefs.size() * (troops.chiefs.size() - 1));
}

std::string SaveEntry(proActionManager& manager, cLinkTable& links) {
  links.BeginSave();
  krStreamBin out;
  out.SetSerializeMode(krSERIALIZE_SAVE);
  manager.Serialize(&out);
  return std::string(reinterpret_cast<const char*>(out.GetData()), out.GetSize());
}

void BM_SaveEntry(benchmark::State& state) {
  cLinkTable links;
  cLinkTable* old = g_pLinkTable;
  g_pLinkTable = &links;
  {
    Troops troops(state.range(0));
    for (auto _ : state) benchmark::DoNotOptimize(SaveEntry(troops.manager, links));
  }
  g_pLinkTable = old;
}

void BM_LoadEntry(benchmark::State& state) {
  cLinkTable links;
  cLinkTable* old = g_pLinkTable;
  g_pLinkTable = &links;
  wdSituationVersion = wdCURRENT_SITUATION_VERSION;
  std::string entry;
  {
    Troops troops(state.range(0));
    entry = SaveEntry(troops.manager, links);
  }
  {
    proActionManager manager;
    for (auto _ : state) {
      links.Reset();
      krStreamBin in;
      in.SetData(entry.data(), static_cast<u32>(entry.size()));
      in.SetSerializeMode(krSERIALIZE_LOAD);
      benchmark::DoNotOptimize(manager.Serialize(&in));
      manager.Link();
      state.PauseTiming();
      manager.Clear();
      state.ResumeTiming();
    }
  }
  g_pLinkTable = old;
}

}  // namespace

BENCHMARK(BM_ProcessTasks)->Arg(20)->Arg(50)->Arg(100);
BENCHMARK(BM_CheckEncounters)->Arg(20)->Arg(50)->Arg(100);
BENCHMARK(BM_SaveEntry)->Arg(100)->Arg(1000);
BENCHMARK(BM_LoadEntry)->Arg(100)->Arg(1000);

BENCHMARK_MAIN();
