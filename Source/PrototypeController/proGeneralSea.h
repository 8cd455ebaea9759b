// The landing by sea of a troop group: landing sites on the coast near the
// target, paths that start at the map border, cross the water and go on
// over land, and the point moved onto the nearest map border.
#pragma once

#include <vector>

#include "Core/krTypes.h"
#include "Math/kmPnt3.h"
#include "TERRAINCONTROLLER/tcGrid.h"

class proGeneral;

// A landing site: the land cell, the sea cell next to it, and the cost of
// the sea and land distances through them.
struct proLandingSite {
  i32 landX = 0, landY = 0;
  i32 seaX = 0, seaY = 0;
  f32 cost = 0.f;
};

namespace proGeneralSea {

constexpr f32 kBorderMargin = 100.f;
// Cells this close to the grid's edge never hold a landing site.
constexpr u32 kEdgeCells = 2;

// The group's troops sent from the sea: the sea flood from the group's
// position, the land flood from its first target, the landing sites
// between them, and for each troop in turn the next site's path over the
// water and on to the target (its first point on the map border when snap
// is asked and the troop placed there). False, with the troops' orders
// left alone, when no site was found.
bool LandBySea(proGeneral& group, bool snap);

// Whether a point lies at or below the terrain's water level.
bool AtSeaLevel(const kmPnt3<float>& point);

// Every land cell the sea flood did not reach (distance exactly the limit)
// but the land flood did, beside a sea cell reached: one site through its
// nearest such neighbour, sorted by cost (equal costs keep the scan order).
// The two grids have the same size.
void ScanLandingSites(const tcGrid<f32>& sea, const tcGrid<f32>& land, f32 limit, std::vector<proLandingSite>& out);

// Moves the point onto the nearest border of a map of width x height world
// units, margin inside it; only the chosen coordinate changes.
void SnapToMapBorder(kmPnt3<float>& point, f32 margin, f32 width, f32 height);

// The path-smoothing step of traced paths: every point but the first and
// the last, from the second on, becomes the midpoint of itself and the next.
void SmoothPath(std::vector<kmPnt3<float>>& path);

}  // namespace proGeneralSea
