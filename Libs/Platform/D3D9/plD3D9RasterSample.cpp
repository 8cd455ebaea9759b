#include "D3D9/plD3D9RasterSample.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <iterator>
#include <limits>
#include <utility>

#include "D3D9/plD3D9Format.h"
#include "D3D9/plD3D9RasterDecode.h"
#include "D3D9/plD3D9Surface.h"
#include "D3D9/plD3D9Texture.h"

namespace plD3D9RasterDetail {
namespace {

// Formats whose texels are read through their pixel decoding.
bool DecodedFormat(D3DFORMAT f) {
  BYTE probe[16] = {};
  D3DCOLOR c;
  return plD3D9Format::BytesPerElement(f) <= sizeof probe && !plD3D9Format::IsCompressed(f) &&
         plD3D9Format::DecodeColor(f, probe, &c);
}

DWORD Texel(const Sampler& s, const TexLevel& l, int x, int y) {
  const BYTE* row = l.bits + static_cast<size_t>(y) * l.pitch;
  switch (s.format) {
    case D3DFMT_A8R8G8B8: {
      DWORD c;
      std::memcpy(&c, row + 4 * static_cast<size_t>(x), 4);
      return c;
    }
    case D3DFMT_X8R8G8B8: {
      DWORD c;
      std::memcpy(&c, row + 4 * static_cast<size_t>(x), 4);
      return c | 0xFF000000u;
    }
    default: {
      D3DCOLOR c = 0xFFFFFFFF;
      plD3D9Format::DecodeColor(s.format, row + static_cast<size_t>(x) * plD3D9Format::BytesPerElement(s.format), &c);
      switch (s.format) {
        // Channels a floating-point format lacks read as 1.
        case D3DFMT_R16F:
        case D3DFMT_R32F:
          return c | 0x0000FFFFu;
        case D3DFMT_G16R16F:
        case D3DFMT_G32R32F:
          return c | 0x000000FFu;
        // Signed bump offsets, biased by 128 so that filters blend them as
        // the other channels; no luminance: 1.
        case D3DFMT_V8U8:
          return (c ^ 0x00808000u) | 0xFF0000FFu;
        default:
          return c;
      }
    }
  }
}

// The texel index along one axis; outside tells a border texel.
int Address(int i, int n, DWORD mode, bool& outside) {
  switch (mode) {
    case D3DTADDRESS_WRAP:
      i %= n;
      return i < 0 ? i + n : i;
    case D3DTADDRESS_MIRROR: {
      const int period = 2 * n;
      i %= period;
      if (i < 0) i += period;
      return i < n ? i : period - 1 - i;
    }
    case D3DTADDRESS_MIRRORONCE:
      if (i < 0) i = -1 - i;
      return std::min(i, n - 1);
    case D3DTADDRESS_BORDER:
      if (i < 0 || i >= n) outside = true;
      return std::clamp(i, 0, n - 1);
    default:
      return std::clamp(i, 0, n - 1);
  }
}

DWORD Fetch(const Sampler& s, const TexLevel& l, int x, int y) {
  bool outside = false;
  const int ax = Address(x, l.width, s.addressU, outside);
  const int ay = Address(y, l.height, s.addressV, outside);
  return outside ? s.border : Texel(s, l, ax, ay);
}

float ClampCoordinate(float v) { return std::clamp(v, -kCoordinateLimit, kCoordinateLimit); }

DWORD SampleLevel(const Sampler& s, const TexLevel& l, DWORD filter, float u, float v) {
  u = ClampCoordinate(u);
  v = ClampCoordinate(v);
  if (filter == D3DTEXF_POINT || filter == D3DTEXF_NONE)
    return Fetch(s, l, FloorInt(u * l.width), FloorInt(v * l.height));
  const float fu = u * l.width - 0.5f, fv = v * l.height - 0.5f;
  const int iu = FloorInt(fu), iv = FloorInt(fv);
  const DWORD wu = static_cast<DWORD>((fu - iu) * 256.f), wv = static_cast<DWORD>((fv - iv) * 256.f);
  const DWORD top = LerpPacked(Fetch(s, l, iu, iv), Fetch(s, l, iu + 1, iv), wu);
  const DWORD bottom = LerpPacked(Fetch(s, l, iu, iv + 1), Fetch(s, l, iu + 1, iv + 1), wu);
  return LerpPacked(top, bottom, wv);
}

// Sampling from the levels of a texture or of one cube face.
DWORD SampleFrom(const Sampler& s, const TexLevel* levels, float u, float v, float lod) {
  const LevelChoice c = ChooseLevels(s, lod);
  const DWORD a = SampleLevel(s, levels[c.level0], c.filter, u, v);
  return c.level1 < 0 ? a : LerpPacked(a, SampleLevel(s, levels[c.level1], c.filter, u, v), c.weight);
}

const TexLevel* FaceLevels(const Sampler& s, int face) {
  return face == 0 ? s.levels.data() : s.otherFaces[static_cast<size_t>(face - 1)].data();
}

// The face a direction points to and its coordinates there (0..1), as the
// cube faces are laid out: +X (-z, -y), -X (z, -y), +Y (x, z), -Y (x, -z),
// +Z (x, -y), -Z (-x, -y), each over the major axis's magnitude. A face
// given keeps the direction on that face's plane.
int CubeFace(float x, float y, float z, float& u, float& v, int face = -1) {
  const float ax = std::fabs(x), ay = std::fabs(y), az = std::fabs(z);
  if (face < 0) {
    if (ax >= ay && ax >= az)
      face = x >= 0.f ? D3DCUBEMAP_FACE_POSITIVE_X : D3DCUBEMAP_FACE_NEGATIVE_X;
    else if (ay >= az)
      face = y >= 0.f ? D3DCUBEMAP_FACE_POSITIVE_Y : D3DCUBEMAP_FACE_NEGATIVE_Y;
    else
      face = z >= 0.f ? D3DCUBEMAP_FACE_POSITIVE_Z : D3DCUBEMAP_FACE_NEGATIVE_Z;
  }
  float sc, tc, ma;
  switch (face) {
    case D3DCUBEMAP_FACE_POSITIVE_X:
      sc = -z, tc = -y, ma = ax;
      break;
    case D3DCUBEMAP_FACE_NEGATIVE_X:
      sc = z, tc = -y, ma = ax;
      break;
    case D3DCUBEMAP_FACE_POSITIVE_Y:
      sc = x, tc = z, ma = ay;
      break;
    case D3DCUBEMAP_FACE_NEGATIVE_Y:
      sc = x, tc = -z, ma = ay;
      break;
    case D3DCUBEMAP_FACE_POSITIVE_Z:
      sc = x, tc = -y, ma = az;
      break;
    default:
      sc = -x, tc = -y, ma = az;
      break;
  }
  const float inv = ma > 0.f ? 0.5f / ma : 0.f;
  u = sc * inv + 0.5f;
  v = tc * inv + 0.5f;
  return face;
}

// The coordinates of a stage at a point of a primitive, in texture units;
// face receives the cube face (a given face is kept).
void CoordsAt(const Prim& prim, const Stage& st, float x, float y, float& u, float& v, int& face) {
  const int k = TexAttr(st.texSlot);
  const float fx = x - prim.ox, fy = y - prim.oy;
  const auto at = [&](int i) { return prim.a0[i] + prim.dadx[i] * fx + prim.dady[i] * fy; };
  const float s = at(k), t = at(k + 1), r = at(k + 2);
  if (st.coords == TexCoords::kCube) {
    face = CubeFace(s, t, r, u, v, face);
    return;
  }
  // The perspective divide: by q (1/w interpolated) or by the projection's
  // divisor, both carried over w.
  const float d = st.coords == TexCoords::kProjected ? r : at(kQ);
  const float inv = d != 0.f ? 1.f / d : 0.f;
  u = s * inv;
  v = t * inv;
}

}  // namespace

bool SamplerReads(D3DFORMAT format) { return plD3D9RasterDecodes(format) || DecodedFormat(format); }

DWORD Sample(const Sampler& s, float u, float v, float lod) { return SampleFrom(s, s.levels.data(), u, v, lod); }

DWORD SampleCube(const Sampler& s, float x, float y, float z, float lod) {
  float u, v;
  const int face = CubeFace(x, y, z, u, v);
  return SampleFrom(s, FaceLevels(s, face), u, v, lod);
}

DWORD SampleStage(const Stage& st, float s, float t, float r, float lod) {
  if (st.coords == TexCoords::kCube) return SampleCube(st.sampler, s, t, r, lod);
  if (st.coords == TexCoords::kProjected) {
    const float inv = r != 0.f ? 1.f / r : 0.f;
    s *= inv;
    t *= inv;
  }
  return Sample(st.sampler, s, t, lod);
}

float StageLod(const Prim& prim, const Stage& st, float x, float y) {
  const Sampler& s = st.sampler;
  if (st.coords == TexCoords::k2D) return Lod(prim, s, st.texSlot, x, y);
  // Projected and cube coordinates: from the differences to the next pixel
  // across and down, on the face of the pixel itself.
  int face = -1;
  float u, v, ux, vx, uy, vy;
  CoordsAt(prim, st, x, y, u, v, face);
  CoordsAt(prim, st, x + 1.f, y, ux, vx, face);
  CoordsAt(prim, st, x, y + 1.f, uy, vy, face);
  const float w = static_cast<float>(s.levels[0].width), h = static_cast<float>(s.levels[0].height);
  const float dudx = (ux - u) * w, dvdx = (vx - v) * h, dudy = (uy - u) * w, dvdy = (vy - v) * h;
  const float rho2 = std::max(dudx * dudx + dvdx * dvdx, dudy * dudy + dvdy * dvdy);
  if (!(rho2 > 0.f) || !std::isfinite(rho2)) return s.lodBias;
  return 0.5f * std::log2(rho2) + s.lodBias;
}

namespace {

// The level of detail from the square of its scale (rho2 > 0).
float LodOfSquare(const Sampler& s, float rho2) { return 0.5f * std::log2(rho2) + s.lodBias; }

// The steps of s's levels over every positive finite rho2: from the
// smallest, each next change found by halving the float patterns between
// it and the largest, the levels only ever growing with rho2.
MipSteps MakeMipSteps(const Sampler& s) {
  const auto at = [&](uint32_t bits) {
    float rho2;
    std::memcpy(&rho2, &bits, 4);
    return ChooseLevels(s, LodOfSquare(s, rho2));
  };
  const auto floatOf = [](uint32_t bits) {
    float f;
    std::memcpy(&f, &bits, 4);
    return f;
  };
  constexpr uint32_t kSmallest = 1, kLargest = 0x7F7FFFFFu;
  MipSteps steps;
  uint32_t from = kSmallest;
  LevelChoice choice = at(from);
  const LevelChoice last = at(kLargest);
  steps.from[0] = floatOf(from);
  steps.choice[0] = choice;
  steps.count = 1;
  while (!(choice == last) && steps.count < static_cast<int>(std::size(steps.from))) {
    uint32_t lo = from, hi = kLargest;  // at(lo) == choice, at(hi) != choice
    while (hi - lo > 1) {
      const uint32_t mid = lo + (hi - lo) / 2;
      (at(mid) == choice ? lo : hi) = mid;
    }
    from = hi;
    choice = at(from);
    steps.from[steps.count] = floatOf(from);
    steps.choice[steps.count] = choice;
    ++steps.count;
  }
  for (uint32_t exponent = 0; exponent < std::size(steps.ofExponent); ++exponent) {
    const float smallest = floatOf(exponent == 0 ? kSmallest : exponent << 23);
    int i = steps.count - 1;
    while (i > 0 && !(steps.from[i] <= smallest)) --i;
    steps.ofExponent[exponent] = static_cast<uint8_t>(i);
  }
  return steps;
}

}  // namespace

float Lod(const Prim& prim, const Sampler& s, int slot, float x, float y) {
  float rho2, lod;
  if (!LodSquare(prim, s, slot, x, y, rho2, lod)) return lod;
  return LodOfSquare(s, rho2);
}

const MipSteps* MipStepsCache::Find(const Sampler& s) {
  uint32_t bias;
  std::memcpy(&bias, &s.lodBias, 4);
  for (const Kept& k : m_kept)
    if (k.bias == bias && k.first == s.maxMipLevel && k.count == s.levelCount && k.mag == s.mag && k.min == s.min)
      return &k.steps;
  if (m_kept.size() == kKeptSets) return nullptr;
  m_kept.push_back({bias, s.maxMipLevel, s.levelCount, s.mag, s.min, MakeMipSteps(s)});
  return &m_kept.back().steps;
}

LevelChoice StageLevelsOutOfSteps(const Prim& prim, const Stage& st, float x, float y) {
  const Sampler& s = st.sampler;
  if (st.coords != TexCoords::k2D || !s.steps) return ChooseLevels(s, StageLod(prim, st, x, y));
  float rho2, lod;
  if (!LodSquare(prim, s, st.texSlot, x, y, rho2, lod)) return ChooseLevels(s, lod);
  if (!(rho2 <= std::numeric_limits<float>::max())) return ChooseLevels(s, LodOfSquare(s, rho2));
  return s.steps->At(rho2);
}

// Samplers --------------------------------------------------------------------

namespace {

// Reads the levels of one texture or cube face into levels, in the format
// of the first level (compressed levels from their decoded copies); answers
// the number of levels read.
template <class LevelOf>
int ReadLevels(UINT count, LevelOf levelOf, D3DFORMAT& format, TexLevel* levels) {
  int read = 0;
  for (UINT i = 0; i < std::min<UINT>(count, kMaxLevels); ++i) {
    plD3D9Surface* level = levelOf(i);
    if (!level || !level->HasStorage()) break;
    const D3DSURFACE_DESC& d = level->Desc();
    const bool decoded = plD3D9RasterDecodes(d.Format);
    const D3DFORMAT readAs = decoded ? D3DFMT_A8R8G8B8 : d.Format;
    if (format == D3DFMT_UNKNOWN) format = readAs;
    if (readAs != format || !SamplerReads(d.Format)) break;
    const int width = static_cast<int>(d.Width), height = static_cast<int>(d.Height);
    if (decoded) {
      const BYTE* texels = level->DecodedCopy().Texels(*level);
      if (!texels) break;
      levels[i] = {texels, d.Width * 4, width, height};
    } else {
      levels[i] = {std::as_const(*level).RasterBits(), level->Pitch(), width, height};
    }
    read = static_cast<int>(i) + 1;
  }
  return read;
}

}  // namespace

Sampler MakeSampler(IDirect3DBaseTexture9* base, const std::array<DWORD, D3DSAMP_COUNT>& ss, MipStepsCache* steps) {
  Sampler s;
  if (!base) return s;
  if (base->GetType() == D3DRTYPE_TEXTURE) {
    auto* texture = static_cast<plD3D9Texture*>(base);
    s.levelCount = ReadLevels(
        texture->GetLevelCount(), [&](UINT i) { return texture->Level(i); }, s.format, s.levels.data());
  } else if (base->GetType() == D3DRTYPE_CUBETEXTURE) {
    auto* cube = static_cast<plD3D9CubeTexture*>(base);
    s.cube = true;
    s.levelCount = kMaxLevels;
    for (int face = 0; face < 6; ++face) {
      TexLevel* levels = face == 0 ? s.levels.data() : s.otherFaces[static_cast<size_t>(face - 1)].data();
      const auto levelOf = [&](UINT i) { return cube->Face(static_cast<D3DCUBEMAP_FACES>(face), i); };
      // Every face must offer the levels the sampler uses.
      s.levelCount = std::min(s.levelCount, ReadLevels(cube->GetLevelCount(), levelOf, s.format, levels));
    }
  } else {
    return s;
  }
  s.valid = s.levelCount > 0;
  // Cube faces meet at their edges: no wrapping across one.
  s.addressU = s.cube ? D3DTADDRESS_CLAMP : ss[D3DSAMP_ADDRESSU];
  s.addressV = s.cube ? D3DTADDRESS_CLAMP : ss[D3DSAMP_ADDRESSV];
  s.border = ss[D3DSAMP_BORDERCOLOR];
  s.mag = ss[D3DSAMP_MAGFILTER];
  s.min = ss[D3DSAMP_MINFILTER];
  s.mip = ss[D3DSAMP_MIPFILTER];
  s.lodBias = FloatOf(ss[D3DSAMP_MIPMAPLODBIAS]);
  s.maxMipLevel = std::min<int>(static_cast<int>(ss[D3DSAMP_MAXMIPLEVEL]), std::max(0, s.levelCount - 1));
  if (steps && s.mip == D3DTEXF_POINT && s.levelCount > 1) s.steps = steps->Find(s);
  return s;
}

}  // namespace plD3D9RasterDetail

bool plD3D9RasterSamples(D3DFORMAT format) { return plD3D9RasterDetail::SamplerReads(format); }
