/*
 * Files road links and points under the square cells their bounding boxes touch, so that a search
 * looks at nearby cells instead of the whole network. Boxes are widened by a margin both when
 * filing and when searching, so results are candidates that may include items farther off. Items
 * without a usable box go on separate lists that are added to each successful search.
 */
#include "SimulationController/simRoadCells.h"

#include <algorithm>
#include <cmath>

#include "SimulationController/simModuleRoadGraph.h"

namespace {

// Cells beyond this many from the origin are the last one: far-off
// coordinates share it, and boxes keep overlapping where they overlapped.
constexpr f64 kFarthestCell = 1 << 24;

// Floor, not truncation, keeps negative coordinates out of cell 0; the clamp keeps the cast
// defined.
i64 CellOf(f64 v) {
  return static_cast<i64>(std::floor(std::clamp(v / simRoadCells::kCellSize, -kFarthestCell, kFarthestCell)));
}

// The margin grows with the coordinates, as the searches' rounding does.
f64 MarginAt(f64 a, f64 b) { return simRoadCells::kMargin + 1e-4 * std::max(std::fabs(a), std::fabs(b)); }

}  // namespace

void simRoadCells::Clear() {
  m_links.clear();
  m_points.clear();
  m_linksEverywhere.clear();
  m_pointsEverywhere.clear();
}

simRoadCells::Box simRoadCells::BoxOf(f32 xMin, f32 yMin, f32 xMax, f32 yMax) {
  // An inverted box covers no cells; callers test for it before looping.
  if (!std::isfinite(xMin) || !std::isfinite(yMin) || !std::isfinite(xMax) || !std::isfinite(yMax)) return {1, 1, 0, 0};
  const f64 mx = MarginAt(xMin, xMax), my = MarginAt(yMin, yMax);
  return {CellOf(xMin - mx), CellOf(yMin - my), CellOf(xMax + mx), CellOf(yMax + my)};
}

// The inner cast of y stops a negative value's sign bits from overwriting x's half of the key.
u64 simRoadCells::Key(i64 x, i64 y) { return static_cast<u64>(static_cast<u32>(x)) << 32 | static_cast<u32>(y); }

void simRoadCells::AddLink(simRoadLink* link) {
  if (!link->a || !link->b) {
    m_linksEverywhere.push_back(link);
    return;
  }
  const kmPnt3<f32>& a = link->a->position;
  const kmPnt3<f32>& b = link->b->position;
  const Box box = BoxOf(std::min(a.x, b.x), std::min(a.y, b.y), std::max(a.x, b.x), std::max(a.y, b.y));
  // A very long link would fill too many cells, so it is listed once for all searches.
  if (!box.Finite() || box.Cells() > kMostCells) {
    m_linksEverywhere.push_back(link);
    return;
  }
  for (i64 x = box.x0; x <= box.x1; ++x)
    for (i64 y = box.y0; y <= box.y1; ++y) m_links[Key(x, y)].push_back(link);
}

void simRoadCells::AddPoint(simRoadPoint* point) {
  const kmPnt3<f32>& p = point->position;
  const Box box = BoxOf(p.x, p.y, p.x, p.y);
  if (!box.Finite() || box.Cells() > kMostCells) {
    m_pointsEverywhere.push_back(point);
    return;
  }
  for (i64 x = box.x0; x <= box.x1; ++x)
    for (i64 y = box.y0; y <= box.y1; ++y) m_points[Key(x, y)].push_back(point);
}

template <typename T>
void simRoadCells::Gather(const std::unordered_map<u64, std::vector<T*>>& cells, const std::vector<T*>& everywhere,
                          const Box& box, std::vector<T*>& out) {
  out.assign(everywhere.begin(), everywhere.end());
  for (i64 x = box.x0; x <= box.x1; ++x)
    for (i64 y = box.y0; y <= box.y1; ++y)
      if (auto it = cells.find(Key(x, y)); it != cells.end())
        out.insert(out.end(), it->second.begin(), it->second.end());
  // An item filed under several cells turns up repeatedly, and unique drops only neighbours, hence
  // the sort. The order is by address, not distance.
  std::sort(out.begin(), out.end());
  out.erase(std::unique(out.begin(), out.end()), out.end());
}

// False means the box was unusable and out was left untouched, not that nothing is near.
bool simRoadCells::LinksNear(const kmPnt3<f32>& p0, const kmPnt3<f32>& p1, std::vector<simRoadLink*>& out) const {
  const Box box = BoxOf(std::min(p0.x, p1.x), std::min(p0.y, p1.y), std::max(p0.x, p1.x), std::max(p0.y, p1.y));
  if (!box.Finite() || box.Cells() > kMostCells) return false;
  Gather(m_links, m_linksEverywhere, box, out);
  return true;
}

bool simRoadCells::PointsNear(const kmPnt3<f32>& p, std::vector<simRoadPoint*>& out) const {
  const Box box = BoxOf(p.x, p.y, p.x, p.y);
  if (!box.Finite() || box.Cells() > kMostCells) return false;
  Gather(m_points, m_pointsEverywhere, box, out);
  return true;
}
