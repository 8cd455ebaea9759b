/*
 * Runs grid searches that share one engine: a binary heap feeding a loop that expands cells and
 * hands each possible move to a small callback. The finder owns the byte grid and the two cost
 * tables. The search keeps a reference to the finder, which must outlive it, and holds the
 * direction and cost maps that its queries overwrite in turn. A* orders the heap by cost plus
 * estimate, the floods by cost alone. Neighbours are read without a range check, so each search
 * seals the grid's border and clamps its cells inside it before expanding.
 */
#include "DisasterController/disPathFinder.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "Core/krLogChannelManager.h"

namespace {

constexpr f32 kStraight = 400.f;
constexpr f32 kSqrt2 = 1.4142135f;
constexpr f32 kValueCost = 40.f;
constexpr f32 kLabelMargin = 1000.f;  // the labelled flood's unreached cost above the limit
constexpr f32 kDescentSlack = 1.f;
constexpr std::size_t kOpenCapacity = 16;

}  // namespace

disPathFinder::disPathFinder() {
  for (i32 d = 0; d < kDirections; ++d) {
    // Odd directions run along an axis and even ones are diagonal, so this parity test must match
    // the order of kDirX and kDirY.
    const f32 length = d == 0 ? 0.f : (d % 2 == 0 ? kSqrt2 : 1.f);
    m_stepCosts[d] = length * kStraight;
  }
  // The dearest passable cell, 254, costs 10160, and 10725.7 with a diagonal step, far below
  // kImpassable. A blocked cell starts at kImpassable, so one comparison in Run tells them apart.
  for (i32 v = 0; v < 255; ++v) m_cellCosts[v] = kValueCost * static_cast<f32>(v);
  m_cellCosts[kBlocked] = kImpassable;
}

disPathFinder::~disPathFinder() = default;

void disPathFinder::SetGrid(const kmArray2<u8>& source) {
  SetGrid(source.GetData(), source.GetWidth(), source.GetHeight());
}

// The source must hold width x height bytes, row after row. Null data or a failed allocation
// leaves the grid freed.
void disPathFinder::SetGrid(const u8* data, u32 width, u32 height) {
  if (!data || !m_grid.SetSize(width, height) || !m_grid.GetData()) {
    m_grid.Free();
    return;
  }
  std::memcpy(m_grid.GetData(), data, static_cast<std::size_t>(width) * height);
  SealBorder();
}

void disPathFinder::SealBorder() {
  if (!m_grid.GetData()) return;
  const u32 w = m_grid.GetWidth(), h = m_grid.GetHeight();
  for (u32 x = 0; x < w; ++x) *m_grid.GetPtr(x, 0) = *m_grid.GetPtr(x, h - 1) = kBlocked;
  for (u32 y = 0; y < h; ++y) *m_grid.GetPtr(0, y) = *m_grid.GetPtr(w - 1, y) = kBlocked;
}

f32 disPathFinder::Euclidean(disCell cell, disCell goal) {
  // Measured in cells, while a single step costs at least 400, so the estimate stays far below the
  // true cost and the A* expands almost in order of cost alone.
  const f32 dx = static_cast<f32>(cell.x - goal.x), dy = static_cast<f32>(cell.y - goal.y);
  return std::sqrt(dx * dx + dy * dy);
}

f32 disPathFinder::Zero(disCell, disCell) { return 0.f; }

// ---- the search ---------------------------------------------------------------------

disPathFinderSearch::disPathFinderSearch(disPathFinder& finder) : m_finder(finder) {}

bool disPathFinderSearch::Clamp(disCell& cell) const {
  const kmArray2<u8>& grid = m_finder.GetGrid();
  const u32 w = grid.GetWidth(), h = grid.GetHeight();
  if (w < 3 || h < 3) return false;
  // Compared unsigned, as the cells of the callers are: a negative
  // coordinate lies beyond the last index.
  auto clamp = [](i32 v, u32 size) {
    // With a size of 10, 0 becomes 1 and 9 becomes 8; -5 turns into a huge unsigned number and
    // also lands on 8, the far side.
    const u32 u = static_cast<u32>(v);
    if (u == 0) return 1;
    if (u >= size - 1) return static_cast<i32>(size) - 2;
    return v;
  };
  cell = {clamp(cell.x, w), clamp(cell.y, h)};
  return true;
}

void disPathFinderSearch::SizeMaps() {
  const kmArray2<u8>& grid = m_finder.GetGrid();
  m_width = grid.GetWidth();
  m_height = grid.GetHeight();
  const std::size_t count = static_cast<std::size_t>(m_width) * m_height;
  m_directions.resize(count);
  m_costs.resize(count);
}

void disPathFinderSearch::Reset() {
  // The seal comes before any expansion: from an inner cell a move reaches the border at most, and
  // the border is never entered.
  m_finder.SealBorder();
  SizeMaps();
  std::fill(m_directions.begin(), m_directions.end(), 0);
  std::fill(m_costs.begin(), m_costs.end(), 0.f);
  // The heap's storage is kept between searches; only m_count says how many entries are valid.
  if (m_open.empty()) m_open.resize(kOpenCapacity);
  m_count = 0;
  m_expansions = 0;
}

void disPathFinderSearch::Guard(u32& iterations) {
  // The equality makes the report appear once per counter; the search itself is not stopped.
  if (iterations++ == kIterationGuard + 1) KR_LOG(krLOG_FAILED, "Boucle Infinie dans le pathfinding");
}

// The open list: an array min-heap. An insertion rises while its parent's
// key is strictly greater; a removal moves the last entry into the hole at
// the top, which descends to the smaller child (the second on a tie) and
// then rises while its parent's key is greater.
void disPathFinderSearch::Push(const OpenEntry& entry, Key key) {
  // Growth may move the array, so the entry passed in must not be a reference into m_open.
  if (m_count + 1 >= m_open.size()) m_open.resize(std::max(kOpenCapacity, m_open.size() * 2));
  auto keyOf = [key](const OpenEntry& e) { return key == Key::kF ? e.f : e.g; };
  std::size_t i = m_count++;
  while (i > 0) {
    const std::size_t parent = (i - 1) / 2;
    if (!(keyOf(m_open[parent]) > keyOf(entry))) break;
    m_open[i] = m_open[parent];
    i = parent;
  }
  m_open[i] = entry;
}

// The list must not be empty. The key must be the one used for the pushes, or the heap order means
// nothing.
disPathFinderSearch::OpenEntry disPathFinderSearch::Pop(Key key) {
  auto keyOf = [key](const OpenEntry& e) { return key == Key::kF ? e.f : e.g; };
  const OpenEntry top = m_open[0];
  const OpenEntry last = m_open[--m_count];
  if (m_count == 0) return top;
  std::size_t hole = 0;
  for (;;) {
    const std::size_t first = 2 * hole + 1, second = first + 1;
    if (first >= m_count) break;
    std::size_t child = first;
    if (second < m_count && keyOf(m_open[second]) <= keyOf(m_open[first])) child = second;
    m_open[hole] = m_open[child];
    hole = child;
  }
  while (hole > 0) {
    const std::size_t parent = (hole - 1) / 2;
    if (!(keyOf(m_open[parent]) > keyOf(last))) break;
    m_open[hole] = m_open[parent];
    hole = parent;
  }
  m_open[hole] = last;
  return top;
}

template <class Stop, class Visit>
bool disPathFinderSearch::Run(Key key, Stop stop, Visit visit) {
  // Improved cells are pushed again rather than moved within the heap, so a cell can have several
  // entries at once.
  u32 iterations = 0;
  while (m_count > 0) {
    Guard(iterations);
    const OpenEntry e = Pop(key);
    if (stop(e)) return true;
    const std::size_t here = Index(static_cast<u32>(e.x), static_cast<u32>(e.y));
    // An entry whose cost differs from the map was overtaken by a cheaper one. Exact float
    // comparison works because the visitors store the same g in the map and in the entry.
    if (m_costs[here] != e.g) continue;
    ++m_expansions;
    // The skipped neighbours also touch the previous cell, which reaches them more cheaply. After
    // a step in direction 1, going on in direction 3 costs 800 plus two cell values, while the
    // previous cell's diagonal costs 565.7 plus one. Direction 0, a start or source, expands all
    // eight.
    const disPathFinder::Successors& next = disPathFinder::kSuccessors[m_directions[here]];
    for (i32 k = 0; k < next.count; ++k) {
      const u8 d = next.directions[k];
      const i32 nx = e.x + disPathFinder::kDirX[d], ny = e.y + disPathFinder::kDirY[d];
      const f32 step = m_finder.CellCost(m_finder.ValueAt(nx, ny)) + m_finder.StepCost(d);
      if (!(step < disPathFinder::kImpassable)) continue;
      visit(here, d, nx, ny, Index(static_cast<u32>(nx), static_cast<u32>(ny)), e.g + step);
    }
  }
  return false;
}

void disPathFinderSearch::FindPath(std::vector<disCell>& out, disCell start, disCell goal) {
  out.clear();
  Reset();
  if (!Clamp(start) || !Clamp(goal)) return;
  const disHeuristic heuristic = m_finder.GetHeuristic() ? m_finder.GetHeuristic() : &disPathFinder::Euclidean;
  Push({start.x, start.y, 0.f, heuristic(start, goal)}, Key::kF);
  // The goal counts as reached when it is popped, not when it is first pushed, so cheaper entries
  // still waiting can improve it. The start's own value is not tested or charged; a blocked goal
  // other than the start gives an empty path.
  const bool reached = Run(
      Key::kF, [&goal](const OpenEntry& e) { return e.x == goal.x && e.y == goal.y; },
      [&](std::size_t, u8 d, i32 nx, i32 ny, std::size_t n, f32 g) {
        // Reset zeroes the costs, so direction 0, not the cost, marks a cell as unvisited.
        if (m_directions[n] != 0 && !(m_costs[n] > g)) return;
        m_directions[n] = d;
        m_costs[n] = g;
        Push({nx, ny, g, g + heuristic({nx, ny}, goal)}, Key::kF);
      });
  if (!reached) return;
  // Back from the goal to the start, then written start first.
  const std::size_t cells = m_directions.size();
  std::size_t count = 1;
  // The first walk only counts cells, so that the output can be sized once and filled from the
  // back. When start and goal coincide, count stays 1. The bound on count ends the walk if the
  // directions ever formed a loop.
  for (disCell c = goal; !(c == start); ++count) {
    const u8 d = m_directions[Index(static_cast<u32>(c.x), static_cast<u32>(c.y))];
    if (d == 0 || count > cells) return;
    c = {c.x - disPathFinder::kDirX[d], c.y - disPathFinder::kDirY[d]};
  }
  out.resize(count);
  disCell c = goal;
  for (std::size_t i = count; i-- > 0;) {
    out[i] = c;
    const u8 d = m_directions[Index(static_cast<u32>(c.x), static_cast<u32>(c.y))];
    c = {c.x - disPathFinder::kDirX[d], c.y - disPathFinder::kDirY[d]};
  }
}

i32 disPathFinderSearch::Flood(const std::vector<disCell>& sources, f32 limit) {
  m_finder.SealBorder();
  // Only a changed grid size triggers the reset here. Otherwise old directions remain, and a
  // source with one would expand only three or five neighbours; this is why the caller resets
  // first.
  if (m_width != m_finder.GetGrid().GetWidth() || m_height != m_finder.GetGrid().GetHeight()) Reset();
  std::fill(m_costs.begin(), m_costs.end(), kFloodUnreached);
  m_expansions = 0;
  m_count = 0;
  for (disCell s : sources) {
    if (!Clamp(s)) {
      KR_LOG(krLOG_FAILED, "point outside limit");
      continue;
    }
    m_costs[Index(static_cast<u32>(s.x), static_cast<u32>(s.y))] = 0.f;
    Push({s.x, s.y, 0.f, 0.f}, Key::kG);
  }
  Run(
      Key::kG, [](const OpenEntry&) { return false; },
      [&](std::size_t, u8 d, i32 nx, i32 ny, std::size_t n, f32 g) {
        // Unreached cells hold kFloodUnreached, so a limit above 1200000 reaches no further. The
        // strict comparison also stops equal-cost moves from being pushed again.
        if (!(g < limit) || !(g < m_costs[n])) return;
        m_directions[n] = d;
        m_costs[n] = g;
        Push({nx, ny, g, g}, Key::kG);
      });
  return 0;
}

// Works from the field alone, not from the direction map, so the field may come from another
// search.
bool disPathFinderSearch::Descend(const disCostField& field, std::vector<disCell>& out, disCell start) const {
  out.clear();
  if (!Clamp(start) || !field.data) return false;
  out.push_back(start);
  if (static_cast<u32>(start.x) >= m_width || static_cast<u32>(start.y) >= m_height || !field.Holds(start.x, start.y)) {
    out.clear();
    return false;
  }
  const u64 steps = static_cast<u64>(m_width) * m_height + 1;
  disCell c = start;
  for (u64 s = 0; s < steps; ++s) {
    // A flooded cell's cost is its predecessor's cost plus the step and its own value. For a cell
    // of value 0 the predecessor plus step equals the cell's cost, and the slack of 1 lets it pass
    // despite rounding. As a step costs at least 400, each move lowers the field by more than 399,
    // so the way cannot circle.
    const f32 ceiling = field.At(static_cast<u32>(c.x), static_cast<u32>(c.y)) + kDescentSlack;
    i32 best = 0;
    f32 bestValue = 0.f;
    for (i32 d = 1; d < disPathFinder::kDirections; ++d) {
      const i32 nx = c.x + disPathFinder::kDirX[d], ny = c.y + disPathFinder::kDirY[d];
      if (!field.Holds(nx, ny)) continue;
      const f32 v = field.At(static_cast<u32>(nx), static_cast<u32>(ny)) + m_finder.StepCost(d);
      if (!(v < ceiling)) continue;
      // On equal values the lower direction number wins.
      if (best == 0 || v < bestValue) {
        best = d;
        bestValue = v;
      }
    }
    if (best == 0) break;
    c = {c.x + disPathFinder::kDirX[best], c.y + disPathFinder::kDirY[best]};
    out.push_back(c);
    if (field.At(static_cast<u32>(c.x), static_cast<u32>(c.y)) == 0.f) return true;
  }
  out.clear();
  return false;
}

// What an unreached cell reads depends on the last search: 0 after FindPath, kFloodUnreached after
// Flood, the limit plus 1000 after FloodLabelled.
bool disPathFinderSearch::GetCost(f32& out, disCell cell) const {
  if (cell.x < 0 || cell.y < 0 || static_cast<u32>(cell.x) >= m_width || static_cast<u32>(cell.y) >= m_height ||
      m_costs.empty()) {
    out = kOutsideCost;
    return false;
  }
  out = m_costs[Index(static_cast<u32>(cell.x), static_cast<u32>(cell.y))];
  return true;
}

i32 disPathFinderSearch::FloodLabelled(std::vector<u32>& ids, const std::vector<disCell>& sources, f32 limit) {
  m_finder.SealBorder();
  if (m_width != m_finder.GetGrid().GetWidth() || m_height != m_finder.GetGrid().GetHeight()) Reset();
  ids.resize(sources.size());
  for (std::size_t i = 0; i < ids.size(); ++i) ids[i] = static_cast<u32>(i);
  m_labels.assign(m_costs.size(), 0);
  std::fill(m_costs.begin(), m_costs.end(), limit + kLabelMargin);
  m_expansions = 0;
  m_count = 0;
  // Labels are 16 bits wide: sources past the last label take no part.
  const std::size_t labelled = std::min<std::size_t>(sources.size(), 0xFFFF);
  for (std::size_t i = 0; i < labelled; ++i) {
    disCell s = sources[i];
    if (!Clamp(s)) {
      KR_LOG(krLOG_FAILED, "point outside limit");
      continue;
    }
    const std::size_t at = Index(static_cast<u32>(s.x), static_cast<u32>(s.y));
    m_costs[at] = 0.f;
    // Labels are the source index plus one, leaving 0 for cells no flood has reached; index 65534
    // gets the last label, 65535.
    m_labels[at] = static_cast<u16>(i + 1);
    Push({s.x, s.y, 0.f, 0.f}, Key::kG);
  }
  Run(
      Key::kG, [](const OpenEntry&) { return false; },
      [&](std::size_t here, u8 d, i32 nx, i32 ny, std::size_t n, f32 g) {
        const u16 label = m_labels[here], other = m_labels[n];
        // Tested before the cost check below, since a move into another flood's cell usually
        // brings no improvement and would return there. On a grid of zeros, sources four cells
        // apart in a row meet in the middle at 800 + 800, so they join only for a limit above
        // 1600.
        if (other != 0 && other != label && label != 0 && g + m_costs[n] < limit) {
          const u32 a = ids[other - 1], b = ids[label - 1];
          if (a < b)
            ids[label - 1] = a;
          else
            ids[other - 1] = b;
        }
        if (!(g < limit) || !(g < m_costs[n])) return;
        m_directions[n] = d;
        m_costs[n] = g;
        m_labels[n] = label;
        Push({nx, ny, g, g}, Key::kG);
      });
  return 0;
}
