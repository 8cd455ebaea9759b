#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

#include "TERRAINCONTROLLER/tcWaterShore.h"

namespace {

constexpr f32 kLevel = 50.f;

// A terrain of the given extent whose land lies where `dry` holds.
template <typename Dry>
tcShoreTerrain ShoreTerrain(f32 extentX, f32 extentY, Dry dry) {
  tcShoreTerrain t;
  t.extentX = extentX;
  t.extentY = extentY;
  t.waterHeight = kLevel;
  t.height = [dry](f32 x, f32 y) { return dry(x, y) ? 100.f : 0.f; };
  t.swamp = [](f32, f32) { return false; };
  return t;
}

const tcShoreNode* NodeAt(const tcWaterShore& shore, f32 x) {
  for (const tcShoreNode& n : shore.GetNodes())
    if (n.crossing.x == x) return &n;
  return nullptr;
}

TEST(tcWaterShore, NoBanksGiveNoCellsAndNoMesh) {
  const struct {
    const char* what;
    tcShoreTerrain terrain;
  } cases[] = {
      {"all water", ShoreTerrain(8000.f, 8000.f, [](f32, f32) { return false; })},
      {"all land", ShoreTerrain(8000.f, 8000.f, [](f32, f32) { return true; })},
      {"no cell fits", ShoreTerrain(800.f, 800.f, [](f32 x, f32) { return x > 400.f; })},
      {"empty terrain", tcShoreTerrain{}},
  };
  for (const auto& c : cases) {
    tcWaterShore shore(false);
    shore.Rebuild(c.terrain);
    EXPECT_TRUE(shore.GetCells().empty()) << c.what;
    EXPECT_TRUE(shore.GetNodes().empty()) << c.what;
    EXPECT_TRUE(shore.GetVertices().empty()) << c.what;
    EXPECT_EQ(shore.GetMesh(), nullptr) << c.what;
  }
}

TEST(tcWaterShore, OneLandCornerGivesTwoLinkedCrossings) {
  // Only corner 0 of the single scanned cell is dry.
  tcWaterShore shore(false);
  shore.Rebuild(ShoreTerrain(1600.f, 1600.f, [](f32 x, f32 y) { return x < 400.f && y < 400.f; }));
  ASSERT_EQ(shore.GetCells().size(), 1u);
  const tcShoreCell& cell = shore.GetCells()[0];
  EXPECT_EQ(cell.above[0], 1);
  EXPECT_EQ(cell.above[1] + cell.above[2] + cell.above[3], 0);
  // Edge (0, 1) marches from the dry corner along x and stops at x = 400;
  // edge (3, 0) marches down from (0, 800) and stops at y = 380. Each
  // crossing is moved a further 2 units along the march.
  ASSERT_TRUE(cell.edges[0].bHasCrossing);
  ASSERT_TRUE(cell.edges[3].bHasCrossing);
  EXPECT_FALSE(cell.edges[1].bHasCrossing);
  EXPECT_FALSE(cell.edges[2].bHasCrossing);
  EXPECT_EQ(cell.edges[0].crossing, kmPnt3<f32>(402.f, 0.f, kLevel + 10.f));
  EXPECT_EQ(cell.edges[3].crossing, kmPnt3<f32>(0.f, 378.f, kLevel + 10.f));
  EXPECT_EQ(cell.edges[0].land, kmPnt3<f32>(0.f, 0.f, kLevel + 10.f));
  EXPECT_EQ(cell.edges[3].land, kmPnt3<f32>(0.f, 0.f, kLevel + 10.f));
  ASSERT_EQ(shore.GetNodes().size(), 2u);
  const tcShoreNode& a = shore.GetNodes()[0];
  const tcShoreNode& b = shore.GetNodes()[1];
  EXPECT_EQ(a.neighbourA, &b);
  EXPECT_EQ(b.neighbourA, &a);
  EXPECT_EQ(a.neighbourB, nullptr);
  EXPECT_EQ(b.neighbourB, nullptr);
  ASSERT_EQ(shore.GetSegments().size(), 1u);
  EXPECT_EQ(shore.GetVertices().size(), 6u);
  // The band points away from the dry corner.
  for (const tcShoreNode& n : shore.GetNodes()) {
    EXPECT_GT(n.outer.x + n.outer.y, n.crossing.x + n.crossing.y);
    EXPECT_NEAR((n.outer - n.crossing).Length(), 800.f, 0.1f);
  }
}

// Land north of y = 2000 over a map 40000 units wide: the scan stops below
// 39200 (strictly), so columns run from 0 to 38400 and nodes from 0 to 39200.
TEST(tcWaterShore, StraightShoreBandAndMesh) {
  tcWaterShore shore(false);
  shore.Rebuild(ShoreTerrain(40000.f, 8000.f, [](f32, f32 y) { return y > 2000.f; }));
  ASSERT_EQ(shore.GetCells().size(), 49u);
  ASSERT_EQ(shore.GetNodes().size(), 50u);
  EXPECT_EQ(NodeAt(shore, 40000.f), nullptr);
  EXPECT_NE(NodeAt(shore, 39200.f), nullptr);
  for (const tcShoreNode& n : shore.GetNodes()) {
    EXPECT_EQ(n.crossing.y, 1998.f);
    EXPECT_EQ(n.land.y, 2400.f);
  }
  // A node far from both ends keeps the band straight out over the water,
  // 800 units, through all the smoothing.
  const tcShoreNode* mid = NodeAt(shore, 20000.f);
  ASSERT_NE(mid, nullptr);
  ASSERT_NE(mid->neighbourA, nullptr);
  ASSERT_NE(mid->neighbourB, nullptr);
  EXPECT_FLOAT_EQ(std::fabs(mid->neighbourA->crossing.x - mid->neighbourB->crossing.x), 1600.f);
  EXPECT_NEAR(mid->outer.x, 20000.f, 0.01f);
  EXPECT_NEAR(mid->outer.y, 1198.f, 0.01f);
  ASSERT_EQ(shore.GetSegments().size(), 49u);
  ASSERT_EQ(shore.GetVertices().size(), 49u * 6u);
  for (size_t s = 0; s < shore.GetSegments().size(); ++s) {
    const tcShoreSegment& seg = shore.GetSegments()[s];
    const tcShoreVertex* v = &shore.GetVertices()[s * 6];
    const f32 wA = tcWaterShore::WaveOffset(*seg.nodeA), wB = tcWaterShore::WaveOffset(*seg.nodeB);
    const kmPnt3<f32> expect[6] = {seg.nodeA->crossing, seg.nodeA->outer, seg.nodeB->outer,
                                   seg.nodeA->crossing, seg.nodeB->outer, seg.nodeB->crossing};
    const u32 colours[6] = {0xFFFFFFFFu, 0x00FFFFFFu, 0x00FFFFFFu, 0xFFFFFFFFu, 0x00FFFFFFu, 0xFFFFFFFFu};
    const f32 uv0[6][2] = {{0, 0 + wA}, {0, 1 + wA}, {1, 1 + wB}, {0, 0 + wA}, {1, 1 + wB}, {1, 0 + wB}};
    const f32 uv1[6][2] = {{0, 1 + wA}, {0, 0 + wA}, {1, 0 + wB}, {0, 1 + wA}, {1, 0 + wB}, {1, 1 + wB}};
    for (int i = 0; i < 6; ++i) {
      EXPECT_EQ(kmPnt3<f32>(v[i].position[0], v[i].position[1], v[i].position[2]), expect[i]) << s << " " << i;
      EXPECT_EQ(v[i].colour, colours[i]);
      EXPECT_FLOAT_EQ(v[i].uv0[0], uv0[i][0]);
      EXPECT_FLOAT_EQ(v[i].uv0[1], uv0[i][1]);
      EXPECT_FLOAT_EQ(v[i].uv1[0], uv1[i][0]);
      EXPECT_FLOAT_EQ(v[i].uv1[1], uv1[i][1]);
    }
  }
  // The wave offset of the middle node, computed from its definition: its
  // normal points straight down the map (x = 0).
  const f32 want = (std::cos(std::sin(0.01f * 20000.f)) + 1.f) / 2.f;
  EXPECT_NEAR(tcWaterShore::WaveOffset(*mid), want, 1e-4f);
}

TEST(tcWaterShore, SwampCornersBreakTheLine) {
  tcShoreTerrain t = ShoreTerrain(40000.f, 8000.f, [](f32, f32 y) { return y > 2000.f; });
  t.swamp = [](f32 x, f32) { return x == 4000.f; };
  tcWaterShore shore(false);
  shore.Rebuild(t);
  EXPECT_EQ(shore.GetCells().size(), 47u);
  EXPECT_EQ(NodeAt(shore, 4000.f), nullptr);
  EXPECT_EQ(shore.GetSegments().size(), 47u);
  for (const tcShoreSegment& s : shore.GetSegments())
    EXPECT_LE(std::fabs(s.nodeA->crossing.x - s.nodeB->crossing.x), 800.f);
}

TEST(tcWaterShore, DiagonalBankStaysFiniteAndNeverLinksANodeToItself) {
  // A diagonal bank through the grid corners' neighbourhood: crossings lie
  // a few units apart, where directions nearly vanish.
  tcWaterShore shore(false);
  shore.Rebuild(ShoreTerrain(4000.f, 4000.f, [](f32 x, f32 y) { return x + y > 2410.f; }));
  ASSERT_FALSE(shore.GetNodes().empty());
  for (const tcShoreNode& n : shore.GetNodes()) {
    EXPECT_TRUE(std::isfinite(n.outer.x) && std::isfinite(n.outer.y));
    EXPECT_NE(n.neighbourA, &n);
    EXPECT_NE(n.neighbourB, &n);
  }
}

}  // namespace
