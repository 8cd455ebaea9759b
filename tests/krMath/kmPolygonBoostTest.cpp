// Cross-check of the clipper against Boost.Geometry on seeded random
// polygon pairs: areas of the four operations and containment away from edges.
#include <gtest/gtest.h>

#define BOOST_ALLOW_DEPRECATED_HEADERS
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#include <boost/geometry.hpp>
#include <boost/geometry/geometries/multi_polygon.hpp>
#include <boost/geometry/geometries/point_xy.hpp>
#include <boost/geometry/geometries/polygon.hpp>
#pragma GCC diagnostic pop

#include "Math/kmPolygonLibGpc.h"
#include "kmPolygonTestSupport.h"

using namespace kmtest;
namespace bg = boost::geometry;

namespace {

typedef bg::model::d2::point_xy<double> BPoint;
// By default Boost expects closed rings with the outer one clockwise, which the test shapes need
// not follow.
typedef bg::model::polygon<BPoint> BPolygon;
typedef bg::model::multi_polygon<BPolygon> BMulti;

// Outer ring first, then holes.
typedef std::vector<Ring> Shape;

// Needs at least the outer ring: with an empty shape, size() - 1 would wrap to a huge count.
BPolygon ToBoost(const Shape& shape) {
  BPolygon p;
  for (const kmPnt2<float>& v : shape[0]) bg::append(p.outer(), BPoint(v.x, v.y));
  p.inners().resize(shape.size() - 1);
  for (size_t h = 1; h < shape.size(); ++h) {
    for (const kmPnt2<float>& v : shape[h]) bg::append(p.inners()[h - 1], BPoint(v.x, v.y));
  }
  // Closes the rings and turns them the way Boost expects; the validity check and the areas depend
  // on it.
  bg::correct(p);
  return p;
}

void ToGpc(const Shape& shape, Gpc* g) {
  for (size_t h = 0; h < shape.size(); ++h) g->Add(shape[h], h > 0);
}

// Convex, concave, or concave with two holes; coordinates in the range of a map.
Shape RandomShape(std::mt19937& rng, int kind, float cx, float cy) {
  std::uniform_int_distribution<int> count(0, 29);
  // Gives a radius from 40 to 239.
  const float r = 40.f + float(rng() % 200);
  Shape s;
  s.push_back(Star(rng, cx, cy, r, (kind == 2 ? 12 : 3) + count(rng), kind == 0));
  if (kind == 2) {
    // The hole centres are 0.24 r apart while their radii add up to 0.18 r, so the holes stay
    // clear of each other.
    s.push_back(Star(rng, cx - 0.12f * r, cy, 0.1f * r, 3 + rng() % 6, true));
    s.push_back(Star(rng, cx + 0.12f * r, cy, 0.08f * r, 3 + rng() % 6, true));
  }
  return s;
}

}  // namespace

TEST(kmPolygonBoost, AreasAndContainmentAgree) {
  // The fixed seed repeats the same pairs on each run, so the pair number in a failure message is
  // enough to find the case again.
  std::mt19937 rng(1141);
  std::uniform_real_distribution<float> centre(100.f, 2000.f);
  std::uniform_real_distribution<float> offset(-200.f, 200.f);
  for (int pair = 0; pair < 300; ++pair) {
    const float cx = centre(rng), cy = centre(rng);
    // The two indices step through the nine combinations of shape kinds, repeating every nine
    // pairs.
    const Shape a = RandomShape(rng, pair % 3, cx, cy);
    const Shape b = RandomShape(rng, (pair / 3) % 3, cx + offset(rng), cy + offset(rng));
    const BPolygon ba = ToBoost(a), bb = ToBoost(b);
    // Boost's answer is only worth comparing with if its input is valid, so a bad shape stops the
    // test here.
    ASSERT_TRUE(bg::is_valid(ba)) << "pair " << pair;
    ASSERT_TRUE(bg::is_valid(bb)) << "pair " << pair;
    Gpc ga, gb;
    ToGpc(a, &ga);
    ToGpc(b, &gb);

    for (i32 op = 0; op < 4; ++op) {
      BMulti expected;
      switch (op) {
        case kmGPC_DIFF:
          bg::difference(ba, bb, expected);
          break;
        case kmGPC_INT:
          bg::intersection(ba, bb, expected);
          break;
        case kmGPC_XOR:
          bg::sym_difference(ba, bb, expected);
          break;
        default:
          bg::union_(ba, bb, expected);
          break;
      }
      const double want = bg::area(expected);
      kmGpcPolygon r;
      kmGpcPolygonClip(op, &ga.p, &gb.p, &r);
      Strips s;
      kmGpcTristripClip(op, &ga.p, &gb.p, &s.t);
      // Relative to the area, so 20000 allows a difference of 2. The lower bound of 1 keeps some
      // tolerance when the result is empty and the area is 0.
      const double tolerance = 1e-4 * std::max(want, 1.0);
      EXPECT_NEAR(Area(r), want, tolerance) << "pair " << pair << " op " << op;
      EXPECT_NEAR(Area(s.t), want, tolerance) << "strips, pair " << pair << " op " << op;

      // Containment at sample points not within reach of any edge.
      std::mt19937 samples(pair * 4 + op);
      // The sample points have their own generator, so drawing them does not shift the sequence
      // that builds the polygons.
      std::uniform_real_distribution<float> around(-450.f, 450.f);
      for (int k = 0; k < 40; ++k) {
        const double x = cx + around(samples), y = cy + around(samples);
        // Edges of the result run along edges of the inputs, so this also skips points where
        // rounding alone could decide between inside and outside.
        if (EdgeDistance(ga.p, x, y) < 0.01 || EdgeDistance(gb.p, x, y) < 0.01) continue;
        EXPECT_EQ(Inside(r, x, y), bg::within(BPoint(x, y), expected))
            << "pair " << pair << " op " << op << " at " << x << "," << y;
      }
      // The clipper fills a new result for each operation, and it is released here before the next
      // one.
      kmGpcFreePolygon(&r);
    }
  }
}
