// The simulation maps: the +/-16383 encoding, discs under the four
// operators, road propagation, the overlay colours and what the maps
// write into the houses.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "FrameworkBase/wdServiceSlot.h"
#include "SimulationController/simModuleRoadGraph.h"
#include "SimulationController/simRawSimulationMap.h"
#include "SimulationController/simRoadServices.h"
#include "TestSupport.h"

namespace {

using namespace TestSupport;
using P = kmPnt3<f32>;

// A map of 40 x 30 cells of 100 units.
struct Map : simRawSimulationMap {
  Map() {
    Init(100.f, 0xFF102030u, 0x80405060u);
    ResizeTo(4000.f, 3000.f);
  }
  i32 Cells(i16 value) const {
    i32 n = 0;
    for (size_t i = 0; i < GetGrid().Count(); ++i) n += GetGrid().Data()[i] == value;
    return n;
  }
};

TEST(simRawSimulationMap, Encoding) {
  Map m;
  ASSERT_EQ(m.GetWidth(), 40);
  ASSERT_EQ(m.GetHeight(), 30);
  EXPECT_EQ(m.Decode(0), 0.f);
  EXPECT_EQ(m.Decode(16383), 1.f);
  EXPECT_EQ(m.Decode(-16383), -1.f);
  EXPECT_EQ(m.Encode(-1.f), -16383);
  EXPECT_EQ(m.Encode(1.f), 16383);
  EXPECT_EQ(m.Encode(0.f), 0);
  EXPECT_EQ(m.Encode(-5.f), -16383);
  m.m_min = 0.f;
  m.m_max = 100.f;
  m.SetValue(150.f, 250.f, 75.f);
  EXPECT_EQ(m.RawAt(1, 2), static_cast<i16>(static_cast<i32>(0.75f * 32766.f) - 16383));
  EXPECT_NEAR(m.GetValue(199.f, 299.f), 75.f, 0.01f);
  // Outside the map: nothing written, 0 read.
  m.SetValue(-150.f, 10.f, 50.f);
  m.SetValue(4000.f, 10.f, 50.f);
  m.SetValue(1e30f, -1e30f, 50.f);
  EXPECT_EQ(m.GetValue(-150.f, 10.f), 0.f);
  EXPECT_TRUE(m.IsInside(-1.f, 10.f));  // the cell is trunc(-0.01) = 0
  EXPECT_EQ(m.GetValue(10.f, 3000.f), 0.f);
  // A value that is no number writes nothing.
  m.SetValue(150.f, 250.f, std::numeric_limits<f32>::quiet_NaN());
  EXPECT_NEAR(m.GetValue(150.f, 250.f), 75.f, 0.01f);
  EXPECT_EQ(m.Encode(std::numeric_limits<f32>::quiet_NaN()), 0);
  EXPECT_EQ(m.Cells(0), 40 * 30 - 1);
  m.Fill(-0.5f);
  EXPECT_EQ(m.Cells(-8191), 40 * 30);
}

// The cells a disc of the given range touches, under each operator: add
// and the capped pass (a cap no visit reaches) add the value at each
// visit, so a cell visited twice holds twice the value; raise sets it;
// clear empties an accumulation the capped pass filled.
std::vector<i16> DiscCells(const char* op, f32 range) {
  Map m;
  const P centre(2000, 1500, 0);
  if (std::string(op) == "add") m.AddDisc(centre, 0.01f, 1e9f, range);
  if (std::string(op) == "raise") m.RaiseDisc(centre, 0.01f, 1e9f, range);
  if (std::string(op) == "capped") {
    m.ClearAccumulationDisc(centre, 1e9f);
    m.AddDiscCapped(centre, 0.01f, 0.9f, 1e9f, range);
  }
  if (std::string(op) == "clear") {
    m.ClearAccumulationDisc(centre, 1e9f);
    m.AddDiscCapped(centre, 0.01f, 0.9f, 1e9f, 1e9f);
    m.ClearAccumulationDisc(centre, range);
    const tcGrid<i16>& acc = *m.GetAccumulation();
    std::vector<i16> cells(acc.Data(), acc.Data() + acc.Count());
    // Cleared cells read 163, the others 0, like the adding operators.
    for (i16& c : cells) c = c == 0 ? 163 : 0;
    return cells;
  }
  return std::vector<i16>(m.GetGrid().Data(), m.GetGrid().Data() + m.GetGrid().Count());
}

TEST(simRawSimulationMap, DiscsVisitEveryCellOnce) {
  for (const char* op : {"add", "raise", "capped", "clear"})
    for (f32 range : {0.f, 50.f, 99.f, 100.f, 250.f, 730.f, 1200.f}) {
      const std::vector<i16> cells = DiscCells(op, range);
      const i32 r = static_cast<i32>(range / 100.f);
      i32 touched = 0;
      for (i32 y = 0; y < 30; ++y)
        for (i32 x = 0; x < 40; ++x) {
          const i16 c = cells[static_cast<size_t>(y * 40 + x)];
          ASSERT_TRUE(c == 0 || c == 163) << op << " " << range << " at " << x << "," << y << ": " << c;
          if (!c) continue;
          ++touched;
          const f32 d = std::sqrt(static_cast<f32>((x - 20) * (x - 20) + (y - 15) * (y - 15)));
          EXPECT_LE(d, r + 0.5f) << op;
        }
      // Every cell well inside the radius is visited.
      for (i32 y = 0; y < 30; ++y)
        for (i32 x = 0; x < 40; ++x)
          if (r >= 1 && (x - 20) * (x - 20) + (y - 15) * (y - 15) <= (r - 1) * (r - 1)) {
            EXPECT_EQ(cells[static_cast<size_t>(y * 40 + x)], 163) << op << " " << range << " at " << x << "," << y;
          }
      const std::vector<i16> add = DiscCells("add", range);
      EXPECT_EQ(touched, static_cast<i32>(add.size() - std::count(add.begin(), add.end(), 0))) << op << " " << range;
      if (r == 0) {
        EXPECT_EQ(touched, 1) << op;
      }
    }
  // A disc reaching in from outside changes the cells inside; a small disc
  // centred outside changes nothing.
  Map m;
  m.AddDisc(P(-300, 1500, 0), 0.01f, 1e9f, 600.f);
  EXPECT_EQ(m.RawAt(0, 15), 163);
  EXPECT_EQ(m.RawAt(3, 15), 163);
  EXPECT_EQ(m.RawAt(5, 15), 0);
  Map n;
  n.AddDisc(P(-300, 1500, 0), 0.5f, 0.f, 50.f);
  EXPECT_EQ(n.Cells(0), 40 * 30);
  // Absurd ranges end quickly and stay within the grid.
  n.RaiseDisc(P(-1e20f, 1e20f, 0), 0.5f, 0.f, 1e30f);
  EXPECT_EQ(n.Cells(8191), 40 * 30);
  n.AddDisc(P(1e6f, 1500, 0), 0.5f, 1e30f, 1e30f);
  EXPECT_EQ(n.Cells(16382), 40 * 30);
  // Centres, amounts, caps and ranges that are no numbers change nothing.
  const f32 nan = std::numeric_limits<f32>::quiet_NaN();
  Map q;
  q.ClearAccumulationDisc(P(2000, 1500, 0), 500.f);
  for (const P& c : {P(nan, 1500, 0), P(2000, nan, 0), P(2000, 1500, 0)}) {
    const bool number = !std::isnan(c.x) && !std::isnan(c.y);
    const f32 value = number ? nan : 0.5f;
    q.AddDisc(c, value, 0.f, 500.f);
    q.RaiseDisc(c, value, 0.f, 500.f);
    q.AddDiscCapped(c, value, 0.9f, 0.f, 500.f);
  }
  q.AddDiscCapped(P(2000, 1500, 0), 0.5f, nan, 0.f, 500.f);
  q.AddDisc(P(2000, 1500, 0), 0.5f, nan, 500.f);
  q.RaiseDisc(P(2000, 1500, 0), 0.5f, nan, 500.f);
  q.AddDiscCapped(P(2000, 1500, 0), 0.5f, 0.9f, nan, 500.f);
  q.AddDisc(P(2000, 1500, 0), 0.5f, 0.f, nan);
  q.ClearAccumulationDisc(P(nan, nan, 0), nan);
  // Infinite ranges leave no falloff to add.
  const f32 inf = std::numeric_limits<f32>::infinity();
  q.ClearAccumulationDisc(P(2000, 1500, 0), 500.f);
  q.AddDiscCapped(P(2000, 1500, 0), 0.5f, 0.9f, -inf, inf);
  q.AddDisc(P(2000, 1500, 0), 0.5f, -inf, inf);
  q.RaiseDisc(P(2000, 1500, 0), 0.5f, -inf, inf);
  EXPECT_EQ(q.Cells(0), 40 * 30);
}

TEST(simRawSimulationMap, RaiseAddAndCappedOperators) {
  Map m;
  // Falloff: full to 200, none beyond 600.
  m.RaiseDisc(P(2000, 1500, 0), 0.5f, 200.f, 600.f);
  EXPECT_EQ(m.RawAt(20, 15), 8191);
  EXPECT_EQ(m.RawAt(22, 15), 8191);
  EXPECT_EQ(m.RawAt(24, 15), static_cast<i16>(0.5f * 8191.5f));
  EXPECT_EQ(m.RawAt(27, 15), 0);
  // A lower raise changes nothing; a higher one only where it is higher.
  m.RaiseDisc(P(2000, 1500, 0), 0.25f, 200.f, 600.f);
  EXPECT_EQ(m.RawAt(20, 15), 8191);
  m.RaiseDisc(P(2400, 1500, 0), 0.9f, 0.f, 100.f);
  EXPECT_EQ(m.RawAt(24, 15), static_cast<i16>(0.9f * 16383.f));
  // Add clamps at both ends.
  m.AddDisc(P(2000, 1500, 0), 0.8f, 200.f, 600.f);
  EXPECT_EQ(m.RawAt(20, 15), 16383);
  m.AddDisc(P(500, 500, 0), -3.f, 300.f, 300.f);
  EXPECT_EQ(m.RawAt(5, 5), -16383);

  // Two capped emitters add no more than the cap; after a clear, again.
  Map c;
  c.AddDiscCapped(P(2000, 1500, 0), 0.3f, 0.4f, 500.f, 500.f);  // no accumulation grid yet
  EXPECT_EQ(c.Cells(0), 40 * 30);
  c.ClearAccumulationDisc(P(2000, 1500, 0), 500.f);
  c.AddDiscCapped(P(2000, 1500, 0), 0.3f, 0.4f, 500.f, 500.f);
  c.AddDiscCapped(P(2100, 1500, 0), 0.3f, 0.4f, 500.f, 500.f);
  EXPECT_EQ(c.RawAt(20, 15), static_cast<i16>(0.4f * 16383.f));
  c.ClearAccumulationDisc(P(2000, 1500, 0), 500.f);
  c.AddDiscCapped(P(2000, 1500, 0), 0.3f, 0.4f, 500.f, 500.f);
  EXPECT_EQ(c.RawAt(20, 15), static_cast<i16>(0.4f * 16383.f) + static_cast<i16>(0.3f * 16383.f));
  // Cap 0: the negative form, nothing to do on a clear accumulation.
  Map z;
  z.ClearAccumulationDisc(P(2000, 1500, 0), 500.f);
  z.AddDiscCapped(P(2000, 1500, 0), 0.3f, 0.f, 500.f, 500.f);
  EXPECT_EQ(z.Cells(0), 40 * 30);
  z.AddDiscCapped(P(2000, 1500, 0), -0.3f, -0.2f, 500.f, 500.f);
  z.AddDiscCapped(P(2000, 1500, 0), -0.3f, -0.2f, 500.f, 500.f);
  EXPECT_EQ(z.RawAt(20, 15), static_cast<i16>(-0.2f * 16383.f));
}

TEST(simRawSimulationMap, ColourImage) {
  Map m;
  m.RawAt(0, 0) = 0;
  m.RawAt(1, 0) = 63;
  m.RawAt(2, 0) = -16383;
  m.RawAt(3, 0) = 16383;
  std::vector<u8> px(static_cast<size_t>(m.GetWidth() * m.GetHeight()) * 4);
  m.FillColourImage(px.data(), 40);
  EXPECT_EQ(std::vector<u8>(px.begin(), px.begin() + 16),
            (std::vector<u8>{0x30, 0x20, 0x10, 0, 0x30, 0x20, 0x10, 40, 0x60, 0x50, 0x40, 222, 0x30, 0x20, 0x10, 222}));
  // The copy grid is shown when there is one.
  m.CreateCopyGrid();
  m.FillColourImage(px.data(), 40);
  EXPECT_EQ(px[7], 0);
  m.UpdateCopyGrid();
  m.FillColourImage(px.data(), 40);
  EXPECT_EQ(px[7], 40);
}

TEST(simRawSimulationMap, RoadsAndHouses) {
  simModuleRoadGraph graph;
  graph.AddRoad(P(500, 1000, 0), P(2500, 1000, 0), 0, nullptr);
  Map m;
  entRoadLink road;
  road.state = entRoadLink::kBeside;
  P at;
  graph.FindNearestRoad(road.link, at, P(500, 1000, 0));
  road.point = P(500, 1000, 0);
  m.FillWithRoads(0.f);
  EXPECT_TRUE(m.RaiseAlongRoads(road, 0.8f, 1000.f, 3000.f));
  EXPECT_FLOAT_EQ(graph.FindPoint(P(500, 1000, 0))->value, 0.8f);
  EXPECT_FLOAT_EQ(graph.FindPoint(P(2500, 1000, 0))->value, 0.4f);
  entRoadLink none;
  EXPECT_FALSE(m.RaiseAlongRoads(none, 0.8f, 1000.f, 3000.f));
  // Capped: two emitters add no more than the cap at each point; after a
  // reset of the accumulation they add again.
  m.FillWithRoads(0.f);
  m.ResetRoadAccumulation();
  for (int i = 0; i < 2; ++i) m.AddAlongRoadsCapped(road, 0.3f, 0.4f, 1000.f, 3000.f);
  m.AddAlongRoadsCapped(none, 0.3f, 0.4f, 1000.f, 3000.f);
  EXPECT_FLOAT_EQ(graph.FindPoint(P(500, 1000, 0))->value, 0.4f);
  EXPECT_FLOAT_EQ(graph.FindPoint(P(2500, 1000, 0))->value, 0.3f);
  m.ResetRoadAccumulation();
  m.AddAlongRoadsCapped(road, 0.3f, 0.4f, 1000.f, 3000.f);
  EXPECT_FLOAT_EQ(graph.FindPoint(P(500, 1000, 0))->value, 0.7f);
  // The road points take the cells under them.
  m.Fill(0.f);
  m.SetValue(2500.f, 1000.f, 0.5f);
  m.SampleRoadPoints();
  EXPECT_NEAR(graph.FindPoint(P(2500, 1000, 0))->value, 0.5f, 1e-4f);
  EXPECT_EQ(graph.FindPoint(P(500, 1000, 0))->value, 0.f);
  // Then the values along the road, as before.
  m.FillWithRoads(0.f);
  EXPECT_TRUE(m.RaiseAlongRoads(road, 0.8f, 1000.f, 3000.f));
  m.WriteRoadValues(true);
  EXPECT_NEAR(m.GetValue(1550.f, 1000.f), 0.59f, 0.02f);
  EXPECT_EQ(m.GetValue(1550.f, 1200.f), 0.f);

  // Slot 5 reads the road only, 8 the house's cell, 9 the cell plus the
  // road; a house without road keeps its slots.
  m.Fill(0.f);
  m.SetValue(1500.f, 1000.f, 0.25f);
  m.SetValue(200.f, 200.f, 0.5f);
  f32 linked[15] = {}, lone[15] = {};
  entRoadLink houseRoad = road;
  houseRoad.point = P(1500, 1000, 0);
  simRoadServices::Get().mapHouses.Set(&TestSupport::kServiceOwner, [&](std::vector<simMapHouse>& out) {
    out.push_back({&houseRoad, P(200, 200, 0), linked});
    out.push_back({&none, P(200, 200, 0), lone});
  });
  for (i32 slot : {5, 8, 9, 1}) m.ApplyToHouses(slot, 1.f, 2.f);
  EXPECT_NEAR(linked[5], 2.f * (1.f + 0.6f), 1e-3f);
  EXPECT_NEAR(linked[8], 2.f * (1.f + 0.5f), 1e-3f);
  EXPECT_NEAR(linked[9], 2.f * (1.f + 0.25f + 0.6f), 1e-3f);
  EXPECT_NEAR(linked[1], 2.f * (1.f + 0.25f), 1e-3f);
  EXPECT_NEAR(lone[8], 3.f, 1e-3f);
  EXPECT_EQ(lone[5], 0.f);
  EXPECT_EQ(lone[9], 0.f);
  wdEmptyServicesOf(&TestSupport::kServiceOwner);
}

TEST(simRawSimulationMap, ListenersAndBrokenCellSizes) {
  Map m;
  auto* e = reinterpret_cast<entBase*>(0x10);
  m.AddListener(e);
  m.AddListener(e);
  EXPECT_EQ(m.m_listeners.size(), 1u);
  m.RemoveListener(e);
  EXPECT_TRUE(m.m_listeners.empty());
  LogCapture log({krLOG_WARNING_FILE});
  simRawSimulationMap broken;
  broken.Init(0.f, 0, 0);
  EXPECT_EQ(broken.m_cellSizeX, 1.f);
  broken.ResizeTo(1e9f, 1e9f);
  EXPECT_EQ(broken.GetWidth(), 0);
  EXPECT_GE(log.Count(), 2u);
  broken.AddDisc(P(0, 0, 0), 1.f, 10.f, 10.f);
  broken.Fill(1.f);
}

}  // namespace
