// Animal flocks: the area cut into roaming rectangles, the curve walk with
// its timers, the collision stop and the module that steps them.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "Core/krMem.h"
#include "Core/krStreamBin.h"
#include "EntityController/entFlockAnim.h"
#include "Math/kmPolygonFunc.h"
#include "SceneGraph/sgGraphic.h"
#include "Win32/plCrt.h"

namespace {

// The phase test below checks the curve against six of these, three full turns.
constexpr f32 kPi = 3.14159265358979f;

// Repeats the first point at the end, which is the form SetArea is given in these tests. The list
// must hold at least one point, since front() and points.front() on an empty vector are undefined.
kmPolygonContour Closed(std::vector<kmPnt2<float>> points) {
  kmPolygonContour c;
  for (const auto& p : points) c.push_back(p);
  c.push_back(points.front());
  return c;
}

kmPolygonContour Square(f32 x0, f32 y0, f32 side) {
  return Closed({{x0, y0}, {x0 + side, y0}, {x0 + side, y0 + side}, {x0, y0 + side}});
}

TEST(FlockArea, ClosingVertexDroppedAndOddCountsEvened) {
  entFlockAnim flock(nullptr);
  flock.SetArea(Closed({{0, 0}, {4000, 0}, {4000, 4000}, {0, 4000}}));
  EXPECT_EQ(flock.GetArea().size(), 4u);
  // Dropping the closing vertex leaves five points, an odd count, so one more is appended: last
  // (0, 4000) and first (0, 0) give (0, 2000).
  flock.SetArea(Closed({{0, 0}, {4000, 0}, {4000, 4000}, {2000, 6000}, {0, 4000}}));
  ASSERT_EQ(flock.GetArea().size(), 6u);
  // The sixth vertex lies halfway between the last and the first.
  EXPECT_FLOAT_EQ(flock.GetArea()[5].x, 0.f);
  EXPECT_FLOAT_EQ(flock.GetArea()[5].y, 2000.f);
}

TEST(FlockArea, RectanglesLieInsideAndComeLargestFirst) {
  entFlockAnim flock(nullptr);
  // An L-shaped area: a long arm and a short one.
  flock.SetArea(Closed({{0, 0}, {12000, 0}, {12000, 3000}, {3000, 3000}, {3000, 9000}, {0, 9000}}));
  const auto& rects = flock.GetRectangles();
  ASSERT_FALSE(rects.empty());
  // Ordering is by width plus height, not by area, and equal sums may follow each other.
  for (size_t i = 0; i < rects.size(); ++i) {
    for (const auto& c : rects[i].corners) EXPECT_TRUE(kmIsPointInPolygon(flock.GetArea(), c, false));
    EXPECT_GT(rects[i].Width(), 0.f);
    if (i) {
      EXPECT_GE(rects[i - 1].Width() + rects[i - 1].Height(), rects[i].Width() + rects[i].Height());
    }
  }
  // The reflex corner of the L is not convex, the outer corners are.
  EXPECT_EQ(flock.GetConvexFlags()[3], 0);
  // Index 3 is (3000, 3000), where the two arms meet; index 0 is the outer corner at (0, 0).
  EXPECT_EQ(flock.GetConvexFlags()[0], 1);
}

TEST(FlockArea, TwoVerticesGiveTheSquareAroundTheOrigin) {
  entFlockAnim flock(nullptr);
  // Two points are left once the closing vertex is gone, and they enclose nothing. The rectangle
  // then ignores where they lie and spans -200 to 200 on both axes, although the points are
  // thousands of units away.
  flock.SetArea(Closed({{5000, 5000}, {9000, 5000}}));
  EXPECT_EQ(flock.GetSpine().size(), 1u);
  ASSERT_EQ(flock.GetRectangles().size(), 1u);
  const entFlockRect& r = flock.GetRectangles()[0];
  EXPECT_FLOAT_EQ(r.Left(), -200.f);
  // Top is the larger y: the square reaches from 200 down to -200.
  EXPECT_FLOAT_EQ(r.Top(), 200.f);
  EXPECT_FLOAT_EQ(r.Width(), 400.f);
  EXPECT_FLOAT_EQ(r.Height(), 400.f);
}

TEST(FlockFrequencies, NarrowRectanglesUseTheFirstThreeRows) {
  struct Case {
    f32 halfSum;
    i32 draw;
    u32 row;
  } cases[] = {{1000.f, 8, 2}, {1000.f, 5, 2}, {4000.f, 8, 2}, {4001.f, 8, 8}, {4001.f, 13, 4}};
  // A half sum of exactly 4000 still counts as narrow. The expected rows match the draw modulo 3
  // when narrow (8 gives 2, 5 gives 2) and modulo 9 when wide (8 stays 8, 13 gives 4).
  for (const Case& c : cases) EXPECT_EQ(entFlockAnim::PickFrequencyRow(c.halfSum, c.draw), c.row) << c.halfSum;
  f32 f[3];
  entFlockAnim::FrequenciesOfRow(7, f);
  EXPECT_EQ(f[0], 2.f);
  EXPECT_EQ(f[1], 3.f);
  EXPECT_EQ(f[2], 1.f);
}

TEST(FlockAnimals, AnAnimalTakesOneOfTheTenLargestRectangles) {
  entFlockAnim flock(nullptr);
  flock.SetArea(Closed({{0, 0}, {12000, 0}, {12000, 3000}, {3000, 3000}, {3000, 9000}, {0, 9000}}));
  const auto& rects = flock.GetRectangles();
  plCrt::Srand(77);
  // The second modulo folds the draw when there are fewer than ten rectangles: with four of them,
  // a draw of 7 picks index 3.
  const u32 expected = static_cast<u32>(plCrt::Rand()) % 10 % rects.size();
  // Seeding again lets AddAnimal repeat the draw just taken. The check therefore relies on the
  // rectangle being the first random number AddAnimal uses; another draw ahead of it would shift
  // the result.
  plCrt::Srand(77);
  flock.AddAnimal(nullptr);
  const entFlockAnimal& a = flock.GetAnimal(0);
  EXPECT_FLOAT_EQ(a.m_centre.x, (rects[expected].Left() + rects[expected].Right()) * 0.5f);
  EXPECT_FLOAT_EQ(a.m_halfExtents.y, rects[expected].Height() * 0.5f);
  // A new animal starts out walking, with a first walk of 10 to 20 seconds; walks that follow a
  // pause are longer, as the timer test shows.
  EXPECT_GE(a.m_walkTime, 10.f);
  EXPECT_LT(a.m_walkTime, 20.f);
  EXPECT_EQ(a.m_animation, entFlockAnim::kWalkAnimation);
}

TEST(FlockAnimals, TheCurveStaysInItsRectangleAndThePhaseLoops) {
  entFlockAnim flock(nullptr);
  flock.SetArea(Square(0, 0, 20000));
  plCrt::Srand(5);
  flock.AddAnimal(nullptr);
  entFlockAnimal& a = flock.GetAnimal(0);
  a.m_walkTime = 1e9f;  // walk all the time
  f32 maxX = 0.f, maxY = 0.f;
  // 4000 steps of 0.037 add up to 148 seconds, far less than the walk time set above, so no pause
  // interrupts the curve.
  for (int step = 0; step < 4000; ++step) {
    flock.Update(0.037f);
    maxX = std::max(maxX, std::fabs(a.m_position.x - a.m_centre.x));
    maxY = std::max(maxY, std::fabs(a.m_position.y - a.m_centre.y));
    // The phase has to wrap rather than grow without end, and it is checked after each step
    // because a late wrap would not show in the final value.
    ASSERT_LE(a.m_phase, 6.f * kPi);
  }
  // The curve uses at most three quarters of the half width, with 0.5 allowed for rounding, but
  // nearly the full half height. The lower bound on y also proves that the animal really moved.
  EXPECT_LE(maxX, 0.75f * a.m_halfExtents.x + 0.5f);
  EXPECT_GT(maxY, 0.99f * a.m_halfExtents.y);
}

TEST(FlockAnimals, WalkEndsInAPauseAndThePauseInAWalk) {
  entFlockAnim flock(nullptr);
  flock.SetArea(Square(0, 0, 8000));
  flock.AddAnimal(nullptr);
  entFlockAnimal& a = flock.GetAnimal(0);
  // Shorter than the one second step, so the walk ends inside it; the timer must stop at exactly 0
  // and not at -0.5.
  a.m_walkTime = 0.5f;
  flock.Update(1.f);
  EXPECT_EQ(a.m_walkTime, 0.f);
  EXPECT_GE(a.m_pauseTime, 10.f);
  EXPECT_LT(a.m_pauseTime, 20.f);
  EXPECT_EQ(a.m_animation, entFlockAnim::kIdleAnimation);
  const kmPnt2<float> stood = a.m_position;
  // Leaves about 0.01 of the pause, so the animal must still stand; the next step of 0.02 crosses
  // the end.
  flock.Update(a.m_pauseTime - 0.01f);
  EXPECT_EQ(a.m_position.x, stood.x);
  flock.Update(0.02f);
  EXPECT_EQ(a.m_pauseTime, 0.f);
  EXPECT_GE(a.m_walkTime, 20.f);
  EXPECT_LT(a.m_walkTime, 30.f);
  EXPECT_EQ(a.m_animation, entFlockAnim::kWalkAnimation);
}

TEST(FlockAnimals, CollisionIsStrictAndAStoppedPairCannotHoldEachOther) {
  entFlockAnim flock(nullptr);
  flock.SetArea(Square(0, 0, 8000));
  for (int i = 0; i < 3; ++i) flock.AddAnimal(nullptr);
  // Animal 2 is put far off so that only animal 1 can block the positions tried here, all near
  // (1000, 1000).
  flock.GetAnimal(1).m_position = kmPnt2<float>(1000.f, 1000.f);
  flock.GetAnimal(2).m_position = kmPnt2<float>(7000.f, 7000.f);
  // Exactly at the radius is free; just inside stops and names the blocker.
  EXPECT_TRUE(flock.IsPositionFree(0, kmPnt2<float>(1200.f, 1000.f)));
  EXPECT_EQ(flock.GetAnimal(0).m_blocker, -1);
  // The distance is 199 against a radius of 200. The failed query also stores the blocker, and the
  // last check below depends on that stored value.
  EXPECT_FALSE(flock.IsPositionFree(0, kmPnt2<float>(1199.f, 1000.f)));
  EXPECT_EQ(flock.GetAnimal(0).m_blocker, 1);
  // Animal 1 ignores animal 0, which it stopped.
  flock.GetAnimal(0).m_position = kmPnt2<float>(1100.f, 1000.f);
  // The two are only 100 apart, well inside the radius, yet the position is free because animal 0
  // already names animal 1 as its blocker. Without this exception both could wait for each other.
  EXPECT_TRUE(flock.IsPositionFree(1, kmPnt2<float>(1000.f, 1000.f)));
}

TEST(FlockAnimals, ABlockedStepIdlesWithoutMoving) {
  entFlockAnim flock(nullptr);
  flock.SetArea(Square(0, 0, 8000));
  flock.AddAnimal(nullptr);
  flock.AddAnimal(nullptr);
  entFlockAnimal& a = flock.GetAnimal(0);
  // The area's diagonal is about 11300, so no pair of positions in it can be further apart than
  // this radius.
  flock.SetCollisionRadius(1e6f);  // every step is blocked by the other
  const f32 phase = a.m_phase;
  const kmPnt2<float> at = a.m_position;
  flock.Update(0.1f);
  EXPECT_EQ(a.m_phase, phase);
  EXPECT_EQ(a.m_position.x, at.x);
  EXPECT_EQ(a.m_blocker, 1);
  EXPECT_GE(a.m_pauseTime, 10.f);
  EXPECT_EQ(a.m_animation, entFlockAnim::kIdleAnimation);
}

TEST(FlockAnimals, AnAnimalOutOfViewKeepsItsState) {
  entFlockAnim flock(nullptr);
  flock.SetArea(Square(0, 0, 8000));
  flock.AddAnimal(nullptr);
  entFlockAnimal& a = flock.GetAnimal(0);
  a.m_pGraphic = KR_NEW(krMEMCAT_GRAPH, sgGraphic);  // the flock frees it
  a.m_pGraphic->SetInView(false);
  const f32 phase = a.m_phase, walk = a.m_walkTime;
  // Out of view, both the phase and the walk timer stand still, so the animal resumes where it
  // was.
  flock.Update(1.f);
  EXPECT_EQ(a.m_phase, phase);
  EXPECT_EQ(a.m_walkTime, walk);
  a.m_pGraphic->SetInView(true);
  flock.Update(1.f);
  EXPECT_NE(a.m_phase, phase);
  flock.SetVisible(false);
  EXPECT_TRUE(a.m_pGraphic->IsHidden());
  flock.SetVisible(true);
  EXPECT_FALSE(a.m_pGraphic->IsHidden());
}

TEST(FlockModule, ListsEachFlockOnceAndStepsThemAll) {
  entFlockModule module(nullptr);
  // The flocks are locals and the module gets their addresses, so it must not delete them. They
  // are declared after it and are destroyed first, by which time the reset has emptied its list.
  entFlockAnim a(nullptr), b(nullptr);
  a.SetArea(Square(0, 0, 8000));
  b.SetArea(Square(0, 0, 8000));
  a.AddAnimal(nullptr);
  b.AddAnimal(nullptr);
  module.AddFlock(&a);
  module.AddFlock(&b);
  module.AddFlock(&a);
  EXPECT_EQ(module.GetFlocks().size(), 2u);
  const f32 pa = a.GetAnimal(0).m_phase, pb = b.GetAnimal(0).m_phase;
  module.Update(0.5f);
  EXPECT_NE(a.GetAnimal(0).m_phase, pa);
  EXPECT_NE(b.GetAnimal(0).m_phase, pb);
  module.RemoveFlock(&a);
  ASSERT_EQ(module.GetFlocks().size(), 1u);
  EXPECT_EQ(module.GetFlocks()[0], &b);
  krStreamBin out;
  out.SetSerializeMode(krSERIALIZE_SAVE);
  // Saving succeeds without writing a byte: the flocks add nothing to a saved situation.
  EXPECT_TRUE(module.m_bSerializeSituation(&out));
  EXPECT_EQ(out.GetSize(), 0u);
  module.m_vReset();
  EXPECT_TRUE(module.GetFlocks().empty());
}

}  // namespace
