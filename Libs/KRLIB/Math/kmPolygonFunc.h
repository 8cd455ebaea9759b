// Polygon helpers over the clipper: intersection and union of two contours,
// area, point-in-contour test and triangulation.
#pragma once

#include "Math/kmPolygon.h"

// The parts covered by both contours; hole contours of the result are dropped.
void kmPolygonIntersection(kmPolygon& result, const kmPolygonContour& a, const kmPolygonContour& b);

// The parts covered by either contour; hole contours of the result are dropped.
void kmPolygonUnion(kmPolygon& result, const kmPolygonContour& a, const kmPolygonContour& b);

// Area of the contour, whatever its winding; 0 when empty.
float kmPolygonArea(const kmPolygonContour& contour);

// Crossing-number test. With lastRepeatsFirst set, the last vertex closes the
// contour and starts no edge. Fewer than 3 vertices contain no point.
bool kmIsPointInPolygon(const kmPolygonContour& contour, const kmPnt2<float>& point, bool lastRepeatsFirst);

// Three points per triangle covering the contour.
void kmPolygonTriangulate(kmPolygonContour& triangles, const kmPolygonContour& contour);
