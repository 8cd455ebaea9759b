// The vertex element types of declarations: how many bytes an element takes,
// how many components it has and how each is read. Every reader of vertex
// data (the device, the rasteriser, the FVF helpers, the engine's
// declarations) asks here.
#pragma once

#include <cstring>
#include <vector>

#include "D3D9/plD3D9Types.h"

namespace plD3D9VertexElement {

// Bytes of an element of the type; 0 for D3DDECLTYPE_UNUSED and above.
UINT Bytes(DWORD type);
// Components the type carries (1 to 4); 0 for D3DDECLTYPE_UNUSED and above.
UINT Components(DWORD type);
// Floating-point components only (FLOAT1 to FLOAT4): the component count;
// 0 for every other type.
UINT FloatComponents(DWORD type);

// Reads an element of the type from p (Bytes(type) readable) as four floats,
// the components it lacks filled with 0, 0, 0, 1. Normalised types read in
// 0..1 (unsigned) or -1..1 (signed); a D3DCOLOR reads as (red, green, blue,
// alpha) in 0..1. False, with (0, 0, 0, 1), for an unknown type.
bool Decode(DWORD type, const BYTE* p, float out[4]);

// Decode of the floating-point types (FLOAT1 to FLOAT4) into out, which
// holds (0, 0, 0, 1); false, with out untouched, for every other type.
// Inline for the readers of every vertex: a copy of a size known here.
template <size_t kFloats>
bool CopyFloats(const BYTE* p, float out[4]) {
  std::memcpy(out, p, 4 * kFloats);
  return true;
}
inline bool DecodeFloats(DWORD type, const BYTE* p, float out[4]) {
  switch (type) {
    case D3DDECLTYPE_FLOAT1:
      return CopyFloats<1>(p, out);
    case D3DDECLTYPE_FLOAT2:
      return CopyFloats<2>(p, out);
    case D3DDECLTYPE_FLOAT3:
      return CopyFloats<3>(p, out);
    case D3DDECLTYPE_FLOAT4:
      return CopyFloats<4>(p, out);
    default:
      return false;
  }
}

// Writes four floats as an element of the type to p (Bytes(type) bytes),
// the reverse of Decode: components the type lacks are dropped, normalised
// and integer types are clamped to their range and rounded. False, with
// nothing written, for an unknown type.
bool Encode(DWORD type, const float in[4], BYTE* p);

// The elements an FVF code stands for, all in stream 0 in FVF order and
// without the end element; size receives the vertex size in bytes. Blend
// weights beyond four floats take their bytes without an element.
std::vector<D3DVERTEXELEMENT9> FvfElements(DWORD fvf, UINT* size = nullptr);

}  // namespace plD3D9VertexElement
