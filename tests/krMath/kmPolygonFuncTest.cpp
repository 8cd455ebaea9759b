#include <gtest/gtest.h>

#include <cmath>

#include "Core/krMem.h"
#include "Math/kmPolygonFunc.h"

namespace {

kmPolygonContour Contour(std::initializer_list<kmPnt2<float>> points) { return kmPolygonContour(points); }

kmPolygonContour Square(float x0, float y0, float size) {
  return Contour({{x0, y0}, {x0 + size, y0}, {x0 + size, y0 + size}, {x0, y0 + size}});
}

bool SameOutline(const kmPolygonContour& a, const kmPolygonContour& b) {
  if (a.size() != b.size()) return false;
  for (const kmPnt2<float>& v : a) {
    bool found = false;
    for (const kmPnt2<float>& w : b) found = found || v == w;
    if (!found) return false;
  }
  return true;
}

}  // namespace

TEST(kmPolygonFunc, IntersectionAndUnion) {
  kmPolygon result;
  kmPolygonIntersection(result, Square(0, 0, 2), Square(1, 1, 2));
  ASSERT_EQ(result.size(), 1u);
  EXPECT_FLOAT_EQ(kmPolygonArea(result[0]), 1.f);

  kmPolygonUnion(result, Square(0, 0, 2), Square(1, 1, 2));
  ASSERT_EQ(result.size(), 1u);
  EXPECT_FLOAT_EQ(kmPolygonArea(result[0]), 7.f);

  // Disjoint contours, or an empty one, intersect in nothing; the earlier
  // result is replaced.
  kmPolygonIntersection(result, Square(0, 0, 1), Square(5, 5, 1));
  EXPECT_TRUE(result.empty());
  kmPolygonUnion(result, Square(0, 0, 1), Square(5, 5, 1));
  EXPECT_EQ(result.size(), 2u);
  kmPolygonIntersection(result, Square(0, 0, 1), kmPolygonContour());
  EXPECT_TRUE(result.empty());
  kmPolygonIntersection(result, kmPolygonContour(), kmPolygonContour());
  EXPECT_TRUE(result.empty());
}

TEST(kmPolygonFunc, UnionWithItselfKeepsTheOutline) {
  const kmPolygonContour shape = Contour({{0, 0}, {6, 0}, {6, 4}, {3, 1}, {0, 4}});
  kmPolygon result;
  kmPolygonUnion(result, shape, shape);
  ASSERT_EQ(result.size(), 1u);
  EXPECT_TRUE(SameOutline(result[0], shape));
}

TEST(kmPolygonFunc, HolesOfTheResultAreDropped) {
  // A U and a bar across its opening make a ring: only the outer contour is kept.
  const kmPolygonContour u = Contour({{0, 0}, {6, 0}, {6, 6}, {4, 6}, {4, 2}, {2, 2}, {2, 6}, {0, 6}});
  const kmPolygonContour bar = Contour({{0, 5}, {6, 5}, {6, 7}, {0, 7}});
  kmPolygon result;
  kmPolygonUnion(result, u, bar);
  ASSERT_EQ(result.size(), 1u);
  EXPECT_FLOAT_EQ(kmPolygonArea(result[0]), 42.f);
}

TEST(kmPolygonFunc, Area) {
  const kmPolygonContour ccw = Contour({{0, 0}, {4, 0}, {4, 3}});
  const kmPolygonContour cw = Contour({{0, 0}, {4, 3}, {4, 0}});
  EXPECT_FLOAT_EQ(kmPolygonArea(ccw), 6.f);
  EXPECT_FLOAT_EQ(kmPolygonArea(cw), 6.f);
  EXPECT_FLOAT_EQ(kmPolygonArea(kmPolygonContour()), 0.f);
  EXPECT_FLOAT_EQ(kmPolygonArea(Contour({{1, 1}})), 0.f);
  // Far from the origin the sum still comes out exact.
  EXPECT_FLOAT_EQ(kmPolygonArea(Square(4096.f, 8192.f, 0.5f)), 0.25f);
}

TEST(kmPolygonFunc, PointInPolygon) {
  const kmPolygonContour square = Square(0, 0, 4);
  struct Case {
    kmPnt2<float> p;
    bool inside;
  } cases[] = {
      {{2, 2}, true},
      {{5, 2}, false},
      {{-1, 2}, false},
      {{2, 5}, false},
      // Level with the bottom and top edges (horizontal edges never count):
      // the side edges still cross once.
      {{2, 0}, true},
      {{2, 4}, true},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(kmIsPointInPolygon(square, c.p, false), c.inside) << c.p.x << "," << c.p.y;
  }

  // Level with a vertex on the right where one edge rises and the next falls:
  // both edges count, so the point is reported outside.
  const kmPolygonContour arrow = Contour({{0, 0}, {4, 2}, {0, 4}});
  EXPECT_FALSE(kmIsPointInPolygon(arrow, {1, 2}, false));
  EXPECT_TRUE(kmIsPointInPolygon(arrow, {1, 1.9f}, false));

  // With the flag, a repeated closing vertex starts no edge.
  const kmPolygonContour closed = Contour({{0, 0}, {4, 0}, {4, 4}, {0, 4}, {0, 0}});
  EXPECT_TRUE(kmIsPointInPolygon(closed, {2, 2}, true));
  EXPECT_TRUE(kmIsPointInPolygon(closed, {2, 2}, false));
  EXPECT_FALSE(kmIsPointInPolygon(closed, {6, 2}, true));
  // Without the repeat, the flag drops the closing edge (from the last vertex
  // to the first) and the count turns odd at points right of it.
  EXPECT_TRUE(kmIsPointInPolygon(square, {-1, 2}, true));

  EXPECT_FALSE(kmIsPointInPolygon(Contour({{0, 0}, {4, 4}}), {1, 1}, false));
  EXPECT_FALSE(kmIsPointInPolygon(kmPolygonContour(), {0, 0}, false));
}

TEST(kmPolygonFunc, Triangulate) {
  kmPolygonContour triangles;
  kmPolygonTriangulate(triangles, Square(0, 0, 3));
  ASSERT_EQ(triangles.size(), 6u);
  float area = 0;
  for (size_t t = 0; t < triangles.size(); t += 3) {
    area += kmPolygonArea(Contour({triangles[t], triangles[t + 1], triangles[t + 2]}));
  }
  EXPECT_FLOAT_EQ(area, 9.f);

  // A concave contour: the triangles cover it exactly.
  const kmPolygonContour shape = Contour({{0, 0}, {6, 0}, {6, 4}, {3, 1}, {0, 4}, {1, 2}});
  kmPolygonTriangulate(triangles, shape);
  ASSERT_EQ(triangles.size() % 3, 0u);
  area = 0;
  for (size_t t = 0; t < triangles.size(); t += 3) {
    area += kmPolygonArea(Contour({triangles[t], triangles[t + 1], triangles[t + 2]}));
  }
  EXPECT_NEAR(area, kmPolygonArea(shape), 1e-4);

  kmPolygonTriangulate(triangles, Contour({{0, 0}, {4, 4}}));
  EXPECT_TRUE(triangles.empty());
}

TEST(kmPolygonFunc, StorageGoesThroughTheMemoryManager) {
  krMem* mem = krMem::Instance();
  const u32 stl = mem->GetCategoryCount(krMEMCAT_STL);
  const u32 plain = mem->GetCategoryCount(krMEMCAT_DEFAULT);
  {
    kmPolygon result;
    kmPolygonUnion(result, Square(0, 0, 2), Square(5, 0, 2));
    ASSERT_EQ(result.size(), 2u);
    EXPECT_EQ(mem->GetCategoryCount(krMEMCAT_STL), stl + 3);  // the contour vector and two vertex vectors
    kmPolygonContour triangles;
    kmPolygonTriangulate(triangles, Square(0, 0, 2));
  }
  EXPECT_EQ(mem->GetCategoryCount(krMEMCAT_STL), stl);
  EXPECT_EQ(mem->GetCategoryCount(krMEMCAT_DEFAULT), plain);
}
