// Two-component point or vector: x, y, no virtual operations, copied by value.
#pragma once

template <class T>
class kmPnt2 {
 public:
  T x;
  T y;

  constexpr kmPnt2() : x(T()), y(T()) {}
  constexpr kmPnt2(T px, T py) : x(px), y(py) {}

  constexpr bool operator==(const kmPnt2& o) const { return x == o.x && y == o.y; }
  constexpr bool operator!=(const kmPnt2& o) const { return !(*this == o); }
};

static_assert(sizeof(kmPnt2<float>) == 8, "kmPnt2<float> is two 32-bit floats");
