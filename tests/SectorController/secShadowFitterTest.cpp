#include <gtest/gtest.h>

#include <cmath>

#include "Graph3D/Light/lgtLight.h"
#include "Math/kmMatrix4.h"
#include "Graph3D/Shadow/kgShadowMapCtrl.h"
#include "SectorController/secGraphModule.h"
#include "SectorController/secShadowFitter.h"
#include "TERRAINCONTROLLER/tcTerrainController.h"
#include "krGraph3D/kgEngineFixture.h"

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
    const kmPnt3<f32> sun = c.elevationDeg >= 90.f ? kmPnt3<f32>(0.f, 0.f, -1.f)
                                                   : kmPnt3<f32>(std::cos(e), 0.f, -std::sin(e));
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
