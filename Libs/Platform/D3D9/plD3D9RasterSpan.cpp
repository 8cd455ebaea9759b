// The fast span loops of the rasteriser: the common combinations of states
// (32-bit target; 16- or 24-bit depth tested less or less-or-equal; up to
// three stages that select, modulate (once, twice or four times), add or
// mix by the texel's alpha the current or diffuse colour, a 32-bit texture
// or cube texture (wrapped or clamped, point or bilinear, with or without
// mip levels) and the texture factor; the specular colour added; vertex
// fog; an alpha test passing alphas greater than (or equal to) the
// reference; opaque, alpha blended or added to the target; every channel
// written or all but alpha), chosen once per draw. One loop runs the pixels
// a register of lanes at a time, written once
// (plD3D9RasterSpanLoop.inl) and compiled for four lanes with SSE2, eight
// with AVX2 and sixteen with AVX-512, where the processor has it. The shapes
// of the draws that fill most of a level's frame (kShapes: the terrain's
// layers, trees, the sky box and its clouds) have loops of their own, the
// same loop compiled with their states known.
//
// The loops work out each pixel's values with the general loop's own
// arithmetic, lane by lane: attributes from the span's first pixel and
// their steps, texture coordinates divided exactly at every pixel, the
// level of detail once per span at its middle, bilinear and mip filters,
// stage operations, fog, depth and blending rounded the same way, depth
// written only where the alpha test passes. So a draw gives the same
// picture through either loop, at every width.
#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <iterator>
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

// What a stage's argument reads: the current colour (the diffuse one at
// the first stage), the diffuse colour, the texture or the texture factor.
enum Arg { kArgCurrent = 0, kArgDiffuse = 1, kArgTexture = 2, kArgFactor = 3 };
// What a stage's colour or alpha does with its arguments (a select reads
// the first): select, modulate (times 1, 2 or 4), add, or mix the two by
// the texel's alpha.
enum Op {
  kOpSelect = 0,
  kOpModulate = 1,
  kOpAdd = 2,
  kOpModulate2x = 3,
  kOpModulate4x = 4,
  kOpBlendTextureAlpha = 5,
};

// One part (colour or alpha) of a stage in the fast loops, in 8 bits: the
// operation, then its two arguments. 0: the current value passed on.
constexpr int kPartBits = 8;
constexpr int Part(int op, int arg1, int arg2) { return op | arg1 << 4 | arg2 << 6; }
constexpr int PartOp(int part) { return part & 15; }
constexpr int PartArg1(int part) { return (part >> 4) & 3; }
constexpr int PartArg2(int part) { return (part >> 6) & 3; }
constexpr bool ReadsTexel(int part) {
  return PartArg1(part) == kArgTexture || PartOp(part) == kOpBlendTextureAlpha ||
         (PartOp(part) != kOpSelect && PartArg2(part) == kArgTexture);
}

// How a blended draw mixes with the target: source over destination by the
// source alpha, the source added (ONE, ONE) or the source times its alpha
// added (SRCALPHA, ONE).
enum BlendKind { kBlendOver = 0, kBlendAdd = 1, kBlendAddAlpha = 2 };

// The fast case of a draw (Pipe::fastCase): the loop in the low bits, then
// the stages the loop runs, fog, the alpha test, the specular colour, the
// target's alpha kept and the blend kind. The stages' parts are in
// Pipe::fastStages.
enum : int {
  kFastTexture = 1,  // stages that change the diffuse colour
  kFastBlend = 2,
  kFastDepth = 4,
  kFastWide = 8,
  kFastWide512 = 16,  // with kFastWide
  kFastLoopBits = 32,
  kStagesShift = 8,  // 2 bits
  kFastFog = 1 << 10,
  kFastAlphaTest = 1 << 11,
  kFastSpecular = 1 << 12,
  kFastKeepAlpha = 1 << 13,
  kBlendShift = 14,  // 2 bits: BlendKind
  kShapeShift = 16,  // the known shape's number (kShapes) plus 1; 0: none
};
constexpr int kMaxFastStages = 3;

// Every channel but alpha written (D3DRS_COLORWRITEENABLE).
constexpr DWORD kWriteRgb = D3DCOLORWRITEENABLE_RED | D3DCOLORWRITEENABLE_GREEN | D3DCOLORWRITEENABLE_BLUE;

constexpr int PartBits(uint64_t fastStages, int stage, bool alpha) {
  return static_cast<int>(fastStages >> (kPartBits * (2 * stage + (alpha ? 1 : 0)))) & ((1 << kPartBits) - 1);
}

// Reads a stage's operation as a part; -1 where the fast loops lack it.
int PartOf(DWORD op, DWORD arg1, DWORD arg2) {
  const auto kind = [](DWORD arg) {
    switch (arg) {
      case D3DTA_CURRENT:
        return static_cast<int>(kArgCurrent);
      case D3DTA_DIFFUSE:
        return static_cast<int>(kArgDiffuse);
      case D3DTA_TEXTURE:
        return static_cast<int>(kArgTexture);
      case D3DTA_TFACTOR:
        return static_cast<int>(kArgFactor);
      default:  // modifiers, other arguments
        return -1;
    }
  };
  const int k1 = kind(arg1), k2 = kind(arg2);
  switch (op) {
    case D3DTOP_SELECTARG1:
      return k1 < 0 ? -1 : Part(kOpSelect, k1, 0);
    case D3DTOP_SELECTARG2:
      return k2 < 0 ? -1 : Part(kOpSelect, k2, 0);
    case D3DTOP_MODULATE:
      return k1 < 0 || k2 < 0 ? -1 : Part(kOpModulate, k1, k2);
    case D3DTOP_MODULATE2X:
      return k1 < 0 || k2 < 0 ? -1 : Part(kOpModulate2x, k1, k2);
    case D3DTOP_MODULATE4X:
      return k1 < 0 || k2 < 0 ? -1 : Part(kOpModulate4x, k1, k2);
    case D3DTOP_ADD:
      return k1 < 0 || k2 < 0 ? -1 : Part(kOpAdd, k1, k2);
    case D3DTOP_BLENDTEXTUREALPHA:
      return k1 < 0 || k2 < 0 ? -1 : Part(kOpBlendTextureAlpha, k1, k2);
    default:
      return -1;
  }
}

// One stage of a fast span: its texture levels for the span (the level of
// detail is taken at the span's middle, as the general loop does), and its
// perspective coordinates at the first pixel with their steps. Made for
// every span, so nothing is set that the span does not read: the texture's
// fields only for a stage that reads it, the faces after the first only
// for a cube texture.
struct FastStage {
  int color, alpha;
  // The stage changes what comes in, and reads its texture.
  bool active;
  bool textured;
  bool linear;
  bool wrap;
  DWORD opaque;
  const TexLevel* level0;
  const TexLevel* level1;
  // Copies of the levels (of the first face), which the loops read without
  // going back to the sampler at every pixel.
  TexLevel first, second;
  int weight;
  float U, dU, V, dV;
  // A cube texture: the direction's third coordinate, and the span's levels
  // of each face (level0 and level1 are those of the first).
  bool cube;
  float R, dR;
  const TexLevel* faceLevel0[kCubeFaces];
  const TexLevel* faceLevel1[kCubeFaces];
};

// What the fast loops share at the start of a span.
struct SpanStart {
  [[gnu::always_inline]] SpanStart(const Pipe& p, const Prim& pr, int y, int x0, int x1)
      : prim(pr),
        fx(static_cast<float>(x0) - pr.ox),
        fy(static_cast<float>(y) - pr.oy),
        color(reinterpret_cast<DWORD*>(p.color + static_cast<size_t>(y) * p.colorPitch) + x0),
        lessEqual(p.zFunc == D3DCMP_LESSEQUAL ? 1 : 0),
        depth16(p.depthKind == DepthKind::kD16),
        fog((p.fastCase & kFastFog) != 0),
        specular((p.fastCase & kFastSpecular) != 0),
        alphaTest((p.fastCase & kFastAlphaTest) != 0),
        keepAlpha((p.fastCase & kFastKeepAlpha) != 0),
        blendKind((p.fastCase >> kBlendShift) & 3),
        // The alpha test as alpha > threshold.
        alphaThreshold(static_cast<int>(p.alphaRef) - (p.alphaFunc == D3DCMP_GREATEREQUAL ? 1 : 0)),
        // The target's alpha reads as opaque without its own channel.
        destOpaque(p.colorFormat == D3DFMT_X8R8G8B8 ? 0xFF000000u : 0u),
        stageCount((p.fastCase >> kStagesShift) & 3) {
    if (p.fastCase & kFastDepth)
      depth = p.depth + static_cast<size_t>(y) * p.depthPitch + static_cast<size_t>(x0) * p.depthBytes;
    // The levels of each stage that reads a texture: of a mip-mapped one
    // at the span's middle, two such stages (or one) side by side.
    LevelChoice levelsOf[kMaxFastStages];
    int mipmapped[kMaxFastStages], mipmappedCount = 0;
    for (int i = 0; i < stageCount; ++i) {
      FastStage& f = stages[i];
      // From locals: a wide read of the two parts just stored would wait
      // for the stores.
      const int color = PartBits(p.fastStages, i, false), alpha = PartBits(p.fastStages, i, true);
      f.color = color;
      f.alpha = alpha;
      f.active = color != 0 || alpha != 0;
      f.textured = ReadsTexel(color) || ReadsTexel(alpha);
      if (!f.textured) continue;
      const Sampler& s = p.stages[i].sampler;
      if (s.levelCount > 1 && s.mip != D3DTEXF_NONE)
        mipmapped[mipmappedCount++] = i;
      else
        levelsOf[i] = ChooseLevels(s, 0.f);
    }
    const float middle = 0.5f * static_cast<float>(x0 + x1), row = static_cast<float>(y);
    if (mipmappedCount == 1 || mipmappedCount == 2) {
      const bool two = mipmappedCount == 2;
      StageLevelsSideBySide(prim, p.stages[mipmapped[0]], two ? &p.stages[mipmapped[1]] : nullptr, middle, row,
                            levelsOf[mipmapped[0]], two ? &levelsOf[mipmapped[1]] : nullptr);
    } else {
      for (int k = 0; k < mipmappedCount; ++k)
        levelsOf[mipmapped[k]] = StageLevels(prim, p.stages[mipmapped[k]], middle, row);
    }
    for (int i = 0; i < stageCount; ++i) {
      FastStage& f = stages[i];
      if (!f.textured) continue;
      const Stage& st = p.stages[i];
      const Sampler& s = st.sampler;
      const LevelChoice& levels = levelsOf[i];
      f.cube = st.coords == TexCoords::kCube;
      f.level0 = &s.levels[static_cast<size_t>(levels.level0)];
      f.level1 = levels.level1 >= 0 ? &s.levels[static_cast<size_t>(levels.level1)] : nullptr;
      f.first = *f.level0;
      if (f.level1) f.second = *f.level1;
      if (f.cube) {
        f.faceLevel0[0] = f.level0;
        f.faceLevel1[0] = f.level1;
        for (int face = 1; face < kCubeFaces; ++face) {
          const auto& faceLevels = s.otherFaces[static_cast<size_t>(face - 1)];
          f.faceLevel0[face] = &faceLevels[static_cast<size_t>(levels.level0)];
          f.faceLevel1[face] = levels.level1 >= 0 ? &faceLevels[static_cast<size_t>(levels.level1)] : nullptr;
        }
      }
      textured = true;
      f.weight = static_cast<int>(levels.weight);
      f.linear = levels.filter == D3DTEXF_LINEAR;
      f.wrap = s.addressU == D3DTADDRESS_WRAP;
      f.opaque = s.format == D3DFMT_X8R8G8B8 ? 0xFF000000u : 0u;
      const int ku = TexAttr(st.texSlot);
      f.U = At(ku);
      f.dU = prim.dadx[ku];
      f.V = At(ku + 1);
      f.dV = prim.dadx[ku + 1];
      if (f.cube) {
        f.R = At(ku + 2);
        f.dR = prim.dadx[ku + 2];
      }
    }
    if (textured) {
      q = At(kQ);
      dq = prim.dadx[kQ];
    }
    if (fog) fogColor = p.fogColor;
    factor = p.textureFactor;
  }

  // An attribute at the first pixel, as the general loop works it out.
  [[gnu::always_inline]] float At(int k) const { return prim.a0[k] + prim.dadx[k] * fx + prim.dady[k] * fy; }

  const Prim& prim;
  const float fx, fy;
  DWORD* color;
  BYTE* depth = nullptr;
  const int lessEqual;
  const bool depth16;
  const bool fog;
  const bool specular;
  const bool alphaTest;
  const bool keepAlpha;
  const int blendKind;
  const int alphaThreshold;
  const DWORD destOpaque;
  DWORD fogColor = 0;
  DWORD factor = 0;
  const int stageCount;
  FastStage stages[kMaxFastStages];
  // A stage reads its texture; the stages share 1/w at the first pixel and
  // its step.
  bool textured = false;
  float q = 0, dq = 0;
};

// A texel index wrapped (any size) into [0, n).
[[gnu::always_inline]] inline int WrapIndex(int i, int n) {
  i %= n;
  return i < 0 ? i + n : i;
}

// The states a span loop reads as each span starts.
struct AnyShape {
  static constexpr bool kKnown = false;
  static constexpr int kStages = 0;
  static constexpr uint64_t kParts = 0;
  static constexpr bool kWrapPowerOfTwo = false;
  static constexpr bool kOneLevel = false;
  static constexpr bool kTexturesA8R8G8B8 = false;
  static bool Linear(const FastStage& st) { return st.linear; }
  static bool Wrap(const FastStage& st) { return st.wrap; }
  static bool Cube(const FastStage& st) { return st.cube; }
  static bool Fog(const SpanStart& s) { return s.fog; }
  static bool Specular(const SpanStart& s) { return s.specular; }
  static bool AlphaTest(const SpanStart& s) { return s.alphaTest; }
  static bool KeepAlpha(const SpanStart& s) { return s.keepAlpha; }
  static int BlendKind(const SpanStart& s) { return s.blendKind; }
};

// How a known shape's textures are read: every one A8R8G8B8 and filtered
// linearly, and either of a power-of-two size and pitch, wrapped and read
// from one level (not mixed between levels), or a cube texture clamped at
// its faces' edges; or as the span finds them (any the fast loops read).
enum class ShapeTextures { kWrappedOneLevel, kClampedCube, kAny };

// The shape of a draw that fills many pixels, known as its loop is
// compiled: the fast case's bits (fastCase without the wide loops), the
// stages' parts (fastStages) and its textures.
struct KnownShapeOf {
  int fastCase;
  uint64_t parts;
  ShapeTextures textures;
};

constexpr uint64_t StageParts(int color0, int alpha0, int color1, int alpha1) {
  return static_cast<uint64_t>(color0) | static_cast<uint64_t>(alpha0) << kPartBits |
         static_cast<uint64_t>(color1) << 2 * kPartBits | static_cast<uint64_t>(alpha1) << 3 * kPartBits;
}

constexpr KnownShapeOf kShapes[] = {
    // A terrain layer: the diffuse colour by two textures, over the target
    // by the diffuse alpha, depth tested.
    {kFastTexture | kFastBlend | kFastDepth | 2 << kStagesShift | kBlendOver << kBlendShift,
     StageParts(Part(kOpModulate, kArgTexture, kArgCurrent), 0, Part(kOpModulate, kArgTexture, kArgCurrent), 0),
     ShapeTextures::kWrappedOneLevel},
    // A tree's leaves: a texture by the diffuse colour, doubled, with the
    // specular colour, its alpha tested, depth tested.
    {kFastTexture | kFastDepth | 1 << kStagesShift | kFastAlphaTest | kFastSpecular,
     StageParts(Part(kOpModulate2x, kArgTexture, kArgDiffuse), Part(kOpSelect, kArgTexture, 0), 0, 0),
     ShapeTextures::kWrappedOneLevel},
    // The sky's cloud layers: two textures, the second by the first, with
    // the specular colour and fog, their alpha (by the texture factor's)
    // tested, over the target by it, depth tested.
    {kFastTexture | kFastBlend | kFastDepth | 2 << kStagesShift | kFastFog | kFastAlphaTest | kFastSpecular |
         kBlendOver << kBlendShift,
     StageParts(Part(kOpSelect, kArgTexture, 0), Part(kOpSelect, kArgTexture, 0),
                Part(kOpModulate, kArgTexture, kArgCurrent), Part(kOpModulate, kArgTexture, kArgFactor)),
     ShapeTextures::kAny},
    {kFastTexture | kFastBlend | kFastDepth | 2 << kStagesShift | kFastFog | kFastAlphaTest | kFastSpecular |
         kBlendOver << kBlendShift,
     StageParts(Part(kOpSelect, kArgTexture, 0), Part(kOpSelect, kArgFactor, 0),
                Part(kOpModulate, kArgTexture, kArgCurrent), Part(kOpModulate, kArgTexture, kArgCurrent)),
     ShapeTextures::kAny},
    // A sky box: a cube texture with its specular colour, over the target
    // by the texel's alpha, depth tested.
    {kFastTexture | kFastBlend | kFastDepth | 1 << kStagesShift | kFastSpecular | kBlendOver << kBlendShift,
     StageParts(Part(kOpSelect, kArgTexture, 0), Part(kOpSelect, kArgTexture, 0), 0, 0), ShapeTextures::kClampedCube},
};
constexpr int kShapeCount = static_cast<int>(std::size(kShapes));

template <int kShape>
struct KnownShape {
  static constexpr KnownShapeOf kOf = kShapes[kShape];
  static constexpr bool kKnown = true;
  static constexpr int kStages = (kOf.fastCase >> kStagesShift) & 3;
  static constexpr uint64_t kParts = kOf.parts;
  static constexpr bool kCube = kOf.textures == ShapeTextures::kClampedCube;
  static constexpr bool kAnyTextures = kOf.textures == ShapeTextures::kAny;
  static constexpr bool kWrapPowerOfTwo = kOf.textures == ShapeTextures::kWrappedOneLevel;
  static constexpr bool kOneLevel = kWrapPowerOfTwo;
  static constexpr bool kTexturesA8R8G8B8 = !kAnyTextures;
  static bool Linear(const FastStage& st) { return kAnyTextures ? st.linear : true; }
  static bool Wrap(const FastStage& st) { return kAnyTextures ? st.wrap : !kCube; }
  static bool Cube(const FastStage& st) { return kAnyTextures ? st.cube : kCube; }
  static constexpr bool Fog(const SpanStart&) { return (kOf.fastCase & kFastFog) != 0; }
  static constexpr bool Specular(const SpanStart&) { return (kOf.fastCase & kFastSpecular) != 0; }
  static constexpr bool AlphaTest(const SpanStart&) { return (kOf.fastCase & kFastAlphaTest) != 0; }
  static constexpr bool KeepAlpha(const SpanStart&) { return (kOf.fastCase & kFastKeepAlpha) != 0; }
  static constexpr int BlendKind(const SpanStart&) { return (kOf.fastCase >> kBlendShift) & 3; }
};

#if defined(__SSE2__)
namespace sse2 {

// Four lanes with SSE2. What SSE2 lacks (32-bit minimum and maximum,
// gathers, masked loads and stores) is done lane by lane.
struct V {
  using I = __m128i;
  using F = __m128;
  static constexpr int kLanes = 4;

  [[gnu::always_inline]] static I Zero() { return _mm_setzero_si128(); }
  [[gnu::always_inline]] static I Set(int v) { return _mm_set1_epi32(v); }
  [[gnu::always_inline]] static I Set16(short v) { return _mm_set1_epi16(v); }
  [[gnu::always_inline]] static I Set64(int64_t v) { return _mm_set1_epi64x(v); }
  [[gnu::always_inline]] static I Iota() { return _mm_setr_epi32(0, 1, 2, 3); }

  [[gnu::always_inline]] static I And(I a, I b) { return _mm_and_si128(a, b); }
  // ~a & b.
  [[gnu::always_inline]] static I AndNot(I a, I b) { return _mm_andnot_si128(a, b); }
  [[gnu::always_inline]] static I Or(I a, I b) { return _mm_or_si128(a, b); }
  [[gnu::always_inline]] static I Xor(I a, I b) { return _mm_xor_si128(a, b); }
  [[gnu::always_inline]] static I Add32(I a, I b) { return _mm_add_epi32(a, b); }
  [[gnu::always_inline]] static I CmpGt32(I a, I b) { return _mm_cmpgt_epi32(a, b); }
  [[gnu::always_inline]] static I CmpEq32(I a, I b) { return _mm_cmpeq_epi32(a, b); }
  [[gnu::always_inline]] static I Min32(I a, I b) {
    const I greater = _mm_cmpgt_epi32(a, b);
    return _mm_or_si128(_mm_and_si128(greater, b), _mm_andnot_si128(greater, a));
  }
  [[gnu::always_inline]] static I Max32(I a, I b) {
    const I greater = _mm_cmpgt_epi32(a, b);
    return _mm_or_si128(_mm_and_si128(greater, a), _mm_andnot_si128(greater, b));
  }
  [[gnu::always_inline]] static I Srli32(I a, int n) { return _mm_srli_epi32(a, n); }
  [[gnu::always_inline]] static I Slli32(I a, int n) { return _mm_slli_epi32(a, n); }
  [[gnu::always_inline]] static I Add16(I a, I b) { return _mm_add_epi16(a, b); }
  [[gnu::always_inline]] static I Sub16(I a, I b) { return _mm_sub_epi16(a, b); }
  [[gnu::always_inline]] static I Mul16(I a, I b) { return _mm_mullo_epi16(a, b); }
  [[gnu::always_inline]] static I Min16(I a, I b) { return _mm_min_epi16(a, b); }
  [[gnu::always_inline]] static I Srli16(I a, int n) { return _mm_srli_epi16(a, n); }
  [[gnu::always_inline]] static I Slli16(I a, int n) { return _mm_slli_epi16(a, n); }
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
  // -1 where a < b.
  [[gnu::always_inline]] static I LessF(F a, F b) { return _mm_castps_si128(_mm_cmplt_ps(a, b)); }
  // a where b is not 0, else 0.
  [[gnu::always_inline]] static F WhereNonZero(F a, F b) { return _mm_and_ps(a, _mm_cmpneq_ps(b, _mm_setzero_ps())); }
  // -1 where a >= b, and where a > b (0 where either is not a number).
  [[gnu::always_inline]] static I GreaterEqualF(F a, F b) { return _mm_castps_si128(_mm_cmpge_ps(a, b)); }
  [[gnu::always_inline]] static I GreaterF(F a, F b) { return _mm_castps_si128(_mm_cmpgt_ps(a, b)); }
  [[gnu::always_inline]] static I Bits(F a) { return _mm_castps_si128(a); }
  [[gnu::always_inline]] static F FromBits(I a) { return _mm_castsi128_ps(a); }
  // DepthOf: z clamped to 0..1 in double, times scale, rounded.
  [[gnu::always_inline]] static I Depth(F z, double scale) {
    const auto half = [&](__m128d d) __attribute__((always_inline)) {
      const __m128d c = _mm_max_pd(_mm_setzero_pd(), _mm_min_pd(_mm_set1_pd(1.0), d));
      return _mm_cvttpd_epi32(_mm_add_pd(_mm_mul_pd(c, _mm_set1_pd(scale)), _mm_set1_pd(0.5)));
    };
    return _mm_unpacklo_epi64(half(_mm_cvtps_pd(z)), half(_mm_cvtps_pd(_mm_movehl_ps(z, z))));
  }

  [[gnu::always_inline]] static void StoreLanes(int* to, I a) { _mm_store_si128(reinterpret_cast<I*>(to), a); }
  [[gnu::always_inline]] static I LoadLanes(const int* from) {
    return _mm_load_si128(reinterpret_cast<const I*>(from));
  }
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
  // 16-bit values, as Load and Store.
  [[gnu::always_inline]] static I Load16(const uint16_t* p, int m) {
    if (m == kLanes) return _mm_unpacklo_epi16(_mm_loadl_epi64(reinterpret_cast<const I*>(p)), _mm_setzero_si128());
    alignas(16) int lanes[kLanes] = {};
    for (int i = 0; i < m; ++i) lanes[i] = p[i];
    return LoadLanes(lanes);
  }
  [[gnu::always_inline]] static void Store16(uint16_t* p, I a, I write, int m) {
    const int set = _mm_movemask_ps(_mm_castsi128_ps(write));
    alignas(16) int lanes[kLanes];
    StoreLanes(lanes, a);
    for (int i = 0; i < m; ++i)
      if (set >> i & 1) p[i] = static_cast<uint16_t>(lanes[i]);
  }
  // WrapIndex lane by lane.
  [[gnu::always_inline]] static I Wrap(I i, int n) {
    alignas(16) int lanes[kLanes];
    StoreLanes(lanes, i);
    for (int& l : lanes) l = WrapIndex(l, n);
    return LoadLanes(lanes);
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
  [[gnu::always_inline]] static I GatherPowerOfTwo(const TexLevel& l, I u, I v) { return Gather(l, u, v); }
};

#include "D3D9/plD3D9RasterSpanLoop.inl"

}  // namespace sse2
#endif

#if defined(WENDREL_RASTER_AVX2)
#if defined(__clang__)
#pragma clang attribute push(__attribute__((target("avx2"))), apply_to = function)
#else
#pragma GCC push_options
#pragma GCC target("avx2")
#endif
namespace avx2 {

// Eight lanes with AVX2.
struct V {
  using I = __m256i;
  using F = __m256;
  static constexpr int kLanes = 8;

  [[gnu::always_inline]] static I Zero() { return _mm256_setzero_si256(); }
  [[gnu::always_inline]] static I Set(int v) { return _mm256_set1_epi32(v); }
  [[gnu::always_inline]] static I Set16(short v) { return _mm256_set1_epi16(v); }
  [[gnu::always_inline]] static I Set64(int64_t v) { return _mm256_set1_epi64x(v); }
  [[gnu::always_inline]] static I Iota() { return _mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7); }

  [[gnu::always_inline]] static I And(I a, I b) { return _mm256_and_si256(a, b); }
  [[gnu::always_inline]] static I AndNot(I a, I b) { return _mm256_andnot_si256(a, b); }
  [[gnu::always_inline]] static I Or(I a, I b) { return _mm256_or_si256(a, b); }
  [[gnu::always_inline]] static I Xor(I a, I b) { return _mm256_xor_si256(a, b); }
  [[gnu::always_inline]] static I Add32(I a, I b) { return _mm256_add_epi32(a, b); }
  [[gnu::always_inline]] static I CmpGt32(I a, I b) { return _mm256_cmpgt_epi32(a, b); }
  [[gnu::always_inline]] static I CmpEq32(I a, I b) { return _mm256_cmpeq_epi32(a, b); }
  [[gnu::always_inline]] static I Min32(I a, I b) { return _mm256_min_epi32(a, b); }
  [[gnu::always_inline]] static I Max32(I a, I b) { return _mm256_max_epi32(a, b); }
  [[gnu::always_inline]] static I Srli32(I a, int n) { return _mm256_srli_epi32(a, n); }
  [[gnu::always_inline]] static I Slli32(I a, int n) { return _mm256_slli_epi32(a, n); }
  [[gnu::always_inline]] static I Add16(I a, I b) { return _mm256_add_epi16(a, b); }
  [[gnu::always_inline]] static I Sub16(I a, I b) { return _mm256_sub_epi16(a, b); }
  [[gnu::always_inline]] static I Mul16(I a, I b) { return _mm256_mullo_epi16(a, b); }
  [[gnu::always_inline]] static I Min16(I a, I b) { return _mm256_min_epi16(a, b); }
  [[gnu::always_inline]] static I Srli16(I a, int n) { return _mm256_srli_epi16(a, n); }
  [[gnu::always_inline]] static I Slli16(I a, int n) { return _mm256_slli_epi16(a, n); }
  [[gnu::always_inline]] static I Packs32(I a, I b) { return _mm256_packs_epi32(a, b); }
  [[gnu::always_inline]] static I Packus16(I a, I b) { return _mm256_packus_epi16(a, b); }
  [[gnu::always_inline]] static I Unpacklo8(I a, I b) { return _mm256_unpacklo_epi8(a, b); }
  [[gnu::always_inline]] static I Unpackhi8(I a, I b) { return _mm256_unpackhi_epi8(a, b); }
  [[gnu::always_inline]] static I Unpacklo16(I a, I b) { return _mm256_unpacklo_epi16(a, b); }
  [[gnu::always_inline]] static I Unpackhi16(I a, I b) { return _mm256_unpackhi_epi16(a, b); }
  [[gnu::always_inline]] static I Unpacklo32(I a, I b) { return _mm256_unpacklo_epi32(a, b); }
  [[gnu::always_inline]] static I Unpackhi32(I a, I b) { return _mm256_unpackhi_epi32(a, b); }
  [[gnu::always_inline]] static I AlphaLanes(I c) {
    return _mm256_shufflehi_epi16(_mm256_shufflelo_epi16(c, 0xFF), 0xFF);
  }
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
  [[gnu::always_inline]] static I LessF(F a, F b) { return _mm256_castps_si256(_mm256_cmp_ps(a, b, _CMP_LT_OQ)); }
  [[gnu::always_inline]] static F WhereNonZero(F a, F b) {
    return _mm256_and_ps(a, _mm256_cmp_ps(b, _mm256_setzero_ps(), _CMP_NEQ_UQ));
  }
  [[gnu::always_inline]] static I GreaterEqualF(F a, F b) {
    return _mm256_castps_si256(_mm256_cmp_ps(a, b, _CMP_GE_OQ));
  }
  [[gnu::always_inline]] static I GreaterF(F a, F b) { return _mm256_castps_si256(_mm256_cmp_ps(a, b, _CMP_GT_OQ)); }
  [[gnu::always_inline]] static I Bits(F a) { return _mm256_castps_si256(a); }
  [[gnu::always_inline]] static F FromBits(I a) { return _mm256_castsi256_ps(a); }
  [[gnu::always_inline]] static I Depth(F z, double scale) {
    const auto half = [&](__m128 h) __attribute__((target("avx2"), always_inline)) {
      const __m256d c = _mm256_max_pd(_mm256_setzero_pd(), _mm256_min_pd(_mm256_set1_pd(1.0), _mm256_cvtps_pd(h)));
      return _mm256_cvttpd_epi32(_mm256_add_pd(_mm256_mul_pd(c, _mm256_set1_pd(scale)), _mm256_set1_pd(0.5)));
    };
    return _mm256_set_m128i(half(_mm256_extractf128_ps(z, 1)), half(_mm256_castps256_ps128(z)));
  }

  [[gnu::always_inline]] static void StoreLanes(int* to, I a) { _mm256_store_si256(reinterpret_cast<I*>(to), a); }
  [[gnu::always_inline]] static I LoadLanes(const int* from) {
    return _mm256_load_si256(reinterpret_cast<const I*>(from));
  }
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
  [[gnu::always_inline]] static I Load16(const uint16_t* p, int m) {
    if (m == kLanes) return _mm256_cvtepu16_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p)));
    alignas(32) int lanes[kLanes] = {};
    for (int i = 0; i < m; ++i) lanes[i] = p[i];
    return LoadLanes(lanes);
  }
  [[gnu::always_inline]] static void Store16(uint16_t* p, I a, I write, int m) {
    if (_mm256_movemask_epi8(write) == -1) {
      const I packed = _mm256_permute4x64_epi64(_mm256_packus_epi32(a, a), 0x08);
      _mm_storeu_si128(reinterpret_cast<__m128i*>(p), _mm256_castsi256_si128(packed));
      return;
    }
    const int set = _mm256_movemask_ps(_mm256_castsi256_ps(write));
    alignas(32) int lanes[kLanes];
    StoreLanes(lanes, a);
    for (int i = 0; i < m; ++i)
      if (set >> i & 1) p[i] = static_cast<uint16_t>(lanes[i]);
  }
  // WrapIndex lane by lane in double precision: i / n correctly rounded
  // is a whole number exactly where i is a multiple of n, and otherwise
  // stays more than 1 / n from one (the rounding moves it by at most
  // 2^31 * 2^-53), so its floor is the exact quotient, and i less the
  // quotient times n the exact remainder in [0, n).
  [[gnu::always_inline]] static I Wrap(I i, int n) {
    const __m256d size = _mm256_set1_pd(n);
    const auto half = [&](__m128i h) __attribute__((target("avx2"), always_inline)) {
      const __m256d d = _mm256_cvtepi32_pd(h);
      return _mm256_cvttpd_epi32(_mm256_sub_pd(d, _mm256_mul_pd(_mm256_floor_pd(_mm256_div_pd(d, size)), size)));
    };
    return _mm256_set_m128i(half(_mm256_extracti128_si256(i, 1)), half(_mm256_castsi256_si128(i)));
  }
  [[gnu::always_inline]] static I Gather(const TexLevel& l, I u, I v) {
    const I offsets =
        _mm256_add_epi32(_mm256_mullo_epi32(v, _mm256_set1_epi32(static_cast<int>(l.pitch))), _mm256_slli_epi32(u, 2));
    return _mm256_i32gather_epi32(reinterpret_cast<const int*>(l.bits), offsets, 1);
  }
  // The same where the level's pitch is a power of two: the row's offset
  // shifted rather than multiplied.
  [[gnu::always_inline]] static I GatherPowerOfTwo(const TexLevel& l, I u, I v) {
    const __m128i rowShift = _mm_cvtsi32_si128(std::countr_zero(l.pitch));
    const I offsets = _mm256_add_epi32(_mm256_sll_epi32(v, rowShift), _mm256_slli_epi32(u, 2));
    return _mm256_i32gather_epi32(reinterpret_cast<const int*>(l.bits), offsets, 1);
  }
};

#include "D3D9/plD3D9RasterSpanLoop.inl"

}  // namespace avx2
#if defined(__clang__)
#pragma clang attribute pop
#else
#pragma GCC pop_options
#endif

// Sixteen lanes with AVX-512, where the processor has it: a span of the
// terrain (about 16 pixels) in one pass rather than two or three, whose
// long chains of dependent work (a texel's address, its gather, the
// filter, the stages, the blend) would wait on each other. AVX-512 brings
// fused multiply-adds, which round once where the other loops round
// twice: products and sums stay apart.
#if defined(__clang__)
#pragma clang attribute push(__attribute__((target("avx2,avx512f,avx512vl,avx512bw,avx512dq"))), apply_to = function)
#pragma clang fp contract(off)
#else
#pragma GCC push_options
#pragma GCC target("avx2,avx512f,avx512vl,avx512bw,avx512dq")
#pragma GCC optimize("fp-contract=off")
#endif
namespace avx512 {

// Comparisons give lanes of all ones, as the narrower sets do. (The
// zero-masked forms of instructions whose plain forms start from an
// undefined register, which the compiler warns of.)
struct V {
  using I = __m512i;
  using F = __m512;
  static constexpr int kLanes = 16;
  static constexpr __mmask16 kAll = 0xFFFF;

  [[gnu::always_inline]] static I Ones(__mmask16 m) { return _mm512_movm_epi32(m); }
  [[gnu::always_inline]] static __mmask16 Mask(I a) { return _mm512_movepi32_mask(a); }

  [[gnu::always_inline]] static I Zero() { return _mm512_setzero_si512(); }
  [[gnu::always_inline]] static I Set(int v) { return _mm512_set1_epi32(v); }
  [[gnu::always_inline]] static I Set16(short v) { return _mm512_set1_epi16(v); }
  [[gnu::always_inline]] static I Set64(int64_t v) { return _mm512_set1_epi64(v); }
  [[gnu::always_inline]] static I Iota() {
    return _mm512_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15);
  }

  [[gnu::always_inline]] static I And(I a, I b) { return _mm512_and_si512(a, b); }
  [[gnu::always_inline]] static I AndNot(I a, I b) { return _mm512_maskz_andnot_epi32(kAll, a, b); }
  [[gnu::always_inline]] static I Or(I a, I b) { return _mm512_or_si512(a, b); }
  [[gnu::always_inline]] static I Xor(I a, I b) { return _mm512_xor_si512(a, b); }
  [[gnu::always_inline]] static I Add32(I a, I b) { return _mm512_add_epi32(a, b); }
  [[gnu::always_inline]] static I CmpGt32(I a, I b) { return Ones(_mm512_cmpgt_epi32_mask(a, b)); }
  [[gnu::always_inline]] static I CmpEq32(I a, I b) { return Ones(_mm512_cmpeq_epi32_mask(a, b)); }
  [[gnu::always_inline]] static I Min32(I a, I b) { return _mm512_maskz_min_epi32(kAll, a, b); }
  [[gnu::always_inline]] static I Max32(I a, I b) { return _mm512_maskz_max_epi32(kAll, a, b); }
  [[gnu::always_inline]] static I Srli32(I a, int n) {
    return _mm512_maskz_srli_epi32(kAll, a, static_cast<unsigned>(n));
  }
  [[gnu::always_inline]] static I Slli32(I a, int n) {
    return _mm512_maskz_slli_epi32(kAll, a, static_cast<unsigned>(n));
  }
  [[gnu::always_inline]] static I Add16(I a, I b) { return _mm512_add_epi16(a, b); }
  [[gnu::always_inline]] static I Sub16(I a, I b) { return _mm512_sub_epi16(a, b); }
  [[gnu::always_inline]] static I Mul16(I a, I b) { return _mm512_mullo_epi16(a, b); }
  [[gnu::always_inline]] static I Min16(I a, I b) { return _mm512_min_epi16(a, b); }
  [[gnu::always_inline]] static I Srli16(I a, int n) { return _mm512_srli_epi16(a, static_cast<unsigned>(n)); }
  [[gnu::always_inline]] static I Slli16(I a, int n) { return _mm512_slli_epi16(a, static_cast<unsigned>(n)); }
  [[gnu::always_inline]] static I Packs32(I a, I b) { return _mm512_packs_epi32(a, b); }
  [[gnu::always_inline]] static I Packus16(I a, I b) { return _mm512_packus_epi16(a, b); }
  [[gnu::always_inline]] static I Unpacklo8(I a, I b) { return _mm512_unpacklo_epi8(a, b); }
  [[gnu::always_inline]] static I Unpackhi8(I a, I b) { return _mm512_unpackhi_epi8(a, b); }
  [[gnu::always_inline]] static I Unpacklo16(I a, I b) { return _mm512_unpacklo_epi16(a, b); }
  [[gnu::always_inline]] static I Unpackhi16(I a, I b) { return _mm512_unpackhi_epi16(a, b); }
  [[gnu::always_inline]] static I Unpacklo32(I a, I b) { return _mm512_maskz_unpacklo_epi32(kAll, a, b); }
  [[gnu::always_inline]] static I Unpackhi32(I a, I b) { return _mm512_maskz_unpackhi_epi32(kAll, a, b); }
  [[gnu::always_inline]] static I AlphaLanes(I c) {
    return _mm512_shufflehi_epi16(_mm512_shufflelo_epi16(c, 0xFF), 0xFF);
  }
  [[gnu::always_inline]] static bool Any(I mask) { return _mm512_test_epi32_mask(mask, mask) != 0; }

  [[gnu::always_inline]] static F SetF(float v) { return _mm512_set1_ps(v); }
  [[gnu::always_inline]] static F ToFloat(I a) { return _mm512_maskz_cvtepi32_ps(kAll, a); }
  [[gnu::always_inline]] static I Truncate(F a) { return _mm512_maskz_cvttps_epi32(kAll, a); }
  [[gnu::always_inline]] static F AddF(F a, F b) { return _mm512_add_ps(a, b); }
  [[gnu::always_inline]] static F SubF(F a, F b) { return _mm512_sub_ps(a, b); }
  [[gnu::always_inline]] static F MulF(F a, F b) { return _mm512_mul_ps(a, b); }
  [[gnu::always_inline]] static F DivF(F a, F b) { return _mm512_div_ps(a, b); }
  // As the narrower sets: b where either is not a number.
  [[gnu::always_inline]] static F MinF(F a, F b) { return _mm512_maskz_min_ps(kAll, a, b); }
  [[gnu::always_inline]] static F MaxF(F a, F b) { return _mm512_maskz_max_ps(kAll, a, b); }
  [[gnu::always_inline]] static I LessF(F a, F b) { return Ones(_mm512_cmp_ps_mask(a, b, _CMP_LT_OQ)); }
  [[gnu::always_inline]] static F WhereNonZero(F a, F b) {
    return _mm512_maskz_mov_ps(_mm512_cmp_ps_mask(b, _mm512_setzero_ps(), _CMP_NEQ_UQ), a);
  }
  [[gnu::always_inline]] static I GreaterEqualF(F a, F b) { return Ones(_mm512_cmp_ps_mask(a, b, _CMP_GE_OQ)); }
  [[gnu::always_inline]] static I GreaterF(F a, F b) { return Ones(_mm512_cmp_ps_mask(a, b, _CMP_GT_OQ)); }
  [[gnu::always_inline]] static I Bits(F a) { return _mm512_castps_si512(a); }
  [[gnu::always_inline]] static F FromBits(I a) { return _mm512_castsi512_ps(a); }
  [[gnu::always_inline]] static I Depth(F z, double scale) {
    const auto half = [&](__m256 h) __attribute__((always_inline)) {
      const __m512d c = _mm512_maskz_max_pd(
          0xFF, _mm512_setzero_pd(), _mm512_maskz_min_pd(0xFF, _mm512_set1_pd(1.0), _mm512_maskz_cvtps_pd(0xFF, h)));
      return _mm512_maskz_cvttpd_epi32(0xFF,
                                       _mm512_add_pd(_mm512_mul_pd(c, _mm512_set1_pd(scale)), _mm512_set1_pd(0.5)));
    };
    const __m256 low = _mm256_castpd_ps(_mm512_maskz_extractf64x4_pd(0xF, _mm512_castps_pd(z), 0));
    const __m256 high = _mm256_castpd_ps(_mm512_maskz_extractf64x4_pd(0xF, _mm512_castps_pd(z), 1));
    return _mm512_maskz_inserti64x4(0xFF, _mm512_castsi256_si512(half(low)), half(high), 1);
  }

  [[gnu::always_inline]] static void StoreLanes(int* to, I a) { _mm512_store_si512(to, a); }
  [[gnu::always_inline]] static I LoadLanes(const int* from) { return _mm512_load_si512(from); }
  [[gnu::always_inline]] static __mmask16 First(int m) { return static_cast<__mmask16>((1u << m) - 1); }
  [[gnu::always_inline]] static I Load(const DWORD* p, int m, I) { return _mm512_maskz_loadu_epi32(First(m), p); }
  [[gnu::always_inline]] static void Store(DWORD* p, I a, I write, int) { _mm512_mask_storeu_epi32(p, Mask(write), a); }
  [[gnu::always_inline]] static I Load16(const uint16_t* p, int m) {
    return _mm512_maskz_cvtepu16_epi32(kAll, _mm256_maskz_loadu_epi16(First(m), p));
  }
  [[gnu::always_inline]] static void Store16(uint16_t* p, I a, I write, int) {
    _mm256_mask_storeu_epi16(p, Mask(write), _mm512_maskz_cvtepi32_epi16(kAll, a));
  }
  // WrapIndex lane by lane in double precision, as the eight lanes do.
  [[gnu::always_inline]] static I Wrap(I i, int n) {
    const __m512d size = _mm512_set1_pd(n);
    const auto half = [&](__m256i h) __attribute__((always_inline)) {
      const __m512d d = _mm512_maskz_cvtepi32_pd(0xFF, h);
      const __m512d q =
          _mm512_maskz_roundscale_pd(0xFF, _mm512_div_pd(d, size), _MM_FROUND_TO_NEG_INF | _MM_FROUND_NO_EXC);
      return _mm512_maskz_cvttpd_epi32(0xFF, _mm512_sub_pd(d, _mm512_mul_pd(q, size)));
    };
    return _mm512_maskz_inserti64x4(0xFF, _mm512_castsi256_si512(half(_mm512_maskz_extracti64x4_epi64(0xF, i, 0))),
                                    half(_mm512_maskz_extracti64x4_epi64(0xF, i, 1)), 1);
  }
  [[gnu::always_inline]] static I Gather(const TexLevel& l, I u, I v) {
    const I offsets = _mm512_add_epi32(_mm512_mullo_epi32(v, _mm512_set1_epi32(static_cast<int>(l.pitch))),
                                       _mm512_maskz_slli_epi32(kAll, u, 2));
    return _mm512_mask_i32gather_epi32(Zero(), kAll, offsets, l.bits, 1);
  }
  [[gnu::always_inline]] static I GatherPowerOfTwo(const TexLevel& l, I u, I v) {
    const __m128i rowShift = _mm_cvtsi32_si128(std::countr_zero(l.pitch));
    const I offsets = _mm512_add_epi32(_mm512_maskz_sll_epi32(kAll, v, rowShift), _mm512_maskz_slli_epi32(kAll, u, 2));
    return _mm512_mask_i32gather_epi32(Zero(), kAll, offsets, l.bits, 1);
  }
};

#include "D3D9/plD3D9RasterSpanLoop.inl"

}  // namespace avx512
#if defined(__clang__)
#pragma clang attribute pop
#else
#pragma GCC pop_options
#endif
#endif

using SpanFn = void (*)(const Pipe&, const Prim&, int, int, int);

// The loop of the fast case's low bits (kFastLoopBits) and of a known shape
// (0: none).
template <int kCase, int kShape>
constexpr SpanFn FastFor() {
  constexpr bool kTex = (kCase & kFastTexture) != 0, kBlend = (kCase & kFastBlend) != 0,
                 kDepth = (kCase & kFastDepth) != 0;
  if constexpr (kShape > 0) {
    using Shape = KnownShape<kShape - 1>;
    // Only the shape's own loop bits occur with it.
    if constexpr ((kCase & (kFastTexture | kFastBlend | kFastDepth)) !=
                  (Shape::kOf.fastCase & (kFastTexture | kFastBlend | kFastDepth)))
      return &GeneralSpan;
#if defined(WENDREL_RASTER_AVX2)
    if constexpr ((kCase & kFastWide512) != 0) return &avx512::Span<kTex, kBlend, kDepth, Shape>;
    if constexpr ((kCase & kFastWide) != 0) return &avx2::Span<kTex, kBlend, kDepth, Shape>;
#endif
#if defined(__SSE2__)
    return &sse2::Span<kTex, kBlend, kDepth, Shape>;
#else
    return &GeneralSpan;
#endif
  } else {
#if defined(WENDREL_RASTER_AVX2)
    if constexpr ((kCase & kFastWide512) != 0) return &avx512::Span<kTex, kBlend, kDepth>;
    if constexpr ((kCase & kFastWide) != 0) return &avx2::Span<kTex, kBlend, kDepth>;
#endif
#if defined(__SSE2__)
    return &sse2::Span<kTex, kBlend, kDepth>;
#else
    return &GeneralSpan;
#endif
  }
}

// Indexed by the fast case's low bits, then the known shape's number plus 1
// above them.
template <int... kCases>
constexpr std::array<SpanFn, sizeof...(kCases)> FastLoops(std::integer_sequence<int, kCases...>) {
  return {FastFor<kCases % kFastLoopBits, kCases / kFastLoopBits>()...};
}

constexpr std::array<SpanFn, kFastLoopBits*(kShapeCount + 1)> kFastLoops =
    FastLoops(std::make_integer_sequence<int, kFastLoopBits*(kShapeCount + 1)>());

// A stage's texture is read as a known shape's (ShapeTextures) are.
bool ShapeStage(const Stage& st, ShapeTextures textures) {
  if (textures == ShapeTextures::kAny) return true;
  const Sampler& s = st.sampler;
  if (s.format != D3DFMT_A8R8G8B8 || s.mag != D3DTEXF_LINEAR) return false;
  if (textures == ShapeTextures::kClampedCube)
    return st.coords == TexCoords::kCube && s.cube && s.addressU == D3DTADDRESS_CLAMP;
  if (st.coords != TexCoords::k2D || s.cube || s.addressU != D3DTADDRESS_WRAP ||
      (s.mip == D3DTEXF_LINEAR && s.levelCount > 1))
    return false;
  for (int l = 0; l < s.levelCount; ++l) {
    const TexLevel& level = s.levels[static_cast<size_t>(l)];
    if (level.width & (level.width - 1) || level.height & (level.height - 1) || level.pitch & (level.pitch - 1))
      return false;
  }
  return true;
}

// The known shape of a draw's fast case (kShapes' number plus 1), or 0.
int ShapeOf(const Pipe& p, int fast) {
  constexpr int kLoopBits = kFastWide | kFastWide512;
  for (int i = 0; i < kShapeCount; ++i) {
    if ((fast & ~kLoopBits) != kShapes[i].fastCase || p.fastStages != kShapes[i].parts) continue;
    for (int st = 0; st < p.stageCount; ++st)
      if (p.stages[st].texSlot >= 0 && !ShapeStage(p.stages[st], kShapes[i].textures)) return 0;
    return i + 1;
  }
  return 0;
}

// The sampler of a stage fits the fast loops.
bool FastSampler(const Sampler& s) {
  if (s.format != D3DFMT_A8R8G8B8 && s.format != D3DFMT_X8R8G8B8) return false;
  if (s.mag != s.min || (s.mag != D3DTEXF_POINT && s.mag != D3DTEXF_LINEAR)) return false;
  if (s.mip != D3DTEXF_NONE && s.mip != D3DTEXF_POINT && s.mip != D3DTEXF_LINEAR) return false;
  if (s.addressU != s.addressV || (s.addressU != D3DTADDRESS_WRAP && s.addressU != D3DTADDRESS_CLAMP)) return false;
  // A cube texture's faces share the first face's sizes, level by level.
  if (s.cube)
    for (const auto& face : s.otherFaces)
      for (int l = 0; l < s.levelCount; ++l) {
        const TexLevel& a = s.levels[static_cast<size_t>(l)];
        const TexLevel& b = face[static_cast<size_t>(l)];
        if (a.width != b.width || a.height != b.height) return false;
      }
  return true;
}

}  // namespace

void ChooseFastCase(Pipe& p) {
  p.fastCase = -1;
  p.setupMask = ~0u;
#if defined(__SSE2__)
  if (!plD3D9::Machine().rasterFastLoops) return;
  if (!p.color8888 || (p.writeMask != 0xF && p.writeMask != kWriteRgb) || p.stencil || p.stageCount > kMaxFastStages)
    return;
  int fast = 0;
  if (p.alphaTest) {
    if (p.alphaFunc != D3DCMP_GREATER && p.alphaFunc != D3DCMP_GREATEREQUAL) return;
    fast |= kFastAlphaTest;
  }
  if (p.specular) fast |= kFastSpecular;
  if (p.writeMask == kWriteRgb) fast |= kFastKeepAlpha;
  if (p.zTest || p.zWrite) {
    if ((p.depthKind != DepthKind::kD24 && p.depthKind != DepthKind::kD16) || !p.zTest ||
        (p.zFunc != D3DCMP_LESS && p.zFunc != D3DCMP_LESSEQUAL))
      return;
    fast |= kFastDepth;
  }
  if (p.blend) {
    if (p.blendOp != D3DBLENDOP_ADD) return;
    int kind = -1;
    if (p.srcBlend == D3DBLEND_SRCALPHA && p.destBlend == D3DBLEND_INVSRCALPHA) kind = kBlendOver;
    if (p.srcBlend == D3DBLEND_ONE && p.destBlend == D3DBLEND_ONE) kind = kBlendAdd;
    if (p.srcBlend == D3DBLEND_SRCALPHA && p.destBlend == D3DBLEND_ONE) kind = kBlendAddAlpha;
    if (kind < 0) return;
    fast |= kFastBlend | kind << kBlendShift;
  }
  if (p.fog) fast |= kFastFog;
  uint64_t stages = 0;
  for (int i = 0; i < p.stageCount; ++i) {
    const Stage& st = p.stages[i];
    int color = PartOf(st.colorOp, st.colorArg[1], st.colorArg[2]);
    int alpha = st.alphaOp == D3DTOP_DISABLE ? 0 : PartOf(st.alphaOp, st.alphaArg[1], st.alphaArg[2]);
    if (color < 0 || alpha < 0 || st.toTemp) return;
    // Plain coordinates or a cube map's direction, of a texture that is not
    // a bump map.
    if (st.texSlot >= 0 && (st.coords == TexCoords::kProjected || st.bump)) return;
    if (st.texSlot >= 0 && st.coords == TexCoords::kCube && !plD3D9::Machine().rasterFastCube) return;
    // Without its texture, what reads it passes the current value on.
    if (st.texSlot < 0) {
      if (ReadsTexel(color)) color = 0;
      if (ReadsTexel(alpha)) alpha = 0;
    }
    if ((ReadsTexel(color) || ReadsTexel(alpha)) && !FastSampler(st.sampler)) return;
    if (color != 0 || alpha != 0) fast |= kFastTexture;
    stages |= static_cast<uint64_t>(color | alpha << kPartBits) << (2 * kPartBits * i);
  }
  p.fastStages = stages;
  fast |= p.stageCount << kStagesShift;
#if defined(WENDREL_RASTER_AVX2)
  if (plD3D9::Machine().rasterAvx2 && __builtin_cpu_supports("avx2")) {
    fast |= kFastWide;
    if (plD3D9::Machine().rasterAvx512 && __builtin_cpu_supports("avx512vl") && __builtin_cpu_supports("avx512bw") &&
        __builtin_cpu_supports("avx512dq"))
      fast |= kFastWide512;
  }
#endif
  p.fastCase = fast | ShapeOf(p, fast) << kShapeShift;
  // The attributes the fast loops read.
  p.setupMask = 1u << kZ | 1u << kR | 1u << kG | 1u << kB | 1u << kA;
  if (p.fog) p.setupMask |= 1u << kFog;
  if (p.specular) p.setupMask |= 1u << kSR | 1u << kSG | 1u << kSB;
  if (p.texStages) p.setupMask |= 1u << kQ;
  for (int i = 0; i < p.stageCount; ++i) {
    const Stage& st = p.stages[i];
    if (st.texSlot >= 0) p.setupMask |= (st.coords == TexCoords::kCube ? 7u : 3u) << TexAttr(st.texSlot);
  }
#endif
}

void ShadeSpan(const Pipe& pipe, const Prim& prim, int y, int x0, int x1) {
  if (pipe.fastCase >= 0)
    kFastLoops[(pipe.fastCase & (kFastLoopBits - 1)) | (pipe.fastCase >> kShapeShift) * kFastLoopBits](pipe, prim, y,
                                                                                                       x0, x1);
  else
    GeneralSpan(pipe, prim, y, x0, x1);
}

}  // namespace plD3D9RasterDetail
