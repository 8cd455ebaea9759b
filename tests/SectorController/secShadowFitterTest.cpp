#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "Graph3D/Light/lgtLight.h"
#include "Graph3D/LowLevel/kgCamera.h"
#include "Graph3D/LowLevel/kgTextureDx.h"
#include "Graph3D/Shadow/kgShadowMap.h"
#include "Graph3D/Shadow/kgShadowMapCtrl.h"
#include "Math/kmMatrix4.h"
#include "SceneGraph/sgDrawContext.h"
#include "SceneGraph/sgTypes.h"
#include "SectorController/secGraphModule.h"
#include "SectorController/secShadowFitter.h"
#include "TERRAINCONTROLLER/tcTerrainController.h"
#include "krGraph3D/kgEngineFixture.h"
#include "krSceneGraph/sgTestNodes.h"

namespace {

// Flat ground at height h over a 10000 x 10000 map.
class FlatGround : public secShadowGround {
 public:
  explicit FlatGround(f32 h) : m_h(h) {}
  bool QueryHeight(f32, f32, f32* height) const override {
    *height = m_h;
    return true;
  }
  f32 GetExtentX() const override { return 10000.f; }
  f32 GetExtentY() const override { return 10000.f; }

 private:
  f32 m_h;
};

constexpr f32 kDeg = 0.017453292f;

TEST(secShadowFitter, ShadowDirectionStandsTwentyDegreesAboveTheClampedSun) {
  const struct {
    f32 elevationDeg, shadowDeg;
  } cases[] = {{30.f, 50.f}, {70.f, 90.f}, {80.f, 100.f}, {85.f, 100.f}, {90.f, 100.f}};
  for (const auto& c : cases) {
    const f32 e = c.elevationDeg * kDeg;
    // Straight overhead is given exactly: no horizontal part at all.
    const kmPnt3<f32> sun =
        c.elevationDeg >= 90.f ? kmPnt3<f32>(0.f, 0.f, -1.f) : kmPnt3<f32>(std::cos(e), 0.f, -std::sin(e));
    const kmPnt3<f32> d = secShadowFitter::ShadowDirection(sun);
    const f32 s = c.shadowDeg * kDeg;
    const f32 expectedX = c.elevationDeg >= 90.f ? 0.f : std::cos(s);
    EXPECT_NEAR(d.x, expectedX, 1e-4f) << c.elevationDeg;
    EXPECT_NEAR(d.y, 0.f, 1e-6f);
    EXPECT_NEAR(d.z, -std::sin(s), 1e-4f) << c.elevationDeg;
  }
}

TEST(secShadowFitter, RaysStopUnderTheGroundOrOutsideTheAreaAndAlwaysEnd) {
  FlatGround ground(100.f);
  secShadowFitter fitter(&ground);
  kmPnt3<f32> p;
  // Straight down from 2000: the first step point below 100.
  ASSERT_TRUE(fitter.RayToGround({500.f, 500.f, 2000.f}, {500.f, 500.f, 0.f}, &p));
  EXPECT_FLOAT_EQ(p.z, 0.f);
  // Level and above the ground: the first point past the extent + 20000.
  ASSERT_TRUE(fitter.RayToGround({500.f, 500.f, 2000.f}, {600.f, 500.f, 2000.f}, &p));
  EXPECT_FLOAT_EQ(p.x, 30000.f);
  // Climbing straight up (or no direction at all) never meets either: the
  // walk still ends.
  EXPECT_TRUE(fitter.RayToGround({500.f, 500.f, 2000.f}, {500.f, 500.f, 3000.f}, &p));
  EXPECT_GT(p.z, 2000.f);
  EXPECT_TRUE(fitter.RayToGround({500.f, 500.f, 2000.f}, {500.f, 500.f, 2000.f}, &p));
}

TEST(secShadowFitter, FitLightCoversTheViewInBothModes) {
  FlatGround ground(0.f);
  secShadowFitter fitter(&ground);
  kmMatrix4 view, projection;
  view.SetLookAt(kmPnt3<float>(5000.f, 0.f, 3000.f), kmPnt3<float>(5000.f, 3000.f, 0.f), kmPnt3<float>(0.f, 0.f, 1.f));
  projection.SetPerspective(1.f, 1.f, 10.f, 100000.f);
  const kmPnt3<f32> down(0.f, 0.f, -1.f);
  lgtLight light;
  fitter.FitLight(light, view, projection, down, 1);
  // High view: every far corner lies on the ground (or at the area's edge)
  // and the light looks down at their centre.
  for (u32 i = 4; i < 8; ++i) EXPECT_LE(fitter.GetCorner(i).z, 0.f) << i;
  EXPECT_NEAR(light.GetTargetPosition().z, 0.f, 500.f);
  EXPECT_GE(light.GetRange(), 2500.f);
  EXPECT_GT(light.GetPosition().z, light.GetTargetPosition().z);
  EXPECT_GT(light.GetOuterCone(), 0.f);
  // Low view: far corners 10000 from the near ones, range 150000.
  fitter.FitLight(light, view, projection, down, 0);
  for (u32 i = 0; i < 4; ++i) {
    const kmPnt3<f32>& n = fitter.GetCorner(i);
    const kmPnt3<f32>& f = fitter.GetCorner(i + 4);
    EXPECT_NEAR(std::sqrt((f.x - n.x) * (f.x - n.x) + (f.y - n.y) * (f.y - n.y) + (f.z - n.z) * (f.z - n.z)), 10000.f,
                1.f);
  }
  EXPECT_FLOAT_EQ(light.GetRange(), 150000.f);
  EXPECT_FLOAT_EQ(light.GetRoll(), 0.f);
}

}  // namespace

namespace {

class ShadowPass : public kgEngineFixture {};

TEST_F(ShadowPass, ASizeOfZeroSwitchesTheShadowPathOff) {
  ASSERT_TRUE(Start());
  secGraphModule graph(nullptr);
  kgShadowMapCtrl shadows;
  ASSERT_TRUE(shadows.HasShadowPath());
  graph.RunShadowPass(&shadows, 0.f);
  EXPECT_FALSE(shadows.HasShadowPath());
  EXPECT_EQ(graph.GetShadowLight(), nullptr);  // nothing was fitted
  graph.RunShadowPass(&shadows, 1024.f);       // the path stays off
  EXPECT_EQ(graph.GetShadowLight(), nullptr);
  // With a path and a size, the light is placed (over the sun straight up
  // when no weather gives one).
  kgShadowMapCtrl fresh;
  tcTerrainController terrain;
  terrain.m_vIgnite("");
  graph.RunShadowPass(&fresh, 1024.f);
  ASSERT_NE(graph.GetShadowLight(), nullptr);
  EXPECT_TRUE(fresh.HasShadowPath());
  EXPECT_GE(graph.GetShadowLight()->GetRange(), 2500.f);
  terrain.m_vKill();
}

}  // namespace

namespace {

// A shadow caster that notes, for each draw, the phase and the colour
// target the device drew into.
class TargetRecorder : public sgGraphic {
 public:
  struct Record {
    u32 phase;
    IDirect3DSurface9* target;
  };
  explicit TargetRecorder(std::vector<Record>* draws) : m_pDraws(draws) {}
  i32 GetTypeId() const override { return sgTYPE_MESH; }
  bool IsKindOf(i32 typeId) const override { return typeId == sgTYPE_MESH || sgGraphic::IsKindOf(typeId); }
  bool IsDrawable() const override { return true; }
  void Draw(sgDrawContext& context) override {
    sgGraphic::Draw(context);
    IDirect3DSurface9* target = nullptr;
    g_pEngine->GetDevice()->GetRenderTarget(0, &target);
    if (target) target->Release();
    m_pDraws->push_back({context.m_phase, target});
  }

 private:
  std::vector<Record>* m_pDraws;
};

// The pass draws the scene's casters into the pooled map from the fitted
// light, and gives the receivers the map and the light's camera; a size of
// 0 leaves the plug-in as it was.
TEST_F(ShadowPass, CastersAreDrawnIntoTheMapThatThePluginHands) {
  ASSERT_TRUE(Start());
  tcTerrainController terrain;
  terrain.m_vIgnite("");
  secGraphModule graph(nullptr);
  graph.m_vIgnite("");
  auto plugin = std::make_shared<sgShadowMapSource>();
  graph.GetDrawContext().SetSource(plugin);
  std::vector<TargetRecorder::Record> draws;
  auto* caster = sgTest::Make<TargetRecorder>(graph.GetSceneRoot(), "caster", &draws);
  sgTest::SetBounds(caster, 1e6f);
  const kmFrustum volume = sgTest::ViewVolume();
  graph.SetCullingVolume(&volume);

  kgShadowMapCtrl untouched;
  graph.RunShadowPass(&untouched, 0.f);
  EXPECT_FALSE(plugin->IsValid());
  EXPECT_EQ(plugin->m_shadowTexture, nullptr);
  EXPECT_TRUE(draws.empty());

  // The main camera looks down on the ground (a new terrain stands at
  // 4096) from 3000 above it.
  kgCamera eye;
  eye.m_position = kmPnt3<float>(1000.f, -2000.f, 7096.f);
  eye.m_target = kmPnt3<float>(1000.f, 1000.f, 4096.f);
  eye.m_up = kmPnt3<float>(0.f, 0.f, 1.f);
  eye.m_fov = 1.f;
  eye.m_aspect = 1.f;
  eye.m_near = 10.f;
  eye.m_far = 50000.f;
  eye.UpdateMatrices();
  g_pEngine->SetCamera(eye);
  kgShadowMapCtrl& shadows = *m_engine->GetShadowMapCtrl();
  ASSERT_TRUE(shadows.HasShadowPath());
  graph.RunShadowPass(&shadows, 256.f);
  ASSERT_EQ(shadows.GetPoolSize(), 1u);
  std::shared_ptr<kgShadowMap> map = shadows.GetShadowMap(256, 256);  // free again: the same map
  EXPECT_EQ(shadows.GetPoolSize(), 1u);
  shadows.ReleaseAllShadowMaps();
  ASSERT_EQ(draws.size(), 1u);
  EXPECT_EQ(draws[0].phase, static_cast<u32>(sgPHASE_SHADOW_MAP));
  EXPECT_EQ(draws[0].target, map->GetSurface());
  // The back buffer is the target again afterwards.
  IDirect3DSurface9* target = nullptr;
  g_pEngine->GetDevice()->GetRenderTarget(0, &target);
  ASSERT_NE(target, nullptr);
  target->Release();
  EXPECT_NE(target, map->GetSurface());

  const std::shared_ptr<lgtLight>& light = graph.GetShadowLight();
  ASSERT_NE(light, nullptr);
  EXPECT_TRUE(plugin->IsValid());
  ASSERT_NE(plugin->m_shadowTexture, nullptr);
  EXPECT_EQ(plugin->m_shadowTexture, light->GetShadowTexture());
  EXPECT_EQ(plugin->m_shadowTexture->GetTexture(), map->GetTexture());
  EXPECT_FLOAT_EQ(plugin->m_density, 0.5f);
  EXPECT_FLOAT_EQ(light->GetShadowDensity(), 0.5f);
  EXPECT_FLOAT_EQ(light->GetSecondRange(), 100.f);
  const kmPnt3<float>& p = light->GetPosition();
  EXPECT_FLOAT_EQ(plugin->m_lightPosition.x, p.x);
  EXPECT_FLOAT_EQ(plugin->m_lightPosition.z, p.z);
  // The light's view and projection carry its target to the middle of the
  // map and its position to the map's near side; the light's orthographic
  // volume is its cone value high.
  const kmPnt3<float>& t = light->GetTargetPosition();
  const auto project = [&](const kmPnt3<float>& q) {
    const kmMatrix4& v = plugin->m_lightView;
    const kmMatrix4& pr = plugin->m_lightProjection;
    f32 e[4], c[4];
    for (int j = 0; j < 4; ++j) e[j] = q.x * v.m[j] + q.y * v.m[4 + j] + q.z * v.m[8 + j] + v.m[12 + j];
    for (int j = 0; j < 4; ++j) c[j] = e[0] * pr.m[j] + e[1] * pr.m[4 + j] + e[2] * pr.m[8 + j] + e[3] * pr.m[12 + j];
    return kmPnt3<float>(c[0] / c[3], c[1] / c[3], c[2] / c[3]);
  };
  const kmPnt3<float> centre = project(t);
  EXPECT_NEAR(centre.x, 0.f, 1e-3f);
  EXPECT_NEAR(centre.y, 0.f, 1e-3f);
  EXPECT_GT(centre.z, 0.f);
  EXPECT_LT(centre.z, 1.f);
  EXPECT_NEAR(plugin->m_lightProjection.m[5], 2.f / light->GetOuterCone(), 1e-6f);
  // The engine keeps the light's camera until the main camera is set again.
  EXPECT_FLOAT_EQ(g_pEngine->GetViewMatrix().m[12], plugin->m_lightView.m[12]);
  // A lost device resets: nothing still holds the map, and the next pass
  // draws a new one.
  map.reset();
  plD3D9::LoseDevices();
  m_engine->CheckDevice();
  plD3D9::RegainDevices();
  EXPECT_TRUE(m_engine->CheckDevice());
  EXPECT_FALSE(plugin->IsValid());
  EXPECT_EQ(light->GetShadowTexture(), nullptr);
  graph.RunShadowPass(&shadows, 256.f);
  ASSERT_NE(plugin->m_shadowTexture, nullptr);
  EXPECT_NE(plugin->m_shadowTexture->GetTexture(), nullptr);
  EXPECT_TRUE(plugin->IsValid());
  graph.m_vKill();
  terrain.m_vKill();
}

}  // namespace
