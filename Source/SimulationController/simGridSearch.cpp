/*
 * Weighted searches over a byte grid, eight neighbours to a cell, with a cheapest-first queue.
 * Flood spreads costs outward from target cells into m_costs; DescendPath then walks such a cost
 * grid down from a start cell, so the flood has to come first. FindPath needs no flood: it runs A*
 * between two cells with grids of its own. The byte grid is read through the pointer given to
 * SetGrid, so it must outlive the searches, and stored costs do not follow later changes to it.
 */
#include "SimulationController/simGridSearch.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <queue>

namespace {

// The four straight steps come first and the four diagonals last; the searches rely on this when
// they pass k >= 4 as the diagonal flag.
constexpr i32 kDx[8] = {1, -1, 0, 0, 1, 1, -1, -1};
constexpr i32 kDy[8] = {0, 0, 1, -1, 1, -1, 1, -1};

struct Open {
  f32 cost;
  u32 index;
  // Compared with std::greater, so the top of the queue is the lowest cost, not the highest.
  bool operator>(const Open& o) const { return cost > o.cost; }
};
using OpenQueue = std::priority_queue<Open, std::vector<Open>, std::greater<Open>>;

bool InGrid(const tcGrid<u8>& g, i32 x, i32 y) {
  return x >= 0 && y >= 0 && static_cast<u32>(x) < g.GetWidth() && static_cast<u32>(y) < g.GetHeight();
}

}  // namespace

f32 simGridSearch::StepCost(u8 value, bool diagonal) {
  // The value is that of the cell being entered. A straight step onto value 0 costs 400; a
  // diagonal one onto value 10 costs 565.7 + 400 = 965.7.
  return (diagonal ? 1.41421356f : 1.f) * 400.f + 40.f * static_cast<f32>(value);
}

// An empty grid makes HasCosts false and CostAt fail for every cell until the next flood.
void simGridSearch::Reset() { m_costs.Assign(0, 0, 0.f); }

void simGridSearch::Flood(const std::vector<simCell>& targets, f32 limit) {
  if (!m_pGrid) return;
  const tcGrid<u8>& g = *m_pGrid;
  const u32 w = g.GetWidth();
  m_costs.Assign(w, g.GetHeight(), kUnreached);
  OpenQueue open;
  for (const simCell& t : targets) {
    if (!InGrid(g, t.x, t.y)) continue;
    m_costs.At(t.x, t.y) = 0.f;
    open.push({0.f, static_cast<u32>(t.y) * w + static_cast<u32>(t.x)});
  }
  while (!open.empty()) {
    const Open o = open.top();
    open.pop();
    const i32 x = static_cast<i32>(o.index % w), y = static_cast<i32>(o.index / w);
    // A cell is pushed again whenever its cost drops, and the older entry stays queued; it is
    // dropped here because a cheaper one was already recorded.
    if (o.cost > m_costs.At(x, y)) continue;
    for (int k = 0; k < 8; ++k) {
      const i32 nx = x + kDx[k], ny = y + kDy[k];
      if (!InGrid(g, nx, ny) || g.At(nx, ny) == kBlocked) continue;
      const f32 c = o.cost + StepCost(g.At(nx, ny), k >= 4);
      if (c > limit || c >= m_costs.At(nx, ny)) continue;
      m_costs.At(nx, ny) = c;
      open.push({c, static_cast<u32>(ny) * w + static_cast<u32>(nx)});
    }
  }
}

void simGridSearch::DescendPath(const tcGrid<f32>& costs, std::vector<simCell>& out, simCell start) const {
  out.clear();
  const u32 w = costs.GetWidth(), h = costs.GetHeight();
  auto inside = [&](i32 x, i32 y) { return x >= 0 && y >= 0 && static_cast<u32>(x) < w && static_cast<u32>(y) < h; };
  if (!inside(start.x, start.y) || costs.At(start.x, start.y) >= kUnreached) return;
  simCell c = start;
  out.push_back(c);
  // Every step goes strictly down, so the walk ends within the cell count.
  while (costs.At(c.x, c.y) > 0.f) {
    simCell best = c;
    f32 bestCost = costs.At(c.x, c.y);
    for (int k = 0; k < 8; ++k) {
      const i32 nx = c.x + kDx[k], ny = c.y + kDy[k];
      // Only the neighbours' costs are compared, not the step towards them. The strict test keeps
      // the first of equal neighbours, so a straight step wins a tie.
      if (inside(nx, ny) && costs.At(nx, ny) < bestCost) {
        bestCost = costs.At(nx, ny);
        best = {nx, ny};
      }
    }
    // No lower neighbour: the costs handed in need not lead to a zero, and without this stop the
    // loop would never end.
    if (best == c) break;
    c = best;
    out.push_back(c);
  }
}

bool simGridSearch::FindPath(std::vector<simCell>& out, simCell start, simCell goal) const {
  out.clear();
  if (!m_pGrid) return false;
  const tcGrid<u8>& g = *m_pGrid;
  if (!InGrid(g, start.x, start.y) || !InGrid(g, goal.x, goal.y)) return false;
  const u32 w = g.GetWidth();
  tcGrid<f32> best;
  best.Assign(w, g.GetHeight(), kUnreached);
  tcGrid<u32> from;
  from.Assign(w, g.GetHeight(), ~0u);
  // The heuristic: the cheapest steps to the goal over free ground.
  auto guess = [&](i32 x, i32 y) {
    // 3 cells across and 1 down gives 400 x (3 + 0.414) = 1365.7, two straight steps and a
    // diagonal. Cell values only add to that, so the guess never exceeds the real cost and the
    // goal is final once popped.
    const f32 dx = std::fabs(static_cast<f32>(x - goal.x)), dy = std::fabs(static_cast<f32>(y - goal.y));
    return 400.f * (std::fmax(dx, dy) + (1.41421356f - 1.f) * std::fmin(dx, dy));
  };
  OpenQueue open;
  best.At(start.x, start.y) = 0.f;
  open.push({guess(start.x, start.y), static_cast<u32>(start.y) * w + static_cast<u32>(start.x)});
  const u32 goalIndex = static_cast<u32>(goal.y) * w + static_cast<u32>(goal.x);
  while (!open.empty()) {
    const Open o = open.top();
    open.pop();
    if (o.index == goalIndex) break;
    const i32 x = static_cast<i32>(o.index % w), y = static_cast<i32>(o.index / w);
    const f32 here = best.At(x, y);
    // Queue costs include the guess, so it is added again before testing for an outdated entry;
    // the margin absorbs rounding.
    if (o.cost > here + guess(x, y) + 0.01f) continue;
    for (int k = 0; k < 8; ++k) {
      const i32 nx = x + kDx[k], ny = y + kDy[k];
      if (!InGrid(g, nx, ny) || g.At(nx, ny) == kBlocked) continue;
      const f32 c = here + StepCost(g.At(nx, ny), k >= 4);
      if (c >= best.At(nx, ny)) continue;
      best.At(nx, ny) = c;
      from.At(nx, ny) = o.index;
      open.push({c + guess(nx, ny), static_cast<u32>(ny) * w + static_cast<u32>(nx)});
    }
  }
  if (best.At(goal.x, goal.y) >= kUnreached) return false;
  // Walks the links back from the goal. The start never gets a link, since no cost is below its 0,
  // so the loop must stop there before reading one.
  for (u32 i = goalIndex;; i = from.Data()[i]) {
    out.push_back({static_cast<i32>(i % w), static_cast<i32>(i / w)});
    if (i == static_cast<u32>(start.y) * w + static_cast<u32>(start.x)) break;
  }
  std::reverse(out.begin(), out.end());
  return true;
}

// True only means the cell lies inside the flooded grid; its cost may still be kUnreached.
bool simGridSearch::CostAt(f32& cost, simCell cell) const {
  const u32 w = m_costs.GetWidth(), h = m_costs.GetHeight();
  if (cell.x < 0 || cell.y < 0 || static_cast<u32>(cell.x) >= w || static_cast<u32>(cell.y) >= h) {
    cost = kUnreached;
    return false;
  }
  cost = m_costs.At(cell.x, cell.y);
  return true;
}
