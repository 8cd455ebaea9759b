// The second viewport and the minimap on the software device at 1024 x 768,
// over a 128 x 128 terrain of rolling hills (the world is its terrain).
// Frame: the main camera's prepare-render and the world's render, its peer
// the same frame with the second viewport shown, which renders the world a
// second time into its 192 x 148 rectangle (about twice the frame's work is
// expected where the geometry costs most; here the rasteriser fills far
// fewer pixels for the small view). Minimap: one draw of the minimap (the
// map, the camera footprint and 16 flashes), its peer the same frame
// without it: the minimap's cost is the difference. The peers are the same
// frames with less drawn, in the same run; no outside library draws these.
#include "OverlayWidgetController/ovw2ndViewportModule.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "BenchDataFiles.h"
#include "BenchEngine.h"
#include "FrameworkBase/cVirtualTable.h"
#include "FrameworkBase/fwkDisplaySettings.h"
#include "FrameworkBase/wdGlobalIni.h"
#include "FrameworkBase/wdWorldInstanceBase.h"
#include "GeneralController/genCameraModule.h"
#include "GeneralController/genCameraNode.h"
#include "GeneralController/genGeneralController.h"
#include "GeneralController/genModuleOptionGraph.h"
#include "OverlayWidget/koWidgetManager.h"
#include "OverlayWidgetController/ovwMinimapModule.h"
#include "TERRAINCONTROLLER/tcTerrainController.h"
#include "TERRAINCONTROLLER/tcTerrainModule.h"
#include "TERRAINCONTROLLER/tcTerrainShaderModule.h"

namespace {

constexpr u32 kSide = 128;
constexpr f32 kCell = 800.f;
constexpr int kWidth = 1024, kHeight = 768;

using BenchDataFiles::Add;

std::string SolidTga(u8 r, u8 g, u8 b) {
  std::string t = {0, 0, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0, 16, 0, 16, 0, 24, 0};
  for (int i = 0; i < 256; ++i) t += std::string{static_cast<char>(b), static_cast<char>(g), static_cast<char>(r)};
  return t;
}

std::string ReadSample(const char* name) {
  std::ifstream in(std::string(WENDREL_SAMPLE_DATA "/FxCode/Shaders/") + name, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

class TerrainWorld : public wdWorldInstanceBase {
 public:
  tcTerrainController* terrain = nullptr;
  void m_vRender() override {
    if (terrain) terrain->m_vRender();
  }
};

struct Scene {
  kgEngineDx* engine = nullptr;
  cVirtualTable table;
  krINI global;
  TerrainWorld world;
  genGeneralController general;
  tcTerrainController terrain;
  std::unique_ptr<koWidgetManager> widgets;
  std::unique_ptr<ovw2ndViewportModule> view;
  std::unique_ptr<ovwMinimapModule> minimap;

  Scene() {
    engine = BenchEngine::Start(kWidth, kHeight);
    if (!engine) return;
    g_DisplaySettings.m_current.m_width = kWidth;
    g_DisplaySettings.m_current.m_height = kHeight;
    const std::string folder = std::filesystem::temp_directory_path().string() + "/wendrelViewportBench";
    std::filesystem::create_directories(folder + "/bin");
    std::filesystem::current_path(folder + "/bin");
    g_pVirtualTable = &table;
    Add(table, folder, "t.tga", SolidTga(90, 140, 60));
    Add(table, folder, "set0.ini",
        "[POOR0]\nTexture0 = t.tga\nTexture1 = t.tga\nBump = t.tga\n[MINIMAP_POOR]\n"
        "Color = 90 140 60 255\n");
    for (const char* fx : {"Terrain.fx", "InfluenceMap.fx", "Territory.fx", "Shadow.fx", "MinimapFlash.fx"})
      Add(table, folder, fx, ReadSample(fx));
    Add(table, folder, "FlashMinimap.tga", SolidTga(255, 255, 255));
    std::filesystem::create_directories("../Data/FxCode/Shaders");
    std::ofstream("../Data/FxCode/Shaders/Minimap.fx", std::ios::binary) << ReadSample("Minimap.fx");
    global.LoadFromText(krString("[TERRAIN_SETS]\nSet0 = set0.ini\nSet1 = set0.ini\nSet2 = set0.ini\n"), false);
    wdGlobalIni = &global;
    world.m_vIgnite();
    general.m_vIgnite("");
    terrain.m_vIgnite("");
    terrain.ResetTerrainSize(kSide);
    terrain.m_bPostIgnite();
    tcTerrainModule* ground = terrain.GetTerrainModule();
    for (u32 j = 0; j < kSide; ++j)
      for (u32 i = 0; i < kSide; ++i)
        ground->GetHeightMap()->SetRaw(i, j,
                                       static_cast<u16>(16384.f + 4000.f * std::sin(i * 0.11f) * std::cos(j * 0.07f)));
    terrain.OnHeightsChanged(0, 0, kSide - 1, kSide - 1);
    world.terrain = &terrain;
    widgets = std::make_unique<koWidgetManager>();
    widgets->Init();
    const auto add = [this](const char* name, koWidget* parent, f32 x, f32 y, f32 w, f32 h) {
      koWidget* widget = widgets->GetWidget(widgets->CreateWidget(parent));
      widget->SetName(krString(name));
      widget->SetPosition(x, y, false);
      widget->SetSize(w, h);
      widget->Show(true);
      return widget;
    };
    koWidget* frame = add("WID_2NDVIEWPORT", widgets->GetRootWidget(), 820, 44, 200, 156);
    add("WID_2NDVPINSIDE", frame, 4, 4, 192, 148);
    add("WID_MINIMAP", widgets->GetRootWidget(), 864, 552, 160, 128);
    view = std::make_unique<ovw2ndViewportModule>(nullptr);
    view->m_vIgnite("");
    view->PostIgnite();
    view->SetTarget(kSide * kCell / 2, kSide * kCell / 2, 16384.f);
    minimap = std::make_unique<ovwMinimapModule>(nullptr);
    minimap->m_vIgnite("");
    minimap->m_vReset();
    terrain.GetShaderModule()->RefreshSoilMinimap();
    terrain.GetShaderModule()->RefreshEntityMinimap();
    genCameraNode* camera = genGeneralController::GetCameraModule()->GetCurrentCamera();
    camera->SetParam(genCameraNode::kAspect, static_cast<f32>(kWidth) / kHeight);
    camera->SetParam(genCameraNode::kFar, 400000.f);
    camera->SetPosition({kSide * kCell / 2, -20 * kCell, 60000.f}, 1);
    camera->SetTarget({kSide * kCell / 2, kSide * kCell / 2, 16384.f}, 1);
  }

  // One frame of the main view, then what the case adds; the primitives
  // it drew.
  i32 Frame(bool second, bool withMinimap) {
    IDirect3DDevice9* device = engine->GetDevice();
    device->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xFF000000, 1.f, 0);
    engine->BeginFrame();
    genGeneralController::GetCameraModule()->m_vPrepareRender();
    genGeneralController::GetModuleOptionGraph()->m_vPrepareRender();
    terrain.m_vPrepareRender();
    world.m_vRender();
    if (withMinimap) {
      for (i32 id = 0; id < 16; ++id)
        minimap->AddFlash({static_cast<f32>(id) * 6000.f, static_cast<f32>(id) * 5000.f, 0.f}, id);
      minimap->Draw();
    }
    if (second) view->Draw();
    const i32 primitives = engine->GetPrimitiveCount();
    engine->EndFrame();
    return primitives;
  }
};

Scene& TheScene() {
  static Scene* scene = new Scene;  // lives for the run
  return *scene;
}

void RunFrames(benchmark::State& state, bool second, bool withMinimap) {
  Scene& s = TheScene();
  if (!s.engine) return state.SkipWithError("no device");
  if (second) {
    s.view->Resume();
    s.view->SetVisible(1);
  } else {
    s.view->SetVisible(0);
  }
  i32 primitives = 0;
  for (auto _ : state) primitives = s.Frame(second, withMinimap);
  s.view->SetVisible(0);
  state.counters["primitives"] = primitives;
}

void BM_Frame(benchmark::State& state) { RunFrames(state, false, false); }
BENCHMARK(BM_Frame)->Unit(benchmark::kMillisecond);

void BM_FrameWithSecondViewport(benchmark::State& state) { RunFrames(state, true, false); }
BENCHMARK(BM_FrameWithSecondViewport)->Unit(benchmark::kMillisecond);

void BM_FrameWithMinimap(benchmark::State& state) { RunFrames(state, false, true); }
BENCHMARK(BM_FrameWithMinimap)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
