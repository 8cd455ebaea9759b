#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "../tools/SampleTga.h"
#include "BackBuffer.h"
#include "Core/krStringArray.h"
#include "EnvironmentController/envEnvironmentController.h"
#include "EnvironmentController/envSkyBox.h"
#include "EnvironmentController/envWeatherModule.h"
#include "Graph3D/LowLevel/kgCamera.h"
#include "Graph3D/LowLevel/kgTextureCtrl.h"
#include "TERRAINCONTROLLER/tcTerrainController.h"
#include "krGraph3D/kgEngineFixture.h"

namespace {

// An uncompressed 32-bit TGA (0xAARRGGBB), top-left origin: the upper half
// of the rows in one colour, the lower half in another.
void WriteSplitTga(const std::string& path, int size, u32 upper, u32 lower) {
  std::vector<u32> pixels(static_cast<size_t>(size) * size, lower);
  std::fill(pixels.begin(), pixels.begin() + static_cast<std::ptrdiff_t>(pixels.size() / 2), upper);
  ASSERT_TRUE(WriteTga32(path, size, size, pixels));
}

void WriteSolidTga(const std::string& path, int size, u32 argb) { WriteSplitTga(path, size, argb, argb); }

class SkyBoxDraw : public kgEngineFixture {
 protected:
  // Faces in the order of their names: rt, lf, bk, fr, up, dn, for the cube
  // faces +X, -X, +Y, -Y, +Z, -Z.
  static constexpr u32 kFaceColors[6] = {0xFFFF0000u, 0xFF00FF00u, 0xFF0000FFu, 0xFFFFFF00u, 0xFF00FFFFu, 0xFFFF00FFu};
  static constexpr u32 kBackground = 0xFF202020u;

  std::shared_ptr<kgTextureDx> MakeSky() {
    const char* names[6] = {"sky_rt.tga", "sky_lf.tga", "sky_bk.tga", "sky_fr.tga", "sky_up.tga", "sky_dn.tga"};
    krStringArray faces;
    for (int i = 0; i < 6; ++i) {
      WriteSolidTga(names[i], 8, kFaceColors[i]);
      faces.emplace_back(names[i]);
    }
    return m_engine->GetTextureCtrl()->LoadCubeTexture(faces, 0, false);
  }

  // The centre pixel of a frame that draws the sky from eye (x, y, z) along
  // the given direction.
  u32 CentreAfterDraw(envSkyBox& sky, const kmPnt3<float>& dir, const kmPnt3<float>& up) {
    const kmPnt3<float> eye(1000.f, -2000.f, 3000.f);
    kgCamera camera;
    camera.m_view.SetLookAt(eye, kmPnt3<float>(eye.x + dir.x, eye.y + dir.y, eye.z + dir.z), up);
    camera.m_projection.SetPerspective(1.f, 800.f / 600.f, 10.f, 1000000.f);
    m_engine->SetCamera(camera);
    IDirect3DDevice9* device = m_engine->GetDevice();
    device->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, kBackground, 1.f, 0);
    device->BeginScene();
    sky.Draw();
    device->EndScene();
    return TestSupport::BackBufferRgb(device, 400, 300) | 0xFF000000u;
  }

  void SetUp() override {
    kgEngineFixture::SetUp();
    ASSERT_TRUE(Start());
    WriteFile("Skybox.fx", std::string(WENDREL_SAMPLE_DATA) + "/Shader/Skybox.fx");
    WriteFile("RenderToSkybox.fx", std::string(WENDREL_SAMPLE_DATA) + "/Shader/RenderToSkybox.fx");
  }

  static void WriteFile(const char* name, const std::string& from) {
    std::ifstream in(from, std::ios::binary);
    std::ofstream(name, std::ios::binary) << in.rdbuf();
  }
};

TEST_F(SkyBoxDraw, EachViewSeesItsFaceAndNoTextureDrawsNothing) {
  envSkyBox sky;
  sky.Create();
  ASSERT_NE(sky.GetSkyEffect()->GetEffect(), nullptr);
  // Without a texture in layer 0 nothing is drawn.
  EXPECT_EQ(CentreAfterDraw(sky, {1.f, 0.f, 0.f}, {0.f, 0.f, 1.f}), kBackground);

  sky.SetTexture(0, MakeSky());
  ASSERT_TRUE(sky.HasTexture());
  const struct {
    kmPnt3<float> dir, up;
    u32 face;
  } views[] = {
      {{1.f, 0.f, 0.f}, {0.f, 0.f, 1.f}, 0}, {{-1.f, 0.f, 0.f}, {0.f, 0.f, 1.f}, 1},
      {{0.f, 1.f, 0.f}, {0.f, 0.f, 1.f}, 2}, {{0.f, -1.f, 0.f}, {0.f, 0.f, 1.f}, 3},
      {{0.f, 0.f, 1.f}, {0.f, 1.f, 0.f}, 4}, {{0.f, 0.f, -1.f}, {0.f, 1.f, 0.f}, 5},
  };
  for (const auto& v : views) EXPECT_EQ(CentreAfterDraw(sky, v.dir, v.up), kFaceColors[v.face]) << v.face;
  // The cube follows the eye and writes no depth.
  DWORD zwrite = 1;
  m_engine->GetDevice()->GetRenderState(D3DRS_ZWRITEENABLE, &zwrite);
  EXPECT_EQ(zwrite, 0u);
}

// Side faces hold the sky's upper half in their top rows: a camera pitched
// down still sees the upper half at the top of the view when its view
// reaches above the horizon, and a camera pitched up sees the lower half at
// the bottom; the eye sits at the height of the cube's centre whatever its
// position.
TEST_F(SkyBoxDraw, SideFacesStandUpright) {
  constexpr u32 kUpper = 0xFF2040F0u, kLower = 0xFF808000u;
  const char* names[6] = {"up_rt.tga", "up_lf.tga", "up_bk.tga", "up_fr.tga", "up_up.tga", "up_dn.tga"};
  krStringArray faces;
  for (int i = 0; i < 6; ++i) {
    WriteSplitTga(names[i], 64, i == 5 ? kLower : kUpper, i == 4 ? kUpper : kLower);
    faces.emplace_back(names[i]);
  }
  envSkyBox sky;
  sky.Create();
  sky.SetTexture(0, m_engine->GetTextureCtrl()->LoadCubeTexture(faces, 0, false));
  ASSERT_TRUE(sky.HasTexture());
  const kmPnt3<float> eye(10000.f, 10000.f, 10000.f);
  IDirect3DDevice9* device = m_engine->GetDevice();
  // Field of view 1.0 rad: the view reaches 0.5 rad above and below its axis.
  for (const float heading : {0.f, 0.7853982f, 2.f, 3.5f, 5.f}) {
    for (const float pitch : {-0.2f, 0.2f}) {
      const kmPnt3<float> dir(std::cos(heading) * std::cos(pitch), std::sin(heading) * std::cos(pitch),
                              std::sin(pitch));
      kgCamera camera;
      camera.m_view.SetLookAt(eye, kmPnt3<float>(eye.x + dir.x, eye.y + dir.y, eye.z + dir.z), {0.f, 0.f, 1.f});
      camera.m_projection.SetPerspective(1.f, 800.f / 600.f, 100.f, 110000.f);
      m_engine->SetCamera(camera);
      device->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, kBackground, 1.f, 0);
      device->BeginScene();
      sky.Draw();
      device->EndScene();
      const int row = pitch < 0.f ? 2 : 597;
      // The faces are stored compressed: the nearer of the two colours.
      auto distance = [](u32 a, u32 b) {
        int d = 0;
        for (int k = 0; k < 24; k += 8)
          d += std::abs(static_cast<int>((a >> k) & 0xFF) - static_cast<int>((b >> k) & 0xFF));
        return d;
      };
      for (const int x : {5, 400, 795}) {
        const u32 seen = TestSupport::BackBufferRgb(device, x, row);
        const bool upper = distance(seen, kUpper) < distance(seen, kLower);
        EXPECT_EQ(upper, pitch < 0.f) << std::hex << seen << " heading " << heading << " pitch " << pitch << " x " << x;
      }
    }
  }
}

TEST_F(SkyBoxDraw, LayersAndWeights) {
  envSkyBox sky;
  sky.Create();
  EXPECT_FLOAT_EQ(sky.GetWeight(2), 1.f / 3.f);
  sky.ClearTextures();
  EXPECT_FLOAT_EQ(sky.GetWeight(0), 0.f);  // cleared, not back to a third
  sky.SetWeight(1, 0.25f);
  EXPECT_FLOAT_EQ(sky.GetEnvironmentEffect()->GetWeight(1), 0.25f);
  EXPECT_STREQ(sky.GetSkyEffect()->GetFileName().GetData(), "Skybox.fx");
}

// The terrain lights itself with the weather's light while a weather module
// runs, and with its own plain sun once the module has gone.
class WeatherLightOnTerrain : public kgEngineFixture {};

TEST_F(WeatherLightOnTerrain, TerrainTakesTheWeathersLight) {
  ASSERT_TRUE(Start());
  IDirect3DDevice9* device = m_engine->GetDevice();
  tcTerrainController terrain;
  envEnvironmentController environment;
  environment.m_vIgnite("");
  envWeatherModule* weather = environment.GetWeatherModule();
  ASSERT_NE(weather, nullptr);
  weather->GetWeatherAt(0)->m_light[0].ambient = {0.2f, 0.4f, 0.6f, 1.f};
  ASSERT_EQ(weather->GetCurrentWeather(), weather->GetWeatherAt(0));
  device->SetRenderState(D3DRS_AMBIENT, 0);
  terrain.ApplyWeatherLight();
  DWORD ambient = 0;
  device->GetRenderState(D3DRS_AMBIENT, &ambient);
  EXPECT_EQ(ambient & 0xFFFFFFu, 0x336699u);
  environment.m_vKill();
  device->SetRenderState(D3DRS_AMBIENT, 0);
  terrain.ApplyWeatherLight();
  device->GetRenderState(D3DRS_AMBIENT, &ambient);
  EXPECT_EQ(ambient, 0u);
  EXPECT_EQ(m_engine->GetStateCache()->GetActiveLightCount(), 1u);
}

}  // namespace
