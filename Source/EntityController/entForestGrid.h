// The ground divided into square forest cells, each one forest entity that
// holds the trees standing in it. Cells are made on demand; the visits reach
// the cells that exist under a point, a segment, a footprint, a circle or a
// polygon and make none.
#pragma once

#include <functional>
#include <vector>

#include "Core/krTypes.h"
#include "Math/kmPnt2.h"

class FootprintRect;
class entForest;

class entForestGrid {
 public:
  typedef std::function<void(entForest* cell)> CellVisit;
  static constexpr u32 kDefaultCellFactor = 8;

  entForestGrid() = default;
  entForestGrid(const entForestGrid&) = delete;
  entForestGrid& operator=(const entForestGrid&) = delete;

  // (terrain cells across / factor) x (down / factor) cells, all empty; the
  // cells made before are left to the entity manager.
  void Resize(u32 terrainCellsX, u32 terrainCellsY, f32 terrainCellSize, u32 cellFactor = kDefaultCellFactor);

  entForest* GetCellAtTerrainCell(u32 i, u32 j) const;
  // The cell under the point (clamped to the grid), made when missing.
  entForest* GetCellAt(f32 x, f32 y);
  // Every cell of the rectangle, made when missing, column by column.
  void CollectCells(const kmPnt2<float>& lower, const kmPnt2<float>& upper, std::vector<entForest*>& out);
  entForest* CreateCell(u32 column, u32 row);
  // The cells over the terrain cells (i0, j0) .. (i1, j1) leave the manager.
  void RemoveCells(u32 i0, u32 j0, u32 i1, u32 j1);
  // The range of forest cells that covers the points; false without points
  // or without a grid.
  bool GetCellRange(const kmPnt2<float>* points, u32 count, u32 lower[2], u32 upper[2]) const;

  void VisitSegment(const kmPnt2<float>& p0, const kmPnt2<float>& p1, f32 halfWidth, const CellVisit& visit) const;
  void VisitFootprint(const FootprintRect& rect, const CellVisit& visit) const;
  void VisitCircle(const kmPnt2<float>& centre, f32 radius, const CellVisit& visit) const;
  void VisitPolygon(const std::vector<kmPnt2<float>>& polygon, const CellVisit& visit) const;

  // The cells as stored (x fastest), for the module's entry.
  size_t GetCellCount() const { return m_cells.size(); }
  entForest* GetCell(size_t index) const { return index < m_cells.size() ? m_cells[index] : nullptr; }
  void SetCell(size_t index, entForest* forest) {
    if (index < m_cells.size()) m_cells[index] = forest;
  }
  // A grid read from a save: its own cell sizes and counts, every cell empty.
  void ResizeStored(u32 cellFactor, f32 cellSize, u32 width, u32 height);

  u32 GetWidth() const { return m_width; }
  u32 GetHeight() const { return m_height; }
  f32 GetCellSize() const { return m_cellSize; }
  u32 GetCellFactor() const { return m_cellFactor; }

 private:
  u32 ColumnOf(f32 x) const;
  u32 RowOf(f32 y) const;
  void VisitPoints(const kmPnt2<float>* points, u32 count, const CellVisit& visit) const;

  std::vector<entForest*> m_cells;  // not owned: the manager holds them
  u32 m_width = 0;
  u32 m_height = 0;
  u32 m_cellFactor = kDefaultCellFactor;
  f32 m_cellSize = 0.f;
  u32 m_terrainCellsX = 0;
  u32 m_terrainCellsY = 0;
  f32 m_terrainCellSize = 0.f;
};
