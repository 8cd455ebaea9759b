// The engine's pixel-format codes (colour types) and depth-buffer codes, and
// their mapping to and from Direct3D 9 formats.
#pragma once

#include "Core/krTypes.h"
#include "D3D9/plD3D9Types.h"

enum kgColorType : i32 {
  kgCT_A8 = 0,
  kgCT_L8 = 1,
  kgCT_A8L8 = 2,
  kgCT_A4L4 = 3,
  kgCT_R5G6B5 = 4,
  kgCT_A1R5G5B5 = 5,
  kgCT_X1R5G5B5 = 6,
  kgCT_A4R4G4B4 = 7,
  kgCT_X4R4G4B4 = 8,
  kgCT_R8G8B8 = 9,
  kgCT_A8R8G8B8 = 10,
  kgCT_X8R8G8B8 = 11,
  kgCT_A8P8 = 12,
  kgCT_P8 = 13,
  kgCT_V8U8 = 14,
  kgCT_L6V5U5 = 15,
  kgCT_X8L8V8U8 = 16,
  kgCT_Q8W8V8U8 = 17,
  kgCT_V16U16 = 18,
  kgCT_NO_FORMAT = 19,
  kgCT_A2W10V10U10 = 20,
  kgCT_UYVY = 21,
  kgCT_YUY2 = 22,
  kgCT_DXT1 = 23,
  kgCT_DXT2 = 24,
  kgCT_DXT3 = 25,
  kgCT_DXT4 = 26,
  kgCT_DXT5 = 27,
  kgCT_D24X8 = 28,
  kgCT_D24S8 = 29,
  kgCT_D16 = 30,
  kgCT_R16F = 31,
  kgCT_G16R16F = 32,
  kgCT_A16B16G16R16F = 33,
  kgCT_R32F = 34,
  kgCT_G32R32F = 35,
  kgCT_A32B32G32R32F = 36,
  kgCT_COUNT = 37,  // also "none" in the fallback table
};

enum kgDepthType : i32 {
  kgDT_NONE = 0,
  kgDT_D15S1 = 1,
  kgDT_D16 = 2,
  kgDT_D16_LOCKABLE = 3,
  kgDT_D32 = 4,
  kgDT_D24S8 = 5,
  kgDT_D24X8 = 6,
  kgDT_D24X4S4 = 7,
};

// An unlisted format gives A8R8G8B8, without a message.
i32 kgColorTypeFromD3DFormat(D3DFORMAT format);
// A type without a format logs "Wrong Format : %d" and gives D3DFMT_A8R8G8B8.
D3DFORMAT kgD3DFormatFromColorType(i32 type);
// Any other format gives D16.
i32 kgDepthTypeFromD3DFormat(D3DFORMAT format);
// Any other code logs "Wrong Format : %d" and gives D3DFMT_D16.
D3DFORMAT kgD3DFormatFromDepthType(i32 code);

// Bits per pixel of a colour type (0 for types 21 and above and for
// unlisted values), and the masks written into image files.
u32 kgBitsPerPixel(i32 type);
struct kgColorMasks {
  u32 red, green, blue, alpha;
};
kgColorMasks kgMasksOf(i32 type);

// The families of formats the texture settings choose from. The "For"
// functions give the counterpart in the family, or 0 when there is none.
D3DFORMAT kgCompressedFormatFor(D3DFORMAT format);
D3DFORMAT kg16BitFormatFor(D3DFORMAT format);
D3DFORMAT kg32BitFormatFor(D3DFORMAT format);
bool kgIsCompressedFormat(D3DFORMAT format);
bool kgIs16BitFormat(D3DFORMAT format);
bool kgIs32BitFormat(D3DFORMAT format);
