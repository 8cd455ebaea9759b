/*
 * Sets up and draws the ground, the influence overlay and the shadows cast on the terrain.
 * CreateEffects loads one shader object per effect, and each of those it shows being built adds a
 * render pass of its own. The Render methods then begin an effect, activate a pass and draw the
 * visible patches with it. Both the passes and the per-draw parameters split on kgHasPixelShaders:
 * one branch feeds shader constants, the other fixed-function states and texture matrices, so the
 * two places must agree. RenderTerrain refreshes the patches' visible flags, and the overlay and
 * shadow draws read those same flags.
 */
#include "TERRAINCONTROLLER/tcTerrainEffects.h"

#include <cstring>

#include "Core/krLogChannelManager.h"
#include "FrameworkBase/cVirtualTable.h"
#include "GeneralController/genGeneralController.h"
#include "GeneralController/genModuleOptionGraph.h"
#include "Graph3D/Disp/dispDev.h"
#include "Graph3D/Light/lgtLight.h"
#include "Graph3D/LowLevel/kgEngineDevice.h"
#include "Graph3D/LowLevel/kgEngineDx.h"
#include "Graph3D/LowLevel/kgTextureCtrl.h"
#include "Graph3D/LowLevel/kgTextureDx.h"
#include "Graph3D/Shader/shdFXShadow.h"
#include "Graph3D/Shader/shdPass.h"
#include "Graph3D/Shadow/kgShadowMapCtrl.h"
#include "Math/kmDxConvert.h"
#include "Math/kmFrustum.h"
#include "Math/kmMatrix4.h"
#include "TERRAINCONTROLLER/tcTerrainController.h"
#include "TERRAINCONTROLLER/tcTerrainShaderModule.h"

namespace {

// One texture repeat spans 3200 world units, since 1 / 3200 = 0.0003125. This constant goes into
// the fixed-function texture matrices and the next one into the shader constants, so change both
// together or the two paths will tile differently.
constexpr f32 kTextureScale = 1.f / 3200.f;
constexpr f32 kTextureScaleWritten = 0.0003125f;
// The three lifts raise a redrawn patch above the ground so that it passes the depth test against
// the same surface. They are stacked: shadows at 10, influence at 20, territory at 60.
constexpr f32 kTerritoryLift = 60.f;
constexpr f32 kInfluenceLift = 20.f;
constexpr f32 kShadowLift = 10.f;
// Each byte is 0x96 = 150, the same level as kMaterialAmbient. Fixed-function lighting multiplies
// the two, so the global ambient term comes to (150 / 255) squared, about 0.35.
constexpr u32 kTerrainAmbient = 0x969696;
constexpr f32 kMaterialAmbient = 150.f / 255.f;

// Identity, then each factor pre-multiplied in turn: the product applies
// the last factor given first to a row vector.
D3DXMATRIX PreMultiplied(std::initializer_list<const D3DXMATRIX*> factors) {
  D3DXMATRIX m;
  D3DXMatrixIdentity(&m);
  for (const D3DXMATRIX* f : factors) {
    D3DXMATRIX next;
    D3DXMatrixMultiply(&next, f, &m);
    m = next;
  }
  return m;
}

// The state shared by the influence and territory overlays. They are depth-tested but write no
// depth, so an overlay never hides what is drawn after it, and they blend over the ground by
// source alpha. Callers add their own texture stage setup when there are no pixel shaders.
std::shared_ptr<shdPass> OverlayPass(dispDev* cache) {
  auto pass = std::make_shared<shdPass>(cache);
  pass->SetRenderState(D3DRS_ZENABLE, 1);
  pass->SetRenderState(D3DRS_ZWRITEENABLE, 0);
  pass->SetRenderState(D3DRS_ALPHABLENDENABLE, 1);
  pass->SetRenderState(D3DRS_SRCBLEND, D3DBLEND_SRCALPHA);
  pass->SetRenderState(D3DRS_DESTBLEND, D3DBLEND_INVSRCALPHA);
  pass->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
  pass->SetDefaultTexCoordIndices();
  pass->SetSamplerState(0, D3DSAMP_MAGFILTER, D3DTEXF_LINEAR);
  pass->SetSamplerState(0, D3DSAMP_MINFILTER, D3DTEXF_LINEAR);
  pass->SetSamplerState(0, D3DSAMP_MIPFILTER, D3DTEXF_LINEAR);
  pass->SetSamplerState(0, D3DSAMP_ADDRESSU, D3DTADDRESS_WRAP);
  pass->SetSamplerState(0, D3DSAMP_ADDRESSV, D3DTADDRESS_WRAP);
  return pass;
}

// The patch vertices carry no texture coordinates, so the fixed-function path generates them from
// the camera-space position. That is why the texture matrices set in SetStandardParameters contain
// the inverse view: without it the textures would slide with the camera. COUNT2 passes on only the
// first two transformed coordinates.
void CameraSpaceCoordinates(shdPass& pass, u32 stage) {
  pass.SetTextureStageState(stage, D3DTSS_TEXTURETRANSFORMFLAGS, D3DTTFF_COUNT2);
  pass.SetTextureStageState(stage, D3DTSS_TEXCOORDINDEX, D3DTSS_TCI_CAMERASPACEPOSITION);
}

// Gives null both when there is no table and when the lookup finds nothing, so callers must test
// the result before using its text.
const krString* FindData(const char* name) { return g_pVirtualTable ? g_pVirtualTable->Lookup(name) : nullptr; }

// The minimap: the extra texture (stage 1) laid over the base (stage 0) by
// its alpha, then the layer (stage 2) by its own; the base's alpha.
void MinimapPixelProgram(plD3D9PixelProgramIO& io, const float*, const plD3D9ProgramSampler& sampler) {
  float base[4], extra[4], layer[4];
  sampler.Sample(0, io.texcoord[0], base);
  sampler.Sample(1, io.texcoord[1], extra);
  sampler.Sample(2, io.texcoord[2], layer);
  for (u32 k = 0; k < 3; ++k) {
    // With base 0.2 and extra 0.6 at alpha 0.5, under is 0.4; a layer of 1.0 at alpha 0.25 then
    // gives 0.55.
    const float under = base[k] + (extra[k] - base[k]) * extra[3];
    io.out[k] = under + (layer[k] - under) * layer[3];
  }
  io.out[3] = base[3];
}

}  // namespace

// Picks "t0" with pixel shaders and "t1" without. A shader whose effect did not load is left
// untouched.
void tcSelectTerrainTechnique(shdFXShader& shader) {
  if (ID3DXEffect* fx = shader.GetEffect())
    shader.SetTechniqueHandle(fx->GetTechniqueByName(kgHasPixelShaders() ? "t0" : "t1"));
}

// The work sits in the initialiser of a local static, so it runs once however often this is
// called, and CreateEffects can call it every time.
void tcRegisterTerrainPrograms() {
  static const bool registered = [] {
    const D3DXSEMANTIC ground[] = {{D3DDECLUSAGE_POSITION, 0}, {D3DDECLUSAGE_NORMAL, 0}, {D3DDECLUSAGE_COLOR, 0}};
    const D3DXSEMANTIC plain[] = {{D3DDECLUSAGE_POSITION, 0}, {D3DDECLUSAGE_NORMAL, 0}};
    struct Program {
      const char* name;
      bool pixel;
      bool colours;
    };
    // The last flag says whether the vertex program reads a colour. The influence program does
    // not, which matches the position and normal declaration that RenderOverlay sets.
    for (const Program& p : {Program{"TerrainVS", false, true}, Program{"TerrainPS", true, false},
                             Program{"TerritoryVS", false, true}, Program{"TerritoryPS", true, false},
                             Program{"InfluenceVS", false, false}, Program{"InfluencePS", true, false}}) {
      plD3DX9EffectProgram program;
      program.name = p.name;
      program.pixel = p.pixel;
      // Only vertex programs list inputs. The two arrays differ in length, so std::begin and
      // std::end are used to get pointers of one type for the conditional.
      if (!p.pixel)
        program.inputs.assign(p.colours ? std::begin(ground) : std::begin(plain),
                              p.colours ? std::end(ground) : std::end(plain));
      plD3DX9RegisterEffectProgram(program);
    }
    plD3DX9RegisterEffectProgram(plD3DX9PixelProgram("MinimapPS", MinimapPixelProgram, 3));
    return true;
  }();
  (void)registered;
}

// ---------------------------------------------------------------------------

std::shared_ptr<shdShader> shdFXTerrain::Create() const { return std::make_shared<shdFXTerrain>(GetStateCache()); }

// The pass is built and added even when the effect fails to load; the result reports only the
// load. Both branches share the depth, blend and cull states set first.
bool shdFXTerrain::LoadEffect(const char* path, const D3DXMACRO* macros) {
  const bool loaded = shdFXShader::LoadEffect(path, macros);
  dispDev* cache = GetStateCache();
  auto pass = std::make_shared<shdPass>(cache);
  pass->SetRenderState(D3DRS_ZENABLE, 1);
  pass->SetRenderState(D3DRS_ZWRITEENABLE, 1);
  pass->SetRenderState(D3DRS_ALPHATESTENABLE, 0);
  // RenderTerrain draws the soil layers over one another on the same ground, so each is mixed over
  // the earlier ones by its alpha.
  pass->SetRenderState(D3DRS_ALPHABLENDENABLE, 1);
  pass->SetRenderState(D3DRS_SRCBLEND, D3DBLEND_SRCALPHA);
  pass->SetRenderState(D3DRS_DESTBLEND, D3DBLEND_INVSRCALPHA);
  pass->SetRenderState(D3DRS_CULLMODE, D3DCULL_CCW);
  if (kgHasPixelShaders()) {
    pass->SetRenderState(D3DRS_FOGENABLE, 1);
    pass->SetRenderState(D3DRS_FOGVERTEXMODE, D3DFOG_LINEAR);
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
    pass->SetDefaultTexCoordIndices();
  } else {
    pass->SetRenderState(D3DRS_FOGENABLE, 0);
    pass->SetRenderState(D3DRS_LIGHTING, 1);
    pass->SetRenderState(D3DRS_COLORVERTEX, 1);
    // The vertex colours carry the layer's weights, so diffuse must come from them, while ambient
    // and emissive come from the material set below.
    pass->SetRenderState(D3DRS_DIFFUSEMATERIALSOURCE, D3DMCS_COLOR1);
    pass->SetRenderState(D3DRS_SPECULARMATERIALSOURCE, D3DMCS_COLOR2);
    pass->SetRenderState(D3DRS_AMBIENTMATERIALSOURCE, D3DMCS_MATERIAL);
    pass->SetRenderState(D3DRS_EMISSIVEMATERIALSOURCE, D3DMCS_MATERIAL);
    pass->SetRenderState(D3DRS_SPECULARENABLE, 0);
    pass->SetRenderState(D3DRS_AMBIENT, kTerrainAmbient);
    pass->GetMaterial().Ambient = {kMaterialAmbient, kMaterialAmbient, kMaterialAmbient, 0.f};
    pass->GetMaterial().Emissive = {0.f, 0.f, 0.f, 0.f};
    for (u32 s = 0; s < 2; ++s) {
      // Colour is texture times the running result, first for the ground texture and then for the
      // clouds. Alpha ignores both textures and keeps the vertex alpha, so the layer's weight
      // alone decides the blend.
      pass->SetColorOp(s, D3DTA_TEXTURE, D3DTOP_MODULATE, D3DTA_CURRENT, D3DTA_CURRENT);
      pass->SetAlphaOp(s, D3DTA_CURRENT, D3DTOP_SELECTARG1, D3DTA_CURRENT, D3DTA_CURRENT);
      CameraSpaceCoordinates(*pass, s);
    }
  }
  AddPass(pass);
  return loaded;
}

// Uploads the values that change with camera and weather. The shader path returns early; only the
// fixed-function path uses passIndex, to apply that pass's material.
void shdFXTerrain::SetStandardParameters(u32 passIndex) {
  IDirect3DDevice9* device = kgEngineDevice();
  if (!device) return;
  const tcTerrainWeather w = tcGetWeather();
  if (kgHasPixelShaders()) {
    kgSetWorldViewProj(device, 0);
    const f32 s = kTextureScaleWritten;
    kgSetVector(device, false, 20, s, s, s, s);
    kgSetVector(device, false, 21, w.cloudOffset[0], w.cloudOffset[1], w.cloudUVScale, 1.f);
    kgSetVector(device, false, 22, w.lightDirection[0], w.lightDirection[1], w.lightDirection[2], w.lightDirection[0]);
    kmMatrix4 viewInverse;
    viewInverse.SetInverse(g_pEngine->GetViewMatrix());
    // Elements 12 to 14 are the translation of the inverse view, which is the camera's position in
    // the world.
    kgSetVector(device, false, 23, viewInverse.m[12], viewInverse.m[13], viewInverse.m[14], 0.f);
    // The two terms give a linear fog factor, far / range - d / range. With near 1000 and far 5000
    // they are 1.25 and 0.00025, so a distance of 3000 gives 0.5. The two distances must differ,
    // as range is a divisor.
    const f32 range = w.fogFar - w.fogNear;
    kgSetVector(device, false, 24, w.fogFar / range, 1.f / range, 0.5f, 0.f);
    kgSetVector(device, false, 25, 1.f, 0.f, 0.f, 0.f);
    // Diffuse and ambient are both halved, so their ratio holds only while the two factors of 0.5
    // stay equal.
    const f32 m = 0.5f * w.lightMultiplier;
    kgSetVector(device, true, 0, m * w.diffuse[0], m * w.diffuse[1], m * w.diffuse[2], 1.f);
    kgSetVector(device, true, 1, 0.5f * w.ambient[0], 0.5f * w.ambient[1], 0.5f * w.ambient[2], 1.f);
    // The cloud alpha is inverted: 0.3 is uploaded as 0.7.
    const f32 a = 1.f - w.terrainCloudAlpha;
    kgSetVector(device, true, 2, a, a, a, a);
    kgSetVector(device, true, 3, 1.f, 1.f, 1.f, 1.f);
    kgSetVector(device, true, 4, 1.f, 0.f, 0.f, 0.f);
    // Reads one whole register, so fogBorderColour must hold four floats.
    device->SetPixelShaderConstantF(5, w.fogBorderColour, 1);
    return;
  }
  const D3DXMATRIX worldInverse = kgInverse(kmToDx(g_pEngine->GetWorldMatrix()));
  const D3DXMATRIX viewInverse = kgViewInverse();
  D3DXMATRIX scale, cloud;
  D3DXMatrixScaling(&scale, kTextureScale, kTextureScale, kTextureScale);
  D3DXMatrixScaling(&cloud, w.cloudUVScale, w.cloudUVScale, 1.f);
  // The fourth row is the translation for row vectors, so the offset is added after scaling: a
  // position of 1000 with scale 0.001 and offset 0.25 gives 1.25. Changing the offset moves the
  // clouds without altering their size.
  cloud._41 = w.cloudOffset[0], cloud._42 = w.cloudOffset[1], cloud._43 = 0.f;
  const D3DXMATRIX t0 = PreMultiplied({&scale, &viewInverse, &worldInverse});
  const D3DXMATRIX t1 = PreMultiplied({&cloud, &viewInverse, &worldInverse});
  device->SetTransform(D3DTS_TEXTURE0, &t0);
  device->SetTransform(D3DTS_TEXTURE1, &t1);
  if (passIndex < GetPassCount()) GetPass(passIndex)->ApplyMaterial();
}

// ---------------------------------------------------------------------------

std::shared_ptr<shdShader> shdFXInfluence::Create() const { return std::make_shared<shdFXInfluence>(GetStateCache()); }

// Adds the overlay pass whether or not the effect loads, and returns the result of the load.
bool shdFXInfluence::Create(const char* path) {
  const bool loaded = LoadEffect(path, nullptr);
  std::shared_ptr<shdPass> pass = OverlayPass(GetStateCache());
  if (!kgHasPixelShaders()) {
    // Colour and alpha both come from the texture alone, because the vertices drawn here have no
    // colour; lighting and vertex colours are switched off for the same reason.
    pass->SetColorOp(0, D3DTA_TEXTURE, D3DTOP_SELECTARG1, D3DTA_CURRENT, D3DTA_CURRENT);
    pass->SetAlphaOp(0, D3DTA_TEXTURE, D3DTOP_SELECTARG1, D3DTA_CURRENT, D3DTA_CURRENT);
    pass->SetRenderState(D3DRS_COLORVERTEX, 0);
    pass->SetRenderState(D3DRS_LIGHTING, 0);
    CameraSpaceCoordinates(*pass, 0);
  }
  AddPass(pass);
  return loaded;
}

void shdFXInfluence::SetStandardParameters(u32) {
  IDirect3DDevice9* device = kgEngineDevice();
  tcTerrainController* terrain = GetTerrainController();
  if (!device || !terrain) return;
  // The map's extent in world units, for example 256 cells of 100 make 25600. Dividing by it
  // stretches the influence image once over the whole map, so neither side may be zero.
  const f32 x = static_cast<f32>(terrain->GetSize().Width) * terrain->GetSize().CellSize;
  const f32 y = static_cast<f32>(terrain->GetSize().Height) * terrain->GetSize().CellSize;
  if (kgHasPixelShaders()) {
    kgSetWorldViewProj(device, 0);
    D3DXMATRIX world = kmToDx(g_pEngine->GetWorldMatrix()), t;
    // Transposed so that each register holds one column, and a dot product with the row-vector
    // position yields one output coordinate.
    D3DXMatrixTranspose(&t, &world);
    device->SetVertexShaderConstantF(4, &t._11, 4);
    kgSetVector(device, false, 20, 1.f / x, 1.f / y, 0.f, 0.f);
    kgSetVector(device, false, 30, 0.f, 0.f, kInfluenceLift, 0.f);
    kgSetVector(device, true, 0, 0.5f, 0.5f, 0.5f, 0.5f);
    return;
  }
  const D3DXMATRIX lift = kgLiftWorld(kInfluenceLift);
  D3DXMATRIX liftInverse, scale;
  D3DXMatrixInverse(&liftInverse, nullptr, &lift);
  const D3DXMATRIX viewInverse = kgViewInverse();
  // The third factor has no effect on the picture, since the stage takes only two coordinates.
  D3DXMatrixScaling(&scale, 1.f / x, 1.f / y, 1.f / x);
  const D3DXMATRIX t0 = PreMultiplied({&scale, &viewInverse, &liftInverse});
  device->SetTransform(D3DTS_TEXTURE0, &t0);
}

// ---------------------------------------------------------------------------

shdFXTerritory::~shdFXTerritory() = default;

std::shared_ptr<shdShader> shdFXTerritory::Create() const { return std::make_shared<shdFXTerritory>(GetStateCache()); }

// A source of another shader type copies just the base part and leaves the inside texture as it
// was.
void shdFXTerritory::CopyFrom(const shdShader& other) {
  shdFXShader::CopyFrom(other);
  if (const auto* territory = dynamic_cast<const shdFXTerritory*>(&other)) m_insideTexture = territory->m_insideTexture;
}

// A missing effect or texture entry is logged but does not stop the setup: the effect is then
// loaded with a null path, and the inside texture is not set. The return value covers only the
// effect, so a missing texture does not show in it.
bool shdFXTerritory::Create(const char* effectName, const char* textureName) {
  const krString* effect = FindData(effectName);
  if (!effect) KR_LOG(krLOG_FAILED, "Can't find fx file");
  const bool loaded = LoadEffect(effect ? effect->GetText() : nullptr, nullptr);
  const krString* texture = FindData(textureName);
  if (!texture) KR_LOG(krLOG_FAILED, "Can't find texture file");
  kgTextureCtrl* textures = g_pEngine ? g_pEngine->GetTextureCtrl() : nullptr;
  if (textures && texture) m_insideTexture = textures->Load(*texture, 0, false);
  std::shared_ptr<shdPass> pass = OverlayPass(GetStateCache());
  if (!kgHasPixelShaders()) {
    // Colour and alpha are both multiplied by the vertex colour, unlike the influence overlay, so
    // the vertices can tint and fade the texture.
    pass->SetColorOp(0, D3DTA_TEXTURE, D3DTOP_MODULATE, D3DTA_CURRENT, D3DTA_CURRENT);
    pass->SetAlphaOp(0, D3DTA_TEXTURE, D3DTOP_MODULATE, D3DTA_CURRENT, D3DTA_CURRENT);
    pass->SetRenderState(D3DRS_COLORVERTEX, 1);
    pass->SetRenderState(D3DRS_DIFFUSEMATERIALSOURCE, D3DMCS_COLOR1);
    pass->SetRenderState(D3DRS_LIGHTING, 0);
    CameraSpaceCoordinates(*pass, 0);
  }
  AddPass(pass);
  return loaded;
}

void shdFXTerritory::SetStandardParameters(u32) {
  IDirect3DDevice9* device = kgEngineDevice();
  if (!device) return;
  if (kgHasPixelShaders()) {
    kgSetWorldViewProj(device, 0);
    const f32 s = kTextureScaleWritten;
    kgSetVector(device, false, 20, s, s, s, s);
    kgSetVector(device, false, 30, 0.f, 0.f, kTerritoryLift, 0.f);
  } else {
    const D3DXMATRIX lift = kgLiftWorld(kTerritoryLift);
    D3DXMATRIX liftInverse, scale;
    D3DXMatrixInverse(&liftInverse, nullptr, &lift);
    const D3DXMATRIX viewInverse = kgViewInverse();
    D3DXMatrixScaling(&scale, kTextureScale, kTextureScale, kTextureScale);
    const D3DXMATRIX t0 = PreMultiplied({&scale, &viewInverse, &liftInverse});
    device->SetTransform(D3DTS_TEXTURE0, &t0);
  }
  // Without a loaded texture this clears stage 0, so that the texture of an earlier draw does not
  // show through.
  device->SetTexture(0, m_insideTexture ? m_insideTexture->GetTexture() : nullptr);
}

// ---------------------------------------------------------------------------
// The module's effects and passes.

void tcTerrainShaderModule::CreateEffects() {
  // Without an engine no effect is made, and the render methods return early on the null pointers.
  if (!g_pEngine) return;
  tcRegisterTerrainPrograms();
  dispDev* cache = g_pEngine->GetStateCache();
  const krString* terrain = FindData("Terrain.fx");
  m_terrainEffect = std::make_unique<shdFXTerrain>(cache);
  // The effect object exists even when its data is missing, so a non-null pointer does not prove a
  // successful load. The render methods therefore also test the pass count.
  m_terrainEffect->LoadEffect(terrain ? terrain->GetText() : nullptr, nullptr);
  const krString* influence = FindData("InfluenceMap.fx");
  m_influenceEffect = std::make_unique<shdFXInfluence>(cache);
  m_influenceEffect->Create(influence ? influence->GetText() : nullptr);
  m_territoryEffect = std::make_unique<shdFXTerritory>(cache);
  m_territoryEffect->Create("Territory.fx", shdFXTerritory::kInsideTexture);
  const std::shared_ptr<kgShadowMapCtrl>& shadows = g_pEngine->GetShadowMapCtrl();
  // The shadow effect is made only when pixel shaders and a shadow path are both present;
  // RenderShadowPass checks the pointer and repeats those tests before drawing.
  if (kgHasPixelShaders() && shadows && shadows->HasShadowPath()) {
    const krString* shadow = FindData("Shadow.fx");
    m_shadowEffect = std::make_unique<shdFXShadow>(cache);
    m_shadowEffect->LoadShadowEffect(nullptr, shadow ? shadow->GetText() : nullptr, nullptr);
  }
}

// Each render method tests its own effect pointer, so drawing after this does nothing until
// CreateEffects runs again.
void tcTerrainShaderModule::DeleteEffects() {
  m_terrainEffect.reset();
  m_shadowEffect.reset();
  m_influenceEffect.reset();
  m_territoryEffect.reset();
}

namespace {

// Clamps before rounding to the nearest byte, so 0.5 becomes 128 and a value above 1 cannot spill
// into the next channel when packed.
u32 ColourByte(f32 c) {
  if (c >= 1.f) return 255;
  if (c <= 0.f) return 0;
  return static_cast<u32>(c * 255.f + 0.5f);
}

}  // namespace

// Reorders red, green, blue, alpha into the device's alpha, red, green, blue word: {1, 0.5, 0, 1}
// gives 0xFFFF8000.
u32 tcPackFogColour(const f32 rgba[4]) {
  return (ColourByte(rgba[3]) << 24) | (ColourByte(rgba[0]) << 16) | (ColourByte(rgba[1]) << 8) | ColourByte(rgba[2]);
}

void tcTerrainShaderModule::RenderTerrain() {
  IDirect3DDevice9* device = kgEngineDevice();
  if (!device || !m_terrainEffect) return;
  // RenderOverlay and RenderShadowPass do not cull for themselves, so they depend on the flags set
  // here. Without a frustum the flags keep their previous values.
  if (const kmFrustum* frustum = GetCullingFrustum())
    for (auto& patch : m_patches) patch->GetBound()->Update(*frustum);
  const u32 passes = m_terrainEffect->Begin(nullptr);
  if (passes) m_terrainEffect->ActivatePass(0);
  device->SetVertexDeclaration(m_declTerrain.GetD3DDeclaration());
  const tcTerrainWeather weather = tcGetWeather();
  // Set at every draw because the weather can change the colour, which the pass does not hold.
  if (dispDev* cache = g_pEngine->GetStateCache())
    cache->SetRenderState(D3DRS_FOGCOLOR, tcPackFogColour(weather.fogColour));
  // Layers are the outer loop so that each layer is applied once for all patches. The order of the
  // layers matters, because later ones blend over earlier ones.
  for (u32 i = 0; i < GetSoilLayerCount(); ++i) {
    m_layers[i]->Apply();
    for (auto& patch : m_patches)
      if (patch->GetBound()->IsVisible()) patch->DrawLayer(i);
  }
  if (passes) m_terrainEffect->End();
}

void tcTerrainShaderModule::RenderOverlay() {
  IDirect3DDevice9* device = kgEngineDevice();
  // A layer list too short to hold the special layers is refused, because the draw below counts
  // back from its end.
  if (!device || !m_overlayVisible || m_layers.size() < kSpecialLayers) return;
  // The simulation's overlay mode 1 (territories) is not built: the
  // influence image is the only overlay.
  if (!m_overlayTexture || !m_influenceEffect) return;
  const u32 passes = m_influenceEffect->BeginDefault();
  if (passes) m_influenceEffect->ActivatePass(0);
  device->SetVertexDeclaration(m_declPositionNormal.GetD3DDeclaration());
  device->SetTexture(0, m_overlayTexture->GetTexture());
  // The overlay's patch layer is the second from the end: with 10 layers, index 8.
  for (auto& patch : m_patches)
    if (patch->GetBound()->IsVisible()) patch->DrawLayer(GetLayerCount() - 2);
  if (passes) m_influenceEffect->End();
}

namespace {
// One source serves the whole program: setting another replaces it, and null turns it off.
tcTerrainShaderModule::ShadowReceiverSource g_tcShadowReceiverSource = nullptr;
}  // namespace

void tcTerrainShaderModule::SetShadowReceiverSource(ShadowReceiverSource source) { g_tcShadowReceiverSource = source; }

void tcTerrainShaderModule::RenderShadowPass() {
  // A shadow map size of exactly 0 in the options turns the shadows off.
  const genModuleOptionGraph* options = genGeneralController::GetModuleOptionGraph();
  if (!kgEngineDevice() || !m_shadowEffect || !kgHasPixelShaders() || !options || options->GetShadowMapSize() == 0.f)
    return;
  const std::shared_ptr<kgShadowMapCtrl>& shadows = g_pEngine->GetShadowMapCtrl();
  if (!shadows || !shadows->HasShadowPath()) return;
  // Called for its effect on the world transform; the returned matrix is not needed because no
  // texture matrix is built here.
  kgLiftWorld(kShadowLift);
  // The shadow light alone in light group 1: the effect draws one pass for
  // each shadow light there.
  const sgDrawContext* context = nullptr;
  std::shared_ptr<lgtLight> light;
  dispDev* cache = g_pEngine->GetStateCache();
  // If the source is unset or yields no light, the lights in the cache stay as they are, and Begin
  // receives a null context unless the source filled one in.
  if (g_tcShadowReceiverSource && g_tcShadowReceiverSource(&context, &light) && light && cache) {
    cache->RemoveLights(true);
    cache->AddLight(light, true);
  }
  const u32 passes = m_shadowEffect->Begin(context);
  for (u32 p = 0; p < passes; ++p) {
    m_shadowEffect->ActivatePass(p);
    kgEngineDevice()->SetVertexDeclaration(m_declPositionNormal.GetD3DDeclaration());
    // Set after ActivatePass, so it overrides any cull mode the pass has chosen.
    if (cache) cache->SetRenderState(D3DRS_CULLMODE, D3DCULL_CCW);
    // The shadow's patch layer is the third from the end, just before the overlay's: with 10
    // layers, index 7.
    for (auto& patch : m_patches)
      if (patch->GetBound()->IsVisible()) patch->DrawLayer(GetLayerCount() - 3);
  }
  if (passes) m_shadowEffect->End();
}
