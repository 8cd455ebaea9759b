// Characters per second through the bitmap font: a frame of 25 lines of 80
// characters drawn with kgFontDx::DrawString (the glyphs already in their
// cells, as in any frame after the first) on the software device at 640 x
// 480. The peer draws the same characters at the same places from the same
// glyph texture the plain way: one textured quad (DrawPrimitiveUP, a
// 4-vertex strip) per character, with the same states. Both put the same
// pixels into the back buffer. Times are wall-clock: the device rasterises
// on worker threads.
// The font cells are the engine's own format, drawn by no outside library on
// this device; the peer is the plain way on the same device.
#include "Graph3D/LowLevel/kgFontDx.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "BenchEngine.h"
#include "D3D9/plD3D9.h"
#include "Graph3D/LowLevel/kgEngineDx.h"
#include "Graph3D/LowLevel/kgFontManager.h"

namespace {

constexpr int kLines = 25;
constexpr int kColumns = 80;

// One engine on a window for the whole run, with the sample debug font.
kgEngineDx* Engine() {
  static kgEngineDx* engine = [] {
    kgEngineDx* e = BenchEngine::Start();
    if (!e) return e;
    kgFontDx* font = e->GetFontManager()->CreateFont(WENDREL_SAMPLE_DATA "/debug.fnt", 256, 1, 3);
    if (!font || font->GetGlyphCount() == 0) return static_cast<kgEngineDx*>(nullptr);
    e->SetDefaultFont(font);
    return e;
  }();
  return engine;
}

// 25 lines of 80 printable characters, the same every run.
const std::vector<std::string>& Lines() {
  static const std::vector<std::string> lines = [] {
    std::vector<std::string> out;
    std::srand(7);
    for (int l = 0; l < kLines; ++l) {
      std::string line;
      for (int c = 0; c < kColumns; ++c) line += static_cast<char>(33 + std::rand() % 94);
      out.push_back(line);
    }
    return out;
  }();
  return lines;
}

void Frame(kgEngineDx* engine, auto&& drawText) {
  engine->BeginFrame();
  for (int l = 0; l < kLines; ++l) drawText(Lines()[l], static_cast<f32>(l * 16));
  engine->EndFrame();
  engine->AddDrawCounts(-engine->GetPrimitiveCount(), -engine->GetDrawCallCount());
}

void BM_FontDrawString(benchmark::State& state) {
  kgEngineDx* engine = Engine();
  if (!engine) {
    state.SkipWithError("no device or no sample font");
    return;
  }
  kgFontDx* font = engine->GetDefaultFont();
  auto draw = [&](const std::string& line, f32 y) { font->DrawString(4.f, y, 0.5f, 0xFFFFFFFF, line.c_str(), 0); };
  Frame(engine, draw);
  for (auto _ : state) Frame(engine, draw);
  state.SetItemsProcessed(state.iterations() * kLines * kColumns);
}
BENCHMARK(BM_FontDrawString)->Unit(benchmark::kMicrosecond)->UseRealTime();

struct QuadVertex {
  f32 x, y, z, rhw;
  u32 diffuse;
  f32 u, v;
};

void BM_QuadPerCharacter(benchmark::State& state) {
  kgEngineDx* engine = Engine();
  if (!engine) {
    state.SkipWithError("no device or no sample font");
    return;
  }
  kgFontDx* font = engine->GetDefaultFont();
  IDirect3DDevice9* device = engine->GetDevice();
  // Places every glyph of the text in its cell.
  for (const std::string& line : Lines()) font->DrawString(4.f, 0.f, 0.5f, 0xFFFFFFFF, line.c_str(), 0);
  auto draw = [&](const std::string& line, f32 y) {
    engine->GetFontManager()->ActivateTextPass();
    device->SetFVF(D3DFVF_XYZRHW | D3DFVF_DIFFUSE | D3DFVF_TEX1);
    f32 x = 4.f;
    for (char c : line) {
      const kgFontGlyph* g = font->FindGlyph(static_cast<u8>(c));
      if (!g || !g->page) continue;
      const f32 w = static_cast<f32>(g->x1 - g->x0), h = static_cast<f32>(g->y1 - g->y0);
      const f32 tw = static_cast<f32>(g->page->width), th = static_cast<f32>(g->page->height);
      const f32 s0 = g->cellX / tw, t0 = g->cellY / th, s1 = (g->cellX + w) / tw, t1 = (g->cellY + h) / th;
      const f32 l = x - 0.5f, r = x + w - 0.5f, t = y - 0.5f, b = y + h - 0.5f;
      const QuadVertex quad[4] = {{l, t, 0.5f, 1.f, ~0u, s0, t0},
                                  {r, t, 0.5f, 1.f, ~0u, s1, t0},
                                  {l, b, 0.5f, 1.f, ~0u, s0, t1},
                                  {r, b, 0.5f, 1.f, ~0u, s1, t1}};
      device->SetTexture(0, g->page->texture->GetTexture());
      device->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, quad, sizeof(QuadVertex));
      x += w;
    }
  };
  Frame(engine, draw);
  for (auto _ : state) Frame(engine, draw);
  state.SetItemsProcessed(state.iterations() * kLines * kColumns);
}
BENCHMARK(BM_QuadPerCharacter)->Unit(benchmark::kMicrosecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
