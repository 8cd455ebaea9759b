// Three-component point or vector: x, y, z, no virtual operations, copied by
// value.
#pragma once

#include <cmath>

// Supplies the componentwise arithmetic, dot and cross products that the matrix and intersection
// code is built on.
template <class T>
class kmPnt3 {
 public:
  T x;
  T y;
  T z;

  constexpr kmPnt3() : x(T()), y(T()), z(T()) {}
  constexpr kmPnt3(T px, T py, T pz) : x(px), y(py), z(pz) {}

  constexpr kmPnt3 operator+(const kmPnt3& o) const { return kmPnt3(x + o.x, y + o.y, z + o.z); }
  constexpr kmPnt3 operator-(const kmPnt3& o) const { return kmPnt3(x - o.x, y - o.y, z - o.z); }
  constexpr kmPnt3 operator*(T s) const { return kmPnt3(x * s, y * s, z * s); }
  T Length() const { return std::sqrt(x * x + y * y + z * z); }

  // Exact comparison without tolerance; a NaN component makes a point unequal even to itself.
  constexpr bool operator==(const kmPnt3& o) const { return x == o.x && y == o.y && z == o.z; }
  constexpr bool operator!=(const kmPnt3& o) const { return !(*this == o); }
};

template <class T>
constexpr T kmDot(const kmPnt3<T>& a, const kmPnt3<T>& b) {
  return a.x * b.x + a.y * b.y + a.z * b.z;
}

// Order matters: X x Y gives Z, while Y x X gives -Z.
template <class T>
constexpr kmPnt3<T> kmCross(const kmPnt3<T>& a, const kmPnt3<T>& b) {
  return kmPnt3<T>(a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x);
}

// Guards against padding or added members changing the size of the float version.
static_assert(sizeof(kmPnt3<float>) == 12, "kmPnt3<float> is three 32-bit floats");
