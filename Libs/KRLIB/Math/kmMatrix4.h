// The 4x4 float matrix of every 3D subsystem: sixteen floats in row order,
// points are row vectors multiplied on the left (p' = p x M). Rows 0, 1 and 2
// hold the X, Y and Z axes of the frame, row 3 the translation (elements 12,
// 13, 14). The layout is the D3DX matrix's. No virtual operations.
#pragma once

#include "Core/krTypes.h"
#include "Math/kmPnt3.h"

class krStreamIO;
class kmQuaternion;
template <class C>
class krStringBasic;
typedef krStringBasic<char> krString;

class kmMatrix4 {
 public:
  f32 m[16];

  // The identity.
  kmMatrix4();
  kmMatrix4(const kmMatrix4& o) = default;
  kmMatrix4& operator=(const kmMatrix4& o) = default;

  f32& operator[](u32 i) { return m[i]; }
  f32 operator[](u32 i) const { return m[i]; }

  void SetIdentity();
  // The 64 raw bytes in one transfer; true when it moved one element.
  bool Serialize(krStreamIO* stream);

  void SetTranslationMatrix(const kmPnt3<float>& p);
  void SetTranslation(const kmPnt3<float>& p);
  void GetTranslation(kmPnt3<float>* out) const;
  void SetAxisX(const kmPnt3<float>& v);
  void GetAxisX(kmPnt3<float>* out) const;
  void GetAxisY(kmPnt3<float>* out) const;
  void GetNegatedAxisY(kmPnt3<float>* out) const;
  void SetAxes(const kmPnt3<float>& xAxis, const kmPnt3<float>& yAxis, const kmPnt3<float>& zAxis,
               const kmPnt3<float>& position);

  void SetScaling(const kmPnt3<float>& s);
  void SetRotationY(f32 angle);
  void SetRotationZ(f32 angle);
  void SetRotationAxis(const kmPnt3<float>& axis, f32 angle);
  void SetRotationQuaternion(const kmQuaternion& q);
  // Right-handed view matrix.
  void SetLookAt(const kmPnt3<float>& eye, const kmPnt3<float>& target, const kmPnt3<float>& up);
  // Right-handed projection whose vertical field of view is fov / aspect.
  void SetPerspective(f32 fov, f32 aspect, f32 zNear, f32 zFar);
  // Moves the near and far planes of a right-handed perspective projection.
  void OffsetDepthRange(f32 nearOffset, f32 farOffset);
  // Scale first, then rotate, then translate to (x, y, z).
  void SetTransform(f32 x, f32 y, f32 z, const kmQuaternion& q, const kmPnt3<float>& scale);
  // Rescales rows 0, 1, 2 to the given lengths; a row of length 0 is kept.
  void SetAxisLengths(const kmPnt3<float>& lengths);

  // this = b x a (a applied after b).
  void SetProduct(const kmMatrix4& a, const kmMatrix4& b);
  // this = mat x this.
  void PreMultiply(const kmMatrix4& mat);
  void PreTranslate(const kmPnt3<float>& p);
  void PreScale(const kmPnt3<float>& s);
  void PreRotateY(f32 angle);
  void PreRotateZ(f32 angle);
  void SetTranspose(const kmMatrix4& mat);
  // False, with this unchanged, when mat has no inverse.
  bool SetInverse(const kmMatrix4& mat);

  // Appends a line feed, then each row as four "%g," values and a line feed.
  void AppendToString(krString* text) const;
};

static_assert(sizeof(kmMatrix4) == 64, "kmMatrix4 is sixteen 32-bit floats");
