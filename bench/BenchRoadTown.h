// The road network the road and city benchmarks share: a street grid of
// 23 x 23 crossings 1000 apart from (2000, 2000): 2 x 23 x 22 = 1012 links,
// split once more by a slanted avenue in every row: about 2,000 links.
// LayOfSide lays the same pattern with another number of crossings a side
// (73 gives about ten times the links, at the same density).
#pragma once

#include "SimulationController/simModuleRoadGraph.h"

namespace BenchRoadTown {

constexpr int kSide = 23;
constexpr f32 kSpacing = 1000.f;
constexpr f32 kOrigin = 2000.f;

// A crossing of the grid.
inline f32 At(int k) { return kOrigin + kSpacing * static_cast<f32>(k); }

inline void LayOfSide(simModuleRoadGraph& g, int side) {
  using P = kmPnt3<f32>;
  for (int i = 0; i < side; ++i) {
    for (int j = 0; j + 1 < side; ++j) {
      g.AddRoad(P(At(j), At(i), 0), P(At(j + 1), At(i), 0), 0, nullptr);
      g.AddRoad(P(At(i), At(j), 0), P(At(i), At(j + 1), 0), 0, nullptr);
    }
  }
  const f32 half = 0.5f * kSpacing, rise = 0.2f * kSpacing;
  for (int k = 0; k < side - 1; ++k)
    g.AddRoad(P(At(0) + half, At(k) + half, 0), P(At(side - 2) + half, At(k) + half + rise, 0), 0, nullptr);
}

inline void Lay(simModuleRoadGraph& g) { LayOfSide(g, kSide); }

}  // namespace BenchRoadTown
