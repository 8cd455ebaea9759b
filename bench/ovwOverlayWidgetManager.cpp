// The game's widget manager on the software device at 1024 x 768. Init of
// an interface of 2,000 widgets (buttons of four pictures in a main frame,
// a third of them anchored to the right or the bottom) without the
// texture-page file, which Init then builds and writes, against the same
// Init reading it back. Then a frame of the 2D interface (Process and
// Render) of 2,000 widgets against the same frame of 200: the interface
// should cost about ten times the small one, no more. Times are
// wall-clock: the device rasterises on worker threads.
#include "OverlayWidgetController/ovwOverlayWidgetManager.h"

#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "../tools/SampleTga.h"
#include "BenchEngine.h"
#include "FrameworkBase/fwkDisplaySettings.h"

namespace {

constexpr int kImages = 4;
constexpr const char* kRoot = "../Data/Overlay/";
constexpr const char* kPages = "../Data/OverlayTexturePage.dat";

// An interface of that many buttons in rows of 50, 14 pixels apart.
void WriteInterface(int widgets) {
  std::filesystem::create_directories("../Data/Overlay/texts");
  std::string graphics;
  for (int i = 0; i < kImages; ++i) {
    const std::string file = "../Data/Overlay/image" + std::to_string(i) + ".tga";
    WriteTga32(file, 64, 32, std::vector<uint32_t>(64 * 32, 0xFF000000u | (0x3F3F3Fu * static_cast<uint32_t>(i + 1))));
    graphics += "[Image" + std::to_string(i) + "]\nFILENAME = " + file + "\nSIZE = 0 0 32 32\nNB_OBJECTS = 2\n";
  }
  std::ofstream(std::string(kRoot) + "overlay_graphics.ini") << graphics;
  std::string text =
      "[#DEFAULT]\nTYPE = BUTTON\nPARENT = MAINFRAME\nVISIBLE = 1\nENABLE = 1\n[MAINFRAME]\nTYPE = WIDGET\n"
      "PARENT = ROOT\nSIZE = 0 0 800 600\n";
  for (int i = 0; i < widgets; ++i)
    text += "[B" + std::to_string(i) + "]\nSIZE = " + std::to_string(14 * (i % 50) + 50) + " " +
            std::to_string(14 * (i / 50) + 10) + " 12 12\nTEXTURE = Image" + std::to_string(i % kImages) + "\n";
  std::ofstream(std::string(kRoot) + "overlay.ini") << text;
}

struct Bench {
  kgEngineDx* engine = nullptr;
  std::string scratch;
};

// The engine and a scratch folder holding bin/ (the current folder) and
// Data/, made once.
Bench& Get() {
  static Bench bench = [] {
    Bench b;
    char dir[] = "/tmp/wendrel-bench-XXXXXX";
    if (!mkdtemp(dir)) return b;
    b.scratch = dir;
    std::filesystem::create_directories(b.scratch + "/bin");
    if (chdir((b.scratch + "/bin").c_str()) != 0) return b;
    g_DisplaySettings.m_current.m_width = 1024;
    g_DisplaySettings.m_current.m_height = 768;
    b.engine = BenchEngine::Start(1024, 768);
    return b;
  }();
  return bench;
}

void Init(benchmark::State& state, bool withPages) {
  if (!Get().engine) {
    state.SkipWithError("no device");
    return;
  }
  WriteInterface(2000);
  {
    ovwOverlayWidgetManager first;
    first.Init(kRoot);  // the page file for the runs that read it
    first.m_bGlobalReset();
  }
  for (auto _ : state) {
    if (!withPages) {
      state.PauseTiming();
      std::filesystem::remove(kPages);
      state.ResumeTiming();
    }
    ovwOverlayWidgetManager manager;
    if (!manager.Init(kRoot) || manager.GetWidgetNames().size() < 2000) state.SkipWithError("Init failed");
    if (std::filesystem::exists(kPages) != true) state.SkipWithError("no page file written");
    manager.m_bGlobalReset();
  }
  state.SetItemsProcessed(state.iterations() * 2000);
}

void BM_OverlayInitBuildingPages(benchmark::State& state) { Init(state, false); }
BENCHMARK(BM_OverlayInitBuildingPages)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_OverlayInitReadingPages(benchmark::State& state) { Init(state, true); }
BENCHMARK(BM_OverlayInitReadingPages)->Unit(benchmark::kMillisecond)->UseRealTime();

void Frame(benchmark::State& state, int widgets) {
  Bench& b = Get();
  if (!b.engine) {
    state.SkipWithError("no device");
    return;
  }
  WriteInterface(widgets);
  std::filesystem::remove(kPages);
  ovwOverlayWidgetManager manager;
  if (!manager.Init(kRoot)) {
    state.SkipWithError("Init failed");
    return;
  }
  for (auto _ : state) {
    b.engine->BeginFrame();
    manager.Process();
    manager.Render();
    b.engine->EndFrame();
    b.engine->Present(nullptr, nullptr, nullptr);
  }
  state.SetItemsProcessed(state.iterations() * widgets);
  manager.m_bGlobalReset();
}

void BM_OverlayFrame200Widgets(benchmark::State& state) { Frame(state, 200); }
BENCHMARK(BM_OverlayFrame200Widgets)->Unit(benchmark::kMicrosecond)->UseRealTime();

void BM_OverlayFrame2000Widgets(benchmark::State& state) { Frame(state, 2000); }
BENCHMARK(BM_OverlayFrame2000Widgets)->Unit(benchmark::kMicrosecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
