// The terrain's drawing on a 256 x 256 map with 12 soil layers, a noisy
// soil map and rolling hills, in the software device at 1024 x 768.
// PaintStep: one step of the largest soil brush (the widest section at
// size level 6) with its refresh of the touched patches' weights, colours
// and strips; its peer rebuilds every patch's layers instead, as a refresh
// without the change's rectangle would. DrawTerrain: the terrain pass (12
// splat layers, culled by patch) seen from above at 45 degrees; its peer
// draws the same patches once with one texture and no weights, and its
// second peer draws the terrain pass with every draw transforming its
// vertices anew (the device keeps no vertex geometry between the layers).
// Stroke: 100 mouse moves of a brush across the map, each picking the
// ground and painting one step; its peer makes the moves without painting.
// The terrain and its soil layers are the engine's own, drawn by no outside
// library: the peers are cheaper forms of the same pass.
#include <benchmark/benchmark.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <string>

#include "BenchDataFiles.h"
#include "Core/krMem.h"
#include "D3D9/plD3D9Config.h"
#include "FrameworkBase/cVirtualTable.h"
#include "FrameworkBase/wdGlobalIni.h"
#include "Graph3D/LowLevel/kgCamera.h"
#include "Graph3D/LowLevel/kgEngineDx.h"
#include "Graph3D/LowLevel/kgVertexDx.h"
#include "TERRAINCONTROLLER/tcBrushModule.h"
#include "TERRAINCONTROLLER/tcTerrainController.h"
#include "TERRAINCONTROLLER/tcTerrainModule.h"
#include "TERRAINCONTROLLER/tcTerrainShaderModule.h"
#include "User32/plUser32.h"

namespace {

constexpr u32 kSide = 256;
constexpr u32 kWidth = 1024, kHeight = 768;

LRESULT MainProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  return DefWindowProcA(hwnd, msg, wParam, lParam);
}

kgEngineDx* StartEngine() {
  if (!krMem::Instance()) new krMem;
  WNDCLASSEXA wc{};
  wc.cbSize = sizeof(wc);
  wc.lpfnWndProc = MainProc;
  wc.lpszClassName = "TerrainBenchWindow";
  RegisterClassExA(&wc);
  HWND hwnd = CreateWindowExA(0, "TerrainBenchWindow", "Main", WS_POPUP, 0, 0, kWidth, kHeight, nullptr, nullptr,
                              nullptr, nullptr);
  kgEngineDx* engine = KR_NEW(krMEMCAT_GRAPH, kgEngineDx);
  engine->Initialize();
  if (!engine->Start3D() || !engine->Begin3D(&hwnd)) return nullptr;
  return engine;
}

using BenchDataFiles::Add;

std::string SolidTga(u8 r, u8 g, u8 b) {
  std::string t = {0, 0, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0, 16, 0, 16, 0, 24, 0};
  for (int i = 0; i < 256; ++i)
    t += std::string{static_cast<char>(b + (i % 7)), static_cast<char>(g), static_cast<char>(r)};
  return t;
}

struct Scene {
  kgEngineDx* engine = nullptr;
  cVirtualTable table;
  krINI global;
  tcTerrainController terrain;
  Scene() {
    engine = StartEngine();
    const std::string folder = std::filesystem::temp_directory_path().string() + "/wendrelTerrainBench";
    std::filesystem::create_directories(folder);
    g_pVirtualTable = &table;
    std::string set;
    const char* sections[] = {"DRY0",  "DRY1",  "POOR0", "POOR1",  "POOR2",  "POOR3",
                              "RICH0", "RICH1", "ROCK0", "RIVER0", "SWAMP0", "HUMUS0"};
    for (u32 s = 0; s < 12; ++s) {
      const std::string tex = "t" + std::to_string(s) + ".tga";
      Add(table, folder, tex, SolidTga(static_cast<u8>(20 * s), static_cast<u8>(200 - 10 * s), 90));
      set += std::string("[") + sections[s] + "]\nTexture0 = " + tex + "\nTexture1 = " + tex + "\nBump = " + tex + "\n";
    }
    Add(table, folder, "set0.ini", set);
    for (const char* fx : {"Terrain.fx", "InfluenceMap.fx", "Territory.fx", "Shadow.fx"}) {
      std::ifstream in(std::string(WENDREL_SAMPLE_DATA "/FxCode/Shaders/") + fx, std::ios::binary);
      Add(table, folder, fx, std::string(std::istreambuf_iterator<char>(in), {}));
    }
    global.LoadFromText(krString("[TERRAIN_SETS]\nSet0 = set0.ini\n[BRUSH_MODULE]\nDefaultBrushSize = 24000\n"), false);
    wdGlobalIni = &global;
    terrain.m_vIgnite("");
    terrain.ResetTerrainSize(kSide);
    terrain.m_bPostIgnite();
    tcTerrainModule* ground = terrain.GetTerrainModule();
    u32 state = 99;
    for (u32 j = 0; j < kSide; ++j)
      for (u32 i = 0; i < kSide; ++i) {
        ground->GetHeightMap()->SetRaw(i, j,
                                       static_cast<u16>(16384.f + 4000.f * std::sin(i * 0.07f) * std::cos(j * 0.05f)));
        state = state * 214013u + 2531011u;
        ground->GetSoilMap()->Soils().At(i, j) = static_cast<u8>(1 + ((i / 9 + j / 7 + (state >> 16) % 2) % 7));
        ground->GetSoilMap()->Variants().At(i, j) = static_cast<u8>((state >> 20) % 8);
      }
    terrain.OnHeightsChanged(0, 0, kSide - 1, kSide - 1);
    terrain.OnSoilChanged(0, 0, kSide - 1, kSide - 1);
    kgCamera camera;
    camera.m_position = kmPnt3<f32>(128 * 800.f, -40 * 800.f, 4096.f + 100000.f);
    camera.m_target = kmPnt3<f32>(128 * 800.f, 128 * 800.f, 4096.f);
    camera.m_up = kmPnt3<f32>(0.f, 0.f, 1.f);
    camera.m_fov = 1.f;
    camera.m_aspect = static_cast<f32>(kWidth) / kHeight;
    camera.m_near = 100.f;
    camera.m_far = 400000.f;
    camera.Apply();
  }
};

Scene& TheScene() {
  static Scene* scene = new Scene;  // lives for the run
  return *scene;
}

// The largest soil brush at level 6 over the map's centre.
tcBrush& LargestBrush(Scene& s) {
  tcBrushModule& brushes = *s.terrain.GetBrushModule();
  brushes.SelectBrush(23);
  brushes.SetActive(true);
  for (int i = 0; i < 6; ++i) brushes.ChangeSizeLevel(1);
  brushes.SetPosition(128 * 800.f, 128 * 800.f);
  brushes.SetPosition(128 * 800.f, 128 * 800.f);
  brushes.m_vProcess();
  return *brushes.GetActiveBrush();
}

void BM_PaintStep(benchmark::State& state) {
  Scene& s = TheScene();
  tcBrush& brush = LargestBrush(s);
  for (auto _ : state) {
    brush.Apply();
    s.terrain.OnSoilChanged(brush.GetCellMin()[0], brush.GetCellMin()[1], brush.GetCellMax()[0], brush.GetCellMax()[1]);
  }
  state.counters["cells"] = static_cast<f64>((brush.GetCellMax()[0] - brush.GetCellMin()[0] + 1) *
                                             (brush.GetCellMax()[1] - brush.GetCellMin()[1] + 1));
}
BENCHMARK(BM_PaintStep)->Unit(benchmark::kMillisecond);

void BM_PaintStepPeerWholeMap(benchmark::State& state) {
  Scene& s = TheScene();
  tcBrush& brush = LargestBrush(s);
  for (auto _ : state) {
    brush.Apply();
    for (const auto& patch : s.terrain.GetShaderModule()->GetPatches()) patch->BuildLayers();
  }
}
BENCHMARK(BM_PaintStepPeerWholeMap)->Unit(benchmark::kMillisecond);

void DrawTerrain(benchmark::State& state, bool keepVertices) {
  Scene& s = TheScene();
  if (!s.engine) return state.SkipWithError("no device");
  IDirect3DDevice9* device = s.engine->GetDevice();
  plD3D9::Machine().rasterVertexCache = keepVertices;
  for (auto _ : state) {
    device->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xFF000000, 1.f, 0);
    device->BeginScene();
    s.terrain.m_vRender();
    device->EndScene();
  }
  plD3D9::Machine().rasterVertexCache = true;
  // How much of the view the ground covers.
  IDirect3DSurface9* back = nullptr;
  D3DLOCKED_RECT pixels{};
  u32 covered = 0;
  if (device->GetBackBuffer(0, 0, D3DBACKBUFFER_TYPE_MONO, &back) == D3D_OK &&
      back->LockRect(&pixels, nullptr, D3DLOCK_READONLY) == D3D_OK) {
    for (u32 y = 0; y < kHeight; y += 8)
      for (u32 x = 0; x < kWidth; x += 8)
        covered +=
            (reinterpret_cast<const u32*>(static_cast<const u8*>(pixels.pBits) + y * pixels.Pitch)[x] & 0xFFFFFF) != 0;
    back->UnlockRect();
  }
  if (back) back->Release();
  state.counters["covered"] = static_cast<f64>(covered) / ((kWidth / 8) * (kHeight / 8));
}

void BM_DrawTerrain(benchmark::State& state) { DrawTerrain(state, true); }
BENCHMARK(BM_DrawTerrain)->Unit(benchmark::kMillisecond);

void BM_DrawTerrainPeerVerticesEveryDraw(benchmark::State& state) { DrawTerrain(state, false); }
BENCHMARK(BM_DrawTerrainPeerVerticesEveryDraw)->Unit(benchmark::kMillisecond);

void BM_DrawTerrainPeerOneTexture(benchmark::State& state) {
  Scene& s = TheScene();
  if (!s.engine) return state.SkipWithError("no device");
  IDirect3DDevice9* device = s.engine->GetDevice();
  tcTerrainShaderModule& shader = *s.terrain.GetShaderModule();
  for (auto _ : state) {
    device->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xFF000000, 1.f, 0);
    device->BeginScene();
    // The first layer's texture, lit, on every full patch grid: the same
    // vertices as the terrain pass, drawn once.
    shader.GetLayers()[0]->SelectVariant(false);
    device->SetVertexDeclaration(shader.GetDeclPositionNormal().GetD3DDeclaration());
    device->SetRenderState(D3DRS_ALPHABLENDENABLE, FALSE);
    for (const auto& patch : shader.GetPatches()) {
      const tcTerrainPatchLayer* layer = patch->GetLayer(shader.GetLayerCount() - 2);  // every cell
      if (!layer || !patch->GetVertexBuffer()) continue;
      patch->GetVertexBuffer()->SetStreamSource(0);
      patch->DrawLayer(shader.GetLayerCount() - 2);
    }
    device->EndScene();
  }
}
BENCHMARK(BM_DrawTerrainPeerOneTexture)->Unit(benchmark::kMillisecond);

// A brush stroke of 100 mouse moves across the middle of the map, as the
// brush tool makes it: each move picks the ground under the mouse (a ray
// from the camera's eye), follows it with the brush's footprint and paints
// one step with its refresh. The hill brush refreshes classes and patch
// strips, the soil brush the patches' layers. Without a game clock the
// frame time is 0, so the hill's profile leaves the heights as they are:
// the work per sample and the refresh are the same. The peer makes the
// same moves without painting.
void Stroke(benchmark::State& state, i32 brushType, bool paint) {
  Scene& s = TheScene();
  tcBrushModule& brushes = *s.terrain.GetBrushModule();
  const tcTerrainModule& ground = *s.terrain.GetTerrainModule();
  brushes.SelectBrush(static_cast<u32>(brushType));
  brushes.SetActive(true);
  // The start size level (2), whatever the benchmarks before left.
  for (int i = 0; i < tcBrushModule::kMaxSizeLevel; ++i) brushes.ChangeSizeLevel(-1);
  brushes.ChangeSizeLevel(2);
  const kmPnt3<f32> eye(128 * 800.f, -40 * 800.f, 4096.f + 100000.f);
  u32 hits = 0;
  for (auto _ : state) {
    for (u32 move = 0; move < 100; ++move) {
      const kmPnt3<f32> towards(100 * 800.f + static_cast<f32>(move) * 448.f, 128 * 800.f, 4096.f);
      kmPnt3<f32> point;
      if (!ground.PickRay(eye, towards - eye, point)) continue;
      ++hits;
      brushes.SetPosition(point.x, point.y);
      brushes.m_vProcess();
      if (!paint) continue;
      tcBrush& brush = *brushes.GetActiveBrush();
      brush.Apply();
      const i32* lo = brush.GetCellMin();
      const i32* hi = brush.GetCellMax();
      if (brush.GetKind() == tcBRUSH_HEIGHT)
        s.terrain.OnHeightsChanged(lo[0], lo[1], hi[0], hi[1]);
      else
        s.terrain.OnSoilChanged(lo[0], lo[1], hi[0], hi[1]);
    }
  }
  state.counters["hits"] = benchmark::Counter(static_cast<f64>(hits), benchmark::Counter::kAvgIterations);
  brushes.ResetBrush();
}

void BM_StrokeHill(benchmark::State& state) { Stroke(state, 0, true); }
BENCHMARK(BM_StrokeHill)->Unit(benchmark::kMillisecond);

void BM_StrokeRichSoil(benchmark::State& state) { Stroke(state, 23, true); }
BENCHMARK(BM_StrokeRichSoil)->Unit(benchmark::kMillisecond);

void BM_StrokePeerMovesOnly(benchmark::State& state) { Stroke(state, 0, false); }
BENCHMARK(BM_StrokePeerMovesOnly)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
