// "Invasion.ini" from arbitrary bytes, then the invasion grid built over a
// flat terrain of 24 x 24 cells of 800 with a lake, costs raised along the
// points of the second piece (pairs of reals, any bits) and a route between
// its first two. The input is cut at "\n@@\n". Grids of more than 2^16
// cells are left out (a small cell size only slows the run down). The
// cell size is a positive number; the grid keeps its frame of 255; the
// route stays on the grid and the overlay has the grid's size.
#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "Core/krINI.h"
#include "DisasterController/disInvasionModule.h"
#include "FuzzSupport.h"

namespace disInvasionIniFuzz {

constexpr u32 kTerrainCells = 24;
constexpr f32 kTerrainCellSize = 800.f;
constexpr f64 kMaxCells = 1 << 16;
constexpr size_t kMaxPoints = 64;

}  // namespace disInvasionIniFuzz

using namespace disInvasionIniFuzz;

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  FuzzSupport::QuietEngine({krLOG_FILE, krLOG_FAILED, krLOG_TRACE, krLOG_WARNING_FILE, krLOG_WARNING});
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > (1u << 16)) return 0;
  const std::vector<std::string_view> pieces = FuzzSupport::Pieces(data, size, "\n@@\n", 2);
  krINI ini;
  FuzzSupport::ReadIniText(ini, pieces[0]);
  disInvasionModule module(nullptr);
  module.SetTerrainSource([] {
    simPathTerrain t;
    t.width = t.height = kTerrainCells;
    t.cellSize = kTerrainCellSize;
    t.heightAt = [](f32 x, f32 y) { return x + y < 6000.f ? -100.f : 10.f; };
    return t;
  });
  module.ReadConfig(ini);
  const f32 cell = module.GetCellSize();
  FuzzSupport::Check(std::isfinite(cell) && cell > 0.f);
  FuzzSupport::Check(!module.GetParamSets().empty());
  const f64 side = kTerrainCells * static_cast<f64>(kTerrainCellSize) / cell + 1;
  if (side * side > kMaxCells) return 0;

  proPathCostRecord record;
  record.flag = 255;
  module.PrepareCostGrid(record, 0);
  const simByteGrid& grid = module.GetGrid();
  FuzzSupport::Check(module.GetCurrentSet() == 0);
  const u32 w = grid.GetWidth(), h = grid.GetHeight();
  if (w && h) FuzzSupport::Check(grid.At(0, 0) == 255 && grid.At(w - 1, h - 1) == 255);

  std::vector<kmPnt3<f32>> points(std::min(pieces[1].size() / (2 * sizeof(f32)), kMaxPoints));
  for (size_t i = 0; i < points.size(); ++i) {
    f32 xy[2];
    std::memcpy(xy, pieces[1].data() + i * sizeof xy, sizeof xy);
    points[i] = kmPnt3<f32>(xy[0], xy[1], 0.f);
  }
  module.AddPathCostOwn(points, 8, 16);
  std::vector<kmPnt3<f32>> route;
  if (points.size() >= 2) module.FindRoute(route, points[0], points[1]);
  for (const disCell& c : module.GetLastRoute())
    FuzzSupport::Check(c.x > 0 && c.y > 0 && static_cast<u32>(c.x) + 1 < w && static_cast<u32>(c.y) + 1 < h);
  FuzzSupport::Check(route.size() == (points.size() >= 2 ? module.GetLastRoute().size() : 0));
  module.BuildOverlayImage();
  if (w && h) FuzzSupport::Check(module.GetOverlayImage().GetWidth() == static_cast<i32>(w));
  return 0;
}
