/*
 * Turns the terrain, buildings, roads, defences and water into byte grids of movement cost, floods
 * those grids from target cells and reads paths by descending the resulting cost maps. A build
 * fits and fills a grid, then applies its layers in an order that decides which one wins where
 * they overlap. Cost and path queries answer from the last flood, so the matching flood must run
 * first. The general searcher is shared by the general, ship and grouping floods, each replacing
 * the one before; ship costs are therefore also copied aside. The debug views at the end paint
 * costs and slopes into overlay images.
 */
#include "SimulationController/simModulePathFinding.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include "Core/krINI.h"
#include "Core/krLogChannelManager.h"
#include "FrameworkBase/wdGlobalIni.h"
#include "GeneralController/genModuleChrono.h"
#include "SimulationController/simMapManagerModule.h"
#include "SimulationController/simModuleRoadGraph.h"
#include "SimulationController/simRoadServices.h"
#include "TERRAINCONTROLLER/tcHeightMap.h"
#include "TERRAINCONTROLLER/tcTerrainController.h"
#include "TERRAINCONTROLLER/tcTerrainModule.h"
#include "TERRAINCONTROLLER/tcTerrainShaderModule.h"

namespace {

// The top byte value marks a cell as closed. The next one down is the dearest open value, used as
// the cap wherever costs are raised without closing the cell.
constexpr u8 kBlocked = 255;
constexpr u8 kNearBorder = 254;
// Ground closes once it lies more than 50 below the water level, while ships need a depth above
// 2.5. Depths in between are therefore open to both as far as water is concerned.
constexpr f32 kWaterMargin = 50.f;
constexpr f32 kShipMargin = 2.5f;

// Point in polygon, x-y plane (crossing count).
bool InPolygon(const std::vector<kmPnt3<f32>>& poly, f32 x, f32 y) {
  // Each edge crossed to the right of the point flips the result. For a square from 0 to 10 and
  // the point (5, 5), the edge at x = 10 flips it and the edge at x = 0 does not, so it is inside.
  // Horizontal edges fail the first test, which keeps the division from meeting a zero height.
  bool in = false;
  for (size_t i = 0, j = poly.size() - 1; i < poly.size(); j = i++) {
    const kmPnt3<f32>& a = poly[i];
    const kmPnt3<f32>& b = poly[j];
    if ((a.y > y) != (b.y > y) && x < (b.x - a.x) * (y - a.y) / (b.y - a.y) + a.x) in = !in;
  }
  return in;
}

}  // namespace

// The current value of each parameter is passed as its own default, so a missing key keeps it, and
// a null file changes nothing.
void simPathParams::Read(krINI* ini) {
  if (!ini) return;
  const char* s = "PARAM_PATHFINDING";
  SlopeMax = ini->GetFloat(s, "SlopeMax", SlopeMax);
  SlopeThresholdSup = ini->GetFloat(s, "SlopeThresholdSup", SlopeThresholdSup);
  SlopeThresholdInf = ini->GetFloat(s, "SlopeThresholdInf", SlopeThresholdInf);
  ValSlopeSup = ini->GetInt(s, "ValSlopeSup", ValSlopeSup);
  ValSlopeInf = ini->GetInt(s, "ValSlopeInf", ValSlopeInf);
  AddTroopOnPath = ini->GetInt(s, "AddTroopOnPath", AddTroopOnPath);
  AddTroopMaxOnPath = ini->GetInt(s, "AddTroopMaxOnPath", AddTroopMaxOnPath);
  AddTroopOnPathSee = ini->GetInt(s, "AddTroopOnPathSee", AddTroopOnPathSee);
  AddTroopMaxOnPathSee = ini->GetInt(s, "AddTroopMaxOnPathSee", AddTroopMaxOnPathSee);
  ValBuilding = ini->GetInt(s, "ValBuilding", ValBuilding);
  ValAroundBuilding = ini->GetInt(s, "ValAroundBuilding", ValAroundBuilding);
  ValRoad = ini->GetInt(s, "ValRoad", ValRoad);
  ValSeaBoat = ini->GetInt(s, "ValSeaBoat", ValSeaBoat);
  ValSeaNoBoat = ini->GetInt(s, "ValSeaNoBoat", ValSeaNoBoat);
}

// Without a terrain controller the result keeps its default members. The slope pointer and the
// height function refer to the live terrain rather than to a copy, so the result is meant for
// immediate use and must not outlive the terrain.
simPathTerrain simPathTerrain::FromTerrain() {
  simPathTerrain t;
  const tcTerrainController* terrain = tcTerrainController::GetInstance();
  if (!terrain) return t;
  t.width = terrain->GetSize().Width;
  t.height = terrain->GetSize().Height;
  t.cellSize = terrain->GetSize().CellSize;
  const tcTerrainModule* module = terrain->GetTerrainModule();
  if (module && module->GetHeightMap()) t.slope = &module->GetHeightMap()->Slope();
  t.heightAt = [terrain](f32 x, f32 y) { return terrain->GetHeight(x, y); };
  t.waterLevel = terrain->GetWaterLevel();
  return t;
}

simModulePathFinding::simModulePathFinding(wdControllerBase* controller)
    : wdModuleBase(controller), krProcessInstance(this) {}

simModulePathFinding::~simModulePathFinding() = default;

// The editor's frame adds the Info menu's "PathFinding" popup with the
// switches of the energy and slope views (the menus live above the modules).
void simModulePathFinding::m_vIgnite(const char* name) {
  wdModuleBase::m_vIgnite(name);
  const simPathTerrain terrain = Terrain();
  // The grids get their size and a zero cost here; real costs arrive with the Build methods.
  for (simByteGrid* grid : {&m_generalGrid, &m_roadGrid, &m_shipGrid}) {
    FitGridToTerrain(*grid, terrain);
    grid->Fill(0);
  }
  m_params.Read(wdGlobalIni);
  m_bGridsOutdated = false;
}

simPathTerrain simModulePathFinding::Terrain() const {
  // A source set on the module replaces the live terrain for the grid builds and for path heights.
  return m_terrainSource ? m_terrainSource() : simPathTerrain::FromTerrain();
}

// Cells.

simCell simModulePathFinding::ClampCell(simCell c, const simByteGrid& grid) {
  // Keeps targets off row and column 0 and within the last index. In a grid 100 wide, 0 becomes 1
  // and 120 becomes 99; a negative value turns into a huge unsigned one and also becomes 99.
  auto clamp = [](i32 v, u32 size) {
    const u32 u = static_cast<u32>(v);
    if (u == 0) return 1;
    if (u >= size) return static_cast<i32>(size) - 1;
    return v;
  };
  return {clamp(c.x, grid.GetWidth()), clamp(c.y, grid.GetHeight())};
}

void simModulePathFinding::CellsFromPoints(const std::vector<kmPnt3<f32>>& points, const simByteGrid& grid,
                                           std::vector<simCell>& out) {
  out.clear();
  for (const kmPnt3<f32>& p : points) out.push_back(ClampCell(CellOf(p), grid));
}

// Appends to the path without clearing it, so callers empty it first. A cell maps back to its
// index times the cell size, with the height read from the terrain at that point.
void simModulePathFinding::CellsToPath(const std::vector<simCell>& cells, simPath& path) const {
  const simPathTerrain terrain = Terrain();
  for (const simCell& c : cells) {
    const f32 x = static_cast<f32>(c.x) * kCellSize, y = static_cast<f32>(c.y) * kCellSize;
    path.emplace_back(x, y, terrain.HeightAt(x, y));
  }
}

// Byte-grid writers.

bool simModulePathFinding::GridIsInside(const simByteGrid& grid, i32 column, i32 row) {
  return column >= 0 && row >= 0 && static_cast<u32>(column) < grid.GetWidth() &&
         static_cast<u32>(row) < grid.GetHeight();
}

void simModulePathFinding::GridApply(simByteGrid& grid, i32 column, i32 row, simBrush brush, u8 value) {
  // Cells outside are dropped silently, which lets the line and thick-line writers run past the
  // border.
  if (!GridIsInside(grid, column, row)) return;
  u8& cell = grid.At(column, row);
  // kSet overwrites whatever is there, even a higher cost; the other brush can raise a cell but
  // not lower it.
  if (brush == simBrush::kSet || cell < value) cell = value;
}

void simModulePathFinding::GridFillSpan(simByteGrid& grid, i32 a, i32 row, i32 b, simBrush brush, u8 value) {
  if (row < 0 || static_cast<u32>(row) >= grid.GetHeight()) return;
  // The ends may come in either order and both are included: from 12 to -3 in a grid 10 wide fills
  // columns 0 to 9.
  const i32 from = std::max(std::min(a, b), 0);
  const i32 to = std::min(std::max(a, b), static_cast<i32>(grid.GetWidth()) - 1);
  for (i32 c = from; c <= to; ++c) GridApply(grid, c, row, brush, value);
}

// The two cells are opposite corners in any order, and both their rows and columns are filled.
void simModulePathFinding::GridFillRect(simByteGrid& grid, simCell c0, simCell c1, simBrush brush, u8 value) {
  const i32 r0 = std::max(std::min(c0.y, c1.y), 0);
  const i32 r1 = std::min(std::max(c0.y, c1.y), static_cast<i32>(grid.GetHeight()) - 1);
  for (i32 r = r0; r <= r1; ++r) GridFillSpan(grid, c0.x, r, c1.x, brush, value);
}

void simModulePathFinding::GridDrawLine(simByteGrid& grid, simCell a, simCell b, simBrush brush, u8 value) {
  if (a.y == b.y) return GridFillSpan(grid, a.x, a.y, b.x, brush, value);
  if (a.x == b.x) {
    for (i32 r = std::min(a.y, b.y); r <= std::max(a.y, b.y); ++r) GridApply(grid, a.x, r, brush, value);
    return;
  }
  // Integer line stepping with dy held negative, so one error term serves both axes. From (0, 0)
  // to (3, 1) it writes (0, 0), (1, 0), (2, 1) and (3, 1). Both ends are written, and a step may
  // move diagonally.
  const i32 dx = std::abs(b.x - a.x), dy = -std::abs(b.y - a.y);
  const i32 sx = a.x < b.x ? 1 : -1, sy = a.y < b.y ? 1 : -1;
  i32 err = dx + dy;
  simCell c = a;
  for (;;) {
    GridApply(grid, c.x, c.y, brush, value);
    if (c == b) break;
    const i32 e2 = 2 * err;
    if (e2 >= dy) {
      err += dy;
      c.x += sx;
    }
    if (e2 <= dx) {
      err += dx;
      c.y += sy;
    }
  }
}

void simModulePathFinding::GridFillQuad(simByteGrid& grid, const simCell corners[4], simBrush brush, u8 value) {
  // The corners must run around the outline, since neighbours and the opposite corner are taken by
  // index. An axis-aligned quad goes to the rectangle fill using corners 0 and 2; the others are
  // filled row by row between two edge paths that start at the topmost corner.
  const simCell* q = corners;
  const bool axisAligned = (q[0].x == q[1].x && q[1].y == q[2].y && q[2].x == q[3].x && q[3].y == q[0].y) ||
                           (q[0].y == q[1].y && q[1].x == q[2].x && q[2].y == q[3].y && q[3].x == q[0].x);
  if (axisAligned) return GridFillRect(grid, q[0], q[2], brush, value);
  // Rotate so that the first corner has the smallest row.
  i32 first = 0;
  for (i32 i = 1; i < 4; ++i)
    if (q[i].y < q[first].y) first = i;
  const simCell top = q[first];
  simCell left = q[(first + 3) % 4], right = q[(first + 1) % 4];
  const simCell opposite = q[(first + 2) % 4];
  if (left.x > right.x) std::swap(left, right);
  // The column of an edge path top -> via -> opposite at a row.
  auto column = [&](const simCell& via, i32 row) {
    const simCell& s = row <= via.y ? top : via;
    const simCell& e = row <= via.y ? via : opposite;
    // A flat edge has no slope to divide by, so the column is taken straight from a corner.
    if (e.y == s.y) return row <= via.y ? via.x : e.x;
    // For top (10, 0), side corners (4, 3) and (16, 3) and opposite corner (10, 6), the slopes of
    // the upper edges are -2 and 2, so row 1 is filled from column 8 to 12. Fractions are cut
    // towards zero.
    const f32 slope = static_cast<f32>(e.x - s.x) / static_cast<f32>(e.y - s.y);
    return s.x + static_cast<i32>(static_cast<f32>(row - s.y) * slope);
  };
  const i32 bottom = std::max({left.y, right.y, opposite.y});
  for (i32 row = top.y; row <= bottom; ++row)
    GridFillSpan(grid, column(left, row), row, column(right, row), brush, value);
}

void simModulePathFinding::GridDrawThickLine(simByteGrid& grid, const kmPnt3<f32>& p0, const kmPnt3<f32>& p1, u8 value,
                                             i32 halfWidth) {
  const simCell a = CellOf(p0), b = CellOf(p1);
  // Draws one parallel line per offset in a square. A half width of 3 makes 49 lines, a band 7
  // cells wide for a straight run, and also extends both ends by 3 cells.
  for (i32 dy = -halfWidth; dy <= halfWidth; ++dy)
    for (i32 dx = -halfWidth; dx <= halfWidth; ++dx)
      GridDrawLine(grid, {a.x + dx, a.y + dy}, {b.x + dx, b.y + dy}, simBrush::kSet, value);
}

void simModulePathFinding::GridDangerAdd(simByteGrid& grid, simCell centre, f32 radius, u8 amount) {
  const i32 r = static_cast<i32>(radius);
  for (i32 dy = -r; dy <= r; ++dy)
    for (i32 dx = -r; dx <= r; ++dx) {
      // Trims the square of offsets to a disc, compared in squared cells to avoid a root.
      if (static_cast<f32>(dx * dx + dy * dy) > radius * radius) continue;
      const i32 c = centre.x + dx, w = centre.y + dy;
      if (!GridIsInside(grid, c, w)) continue;
      u8& cell = grid.At(c, w);
      // Closed cells stay closed and open ones stop at 254, so danger makes ground dear without
      // shutting it: 200 plus 30 gives 230, 200 plus 100 gives 254.
      if (cell == kBlocked) continue;
      cell = cell + amount < kBlocked ? static_cast<u8>(cell + amount) : kNearBorder;
    }
}

// Grid writers.

void simModulePathFinding::FitGridToTerrain(simByteGrid& grid, const simPathTerrain& terrain) {
  // A terrain without size leaves the grid as it is.
  if (terrain.width == 0 || terrain.height == 0) return;
  // The world extent is divided by the path cell size and rounded to the nearest whole cell.
  const u32 w = static_cast<u32>(static_cast<f32>(terrain.width) * terrain.cellSize / kCellSize + 0.5f);
  const u32 h = static_cast<u32>(static_cast<f32>(terrain.height) * terrain.cellSize / kCellSize + 0.5f);
  grid.Fit(w, h, 0);
}

// Closes the outermost ring. The general and road builds call it last, because roads, gates or
// other layers could otherwise reopen a border cell.
void simModulePathFinding::WriteFrame(simByteGrid& grid) {
  const i32 w = static_cast<i32>(grid.GetWidth()), h = static_cast<i32>(grid.GetHeight());
  if (!w || !h) return;
  GridFillSpan(grid, 0, 0, w - 1, simBrush::kSet, kBlocked);
  GridFillSpan(grid, 0, h - 1, w - 1, simBrush::kSet, kBlocked);
  for (i32 r = 0; r < h; ++r) {
    grid.At(0, r) = kBlocked;
    grid.At(w - 1, r) = kBlocked;
  }
}

void simModulePathFinding::WriteSlope(simByteGrid& grid, const simPathTerrain& terrain, const simPathParams& p) {
  if (!terrain.slope) return;
  const tcGrid<f32>& slope = *terrain.slope;
  // A size mismatch is logged but the work goes on, relying on the bounds test further down.
  if (slope.GetWidth() * 2 != grid.GetWidth()) KR_LOG(krLOG_FAILED, "Erreur dans le code de PathFinding");
  // The cells of a slope table of another size than the grid's half are
  // clipped to the grid.
  for (u32 j = 1; j + 1 < slope.GetHeight(); ++j)
    for (u32 i = 1; i + 1 < slope.GetWidth(); ++i) {
      const f32 s = slope.At(i, j);
      // Tested from the steepest threshold down, so SlopeMax, SlopeThresholdSup and
      // SlopeThresholdInf must be in falling order for each band to be reached. The configured
      // costs are brought within a byte before they are added.
      const u32 c = s >= p.SlopeMax            ? kBlocked
                    : s >= p.SlopeThresholdSup ? static_cast<u32>(std::clamp(p.ValSlopeSup, 0, 255))
                    : s >= p.SlopeThresholdInf ? static_cast<u32>(std::clamp(p.ValSlopeInf, 0, 255))
                                               : 0u;
      // One slope cell covers a block of 2 by 2 path cells: slope cell (3, 5) goes to columns 6
      // and 7, rows 10 and 11.
      for (u32 dy = 0; dy < 2; ++dy)
        for (u32 dx = 0; dx < 2; ++dx) {
          const i32 x = static_cast<i32>(2 * i + dx), y = static_cast<i32>(2 * j + dy);
          if (!GridIsInside(grid, x, y)) continue;
          u8& cell = grid.At(x, y);
          // The sum stops at 255, so added slope cost cannot wrap a dear cell round to a cheap
          // one.
          cell = static_cast<u8>(std::min<u32>(cell + c, kBlocked));
        }
    }
  const i32 w = static_cast<i32>(grid.GetWidth()), h = static_cast<i32>(grid.GetHeight());
  // The ring below reads cells two steps in from the border, which needs at least four cells a
  // side.
  if (w < 4 || h < 4) return;
  // Makes the ring just inside the border as dear as an open cell can be, or closed where its
  // inner neighbour is closed, which discourages routes along the edge. Layers written later can
  // still replace these values.
  auto edge = [&](i32 x, i32 y, i32 ix, i32 iy) {
    grid.At(x, y) = grid.At(ix, iy) == kBlocked ? kBlocked : kNearBorder;
  };
  for (i32 x = 1; x < w - 1; ++x) {
    edge(x, 1, x, 2);
    edge(x, h - 2, x, h - 3);
  }
  for (i32 y = 1; y < h - 1; ++y) {
    edge(1, y, 2, y);
    edge(w - 2, y, w - 3, y);
  }
}

void simModulePathFinding::WriteBuildings(simByteGrid& grid, bool outline, const simPathParams& p) {
  std::vector<simGridQuad> quads;
  simRoadServices::Get().buildingFootprints(quads);
  for (const simGridQuad& quad : quads) {
    simCell cells[4];
    for (int i = 0; i < 4; ++i) cells[i] = CellOf(quad.corners[i]);
    // The fill overwrites the slope cost below it. The outline follows, since its cells overlap
    // the fill and must end with the ValAroundBuilding value.
    GridFillQuad(grid, cells, simBrush::kSet, static_cast<u8>(p.ValBuilding));
    if (outline)
      for (int i = 0; i < 4; ++i)
        GridDrawLine(grid, cells[i], cells[(i + 1) % 4], simBrush::kSet, static_cast<u8>(p.ValAroundBuilding));
  }
}

void simModulePathFinding::WriteFields(simByteGrid& grid, bool outline, const simPathParams& p) {
  std::vector<std::vector<kmPnt3<f32>>> polygons;
  simRoadServices::Get().fieldPolygons(polygons);
  const i32 w = static_cast<i32>(grid.GetWidth()), h = static_cast<i32>(grid.GetHeight());
  for (const auto& poly : polygons) {
    // Fewer than three points enclose no area, and the bounding box below needs at least one
    // point.
    if (poly.size() < 3) continue;
    kmPnt3<f32> lo = poly[0], hi = poly[0];
    for (const auto& q : poly) {
      lo = kmPnt3<f32>(std::min(lo.x, q.x), std::min(lo.y, q.y), 0.f);
      hi = kmPnt3<f32>(std::max(hi.x, q.x), std::max(hi.y, q.y), 0.f);
    }
    // The bounding box, clipped to the grid, limits which cells are tested. A cell counts as
    // inside when its own world position, its index times the cell size, lies in the polygon.
    const simCell c0 = CellOf(lo), c1 = CellOf(hi);
    for (i32 r = std::max(c0.y, 0); r < std::min(c1.y + 1, h); ++r)
      for (i32 c = std::max(c0.x, 0); c < std::min(c1.x + 1, w); ++c)
        if (InPolygon(poly, static_cast<f32>(c) * kCellSize, static_cast<f32>(r) * kCellSize))
          grid.At(c, r) = static_cast<u8>(p.ValBuilding);
    if (outline)
      for (size_t i = 0; i < poly.size(); ++i)
        GridDrawLine(grid, CellOf(poly[i]), CellOf(poly[(i + 1) % poly.size()]), simBrush::kSet,
                     static_cast<u8>(p.ValAroundBuilding));
  }
}

// Writes the value wherever the water stands more than the margin above the ground. With water at
// 100 and a margin of 50, ground at 40 is written and ground at 60 is not. The land grids pass 255
// to close such cells, the ship grid passes 0 to open them.
void simModulePathFinding::WriteWater(simByteGrid& grid, u8 value, f32 margin, const simPathTerrain& terrain) {
  for (u32 r = 0; r < grid.GetHeight(); ++r)
    for (u32 c = 0; c < grid.GetWidth(); ++c)
      if (terrain.waterLevel >
          margin + terrain.HeightAt(static_cast<f32>(c) * kCellSize, static_cast<f32>(r) * kCellSize))
        grid.At(c, r) = value;
}

// Overwrites the cells along each link, whatever slope, building or water cost they held, so roads
// also reopen closed ground. Without a road graph nothing is written.
void simModulePathFinding::WriteRoads(simByteGrid& grid, u8 value) {
  const simModuleRoadGraph* graph = simModuleRoadGraph::GetInstance();
  if (!graph) return;
  for (const auto& link : graph->GetLinks())
    GridDrawLine(grid, CellOf(link->a->position), CellOf(link->b->position), simBrush::kSet, value);
}

void simModulePathFinding::WriteDefences(simByteGrid& grid, bool sideFlag) {
  std::vector<simGridQuad> walls, towers, gates;
  simRoadServices::Get().defences(walls, towers, gates);
  auto fill = [&](const simGridQuad& quad, simBrush brush) {
    simCell cells[4];
    for (int i = 0; i < 4; ++i) cells[i] = CellOf(quad.corners[i]);
    GridFillQuad(grid, cells, brush, quad.value);
  };
  // With the side flag a wall or tower replaces the cell's cost and may even lower it; without the
  // flag it can just raise it. Those with value 0 are left out.
  const simBrush brush = sideFlag ? simBrush::kSet : simBrush::kMax;
  for (const auto& q : walls)
    if (q.value) fill(q, brush);
  for (const auto& q : towers)
    if (q.value) fill(q, brush);
  // Gates come last and overwrite, even with value 0, so that they cut their passage through the
  // walls and towers just written.
  for (const auto& q : gates) fill(q, simBrush::kSet);
}

void simModulePathFinding::WriteTowerDanger(simByteGrid& grid, u8 sideKey) {
  std::vector<simGridTower> towers;
  simRoadServices::Get().towers(towers);
  for (const simGridTower& t : towers) {
    // Towers whose key equals the asking side add no danger.
    if (t.active == sideKey) continue;
    // The range in cells plus one, later cut to a whole number: a range of 3.5 cells gives a
    // radius of 4.
    const f32 r = (t.rangeMax + kCellSize) / kCellSize;
    // A quarter of the efficacity becomes the added cost, so 100 adds 25 and anything from 1020 up
    // adds 255. Overlapping towers add up, within the cap of GridDangerAdd.
    GridDangerAdd(grid, CellOf(t.position), std::trunc(r),
                  static_cast<u8>(std::clamp(t.efficacity * 0.25f, 0.f, 255.f)));
  }
}

void simModulePathFinding::WriteArmies(simByteGrid& grid) { simRoadServices::Get().stampArmies(grid); }

// Builds.

void simModulePathFinding::BuildGeneralGrid(bool danger, u8 sideKey) {
  // The order matters: roads reopen cells closed by slope, buildings or water, defences then stand
  // across the roads, and danger is added to what is still open. Swapping roads and defences would
  // let routes follow a road through a wall.
  const simPathTerrain terrain = Terrain();
  FitGridToTerrain(m_generalGrid, terrain);
  m_generalGrid.Fill(0);
  WriteSlope(m_generalGrid, terrain, m_params);
  WriteBuildings(m_generalGrid, true, m_params);
  WriteWater(m_generalGrid, kBlocked, kWaterMargin, terrain);
  WriteRoads(m_generalGrid, 1);
  WriteDefences(m_generalGrid, m_bSideFlag);
  if (danger) WriteTowerDanger(m_generalGrid, sideKey);
  WriteFrame(m_generalGrid);
}

// Differs from the general grid in three ways: fields are written, armies are stamped in, and
// roads come after the defences, so a road stays cheap where it crosses a wall. Tower danger plays
// no part here.
void simModulePathFinding::BuildRoadGrid() {
  const simPathTerrain terrain = Terrain();
  FitGridToTerrain(m_roadGrid, terrain);
  m_roadGrid.Fill(0);
  WriteSlope(m_roadGrid, terrain, m_params);
  WriteFields(m_roadGrid, true, m_params);
  WriteBuildings(m_roadGrid, true, m_params);
  WriteWater(m_roadGrid, kBlocked, kWaterMargin, terrain);
  WriteDefences(m_roadGrid, m_bSideFlag);
  WriteRoads(m_roadGrid, 1);
  WriteArmies(m_roadGrid);
  WriteFrame(m_roadGrid);
}

void simModulePathFinding::BuildShipGrid() {
  const simPathTerrain terrain = Terrain();
  FitGridToTerrain(m_shipGrid, terrain);
  // Starts from the opposite state of the land grids: closed throughout, then opened where the
  // water is deep enough. The barriers must follow, or the water would open them again.
  m_shipGrid.Fill(kBlocked);
  WriteWater(m_shipGrid, 0, kShipMargin, terrain);
  std::vector<std::pair<kmPnt3<f32>, kmPnt3<f32>>> barriers;
  simRoadServices::Get().shipBarriers(barriers);
  for (const auto& b : barriers) GridDrawThickLine(m_shipGrid, b.first, b.second, kBlocked, 3);
}

// Floods and paths.

void simModulePathFinding::Flood(Searcher& searcher, const simByteGrid& grid, const std::vector<simCell>& targets,
                                 f32 limit) {
  // The searcher needs the new grid and a reset before the flood, so that costs of an earlier run
  // do not mix with this one.
  searcher.SetGrid(grid);
  searcher.search.Reset();
  searcher.search.Flood(targets, limit);
}

// Rebuilds the road grid and floods it from the road network, so that FindPathToRoad and
// RoadCostAt can answer for any start. It must run again when roads or obstacles change. Without a
// graph the flood still runs, with no targets.
void simModulePathFinding::UpdateRoadGrid(f32 limit) {
  simModuleRoadGraph* graph = simModuleRoadGraph::GetInstance();
  std::vector<simCell> targets;
  BuildRoadGrid();
  if (graph) {
    simRoadLink* keepLink = nullptr;
    kmPnt3<f32> keepPoint;
    if (simRoadServices::Get().mainKeepRoad(keepLink, keepPoint)) {
      // Points start at the reach value before distances are computed from the keep, so points the
      // keep's roads do not connect stay at it. Without a keep road each point gets 0, and the
      // test below no longer tells them apart.
      graph->SetAllPointDistances(kKeepReach);
      graph->ComputeDistancesFrom(keepLink, keepPoint);
    } else {
      graph->SetAllPointDistances(0.f);
    }
    for (const auto& p : graph->GetPoints())
      if (p->distance < kConnected) targets.push_back(ClampCell(CellOf(p->position), m_roadGrid));
    for (const auto& link : graph->GetLinks()) {
      if (link->a->distance >= kConnected) continue;
      // Adds sources at a quarter, half and three quarters of the link, so a long road attracts
      // paths along its length as well as at its ends. From x = 0 to x = 400 these lie at 100, 200
      // and 300.
      for (int k = 1; k <= 3; ++k) {
        const kmPnt3<f32> q =
            link->a->position + (link->b->position - link->a->position) * (static_cast<f32>(k) * 0.25f);
        targets.push_back(ClampCell(CellOf(q), m_roadGrid));
      }
    }
  }
  Flood(m_road, m_roadGrid, targets, limit);
}

// Follows the stored costs from the start down to a source, turns the cells into world points and
// smooths them. An empty path means no way was found and returns false. The cell list is a shared
// member, so the result of one call is gone with the next.
bool simModulePathFinding::FindPathDownFlood(Searcher& searcher, simPath& path, const kmPnt3<f32>& start,
                                             bool useShipCopy) {
  path.clear();
  m_cells.clear();
  // The ship copy holds the costs of the last FloodShips even after another flood has replaced
  // those of the general searcher.
  const disCostField field = useShipCopy
                                 ? disCostField{m_shipCosts.Data(), m_shipCosts.GetWidth(), m_shipCosts.GetHeight()}
                                 : searcher.search.GetCostMap();
  // A start outside the grid has no cost and gives no path; a start on a
  // source is already there: its path is that one cell (the descent itself
  // finds no way down from a cost of 0).
  simCell cell = CellOf(start);
  if (!field.Holds(cell.x, cell.y)) return false;
  if (searcher.search.Clamp(cell) && field.Holds(cell.x, cell.y) && field.At(cell.x, cell.y) == 0.f)
    m_cells.push_back(cell);
  else
    searcher.search.Descend(field, m_cells, CellOf(start));
  CellsToPath(m_cells, path);
  if (path.empty()) return false;
  SmoothPath(path);
  return true;
}

bool simModulePathFinding::FindPathToRoad(simPath& path, const kmPnt3<f32>& start, simRoadLink*& link) {
  link = nullptr;
  if (!FindPathDownFlood(m_road, path, start, false)) return false;
  const simModuleRoadGraph* graph = simModuleRoadGraph::GetInstance();
  if (!graph) return false;
  kmPnt3<f32> nearest;
  const f32 d = graph->FindNearestRoad(link, nearest, path.back());
  // A distance of 0 means the path already ends on the road, so its last point needs no change.
  if (d == 0.f) return true;
  if (!link) return false;
  auto dist2 = [&](const kmPnt3<f32>& q) {
    const kmPnt3<f32> v = q - nearest;
    return kmDot(v, v);
  };
  // Moves the end to a link end when the nearest road point lies close to it, compared as squared
  // distance, and otherwise to that nearest point. The first end wins when both are close.
  if (dist2(link->a->position) < kSnapSq)
    path.back() = link->a->position;
  else if (dist2(link->b->position) < kSnapSq)
    path.back() = link->b->position;
  else
    path.back() = nearest;
  return true;
}

bool simModulePathFinding::RoadCostAt(f32& cost, const kmPnt3<f32>& p) const {
  return m_road.search.GetCost(cost, CellOf(p));
}

void simModulePathFinding::FloodGeneral(const std::vector<kmPnt3<f32>>& positions, f32 limit, u8 sideKey) {
  BuildGeneralGrid(true, sideKey);
  std::vector<simCell> targets;
  CellsFromPoints(positions, m_generalGrid, targets);
  Flood(m_general, m_generalGrid, targets, limit);
}

// Reads whichever flood the general searcher ran last, be it general, ship or grouping.
bool simModulePathFinding::GeneralCostAt(f32& cost, const kmPnt3<f32>& p) const {
  return m_general.search.GetCost(cost, CellOf(p));
}

bool simModulePathFinding::FindPathOnGeneralFlood(simPath& path, const kmPnt3<f32>& start, bool useShipCopy) {
  return FindPathDownFlood(m_general, path, start, useShipCopy);
}

void simModulePathFinding::FloodShips(const std::vector<kmPnt3<f32>>& positions, f32 limit) {
  BuildShipGrid();
  std::vector<simCell> targets;
  CellsFromPoints(positions, m_shipGrid, targets);
  Flood(m_general, m_shipGrid, targets, limit);
  // Kept apart from the searcher because the next general flood replaces its cost map; paths and
  // the energy view read this copy.
  const disCostField costs = m_general.search.GetCostMap();
  m_shipCosts.Assign(costs.width, costs.height, 0.f);
  std::copy(costs.data, costs.data + m_shipCosts.Count(), m_shipCosts.Data());
}

void simModulePathFinding::GroupOnGeneral(const std::vector<kmPnt3<f32>>& positions, f32 limit, std::vector<u32>& ids) {
  BuildGeneralGrid(true, 0);
  std::vector<simCell> sources;
  // Sources keep the order of the positions, since the ids the flood returns are indexes into that
  // list.
  for (const kmPnt3<f32>& p : positions)
    sources.push_back(ClampCell({static_cast<i32>(p.x / kCellSize), static_cast<i32>(p.y / kCellSize)}, m_generalGrid));
  m_general.SetGrid(m_generalGrid);
  m_general.search.Reset();
  m_general.search.FloodLabelled(ids, sources, limit);
  // The flood may leave an id pointing at a position that itself joined an earlier group, so the
  // chains are shortened before the ids are returned.
  ResolveGroupIds(ids);
}

// One forward pass leads each chain to its first member: 0, 0, 1, 3, 2 becomes 0, 0, 0, 3, 0, as
// position 4 takes the already resolved id of position 2.
void simModulePathFinding::ResolveGroupIds(std::vector<u32>& ids) {
  // Every id names a position no later than its own, so those before are
  // resolved first.
  for (std::size_t i = 0; i < ids.size(); ++i)
    if (ids[i] < i) ids[i] = ids[ids[i]];
}

bool simModulePathFinding::FindPathOnGrid(const simByteGrid& grid, simPath& path, const kmPnt3<f32>& start,
                                          const kmPnt3<f32>& goal) {
  path.clear();
  // Uses a searcher of its own, so a single path query leaves the road and general floods intact.
  // The grid comes from the caller as it stands, and the result is not smoothed.
  m_onGrid.SetGrid(grid);
  m_onGrid.search.FindPath(m_cells, CellOf(start), CellOf(goal));
  CellsToPath(m_cells, path);
  return !path.empty();
}

void simModulePathFinding::SmoothPath(simPath& path) {
  if (path.size() < 3) return;
  // Each inner point moves halfway to the next one, which has not moved yet; the ends stay put.
  // Along x, 0, 10, 20, 40 becomes 0, 15, 30, 40. Heights are averaged too, not read again from
  // the terrain.
  for (size_t i = 1; i + 1 < path.size(); ++i) path[i] = (path[i] + path[i + 1]) * 0.5f;
}

// ---- debug views ---------------------------------------------------------------------

namespace {

constexpr i32 kViewImageType = 10;  // A8R8G8B8
constexpr i64 kEnergyRefreshMs = 1000;
constexpr f32 kEnergyShipCost = 1000000.f;
constexpr i32 kEnergyUnknown = 128;
constexpr i32 kSlopeStep = 50;
// The map manager's mode for another subsystem's overlay image.
constexpr i32 kPathOverlayMode = 2;

tcTerrainShaderModule* PathViewShader() {
  const tcTerrainController* terrain = tcTerrainController::GetInstance();
  return terrain ? terrain->GetShaderModule() : nullptr;
}

// Creates the image anew just when its size or format differs, so periodic redraws reuse the
// buffer.
void SizeViewImage(kgImageClass& image, u32 width, u32 height) {
  if (image.GetWidth() != static_cast<i32>(width) || image.GetHeight() != static_cast<i32>(height) ||
      image.GetColorType() != kViewImageType)
    image.Create({static_cast<i32>(width), static_cast<i32>(height)}, kViewImageType);
}

// One step per 100 of cost, shifted by 128 and wrapped to a byte: 5050 gives 50 - 128, stored as
// 178, and 12850 gives 0. Costs 25600 apart therefore look alike.
u8 EnergyByte(f32 cost) { return static_cast<u8>(static_cast<i32>(std::trunc(cost) * 0.01f) - 128); }

}  // namespace

void simModulePathFinding::FillEnergyImage(const disCostField& costs, const tcGrid<f32>& shipCosts,
                                           kgImageClass& image) {
  SizeViewImage(image, costs.width, costs.height);
  const bool withShips = shipCosts.SameSize(costs.width, costs.height);
  for (u32 j = 0; j < costs.height; ++j) {
    u8* px = image.GetRow(j);
    for (u32 i = 0; i < costs.width; ++i, px += 4) {
      const f32 cost = costs.At(i, j);
      u8 v = 0;
      // A cost of a million or more is shown by the ship cost of the same cell, provided the ship
      // grid has the same size, and by a fixed 128 otherwise. A cost of 0 or less stays at 0.
      if (cost >= kEnergyShipCost)
        v = withShips ? EnergyByte(shipCosts.At(i, j)) : static_cast<u8>(kEnergyUnknown);
      else if (cost > 0.f)
        v = EnergyByte(cost);
      // The bytes lie in blue, green, red, alpha order, so the energy shows as red over a full
      // blue.
      px[0] = 255, px[1] = 0, px[2] = v, px[3] = 255;
    }
  }
}

void simModulePathFinding::FillSlopeImage(const tcGrid<f32>& slope, kgImageClass& image) {
  SizeViewImage(image, slope.GetWidth(), slope.GetHeight());
  for (u32 j = 0; j < slope.GetHeight(); ++j) {
    u8* px = image.GetRow(j);
    for (u32 i = 0; i < slope.GetWidth(); ++i, px += 4) {
      // Integer division sorts slopes into bands of 50, so 137 is drawn as 100 in the green byte.
      const i32 q = static_cast<i32>(std::trunc(slope.At(i, j))) / kSlopeStep * kSlopeStep;
      px[0] = 128, px[1] = static_cast<u8>(q), px[2] = 128, px[3] = 255;
    }
  }
}

void simModulePathFinding::m_vRender() {
  const bool road = s_bRoadEnergy && m_road.search.HasCostMap();
  // When both views are on, the road costs are the ones drawn.
  const bool general = s_bGeneralEnergy && m_general.search.HasCostMap();
  if (!road && !general) return;
  const genModuleChrono* clock = genModuleChrono::GetInstance();
  const i64 now = clock ? clock->GetGameTime() : 0;
  // The first call just starts the interval; the image is drawn once at least 1000 ms of game time
  // have passed. Without a clock the time stays 0 and the interval does not elapse.
  if (m_energyTime < 0 || now - m_energyTime < kEnergyRefreshMs) {
    if (m_energyTime < 0) m_energyTime = now;
    return;
  }
  m_energyTime = now;
  FillEnergyImage((road ? m_road.search : m_general.search).GetCostMap(), m_shipCosts, m_energyImage);
  if (tcTerrainShaderModule* shader = PathViewShader()) shader->SetOverlayImage(m_energyImage);
}

// Switching off clears both view flags and hides the overlay. Switching on sets no flag: it asks
// for a redraw, subject to the interval in m_vRender, and registers the image.
void simModulePathFinding::OnEnergyViewToggled(u8 on) {
  if (!on) {
    s_bRoadEnergy = s_bGeneralEnergy = 0;
    if (tcTerrainShaderModule* shader = PathViewShader()) shader->SetOverlayVisible(false);
    return;
  }
  simModulePathFinding* paths = GetInstance();
  if (!paths) return;
  paths->m_vRender();
  simMapManagerModule* maps = simMapManagerModule::GetInstance();
  // An image not yet drawn is not handed over. The manager keeps the pointer, which is why the
  // image is a member and not a local.
  if (maps && paths->m_energyImage.GetData() && paths->m_energyImage.GetWidth() > 0)
    maps->SetOverlayMode(kPathOverlayMode, &paths->m_energyImage);
}

void simModulePathFinding::OnSlopeViewToggled(u8 on) {
  tcTerrainShaderModule* shader = PathViewShader();
  if (!on) {
    if (shader) shader->SetOverlayVisible(false);
    return;
  }
  // A static method has no module at hand, so the slopes come straight from the live terrain, not
  // from a source set on the module.
  const simPathTerrain terrain = simPathTerrain::FromTerrain();
  if (!terrain.slope || !shader) return;
  kgImageClass image;
  FillSlopeImage(*terrain.slope, image);
  shader->SetOverlayImage(image);
}
