// Particle systems. Simulation: 10 systems of 1,000 particles, each pushed
// by one wind, one step per frame (ns per particle per step in the
// "ns/particle-step" counter); the same systems under gravity show what the
// noise costs, and the peer is a plain Verlet loop over the same particles
// with a constant push (the least any simulation does). Drawing: 10,000
// particles of the sample fire refilled and drawn on the software device
// each frame, against the same triangles drawn from a buffer filled once.
// The particle systems are the engine's own, run by no outside library; the
// peers are the floor of the same work.
#include <benchmark/benchmark.h>

#include <memory>
#include <string>
#include <vector>

#include "BenchEngine.h"
#include "Core/krStreamBin.h"
#include "Graph3D/LowLevel/kgEngineDx.h"
#include "Graph3D/LowLevel/kgTextureCtrl.h"
#include "Graph3D/LowLevel/kgVertexCtrl.h"
#include "Graph3D/Particle/sysFRShader.h"
#include "Graph3D/Particle/sysSuperSprayMdl.h"
#include "Graph3D/Particle/sysSystemRenderer.h"
#include "Graph3D/Particle/sysWindMdl.h"
#include "Win32/plCrt.h"

namespace {

constexpr u32 kSystems = 10;
constexpr u32 kParticles = 1000;
constexpr f32 kFrameMs = 16.67f;

// A looping spray whose pool holds 1,000 particles (20 a frame for 50
// frames), run until the pool is full.
std::unique_ptr<sysSuperSprayMdl> FullSpray(sysGravityMdl* force) {
  auto spray = std::make_unique<sysSuperSprayMdl>();
  sysSystemSettings& s = spray->Settings();
  s.rateMode = 1;
  s.rate = kParticles / 50;
  s.life = 50;
  s.speed = 0.05f;
  s.speedVar = 0.5f;
  s.size = 0.1f;
  s.stop = s.period = 1000;
  spray->m_coneSpread = 0.4f;
  spray->m_rollSpread = 3.14f;
  spray->Create(krString("."));
  spray->GetForces().push_back(force);
  for (int i = 0; i < 60; ++i) spray->Update(kFrameMs, kmMatrix4());
  return spray;
}

void Simulate(benchmark::State& state, bool wind) {
  plCrt::Srand(1);
  std::vector<std::unique_ptr<sysGravityMdl>> forces;
  std::vector<std::unique_ptr<sysSuperSprayMdl>> systems;
  for (u32 i = 0; i < kSystems; ++i) {
    forces.push_back(wind ? std::make_unique<sysWindMdl>() : std::make_unique<sysGravityMdl>());
    forces.back()->SetStrength(0.001f);
    systems.push_back(FullSpray(forces.back().get()));
  }
  for (auto _ : state)
    for (auto& system : systems) system->Update(kFrameMs, kmMatrix4());
  const double particleSteps = static_cast<double>(state.iterations()) * kSystems * kParticles;
  state.counters["ns/particle-step"] =
      benchmark::Counter(particleSteps * 1e-9, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

void BM_TenSystemsWithWind(benchmark::State& state) { Simulate(state, true); }
BENCHMARK(BM_TenSystemsWithWind)->Unit(benchmark::kMicrosecond);

void BM_TenSystemsWithGravity(benchmark::State& state) { Simulate(state, false); }
BENCHMARK(BM_TenSystemsWithGravity)->Unit(benchmark::kMicrosecond);

struct PlainParticle {
  f32 pos[3], prev[3], age, ageStep;
};

void BM_PlainVerletPeer(benchmark::State& state) {
  std::vector<PlainParticle> particles(kSystems * kParticles);
  for (size_t i = 0; i < particles.size(); ++i) particles[i] = {{0.f, 0.f, 0.f}, {0.f, 0.f, -0.05f}, 0.f, 0.0001f};
  const f32 push[3] = {0.f, 0.f, -0.001f};
  for (auto _ : state) {
    for (PlainParticle& p : particles) {
      p.age = p.age + p.ageStep < 0.99f ? p.age + p.ageStep : 0.99f;
      for (int k = 0; k < 3; ++k) {
        const f32 next = p.pos[k] + (p.pos[k] - p.prev[k]) + push[k];
        p.prev[k] = p.pos[k];
        p.pos[k] = next;
      }
    }
    benchmark::DoNotOptimize(particles.data());
  }
  const double particleSteps = static_cast<double>(state.iterations()) * particles.size();
  state.counters["ns/particle-step"] =
      benchmark::Counter(particleSteps * 1e-9, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_PlainVerletPeer)->Unit(benchmark::kMicrosecond);

// ---------------------------------------------------------------- drawing

constexpr u32 kDrawn = 10000;

kgEngineDx* Engine() {
  static kgEngineDx* engine = [] {
    kgEngineDx* e = BenchEngine::Start();
    if (e) e->GetTextureCtrl()->SetCacheFolder(krString(""));
    return e;
  }();
  return engine;
}

// The sample fire made to hold 10,000 small particles, all alive.
std::unique_ptr<sysSuperSprayMdl> Fire() {
  auto fire = std::make_unique<sysSuperSprayMdl>();
  const std::string folder = std::string(WENDREL_SAMPLE_DATA) + "/Particle";
  krStreamBin in;
  if (!in.LoadFile((folder + "/fire.sspray").c_str())) return nullptr;
  in.SetSerializeMode(krSERIALIZE_LOAD);
  if (!fire->Serialize(&in)) return nullptr;
  sysSystemSettings& s = fire->Settings();
  s.rate = kDrawn / 100;
  s.life = 100;
  s.lifeVar = 0;
  s.size = 0.01f;
  s.speed = 0.005f;
  s.stop = s.period = 10000;
  fire->Create(krString(folder.c_str()));
  kmMatrix4 emitter;
  emitter.SetTranslationMatrix({0.f, -0.5f, 0.5f});
  for (int i = 0; i < 101; ++i) fire->Update(kFrameMs, emitter);
  return fire;
}

void PrepareDevice(IDirect3DDevice9* device) {
  D3DMATRIX identity{};
  identity._11 = identity._22 = identity._33 = identity._44 = 1.f;
  for (D3DTRANSFORMSTATETYPE t : {D3DTS_WORLD, D3DTS_VIEW, D3DTS_PROJECTION}) device->SetTransform(t, &identity);
}

void BM_FireOf10000Particles(benchmark::State& state) {
  kgEngineDx* engine = Engine();
  std::unique_ptr<sysSuperSprayMdl> fire = engine ? Fire() : nullptr;
  if (!fire) {
    state.SkipWithError("no device or no sample fire");
    return;
  }
  IDirect3DDevice9* device = engine->GetDevice();
  PrepareDevice(device);
  kmMatrix4 emitter;
  emitter.SetTranslationMatrix({0.f, -0.5f, 0.5f});
  u32 triangles = 0;
  for (auto _ : state) {
    engine->GetVertexCtrl()->DiscardAll();
    device->Clear(0, nullptr, D3DCLEAR_TARGET, 0, 1.f, 0);
    device->BeginScene();
    fire->Update(kFrameMs, emitter);
    fire->Render(1);
    fire->Render(4);
    device->EndScene();
    triangles = fire->GetRenderer()->GetTriangleCount();
    engine->AddDrawCounts(-engine->GetPrimitiveCount(), -engine->GetDrawCallCount());
  }
  state.counters["particles"] = triangles;
}
BENCHMARK(BM_FireOf10000Particles)->Unit(benchmark::kMicrosecond);

// The peer: the same triangles and shader, the buffer filled once.
void BM_SameTrianglesFilledOnce(benchmark::State& state) {
  kgEngineDx* engine = Engine();
  std::unique_ptr<sysSuperSprayMdl> fire = engine ? Fire() : nullptr;
  if (!fire) {
    state.SkipWithError("no device or no sample fire");
    return;
  }
  IDirect3DDevice9* device = engine->GetDevice();
  PrepareDevice(device);
  fire->Render(1);
  sysSystemRenderer* renderer = fire->GetRenderer();
  for (auto _ : state) {
    device->Clear(0, nullptr, D3DCLEAR_TARGET, 0, 1.f, 0);
    device->BeginScene();
    renderer->Draw(4);
    device->EndScene();
    engine->AddDrawCounts(-engine->GetPrimitiveCount(), -engine->GetDrawCallCount());
  }
  state.counters["particles"] = renderer->GetTriangleCount();
}
BENCHMARK(BM_SameTrianglesFilledOnce)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
