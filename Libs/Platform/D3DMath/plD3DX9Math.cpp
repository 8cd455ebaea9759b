/*
 * Computes the vector, matrix and quaternion operations with no state kept between calls. Larger
 * functions are built from smaller ones: the point and direction transforms run through
 * D3DXVec4Transform, the single-axis rotations through AxisRotation, both look-at matrices through
 * LookAtFromZ and ViewFromAxes, and determinant and inverse share Cofactors. Results that still
 * need their inputs are finished in a local or temporary before out is written, which is what lets
 * out alias an input. Angles are in radians, and pointers must not be null, except for the
 * optional determinant of the inverse.
 */
#include "D3DMath/plD3DX9Math.h"

#include <cmath>

D3DXMATRIX::D3DXMATRIX(float m11, float m12, float m13, float m14, float m21, float m22, float m23, float m24,
                       float m31, float m32, float m33, float m34, float m41, float m42, float m43, float m44)
    : D3DMATRIX{} {
  _11 = m11, _12 = m12, _13 = m13, _14 = m14;
  _21 = m21, _22 = m22, _23 = m23, _24 = m24;
  _31 = m31, _32 = m32, _33 = m33, _34 = m34;
  _41 = m41, _42 = m42, _43 = m43, _44 = m44;
}

// ---------------------------------------------------------------- vectors

float D3DXVec3LengthSq(const D3DXVECTOR3* v) { return v->x * v->x + v->y * v->y + v->z * v->z; }

float D3DXVec3Length(const D3DXVECTOR3* v) { return std::sqrt(D3DXVec3LengthSq(v)); }

float D3DXVec3Dot(const D3DXVECTOR3* a, const D3DXVECTOR3* b) { return a->x * b->x + a->y * b->y + a->z * b->z; }

D3DXVECTOR3* D3DXVec3Cross(D3DXVECTOR3* out, const D3DXVECTOR3* a, const D3DXVECTOR3* b) {
  // Written straight into out, the new x would spoil y and z whenever out is a or b. The order
  // gives X x Y = Z: (1,0,0) and (0,1,0) yield (0,0,1).
  const D3DXVECTOR3 r(a->y * b->z - a->z * b->y, a->z * b->x - a->x * b->z, a->x * b->y - a->y * b->x);
  *out = r;
  return out;
}

D3DXVECTOR3* D3DXVec3Add(D3DXVECTOR3* out, const D3DXVECTOR3* a, const D3DXVECTOR3* b) {
  *out = D3DXVECTOR3(a->x + b->x, a->y + b->y, a->z + b->z);
  return out;
}

D3DXVECTOR3* D3DXVec3Subtract(D3DXVECTOR3* out, const D3DXVECTOR3* a, const D3DXVECTOR3* b) {
  *out = D3DXVECTOR3(a->x - b->x, a->y - b->y, a->z - b->z);
  return out;
}

D3DXVECTOR3* D3DXVec3Scale(D3DXVECTOR3* out, const D3DXVECTOR3* v, float s) {
  *out = D3DXVECTOR3(v->x * s, v->y * s, v->z * s);
  return out;
}

D3DXVECTOR3* D3DXVec3Normalize(D3DXVECTOR3* out, const D3DXVECTOR3* v) {
  const float len = D3DXVec3Length(v);
  // Only a length of exactly zero is caught, to keep 1 / len from dividing by zero.
  if (len == 0.f) {
    *out = D3DXVECTOR3();
    return out;
  }
  return D3DXVec3Scale(out, v, 1.f / len);
}

D3DXVECTOR4* D3DXVec4Transform(D3DXVECTOR4* out, const D3DXVECTOR4* v, const D3DXMATRIX* m) {
  const float in[4] = {v->x, v->y, v->z, v->w};
  float r[4];
  for (int c = 0; c < 4; ++c) {
    // Component c is the row vector times column c. With a translation of 10 in _41, the point (1,
    // 2, 3, 1) gets x = 1 * 1 + 1 * 10 = 11.
    r[c] = in[0] * m->m[0][c] + in[1] * m->m[1][c] + in[2] * m->m[2][c] + in[3] * m->m[3][c];
  }
  *out = D3DXVECTOR4(r[0], r[1], r[2], r[3]);
  return out;
}

D3DXVECTOR4* D3DXVec3Transform(D3DXVECTOR4* out, const D3DXVECTOR3* v, const D3DXMATRIX* m) {
  const D3DXVECTOR4 p(v->x, v->y, v->z, 1.f);
  return D3DXVec4Transform(out, &p, m);
}

D3DXVECTOR3* D3DXVec3TransformCoord(D3DXVECTOR3* out, const D3DXVECTOR3* v, const D3DXMATRIX* m) {
  D3DXVECTOR4 r;
  D3DXVec3Transform(&r, v, m);
  // For rotations, scalings and translations w is 1 and this changes nothing; for a perspective
  // matrix it is the perspective divide. The point must not lie in the camera's own plane, where w
  // is 0.
  const float inv = 1.f / r.w;
  *out = D3DXVECTOR3(r.x * inv, r.y * inv, r.z * inv);
  return out;
}

D3DXVECTOR3* D3DXVec3TransformNormal(D3DXVECTOR3* out, const D3DXVECTOR3* v, const D3DXMATRIX* m) {
  // A w of 0 cancels the translation row. The result is not renormalised, and under non-uniform
  // scaling a surface normal needs the inverse transpose passed as m.
  const D3DXVECTOR4 d(v->x, v->y, v->z, 0.f);
  D3DXVECTOR4 r;
  D3DXVec4Transform(&r, &d, m);
  *out = D3DXVECTOR3(r.x, r.y, r.z);
  return out;
}

// ---------------------------------------------------------------- matrices

D3DXMATRIX* D3DXMatrixIdentity(D3DXMATRIX* out) {
  *out = D3DXMATRIX();
  out->_11 = out->_22 = out->_33 = out->_44 = 1.f;
  return out;
}

D3DXMATRIX* D3DXMatrixMultiply(D3DXMATRIX* out, const D3DXMATRIX* a, const D3DXMATRIX* b) {
  // Each element reads a full row of a and column of b, so the product must be complete before out
  // changes; D3DXMatrixRotationYawPitchRoll relies on this when it multiplies in place.
  D3DXMATRIX r;
  for (int i = 0; i < 4; ++i) {
    for (int j = 0; j < 4; ++j) {
      r.m[i][j] = a->m[i][0] * b->m[0][j] + a->m[i][1] * b->m[1][j] + a->m[i][2] * b->m[2][j] + a->m[i][3] * b->m[3][j];
    }
  }
  *out = r;
  return out;
}

D3DXMATRIX* D3DXMatrixTranspose(D3DXMATRIX* out, const D3DXMATRIX* m) {
  D3DXMATRIX r;
  for (int i = 0; i < 4; ++i) {
    for (int j = 0; j < 4; ++j) r.m[i][j] = m->m[j][i];
  }
  *out = r;
  return out;
}

namespace {

// The cofactor matrix of m, worked in double from the 2x2 minors of the
// upper and lower row pairs; answers the determinant.
double Cofactors(const D3DXMATRIX& m, double c[4][4]) {
  // The product of two floats is exact in double, so the differences below lose far fewer digits
  // when nearly equal products cancel.
  double a[4][4];
  for (int i = 0; i < 4; ++i) {
    for (int j = 0; j < 4; ++j) a[i][j] = m.m[i][j];
  }
  // Minors of rows 0-1 and rows 2-3 over the column pairs.
  const double s0 = a[0][0] * a[1][1] - a[1][0] * a[0][1];
  // Both sets number the column pairs alike: 0 to 5 stand for columns 01, 02, 03, 12, 13 and 23,
  // with s for the upper rows and c for the lower.
  const double s1 = a[0][0] * a[1][2] - a[1][0] * a[0][2];
  const double s2 = a[0][0] * a[1][3] - a[1][0] * a[0][3];
  const double s3 = a[0][1] * a[1][2] - a[1][1] * a[0][2];
  const double s4 = a[0][1] * a[1][3] - a[1][1] * a[0][3];
  const double s5 = a[0][2] * a[1][3] - a[1][2] * a[0][3];
  const double c5 = a[2][2] * a[3][3] - a[3][2] * a[2][3];
  const double c4 = a[2][1] * a[3][3] - a[3][1] * a[2][3];
  const double c3 = a[2][1] * a[3][2] - a[3][1] * a[2][2];
  const double c2 = a[2][0] * a[3][3] - a[3][0] * a[2][3];
  const double c1 = a[2][0] * a[3][2] - a[3][0] * a[2][2];
  const double c0 = a[2][0] * a[3][1] - a[3][0] * a[2][1];

  // Adjugate (transposed cofactors): adj[i][j] = cofactor of a[j][i].
  c[0][0] = a[1][1] * c5 - a[1][2] * c4 + a[1][3] * c3;
  // Columns 0 and 1 of the result drop an upper row and so use the lower minors; columns 2 and 3
  // drop a lower row and use the upper ones.
  c[0][1] = -a[0][1] * c5 + a[0][2] * c4 - a[0][3] * c3;
  c[0][2] = a[3][1] * s5 - a[3][2] * s4 + a[3][3] * s3;
  c[0][3] = -a[2][1] * s5 + a[2][2] * s4 - a[2][3] * s3;
  c[1][0] = -a[1][0] * c5 + a[1][2] * c2 - a[1][3] * c1;
  c[1][1] = a[0][0] * c5 - a[0][2] * c2 + a[0][3] * c1;
  c[1][2] = -a[3][0] * s5 + a[3][2] * s2 - a[3][3] * s1;
  c[1][3] = a[2][0] * s5 - a[2][2] * s2 + a[2][3] * s1;
  c[2][0] = a[1][0] * c4 - a[1][1] * c2 + a[1][3] * c0;
  c[2][1] = -a[0][0] * c4 + a[0][1] * c2 - a[0][3] * c0;
  c[2][2] = a[3][0] * s4 - a[3][1] * s2 + a[3][3] * s0;
  c[2][3] = -a[2][0] * s4 + a[2][1] * s2 - a[2][3] * s0;
  c[3][0] = -a[1][0] * c3 + a[1][1] * c1 - a[1][2] * c0;
  c[3][1] = a[0][0] * c3 - a[0][1] * c1 + a[0][2] * c0;
  c[3][2] = -a[3][0] * s3 + a[3][1] * s1 - a[3][2] * s0;
  c[3][3] = a[2][0] * s3 - a[2][1] * s1 + a[2][2] * s0;

  // Each upper minor is paired with the lower minor of the two remaining columns, as s0 (columns
  // 01) with c5 (columns 23). For the identity only s0 * c5 = 1 is left.
  return s0 * c5 - s1 * c4 + s2 * c3 + s3 * c2 - s4 * c1 + s5 * c0;
}

}  // namespace

float D3DXMatrixDeterminant(const D3DXMATRIX* m) {
  double c[4][4];
  return static_cast<float>(Cofactors(*m, c));
}

D3DXMATRIX* D3DXMatrixInverse(D3DXMATRIX* out, float* determinant, const D3DXMATRIX* m) {
  double c[4][4];
  const double det = Cofactors(*m, c);
  const float fdet = static_cast<float>(det);
  if (determinant) *determinant = fdet;
  // The test is on the float value: a uniform scale of 1e-16 has determinant 1e-48, which rounds
  // to 0 as a float and counts as singular. Overflow and NaN are refused too.
  if (fdet == 0.f || !std::isfinite(fdet)) return nullptr;
  // The adjugate divided by the determinant is the inverse. For a uniform scale of 2 the
  // determinant is 8 and the first element 4, giving 0.5.
  const double inv = 1.0 / det;
  D3DXMATRIX r;
  for (int i = 0; i < 4; ++i) {
    for (int j = 0; j < 4; ++j) r.m[i][j] = static_cast<float>(c[i][j] * inv);
  }
  *out = r;
  return out;
}

D3DXMATRIX* D3DXMatrixScaling(D3DXMATRIX* out, float sx, float sy, float sz) {
  D3DXMatrixIdentity(out);
  out->_11 = sx;
  out->_22 = sy;
  out->_33 = sz;
  return out;
}

D3DXMATRIX* D3DXMatrixTranslation(D3DXMATRIX* out, float x, float y, float z) {
  D3DXMatrixIdentity(out);
  out->_41 = x;
  out->_42 = y;
  out->_43 = z;
  return out;
}

namespace {

// A rotation about one axis: turns row i towards row j by the angle.
D3DXMATRIX* AxisRotation(D3DXMATRIX* out, float angle, unsigned i, unsigned j) {
  // Row i is the image of axis i, so a quarter turn (c = 0, s = 1) sends axis i to axis j and axis
  // j to minus axis i.
  const float c = std::cos(angle), s = std::sin(angle);
  D3DXMatrixIdentity(out);
  (*out)(i, i) = c;
  (*out)(i, j) = s;
  (*out)(j, i) = -s;
  (*out)(j, j) = c;
  return out;
}

}  // namespace

D3DXMATRIX* D3DXMatrixRotationX(D3DXMATRIX* out, float angle) { return AxisRotation(out, angle, 1, 2); }

// The pair is (2, 0), not (0, 2), to keep the cyclic order X, Y, Z: a positive angle turns Z
// towards X. Swapped, the sense of rotation would reverse.
D3DXMATRIX* D3DXMatrixRotationY(D3DXMATRIX* out, float angle) { return AxisRotation(out, angle, 2, 0); }

D3DXMATRIX* D3DXMatrixRotationZ(D3DXMATRIX* out, float angle) { return AxisRotation(out, angle, 0, 1); }

D3DXMATRIX* D3DXMatrixRotationAxis(D3DXMATRIX* out, const D3DXVECTOR3* axis, float angle) {
  D3DXVECTOR3 n;
  D3DXVec3Normalize(&n, axis);
  // For the axis (0, 0, 1) the terms below reduce to D3DXMatrixRotationZ: _11 = c, _12 = s, _33 =
  // t + c = 1. The axis must not be zero, as it would stay zero and leave only c on the diagonal.
  const float c = std::cos(angle), s = std::sin(angle), t = 1.f - c;
  D3DXMatrixIdentity(out);
  out->_11 = t * n.x * n.x + c;
  out->_12 = t * n.x * n.y + s * n.z;
  out->_13 = t * n.x * n.z - s * n.y;
  out->_21 = t * n.x * n.y - s * n.z;
  out->_22 = t * n.y * n.y + c;
  out->_23 = t * n.y * n.z + s * n.x;
  out->_31 = t * n.x * n.z + s * n.y;
  out->_32 = t * n.y * n.z - s * n.x;
  out->_33 = t * n.z * n.z + c;
  return out;
}

D3DXMATRIX* D3DXMatrixRotationYawPitchRoll(D3DXMATRIX* out, float yaw, float pitch, float roll) {
  D3DXMATRIX rz, rx, ry;
  D3DXMatrixRotationZ(&rz, roll);
  D3DXMatrixRotationX(&rx, pitch);
  D3DXMatrixRotationY(&ry, yaw);
  // Row vectors meet the leftmost matrix first, so roll has to stand on the left and yaw on the
  // right.
  D3DXMatrixMultiply(&rz, &rz, &rx);
  return D3DXMatrixMultiply(out, &rz, &ry);
}

// The quaternion must have unit length, as nothing is normalised here. A quarter turn about Z, (0,
// 0, 0.7071, 0.7071), gives _11 = 1 - 2 * 0.5 = 0 and _12 = 2 * 0.5 = 1, matching
// D3DXMatrixRotationZ.
D3DXMATRIX* D3DXMatrixRotationQuaternion(D3DXMATRIX* out, const D3DXQUATERNION* q) {
  const float x = q->x, y = q->y, z = q->z, w = q->w;
  D3DXMatrixIdentity(out);
  out->_11 = 1.f - 2.f * (y * y + z * z);
  out->_12 = 2.f * (x * y + z * w);
  out->_13 = 2.f * (x * z - y * w);
  out->_21 = 2.f * (x * y - z * w);
  out->_22 = 1.f - 2.f * (x * x + z * z);
  out->_23 = 2.f * (y * z + x * w);
  out->_31 = 2.f * (x * z + y * w);
  out->_32 = 2.f * (y * z - x * w);
  out->_33 = 1.f - 2.f * (x * x + y * y);
  return out;
}

namespace {

// The view matrix of a camera frame: the axes as columns, the eye moved to
// the origin.
D3DXMATRIX* ViewFromAxes(D3DXMATRIX* out, const D3DXVECTOR3& xa, const D3DXVECTOR3& ya, const D3DXVECTOR3& za,
                         const D3DXVECTOR3* eye) {
  *out = D3DXMATRIX(xa.x, ya.x, za.x, 0.f,  //
                    xa.y, ya.y, za.y, 0.f,  //
                    xa.z, ya.z, za.z, 0.f,  //
                    -D3DXVec3Dot(&xa, eye), -D3DXVec3Dot(&ya, eye), -D3DXVec3Dot(&za, eye), 1.f);
  return out;
}

// Builds the camera axes from the viewing line: x is perpendicular to up and z, and y follows from
// z and x, already of unit length. So up need be neither normalised nor at right angles to zdir,
// but must not be parallel to it, or x has no direction.
D3DXMATRIX* LookAtFromZ(D3DXMATRIX* out, const D3DXVECTOR3& zdir, const D3DXVECTOR3* eye, const D3DXVECTOR3* up) {
  D3DXVECTOR3 za, xa, ya;
  D3DXVec3Normalize(&za, &zdir);
  D3DXVec3Cross(&xa, up, &za);
  D3DXVec3Normalize(&xa, &xa);
  D3DXVec3Cross(&ya, &za, &xa);
  return ViewFromAxes(out, xa, ya, za, eye);
}

}  // namespace

D3DXMATRIX* D3DXMatrixLookAtRH(D3DXMATRIX* out, const D3DXVECTOR3* eye, const D3DXVECTOR3* at, const D3DXVECTOR3* up) {
  D3DXVECTOR3 z;
  // Z points from the target back to the eye. With the eye at (0, 0, 5) looking at the origin, _43
  // is -5, so the target lands at z = -5, in front of the camera.
  D3DXVec3Subtract(&z, eye, at);
  return LookAtFromZ(out, z, eye, up);
}

D3DXMATRIX* D3DXMatrixLookAtLH(D3DXMATRIX* out, const D3DXVECTOR3* eye, const D3DXVECTOR3* at, const D3DXVECTOR3* up) {
  D3DXVECTOR3 z;
  // The reversed subtraction is the whole difference from the right-handed version: Z points at
  // the target.
  D3DXVec3Subtract(&z, at, eye);
  return LookAtFromZ(out, z, eye, up);
}

D3DXMATRIX* D3DXMatrixPerspectiveFovRH(D3DXMATRIX* out, float fovy, float aspect, float zn, float zf) {
  // The cotangent of half the vertical angle: 90 degrees gives 1. Aspect is width over height, so
  // 1.6 gives _11 = 0.625.
  const float ys = 1.f / std::tan(fovy * 0.5f);
  *out = D3DXMATRIX();
  out->_11 = ys / aspect;
  out->_22 = ys;
  // With zn = 1 and zf = 5, _33 and _43 are both -1.25. At z = -1 depth is 0 / 1 = 0, and at z =
  // -5 it is (6.25 - 1.25) / 5 = 1. The planes must differ, and zn must not be 0.
  out->_33 = zf / (zn - zf);
  // Puts -z, the distance in front of the camera, into w for the later divide.
  out->_34 = -1.f;
  out->_43 = zn * zf / (zn - zf);
  return out;
}

D3DXMATRIX* D3DXMatrixPerspectiveFovLH(D3DXMATRIX* out, float fovy, float aspect, float zn, float zf) {
  const float ys = 1.f / std::tan(fovy * 0.5f);
  *out = D3DXMATRIX();
  out->_11 = ys / aspect;
  out->_22 = ys;
  // Signs are turned for a camera looking down +Z: _33 is positive and w takes z itself.
  out->_33 = zf / (zf - zn);
  out->_34 = 1.f;
  out->_43 = -zn * zf / (zf - zn);
  return out;
}

D3DXMATRIX* D3DXMatrixOrthoRH(D3DXMATRIX* out, float w, float h, float zn, float zf) {
  // Starting from the identity keeps _44 at 1, so w stays 1 and size does not depend on distance.
  D3DXMatrixIdentity(out);
  // w and h are full extents centred on the axis: with w = 800, x = 400 maps to 1.
  out->_11 = 2.f / w;
  out->_22 = 2.f / h;
  out->_33 = 1.f / (zn - zf);
  out->_43 = zn / (zn - zf);
  return out;
}

D3DXMATRIX* D3DXMatrixOrthoLH(D3DXMATRIX* out, float w, float h, float zn, float zf) {
  D3DXMatrixIdentity(out);
  out->_11 = 2.f / w;
  out->_22 = 2.f / h;
  out->_33 = 1.f / (zf - zn);
  out->_43 = -zn / (zf - zn);
  return out;
}

// ---------------------------------------------------------------- quaternions

float D3DXQuaternionDot(const D3DXQUATERNION* a, const D3DXQUATERNION* b) {
  return a->x * b->x + a->y * b->y + a->z * b->z + a->w * b->w;
}

float D3DXQuaternionLength(const D3DXQUATERNION* q) { return std::sqrt(D3DXQuaternionDot(q, q)); }

D3DXQUATERNION* D3DXQuaternionNormalize(D3DXQUATERNION* out, const D3DXQUATERNION* q) {
  const float len = D3DXQuaternionLength(q);
  if (len == 0.f) {
    *out = D3DXQUATERNION();
    return out;
  }
  const float inv = 1.f / len;
  *out = D3DXQUATERNION(q->x * inv, q->y * inv, q->z * inv, q->w * inv);
  return out;
}

D3DXQUATERNION* D3DXQuaternionRotationAxis(D3DXQUATERNION* out, const D3DXVECTOR3* axis, float angle) {
  D3DXVECTOR3 n;
  D3DXVec3Normalize(&n, axis);
  // A quaternion holds the half angle: a half turn about Z gives sine 1 and cosine 0, so (0, 0, 1,
  // 0).
  const float s = std::sin(angle * 0.5f);
  *out = D3DXQUATERNION(n.x * s, n.y * s, n.z * s, std::cos(angle * 0.5f));
  return out;
}

D3DXQUATERNION* D3DXQuaternionRotationMatrix(D3DXQUATERNION* out, const D3DXMATRIX* m) {
  // The largest of 4w², 4x², 4y², 4z² gives the best-conditioned division.
  const float trace = m->_11 + m->_22 + m->_33;
  D3DXQUATERNION q;
  if (trace > 0.f) {
    // For a rotation matrix the trace is 4w² - 1, so this branch has w above one half and s above
    // 2. The identity has trace 3, s = 4 and w = 1.
    const float s = std::sqrt(trace + 1.f) * 2.f;  // 4w
    q.w = 0.25f * s;
    q.x = (m->_23 - m->_32) / s;
    q.y = (m->_31 - m->_13) / s;
    q.z = (m->_12 - m->_21) / s;
  } else if (m->_11 >= m->_22 && m->_11 >= m->_33) {
    // Sums of mirrored elements hold 4xy and 4xz, their difference 4xw, so dividing by 4x leaves
    // y, z and w. A half turn about X has diagonal (1, -1, -1): s = 4, x = 1, w = 0.
    const float s = std::sqrt(1.f + m->_11 - m->_22 - m->_33) * 2.f;  // 4x
    q.x = 0.25f * s;
    q.y = (m->_12 + m->_21) / s;
    q.z = (m->_13 + m->_31) / s;
    q.w = (m->_23 - m->_32) / s;
  } else if (m->_22 >= m->_33) {
    const float s = std::sqrt(1.f + m->_22 - m->_11 - m->_33) * 2.f;  // 4y
    q.x = (m->_12 + m->_21) / s;
    q.y = 0.25f * s;
    q.z = (m->_23 + m->_32) / s;
    q.w = (m->_31 - m->_13) / s;
  } else {
    const float s = std::sqrt(1.f + m->_33 - m->_11 - m->_22) * 2.f;  // 4z
    q.x = (m->_13 + m->_31) / s;
    q.y = (m->_23 + m->_32) / s;
    q.z = 0.25f * s;
    q.w = (m->_12 - m->_21) / s;
  }
  *out = q;
  return out;
}

D3DXQUATERNION* D3DXQuaternionSlerp(D3DXQUATERNION* out, const D3DXQUATERNION* a, const D3DXQUATERNION* b, float t) {
  // This is the cosine of the angle between them only if both have unit length.
  const float dot = D3DXQuaternionDot(a, b);
  // Plain linear weights, kept when the test below finds the sine too small. The absolute value
  // there covers opposite quaternions as well, whose sine also nears zero.
  float wa = 1.f - t, wb = t;
  // Nearly parallel quaternions: the arc is too short to divide by its sine.
  if (1.f - std::fabs(dot) > 1e-6f) {
    const float theta = std::acos(dot > 1.f ? 1.f : (dot < -1.f ? -1.f : dot));
    const float inv = 1.f / std::sin(theta);
    // The weights keep unit length: for dot = 0 and t = 0.5 both are sin 45° = 0.7071, where
    // linear weights of 0.5 would shrink the result to length 0.7071.
    wa = std::sin((1.f - t) * theta) * inv;
    wb = std::sin(t * theta) * inv;
  }
  *out = D3DXQUATERNION(wa * a->x + wb * b->x, wa * a->y + wb * b->y, wa * a->z + wb * b->z, wa * a->w + wb * b->w);
  return out;
}
