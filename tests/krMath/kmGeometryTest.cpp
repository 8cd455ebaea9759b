/*
 * Checks constants, points, spheres, view volumes and intersection, angle and projection functions
 * against answers worked out by hand. Most tests walk a table in which each row holds the input
 * and the expected result, so a new edge case is one more row. The tests share nothing but a
 * tolerance and a point comparison, and can run in any order.
 */
#include <gtest/gtest.h>

#include <bit>
#include <cmath>

#include "Math/kmFrustum.h"
#include "Math/kmMath.h"
#include "Math/kmSphere.h"

namespace {

// Default allowance for rounding. Passing 0 to ExpectPnt demands exact coordinates, as the
// orthographic test does.
constexpr float kTol = 1e-5f;

void ExpectPnt(const kmPnt3<float>& p, float x, float y, float z, float tol = kTol) {
  EXPECT_NEAR(p.x, x, tol);
  EXPECT_NEAR(p.y, y, tol);
  EXPECT_NEAR(p.z, z, tol);
}

}  // namespace

TEST(kmMath, Constants) {
  // Compares the bits, so a constant that is off by one float step fails too.
  EXPECT_EQ(std::bit_cast<u32>(kmTWO_PI), 0x40C90FDBu);
  EXPECT_EQ(kmTWO_PI, 2.f * kmPI);
  EXPECT_EQ(kmFLOAT_MAX, std::numeric_limits<float>::max());
  EXPECT_EQ(kmNEG_FLOAT_MAX, -kmFLOAT_MAX);
}

TEST(kmPnt3, ScaleAndLength) {
  const kmPnt3<float> p(1, -2, 2);
  EXPECT_EQ(p * 2.f, kmPnt3<float>(2, -4, 4));
  EXPECT_FLOAT_EQ(p.Length(), 3.f);
}

TEST(kmPnt3, SumDifferenceAndProducts) {
  const kmPnt3<float> a(1, 2, 3), b(-4, 5, 0.5f);
  EXPECT_EQ(a + b, kmPnt3<float>(-3, 7, 3.5f));
  EXPECT_EQ(a - b, kmPnt3<float>(5, -3, 2.5f));
  EXPECT_FLOAT_EQ(kmDot(a, b), -4.f + 10.f + 1.5f);
  // Right-handed: x cross y is z, and the product is at right angles to both.
  EXPECT_EQ(kmCross(kmPnt3<float>(1, 0, 0), kmPnt3<float>(0, 1, 0)), kmPnt3<float>(0, 0, 1));
  const kmPnt3<float> c = kmCross(a, b);
  // The components are -14, -12.5 and 13. They are exact in binary, which allows a comparison
  // without tolerance.
  EXPECT_EQ(c, kmPnt3<float>(2 * 0.5f - 3 * 5, 3 * -4 - 1 * 0.5f, 1 * 5 - 2 * -4));
  EXPECT_FLOAT_EQ(kmDot(c, a), 0.f);
  EXPECT_FLOAT_EQ(kmDot(c, b), 0.f);
}

TEST(kmSphere, MergeCases) {
  const kmSphere unit({0, 0, 0}, 1);
  struct Case {
    const char* what;
    kmSphere self, other, expected;
  } cases[] = {
      {"into an empty sphere", kmSphere(), kmSphere({5, 0, 0}, 2), kmSphere({5, 0, 0}, 2)},
      {"other already inside", kmSphere({0, 0, 0}, 5), kmSphere({1, 1, 0}, 1), kmSphere({0, 0, 0}, 5)},
      {"self inside other", kmSphere({1, 0, 0}, 1), kmSphere({0, 0, 0}, 4), kmSphere({0, 0, 0}, 4)},
      {"same centre, other larger", unit, kmSphere({0, 0, 0}, 3), kmSphere({0, 0, 0}, 3)},
      {"apart", unit, kmSphere({4, 0, 0}, 1), kmSphere({2, 0, 0}, 3)},
      {"overlapping", kmSphere({0, 0, 0}, 2), kmSphere({0, 3, 0}, 2), kmSphere({0, 1.5f, 0}, 3.5f)},
  };
  // Merge gives the smallest sphere around both, and if one already holds the other the larger is
  // kept. Apart: the spheres span x from -1 to 5, so the centre is 2 and the radius 3.
  // Overlapping: y runs from -2 to 5, giving 1.5 and 3.5. With equal centres there is no direction
  // to move in, so that row must be settled by containment.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Merge changes the sphere it is called on, so it works on a copy of the table row.
    kmSphere s = c.self;
    s.Merge(c.other);
    ExpectPnt(s.m_center, c.expected.m_center.x, c.expected.m_center.y, c.expected.m_center.z);
    EXPECT_NEAR(s.m_radius, c.expected.m_radius, kTol);
  }
}

TEST(kmSphere, TransformAndContains) {
  const kmSphere s({1, 0, 0}, 2);
  kmMatrix4 m;
  m.SetScaling({1, 3, 1});
  // Replaces only the translation and keeps the scale set before it.
  m.SetTranslation({0, 0, 10});
  const kmSphere t = s.Transform(m);
  ExpectPnt(t.m_center, 1, 0, 10);
  // The axes stretch by 1, 3 and 1, so the radius becomes 2 * 3. A sphere cannot stretch along one
  // axis only, and a smaller radius would no longer enclose the result.
  EXPECT_NEAR(t.m_radius, 6.f, kTol);  // the largest axis stretch

  EXPECT_TRUE(s.Contains({3, 0, 0}));  // on the surface
  EXPECT_TRUE(s.Contains({1, 1, 1}));
  EXPECT_FALSE(s.Contains({3.01f, 0, 0}));
}

TEST(kmFrustum, PerspectiveVolume) {
  kmFrustum f;
  // The eye is at z 10 and looks down -Z, so the near plane lies at z 9 and the far plane at z
  // -90.
  f.m_eye = {0, 0, 10};
  f.m_direction = {0, 0, -1};
  f.m_near = 1;
  f.m_far = 100;
  const float h = std::sqrt(0.5f);
  f.m_sides[0] = {0, h, h};  // 90-degree volume, normals pointing out
  f.m_sides[1] = {0, -h, h};
  f.m_sides[2] = {h, 0, h};
  f.m_sides[3] = {-h, 0, h};
  struct Case {
    kmPnt3<float> c;
    float r;
    bool visible;
  } cases[] = {
      {{0, 0, 0}, 1, true},       {{0, 0, 9.5f}, 0.1f, false},  // before the near plane
      {{0, 0, 9.5f}, 0.5f, true},                               // touching the near plane
      {{0, 0, -95}, 5, true},                                   // touching the far plane
      {{0, 0, -95}, 4.9f, false}, {{20, 0, 0}, 1, false},       // beside the volume
      {{0, -20, 0}, 1, false},    {{-20, 0, 0}, 1, false},
      {{0, 20, 0}, 1, false},     {{12, 0, 0}, 2, true},  // straddles the side plane
  };
  // A sphere is hidden once its distance outside a plane exceeds its radius; touching is still
  // visible. At z 9.5 it is 0.5 short of the near plane, so radius 0.1 fails and 0.5 passes. At
  // (12,0,0) the offset from the eye is (12,0,-10), which is 2 * h or about 1.41 outside the side
  // plane, less than the radius of 2.
  for (const Case& c : cases) {
    EXPECT_EQ(f.IsSphereVisible(c.c, c.r), c.visible) << c.c.x << "," << c.c.y << "," << c.c.z << " r " << c.r;
  }
}

TEST(kmFrustum, OrthographicVolume) {
  kmFrustum f;
  f.m_eye = {0, 0, 0};
  f.m_direction = {0, 0, -1};
  f.m_near = 0;
  f.m_far = 50;
  f.m_sides[0] = {0, 1, 0};
  f.m_sides[1] = {0, -1, 0};
  f.m_sides[2] = {1, 0, 0};
  f.m_sides[3] = {-1, 0, 0};
  f.m_halfExtents[0] = 3;
  f.m_halfExtents[1] = 2;
  // Derives the side points from the eye, the sides and the half extents, so it has to follow
  // those assignments. The two points are opposite corners, each lying on two of the four side
  // planes.
  f.UpdateOrthoPoints();
  ExpectPnt(f.m_sidePoints[0], 3, 2, 0, 0);
  ExpectPnt(f.m_sidePoints[1], -3, -2, 0, 0);

  struct Case {
    kmPnt3<float> c;
    float r;
    bool visible;
  } cases[] = {
      {{0, 0, -5}, 0.5f, true},   {{4, 0, -5}, 0.5f, false},  {{4, 0, -5}, 1, true},  // touching
      {{0, -3, -5}, 0.5f, false}, {{-4, 0, -5}, 0.5f, false}, {{0, 3, -5}, 0.5f, false},
      {{0, 0, 5}, 0.5f, false},  // behind the eye
  };
  // The side plane is at x 3, so a sphere at x 4 is 1 outside: radius 0.5 is hidden, radius 1
  // touches and is visible.
  for (const Case& c : cases) {
    EXPECT_EQ(f.IsSphereVisible(c.c, c.r), c.visible) << c.c.x << "," << c.c.y << "," << c.c.z << " r " << c.r;
  }
}

TEST(kmMath, IntersectSegments2D) {
  using P = kmPnt2<float>;
  struct Case {
    P a0, a1, b0, b1;
    bool hit;
    P at;
  } cases[] = {
      {{0, 0}, {2, 2}, {0, 2}, {2, 0}, true, {1, 1}},
      {{0, 0}, {1, 0}, {1, 0}, {1, 1}, true, {1, 0}},  // shared end point
      {{1, 1}, {0, 0}, {1, 1}, {2, 0}, true, {1, 1}},  // shared start point
      {{0, 0}, {2, 0}, {1, 0}, {3, 0}, false, {}},     // parallel and overlapping
      {{0, 0}, {2, 0}, {0, 1}, {2, 1}, false, {}},     // parallel
      {{0, 0}, {1, 1}, {3, 0}, {2, 1}, false, {}},     // the lines cross beyond a1
      {{0, 0}, {4, 0}, {1, 1}, {1, 0.5f}, false, {}},  // beyond b1
  };
  // End points belong to their segments. Parallel segments count as no hit even when they overlap,
  // since there is no single crossing point to return.
  for (const Case& c : cases) {
    // Starts with a value no row expects, so a hit that fails to write the point is noticed.
    P out(-9, -9);
    EXPECT_EQ(kmIntersectSegments2D(&out, c.a0, c.a1, c.b0, c.b1), c.hit);
    if (c.hit) {
      EXPECT_NEAR(out.x, c.at.x, kTol);
      EXPECT_NEAR(out.y, c.at.y, kTol);
    }
  }
}

TEST(kmMath, IntersectRayTriangle) {
  const kmPnt3<float> p(0, 0, 0), q(1, 0, 0), r(0, 1, 0);  // normal +Z
  struct Case {
    // The origin comes first, then the direction.
    float ray[6];
    bool hit;
    kmPnt3<float> at;
  } cases[] = {
      {{0.2f, 0.2f, 1, 0, 0, -1}, true, {0.2f, 0.2f, 0}},
      {{0.2f, 0.2f, 5, 0, 0, -2}, true, {0.2f, 0.2f, 0}},  // direction not unit length
      {{0.5f, 0, 1, 0, 0, -1}, true, {0.5f, 0, 0}},        // on an edge
      {{0.2f, 0.2f, -1, 0, 0, 1}, false, {}},              // from the back side
      {{0.2f, 0.2f, -1, 0, 0, -1}, false, {}},             // hit behind the origin
      {{2, 2, 1, 0, 0, -1}, false, {}},                    // misses
      {{-1, 0.2f, 0, 1, 0, 0}, false, {}},                 // in the triangle's plane
  };
  // Only rays running against the normal can hit, so the one coming up from below misses. The
  // direction need not be unit length: from z 5 with -2 the plane is reached after 2.5 steps, at
  // the same point as with -1.
  for (const Case& c : cases) {
    kmPnt3<float> out(-9, -9, -9), n;
    EXPECT_EQ(kmIntersectRayTriangle(&out, p, q, r, c.ray, &n), c.hit) << c.ray[0] << "," << c.ray[2];
    if (c.hit) {
      ExpectPnt(out, c.at.x, c.at.y, c.at.z);
      ExpectPnt(n, 0, 0, 1);
    }
  }
  kmPnt3<float> out;
  const float ray[6] = {0.2f, 0.2f, 1, 0, 0, -1};
  EXPECT_TRUE(kmIntersectRayTriangle(&out, p, q, r, ray));  // no normal asked for
}

TEST(kmMath, AngleDifference) {
  struct Case {
    float a, b, expected;
  } cases[] = {
      {0, kmPI, -kmPI},      {kmPI, 0, -kmPI},      {0, -kmPI / 2, -kmPI / 2},      {1, 1, 0},
      {0, 7, 7 - kmTWO_PI},  {0, -7, kmTWO_PI - 7}, {0, 9.5f, 9.5f - 2 * kmTWO_PI}, {0, -kmTWO_PI, 0},
      {0.5f, 0.25f, -0.25f},
  };
  // The result is the turn from a to b, brought into the range from -pi up to but not including
  // pi. Half a turn is therefore -pi in both directions. For 9.5, one full turn off still leaves
  // about 3.22, above pi, so a second is taken off.
  for (const Case& c : cases) {
    EXPECT_NEAR(kmAngleDifference(c.a, c.b), c.expected, 1e-5f) << c.a << " -> " << c.b;
  }
  EXPECT_EQ(kmAngleDifference(0, kmPI), -kmPI);
}

TEST(kmMath, ProjectToScreen) {
  kmMatrix4 world, viewProjection;
  world.SetTranslationMatrix({1, 0, 0});
  kmPnt3<float> out;
  // Both matrices but the world translation are identity, so the point projects to x 1, y 0.
  // Screen x is (x + 1) / 2 and y is flipped, (1 - y) / 2, which gives 1 and 0.5; z is passed on
  // as it is.
  kmProjectToScreen(world, viewProjection, {0, 0, 0}, &out);
  ExpectPnt(out, 1, 0.5f, 0);

  viewProjection[15] = 2.f;  // w = 2 for every point
  kmProjectToScreen(kmMatrix4(), viewProjection, {1, 1, 1}, &out);
  // Halving gives (0.5, 0.5, 0.5), which maps to x 0.75 and y 0.25.
  ExpectPnt(out, 0.75f, 0.25f, 0.5f);

  viewProjection[15] = 0.f;  // w = 0: no division
  kmProjectToScreen(kmMatrix4(), viewProjection, {0.5f, 0.5f, 0.25f}, &out);
  ExpectPnt(out, 0.75f, 0.25f, 0.25f);
}
