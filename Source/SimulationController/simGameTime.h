// Game time as the city rules read it: milliseconds of the game clock.
#pragma once

#include <cmath>
#include <limits>

#include "Core/krTypes.h"
#include "GeneralController/genModuleChrono.h"

// The game clock's time, 0 without a clock.
inline i64 simGameNow() {
  genModuleChrono* clock = genModuleChrono::GetInstance();
  return clock ? clock->GetGameTime() : 0;
}

// The game time of the last frame, 0 without a clock.
inline i64 simGameFrameTime() {
  genModuleChrono* clock = genModuleChrono::GetInstance();
  return clock ? clock->GetGameFrameTime() : 0;
}

// A real number truncated toward zero into 32 bits, stopping at the ends of
// the range (NaN is 0): values read from data may be anything.
inline i32 simTruncInt(f64 value) {
  if (std::isnan(value)) return 0;
  if (value >= 2147483647.0) return std::numeric_limits<i32>::max();
  if (value <= -2147483648.0) return std::numeric_limits<i32>::min();
  return static_cast<i32>(value);
}

// A time computed in floating point, truncated toward zero; values beyond the
// 64-bit range (scripts and saved records may ask for absurd durations) stop
// at its ends, and NaN is 0.
inline i64 simTruncTime(f64 ms) {
  constexpr f64 kLimit = 9.2e18;
  if (std::isnan(ms)) return 0;
  if (ms >= kLimit) return static_cast<i64>(kLimit);
  if (ms <= -kLimit) return -static_cast<i64>(kLimit);
  return static_cast<i64>(ms);
}
