// Texture sampling of the rasteriser: the texture of a stage read once per
// draw into a sampler (its levels, or a cube texture's faces, in a format
// the sampler reads, its filters and addressing), and the texel of a pixel
// filtered from it.
#pragma once

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <deque>
#include <limits>

#include "D3D9/plD3D9RasterPipe.h"

namespace plD3D9RasterDetail {

// Texture coordinates are clamped to +-this before they are scaled to texels.
constexpr float kCoordinateLimit = 1.0e6f;

// The levels a sample reads at a level of detail: level0, and level1 (-1:
// none) mixed in by weight (0-256), both with filter.
struct LevelChoice {
  int level0 = 0;
  int level1 = -1;
  DWORD weight = 0;
  DWORD filter = 0;
  bool operator==(const LevelChoice&) const = default;
};
// Inline: the span loops read the levels of every span, and a call from
// their wide registers into code built without them would be slow.
inline LevelChoice ChooseLevels(const Sampler& s, float lod) {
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

// The levels ChooseLevels picks for the level of detail that a square of
// scale rho2 gives (Lod), as steps: choice[i] from rho2 >= from[i] on, up
// to the largest finite rho2. The level of detail only grows with rho2, so finding the
// step of a pixel gives the same levels without its logarithm.
struct MipSteps {
  int count = 0;
  float from[kMaxLevels + 2] = {};
  LevelChoice choice[kMaxLevels + 2] = {};
  // The step of the smallest float of each exponent (its bits' top byte
  // past the sign): a step holds a few exponents, so the step of a value
  // is found from there in a comparison or two.
  uint8_t ofExponent[256] = {};
  // The levels at a finite rho2 > 0.
  const LevelChoice& At(float rho2) const {
    uint32_t bits;
    std::memcpy(&bits, &rho2, 4);
    int i = ofExponent[bits >> 23];
    while (i + 1 < count && rho2 >= from[i + 1]) ++i;
    return choice[i];
  }
};

// The steps of samplers mip-mapped to the nearest level, worked out once
// for each set of the states they depend on and kept while their owner
// lasts (a few sets occur: past kKeptSets none is worked out).
class MipStepsCache {
 public:
  // Null where none is kept.
  const MipSteps* Find(const Sampler& s);

 private:
  struct Kept {
    uint32_t bias;
    int first, count;
    DWORD mag, min;
    MipSteps steps;
  };
  static constexpr size_t kKeptSets = 64;
  // Grows only: the samplers of queued draws point into it.
  std::deque<Kept> m_kept;
};

// The sampler of a stage's texture with its sampler states; not valid when
// the texture cannot be sampled. steps (may be null) keeps the steps of
// its levels.
Sampler MakeSampler(IDirect3DBaseTexture9* base, const std::array<DWORD, D3DSAMP_COUNT>& ss,
                    MipStepsCache* steps = nullptr);

// The square of the level of detail's scale at a pixel (Lod); false, with
// the level of detail in lod, where it does not come from one.
inline bool LodSquare(const Prim& prim, const Sampler& s, int slot, float x, float y, float& rho2, float& lod) {
  const int ku = TexAttr(slot), kv = ku + 1;
  const float fx = x - prim.ox, fy = y - prim.oy;
  const float q = prim.a0[kQ] + prim.dadx[kQ] * fx + prim.dady[kQ] * fy;
  if (!(q > 0.f)) {
    lod = 0.f;
    return false;
  }
  const float U = prim.a0[ku] + prim.dadx[ku] * fx + prim.dady[ku] * fy;
  const float V = prim.a0[kv] + prim.dadx[kv] * fx + prim.dady[kv] * fy;
  const float u = U / q, v = V / q;
  const float w = static_cast<float>(s.levels[0].width), h = static_cast<float>(s.levels[0].height);
  const float dudx = (prim.dadx[ku] - u * prim.dadx[kQ]) / q * w, dvdx = (prim.dadx[kv] - v * prim.dadx[kQ]) / q * h;
  const float dudy = (prim.dady[ku] - u * prim.dady[kQ]) / q * w, dvdy = (prim.dady[kv] - v * prim.dady[kQ]) / q * h;
  rho2 = std::max(dudx * dudx + dvdx * dvdx, dudy * dudy + dvdy * dvdy);
  if (!(rho2 > 0.f)) {
    lod = s.lodBias;
    return false;
  }
  return true;
}

// StageLevels where the steps do not answer.
LevelChoice StageLevelsOutOfSteps(const Prim& prim, const Stage& st, float x, float y);

// The levels of a stage at a pixel of a primitive: ChooseLevels of
// StageLod. Inline for the common case, a plain texture whose levels go
// by steps.
[[gnu::always_inline]] inline LevelChoice StageLevels(const Prim& prim, const Stage& st, float x, float y) {
  const Sampler& s = st.sampler;
  if (st.coords == TexCoords::k2D && s.steps) {
    float rho2, lod;
    if (LodSquare(prim, s, st.texSlot, x, y, rho2, lod) && rho2 <= std::numeric_limits<float>::max())
      return s.steps->At(rho2);
  }
  return StageLevelsOutOfSteps(prim, st, x, y);
}

// LodSquare's squares of two stages' 2D coordinates (a and b may be the
// same) at one pixel, side by side: each lane runs LodSquare's operations
// in its order, so each square is LodSquare's, and a stage's four
// divisions go in two vector divisions. False where 1/w there is not
// positive (LodSquare finds no square).
[[gnu::always_inline]] inline bool LodSquaresSideBySide(const Prim& prim, const Stage& a, const Stage& b, float x,
                                                        float y, float (&rho2)[2]) {
  using F4 = float __attribute__((vector_size(16)));
  using F8 = float __attribute__((vector_size(32)));
  const float fx = x - prim.ox, fy = y - prim.oy;
  const float q = prim.a0[kQ] + prim.dadx[kQ] * fx + prim.dady[kQ] * fy;
  if (!(q > 0.f)) return false;
  const int ka = TexAttr(a.texSlot), kb = TexAttr(b.texSlot);
  const auto pair = [&](const float* at) { return F4{at[ka], at[ka + 1], at[kb], at[kb + 1]}; };
  // (U, V) of each stage, then (u, v).
  const F4 uv = (pair(prim.a0) + pair(prim.dadx) * fx + pair(prim.dady) * fy) / q;
  // Across, then down: (du, dv) of each stage.
  const F8 steps{prim.dadx[ka], prim.dadx[ka + 1], prim.dady[ka], prim.dady[ka + 1],
                 prim.dadx[kb], prim.dadx[kb + 1], prim.dady[kb], prim.dady[kb + 1]};
  const F8 uvs{uv[0], uv[1], uv[0], uv[1], uv[2], uv[3], uv[2], uv[3]};
  const F8 qSteps{prim.dadx[kQ], prim.dadx[kQ], prim.dady[kQ], prim.dady[kQ],
                  prim.dadx[kQ], prim.dadx[kQ], prim.dady[kQ], prim.dady[kQ]};
  const auto width = [](const Stage& st) { return static_cast<float>(st.sampler.levels[0].width); };
  const auto height = [](const Stage& st) { return static_cast<float>(st.sampler.levels[0].height); };
  const F8 sizes{width(a), height(a), width(a), height(a), width(b), height(b), width(b), height(b)};
  const F8 d = (steps - uvs * qSteps) / q * sizes;
  const F8 squares = d * d;
  rho2[0] = std::max(squares[0] + squares[1], squares[2] + squares[3]);
  rho2[1] = std::max(squares[4] + squares[5], squares[6] + squares[7]);
  return true;
}

// StageLevels of one stage, or of two (b not null) at the same pixel,
// their squares side by side.
[[gnu::always_inline]] inline void StageLevelsSideBySide(const Prim& prim, const Stage& a, const Stage* b, float x,
                                                         float y, LevelChoice& levelsA, LevelChoice* levelsB) {
  const auto plain = [](const Stage& st) { return st.coords == TexCoords::k2D && st.sampler.steps; };
  float rho2[2];
  if (!plain(a) || (b && !plain(*b)) || !LodSquaresSideBySide(prim, a, b ? *b : a, x, y, rho2)) {
    levelsA = StageLevels(prim, a, x, y);
    if (b) *levelsB = StageLevels(prim, *b, x, y);
    return;
  }
  const auto levels = [&](const Stage& st, float square) {
    if (square > 0.f && square <= std::numeric_limits<float>::max()) return st.sampler.steps->At(square);
    return StageLevelsOutOfSteps(prim, st, x, y);
  };
  levelsA = levels(a, rho2[0]);
  if (b) *levelsB = levels(*b, rho2[1]);
}

// The sampler reads textures of the format.
bool SamplerReads(D3DFORMAT format);

// The filtered texel at (u, v) (texture units) with the level of detail lod.
DWORD Sample(const Sampler& s, float u, float v, float lod);
// The filtered texel of a cube texture in the direction (x, y, z).
DWORD SampleCube(const Sampler& s, float x, float y, float z, float lod);
// The texel of a stage from its interpolated coordinates (s, t, r) divided
// by w, as the stage's coordinates are read.
DWORD SampleStage(const Stage& st, float s, float t, float r, float lod);
// The level of detail of a stage at a pixel of a primitive.
float StageLod(const Prim& prim, const Stage& st, float x, float y);

// The level of detail at a pixel from the plane of (u/w, v/w, 1/w).
float Lod(const Prim& prim, const Sampler& s, int slot, float x, float y);

// (a * (256 - w) + b * w) / 256 on each channel of two packed colours.
inline DWORD LerpPacked(DWORD a, DWORD b, DWORD w) {
  const DWORD rb = (((a & 0xFF00FF) * (256 - w) + (b & 0xFF00FF) * w) >> 8) & 0xFF00FF;
  const DWORD ag = (((a >> 8) & 0xFF00FF) * (256 - w) + ((b >> 8) & 0xFF00FF) * w) & 0xFF00FF00;
  return rb | ag;
}

}  // namespace plD3D9RasterDetail
