/*
 * Builds and combines the 4x4 transforms, leaving most of the arithmetic to D3DX: arguments are
 * converted, the result is formed in a local matrix and then copied into this one. Row helpers
 * serve the axis and translation accessors, which touch only part of the matrix. The Pre functions
 * multiply on the left, so with row vectors their transform acts on a point before the one already
 * stored.
 */
#include "Math/kmMatrix4.h"

#include <cmath>
#include <cstdio>
#include <cstring>

#include "Core/krStreamIO.h"
#include "Core/krStringBasic.h"
#include "Math/kmDxConvert.h"
#include "Math/kmQuaternion.h"

namespace {

// Leaves the fourth element of the row alone, so a caller that needs an affine matrix must see to
// that column itself.
void SetRow(kmMatrix4* mat, u32 row, const kmPnt3<float>& v) {
  mat->m[row * 4 + 0] = v.x;
  mat->m[row * 4 + 1] = v.y;
  mat->m[row * 4 + 2] = v.z;
}

void GetRow(const kmMatrix4& mat, u32 row, kmPnt3<float>* out) {
  *out = kmPnt3<float>(mat.m[row * 4 + 0], mat.m[row * 4 + 1], mat.m[row * 4 + 2]);
}

// this = left x this, through a temporary.
void PreMultiplyDx(kmMatrix4* mat, const D3DXMATRIX& left) {
  const D3DXMATRIX right = kmToDx(*mat);
  D3DXMATRIX r;
  D3DXMatrixMultiply(&r, &left, &right);
  kmFromDx(mat, r);
}

}  // namespace

kmMatrix4::kmMatrix4() { SetIdentity(); }

void kmMatrix4::SetIdentity() {
  for (f32& e : m) e = 0.f;
  m[0] = m[5] = m[10] = m[15] = 1.f;
}

bool kmMatrix4::Serialize(krStreamIO* stream) { return stream->Serialize(m, sizeof(m), 1) == 1; }

// Discards whatever the matrix held, while SetTranslation keeps the axes and replaces only row 3.
void kmMatrix4::SetTranslationMatrix(const kmPnt3<float>& p) {
  SetIdentity();
  SetTranslation(p);
}

void kmMatrix4::SetTranslation(const kmPnt3<float>& p) { SetRow(this, 3, p); }

void kmMatrix4::GetTranslation(kmPnt3<float>* out) const { GetRow(*this, 3, out); }

void kmMatrix4::SetAxisX(const kmPnt3<float>& v) { SetRow(this, 0, v); }

void kmMatrix4::GetAxisX(kmPnt3<float>* out) const { GetRow(*this, 0, out); }

void kmMatrix4::GetAxisY(kmPnt3<float>* out) const { GetRow(*this, 1, out); }

void kmMatrix4::GetNegatedAxisY(kmPnt3<float>* out) const { *out = kmPnt3<float>(-m[4], -m[5], -m[6]); }

void kmMatrix4::SetAxes(const kmPnt3<float>& xAxis, const kmPnt3<float>& yAxis, const kmPnt3<float>& zAxis,
                        const kmPnt3<float>& position) {
  SetRow(this, 0, xAxis);
  SetRow(this, 1, yAxis);
  SetRow(this, 2, zAxis);
  SetRow(this, 3, position);
  // SetRow skips the fourth column; without this, values left from a projection would survive.
  m[3] = m[7] = m[11] = 0.f;
  m[15] = 1.f;
}

void kmMatrix4::SetScaling(const kmPnt3<float>& s) {
  D3DXMATRIX r;
  kmFromDx(this, *D3DXMatrixScaling(&r, s.x, s.y, s.z));
}

void kmMatrix4::SetRotationY(f32 angle) {
  D3DXMATRIX r;
  kmFromDx(this, *D3DXMatrixRotationY(&r, angle));
}

void kmMatrix4::SetRotationZ(f32 angle) {
  D3DXMATRIX r;
  kmFromDx(this, *D3DXMatrixRotationZ(&r, angle));
}

void kmMatrix4::SetRotationAxis(const kmPnt3<float>& axis, f32 angle) {
  const D3DXVECTOR3 a = kmToDx(axis);
  D3DXMATRIX r;
  kmFromDx(this, *D3DXMatrixRotationAxis(&r, &a, angle));
}

// q must have unit length for the result to be a pure rotation.
void kmMatrix4::SetRotationQuaternion(const kmQuaternion& q) {
  const D3DXQUATERNION dq(q.x, q.y, q.z, q.w);
  D3DXMATRIX r;
  kmFromDx(this, *D3DXMatrixRotationQuaternion(&r, &dq));
}

void kmMatrix4::SetLookAt(const kmPnt3<float>& eye, const kmPnt3<float>& target, const kmPnt3<float>& up) {
  const D3DXVECTOR3 e = kmToDx(eye), t = kmToDx(target), u = kmToDx(up);
  D3DXMATRIX r;
  kmFromDx(this, *D3DXMatrixLookAtRH(&r, &e, &t, &u));
}

// D3DX takes the vertical angle, hence the division: fov 1.2 with aspect 1.5 gives 0.8 radians.
void kmMatrix4::SetPerspective(f32 fov, f32 aspect, f32 zNear, f32 zFar) {
  D3DXMATRIX r;
  kmFromDx(this, *D3DXMatrixPerspectiveFovRH(&r, fov / aspect, aspect, zNear, zFar));
}

// Recovers the planes from the two depth elements, shifts them and rebuilds those elements; the
// field of view stays. Near 1 and far 5 are stored as -1.25 and -1.25, giving zn = 1 and zf =
// -1.25 / -0.25 = 5. Offsets of 1 and 1 then store -1.5 and -3. m33 must be neither 0 nor -1, and
// the new planes must differ.
void kmMatrix4::OffsetDepthRange(f32 nearOffset, f32 farOffset) {
  const f32 m33 = m[10], m43 = m[14];
  const f32 zn = m43 / m33;
  const f32 zf = zn * m33 / (m33 + 1.f);
  const f32 n = zn + nearOffset, f = zf + farOffset;
  m[10] = f / (n - f);
  m[14] = n * f / (n - f);
}

void kmMatrix4::SetTransform(f32 x, f32 y, f32 z, const kmQuaternion& q, const kmPnt3<float>& scale) {
  const D3DXQUATERNION dq(q.x, q.y, q.z, q.w);
  D3DXMATRIX rot, s, r;
  D3DXMatrixRotationQuaternion(&rot, &dq);
  D3DXMatrixScaling(&s, scale.x, scale.y, scale.z);
  kmFromDx(this, *D3DXMatrixMultiply(&r, &s, &rot));
  // Written after the product, so the position is neither scaled nor rotated.
  m[12] = x;
  m[13] = y;
  m[14] = z;
}

void kmMatrix4::SetAxisLengths(const kmPnt3<float>& lengths) {
  const f32 wanted[3] = {lengths.x, lengths.y, lengths.z};
  for (u32 row = 0; row < 3; ++row) {
    kmPnt3<float> axis;
    GetRow(*this, row, &axis);
    const f32 len = axis.Length();
    // A row (0, 3, 4) has length 5; a wanted length of 10 doubles it to (0, 6, 8). The test avoids
    // dividing by zero, and a negative length flips the axis.
    if (len != 0.f) SetRow(this, row, axis * (wanted[row] / len));
  }
}

// The operands are swapped for D3DX because the left factor acts first. Both are copied
// beforehand, so a or b may be this matrix.
void kmMatrix4::SetProduct(const kmMatrix4& a, const kmMatrix4& b) {
  const D3DXMATRIX da = kmToDx(a), db = kmToDx(b);
  D3DXMATRIX r;
  kmFromDx(this, *D3DXMatrixMultiply(&r, &db, &da));
}

void kmMatrix4::PreMultiply(const kmMatrix4& mat) { PreMultiplyDx(this, kmToDx(mat)); }

// The offset runs along the matrix's own axes: with an X axis of (2, 0, 0), an offset of (3, 0, 0)
// moves row 3 by 6.
void kmMatrix4::PreTranslate(const kmPnt3<float>& p) {
  D3DXMATRIX t;
  PreMultiplyDx(this, *D3DXMatrixTranslation(&t, p.x, p.y, p.z));
}

// Scales rows 0 to 2 and leaves the translation as it was.
void kmMatrix4::PreScale(const kmPnt3<float>& s) {
  D3DXMATRIX t;
  PreMultiplyDx(this, *D3DXMatrixScaling(&t, s.x, s.y, s.z));
}

void kmMatrix4::PreRotateY(f32 angle) {
  D3DXMATRIX t;
  PreMultiplyDx(this, *D3DXMatrixRotationY(&t, angle));
}

void kmMatrix4::PreRotateZ(f32 angle) {
  D3DXMATRIX t;
  PreMultiplyDx(this, *D3DXMatrixRotationZ(&t, angle));
}

void kmMatrix4::SetTranspose(const kmMatrix4& mat) {
  const D3DXMATRIX d = kmToDx(mat);
  D3DXMATRIX r;
  kmFromDx(this, *D3DXMatrixTranspose(&r, &d));
}

bool kmMatrix4::SetInverse(const kmMatrix4& mat) {
  const D3DXMATRIX d = kmToDx(mat);
  D3DXMATRIX r;
  // The inverse goes to a local first, which keeps this matrix intact on failure and lets mat be
  // this matrix.
  if (!D3DXMatrixInverse(&r, nullptr, &d)) return false;
  kmFromDx(this, r);
  return true;
}

void kmMatrix4::AppendToString(krString* text) const {
  text->AppendText("\n");
  for (u32 row = 0; row < 4; ++row) {
    for (u32 col = 0; col < 4; ++col) {
      char value[32];
      // %g keeps six significant digits, so the text does not restore the exact floats.
      std::snprintf(value, sizeof(value), "%g,", static_cast<double>(m[row * 4 + col]));
      text->AppendText(value);
    }
    text->AppendText("\n");
  }
}
