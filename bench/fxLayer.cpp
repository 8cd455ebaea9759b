// One full-screen layer pass at 1024 x 768 on the software device: the copy
// layer draws a render target into another through its textured quad. The
// peer copies the same pixels row by row with memcpy, the least a copy of
// the picture costs.
// The layers are the engine's own, drawn by no outside library; memcpy is the
// floor of any copy.
#include "Graph3D/Fx/fxLayer.h"

#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

#include "BenchEngine.h"
#include "Graph3D/Fx/fxEngine.h"

namespace {

constexpr u32 kWidth = 1024;
constexpr u32 kHeight = 768;

kgEngineDx* Engine() {
  static kgEngineDx* engine = BenchEngine::Start();
  return engine;
}

void BM_CopyLayerPass(benchmark::State& state) {
  kgEngineDx* engine = Engine();
  fxEngine* effects = engine ? engine->GetFxEngine() : nullptr;
  if (!effects) {
    state.SkipWithError("no device");
    return;
  }
  fxRenderTargetPtr source, target;
  effects->GetRenderTarget(source, {kWidth, kHeight}, false);
  effects->GetRenderTarget(target, {kWidth, kHeight}, false);
  source->BeginRender(true, false);
  source->EndRender();
  for (auto _ : state) effects->GetCopyLayer()->Apply(target, source);
  state.SetItemsProcessed(state.iterations() * kWidth * kHeight);
}
BENCHMARK(BM_CopyLayerPass)->Unit(benchmark::kMillisecond);

void BM_PeerRowCopy(benchmark::State& state) {
  std::vector<u32> source(size_t{kWidth} * kHeight, 0xFF336699u), target(size_t{kWidth} * kHeight);
  for (auto _ : state) {
    for (u32 y = 0; y < kHeight; ++y)
      std::memcpy(&target[size_t{y} * kWidth], &source[size_t{y} * kWidth], kWidth * sizeof(u32));
    benchmark::DoNotOptimize(target.data());
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations() * kWidth * kHeight);
}
BENCHMARK(BM_PeerRowCopy)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
