// A typical pass switch through the display-device state cache: two passes
// of 20 overrides each (blend, cull, depth, alpha test, lighting, texture
// stages 0-2, samplers 0-1), applied in turn. The peer sets the full state a
// pass stands for (every render state Direct3D defines but fog colour, range
// and ambient, every restorable texture-stage and sampler state of 8 stages,
// with the pass's overrides)
// directly on the device at each switch, as code without a cache must to be
// sure of the device state. Items are pass switches; "calls" is the number of
// device state calls per switch.
// No outside library caches Direct3D 9 states in front of this device, so the
// peer is what the same code does without a cache.
#include "Graph3D/Disp/dispDev.h"

#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

#include "D3D9/plD3D9.h"
#include "D3D9/plD3D9Config.h"
#include "D3D9/plD3D9Device.h"
#include "D3D9/plD3D9States.h"
#include "Graph3D/Shader/shdStateSet.h"

namespace {

struct Machine {
  Machine() {
    plD3D9::ResetMachine();
    d3d = Direct3DCreate9(D3D_SDK_VERSION);
    D3DPRESENT_PARAMETERS pp{};
    pp.Windowed = TRUE;
    pp.SwapEffect = D3DSWAPEFFECT_DISCARD;
    pp.hDeviceWindow = reinterpret_cast<HWND>(0x1000);
    d3d->CreateDevice(0, D3DDEVTYPE_HAL, pp.hDeviceWindow, D3DCREATE_HARDWARE_VERTEXPROCESSING, &pp, &device);
    cache = std::make_unique<dispDev>(device);
    a = std::make_unique<shdStateSet>(cache.get());
    b = std::make_unique<shdStateSet>(cache.get());
    Fill(*a, 0);
    Fill(*b, 1);
  }
  ~Machine() {
    a.reset();
    b.reset();
    cache.reset();
    if (device) device->Release();
    if (d3d) d3d->Release();
    plD3D9::ResetMachine();
  }
  // Twenty overrides; the two passes differ in values and in a few states.
  static void Fill(shdStateSet& set, u32 which) {
    set.SetRenderState(D3DRS_ALPHABLENDENABLE, 0);
    set.SetRenderState(D3DRS_SRCBLEND, which ? D3DBLEND_SRCALPHA : D3DBLEND_ONE);
    set.SetRenderState(D3DRS_DESTBLEND, which ? D3DBLEND_INVSRCALPHA : D3DBLEND_ONE);
    set.SetRenderState(D3DRS_CULLMODE, which ? D3DCULL_NONE : D3DCULL_CCW);
    set.SetRenderState(D3DRS_ZWRITEENABLE, which);
    set.SetRenderState(D3DRS_ALPHATESTENABLE, 1);
    set.SetRenderState(D3DRS_ALPHAREF, which ? 128 : 64);
    set.SetRenderState(D3DRS_LIGHTING, which);
    set.SetRenderState(D3DRS_TEXTUREFACTOR, which ? 0xFF808080u : 0xFF404040u);
    set.SetRenderState(which ? D3DRS_SPECULARENABLE : D3DRS_DITHERENABLE, 0);
    set.SetTextureStageState(0, D3DTSS_COLOROP, which ? D3DTOP_MODULATE2X : D3DTOP_SELECTARG1);
    set.SetTextureStageState(0, D3DTSS_ALPHAOP, which ? D3DTOP_MODULATE : D3DTOP_SELECTARG2);
    set.SetTextureStageState(1, D3DTSS_COLOROP, D3DTOP_MODULATE);
    set.SetTextureStageState(1, D3DTSS_COLORARG2, D3DTA_CURRENT);
    set.SetTextureStageState(1, D3DTSS_TEXCOORDINDEX, which ? 0 : 2);
    set.SetTextureStageState(2, D3DTSS_COLOROP, which ? D3DTOP_ADD : D3DTOP_MODULATE);
    set.SetTextureStageState(2, D3DTSS_COLORARG2, D3DTA_CURRENT);
    set.SetSamplerState(0, D3DSAMP_ADDRESSU, which ? D3DTADDRESS_CLAMP : D3DTADDRESS_MIRROR);
    set.SetSamplerState(0, D3DSAMP_ADDRESSV, which ? D3DTADDRESS_CLAMP : D3DTADDRESS_MIRROR);
    set.SetSamplerState(1, D3DSAMP_MINFILTER, which ? D3DTEXF_POINT : D3DTEXF_ANISOTROPIC);
  }

  IDirect3D9* d3d = nullptr;
  IDirect3DDevice9* device = nullptr;
  std::unique_ptr<dispDev> cache;
  std::unique_ptr<shdStateSet> a;
  std::unique_ptr<shdStateSet> b;
};

UINT StateCalls(IDirect3DDevice9* device) { return plD3D9Device::From(device)->StateCallCount(); }

void BM_PassSwitchThroughCache(benchmark::State& state) {
  Machine m;
  const UINT before = StateCalls(m.device);
  bool flip = false;
  for (auto _ : state) {
    m.cache->ApplyStateSet(flip ? *m.b : *m.a);
    flip = !flip;
  }
  state.SetItemsProcessed(state.iterations());
  state.counters["calls"] =
      static_cast<double>(StateCalls(m.device) - before) / static_cast<double>(state.iterations());
}
BENCHMARK(BM_PassSwitchThroughCache);

// The full state of each pass, as (kind, index, type, value) records.
struct FullState {
  std::vector<std::pair<u32, u32>> render;
  std::vector<shdStateSet::StageEntry> stages;
  std::vector<shdStateSet::StageEntry> samplers;
};

FullState Full(const dispDev& cache, const shdStateSet& set) {
  FullState full;
  const dispStateBlock& d = cache.GetDefaultBlock();
  for (u32 s = 0; s < dispStateBlock::kRenderStateCount; ++s)
    if (plD3D9States::IsRenderState(s) && s != D3DRS_FOGCOLOR && s != D3DRS_FOGSTART && s != D3DRS_FOGEND &&
        s != D3DRS_FOGDENSITY && s != D3DRS_AMBIENT)
      full.render.push_back({s, d.render[s]});
  for (u32 i = 0; i < dispStateBlock::kStageCount; ++i) {
    for (u32 t : {1u, 2u, 3u, 4u, 5u, 6u, 7u, 8u, 9u, 10u, 11u, 22u, 23u, 24u, 26u, 27u, 28u})
      full.stages.push_back({i, t, d.stage[i][t]});
    for (u32 t = 1; t < dispStateBlock::kSamplerStateCount; ++t) full.samplers.push_back({i, t, d.sampler[i][t]});
  }
  for (const auto& e : set.GetRenderStates())
    for (auto& r : full.render)
      if (r.first == e.state) r.second = e.value;
  for (const auto& e : set.GetTextureStageStates())
    for (auto& r : full.stages)
      if (r.stage == e.stage && r.type == e.type) r.value = e.value;
  for (const auto& e : set.GetSamplerStates())
    for (auto& r : full.samplers)
      if (r.stage == e.stage && r.type == e.type) r.value = e.value;
  return full;
}

void BM_PassSwitchEveryStateDirect(benchmark::State& state) {
  Machine m;
  const FullState full[2] = {Full(*m.cache, *m.a), Full(*m.cache, *m.b)};
  IDirect3DDevice9* device = m.device;
  const UINT before = StateCalls(device);
  u32 flip = 0;
  for (auto _ : state) {
    const FullState& f = full[flip];
    for (const auto& [s, v] : f.render) device->SetRenderState(static_cast<D3DRENDERSTATETYPE>(s), v);
    for (const auto& e : f.stages)
      device->SetTextureStageState(e.stage, static_cast<D3DTEXTURESTAGESTATETYPE>(e.type), e.value);
    for (const auto& e : f.samplers)
      device->SetSamplerState(e.stage, static_cast<D3DSAMPLERSTATETYPE>(e.type), e.value);
    flip ^= 1;
  }
  state.SetItemsProcessed(state.iterations());
  state.counters["calls"] = static_cast<double>(StateCalls(device) - before) / static_cast<double>(state.iterations());
}
BENCHMARK(BM_PassSwitchEveryStateDirect);

}  // namespace

BENCHMARK_MAIN();
