/*
 * Checks the matrix and quaternion classes by their elements and by where they send points. Points
 * are row vectors multiplied from the left, so the axes are the first three rows and the
 * translation is in elements 12 to 14. Apply works this out apart from the class, which lets it
 * judge the order of products. Filled supplies a matrix with sixteen different values, so an
 * element a setter forgets to write, or wrongly touches, shows up.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "Math/kmMath.h"
#include "Math/kmMatrix4.h"
#include "Math/kmQuaternion.h"

namespace {

constexpr float kTol = 1e-5f;

void ExpectPnt(const kmPnt3<float>& p, float x, float y, float z, float tol = kTol) {
  EXPECT_NEAR(p.x, x, tol);
  EXPECT_NEAR(p.y, y, tol);
  EXPECT_NEAR(p.z, z, tol);
}

void ExpectMatrixNear(const kmMatrix4& a, const kmMatrix4& b, float tol = kTol) {
  for (int i = 0; i < 16; ++i) EXPECT_NEAR(a.m[i], b.m[i], tol) << "element " << i;
}

// p x M as a point.
kmPnt3<float> Apply(const kmMatrix4& m, const kmPnt3<float>& p) {
  // Leaves out the fourth column and the division by w, so it suits affine matrices but not a
  // perspective one.
  return {p.x * m[0] + p.y * m[4] + p.z * m[8] + m[12], p.x * m[1] + p.y * m[5] + p.z * m[9] + m[13],
          p.x * m[2] + p.y * m[6] + p.z * m[10] + m[14]};
}

kmMatrix4 Filled() {
  kmMatrix4 m;
  // Element i holds i + 1, so a value tells its origin: 5 comes from m[4].
  for (int i = 0; i < 16; ++i) m.m[i] = static_cast<float>(i + 1);
  return m;
}

}  // namespace

TEST(kmMatrix4, ConstructsAsIdentityAndCopies) {
  kmMatrix4 m = Filled();
  m.SetIdentity();
  const kmMatrix4 id;
  // The diagonal elements are 0, 5, 10 and 15, the multiples of 5.
  for (int i = 0; i < 16; ++i) EXPECT_EQ(m.m[i], (i % 5 == 0) ? 1.f : 0.f) << i;
  ExpectMatrixNear(m, id, 0);
  kmMatrix4 copy;
  copy = Filled();
  EXPECT_EQ(copy.m[15], 16.f);
}

TEST(kmMatrix4, RowsAndTranslation) {
  kmMatrix4 m = Filled();
  m.SetTranslation({7, 8, 9});
  EXPECT_EQ(m[12], 7.f);
  EXPECT_EQ(m[14], 9.f);
  EXPECT_EQ(m[15], 16.f);  // the rest unchanged
  EXPECT_EQ(m[0], 1.f);

  kmPnt3<float> p;
  m.GetTranslation(&p);
  EXPECT_EQ(p, kmPnt3<float>(7, 8, 9));
  m.GetAxisX(&p);
  EXPECT_EQ(p, kmPnt3<float>(1, 2, 3));
  m.GetAxisY(&p);
  EXPECT_EQ(p, kmPnt3<float>(5, 6, 7));
  m.GetNegatedAxisY(&p);
  EXPECT_EQ(p, kmPnt3<float>(-5, -6, -7));
  m.SetAxisX({-1, -2, -3});
  EXPECT_EQ(m[2], -3.f);
  // Setting an axis writes three elements and leaves the fourth of its row alone.
  EXPECT_EQ(m[3], 4.f);

  // Unlike SetTranslation, this writes the whole matrix, and none of the earlier values may
  // survive.
  m.SetTranslationMatrix({1, 2, 3});
  kmMatrix4 expected;
  expected[12] = 1, expected[13] = 2, expected[14] = 3;
  ExpectMatrixNear(m, expected, 0);

  m = Filled();
  // The fourth column has to become 0, 0, 0, 1 in place of the 4, 8, 12 and 16 from Filled.
  m.SetAxes({1, 0, 0}, {0, 2, 0}, {0, 0, 3}, {4, 5, 6});
  const float want[16] = {1, 0, 0, 0, 0, 2, 0, 0, 0, 0, 3, 0, 4, 5, 6, 1};
  for (int i = 0; i < 16; ++i) EXPECT_EQ(m[i], want[i]) << i;
}

TEST(kmMatrix4, RotationsScalingAndQuaternion) {
  const float a = 0.6f, c = std::cos(a), s = std::sin(a);
  kmMatrix4 m;
  m.SetRotationY(a);
  EXPECT_NEAR(m[0], c, kTol);
  // A positive turn about Y takes +X towards -Z; about Z, below, it takes +X towards +Y.
  EXPECT_NEAR(m[2], -s, kTol);
  EXPECT_NEAR(m[8], s, kTol);
  EXPECT_NEAR(m[10], c, kTol);
  m.SetRotationZ(a);
  EXPECT_NEAR(m[1], s, kTol);
  EXPECT_NEAR(m[4], -s, kTol);

  kmMatrix4 axis;
  // The axis has length 2 on purpose: it must be normalised for the result to match SetRotationZ.
  axis.SetRotationAxis({0, 0, 2}, a);
  ExpectMatrixNear(axis, m);
  kmMatrix4 fromQ;
  // A quaternion holds half the angle, in the order x, y, z, w.
  fromQ.SetRotationQuaternion(kmQuaternion(0, 0, std::sin(a / 2), std::cos(a / 2)));
  ExpectMatrixNear(fromQ, m);

  m.SetScaling({2, 3, 4});
  ExpectPnt(Apply(m, {1, 1, 1}), 2, 3, 4);
  EXPECT_EQ(m[15], 1.f);
}

TEST(kmMatrix4, ProductsApplyInTheDocumentedOrder) {
  kmMatrix4 t, r, m;
  t.SetTranslationMatrix({10, 0, 0});
  r.SetRotationZ(static_cast<float>(M_PI / 2));

  // SetProduct(A, B) = B x A: B (the rotation) first, then A.
  m.SetProduct(t, r);
  // The rotation takes (1,0,0) to (0,1,0), then the translation adds 10 in x. The other order
  // would give (0,11,0).
  ExpectPnt(Apply(m, {1, 0, 0}), 10, 1, 0);
  m = t;
  // The operands must be read in full before the result is written, or the product would mix old
  // and new elements.
  m.SetProduct(m, r);  // the matrix itself as an argument
  ExpectPnt(Apply(m, {1, 0, 0}), 10, 1, 0);

  // Pre-operations act before the matrix.
  m = t;
  m.PreMultiply(r);
  ExpectPnt(Apply(m, {1, 0, 0}), 10, 1, 0);
  m = r;
  m.PreTranslate({10, 0, 0});
  // Here the translation comes first: (11,0,0) is then turned to (0,11,0).
  ExpectPnt(Apply(m, {1, 0, 0}), 0, 11, 0);
  m = t;
  m.PreScale({3, 1, 1});
  ExpectPnt(Apply(m, {1, 0, 0}), 13, 0, 0);
  m = t;
  m.PreRotateZ(static_cast<float>(M_PI / 2));
  ExpectPnt(Apply(m, {1, 0, 0}), 10, 1, 0);
  m = t;
  m.PreRotateY(static_cast<float>(M_PI / 2));
  ExpectPnt(Apply(m, {1, 0, 0}), 10, 0, -1);
  m = t;
  m.PreMultiply(m);
  // The matrix multiplied by itself moves twice, 10 + 10.
  ExpectPnt(Apply(m, {0, 0, 0}), 20, 0, 0);
}

TEST(kmMatrix4, SetTransformScalesThenRotatesThenTranslates) {
  const float h = static_cast<float>(M_PI / 4);
  kmMatrix4 m = Filled();
  // h is half of 90 degrees, so this is a quarter turn about Z. (1,0,0) is scaled to (2,0,0),
  // turned to (0,2,0) and moved to (10,22,30). Rotating before scaling would leave y at 21.
  m.SetTransform(10, 20, 30, kmQuaternion(0, 0, std::sin(h), std::cos(h)), {2, 1, 1});
  ExpectPnt(Apply(m, {1, 0, 0}), 10, 22, 30);
  ExpectPnt(Apply(m, {0, 1, 0}), 9, 20, 30);
  EXPECT_EQ(m[15], 1.f);
  EXPECT_EQ(m[3], 0.f);
}

TEST(kmMatrix4, SetAxisLengthsKeepsZeroRows) {
  kmMatrix4 m;
  m.SetAxes({3, 4, 0}, {0, 0, 0}, {0, 0, 0.5f}, {1, 2, 3});
  // Rows are rescaled to the given lengths: (3,4,0) has length 5 and doubles to (6,8,0). A zero
  // row has no direction to stretch, so it stays zero instead of being divided by its length.
  m.SetAxisLengths({10, 7, 2});
  ExpectPnt({m[0], m[1], m[2]}, 6, 8, 0);
  ExpectPnt({m[4], m[5], m[6]}, 0, 0, 0, 0);
  ExpectPnt({m[8], m[9], m[10]}, 0, 0, 2);
  ExpectPnt({m[12], m[13], m[14]}, 1, 2, 3, 0);
}

TEST(kmMatrix4, InverseAndTranspose) {
  kmMatrix4 m, inv, product;
  m.SetTransform(3, -4, 5, kmQuaternion(0.2f, -0.4f, 0.1f, 0.89f), {2, 3, 0.5f});
  ASSERT_TRUE(inv.SetInverse(m));
  product.SetProduct(inv, m);
  ExpectMatrixNear(product, kmMatrix4(), 1e-4f);

  kmMatrix4 singular, target = Filled();
  // Flattening z makes the determinant 0, so no inverse exists.
  singular.SetScaling({1, 1, 0});
  EXPECT_FALSE(target.SetInverse(singular));
  ExpectMatrixNear(target, Filled(), 0);  // unchanged

  kmMatrix4 t;
  t.SetTranspose(Filled());
  EXPECT_EQ(t[1], 5.f);
  EXPECT_EQ(t[4], 2.f);
  EXPECT_EQ(t[12], 4.f);
  // Transposing in place has to swap pairs or work on a copy, and doing it a second time restores
  // the original.
  t.SetTranspose(t);
  ExpectMatrixNear(t, Filled(), 0);
}

TEST(kmMatrix4, LookAtAndPerspective) {
  kmMatrix4 view;
  view.SetLookAt({0, 0, 5}, {0, 0, 0}, {0, 1, 0});
  kmMatrix4 expected;
  // The camera looks down -Z with Y up, which is already the view's own orientation, so only the
  // move by -5 remains.
  expected.SetTranslationMatrix({0, 0, -5});
  ExpectMatrixNear(view, expected);

  // The vertical field of view is the given one divided by the aspect.
  kmMatrix4 p;
  p.SetPerspective(1.2f, 1.5f, 1.f, 100.f);
  // 1.2 / 1.5 is a vertical angle of 0.8, and the tangent takes half of it, 0.4.
  const float ys = 1.f / std::tan(0.4f);
  EXPECT_NEAR(p[5], ys, kTol);
  EXPECT_NEAR(p[0], ys / 1.5f, kTol);
  EXPECT_NEAR(p[10], 100.f / (1.f - 100.f), kTol);
  // Makes w equal to -z. With the two depth elements, z -1 maps to depth 0 and z -100 to depth 1.
  EXPECT_EQ(p[11], -1.f);
  EXPECT_NEAR(p[14], 100.f / (1.f - 100.f), kTol);
}

TEST(kmMatrix4, OffsetDepthRangeMovesNearAndFar) {
  kmMatrix4 p, expected;
  p.SetPerspective(1.f, 1.f, 1.f, 100.f);
  expected.SetPerspective(1.f, 1.f, 2.f, 200.f);
  // The amounts are added to the planes: near 1 + 1 = 2, far 100 + 100 = 200.
  p.OffsetDepthRange(1.f, 100.f);
  ExpectMatrixNear(p, expected, 1e-4f);
}

TEST(kmQuaternion, SlerpTakesTheShorterArc) {
  const float s45 = std::sin(static_cast<float>(M_PI / 4)), c45 = std::cos(static_cast<float>(M_PI / 4));
  const float s22 = std::sin(static_cast<float>(M_PI / 8)), c22 = std::cos(static_cast<float>(M_PI / 8));
  const kmQuaternion identity(0, 0, 0, 1);
  const kmQuaternion quarter(0, 0, s45, c45);    // 90 degrees about Z
  const kmQuaternion negated(0, 0, -s45, -c45);  // the same rotation, the other sign
  kmQuaternion r;
  // Both signs must give the same midpoint, 45 degrees about Z. The negated one has a negative dot
  // product with the identity, so without a change of sign the path would go the long way round.
  for (const kmQuaternion& q2 : {quarter, negated}) {
    r.Slerp(identity, q2, 0.5f);
    EXPECT_NEAR(r.z, s22, 1e-6f);
    EXPECT_NEAR(r.w, c22, 1e-6f);
  }
  r.Set(1, 2, 3, 4);
  EXPECT_EQ(r.w, 4.f);
  kmQuaternion copy;
  copy = r;
  EXPECT_EQ(copy.x, 1.f);
}
