// Texture sampling of the rasteriser: the texture of a stage read once per
// draw into a sampler (its levels, or a cube texture's faces, in a format
// the sampler reads, its filters and addressing), and the texel of a pixel
// filtered from it.
#pragma once

#include <array>

#include "D3D9/plD3D9RasterPipe.h"

namespace plD3D9RasterDetail {

// The sampler of a stage's texture with its sampler states; not valid when
// the texture cannot be sampled.
Sampler MakeSampler(IDirect3DBaseTexture9* base, const std::array<DWORD, D3DSAMP_COUNT>& ss);

// Texture coordinates are clamped to +-this before they are scaled to texels.
constexpr float kCoordinateLimit = 1.0e6f;

// The levels a sample reads at a level of detail: level0, and level1 (-1:
// none) mixed in by weight (0-256), both with filter.
struct LevelChoice {
  int level0;
  int level1;
  DWORD weight;
  DWORD filter;
};
LevelChoice ChooseLevels(const Sampler& s, float lod);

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
