#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "BackBuffer.h"
#include "Core/krStringArray.h"
#include "EnvironmentController/envSkyBox.h"
#include "Graph3D/LowLevel/kgCamera.h"
#include "Graph3D/LowLevel/kgTextureCtrl.h"
#include "krGraph3D/kgEngineFixture.h"

namespace {

// An uncompressed 32-bit TGA of one colour (0xAARRGGBB), top-left origin.
void WriteSolidTga(const std::string& path, int size, u32 argb) {
  std::vector<u8> bytes(18, 0);
  bytes[2] = 2;
  bytes[12] = static_cast<u8>(size), bytes[13] = static_cast<u8>(size >> 8);
  bytes[14] = static_cast<u8>(size), bytes[15] = static_cast<u8>(size >> 8);
  bytes[16] = 32;
  bytes[17] = 0x28;
  for (int i = 0; i < size * size; ++i)
    for (int k = 0; k < 4; ++k) bytes.push_back(static_cast<u8>(argb >> (8 * k)));
  std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), bytes.size());
}

class SkyBoxDraw : public kgEngineFixture {
 protected:
  // Faces in the order of their names: rt, lf, bk, fr, up, dn, for the cube
  // faces +X, -X, +Y, -Y, +Z, -Z.
  static constexpr u32 kFaceColors[6] = {0xFFFF0000u, 0xFF00FF00u, 0xFF0000FFu,
                                         0xFFFFFF00u, 0xFF00FFFFu, 0xFFFF00FFu};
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
      {{1.f, 0.f, 0.f}, {0.f, 0.f, 1.f}, 0},  {{-1.f, 0.f, 0.f}, {0.f, 0.f, 1.f}, 1},
      {{0.f, 1.f, 0.f}, {0.f, 0.f, 1.f}, 2},  {{0.f, -1.f, 0.f}, {0.f, 0.f, 1.f}, 3},
      {{0.f, 0.f, 1.f}, {0.f, 1.f, 0.f}, 4},  {{0.f, 0.f, -1.f}, {0.f, 1.f, 0.f}, 5},
  };
  for (const auto& v : views) EXPECT_EQ(CentreAfterDraw(sky, v.dir, v.up), kFaceColors[v.face]) << v.face;
  // The cube follows the eye and writes no depth.
  DWORD zwrite = 1;
  m_engine->GetDevice()->GetRenderState(D3DRS_ZWRITEENABLE, &zwrite);
  EXPECT_EQ(zwrite, 0u);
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

}  // namespace
