// What the terrain's minimap textures are painted from: rectangles of
// samples to repaint, and the shapes of the placed world in a rectangle,
// which the entity subsystems hand over through a collector.
#pragma once

#include <utility>
#include <vector>

#include "Core/krTypes.h"
#include "Math/kmPolygon.h"

// Sample columns and rows, painted as x0 <= x < x1, y0 <= y < y1.
struct tcCellRect {
  i32 x0 = 0, y0 = 0, x1 = 0, y1 = 0;
};

// The shapes near a rectangle, in the order they were collected. Colours
// are the owning territory's (ARGB).
struct tcMinimapShapes {
  std::vector<kmPolygonContour> resources;  // resource and decoration footprints
  std::vector<std::pair<kmPolygonContour, u32>> ownedFootprints;
  std::vector<std::pair<kmPolygonContour, u32>> ownedPolygons;
  void Clear() {
    resources.clear();
    ownedFootprints.clear();
    ownedPolygons.clear();
  }
};

// Fills the shapes of everything placed within the world rectangle
// (x0, y0)-(x1, y1). Invasion territories' buildings are left out by it.
typedef void (*tcMinimapCollector)(f32 x0, f32 y0, f32 x1, f32 y1, tcMinimapShapes& out);
