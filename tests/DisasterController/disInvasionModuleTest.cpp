// The invasion module: its settings file, the grid's size and cost build,
// the cost raised along a route, the route itself and the overlay's pixels.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "Core/krINI.h"
#include "Core/krLogChannelManager.h"
#include "DisasterController/disInvasionModule.h"
#include "TestSupport.h"

namespace {

using TestSupport::LogCapture;
using P = kmPnt3<f32>;

// The terrain callback captures this, so an Invasion must not be copied or moved once built.
struct Invasion {
  disInvasionModule module{nullptr};
  u32 cells;
  f32 cellSize;
  std::function<f32(f32, f32)> height;
  explicit Invasion(u32 terrainCells = 32, f32 terrainCellSize = 400.f)
      : cells(terrainCells), cellSize(terrainCellSize) {
    // The size, cell size and height function are read when the module asks, not when the source
    // is set. A test can therefore assign height after Read and before PrepareCostGrid. An
    // unassigned height is handed over as an empty function.
    module.SetTerrainSource([this] {
      simPathTerrain t;
      t.width = t.height = cells;
      t.cellSize = cellSize;
      t.heightAt = height;
      return t;
    });
  }
  // The krINI dies on return, so what the tests read afterwards has to be held by the module
  // itself.
  void Read(const char* text) {
    krINI ini;
    ini.LoadFromText(krString(text), true);
    module.ReadConfig(ini);
  }
};

TEST(disInvasionModule, SettingsFileAndItsFaults) {
  LogCapture log({krLOG_FAILED});
  Invasion a;
  a.Read(
      "[INVASION_GLOBAL]\nDoRender=1\nCellSize=800\n"
      "[A]\nSlopeFactor=0.5\nRoadCost=258\nSeaDepth=75\n"
      "[B]\nMoveBaseCost=3\n");
  ASSERT_EQ(a.module.GetParamSets().size(), 2u);
  const disPathCostParams& first = *a.module.GetParamSets()[0];
  EXPECT_STREQ(first.name.GetText(), "A");
  EXPECT_FLOAT_EQ(first.slopeFactor, 0.5f);
  // 258 is 256 + 2, so a byte keeps 2.
  EXPECT_EQ(first.roadCost, 2);  // the low byte
  EXPECT_FLOAT_EQ(first.seaDepth, 75.f);
  // Section A gives no MoveBaseCost and gets the default 16; B below overrides it with 3.
  EXPECT_EQ(first.moveBaseCost, 16);
  EXPECT_STREQ(a.module.GetParamSets()[1]->name.GetText(), "B");
  EXPECT_EQ(a.module.GetParamSets()[1]->moveBaseCost, 3);
  EXPECT_EQ(a.module.GetCellSize(), 800.f);
  EXPECT_EQ(disInvasionModule::s_bShowMap, 1);
  EXPECT_FALSE(log.HasOn(krLOG_FAILED));

  // No set, no section at all, a cell size that is no size: reported, and
  // the defaults serve.
  struct Case {
    const char* text;
    f32 cellSize;
  } cases[] = {{"[INVASION_GLOBAL]\nCellSize=0\n", 400.f},
               {"", 400.f},
               {"[INVASION_GLOBAL]\nCellSize=-20\n[A]\n", 400.f},
               {"[INVASION_GLOBAL]\nCellSize=nan\n[A]\n", 400.f}};
  // The first two texts name no set and the last two only have a bad cell size. Either way one set
  // remains, a default one or [A], and index 0 can be prepared.
  for (const Case& c : cases) {
    log.Clear();
    Invasion bad;
    bad.Read(c.text);
    EXPECT_TRUE(log.HasOn(krLOG_FAILED)) << c.text;
    EXPECT_EQ(bad.module.GetCellSize(), c.cellSize);
    ASSERT_EQ(bad.module.GetParamSets().size(), 1u);
    bad.module.PrepareCostGrid({}, 0);
    EXPECT_EQ(bad.module.GetCurrentSet(), 0);
  }
  // The flag is static and DoRender=1 switched it on, so it is put back for the tests that follow.
  disInvasionModule::s_bShowMap = 0;
}

TEST(disInvasionModule, GridSizeAndCostBuild) {
  // The terrain is 128 x 400 = 51200 wide: 51200 / 800 gives 64 cells, while 0.001 would ask for
  // 51200000 a side and is refused with an empty grid.
  struct Case {
    f32 cellSize;
    u32 size;
  } cases[] = {{400.f, 128}, {800.f, 64}, {0.001f, 0}};
  for (const Case& c : cases) {
    LogCapture log({krLOG_FAILED});
    Invasion inv(128, 400.f);
    inv.Read(("[INVASION_GLOBAL]\nCellSize=" + std::to_string(c.cellSize) + "\n[A]\n").c_str());
    inv.module.PrepareCostGrid({}, 0);
    EXPECT_EQ(inv.module.GetGrid().GetWidth(), c.size);
    EXPECT_EQ(inv.module.GetGrid().GetHeight(), c.size);
    if (!c.size) {
      EXPECT_TRUE(log.HasOn(krLOG_FAILED));
      std::vector<P> route;
      inv.module.FindRoute(route, P(800, 800, 0), P(4000, 4000, 0));
      EXPECT_TRUE(route.empty());
      continue;
    }
    const simByteGrid& g = inv.module.GetGrid();
    // The outermost cells are blocked with 255 and open ground costs 1.
    EXPECT_EQ(g.At(0, 5), 255);
    EXPECT_EQ(g.At(c.size - 1, 5), 255);
    EXPECT_EQ(g.At(5, 5), 1);
  }

  // Ground more than 50 below the water level takes the record's flag.
  Invasion lake(32, 400.f);
  lake.Read("[INVASION_GLOBAL]\n[A]\n");
  // Cell 4 covers x from 1600 to 2000 and lies at -60, below the -50 mark; cell 5 starts at 2000
  // and lies at -40, so it keeps the cost 1.
  lake.height = [](f32 x, f32) { return x < 2000.f ? -60.f : -40.f; };
  proPathCostRecord record;
  record.flag = 200;
  lake.module.PrepareCostGrid(record, 0);
  EXPECT_EQ(lake.module.GetGrid().At(4, 5), 200);
  EXPECT_EQ(lake.module.GetGrid().At(5, 5), 1);
}

TEST(disInvasionModule, CostRaisedAlongARoute) {
  Invasion inv(16, 400.f);
  inv.Read("[INVASION_GLOBAL]\n[A]\n");
  inv.module.PrepareCostGrid({}, 0);
  simByteGrid& g = inv.module.EditGrid();
  // The three values sit below, at and above the limit of 16 used in the call.
  g.At(5, 5) = 15;
  g.At(6, 5) = 16;
  g.At(4, 5) = 20;
  g.At(1, 0) = 3;
  // (5 x 400 - 190) / 400 + 0.49 rounds down to cell 5.
  inv.module.AddPathCostOwn({P(5 * 400.f - 190.f, 5 * 400.f, 0)}, 8, 16);
  // 15 + 8 = 23 is cut to the limit 16.
  EXPECT_EQ(g.At(5, 5), 16);
  EXPECT_EQ(g.At(6, 5), 16);
  EXPECT_EQ(g.At(4, 5), 20);  // above the limit already
  // An untouched neighbour goes from 1 to 1 + 8 = 9.
  EXPECT_EQ(g.At(5, 4), 9);
  EXPECT_EQ(g.At(5, 6), 9);
  EXPECT_EQ(g.At(6, 6), 1);  // only the cell and its four sides
  // Cells in row 0 or column 0 never change; points beyond the grid are
  // skipped.
  inv.module.AddPathCostOwn({P(400, 0, 0), P(0, 400, 0), P(-4000, 90000, 0)}, 8, 200);
  EXPECT_EQ(g.At(1, 0), 3);
  EXPECT_EQ(g.At(0, 1), 255);
  // Cell (1, 1) is a side of both (1, 0) and (0, 1), so it is raised twice: 1 + 8 + 8 = 17, well
  // under 200.
  EXPECT_EQ(g.At(1, 1), 17);
}

TEST(disInvasionModule, RouteAndOverlay) {
  Invasion inv(12, 400.f);
  inv.Read("[INVASION_GLOBAL]\n[A]\n");
  std::vector<P> route;
  inv.module.FindRoute(route, P(400, 400, 0), P(4000, 400, 0));
  EXPECT_TRUE(route.empty()) << "no grid yet";

  inv.module.PrepareCostGrid({}, 0);
  inv.module.FindRoute(route, P(400, 400, 0), P(4000, 400, 0));
  // x = 400 is cell 1 and x = 4000 is cell 10, so a straight row has ten points.
  ASSERT_EQ(route.size(), 10u);
  for (size_t i = 0; i < route.size(); ++i) {
    EXPECT_EQ(route[i].x, 400.f * static_cast<f32>(i + 1));
    EXPECT_EQ(route[i].y, 400.f);
    EXPECT_EQ(route[i].z, 4096.f);
  }
  // Costs raised along the row send the next route round them.
  inv.module.AddPathCostOwn(std::vector<P>(route.begin() + 2, route.end() - 2), 200, 250);
  std::vector<P> detour;
  inv.module.FindRoute(detour, P(400, 400, 0), P(4000, 400, 0));
  ASSERT_FALSE(detour.empty());
  bool left = false;
  // Row 2 (y = 800) was raised as well, being a side of row 1: 1 + 200 = 201. Only a point beyond
  // 800 shows that the route left the raised band.
  for (const P& p : detour) left = left || p.y > 800.f;
  EXPECT_TRUE(left);
  // A wall across: no way.
  for (u32 y = 0; y < 12; ++y) inv.module.EditGrid().At(6, y) = 255;
  inv.module.FindRoute(route, P(400, 400, 0), P(4000, 400, 0));
  EXPECT_TRUE(route.empty());

  // The overlay: black below 10, grey from 10, the last route blue.
  inv.module.FindRoute(route, P(400, 400, 0), P(1600, 400, 0));
  // 9 and 10 lie on either side of the grey threshold. They are set before the image is built,
  // which takes its greys from the grid.
  inv.module.EditGrid().At(2, 3) = 9;
  inv.module.EditGrid().At(3, 3) = 10;
  inv.module.BuildOverlayImage();
  const kgImageClass& image = inv.module.GetOverlayImage();
  ASSERT_EQ(image.GetWidth(), 12);
  auto pixel = [&image](u32 x, u32 y) {
    // Four bytes a pixel, blue first: that is why a blue route cell reads 255, 0, 0, 255.
    const u8* p = image.GetRow(y) + 4 * x;
    return std::vector<u32>{p[0], p[1], p[2], p[3]};
  };
  EXPECT_EQ(pixel(2, 3), (std::vector<u32>{0, 0, 0, 255}));
  EXPECT_EQ(pixel(3, 3), (std::vector<u32>{10, 10, 10, 255}));
  // A corner belongs to the blocked frame, so its grey is 255, which is white.
  EXPECT_EQ(pixel(0, 0), (std::vector<u32>{255, 255, 255, 255}));
  ASSERT_GE(inv.module.GetLastRoute().size(), 2u);
  const disCell on = inv.module.GetLastRoute()[1];
  EXPECT_EQ(pixel(on.x, on.y), (std::vector<u32>{255, 0, 0, 255}));
}

}  // namespace
