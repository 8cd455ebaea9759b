#include "TERRAINCONTROLLER/shdFXWater.h"

#include <cstring>

#include "Graph3D/Disp/dispDev.h"
#include "Graph3D/LowLevel/kgEngineDx.h"
#include "Graph3D/LowLevel/kgTextureDx.h"
#include "FrameworkBase/cVirtualTable.h"
#include "GeneralController/genGeneralController.h"
#include "GeneralController/genModuleOptionGraph.h"
#include "Graph3D/Shader/shdEffectLoaders.h"
#include "Graph3D/Shader/shdPass.h"
#include "Math/kmMatrix4.h"
#include "TERRAINCONTROLLER/tcTerrainController.h"
#include "TERRAINCONTROLLER/tcWaterModule.h"

namespace {

bool shdWaterHasPixelShaders() {
  return g_pEngine && g_pEngine->GetPixelShaderVersion() >= shdFXWater::kPixelShader11;
}

const D3DMATRIX* shdWaterD3D(const kmMatrix4& m) { return reinterpret_cast<const D3DMATRIX*>(m.m); }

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

bool shdFXWater::IsReduced() const { return m_bReduced != 0 || !shdWaterHasPixelShaders(); }

void shdFXWater::SelectTechnique() {
  if (ID3DXEffect* fx = GetEffect()) SetTechniqueHandle(fx->GetTechniqueByName(IsReduced() ? "t1" : "t0"));
}

void shdFXWater::FindStandardParameters() {
  ID3DXEffect* fx = GetEffect();
  m_hWaterWorldViewProj = m_hWaterWorld = nullptr;
  if (!fx) return;
  m_hWaterWorldViewProj = fx->GetParameterByName(nullptr, "WorldViewProj");
  m_hWaterWorld = fx->GetParameterByName(nullptr, "World");
}

void shdFXWater::SetWaterColor(const f32 rgba[4]) { std::memcpy(m_color, rgba, sizeof m_color); }

bool shdFXWater::Setup(const char* path, bool reduced) {
  m_bReduced = reduced ? 1 : 0;
  const bool loaded = LoadEffect(path, nullptr);
  SetPhaseMask(kWaterPassMask);
  BuildPasses();
  return loaded;
}

bool shdFXWater::SetupMesh(const shdLoadContext* context, const char* path, bool reduced) {
  if (context) {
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
  hooks.isWaterReduced = [] {
    const tcTerrainController* terrain = tcTerrainController::GetInstance();
    const tcWaterModule* module = terrain ? terrain->GetWaterModule() : nullptr;
    return module ? module->IsReducedWater() : !shdWaterHasPixelShaders();
  };
  hooks.isQualityReduced = [] {
    const genModuleOptionGraph* options = genGeneralController::GetModuleOptionGraph();
    return options && options->GetWaterQuality() != 0;
  };
  hooks.resolve = [](const char* name) -> std::string {
    if (g_pVirtualTable)
      if (const krString* path = g_pVirtualTable->Lookup(name))
        if (path->GetData()) return path->GetData();
    return name;
  };
  shdFXWaterLoader::SetHooks(std::move(hooks));
}

void shdFXWater::BuildPasses() {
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
      pass->SetTextureStageState(s, D3DTSS_TEXCOORDINDEX, D3DTSS_TCI_CAMERASPACEPOSITION | s);
      pass->SetTextureStageState(s, D3DTSS_TEXTURETRANSFORMFLAGS, D3DTTFF_COUNT2);
    }
    pass->SetColorOp(0, D3DTA_TEXTURE, D3DTOP_SELECTARG1, D3DTA_CURRENT, D3DTA_CURRENT);
    pass->SetAlphaOp(0, p == 0 ? D3DTA_TFACTOR : D3DTA_TEXTURE, D3DTOP_SELECTARG1, D3DTA_CURRENT, D3DTA_CURRENT);
    pass->SetColorOp(1, D3DTA_TEXTURE, D3DTOP_MODULATE, D3DTA_CURRENT, D3DTA_CURRENT);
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
      // The loader's override (the campaign map's waves) wins over the
      // effect's own bump map.
      const shdFXWaterLoader* loader = shdFXWaterLoader::GetInstance();
      const std::shared_ptr<kgTextureDx>& bump =
          loader && loader->GetOverrideTexture() ? loader->GetOverrideTexture() : m_bump;
      if (bump) device->SetTexture(0, bump->GetDeviceTexture());
      if (m_cube)
        for (u32 s = 1; s <= 3; ++s) device->SetTexture(s, m_cube->GetDeviceTexture());
      device->SetPixelShaderConstantF(0, m_color, 1);
      kmMatrix4 inverseView;
      if (inverseView.SetInverse(g_pEngine->GetViewMatrix()))
        SetVector3ByName("EyePos", inverseView.m[12], inverseView.m[13], inverseView.m[14]);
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
  s1.SetScaling(kmPnt3<float>(1.f / w, 1.f / h, 1.f));
  // Camera space back to the object's space: the inverse view, then the
  // inverse world.
  kmMatrix4 inverseView, inverseWorld, back, t0, t1;
  inverseView.SetInverse(g_pEngine->GetViewMatrix());
  inverseWorld.SetInverse(g_pEngine->GetWorldMatrix());
  back.SetProduct(inverseWorld, inverseView);
  t0.SetProduct(s0, back);
  t1.SetProduct(s1, back);
  device->SetTransform(static_cast<D3DTRANSFORMSTATETYPE>(D3DTS_TEXTURE0), shdWaterD3D(t0));
  device->SetTransform(static_cast<D3DTRANSFORMSTATETYPE>(D3DTS_TEXTURE0 + 1), shdWaterD3D(t1));
}
