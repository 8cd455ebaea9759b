// The sample scene of the staged data, built from its scene file and drawn
// through its own orthographic camera into a small target: the house and
// the tower cover the pixels their geometry projects to, the tower shows the
// level its distance chooses, and the sun lights the front wall.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>

#include "Core/krMem.h"
#include "Graph3D/Disp/dispDev.h"
#include "Graph3D/LowLevel/kgTextureCtrl.h"
#include "Graph3D/Shader/shdDrawContextView.h"
#include "Math/kmFrustum.h"
#include "SceneGraph/sgActionCtrl.h"
#include "SceneGraph/sgDrawContext.h"
#include "SceneGraph/sgGraphEngine.h"
#include "SceneObject/sgCamera.h"
#include "SceneObject/sgGraphBuilder.h"
#include "SceneObject/sgLight.h"
#include "SceneObject/sgMesh.h"
#include "SceneObject/sgSwitch.h"
#include "TestSupport.h"
#include "krGraph3D/kgEngineFixture.h"

namespace {

constexpr UINT kSize = 64;
constexpr DWORD kClear = 0xFFFF00FFu;
// What the generator made: the camera looks along +z from z = -20, so world
// x runs right to left on the screen; its view is 16 units square around
// (0, 2); the house spans x -2..2 up to y 3.5, the tower x 4.5..5.5 at
// x = 5 with levels 6, 4 and 2 units high.
constexpr f32 kViewSize = 16.f, kViewCentreY = 2.f;
constexpr f32 kLevelHeights[3] = {6.f, 4.f, 2.f};

class SampleScene : public kgEngineFixture {
 protected:
  void SetUp() override {
    kgEngineFixture::SetUp();
    ASSERT_TRUE(Start());
    m_engine->GetTextureCtrl()->SetCacheFolder(krString(""));
    sgGraphBuilder builder;
    ASSERT_TRUE(builder.Build(krString(WENDREL_SAMPLE_DATA "/Mesh/village.sg"), m_graph->GetRoot(), m_graph, nullptr));
    m_target = NewRenderTarget(kSize, kSize);
    ASSERT_NE(m_target, nullptr);
  }
  void TearDown() override {
    if (m_target) m_target->Release();
    KR_DELETE(m_graph);
    kgEngineFixture::TearDown();
  }

  sgNode* Find(const char* name) { return m_graph->FindNode(krString(name), nullptr); }

  // One frame as the program draws it: levels chosen from the eye with the
  // distance scale, culled by the camera's view, lights assigned.
  void Draw(f32 lodScale, bool lights) {
    auto* eye = static_cast<sgCamera*>(Find("Eye"));
    m_graph->Update(nullptr);
    eye->Apply();
    kmPnt3<float> at;
    eye->GetWorldPosition(&at);
    m_graph->SelectLod(at, lodScale, nullptr);
    m_graph->Update(nullptr);
    kmFrustum view;
    eye->GetCamera().BuildFrustum(view);
    m_graph->Cull(view, nullptr);
    m_graph->UpdateBounds(nullptr);
    if (lights) {
      m_graph->AssignLights(nullptr);
    } else {
      m_graph->ClearLights(nullptr);
    }
    ASSERT_EQ(Device()->SetRenderTarget(0, m_target), D3D_OK);
    const D3DVIEWPORT9 viewport{0, 0, kSize, kSize, 0.f, 1.f};
    Device()->SetViewport(&viewport);
    ASSERT_EQ(Device()->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, kClear, 1.f, 0), D3D_OK);
    dispDev& cache = *m_engine->GetStateCache();
    cache.BeginScene();
    sgDrawContext context;
    context.m_eye = at;
    m_graph->RenderDefault(context, nullptr);
    cache.EndScene();
  }

  // The pixel showing the world point (x, y) of the plane facing the camera.
  DWORD Pixel(f32 x, f32 y) {
    const f32 nx = -2.f * x / kViewSize, ny = 2.f * (y - kViewCentreY) / kViewSize;
    const u32 sx = u32((nx + 1.f) * 0.5f * kSize), sy = u32((1.f - ny) * 0.5f * kSize);
    D3DLOCKED_RECT pixels{};
    EXPECT_EQ(m_target->LockRect(&pixels, nullptr, D3DLOCK_READONLY), D3D_OK);
    const DWORD value =
        reinterpret_cast<const u32*>(static_cast<const u8*>(pixels.pBits) + size_t(sy) * pixels.Pitch)[sx];
    m_target->UnlockRect();
    return value;
  }
  bool Covered(f32 x, f32 y) { return (Pixel(x, y) & 0xFFFFFF) != (kClear & 0xFFFFFF); }

  sgActionCtrl m_actions{45};
  sgGraphEngine* m_graph = KR_NEW(krMEMCAT_GRAPH, sgGraphEngine, &m_actions);
  IDirect3DSurface9* m_target = nullptr;
};

TEST_F(SampleScene, BuildsEveryKindAndLinksTargetsAndLevels) {
  auto* eye = static_cast<sgCamera*>(Find("Eye"));
  ASSERT_NE(eye, nullptr);
  EXPECT_EQ(eye->GetTarget(), Find("Aim"));
  auto* sun = static_cast<sgLight*>(Find("Sun"));
  ASSERT_NE(sun, nullptr);
  EXPECT_EQ(sun->GetTargetNode(), Find("Aim"));
  ASSERT_NE(Find("Marker"), nullptr);
  EXPECT_EQ(Find("Marker")->GetTypeId(), sgTYPE_DUMMY);
  auto* tower = static_cast<sgLod*>(Find("Tower"));
  ASSERT_NE(tower, nullptr);
  ASSERT_EQ(tower->GetOptionCount(), 3);
  EXPECT_STREQ(tower->GetLevelName(0).GetText(), "tower_hi");
  EXPECT_EQ(Find("house")->GetTypeId(), sgTYPE_MESH);
}

TEST_F(SampleScene, DrawsTheHouseAndTheTowerLevelTheDistanceChooses) {
  // The tower stands about 20.7 units from the eye; the limits are 25, 60
  // and 1000: scale 1 gives the first level, 2 the second, 10 the last.
  const f32 scales[3] = {1.f, 2.f, 10.f};
  for (int level = 0; level < 3; ++level) {
    Draw(scales[level], true);
    EXPECT_EQ(static_cast<sgLod*>(Find("Tower"))->GetActiveIndex(), level);
    for (f32 y : {0.5f, 1.5f, 2.5f, 3.5f, 4.5f, 5.5f, 6.5f})
      EXPECT_EQ(Covered(5.f, y), y < kLevelHeights[level]) << "level " << level << " at height " << y;
    EXPECT_TRUE(Covered(0.f, 1.f));    // the house's wall
    EXPECT_TRUE(Covered(0.f, 3.f));    // its roof
    EXPECT_FALSE(Covered(0.f, 4.5f));  // above the ridge
    EXPECT_FALSE(Covered(3.2f, 1.f));  // between house and tower
    EXPECT_FALSE(Covered(-5.f, 1.f));  // the dummy draws nothing
  }
}

// The builder installs the scene objects' callbacks in the engine's actions
// and the shaders' view of the draw context: meshes collect the scene's
// lights, and shaders see the phase being drawn.
TEST_F(SampleScene, MeshesTakeTheScenesLightsAndShadersSeeTheDrawContext) {
  Draw(1.f, true);
  auto* house = static_cast<sgMesh*>(Find("house"));
  ASSERT_EQ(house->GetLightCount(), 1u);
  EXPECT_EQ(house->GetLightSet()->GetEntries()[0].second, Find("Sun"));
  sgDrawContext context;
  context.m_phase = sgPHASE_ALPHA;
  context.SetSourceCount(1);
  auto source = std::make_shared<sgShadowMapSource>();
  source->SetCastShadow(false);
  context.SetSource(source);
  const shdDrawContextView view = shdReadDrawContext(&context);
  EXPECT_EQ(view.phase, sgPHASE_ALPHA);
  EXPECT_TRUE(view.hasShadowSource);
  EXPECT_FALSE(view.castShadow);
}

}  // namespace

namespace {

// The front wall, lit by the sun alone (no ambient): each channel is the
// stone texel times the material's diffuse grey, the sun's colour and the
// cosine between the wall's normal and the sun's direction, four times over
// (the material's modulation). The texture is filtered, so the answer lies
// between what its darkest and brightest texels give.
TEST_F(SampleScene, TheSunLightsTheFrontWall) {
  Draw(1.f, false);
  EXPECT_EQ(Pixel(0.f, 1.f) & 0xFFFFFF, 0u);  // no light, no ambient: black
  Draw(1.f, true);
  const DWORD lit = Pixel(0.f, 1.f);
  const std::string tga = TestSupport::ReadFile(WENDREL_SAMPLE_DATA "/Mesh/Textures/stone.tga");
  ASSERT_GE(tga.size(), 18u + 16u);
  const u32 texels = (u32(u8(tga[12])) | u32(u8(tga[13])) << 8) * (u32(u8(tga[14])) | u32(u8(tga[15])) << 8);
  // The sun at (0, 10, -20) aims at (0, 2, 0); the wall faces -z.
  const f64 cosine = 20.0 / std::sqrt(8.0 * 8.0 + 20.0 * 20.0);
  const f64 sun[3] = {1.0, 0.9, 0.7};
  constexpr f64 kMaterialDiffuse = 64.0 / 255.0;
  for (int c = 0; c < 3; ++c) {
    f64 lo = 255.0, hi = 0.0;
    for (u32 t = 0; t < texels; ++t) {
      const f64 texel = u8(tga[18 + 4 * t + (2 - c)]);  // stored blue, green, red, alpha
      lo = std::min(lo, texel);
      hi = std::max(hi, texel);
    }
    const f64 light = kMaterialDiffuse * sun[c] * cosine;
    const int value = int((lit >> (16 - 8 * c)) & 0xFF);
    EXPECT_GE(value, int(4.0 * lo * light) - 2) << "channel " << c;
    EXPECT_LE(value, int(4.0 * hi * light) + 2) << "channel " << c;
  }
}

}  // namespace
