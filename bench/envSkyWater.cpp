// The environment's frame at 1024 x 768 on the software device: the sky
// cube, the reduced water's two passes over a 192 x 192 map with a lake and
// the map border, drawn through the engine (effects, state cache, the
// modules' own draws). The peer draws the same triangles with the same
// textures, states and transforms straight on the device: the difference is
// what the engine's path costs per frame. A third case times the border's
// rebuild on the default map.
// No outside engine draws this sky and water: the peers are the same draws by
// hand and the general span loop.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "../tools/SampleTga.h"
#include "BenchSkyWater.h"
#include "Core/krMem.h"
#include "Core/krStringArray.h"
#include "D3D9/plD3D9Config.h"
#include "EnvironmentController/envSkyBox.h"
#include "Graph3D/LowLevel/kgCamera.h"
#include "Graph3D/LowLevel/kgEngineDx.h"
#include "Graph3D/LowLevel/kgTextureCtrl.h"
#include "Graph3D/LowLevel/kgTextureDx.h"
#include "Graph3D/LowLevel/kgVertexDx.h"
#include "Math/kmMatrix4.h"
#include "TERRAINCONTROLLER/TerrainBorderModule.h"
#include "TERRAINCONTROLLER/tcTerrainController.h"
#include "TERRAINCONTROLLER/tcTerrainModule.h"
#include "TERRAINCONTROLLER/tcWaterModule.h"
#include "User32/plUser32.h"

namespace {

void WriteSolidTga(const std::string& path, u32 argb) {
  WriteTga32(path, 64, 64, std::vector<uint32_t>(64 * 64, argb));
}

using BenchSkyWater::kHeight;
using BenchSkyWater::kWidth;
using Scene = BenchSkyWater::Scene;

Scene& TheScene() {
  static Scene scene = [] {
    Scene s;
    BenchSkyWater::EnterScratchFolder("envbench");
    krStringArray faces;
    for (const char* f : {"sky_rt.tga", "sky_lf.tga", "sky_bk.tga", "sky_fr.tga", "sky_up.tga", "sky_dn.tga"}) {
      WriteSolidTga(f, 0xFF5080C0u);
      faces.emplace_back(f);
    }
    WriteSolidTga("DefaultWater_GF2.tga", 0xFF285A78u);
    WriteSolidTga("DefaultWater.tga", 0xFF1E466Eu);
    if (!BenchSkyWater::Start(s)) return s;
    BenchSkyWater::DigLake(s);
    s.terrain->GetWaterModule()->BuildDepthAlphaTexture();
    s.terrain->GetBorderModule()->Rebuild();
    BenchSkyWater::FinishScene(s, s.engine->GetTextureCtrl()->LoadCubeTexture(faces, 0, false));
    return s;
  }();
  return scene;
}

void BM_EngineFrame(benchmark::State& state) {
  Scene& s = TheScene();
  if (!s.sky) {
    state.SkipWithError("no device");
    return;
  }
  IDirect3DDevice9* device = s.engine->GetDevice();
  for (auto _ : state) {
    device->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xFF808080u, 1.f, 0);
    device->BeginScene();
    if (state.range(0) & 1) s.sky->Draw();
    if (state.range(0) & 2) s.terrain->RenderWaterAndBorder();
    device->EndScene();
    BenchSkyWater::WaitForPicture(device);
  }
}

// Argument: 1 the sky, 2 the water and border, 3 both.
BENCHMARK(BM_EngineFrame)->Arg(1)->Arg(2)->Arg(3)->Unit(benchmark::kMillisecond);

// The sky alone with the rasteriser's fast loops off: every pixel through
// the general loop, the exact path the fast loops must match (the cube map
// took it at every pixel before the vector loops sampled cube maps).
void BM_SkyGeneralLoop(benchmark::State& state) {
  Scene& s = TheScene();
  if (!s.sky) {
    state.SkipWithError("no device");
    return;
  }
  IDirect3DDevice9* device = s.engine->GetDevice();
  plD3D9::Machine().rasterFastLoops = false;
  for (auto _ : state) {
    device->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xFF808080u, 1.f, 0);
    device->BeginScene();
    s.sky->Draw();
    device->EndScene();
    BenchSkyWater::WaitForPicture(device);
  }
  plD3D9::Machine().rasterFastLoops = true;
}
BENCHMARK(BM_SkyGeneralLoop)->Unit(benchmark::kMillisecond);

// The same buffers and textures drawn straight on the device with the
// same states and transforms, set by hand: no effect, pass or state cache.
void BM_DevicePeer(benchmark::State& state) {
  Scene& s = TheScene();
  if (!s.sky) {
    state.SkipWithError("no device");
    return;
  }
  IDirect3DDevice9* d = s.engine->GetDevice();
  tcWaterModule* water = s.terrain->GetWaterModule();
  TerrainBorderModule* border = s.terrain->GetBorderModule();
  const f32 k = envSkyBox::GetScale(800.f);
  D3DMATRIX identity{}, skyWorld{};
  for (int i = 0; i < 4; ++i) identity.m[i][i] = 1.f;
  skyWorld = identity;
  skyWorld.m[0][0] = skyWorld.m[1][1] = skyWorld.m[2][2] = k;
  skyWorld.m[3][0] = -8000.f, skyWorld.m[3][1] = -8000.f, skyWorld.m[3][2] = 30000.f;
  // The cube, as the sky box fills it: position and direction alike.
  std::vector<f32> cube;
  for (const auto& v : envSkyBox::GetCubeVertices()) cube.insert(cube.end(), {v[0], v[1], v[2], v[0], v[1], v[2]});
  const auto& indices = envSkyBox::GetCubeIndices();
  // Reduced water's texture transforms for the fixed camera.
  kmMatrix4 back, s0, s1, t0[2], t1;
  back.SetInverse(s.engine->GetViewMatrix());
  s1.SetScaling(kmPnt3<float>(1.f / (192.f * 800.f), 1.f / (192.f * 800.f), 1.f));
  t1.SetProduct(s1, back);
  for (int p = 0; p < 2; ++p) {
    const f32* offset = p == 0 ? water->GetOffset1() : water->GetOffset2();
    s0.SetScaling(kmPnt3<float>(1.f / 4000.f, 1.f / 4000.f, 1.f / 4000.f));
    s0.m[12] = offset[0], s0.m[13] = offset[1], s0.m[14] = 0.f;
    t0[p].SetProduct(s0, back);
  }
  auto rs = [&](D3DRENDERSTATETYPE st, DWORD v) { d->SetRenderState(st, v); };
  auto ts = [&](DWORD stage, D3DTEXTURESTAGESTATETYPE t, DWORD v) { d->SetTextureStageState(stage, t, v); };
  for (auto _ : state) {
    d->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xFF808080u, 1.f, 0);
    d->BeginScene();
    // Sky.
    d->SetTransform(D3DTS_WORLD, &skyWorld);
    rs(D3DRS_ZENABLE, 1), rs(D3DRS_ZWRITEENABLE, 0), rs(D3DRS_ALPHABLENDENABLE, 1);
    rs(D3DRS_SRCBLEND, D3DBLEND_SRCALPHA), rs(D3DRS_DESTBLEND, D3DBLEND_INVSRCALPHA);
    rs(D3DRS_CULLMODE, D3DCULL_NONE), rs(D3DRS_FOGENABLE, 0), rs(D3DRS_LIGHTING, 0), rs(D3DRS_ALPHATESTENABLE, 0);
    ts(0, D3DTSS_TEXCOORDINDEX, 0), ts(0, D3DTSS_TEXTURETRANSFORMFLAGS, D3DTTFF_DISABLE);
    ts(0, D3DTSS_COLOROP, D3DTOP_SELECTARG1), ts(0, D3DTSS_COLORARG1, D3DTA_TEXTURE);
    ts(0, D3DTSS_ALPHAOP, D3DTOP_SELECTARG1), ts(0, D3DTSS_ALPHAARG1, D3DTA_TEXTURE);
    ts(1, D3DTSS_COLOROP, D3DTOP_DISABLE);
    d->SetSamplerState(0, D3DSAMP_MINFILTER, D3DTEXF_LINEAR), d->SetSamplerState(0, D3DSAMP_MAGFILTER, D3DTEXF_LINEAR);
    d->SetSamplerState(0, D3DSAMP_MIPFILTER, D3DTEXF_LINEAR);
    d->SetTexture(0, s.sky->GetTexture(0)->GetDeviceTexture());
    d->SetFVF(D3DFVF_XYZ | D3DFVF_TEX1 | D3DFVF_TEXCOORDSIZE3(0));
    d->DrawIndexedPrimitiveUP(D3DPT_TRIANGLELIST, 0, 8, 12, indices.data(), D3DFMT_INDEX16, cube.data(), 24);
    // Water, two passes.
    d->SetTransform(D3DTS_WORLD, &identity);
    rs(D3DRS_ALPHATESTENABLE, 1), rs(D3DRS_FOGENABLE, 0), rs(D3DRS_CULLMODE, D3DCULL_CCW);
    d->SetTexture(1, water->GetDepthAlphaTexture()->GetDeviceTexture());
    d->SetTransform(static_cast<D3DTRANSFORMSTATETYPE>(D3DTS_TEXTURE0 + 1), reinterpret_cast<const D3DMATRIX*>(t1.m));
    for (DWORD st = 0; st < 2; ++st) {
      ts(st, D3DTSS_TEXCOORDINDEX, D3DTSS_TCI_CAMERASPACEPOSITION | st);
      ts(st, D3DTSS_TEXTURETRANSFORMFLAGS, D3DTTFF_COUNT2);
      d->SetSamplerState(st, D3DSAMP_MINFILTER, D3DTEXF_LINEAR),
          d->SetSamplerState(st, D3DSAMP_MAGFILTER, D3DTEXF_LINEAR);
      d->SetSamplerState(st, D3DSAMP_MIPFILTER, D3DTEXF_LINEAR);
    }
    ts(1, D3DTSS_COLOROP, D3DTOP_MODULATE), ts(1, D3DTSS_COLORARG1, D3DTA_TEXTURE),
        ts(1, D3DTSS_COLORARG2, D3DTA_CURRENT);
    ts(1, D3DTSS_ALPHAOP, D3DTOP_MODULATE), ts(1, D3DTSS_ALPHAARG1, D3DTA_TEXTURE);
    water->GetSurface()->SetStreamSource(0);
    d->SetVertexDeclaration(water->GetSurface()->GetD3DDeclaration());
    for (int p = 0; p < 2; ++p) {
      rs(D3DRS_ZWRITEENABLE, p == 0 ? 1 : 0), rs(D3DRS_TEXTUREFACTOR, p == 0 ? 0xFFFFFFFFu : 0x96969696u);
      ts(0, D3DTSS_ALPHAARG1, p == 0 ? D3DTA_TFACTOR : D3DTA_TEXTURE);
      ts(1, D3DTSS_ALPHAARG2, p == 0 ? D3DTA_CURRENT : D3DTA_TFACTOR);
      d->SetTexture(0, (p == 0 ? water->GetTexture1() : water->GetTexture2())->GetDeviceTexture());
      d->SetTransform(D3DTS_TEXTURE0, reinterpret_cast<const D3DMATRIX*>(t0[p].m));
      d->DrawPrimitive(D3DPT_TRIANGLESTRIP, 0, 2);
    }
    // Border.
    for (DWORD st = 0; st < 2; ++st)
      ts(st, D3DTSS_TEXCOORDINDEX, st), ts(st, D3DTSS_TEXTURETRANSFORMFLAGS, D3DTTFF_DISABLE);
    rs(D3DRS_ALPHATESTENABLE, 0), rs(D3DRS_ZWRITEENABLE, 1), rs(D3DRS_COLORVERTEX, 1);
    ts(0, D3DTSS_COLOROP, D3DTOP_SELECTARG1), ts(0, D3DTSS_COLORARG1, D3DTA_DIFFUSE);
    ts(0, D3DTSS_ALPHAOP, D3DTOP_SELECTARG1), ts(0, D3DTSS_ALPHAARG1, D3DTA_DIFFUSE),
        ts(1, D3DTSS_COLOROP, D3DTOP_DISABLE);
    d->SetTexture(0, nullptr), d->SetTexture(1, nullptr);
    border->GetVertexBuffer()->SetStreamSource(0);
    d->SetFVF(border->GetVertexBuffer()->GetFVF());
    d->DrawPrimitive(D3DPT_TRIANGLESTRIP, 0, border->GetVertexCount() - 2);
    d->EndScene();
    D3DLOCKED_RECT r;
    IDirect3DSurface9* backBuffer = nullptr;
    d->GetBackBuffer(0, 0, D3DBACKBUFFER_TYPE_MONO, &backBuffer);
    if (backBuffer && SUCCEEDED(backBuffer->LockRect(&r, nullptr, D3DLOCK_READONLY))) backBuffer->UnlockRect();
    if (backBuffer) backBuffer->Release();
  }
}
BENCHMARK(BM_DevicePeer)->Unit(benchmark::kMillisecond);

void BM_BorderRebuild(benchmark::State& state) {
  Scene& s = TheScene();
  if (!s.terrain) {
    state.SkipWithError("no device");
    return;
  }
  for (auto _ : state) s.terrain->GetBorderModule()->Rebuild();
  state.counters["vertices"] = s.terrain->GetBorderModule()->GetVertexCount();
}
BENCHMARK(BM_BorderRebuild)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
