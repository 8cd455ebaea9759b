// A grid of the terrain's size: element (i, j), column i along x and row j
// along y, stored row by row at j x width + i.
#pragma once

#include <algorithm>
#include <cstddef>
#include <vector>

#include "Core/krTypes.h"

template <class T>
class tcGrid {
 public:
  // Sized to width x height, every element set to fill.
  void Assign(u32 width, u32 height, T fill) {
    m_width = width;
    m_height = height;
    m_data.assign(static_cast<std::size_t>(width) * height, fill);
  }
  // Sized to width x height; a grid that has the size already keeps its
  // content.
  void Fit(u32 width, u32 height, T fill = T()) {
    if (width == m_width && height == m_height && m_data.size() == Count()) return;
    Assign(width, height, fill);
  }
  void Fill(T value) { std::fill(m_data.begin(), m_data.end(), value); }

  T& At(u32 i, u32 j) { return m_data[static_cast<std::size_t>(j) * m_width + i]; }
  const T& At(u32 i, u32 j) const { return m_data[static_cast<std::size_t>(j) * m_width + i]; }

  u32 GetWidth() const { return m_width; }
  u32 GetHeight() const { return m_height; }
  std::size_t Count() const { return static_cast<std::size_t>(m_width) * m_height; }
  T* Data() { return m_data.data(); }
  const T* Data() const { return m_data.data(); }
  bool SameSize(u32 width, u32 height) const { return width == m_width && height == m_height; }

 private:
  u32 m_width = 0;
  u32 m_height = 0;
  std::vector<T> m_data;
};
