/*
 * Checks the conversions between 32-bit and 16-bit floats by exact bit patterns, first on chosen
 * rounding cases and then over the whole 16-bit range.
 */
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <limits>

#include "D3DX9/plD3DX9Half.h"

namespace {

TEST(plD3DX9Half, FloatsConvertToTheNearestHalf) {
  struct Case {
    float in;
    WORD half;
  };
  // 65504 is the largest finite half; 65520 lies midway to 65536 and goes to infinity. 3 * 2^-25
  // is 1.5 smallest steps, a tie that goes to the even 2.
  const Case cases[] = {
      {0.f, 0x0000},
      {-0.f, 0x8000},
      {1.f, 0x3C00},
      {-2.f, 0xC000},
      {0.5f, 0x3800},
      {65504.f, 0x7BFF},
      {65520.f, 0x7C00},
      {1e10f, 0x7C00},
      {-1e10f, 0xFC00},
      {std::ldexp(1.f, -24), 0x0001},
      {std::ldexp(1.f, -14), 0x0400},
      {std::ldexp(1.f, -26), 0x0000},
      {std::ldexp(3.f, -25), 0x0002},
      {1.f + std::ldexp(1.f, -11), 0x3C00},  // tie: to even
      {1.f + std::ldexp(3.f, -11), 0x3C02},  // tie: to even, upwards
      {std::numeric_limits<float>::infinity(), 0x7C00},
  };
  for (const Case& c : cases) {
    D3DXFLOAT16 h{};
    D3DXFloat32To16Array(&h, &c.in, 1);
    EXPECT_EQ(h.value, c.half) << c.in;
  }
  const float nan = std::numeric_limits<float>::quiet_NaN();
  D3DXFLOAT16 h{};
  D3DXFloat32To16Array(&h, &nan, 1);
  // A NaN needs a full exponent and a nonzero mantissa; its payload is left open.
  EXPECT_EQ(h.value & 0x7C00, 0x7C00);
  EXPECT_NE(h.value & 0x03FF, 0);
}

TEST(plD3DX9Half, EveryHalfComesBackExactly) {
  // The counter is wider than WORD, which would wrap before reaching 0x10000.
  for (unsigned v = 0; v < 0x10000; ++v) {
    const D3DXFLOAT16 h{static_cast<WORD>(v)};
    float f = 0.f;
    D3DXFloat16To32Array(&f, &h, 1);
    if ((v & 0x7C00) == 0x7C00 && (v & 0x3FF)) {
      EXPECT_TRUE(std::isnan(f)) << v;
      continue;
    }
    D3DXFLOAT16 back{};
    D3DXFloat32To16Array(&back, &f, 1);
    ASSERT_EQ(back.value, v) << f;
  }
  const D3DXFLOAT16 denormal{0x0001};
  float f = 0.f;
  D3DXFloat16To32Array(&f, &denormal, 1);
  EXPECT_EQ(f, std::ldexp(1.f, -24));
}

}  // namespace
