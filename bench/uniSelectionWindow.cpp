// The selection window's periodic rebuild (every 1.5 s of game time) for a
// house, a granary and a training camp: the boxes emptied, the lines, the
// title and the action buttons filled and the boxes stacked, over 20
// information lines and 10 action buttons of a widget manager on the
// software device. Each case runs once and ten times a batch, so the
// items per second show the work grows with the rebuilds and nothing else;
// one rebuild's time is set against the 16.7 ms of a frame in
// docs/benchmarks.md.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <fstream>
#include <sstream>
#include <string>

#include "BenchEngine.h"
#include "BenchEntityWorld.h"
#include "EntityController/entGranary.h"
#include "EntityController/entStanding.h"
#include "EntityController/entTrainingCamp.h"
#include "OverlayWidget/koWidgetManager.h"
#include "UnitController/uniSelectionInterface.h"

namespace {

std::string Definitions() {
  std::ostringstream s;
  s << "[#DEFAULT]\nVISIBLE = 1\nENABLE = 1\n";
  const auto widget = [&](const std::string& name, const char* type, const std::string& parent, int y, int w, int h) {
    s << "[" << name << "]\nTYPE = " << type << "\nPARENT = " << parent << "\nSIZE = 4 " << y << " " << w << " " << h
      << "\n";
  };
  widget("BOX_SELECTION_ENT_BACK", "WIDGET", "ROOT", 0, 200, 100);
  widget("BOX_SELECTION_ENT_BACK_COLOR", "WIDGET", "BOX_SELECTION_ENT_BACK", 22, 200, 78);
  widget("BOX_BUILDING_TITLE", "WIDGET", "BOX_SELECTION_ENT_BACK", 0, 190, 22);
  widget("BOX_BUILDING_TITLE_TEXT", "WIDGET", "BOX_BUILDING_TITLE", 0, 190, 22);
  widget("BOX_ENT_INFO_BACK", "WIDGET", "BOX_SELECTION_ENT_BACK", 22, 190, 6);
  for (int i = 0; i < 20; ++i) {
    const std::string line = "BOX_ENT_INFO_LINE" + std::to_string(i);
    widget(line + "_BACK", "WIDGET", "BOX_ENT_INFO_BACK", 3 + i * 16, 180, 16);
    widget(line, "WIDGET", "BOX_ENT_INFO_BACK", 3 + i * 16, 120, 16);
    widget(line + "_VALUE", "WIDGET", "BOX_ENT_INFO_BACK", 3 + i * 16, 56, 16);
  }
  widget("BOX_ENT_ACTION_BACK", "WIDGET", "BOX_SELECTION_ENT_BACK", 0, 190, 7);
  for (int i = 0; i < 10; ++i)
    widget("BOX_ENT_ACTION_BUTTON" + std::to_string(i), "BUTTON", "BOX_ENT_ACTION_BACK", 3 + i * 24, 180, 22);
  widget("BOX_TRAININGCAMP", "WIDGET", "BOX_SELECTION_ENT_BACK", 0, 150, 96);
  for (const char* name :
       {"BOX_TRAININGCAMP_COUNTTROOPS", "BOX_TRAININGCAMP_CURRENTTROOPS_RECRUIT", "BOX_TRAININGCAMP_INFORECRUIT"})
    widget(name, "WIDGET", "BOX_TRAININGCAMP", 4, 60, 18);
  return s.str();
}

struct Scene {
  koWidgetManager* manager = nullptr;
  uniSelectionInterface* window = nullptr;
};

Scene& Get() {
  static Scene scene = [] {
    Scene s;
    char dir[] = "/tmp/wendrel-bench-XXXXXX";
    if (!mkdtemp(dir) || chdir(dir) != 0 || !BenchEngine::Start()) return s;
    std::ofstream("window.ini") << Definitions();
    s.manager = new koWidgetManager;
    s.manager->Init();
    s.manager->LoadWidgetFile("window.ini", nullptr);
    s.window = new uniSelectionInterface;
    s.window->Init();
    return s;
  }();
  return scene;
}

template <class Kind>
void Rebuild(benchmark::State& state, u32 classId) {
  Scene& scene = Get();
  if (!scene.window) {
    state.SkipWithError("no engine");
    return;
  }
  BenchEntityWorld world("bench", classId);
  Kind entity;
  entity.SetPrototype(reinterpret_cast<const proPrototype*>(&world.prototype), false);
  entity.SetHitPoints(10.f);
  entity.SetActive(true);
  const i64 batch = state.range(0);
  for (auto _ : state)
    for (i64 i = 0; i < batch; ++i) scene.window->Refresh(&entity, nullptr);
  scene.window->Refresh(nullptr, nullptr);
  state.SetItemsProcessed(state.iterations() * batch);
}

void House(benchmark::State& state) { Rebuild<entStanding>(state, entCLASS_STANDING); }
void Granary(benchmark::State& state) { Rebuild<entGranary>(state, entCLASS_GRANARY); }
void Camp(benchmark::State& state) { Rebuild<entTrainingCamp>(state, entCLASS_TRAINING_CAMP); }

}  // namespace

BENCHMARK(House)->Arg(1)->Arg(10)->Unit(benchmark::kMicrosecond);
BENCHMARK(Granary)->Arg(1)->Arg(10)->Unit(benchmark::kMicrosecond);
BENCHMARK(Camp)->Arg(1)->Arg(10)->Unit(benchmark::kMicrosecond);
BENCHMARK_MAIN();
