#include "PrototypeController/proGeneralSea.h"

#include <algorithm>

namespace proGeneralSea {

void ScanLandingSites(const tcGrid<f32>& sea, const tcGrid<f32>& land, f32 limit, std::vector<proLandingSite>& out) {
  out.clear();
  const u32 w = sea.GetWidth(), h = sea.GetHeight();
  if (land.GetWidth() != w || land.GetHeight() != h || w <= 2 * kEdgeCells || h <= 2 * kEdgeCells) return;
  for (u32 y = kEdgeCells; y < h - kEdgeCells; ++y) {
    for (u32 x = kEdgeCells; x < w - kEdgeCells; ++x) {
      if (sea.At(x, y) != limit || land.At(x, y) == limit) continue;
      const u32 neighbours[4][2] = {{x - 1, y}, {x + 1, y}, {x, y - 1}, {x, y + 1}};
      const u32* best = nullptr;
      f32 bestDistance = limit;
      for (const u32* n : neighbours) {
        const f32 d = sea.At(n[0], n[1]);
        if (d < bestDistance) bestDistance = d, best = n;
      }
      if (!best) continue;
      out.push_back({static_cast<i32>(x), static_cast<i32>(y), static_cast<i32>(best[0]), static_cast<i32>(best[1]),
                     bestDistance + land.At(x, y)});
    }
  }
  std::stable_sort(out.begin(), out.end(),
                   [](const proLandingSite& a, const proLandingSite& b) { return a.cost < b.cost; });
}

void SnapToMapBorder(kmPnt3<float>& point, f32 margin, f32 width, f32 height) {
  const f32 toLeft = point.x, toBottom = point.y, toRight = width - point.x, toTop = height - point.y;
  // Ties keep the earlier border: x = 0, then y = 0, then x = W.
  enum { kLeft, kBottom, kRight } border = toBottom < toLeft ? kBottom : kLeft;
  f32 m = std::min(toLeft, toBottom);
  if (toRight < m) m = toRight, border = kRight;
  if (toTop < m) {
    point.y = height - margin;
    return;
  }
  switch (border) {
    case kLeft:
      point.x = margin;
      break;
    case kBottom:
      point.y = margin;
      break;
    case kRight:
      point.x = width - margin;
      break;
  }
}

void SmoothPath(std::vector<kmPnt3<float>>& path) {
  if (path.size() < 3) return;
  for (size_t i = 1; i + 1 < path.size(); ++i) {
    path[i].x = (path[i].x + path[i + 1].x) * 0.5f;
    path[i].y = (path[i].y + path[i + 1].y) * 0.5f;
    path[i].z = (path[i].z + path[i + 1].z) * 0.5f;
  }
}

}  // namespace proGeneralSea
