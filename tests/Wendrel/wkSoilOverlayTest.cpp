// The terrain's soil map in the program's world: the map manager decides
// which overlay the ground shows, so the soil map takes its turn with the
// other subsystems' overlays and the simulation maps, and is drawn over the
// ground while it is the one shown.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "BackBuffer.h"
#include "Core/krINI.h"
#include "FrameworkBase/cVirtualTable.h"
#include "GeneralController/genGeneralController.h"
#include "GeneralController/genModuleOptionGraph.h"
#include "Graph2D/kgImageClass.h"
#include "Graph3D/LowLevel/kgCamera.h"
#include "Graph3D/LowLevel/kgEngineDx.h"
#include "Graph3D/LowLevel/kgTextureDx.h"
#include "SimulationController/simMapManagerModule.h"
#include "TERRAINCONTROLLER/tcSoilMap.h"
#include "TERRAINCONTROLLER/tcTerrainController.h"
#include "TERRAINCONTROLLER/tcTerrainModule.h"
#include "TERRAINCONTROLLER/tcTerrainShaderModule.h"
#include "wkWorldFixture.h"

namespace {

using wkTest::EditorWorldTest;

// Soil colours, with the alphas the overlay blends with.
constexpr u32 kPoorColour = 0x80C02010u;
constexpr u32 kRichColour = 0xC01040E0u;
// The rich square, in samples; poor soil elsewhere.
constexpr u32 kRich0 = 24, kRich1 = 40;

class SoilOverlay : public EditorWorldTest {
 protected:
  void SetUp() override {
    // The sample data, as the program finds it beside its folder.
    std::filesystem::copy(WENDREL_SAMPLE_DATA, m_tree.Root() / "data",
                          std::filesystem::copy_options::recursive | std::filesystem::copy_options::overwrite_existing);
    EditorWorldTest::SetUp();
    cVirtualTable::Build(true);
  }
  void TearDown() override {
    KR_DELETE(g_pVirtualTable);
    g_pVirtualTable = nullptr;
    EditorWorldTest::TearDown();
  }

  // Poor soil everywhere but a rich square, all of it dry land.
  static void PaintSoils(tcSoilMap& soils) {
    soils.SetSoilColours(0xFF000000u, kPoorColour, kRichColour);
    for (u32 j = 0; j < soils.Classes().GetHeight(); ++j)
      for (u32 i = 0; i < soils.Classes().GetWidth(); ++i) {
        soils.Classes().At(i, j) = 0;
        const bool rich = i >= kRich0 && i <= kRich1 && j >= kRich0 && j <= kRich1;
        soils.Soils().At(i, j) = rich ? tcGROUND_RICH : tcGROUND_POOR;
      }
    soils.SetDirty();
  }
  static u32 Texel(const tcTerrainShaderModule& shader, u32 x, u32 y) {
    kgTextureDx* texture = shader.GetOverlayTexture().get();
    void* bits = nullptr;
    i32 pitch = 0;
    D3DSURFACE_DESC desc{};
    if (!texture || !texture->LockLevel(0, &bits, &pitch, &desc)) return 0xDEADBEEF;
    const u32 v = reinterpret_cast<const u32*>(static_cast<const u8*>(bits) + y * static_cast<u32>(pitch))[x];
    texture->Unlock();
    return v;
  }
  // The terrain drawn from straight above, centred on sample (32, 32), 24
  // samples high.
  static TestSupport::BackBufferImage Draw(tcTerrainController& terrain) {
    const f32 cell = terrain.GetSize().CellSize;
    kgCamera camera;
    camera.m_position = kmPnt3<f32>(32 * cell, 32 * cell, 60000.f);
    camera.m_target = kmPnt3<f32>(32 * cell, 32 * cell, 0.f);
    camera.m_up = kmPnt3<f32>(0.f, 1.f, 0.f);
    camera.m_bOrthographic = true;
    camera.m_orthoSize = 24 * cell;
    camera.m_aspect = 4.f / 3.f;
    camera.m_near = 100.f;
    camera.m_far = 100000.f;
    camera.Apply();
    // The terrain culls its patches with the view's volume: this camera's.
    genModuleOptionGraph* options = genGeneralController::GetModuleOptionGraph();
    kmFrustum* volume = options ? options->Frustum : nullptr;
    if (volume) {
      camera.UpdateMatrices();
      camera.BuildFrustum(*volume);
    }
    IDirect3DDevice9* device = g_pEngine->GetDevice();
    device->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xFF808080, 1.f, 0);
    device->BeginScene();
    terrain.m_vRender();
    device->EndScene();
    return TestSupport::ReadBackBuffer(device);
  }
};

TEST_F(SoilOverlay, TheMapManagerDecidesWhenTheSoilMapShows) {
  wkWorldInstance world;
  world.m_vIgnite();
  tcTerrainController* terrain = tcTerrainController::GetInstance();
  simMapManagerModule* maps = simMapManagerModule::GetInstance();
  ASSERT_NE(terrain, nullptr);
  ASSERT_NE(maps, nullptr);
  tcTerrainModule& ground = *terrain->GetTerrainModule();
  tcTerrainShaderModule& shader = *terrain->GetShaderModule();
  tcSoilMap& soils = *ground.GetSoilMap();
  PaintSoils(soils);
  const u32 width = soils.Classes().GetWidth();
  ASSERT_GE(width, 64u);
  const auto soilTexel = [&](u32 x, u32 y) { return soils.GetSoilImage()[y * width + x]; };

  // Shown: mode 4 of the manager, the soil image on the ground.
  ground.ShowSoilMap();
  EXPECT_TRUE(maps->IsOverlayMode(simOVERLAY_TERRAIN));
  EXPECT_TRUE(ground.IsSoilMapShown());
  ASSERT_TRUE(shader.IsOverlayVisible());
  EXPECT_EQ(Texel(shader, 30, 30), soilTexel(30, 30));
  EXPECT_EQ(Texel(shader, 5, 5), soilTexel(5, 5));

  // Another subsystem's overlay takes the ground; a soil change then waits.
  kgImageClass paths;
  ASSERT_TRUE(paths.Create({static_cast<i32>(width), static_cast<i32>(soils.Classes().GetHeight())}, kgCT_A8R8G8B8));
  for (u32 j = 0; j < soils.Classes().GetHeight(); ++j)
    for (u32 i = 0; i < width; ++i) reinterpret_cast<u32*>(paths.GetRow(j))[i] = 0xFF00FF00u;
  maps->SetOverlayMode(simOVERLAY_PATHFINDING, &paths);
  EXPECT_FALSE(ground.IsSoilMapShown());
  soils.Soils().At(5, 5) = tcGROUND_RICH;
  soils.SetDirty();
  ground.m_vProcess();
  EXPECT_TRUE(soils.IsDirty()) << "a hidden soil map is not rebuilt";
  EXPECT_EQ(Texel(shader, 5, 5), 0xFF00FF00u);
  // Hiding the soil map leaves the other overlay alone.
  ground.HideSoilMap();
  EXPECT_TRUE(maps->IsOverlayMode(simOVERLAY_PATHFINDING));
  EXPECT_TRUE(shader.IsOverlayVisible());
  // And back: the soil map again, with its change.
  ground.ShowSoilMap();
  EXPECT_TRUE(maps->IsOverlayMode(simOVERLAY_TERRAIN));
  EXPECT_EQ(Texel(shader, 5, 5), soilTexel(5, 5));
  EXPECT_NE(Texel(shader, 5, 5), 0xFF00FF00u);

  // A placement's temporary map covers the soil map and gives it back.
  krINI config;
  config.LoadFromText(krString("[MAP_FOOD]\nID = 7\nSizeCell = 800\nColor = 0, 0, 255\n"), true);
  maps->LoadMaps(&config);
  maps->m_recomputeMap = [maps](i32) { maps->FindByName("MAP_FOOD")->Fill(1.f); };
  maps->ShowTemporaryMap("MAP_FOOD");
  EXPECT_FALSE(ground.IsSoilMapShown());
  EXPECT_EQ(Texel(shader, 5, 5) & 0x00FFFFFFu, 0x0000FFu);
  soils.Soils().At(6, 6) = tcGROUND_RICH;
  soils.SetDirty();
  ground.m_vProcess();
  EXPECT_EQ(Texel(shader, 5, 5) & 0x00FFFFFFu, 0x0000FFu) << "the soil map stays under the temporary map";
  maps->EndTemporaryMap();
  EXPECT_TRUE(ground.IsSoilMapShown());
  ground.m_vProcess();
  EXPECT_EQ(Texel(shader, 6, 6), soilTexel(6, 6));

  // Mode 4, then a simulation map (mode 0): the soil map is no longer
  // shown, and hiding it leaves the map.
  maps->ShowMap("MAP_FOOD");
  EXPECT_TRUE(maps->IsOverlayMode(simOVERLAY_MAPS));
  EXPECT_FALSE(ground.IsSoilMapShown());
  ground.HideSoilMap();
  EXPECT_TRUE(maps->IsOverlayShown());
  EXPECT_EQ(maps->GetDisplayedMap(), maps->FindByName("MAP_FOOD"));
  EXPECT_EQ(Texel(shader, 5, 5) & 0x00FFFFFFu, 0x0000FFu);
  // The soil map once more, then hidden: no overlay at all.
  ground.ShowSoilMap();
  EXPECT_TRUE(ground.IsSoilMapShown());
  ground.HideSoilMap();
  EXPECT_FALSE(maps->IsOverlayShown());
  EXPECT_FALSE(shader.IsOverlayVisible());
  EXPECT_FALSE(ground.IsSoilMapShown());
  world.m_vKill();
}

// The soil map over the ground: each pixel is the ground blended with its
// soil's colour in the soil image by that colour's alpha.
TEST_F(SoilOverlay, TheSoilMapIsDrawnOverTheGround) {
  wkWorldInstance world;
  world.m_vIgnite();
  world.m_vPostIgnite();
  tcTerrainController* terrain = tcTerrainController::GetInstance();
  ASSERT_NE(terrain, nullptr);
  tcTerrainModule& ground = *terrain->GetTerrainModule();
  PaintSoils(*ground.GetSoilMap());
  const TestSupport::BackBufferImage bare = Draw(*terrain);
  ground.ShowSoilMap();
  ASSERT_TRUE(simMapManagerModule::GetInstance()->IsOverlayMode(simOVERLAY_TERRAIN));
  const TestSupport::BackBufferImage shown = Draw(*terrain);
  ASSERT_EQ(shown.width, bare.width);
  ASSERT_GT(shown.width, 0u);

  // The soil image's colours inside the square and outside it.
  const tcSoilMap& soils = *ground.GetSoilMap();
  const u32 poorTexel = soils.GetSoilImage()[10 * soils.Classes().GetWidth() + 10];
  const u32 richTexel = soils.GetSoilImage()[32 * soils.Classes().GetWidth() + 32];
  const f32 perPixel = 24.f / static_cast<f32>(shown.height);
  u32 poor = 0, rich = 0;
  for (u32 py = 3; py < shown.height; py += 5)
    for (u32 px = 3; px < shown.width; px += 5) {
      const f32 x = 32.f + (static_cast<f32>(px) + 0.5f - static_cast<f32>(shown.width) / 2) * perPixel;
      const f32 y = 32.f - (static_cast<f32>(py) + 0.5f - static_cast<f32>(shown.height) / 2) * perPixel;
      // Away from the square's edge, where the soil image is blurred.
      const auto near = [](f32 v, u32 edge) { return std::fabs(v - static_cast<f32>(edge)) < 3.f; };
      if (near(x, kRich0) || near(x, kRich1) || near(y, kRich0) || near(y, kRich1)) continue;
      const bool inRich = x > kRich0 && x < kRich1 && y > kRich0 && y < kRich1;
      const u32 colour = inRich ? richTexel : poorTexel;
      const f32 alpha = static_cast<f32>(colour >> 24) / 255.f;
      const u32 before = bare.At(px, py), after = shown.At(px, py);
      SCOPED_TRACE(testing::Message() << "pixel " << px << "," << py << " sample " << x << "," << y);
      for (u32 shift : {16u, 8u, 0u}) {
        const f32 want = static_cast<f32>((colour >> shift) & 0xFF) * alpha +
                         static_cast<f32>((before >> shift) & 0xFF) * (1.f - alpha);
        // Within the device's 8-bit blending and filtering.
        EXPECT_NEAR(static_cast<f32>((after >> shift) & 0xFF), want, 6.f);
      }
      ++(inRich ? rich : poor);
      if (HasFailure()) return;
    }
  EXPECT_GT(rich, 500u);
  EXPECT_GT(poor, 2000u);
  world.m_vKill();
}

}  // namespace
