/*
 * Plans a troop group's approach over water and land by comparing two distance floods, one over
 * sea from the group and one over land from its first target. LandBySea runs both floods, has
 * ScanLandingSites find the cells where they meet, then gives each troop an attack order along the
 * joined routes. The remaining functions are small geometric helpers that keep no state.
 */
#include "PrototypeController/proGeneralSea.h"

#include <algorithm>

#include "Core/krLogChannelManager.h"
#include "PrototypeController/proGeneral.h"
#include "PrototypeController/proGeneralServices.h"
#include "PrototypeController/proTaskChief.h"
#include "PrototypeController/proTaskObjective.h"

namespace proGeneralSea {

bool AtSeaLevel(const kmPnt3<float>& point) {
  f32 width = 0.f, height = 0.f, water = 0.f;
  return proGeneralServices::Get().mapExtent(width, height, water) && water >= point.z;
}

bool LandBySea(proGeneral& group, bool snap) {
  const proGeneralServices& services = proGeneralServices::Get();
  const f32 limit = group.GetPathSearchLimit();
  kmPnt3<float> start(0.f, 0.f, 0.f);
  group.GetPosition(start);
  // This flood is kept apart from the module's current one, so the search from the target can
  // follow it and floodGrids can still read both.
  services.searchSeaFrom(start, limit);
  group.SearchFromFirstTarget();
  tcGrid<f32> sea, land;
  f32 cellSize = 0.f;
  services.floodGrids(limit, sea, land, cellSize);
  std::vector<proLandingSite> sites;
  ScanLandingSites(sea, land, limit, sites);
  if (sites.empty()) {
    KR_LOG(krLOG_FAILED, "Impossible de trouver un site de debarquement");
    return false;
  }
  f32 width = 0.f, height = 0.f, water = 0.f;
  services.mapExtent(width, height, water);
  entBase* target = group.GetTargets().empty() ? nullptr : group.GetTargets().front();
  const std::vector<proTaskChief*>& troops = group.GetTroops();
  for (size_t i = 0; i < troops.size(); ++i) {
    proTaskChief* troop = troops[i];
    if (!troop) continue;
    // Sites are sorted by cost and reused in turn: with 3 sites, troop 4 takes site 1. A null
    // troop still uses up its turn.
    const proLandingSite& site = sites[i % sites.size()];
    auto world = [cellSize](i32 x, i32 y) {
      return kmPnt3<float>(static_cast<f32>(x) * cellSize, static_cast<f32>(y) * cellSize, 0.f);
    };
    std::vector<kmPnt3<float>> overLand, overSea;
    services.traceRoute(world(site.landX, site.landY), overLand);
    services.traceSeaRoute(world(site.seaX, site.seaY), overSea);
    // The sea route is traced from the site back to the group, so it is turned round; the land
    // route already runs from the site to the target.
    std::reverse(overSea.begin(), overSea.end());
    VectorObject<kmPnt3<float>> path;
    for (const kmPnt3<float>& p : overSea) path.push_back(p);
    for (const kmPnt3<float>& p : overLand) path.push_back(p);
    if (snap && path.size() > 2) {
      SnapToMapBorder(path[0], kBorderMargin, width, height);
      troop->SetPosition(path[0]);
    }
    proTaskObjective& order = troop->GetOrder();
    order.m_taskType = proGeneral::kTaskAttack;
    order.m_pTarget = target;
    order.SetPath(path, 0, static_cast<u32>(path.size()));
    // The index of the path's first land point: after 5 sea points it is 5.
    order.m_legIndex = static_cast<i32>(overSea.size());
  }
  return true;
}

void ScanLandingSites(const tcGrid<f32>& sea, const tcGrid<f32>& land, f32 limit, std::vector<proLandingSite>& out) {
  out.clear();
  const u32 w = sea.GetWidth(), h = sea.GetHeight();
  // The sizes are unsigned, so a grid smaller than the edge would wrap the loop bounds; the edge
  // also keeps all four neighbours inside the grid.
  if (land.GetWidth() != w || land.GetHeight() != h || w <= 2 * kEdgeCells || h <= 2 * kEdgeCells) return;
  for (u32 y = kEdgeCells; y < h - kEdgeCells; ++y) {
    for (u32 x = kEdgeCells; x < w - kEdgeCells; ++x) {
      if (sea.At(x, y) != limit || land.At(x, y) == limit) continue;
      const u32 neighbours[4][2] = {{x - 1, y}, {x + 1, y}, {x, y - 1}, {x, y + 1}};
      const u32* best = nullptr;
      // Starting at the limit shuts out neighbours the sea flood did not reach.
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
  // On a 1000 x 800 map, (950, 300) is 50 from the right border, its nearest, so a margin of 100
  // moves x to 900.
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
  // Working forwards in place, each point reads a successor not yet changed: x values 0, 10, 20,
  // 40 become 0, 15, 30, 40.
  for (size_t i = 1; i + 1 < path.size(); ++i) {
    path[i].x = (path[i].x + path[i + 1].x) * 0.5f;
    path[i].y = (path[i].y + path[i + 1].y) * 0.5f;
    path[i].z = (path[i].z + path[i + 1].z) * 0.5f;
  }
}

}  // namespace proGeneralSea
