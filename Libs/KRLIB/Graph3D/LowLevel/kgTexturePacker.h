// The free-place finder of texture pages: a first-fit allocator over a grid
// of square cells. A free cell holds its distances to the page's right and
// bottom edges, an occupied cell holds (0, 0).
#pragma once

#include <vector>

#include "Core/krTypes.h"
#include "Graph3D/LowLevel/kgTextureDx.h"

class kgTexturePacker {
 public:
  struct Cell {
    i32 freeWidth = 0;
    i32 freeHeight = 0;
  };

  kgTexturePacker() = default;
  virtual ~kgTexturePacker() = default;

  // The grid of that page size, every cell free. A cell size of 0 or a grid
  // of more than kMaxCells cells is refused (logged): the packer is then
  // empty and finds no place.
  bool SetSize(u32 width, u32 height, u32 cellSize);
  // The size of a page that is only looked up (read back from a stream):
  // no cells, so no place is ever found.
  void SetLookupSize(u32 width, u32 height, u32 cellSize);
  // First free place of the rectangle's size, rows top to bottom, columns
  // left to right; sets its x and y. False when none is free.
  bool FindPlace(kgTextureRect& rect);
  // Marks the cells under the rectangle occupied; false (nothing changed)
  // when one of them is taken or the rectangle leaves the page.
  bool Occupy(const kgTextureRect& rect);

  u32 GetWidth() const { return m_width; }
  u32 GetHeight() const { return m_height; }
  u32 GetCellSize() const { return m_cellSize; }
  u32 GetColumns() const { return m_columns; }
  u32 GetRows() const { return m_rows; }
  const Cell& GetCell(u32 column, u32 row) const { return m_cells[static_cast<size_t>(row) * m_columns + column]; }

  static constexpr u64 kMaxCells = u64{1} << 22;

 private:
  void Clear();

  u32 m_width = 0;
  u32 m_height = 0;
  u32 m_cellSize = 4;
  u32 m_columns = 0;
  u32 m_rows = 0;
  std::vector<Cell> m_cells;
};
