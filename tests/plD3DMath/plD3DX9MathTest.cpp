/*
 * Checks the D3DX vector, matrix and quaternion functions against results worked out by hand or
 * built another way from simpler functions. The functions return their out pointer, which lets a
 * call sit directly inside ExpectVec or ExpectMatrixNear. Points are row vectors multiplied from
 * the left, so translation sits in the fourth row and the first matrix of a product acts first.
 * Each test builds its own values and none depends on another.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "D3DMath/plD3DX9Math.h"

namespace {

constexpr float kPi = 3.14159265f;
constexpr float kTol = 1e-5f;

void ExpectVec(const D3DXVECTOR3& v, float x, float y, float z, float tol = kTol) {
  EXPECT_NEAR(v.x, x, tol);
  EXPECT_NEAR(v.y, y, tol);
  EXPECT_NEAR(v.z, z, tol);
}

void ExpectMatrixNear(const D3DXMATRIX& a, const D3DXMATRIX& b, float tol = kTol) {
  for (int i = 0; i < 4; ++i) {
    for (int j = 0; j < 4; ++j) EXPECT_NEAR(a.m[i][j], b.m[i][j], tol) << "element " << i << "," << j;
  }
}

D3DXMATRIX Identity() {
  D3DXMATRIX m;
  return *D3DXMatrixIdentity(&m);
}

// Treats v as a point with w = 1 and divides the result by its w, which is what lets the
// projection tests read clip-space corners directly.
D3DXVECTOR3 Coord(const D3DXVECTOR3& v, const D3DXMATRIX& m) {
  D3DXVECTOR3 r;
  return *D3DXVec3TransformCoord(&r, &v, &m);
}

}  // namespace

TEST(plD3DX9Vector, BasicOperations) {
  D3DXVECTOR3 a(1, 0, 0), b(0, 1, 0), r;
  ExpectVec(*D3DXVec3Cross(&r, &a, &b), 0, 0, 1);
  D3DXVec3Cross(&a, &a, &b);  // out aliases an input
  ExpectVec(a, 0, 0, 1);

  D3DXVECTOR3 v(3, 4, 0);
  EXPECT_FLOAT_EQ(D3DXVec3Length(&v), 5.f);
  ExpectVec(*D3DXVec3Normalize(&r, &v), 0.6f, 0.8f, 0.f);
  D3DXVECTOR3 zero;
  // The tolerance of 0 demands exact zeros; a NaN from dividing by a zero length would fail too.
  ExpectVec(*D3DXVec3Normalize(&r, &zero), 0, 0, 0, 0);
  EXPECT_FLOAT_EQ(D3DXVec3Dot(&v, &v), 25.f);
}

TEST(plD3DX9Vector, TransformsUseRowVectors) {
  D3DXMATRIX m;
  D3DXMatrixTranslation(&m, 1, 2, 3);
  m._14 = 0.f;
  m._44 = 2.f;  // a w of 2 for the point (0, 0, 0)
  D3DXVECTOR3 p(0, 0, 0), r;
  // The point becomes (1, 2, 3, 2) before the divide and (0.5, 1, 1.5) after it. D3DXVec3Transform
  // below must keep the undivided values.
  ExpectVec(*D3DXVec3TransformCoord(&r, &p, &m), 0.5f, 1.f, 1.5f);
  D3DXVECTOR4 r4;
  D3DXVec3Transform(&r4, &p, &m);
  EXPECT_FLOAT_EQ(r4.w, 2.f);
  EXPECT_FLOAT_EQ(r4.x, 1.f);

  D3DXVECTOR3 n(1, 0, 0);
  ExpectVec(*D3DXVec3TransformNormal(&r, &n, &m), 1, 0, 0);  // translation ignored
}

TEST(plD3DX9Matrix, MultiplyAppliesFirstOperandFirst) {
  D3DXMATRIX t, rz, m;
  D3DXMatrixTranslation(&t, 1, 2, 3);
  D3DXMatrixRotationZ(&rz, kPi / 2);
  D3DXMatrixMultiply(&m, &t, &rz);
  // Translation first takes (1, 0, 0) to (2, 2, 3), and the quarter turn then maps x, y to -y, x,
  // giving (-2, 2, 3). The opposite order would give (1, 3, 3).
  ExpectVec(Coord(D3DXVECTOR3(1, 0, 0), m), -2, 2, 3);
  D3DXMatrixMultiply(&t, &t, &rz);  // out aliases an input
  // Zero tolerance: writing over an input must not change a single element.
  ExpectMatrixNear(t, m, 0);
}

TEST(plD3DX9Matrix, AxisRotationsMoveTheBasis) {
  struct Case {
    int which;  // 0 X, 1 Y, 2 Z
    D3DXVECTOR3 in, out;
  } cases[] = {
      {0, {0, 1, 0}, {0, 0, 1}}, {0, {0, 0, 1}, {0, -1, 0}}, {1, {1, 0, 0}, {0, 0, -1}},
      {1, {0, 0, 1}, {1, 0, 0}}, {2, {1, 0, 0}, {0, 1, 0}},  {2, {0, 1, 0}, {-1, 0, 0}},
  };
  const D3DXVECTOR3 axes[3] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
  for (const Case& c : cases) {
    D3DXMATRIX m, a;
    if (c.which == 0) D3DXMatrixRotationX(&m, kPi / 2);
    if (c.which == 1) D3DXMatrixRotationY(&m, kPi / 2);
    if (c.which == 2) D3DXMatrixRotationZ(&m, kPi / 2);
    ExpectVec(Coord(c.in, m), c.out.x, c.out.y, c.out.z);
    // The arbitrary-axis rotation agrees, also with an axis that is not unit length.
    D3DXVECTOR3 axis = axes[c.which];
    // An axis of length 3 must be normalised inside D3DXMatrixRotationAxis, or the result would
    // not match the unit-axis matrix.
    D3DXVec3Scale(&axis, &axis, 3.f);
    ExpectMatrixNear(*D3DXMatrixRotationAxis(&a, &axis, kPi / 2), m);
  }
}

TEST(plD3DX9Matrix, YawPitchRollIsRollThenPitchThenYaw) {
  D3DXMATRIX rz, rx, ry, expected, m;
  D3DXMatrixRotationZ(&rz, 0.3f);
  D3DXMatrixRotationX(&rx, -0.7f);
  D3DXMatrixRotationY(&ry, 1.1f);
  // Row vectors meet the leftmost matrix first, so roll about Z comes first, then pitch about X,
  // then yaw about Y. The function takes its angles the other way round: yaw, pitch, roll.
  D3DXMatrixMultiply(&expected, &rz, &rx);
  D3DXMatrixMultiply(&expected, &expected, &ry);
  ExpectMatrixNear(*D3DXMatrixRotationYawPitchRoll(&m, 1.1f, -0.7f, 0.3f), expected);
}

TEST(plD3DX9Matrix, InverseTimesMatrixIsIdentity) {
  D3DXMATRIX a, b, c;
  D3DXMatrixRotationYawPitchRoll(&a, 0.4f, 1.2f, -2.0f);
  D3DXMatrixTranslation(&b, 5, -7, 11);
  D3DXMatrixScaling(&c, 2, 0.5f, 3);
  D3DXMATRIX affine;
  D3DXMatrixMultiply(&affine, &c, &a);
  D3DXMatrixMultiply(&affine, &affine, &b);
  D3DXMATRIX projection;
  D3DXMatrixPerspectiveFovRH(&projection, 1.0f, 1.5f, 0.5f, 300.f);
  // The last column is not 0, 0, 0, 1, so a shortcut that only inverts affine matrices would fail
  // on it.
  const D3DXMATRIX general(2, -1, 0, 3, 1, 4, -2, 0, 0, 5, 1, -1, 7, 0, 2, 1);

  const D3DXMATRIX* const matrices[] = {&affine, &projection, &general};
  for (const D3DXMATRIX* m : matrices) {
    D3DXMATRIX inv, product;
    float det = 0.f;
    ASSERT_EQ(D3DXMatrixInverse(&inv, &det, m), &inv);
    EXPECT_NE(det, 0.f);
    // Multiplied from both sides, with a wider tolerance than kTol for the rounding that builds up
    // through the inverse and the product.
    ExpectMatrixNear(*D3DXMatrixMultiply(&product, m, &inv), Identity(), 1e-4f);
    ExpectMatrixNear(*D3DXMatrixMultiply(&product, &inv, m), Identity(), 1e-4f);
  }

  float det = 0.f;
  D3DXMATRIX inv;
  D3DXMatrixInverse(&inv, &det, &c);
  EXPECT_FLOAT_EQ(det, 3.f);                                 // 2 x 0.5 x 3
  EXPECT_FLOAT_EQ(D3DXMatrixDeterminant(&general), -263.f);  // by cofactor expansion
  D3DXMATRIX t;
  D3DXMatrixTranspose(&t, &general);
  EXPECT_FLOAT_EQ(D3DXMatrixDeterminant(&t), D3DXMatrixDeterminant(&general));
  EXPECT_FLOAT_EQ(t._12, general._21);
  EXPECT_FLOAT_EQ(t._41, general._14);
}

TEST(plD3DX9Matrix, SingularMatrixHasNoInverse) {
  // One matrix flattens Y to zero and the other repeats its first row as its third; either makes
  // the determinant exactly 0.
  D3DXMATRIX flat, twoRowsEqual(1, 2, 3, 4, 5, 6, 7, 8, 1, 2, 3, 4, 0, 0, 0, 1);
  D3DXMatrixScaling(&flat, 1, 0, 1);
  for (const D3DXMATRIX* m : {&flat, &twoRowsEqual}) {
    D3DXMATRIX out(9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9);
    float det = 1.f;
    EXPECT_EQ(D3DXMatrixInverse(&out, &det, m), nullptr);
    // The determinant is written even though the inverse fails, while the out matrix keeps its 9s.
    EXPECT_EQ(det, 0.f);
    EXPECT_EQ(out._11, 9.f);  // left untouched
  }
}

TEST(plD3DX9Matrix, LookAtPutsTheTargetOnTheViewAxis) {
  D3DXMATRIX m;
  const D3DXVECTOR3 eye(10, 2, 0), at(0, 2, 0), up(0, 1, 0);
  // The camera stands at x = 10 and looks along world -X, so the target lies 10 units in front of
  // it.
  D3DXMatrixLookAtRH(&m, &eye, &at, &up);
  ExpectVec(Coord(at, m), 0, 0, -10);                    // right-handed: in front is -Z
  ExpectVec(Coord(D3DXVECTOR3(10, 5, 0), m), 0, 3, 0);   // up stays up
  ExpectVec(Coord(D3DXVECTOR3(10, 2, -1), m), 1, 0, 0);  // right of the camera is +X

  // With the same eye and target, changing handedness swaps the sides: world +Z is now on the
  // camera's right, where world -Z was before.
  D3DXMatrixLookAtLH(&m, &eye, &at, &up);
  ExpectVec(Coord(at, m), 0, 0, 10);  // left-handed: in front is +Z
  ExpectVec(Coord(D3DXVECTOR3(10, 5, 0), m), 0, 3, 0);
  ExpectVec(Coord(D3DXVECTOR3(10, 2, 1), m), 1, 0, 0);

  // The plain case: a camera on +Z looking at the origin is a translation.
  D3DXMATRIX expected;
  const D3DXVECTOR3 eye2(0, 0, 5), origin(0, 0, 0);
  D3DXMatrixTranslation(&expected, 0, 0, -5);
  ExpectMatrixNear(*D3DXMatrixLookAtRH(&m, &eye2, &origin, &up), expected);
}

TEST(plD3DX9Matrix, ProjectionsMapNearAndFarToDepthZeroAndOne) {
  D3DXMATRIX m;
  D3DXMatrixPerspectiveFovRH(&m, kPi / 2, 2.f, 1.f, 100.f);
  // The vertical scale is cot(fov / 2) = cot(45 degrees) = 1, and the horizontal one is that
  // divided by the aspect of 2.
  EXPECT_NEAR(m._11, 0.5f, kTol);
  EXPECT_NEAR(m._22, 1.f, kTol);
  // This entry makes w equal to -z, positive in front of a right-handed camera; the left-handed
  // form needs +1 instead.
  EXPECT_FLOAT_EQ(m._34, -1.f);
  EXPECT_FLOAT_EQ(m._44, 0.f);
  // At distance 1 the view reaches 2 to the side and 1 up, so this is a corner of the near plane.
  // At distance 100 the side edge is at 200, which the next check uses.
  ExpectVec(Coord(D3DXVECTOR3(2, 1, -1), m), 1, 1, 0);
  ExpectVec(Coord(D3DXVECTOR3(-200, 0, -100), m), -1, 0, 1);

  D3DXMatrixPerspectiveFovLH(&m, kPi / 2, 2.f, 1.f, 100.f);
  EXPECT_FLOAT_EQ(m._34, 1.f);
  ExpectVec(Coord(D3DXVECTOR3(2, 1, 1), m), 1, 1, 0);
  ExpectVec(Coord(D3DXVECTOR3(0, -100, 100), m), 0, -1, 1);

  // Width 4 and height 2 give half extents of 2 and 1 at every depth, so the same x and y reach
  // the corner on both the near and the far plane.
  D3DXMatrixOrthoRH(&m, 4.f, 2.f, 1.f, 11.f);
  ExpectVec(Coord(D3DXVECTOR3(2, 1, -1), m), 1, 1, 0);
  ExpectVec(Coord(D3DXVECTOR3(-2, -1, -11), m), -1, -1, 1);
  D3DXMatrixOrthoLH(&m, 4.f, 2.f, 1.f, 11.f);
  ExpectVec(Coord(D3DXVECTOR3(2, 1, 1), m), 1, 1, 0);
  ExpectVec(Coord(D3DXVECTOR3(0, 0, 11), m), 0, 0, 1);
}

TEST(plD3DX9Quaternion, MatrixRoundTrip) {
  // Angles that reach every branch of the matrix-to-quaternion conversion.
  struct Case {
    // Not always unit length: (1, 2, -3) also checks that both axis functions normalise.
    D3DXVECTOR3 axis;
    float angle;
  } cases[] = {
      {{0, 0, 1}, 0.5f}, {{1, 0, 0}, kPi}, {{0, 1, 0}, kPi}, {{0, 0, 1}, kPi}, {{1, 2, -3}, 2.5f},
  };
  // The matrix trace is 1 + 2 cos(angle): about 2.76 for 0.5, but -1 for a half turn. There w is
  // near 0 and cannot be divided by, so the conversion has to start from the largest of x, y and
  // z, a different one for each axis.
  for (const Case& c : cases) {
    D3DXQUATERNION q, back;
    D3DXMATRIX fromQ, fromAxis;
    D3DXQuaternionRotationAxis(&q, &c.axis, c.angle);
    D3DXMatrixRotationQuaternion(&fromQ, &q);
    ExpectMatrixNear(fromQ, *D3DXMatrixRotationAxis(&fromAxis, &c.axis, c.angle));
    D3DXQuaternionRotationMatrix(&back, &fromQ);
    const float sign = D3DXQuaternionDot(&q, &back) < 0.f ? -1.f : 1.f;  // q and -q are one rotation
    EXPECT_NEAR(back.x * sign, q.x, 1e-5f);
    EXPECT_NEAR(back.y * sign, q.y, 1e-5f);
    EXPECT_NEAR(back.z * sign, q.z, 1e-5f);
    EXPECT_NEAR(back.w * sign, q.w, 1e-5f);
  }
}

TEST(plD3DX9Quaternion, NormalizeAndSlerp) {
  D3DXQUATERNION q(0, 3, 0, 4), r;
  D3DXQuaternionNormalize(&r, &q);
  EXPECT_FLOAT_EQ(r.y, 0.6f);
  EXPECT_FLOAT_EQ(r.w, 0.8f);
  D3DXQUATERNION zero;
  D3DXQuaternionNormalize(&r, &zero);
  EXPECT_EQ(r.w, 0.f);

  const D3DXVECTOR3 z(0, 0, 1);
  D3DXQUATERNION a(0, 0, 0, 1), b, half;
  D3DXQuaternionRotationAxis(&b, &z, kPi / 2);
  D3DXQuaternionRotationAxis(&half, &z, kPi / 4);
  D3DXQuaternionSlerp(&r, &a, &b, 0.5f);
  // Halfway from no rotation to 90 degrees about Z must be 45 degrees.
  EXPECT_NEAR(r.z, half.z, 1e-6f);
  EXPECT_NEAR(r.w, half.w, 1e-6f);
  D3DXQuaternionSlerp(&r, &a, &b, 1.f);
  EXPECT_NEAR(r.z, b.z, 1e-6f);
  D3DXQuaternionSlerp(&r, &a, &a, 0.3f);  // equal ends: no division by a zero sine
  EXPECT_FLOAT_EQ(r.w, 1.f);

  // The arc is taken as given: from a to -b is the long way round.
  D3DXQUATERNION negB(-b.x, -b.y, -b.z, -b.w);
  // Here the dot product of the ends is negative, about -0.707, and Slerp must not negate one end
  // to shorten the path. If it did, the result would be the 45-degree rotation again.
  D3DXQuaternionSlerp(&r, &a, &negB, 0.5f);
  D3DXQUATERNION longWay;
  D3DXQuaternionRotationAxis(&longWay, &z, -3 * kPi / 4);  // halfway along the 270-degree arc
  const float sign = D3DXQuaternionDot(&r, &longWay) < 0.f ? -1.f : 1.f;
  EXPECT_NEAR(r.z * sign, longWay.z, 1e-5f);
  EXPECT_NEAR(r.w * sign, longWay.w, 1e-5f);
}
