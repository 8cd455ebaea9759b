// Clipping of the rasteriser: primitives in clip space are cut against the
// near and far planes, w > 0 and a guard band around the viewport; what is
// left of the band is cut by the span loops' clip rectangle.
#pragma once

#include <vector>

#include "D3D9/plD3D9RasterVertex.h"

namespace plD3D9RasterDetail {

// The vertex lies inside every plane: a polygon of such vertices is left
// as it is by ClipPolygon.
bool InsideClipPlanes(const ClipVertex& v);
// The planes a vertex at p (clip space) lies outside, a bit each: a polygon
// whose vertices all lie outside one plane is clipped away whole.
unsigned OutsidePlanes(const float p[4]);

// Clips a convex polygon (in place); answers the vertex count left. count:
// the attributes in use.
int ClipPolygon(std::vector<ClipVertex>& poly, std::vector<ClipVertex>& scratch, int count);

// Clips a segment; false when nothing of it is left.
bool ClipSegment(const ClipVertex& a, const ClipVertex& b, int count, ClipVertex ends[2]);

}  // namespace plD3D9RasterDetail
