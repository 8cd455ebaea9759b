// The footprint rectangle: overlap by separating axes, segments,
// separation, its record, and the terrain queries over a small grid.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "Core/krStreamBin.h"
#include "EntityTestSupport.h"
#include "Plateform/FootprintRect.h"

namespace {

using EntityTest::GridTerrain;
using P2 = kmPnt2<float>;

FootprintRect Square(f32 cx, f32 cy, f32 side) {
  FootprintRect r;
  r.SetFromCenter(P2(cx, cy), side, side);
  return r;
}

TEST(FootprintRect, TouchingIsNoOverlap) {
  const FootprintRect a = Square(0, 0, 10);
  EXPECT_FALSE(a.Overlaps(Square(10, 0, 10)));      // common edge
  EXPECT_TRUE(a.Overlaps(Square(9.98f, 0, 10)));    // 0.02 into each other
  EXPECT_FALSE(a.Overlaps(Square(9.995f, 0, 10)));  // less than 0.01 deep
  EXPECT_TRUE(a.Overlaps(Square(3, 4, 2)));
}

TEST(FootprintRect, RotatedFarApartLeavesEarly) {
  kmMatrix4 turned;
  turned.SetRotationZ(0.7853982f);
  const f32 gap = 1.42f * (5.f + 5.f) + 0.01f;
  turned[12] = gap;
  const f32 lo[2] = {-5, -5}, hi[2] = {5, 5};
  FootprintRect b;
  b.SetFromBox(lo, hi, turned, 0.f);
  EXPECT_NEAR(b.GetCenter().x, gap, 1e-4);
  EXPECT_FALSE(Square(0, 0, 10).Overlaps(b));
  turned[12] = 12.f;  // corner of the diamond reaches into the square
  b.SetFromBox(lo, hi, turned, 0.f);
  EXPECT_TRUE(Square(0, 0, 10).Overlaps(b));
}

TEST(FootprintRect, BuildersAndContainment) {
  FootprintRect seg;
  seg.SetFromSegment(P2(0, 0), P2(100, 0), 0.f, 5.f);
  EXPECT_FLOAT_EQ(seg.m_extent1, 100.f);
  EXPECT_FLOAT_EQ(seg.m_extent2, 10.f);
  EXPECT_TRUE(seg.Contains(P2(0, 0)));    // u = 0 on the boundary
  EXPECT_TRUE(seg.Contains(P2(100, 5)));  // u = extent 1, v = extent 2
  EXPECT_FALSE(seg.Contains(P2(100.1f, 0)));
  FootprintRect diag;
  diag.SetFromDiagonal(P2(0, 0), P2(10, 10));
  kmPnt2<float> c[4];
  diag.GetCorners(c);
  EXPECT_NEAR(c[2].x, 10.f, 1e-4);
  EXPECT_NEAR(c[2].y, 10.f, 1e-4);
  FootprintRect grown;
  grown.SetGrown(Square(0, 0, 10), 1.f, 2.f);
  f32 bounds[4];
  grown.GetBounds(bounds, 0.5f);
  EXPECT_FLOAT_EQ(bounds[0], -6.5f);
  EXPECT_FLOAT_EQ(bounds[3], 7.5f);
  EXPECT_TRUE(Square(0, 0, 10).IntersectsSegment(P2(-20, 0), P2(20, 1)));
  EXPECT_FALSE(Square(0, 0, 10).IntersectsSegment(P2(-20, 20), P2(20, 21)));
  EXPECT_FALSE(Square(0, 0, 10).IntersectsSegment(P2(4, 12), P2(12, 4)));  // passes the corner outside
}

TEST(FootprintRect, SeparationAlongCentreLine) {
  EXPECT_NEAR(Square(0, 0, 10).GetSeparation(Square(30, 0, 10)), 20.f, 1e-3);
  EXPECT_LT(Square(0, 0, 10).GetSeparation(Square(8, 0, 10)), 0.f);
  EXPECT_NEAR(Square(0, 0, 10).GetSeparation(Square(8, 0, 10)), -2.f, 1e-3);
  // Equal centres: no line joins them; they overlap by the smaller half size.
  EXPECT_FLOAT_EQ(Square(5, 5, 10).GetSeparation(Square(5, 5, 6)), -3.f);
  EXPECT_FLOAT_EQ(Square(5, 5, 6).GetSeparation(Square(5, 5, 10)), -3.f);
}

TEST(FootprintRect, RecordRoundTripAndOtherVersion) {
  FootprintRect a;
  a.SetFromSegment(P2(1, 2), P2(31, 42), 3.f, 4.f);
  krStreamBin stream;
  stream.SetSerializeMode(krSERIALIZE_SAVE);
  ASSERT_TRUE(a.Serialize(&stream));
  EXPECT_EQ(stream.GetSize(), 4u + 32u);
  stream.Seek(0, 0);
  stream.SetSerializeMode(krSERIALIZE_LOAD);
  FootprintRect b = Square(0, 0, 1);
  ASSERT_TRUE(b.Serialize(&stream));
  EXPECT_EQ(b.m_origin, a.m_origin);
  EXPECT_EQ(b.m_extent2, a.m_extent2);
  u32 other = 1;
  krStreamBin bad;
  bad.SetData(&other, 4);
  bad.SetSerializeMode(krSERIALIZE_LOAD);
  FootprintRect c = Square(0, 0, 1);
  EXPECT_FALSE(c.Serialize(&bad));
  EXPECT_FLOAT_EQ(c.m_extent1, 1.f);
}

TEST(FootprintRect, SoilRulesAndDryFlag) {
  GridTerrain t(10, 1000, 0);
  const FootprintRect r = Square(250, 250, 200);  // cells 1..4 on each axis, some under it
  for (u8& s : t.m_soil2) s = 1;                  // all dry
  bool dry = false;
  f32 rich = -1.f;
  EXPECT_FALSE(r.CheckSoil({1}, 0.f, -1, 0, &rich, &dry, t));
  EXPECT_TRUE(dry);
  t.m_soil2[t.At(2, 2)] = 6;  // one swamp among them
  EXPECT_FALSE(r.CheckSoil({1, 6}, 0.f, -1, 0, &rich, &dry, t));
  EXPECT_FALSE(dry);
  EXPECT_FALSE(r.CheckSoil({6}, 0.f, -1, 0, nullptr, nullptr, t));
  for (u8& s : t.m_soil2) s = 3;
  EXPECT_TRUE(r.CheckSoil({1}, 0.f, -1, 0, &rich, &dry, t));
  EXPECT_FLOAT_EQ(rich, 1.f);
  EXPECT_FALSE(r.CheckSoil({}, 0.f, 1, 1, nullptr, nullptr, t));  // no river cell
  t.m_soil1[t.At(2, 2)] = 5;
  EXPECT_TRUE(r.CheckSoil({}, 0.f, 1, 1, nullptr, nullptr, t));
}

TEST(FootprintRect, SlopesAndLockMap) {
  GridTerrain t(10, 1000, 0);
  EXPECT_TRUE(Square(250, 250, 200).CheckSlope(0.5f, 0.f, t));
  EXPECT_FALSE(Square(450, 250, 200).CheckSlope(0.5f, 0.f, t));  // reaches column 5
  EXPECT_TRUE(Square(250, 250, 200).CheckWalkableSlope(0.f, t));
  EXPECT_FALSE(Square(450, 250, 200).CheckWalkableSlope(0.f, t));
  Square(250, 250, 200).FillCellMap(7, 100.f, t);
  EXPECT_EQ(t.Lock(2, 2), 7);
  EXPECT_EQ(t.Lock(0, 0), 0);  // in the grown range only
}

TEST(FootprintRect, LevellingBelowWaterRaisesTheTarget) {
  GridTerrain t(12, 100, 300);  // every cell at or below the water level...
  t.SetHeight(5, 5, 900);       // ...but one
  const FootprintRect r = Square(550, 550, 300);
  LevelTerrainUnderFootprint(r, 0.f, 0.f, -1.f, t);
  EXPECT_EQ(t.Height(5, 5), 700);  // water + 400
  EXPECT_EQ(t.Height(4, 4), 100);  // below water: untouched
  EXPECT_EQ(t.m_refreshes, 1);

  GridTerrain flat(12, 1000, 0);
  flat.SetLock(5, 5, 1);
  flat.SetHeight(5, 5, 500);
  LevelTerrainUnderFootprint(r, 0.f, 0.f, 1200.f, flat);  // 1200 world units: sample 4800
  EXPECT_EQ(flat.Height(4, 4), 4800);
  EXPECT_EQ(flat.Height(5, 5), 500);  // locked and lower: only lowered
                                      // Only the locked cell is off the target: 4300 samples x 0.25 / 100.
  EXPECT_FLOAT_EQ(r.GetLevelingCost(1.f, 1200.f, flat), 10.75f);
}

}  // namespace
