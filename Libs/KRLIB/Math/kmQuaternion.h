// Rotation quaternion: x, y, z, w in the D3DX layout, no virtual operations.
#pragma once

#include "Core/krTypes.h"

class krStreamIO;

class kmQuaternion {
 public:
  f32 x = 0.f;
  f32 y = 0.f;
  f32 z = 0.f;
  f32 w = 1.f;

  kmQuaternion() = default;
  kmQuaternion(f32 qx, f32 qy, f32 qz, f32 qw) : x(qx), y(qy), z(qz), w(qw) {}

  void Set(f32 qx, f32 qy, f32 qz, f32 qw) {
    x = qx;
    y = qy;
    z = qz;
    w = qw;
  }
  kmQuaternion& operator=(const kmQuaternion& o) = default;
  kmQuaternion(const kmQuaternion& o) = default;

  // The 16 raw bytes in one transfer; true when it moved one element.
  bool Serialize(krStreamIO* stream);

  // Spherical interpolation from q1 (t = 0) to q2 (t = 1) along the shorter arc.
  void Slerp(const kmQuaternion& q1, const kmQuaternion& q2, f32 t);
};

static_assert(sizeof(kmQuaternion) == 16, "kmQuaternion is four 32-bit floats");
