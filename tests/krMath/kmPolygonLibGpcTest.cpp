/*
 * Runs polygon and tristrip clipping on hand-made, random and malformed input, and checks the
 * output against known areas or, at many sample points, against the even-odd rule applied to the
 * inputs. Inputs live in Gpc holders, outputs in Result or Strips. All three free their arrays
 * when a test body ends, before TearDown compares the block count with the one SetUp took. So a
 * block that the clipper does not hand over or release fails the test, whatever else the test
 * checks. The last tests repeat calls under a rising storage limit to make them run short at
 * different points.
 */
#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <iterator>
#include <limits>

#include "Math/kmPolygonLibGpc.h"
#include "kmPolygonTestSupport.h"

using namespace kmtest;

namespace {

// Every test checks that the clipper leaves no block behind.
class kmGpcTest : public ::testing::Test {
 protected:
  // The count is compared with this starting value and not with zero, so blocks that were already
  // allocated before the test do not matter.
  void SetUp() override { m_blocks = DefaultBlocks(); }
  // Runs after the test body has returned, when its local holders have already freed their
  // polygons and strips.
  void TearDown() override { EXPECT_EQ(DefaultBlocks(), m_blocks) << "blocks of category 0 left behind"; }

 private:
  u32 m_blocks = 0;
};

// Owner of an output polygon. Copying is deleted because two destructors would otherwise free the
// same arrays.
struct Result {
  kmGpcPolygon p;
  Result() = default;
  Result(const Result&) = delete;
  Result& operator=(const Result&) = delete;
  ~Result() { kmGpcFreePolygon(&p); }
};

// Compares exactly, without a tolerance, so it suits vertices that the clipper passes through from
// its input and not computed crossings.
bool HasVertex(const kmGpcVertexList& l, float x, float y) {
  for (i32 i = 0; i < l.m_nVertices; ++i) {
    if (l.m_pVertices[i].x == x && l.m_pVertices[i].y == y) return true;
  }
  return false;
}

}  // namespace

// Covers each operation with one side empty, and union and exclusive-or with both empty. The
// square has area 4, so a result is either that one contour or nothing, and nothing must mean null
// arrays as well as a zero count.
TEST_F(kmGpcTest, EmptyInputsGiveTrivialResults) {
  Gpc square{Rect(0, 0, 2, 2)};
  Gpc empty;
  struct Case {
    i32 op;
    bool subjectEmpty, clipEmpty;
    double area;
  } cases[] = {
      {kmGPC_DIFF, false, true, 4},  {kmGPC_INT, false, true, 0},   {kmGPC_XOR, false, true, 4},
      {kmGPC_UNION, false, true, 4}, {kmGPC_DIFF, true, false, 0},  {kmGPC_INT, true, false, 0},
      {kmGPC_XOR, true, false, 4},   {kmGPC_UNION, true, false, 4}, {kmGPC_UNION, true, true, 0},
      {kmGPC_XOR, true, true, 0},
  };
  for (const Case& c : cases) {
    Result r;
    // When both flags are set, subject and clip are the same empty record, so this also covers
    // passing one polygon twice.
    kmGpcPolygonClip(c.op, c.subjectEmpty ? &empty.p : &square.p, c.clipEmpty ? &empty.p : &square.p, &r.p);
    EXPECT_DOUBLE_EQ(Area(r.p), c.area) << "op " << c.op;
    EXPECT_EQ(r.p.m_nContours, c.area > 0 ? 1 : 0) << "op " << c.op;
    if (c.area == 0) {
      EXPECT_EQ(r.p.m_pHoles, nullptr);
      EXPECT_EQ(r.p.m_pContours, nullptr);
    }
  }
}

// The outline is a 4 by 3 rectangle with a triangular notch of base 4 and height 2 cut from its
// top, so its area is 12 - 4 = 8.
TEST_F(kmGpcTest, DifferenceWithEmptyClipKeepsTheOutline) {
  Gpc subject{{{0, 0}, {4, 0}, {4, 3}, {2, 1}, {0, 3}}};
  Gpc empty;
  Result r;
  kmGpcPolygonClip(kmGPC_DIFF, &subject.p, &empty.p, &r.p);
  ASSERT_EQ(r.p.m_nContours, 1);
  EXPECT_EQ(r.p.m_pHoles[0], 0);
  ASSERT_EQ(r.p.m_pContours[0].m_nVertices, 5);
  // The start vertex and direction of the result are left open. With exactly five vertices in the
  // contour and five distinct points found, none can be missing or added.
  for (const kmPnt2<float>& v : Ring{{0, 0}, {4, 0}, {4, 3}, {2, 1}, {0, 3}}) {
    EXPECT_TRUE(HasVertex(r.p.m_pContours[0], v.x, v.y)) << v.x << "," << v.y;
  }
  EXPECT_DOUBLE_EQ(Area(r.p), 8.0);
}

TEST_F(kmGpcTest, OperationsOnOverlappingSquares) {
  Gpc a{Rect(0, 0, 2, 2)};
  Gpc b{Rect(1, 1, 3, 3)};
  // Indexed by operation code: difference 4 - 1 = 3, intersection 1, exclusive-or 3 + 3 = 6, union
  // 4 + 4 - 1 = 7.
  const double expected[4] = {3, 1, 6, 7};
  for (i32 op = 0; op < 4; ++op) {
    Result r;
    kmGpcPolygonClip(op, &a.p, &b.p, &r.p);
    EXPECT_NEAR(Area(r.p), expected[op], 1e-6) << "op " << op;
    // The exclusive-or leaves two L shapes that touch at (2, 1) and (1, 2). They have to come out
    // as separate contours.
    EXPECT_EQ(r.p.m_nContours, op == kmGPC_XOR ? 2 : 1) << "op " << op;
  }
}

TEST_F(kmGpcTest, SharedEdgesBundle) {
  // Squares sharing an edge unite into one contour ...
  Gpc a{Rect(0, 0, 1, 1)};
  Gpc b{Rect(1, 0, 2, 1)};
  Result u;
  kmGpcPolygonClip(kmGPC_UNION, &a.p, &b.p, &u.p);
  ASSERT_EQ(u.p.m_nContours, 1);
  EXPECT_DOUBLE_EQ(Area(u.p), 2.0);
  // ... and their intersection is a loop of no area, which is dropped.
  Result i;
  kmGpcPolygonClip(kmGPC_INT, &a.p, &b.p, &i.p);
  EXPECT_EQ(i.p.m_nContours, 0);

  // Edges within the float epsilon of each other bundle; two epsilons apart they do not.
  const float oneUp = std::nextafter(1.f, 2.f);  // 1 + 1.1920929e-7
  // Floats between 1 and 2 are evenly spaced, so this is 1 + 2.3841858e-7, twice the gap of oneUp.
  const float twoUp = std::nextafter(oneUp, 2.f);
  Gpc near{Rect(oneUp, 0, 2, 1)};
  Gpc far{Rect(twoUp, 0, 2, 1)};
  Result bundled, apart;
  kmGpcPolygonClip(kmGPC_UNION, &a.p, &near.p, &bundled.p);
  kmGpcPolygonClip(kmGPC_UNION, &a.p, &far.p, &apart.p);
  // A bundled edge disappears from the union and leaves one contour; an edge that is not bundled
  // keeps the two rectangles apart.
  EXPECT_EQ(bundled.p.m_nContours, 1);
  EXPECT_EQ(apart.p.m_nContours, 2);
}

// The inner square touches no edge of the outer one, so the difference cannot be a single outline.
// It needs an outer contour of 100 and a contour of 9 flagged as a hole, which gives 100 - 9 = 91.
TEST_F(kmGpcTest, DifferenceMakesAHole) {
  Gpc outer{Rect(0, 0, 10, 10)};
  Gpc inner{Rect(3, 3, 6, 6)};
  Result r;
  kmGpcPolygonClip(kmGPC_DIFF, &outer.p, &inner.p, &r.p);
  ASSERT_EQ(r.p.m_nContours, 2);
  int holes = 0;
  for (i32 c = 0; c < r.p.m_nContours; ++c) {
    // The flags are added as numbers, so the check for 1 below also relies on a hole being flagged
    // with exactly 1.
    holes += r.p.m_pHoles[c];
    const double a = std::fabs(SignedArea(r.p.m_pContours[c]));
    EXPECT_DOUBLE_EQ(a, r.p.m_pHoles[c] ? 9.0 : 100.0);
  }
  EXPECT_EQ(holes, 1);
  EXPECT_DOUBLE_EQ(Area(r.p), 91.0);
}

TEST_F(kmGpcTest, HolesAndSelfIntersectionsFollowTheEvenOddRule) {
  // A subject given with its hole, and a bow tie.
  Gpc ring{Rect(0, 0, 10, 10), Rect(2, 2, 8, 8)};
  Gpc bowTie{{{0, 0}, {4, 4}, {4, 0}, {0, 4}}};
  Result r;
  kmGpcPolygonClip(kmGPC_INT, &ring.p, &bowTie.p, &r.p);
  const int n = 400;
  for (int iy = 0; iy < n; ++iy) {
    for (int ix = 0; ix < n; ++ix) {
      // Samples sit at the centres of cells 0.025 wide that cover the whole outer square.
      const double x = (ix + 0.5) * 10.0 / n, y = (iy + 0.5) * 10.0 / n;
      const bool want = Inside(ring.p, x, y) && Inside(bowTie.p, x, y);
      // Crossings are rounded when stored, so a sample close to an input edge may fall on either
      // side in the result. Some samples lie right on an edge: where ix equals iy the point is on
      // the bow tie's diagonal.
      if (EdgeDistance(ring.p, x, y) > 1e-3 && EdgeDistance(bowTie.p, x, y) > 1e-3) {
        ASSERT_EQ(Inside(r.p, x, y), want) << x << "," << y;
      }
    }
  }
  // The bow tie's two triangles (4 each) less the corner of one in the hole.
  EXPECT_NEAR(Area(r.p), 8.0 - 2.0, 1e-5);

  // With an empty clip polygon the union has to resolve the bow tie's own crossing at (2, 2) and
  // keep both triangles, 4 + 4.
  Gpc empty;
  Result tie;
  kmGpcPolygonClip(kmGPC_UNION, &bowTie.p, &empty.p, &tie.p);
  EXPECT_NEAR(Area(tie.p), 8.0, 1e-6);
}

// One vertex, two vertices, three on a horizontal line and four at the same place: none encloses
// any area. Each is united with itself, which must give no contour, and then subtracted from a
// square, which must keep its full 16.
TEST_F(kmGpcTest, ShortContoursProduceNothing) {
  Gpc point{{{1, 1}}};
  Gpc segment{{{0, 0}, {3, 3}}};
  Gpc flat{{{0, 0}, {1, 0}, {2, 0}}};
  Gpc repeated{{{0, 0}, {0, 0}, {0, 0}, {0, 0}}};
  Gpc square{Rect(0, 0, 4, 4)};
  for (Gpc* g : {&point, &segment, &flat, &repeated}) {
    Result r;
    kmGpcPolygonClip(kmGPC_UNION, &g->p, &g->p, &r.p);
    EXPECT_EQ(r.p.m_nContours, 0);
    Result d;
    kmGpcPolygonClip(kmGPC_DIFF, &square.p, &g->p, &d.p);
    EXPECT_DOUBLE_EQ(Area(d.p), 16.0);
  }
}

TEST_F(kmGpcTest, RepeatedVerticesAreHarmless) {
  // The 2 by 2 square with doubled corners and a last vertex that repeats the first. Its overlap
  // with b is x 1 to 2, y 0 to 1, so the expected areas are the same as for two plain squares that
  // overlap by 1.
  Gpc a{{{0, 0}, {0, 0}, {2, 0}, {2, 0}, {2, 2}, {0, 2}, {0, 2}, {0, 0}}};
  Gpc b{Rect(1, -1, 3, 1)};
  const double expected[4] = {3, 1, 6, 7};
  for (i32 op = 0; op < 4; ++op) {
    Result r;
    kmGpcPolygonClip(op, &a.p, &b.p, &r.p);
    EXPECT_NEAR(Area(r.p), expected[op], 1e-6) << "op " << op;
  }
}

TEST_F(kmGpcTest, ResultMayBeAnInput) {
  // The result replaces the subject; its old arrays are freed (the fixture
  // checks that no block is left).
  Gpc a{Rect(0, 0, 2, 2)};
  // Two 2 by 2 squares that overlap by half: the union is 3 wide and 2 high, hence 6.
  Gpc b{Rect(1, 0, 3, 2)};
  kmGpcPolygonClip(kmGPC_UNION, &a.p, &b.p, &a.p);
  ASSERT_EQ(a.p.m_nContours, 1);
  EXPECT_DOUBLE_EQ(Area(a.p), 6.0);
  EXPECT_EQ(b.p.m_nContours, 1);

  // Here the result replaces the clip polygon. The subject is the 3 by 2 union from above, and
  // taking x 1 to 3 away leaves a strip 1 wide and 2 high.
  kmGpcPolygonClip(kmGPC_DIFF, &a.p, &b.p, &b.p);
  EXPECT_DOUBLE_EQ(Area(b.p), 2.0);

  // Also when the result is trivially empty.
  Gpc empty;
  kmGpcPolygonClip(kmGPC_INT, &a.p, &empty.p, &a.p);
  EXPECT_EQ(a.p.m_nContours, 0);
  EXPECT_EQ(a.p.m_pContours, nullptr);
}

TEST_F(kmGpcTest, InputsAreLeftAsTheyWere) {
  Gpc a{Rect(0, 0, 2, 2), Rect(10, 10, 11, 11)};
  // The second contour of each polygon lies far from the other polygon and adds nothing to the
  // intersection. It must still have its four vertices afterwards, even if the clipper leaves it
  // out of the work.
  Gpc b{Rect(1, 1, 3, 3), Rect(-20, -20, -19, -19)};
  // Kept to show that the contour array is still the same one after the call, not a rebuilt copy.
  const kmGpcVertexList* contours = a.p.m_pContours;
  Result r;
  kmGpcPolygonClip(kmGPC_INT, &a.p, &b.p, &r.p);
  EXPECT_NEAR(Area(r.p), 1.0, 1e-6);
  EXPECT_EQ(a.p.m_pContours, contours);
  for (const Gpc* g : {&a, &b}) {
    ASSERT_EQ(g->p.m_nContours, 2);
    EXPECT_EQ(g->p.m_pContours[0].m_nVertices, 4);
    EXPECT_EQ(g->p.m_pContours[1].m_nVertices, 4);
  }
}

TEST_F(kmGpcTest, AddContourAppendsCopies) {
  Gpc g;
  Ring r = Rect(0, 0, 1, 1);
  g.Add(r, 0);
  g.Add(Rect(0.25f, 0.25f, 0.5f, 0.5f), 1);
  r[0].x = 99;  // the polygon holds its own copy
  ASSERT_EQ(g.p.m_nContours, 2);
  EXPECT_EQ(g.p.m_pHoles[0], 0);
  EXPECT_EQ(g.p.m_pHoles[1], 1);
  EXPECT_EQ(g.p.m_pContours[0].m_pVertices[0].x, 0.f);
  EXPECT_EQ(g.p.m_pContours[1].m_nVertices, 4);

  // The destructor of g frees the same record again at the end of the test, so this call has to
  // leave it empty with null pointers.
  kmGpcFreePolygon(&g.p);
  EXPECT_EQ(g.p.m_nContours, 0);
  EXPECT_EQ(g.p.m_pHoles, nullptr);
  EXPECT_EQ(g.p.m_pContours, nullptr);
}

TEST_F(kmGpcTest, ConvexQuadIsOneStrip) {
  // Strips are cut at every vertex height: quads whose vertices pair up in
  // height are one strip of 4; a quad with four heights takes 6.
  struct Case {
    Ring quad;
    i32 vertices;
  } cases[] = {
      {Rect(0, 0, 3, 2), 4},
      {{{0, 0}, {5, 0}, {4, 2}, {1, 2}}, 4},
      {{{0, -1}, {1, 0}, {0, 1}, {-1, 0}}, 4},
      {{{0, 0}, {4, 1}, {5, 4}, {1, 3}}, 6},
  };
  for (const Case& c : cases) {
    Gpc quad{c.quad};
    Strips s;
    kmGpcPolygonToTristrip(&quad.p, &s.t);
    ASSERT_EQ(s.t.m_nStrips, 1);
    // The last quad has its vertices at heights 0, 1, 3 and 4. The strip takes one vertex at the
    // lowest, two at each middle height and one at the top: 1 + 2 + 2 + 1 = 6.
    EXPECT_EQ(s.t.m_pStrips[0].m_nVertices, c.vertices);
    EXPECT_NEAR(Area(s.t), std::fabs(SignedArea(quad.p.m_pContours[0])), 1e-6);
    // Freed by hand to check that the record is reset; the destructor then meets an empty one.
    kmGpcFreeTristrip(&s.t);
    EXPECT_EQ(s.t.m_nStrips, 0);
    EXPECT_EQ(s.t.m_pStrips, nullptr);
  }
}

TEST_F(kmGpcTest, StripsCoverTheClippedRegionOnce) {
  Gpc ring{Rect(0, 0, 10, 10), Rect(3, 3, 7, 7)};
  Gpc star{{{5, -1}, {6, 4}, {11, 5}, {6, 6}, {5, 11}, {4, 6}, {-1, 5}, {4, 4}}};
  for (i32 op = 0; op < 4; ++op) {
    Strips s;
    kmGpcTristripClip(op, &ring.p, &star.p, &s.t);
    Result r;
    kmGpcPolygonClip(op, &ring.p, &star.p, &r.p);
    EXPECT_NEAR(Area(s.t), Area(r.p), 1e-4) << "op " << op;
    for (int iy = 0; iy < 60; ++iy) {
      for (int ix = 0; ix < 60; ++ix) {
        // The samples span -1 to 11, the extent of the star, in steps of 0.2. The offsets 0.37 and
        // 0.61 keep them off the integer coordinates where the vertices lie.
        const double x = -1 + (ix + 0.37) * 12.0 / 60, y = -1 + (iy + 0.61) * 12.0 / 60;
        const int want = Expected(op, Inside(ring.p, x, y), Inside(star.p, x, y)) ? 1 : 0;
        // Comparing a count with exactly 1 catches triangles that overlap as well as gaps. The
        // area sum alone could miss a gap that an overlap of equal size makes up for.
        ASSERT_EQ(Coverage(s.t, x, y), want) << "op " << op << " at " << x << "," << y;
      }
    }
  }
}

// Random polygons on a small integer grid: collinear and shared edges,
// coincident vertices, self-intersections and edges crossing at one point.
TEST_F(kmGpcTest, DegenerateGridPolygonsAgreeWithTheEvenOddRule) {
  // The fixed seed repeats the same random sequence on every run, so the iteration number in a
  // failure message is enough to find the case again.
  std::mt19937 rng(2024);
  for (int iteration = 0; iteration < 150; ++iteration) {
    // The small grid has just 25 points for contours of 3 to 10 vertices, which makes shared
    // points and edges frequent; the larger one gives more varied slopes.
    const int grid = iteration % 2 ? 10 : 4;
    Gpc polys[2];
    for (Gpc& g : polys) {
      const int contours = 1 + rng() % 3;
      for (int c = 0; c < contours; ++c) {
        Ring r(3 + rng() % 8);
        for (kmPnt2<float>& v : r) v = kmPnt2<float>(float(rng() % (grid + 1)), float(rng() % (grid + 1)));
        g.Add(r);
      }
    }
    for (i32 op = 0; op < 4; ++op) {
      Result r;
      kmGpcPolygonClip(op, &polys[0].p, &polys[1].p, &r.p);
      Strips s;
      kmGpcTristripClip(op, &polys[0].p, &polys[1].p, &s.t);
      const int n = 50;
      for (int iy = 0; iy < n; ++iy) {
        for (int ix = 0; ix < n; ++ix) {
          // No sample is skipped for being near an edge here, so the test relies on these uneven
          // offsets to keep samples off the lines between grid points.
          const double x = (ix + 0.3183) * grid / n, y = (iy + 0.5772) * grid / n;
          const bool want = Expected(op, Inside(polys[0].p, x, y), Inside(polys[1].p, x, y));
          ASSERT_EQ(Inside(r.p, x, y), want) << "iteration " << iteration << " op " << op << " at " << x << "," << y;
          ASSERT_EQ(Coverage(s.t, x, y), want ? 1 : 0)
              << "iteration " << iteration << " op " << op << " at " << x << "," << y;
        }
      }
    }
  }
}

// Below the lower polygon's first minimum pair meets the other polygon only
// one polygon has edges; its bounds may run apart, cross or run together
// there, and the result must not depend on which.
TEST_F(kmGpcTest, LowerPolygonAloneBelowTheOtherAgreesWithTheEvenOddRule) {
  // The rectangle above starts at y 7, so each shape has a stretch below it where it is alone. In
  // the second shape the edges (1, 3)-(8, 8) and (2, 8)-(9, 3) meet at x 5, y 3 + 4 * 5 / 7 =
  // 5.86, still inside that stretch.
  const Ring lower[] = {
      {{5, 0}, {9, 5}, {5, 10}, {1, 5}},                               // bounds apart
      {{5, 0}, {1, 3}, {8, 8}, {2, 8}, {9, 3}},                        // bounds crossing at y 5.86
      {{5, 0}, {5, 2}, {9, 8}, {1, 8}, {5, 2}},                        // bounds together up to y 2
      {{5, 0}, {9, 5}, {6, 9.5f}, {4, 9.5f}, {1, 5}, {5, 0}, {3, 1}},  // a spur at the minimum
  };
  Gpc upper{Rect(0, 7, 10, 9)};
  for (size_t c = 0; c < std::size(lower); ++c) {
    Gpc low{lower[c]};
    for (i32 op : {kmGPC_INT, kmGPC_DIFF}) {
      for (int order = 0; order < 2; ++order) {
        // Swapping the roles changes what is expected below y 7: the difference holds the lower
        // shape when it is the subject and nothing when it is the clip polygon. The intersection
        // is empty there in both orders.
        Gpc& subject = order ? upper : low;
        Gpc& clip = order ? low : upper;
        Result r;
        kmGpcPolygonClip(op, &subject.p, &clip.p, &r.p);
        Strips strips;
        kmGpcTristripClip(op, &subject.p, &clip.p, &strips.t);
        const int n = 60;
        for (int iy = 0; iy < n; ++iy) {
          for (int ix = 0; ix < n; ++ix) {
            const double x = (ix + 0.3183) * 10.0 / n, y = (iy + 0.5772) * 10.0 / n;
            if (EdgeDistance(low.p, x, y) < 1e-3 || EdgeDistance(upper.p, x, y) < 1e-3) continue;
            const bool want = Expected(op, Inside(subject.p, x, y), Inside(clip.p, x, y));
            ASSERT_EQ(Inside(r.p, x, y), want)
                << "case " << c << " op " << op << " order " << order << " at " << x << "," << y;
            ASSERT_EQ(Coverage(strips.t, x, y), want ? 1 : 0)
                << "case " << c << " op " << op << " order " << order << " at " << x << "," << y;
          }
        }
      }
    }
  }
}

TEST_F(kmGpcTest, HostileInputIsSkipped) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const float inf = std::numeric_limits<float>::infinity();
  Gpc square{Rect(0, 0, 2, 2)};

  // Contours with non-finite coordinates take no part.
  Gpc bad{{{0, 0}, {nan, 1}, {1, 1}}, {{0, 0}, {inf, 0}, {1, 1}}, {{-inf, -inf}, {0, 1}, {1, 0}}};
  for (i32 op = 0; op < 4; ++op) {
    Result r;
    kmGpcPolygonClip(op, &square.p, &bad.p, &r.p);
    // With all its contours left out, the clip polygon acts as an empty one: the intersection is
    // nothing and the other operations keep the square's area of 4.
    EXPECT_DOUBLE_EQ(Area(r.p), op == kmGPC_INT ? 0.0 : 4.0) << "op " << op;
    Strips s;
    kmGpcTristripClip(op, &square.p, &bad.p, &s.t);
    EXPECT_NEAR(Area(s.t), op == kmGPC_INT ? 0.0 : 4.0, 1e-6) << "op " << op;
  }

  // Counts that do not match their arrays.
  kmPnt2<float> tri[3] = {{0, 0}, {1, 0}, {0, 1}};
  // A negative count, a count without an array, and one sound triangle among them. The triangle
  // lies inside the square, so the union stays at 4 whether or not it takes part.
  kmGpcVertexList lists[3];
  lists[0].m_nVertices = -3;
  lists[0].m_pVertices = tri;
  lists[1].m_nVertices = 3;
  lists[1].m_pVertices = nullptr;
  lists[2].m_nVertices = 3;
  lists[2].m_pVertices = tri;
  // A plain record and not a Gpc, because its contours are arrays on the stack, which must never
  // reach kmGpcFreePolygon.
  kmGpcPolygon odd;
  odd.m_nContours = 3;
  odd.m_pContours = lists;
  {
    Result r;
    kmGpcPolygonClip(kmGPC_UNION, &odd, &square.p, &r.p);
    EXPECT_DOUBLE_EQ(Area(r.p), 4.0);
    // The odd count has to be skipped, not corrected in the caller's data.
    EXPECT_EQ(lists[0].m_nVertices, -3);
  }
  kmGpcPolygon negative;
  negative.m_nContours = -1;
  negative.m_pContours = lists;
  kmGpcPolygon missing;
  // Claims two contours without being given a contour array.
  missing.m_nContours = 2;
  for (kmGpcPolygon* p : {&negative, &missing}) {
    Result r;
    kmGpcPolygonClip(kmGPC_UNION, p, &square.p, &r.p);
    EXPECT_DOUBLE_EQ(Area(r.p), 4.0);
    // As a subject, such a polygon counts as empty, so there is nothing to subtract from.
    Result d;
    kmGpcPolygonClip(kmGPC_DIFF, p, &square.p, &d.p);
    EXPECT_EQ(d.p.m_nContours, 0);
  }

  // Unknown operations and null records.
  Result r;
  kmGpcPolygonClip(7, &square.p, &square.p, &r.p);
  EXPECT_EQ(r.p.m_nContours, 0);
  kmGpcPolygonClip(-1, &square.p, nullptr, &r.p);
  EXPECT_EQ(r.p.m_nContours, 0);
  // A null subject is treated like an empty polygon, so the union is the square itself.
  kmGpcPolygonClip(kmGPC_UNION, nullptr, &square.p, &r.p);
  EXPECT_DOUBLE_EQ(Area(r.p), 4.0);
  // With no place for a result the call just has to return; the fixture still checks that it
  // leaves no block.
  kmGpcPolygonClip(kmGPC_UNION, &square.p, &square.p, nullptr);
  Strips s;
  kmGpcTristripClip(9, &square.p, &square.p, &s.t);
  EXPECT_EQ(s.t.m_nStrips, 0);

  // A bad contour is copied as an empty one.
  Gpc g;
  kmGpcAddContour(&g.p, &lists[0], 0);
  kmGpcAddContour(&g.p, &lists[1], 0);
  // The contour count grows even for bad input, so contour indices keep matching the order of the
  // calls.
  ASSERT_EQ(g.p.m_nContours, 2);
  EXPECT_EQ(g.p.m_pContours[0].m_nVertices, 0);
  EXPECT_EQ(g.p.m_pContours[1].m_pVertices, nullptr);
}

TEST_F(kmGpcTest, HugeCoordinatesDoNotBreakTheSweep) {
  // Close to the largest float, about 3.4e38. The distance from -big to big is 6e38, which a float
  // cannot hold, so differences taken in float would become infinite.
  const float big = 3.0e38f;
  Gpc a{{{-big, -big}, {big, -big}, {big, big}, {-big, big}}};
  Gpc b{{{-big, big}, {0, -big}, {big, big * 0.5f}, {1e-30f, 1e-30f}}};
  for (i32 op = 0; op < 4; ++op) {
    Result r;
    kmGpcPolygonClip(op, &a.p, &b.p, &r.p);
    Strips s;
    kmGpcTristripClip(op, &a.p, &b.p, &s.t);
    // No exact area is expected at this scale. The point is that the calls end and leave a record
    // that can be read and freed.
    EXPECT_GE(r.p.m_nContours, 0);
  }
}

namespace {

// Compares the order of vertices and their exact values. Both arrays must hold at least n lists,
// so callers check that the list counts agree first.
bool SameLists(const kmGpcVertexList* a, const kmGpcVertexList* b, i32 n) {
  for (i32 c = 0; c < n; ++c) {
    if (a[c].m_nVertices != b[c].m_nVertices) return false;
    for (i32 i = 0; i < a[c].m_nVertices; ++i) {
      if (a[c].m_pVertices[i].x != b[c].m_pVertices[i].x || a[c].m_pVertices[i].y != b[c].m_pVertices[i].y) {
        return false;
      }
    }
  }
  return true;
}

// Clips under every storage limit from `step` bytes up, in steps of `step`,
// until a call succeeds: each call that runs short answers an empty result,
// and the first that does not gives exactly the unlimited result.
void ClipUnderGrowingLimits(i32 op, Gpc& a, Gpc& b, size_t step) {
  Result full;
  kmGpcPolygonClip(op, &a.p, &b.p, &full.p);
  Strips fullStrips;
  kmGpcTristripClip(op, &a.p, &b.p, &fullStrips.t);
  // An empty result is how the loops below recognise a call that ran short, so the inputs must
  // give a non-empty result for the operation when there is no limit.
  ASSERT_GT(full.p.m_nContours, 0) << "op " << op;
  ASSERT_GT(fullStrips.t.m_nStrips, 0) << "op " << op;

  int failed = 0;
  for (size_t limit = step;; limit += step) {
    // Stops the loop at 64 MiB if no limit is ever enough. A failed ASSERT leaves this function
    // only, so the caller goes on with its next operation.
    ASSERT_LT(limit, size_t(64) << 20) << "op " << op << ": never succeeds";
    Result r;
    kmGpcPolygonClip(op, &a.p, &b.p, &r.p, limit);
    if (r.p.m_nContours == 0) {
      EXPECT_EQ(r.p.m_pHoles, nullptr);
      EXPECT_EQ(r.p.m_pContours, nullptr);
      ++failed;
      continue;
    }
    ASSERT_EQ(r.p.m_nContours, full.p.m_nContours) << "op " << op << " limit " << limit;
    for (i32 c = 0; c < r.p.m_nContours; ++c) EXPECT_EQ(r.p.m_pHoles[c], full.p.m_pHoles[c]);
    EXPECT_TRUE(SameLists(r.p.m_pContours, full.p.m_pContours, r.p.m_nContours)) << "op " << op;
    break;
  }
  // At least two limits must have been too small, otherwise the step was too coarse to test
  // running short at all.
  EXPECT_GT(failed, 1) << "op " << op;

  // Strips are built by a separate call with its own storage needs, so the search starts again
  // from the smallest limit.
  failed = 0;
  for (size_t limit = step;; limit += step) {
    ASSERT_LT(limit, size_t(64) << 20) << "strips, op " << op << ": never succeeds";
    Strips s;
    kmGpcTristripClip(op, &a.p, &b.p, &s.t, limit);
    if (s.t.m_nStrips == 0) {
      EXPECT_EQ(s.t.m_pStrips, nullptr);
      ++failed;
      continue;
    }
    ASSERT_EQ(s.t.m_nStrips, fullStrips.t.m_nStrips) << "strips, op " << op << " limit " << limit;
    EXPECT_TRUE(SameLists(s.t.m_pStrips, fullStrips.t.m_pStrips, s.t.m_nStrips)) << "strips, op " << op;
    break;
  }
  EXPECT_GT(failed, 1) << "strips, op " << op;
}

}  // namespace

TEST_F(kmGpcTest, StorageRunningShortGivesAnEmptyResult) {
  // Small stars, in small steps: the requests of the call fail in turn.
  std::mt19937 rng(1143);
  Gpc a, b;
  a.Add(Star(rng, 100, 100, 80, 12, false));
  b.Add(Star(rng, 120, 110, 80, 12, false));
  for (i32 op = 0; op < 4; ++op) ClipUnderGrowingLimits(op, a, b, 64);

  // Large stars whose records take several blocks: storage runs out in the
  // middle of the sweep, among the crossings and output vertices.
  Gpc c, d;
  c.Add(Star(rng, 1000, 1000, 300, 300, false));
  d.Add(Star(rng, 1100, 1050, 300, 300, false));
  // The step is larger because these clips need far more storage, and every step repeats a whole
  // clip of two 300-vertex stars.
  for (i32 op = 0; op < 4; ++op) ClipUnderGrowingLimits(op, c, d, 8192);

  // A result that is the subject is emptied, and nothing is left behind.
  kmGpcPolygonClip(kmGPC_UNION, &c.p, &d.p, &c.p, 4096);
  EXPECT_EQ(c.p.m_nContours, 0);
  EXPECT_EQ(c.p.m_pContours, nullptr);
}
