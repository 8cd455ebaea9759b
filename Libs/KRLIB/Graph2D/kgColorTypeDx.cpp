/*
 * Translates between the engine's colour and depth codes, Direct3D formats, pixel sizes and
 * channel masks. Colour types are matched in both directions by scanning one table of pairs, while
 * a depth code is itself the index into its array. Pixel sizes and masks come from another table,
 * indexed by colour type and ending at type 20. The family functions are fixed choices between
 * formats, with 0 for no counterpart. Nothing here keeps state; unknown codes are logged where an
 * engine code is turned into a format.
 */
#include "Graph2D/kgColorTypeDx.h"

#include <iterator>

#include "Core/krLogChannelManager.h"

namespace {

struct ColorFormat {
  i32 type;
  D3DFORMAT format;
};

// Every colour type that has a Direct3D format, in type order.
constexpr ColorFormat kColorFormats[] = {
    {kgCT_A8, D3DFMT_A8},
    {kgCT_L8, D3DFMT_L8},
    {kgCT_A8L8, D3DFMT_A8L8},
    {kgCT_A4L4, D3DFMT_A4L4},
    {kgCT_R5G6B5, D3DFMT_R5G6B5},
    {kgCT_A1R5G5B5, D3DFMT_A1R5G5B5},
    {kgCT_X1R5G5B5, D3DFMT_X1R5G5B5},
    {kgCT_A4R4G4B4, D3DFMT_A4R4G4B4},
    {kgCT_X4R4G4B4, D3DFMT_X4R4G4B4},
    {kgCT_R8G8B8, D3DFMT_R8G8B8},
    {kgCT_A8R8G8B8, D3DFMT_A8R8G8B8},
    {kgCT_X8R8G8B8, D3DFMT_X8R8G8B8},
    {kgCT_A8P8, D3DFMT_A8P8},
    {kgCT_P8, D3DFMT_P8},
    {kgCT_V8U8, D3DFMT_V8U8},
    {kgCT_L6V5U5, D3DFMT_L6V5U5},
    {kgCT_X8L8V8U8, D3DFMT_X8L8V8U8},
    {kgCT_Q8W8V8U8, D3DFMT_Q8W8V8U8},
    {kgCT_V16U16, D3DFMT_V16U16},
    {kgCT_A2W10V10U10, D3DFMT_A2W10V10U10},
    {kgCT_UYVY, D3DFMT_UYVY},
    {kgCT_YUY2, D3DFMT_YUY2},
    {kgCT_DXT1, D3DFMT_DXT1},
    {kgCT_DXT2, D3DFMT_DXT2},
    {kgCT_DXT3, D3DFMT_DXT3},
    {kgCT_DXT4, D3DFMT_DXT4},
    {kgCT_DXT5, D3DFMT_DXT5},
    {kgCT_D24X8, D3DFMT_D24X8},
    {kgCT_D24S8, D3DFMT_D24S8},
    {kgCT_D16, D3DFMT_D16},
    {kgCT_R16F, D3DFMT_R16F},
    {kgCT_G16R16F, D3DFMT_G16R16F},
    {kgCT_A16B16G16R16F, D3DFMT_A16B16G16R16F},
    {kgCT_R32F, D3DFMT_R32F},
    {kgCT_G32R32F, D3DFMT_G32R32F},
    {kgCT_A32B32G32R32F, D3DFMT_A32B32G32R32F},
};

// The position in this array is the kgDepthType code, so the order must follow that enum.
constexpr D3DFORMAT kDepthFormats[] = {
    D3DFMT_UNKNOWN, D3DFMT_D15S1, D3DFMT_D16,   D3DFMT_D16_LOCKABLE,
    D3DFMT_D32,     D3DFMT_D24S8, D3DFMT_D24X8, D3DFMT_D24X4S4,
};

}  // namespace

i32 kgColorTypeFromD3DFormat(D3DFORMAT format) {
  for (const ColorFormat& entry : kColorFormats)
    if (entry.format == format) return entry.type;
  // Callers cannot tell this fallback from a real A8R8G8B8 match.
  return kgCT_A8R8G8B8;
}

D3DFORMAT kgD3DFormatFromColorType(i32 type) {
  // kgCT_NO_FORMAT lies inside the numeric range but has no table entry, so it ends at the
  // fallback as well.
  for (const ColorFormat& entry : kColorFormats)
    if (entry.type == type) return entry.format;
  KR_LOG(krLOG_FAILED, "Wrong Format : %d", type);
  return D3DFMT_A8R8G8B8;
}

i32 kgDepthTypeFromD3DFormat(D3DFORMAT format) {
  // The search starts at code 0, so D3DFMT_UNKNOWN answers kgDT_NONE and not the D16 fallback.
  for (i32 code = 0; code < static_cast<i32>(sizeof(kDepthFormats) / sizeof(kDepthFormats[0])); ++code)
    if (kDepthFormats[code] == format) return code;
  return kgDT_D16;
}

D3DFORMAT kgD3DFormatFromDepthType(i32 code) {
  if (code >= 0 && code < static_cast<i32>(sizeof(kDepthFormats) / sizeof(kDepthFormats[0])))
    return kDepthFormats[code];
  KR_LOG(krLOG_FAILED, "Wrong Format : %d", code);
  return D3DFMT_D16;
}

namespace {

// Rows are found by position: a new one must stand at the index of its colour type. The masks run
// red, green, blue, alpha.
struct TypeBits {
  u32 bits;
  kgColorMasks masks;
};

// Bits and file masks of types 0 to 20.
constexpr TypeBits kTypeBits[] = {
    {8, {0, 0, 0, 0xFF}},
    {8, {0xFF, 0xFF, 0xFF, 0}},
    {16, {0xFF, 0xFF, 0xFF, 0xFF00}},
    {8, {0x0F, 0x0F, 0x0F, 0xF0}},
    {16, {0xF800, 0x07E0, 0x001F, 0}},
    {16, {0x7C00, 0x03E0, 0x001F, 0x8000}},
    {16, {0x7C00, 0x03E0, 0x001F, 0}},
    {16, {0x0F00, 0x00F0, 0x000F, 0xF000}},
    {16, {0x0F00, 0x00F0, 0x000F, 0}},
    {24, {0xFF0000, 0xFF00, 0xFF, 0}},
    {32, {0xFF0000, 0xFF00, 0xFF, 0xFF000000}},
    {32, {0xFF0000, 0xFF00, 0xFF, 0}},
    {16, {0, 0, 0, 0xFF00}},
    {8, {0, 0, 0, 0}},
    {16, {0, 0, 0, 0}},
    {16, {0, 0, 0, 0}},
    {32, {0, 0, 0, 0}},
    {32, {0, 0, 0, 0}},
    {32, {0, 0, 0, 0}},
    {32, {0, 0, 0, 0}},
    {32, {0, 0, 0, 0}},
};

}  // namespace

u32 kgBitsPerPixel(i32 type) {
  // The packed and block-compressed types from 21 up have no row here. A size of 0 makes
  // kgImageClass::Create produce an image without pixel storage.
  if (type < 0 || type >= static_cast<i32>(std::size(kTypeBits))) return 0;
  return kTypeBits[type].bits;
}

kgColorMasks kgMasksOf(i32 type) {
  if (type < 0 || type >= static_cast<i32>(std::size(kTypeBits))) return {0, 0, 0, 0};
  return kTypeBits[type].masks;
}

// Formats with several alpha bits go to DXT5, those without alpha to DXT1. A1R5G5B5 is in neither
// group and gives 0.
D3DFORMAT kgCompressedFormatFor(D3DFORMAT format) {
  switch (format) {
    case D3DFMT_A8R8G8B8:
    case D3DFMT_A4R4G4B4:
      return D3DFMT_DXT5;
    case D3DFMT_X8R8G8B8:
    case D3DFMT_R5G6B5:
    case D3DFMT_X4R4G4B4:
      return D3DFMT_DXT1;
    default:
      return static_cast<D3DFORMAT>(0);
  }
}

// A format that is already 16-bit gives 0, not itself, so 0 does not mean that the format is
// unusable.
D3DFORMAT kg16BitFormatFor(D3DFORMAT format) {
  switch (format) {
    case D3DFMT_A8R8G8B8:
    case D3DFMT_DXT5:
      return D3DFMT_A4R4G4B4;
    case D3DFMT_X8R8G8B8:
    case D3DFMT_DXT1:
      return D3DFMT_R5G6B5;
    default:
      return static_cast<D3DFORMAT>(0);
  }
}

// Undoes the 16-bit choice by channel layout: A8R8G8B8 becomes A4R4G4B4 there and A8R8G8B8 again
// here, though the dropped low bits do not return.
D3DFORMAT kg32BitFormatFor(D3DFORMAT format) {
  switch (format) {
    case D3DFMT_A4R4G4B4:
    case D3DFMT_DXT5:
      return D3DFMT_A8R8G8B8;
    case D3DFMT_R5G6B5:
    case D3DFMT_DXT1:
      return D3DFMT_X8R8G8B8;
    default:
      return static_cast<D3DFORMAT>(0);
  }
}

bool kgIsCompressedFormat(D3DFORMAT format) {
  return format == D3DFMT_DXT1 || format == D3DFMT_DXT2 || format == D3DFMT_DXT3 || format == D3DFMT_DXT4 ||
         format == D3DFMT_DXT5;
}

// Membership is by family, not by size: A8L8 also takes 16 bits but is not counted.
bool kgIs16BitFormat(D3DFORMAT format) {
  return format == D3DFMT_R5G6B5 || format == D3DFMT_X1R5G5B5 || format == D3DFMT_A1R5G5B5 ||
         format == D3DFMT_A4R4G4B4 || format == D3DFMT_X4R4G4B4;
}

bool kgIs32BitFormat(D3DFORMAT format) { return format == D3DFMT_A8R8G8B8 || format == D3DFMT_X8R8G8B8; }
