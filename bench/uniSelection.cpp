// The selection's costs: a click on bare ground with 1,000 and with 5,000
// buildings on the map (the footprint search under the ground point, which
// walks the map's entities), and the yellow band around wall chains of 20
// and 200 elements (the band is cut at its 600 vertices).
#include <benchmark/benchmark.h>

#include "BenchEntityWorld.h"
#include "EntityController/entClassIds.h"
#include "Plateform/FootprintRect.h"
#include "Plateform/PlateformUtil.h"
#include "UnitController/uniSelectionModule.h"
#include "UnitController/uniSelectionSquare.h"

namespace {

// A wall element's length and the chain's half width.
constexpr f32 kElementLength = 400.f;
constexpr f32 kWallHalfWidth = 350.f;
// The buildings stand on a grid of this step; the click falls between them.
constexpr f32 kGridStep = 1000.f;

void BM_PickGround(benchmark::State& state) {
  BenchEntityWorld world("house", entCLASS_BUILDING);
  const i32 count = static_cast<i32>(state.range(0));
  const i32 side = 100;
  for (i32 i = 0; i < count; ++i) {
    entBase* building = entCreateEntity(entCLASS_BUILDING);
    building->SetPrototype(reinterpret_cast<const proPrototype*>(&world.prototype), false);
    building->EnsureSceneNode();
    kmMatrix4 m;
    m[12] = static_cast<f32>(i % side) * kGridStep;
    m[13] = static_cast<f32>(i / side) * kGridStep;
    building->SetLocalMatrix(m);
    world.manager->AddEntity(building);
  }
  uniSelectionModule module(nullptr);
  const kmPnt3<float> ground(500.f, 500.f, 0.f);
  for (auto _ : state) benchmark::DoNotOptimize(uniSelectionModule::PickGround(&ground));
  uniSelectionModule::ClearSelection();
  state.SetComplexityN(count);
}
BENCHMARK(BM_PickGround)->Arg(1000)->Arg(5000)->Complexity();

void BM_WallChainBand(benchmark::State& state) {
  const f32 length = static_cast<f32>(state.range(0)) * kElementLength;
  uniSelectionSquare::Band band;
  FootprintRect rect;
  rect.SetFromSegment(kmPnt2<float>(0.f, 0.f), kmPnt2<float>(length, 0.f), kWallHalfWidth, kWallHalfWidth);
  kmPnt2<float> corners[4];
  rect.GetCorners(corners);
  for (u32 i = 0; i <= 4; ++i) band.inner.push_back(corners[i % 4]);
  OffsetPolygon2D(band.inner, uniSelectionSquare::kBandWidth, band.outer);
  const uniSelectionSquare::Ground ground = [](f32 x, f32 y) { return 0.001f * (x + y); };
  for (auto _ : state) {
    uniSelectionSquare::BuildBand(band, ground);
    benchmark::DoNotOptimize(band.vertices.data());
  }
  state.counters["vertices"] = static_cast<double>(band.vertices.size());
}
BENCHMARK(BM_WallChainBand)->Arg(20)->Arg(200);

}  // namespace

BENCHMARK_MAIN();
