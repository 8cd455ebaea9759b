// Per-frame submission of 1,000 small draws from one dynamic vertex buffer
// on the software device: per draw, lock the next 4 vertices (the frame's
// first lock discards, the others do not overwrite), fill them, unlock, set
// the stream and draw a 2-triangle strip; the frame ends with EndScene and
// Present. The peer does the same fills as plain memcpy into a std::vector
// and the same count of plain (not inlined) calls; the empty frame is the
// device's BeginScene, EndScene and Present alone.
// No outside library submits to this device; the peer is the floor of the same
// copies and calls.
#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

#include "BenchEngine.h"
#include "D3D9/plD3D9.h"
#include "Graph3D/LowLevel/kgEngineDx.h"
#include "Graph3D/LowLevel/kgVertexCtrl.h"
#include "Graph3D/LowLevel/kgVertexDx.h"

namespace {

constexpr u32 kDraws = 1000;
constexpr u32 kQuad = 4;
constexpr u32 kFormat = 0x21;  // position and diffuse colour: 16 bytes a vertex

struct Vertex {
  f32 x, y, z;
  u32 argb;
};

// One engine on a window for the whole run.
kgEngineDx* Engine() {
  static kgEngineDx* engine = BenchEngine::Start();
  return engine;
}

// A quad of a few pixels: the device rasterises what it is given, and this
// bench measures the submission, not the fill.
std::vector<Vertex> Quad() {
  constexpr f32 kSide = 0.01f;
  return {{0, 0, 0, 0xFFFF0000}, {kSide, 0, 0, 0xFF00FF00}, {0, kSide, 0, 0xFF0000FF}, {kSide, kSide, 0, ~0u}};
}

void BM_DynamicDrawsOnTheDevice(benchmark::State& state) {
  kgEngineDx* engine = Engine();
  if (!engine) {
    state.SkipWithError("no device");
    return;
  }
  IDirect3DDevice9* device = engine->GetDevice();
  std::shared_ptr<kgVertexDx> buffer =
      engine->GetVertexCtrl()->CreateFVF(kDraws * kQuad, D3DUSAGE_DYNAMIC, kFormat, D3DPT_TRIANGLESTRIP);
  buffer->Unlock();
  const std::vector<Vertex> quad = Quad();
  for (auto _ : state) {
    engine->GetVertexCtrl()->DiscardAll();
    device->BeginScene();
    device->SetFVF(buffer->GetFVF());
    for (u32 i = 0; i < kDraws; ++i) {
      void* at = buffer->LockRange(i * kQuad, kQuad);
      if (at) std::memcpy(at, quad.data(), sizeof(Vertex) * kQuad);
      buffer->Unlock();
      buffer->SetStreamSource(0);
      buffer->Draw(i * kQuad, 2);
    }
    device->EndScene();
    device->Present(nullptr, nullptr, nullptr, nullptr);
    engine->AddDrawCounts(-engine->GetPrimitiveCount(), -engine->GetDrawCallCount());
  }
  device->SetStreamSource(0, nullptr, 0, 0);
  engine->GetVertexCtrl()->Release(buffer);
  state.counters["draws/s"] =
      benchmark::Counter(static_cast<double>(state.iterations()) * kDraws, benchmark::Counter::kIsRate);
}
BENCHMARK(BM_DynamicDrawsOnTheDevice)->Unit(benchmark::kMicrosecond);

// The peer's stand-ins for lock, unlock, stream and draw: one call each.
__attribute__((noinline)) void* PlainLock(std::vector<Vertex>& v, u32 first) {
  benchmark::ClobberMemory();
  return v.data() + first;
}
__attribute__((noinline)) void PlainCall(u32 value) { benchmark::DoNotOptimize(value); }

void BM_PlainFillsAndCalls(benchmark::State& state) {
  std::vector<Vertex> vertices(kDraws * kQuad);
  const std::vector<Vertex> quad = Quad();
  for (auto _ : state) {
    for (u32 i = 0; i < kDraws; ++i) {
      std::memcpy(PlainLock(vertices, i * kQuad), quad.data(), sizeof(Vertex) * kQuad);
      PlainCall(i);
      PlainCall(0);
      PlainCall(i * kQuad);
    }
    benchmark::DoNotOptimize(vertices.data());
  }
  state.counters["draws/s"] =
      benchmark::Counter(static_cast<double>(state.iterations()) * kDraws, benchmark::Counter::kIsRate);
}
BENCHMARK(BM_PlainFillsAndCalls)->Unit(benchmark::kMicrosecond);

void BM_EmptyFrameOnTheDevice(benchmark::State& state) {
  kgEngineDx* engine = Engine();
  if (!engine) {
    state.SkipWithError("no device");
    return;
  }
  IDirect3DDevice9* device = engine->GetDevice();
  for (auto _ : state) {
    device->BeginScene();
    device->EndScene();
    device->Present(nullptr, nullptr, nullptr, nullptr);
  }
}
BENCHMARK(BM_EmptyFrameOnTheDevice)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
