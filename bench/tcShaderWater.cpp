// The shader water's frame at 1024 x 768 on a software device that reports
// pixel shaders 1.1: the wave chain (the grey waves copied, summed with
// their shifted mirror and turned into a normal map, three draws into
// 256 x 256 targets) and the sheet drawn by the water effect's programs,
// over a 192 x 192 map with a lake, with the sky cube and the map border.
// The peer makes the same draws straight on the device with the same
// program objects, textures and constants set by hand: the difference is
// what the engine's path (layers, effect, state cache) costs per frame.
// No outside engine draws this water; the peer is the same draws by hand.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "../tools/SampleTga.h"
#include "BenchSkyWater.h"
#include "Core/krMem.h"
#include "Core/krStringArray.h"
#include "D3D9/plD3D9Config.h"
#include "D3DX9/plD3DX9Effect.h"
#include "EnvironmentController/envSkyBox.h"
#include "Graph3D/Disp/dispDev.h"
#include "Graph3D/Fx/fxRenderTarget.h"
#include "Graph3D/LowLevel/kgCamera.h"
#include "Graph3D/LowLevel/kgEngineDx.h"
#include "Graph3D/LowLevel/kgTextureCtrl.h"
#include "Graph3D/LowLevel/kgTextureDx.h"
#include "Graph3D/LowLevel/kgVertexDx.h"
#include "Graph3D/Shader/shdAsmShader.h"
#include "Graph3D/Shader/shdPixelShaderBank.h"
#include "Math/kmMatrix4.h"
#include "TERRAINCONTROLLER/fxWaterHeightSum.h"
#include "TERRAINCONTROLLER/shdFXWater.h"
#include "TERRAINCONTROLLER/tcTerrainController.h"
#include "TERRAINCONTROLLER/tcTerrainModule.h"
#include "TERRAINCONTROLLER/tcWaterModule.h"
#include "User32/plUser32.h"

namespace {

// Both benchmarks draw the water at this one instant. The engine gets it in milliseconds, while
// the peer multiplies it by kWaveTimeScale before building its wave matrices. Because it never
// moves, each iteration draws the same picture.
constexpr f64 kClockMs = 12345.0;

// Grey waves of whole periods, 64 x 64.
void WriteWavesTga(const std::string& path, bool grey) {
  std::vector<uint32_t> pixels;
  for (int y = 0; y < 64; ++y)
    for (int x = 0; x < 64; ++x) {
      // The grey stays between 28 and 228, so the cast to u8 cannot wrap: x = 8, y = 0 gives sin
      // of a quarter turn and 228. Two periods across and one down let the image tile without a
      // seam.
      const int v = static_cast<u8>(128 + 100 * std::sin(6.2831853 * (2 * x + y) / 64.0));
      pixels.push_back(grey ? Argb(255, v, v, v) : 0xFF5080C0u);
    }
  WriteTga32(path, 64, 64, pixels);
}

using BenchSkyWater::kHeight;
using BenchSkyWater::kWidth;
using Scene = BenchSkyWater::Scene;

Scene& TheScene() {
  // Built once, on the first call, and shared by both benchmarks. The early returns leave before
  // FinishScene, which is why each benchmark tests s.sky before it touches anything else.
  static Scene scene = [] {
    Scene s;
    BenchSkyWater::EnterScratchFolder("shwbench");
    krStringArray faces;
    for (const char* f : {"sky_rt.tga", "sky_lf.tga", "sky_bk.tga", "sky_fr.tga", "sky_up.tga", "sky_dn.tga"}) {
      WriteWavesTga(f, false);
      faces.emplace_back(f);
    }
    WriteWavesTga("Water_grayscale.tga", true);
    // The caps are written into the machine description before Start, so that the engine already
    // sees shader version 1.1 when it comes up. The reduced water check below catches the case
    // where it still chose the simpler path.
    for (plD3D9::DeviceTypeConfig& type : plD3D9::Machine().adapters[0].devices) {
      type.caps.PixelShaderVersion = D3DPS_VERSION(1, 1);
      type.caps.VertexShaderVersion = D3DVS_VERSION(1, 1);
    }
    if (!BenchSkyWater::Start(s)) return s;
    if (s.terrain->GetWaterModule()->IsReducedWater()) return s;
    BenchSkyWater::DigLake(s);
    s.terrain->GetBorderModule();
    // Static because the skyTexture callback captures nothing and is called after this initialiser
    // has returned.
    static std::shared_ptr<kgTextureDx> cube;
    cube = s.engine->GetTextureCtrl()->LoadCubeTexture(faces, 0, false);
    tcWaterEnvironment environment;
    // The peer repeats these four numbers by hand in its colour constant. Change both together, or
    // the two benchmarks no longer draw the same sheet.
    environment.waterColour = [](f32 rgba[4]) {
      rgba[0] = 0.15f, rgba[1] = 0.3f, rgba[2] = 0.45f, rgba[3] = 0.7f;
      return true;
    };
    environment.skyTexture = [] { return cube; };
    tcWaterModule::SetEnvironment(environment);
    BenchSkyWater::FinishScene(s, cube);
    return s;
  }();
  return scene;
}

// Argument: 0 the wave chain alone, 1 the wave chain and the sheet, 2 with
// the sky and the border, 3 the sheet alone.
void BM_ShaderWaterFrame(benchmark::State& state) {
  Scene& s = TheScene();
  if (!s.sky) {
    state.SkipWithError("no shader water");
    return;
  }
  IDirect3DDevice9* device = s.engine->GetDevice();
  tcWaterModule* water = s.terrain->GetWaterModule();
  for (auto _ : state) {
    // Case 3 leaves the chain out, so the sheet reads the normal map as it was last drawn.
    if (state.range(0) != 3) water->UpdateWaveNormals(kClockMs);
    water->GetEffect()->SetBumpTexture(water->GetWaveNormalMap());
    device->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xFF808080u, 1.f, 0);
    device->BeginScene();
    // Case 0 draws nothing here on purpose. It still pays for the clear, the empty scene and the
    // wait, so subtracting it from case 1 leaves roughly the sheet's own cost.
    if (state.range(0) == 0) {
    } else if (state.range(0) == 2) {
      s.sky->Draw();
      s.terrain->RenderWaterAndBorder();
    } else {
      water->m_vRender();
    }
    device->EndScene();
    BenchSkyWater::WaitForPicture(device);
  }
}
BENCHMARK(BM_ShaderWaterFrame)->Arg(0)->Arg(1)->Arg(2)->Arg(3)->Unit(benchmark::kMillisecond);

IDirect3DPixelShader9* BankProgram(const char* name) {
  shdPixelShaderBank* bank = g_pEngine->GetPixelShaderBank();
  // The key is put in upper case before the lookup. A missing bank or program gives null, which
  // the caller must test. The raw pointer outlives the local shared_ptr, so it relies on the bank
  // keeping its entry.
  krString key(name);
  key.ToUpper();
  const std::shared_ptr<shdPixelShader> shader = bank ? bank->Find(key) : nullptr;
  return shader ? shader->GetShader() : nullptr;
}

// A full-target quad of pre-transformed corners with four coordinate sets.
struct QuadVertex {
  // The member order must match the FVF in DrawQuad: four floats of position, then four pairs of
  // coordinates, 48 bytes in all.
  f32 x, y, z, rhw;
  f32 uv[4][2];
};

// The coordinates come in as uv[set][corner] but a vertex holds all its sets together, so the loop
// swaps the two indices. Corners run clockwise from the top left, the order a two-triangle fan
// needs.
void DrawQuad(IDirect3DDevice9* d, const f32 uv[4][4][2]) {
  const f32 corners[4][2] = {{0.f, 0.f}, {256.f, 0.f}, {256.f, 256.f}, {0.f, 256.f}};
  QuadVertex quad[4];
  for (int i = 0; i < 4; ++i) {
    quad[i] = {corners[i][0], corners[i][1], 0.f, 1.f, {}};
    for (int set = 0; set < 4; ++set) std::memcpy(quad[i].uv[set], uv[set][i], sizeof quad[i].uv[set]);
  }
  d->SetFVF(D3DFVF_XYZRHW | D3DFVF_TEX4);
  d->DrawPrimitiveUP(D3DPT_TRIANGLEFAN, 2, quad, sizeof(QuadVertex));
}

void RenderInto(IDirect3DDevice9* d, const fxRenderTargetPtr& target) {
  IDirect3DSurface9* surface = nullptr;
  // GetSurfaceLevel adds a reference and the device holds its own on the bound target, so ours is
  // released at once. Without that, a reference would leak on every pass.
  target->GetTexture()->GetTexture()->GetSurfaceLevel(0, &surface);
  d->SetRenderTarget(0, surface);
  surface->Release();
}

// The same draws on the device: three passes of the chain and the sheet.
void BM_ShaderWaterPeer(benchmark::State& state) {
  Scene& s = TheScene();
  if (!s.sky) {
    state.SkipWithError("no shader water");
    return;
  }
  IDirect3DDevice9* d = s.engine->GetDevice();
  tcWaterModule* water = s.terrain->GetWaterModule();
  IDirect3DPixelShader9* copy = BankProgram("fxLayerPixelShader");
  IDirect3DPixelShader9* sum = BankProgram(fxWaterHeightSum::kProgramName);
  IDirect3DPixelShader9* normal = BankProgram("fxGrayscaleToNormalMap");
  const plD3DX9EffectProgram* vsCode = plD3DX9FindEffectProgram("WaterVS", false);
  const plD3DX9EffectProgram* psCode = plD3DX9FindEffectProgram("WaterPS", true);
  // Tested before any shader is created, so this return has nothing to release.
  if (!copy || !sum || !normal || !vsCode || !psCode) {
    state.SkipWithError("programs missing");
    return;
  }
  // The sheet's programs, made here and given the same code.
  const DWORD vsTokens[] = {D3DVS_VERSION(1, 1), 31,         0x80000000u, 0x900F0000u, 31, 0x80000003u,
                            0x900F0001u,         31,         0x80000006u, 0x900F0002u, 31, 0x80000007u,
                            0x900F0003u,         31,         0x80000005u, 0x900F0004u, 31, 0x8000000Au,
                            0x900F0005u,         0x0000FFFFu};
  // Only the version and the end marker: the shader object is a shell, and the attach call below
  // gives it the program that runs.
  const DWORD psTokens[] = {D3DPS_VERSION(1, 1), 0x0000FFFFu};
  IDirect3DVertexShader9* vs = nullptr;
  IDirect3DPixelShader9* ps = nullptr;
  d->CreateVertexShader(vsTokens, &vs);
  d->CreatePixelShader(psTokens, &ps);
  plD3D9AttachVertexProgram(vs, vsCode->vertexCode);
  plD3D9AttachPixelProgram(ps, psCode->pixelCode, psCode->coordinateSets);

  IDirect3DSurface9* back = nullptr;
  // The passes replace the render target, so the back buffer is kept here for the sheet. The call
  // adds a reference, released after the loop.
  d->GetRenderTarget(0, &back);
  // Half a texel. Direct3D 9 puts pixel centres on whole coordinates, so without this shift
  // samples would fall on texel borders. With it, pixel 10 reads at 10.5/256, the middle of texel
  // 10.
  const f32 h = 0.5f / 256.f;
  f32 plain[4][4][2] = {};
  for (int set = 0; set < 4; ++set) {
    // Sets 0 to 3 are moved one texel left, right, down and up. For pixel 10, set 0 reads u at
    // 9.5/256 and set 1 at 11.5/256.
    const f32 du = set == 0 ? -1.f / 256.f : set == 1 ? 1.f / 256.f : 0.f;
    const f32 dv = set == 2 ? 1.f / 256.f : set == 3 ? -1.f / 256.f : 0.f;
    const f32 c[4][2] = {{h + du, h + dv}, {1 + h + du, h + dv}, {1 + h + du, 1 + h + dv}, {h + du, 1 + h + dv}};
    std::memcpy(plain[set], c, sizeof c);
  }
  f32 sumUv[4][4][2] = {};
  kmMatrix4 a, b;
  // Worked out once outside the timed loop, since the clock is fixed. Sets 2 and 3 of sumUv stay
  // zero, as the sum pass binds only two textures.
  tcWaterModule::WaveMatrices(kClockMs * tcWaterModule::kWaveTimeScale, a, b);
  fxWaterHeightSum::CornerCoordinates(256, 256, a, sumUv[0]);
  fxWaterHeightSum::CornerCoordinates(256, 256, b, sumUv[1]);
  const f32 normalConstants[5][4] = {{1, 0, 0, 0}, {0, 1, 0, 0}, {1, 1, 0, 0}, {0.5f, 0.5f, 0, 0}, {0, 0, 1, 1}};
  const kmMatrix4 wvp = g_pEngine->GetWorldViewProjMatrix();
  f32 registers[10][4] = {};
  // Transposed, so that each register holds one column of the matrix and a single dot product
  // gives one output coordinate: register 3 takes m[3], m[7], m[11] and m[15].
  for (int j = 0; j < 4; ++j)
    for (int i = 0; i < 4; ++i) registers[j][i] = wvp.m[i * 4 + j];
  // Registers 4 to 7 hold an identity matrix, in step with the identity world transform set for
  // the sheet.
  for (int j = 0; j < 4; ++j) registers[4 + j][j] = 1.f;
  kmMatrix4 inverseView;
  inverseView.SetInverse(g_pEngine->GetViewMatrix());
  // The translation row of the inverted view matrix is the camera's position in the world.
  registers[8][0] = inverseView.m[12], registers[8][1] = inverseView.m[13], registers[8][2] = inverseView.m[14];
  registers[9][0] = 4.f;
  const f32 colour[4] = {0.15f, 0.3f, 0.45f, 0.7f};
  D3DMATRIX identity{};
  for (int i = 0; i < 4; ++i) identity.m[i][i] = 1.f;
  const D3DVIEWPORT9 small{0, 0, 256, 256, 0.f, 1.f}, full{0, 0, kWidth, kHeight, 0.f, 1.f};

  // The samplers as the engine's state cache restores them between passes.
  const dispDev* cache = g_pEngine->GetStateCache();
  const auto defaultSamplers = [&] {
    for (DWORD st = 0; st < 4; ++st)
      for (D3DSAMPLERSTATETYPE type :
           {D3DSAMP_MINFILTER, D3DSAMP_MAGFILTER, D3DSAMP_MIPFILTER, D3DSAMP_ADDRESSU, D3DSAMP_ADDRESSV})
        d->SetSamplerState(st, type, cache->GetDefaultSamplerState(st, type));
  };
  for (auto _ : state) {
    defaultSamplers();
    d->SetVertexShader(nullptr);
    // The sheet at the end of the previous iteration left depth test, blending and culling on. The
    // quads of the chain must overwrite their whole target, so all three go off again.
    d->SetRenderState(D3DRS_ZENABLE, 0), d->SetRenderState(D3DRS_ALPHABLENDENABLE, 0);
    d->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
    for (DWORD st = 0; st < 4; ++st) d->SetTextureStageState(st, D3DTSS_TEXCOORDINDEX, st);
    // The grey waves into the wave target.
    RenderInto(d, water->GetWaveTarget());
    // Direct3D 9 resets the viewport to the whole target on each SetRenderTarget, so the two later
    // passes need no call of their own.
    d->SetViewport(&small);
    d->BeginScene();
    d->SetTexture(0, water->GetTexture1()->GetDeviceTexture());
    d->SetPixelShader(copy);
    DrawQuad(d, plain);
    d->EndScene();
    // The sum.
    RenderInto(d, water->GetSumTarget());
    d->BeginScene();
    d->SetTexture(0, water->GetWaveTarget()->GetTexture()->GetDeviceTexture());
    d->SetTexture(1, water->GetWaveTarget()->GetTexture()->GetDeviceTexture());
    d->SetPixelShader(sum);
    DrawQuad(d, sumUv);
    d->EndScene();
    // The normal map.
    RenderInto(d, water->GetWaveNormalMap());
    d->BeginScene();
    // One texture on all four stages: with the shifted coordinate sets, the program gets a pixel's
    // four neighbours in a single pass.
    for (DWORD st = 0; st < 4; ++st) d->SetTexture(st, water->GetSumTarget()->GetTexture()->GetDeviceTexture());
    // The count is in registers of four floats, so 5 sends the whole table.
    d->SetPixelShaderConstantF(0, normalConstants[0], 5);
    d->SetPixelShader(normal);
    DrawQuad(d, plain);
    d->EndScene();
    // The sheet.
    d->SetRenderTarget(0, back);
    d->SetViewport(&full);
    d->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xFF808080u, 1.f, 0);
    d->BeginScene();
    d->SetTransform(D3DTS_WORLD, &identity);
    d->SetRenderState(D3DRS_ZENABLE, 1), d->SetRenderState(D3DRS_CULLMODE, D3DCULL_CCW);
    d->SetRenderState(D3DRS_ALPHABLENDENABLE, 1);
    d->SetRenderState(D3DRS_SRCBLEND, D3DBLEND_SRCALPHA), d->SetRenderState(D3DRS_DESTBLEND, D3DBLEND_INVSRCALPHA);
    d->SetTexture(0, water->GetWaveNormalMap()->GetTexture()->GetDeviceTexture());
    for (DWORD st = 1; st <= 3; ++st) d->SetTexture(st, s.sky->GetTexture(0)->GetDeviceTexture());
    d->SetVertexShaderConstantF(0, registers[0], 10);
    d->SetPixelShaderConstantF(0, colour, 1);
    d->SetVertexShader(vs);
    d->SetPixelShader(ps);
    // Must be repeated every iteration: DrawPrimitiveUP clears stream 0, and SetFVF in DrawQuad
    // replaces the vertex declaration.
    water->GetSurface()->SetStreamSource(0);
    d->SetVertexDeclaration(water->GetSurface()->GetD3DDeclaration());
    d->DrawPrimitive(D3DPT_TRIANGLESTRIP, 0, 2);
    // Unbinding both shaders returns the device to fixed function for whatever draws next, and
    // leaves the final releases below as the last use of them here.
    d->SetVertexShader(nullptr);
    d->SetPixelShader(nullptr);
    d->EndScene();
    BenchSkyWater::WaitForPicture(d);
  }
  back->Release();
  vs->Release();
  ps->Release();
}
// Compare with argument 1 of BM_ShaderWaterFrame, the case that also draws the chain and the sheet
// without sky or border.
BENCHMARK(BM_ShaderWaterPeer)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
