// 2D polygons of the game: a contour is one closed outline (the last vertex
// connects back to the first; it may or may not repeat the first vertex),
// a polygon is a list of outer contours.
#pragma once

#include "Core/VectorObject.h"
#include "Math/kmPnt2.h"

class kmPolygonContour : public VectorObject<kmPnt2<float>> {
 public:
  using VectorObject<kmPnt2<float>>::VectorObject;
};

class kmPolygon : public VectorObject<kmPolygonContour> {
 public:
  using VectorObject<kmPolygonContour>::VectorObject;
};
