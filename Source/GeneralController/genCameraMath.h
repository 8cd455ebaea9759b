// Vector arithmetic of the camera code on engine points.
#pragma once

#include <cmath>

#include "Math/kmPnt3.h"

namespace genCameraMath {

typedef kmPnt3<float> V3;

inline V3 Add(const V3& a, const V3& b) { return V3(a.x + b.x, a.y + b.y, a.z + b.z); }
inline V3 Sub(const V3& a, const V3& b) { return V3(a.x - b.x, a.y - b.y, a.z - b.z); }
inline float Dot(const V3& a, const V3& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
inline V3 Cross(const V3& a, const V3& b) {
  return V3(a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x);
}
// The unit vector; a zero vector stays zero.
inline V3 Normalize(const V3& a) {
  const float length = a.Length();
  return length > 0.f ? a * (1.f / length) : V3();
}

}  // namespace genCameraMath
