/*
 * Converts arrays between floats and half floats by moving the sign, exponent and mantissa bits
 * directly, with one helper for each direction and no shared state.
 */
#include "D3DX9/plD3DX9Half.h"

#include <bit>
#include <cstdint>

namespace {

WORD ToHalf(float f) {
  const uint32_t x = std::bit_cast<uint32_t>(f);
  const uint32_t sign = (x >> 16) & 0x8000u;
  const uint32_t exponent = (x >> 23) & 0xFFu;
  uint32_t mantissa = x & 0x7FFFFFu;
  if (exponent == 0xFFu) return static_cast<WORD>(sign | 0x7C00u | (mantissa ? 0x200u | (mantissa >> 13) : 0u));
  // Rebiases the exponent from 127 to 15, so 1.0 gives 15.
  const int e = static_cast<int>(exponent) - 127 + 15;
  if (e >= 0x1F) return static_cast<WORD>(sign | 0x7C00u);
  if (e <= 0) {
    // Below 2^-25, half the smallest half denormal, so it rounds to a signed zero.
    if (e < -10) return static_cast<WORD>(sign);
    mantissa |= 0x800000u;
    // A half denormal counts units of 2^-24: for 2^-15, e is 0, the shift is 14 and 0x800000
    // becomes 0x200.
    const uint32_t shift = static_cast<uint32_t>(14 - e);
    uint32_t half = mantissa >> shift;
    const uint32_t rest = mantissa & ((1u << shift) - 1u);
    const uint32_t halfway = 1u << (shift - 1u);
    if (rest > halfway || (rest == halfway && (half & 1u))) ++half;
    return static_cast<WORD>(sign | half);
  }
  uint32_t half = (static_cast<uint32_t>(e) << 10) | (mantissa >> 13);
  const uint32_t rest = mantissa & 0x1FFFu;
  // A carry out of the mantissa moves into the exponent, up to infinity.
  if (rest > 0x1000u || (rest == 0x1000u && (half & 1u))) ++half;
  return static_cast<WORD>(sign | half);
}

float ToFloat(WORD h) {
  const uint32_t sign = static_cast<uint32_t>(h & 0x8000u) << 16;
  const uint32_t exponent = (h >> 10) & 0x1Fu;
  uint32_t mantissa = h & 0x3FFu;
  if (exponent == 0x1F) return std::bit_cast<float>(sign | 0x7F800000u | (mantissa << 13));
  if (exponent == 0) {
    if (!mantissa) return std::bit_cast<float>(sign);
    // Normalises a denormal. Mantissa 1 needs ten shifts, so e ends at 9 and the exponent is 103,
    // which is 2^-24.
    int e = -1;
    do {
      ++e;
      mantissa <<= 1;
    } while (!(mantissa & 0x400u));
    return std::bit_cast<float>(sign | (static_cast<uint32_t>(127 - 15 - e) << 23) | ((mantissa & 0x3FFu) << 13));
  }
  return std::bit_cast<float>(sign | ((exponent + 127 - 15) << 23) | (mantissa << 13));
}

}  // namespace

// Returns out; n may be 0.
D3DXFLOAT16* D3DXFloat32To16Array(D3DXFLOAT16* out, const float* in, UINT n) {
  for (UINT i = 0; i < n; ++i) out[i].value = ToHalf(in[i]);
  return out;
}

float* D3DXFloat16To32Array(float* out, const D3DXFLOAT16* in, UINT n) {
  for (UINT i = 0; i < n; ++i) out[i] = ToFloat(in[i].value);
  return out;
}
