/*
 * Converts vertex elements between their stored form and four floats, and turns FVF codes into
 * element lists. One table, indexed by type, gives the sizes and component counts that Decode,
 * Encode and FvfElements share. Decode fills in defaults and then overwrites the components the
 * type has; Encode clamps, rounds and packs them again. Shorts and packed words go through memcpy,
 * so vertex data need not be aligned.
 */
#include "D3D9/plD3D9VertexElement.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>

#include "D3D9/plD3D9Format.h"

namespace plD3D9VertexElement {

namespace {

struct TypeInfo {
  BYTE bytes;
  BYTE components;
};

// Indexed by D3DDECLTYPE, up to D3DDECLTYPE_UNUSED excluded.
constexpr TypeInfo kTypes[D3DDECLTYPE_UNUSED] = {
    {4, 1},   // FLOAT1
    {8, 2},   // FLOAT2
    {12, 3},  // FLOAT3
    {16, 4},  // FLOAT4
    {4, 4},   // D3DCOLOR
    {4, 4},   // UBYTE4
    {4, 2},   // SHORT2
    {8, 4},   // SHORT4
    {4, 4},   // UBYTE4N
    {4, 2},   // SHORT2N
    {8, 4},   // SHORT4N
    {4, 2},   // USHORT2N
    {8, 4},   // USHORT4N
    {4, 3},   // UDEC3
    {4, 3},   // DEC3N
    {4, 2},   // FLOAT16_2
    {8, 4},   // FLOAT16_4
};

int16_t Short(const BYTE* p, int i) {
  int16_t v;
  std::memcpy(&v, p + 2 * i, 2);
  return v;
}

uint16_t UShort(const BYTE* p, int i) {
  uint16_t v;
  std::memcpy(&v, p + 2 * i, 2);
  return v;
}

// A signed 10-bit field.
int Signed10(DWORD v, int shift) {
  const int f = static_cast<int>((v >> shift) & 0x3FF);
  // Fields from 512 up have their sign bit set: 1023 reads as -1 and 512 as -512.
  return f >= 512 ? f - 1024 : f;
}

// v in [lo, hi] scaled and rounded to the nearest whole number.
long Quantise(float v, float scale, float lo, float hi) {
  // NaN would pass through the clamp and has no defined rounding, so it becomes 0, which lies in
  // every range the callers use.
  const float c = std::isnan(v) ? 0.f : std::clamp(v, lo, hi);
  // Halves round away from zero: 0.5 at scale 255 is 127.5 and gives 128.
  return std::lround(c * scale);
}

// Serves signed and unsigned shorts alike: the conversion keeps the low 16 bits, so -1 is stored
// as 0xFFFF and 65535 as the same bits.
void PutShort(BYTE* p, int i, long v) {
  const uint16_t w = static_cast<uint16_t>(v);
  std::memcpy(p + 2 * i, &w, 2);
}

}  // namespace

UINT Bytes(DWORD type) { return type < D3DDECLTYPE_UNUSED ? kTypes[type].bytes : 0; }

UINT Components(DWORD type) { return type < D3DDECLTYPE_UNUSED ? kTypes[type].components : 0; }

// Relies on FLOAT1 to FLOAT4 being the first type values, so one comparison picks them out.
UINT FloatComponents(DWORD type) { return type <= D3DDECLTYPE_FLOAT4 ? kTypes[type].components : 0; }

bool Decode(DWORD type, const BYTE* p, float out[4]) {
  // Set before anything is read, because the cases below write only the components their type has.
  // A SHORT2 of (3, 4) therefore reads as (3, 4, 0, 1).
  out[0] = out[1] = out[2] = 0.f;
  out[3] = 1.f;
  if (DecodeFloats(type, p, out)) return true;
  const int n = static_cast<int>(Components(type));
  switch (type) {
    case D3DDECLTYPE_D3DCOLOR:
      // Stored as bytes blue, green, red, alpha.
      out[0] = p[2] / 255.f;
      out[1] = p[1] / 255.f;
      out[2] = p[0] / 255.f;
      out[3] = p[3] / 255.f;
      return true;
    case D3DDECLTYPE_UBYTE4:
      for (int i = 0; i < 4; ++i) out[i] = p[i];
      return true;
    case D3DDECLTYPE_UBYTE4N:
      for (int i = 0; i < 4; ++i) out[i] = p[i] / 255.f;
      return true;
    case D3DDECLTYPE_SHORT2:
    case D3DDECLTYPE_SHORT4:
      for (int i = 0; i < n; ++i) out[i] = Short(p, i);
      return true;
    case D3DDECLTYPE_SHORT2N:
    case D3DDECLTYPE_SHORT4N:
      // -32768 and -32767 both read as -1.
      for (int i = 0; i < n; ++i) out[i] = std::max(Short(p, i) / 32767.f, -1.f);
      return true;
    case D3DDECLTYPE_USHORT2N:
    case D3DDECLTYPE_USHORT4N:
      for (int i = 0; i < n; ++i) out[i] = UShort(p, i) / 65535.f;
      return true;
    case D3DDECLTYPE_UDEC3:
    case D3DDECLTYPE_DEC3N: {
      DWORD v;
      std::memcpy(&v, p, 4);
      // Three 10-bit fields from the lowest bit up; the top two bits are ignored. UDEC3 is not
      // normalised and reads as 0 to 1023, while DEC3N divides by 511 and lifts -512 to -1.
      for (int i = 0; i < 3; ++i)
        out[i] = type == D3DDECLTYPE_UDEC3 ? static_cast<float>((v >> (10 * i)) & 0x3FF)
                                           : std::max(Signed10(v, 10 * i) / 511.f, -1.f);
      return true;
    }
    case D3DDECLTYPE_FLOAT16_2:
    case D3DDECLTYPE_FLOAT16_4:
      for (int i = 0; i < n; ++i) out[i] = plD3D9Format::HalfToFloat(UShort(p, i));
      return true;
    default:
      return false;
  }
}

bool Encode(DWORD type, const float in[4], BYTE* p) {
  const int n = static_cast<int>(Components(type));
  switch (type) {
    case D3DDECLTYPE_FLOAT1:
    case D3DDECLTYPE_FLOAT2:
    case D3DDECLTYPE_FLOAT3:
    case D3DDECLTYPE_FLOAT4:
      // Floats are copied bit for bit, without clamping, so NaN and infinities survive.
      std::memcpy(p, in, 4 * static_cast<size_t>(n));
      return true;
    case D3DDECLTYPE_D3DCOLOR:
      // Blue goes first, matching the byte order that Decode reads.
      p[0] = static_cast<BYTE>(Quantise(in[2], 255.f, 0.f, 1.f));
      p[1] = static_cast<BYTE>(Quantise(in[1], 255.f, 0.f, 1.f));
      p[2] = static_cast<BYTE>(Quantise(in[0], 255.f, 0.f, 1.f));
      p[3] = static_cast<BYTE>(Quantise(in[3], 255.f, 0.f, 1.f));
      return true;
    case D3DDECLTYPE_UBYTE4:
      // Whole numbers rather than fractions: 300 is stored as 255 and -5 as 0.
      for (int i = 0; i < 4; ++i) p[i] = static_cast<BYTE>(Quantise(in[i], 1.f, 0.f, 255.f));
      return true;
    case D3DDECLTYPE_UBYTE4N:
      for (int i = 0; i < 4; ++i) p[i] = static_cast<BYTE>(Quantise(in[i], 255.f, 0.f, 1.f));
      return true;
    case D3DDECLTYPE_SHORT2:
    case D3DDECLTYPE_SHORT4:
      for (int i = 0; i < n; ++i) PutShort(p, i, Quantise(in[i], 1.f, -32768.f, 32767.f));
      return true;
    case D3DDECLTYPE_SHORT2N:
    case D3DDECLTYPE_SHORT4N:
      // The lowest value written is -32767, for -1, so the range is symmetrical; -32768 is read by
      // Decode but not produced here.
      for (int i = 0; i < n; ++i) PutShort(p, i, Quantise(in[i], 32767.f, -1.f, 1.f));
      return true;
    case D3DDECLTYPE_USHORT2N:
    case D3DDECLTYPE_USHORT4N:
      for (int i = 0; i < n; ++i) PutShort(p, i, Quantise(in[i], 65535.f, 0.f, 1.f));
      return true;
    case D3DDECLTYPE_UDEC3:
    case D3DDECLTYPE_DEC3N: {
      DWORD v = 0;
      for (int i = 0; i < 3; ++i) {
        const long q =
            type == D3DDECLTYPE_UDEC3 ? Quantise(in[i], 1.f, 0.f, 1023.f) : Quantise(in[i], 511.f, -1.f, 1.f);
        // The mask cuts off the sign bits of a negative value, which would otherwise spill into
        // the fields above. For -1, q is -511 and is stored as 513, which Signed10 turns back into
        // -511.
        v |= (static_cast<DWORD>(q) & 0x3FF) << (10 * i);
      }
      std::memcpy(p, &v, 4);
      return true;
    }
    case D3DDECLTYPE_FLOAT16_2:
    case D3DDECLTYPE_FLOAT16_4:
      for (int i = 0; i < n; ++i) PutShort(p, i, plD3D9Format::FloatToHalf(in[i]));
      return true;
    default:
      return false;
  }
}

std::vector<D3DVERTEXELEMENT9> FvfElements(DWORD fvf, UINT* size) {
  std::vector<D3DVERTEXELEMENT9> elements;
  WORD offset = 0;
  // Each call places its element at the running offset and moves it on, so the order of the calls
  // below is the memory layout. XYZ with a normal and one two-float texture set takes 12 + 12 + 8
  // = 32 bytes.
  const auto add = [&](DWORD type, DWORD usage, DWORD usageIndex) {
    elements.push_back({0, offset, static_cast<BYTE>(type), D3DDECLMETHOD_DEFAULT, static_cast<BYTE>(usage),
                        static_cast<BYTE>(usageIndex)});
    offset = static_cast<WORD>(offset + Bytes(type));
  };
  // The position bits are one code, not separate flags, so they are compared as a whole. A code
  // that matches no branch adds no position element.
  const DWORD position = fvf & D3DFVF_POSITION_MASK;
  if (position == D3DFVF_XYZRHW) {
    add(D3DDECLTYPE_FLOAT4, D3DDECLUSAGE_POSITIONT, 0);
  } else if (position == D3DFVF_XYZW) {
    add(D3DDECLTYPE_FLOAT4, D3DDECLUSAGE_POSITION, 0);
  } else if (position == D3DFVF_XYZ) {
    add(D3DDECLTYPE_FLOAT3, D3DDECLUSAGE_POSITION, 0);
  } else if (position >= D3DFVF_XYZB1 && position <= D3DFVF_XYZB5) {
    add(D3DDECLTYPE_FLOAT3, D3DDECLUSAGE_POSITION, 0);
    // XYZB1 (6) to XYZB5 (14): one to five blend weights.
    const DWORD betas = (position - D3DFVF_XYZRHW) / 2;
    // With either flag the last beta holds four packed blend indices instead of a weight. XYZB4
    // with D3DFVF_LASTBETA_UBYTE4 has three weights at offset 12 and the indices at 24.
    const DWORD lastBeta = fvf & (D3DFVF_LASTBETA_UBYTE4 | D3DFVF_LASTBETA_D3DCOLOR);
    const DWORD weights = betas - (lastBeta ? 1 : 0);
    // The float types follow one another, so three weights select FLOAT1 + 2, that is FLOAT3.
    if (weights > 0) add(D3DDECLTYPE_FLOAT1 + std::min<DWORD>(weights, 4) - 1, D3DDECLUSAGE_BLENDWEIGHT, 0);
    // XYZB5 without packed indices has five weights: four go into the element and the offset skips
    // the 4 bytes of the fifth, keeping later elements in place.
    if (weights > 4) offset = static_cast<WORD>(offset + 4 * (weights - 4));
    if (lastBeta)
      add(lastBeta & D3DFVF_LASTBETA_UBYTE4 ? D3DDECLTYPE_UBYTE4 : D3DDECLTYPE_D3DCOLOR, D3DDECLUSAGE_BLENDINDICES, 0);
  }
  if (fvf & D3DFVF_NORMAL) add(D3DDECLTYPE_FLOAT3, D3DDECLUSAGE_NORMAL, 0);
  if (fvf & D3DFVF_PSIZE) add(D3DDECLTYPE_FLOAT1, D3DDECLUSAGE_PSIZE, 0);
  if (fvf & D3DFVF_DIFFUSE) add(D3DDECLTYPE_D3DCOLOR, D3DDECLUSAGE_COLOR, 0);
  if (fvf & D3DFVF_SPECULAR) add(D3DDECLTYPE_D3DCOLOR, D3DDECLUSAGE_COLOR, 1);
  // The count field can hold up to 15; the limit of 8 also keeps the size-code shift below at 30
  // or less.
  const DWORD sets = std::min<DWORD>((fvf & D3DFVF_TEXCOUNT_MASK) >> D3DFVF_TEXCOUNT_SHIFT, 8);
  // Texture-coordinate size codes: 0 two floats, 1 three, 2 four, 3 one.
  static constexpr DWORD kTexTypes[4] = {D3DDECLTYPE_FLOAT2, D3DDECLTYPE_FLOAT3, D3DDECLTYPE_FLOAT4,
                                         D3DDECLTYPE_FLOAT1};
  // Each set has a two-bit size code, starting at bit 16 for set 0.
  for (DWORD i = 0; i < sets; ++i) add(kTexTypes[(fvf >> (16 + 2 * i)) & 3], D3DDECLUSAGE_TEXCOORD, i);
  if (size) *size = offset;
  return elements;
}

}  // namespace plD3D9VertexElement
