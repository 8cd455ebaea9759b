// The span loops of the rasteriser: one general loop that runs every state
// the pipeline knows, and fast loops for the common combinations (32-bit
// target, 24-bit depth, one stage of diffuse and texture, opaque or alpha
// blended), chosen once per draw. The fast loops come in three widths with
// the same arithmetic, so the same picture: one pixel at a time (the
// portable loop), four with SSE2 and eight with AVX2 where the processor
// has it.
#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <utility>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif
// The eight-pixel loops, compiled for AVX2 function by function and run
// only where the processor has it.
#if defined(__x86_64__) && defined(__GNUC__)
#define WENDREL_RASTER_AVX2 1
#include <immintrin.h>
#endif

#include "D3D9/plD3D9Config.h"
#include "D3D9/plD3D9Format.h"
#include "D3D9/plD3D9RasterPipe.h"

namespace plD3D9RasterDetail {
namespace {

struct C4 {
  int r, g, b, a;
};

C4 Unpack(DWORD c) {
  return {static_cast<int>((c >> 16) & 0xFF), static_cast<int>((c >> 8) & 0xFF), static_cast<int>(c & 0xFF),
          static_cast<int>(c >> 24)};
}

DWORD Pack(const C4& c) {
  return (static_cast<DWORD>(c.a) << 24) | (static_cast<DWORD>(c.r) << 16) | (static_cast<DWORD>(c.g) << 8) |
         static_cast<DWORD>(c.b);
}

int Clamp255(int v) { return v < 0 ? 0 : v > 255 ? 255 : v; }
int Clamp255f(float v) { return v <= 0.f ? 0 : v >= 255.f ? 255 : static_cast<int>(v + 0.5f); }

inline int FloorInt(float v) {
  const int i = static_cast<int>(v);
  return i - (v < static_cast<float>(i) ? 1 : 0);
}

bool Compare(DWORD func, DWORD value, DWORD stored) {
  switch (func) {
    case D3DCMP_NEVER:
      return false;
    case D3DCMP_LESS:
      return value < stored;
    case D3DCMP_EQUAL:
      return value == stored;
    case D3DCMP_LESSEQUAL:
      return value <= stored;
    case D3DCMP_GREATER:
      return value > stored;
    case D3DCMP_NOTEQUAL:
      return value != stored;
    case D3DCMP_GREATEREQUAL:
      return value >= stored;
    default:
      return true;
  }
}

// Texture sampling --------------------------------------------------------------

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

inline DWORD LerpPacked(DWORD a, DWORD b, DWORD w) {
  const DWORD rb = (((a & 0xFF00FF) * (256 - w) + (b & 0xFF00FF) * w) >> 8) & 0xFF00FF;
  const DWORD ag = (((a >> 8) & 0xFF00FF) * (256 - w) + ((b >> 8) & 0xFF00FF) * w) & 0xFF00FF00;
  return rb | ag;
}

float ClampCoordinate(float v) { return std::clamp(v, -1.0e6f, 1.0e6f); }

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

DWORD Sample(const Sampler& s, float u, float v, float lod) {
  const int first = s.maxMipLevel;
  if (lod <= 0.f || s.levelCount <= 1 || s.mip == D3DTEXF_NONE) {
    return SampleLevel(s, first, lod <= 0.f ? s.mag : s.min, u, v);
  }
  const float level = lod + first;
  const int last = s.levelCount - 1;
  if (s.mip == D3DTEXF_POINT) {
    const int l = std::clamp(FloorInt(level + 0.5f), first, last);
    return SampleLevel(s, l, s.min, u, v);
  }
  const int l0 = std::clamp(FloorInt(level), first, last);
  const int l1 = std::min(l0 + 1, last);
  const DWORD w = static_cast<DWORD>(std::clamp(level - FloorInt(level), 0.f, 1.f) * 256.f);
  const DWORD a = SampleLevel(s, l0, s.min, u, v);
  return l1 == l0 ? a : LerpPacked(a, SampleLevel(s, l1, s.min, u, v), w);
}

// The level of detail at a pixel from the plane of (u/w, v/w, 1/w).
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

// Texture stages --------------------------------------------------------------

struct StageInputs {
  C4 diffuse, specular, current, temp, factor, texture, constant;
};

C4 Argument(DWORD arg, const StageInputs& in) {
  C4 c;
  switch (arg & D3DTA_SELECTMASK) {
    case D3DTA_DIFFUSE:
      c = in.diffuse;
      break;
    case D3DTA_CURRENT:
      c = in.current;
      break;
    case D3DTA_TEXTURE:
      c = in.texture;
      break;
    case D3DTA_TFACTOR:
      c = in.factor;
      break;
    case D3DTA_SPECULAR:
      c = in.specular;
      break;
    case D3DTA_TEMP:
      c = in.temp;
      break;
    case D3DTA_CONSTANT:
      c = in.constant;
      break;
    default:
      c = in.current;
      break;
  }
  if (arg & D3DTA_COMPLEMENT) c = {255 - c.r, 255 - c.g, 255 - c.b, 255 - c.a};
  if (arg & D3DTA_ALPHAREPLICATE) c.r = c.g = c.b = c.a;
  return c;
}

// One channel of an operation; blendAlpha is the alpha of the BLEND*
// operations, alpha1 the alpha of the first argument.
int Operate(DWORD op, int a0, int a1, int a2, int blendAlpha, int alpha1) {
  switch (op) {
    case D3DTOP_SELECTARG1:
      return a1;
    case D3DTOP_SELECTARG2:
      return a2;
    case D3DTOP_MODULATE:
      return Mul255(a1, a2);
    case D3DTOP_MODULATE2X:
      return Clamp255(2 * Mul255(a1, a2));
    case D3DTOP_MODULATE4X:
      return Clamp255(4 * Mul255(a1, a2));
    case D3DTOP_ADD:
      return Clamp255(a1 + a2);
    case D3DTOP_ADDSIGNED:
      return Clamp255(a1 + a2 - 128);
    case D3DTOP_ADDSIGNED2X:
      return Clamp255(2 * (a1 + a2 - 128));
    case D3DTOP_SUBTRACT:
      return Clamp255(a1 - a2);
    case D3DTOP_ADDSMOOTH:
      return Clamp255(a1 + a2 - Mul255(a1, a2));
    case D3DTOP_BLENDDIFFUSEALPHA:
    case D3DTOP_BLENDTEXTUREALPHA:
    case D3DTOP_BLENDFACTORALPHA:
    case D3DTOP_BLENDCURRENTALPHA:
      return Mul255(a1, blendAlpha) + Mul255(a2, 255 - blendAlpha);
    case D3DTOP_BLENDTEXTUREALPHAPM:
      return Clamp255(a1 + Mul255(a2, 255 - blendAlpha));
    case D3DTOP_MODULATEALPHA_ADDCOLOR:
      return Clamp255(a1 + Mul255(alpha1, a2));
    case D3DTOP_MODULATECOLOR_ADDALPHA:
      return Clamp255(Mul255(a1, a2) + alpha1);
    case D3DTOP_MODULATEINVALPHA_ADDCOLOR:
      return Clamp255(Mul255(255 - alpha1, a2) + a1);
    case D3DTOP_MODULATEINVCOLOR_ADDALPHA:
      return Clamp255(Mul255(255 - a1, a2) + alpha1);
    case D3DTOP_MULTIPLYADD:
      return Clamp255(a0 + Mul255(a1, a2));
    case D3DTOP_LERP:
      return Mul255(a0, a1) + Mul255(255 - a0, a2);
    default:  // the bump-mapping and premodulate operations pass the first argument
      return a1;
  }
}

int BlendAlphaOf(DWORD op, const StageInputs& in) {
  switch (op) {
    case D3DTOP_BLENDDIFFUSEALPHA:
      return in.diffuse.a;
    case D3DTOP_BLENDTEXTUREALPHA:
    case D3DTOP_BLENDTEXTUREALPHAPM:
      return in.texture.a;
    case D3DTOP_BLENDFACTORALPHA:
      return in.factor.a;
    case D3DTOP_BLENDCURRENTALPHA:
      return in.current.a;
    default:
      return 0;
  }
}

int Dot3(const C4& a, const C4& b) {
  const int d = (a.r - 128) * (b.r - 128) + (a.g - 128) * (b.g - 128) + (a.b - 128) * (b.b - 128);
  return Clamp255(d * 4 / 255);
}

C4 RunStages(const Pipe& p, const StageInputs& base, const DWORD* texels) {
  StageInputs in = base;
  in.current = in.diffuse;
  for (int i = 0; i < p.stageCount; ++i) {
    const Stage& st = p.stages[i];
    in.texture = st.texSlot >= 0 ? Unpack(texels[st.texSlot]) : C4{255, 255, 255, 255};
    in.constant = Unpack(st.constant);
    const C4 c0 = Argument(st.colorArg[0], in), c1 = Argument(st.colorArg[1], in), c2 = Argument(st.colorArg[2], in);
    C4 out;
    if (st.colorPasses) {
      out = in.current;
    } else if (st.colorOp == D3DTOP_DOTPRODUCT3) {
      out.r = out.g = out.b = out.a = Dot3(c1, c2);
    } else {
      const int ba = BlendAlphaOf(st.colorOp, in);
      out.r = Operate(st.colorOp, c0.r, c1.r, c2.r, ba, c1.a);
      out.g = Operate(st.colorOp, c0.g, c1.g, c2.g, ba, c1.a);
      out.b = Operate(st.colorOp, c0.b, c1.b, c2.b, ba, c1.a);
    }
    if (st.colorOp != D3DTOP_DOTPRODUCT3 || st.colorPasses) {
      if (st.alphaOp == D3DTOP_DISABLE || st.alphaPasses) {
        out.a = in.current.a;
      } else {
        const int a0 = Argument(st.alphaArg[0], in).a, a1 = Argument(st.alphaArg[1], in).a;
        const int a2 = Argument(st.alphaArg[2], in).a;
        out.a = Operate(st.alphaOp, a0, a1, a2, BlendAlphaOf(st.alphaOp, in), a1);
      }
    }
    if (st.toTemp)
      in.temp = out;
    else
      in.current = out;
  }
  return in.current;
}

// Depth and stencil ------------------------------------------------------------

DWORD DepthOf(DepthKind kind, float z) {
  const double c = std::clamp(static_cast<double>(z), 0.0, 1.0);
  switch (kind) {
    case DepthKind::kD16:
      return static_cast<DWORD>(c * 65535.0 + 0.5);
    case DepthKind::kD15S1:
      return static_cast<DWORD>(c * 32767.0 + 0.5);
    case DepthKind::kD24:
      return static_cast<DWORD>(c * 16777215.0 + 0.5);
    case DepthKind::kD32:
      return static_cast<DWORD>(c * 4294967295.0 + 0.5);
    case DepthKind::kD32F: {
      const float f = static_cast<float>(c);
      DWORD bits;
      std::memcpy(&bits, &f, 4);
      return bits;
    }
    default:
      return 0;
  }
}

DWORD LoadElement(const BYTE* e, UINT bytes) {
  if (bytes == 2) {
    uint16_t v;
    std::memcpy(&v, e, 2);
    return v;
  }
  DWORD v;
  std::memcpy(&v, e, 4);
  return v;
}

void StoreElement(BYTE* e, UINT bytes, DWORD v) {
  if (bytes == 2) {
    const uint16_t s = static_cast<uint16_t>(v);
    std::memcpy(e, &s, 2);
  } else {
    std::memcpy(e, &v, 4);
  }
}

DWORD StoredDepth(DepthKind kind, DWORD element) {
  switch (kind) {
    case DepthKind::kD15S1:
      return element >> 1;
    case DepthKind::kD24:
      return element >> 8;
    default:
      return element;
  }
}

DWORD WithDepth(DepthKind kind, DWORD element, DWORD depth) {
  switch (kind) {
    case DepthKind::kD15S1:
      return (element & 1) | (depth << 1);
    case DepthKind::kD24:
      return (element & 0xFF) | (depth << 8);
    default:
      return depth;
  }
}

DWORD StencilOp(DWORD op, DWORD value, DWORD ref, DWORD max) {
  switch (op) {
    case D3DSTENCILOP_ZERO:
      return 0;
    case D3DSTENCILOP_REPLACE:
      return ref;
    case D3DSTENCILOP_INCRSAT:
      return value < max ? value + 1 : max;
    case D3DSTENCILOP_DECRSAT:
      return value > 0 ? value - 1 : 0;
    case D3DSTENCILOP_INVERT:
      return ~value & max;
    case D3DSTENCILOP_INCR:
      return (value + 1) & max;
    case D3DSTENCILOP_DECR:
      return (value - 1) & max;
    default:
      return value;
  }
}

// Runs the stencil and depth tests of a pixel and their writes; answers
// whether the pixel goes on.
bool DepthStencil(const Pipe& p, BYTE* e, float z) {
  DWORD element = LoadElement(e, p.depthBytes);
  const DWORD stencilBits = p.stencilBitsMask ? (p.depthKind == DepthKind::kD15S1 ? element & 1 : element & 0xFF) &
                                                    p.stencilBitsMask
                                              : 0;
  DWORD op = D3DSTENCILOP_KEEP;
  bool pass = true;
  if (p.stencil && !Compare(p.stencilFunc, p.stencilRef & p.stencilMask, stencilBits & p.stencilMask)) {
    op = p.stencilFail;
    pass = false;
  }
  const DWORD depth = DepthOf(p.depthKind, z);
  if (pass && p.zTest && !Compare(p.zFunc, depth, StoredDepth(p.depthKind, element))) {
    op = p.stencilZFail;
    pass = false;
  }
  if (pass) op = p.stencilPass;
  DWORD updated = element;
  if (p.stencil && op != D3DSTENCILOP_KEEP) {
    const DWORD s = StencilOp(op, stencilBits, p.stencilRef, p.stencilBitsMask);
    const DWORD w = p.stencilWriteMask;
    const DWORD mixed = (stencilBits & ~w) | (s & w);
    if (p.depthKind == DepthKind::kD15S1)
      updated = (updated & ~1u) | (mixed & 1);
    else
      updated = (updated & ~p.stencilBitsMask) | mixed;
  }
  if (pass && p.zWrite) updated = WithDepth(p.depthKind, updated, depth);
  if (updated != element) StoreElement(e, p.depthBytes, updated);
  return pass;
}

// Blending ----------------------------------------------------------------------

C4 Factor(DWORD f, const C4& s, const C4& d, const C4& bf) {
  switch (f) {
    case D3DBLEND_ZERO:
      return {0, 0, 0, 0};
    case D3DBLEND_ONE:
      return {255, 255, 255, 255};
    case D3DBLEND_SRCCOLOR:
      return s;
    case D3DBLEND_INVSRCCOLOR:
      return {255 - s.r, 255 - s.g, 255 - s.b, 255 - s.a};
    case D3DBLEND_SRCALPHA:
      return {s.a, s.a, s.a, s.a};
    case D3DBLEND_INVSRCALPHA:
      return {255 - s.a, 255 - s.a, 255 - s.a, 255 - s.a};
    case D3DBLEND_DESTALPHA:
      return {d.a, d.a, d.a, d.a};
    case D3DBLEND_INVDESTALPHA:
      return {255 - d.a, 255 - d.a, 255 - d.a, 255 - d.a};
    case D3DBLEND_DESTCOLOR:
      return d;
    case D3DBLEND_INVDESTCOLOR:
      return {255 - d.r, 255 - d.g, 255 - d.b, 255 - d.a};
    case D3DBLEND_SRCALPHASAT: {
      const int m = std::min(s.a, 255 - d.a);
      return {m, m, m, 255};
    }
    case D3DBLEND_BLENDFACTOR:
      return bf;
    case D3DBLEND_INVBLENDFACTOR:
      return {255 - bf.r, 255 - bf.g, 255 - bf.b, 255 - bf.a};
    default:
      return {255, 255, 255, 255};
  }
}

int BlendChannel(DWORD op, int s, int sf, int d, int df) {
  const int a = Mul255(s, sf), b = Mul255(d, df);
  switch (op) {
    case D3DBLENDOP_SUBTRACT:
      return Clamp255(a - b);
    case D3DBLENDOP_REVSUBTRACT:
      return Clamp255(b - a);
    case D3DBLENDOP_MIN:
      return std::min(s, d);
    case D3DBLENDOP_MAX:
      return std::max(s, d);
    default:
      return Clamp255(a + b);
  }
}

DWORD ReadColor(const Pipe& p, const BYTE* e) {
  if (p.color8888) {
    DWORD c;
    std::memcpy(&c, e, 4);
    return p.colorFormat == D3DFMT_X8R8G8B8 ? c | 0xFF000000u : c;
  }
  D3DCOLOR c = 0;
  plD3D9Format::DecodeColor(p.colorFormat, e, &c);
  return c;
}

void WriteColor(const Pipe& p, BYTE* e, DWORD c) {
  if (p.writeMask != 0xF) {
    const DWORD old = ReadColor(p, e);
    DWORD keep = 0;
    if (!(p.writeMask & D3DCOLORWRITEENABLE_RED)) keep |= 0x00FF0000;
    if (!(p.writeMask & D3DCOLORWRITEENABLE_GREEN)) keep |= 0x0000FF00;
    if (!(p.writeMask & D3DCOLORWRITEENABLE_BLUE)) keep |= 0x000000FF;
    if (!(p.writeMask & D3DCOLORWRITEENABLE_ALPHA)) keep |= 0xFF000000;
    c = (c & ~keep) | (old & keep);
  }
  if (p.color8888)
    std::memcpy(e, &c, 4);
  else
    plD3D9Format::EncodeColor(p.colorFormat, c, e);
}

// The general loop ----------------------------------------------------------------

void GeneralSpan(const Pipe& p, const Prim& prim, int y, int x0, int x1) {
  float a[kAttrs];
  const float fx = static_cast<float>(x0) - prim.ox, fy = static_cast<float>(y) - prim.oy;
  for (int k = 0; k < p.attrCount; ++k) a[k] = prim.a0[k] + prim.dadx[k] * fx + prim.dady[k] * fy;
  float lod[kMaxTexStages] = {};
  for (int i = 0; i < p.stageCount; ++i) {
    const Stage& st = p.stages[i];
    if (st.texSlot >= 0) lod[st.texSlot] = Lod(prim, st.sampler, st.texSlot, 0.5f * (x0 + x1), static_cast<float>(y));
  }
  BYTE* color = p.color + static_cast<size_t>(y) * p.colorPitch + static_cast<size_t>(x0) * p.colorBytes;
  BYTE* depth = p.depth ? p.depth + static_cast<size_t>(y) * p.depthPitch + static_cast<size_t>(x0) * p.depthBytes
                        : nullptr;
  const bool depthStage = depth && (p.zTest || p.stencil);
  const bool early = depthStage && !p.alphaTest;
  StageInputs in{};
  in.factor = Unpack(p.textureFactor);
  const C4 blendFactor = Unpack(p.blendFactor);
  const C4 fog = Unpack(p.fogColor);
  for (int x = x0; x <= x1; ++x, color += p.colorBytes, depth += depth ? p.depthBytes : 0) {
    if (early && !DepthStencil(p, depth, a[kZ])) goto next;
    {
      in.diffuse = {Clamp255f(a[kR]), Clamp255f(a[kG]), Clamp255f(a[kB]), Clamp255f(a[kA])};
      in.specular = {Clamp255f(a[kSR]), Clamp255f(a[kSG]), Clamp255f(a[kSB]), Clamp255f(a[kSA])};
      DWORD texels[kMaxTexStages];
      if (p.texStages) {
        const float w = a[kQ] != 0.f ? 1.f / a[kQ] : 0.f;
        for (int i = 0; i < p.stageCount; ++i) {
          const Stage& st = p.stages[i];
          if (st.texSlot < 0) continue;
          texels[st.texSlot] =
              Sample(st.sampler, a[kTex0 + 2 * st.texSlot] * w, a[kTex0 + 2 * st.texSlot + 1] * w, lod[st.texSlot]);
        }
      }
      C4 c = p.stageCount ? RunStages(p, in, texels) : in.diffuse;
      if (p.specular) {
        c.r = Clamp255(c.r + in.specular.r);
        c.g = Clamp255(c.g + in.specular.g);
        c.b = Clamp255(c.b + in.specular.b);
      }
      if (p.fog) {
        const int f = Clamp255f(a[kFog] * 255.f);
        c.r = Mul255(c.r, f) + Mul255(fog.r, 255 - f);
        c.g = Mul255(c.g, f) + Mul255(fog.g, 255 - f);
        c.b = Mul255(c.b, f) + Mul255(fog.b, 255 - f);
      }
      if (p.alphaTest && !Compare(p.alphaFunc, static_cast<DWORD>(c.a), p.alphaRef)) goto next;
      if (depthStage && !early && !DepthStencil(p, depth, a[kZ])) goto next;
      if (p.blend) {
        const C4 d = Unpack(ReadColor(p, color));
        const C4 sf = Factor(p.srcBlend, c, d, blendFactor), df = Factor(p.destBlend, c, d, blendFactor);
        c = {BlendChannel(p.blendOp, c.r, sf.r, d.r, df.r), BlendChannel(p.blendOp, c.g, sf.g, d.g, df.g),
             BlendChannel(p.blendOp, c.b, sf.b, d.b, df.b), BlendChannel(p.blendOp, c.a, sf.a, d.a, df.a)};
      }
      WriteColor(p, color, Pack(c));
    }
  next:
    for (int k = 0; k < p.attrCount; ++k) a[k] += prim.dadx[k];
  }
}

// The fast loops --------------------------------------------------------------------

// Where a channel of the fast loops comes from.
enum Source { kFromDiffuse = 0, kFromTexture = 1, kFromProduct = 2 };

enum : int { kFastTexture = 1, kFastLinear = 2, kFastBlend = 4, kFastDepth = 8, kFastWide = 16 };

// Reads the stage's operation as one of the three sources; -1 otherwise.
int SourceOf(DWORD op, DWORD arg1, DWORD arg2) {
  const auto kind = [](DWORD arg) {
    if (arg & ~D3DTA_SELECTMASK) return -1;
    if (arg == D3DTA_DIFFUSE || arg == D3DTA_CURRENT) return static_cast<int>(kFromDiffuse);
    if (arg == D3DTA_TEXTURE) return static_cast<int>(kFromTexture);
    return -1;
  };
  const int k1 = kind(arg1), k2 = kind(arg2);
  switch (op) {
    case D3DTOP_SELECTARG1:
      return k1;
    case D3DTOP_SELECTARG2:
      return k2;
    case D3DTOP_MODULATE:
      return (k1 < 0 || k2 < 0 || k1 == k2) ? -1 : static_cast<int>(kFromProduct);
    default:
      return -1;
  }
}

struct FastSources {
  int color, alpha;
};

// Pixels between two exact perspective divisions in the fast loops; the
// texture coordinates are stepped linearly in between.
constexpr int kSegment = 16;
// Texel coordinates of the fast loops stay within this many texels of 0, so
// that they fit 16.16 fixed point.
constexpr float kTexelLimit = 32000.f;

inline int ToFixed16(float v) { return static_cast<int>(std::clamp(v, -kTexelLimit, kTexelLimit) * 65536.f); }

// v + i * d with the wrap-around of the 32-bit lanes that step it.
inline int Stepped(int v, int d, int i) {
  return static_cast<int>(static_cast<uint32_t>(v) + static_cast<uint32_t>(d) * static_cast<uint32_t>(i));
}

// The step over n pixels from a to b.
inline int SegmentStep(int a, int b, int n) { return static_cast<int>((int64_t{b} - a) / n); }

// What the fast loops share at the start of a span: the attributes at its
// first pixel, the rows of the colour and depth buffers, the depth in 24-bit
// units with 16 bits of fraction, stage 0's top texture level with its
// addressing and sources, and the perspective texture coordinates, moved on
// a segment at a time.
struct SpanStart {
  // Always in line: short spans pay for every field a loop does not read.
  [[gnu::always_inline]] SpanStart(const Pipe& p, const Prim& pr, int y, int x0, bool depthTest, bool textured,
                                   bool linear)
      : prim(pr),
        fx(static_cast<float>(x0) - pr.ox),
        fy(static_cast<float>(y) - pr.oy),
        level(p.stages[0].sampler.levels[0]),
        colorSource((p.fastCase >> 8) & 3),
        alphaSource((p.fastCase >> 10) & 3),
        wrap(p.stages[0].sampler.addressU == D3DTADDRESS_WRAP),
        wMask(level.width - 1),
        hMask(level.height - 1),
        pow2(level.width > 0 && !(level.width & wMask) && !(level.height & hMask)),
        opaqueTexels(p.stages[0].sampler.format == D3DFMT_X8R8G8B8 ? 0xFF000000u : 0u),
        tw(static_cast<float>(level.width)),
        th(static_cast<float>(level.height)),
        offset(linear ? 0.5f : 0.f),
        color(reinterpret_cast<DWORD*>(p.color + static_cast<size_t>(y) * p.colorPitch) + x0),
        lessEqual(p.zFunc == D3DCMP_LESSEQUAL ? 1 : 0) {
    if (depthTest) {
      depth = reinterpret_cast<DWORD*>(p.depth + static_cast<size_t>(y) * p.depthPitch) + x0;
      z = std::llround(std::clamp(static_cast<double>(At(kZ)), 0.0, 1.0) * 16777215.0 * 65536.0);
      dz = std::llround(static_cast<double>(prim.dadx[kZ]) * 16777215.0 * 65536.0);
    }
    if (textured) {
      q = At(kQ);
      U = At(kTex0);
      V = At(kTex0 + 1);
      dq = prim.dadx[kQ];
      dU = prim.dadx[kTex0];
      dV = prim.dadx[kTex0 + 1];
    }
  }

  float At(int k) const { return prim.a0[k] + prim.dadx[k] * fx + prim.dady[k] * fy; }
  // A colour channel at the first pixel in 16.16, rounded, and its step.
  int ColorAt(int k) const { return ToFixed16(At(k) + 0.5f); }
  int ColorStep(int k) const { return ToFixed16(prim.dadx[k]); }
  // A texel index wrapped or clamped into [0, n).
  int Address(int i, int n, int mask) const {
    if (wrap) {
      if (pow2) return i & mask;
      i %= n;
      return i < 0 ? i + n : i;
    }
    return i < 0 ? 0 : i >= n ? n - 1 : i;
  }
  // The texel coordinates (16.16) at the current perspective coordinates.
  void TexelAt(int& u, int& v) const {
    const float w = q != 0.f ? 1.f / q : 0.f;
    u = ToFixed16(U * w * tw - offset);
    v = ToFixed16(V * w * th - offset);
  }
  // The perspective coordinates n pixels on.
  void Advance(int n) {
    q += dq * n;
    U += dU * n;
    V += dV * n;
  }
  // The depth test and write of one pixel at depth zz (24.16).
  bool DepthPasses(int64_t zz, DWORD& cell, bool zWrite) const {
    const int64_t zr = (zz + 32768) >> 16;
    const DWORD zn = static_cast<DWORD>(zr < 0 ? 0 : zr > 16777215 ? 16777215 : zr);
    const DWORD old = cell;
    if (zn >= (old >> 8) + lessEqual) return false;
    if (zWrite) cell = (old & 0xFF) | (zn << 8);
    return true;
  }

  const Prim& prim;
  const float fx, fy;
  const TexLevel& level;
  const int colorSource, alphaSource;
  const bool wrap;
  const int wMask, hMask;
  const bool pow2;
  const DWORD opaqueTexels;
  const float tw, th, offset;
  DWORD* color;
  const DWORD lessEqual;
  DWORD* depth = nullptr;
  int64_t z = 0, dz = 0;
  float q = 0.f, U = 0.f, V = 0.f, dq = 0.f, dU = 0.f, dV = 0.f;
};

template <bool kTex, bool kLinear, bool kBlend, bool kDepth>
void FastSpan(const Pipe& p, const Prim& prim, int y, int x0, int x1) {
  SpanStart s(p, prim, y, x0, kDepth, kTex, kLinear);
  // Colours in 16.16 fixed point, rounded.
  int r = s.ColorAt(kR), g = s.ColorAt(kG), b = s.ColorAt(kB), al = s.ColorAt(kA);
  const int dr = s.ColorStep(kR), dg = s.ColorStep(kG), db = s.ColorStep(kB), da = s.ColorStep(kA);
  const TexLevel& level = s.level;
  const auto texel = [&](int x, int yy) {
    DWORD c;
    std::memcpy(&c, level.bits + static_cast<size_t>(yy) * level.pitch + 4 * static_cast<size_t>(x), 4);
    return c | s.opaqueTexels;
  };
  // Texel coordinates (16.16) at the start of the segment and their steps.
  int tu = 0, tv = 0, dtu = 0, dtv = 0;
  if constexpr (kTex) s.TexelAt(tu, tv);
  DWORD* color = s.color;
  DWORD* depth = s.depth;
  int64_t z = s.z;
  const bool zWrite = p.zWrite;
  for (int x = x0; x <= x1;) {
    const int n = std::min(kSegment, x1 - x + 1);
    if constexpr (kTex) {
      s.Advance(n);
      int eu, ev;
      s.TexelAt(eu, ev);
      dtu = SegmentStep(tu, eu, n);
      dtv = SegmentStep(tv, ev, n);
    }
    for (int i = 0; i < n; ++i) {
      bool visible = true;
      if constexpr (kDepth) visible = s.DepthPasses(z, *depth, zWrite);
      if (visible) {
        int cr = Clamp255(r >> 16), cg = Clamp255(g >> 16), cb = Clamp255(b >> 16), ca = Clamp255(al >> 16);
        {
          if constexpr (kTex) {
            DWORD t;
            const int iu = tu >> 16, iv = tv >> 16;
            if constexpr (kLinear) {
              const DWORD wu = (static_cast<DWORD>(tu) >> 8) & 0xFF, wv = (static_cast<DWORD>(tv) >> 8) & 0xFF;
              const int u0 = s.Address(iu, level.width, s.wMask), u1 = s.Address(iu + 1, level.width, s.wMask);
              const int v0 = s.Address(iv, level.height, s.hMask), v1 = s.Address(iv + 1, level.height, s.hMask);
              t = LerpPacked(LerpPacked(texel(u0, v0), texel(u1, v0), wu),
                             LerpPacked(texel(u0, v1), texel(u1, v1), wu), wv);
            } else {
              t = texel(s.Address(iu, level.width, s.wMask), s.Address(iv, level.height, s.hMask));
            }
            const int tr = static_cast<int>((t >> 16) & 0xFF), tg = static_cast<int>((t >> 8) & 0xFF),
                      tb = static_cast<int>(t & 0xFF), ta = static_cast<int>(t >> 24);
            if (s.colorSource == kFromTexture) {
              cr = tr;
              cg = tg;
              cb = tb;
            } else if (s.colorSource == kFromProduct) {
              cr = Mul255(cr, tr);
              cg = Mul255(cg, tg);
              cb = Mul255(cb, tb);
            }
            if (s.alphaSource == kFromTexture)
              ca = ta;
            else if (s.alphaSource == kFromProduct)
              ca = Mul255(ca, ta);
          }
          if constexpr (kBlend) {
            const DWORD d = *color;
            const int ia = 255 - ca;
            cr = Mul255(cr, ca) + Mul255(static_cast<int>((d >> 16) & 0xFF), ia);
            cg = Mul255(cg, ca) + Mul255(static_cast<int>((d >> 8) & 0xFF), ia);
            cb = Mul255(cb, ca) + Mul255(static_cast<int>(d & 0xFF), ia);
            ca = Mul255(ca, ca) + Mul255(static_cast<int>(d >> 24), ia);
          }
          *color = (static_cast<DWORD>(ca) << 24) | (static_cast<DWORD>(cr) << 16) | (static_cast<DWORD>(cg) << 8) |
                   static_cast<DWORD>(cb);
        }
      }
      ++color;
      if constexpr (kDepth) {
        ++depth;
        z += s.dz;
      }
      r += dr;
      g += dg;
      b += db;
      al += da;
      if constexpr (kTex) {
        tu += dtu;
        tv += dtv;
      }
    }
    x += n;
    if constexpr (kTex) s.TexelAt(tu, tv);
  }
}

#if defined(__SSE2__)
// The textured and the blended spans four pixels at a time, with the
// arithmetic of FastSpan: colours stepped in 16.16 lanes, channels in 16-bit
// lanes two pixels to a register, texels fetched and filtered pixel by pixel.
template <bool kTex, bool kLinear, bool kBlend, bool kDepth>
void VectorSpan(const Pipe& p, const Prim& prim, int y, int x0, int x1) {
  SpanStart s(p, prim, y, x0, kDepth, kTex, kLinear);
  const auto start = [&](int k) {
    const int v = s.ColorAt(k), d = s.ColorStep(k);
    return _mm_set_epi32(Stepped(v, d, 3), Stepped(v, d, 2), Stepped(v, d, 1), v);
  };
  const auto step = [&](int k) { return _mm_set1_epi32(Stepped(0, s.ColorStep(k), 4)); };
  __m128i r = start(kR), g = start(kG), b = start(kB), a = start(kA);
  const __m128i dr = step(kR), dg = step(kG), db = step(kB), da = step(kA);
  const TexLevel& level = s.level;
  const __m128i zero = _mm_setzero_si128();
  const __m128i opaqueLanes =
      _mm_set1_epi32(static_cast<int>(s.opaqueTexels));
  const auto texel = [&](int tx, int ty) {
    return _mm_or_si128(
        _mm_cvtsi32_si128(*reinterpret_cast<const int*>(level.bits + static_cast<size_t>(ty) * level.pitch +
                                                        4 * static_cast<size_t>(tx))),
        opaqueLanes);
  };
  // One texel at (fu, fv) in 16.16 texel units, filtered, as four 16-bit
  // channels (b, g, r, a) in the low half.
  const auto fetch = [&](int fu, int fv) __attribute__((always_inline)) {
    const int iu = fu >> 16, iv = fv >> 16;
    if constexpr (kLinear) {
      const int wu = (fu >> 8) & 0xFF, wv = (fv >> 8) & 0xFF;
      const int u0 = s.Address(iu, level.width, s.wMask), u1 = s.Address(iu + 1, level.width, s.wMask);
      const int v0 = s.Address(iv, level.height, s.hMask), v1 = s.Address(iv + 1, level.height, s.hMask);
      __m128i top, bottom;
      if (u1 == u0 + 1) {
        // Neighbours in memory: one load per row.
        const BYTE* row0 = level.bits + static_cast<size_t>(v0) * level.pitch + 4 * static_cast<size_t>(u0);
        const BYTE* row1 = level.bits + static_cast<size_t>(v1) * level.pitch + 4 * static_cast<size_t>(u0);
        top = _mm_or_si128(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(row0)), opaqueLanes);
        bottom = _mm_or_si128(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(row1)), opaqueLanes);
      } else {
        top = _mm_unpacklo_epi32(texel(u0, v0), texel(u1, v0));
        bottom = _mm_unpacklo_epi32(texel(u0, v1), texel(u1, v1));
      }
      top = _mm_unpacklo_epi8(top, zero);
      bottom = _mm_unpacklo_epi8(bottom, zero);
      const __m128i rows = _mm_srli_epi16(_mm_add_epi16(_mm_mullo_epi16(top, _mm_set1_epi16(static_cast<short>(256 - wv))),
                                                        _mm_mullo_epi16(bottom, _mm_set1_epi16(static_cast<short>(wv)))),
                                          8);
      const __m128i weights = _mm_unpacklo_epi64(_mm_set1_epi16(static_cast<short>(256 - wu)),
                                                 _mm_set1_epi16(static_cast<short>(wu)));
      const __m128i across = _mm_mullo_epi16(rows, weights);
      return _mm_srli_epi16(_mm_add_epi16(across, _mm_srli_si128(across, 8)), 8);
    } else {
      return _mm_unpacklo_epi8(texel(s.Address(iu, level.width, s.wMask), s.Address(iv, level.height, s.hMask)), zero);
    }
  };
  // Lanes (b, g, r, a) of two pixels that take the texel, the product or
  // the diffuse.
  const auto lanes = [&](int source) {
    const short c = s.colorSource == source ? -1 : 0, al = s.alphaSource == source ? -1 : 0;
    return _mm_set_epi16(al, c, c, c, al, c, c, c);
  };
  const __m128i takeTexture = lanes(kFromTexture), takeProduct = lanes(kFromProduct), takeDiffuse = lanes(kFromDiffuse);
  const __m128i half = _mm_set1_epi16(128), full = _mm_set1_epi16(255);
  // (v * w + 127) / 255 on each 16-bit lane, as Mul255.
  const auto mul255 = [&](__m128i v, __m128i w) {
    const __m128i t = _mm_add_epi16(_mm_mullo_epi16(v, w), half);
    return _mm_srli_epi16(_mm_add_epi16(t, _mm_srli_epi16(t, 8)), 8);
  };
  const auto shade = [&](__m128i diffuse, __m128i texels) {
    if constexpr (!kTex) return diffuse;
    return _mm_or_si128(_mm_or_si128(_mm_and_si128(texels, takeTexture), _mm_and_si128(mul255(texels, diffuse), takeProduct)),
                        _mm_and_si128(diffuse, takeDiffuse));
  };
  // Source over destination by the source alpha.
  const auto blend = [&](__m128i c, __m128i dest) {
    const __m128i alpha = _mm_shufflehi_epi16(_mm_shufflelo_epi16(c, 0xFF), 0xFF);
    const __m128i sum =
        _mm_add_epi16(_mm_add_epi16(_mm_mullo_epi16(c, alpha), _mm_mullo_epi16(dest, _mm_sub_epi16(full, alpha))), half);
    return _mm_srli_epi16(_mm_add_epi16(sum, _mm_srli_epi16(sum, 8)), 8);
  };

  int tu = 0, tv = 0;
  if constexpr (kTex) s.TexelAt(tu, tv);
  DWORD* color = s.color;
  DWORD* depth = s.depth;
  int64_t z = s.z;
  const bool zWrite = p.zWrite;
  for (int x = x0; x <= x1;) {
    // Textured spans go by segments between perspective divisions; a
    // segment holds whole groups of four but its last one.
    const int n = kTex ? std::min(kSegment, x1 - x + 1) : x1 - x + 1;
    __m128i u = zero, v = zero, du = zero, dv = zero;
    if constexpr (kTex) {
      s.Advance(n);
      int eu, ev;
      s.TexelAt(eu, ev);
      const int dtu = SegmentStep(tu, eu, n), dtv = SegmentStep(tv, ev, n);
      u = _mm_set_epi32(Stepped(tu, dtu, 3), Stepped(tu, dtu, 2), Stepped(tu, dtu, 1), tu);
      v = _mm_set_epi32(Stepped(tv, dtv, 3), Stepped(tv, dtv, 2), Stepped(tv, dtv, 1), tv);
      du = _mm_set1_epi32(Stepped(0, dtu, 4));
      dv = _mm_set1_epi32(Stepped(0, dtv, 4));
    }
    for (int k = 0; k < n; k += 4) {
      const int m = std::min(4, n - k);
      int pass[4] = {0, 0, 0, 0};
      bool any = !kDepth;
      for (int i = 0; i < m; ++i) {
        pass[i] = -1;
        if constexpr (kDepth) {
          if (s.DepthPasses(z, depth[i], zWrite))
            any = true;
          else
            pass[i] = 0;
          z += s.dz;
        }
      }
      if (any) {
        // The diffuse colours, clamped to 0-255, then two pixels a register.
        const __m128i bg = _mm_min_epi16(
            _mm_max_epi16(_mm_packs_epi32(_mm_srai_epi32(b, 16), _mm_srai_epi32(g, 16)), zero), full);
        const __m128i ra = _mm_min_epi16(
            _mm_max_epi16(_mm_packs_epi32(_mm_srai_epi32(r, 16), _mm_srai_epi32(a, 16)), zero), full);
        const __m128i br = _mm_unpacklo_epi16(bg, ra), ga = _mm_unpackhi_epi16(bg, ra);
        __m128i c01 = _mm_unpacklo_epi16(br, ga), c23 = _mm_unpackhi_epi16(br, ga);
        if constexpr (kTex) {
          alignas(16) int us[4], vs[4];
          _mm_store_si128(reinterpret_cast<__m128i*>(us), u);
          _mm_store_si128(reinterpret_cast<__m128i*>(vs), v);
          c01 = shade(c01, _mm_unpacklo_epi64(fetch(us[0], vs[0]), fetch(us[1], vs[1])));
          c23 = shade(c23, _mm_unpacklo_epi64(fetch(us[2], vs[2]), fetch(us[3], vs[3])));
        }
        if constexpr (kBlend) {
          __m128i dest;
          if (m == 4) {
            dest = _mm_loadu_si128(reinterpret_cast<const __m128i*>(color));
          } else {
            alignas(16) DWORD old[4] = {0, 0, 0, 0};
            std::memcpy(old, color, 4 * static_cast<size_t>(m));
            dest = _mm_load_si128(reinterpret_cast<const __m128i*>(old));
          }
          c01 = blend(c01, _mm_unpacklo_epi8(dest, zero));
          c23 = blend(c23, _mm_unpackhi_epi8(dest, zero));
        }
        const __m128i pixels = _mm_packus_epi16(c01, c23);
        if (m == 4 && (pass[0] & pass[1] & pass[2] & pass[3])) {
          _mm_storeu_si128(reinterpret_cast<__m128i*>(color), pixels);
        } else {
          alignas(16) DWORD out[4];
          _mm_store_si128(reinterpret_cast<__m128i*>(out), pixels);
          for (int i = 0; i < m; ++i)
            if (pass[i]) color[i] = out[i];
        }
      }
      color += 4;
      if constexpr (kDepth) depth += 4;
      r = _mm_add_epi32(r, dr);
      g = _mm_add_epi32(g, dg);
      b = _mm_add_epi32(b, db);
      a = _mm_add_epi32(a, da);
      if constexpr (kTex) {
        u = _mm_add_epi32(u, du);
        v = _mm_add_epi32(v, dv);
      }
    }
    x += n;
    if constexpr (kTex) s.TexelAt(tu, tv);
  }
}

#endif

#if defined(WENDREL_RASTER_AVX2)
// Eight pixels at a time on processors with AVX2 (chosen at run time), with
// the arithmetic of VectorSpan: texels gathered eight at a time, channels in
// 16-bit lanes, pixels 0, 1, 4, 5 in one register and 2, 3, 6, 7 in the other
// (the order of the 256-bit unpacks, which the final pack undoes).
#define WIDE_FN __attribute__((target("avx2")))
#define WIDE_INLINE __attribute__((target("avx2"), always_inline)) inline

// (a * (256 - w) + b * w) >> 8 on each 16-bit lane.
WIDE_INLINE __m256i WideLerp(__m256i a, __m256i b, __m256i w) {
  const __m256i inverse = _mm256_sub_epi16(_mm256_set1_epi16(256), w);
  return _mm256_srli_epi16(_mm256_add_epi16(_mm256_mullo_epi16(a, inverse), _mm256_mullo_epi16(b, w)), 8);
}

// Mul255 on each 16-bit lane.
WIDE_INLINE __m256i WideMul255(__m256i v, __m256i w) {
  const __m256i t = _mm256_add_epi16(_mm256_mullo_epi16(v, w), _mm256_set1_epi16(128));
  return _mm256_srli_epi16(_mm256_add_epi16(t, _mm256_srli_epi16(t, 8)), 8);
}

// Values below 256 in 32-bit lanes spread over the four channel lanes of
// their pixels: the low pixels of each half (0, 1, 4, 5) or the high ones.
WIDE_INLINE __m256i WideSpread(__m256i v, bool high) {
  const char a = high ? 8 : 0, b = high ? 12 : 4, z = -128;
  const __m256i pattern = _mm256_setr_epi8(a, z, a, z, a, z, a, z, b, z, b, z, b, z, b, z,  //
                                           a, z, a, z, a, z, a, z, b, z, b, z, b, z, b, z);
  return _mm256_shuffle_epi8(v, pattern);
}

// The stage's choice among the texel, its product with the diffuse colour
// and the diffuse colour, lane by lane.
WIDE_INLINE __m256i WideShade(__m256i diffuse, __m256i texel, __m256i takeTexture, __m256i takeProduct,
                              __m256i takeDiffuse) {
  return _mm256_or_si256(_mm256_or_si256(_mm256_and_si256(texel, takeTexture),
                                         _mm256_and_si256(WideMul255(texel, diffuse), takeProduct)),
                         _mm256_and_si256(diffuse, takeDiffuse));
}

// Source over destination by the source alpha.
WIDE_INLINE __m256i WideBlend(__m256i c, __m256i dest) {
  const __m256i alpha = _mm256_shufflehi_epi16(_mm256_shufflelo_epi16(c, 0xFF), 0xFF);
  const __m256i inverse = _mm256_sub_epi16(_mm256_set1_epi16(255), alpha);
  const __m256i sum = _mm256_add_epi16(_mm256_add_epi16(_mm256_mullo_epi16(c, alpha), _mm256_mullo_epi16(dest, inverse)),
                                       _mm256_set1_epi16(128));
  return _mm256_srli_epi16(_mm256_add_epi16(sum, _mm256_srli_epi16(sum, 8)), 8);
}

// The 24-bit depths of eight pixels from their 64-bit lanes (24.16), rounded
// and clamped to 0 - 0xFFFFFF.
WIDE_INLINE __m256i WideDepth(__m256i low, __m256i high) {
  const __m256i zero = _mm256_setzero_si256(), top = _mm256_set1_epi64x(16777215);
  const auto round = [&](__m256i z) __attribute__((target("avx2"), always_inline)) {
    const __m256i t = _mm256_add_epi64(z, _mm256_set1_epi64x(32768));
    const __m256i shifted = _mm256_srli_epi64(t, 16);
    const __m256i clamped = _mm256_blendv_epi8(shifted, top, _mm256_cmpgt_epi64(shifted, top));
    return _mm256_andnot_si256(_mm256_cmpgt_epi64(zero, t), clamped);
  };
  const __m256i even = _mm256_setr_epi32(0, 2, 4, 6, 0, 2, 4, 6);
  return _mm256_blend_epi32(_mm256_permutevar8x32_epi32(round(low), even),
                            _mm256_permutevar8x32_epi32(round(high), even), 0xF0);
}

// v, v + d, ..., v + 7d.
WIDE_INLINE __m256i WideLanes(int v, int d) {
  return _mm256_setr_epi32(v, Stepped(v, d, 1), Stepped(v, d, 2), Stepped(v, d, 3), Stepped(v, d, 4), Stepped(v, d, 5),
                           Stepped(v, d, 6), Stepped(v, d, 7));
}

// How the wide loop finds texel indices: masks, clamps or the scalar rule.
enum WideAddress { kWideMask, kWideClamp, kWideScalar };

template <bool kTex, bool kLinear, bool kBlend, bool kDepth>
WIDE_FN void WideSpan(const Pipe& p, const Prim& prim, int y, int x0, int x1) {
  SpanStart s(p, prim, y, x0, kDepth, kTex, kLinear);
  int start[4], delta[4];
  for (int k = 0; k < 4; ++k) {
    start[k] = s.ColorAt(kR + k);
    delta[k] = s.ColorStep(kR + k);
  }
  __m256i r = WideLanes(start[0], delta[0]), g = WideLanes(start[1], delta[1]), b = WideLanes(start[2], delta[2]),
          a = WideLanes(start[3], delta[3]);
  const __m256i dr = _mm256_set1_epi32(Stepped(0, delta[0], 8)), dg = _mm256_set1_epi32(Stepped(0, delta[1], 8)),
                db = _mm256_set1_epi32(Stepped(0, delta[2], 8)), da = _mm256_set1_epi32(Stepped(0, delta[3], 8));
  const __m256i zero = _mm256_setzero_si256();
  // Depth in 24-bit units with 16 bits of fraction, one 64-bit lane a pixel.
  __m256i zLow = zero, zHigh = zero, zStep = zero;
  if constexpr (kDepth) {
    const int64_t z = s.z, dz = s.dz;
    zLow = _mm256_setr_epi64x(z, z + dz, z + 2 * dz, z + 3 * dz);
    zHigh = _mm256_add_epi64(zLow, _mm256_set1_epi64x(4 * dz));
    zStep = _mm256_set1_epi64x(8 * dz);
  }
  const TexLevel& level = s.level;
  const WideAddress mode = !s.wrap ? kWideClamp : s.pow2 ? kWideMask : kWideScalar;
  const __m256i one = _mm256_set1_epi32(1);
  const __m256i widthMask = _mm256_set1_epi32(s.wMask), heightMask = _mm256_set1_epi32(s.hMask);
  const __m256i pitch = _mm256_set1_epi32(static_cast<int>(level.pitch));
  const __m256i opaque = _mm256_set1_epi32(static_cast<int>(s.opaqueTexels));
  const int* bits = reinterpret_cast<const int*>(level.bits);
  const auto take = [&](int source) {
    const short c = s.colorSource == source ? -1 : 0, al = s.alphaSource == source ? -1 : 0;
    return std::array<short, 4>{c, c, c, al};
  };
  const std::array<short, 4> tt = take(kFromTexture), tp = take(kFromProduct), td = take(kFromDiffuse);
  const __m256i takeTexture = _mm256_setr_epi16(tt[0], tt[1], tt[2], tt[3], tt[0], tt[1], tt[2], tt[3], tt[0], tt[1],
                                                tt[2], tt[3], tt[0], tt[1], tt[2], tt[3]);
  const __m256i takeProduct = _mm256_setr_epi16(tp[0], tp[1], tp[2], tp[3], tp[0], tp[1], tp[2], tp[3], tp[0], tp[1],
                                                tp[2], tp[3], tp[0], tp[1], tp[2], tp[3]);
  const __m256i takeDiffuse = _mm256_setr_epi16(td[0], td[1], td[2], td[3], td[0], td[1], td[2], td[3], td[0], td[1],
                                                td[2], td[3], td[0], td[1], td[2], td[3]);
  const __m256i full = _mm256_set1_epi16(255);
  const __m256i iota = _mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7);

  int tu = 0, tv = 0;
  if constexpr (kTex) s.TexelAt(tu, tv);
  DWORD* color = s.color;
  DWORD* depth = s.depth;
  const __m256i lessEqualLanes = _mm256_set1_epi32(static_cast<int>(s.lessEqual));
  const __m256i stencilBits = _mm256_set1_epi32(0xFF);
  const bool zWrite = p.zWrite;
  for (int x = x0; x <= x1;) {
    const int n = kTex ? std::min(kSegment, x1 - x + 1) : x1 - x + 1;
    __m256i u = zero, v = zero, du = zero, dv = zero;
    if constexpr (kTex) {
      s.Advance(n);
      int eu, ev;
      s.TexelAt(eu, ev);
      const int dtu = SegmentStep(tu, eu, n), dtv = SegmentStep(tv, ev, n);
      u = WideLanes(tu, dtu);
      v = WideLanes(tv, dtv);
      du = _mm256_set1_epi32(Stepped(0, dtu, 8));
      dv = _mm256_set1_epi32(Stepped(0, dtv, 8));
    }
    for (int k = 0; k < n; k += 8) {
      const int m = std::min(8, n - k);
      const __m256i inside = _mm256_cmpgt_epi32(_mm256_set1_epi32(m), iota);
      __m256i write = inside;
      if constexpr (kDepth) {
        const __m256i zn = WideDepth(zLow, zHigh);
        const __m256i old = m == 8 ? _mm256_loadu_si256(reinterpret_cast<const __m256i*>(depth))
                                   : _mm256_maskload_epi32(reinterpret_cast<const int*>(depth), inside);
        const __m256i stored = _mm256_add_epi32(_mm256_srli_epi32(old, 8), lessEqualLanes);
        write = _mm256_and_si256(_mm256_cmpgt_epi32(stored, zn), inside);
        if (zWrite)
          _mm256_maskstore_epi32(reinterpret_cast<int*>(depth), write,
                                 _mm256_or_si256(_mm256_and_si256(old, stencilBits), _mm256_slli_epi32(zn, 8)));
        zLow = _mm256_add_epi64(zLow, zStep);
        zHigh = _mm256_add_epi64(zHigh, zStep);
      }
      if (!_mm256_testz_si256(write, write)) {
        const __m256i bg = _mm256_min_epi16(
            _mm256_max_epi16(_mm256_packs_epi32(_mm256_srai_epi32(b, 16), _mm256_srai_epi32(g, 16)), zero), full);
        const __m256i ra = _mm256_min_epi16(
            _mm256_max_epi16(_mm256_packs_epi32(_mm256_srai_epi32(r, 16), _mm256_srai_epi32(a, 16)), zero), full);
        const __m256i br = _mm256_unpacklo_epi16(bg, ra), ga = _mm256_unpackhi_epi16(bg, ra);
        __m256i low = _mm256_unpacklo_epi16(br, ga), high = _mm256_unpackhi_epi16(br, ga);
        if constexpr (kTex) {
          const __m256i iu = _mm256_srai_epi32(u, 16), iv = _mm256_srai_epi32(v, 16);
          const __m256i iu1 = _mm256_add_epi32(iu, one), iv1 = _mm256_add_epi32(iv, one);
          __m256i u0, u1, v0, v1;
          if (mode == kWideMask) {
            u0 = _mm256_and_si256(iu, widthMask);
            u1 = _mm256_and_si256(iu1, widthMask);
            v0 = _mm256_and_si256(iv, heightMask);
            v1 = _mm256_and_si256(iv1, heightMask);
          } else if (mode == kWideClamp) {
            u0 = _mm256_min_epi32(_mm256_max_epi32(iu, zero), widthMask);
            u1 = _mm256_min_epi32(_mm256_max_epi32(iu1, zero), widthMask);
            v0 = _mm256_min_epi32(_mm256_max_epi32(iv, zero), heightMask);
            v1 = _mm256_min_epi32(_mm256_max_epi32(iv1, zero), heightMask);
          } else {
            alignas(32) int cu[8], cv[8], cu1[8], cv1[8];
            _mm256_store_si256(reinterpret_cast<__m256i*>(cu), iu);
            _mm256_store_si256(reinterpret_cast<__m256i*>(cv), iv);
            for (int i = 0; i < 8; ++i) {
              cu1[i] = s.Address(cu[i] + 1, level.width, s.wMask);
              cv1[i] = s.Address(cv[i] + 1, level.height, s.hMask);
              cu[i] = s.Address(cu[i], level.width, s.wMask);
              cv[i] = s.Address(cv[i], level.height, s.hMask);
            }
            u0 = _mm256_load_si256(reinterpret_cast<const __m256i*>(cu));
            u1 = _mm256_load_si256(reinterpret_cast<const __m256i*>(cu1));
            v0 = _mm256_load_si256(reinterpret_cast<const __m256i*>(cv));
            v1 = _mm256_load_si256(reinterpret_cast<const __m256i*>(cv1));
          }
          const __m256i row0 = _mm256_mullo_epi32(v0, pitch), col0 = _mm256_slli_epi32(u0, 2);
          const __m256i t00 = _mm256_or_si256(_mm256_i32gather_epi32(bits, _mm256_add_epi32(row0, col0), 1), opaque);
          __m256i texLow, texHigh;
          if constexpr (kLinear) {
            const __m256i row1 = _mm256_mullo_epi32(v1, pitch), col1 = _mm256_slli_epi32(u1, 2);
            const __m256i t01 = _mm256_or_si256(_mm256_i32gather_epi32(bits, _mm256_add_epi32(row0, col1), 1), opaque);
            const __m256i t10 = _mm256_or_si256(_mm256_i32gather_epi32(bits, _mm256_add_epi32(row1, col0), 1), opaque);
            const __m256i t11 = _mm256_or_si256(_mm256_i32gather_epi32(bits, _mm256_add_epi32(row1, col1), 1), opaque);
            const __m256i byte = _mm256_set1_epi32(0xFF);
            const __m256i wu = _mm256_and_si256(_mm256_srli_epi32(u, 8), byte);
            const __m256i wv = _mm256_and_si256(_mm256_srli_epi32(v, 8), byte);
            const __m256i wuLow = WideSpread(wu, false), wuHigh = WideSpread(wu, true);
            const __m256i wvLow = WideSpread(wv, false), wvHigh = WideSpread(wv, true);
            texLow = WideLerp(WideLerp(_mm256_unpacklo_epi8(t00, zero), _mm256_unpacklo_epi8(t10, zero), wvLow),
                              WideLerp(_mm256_unpacklo_epi8(t01, zero), _mm256_unpacklo_epi8(t11, zero), wvLow), wuLow);
            texHigh = WideLerp(WideLerp(_mm256_unpackhi_epi8(t00, zero), _mm256_unpackhi_epi8(t10, zero), wvHigh),
                               WideLerp(_mm256_unpackhi_epi8(t01, zero), _mm256_unpackhi_epi8(t11, zero), wvHigh),
                               wuHigh);
          } else {
            texLow = _mm256_unpacklo_epi8(t00, zero);
            texHigh = _mm256_unpackhi_epi8(t00, zero);
          }
          low = WideShade(low, texLow, takeTexture, takeProduct, takeDiffuse);
          high = WideShade(high, texHigh, takeTexture, takeProduct, takeDiffuse);
        }
        if constexpr (kBlend) {
          const __m256i dest = m == 8 ? _mm256_loadu_si256(reinterpret_cast<const __m256i*>(color))
                                      : _mm256_maskload_epi32(reinterpret_cast<const int*>(color), inside);
          low = WideBlend(low, _mm256_unpacklo_epi8(dest, zero));
          high = WideBlend(high, _mm256_unpackhi_epi8(dest, zero));
        }
        const __m256i pixels = _mm256_packus_epi16(low, high);
        if (_mm256_movemask_epi8(write) == -1)
          _mm256_storeu_si256(reinterpret_cast<__m256i*>(color), pixels);
        else
          _mm256_maskstore_epi32(reinterpret_cast<int*>(color), write, pixels);
      }
      color += 8;
      if constexpr (kDepth) depth += 8;
      r = _mm256_add_epi32(r, dr);
      g = _mm256_add_epi32(g, dg);
      b = _mm256_add_epi32(b, db);
      a = _mm256_add_epi32(a, da);
      if constexpr (kTex) {
        u = _mm256_add_epi32(u, du);
        v = _mm256_add_epi32(v, dv);
      }
    }
    x += n;
    if constexpr (kTex) s.TexelAt(tu, tv);
  }
}
#endif

#if defined(__SSE2__)
// Opaque Gouraud spans four pixels at a time: colours in 32-bit lanes,
// saturated to bytes by the packs, written where the depth test passed.
template <bool kDepth>
void GouraudSpan(const Pipe& p, const Prim& prim, int y, int x0, int x1) {
  SpanStart s(p, prim, y, x0, kDepth, false, false);
  const auto start = [&](int k) {
    const int v = s.ColorAt(k), d = s.ColorStep(k);
    return _mm_set_epi32(Stepped(v, d, 3), Stepped(v, d, 2), Stepped(v, d, 1), v);
  };
  const auto step = [&](int k) { return _mm_set1_epi32(Stepped(0, s.ColorStep(k), 4)); };
  __m128i r = start(kR), g = start(kG), b = start(kB), a = start(kA);
  const __m128i dr = step(kR), dg = step(kG), db = step(kB), da = step(kA);
  DWORD* color = s.color;
  DWORD* depth = s.depth;
  int64_t z = s.z;
  const bool zWrite = p.zWrite;
  for (int x = x0; x <= x1; x += 4) {
    const int n = std::min(4, x1 - x + 1);
    int pass[4] = {0, 0, 0, 0};
    for (int i = 0; i < n; ++i) {
      pass[i] = -1;
      if constexpr (kDepth) {
        if (!s.DepthPasses(z, depth[i], zWrite)) pass[i] = 0;
        z += s.dz;
      }
    }
    // Bytes b0-b3 g0-g3 r0-r3 a0-a3, then one pixel per 32-bit lane.
    const __m128i bytes = _mm_packus_epi16(_mm_packs_epi32(_mm_srai_epi32(b, 16), _mm_srai_epi32(g, 16)),
                                           _mm_packs_epi32(_mm_srai_epi32(r, 16), _mm_srai_epi32(a, 16)));
    const __m128i bg = _mm_unpacklo_epi8(bytes, _mm_srli_si128(bytes, 4));
    const __m128i ra = _mm_unpacklo_epi8(_mm_srli_si128(bytes, 8), _mm_srli_si128(bytes, 12));
    const __m128i pixels = _mm_unpacklo_epi16(bg, ra);
    const __m128i mask = _mm_set_epi32(pass[3], pass[2], pass[1], pass[0]);
    if (n == 4) {
      const __m128i old = _mm_loadu_si128(reinterpret_cast<const __m128i*>(color));
      _mm_storeu_si128(reinterpret_cast<__m128i*>(color),
                       _mm_or_si128(_mm_and_si128(mask, pixels), _mm_andnot_si128(mask, old)));
    } else {
      alignas(16) DWORD out[4];
      _mm_store_si128(reinterpret_cast<__m128i*>(out), pixels);
      for (int i = 0; i < n; ++i)
        if (pass[i]) color[i] = out[i];
    }
    color += 4;
    if constexpr (kDepth) depth += 4;
    r = _mm_add_epi32(r, dr);
    g = _mm_add_epi32(g, dg);
    b = _mm_add_epi32(b, db);
    a = _mm_add_epi32(a, da);
  }
}
#endif

using SpanFn = void (*)(const Pipe&, const Prim&, int, int, int);

template <int kCase>
constexpr SpanFn FastFor() {
#if defined(WENDREL_RASTER_AVX2)
  if constexpr ((kCase & kFastWide) && (kCase & (kFastTexture | kFastBlend)))
    return &WideSpan<(kCase & kFastTexture) != 0, (kCase & kFastLinear) != 0, (kCase & kFastBlend) != 0,
                     (kCase & kFastDepth) != 0>;
#endif
#if defined(__SSE2__)
  if constexpr (!(kCase & (kFastTexture | kFastBlend)))
    return &GouraudSpan<(kCase & kFastDepth) != 0>;
  else
    return &VectorSpan<(kCase & kFastTexture) != 0, (kCase & kFastLinear) != 0, (kCase & kFastBlend) != 0,
                       (kCase & kFastDepth) != 0>;
#endif
  return &FastSpan<(kCase & kFastTexture) != 0, (kCase & kFastLinear) != 0, (kCase & kFastBlend) != 0,
                   (kCase & kFastDepth) != 0>;
}

template <int... kCases>
constexpr std::array<SpanFn, sizeof...(kCases)> FastLoops(std::integer_sequence<int, kCases...>) {
  return {FastFor<kCases>()...};
}

constexpr std::array<SpanFn, 32> kFastLoops = FastLoops(std::make_integer_sequence<int, 32>());

}  // namespace

void ChooseFastCase(Pipe& p) {
  p.fastCase = -1;
  if (!p.color8888 || p.writeMask != 0xF || p.alphaTest || p.fog || p.specular || p.stencil || p.stageCount > 1)
    return;
  int fast = 0;
  if (p.zTest || p.zWrite) {
    if (p.depthKind != DepthKind::kD24 || !p.zTest || (p.zFunc != D3DCMP_LESS && p.zFunc != D3DCMP_LESSEQUAL)) return;
    fast |= kFastDepth;
  }
  if (p.blend) {
    if (p.blendOp != D3DBLENDOP_ADD || p.srcBlend != D3DBLEND_SRCALPHA || p.destBlend != D3DBLEND_INVSRCALPHA) return;
    fast |= kFastBlend;
  }
  int colorSource = kFromDiffuse, alphaSource = kFromDiffuse;
  if (p.stageCount == 1) {
    const Stage& st = p.stages[0];
    colorSource = SourceOf(st.colorOp, st.colorArg[1], st.colorArg[2]);
    alphaSource =
        st.alphaOp == D3DTOP_DISABLE ? static_cast<int>(kFromDiffuse) : SourceOf(st.alphaOp, st.alphaArg[1], st.alphaArg[2]);
    if (colorSource < 0 || alphaSource < 0 || st.toTemp) return;
    if (st.texSlot < 0) {
      // Without its texture the stage passes the diffuse colour on.
      colorSource = alphaSource = kFromDiffuse;
    } else {
      const Sampler& s = st.sampler;
      if (s.format != D3DFMT_A8R8G8B8 && s.format != D3DFMT_X8R8G8B8) return;
      if (s.maxMipLevel != 0 || (s.levelCount > 1 && s.mip != D3DTEXF_NONE)) return;
      if (s.mag != s.min || (s.mag != D3DTEXF_POINT && s.mag != D3DTEXF_LINEAR)) return;
      if (s.addressU != s.addressV || (s.addressU != D3DTADDRESS_WRAP && s.addressU != D3DTADDRESS_CLAMP)) return;
      if (colorSource != kFromDiffuse || alphaSource != kFromDiffuse) fast |= kFastTexture;
      if (s.mag == D3DTEXF_LINEAR) fast |= kFastLinear;
    }
  }
  if (!(fast & kFastTexture)) fast &= ~kFastLinear;
#if defined(WENDREL_RASTER_AVX2)
  if ((fast & (kFastTexture | kFastBlend)) && plD3D9::Machine().rasterAvx2 && __builtin_cpu_supports("avx2"))
    fast |= kFastWide;
#endif
  p.fastCase = fast | (colorSource << 8) | (alphaSource << 10);
}

void ShadeSpan(const Pipe& pipe, const Prim& prim, int y, int x0, int x1) {
  if (pipe.fastCase >= 0)
    kFastLoops[pipe.fastCase & 31](pipe, prim, y, x0, x1);
  else
    GeneralSpan(pipe, prim, y, x0, x1);
}

}  // namespace plD3D9RasterDetail
