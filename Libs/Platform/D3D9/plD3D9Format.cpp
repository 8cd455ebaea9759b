/*
 * Converts single elements between Direct3D 9 storage formats and 8-bit ARGB colours or depth and
 * stencil values, and works out how much memory surfaces take. The sizes start from
 * BytesPerElement: Layout64 turns them into pitch and rows in 64 bits, then StorageBytes and
 * Layout each apply their own limit. The colour converters pass through 8-bit channels, which are
 * rescaled for narrow formats, widened for 16-bit ones or turned into unit floats for float ones.
 * A converter answers false for a format it does not handle, block-compressed ones among them. No
 * state is kept between calls.
 */
#include "D3D9/plD3D9Format.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace plD3D9Format {

namespace {

// Rows of uncompressed surfaces start on this many bytes.
constexpr UINT kPitchAlignment = 16;

// Takes at most 4 bytes. Bytes not read stay zero, so a 16-bit element arrives zero-extended and
// its top field needs no mask. The memcpy also allows an unaligned p.
DWORD Load(const BYTE* p, UINT bytes) {
  DWORD v = 0;
  std::memcpy(&v, p, bytes);  // little-endian, as the platform
  return v;
}

void Store(BYTE* p, DWORD v, UINT bytes) { std::memcpy(p, &v, bytes); }

// Scales an 8-bit channel to n bits and back, rounding.
DWORD Down(DWORD c8, int bits) { return (c8 * ((1u << bits) - 1) + 127) / 255; }
// Adding half the divisor rounds to nearest. With 5 bits, 16 becomes (4080 + 15) / 31 = 132, and
// Down turns 132 back into 4219 / 255 = 16; full scale maps to full scale both ways.
DWORD Up(DWORD c, int bits) { return (c * 255 + ((1u << bits) - 1) / 2) / ((1u << bits) - 1); }

struct Channels {
  DWORD a, r, g, b;
};

Channels Split(D3DCOLOR c) { return {c >> 24, (c >> 16) & 0xFF, (c >> 8) & 0xFF, c & 0xFF}; }

float ToUnit(DWORD c8) { return static_cast<float>(c8) / 255.f; }

DWORD FromUnit(float v) {
  // Written as a negated test so that NaN gives 0 along with zero and negative values. In the
  // range between, 0.5 becomes 128.
  if (!(v > 0.f)) return 0;
  if (v >= 1.f) return 255;
  return static_cast<DWORD>(v * 255.f + 0.5f);
}

}  // namespace

// Rounds to the nearest half float, ties away from zero. The exponent bias moves from 127 to 15,
// so 1.0 gets exponent 15 and becomes 0x3C00.
WORD FloatToHalf(float f) {
  DWORD bits;
  std::memcpy(&bits, &f, 4);
  const DWORD sign = (bits >> 16) & 0x8000;
  const int exponent = static_cast<int>((bits >> 23) & 0xFF) - 127 + 15;
  DWORD mantissa = bits & 0x7FFFFF;
  if (exponent <= 0) {
    // Magnitudes below 2^-25, half the smallest subnormal, go to a zero that keeps its sign.
    if (exponent < -10) return static_cast<WORD>(sign);
    mantissa |= 0x800000;
    // Subnormal results count in units of 2^-24, so the implicit leading bit is made explicit and
    // shifted down with rounding. For 2^-24 the exponent is -9 and the shift 23, which gives 1.
    const int shift = 14 - exponent;
    return static_cast<WORD>(sign | ((mantissa + (1u << (shift - 1))) >> shift));
  }
  // Magnitudes of 65536 and more become infinity. Values from 65520 up to there reach the same
  // 0x7C00 through the rounding carry below.
  if (exponent >= 31) return static_cast<WORD>(sign | 0x7C00);
  // A carry out of the mantissa moves into the exponent.
  return static_cast<WORD>(sign | ((static_cast<DWORD>(exponent) << 10) + ((mantissa + 0x1000) >> 13)));
}

// Exact, since a float can hold each finite half value. For 0x3C00 the exponent is 15 and the
// mantissa 0x400, so 1024 * 2^-10 = 1. The sign is applied last, which keeps negative zero.
float HalfToFloat(WORD h) {
  const int exponent = (h >> 10) & 0x1F;
  const int mantissa = h & 0x3FF;
  float v;
  if (exponent == 0)
    v = std::ldexp(static_cast<float>(mantissa), -24);
  else if (exponent == 31)
    v = mantissa ? NAN : INFINITY;
  else
    v = std::ldexp(static_cast<float>(mantissa | 0x400), exponent - 25);
  return (h & 0x8000) ? -v : v;
}

// Bytes of one pixel or index, but of one 4x4 block for the DXT formats. An answer of 0 marks a
// format unknown here, which Layout64 takes as having no layout.
UINT BytesPerElement(D3DFORMAT format) {
  switch (format) {
    case D3DFMT_R3G3B2:
    case D3DFMT_A8:
    case D3DFMT_P8:
    case D3DFMT_L8:
    case D3DFMT_A4L4:
      return 1;
    case D3DFMT_R5G6B5:
    case D3DFMT_X1R5G5B5:
    case D3DFMT_A1R5G5B5:
    case D3DFMT_A4R4G4B4:
    case D3DFMT_A8R3G3B2:
    case D3DFMT_X4R4G4B4:
    case D3DFMT_A8P8:
    case D3DFMT_A8L8:
    case D3DFMT_V8U8:
    case D3DFMT_L6V5U5:
    case D3DFMT_D16_LOCKABLE:
    case D3DFMT_D15S1:
    case D3DFMT_D16:
    case D3DFMT_L16:
    case D3DFMT_INDEX16:
    case D3DFMT_R16F:
    case D3DFMT_CxV8U8:
    case D3DFMT_UYVY:
    case D3DFMT_YUY2:
    case D3DFMT_R8G8_B8G8:
    case D3DFMT_G8R8_G8B8:
      return 2;
    case D3DFMT_R8G8B8:
      return 3;
    case D3DFMT_A8R8G8B8:
    case D3DFMT_X8R8G8B8:
    case D3DFMT_A2B10G10R10:
    case D3DFMT_A8B8G8R8:
    case D3DFMT_X8B8G8R8:
    case D3DFMT_G16R16:
    case D3DFMT_A2R10G10B10:
    case D3DFMT_X8L8V8U8:
    case D3DFMT_Q8W8V8U8:
    case D3DFMT_V16U16:
    case D3DFMT_A2W10V10U10:
    case D3DFMT_D32:
    case D3DFMT_D24S8:
    case D3DFMT_D24X8:
    case D3DFMT_D24X4S4:
    case D3DFMT_D32F_LOCKABLE:
    case D3DFMT_D24FS8:
    case D3DFMT_INDEX32:
    case D3DFMT_G16R16F:
    case D3DFMT_R32F:
      return 4;
    case D3DFMT_A16B16G16R16:
    case D3DFMT_Q16W16V16U16:
    case D3DFMT_A16B16G16R16F:
    case D3DFMT_G32R32F:
      return 8;
    case D3DFMT_A32B32G32R32F:
      return 16;
    case D3DFMT_DXT1:
      return 8;
    case D3DFMT_DXT2:
    case D3DFMT_DXT3:
    case D3DFMT_DXT4:
    case D3DFMT_DXT5:
      return 16;
    default:
      return 0;
  }
}

// Decides whether Layout64 counts in blocks or pixels, so it must list the same formats that
// BytesPerElement sizes by block.
bool IsCompressed(D3DFORMAT format) {
  return format == D3DFMT_DXT1 || format == D3DFMT_DXT2 || format == D3DFMT_DXT3 || format == D3DFMT_DXT4 ||
         format == D3DFMT_DXT5;
}

bool IsDepth(D3DFORMAT format) {
  switch (format) {
    case D3DFMT_D16_LOCKABLE:
    case D3DFMT_D32:
    case D3DFMT_D15S1:
    case D3DFMT_D24S8:
    case D3DFMT_D24X8:
    case D3DFMT_D24X4S4:
    case D3DFMT_D16:
    case D3DFMT_D32F_LOCKABLE:
    case D3DFMT_D24FS8:
      return true;
    default:
      return false;
  }
}

bool IsLockableDepth(D3DFORMAT format) { return format == D3DFMT_D16_LOCKABLE || format == D3DFMT_D32F_LOCKABLE; }

// These widths match the stencil masks in EncodeDepthStencil. Colour formats and depth formats
// without stencil both give 0.
UINT StencilBits(D3DFORMAT format) {
  switch (format) {
    case D3DFMT_D15S1:
      return 1;
    case D3DFMT_D24X4S4:
      return 4;
    case D3DFMT_D24S8:
    case D3DFMT_D24FS8:
      return 8;
    default:
      return 0;
  }
}

namespace {

// Pitch and rows in 64 bits; false without a surface layout.
bool Layout64(D3DFORMAT format, UINT width, UINT height, ULONGLONG* pitch, ULONGLONG* rows) {
  const ULONGLONG bytes = BytesPerElement(format);
  // Index formats have an element size but describe buffers, so they get no surface layout.
  if (!bytes || format == D3DFMT_INDEX16 || format == D3DFMT_INDEX32) return false;
  // Partial blocks count as whole ones, and a zero size still takes one block. A 10x5 DXT1 surface
  // has 3 blocks across, so a pitch of 24, and 2 rows. Uncompressed rows are padded to 16 bytes
  // instead: 6 pixels of R8G8B8 need 18 bytes and take 32.
  if (IsCompressed(format)) {
    *pitch = std::max<ULONGLONG>(1, (ULONGLONG{width} + 3) / 4) * bytes;
    *rows = std::max<ULONGLONG>(1, (ULONGLONG{height} + 3) / 4);
    return true;
  }
  *pitch = (ULONGLONG{width} * bytes + kPitchAlignment - 1) / kPitchAlignment * kPitchAlignment;
  *rows = height;
  return true;
}

}  // namespace

// Answers 0 for a format without a layout and never more than kStorageCeiling.
ULONGLONG StorageBytes(D3DFORMAT format, UINT width, UINT height) {
  ULONGLONG pitch = 0, rows = 0;
  if (!Layout64(format, width, height, &pitch, &rows)) return 0;
  // Dividing the ceiling avoids a product that could overflow 64 bits; the test for zero rows
  // guards the division.
  if (rows != 0 && pitch > kStorageCeiling / rows) return kStorageCeiling;
  return pitch * rows;
}

// On false, pitch and rows are left unwritten.
bool Layout(D3DFORMAT format, UINT width, UINT height, UINT* pitch, UINT* rows) {
  ULONGLONG p = 0, r = 0;
  // The pitch is tested by itself as well, because the product can mislead: a zero height makes it
  // 0 whatever the pitch, and huge sizes could wrap it.
  if (!Layout64(format, width, height, &p, &r) || p * r > kMaxSurfaceBytes || p > kMaxSurfaceBytes) return false;
  *pitch = static_cast<UINT>(p);
  *rows = static_cast<UINT>(r);
  return true;
}

// Writes one pixel of BytesPerElement(format) bytes at p. On false nothing is written, which is
// the case for depth, index and compressed formats.
bool EncodeColor(D3DFORMAT format, D3DCOLOR color, BYTE* p) {
  const Channels c = Split(color);
  switch (format) {
    case D3DFMT_A8R8G8B8:
    case D3DFMT_X8R8G8B8:
      // The unused byte of an X format is stored as 0xFF, so the pixel reads as opaque even if
      // taken as A8R8G8B8.
      Store(p, format == D3DFMT_X8R8G8B8 ? (color | 0xFF000000) : color, 4);
      return true;
    case D3DFMT_A8B8G8R8:
    case D3DFMT_X8B8G8R8:
      Store(p, ((format == D3DFMT_X8B8G8R8 ? 0xFF : c.a) << 24) | (c.b << 16) | (c.g << 8) | c.r, 4);
      return true;
    case D3DFMT_R8G8B8:
      p[0] = static_cast<BYTE>(c.b);
      p[1] = static_cast<BYTE>(c.g);
      p[2] = static_cast<BYTE>(c.r);
      return true;
    case D3DFMT_R5G6B5:
      Store(p, (Down(c.r, 5) << 11) | (Down(c.g, 6) << 5) | Down(c.b, 5), 2);
      return true;
    case D3DFMT_X1R5G5B5:
    case D3DFMT_A1R5G5B5:
      // One bit of alpha is set from 128 upwards; the X format sets it regardless.
      Store(p,
            ((format == D3DFMT_X1R5G5B5 || c.a >= 128) ? 0x8000u : 0u) | (Down(c.r, 5) << 10) | (Down(c.g, 5) << 5) |
                Down(c.b, 5),
            2);
      return true;
    case D3DFMT_A4R4G4B4:
    case D3DFMT_X4R4G4B4:
      Store(p,
            ((format == D3DFMT_X4R4G4B4 ? 15 : Down(c.a, 4)) << 12) | (Down(c.r, 4) << 8) | (Down(c.g, 4) << 4) |
                Down(c.b, 4),
            2);
      return true;
    case D3DFMT_R3G3B2:
      p[0] = static_cast<BYTE>((Down(c.r, 3) << 5) | (Down(c.g, 3) << 2) | Down(c.b, 2));
      return true;
    case D3DFMT_A8R3G3B2:
      Store(p, (c.a << 8) | (Down(c.r, 3) << 5) | (Down(c.g, 3) << 2) | Down(c.b, 2), 2);
      return true;
    case D3DFMT_A2R10G10B10:
      // Ten bits hold more than the source has, so colour survives the round trip: 128 is stored
      // as 514 and decoded as 128 again.
      Store(p, (Down(c.a, 2) << 30) | (Down(c.r, 10) << 20) | (Down(c.g, 10) << 10) | Down(c.b, 10), 4);
      return true;
    case D3DFMT_A2B10G10R10:
      Store(p, (Down(c.a, 2) << 30) | (Down(c.b, 10) << 20) | (Down(c.g, 10) << 10) | Down(c.r, 10), 4);
      return true;
    case D3DFMT_A8:
      p[0] = static_cast<BYTE>(c.a);
      return true;
    case D3DFMT_V8U8:
      // The two signed bytes as they stand: u from red, v from green.
      p[0] = static_cast<BYTE>(c.r);
      p[1] = static_cast<BYTE>(c.g);
      return true;
    case D3DFMT_L8:
      // Luminance is taken from red alone, without weighting in green and blue; DecodeColor
      // spreads it back over all three.
      p[0] = static_cast<BYTE>(c.r);
      return true;
    case D3DFMT_A8L8:
      p[0] = static_cast<BYTE>(c.r);
      p[1] = static_cast<BYTE>(c.a);
      return true;
    case D3DFMT_A4L4:
      p[0] = static_cast<BYTE>((Down(c.a, 4) << 4) | Down(c.r, 4));
      return true;
    case D3DFMT_L16:
      // Multiplying by 257 repeats the byte, so 0x80 becomes 0x8080 and 255 becomes 65535.
      // Decoding by the high byte gives the exact value back.
      Store(p, c.r * 257, 2);
      return true;
    case D3DFMT_G16R16:
      Store(p, (c.g * 257) << 16 | (c.r * 257), 4);
      return true;
    case D3DFMT_A16B16G16R16: {
      const WORD v[4] = {static_cast<WORD>(c.r * 257), static_cast<WORD>(c.g * 257), static_cast<WORD>(c.b * 257),
                         static_cast<WORD>(c.a * 257)};
      std::memcpy(p, v, 8);
      return true;
    }
    case D3DFMT_R16F:
    case D3DFMT_G16R16F:
    case D3DFMT_A16B16G16R16F: {
      const WORD v[4] = {FloatToHalf(ToUnit(c.r)), FloatToHalf(ToUnit(c.g)), FloatToHalf(ToUnit(c.b)),
                         FloatToHalf(ToUnit(c.a))};
      // The channels lie in red, green, blue, alpha order, so copying only the element's size
      // picks the right ones: 2 bytes store red, 4 add green, 8 store all four.
      std::memcpy(p, v, BytesPerElement(format));
      return true;
    }
    case D3DFMT_R32F:
    case D3DFMT_G32R32F:
    case D3DFMT_A32B32G32R32F: {
      const float v[4] = {ToUnit(c.r), ToUnit(c.g), ToUnit(c.b), ToUnit(c.a)};
      std::memcpy(p, v, BytesPerElement(format));
      return true;
    }
    default:
      return false;
  }
}

// Reads one pixel into 8-bit ARGB. Channels the format lacks keep the defaults, opaque alpha and
// zero colour, so A8 decodes to black with its alpha. On false the result is left unwritten.
bool DecodeColor(D3DFORMAT format, const BYTE* p, D3DCOLOR* color) {
  DWORD a = 255, r = 0, g = 0, b = 0;
  switch (format) {
    case D3DFMT_A8R8G8B8:
      *color = Load(p, 4);
      return true;
    case D3DFMT_X8R8G8B8:
      *color = Load(p, 4) | 0xFF000000;
      return true;
    case D3DFMT_A8B8G8R8:
    case D3DFMT_X8B8G8R8: {
      const DWORD v = Load(p, 4);
      r = v & 0xFF;
      g = (v >> 8) & 0xFF;
      b = (v >> 16) & 0xFF;
      if (format == D3DFMT_A8B8G8R8) a = v >> 24;
      break;
    }
    case D3DFMT_R8G8B8:
      b = p[0];
      g = p[1];
      r = p[2];
      break;
    case D3DFMT_R5G6B5: {
      const DWORD v = Load(p, 2);
      r = Up(v >> 11, 5);
      g = Up((v >> 5) & 63, 6);
      b = Up(v & 31, 5);
      break;
    }
    case D3DFMT_X1R5G5B5:
    case D3DFMT_A1R5G5B5: {
      const DWORD v = Load(p, 2);
      r = Up((v >> 10) & 31, 5);
      g = Up((v >> 5) & 31, 5);
      b = Up(v & 31, 5);
      if (format == D3DFMT_A1R5G5B5) a = (v & 0x8000) ? 255 : 0;
      break;
    }
    case D3DFMT_A4R4G4B4:
    case D3DFMT_X4R4G4B4: {
      const DWORD v = Load(p, 2);
      r = Up((v >> 8) & 15, 4);
      g = Up((v >> 4) & 15, 4);
      b = Up(v & 15, 4);
      if (format == D3DFMT_A4R4G4B4) a = Up(v >> 12, 4);
      break;
    }
    case D3DFMT_R3G3B2:
      r = Up(p[0] >> 5, 3);
      g = Up((p[0] >> 2) & 7, 3);
      b = Up(p[0] & 3, 2);
      break;
    case D3DFMT_A8R3G3B2: {
      const DWORD v = Load(p, 2);
      r = Up((v >> 5) & 7, 3);
      g = Up((v >> 2) & 7, 3);
      b = Up(v & 3, 2);
      a = v >> 8;
      break;
    }
    case D3DFMT_A2R10G10B10:
    case D3DFMT_A2B10G10R10: {
      const DWORD v = Load(p, 4);
      // The two formats differ only in whether red or blue has the high field, so both fields are
      // decoded first and then assigned.
      const DWORD hi = Up((v >> 20) & 1023, 10), lo = Up(v & 1023, 10);
      r = format == D3DFMT_A2R10G10B10 ? hi : lo;
      b = format == D3DFMT_A2R10G10B10 ? lo : hi;
      g = Up((v >> 10) & 1023, 10);
      a = Up(v >> 30, 2);
      break;
    }
    case D3DFMT_A8:
      a = p[0];
      break;
    case D3DFMT_V8U8:
      r = p[0];
      g = p[1];
      break;
    case D3DFMT_L8:
      r = g = b = p[0];
      break;
    case D3DFMT_A8L8:
      r = g = b = p[0];
      a = p[1];
      break;
    case D3DFMT_A4L4:
      r = g = b = Up(p[0] & 15, 4);
      a = Up(p[0] >> 4, 4);
      break;
    case D3DFMT_L16:
      r = g = b = Load(p, 2) >> 8;
      break;
    case D3DFMT_G16R16: {
      const DWORD v = Load(p, 4);
      r = (v & 0xFFFF) >> 8;
      g = v >> 24;
      break;
    }
    case D3DFMT_A16B16G16R16: {
      WORD v[4];
      std::memcpy(v, p, 8);
      r = v[0] >> 8;
      g = v[1] >> 8;
      b = v[2] >> 8;
      a = v[3] >> 8;
      break;
    }
    case D3DFMT_R16F:
    case D3DFMT_G16R16F:
    case D3DFMT_A16B16G16R16F: {
      WORD v[4] = {0, 0, 0, 0};
      // Gives 1, 2 or 4 channels. No format here has three, so more than two means that blue and
      // alpha are both present.
      const UINT n = BytesPerElement(format) / 2;
      std::memcpy(v, p, n * 2);
      r = FromUnit(HalfToFloat(v[0]));
      if (n > 1) g = FromUnit(HalfToFloat(v[1]));
      if (n > 2) {
        b = FromUnit(HalfToFloat(v[2]));
        a = FromUnit(HalfToFloat(v[3]));
      }
      break;
    }
    case D3DFMT_R32F:
    case D3DFMT_G32R32F:
    case D3DFMT_A32B32G32R32F: {
      float v[4] = {0.f, 0.f, 0.f, 0.f};
      const UINT n = BytesPerElement(format) / 4;
      std::memcpy(v, p, n * 4);
      // FromUnit clamps, so values outside 0 to 1 that a float format can hold are cut to the ends
      // of the range.
      r = FromUnit(v[0]);
      if (n > 1) g = FromUnit(v[1]);
      if (n > 2) {
        b = FromUnit(v[2]);
        a = FromUnit(v[3]);
      }
      break;
    }
    default:
      return false;
  }
  *color = D3DCOLOR_ARGB(a, r, g, b);
  return true;
}

// Updates one depth-stencil element in place. Where both parts share an element, the old value is
// loaded first and the part not asked for is kept, so e must already hold a valid element. A depth
// format answers true even when neither flag is set.
bool EncodeDepthStencil(D3DFORMAT format, float z, bool writeDepth, DWORD stencil, bool writeStencil, BYTE* e) {
  z = std::clamp(z, 0.f, 1.f);
  const auto scaled = [z](double max) { return static_cast<DWORD>(std::lround(z * max)); };
  switch (format) {
    case D3DFMT_D16:
    case D3DFMT_D16_LOCKABLE:
      if (writeDepth) Store(e, scaled(65535.0), 2);
      return true;
    case D3DFMT_D15S1: {
      DWORD v = Load(e, 2);
      // Depth takes the upper 15 bits and stencil the lowest. A depth of 0.5 scales to 16383.5,
      // rounds to 16384 and is stored as 32768 plus the old stencil bit.
      if (writeDepth) v = (v & 1) | (scaled(32767.0) << 1);
      if (writeStencil) v = (v & ~1u) | (stencil & 1);
      Store(e, v, 2);
      return true;
    }
    case D3DFMT_D32:
      // Full scale does not fit a 32-bit long, which is what lround returns on Windows, so this
      // format uses llround.
      if (writeDepth) Store(e, static_cast<DWORD>(std::llround(z * 4294967295.0)), 4);
      return true;
    case D3DFMT_D24S8:
    case D3DFMT_D24X8:
    case D3DFMT_D24X4S4: {
      DWORD v = Load(e, 4);
      if (writeDepth) v = (v & 0xFF) | (scaled(16777215.0) << 8);
      // Limits the stencil write to the bits the format has. For D24X8 the mask is 0, so the low
      // byte stays as it was.
      const DWORD mask = format == D3DFMT_D24S8 ? 0xFF : format == D3DFMT_D24X4S4 ? 0x0F : 0;
      if (writeStencil) v = (v & ~mask) | (stencil & mask);
      Store(e, v, 4);
      return true;
    }
    case D3DFMT_D32F_LOCKABLE:
      if (writeDepth) std::memcpy(e, &z, 4);
      return true;
    case D3DFMT_D24FS8: {
      DWORD v = Load(e, 4);
      if (writeDepth) {
        DWORD bits;
        std::memcpy(&bits, &z, 4);
        // Depth keeps the top 24 bits of the float, and its low 8 mantissa bits give way to the
        // stencil. A depth of 1.0, 0x3F800000, loses nothing.
        v = (v & 0xFF) | (bits & 0xFFFFFF00);
      }
      if (writeStencil) v = (v & ~0xFFu) | (stencil & 0xFF);
      Store(e, v, 4);
      return true;
    }
    default:
      return false;
  }
}

// Reverses the depth part of EncodeDepthStencil and drops any stencil bits. The integer formats
// divide in double, since a float cannot hold every 32-bit value exactly. On false z is left
// unwritten.
bool DecodeDepth(D3DFORMAT format, const BYTE* e, float* z) {
  switch (format) {
    case D3DFMT_D16:
    case D3DFMT_D16_LOCKABLE:
      *z = static_cast<float>(Load(e, 2) / 65535.0);
      return true;
    case D3DFMT_D15S1:
      *z = static_cast<float>((Load(e, 2) >> 1) / 32767.0);
      return true;
    case D3DFMT_D32:
      *z = static_cast<float>(Load(e, 4) / 4294967295.0);
      return true;
    case D3DFMT_D24S8:
    case D3DFMT_D24X8:
    case D3DFMT_D24X4S4:
      *z = static_cast<float>((Load(e, 4) >> 8) / 16777215.0);
      return true;
    case D3DFMT_D32F_LOCKABLE:
      std::memcpy(z, e, 4);
      return true;
    case D3DFMT_D24FS8: {
      // The stencil byte is cleared first; left in, it would be read as low mantissa bits and
      // shift the depth slightly.
      const DWORD bits = Load(e, 4) & 0xFFFFFF00;
      std::memcpy(z, &bits, 4);
      return true;
    }
    default:
      return false;
  }
}

}  // namespace plD3D9Format
