/*
 * Keeps the forest cells in one flat array, x fastest, and turns world points, terrain cells and
 * shapes into indices of it. Resize or ResizeStored has to come first; while the array is empty,
 * lookups give null and visits reach nothing. GetCellAt and CollectCells fill empty slots through
 * CreateCell. The visits instead reduce their shape to a few points, let GetCellRange find the
 * covering range and skip empty slots. The slots hold plain pointers to entities registered with
 * the entity manager, so removing a cell means telling the manager and clearing the slot.
 */
#include "EntityController/entForestGrid.h"

#include <algorithm>
#include <cmath>

#include "EntityController/entClassRegistry.h"
#include "EntityController/entForest.h"
#include "EntityController/entManager.h"
#include "Math/kmMatrix4.h"
#include "Plateform/FootprintRect.h"
#include "SceneGraph/sgGraphic.h"

namespace {

// Start values for the search in GetCellRange, counted in terrain cells rather than world units.
// The lower bound starts far too high and the upper far too low, so the first point replaces both.
constexpr f32 kFarLower = 1000000.f;
constexpr f32 kFarUpper = -1000000.f;

// Tests as a float before casting, so negative, NaN and huge values never reach the conversion.
// With a count of 4, -1 gives 0, 2.7 gives 2 and 9 gives 3. A count of 0 also gives 0, which is no
// valid index, so callers first check that the grid has cells.
u32 Clamp(f32 value, u32 count) {
  if (count == 0 || !(value > 0.f)) return 0;
  const f32 last = static_cast<f32>(count - 1);
  return value >= last ? count - 1 : static_cast<u32>(value);
}

}  // namespace

void entForestGrid::Resize(u32 terrainCellsX, u32 terrainCellsY, f32 terrainCellSize, u32 cellFactor) {
  m_cellFactor = cellFactor ? cellFactor : kDefaultCellFactor;
  m_terrainCellsX = terrainCellsX;
  m_terrainCellsY = terrainCellsY;
  m_terrainCellSize = terrainCellSize;
  m_cellSize = static_cast<f32>(m_cellFactor) * terrainCellSize;
  // Whole forest cells only: 100 terrain cells with a factor of 8 give 12, covering 96. For the
  // last 4, GetCellAtTerrainCell answers null while GetCellAt clamps to the edge cell.
  m_width = terrainCellsX / m_cellFactor;
  m_height = terrainCellsY / m_cellFactor;
  m_cells.assign(static_cast<size_t>(m_width) * m_height, nullptr);
}

// Leaves the terrain's cell counts and cell size as the last Resize set them. GetCellRange depends
// on these, and without them the visits find no range.
void entForestGrid::ResizeStored(u32 cellFactor, f32 cellSize, u32 width, u32 height) {
  m_cellFactor = cellFactor;
  m_cellSize = cellSize;
  m_width = width;
  m_height = height;
  m_cells.assign(static_cast<size_t>(width) * height, nullptr);
}

entForest* entForestGrid::GetCellAtTerrainCell(u32 i, u32 j) const {
  const u32 c = i / m_cellFactor;
  const u32 r = j / m_cellFactor;
  return c < m_width && r < m_height ? m_cells[c + static_cast<size_t>(r) * m_width] : nullptr;
}

u32 entForestGrid::ColumnOf(f32 x) const { return Clamp(m_cellSize > 0.f ? std::trunc(x / m_cellSize) : 0.f, m_width); }
u32 entForestGrid::RowOf(f32 y) const { return Clamp(m_cellSize > 0.f ? std::trunc(y / m_cellSize) : 0.f, m_height); }

entForest* entForestGrid::GetCellAt(f32 x, f32 y) {
  if (m_cells.empty()) return nullptr;
  const u32 c = ColumnOf(x);
  const u32 r = RowOf(y);
  entForest* cell = m_cells[c + static_cast<size_t>(r) * m_width];
  return cell ? cell : CreateCell(c, r);
}

// Both bounds are inclusive. The result is appended to the list, and an entry is null when its
// cell could not be created.
void entForestGrid::CollectCells(const kmPnt2<float>& lower, const kmPnt2<float>& upper, std::vector<entForest*>& out) {
  if (m_cells.empty()) return;
  for (u32 c = ColumnOf(lower.x); c <= ColumnOf(upper.x); ++c)
    for (u32 r = RowOf(lower.y); r <= RowOf(upper.y); ++r) {
      entForest* cell = m_cells[c + static_cast<size_t>(r) * m_width];
      out.push_back(cell ? cell : CreateCell(c, r));
    }
}

// Overwrites the slot without looking at it, so callers ask only for cells that are still null.
entForest* entForestGrid::CreateCell(u32 column, u32 row) {
  if (column >= m_width || row >= m_height) return nullptr;
  entBase* made = entCreateEntity(entCLASS_FOREST);
  entForest* cell = made && made->IsKindOf(entCLASS_FOREST) ? static_cast<entForest*>(made) : nullptr;
  if (!cell) return nullptr;
  if (entManager* manager = entManager::GetInstance()) manager->AddEntity(cell);
  cell->EnsureSceneNode();
  cell->SetInWorld(false);
  cell->SetPrototype(nullptr, false);
  cell->SetLocalMatrix(kmMatrix4());
  // With a cell size of 64, column 2 and row 1 give a box from (128, 64) to (192, 128), flat at
  // height 0.
  const f32 box[6] = {static_cast<f32>(column) * m_cellSize,     static_cast<f32>(row) * m_cellSize,     0.f,
                      static_cast<f32>(column + 1) * m_cellSize, static_cast<f32>(row + 1) * m_cellSize, 0.f};
  cell->SetCellBox(box);
  m_cells[column + static_cast<size_t>(row) * m_width] = cell;
  return cell;
}

void entForestGrid::RemoveCells(u32 i0, u32 j0, u32 i1, u32 j1) {
  if (m_cells.empty() || m_cellSize <= 0.f) return;
  const auto forest = [this](u32 terrainCell) {
    return static_cast<u32>(std::trunc(m_terrainCellSize * static_cast<f32>(terrainCell) / m_cellSize));
  };
  entManager* manager = entManager::GetInstance();
  for (u32 c = forest(i0); c <= forest(i1) && c < m_width; ++c)
    for (u32 r = forest(j0); r <= forest(j1) && r < m_height; ++r) {
      // A reference, so that the null below lands in the array and no later lookup returns the
      // removed forest.
      entForest*& slot = m_cells[c + static_cast<size_t>(r) * m_width];
      if (slot && manager) manager->RemoveEntity(slot);
      slot = nullptr;
    }
}

// The result is a covering range, not an exact one: it can include a neighbouring cell that holds
// none of the points, so visitors still have to test their own trees.
bool entForestGrid::GetCellRange(const kmPnt2<float>* points, u32 count, u32 lower[2], u32 upper[2]) const {
  if (!points || count == 0 || m_cells.empty() || m_terrainCellSize <= 0.f) return false;
  const f32 s = m_terrainCellSize;
  f32 low[2] = {kFarLower, kFarLower};
  f32 high[2] = {kFarUpper, kFarUpper};
  for (u32 n = 0; n < count; ++n) {
    const f32 v[2] = {points[n].x, points[n].y};
    for (int a = 0; a < 2; ++a) {
      if (low[a] * s > v[a]) low[a] = std::trunc(v[a] / s);
      // One is added to reach the far edge of the point's terrain cell. With terrain cells of 10
      // and forest cells of 80, the points 65 and 95 give low 6 and high 10, hence forest cells 0
      // (60 / 80) to 1 (100 / 80).
      if (high[a] * s < v[a]) high[a] = std::trunc(v[a] / s) + 1.f;
    }
  }
  const f32 last[2] = {static_cast<f32>(m_terrainCellsX) - 1.f, static_cast<f32>(m_terrainCellsY) - 1.f};
  const u32 cells[2] = {m_width, m_height};
  for (int a = 0; a < 2; ++a) {
    // Points off the ground still yield an edge cell: at -25 with terrain cells of 10, low becomes
    // 0 and high -1, and both clamp to forest cell 0.
    low[a] = std::max(low[a], 0.f);
    high[a] = std::min(high[a], last[a]);
    lower[a] = Clamp(std::trunc(s * low[a] / m_cellSize), cells[a]);
    upper[a] = Clamp(std::trunc(s * high[a] / m_cellSize), cells[a]);
  }
  return true;
}

void entForestGrid::VisitPoints(const kmPnt2<float>* points, u32 count, const CellVisit& visit) const {
  u32 lower[2];
  u32 upper[2];
  // An empty function is refused here because calling one would throw.
  if (!visit || !GetCellRange(points, count, lower, upper)) return;
  for (u32 c = lower[0]; c <= upper[0]; ++c)
    for (u32 r = lower[1]; r <= upper[1]; ++r)
      if (entForest* cell = m_cells[c + static_cast<size_t>(r) * m_width]) visit(cell);
}

void entForestGrid::VisitSegment(const kmPnt2<float>& p0, const kmPnt2<float>& p1, f32 halfWidth,
                                 const CellVisit& visit) const {
  kmPnt2<float> d(p1.x - p0.x, p1.y - p0.y);
  const f32 length = std::sqrt(d.x * d.x + d.y * d.y);
  // A segment of zero length keeps a zero direction, which avoids the division and leaves both
  // ends on the point. Otherwise the ends move outward: (10, 0) to (50, 0) with half width 5
  // becomes (5, 0) to (55, 0).
  if (length > 0.f) d = kmPnt2<float>(d.x / length, d.y / length);
  const kmPnt2<float> ends[2] = {kmPnt2<float>(p0.x - halfWidth * d.x, p0.y - halfWidth * d.y),
                                 kmPnt2<float>(p1.x + halfWidth * d.x, p1.y + halfWidth * d.y)};
  VisitPoints(ends, 2, visit);
}

void entForestGrid::VisitFootprint(const FootprintRect& rect, const CellVisit& visit) const {
  kmPnt2<float> corners[4];
  rect.GetCorners(corners);
  VisitPoints(corners, 4, visit);
}

void entForestGrid::VisitCircle(const kmPnt2<float>& centre, f32 radius, const CellVisit& visit) const {
  // Two opposite corners are enough, since the range is built from the smallest and largest
  // coordinate on each axis.
  const kmPnt2<float> box[2] = {kmPnt2<float>(centre.x - radius, centre.y - radius),
                                kmPnt2<float>(centre.x + radius, centre.y + radius)};
  VisitPoints(box, 2, visit);
}

// Covers the bounding range of the vertices, including cells the outline only surrounds or passes
// by. An empty polygon visits nothing.
void entForestGrid::VisitPolygon(const std::vector<kmPnt2<float>>& polygon, const CellVisit& visit) const {
  VisitPoints(polygon.data(), static_cast<u32>(polygon.size()), visit);
}
