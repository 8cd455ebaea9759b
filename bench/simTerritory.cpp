// The territories on a 256 x 256 map cut into 324 cells, each against its
// peer in the same run: painting one cell (the colour map refreshed over
// that cell) against refreshing the whole map, and the territory at a
// position against the same query answered by a plain scan of every cell's
// polygon without the bounds test.
// The territories are the game's own, kept by no outside library: the peers
// are the whole map's refresh and a plain scan of the same cells.
#include <benchmark/benchmark.h>

#include <vector>

#include "Math/kmPolygonFunc.h"
#include "SimulationController/simTerritoryModule.h"

namespace {

using P = kmPnt3<f32>;

constexpr u32 kSide = 256;
constexpr f32 kCell = 800.f;
constexpr int kLines = 17;

struct Map {
  simTerritoryModule module{nullptr};
  simTerritory* brigand = nullptr;
  Map() {
    module.SetMapFrame(kSide, kSide, kCell);
    module.m_vReset();
    const f32 extent = (kSide - 1) * kCell;
    for (int k = 1; k <= kLines; ++k) {
      const f32 at = extent * static_cast<f32>(k) / (kLines + 1) + 37.f;
      module.AddBorderLine(P(at, 0, 0), P(at, extent, 0));
      module.AddBorderLine(P(0, at, 0), P(extent, at, 0));
    }
    brigand = module.AddTerritory();
    module.RefreshTerritoryMap(nullptr);
  }
};

Map& TheMap() {
  static Map map;
  return map;
}

void BM_PaintOneCell(benchmark::State& state) {
  Map& map = TheMap();
  simTerritoryCell* cell = map.module.Cells()[map.module.Cells().size() / 2];
  bool owned = false;
  for (auto _ : state) {
    owned = !owned;
    cell->SetOwner(owned ? map.brigand : nullptr, true);
  }
  state.counters["cells"] = static_cast<double>(map.module.Cells().size());
}
BENCHMARK(BM_PaintOneCell)->Unit(benchmark::kMicrosecond);

void BM_RefreshWholeMap(benchmark::State& state) {
  Map& map = TheMap();
  for (auto _ : state) map.module.RefreshTerritoryMap(nullptr);
}
BENCHMARK(BM_RefreshWholeMap)->Unit(benchmark::kMicrosecond);

void BM_GetTerritoryAt(benchmark::State& state) {
  Map& map = TheMap();
  u32 k = 0;
  for (auto _ : state) {
    k = k * 1664525u + 1013904223u;
    const f32 x = static_cast<f32>(k % 204000u), y = static_cast<f32>((k >> 8) % 204000u);
    benchmark::DoNotOptimize(map.module.GetTerritoryAt(P(x, y, 0)));
  }
}
BENCHMARK(BM_GetTerritoryAt);

void BM_ScanEveryPolygon(benchmark::State& state) {
  Map& map = TheMap();
  u32 k = 0;
  for (auto _ : state) {
    k = k * 1664525u + 1013904223u;
    const kmPnt2<f32> p(static_cast<f32>(k % 204000u), static_cast<f32>((k >> 8) % 204000u));
    const simTerritoryCell* found = nullptr;
    for (const simTerritoryCell* c : map.module.Cells())
      if (kmIsPointInPolygon(c->Contour(), p, true)) {
        found = c;
        break;
      }
    benchmark::DoNotOptimize(found);
  }
}
BENCHMARK(BM_ScanEveryPolygon);

}  // namespace

BENCHMARK_MAIN();
