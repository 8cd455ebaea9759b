// The border ribbon drawn through "BorderTerritory.fx", on the device with
// pixel shaders (the native programs) and without (the fixed-function
// path): the texture times the vertex colour, blended by the vertex alpha
// over what lies under it, on the ribbon's quad only.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "BackBuffer.h"
#include "Core/krINI.h"
#include "D3D9/plD3D9Config.h"
#include "FrameworkBase/cVirtualTable.h"
#include "Graph3D/LowLevel/kgCamera.h"
#include "SimulationController/simTerritoryBorder.h"
#include "TestSupport.h"
#include "krGraph3D/kgEngineFixture.h"

namespace {

// A white texture: what shows is the vertex colour alone.
std::string WhiteTga() {
  std::string t = {0, 0, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0, 8, 0, 8, 0, 24, 0};
  t.append(64 * 3, static_cast<char>(0xFF));
  return t;
}

class TerritoryBorderDraw : public kgEngineFixture, public ::testing::WithParamInterface<bool> {
 protected:
  void SetUp() override {
    kgEngineFixture::SetUp();
    m_oldTable = g_pVirtualTable;
    g_pVirtualTable = &m_table;
    AddFile("territory_border.tga", WhiteTga());
    AddFile("BorderTerritory.fx",
            TestSupport::ReadFile(std::string(WENDREL_SAMPLE_DATA) + "/FxCode/Shaders/BorderTerritory.fx"));
  }
  void TearDown() override {
    g_pVirtualTable = m_oldTable;
    kgEngineFixture::TearDown();
  }
  void AddFile(const std::string& name, const std::string& bytes) {
    TestSupport::WriteFile(name, bytes);
    krString key;
    cVirtualTable::MakeKey(key, name.c_str());
    m_table.Insert(key, krString(std::filesystem::absolute(name).string().c_str()));
  }
  DWORD Pixel(int x, int y) { return TestSupport::BackBufferRgb(m_engine->GetDevice(), x, y); }

  cVirtualTable m_table;
  cVirtualTable* m_oldTable = nullptr;
};

TEST_P(TerritoryBorderDraw, TheRibbonBlendsItsColourOverTheGround) {
  const bool shaders = GetParam();
  for (plD3D9::DeviceTypeConfig& type : plD3D9::Machine().adapters[0].devices) {
    type.caps.PixelShaderVersion = shaders ? D3DPS_VERSION(1, 1) : 0;
    type.caps.VertexShaderVersion = shaders ? D3DVS_VERSION(1, 1) : 0;
  }
  ASSERT_TRUE(Start());
  // The view is the world scaled to a thousandth: (x, y) lands at
  // ((x / 1000 + 1) / 2 * 800, (1 - y / 1000) / 2 * 600).
  kgCamera camera;
  camera.m_view = kmMatrix4();
  camera.m_projection = kmMatrix4();
  camera.m_projection.m[0] = camera.m_projection.m[5] = camera.m_projection.m[10] = 0.001f;
  m_engine->SetCamera(camera);

  krINI ini;
  simTerritoryBorderMesh mesh;
  mesh.Init(&ini);
  ASSERT_NE(mesh.GetEffect(), nullptr);
  // From x = -500 to 500 with the ribbon on its left (y from 0 to 400):
  // columns 200 to 600, rows 180 to 300. Red at alpha 128.
  const kmPnt2<f32> left(0, 1);
  mesh.AddStripPiece(left, left, left, kmPnt3<f32>(-500, 0, 0), kmPnt3<f32>(500, 0, 0), true, 0x80FF0000u, 0.125f,
                     0.375f, simTerritoryBorderMesh::kStatic);

  constexpr u32 kGround = 0xFF0000FFu;  // blue
  m_engine->SetBackgroundColor(kGround);
  m_engine->ClearBackground();
  m_engine->ClearZBuffer(1.f);
  m_engine->BeginFrame();
  mesh.Draw();

  // Red over blue at alpha 128 / 255.
  const int a = 128;
  const int red = (255 * a + 0 * (255 - a)) / 255, blue = (0 * a + 255 * (255 - a)) / 255;
  int inside = 0, matching = 0;
  for (int y = 190; y < 290; y += 7)
    for (int x = 210; x < 590; x += 11) {
      const DWORD p = Pixel(x, y);
      const int r = static_cast<int>((p >> 16) & 0xFF), g = static_cast<int>((p >> 8) & 0xFF),
                b = static_cast<int>(p & 0xFF);
      ++inside;
      matching += std::abs(r - red) <= 2 && g <= 2 && std::abs(b - blue) <= 2;
    }
  EXPECT_EQ(matching, inside) << (shaders ? "pixel shaders" : "fixed function") << ": centre " << std::hex
                              << Pixel(400, 240);
  // Beyond the ribbon the ground stays.
  for (const auto& [x, y] : {std::pair{400, 320}, std::pair{400, 160}, std::pair{150, 240}, std::pair{650, 240}})
    EXPECT_EQ(Pixel(x, y), kGround & 0xFFFFFFu) << x << ", " << y;
}

INSTANTIATE_TEST_SUITE_P(BothPaths, TerritoryBorderDraw, ::testing::Bool());

}  // namespace
