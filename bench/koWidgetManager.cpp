// The overlay widgets on the software device at 640 x 480: one frame
// (Process and Render) of 1,000 image buttons, their frames drawn from the
// images' own textures (a texture change at nearly every widget) against
// the same frame after the texture-page builder packed them into one page;
// the counter "quads/draw" gives the quads per draw call of each. Then the
// page builder's first start (pack, bleed, compress, save the pages and
// write the definitions) against its second (read them back). Last, one
// frame of a list box of 10,000 lines against one of 100 lines, both
// showing five: the long list should cost about what the short one costs
// plus the walk of the focus chain over its hidden lines. Times are
// wall-clock: the device rasterises on worker threads.
// The widgets and their texture pages are the engine's own, drawn by no outside
// library: each case is compared with a cheaper form of itself.
#include "OverlayWidget/koWidgetManager.h"

#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "../tools/SampleTga.h"
#include "BenchEngine.h"
#include "D3D9/plD3D9Device.h"
#include "OverlayWidget/Objects/koWidgetListBox.h"

namespace {

constexpr int kImages = 4;
constexpr int kColumns = 40;
constexpr int kRows = 25;
constexpr const char* kDat = "OverlayTexturePage.dat";

void WriteTga(const std::string& path, int width, int height, u32 colour) {
  WriteTga32(path, width, height, std::vector<u32>(static_cast<size_t>(width) * height, colour));
}

struct Screen {
  kgEngineDx* engine = nullptr;
  koWidgetManager* manager = nullptr;
  koTexturePageSettings pages;
  // Per image: its page lists once packed.
  std::vector<std::vector<std::array<f32, 4>>> rects;
  std::vector<std::vector<kgTexturePtr>> textures;
};

// 1,000 buttons of 12 x 12 pixels in rows, the four images in turn; made
// once in a scratch folder.
Screen* Get() {
  static Screen* screen = [] {
    auto* s = new Screen;
    char dir[] = "/tmp/wendrel-bench-XXXXXX";
    if (!mkdtemp(dir) || chdir(dir) != 0) return s;
    s->engine = BenchEngine::Start();
    if (!s->engine) return s;
    std::string graphics;
    for (int i = 0; i < kImages; ++i) {
      const std::string file = "image" + std::to_string(i) + ".tga";
      WriteTga(file, 64, 32, 0xFF000000u | (0x3F3F3Fu * static_cast<u32>(i + 1)));
      graphics += "[Image" + std::to_string(i) + "]\nFILENAME = " + file + "\nSIZE = 0 0 32 32\nNB_OBJECTS = 2\n";
    }
    std::ofstream("bench_graphics.ini") << graphics;
    std::string screenText = "[#DEFAULT]\nTYPE = BUTTON\nPARENT = ROOT\nVISIBLE = 1\nENABLE = 1\n";
    for (int i = 0; i < kColumns * kRows; ++i)
      screenText += "[B" + std::to_string(i) + "]\nSIZE = " + std::to_string(16 * (i % kColumns)) + " " +
                    std::to_string(16 * (i / kColumns)) + " 12 12\nTEXTURE = Image" + std::to_string(i % kImages) +
                    "\n";
    std::ofstream("bench.ini") << screenText;
    s->manager = new koWidgetManager;
    s->manager->Init();
    koWidgetManager::LoadGraphicsFile("bench_graphics.ini");
    s->pages.m_path = kDat;
    s->pages.m_pageSize = 256;
    s->manager->LoadWidgetFile("bench.ini", &s->pages);
    koGraphicCtrl* g = s->manager->GetGraphicCtrl();
    for (int i = 0; i < kImages; ++i) {
      s->rects.push_back(g->GetImage(i)->m_pageRects);
      s->textures.push_back(g->GetImage(i)->m_pageTextures);
    }
    return s;
  }();
  return screen;
}

void SetPacked(Screen& s, bool packed) {
  koGraphicCtrl* g = s.manager->GetGraphicCtrl();
  for (int i = 0; i < kImages; ++i) {
    g->GetImage(i)->m_pageRects = packed ? s.rects[static_cast<size_t>(i)] : std::vector<std::array<f32, 4>>();
    g->GetImage(i)->m_pageTextures = packed ? s.textures[static_cast<size_t>(i)] : std::vector<kgTexturePtr>();
  }
}

void Frame(benchmark::State& state, bool packed) {
  Screen* s = Get();
  if (!s->engine || !s->manager) {
    state.SkipWithError("no device");
    return;
  }
  SetPacked(*s, packed);
  const plD3D9Device* device = plD3D9Device::From(s->engine->GetDevice());
  size_t calls = 0;
  for (auto _ : state) {
    s->engine->BeginFrame();
    const size_t before = device->FrameDrawCalls().size();
    s->manager->Process();
    s->manager->Render();
    calls += device->FrameDrawCalls().size() - before;
    s->engine->EndFrame();
    s->engine->Present(nullptr, nullptr, nullptr);
  }
  state.SetItemsProcessed(state.iterations() * kColumns * kRows);
  state.counters["quads/draw"] =
      static_cast<double>(kColumns * kRows) * static_cast<double>(state.iterations()) / static_cast<double>(calls);
}

void BM_WidgetFrameOwnTextures(benchmark::State& state) { Frame(state, false); }
BENCHMARK(BM_WidgetFrameOwnTextures)->Unit(benchmark::kMicrosecond)->UseRealTime();

void BM_WidgetFramePacked(benchmark::State& state) { Frame(state, true); }
BENCHMARK(BM_WidgetFramePacked)->Unit(benchmark::kMicrosecond)->UseRealTime();

void Build(benchmark::State& state, bool first) {
  Screen* s = Get();
  if (!s->engine || !s->manager) {
    state.SkipWithError("no device");
    return;
  }
  for (auto _ : state) {
    if (first) std::filesystem::remove(kDat);
    koTexturePageBuilder builder;
    builder.Build(s->pages, s->manager->GetRootWidget());
    if (builder.HasPacked() != first) state.SkipWithError("the builder took the other road");
  }
}

void BM_PageBuilderFirstStart(benchmark::State& state) { Build(state, true); }
BENCHMARK(BM_PageBuilderFirstStart)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_PageBuilderSecondStart(benchmark::State& state) { Build(state, false); }
BENCHMARK(BM_PageBuilderSecondStart)->Unit(benchmark::kMillisecond)->UseRealTime();

// A list of that many lines of two text cells, alone on the screen while
// it is measured: every other child of the root is hidden and disabled.
void ListFrame(benchmark::State& state, int lines) {
  Screen* s = Get();
  if (!s->engine || !s->manager) {
    state.SkipWithError("no device");
    return;
  }
  koWidget* root = s->manager->GetRootWidget();
  const std::vector<koWidget*> others = root->GetChildWidgets();
  auto* list = static_cast<koWidgetListBox*>(s->manager->GetWidget(s->manager->CreateListBox(root, 16)));
  list->Show(true);
  list->SetPosition(10, 10, false);
  list->SetSize(300, 100);
  list->CreateChildren();
  list->SetLineHeight(20);
  list->SetColumnCount(2);
  list->SetColumnWidth(0, 100);
  list->SetColumnWidth(1, 180);
  krWString text;
  for (const char* p = "cell"; *p; ++p) text.AppendChar(static_cast<krWChar>(*p));
  for (int i = 0; i < lines; ++i) {
    koWidgetListBoxLine* line = list->AddLine(0);
    for (i32 c = 0; c < 2; ++c) {
      line->SetCellText(c, text);
      line->GetCell(c)->SetBackColor(40 * c, 80, 120, 255);
    }
  }
  for (koWidget* w : others) w->Show(false);
  const plD3D9Device* device = plD3D9Device::From(s->engine->GetDevice());
  size_t calls = 0;
  for (auto _ : state) {
    s->engine->BeginFrame();
    const size_t before = device->FrameDrawCalls().size();
    s->manager->Process();
    s->manager->Render();
    calls += device->FrameDrawCalls().size() - before;
    s->engine->EndFrame();
    s->engine->Present(nullptr, nullptr, nullptr);
  }
  state.counters["draws/frame"] = static_cast<double>(calls) / static_cast<double>(state.iterations());
  for (koWidget* w : others) w->Show(true);
  s->manager->DeleteWidget(list, true);
  s->manager->ProcessDeletions();
}

void BM_ListFrame100Lines(benchmark::State& state) { ListFrame(state, 100); }
BENCHMARK(BM_ListFrame100Lines)->Unit(benchmark::kMicrosecond)->UseRealTime();

void BM_ListFrame10000Lines(benchmark::State& state) { ListFrame(state, 10000); }
BENCHMARK(BM_ListFrame10000Lines)->Unit(benchmark::kMicrosecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
