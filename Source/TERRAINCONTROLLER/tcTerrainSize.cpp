/*
 * Tests a size record in order and returns the first fault as text, or null when none is found.
 */
#include "TERRAINCONTROLLER/tcTerrainSize.h"

#include <cmath>

const char* tcTerrainSize::Problem() const {
  if (Width < 2 || Height < 2) return "fewer than two samples a side";
  if (Width > kMaxSide || Height > kMaxSide) return "more samples a side than a map may have";
  if (!std::isfinite(CellSize) || !(CellSize > 0.f)) return "cell size not above 0";
  if (!std::isfinite(HeightScale) || !(HeightScale > 0.f)) return "height scale not above 0";
  // 65535 is the highest 16-bit sample, so this bounds the tallest ground: scale 0.25 gives
  // 16383.75, and about 61 is the limit.
  if (65535.f * HeightScale > kMaxExtent) return "height scale too large";
  if (static_cast<f32>(Width) * CellSize > kMaxExtent || static_cast<f32>(Height) * CellSize > kMaxExtent)
    return "world extent too large";
  if (BlockSize == 0) return "block size 0";
  if (BlocksX == 0 || BlocksY == 0) return "no blocks";
  return nullptr;
}
