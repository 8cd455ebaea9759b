/*
 * Draws water in one of two ways, chosen by IsReduced. The full way loads an effect file whose
 * vertex and pixel programs are the native functions below, registered under the names WaterVS and
 * WaterPS; the reduced way uses two fixed-function passes with generated texture coordinates.
 * Setup registers the programs, loads the effect and builds the passes, in that order, and
 * SetStandardParameters then feeds textures, constants and matrices for each pass.
 * InstallLoaderHooks lets the water loader create the same shader for scene meshes through
 * SetupMesh.
 */
#include "TERRAINCONTROLLER/shdFXWater.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "D3DX9/plD3DX9Effect.h"
#include "FrameworkBase/cVirtualTable.h"
#include "GeneralController/genGeneralController.h"
#include "GeneralController/genModuleOptionGraph.h"
#include "Graph3D/Disp/dispDev.h"
#include "Graph3D/LowLevel/kgEngineDevice.h"
#include "Graph3D/LowLevel/kgEngineDx.h"
#include "Graph3D/LowLevel/kgTextureDx.h"
#include "Graph3D/Shader/shdEffectLoaders.h"
#include "Graph3D/Shader/shdPass.h"
#include "Math/kmMatrix4.h"
#include "TERRAINCONTROLLER/tcTerrainController.h"
#include "TERRAINCONTROLLER/tcWaterModule.h"

namespace {

// The cast relies on kmMatrix4 keeping its sixteen floats in the same order as D3DMATRIX.
const D3DMATRIX* shdWaterD3D(const kmMatrix4& m) { return reinterpret_cast<const D3DMATRIX*>(m.m); }

// Vertex program registers: the two matrices arrive transposed, one column
// a register.
constexpr int kRegWorldViewProj = 0;
// A matrix fills four registers, so the first takes 0 to 3 and this one 4 to 7. A register is four
// floats: the eye position starts at c[32] and the bump scale at c[36].
constexpr int kRegWorld = 4;
constexpr int kRegEyePos = 8;
constexpr int kRegBumpScale = 9;
// The bump scale at which the normal map is taken as it is.
constexpr float kNeutralBumpScale = 4.f;

// One component of the row vector p times the matrix: the register holds a whole column, so a
// single dot product is enough.
float shdWaterColumn(const float* c, int reg, const float p[4]) {
  const float* r = c + 4 * reg;
  return p[0] * r[0] + p[1] * r[1] + p[2] * r[2] + p[3] * r[3];
}

// The water sheet's vertices: clip position, the bump map's coordinates in
// set 0, the view vector (eye to vertex, world space) in set 1, the bump
// scale in set 2.
void shdWaterVertexProgram(plD3D9VertexProgramIO& io, const float* c) {
  const float p[4] = {io.input[0][0], io.input[0][1], io.input[0][2], 1.f};
  for (int j = 0; j < 4; ++j) io.position[j] = shdWaterColumn(c, kRegWorldViewProj + j, p);
  // The view vector is left at its full length, because it is interpolated across the triangle and
  // the pixel program normalises it there.
  for (int j = 0; j < 3; ++j) io.texcoord[1][j] = shdWaterColumn(c, kRegWorld + j, p) - c[4 * kRegEyePos + j];
  // The input numbers follow the list given to RegisterPrograms: 4 is the texture coordinate and 5
  // the colour. A change to that list has to be made here too.
  io.texcoord[0][0] = io.input[4][0];
  io.texcoord[0][1] = io.input[4][1];
  io.texcoord[2][0] = c[4 * kRegBumpScale];
  for (int k = 0; k < 4; ++k) io.color[0][k] = io.input[5][k];
}

// Scales to length 1. A zero vector stays as it is, which avoids a division by zero.
void shdWaterNormalize(float v[3]) {
  const float l = std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
  if (l > 0.f)
    for (int k = 0; k < 3; ++k) v[k] /= l;
}

// The sheet's pixels: the bump map's normal in the sheet's frame (tangent
// +x, binormal -y, normal +z), its slope scaled by the bump scale; the view
// mirrored on it looks up the sky on stage 1; the water colour (constant 0)
// turns to the mirrored sky, and grows opaque, the flatter the view.
void shdWaterPixelProgram(plD3D9PixelProgramIO& io, const float* c, const plD3D9ProgramSampler& sampler) {
  float bump[4];
  sampler.Sample(0, io.texcoord[0], bump);
  const float k = io.texcoord[2][0] / kNeutralBumpScale;
  // Texel values 0..1 are spread to -1..1, so (0.5, 0.5, 1) is a flat sheet with the normal (0, 0,
  // 1). Scaling x and y alone tilts the normal: a bump scale of 8 gives k = 2 and doubles the
  // slope before normalising.
  float n[3] = {(2.f * bump[0] - 1.f) * k, -(2.f * bump[1] - 1.f) * k, 2.f * bump[2] - 1.f};
  shdWaterNormalize(n);
  float v[3] = {io.texcoord[1][0], io.texcoord[1][1], io.texcoord[1][2]};
  shdWaterNormalize(v);
  const float vn = v[0] * n[0] + v[1] * n[1] + v[2] * n[2];
  // Mirror formula v - 2(v.n)n. Looking straight down, v = (0, 0, -1) on n = (0, 0, 1) gives vn =
  // -1 and r = (0, 0, 1), the sky overhead.
  const float r[3] = {v[0] - 2.f * vn * n[0], v[1] - 2.f * vn * n[1], v[2] - 2.f * vn * n[2]};
  float sky[4];
  sampler.Sample(1, r, sky);
  // Zero when looking straight at the surface, one when grazing it. With vn = -0.75, f is 0.25, so
  // a water alpha of 0.5 rises to 0.5 + 0.5 * 0.25 = 0.625 and a quarter of the colour comes from
  // the sky.
  const float f = std::clamp(1.f - std::fabs(vn), 0.f, 1.f);
  for (int i = 0; i < 3; ++i) io.out[i] = c[i] * (1.f - f) + sky[i] * f;
  io.out[3] = c[3] + (1.f - c[3]) * f;
}

}  // namespace

shdFXWater::shdFXWater(dispDev* cache) : shdFXShader(cache) {}

shdFXWater::~shdFXWater() = default;

std::shared_ptr<shdShader> shdFXWater::Create() const { return std::make_shared<shdFXWater>(GetStateCache()); }

void shdFXWater::CopyFrom(const shdShader& other) {
  shdFXShader::CopyFrom(other);
  const auto* water = dynamic_cast<const shdFXWater*>(&other);
  if (!water) return;
  m_hWaterWorldViewProj = water->m_hWaterWorldViewProj;
  m_hWaterWorld = water->m_hWaterWorld;
  m_bump = water->m_bump;
  m_cube = water->m_cube;
}

// Hardware without pixel shaders forces the reduced way whatever Setup was told. Technique, passes
// and parameters all ask here, so that they agree on the way taken.
bool shdFXWater::IsReduced() const { return m_bReduced != 0 || !kgHasPixelShaders(); }

void shdFXWater::SelectTechnique() {
  if (ID3DXEffect* fx = GetEffect()) SetTechniqueHandle(fx->GetTechniqueByName(IsReduced() ? "t1" : "t0"));
}

void shdFXWater::FindStandardParameters() {
  ID3DXEffect* fx = GetEffect();
  // Both handles are cleared first, so none from an earlier effect survives when there is no
  // effect now. SetStandardParameters skips a null handle.
  m_hWaterWorldViewProj = m_hWaterWorld = nullptr;
  if (!fx) return;
  m_hWaterWorldViewProj = fx->GetParameterByName(nullptr, "WorldViewProj");
  m_hWaterWorld = fx->GetParameterByName(nullptr, "World");
}

void shdFXWater::SetWaterColor(const f32 rgba[4]) { std::memcpy(m_color, rgba, sizeof m_color); }

void shdFXWater::RegisterPrograms() {
  // The static initialiser runs once in the program, so repeated calls do not register the
  // programs again.
  static const bool registered = [] {
    plD3DX9RegisterEffectProgram(plD3DX9VertexProgram("WaterVS",
                                                      {{D3DDECLUSAGE_POSITION, 0},
                                                       {D3DDECLUSAGE_NORMAL, 0},
                                                       {D3DDECLUSAGE_TANGENT, 0},
                                                       {D3DDECLUSAGE_BINORMAL, 0},
                                                       {D3DDECLUSAGE_TEXCOORD, 0},
                                                       {D3DDECLUSAGE_COLOR, 0}},
                                                      {{"WorldViewProj", kRegWorldViewProj},
                                                       {"World", kRegWorld},
                                                       {"EyePos", kRegEyePos},
                                                       {"BumpScale", kRegBumpScale}},
                                                      shdWaterVertexProgram));
    plD3DX9RegisterEffectProgram(plD3DX9PixelProgram("WaterPS", shdWaterPixelProgram, 3));
    return true;
  }();
  (void)registered;
}

// The programs have to be registered before the effect that names them is loaded, and the flag set
// before anything asks IsReduced. The passes are built even when loading fails; the result reports
// only the load.
bool shdFXWater::Setup(const char* path, bool reduced) {
  RegisterPrograms();
  m_bReduced = reduced ? 1 : 0;
  const bool loaded = LoadEffect(path, nullptr);
  SetPhaseMask(kWaterPassMask);
  BuildPasses();
  return loaded;
}

bool shdFXWater::SetupMesh(const shdLoadContext* context, const char* path, bool reduced) {
  if (context) {
    // Same elements in the same order as the inputs of WaterVS. Without a context no declaration
    // or buffers are made and only the shader is set up.
    kgVBDeclaration& declaration = GetDeclaration();
    declaration.Clear();
    declaration.AddUsageIndex(D3DDECLTYPE_FLOAT3, D3DDECLUSAGE_POSITION, 0);
    declaration.AddUsageIndex(D3DDECLTYPE_FLOAT3, D3DDECLUSAGE_NORMAL, 0);
    declaration.AddUsageIndex(D3DDECLTYPE_FLOAT3, D3DDECLUSAGE_TANGENT, 0);
    declaration.AddUsageIndex(D3DDECLTYPE_FLOAT3, D3DDECLUSAGE_BINORMAL, 0);
    declaration.AddUsageIndex(D3DDECLTYPE_FLOAT2, D3DDECLUSAGE_TEXCOORD, 0);
    declaration.AddUsageIndex(D3DDECLTYPE_D3DCOLOR, D3DDECLUSAGE_COLOR, 0);
    CreateBuffers(context->batch);
  }
  return Setup(path, reduced);
}

void shdFXWater::InstallLoaderHooks() {
  shdFXWaterLoader::Hooks hooks;
  hooks.make = [](const shdWaterRequest& request) -> std::shared_ptr<shdShader> {
    if (!g_pEngine) return {};
    auto water = std::make_shared<shdFXWater>(g_pEngine->GetStateCache());
    water->SetupMesh(request.context, request.effectPath.c_str(), request.reduced);
    water->SetCubeTexture(request.cube);
    water->SetWaterColor(request.colour);
    return water;
  };
  // The terrain's water module decides when there is one, so that scene water matches the
  // terrain's; otherwise the hardware does.
  hooks.isWaterReduced = [] {
    const tcTerrainController* terrain = tcTerrainController::GetInstance();
    const tcWaterModule* module = terrain ? terrain->GetWaterModule() : nullptr;
    return module ? module->IsReducedWater() : !kgHasPixelShaders();
  };
  hooks.isQualityReduced = [] {
    const genModuleOptionGraph* options = genGeneralController::GetModuleOptionGraph();
    return options && options->GetWaterQuality() != 0;
  };
  // A name the virtual table does not know is taken as a path and returned unchanged.
  hooks.resolve = [](const char* name) -> std::string {
    if (g_pVirtualTable)
      if (const krString* path = g_pVirtualTable->Lookup(name))
        if (path->GetData()) return path->GetData();
    return name;
  };
  shdFXWaterLoader::SetHooks(std::move(hooks));
}

void shdFXWater::BuildPasses() {
  // Passes already present are kept, so a second Setup does not add them twice.
  if (GetPassCount() != 0) return;
  dispDev* cache = GetStateCache();
  const bool reduced = IsReduced();
  const u32 passes = reduced ? 2 : 1;
  const u32 stages = g_pEngine ? g_pEngine->GetMaxSimultaneousTextures() : 2;
  for (u32 p = 0; p < passes; ++p) {
    auto pass = std::make_shared<shdPass>(cache);
    pass->SetRenderState(D3DRS_ALPHABLENDENABLE, 1);
    pass->SetBlend(D3DBLEND_SRCALPHA, D3DBLEND_INVSRCALPHA);
    pass->SetRenderState(D3DRS_ALPHATESTENABLE, 1);
    if (!reduced) {
      for (u32 s = 0; s < stages; ++s) pass->SetTextureStageState(s, D3DTSS_TEXCOORDINDEX, s);
      AddPass(pass);
      continue;
    }
    pass->SetRenderState(D3DRS_ZENABLE, 1);
    // Only the first pass writes depth; the second is blended over the same sheet.
    pass->SetRenderState(D3DRS_ZWRITEENABLE, p == 0 ? 1 : 0);
    pass->SetRenderState(D3DRS_FOGENABLE, 1);
    pass->SetRenderState(D3DRS_FILLMODE, D3DFILL_SOLID);
    pass->SetRenderState(D3DRS_COLORVERTEX, 0);
    pass->SetRenderState(D3DRS_LIGHTING, 0);
    for (u32 s = 0; s < stages; ++s) {
      pass->SetSamplerState(s, D3DSAMP_MINFILTER, D3DTEXF_LINEAR);
      pass->SetSamplerState(s, D3DSAMP_MAGFILTER, D3DTEXF_LINEAR);
      pass->SetSamplerState(s, D3DSAMP_MIPFILTER, D3DTEXF_LINEAR);
      pass->SetSamplerState(s, D3DSAMP_ADDRESSU, D3DTADDRESS_WRAP);
      pass->SetSamplerState(s, D3DSAMP_ADDRESSV, D3DTADDRESS_WRAP);
    }
    for (u32 s = 0; s < 2; ++s) {
      // Texture coordinates are generated from the camera-space position, so the mesh needs none
      // of its own. The texture matrices set in SetStandardParameters turn that position into map
      // coordinates, of which two are used.
      pass->SetTextureStageState(s, D3DTSS_TEXCOORDINDEX, D3DTSS_TCI_CAMERASPACEPOSITION | s);
      pass->SetTextureStageState(s, D3DTSS_TEXTURETRANSFORMFLAGS, D3DTTFF_COUNT2);
    }
    pass->SetColorOp(0, D3DTA_TEXTURE, D3DTOP_SELECTARG1, D3DTA_CURRENT, D3DTA_CURRENT);
    pass->SetAlphaOp(0, p == 0 ? D3DTA_TFACTOR : D3DTA_TEXTURE, D3DTOP_SELECTARG1, D3DTA_CURRENT, D3DTA_CURRENT);
    pass->SetColorOp(1, D3DTA_TEXTURE, D3DTOP_MODULATE, D3DTA_CURRENT, D3DTA_CURRENT);
    // The depth texture's alpha is multiplied by the texture factor. It is full in the first pass;
    // in the second 0x96 gives 150 / 255, about 0.59, so the second wave layer stays fainter.
    pass->SetAlphaOp(1, D3DTA_TEXTURE, D3DTOP_MODULATE, p == 0 ? D3DTA_CURRENT : D3DTA_TFACTOR, D3DTA_CURRENT);
    pass->SetTextureStageState(2, D3DTSS_COLOROP, D3DTOP_DISABLE);
    pass->SetRenderState(D3DRS_TEXTUREFACTOR, p == 0 ? 0xFFFFFFFFu : kReducedFactor2);
    AddPass(pass);
  }
}

void shdFXWater::SetStandardParameters(u32 passIndex) {
  if (!g_pEngine) return;
  IDirect3DDevice9* device = g_pEngine->GetDevice();
  if (!device) return;
  if (!IsReduced()) {
    if (ID3DXEffect* fx = GetEffect()) {
      if (m_hWaterWorldViewProj) SetMatrixByName(m_hWaterWorldViewProj, g_pEngine->GetWorldViewProjMatrix());
      if (m_hWaterWorld) SetMatrixByName(m_hWaterWorld, g_pEngine->GetWorldMatrix());
      // The terrain water's reflection handed to the loader (the campaign
      // map's waves) wins over the effect's own bump map.
      const shdFXWaterLoader* loader = shdFXWaterLoader::GetInstance();
      IDirect3DBaseTexture9* bump = nullptr;
      if (loader && loader->GetReflectionTexture())
        bump = loader->GetReflectionTexture()->GetDeviceTexture();
      else if (m_bump && m_bump->GetTexture())
        bump = m_bump->GetTexture()->GetDeviceTexture();
      device->SetTexture(0, bump);
      // Without a cube of its own the water mirrors the current sky.
      std::shared_ptr<kgTextureDx> cube = m_cube;
      if (!cube && tcWaterModule::GetEnvironment().skyTexture) cube = tcWaterModule::GetEnvironment().skyTexture();
      IDirect3DBaseTexture9* environment = cube ? cube->GetDeviceTexture() : nullptr;
      // WaterPS samples only stage 1. A null cube unbinds all three stages.
      for (u32 s = 1; s <= 3; ++s) device->SetTexture(s, environment);
      device->SetPixelShaderConstantF(0, m_color, 1);
      kmMatrix4 inverseView;
      // The translation row of the inverse view matrix is the camera's position in the world. If
      // the view cannot be inverted, EyePos keeps its former value.
      if (inverseView.SetInverse(g_pEngine->GetViewMatrix()))
        SetVector3ByName("EyePos", inverseView.m[12], inverseView.m[13], inverseView.m[14]);
      // Equals kNeutralBumpScale, so the pixel program uses the normals unscaled.
      SetFloatByName("BumpScale", 4.f);
      (void)fx;
    }
    return;
  }
  if (!m_pModule) return;
  const std::shared_ptr<kgTextureDx>& texture = passIndex == 0 ? m_pModule->GetTexture1() : m_pModule->GetTexture2();
  const f32* offset = passIndex == 0 ? m_pModule->GetOffset1() : m_pModule->GetOffset2();
  device->SetTexture(0, texture ? texture->GetDeviceTexture() : nullptr);
  const std::shared_ptr<kgTextureDx>& depth = m_pModule->GetDepthAlphaTexture();
  device->SetTexture(1, depth ? depth->GetDeviceTexture() : nullptr);

  // One repeat of the wave texture per tile: with a tile size of 500, x = 1000 gives u = 2, plus
  // the module's moving offset. The offsets sit in row four because Direct3D supplies a 1 as the
  // fourth component of the generated position.
  const f32 tile = 1.f / m_pModule->GetTileSize();
  kmMatrix4 s0;
  s0.SetScaling(kmPnt3<float>(tile, tile, tile));
  s0.m[12] = offset[0];
  s0.m[13] = offset[1];
  s0.m[14] = 0.f;
  kmMatrix4 s1;
  const tcTerrainController* terrain = tcTerrainController::GetInstance();
  const f32 w = terrain ? static_cast<f32>(terrain->GetSize().Width) * terrain->GetSize().CellSize : 1.f;
  const f32 h = terrain ? static_cast<f32>(terrain->GetSize().Height) * terrain->GetSize().CellSize : 1.f;
  // Stretches the depth texture once over the whole map: 512 samples of 100 units make 51200, so x
  // = 25600 reads its middle.
  s1.SetScaling(kmPnt3<float>(1.f / w, 1.f / h, 1.f));
  // Camera space back to the object's space: the inverse view, then the
  // inverse world.
  kmMatrix4 inverseView, inverseWorld, back, t0, t1;
  inverseView.SetInverse(g_pEngine->GetViewMatrix());
  inverseWorld.SetInverse(g_pEngine->GetWorldMatrix());
  // SetProduct applies its second argument first. The camera-space position thus goes through the
  // inverse view, then the inverse world, then the scaling of its stage.
  back.SetProduct(inverseWorld, inverseView);
  t0.SetProduct(s0, back);
  t1.SetProduct(s1, back);
  device->SetTransform(static_cast<D3DTRANSFORMSTATETYPE>(D3DTS_TEXTURE0), shdWaterD3D(t0));
  device->SetTransform(static_cast<D3DTRANSFORMSTATETYPE>(D3DTS_TEXTURE0 + 1), shdWaterD3D(t1));
}
