// Run-time library functions whose results the game depends on and that
// differ on Linux: the Windows random generator, and the conversions of
// numbers read from files, which stay defined for any value a file holds.
#pragma once

#include <cmath>
#include <limits>
#include <type_traits>

namespace plCrt {

constexpr int RAND_MAX_WIN = 0x7FFF;

// state = state * 214013 + 2531011; result = (state >> 16) & 0x7FFF.
int Rand();
void Srand(unsigned int seed);

// Whether the real number, truncated toward zero, fits in the integer type T
// (never for NaN or an infinity); the truncated value goes to *out.
template <class T>
bool ToInteger(double v, T* out) {
  static_assert(std::is_integral_v<T>);
  if (!std::isfinite(v)) return false;
  const double t = std::trunc(v);
  // Both bounds are exact powers of two: the lowest value, and one past the
  // highest.
  const double low = static_cast<double>(std::numeric_limits<T>::min());
  const double pastHigh = std::ldexp(1.0, std::numeric_limits<T>::digits);
  if (t < low || t >= pastHigh) return false;
  *out = static_cast<T>(t);
  return true;
}

// The real number truncated toward zero and held to the range of T: an
// infinity gives the nearer end, NaN gives 0.
template <class T>
T ClampToInteger(double v) {
  T out = 0;
  if (ToInteger(v, &out)) return out;
  if (std::isnan(v)) return 0;
  return v < 0 ? std::numeric_limits<T>::min() : std::numeric_limits<T>::max();
}

}  // namespace plCrt
