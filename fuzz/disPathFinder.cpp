// The grid path-finder on grids from arbitrary bytes: the first two bytes
// give the width and height (1 to 48), the next ones the cells, then start,
// goal and flood sources as byte pairs. The A* path runs from the clamped
// start to the clamped goal over neighbouring cells, never into a cell of
// 255, and costs what a plain Dijkstra finds; the flood's descent ends on a
// source; the labelled flood's group ids point at earlier or equal ids.
#include "DisasterController/disPathFinder.h"

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <limits>
#include <queue>
#include <vector>

#include "FuzzSupport.h"

namespace disPathFinderFuzz {

constexpr u32 kMaxSide = 48;

double Dijkstra(const disPathFinder& f, disCell start, disCell goal) {
  const i32 w = static_cast<i32>(f.GetGrid().GetWidth()), h = static_cast<i32>(f.GetGrid().GetHeight());
  std::vector<double> dist(static_cast<size_t>(w) * h, std::numeric_limits<double>::infinity());
  using Item = std::pair<double, i32>;
  std::priority_queue<Item, std::vector<Item>, std::greater<Item>> open;
  dist[start.y * w + start.x] = 0;
  open.push({0, start.y * w + start.x});
  while (!open.empty()) {
    auto [d, i] = open.top();
    open.pop();
    if (d > dist[i]) continue;
    for (i32 k = 1; k < disPathFinder::kDirections; ++k) {
      const i32 nx = i % w + disPathFinder::kDirX[k], ny = i / w + disPathFinder::kDirY[k];
      if (nx < 0 || ny < 0 || nx >= w || ny >= h || f.ValueAt(nx, ny) == 255) continue;
      const double nd = d + f.CellCost(f.ValueAt(nx, ny)) + f.StepCost(k);
      if (nd < dist[ny * w + nx]) {
        dist[ny * w + nx] = nd;
        open.push({nd, ny * w + nx});
      }
    }
  }
  return dist[goal.y * w + goal.x];
}

// A source may lie on a blocked cell: a descent then ends there.
void CheckPath(const disPathFinder& f, const std::vector<disCell>& path, bool endsOnSource) {
  for (size_t i = 1; i < path.size(); ++i) {
    FuzzSupport::Check(std::abs(path[i].x - path[i - 1].x) <= 1 && std::abs(path[i].y - path[i - 1].y) <= 1);
    FuzzSupport::Check(!(path[i] == path[i - 1]));
    FuzzSupport::Check(f.ValueAt(path[i].x, path[i].y) != 255 || (endsOnSource && i + 1 == path.size()));
  }
}

}  // namespace disPathFinderFuzz

using namespace disPathFinderFuzz;

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  FuzzSupport::QuietEngine({krLOG_FILE, krLOG_FAILED, krLOG_TRACE, krLOG_WARNING_FILE, krLOG_WARNING});
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 2) return 0;
  const u32 w = data[0] % kMaxSide + 1, h = data[1] % kMaxSide + 1;
  std::vector<u8> cells(static_cast<size_t>(w) * h, 0);
  size_t at = 2;
  for (size_t i = 0; i < cells.size() && at < size; ++i) cells[i] = data[at++];
  auto coordinate = [&](u32 side) { return at < size ? static_cast<i32>(data[at++] % (side + 4)) - 2 : 1; };
  disPathFinder finder;
  finder.SetGrid(cells.data(), w, h);
  disPathFinderSearch search(finder);
  disCell start{coordinate(w), coordinate(h)}, goal{coordinate(w), coordinate(h)};
  if (at < size && data[at++] & 1) finder.SetHeuristic(&disPathFinder::Zero);

  std::vector<disCell> path;
  search.FindPath(path, start, goal);
  disCell from = start, to = goal;
  const bool inside = search.Clamp(from) && search.Clamp(to);
  FuzzSupport::Check(inside || path.empty());
  if (inside) {
    const double best = Dijkstra(finder, from, to);
    FuzzSupport::Check(std::isinf(best) == path.empty());
    if (!path.empty()) {
      CheckPath(finder, path, false);
      FuzzSupport::Check(path.front() == from && path.back() == to);
      f32 cost = 0.f;
      FuzzSupport::Check(search.GetCost(cost, to));
      FuzzSupport::Check(std::fabs(cost - best) <= best * 1e-4 + 1e-2);
    }
  }

  std::vector<disCell> sources;
  while (at + 1 < size && sources.size() < 8) sources.push_back({coordinate(w), coordinate(h)});
  search.Reset();
  search.Flood(sources, 1e6f);
  if (search.DescendOwn(path, {coordinate(w), coordinate(h)})) {
    CheckPath(finder, path, true);
    f32 cost = 1.f;
    search.GetCost(cost, path.back());
    FuzzSupport::Check(cost == 0.f);
  }
  std::vector<u32> ids;
  search.Reset();
  search.FloodLabelled(ids, sources, 5000.f);
  FuzzSupport::Check(ids.size() == sources.size());
  for (size_t i = 0; i < ids.size(); ++i) FuzzSupport::Check(ids[i] <= i);
  return 0;
}
