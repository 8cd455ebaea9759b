// The standard-material effect: compiling "StdMatDX8.fx" (1,018 vertex and
// 37 pixel programs, 24 parameters) against taking the compiled effect from
// the effect bank, as every shader after the first does; and one draw's
// parameter uploads (every parameter through its handle, the two program
// indexes from the key tables, the pass's states, programs and constants
// through the state cache) against setting the same constants, programs
// and textures directly on the device. Items are compiles, loads or draws.
// The effect files are our own declarative form, compiled by no outside
// library; the peers are the bank and the device set by hand.
#include "Graph3D/Shader/shdFXDX8Stdmat.h"

#include <benchmark/benchmark.h>

#include <cstring>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>

#include "BenchEngine.h"
#include "D3D9/plD3D9Config.h"
#include "D3DX9/plD3DX9Effect.h"
#include "Graph3D/Disp/dispDev.h"
#include "Graph3D/LowLevel/kgBankResources.h"
#include "Graph3D/Shader/shdFXBank.h"
#include "Graph3D/Shader/shdFXDX8StdmatLoader.h"
#include "Graph3D/Shader/shdPass.h"
#include "Graph3D/Shader/shdStdmat.h"

namespace {

const char kEffectPath[] = WENDREL_SAMPLE_DATA "/Shader/StdMatDX8.fx";

kgEngineDx* Engine() {
  static kgEngineDx* engine = [] {
    for (plD3D9::DeviceTypeConfig& type : plD3D9::Machine().adapters[0].devices)
      type.caps.PixelShaderVersion = D3DPS_VERSION(1, 1);
    kgEngineDx* e = BenchEngine::Start();
    if (e) new shdFXDX8StdmatLoader(e->GetStateCache());  // kept for the run
    return e;
  }();
  return engine;
}

std::string EffectText() {
  std::ifstream in(kEffectPath, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

void BM_CompileStdMatDX8(benchmark::State& state) {
  kgEngineDx* e = Engine();
  const std::string text = EffectText();
  if (!e || text.empty()) return state.SkipWithError("no engine or no effect file");
  for (auto _ : state) {
    ID3DXEffect* fx = nullptr;
    D3DXCreateEffect(e->GetDevice(), text.data(), static_cast<UINT>(text.size()), nullptr, nullptr, 0, nullptr, &fx,
                     nullptr);
    if (!fx) return state.SkipWithError("the effect does not compile");
    fx->Release();
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_CompileStdMatDX8)->Unit(benchmark::kMillisecond);

void BM_SharedStdMatDX8(benchmark::State& state) {
  kgEngineDx* e = Engine();
  if (!e) return state.SkipWithError("no engine");
  shdFXShader first(e->GetStateCache());
  if (!first.LoadEffect(kEffectPath, nullptr)) return state.SkipWithError("the effect does not compile");
  for (auto _ : state) {
    shdFXShader shader(e->GetStateCache());
    benchmark::DoNotOptimize(shader.LoadEffect(kEffectPath, nullptr));
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_SharedStdMatDX8)->Unit(benchmark::kMicrosecond);

void BM_StdmatUploads(benchmark::State& state) {
  kgEngineDx* e = Engine();
  if (!e) return state.SkipWithError("no engine");
  shdStdmat material;
  material.m_selfIllumAmount = 0.5f;
  shdFXDX8Stdmat shader(e->GetStateCache());
  if (!shader.Build(material, nullptr, kEffectPath, krString("")))
    return state.SkipWithError("the shader does not build");
  for (int i = 0; i < 3; ++i) {
    auto light = std::make_shared<lgtLight>();
    e->GetStateCache()->AddLight(light, true);
  }
  ID3DXEffect* fx = shader.GetEffect();
  for (auto _ : state) {
    shader.SetStandardParameters(0);
    shader.GetPass(0)->ApplyStates();
    fx->BeginPass(0);
    fx->CommitChanges();
    fx->EndPass();
  }
  state.SetItemsProcessed(state.iterations());
}

void BM_StdmatUploadsDirect(benchmark::State& state) {
  kgEngineDx* e = Engine();
  if (!e) return state.SkipWithError("no engine");
  IDirect3DDevice9* device = e->GetDevice();
  const DWORD version = D3DVS_VERSION(1, 1), end = 0x0000FFFF;
  const DWORD vsTokens[] = {version, end};
  const DWORD psTokens[] = {D3DPS_VERSION(1, 1), end};
  IDirect3DVertexShader9* vs = nullptr;
  IDirect3DPixelShader9* ps = nullptr;
  device->CreateVertexShader(vsTokens, &vs);
  device->CreatePixelShader(psTokens, &ps);
  float vertexConstants[58 * 4] = {};
  float pixelConstants[4 * 4] = {};
  for (auto _ : state) {
    const kmMatrix4& wvp = e->GetWorldViewProjMatrix();
    std::memcpy(vertexConstants, wvp.m, sizeof(wvp.m));
    device->SetVertexShader(vs);
    device->SetPixelShader(ps);
    device->SetVertexShaderConstantF(0, vertexConstants, 58);
    device->SetPixelShaderConstantF(0, pixelConstants, 4);
    for (DWORD stage = 0; stage < 7; ++stage) device->SetTexture(stage, nullptr);
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations());
  vs->Release();
  ps->Release();
}
BENCHMARK(BM_StdmatUploads)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_StdmatUploadsDirect)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
