/*
 * Checks a camera's matrices, directions, pick rays, screen projection and culling frustum against
 * values worked out by hand. MakeCamera fills in the description fields, and a test then changes
 * what it needs. m_view is compared after UpdateMatrices or Apply, while the ray, projection and
 * frustum tests call their methods straight after editing the fields. Pick rays are checked by a
 * round trip through ProjectToScreen. The last test goes through the engine of the fixture and
 * compares its matrices with the camera's.
 */
#include <cmath>

#include "D3DMath/plD3DX9Math.h"
#include "Graph3D/LowLevel/kgCamera.h"
#include "kgEngineFixture.h"

namespace {

constexpr f32 kPi = 3.14159265f;
constexpr f32 kTolerance = 1e-4f;

kmPnt3<float> P(f32 x, f32 y, f32 z) { return kmPnt3<float>(x, y, z); }

void ExpectNear(const kmPnt3<float>& got, const kmPnt3<float>& want, const char* what) {
  EXPECT_NEAR(got.x, want.x, kTolerance) << what;
  EXPECT_NEAR(got.y, want.y, kTolerance) << what;
  EXPECT_NEAR(got.z, want.z, kTolerance) << what;
}

void ExpectNear(const kmMatrix4& got, const kmMatrix4& want) {
  for (u32 i = 0; i < 16; ++i) EXPECT_NEAR(got[i], want[i], kTolerance) << "element " << i;
}

// A point in the camera's view space.
kmPnt3<float> InView(const kgCamera& camera, const kmPnt3<float>& p) {
  // D3DXVec3TransformCoord takes the point as a row vector with w = 1. The cast needs m_view.m to
  // be 16 consecutive floats in the layout of D3DXMATRIX.
  D3DXVECTOR3 in(p.x, p.y, p.z), out;
  D3DXVec3TransformCoord(&out, &in, reinterpret_cast<const D3DXMATRIX*>(camera.m_view.m));
  return P(out.x, out.y, out.z);
}

// On the Z axis at 10, looking at the origin with Y up; a 60 degree lens.
kgCamera MakeCamera(f32 aspect) {
  // The matrices are not updated here, so a test that reads m_view has to call UpdateMatrices or
  // Apply first.
  kgCamera camera;
  camera.m_position = P(0.f, 0.f, 10.f);
  camera.m_target = P(0.f, 0.f, 0.f);
  camera.m_up = P(0.f, 1.f, 0.f);
  camera.m_fov = kPi / 3.f;
  camera.m_aspect = aspect;
  camera.m_near = 1.f;
  camera.m_far = 100.f;
  return camera;
}

TEST(kgCameraTest, DescriptionDefaults) {
  const kgCamera camera;
  EXPECT_TRUE(camera.m_name.IsEmpty());
  EXPECT_EQ(camera.m_position, P(0.f, 0.f, 0.f));
  // The default up vector is zero, so a camera gives no usable look-at until its fields have been
  // filled in.
  EXPECT_EQ(camera.m_up, P(0.f, 0.f, 0.f));
  EXPECT_EQ(camera.m_roll, 0.f);
  ExpectNear(camera.m_view, kmMatrix4());
  EXPECT_FALSE(camera.m_bOrthographic);
  EXPECT_EQ(camera.m_orthoSize, 1.f);
}

TEST(kgCameraTest, ViewIsTheLookAtThenTheRoll) {
  kgCamera camera = MakeCamera(1.f);
  camera.UpdateMatrices();
  kmMatrix4 lookAt;
  lookAt.SetLookAt(camera.m_position, camera.m_target, camera.m_up);
  ExpectNear(camera.m_view, lookAt);
  // The eye is 10 away on +Z and view space looks down -Z, so a point in the target's plane gets z
  // = -10.
  ExpectNear(InView(camera, P(0.f, 1.f, 0.f)), P(0.f, 1.f, -10.f), "above the target, no roll");

  // Rolled a quarter turn, what was above the view axis is on its right.
  camera.m_roll = kPi / 2.f;
  // m_roll is in radians and reaches m_view at the next update. The quarter turn takes (0, 1) to
  // (1, 0) and leaves the depth alone.
  camera.UpdateMatrices();
  ExpectNear(InView(camera, P(0.f, 1.f, 0.f)), P(1.f, 0.f, -10.f), "above the target, rolled");
}

TEST(kgCameraTest, ViewAndRightDirections) {
  kgCamera camera = MakeCamera(1.f);
  camera.m_position = P(0.f, 0.f, 4.f);
  ExpectNear(camera.GetViewDirection(), P(0.f, 0.f, -1.f), "view");
  // up x view: to the left of the view (world -X here).
  ExpectNear(camera.GetRightVector(), P(-1.f, 0.f, 0.f), "right");
  // From (0, 0, 4) to (3, 0, 0) the offset is (3, 0, -4) with length 5, which normalizes to (0.6,
  // 0, -0.8).
  camera.m_target = P(3.f, 0.f, 0.f);
  ExpectNear(camera.GetViewDirection(), P(0.6f, 0.f, -0.8f), "view at an angle");
}

TEST(kgCameraTest, PickRaysMeetTheirScreenPoints) {
  kgCamera camera = MakeCamera(4.f / 3.f);
  // Left, top, width and height. The centre is 100 + 800 / 2 = 500 and 50 + 600 / 2 = 350, and 800
  // / 600 matches the camera's aspect.
  const f32 viewport[4] = {100.f, 50.f, 800.f, 600.f};
  kgRay ray;
  const f32 centre[2] = {500.f, 350.f};
  camera.GetPickRay(centre, viewport, ray);
  EXPECT_EQ(ray.m_origin, camera.m_position);
  ExpectNear(ray.m_direction, camera.GetViewDirection(), "through the centre");

  // A point along the ray projects back onto the screen point it was cast
  // through (screen y downwards).
  struct Case {
    f32 x, y;
  } cases[] = {{300.f, 500.f}, {900.f, 50.f}, {100.f, 650.f}, {650.f, 120.f}};
  for (const Case& c : cases) {
    const f32 screen[2] = {c.x, c.y};
    camera.GetPickRay(screen, viewport, ray);
    EXPECT_NEAR(ray.m_direction.Length(), 1.f, kTolerance);
    kmPnt3<float> onScreen;
    // The distance is arbitrary: each point in front of the eye on the same ray projects onto the
    // same screen point.
    const kmPnt3<float> along = ray.m_direction * 7.f;
    camera.ProjectToScreen(P(ray.m_origin.x + along.x, ray.m_origin.y + along.y, ray.m_origin.z + along.z), onScreen);
    // ProjectToScreen answers in fractions of the viewport, not in pixels. For (300, 500) that is
    // (300 - 100) / 800 = 0.25 and (500 - 50) / 600 = 0.75.
    EXPECT_NEAR(onScreen.x, (c.x - viewport[0]) / viewport[2], kTolerance) << c.x << "," << c.y;
    EXPECT_NEAR(onScreen.y, (c.y - viewport[1]) / viewport[3], kTolerance) << c.x << "," << c.y;
  }
}

TEST(kgCameraTest, OrthographicViewVolume) {
  kgCamera camera = MakeCamera(1.5f);
  camera.m_bOrthographic = true;
  camera.m_orthoSize = 10.f;
  struct Case {
    // The z of screen is not compared; depth has its own checks after the loop.
    kmPnt3<float> point, screen;
  } cases[] = {
      // 15 wide and 10 high: its corners are the screen's.
      {P(7.5f, 5.f, 0.f), P(1.f, 0.f, 0.f)},
      {P(-7.5f, -5.f, 0.f), P(0.f, 1.f, 0.f)},
      {P(0.f, 0.f, 0.f), P(0.5f, 0.5f, 0.f)},
  };
  for (const Case& c : cases) {
    kmPnt3<float> out;
    camera.ProjectToScreen(c.point, out);
    EXPECT_NEAR(out.x, c.screen.x, kTolerance);
    EXPECT_NEAR(out.y, c.screen.y, kTolerance);
  }
  // Depth 0 at the near plane, 1 at the far plane.
  kmPnt3<float> out;
  // With the eye at z = 10, near 1 lies at z = 9 and far 100 at z = -90.
  camera.ProjectToScreen(P(0.f, 0.f, 9.f), out);
  EXPECT_NEAR(out.z, 0.f, kTolerance);
  camera.ProjectToScreen(P(0.f, 0.f, -90.f), out);
  EXPECT_NEAR(out.z, 1.f, kTolerance);
}

// Sphere of radius 0.01 at the given angles (degrees, right and up of the
// view) and distance 10 from a camera at the origin looking down -Z.
bool SeesAt(const kmFrustum& frustum, f32 right, f32 up) {
  // Each tangent is scaled by the depth of 10, so the angles hold in the horizontal and the
  // vertical plane separately.
  const f32 r = right * kPi / 180.f, u = up * kPi / 180.f;
  const kmPnt3<float> p(10.f * std::tan(r), 10.f * std::tan(u), -10.f);
  return frustum.IsSphereVisible(p, 0.01f);
}

TEST(kgCameraTest, PerspectiveFrustum) {
  // The side limit is the half lens times the aspect, 30 * 2 = 60 degrees. Scaling the tangent
  // instead would give atan(2 * tan 30), about 49 degrees, and the 58 degree cases would fail.
  kgCamera camera = MakeCamera(2.f);  // culling: 30 degrees up and down, 60 left and right
  camera.m_position = P(0.f, 0.f, 0.f);
  camera.m_target = P(0.f, 0.f, -1.f);
  kmFrustum frustum;
  camera.BuildFrustum(frustum);
  EXPECT_EQ(frustum.m_eye, camera.m_position);
  ExpectNear(frustum.m_direction, P(0.f, 0.f, -1.f), "direction");
  EXPECT_EQ(frustum.m_near, 1.f);
  EXPECT_EQ(frustum.m_far, 100.f);
  for (const kmPnt3<float>& side : frustum.m_sides) EXPECT_NEAR(side.Length(), 1.f, kTolerance);
  // The cases lie 2 degrees to either side of each limit. At this depth that is about 0.4 units or
  // more from the plane, so the radius of 0.01 cannot change the answer.
  struct Case {
    f32 right, up;
    bool seen;
  } cases[] = {
      {0.f, 0.f, true},  {0.f, 28.f, true},  {0.f, 32.f, false}, {0.f, -28.f, true},  {0.f, -32.f, false},
      {58.f, 0.f, true}, {62.f, 0.f, false}, {-58.f, 0.f, true}, {-62.f, 0.f, false},
  };
  for (const Case& c : cases) EXPECT_EQ(SeesAt(frustum, c.right, c.up), c.seen) << c.right << "," << c.up;
  EXPECT_FALSE(frustum.IsSphereVisible(P(0.f, 0.f, 10.f), 0.01f));    // behind
  EXPECT_FALSE(frustum.IsSphereVisible(P(0.f, 0.f, -101.f), 0.01f));  // beyond far
}

TEST(kgCameraTest, OrthographicFrustumIsTwiceTheVisibleBox) {
  kgCamera camera = MakeCamera(1.5f);
  camera.m_bOrthographic = true;
  camera.m_orthoSize = 10.f;
  kmFrustum frustum;
  camera.BuildFrustum(frustum);
  // The visible box is 15 by 10, with halves of 7.5 and 5. Culling uses 10 * 1.5 = 15 and 10 as
  // half extents, so objects up to one half extent outside the picture still pass.
  EXPECT_EQ(frustum.m_halfExtents[0], 15.f);
  EXPECT_EQ(frustum.m_halfExtents[1], 10.f);
  struct Case {
    f32 x, y;
    bool seen;
  } cases[] = {{14.f, 0.f, true}, {16.f, 0.f, false}, {-14.f, 0.f, true}, {-16.f, 0.f, false},
               {0.f, 9.f, true},  {0.f, 11.f, false}, {0.f, -9.f, true},  {0.f, -11.f, false}};
  for (const Case& c : cases) {
    EXPECT_EQ(frustum.IsSphereVisible(P(c.x, c.y, 0.f), 0.01f), c.seen) << c.x << "," << c.y;
  }
}

// Apply hands the matrices to the engine, which recomputes its product.
using kgCameraEngineTest = kgEngineFixture;

TEST_F(kgCameraEngineTest, ApplyMakesTheEngineRecomputeItsProduct) {
  kmMatrix4 world;
  world.SetTranslationMatrix(P(1.f, 2.f, 3.f));
  m_engine->SetWorldMatrix(world, false);
  // Reading the product before Apply gives a value to compare with, so a product kept from here
  // would be noticed in the last check.
  const kmMatrix4 before = m_engine->GetWorldViewProjMatrix();

  kgCamera camera = MakeCamera(4.f / 3.f);
  camera.Apply();
  ExpectNear(m_engine->GetViewMatrix(), camera.m_view);
  ExpectNear(m_engine->GetProjectionMatrix(), camera.m_projection);
  // PreMultiply puts its argument on the left, so the product is built from its right end:
  // projection, then view * projection, then world * view * projection.
  kmMatrix4 want = camera.m_projection;
  want.PreMultiply(camera.m_view);
  want.PreMultiply(world);
  const kmMatrix4 after = m_engine->GetWorldViewProjMatrix();
  ExpectNear(after, want);
  // The world matrix and this view only translate, so element 0 comes from the projection and must
  // change when the lens is applied.
  EXPECT_NE(after[0], before[0]);
}

}  // namespace
