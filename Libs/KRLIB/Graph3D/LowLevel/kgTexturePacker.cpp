/*
 * Finds free rectangles on a page through a coarse grid rather than a list of rectangles. SetSize
 * builds the grid, FindPlace tries cells as the top-left corner, and Occupy both tests the cells
 * under a candidate and takes them. Cells are not given back one by one; the grid is emptied only
 * when a size is set again.
 */
#include "Graph3D/LowLevel/kgTexturePacker.h"

#include <algorithm>

#include "Core/krLogChannelManager.h"

namespace {

// Rounds up, so a partly covered cell counts whole: 10 pixels in cells of 4 give 3. The divisor
// must not be 0.
u64 CeilDiv(u64 value, u64 divisor) { return (value + divisor - 1) / divisor; }

}  // namespace

void kgTexturePacker::Clear() {
  m_columns = 0;
  m_rows = 0;
  m_cells.clear();
}

bool kgTexturePacker::SetSize(u32 width, u32 height, u32 cellSize) {
  Clear();
  m_width = width;
  m_height = height;
  m_cellSize = cellSize;
  if (cellSize == 0) {
    KR_LOG(krLOG_FAILED, "kgTexturePacker: a cell size of 0 for a %u x %u page", width, height);
    return false;
  }
  const u64 columns = width / cellSize;
  const u64 rows = height / cellSize;
  if (columns * rows > kMaxCells) {
    KR_LOG(krLOG_FAILED, "kgTexturePacker: a %u x %u page of %u-pixel cells is too large", width, height, cellSize);
    return false;
  }
  // A page smaller than one cell is accepted with an empty grid: 3 x 64 pixels in cells of 4 has
  // no columns.
  if (columns == 0 || rows == 0) return true;
  m_columns = static_cast<u32>(columns);
  m_rows = static_cast<u32>(rows);
  m_cells.resize(columns * rows);
  // Distances run to the page edge, not the grid edge: a width of 10 with cells of 4 gives 10 and
  // 6. A free cell therefore never reads (0, 0).
  for (u32 i = 0; i < m_rows; ++i)
    for (u32 j = 0; j < m_columns; ++j)
      m_cells[static_cast<size_t>(i) * m_columns + j] = {static_cast<i32>(width - j * cellSize),
                                                         static_cast<i32>(height - i * cellSize)};
  return true;
}

void kgTexturePacker::SetLookupSize(u32 width, u32 height, u32 cellSize) {
  Clear();
  m_width = width;
  m_height = height;
  m_cellSize = cellSize;
}

bool kgTexturePacker::FindPlace(kgTextureRect& rect) {
  if (rect.width <= 0 || rect.height <= 0) return false;
  for (u32 i = 0; i < m_rows; ++i) {
    for (u32 j = 0; j < m_columns; ++j) {
      const Cell& cell = GetCell(j, i);
      // Rules out places that run over the page edge; cells already taken are left for Occupy to
      // detect.
      if (cell.freeWidth < rect.width || cell.freeHeight < rect.height) continue;
      kgTextureRect tried = rect;
      tried.x = static_cast<i32>(j * m_cellSize);
      tried.y = static_cast<i32>(i * m_cellSize);
      if (Occupy(tried)) {
        rect = tried;
        return true;
      }
    }
  }
  return false;
}

bool kgTexturePacker::Occupy(const kgTextureRect& rect) {
  if (m_cellSize == 0 || rect.x < 0 || rect.y < 0 || rect.width <= 0 || rect.height <= 0) return false;
  if (static_cast<u64>(rect.x) + static_cast<u64>(rect.width) > m_width ||
      static_cast<u64>(rect.y) + static_cast<u64>(rect.height) > m_height)
    return false;
  // A page whose size is not a multiple of the cell keeps a strip of pixels
  // outside the grid; no place starts there, so the cover stops at the grid.
  const u64 firstColumn = CeilDiv(static_cast<u64>(rect.x), m_cellSize);
  // A start between cells rounds up: y = 5 with cells of 4 begins at row 2. FindPlace passes
  // multiples of the cell size only.
  const u64 firstRow = CeilDiv(static_cast<u64>(rect.y), m_cellSize);
  const u64 endColumn = std::min<u64>(firstColumn + CeilDiv(static_cast<u64>(rect.width), m_cellSize), m_columns);
  const u64 endRow = std::min<u64>(firstRow + CeilDiv(static_cast<u64>(rect.height), m_cellSize), m_rows);
  if (firstColumn >= endColumn || firstRow >= endRow) return false;
  for (u64 i = firstRow; i < endRow; ++i)
    for (u64 j = firstColumn; j < endColumn; ++j) {
      const Cell& cell = m_cells[i * m_columns + j];
      if (cell.freeWidth == 0 || cell.freeHeight == 0) return false;
    }
  for (u64 i = firstRow; i < endRow; ++i)
    for (u64 j = firstColumn; j < endColumn; ++j) m_cells[i * m_columns + j] = {0, 0};
  return true;
}
