/*
 * Checks how a forest grid hands out its cells: a look-up by world position makes a missing cell
 * and clamps points outside, while look-ups by terrain cell and the visits find only cells that
 * exist. Made cells are entities of the world's manager, so the tests count its entities to see
 * whether a call created anything. Tree removal is checked on a cell's member list and on the
 * terrain's refresh count.
 */
#include <gtest/gtest.h>

#include <functional>
#include <vector>

#include "EntityController/entForest.h"
#include "EntityController/entForestGrid.h"
#include "EntityTestSupport.h"
#include "SceneGraph/sgGraphic.h"

namespace {

// 64 x 32 terrain cells of 100: 8 x 4 forest cells of 800.
class entForestGridTest : public ::testing::Test {
 protected:
  entForestGridTest() { m_grid.Resize(64, 32, 100.f); }

  // Gathers cells in the order the visit reaches them, so expectations on the result check order
  // as well as membership.
  std::vector<entForest*> Visited(const std::function<void(const entForestGrid::CellVisit&)>& visit) {
    std::vector<entForest*> cells;
    visit([&cells](entForest* cell) { cells.push_back(cell); });
    return cells;
  }

  // Declared before the grid so that it is destroyed after it, as its manager holds the grid's
  // cells.
  EntityTest::World m_world;
  entForestGrid m_grid;
};

TEST_F(entForestGridTest, CellsAreMadeOnDemandAndClamped) {
  EXPECT_EQ(m_grid.GetWidth(), 8u);
  EXPECT_EQ(m_grid.GetHeight(), 4u);
  EXPECT_EQ(m_grid.GetCellSize(), 800.f);
  EXPECT_EQ(m_grid.GetCellAtTerrainCell(0, 0), nullptr);
  entForest* corner = m_grid.GetCellAt(-50.f, -1.f);
  ASSERT_NE(corner, nullptr);
  EXPECT_EQ(m_grid.GetCellAt(10.f, 799.f), corner);
  // Terrain cell (7, 7) is still in forest cell (0, 0), since 7 / 8 rounds down to 0.
  EXPECT_EQ(m_grid.GetCellAtTerrainCell(7, 7), corner);
  EXPECT_EQ(m_world.Manager().GetEntities().size(), 1u);
  const f32* box = corner->GetStoredBox();
  EXPECT_EQ(box[3], 800.f);
  EXPECT_EQ(box[4], 800.f);
  // Past the grid: the last column and row.
  entForest* far = m_grid.GetCellAt(1e9f, 1e9f);
  EXPECT_EQ(m_grid.GetCellAtTerrainCell(63, 31), far);
  EXPECT_EQ(far->GetStoredBox()[0], 7 * 800.f);
  std::vector<entForest*> cells;
  // The area spans columns 0 to 1 and rows 0 to 1. Three of those four cells are new, which with
  // the two corners makes five entities.
  m_grid.CollectCells(kmPnt2<float>(0.f, 0.f), kmPnt2<float>(1000.f, 900.f), cells);
  EXPECT_EQ(cells.size(), 4u);
  EXPECT_EQ(cells[0], corner);
  EXPECT_EQ(m_world.Manager().GetEntities().size(), 5u);
}

// The listed trees leave their cell, repeated indices once, the others
// keep their order, and the terrain under the cell is refreshed.
TEST_F(entForestGridTest, RemovingCellTreesRefreshesTheTerrain) {
  entForest* cell = m_grid.GetCellAt(900.f, 100.f);
  std::vector<sgGraphic*> trees;
  for (int i = 0; i < 4; ++i) {
    trees.push_back(KR_NEW(krMEMCAT_DEFAULT, sgGraphic));
    cell->AddMember(trees.back(), nullptr);
  }
  EntityTest::GridTerrain terrain(64, 0, 0);
  // Index 2 is listed twice and out of order; trees 1 and 3 must still be the ones left.
  entForestSelection removal{cell, {2, 0, 2}};
  RemoveCellTrees(removal, &terrain);
  ASSERT_EQ(cell->GetMemberCount(), 2u);
  EXPECT_EQ(cell->GetMember(0), trees[1]);
  EXPECT_EQ(cell->GetMember(1), trees[3]);
  EXPECT_EQ(terrain.m_refreshes, 1);
  entForestSelection none;
  RemoveCellTrees(none, &terrain);
  EXPECT_EQ(terrain.m_refreshes, 1);
}

TEST_F(entForestGridTest, VisitsReachExistingCellsOnly) {
  EXPECT_TRUE(Visited([&](auto& v) { m_grid.VisitCircle(kmPnt2<float>(1000.f, 1000.f), 500.f, v); }).empty());
  EXPECT_TRUE(m_world.Manager().GetEntities().empty());
  entForest* a = m_grid.GetCellAt(900.f, 900.f);
  entForest* b = m_grid.GetCellAt(2500.f, 900.f);
  EXPECT_EQ(Visited([&](auto& v) { m_grid.VisitCircle(kmPnt2<float>(1000.f, 1000.f), 500.f, v); }),
            std::vector<entForest*>{a});
  // The segment crosses columns 1 to 3 of row 1; column 2 has no cell and is passed over.
  EXPECT_EQ(Visited([&](auto& v) {
              m_grid.VisitSegment(kmPnt2<float>(850.f, 850.f), kmPnt2<float>(2450.f, 850.f), 10.f, v);
            }),
            (std::vector<entForest*>{a, b}));
  EXPECT_TRUE(Visited([&](auto& v) { m_grid.VisitPolygon({}, v); }).empty());
  // Removed cells leave empty slots that are made again on demand.
  m_grid.RemoveCells(8, 8, 15, 15);
  // Terrain cells 8 to 15 both ways are exactly forest cell (1, 1), so the cell in column 3
  // survives.
  EXPECT_EQ(m_grid.GetCellAtTerrainCell(8, 8), nullptr);
  EXPECT_EQ(m_grid.GetCellAtTerrainCell(25, 8), b);
  EXPECT_NE(m_grid.GetCellAt(900.f, 900.f), nullptr);
}

}  // namespace
