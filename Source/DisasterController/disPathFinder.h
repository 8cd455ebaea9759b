// The grid path-finder: 8-connected searches on byte grids of terrain
// costs. A move into a neighbouring cell costs 40 x its value plus the step
// length times 400 (400 straight, 565.6854 diagonal); a cell of 255 is never
// entered. The search offers an A* between two cells, a cost-limited flood
// from many sources, the descent of a flooded field back to a source and a
// flood that tells which sources meet within a cost limit. Coordinates are
// grid cells; start, goal and source cells are clamped off the border.
#pragma once

#include <vector>

#include "Core/krTypes.h"
#include "Math/kmArray2.h"

struct disCell {
  i32 x = 0, y = 0;
  bool operator==(const disCell&) const = default;
};

// A read-only field of floats over a grid (a flooded cost map).
struct disCostField {
  const f32* data = nullptr;
  u32 width = 0, height = 0;
  f32 At(u32 x, u32 y) const { return data[static_cast<std::size_t>(y) * width + x]; }
  bool Holds(i32 x, i32 y) const {
    return x >= 0 && y >= 0 && static_cast<u32>(x) < width && static_cast<u32>(y) < height;
  }
};

// The heuristic of the A*: an estimate of the cost from a cell to the goal.
typedef f32 (*disHeuristic)(disCell cell, disCell goal);

class disPathFinder {
 public:
  static constexpr u8 kBlocked = 255;
  static constexpr i32 kDirections = 9;  // 0 is "none", 1 to 8 about the compass
  static constexpr f32 kImpassable = 100000.f;
  static constexpr i32 kDirX[kDirections] = {0, 1, 1, 0, -1, -1, -1, 0, 1};
  static constexpr i32 kDirY[kDirections] = {0, 0, 1, 1, 1, 0, -1, -1, -1};
  static constexpr u8 kOpposite[kDirections] = {0, 5, 6, 7, 8, 1, 2, 3, 4};
  // The directions expanded from a cell, by the direction it was reached
  // through: never back towards the cell it came from.
  struct Successors {
    i32 count;
    u8 directions[8];
  };
  static constexpr Successors kSuccessors[kDirections] = {
      {8, {1, 2, 3, 4, 5, 6, 7, 8}}, {3, {8, 1, 2}}, {5, {8, 1, 2, 3, 4}}, {3, {2, 3, 4}},
      {5, {2, 3, 4, 5, 6}},          {3, {4, 5, 6}}, {5, {4, 5, 6, 7, 8}}, {3, {6, 7, 8}},
      {5, {6, 7, 8, 1, 2}}};

  disPathFinder();
  virtual ~disPathFinder();
  disPathFinder(const disPathFinder&) = delete;
  disPathFinder& operator=(const disPathFinder&) = delete;

  // The grid takes the source's size and a copy of its bytes; its first and
  // last rows and columns become 255.
  void SetGrid(const kmArray2<u8>& source);
  void SetGrid(const u8* data, u32 width, u32 height);
  kmArray2<u8>& GetGrid() { return m_grid; }
  const kmArray2<u8>& GetGrid() const { return m_grid; }
  void SetHeuristic(disHeuristic heuristic) { m_heuristic = heuristic; }
  disHeuristic GetHeuristic() const { return m_heuristic; }

  // The cost of entering a cell of the value; of a step along a direction.
  f32 CellCost(u8 value) const { return m_cellCosts[value]; }
  f32 StepCost(i32 direction) const { return m_stepCosts[direction]; }
  u8 ValueAt(i32 x, i32 y) const { return *m_grid.GetPtr(static_cast<u32>(x), static_cast<u32>(y)); }

  // The first and last rows and columns made 255 again (a caller that
  // filled the grid directly may have written over them).
  void SealBorder();

  // The Euclidean distance in cells (the default) and the zero estimate.
  static f32 Euclidean(disCell cell, disCell goal);
  static f32 Zero(disCell cell, disCell goal);

 private:
  kmArray2<u8> m_grid;
  f32 m_stepCosts[kDirections];
  f32 m_cellCosts[256];
  disHeuristic m_heuristic = &disPathFinder::Euclidean;
};

class disPathFinderSearch {
 public:
  // The cost map's value before a flood reaches a cell.
  static constexpr f32 kFloodUnreached = 1200000.f;
  // The cost of a cell outside the maps.
  static constexpr f32 kOutsideCost = 1e8f;
  // Loops longer than this are reported (once a search) as endless.
  static constexpr u32 kIterationGuard = 1474560;

  explicit disPathFinderSearch(disPathFinder& finder);

  // Sizes the direction and cost maps to the grid and zeroes them.
  void Reset();
  // The cells from start to goal, both included; empty when the goal cannot
  // be reached. Resets the search itself.
  void FindPath(std::vector<disCell>& out, disCell start, disCell goal);
  // The cheapest cost from the nearest source, for costs below the limit;
  // cells beyond keep kFloodUnreached. Call Reset first.
  i32 Flood(const std::vector<disCell>& sources, f32 limit);
  // The cells from the start down the field to a cell of cost 0; false with
  // an empty output when there is no such way.
  bool Descend(const disCostField& field, std::vector<disCell>& out, disCell start) const;
  bool DescendOwn(std::vector<disCell>& out, disCell start) const { return Descend(GetCostMap(), out, start); }
  // The cost map's value at the cell; 1e8 and false outside the maps.
  bool GetCost(f32& out, disCell cell) const;
  // Floods from every source at once and gives sources whose floods meet
  // within the limit the same group id (ids[i] starts as i). Call Reset
  // first.
  i32 FloodLabelled(std::vector<u32>& ids, const std::vector<disCell>& sources, f32 limit);

  disCostField GetCostMap() const { return {m_costs.data(), m_width, m_height}; }
  bool HasCostMap() const { return !m_costs.empty(); }
  u8 DirectionAt(u32 x, u32 y) const { return m_directions[Index(x, y)]; }
  u16 LabelAt(u32 x, u32 y) const { return m_labels[Index(x, y)]; }
  // Forces a cell into [1, width - 2] x [1, height - 2], as every operation
  // does with its start, goal and source cells; false when the grid has no
  // such cell (narrower or lower than 3).
  bool Clamp(disCell& cell) const;
  // Cells expanded by the last search (for measurements).
  u64 GetExpansions() const { return m_expansions; }

 private:
  struct OpenEntry {
    i32 x, y;
    f32 g, f;
  };
  enum class Key { kF, kG };

  std::size_t Index(u32 x, u32 y) const { return static_cast<std::size_t>(y) * m_width + x; }
  void SizeMaps();
  void Push(const OpenEntry& entry, Key key);
  OpenEntry Pop(Key key);
  // Counts an iteration; the first past the guard is reported.
  void Guard(u32& iterations);
  // Pops entries by the key until the list is empty or stop(entry) holds
  // (true then); each entry still fresh is expanded: visit(here, d, nx, ny,
  // n, g) for each move along its successor set that may be taken.
  template <class Stop, class Visit>
  bool Run(Key key, Stop stop, Visit visit);

  disPathFinder& m_finder;
  u32 m_width = 0, m_height = 0;
  std::vector<u8> m_directions;
  std::vector<f32> m_costs;
  std::vector<u16> m_labels;
  std::vector<OpenEntry> m_open;
  std::size_t m_count = 0;
  u64 m_expansions = 0;
};
