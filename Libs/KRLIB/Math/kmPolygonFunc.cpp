/*
 * Runs contour operations through the polygon clipper and measures contours directly. For clipping
 * and triangulation, the input is copied into a clipper polygon, the clipper fills its own output,
 * and that is copied into the caller's containers before the clipper storage is freed. The area
 * and point tests work on the contour itself and allocate nothing.
 */
#include "Math/kmPolygonFunc.h"

#include <limits>

#include "Math/kmPolygonLibGpc.h"

namespace {

// Clipper polygons of one call, freed when it ends.
class GpcPolygon {
 public:
  GpcPolygon() = default;
  GpcPolygon(const GpcPolygon&) = delete;
  GpcPolygon& operator=(const GpcPolygon&) = delete;
  ~GpcPolygon() { kmGpcFreePolygon(&m_polygon); }

  // The contour becomes the polygon's only contour, not a hole.
  void Load(const kmPolygonContour& contour) {
    // kmGpcAddContour appends, so an earlier contour has to go first or a second Load would leave
    // two.
    kmGpcFreePolygon(&m_polygon);
    kmGpcVertexList list;
    // The clipper counts in i32; a larger contour is passed as empty rather than with a wrapped
    // count.
    list.m_nVertices = contour.size() > static_cast<std::size_t>(std::numeric_limits<i32>::max())
                           ? 0
                           : static_cast<i32>(contour.size());
    // The cast only satisfies the field's type: kmGpcAddContour copies the vertices and does not
    // write to them.
    list.m_pVertices = const_cast<kmPnt2<float>*>(contour.data());
    kmGpcAddContour(&m_polygon, &list, 0);
  }

  kmGpcPolygon* Get() { return &m_polygon; }

 private:
  kmGpcPolygon m_polygon;
};

// The outer contours of a clipper polygon, in the clipper's order.
void kmPolygonFromGpc(kmPolygon& result, const kmGpcPolygon& gpc) {
  // Outer contours are counted first so that result is sized once; k then runs over the kept ones
  // while c also passes the holes.
  std::size_t outer = 0;
  for (i32 c = 0; c < gpc.m_nContours; ++c) {
    if (!gpc.m_pHoles[c]) ++outer;
  }
  result.resize(outer);
  std::size_t k = 0;
  for (i32 c = 0; c < gpc.m_nContours; ++c) {
    if (gpc.m_pHoles[c]) continue;
    const kmGpcVertexList& list = gpc.m_pContours[c];
    kmPolygonContour& contour = result[k++];
    contour.resize(list.m_nVertices);
    for (i32 i = 0; i < list.m_nVertices; ++i) contour[i] = list.m_pVertices[i];
  }
}

// Both inputs are copied before result is resized, so a or b may be a contour inside result.
void Clip(i32 op, kmPolygon& result, const kmPolygonContour& a, const kmPolygonContour& b) {
  GpcPolygon subject;
  GpcPolygon clip;
  GpcPolygon clipped;
  subject.Load(a);
  clip.Load(b);
  kmGpcPolygonClip(op, subject.Get(), clip.Get(), clipped.Get());
  kmPolygonFromGpc(result, *clipped.Get());
}

}  // namespace

void kmPolygonIntersection(kmPolygon& result, const kmPolygonContour& a, const kmPolygonContour& b) {
  Clip(kmGPC_INT, result, a, b);
}

void kmPolygonUnion(kmPolygon& result, const kmPolygonContour& a, const kmPolygonContour& b) {
  Clip(kmGPC_UNION, result, a, b);
}

// Shoelace sum over all edges, the last one wrapping to vertex 0. The square (0,0), (2,0), (2,2),
// (0,2) sums to 8, giving 4. A repeated first vertex adds a zero term.
float kmPolygonArea(const kmPolygonContour& contour) {
  const std::size_t n = contour.size();
  long double sum = 0;
  for (std::size_t i = 0; i < n; ++i) {
    const kmPnt2<float>& a = contour[i];
    const kmPnt2<float>& b = contour[(i + 1) % n];
    sum += static_cast<long double>(a.x) * b.y - static_cast<long double>(b.x) * a.y;
  }
  return static_cast<float>((sum < 0 ? -sum : sum) / 2);
}

bool kmIsPointInPolygon(const kmPolygonContour& contour, const kmPnt2<float>& point, bool lastRepeatsFirst) {
  const std::size_t n = contour.size();
  if (n < 3) return false;
  const std::size_t edges = lastRepeatsFirst ? n - 1 : n;
  bool inside = false;
  for (std::size_t i = 0; i < edges; ++i) {
    const kmPnt2<float>& a = contour[i];
    const kmPnt2<float>& b = contour[(i + 1) % n];
    const bool between = (a.y <= point.y && point.y <= b.y) || (b.y <= point.y && point.y <= a.y);
    // A horizontal edge has no crossing abscissa and never counts.
    if (!between || a.y == b.y) continue;
    const float x = a.x + (point.y - a.y) / (b.y - a.y) * (b.x - a.x);
    // Counts only edges to the right of the point. In the square from (0,0) to (2,2), the point
    // (1,1) meets just the edge at x = 2 and is inside.
    if (x > point.x) inside = !inside;
  }
  return inside;
}

void kmPolygonTriangulate(kmPolygonContour& triangles, const kmPolygonContour& contour) {
  GpcPolygon subject;
  subject.Load(contour);
  kmGpcTristrip strips;
  kmGpcPolygonToTristrip(subject.Get(), &strips);
  std::size_t points = 0;
  for (i32 s = 0; s < strips.m_nStrips; ++s) {
    // A strip of n vertices holds n - 2 triangles, so 5 vertices give 9 points. Shorter strips are
    // skipped because a negative count would wrap in the unsigned sum.
    if (strips.m_pStrips[s].m_nVertices >= 3) points += 3 * (strips.m_pStrips[s].m_nVertices - 2);
  }
  triangles.resize(points);
  std::size_t k = 0;
  for (i32 s = 0; s < strips.m_nStrips; ++s) {
    const kmGpcVertexList& strip = strips.m_pStrips[s];
    // Every second triangle winds the other way, as in the strip.
    for (i32 j = 0; j + 2 < strip.m_nVertices; ++j) {
      triangles[k++] = strip.m_pVertices[j];
      triangles[k++] = strip.m_pVertices[j + 1];
      triangles[k++] = strip.m_pVertices[j + 2];
    }
  }
  // The strips are released only after their last vertex has been copied out.
  kmGpcFreeTristrip(&strips);
}
