// The restore pass of the display-device state cache: putting back the
// defaults of the states a shader pass changed. One pass's overrides (blend,
// cull, lighting, two texture-stage states and a sampler state) are applied
// to a software device, then the defaults come back either through the dirty
// groups (only states of dirty groups compared, only changed ones sent) or by
// setting every render, texture-stage and sampler state that Direct3D 9
// defines, on 8 stages and samplers. Items are restore
// passes; the ratio of the two rates is the gain of the dirty tables.
// No outside library restores Direct3D 9 states in front of this device, so the
// peer is what the same code does without the dirty groups.
#include "Graph3D/Disp/dispDirtyStates.h"

#include <benchmark/benchmark.h>

#include <array>
#include <cstdint>
#include <vector>

#include "D3D9/plD3D9.h"
#include "D3D9/plD3D9Config.h"
#include "D3D9/plD3D9States.h"

namespace {

constexpr u32 kStages = 8;

// The device and the two state images of a cache, defaults 0.
struct Machine {
  Machine() {
    plD3D9::ResetMachine();
    d3d = Direct3DCreate9(D3D_SDK_VERSION);
    D3DPRESENT_PARAMETERS pp{};
    pp.Windowed = TRUE;
    pp.SwapEffect = D3DSWAPEFFECT_DISCARD;
    pp.hDeviceWindow = reinterpret_cast<HWND>(0x1000);
    d3d->CreateDevice(0, D3DDEVTYPE_HAL, pp.hDeviceWindow, D3DCREATE_HARDWARE_VERTEXPROCESSING, &pp, &device);
    for (u32 id = 0; id < dispDirtyStates::kRenderStateCount; ++id)
      if (plD3D9States::IsRenderState(id)) renderIds.push_back(id);
    for (u32 t = 0; t < dispDirtyStates::kTextureStageStateCount; ++t)
      if (plD3D9States::IsTextureStageState(t)) stageTypes.push_back(t);
    for (u32 t = 0; t < dispDirtyStates::kSamplerStateCount; ++t)
      if (plD3D9States::IsSamplerState(t)) samplerTypes.push_back(t);
  }
  ~Machine() {
    if (device) device->Release();
    if (d3d) d3d->Release();
    plD3D9::ResetMachine();
  }

  void SetRender(u32 id, DWORD value) {
    if (current.render[id] == value) return;
    current.render[id] = value;
    device->SetRenderState(static_cast<D3DRENDERSTATETYPE>(id), value);
    dirty.SetRenderStateDirty(id);
  }
  void SetStage(u32 stage, u32 type, DWORD value) {
    if (current.stage[stage][type] == value) return;
    current.stage[stage][type] = value;
    device->SetTextureStageState(stage, static_cast<D3DTEXTURESTAGESTATETYPE>(type), value);
    dirty.SetTextureStageStateDirty(stage, type);
  }
  void SetSampler(u32 sampler, u32 type, DWORD value) {
    if (current.sampler[sampler][type] == value) return;
    current.sampler[sampler][type] = value;
    device->SetSamplerState(sampler, static_cast<D3DSAMPLERSTATETYPE>(type), value);
    dirty.SetSamplerStateDirty(sampler, type);
  }
  // A pass's overrides.
  void ApplyPass() {
    SetRender(D3DRS_ALPHABLENDENABLE, 1);
    SetRender(D3DRS_CULLMODE, 1);
    SetRender(D3DRS_LIGHTING, 1);
    SetStage(0, D3DTSS_COLOROP, 4);
    SetStage(1, D3DTSS_COLORARG1, 2);
    SetSampler(0, D3DSAMP_MIPMAPLODBIAS, 3);
  }

  void RestoreDirty() {
    dirty.ForEachDirtyRenderState([&](u32 id) {
      if (current.render[id] == defaults.render[id]) return;
      current.render[id] = defaults.render[id];
      ++restoreCalls;
      device->SetRenderState(static_cast<D3DRENDERSTATETYPE>(id), current.render[id]);
    });
    dirty.ForEachDirtyTextureStageState(kStages, [&](u32 s, u32 t) {
      if (current.stage[s][t] == defaults.stage[s][t]) return;
      current.stage[s][t] = defaults.stage[s][t];
      ++restoreCalls;
      device->SetTextureStageState(s, static_cast<D3DTEXTURESTAGESTATETYPE>(t), current.stage[s][t]);
    });
    dirty.ForEachDirtySamplerState(kStages, [&](u32 s, u32 t) {
      if (current.sampler[s][t] == defaults.sampler[s][t]) return;
      current.sampler[s][t] = defaults.sampler[s][t];
      ++restoreCalls;
      device->SetSamplerState(s, static_cast<D3DSAMPLERSTATETYPE>(t), current.sampler[s][t]);
    });
    dirty.Clear();
  }

  void RestoreEvery() {
    current = defaults;
    restoreCalls += renderIds.size() + kStages * (stageTypes.size() + samplerTypes.size());
    for (u32 id : renderIds) device->SetRenderState(static_cast<D3DRENDERSTATETYPE>(id), defaults.render[id]);
    for (u32 s = 0; s < kStages; ++s) {
      for (u32 t : stageTypes)
        device->SetTextureStageState(s, static_cast<D3DTEXTURESTAGESTATETYPE>(t), defaults.stage[s][t]);
      for (u32 t : samplerTypes)
        device->SetSamplerState(s, static_cast<D3DSAMPLERSTATETYPE>(t), defaults.sampler[s][t]);
    }
    dirty.Clear();
  }

  struct Block {
    std::array<DWORD, dispDirtyStates::kRenderStateCount> render{};
    std::array<std::array<DWORD, dispDirtyStates::kTextureStageStateCount>, kStages> stage{};
    std::array<std::array<DWORD, dispDirtyStates::kSamplerStateCount>, kStages> sampler{};
  };
  IDirect3D9* d3d = nullptr;
  IDirect3DDevice9* device = nullptr;
  // The ids Direct3D 9 defines.
  std::vector<u32> renderIds;
  std::vector<u32> stageTypes;
  std::vector<u32> samplerTypes;
  // Device calls made by the restore passes.
  uint64_t restoreCalls = 0;
  Block current;
  Block defaults;
  dispDirtyStates dirty;
};

// One pass changes the states, then the restore brings the defaults back.
template <class Restore>
void RunPasses(benchmark::State& state, Restore restore) {
  Machine m;
  if (!m.device) {
    state.SkipWithError("no device");
    return;
  }
  for (auto _ : state) {
    m.ApplyPass();
    restore(m);
  }
  state.SetItemsProcessed(state.iterations());
  state.counters["device_calls_per_pass"] =
      benchmark::Counter(static_cast<double>(m.restoreCalls) / static_cast<double>(state.iterations()));
}

void BM_RestoreDirtyGroups(benchmark::State& state) {
  RunPasses(state, [](Machine& m) { m.RestoreDirty(); });
}
BENCHMARK(BM_RestoreDirtyGroups);

void BM_RestoreEveryState(benchmark::State& state) {
  RunPasses(state, [](Machine& m) { m.RestoreEvery(); });
}
BENCHMARK(BM_RestoreEveryState);

}  // namespace

BENCHMARK_MAIN();
