// The fast span loops of the rasteriser: the common combinations of states
// (32-bit target, 24-bit depth, one stage of diffuse and texture, opaque or
// alpha blended), chosen once per draw. One loop runs the pixels a register
// of lanes at a time, written once (plD3D9RasterSpanLoop.inl) and compiled
// for four lanes with SSE2 and for eight with AVX2 where the processor has
// it; a portable loop runs one pixel at a time where neither is available.
// Every width does the same arithmetic, so draws the same picture.
#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <utility>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif
// The eight-lane loop is compiled for AVX2 and run only where the processor
// has it.
#if defined(__x86_64__) && defined(__GNUC__)
#define WENDREL_RASTER_AVX2 1
#include <immintrin.h>
#endif

#include "D3D9/plD3D9Config.h"
#include "D3D9/plD3D9RasterPipe.h"
#include "D3D9/plD3D9RasterSample.h"

namespace plD3D9RasterDetail {
namespace {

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

// Texel coordinates of the fast loops stay within this many texels of 0, so
// that they fit 16.16 fixed point.
constexpr float kTexelLimit = 32000.f;

[[gnu::always_inline]] inline int ToFixed16(float v) { return static_cast<int>(std::clamp(v, -kTexelLimit, kTexelLimit) * 65536.f); }

// v + i * d with the wrap-around of the 32-bit lanes that step it.
[[gnu::always_inline]] inline int Stepped(int v, int d, int i) {
  return static_cast<int>(static_cast<uint32_t>(v) + static_cast<uint32_t>(d) * static_cast<uint32_t>(i));
}

// What the fast loops share at the start of a span: the attributes at its
// first pixel, the rows of the colour and depth buffers, the depth in 24-bit
// units with 16 bits of fraction, stage 0's top texture level with its
// addressing and sources, and the perspective texture coordinates with
// their steps.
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

  [[gnu::always_inline]] float At(int k) const { return prim.a0[k] + prim.dadx[k] * fx + prim.dady[k] * fy; }
  // A colour channel at the first pixel in 16.16, rounded, and its step.
  [[gnu::always_inline]] int ColorAt(int k) const { return ToFixed16(At(k) + 0.5f); }
  [[gnu::always_inline]] int ColorStep(int k) const { return ToFixed16(prim.dadx[k]); }
  // A texel index wrapped or clamped into [0, n).
  [[gnu::always_inline]] int Address(int i, int n, int mask) const {
    if (wrap) {
      if (pow2) return i & mask;
      i %= n;
      return i < 0 ? i + n : i;
    }
    return i < 0 ? 0 : i >= n ? n - 1 : i;
  }
  // The texel coordinates (16.16) of pixel i of the span, divided exactly.
  // The vector loops do the same operations lane by lane.
  [[gnu::always_inline]] void TexelAt(int i, int& u, int& v) const {
    const float f = static_cast<float>(i);
    const float qi = q + dq * f;
    const float w = qi != 0.f ? 1.f / qi : 0.f;
    u = ToFixed16((U + dU * f) * w * tw - offset);
    v = ToFixed16((V + dV * f) * w * th - offset);
  }
  // The depth test and write of one pixel at depth zz (24.16).
  [[gnu::always_inline]] bool DepthPasses(int64_t zz, DWORD& cell, bool zWrite) const {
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

// One pixel at a time, for processors without the vector loops.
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
  DWORD* color = s.color;
  DWORD* depth = s.depth;
  int64_t z = s.z;
  const bool zWrite = p.zWrite;
  for (int i = 0; i <= x1 - x0; ++i) {
    bool visible = true;
    if constexpr (kDepth) visible = s.DepthPasses(z, *depth, zWrite);
    if (visible) {
      int cr = Clamp255(r >> 16), cg = Clamp255(g >> 16), cb = Clamp255(b >> 16), ca = Clamp255(al >> 16);
      {
        if constexpr (kTex) {
          DWORD t;
          int tu, tv;
          s.TexelAt(i, tu, tv);
          const int iu = tu >> 16, iv = tv >> 16;
          if constexpr (kLinear) {
            const DWORD wu = (static_cast<DWORD>(tu) >> 8) & 0xFF, wv = (static_cast<DWORD>(tv) >> 8) & 0xFF;
            const int u0 = s.Address(iu, level.width, s.wMask), u1 = s.Address(iu + 1, level.width, s.wMask);
            const int v0 = s.Address(iv, level.height, s.hMask), v1 = s.Address(iv + 1, level.height, s.hMask);
            t = LerpPacked(LerpPacked(texel(u0, v0), texel(u0, v1), wv),
                           LerpPacked(texel(u1, v0), texel(u1, v1), wv), wu);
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
  }
}


#if defined(__SSE2__)
namespace sse2 {

// Four lanes with SSE2. What SSE2 lacks (32-bit minimum and maximum,
// gathers, masked loads and stores, 64-bit compares) is done lane by lane.
struct V {
  using I = __m128i;
  static constexpr int kLanes = 4;

  using F = __m128;
  [[gnu::always_inline]] static I Zero() { return _mm_setzero_si128(); }
  [[gnu::always_inline]] static I Set(int v) { return _mm_set1_epi32(v); }
  [[gnu::always_inline]] static I Set16(short v) { return _mm_set1_epi16(v); }
  [[gnu::always_inline]] static I Set64(int64_t v) { return _mm_set1_epi64x(v); }
  [[gnu::always_inline]] static I Iota() { return _mm_setr_epi32(0, 1, 2, 3); }
  // v, v + d, v + 2d, v + 3d.
  [[gnu::always_inline]] static I Steps(int v, int d) { return _mm_setr_epi32(v, Stepped(v, d, 1), Stepped(v, d, 2), Stepped(v, d, 3)); }
  // The first half of the lanes as 64-bit values: v, v + d.
  [[gnu::always_inline]] static I Steps64(int64_t v, int64_t d) { return _mm_set_epi64x(v + d, v); }

  [[gnu::always_inline]] static I And(I a, I b) { return _mm_and_si128(a, b); }
  [[gnu::always_inline]] static I Or(I a, I b) { return _mm_or_si128(a, b); }
  [[gnu::always_inline]] static I Add32(I a, I b) { return _mm_add_epi32(a, b); }
  [[gnu::always_inline]] static I Add64(I a, I b) { return _mm_add_epi64(a, b); }
  [[gnu::always_inline]] static I CmpGt32(I a, I b) { return _mm_cmpgt_epi32(a, b); }
  [[gnu::always_inline]] static I Min32(I a, I b) {
    const I greater = _mm_cmpgt_epi32(a, b);
    return _mm_or_si128(_mm_and_si128(greater, b), _mm_andnot_si128(greater, a));
  }
  [[gnu::always_inline]] static I Max32(I a, I b) {
    const I greater = _mm_cmpgt_epi32(a, b);
    return _mm_or_si128(_mm_and_si128(greater, a), _mm_andnot_si128(greater, b));
  }
  [[gnu::always_inline]] static I Srai32(I a, int n) { return _mm_srai_epi32(a, n); }
  [[gnu::always_inline]] static I Srli32(I a, int n) { return _mm_srli_epi32(a, n); }
  [[gnu::always_inline]] static I Slli32(I a, int n) { return _mm_slli_epi32(a, n); }
  [[gnu::always_inline]] static I Add16(I a, I b) { return _mm_add_epi16(a, b); }
  [[gnu::always_inline]] static I Sub16(I a, I b) { return _mm_sub_epi16(a, b); }
  [[gnu::always_inline]] static I Mul16(I a, I b) { return _mm_mullo_epi16(a, b); }
  [[gnu::always_inline]] static I Srli16(I a, int n) { return _mm_srli_epi16(a, n); }
  [[gnu::always_inline]] static I Min16(I a, I b) { return _mm_min_epi16(a, b); }
  [[gnu::always_inline]] static I Max16(I a, I b) { return _mm_max_epi16(a, b); }
  [[gnu::always_inline]] static I Packs32(I a, I b) { return _mm_packs_epi32(a, b); }
  [[gnu::always_inline]] static I Packus16(I a, I b) { return _mm_packus_epi16(a, b); }
  [[gnu::always_inline]] static I Unpacklo8(I a, I b) { return _mm_unpacklo_epi8(a, b); }
  [[gnu::always_inline]] static I Unpackhi8(I a, I b) { return _mm_unpackhi_epi8(a, b); }
  [[gnu::always_inline]] static I Unpacklo16(I a, I b) { return _mm_unpacklo_epi16(a, b); }
  [[gnu::always_inline]] static I Unpackhi16(I a, I b) { return _mm_unpackhi_epi16(a, b); }
  [[gnu::always_inline]] static I Unpacklo32(I a, I b) { return _mm_unpacklo_epi32(a, b); }
  [[gnu::always_inline]] static I Unpackhi32(I a, I b) { return _mm_unpackhi_epi32(a, b); }
  // The alpha lane of each pixel's channels copied over its four lanes.
  [[gnu::always_inline]] static I AlphaLanes(I c) { return _mm_shufflehi_epi16(_mm_shufflelo_epi16(c, 0xFF), 0xFF); }
  [[gnu::always_inline]] static bool Any(I mask) { return _mm_movemask_epi8(mask) != 0; }
  [[gnu::always_inline]] static F SetF(float v) { return _mm_set1_ps(v); }
  [[gnu::always_inline]] static F ToFloat(I a) { return _mm_cvtepi32_ps(a); }
  // Truncated towards 0; out of range: INT_MIN, as a scalar conversion.
  [[gnu::always_inline]] static I Truncate(F a) { return _mm_cvttps_epi32(a); }
  [[gnu::always_inline]] static F AddF(F a, F b) { return _mm_add_ps(a, b); }
  [[gnu::always_inline]] static F SubF(F a, F b) { return _mm_sub_ps(a, b); }
  [[gnu::always_inline]] static F MulF(F a, F b) { return _mm_mul_ps(a, b); }
  [[gnu::always_inline]] static F DivF(F a, F b) { return _mm_div_ps(a, b); }
  // a < b ? a : b, and a > b ? a : b: b where either is not a number.
  [[gnu::always_inline]] static F MinF(F a, F b) { return _mm_min_ps(a, b); }
  [[gnu::always_inline]] static F MaxF(F a, F b) { return _mm_max_ps(a, b); }
  // a where b is not 0, else 0.
  [[gnu::always_inline]] static F WhereNonZero(F a, F b) { return _mm_and_ps(a, _mm_cmpneq_ps(b, _mm_setzero_ps())); }

  [[gnu::always_inline]] static void StoreLanes(int* to, I a) { _mm_store_si128(reinterpret_cast<I*>(to), a); }
  [[gnu::always_inline]] static I LoadLanes(const int* from) { return _mm_load_si128(reinterpret_cast<const I*>(from)); }
  // The first m values at p (the others read as 0).
  [[gnu::always_inline]] static I Load(const DWORD* p, int m, I) {
    if (m == kLanes) return _mm_loadu_si128(reinterpret_cast<const I*>(p));
    alignas(16) DWORD lanes[kLanes] = {};
    std::memcpy(lanes, p, 4 * static_cast<size_t>(m));
    return _mm_load_si128(reinterpret_cast<const I*>(lanes));
  }
  // Writes the lanes of a set in write; m: the lanes in the span.
  [[gnu::always_inline]] static void Store(DWORD* p, I a, I write, int m) {
    const int set = _mm_movemask_ps(_mm_castsi128_ps(write));
    if (set == 0xF) {
      _mm_storeu_si128(reinterpret_cast<I*>(p), a);
      return;
    }
    alignas(16) DWORD lanes[kLanes];
    _mm_store_si128(reinterpret_cast<I*>(lanes), a);
    for (int i = 0; i < m; ++i)
      if (set >> i & 1) p[i] = lanes[i];
  }
  // The texels at (u, v) of a 32-bit level.
  [[gnu::always_inline]] static I Gather(const TexLevel& l, I u, I v) {
    alignas(16) int us[kLanes], vs[kLanes], texels[kLanes];
    StoreLanes(us, u);
    StoreLanes(vs, v);
    for (int i = 0; i < kLanes; ++i)
      std::memcpy(&texels[i], l.bits + static_cast<size_t>(vs[i]) * l.pitch + 4 * static_cast<size_t>(us[i]), 4);
    return LoadLanes(texels);
  }
  // The 24-bit depths of the pixels from their 64-bit lanes (24.16),
  // rounded and clamped to 0 - 0xFFFFFF.
  [[gnu::always_inline]] static I Depth24(I low, I high) {
    alignas(16) int64_t z[kLanes];
    _mm_store_si128(reinterpret_cast<I*>(z), low);
    _mm_store_si128(reinterpret_cast<I*>(z + 2), high);
    alignas(16) int depths[kLanes];
    for (int i = 0; i < kLanes; ++i) {
      const int64_t rounded = (z[i] + 32768) >> 16;
      depths[i] = static_cast<int>(rounded < 0 ? 0 : rounded > 16777215 ? 16777215 : rounded);
    }
    return LoadLanes(depths);
  }
};

#include "D3D9/plD3D9RasterSpanLoop.inl"

}  // namespace sse2
#endif

#if defined(WENDREL_RASTER_AVX2)
#pragma GCC push_options
#pragma GCC target("avx2")
namespace avx2 {

// Eight lanes with AVX2.
struct V {
  using I = __m256i;
  static constexpr int kLanes = 8;

  using F = __m256;
  [[gnu::always_inline]] static I Zero() { return _mm256_setzero_si256(); }
  [[gnu::always_inline]] static I Set(int v) { return _mm256_set1_epi32(v); }
  [[gnu::always_inline]] static I Set16(short v) { return _mm256_set1_epi16(v); }
  [[gnu::always_inline]] static I Set64(int64_t v) { return _mm256_set1_epi64x(v); }
  [[gnu::always_inline]] static I Iota() { return _mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7); }
  [[gnu::always_inline]] static I Steps(int v, int d) {
    return _mm256_setr_epi32(v, Stepped(v, d, 1), Stepped(v, d, 2), Stepped(v, d, 3), Stepped(v, d, 4),
                             Stepped(v, d, 5), Stepped(v, d, 6), Stepped(v, d, 7));
  }
  [[gnu::always_inline]] static I Steps64(int64_t v, int64_t d) { return _mm256_setr_epi64x(v, v + d, v + 2 * d, v + 3 * d); }

  [[gnu::always_inline]] static I And(I a, I b) { return _mm256_and_si256(a, b); }
  [[gnu::always_inline]] static I Or(I a, I b) { return _mm256_or_si256(a, b); }
  [[gnu::always_inline]] static I Add32(I a, I b) { return _mm256_add_epi32(a, b); }
  [[gnu::always_inline]] static I Add64(I a, I b) { return _mm256_add_epi64(a, b); }
  [[gnu::always_inline]] static I CmpGt32(I a, I b) { return _mm256_cmpgt_epi32(a, b); }
  [[gnu::always_inline]] static I Min32(I a, I b) { return _mm256_min_epi32(a, b); }
  [[gnu::always_inline]] static I Max32(I a, I b) { return _mm256_max_epi32(a, b); }
  [[gnu::always_inline]] static I Srai32(I a, int n) { return _mm256_srai_epi32(a, n); }
  [[gnu::always_inline]] static I Srli32(I a, int n) { return _mm256_srli_epi32(a, n); }
  [[gnu::always_inline]] static I Slli32(I a, int n) { return _mm256_slli_epi32(a, n); }
  [[gnu::always_inline]] static I Add16(I a, I b) { return _mm256_add_epi16(a, b); }
  [[gnu::always_inline]] static I Sub16(I a, I b) { return _mm256_sub_epi16(a, b); }
  [[gnu::always_inline]] static I Mul16(I a, I b) { return _mm256_mullo_epi16(a, b); }
  [[gnu::always_inline]] static I Srli16(I a, int n) { return _mm256_srli_epi16(a, n); }
  [[gnu::always_inline]] static I Min16(I a, I b) { return _mm256_min_epi16(a, b); }
  [[gnu::always_inline]] static I Max16(I a, I b) { return _mm256_max_epi16(a, b); }
  [[gnu::always_inline]] static I Packs32(I a, I b) { return _mm256_packs_epi32(a, b); }
  [[gnu::always_inline]] static I Packus16(I a, I b) { return _mm256_packus_epi16(a, b); }
  [[gnu::always_inline]] static I Unpacklo8(I a, I b) { return _mm256_unpacklo_epi8(a, b); }
  [[gnu::always_inline]] static I Unpackhi8(I a, I b) { return _mm256_unpackhi_epi8(a, b); }
  [[gnu::always_inline]] static I Unpacklo16(I a, I b) { return _mm256_unpacklo_epi16(a, b); }
  [[gnu::always_inline]] static I Unpackhi16(I a, I b) { return _mm256_unpackhi_epi16(a, b); }
  [[gnu::always_inline]] static I Unpacklo32(I a, I b) { return _mm256_unpacklo_epi32(a, b); }
  [[gnu::always_inline]] static I Unpackhi32(I a, I b) { return _mm256_unpackhi_epi32(a, b); }
  [[gnu::always_inline]] static I AlphaLanes(I c) { return _mm256_shufflehi_epi16(_mm256_shufflelo_epi16(c, 0xFF), 0xFF); }
  [[gnu::always_inline]] static bool Any(I mask) { return !_mm256_testz_si256(mask, mask); }
  [[gnu::always_inline]] static F SetF(float v) { return _mm256_set1_ps(v); }
  [[gnu::always_inline]] static F ToFloat(I a) { return _mm256_cvtepi32_ps(a); }
  [[gnu::always_inline]] static I Truncate(F a) { return _mm256_cvttps_epi32(a); }
  [[gnu::always_inline]] static F AddF(F a, F b) { return _mm256_add_ps(a, b); }
  [[gnu::always_inline]] static F SubF(F a, F b) { return _mm256_sub_ps(a, b); }
  [[gnu::always_inline]] static F MulF(F a, F b) { return _mm256_mul_ps(a, b); }
  [[gnu::always_inline]] static F DivF(F a, F b) { return _mm256_div_ps(a, b); }
  [[gnu::always_inline]] static F MinF(F a, F b) { return _mm256_min_ps(a, b); }
  [[gnu::always_inline]] static F MaxF(F a, F b) { return _mm256_max_ps(a, b); }
  [[gnu::always_inline]] static F WhereNonZero(F a, F b) {
    return _mm256_and_ps(a, _mm256_cmp_ps(b, _mm256_setzero_ps(), _CMP_NEQ_UQ));
  }

  [[gnu::always_inline]] static void StoreLanes(int* to, I a) { _mm256_store_si256(reinterpret_cast<I*>(to), a); }
  [[gnu::always_inline]] static I LoadLanes(const int* from) { return _mm256_load_si256(reinterpret_cast<const I*>(from)); }
  [[gnu::always_inline]] static I Load(const DWORD* p, int m, I inside) {
    if (m == kLanes) return _mm256_loadu_si256(reinterpret_cast<const I*>(p));
    return _mm256_maskload_epi32(reinterpret_cast<const int*>(p), inside);
  }
  [[gnu::always_inline]] static void Store(DWORD* p, I a, I write, int) {
    if (_mm256_movemask_epi8(write) == -1)
      _mm256_storeu_si256(reinterpret_cast<I*>(p), a);
    else
      _mm256_maskstore_epi32(reinterpret_cast<int*>(p), write, a);
  }
  [[gnu::always_inline]] static I Gather(const TexLevel& l, I u, I v) {
    const I offsets = _mm256_add_epi32(_mm256_mullo_epi32(v, _mm256_set1_epi32(static_cast<int>(l.pitch))),
                                       _mm256_slli_epi32(u, 2));
    return _mm256_i32gather_epi32(reinterpret_cast<const int*>(l.bits), offsets, 1);
  }
  [[gnu::always_inline]] static I Depth24(I low, I high) {
    const I zero = _mm256_setzero_si256(), top = _mm256_set1_epi64x(16777215);
    const auto round = [&](I z) {
      const I t = _mm256_add_epi64(z, _mm256_set1_epi64x(32768));
      const I shifted = _mm256_srli_epi64(t, 16);
      const I clamped = _mm256_blendv_epi8(shifted, top, _mm256_cmpgt_epi64(shifted, top));
      return _mm256_andnot_si256(_mm256_cmpgt_epi64(zero, t), clamped);
    };
    const I even = _mm256_setr_epi32(0, 2, 4, 6, 0, 2, 4, 6);
    return _mm256_blend_epi32(_mm256_permutevar8x32_epi32(round(low), even),
                              _mm256_permutevar8x32_epi32(round(high), even), 0xF0);
  }
};

#include "D3D9/plD3D9RasterSpanLoop.inl"

}  // namespace avx2
#pragma GCC pop_options
#endif

using SpanFn = void (*)(const Pipe&, const Prim&, int, int, int);

template <int kCase>
constexpr SpanFn FastFor() {
  constexpr bool kTex = (kCase & kFastTexture) != 0, kLinear = (kCase & kFastLinear) != 0,
                 kBlend = (kCase & kFastBlend) != 0, kDepth = (kCase & kFastDepth) != 0;
#if defined(WENDREL_RASTER_AVX2)
  if constexpr ((kCase & kFastWide) != 0) return &avx2::Span<kTex, kLinear, kBlend, kDepth>;
#endif
#if defined(__SSE2__)
  return &sse2::Span<kTex, kLinear, kBlend, kDepth>;
#else
  return &FastSpan<kTex, kLinear, kBlend, kDepth>;
#endif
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
  if (plD3D9::Machine().rasterAvx2 && __builtin_cpu_supports("avx2"))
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
