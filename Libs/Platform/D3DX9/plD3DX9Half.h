// Conversions between 32-bit floats and 16-bit IEEE 754 half floats, as the
// D3DX array functions make them: rounding to the nearest half (ties to
// even), values beyond the half range to infinity, NaN kept as NaN, small
// values to half denormals or zero.
#pragma once

#include "D3D9/plD3D9Types.h"

struct D3DXFLOAT16 {
  WORD value;
};

D3DXFLOAT16* D3DXFloat32To16Array(D3DXFLOAT16* out, const float* in, UINT n);
float* D3DXFloat16To32Array(float* out, const D3DXFLOAT16* in, UINT n);
