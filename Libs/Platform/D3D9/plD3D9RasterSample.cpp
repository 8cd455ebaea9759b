#include "D3D9/plD3D9RasterSample.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <utility>

#include "D3D9/plD3D9Format.h"
#include "D3D9/plD3D9RasterDecode.h"
#include "D3D9/plD3D9Surface.h"
#include "D3D9/plD3D9Texture.h"

namespace plD3D9RasterDetail {
namespace {

bool SamplerFormat(D3DFORMAT f) {
  switch (f) {
    case D3DFMT_A8R8G8B8:
    case D3DFMT_X8R8G8B8:
    case D3DFMT_R5G6B5:
    case D3DFMT_X1R5G5B5:
    case D3DFMT_A1R5G5B5:
    case D3DFMT_A4R4G4B4:
    case D3DFMT_L8:
    case D3DFMT_A8:
      return true;
    default:
      return false;
  }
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
      plD3D9Format::DecodeColor(s.format, row + static_cast<size_t>(x) * plD3D9Format::BytesPerElement(s.format),
                                &c);
      return c;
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

DWORD SampleLevel(const Sampler& s, int level, DWORD filter, float u, float v) {
  const TexLevel& l = s.levels[level];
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

}  // namespace

LevelChoice ChooseLevels(const Sampler& s, float lod) {
  const int first = s.maxMipLevel;
  if (lod <= 0.f || s.levelCount <= 1 || s.mip == D3DTEXF_NONE) return {first, -1, 0, lod <= 0.f ? s.mag : s.min};
  const float level = lod + first;
  const int last = s.levelCount - 1;
  if (s.mip == D3DTEXF_POINT) return {std::clamp(FloorInt(level + 0.5f), first, last), -1, 0, s.min};
  const int l0 = std::clamp(FloorInt(level), first, last);
  const int l1 = std::min(l0 + 1, last);
  const DWORD w = static_cast<DWORD>(std::clamp(level - FloorInt(level), 0.f, 1.f) * 256.f);
  return {l0, l1 == l0 ? -1 : l1, w, s.min};
}

DWORD Sample(const Sampler& s, float u, float v, float lod) {
  const LevelChoice c = ChooseLevels(s, lod);
  const DWORD a = SampleLevel(s, c.level0, c.filter, u, v);
  return c.level1 < 0 ? a : LerpPacked(a, SampleLevel(s, c.level1, c.filter, u, v), c.weight);
}

float Lod(const Prim& prim, const Sampler& s, int slot, float x, float y) {
  const int ku = kTex0 + 2 * slot, kv = ku + 1;
  const float fx = x - prim.ox, fy = y - prim.oy;
  const float q = prim.a0[kQ] + prim.dadx[kQ] * fx + prim.dady[kQ] * fy;
  if (!(q > 0.f)) return 0.f;
  const float U = prim.a0[ku] + prim.dadx[ku] * fx + prim.dady[ku] * fy;
  const float V = prim.a0[kv] + prim.dadx[kv] * fx + prim.dady[kv] * fy;
  const float u = U / q, v = V / q;
  const float w = static_cast<float>(s.levels[0].width), h = static_cast<float>(s.levels[0].height);
  const float dudx = (prim.dadx[ku] - u * prim.dadx[kQ]) / q * w, dvdx = (prim.dadx[kv] - v * prim.dadx[kQ]) / q * h;
  const float dudy = (prim.dady[ku] - u * prim.dady[kQ]) / q * w, dvdy = (prim.dady[kv] - v * prim.dady[kQ]) / q * h;
  const float rho2 = std::max(dudx * dudx + dvdx * dvdx, dudy * dudy + dvdy * dvdy);
  if (!(rho2 > 0.f)) return s.lodBias;
  return 0.5f * std::log2(rho2) + s.lodBias;
}


// Samplers --------------------------------------------------------------------

Sampler MakeSampler(IDirect3DBaseTexture9* base, const std::array<DWORD, D3DSAMP_COUNT>& ss) {
  Sampler s;
  if (!base || base->GetType() != D3DRTYPE_TEXTURE) return s;
  auto* texture = static_cast<plD3D9Texture*>(base);
  const UINT levels = std::min<UINT>(texture->GetLevelCount(), 16);
  for (UINT i = 0; i < levels; ++i) {
    plD3D9Surface* level = texture->Level(i);
    if (!level || !level->HasStorage()) break;
    const D3DSURFACE_DESC& d = level->Desc();
    if (i == 0) s.format = plD3D9RasterDecodes(d.Format) ? D3DFMT_A8R8G8B8 : d.Format;
    const int width = static_cast<int>(d.Width), height = static_cast<int>(d.Height);
    if (plD3D9RasterDecodes(d.Format)) {
      // Compressed levels are read from their decoded copies.
      const BYTE* texels = level->DecodedCopy().Texels(*level);
      if (!texels || s.format != D3DFMT_A8R8G8B8) break;
      s.levels[i] = {texels, d.Width * 4, width, height};
    } else {
      if (d.Format != s.format || !SamplerFormat(d.Format)) break;
      s.levels[i] = {std::as_const(*level).Bits(), level->Pitch(), width, height};
    }
    s.levelCount = static_cast<int>(i) + 1;
  }
  s.valid = s.levelCount > 0;
  s.addressU = ss[D3DSAMP_ADDRESSU];
  s.addressV = ss[D3DSAMP_ADDRESSV];
  s.border = ss[D3DSAMP_BORDERCOLOR];
  s.mag = ss[D3DSAMP_MAGFILTER];
  s.min = ss[D3DSAMP_MINFILTER];
  s.mip = ss[D3DSAMP_MIPFILTER];
  s.lodBias = FloatOf(ss[D3DSAMP_MIPMAPLODBIAS]);
  s.maxMipLevel = std::min<int>(static_cast<int>(ss[D3DSAMP_MAXMIPLEVEL]), std::max(0, s.levelCount - 1));
  return s;
}

}  // namespace plD3D9RasterDetail
