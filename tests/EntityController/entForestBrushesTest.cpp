// The terrain's tree brushes planting into the forest cells: prototypes by
// name, trees kept apart, a disc cleared, and the forest floor the ground
// draws under trees with humus; the shift preview is the entity being placed.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <tuple>
#include <utility>
#include <vector>

#include "EntityController/entForest.h"
#include "EntityController/entForestBrushes.h"
#include "EntityController/entPosing.h"
#include "EntityTestSupport.h"
#include "SceneGraph/sgGraphic.h"
#include "TERRAINCONTROLLER/tcBrushModule.h"
#include "TERRAINCONTROLLER/tcSoilMap.h"

namespace {

using EntityTest::Prototypes;
using EntityTest::World;

class ForestBrushesTest : public ::testing::Test {
 protected:
  ForestBrushesTest() : m_forests(nullptr) {
    m_oak = &m_prototypes.Add("oak", 7, 10.f);  // 2000 wide
    m_reed = &m_prototypes.Add("reed", 7, 10.f);
    m_reed->posingType = entPOSING_SEA;
    m_reed->invalidSoils = {tcGROUND_ROCK};
    m_reed->hasHumus = false;
    m_forests.InitGrid(64, 64, 100.f);  // forest cells of 800
    entConnectForestBrushes();
  }
  ~ForestBrushesTest() override { entDisconnectForestBrushes(); }
  const tcForestServices& Services() const { return tcBrushModule::GetForestServices(); }
  const void* Oak() const { return Prototypes::Of(*m_oak); }
  const void* Reed() const { return Prototypes::Of(*m_reed); }
  entForest* Cell(u32 column, u32 row) { return m_forests.GetGrid().GetCell(column + row * 8u); }

  Prototypes m_prototypes;
  World m_world;
  entForestModule m_forests;
  entPrototypeData* m_oak;
  entPrototypeData* m_reed;
};

TEST_F(ForestBrushesTest, PrototypesAreFoundByNameWithWhatTheBrushesRead) {
  EXPECT_EQ(Services().findPrototype("OAK"), Oak());
  EXPECT_EQ(Services().findPrototype("elm"), nullptr);
  EXPECT_EQ(Services().footprintSize(Oak()), 2000.f);
  EXPECT_FALSE(Services().floats(Oak()));
  EXPECT_TRUE(Services().floats(Reed()));
  EXPECT_EQ(*Services().excludedGrounds(Reed()), std::vector<i32>({tcGROUND_ROCK}));
  entDisconnectForestBrushes();
  EXPECT_EQ(Services().plant, nullptr);
}

// A planted tree stands in the cell under it (made on demand, held by the
// manager), where the brush put it; the next tree must keep its distance;
// clearing a disc removes the trees in it and says where they stood;
// reshaping the ground removes the forests of the cells it touches.
TEST_F(ForestBrushesTest, PlantedTreesJoinTheirCellKeepApartAndClear) {
  ASSERT_TRUE(Services().plant(Oak(), 1500.f, 900.f, 12.f, 0.5f));
  ASSERT_TRUE(Services().plant(Oak(), 5000.f, 5000.f, 30.f, 0.f));
  entForest* cell = Cell(1, 1);
  ASSERT_NE(cell, nullptr);
  ASSERT_EQ(cell->GetMemberCount(), 1u);
  const kmMatrix4& m = cell->GetMember(0)->GetLocalMatrix();
  EXPECT_FLOAT_EQ(m[12], 1500.f);
  EXPECT_FLOAT_EQ(m[13], 900.f);
  EXPECT_FLOAT_EQ(m[14], 12.f);
  EXPECT_NEAR(m[0], std::cos(0.5f), 1e-5f);
  EXPECT_EQ(cell->GetMemberPrototype(0), Oak());
  const auto& held = m_world.Manager().GetEntities();
  EXPECT_NE(std::find(held.begin(), held.end(), cell), held.end());
  EXPECT_EQ(m_forests.GetGrid().GetCell(0), nullptr) << "no cell is made by a look-up";

  // Half widths 1000 + 1000: the cells within 1000 of the point are asked.
  EXPECT_FALSE(Services().hasRoomFor(1500.f, 2400.f, 1000.f));
  EXPECT_TRUE(Services().hasRoomFor(1500.f, 4000.f, 1000.f));
  EXPECT_FALSE(Services().hasRoomFor(1500.f, 900.f, 0.f)) << "the same spot";

  std::vector<std::pair<f32, f32>> removed;
  Services().clear(1400.f, 900.f, 150.f, [&](f32 x, f32 y) { removed.emplace_back(x, y); });
  EXPECT_EQ(cell->GetMemberCount(), 0u);
  EXPECT_EQ(removed, (std::vector<std::pair<f32, f32>>{{1500.f, 900.f}}));
  EXPECT_EQ(Cell(6, 6)->GetMemberCount(), 1u) << "the tree outside the disc stays";
  Services().clear(5000.f, 5000.f, 100.f, nullptr);
  EXPECT_EQ(Cell(6, 6)->GetMemberCount(), 0u);

  // Reshaped ground takes the whole forests of the cells over it, and only
  // those (samples of 100, cells of 800).
  ASSERT_TRUE(Services().plant(Oak(), 1500.f, 900.f, 0.f, 0.f));
  ASSERT_TRUE(Services().plant(Oak(), 2500.f, 900.f, 0.f, 0.f));
  Services().removeForests(10, 10, 15, 12);
  EXPECT_EQ(Cell(1, 1), nullptr);
  EXPECT_NE(Cell(3, 1), nullptr);
}

// The forest floor: samples within 500 of a tree with humus, in the cell
// that holds the sample; a tree without humus covers nothing.
TEST_F(ForestBrushesTest, TreesWithHumusMakeForestFloorAroundThem) {
  tcTerrainSize size;
  size.Width = size.Height = 64;
  size.CellSize = 100.f;
  tcSoilMap soils(&size);
  soils.Reset();
  ASSERT_TRUE(Services().plant(Oak(), 2000.f, 2000.f, 0.f, 0.f));
  ASSERT_TRUE(Services().plant(Reed(), 4000.f, 4000.f, 0.f, 0.f));
  soils.RecomputeForestFloor();
  for (const auto& [i, j, humus] : std::vector<std::tuple<u32, u32, bool>>{{20, 20, true},
                                                                           {23, 20, true},
                                                                           {24, 20, false},  // the next cell's sample
                                                                           {20, 16, true},
                                                                           {20, 15, false},
                                                                           {17, 17, true},
                                                                           {16, 23, false},  // 500 away: not within
                                                                           {40, 40, false}})
    EXPECT_EQ(soils.GetDrawKind(i, j) == tcGROUND_HUMUS, humus) << i << "," << j;
}

// The preview of a kind is a new entity of it where the brush points,
// held by the placement as the entity being placed; it follows the brush,
// and a null kind leaves nothing placed.
TEST_F(ForestBrushesTest, APreviewIsTheEntityBeingPlaced) {
  entPosing posing;
  entPosing::SetInstance(&posing);
  const auto where = [&] {
    kmPnt3<float> at;
    if (const sgGraphic* node = posing.GetPlacingEntity()->GetSceneNode()) node->GetLocalMatrix().GetTranslation(&at);
    return at;
  };
  Services().preview(Oak(), 1000.f, 2000.f, 30.f);
  ASSERT_NE(posing.GetPlacingEntity(), nullptr);
  EXPECT_EQ(static_cast<const void*>(posing.GetPlacingEntity()->GetPrototype()), Oak());
  EXPECT_FALSE(posing.GetPlacingEntity()->IsInWorld());
  EXPECT_EQ(where(), kmPnt3<float>(1000.f, 2000.f, 30.f));
  Services().movePreview(1500.f, 2500.f, 40.f);
  EXPECT_EQ(where(), kmPnt3<float>(1500.f, 2500.f, 40.f));
  Services().preview(Reed(), 0.f, 0.f, 0.f);
  EXPECT_EQ(static_cast<const void*>(posing.GetPlacingEntity()->GetPrototype()), Reed()) << "the oak's preview went";
  Services().preview(nullptr, 0.f, 0.f, 0.f);
  EXPECT_EQ(posing.GetPlacingEntity(), nullptr);
  Services().movePreview(1.f, 2.f, 3.f);  // nothing placed: nothing moves
  entPosing::SetInstance(nullptr);
}

}  // namespace
