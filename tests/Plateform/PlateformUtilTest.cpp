// The ground geometry helpers, the projection, the ground circle and the
// file date and list functions.
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <filesystem>

#include "Core/krLogChannelManager.h"
#include "Plateform/PlateformUtil.h"
#include "TestSupport.h"

namespace {

using P2 = kmPnt2<float>;
using P3 = kmPnt3<float>;

// Builds a closed contour: the first corner is repeated at the end, so a square has five points.
// With y up, the default order is anticlockwise, (0,0) (10,0) (10,10) (0,10) (0,0) for side 10;
// the other order goes up the left side first.
kmPolygonContour ClosedSquare(f32 x0, f32 y0, f32 side, bool clockwise = false) {
  kmPolygonContour c;
  if (clockwise) {
    c = {P2(x0, y0), P2(x0, y0 + side), P2(x0 + side, y0 + side), P2(x0 + side, y0), P2(x0, y0)};
  } else {
    c = {P2(x0, y0), P2(x0 + side, y0), P2(x0 + side, y0 + side), P2(x0, y0 + side), P2(x0, y0)};
  }
  return c;
}

TEST(PlateformUtil, SpheresTouchingDoNotOverlap) {
  // The radii add up to 3, exactly the distance between the centres, and equality counts as apart.
  // At 2.9 the spheres overlap.
  EXPECT_FALSE(SpheresOverlap(P3(0, 0, 0), 1.f, P3(3, 0, 0), 2.f));
  EXPECT_TRUE(SpheresOverlap(P3(0, 0, 0), 1.f, P3(2.9f, 0, 0), 2.f));
}

TEST(PlateformUtil, SegmentCrossingsAreStrict) {
  // The seed of -7 lies off both segments, so the (1, 1) found below must have been written by the
  // call.
  P2 out(-7, -7);
  EXPECT_TRUE(SegmentsIntersect2D(out, P2(0, 0), P2(2, 2), P2(0, 2), P2(2, 0)));
  EXPECT_FLOAT_EQ(out.x, 1.f);
  EXPECT_FLOAT_EQ(out.y, 1.f);
  // A call that finds no crossing has to leave its output alone, so the same seed must survive
  // both refusals.
  P2 untouched(-7, -7);
  EXPECT_FALSE(SegmentsIntersect2D(untouched, P2(0, 0), P2(1, 1), P2(1, 1), P2(2, 0)));  // end points meet
  EXPECT_FALSE(SegmentsIntersect2D(untouched, P2(0, 0), P2(2, 0), P2(1, 0), P2(3, 0)));  // collinear
  EXPECT_EQ(untouched, P2(-7, -7));
}

TEST(PlateformUtil, SegmentAndQuadAgainstPolygon) {
  const kmPolygonContour square = ClosedSquare(0, 0, 10);
  // No edge of the square is crossed here, so a test of edge crossings alone would miss a segment
  // that lies inside.
  EXPECT_TRUE(SegmentIntersectsPolygon2D(square, P2(2, 2), P2(3, 3)));    // wholly inside
  EXPECT_TRUE(SegmentIntersectsPolygon2D(square, P2(-5, 5), P2(15, 5)));  // through
  EXPECT_FALSE(SegmentIntersectsPolygon2D(square, P2(-5, -5), P2(-5, 15)));
  // A quad crossing the square, one beside it, and one holding it entirely.
  EXPECT_TRUE(QuadIntersectsPolygon2D(square, P2(-2, 4), P2(12, 4), P2(12, 6), P2(-2, 6)));
  EXPECT_FALSE(QuadIntersectsPolygon2D(square, P2(20, 0), P2(30, 0), P2(30, 10), P2(20, 10)));
  // All four corners lie outside the square and no edges cross. That counts as no intersection
  // although the areas overlap, so a caller cannot use the answer as a general overlap test.
  EXPECT_FALSE(QuadIntersectsPolygon2D(square, P2(-5, -5), P2(15, -5), P2(15, 15), P2(-5, 15)));
}

TEST(PlateformUtil, OffsetGrowsOrShrinksWhateverTheWinding) {
  for (bool clockwise : {false, true}) {
    for (f32 distance : {1.f, -1.f}) {
      kmPolygonContour out;
      OffsetPolygon2D(ClosedSquare(0, 0, 10, clockwise), distance, out);
      plfBounds2D b;
      GetPolygonBounds2D(out, b, 0.f);
      // Each side moves by the distance, so the width of 10 becomes 12 for 1 and 8 for -1, in both
      // windings.
      EXPECT_NEAR(b.maxX - b.minX, 10.f + 2.f * distance, 1e-4) << clockwise << " " << distance;
      EXPECT_NEAR(b.maxY - b.minY, 10.f + 2.f * distance, 1e-4);
      // The width alone would also fit a square that had grown on one side only; the centre
      // staying at 5 rules that out.
      EXPECT_NEAR((b.minX + b.maxX) * 0.5f, 5.f, 1e-4);
    }
  }
  // A spike that turns straight back, and one of a hair's width: every
  // vertex stays finite and within ten distances of where it was.
  for (const kmPolygonContour& spiky :
       {kmPolygonContour{P2(0, 0), P2(10, 0), P2(20, 0), P2(10, 0), P2(10, 10), P2(0, 10), P2(0, 0)},
        kmPolygonContour{P2(0, 0), P2(10, 0), P2(30, 0.001f), P2(10, 1), P2(10, 10), P2(0, 10), P2(0, 0)}}) {
    kmPolygonContour grown;
    OffsetPolygon2D(spiky, 1.f, grown);
    // The loop below pairs vertices by index, so a lost or added vertex must stop the test here.
    ASSERT_EQ(grown.size(), spiky.size());
    for (size_t i = 0; i < grown.size(); ++i) {
      EXPECT_TRUE(std::isfinite(grown[i].x) && std::isfinite(grown[i].y)) << i;
      // Where an edge turns straight back, a mitred corner would run off to infinity. The limit is
      // ten times the distance of 1, plus 0.01 for rounding.
      EXPECT_LE(std::hypot(grown[i].x - spiky[i].x, grown[i].y - spiky[i].y), 10.01f) << i;
    }
  }
  kmPolygonContour triangle{P2(0, 0), P2(1, 0), P2(0, 1)}, out;
  // These three points do not repeat the first one at the end. Vertex 1 comes back where it was,
  // in spite of the distance of 5.
  OffsetPolygon2D(triangle, 5.f, out);
  EXPECT_EQ(out.size(), 3u);
  EXPECT_EQ(out[1], P2(1, 0));
}

TEST(PlateformUtil, SimplifyKeepsSharpTurnsAndEnds) {
  // Two legs of 100 units that bend by the given angle at (100, 0, 0); the factor turns degrees
  // into radians.
  const auto turn = [](f32 degrees) {
    const f32 a = degrees * 0.017453292f;
    return std::vector<P3>{P3(0, 0, 0), P3(100, 0, 0), P3(100 + 100 * std::cos(a), 100 * std::sin(a), 0)};
  };
  std::vector<P3> gentle = turn(5.f), sharp = turn(20.f);
  // The limit of 10 degrees lies between the two bends: the 5 degree corner is dropped and leaves
  // the two ends, the 20 degree corner stays.
  SimplifyPolyline(gentle, 10.f, 0.f);
  SimplifyPolyline(sharp, 10.f, 0.f);
  EXPECT_EQ(gentle.size(), 2u);
  EXPECT_EQ(sharp.size(), 3u);
  // The second point is 1 unit from the first, under the limit of 5, while the others are 50
  // apart. Whatever is dropped, both ends must survive.
  std::vector<P3> close{P3(0, 0, 0), P3(1, 0, 0), P3(1, 50, 0), P3(1, 100, 0)};
  SimplifyPolyline(close, 0.f, 5.f);  // no turn is gentle enough; the close point goes
  EXPECT_EQ(close.front(), P3(0, 0, 0));
  EXPECT_EQ(close.back(), P3(1, 100, 0));
}

TEST(PlateformUtil, TerrainCellRangeDependsOnPointOrder) {
  struct Case {
    std::vector<P2> points;
    i32 min[2], max[2];
  };
  // In cells of 800 units, points at x cells 3.5 and 4.5 give the upper bound 4 when 3.5 comes
  // first and 5 when 4.5 does. Sorting or swapping the points therefore changes the range.
  const Case cases[] = {
      {{P2(3.5f * 800, 4.5f * 800)}, {3, 4}, {4, 5}},
      {{P2(3.5f * 800, 800), P2(4.5f * 800, 800)}, {3, 1}, {4, 2}},
      {{P2(4.5f * 800, 800), P2(3.5f * 800, 800)}, {3, 1}, {5, 2}},
      {{P2(500 * 800, 500 * 800)}, {500, 500}, {99, 99}},  // clamped to the terrain
  };
  for (const Case& c : cases) {
    i32 lo[2], hi[2];
    // The terrain has 100 x 100 cells. For the point in cell 500 only the upper bound is brought
    // back, to 99, so the lower bound exceeds it and a loop from one to the other runs over
    // nothing.
    GetTerrainCellRangeOf(lo, hi, c.points.data(), static_cast<u32>(c.points.size()), 800.f, 100, 100);
    EXPECT_EQ(lo[0], c.min[0]);
    EXPECT_EQ(lo[1], c.min[1]);
    EXPECT_EQ(hi[0], c.max[0]);
    EXPECT_EQ(hi[1], c.max[1]);
  }
}

TEST(PlateformUtil, BoundsAndCentroid) {
  // The seed (9, 9) shows that two points, which enclose no area, still write an answer: the
  // origin, not their midpoint (2, 2).
  P2 centre(9, 9);
  GetPolygonCentroid2D(kmPolygonContour{P2(1, 1), P2(3, 3)}, centre);
  EXPECT_EQ(centre, P2(0, 0));
  GetPolygonCentroid2D(kmPolygonContour{P2(0, 0), P2(3, 0), P2(0, 3)}, centre);
  EXPECT_EQ(centre, P2(1, 1));
  plfBounds3D box;
  // The margin of 1 widens x from -1..1 to -2..2 and y from 2..5 to 1..6. The heights 50 and -50
  // are ignored and both z bounds are 0.
  GetPoint3ListBounds2D({P3(1, 2, 50), P3(-1, 5, -50)}, box, 1.f);
  const f32 expected[6] = {-2, 1, 0, 2, 6, 0};
  for (u32 i = 0; i < 6; ++i) EXPECT_FLOAT_EQ(box.v[i], expected[i]);
  // The box still holds the values from above, so the zeros prove that an empty list resets it and
  // that the margin of 3 is not applied.
  GetPointListBounds2D({}, box, 3.f);
  for (f32 v : box.v) EXPECT_EQ(v, 0.f);
}

TEST(PlateformUtil, PointAheadProjectsToViewportCentre) {
  kmMatrix4 view, projection;
  // The eye is at the origin looking along +y with z up, so the point (0, 50, 0) lies on the view
  // axis and must land in the middle of the viewport.
  view.SetLookAt(P3(0, 0, 0), P3(0, 10, 0), P3(0, 0, 1));
  projection.SetPerspective(1.f, 4.f / 3.f, 1.f, 1000.f);
  // Left, top, width and height. The width is odd on purpose: half of it is 320 in integers and
  // 320.5 in floats, a gap far above the tolerance.
  const u32 viewport[4] = {10, 20, 641, 480};
  const f32 ahead[4] = {0.f, 50.f, 0.f, 1.f};
  plfProjectedPoint out;
  ProjectWorldToViewport(out, projection, view, ahead, viewport);
  EXPECT_NEAR(out.x, 10.f + 320.f, 1e-3);  // half width in integer division
  EXPECT_NEAR(out.y, 20.f + 240.f, 1e-3);
  EXPECT_GT(out.w, 0.f);
}

TEST(PlateformUtil, GroundCircleHas51PointsWithItsCentre) {
  std::vector<P3> points;
  // One centre and 50 rim points. The last rim point repeats the first, so the rim has 49
  // segments. The 2 is added to the rim's height, 7 + 2 = 9, while the centre keeps its 7.
  BuildGroundCirclePoints(points, P3(100, 200, 7), 10.f, true, 2.f, nullptr);
  ASSERT_EQ(points.size(), 51u);
  EXPECT_EQ(points[0], P3(100, 200, 7));
  EXPECT_NEAR(points[1].x, 110.f, 1e-3);
  EXPECT_NEAR(points[50].x, points[1].x, 1e-3);  // closes the circle
  EXPECT_NEAR(points[50].y, points[1].y, 1e-3);
  EXPECT_FLOAT_EQ(points[1].z, 9.f);
  // With a height function the points take their z from it, and without the centre the rim starts
  // at index 0.
  BuildGroundCirclePoints(points, P3(0, 0, 0), 1.f, false, 0.f, [](f32, f32) { return 42.f; });
  EXPECT_EQ(points.size(), 50u);
  EXPECT_FLOAT_EQ(points[10].z, 42.f);
}

TEST(PlateformUtil, NullPointerIsReported) {
  TestSupport::LogCapture log({krLOG_FAILED});
  EXPECT_FALSE(CheckPointer(nullptr, 4, true));
  EXPECT_TRUE(log.Has(krLOG_FAILED, "Pointer unvalid :0x0"));
  int value = 0;
  EXPECT_TRUE(CheckPointer(&value, sizeof value, true));
}

TEST(PlateformUtil, FileDatesAndNewestFirstList) {
  TestSupport::TempFolder folder;
  const auto now = std::filesystem::file_time_type::clock::now();
  const char* names[3] = {"b.sav", "a.sav", "c.sav"};
  for (int i = 0; i < 3; ++i) {
    const std::string path = folder / names[i];
    TestSupport::WriteFile(path, "x");
    // b.sav is 72 hours old, a.sav 48 and c.sav 24. Newest first is thus c, a, b, which neither
    // ascending nor descending name order would give.
    std::filesystem::last_write_time(path, now - std::chrono::hours(24 * (3 - i)));
  }
  // This file is the newest of the four, so it would head the list if the pattern were not
  // applied.
  TestSupport::WriteFile(folder / "other.txt", "x");
  std::vector<plfDatedFile> files;
  ListFilesByDate(files, krStringBasic<char>(folder.Path().c_str()), krStringBasic<char>("*.sav"));
  ASSERT_EQ(files.size(), 3u);
  // Full paths closed by backslashes, as the system writes them.
  const auto name = [](const plfDatedFile& f) {
    const std::string path = f.path.GetText();
    // Without a separator find_last_of gives npos, and adding 1 wraps it to 0, so a bare name
    // comes back whole.
    return path.substr(path.find_last_of("\\/") + 1);
  };
  EXPECT_EQ(name(files[0]), "c.sav");
  EXPECT_EQ(name(files[1]), "a.sav");
  EXPECT_EQ(name(files[2]), "b.sav");

  // A file that is not there is told by a zero year and day in the date itself, which a caller has
  // to check for.
  const krDateTime missing = GetDiskFileDateTime(krStringBasic<char>((folder / "none.sav").c_str()));
  EXPECT_EQ(missing.GetYear(), 0u);
  EXPECT_EQ(missing.GetDay(), 0u);
  const krDateTime present = GetDiskFileDateTime(files[0].path);
  EXPECT_GE(present.GetYear(), 2020u);
}

}  // namespace
