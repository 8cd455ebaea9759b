// Builders and measures shared by the polygon tests.
#pragma once

#include <cmath>
#include <initializer_list>
#include <random>
#include <vector>

#include "Core/krMem.h"
#include "Math/kmPolygonLibGpc.h"

namespace kmtest {

// One contour without a repeated closing vertex; the measures below join the last vertex to the
// first themselves.
typedef std::vector<kmPnt2<float>> Ring;

// Meaningful as a difference between two moments, since other code may hold blocks of this
// category as well.
inline u32 DefaultBlocks() { return krMem::Instance()->GetCategoryCount(krMEMCAT_DEFAULT); }

// A clipper polygon that frees itself.
struct Gpc {
  // Freed by the destructor even if no contour was ever added, so an untouched record has to be
  // valid input for kmGpcFreePolygon.
  kmGpcPolygon p;
  Gpc() = default;
  Gpc(std::initializer_list<Ring> rings) {
    for (const Ring& r : rings) Add(r);
  }
  Gpc(const Gpc&) = delete;
  Gpc& operator=(const Gpc&) = delete;
  ~Gpc() { kmGpcFreePolygon(&p); }
  void Add(const Ring& r, i32 hole = 0) {
    // The list borrows the ring's storage for the length of the call. kmGpcAddContour copies the
    // vertices, so a temporary ring is fine, and the cast is needed merely because the field is
    // not a pointer to const.
    kmGpcVertexList l;
    l.m_nVertices = static_cast<i32>(r.size());
    l.m_pVertices = const_cast<kmPnt2<float>*>(r.data());
    kmGpcAddContour(&p, &l, hole);
  }
};

// Owns a tristrip the way Gpc owns a polygon, and cannot be copied for the same reason.
struct Strips {
  kmGpcTristrip t;
  Strips() = default;
  Strips(const Strips&) = delete;
  Strips& operator=(const Strips&) = delete;
  ~Strips() { kmGpcFreeTristrip(&t); }
};

inline Ring Rect(float x0, float y0, float x1, float y1) { return {{x0, y0}, {x1, y0}, {x1, y1}, {x0, y1}}; }

// Shoelace sum, positive for counter-clockwise rings. Rect(0, 0, 2, 2) adds 0 + 4 + 4 + 0 and
// halves it to 4. The products are taken in double, which holds a product of two floats exactly.
// An empty list never reaches the modulo.
inline double SignedArea(const kmGpcVertexList& l) {
  double s = 0;
  for (i32 i = 0; i < l.m_nVertices; ++i) {
    const kmPnt2<float>& a = l.m_pVertices[i];
    const kmPnt2<float>& b = l.m_pVertices[(i + 1) % l.m_nVertices];
    s += static_cast<double>(a.x) * b.y - static_cast<double>(b.x) * a.y;
  }
  return s / 2;
}

// Outer contours count positive, holes negative.
inline double Area(const kmGpcPolygon& p) {
  double a = 0;
  // The sign comes from the hole flag alone and winding is ignored, so m_pHoles must have an entry
  // for each contour.
  for (i32 c = 0; c < p.m_nContours; ++c) a += (p.m_pHoles[c] ? -1 : 1) * std::fabs(SignedArea(p.m_pContours[c]));
  return a;
}

inline double Area(const kmGpcTristrip& t) {
  double a = 0;
  for (i32 s = 0; s < t.m_nStrips; ++s) {
    const kmGpcVertexList& l = t.m_pStrips[s];
    // Each vertex from the third on forms a triangle with the two before it, so 6 vertices make 4
    // triangles. Their winding alternates, hence the absolute value. Overlapping triangles are
    // counted twice.
    for (i32 k = 0; k + 2 < l.m_nVertices; ++k) {
      const kmPnt2<float>& A = l.m_pVertices[k];
      const kmPnt2<float>& B = l.m_pVertices[k + 1];
      const kmPnt2<float>& C = l.m_pVertices[k + 2];
      a += std::fabs((double(B.x) - A.x) * (double(C.y) - A.y) - (double(C.x) - A.x) * (double(B.y) - A.y)) / 2;
    }
  }
  return a;
}

// Even-odd rule over every contour.
inline bool Inside(const kmGpcPolygon& p, double x, double y) {
  bool in = false;
  for (i32 c = 0; c < p.m_nContours; ++c) {
    const kmGpcVertexList& l = p.m_pContours[c];
    for (i32 i = 0, j = l.m_nVertices - 1; i < l.m_nVertices; j = i++) {
      const double xi = l.m_pVertices[i].x, yi = l.m_pVertices[i].y;
      const double xj = l.m_pVertices[j].x, yj = l.m_pVertices[j].y;
      // Counts crossings of a ray towards larger x. The first test rejects horizontal edges, so
      // the division never sees zero. Hole flags play no part: at the centre of a ring the ray
      // crosses the hole's side and the outer side, and two flips mean outside.
      if ((yi > y) != (yj > y) && x < (xj - xi) * (y - yi) / (yj - yi) + xi) in = !in;
    }
  }
  return in;
}

// How many strip triangles hold the point strictly inside.
inline int Coverage(const kmGpcTristrip& t, double x, double y) {
  int n = 0;
  for (i32 s = 0; s < t.m_nStrips; ++s) {
    const kmGpcVertexList& l = t.m_pStrips[s];
    for (i32 k = 0; k + 2 < l.m_nVertices; ++k) {
      const kmPnt2<float>& A = l.m_pVertices[k];
      const kmPnt2<float>& B = l.m_pVertices[k + 1];
      const kmPnt2<float>& C = l.m_pVertices[k + 2];
      const double d1 = (double(B.x) - A.x) * (y - A.y) - (double(B.y) - A.y) * (x - A.x);
      const double d2 = (double(C.x) - B.x) * (y - B.y) - (double(C.y) - B.y) * (x - B.x);
      const double d3 = (double(A.x) - C.x) * (y - C.y) - (double(A.y) - C.y) * (x - C.x);
      // Both signs are accepted because winding alternates along a strip. A point on an edge gives
      // a zero and is not counted, nor does a flat triangle ever count, so samples should stay off
      // the edges.
      if ((d1 > 0 && d2 > 0 && d3 > 0) || (d1 < 0 && d2 < 0 && d3 < 0)) ++n;
    }
  }
  return n;
}

// Distance from a point to the nearest edge of a polygon.
inline double EdgeDistance(const kmGpcPolygon& p, double x, double y) {
  // Returned unchanged for a polygon without edges, so a minimum-distance filter then keeps every
  // point.
  double best = 1e300;
  for (i32 c = 0; c < p.m_nContours; ++c) {
    const kmGpcVertexList& l = p.m_pContours[c];
    for (i32 i = 0; i < l.m_nVertices; ++i) {
      const double ax = l.m_pVertices[i].x, ay = l.m_pVertices[i].y;
      const double bx = l.m_pVertices[(i + 1) % l.m_nVertices].x, by = l.m_pVertices[(i + 1) % l.m_nVertices].y;
      const double dx = bx - ax, dy = by - ay, len = dx * dx + dy * dy;
      // len is the squared length, and t is the position of the nearest point along the edge,
      // clamped to its ends. An edge of no length uses t = 0, which gives the distance to its
      // vertex.
      double t = len > 0 ? ((x - ax) * dx + (y - ay) * dy) / len : 0;
      t = t < 0 ? 0 : t > 1 ? 1 : t;
      best = std::min(best, std::hypot(ax + t * dx - x, ay + t * dy - y));
    }
  }
  return best;
}

inline bool Expected(i32 op, bool a, bool b) {
  switch (op) {
    case kmGPC_DIFF:
      return a && !b;
    case kmGPC_INT:
      return a && b;
    case kmGPC_XOR:
      return a != b;
    // Union, and any other code as well, so callers should pass just the four operations.
    default:
      return a || b;
  }
}

// A star-shaped ring around (cx, cy): n vertices at increasing angles, at
// radius r (convex) or between 0.3 r and r.
inline Ring Star(std::mt19937& rng, float cx, float cy, float r, int n, bool convex) {
  std::uniform_real_distribution<float> u(0.f, 1.f);
  Ring ring;
  for (int i = 0; i < n; ++i) {
    // Each vertex has its own slot of 1/n turn and moves within the first 0.8 of it, so angles
    // keep rising. With 12 vertices a slot is 30 degrees and neighbours stay at least 6 apart.
    const float angle = (i + 0.8f * u(rng)) * 6.2831853f / n;
    // A convex ring draws one random number per vertex and the other kind two, so the choice also
    // affects what later calls get from the same generator.
    const float radius = convex ? r : r * (0.3f + 0.7f * u(rng));
    ring.push_back({cx + radius * std::cos(angle), cy + radius * std::sin(angle)});
  }
  return ring;
}

}  // namespace kmtest
