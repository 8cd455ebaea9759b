// Not built yet: the grid path-finder of the invasions (disPathFinder and
// its search); this least form gives the path-finding grids what they ask
// of it: a flood of costs from target cells, the descent of those costs
// from a start cell and an A* search between two cells, on a byte grid
// where a step costs {1, sqrt 2} x 400 + 40 x value and 255 cannot be
// entered.
#pragma once

#include <vector>

#include "Core/krTypes.h"
#include "TERRAINCONTROLLER/tcGrid.h"

struct simCell {
  i32 x = 0, y = 0;
  bool operator==(const simCell&) const = default;
};

class simGridSearch {
 public:
  static constexpr u8 kBlocked = 255;
  static constexpr f32 kUnreached = 1e8f;

  void SetGrid(const tcGrid<u8>* grid) { m_pGrid = grid; }
  void Reset();
  // Costs from every target up to the limit; cells beyond stay unreached.
  void Flood(const std::vector<simCell>& targets, f32 limit);
  // The cells from the start down the costs to a target; empty when the
  // start is outside the grid or unreached.
  void DescendPath(const tcGrid<f32>& costs, std::vector<simCell>& out, simCell start) const;
  // The cheapest cells from start to goal, both included; empty when none.
  bool FindPath(std::vector<simCell>& out, simCell start, simCell goal) const;
  bool CostAt(f32& cost, simCell cell) const;

  bool HasCosts() const { return m_costs.Count() != 0; }
  const tcGrid<f32>& GetCosts() const { return m_costs; }

  static f32 StepCost(u8 value, bool diagonal);

 private:
  const tcGrid<u8>* m_pGrid = nullptr;
  tcGrid<f32> m_costs;
};
