// The overlay widgets on the software device at 640 x 480: one frame
// (Process and Render) of 1,000 image buttons, their frames drawn from the
// images' own textures (a texture change at nearly every widget) against
// the same frame after the texture-page builder packed them into one page;
// the counter "quads/draw" gives the quads per draw call of each. Then the
// page builder's first start (pack, bleed, compress, save the pages and
// write the definitions) against its second (read them back). Times are
// wall-clock: the device rasterises on worker threads.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "BenchEngine.h"
#include "D3D9/plD3D9Device.h"
#include "OverlayWidget/koWidgetManager.h"

namespace {

constexpr int kImages = 4;
constexpr int kColumns = 40;
constexpr int kRows = 25;
constexpr const char* kDat = "OverlayTexturePage.dat";

void WriteTga(const std::string& path, int width, int height, u32 colour) {
  std::vector<u8> bytes(18, 0);
  bytes[2] = 2;
  bytes[12] = static_cast<u8>(width);
  bytes[14] = static_cast<u8>(height);
  bytes[16] = 32;
  bytes[17] = 0x28;
  for (int i = 0; i < width * height; ++i)
    for (int b = 0; b < 4; ++b) bytes.push_back(static_cast<u8>(colour >> (8 * b)));
  std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                               static_cast<std::streamsize>(bytes.size()));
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
                    std::to_string(16 * (i / kColumns)) + " 12 12\nTEXTURE = Image" + std::to_string(i % kImages) + "\n";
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

}  // namespace

BENCHMARK_MAIN();
