// Three-component point or vector: x, y, z, no virtual operations, copied by
// value.
#pragma once

#include <cmath>

template <class T>
class kmPnt3 {
 public:
  T x;
  T y;
  T z;

  constexpr kmPnt3() : x(T()), y(T()), z(T()) {}
  constexpr kmPnt3(T px, T py, T pz) : x(px), y(py), z(pz) {}

  constexpr kmPnt3 operator*(T s) const { return kmPnt3(x * s, y * s, z * s); }
  T Length() const { return std::sqrt(x * x + y * y + z * z); }

  constexpr bool operator==(const kmPnt3& o) const { return x == o.x && y == o.y && z == o.z; }
  constexpr bool operator!=(const kmPnt3& o) const { return !(*this == o); }
};

static_assert(sizeof(kmPnt3<float>) == 12, "kmPnt3<float> is three 32-bit floats");
