/*
 * Sets up the render passes of the two minimap shaders around an effect file. The map shader
 * settles its passes at load time: one blended pass when pixel shaders are available, otherwise
 * two passes whose texture stages do the mixing. The flash shader has a single pass that tints its
 * own texture with the vertex colour, and binds that texture just before drawing. Load, or the
 * two-argument Create, has to run on an object first; the Create without arguments returns one on
 * which neither has run.
 */
#include "TERRAINCONTROLLER/tcMinimapEffects.h"

#include "Core/krLogChannelManager.h"
#include "FrameworkBase/cVirtualTable.h"
#include "Graph3D/LowLevel/kgEngineDevice.h"
#include "Graph3D/LowLevel/kgEngineDx.h"
#include "Graph3D/LowLevel/kgTextureCtrl.h"
#include "Graph3D/LowLevel/kgTextureDx.h"
#include "Graph3D/Shader/shdPass.h"
#include "TERRAINCONTROLLER/tcTerrainEffects.h"
#include "TERRAINCONTROLLER/tcTerrainShader.h"

namespace {

// Depth tested against nothing, fully transparent pixels dropped.
void MinimapPassStates(shdPass& pass, bool depthWrite, bool blend) {
  // Depth stays enabled although every comparison passes, because Direct3D 9 writes no depth while
  // ZENABLE is off, whatever ZWRITEENABLE says.
  pass.SetRenderState(D3DRS_ZENABLE, 1);
  pass.SetRenderState(D3DRS_ZFUNC, D3DCMP_ALWAYS);
  pass.SetRenderState(D3DRS_ZWRITEENABLE, depthWrite ? 1 : 0);
  pass.SetRenderState(D3DRS_ALPHABLENDENABLE, blend ? 1 : 0);
  pass.SetRenderState(D3DRS_ALPHATESTENABLE, 1);
  // With a reference of 1, alpha 0 is dropped and 1 to 255 are kept.
  pass.SetRenderState(D3DRS_ALPHAFUNC, D3DCMP_GREATEREQUAL);
  pass.SetRenderState(D3DRS_ALPHAREF, 1);
  pass.SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
}

// A missing table, a null name and an unknown name all come back as null, so callers need one
// test.
const krString* MinimapFind(const char* name) {
  return g_pVirtualTable && name ? g_pVirtualTable->Lookup(name) : nullptr;
}

}  // namespace

std::shared_ptr<shdShader> shdFXMinimap::Create() const { return std::make_shared<shdFXMinimap>(GetStateCache()); }

void shdFXMinimap::SelectTechnique() { tcSelectTerrainTechnique(*this); }

void shdFXMinimap::Load(const char* path) {
  tcRegisterTerrainPrograms();
  LoadEffect(path, nullptr);
  auto pass = std::make_shared<shdPass>(GetStateCache());
  if (kgHasPixelShaders()) {
    MinimapPassStates(*pass, true, true);
    pass->SetBlend(D3DBLEND_SRCALPHA, D3DBLEND_INVSRCALPHA);
    // Without an engine the count is 0 and no sampler state is recorded.
    const u32 stages = g_pEngine ? g_pEngine->GetMaxSimultaneousTextures() : 0;
    for (u32 s = 0; s < stages; ++s) {
      pass->SetSamplerState(s, D3DSAMP_MAGFILTER, D3DTEXF_LINEAR);
      pass->SetSamplerState(s, D3DSAMP_MINFILTER, D3DTEXF_LINEAR);
      pass->SetSamplerState(s, D3DSAMP_MIPFILTER, D3DTEXF_LINEAR);
      pass->SetSamplerState(s, D3DSAMP_ADDRESSU, D3DTADDRESS_WRAP);
      pass->SetSamplerState(s, D3DSAMP_ADDRESSV, D3DTADDRESS_WRAP);
      pass->SetTextureStageState(s, D3DTSS_TEXTURETRANSFORMFLAGS, D3DTTFF_DISABLE);
    }
    // Stage s reads texture coordinate set s, so the vertices must carry a set for each of the
    // three stages.
    for (u32 s = 0; s < 3; ++s) pass->SetTextureStageState(s, D3DTSS_TEXCOORDINDEX, s);
    AddPass(pass);
    return;
  }
  MinimapPassStates(*pass, true, false);
  pass->SetColorOp(0, D3DTA_TEXTURE, D3DTOP_SELECTARG1, D3DTA_CURRENT, D3DTA_CURRENT);
  pass->SetAlphaOp(0, D3DTA_TEXTURE, D3DTOP_SELECTARG1, D3DTA_CURRENT, D3DTA_CURRENT);
  // Stage 1 lays its texture over stage 0 by its own alpha: at 0.25 the result is a quarter of
  // texture 1 and three quarters of texture 0. The alpha stage below keeps texture 0's alpha, so
  // that one decides the alpha test.
  pass->SetColorOp(1, D3DTA_TEXTURE, D3DTOP_BLENDTEXTUREALPHA, D3DTA_CURRENT, D3DTA_CURRENT);
  pass->SetAlphaOp(1, D3DTA_CURRENT, D3DTOP_SELECTARG1, D3DTA_CURRENT, D3DTA_CURRENT);
  pass->SetTextureStageState(0, D3DTSS_TEXCOORDINDEX, 0);
  pass->SetTextureStageState(1, D3DTSS_TEXCOORDINDEX, 1);
  AddPass(pass);
  auto second = std::make_shared<shdPass>(GetStateCache());
  MinimapPassStates(*second, true, true);
  second->SetColorOp(0, D3DTA_TEXTURE, D3DTOP_SELECTARG1, D3DTA_CURRENT, D3DTA_CURRENT);
  second->SetAlphaOp(0, D3DTA_TEXTURE, D3DTOP_SELECTARG1, D3DTA_CURRENT, D3DTA_CURRENT);
  second->SetTextureStageState(0, D3DTSS_TEXCOORDINDEX, 0);
  AddPass(second);
}

shdFXMinimapFlash::~shdFXMinimapFlash() = default;

std::shared_ptr<shdShader> shdFXMinimapFlash::Create() const {
  return std::make_shared<shdFXMinimapFlash>(GetStateCache());
}

void shdFXMinimapFlash::CopyFrom(const shdShader& other) {
  // The base copies first. The texture is shared, not duplicated, and a source of another shader
  // type leaves the present one in place.
  shdFXShader::CopyFrom(other);
  if (const auto* flash = dynamic_cast<const shdFXMinimapFlash*>(&other)) m_flashTexture = flash->m_flashTexture;
}

void shdFXMinimapFlash::SelectTechnique() {
  if (ID3DXEffect* fx = GetEffect()) SetTechniqueHandle(fx->GetTechniqueByName("t1"));
}

void shdFXMinimapFlash::SetStandardParameters(u32) {
  IDirect3DDevice9* device = kgEngineDevice();
  if (device && m_flashTexture) device->SetTexture(0, m_flashTexture->GetTexture());
}

void shdFXMinimapFlash::Create(const char* effectName, const char* textureName) {
  const krString* effect = MinimapFind(effectName);
  // A failed lookup is logged but does not end the set-up: the pass is added all the same, and a
  // missing texture leaves m_flashTexture null, which SetStandardParameters skips.
  if (!effect) KR_LOG(krLOG_FAILED, "Can't find fx file");
  LoadEffect(effect ? effect->GetText() : nullptr, nullptr);
  const krString* texture = MinimapFind(textureName);
  if (!texture) KR_LOG(krLOG_FAILED, "Can't find texture file");
  kgTextureCtrl* textures = g_pEngine ? g_pEngine->GetTextureCtrl() : nullptr;
  m_flashTexture = textures && texture ? textures->Load(*texture, 0, false) : nullptr;
  auto pass = std::make_shared<shdPass>(GetStateCache());
  MinimapPassStates(*pass, false, true);
  pass->SetBlend(D3DBLEND_SRCALPHA, D3DBLEND_INVSRCALPHA);
  pass->SetRenderState(D3DRS_COLORVERTEX, 1);
  pass->SetRenderState(D3DRS_FOGENABLE, 0);
  pass->SetRenderState(D3DRS_LIGHTING, 0);
  pass->SetRenderState(D3DRS_DIFFUSEMATERIALSOURCE, D3DMCS_COLOR1);
  // At stage 0 the current colour is the vertex diffuse, so with lighting off the vertex colour
  // and alpha scale the texture directly.
  pass->SetColorOp(0, D3DTA_CURRENT, D3DTOP_MODULATE, D3DTA_TEXTURE, D3DTA_CURRENT);
  pass->SetAlphaOp(0, D3DTA_CURRENT, D3DTOP_MODULATE, D3DTA_TEXTURE, D3DTA_CURRENT);
  pass->SetTextureStageState(0, D3DTSS_TEXCOORDINDEX, 0);
  AddPass(pass);
}
