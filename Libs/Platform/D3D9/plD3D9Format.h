// Storage layout and pixel coding of the surface formats of the software
// device.
#pragma once

#include <cstddef>

#include "D3D9/plD3D9Types.h"

namespace plD3D9Format {

// Bytes of one pixel (of one 4 x 4 block for the compressed formats); 0 for
// a format that cannot back a surface.
UINT BytesPerElement(D3DFORMAT format);
bool IsCompressed(D3DFORMAT format);
bool IsDepth(D3DFORMAT format);
// Depth formats whose surfaces may be locked.
bool IsLockableDepth(D3DFORMAT format);
UINT StencilBits(D3DFORMAT format);
// Largest storage the device gives one surface. Pitches stay far below
// the signed 32 bits of a locked rectangle, and the device counts its memory
// in 32 bits.
constexpr ULONGLONG kMaxSurfaceBytes = 1ull << 30;
// Storage bytes of a surface (pitch times rows, in 64 bits); 0 when the
// format has no surface layout. Sizes stop at kStorageCeiling, so that sums
// over the levels and faces of a texture cannot overflow.
constexpr ULONGLONG kStorageCeiling = 1ull << 56;
ULONGLONG StorageBytes(D3DFORMAT format, UINT width, UINT height);
// The row of pixels (of blocks) and the number of rows of a surface; false
// when the format has no surface layout or the surface would take more than
// kMaxSurfaceBytes.
bool Layout(D3DFORMAT format, UINT width, UINT height, UINT* pitch, UINT* rows);

// Writes a 32-bit ARGB colour as one pixel of the format (false when the
// format cannot take colours: compressed, depth, palettes, video formats).
bool EncodeColor(D3DFORMAT format, D3DCOLOR color, BYTE* pixel);
// Reads one pixel back as 32-bit ARGB; channels the format lacks read as
// 255 for alpha and 0 for colours.
bool DecodeColor(D3DFORMAT format, const BYTE* pixel, D3DCOLOR* color);
// Writes depth (clamped to 0..1) and, when writeStencil, stencil into one
// depth-buffer element, keeping the part that is not written.
bool EncodeDepthStencil(D3DFORMAT format, float z, bool writeDepth, DWORD stencil, bool writeStencil, BYTE* element);
// IEEE half-precision floats (rounded to nearest; overflow gives infinity).
WORD FloatToHalf(float f);
float HalfToFloat(WORD h);

// Reads the depth (0..1) of one depth-buffer element.
bool DecodeDepth(D3DFORMAT format, const BYTE* element, float* z);

}  // namespace plD3D9Format
