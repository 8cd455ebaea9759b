// The selection outline: the band's strip has two vertices per 300 units of
// each edge (at least one segment an edge) plus a closing pair, is never
// longer than its buffer however long the wall chain, and is empty for
// nothing, for a hidden outline outside the landscape editor and for an
// empty wall chain.
#include <gtest/gtest.h>

#include <cmath>

#include "EntityController/EntityTestSupport.h"
#include "EntityController/entBuilding.h"
#include "EntityController/entWall.h"
#include "EntityController/entWallDefense.h"
#include "GeneralController/genModuleChrono.h"
#include "UnitController/uniSelectionSquare.h"
#include "uniTestEntities.h"

namespace {

using EntityTest::Prototypes;
using EntityTest::World;

kmPolygonContour Rect(f32 width, f32 depth) {
  kmPolygonContour c;
  for (kmPnt2<float> p : {kmPnt2<float>(0.f, 0.f), kmPnt2<float>(width, 0.f), kmPnt2<float>(width, depth),
                          kmPnt2<float>(0.f, depth), kmPnt2<float>(0.f, 0.f)})
    c.push_back(p);
  return c;
}

TEST(SelectionBand, TwoVerticesPerSegmentOfEachEdgeAndAClosingPair) {
  struct Case {
    f32 width, depth;
    size_t vertices;
  } cases[] = {
      {600.f, 600.f, 18},   // 4 edges x 2 segments
      {250.f, 250.f, 10},   // a short edge still gets one segment
      {1000.f, 300.f, 18},  // 3 + 1 + 3 + 1 segments
  };
  for (const Case& c : cases) {
    uniSelectionSquare::Band band;
    band.inner = Rect(c.width, c.depth);
    band.outer = band.inner;
    uniSelectionSquare::BuildBand(band, [](f32, f32) { return 7.f; });
    EXPECT_EQ(band.vertices.size(), c.vertices) << c.width << " x " << c.depth;
    for (const kmPnt3<float>& v : band.vertices) EXPECT_EQ(v.z, 7.f);
  }
  uniSelectionSquare::Band one;
  one.inner.push_back(kmPnt2<float>(5.f, 5.f));
  one.outer = one.inner;
  uniSelectionSquare::BuildBand(one, [](f32, f32) { return 0.f; });
  EXPECT_EQ(one.vertices.size(), 2u) << "one point: the closing pair alone";
  uniSelectionSquare::Band none;
  uniSelectionSquare::BuildBand(none, [](f32, f32) { return 0.f; });
  EXPECT_TRUE(none.vertices.empty());
}

class OutlineTest : public ::testing::Test {
 protected:
  OutlineTest() {
    m_houseData = &m_prototypes.Add("house", entCLASS_BUILDING, 100.f);
    m_wallData = &m_prototypes.Add("wall", entCLASS_WALL, 100.f);
    m_house.Build(*m_houseData, 1000.f, 1000.f, 300.f);
    m_wall.Build(*m_wallData, 0.f, 0.f, 100.f);
  }
  ~OutlineTest() override { genModuleChrono::SetScreenStateSource(nullptr); }

  Prototypes m_prototypes;
  World m_world;
  entPrototypeData *m_houseData, *m_wallData;
  Boxed<entBuilding> m_house;
  Boxed<entWall> m_wall;
  uniSelectionSquare m_square;
};

TEST_F(OutlineTest, ABuildingOf600IsOutlinedBy18VerticesAndAHiddenOutlineOnlyInTheEditor) {
  m_square.SetSelected(&m_house);
  EXPECT_EQ(m_square.GetBandA().vertices.size(), 18u);
  EXPECT_EQ(m_square.GetBandA().outer.size(), 5u);
  // The outer polygon lies 50 further out.
  EXPECT_NEAR(std::fabs(m_square.GetBandA().outer[0].x - 1000.f), 350.f, 0.01f);

  m_houseData->showOutline = false;
  m_square.SetSelected(&m_house);
  EXPECT_TRUE(m_square.GetBandA().vertices.empty());
  genModuleChrono::SetScreenStateSource([] { return genModuleChrono::kScreenLandscapeEditor; });
  m_square.SetSelected(&m_house);
  EXPECT_EQ(m_square.GetBandA().vertices.size(), 18u);

  m_square.SetSelected(nullptr);
  EXPECT_TRUE(m_square.GetBandA().vertices.empty());
}

TEST_F(OutlineTest, AWallChainIsOutlinedAlongItsSegmentWithinTheBufferAndItsElementByItsBox) {
  entWallDefense chain;
  m_square.SetSelected(&chain);
  EXPECT_TRUE(m_square.GetBandA().vertices.empty()) << "an empty chain";

  chain.AddElement(&m_wall);
  // 1000 elements of 400: edges of 400700 and 700, far past the buffer.
  chain.SetSegment(kmPnt3<float>(0.f, 0.f, 0.f), kmPnt3<float>(400000.f, 0.f, 0.f));
  m_square.SetSelected(&chain);
  const auto& long_band = m_square.GetBandA().vertices;
  EXPECT_EQ(long_band.size(), uniSelectionSquare::kMaxVertices);
  // A short chain: 3000 + 700 long, 700 wide (both ends extended by 350).
  chain.SetSegment(kmPnt3<float>(0.f, 0.f, 0.f), kmPnt3<float>(3000.f, 0.f, 0.f));
  m_square.SetSelected(&chain);
  EXPECT_EQ(m_square.GetBandA().vertices.size(), (12u + 2u + 12u + 2u) * 2u + 2u);

  // The second entity is outlined by its own box, whatever its kind.
  m_square.SetSecond(&m_wall);
  EXPECT_EQ(m_square.GetBandB().vertices.size(), 10u);
}

}  // namespace
