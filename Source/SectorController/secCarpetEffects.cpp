/*
 * Feeds the road and field ground shaders along two paths: pixel shaders driven by constants, or
 * fixed-function texture stages driven by transforms. Init loads the effect, builds the pass
 * states and fills m_textures by slot number; SetStandardParameters later binds those slots to
 * stages, so the slot order and the stage operations set in Init have to agree. Both ask
 * kgHasPixelShaders which path to take and rely on getting the same answer. On the shader path the
 * light and fog constants are read afresh from the terrain weather at each call, so the effects
 * keep no copy of them.
 */
#include "SectorController/secCarpetEffects.h"

#include <cstring>
#include <initializer_list>

#include "Graph3D/LowLevel/kgEngineDevice.h"
#include "Graph3D/LowLevel/kgEngineDx.h"
#include "Graph3D/LowLevel/kgTextureCtrl.h"
#include "Graph3D/LowLevel/kgTextureDx.h"
#include "Graph3D/LowLevel/kgVBDeclaration.h"
#include "Graph3D/Shader/shdPass.h"
#include "Math/kmDxConvert.h"
#include "Math/kmMatrix4.h"
#include "SectorController/secCarpetModule.h"
#include "TERRAINCONTROLLER/tcTerrainShader.h"

namespace {
// Texture repeats per world unit: at magnification 1 a road texture repeats every 1 / 0.00125 =
// 800 units, a field texture every 1 / 0.0003125 = 3200.
constexpr f32 kRoadTextureScale = 0.00125f;
constexpr f32 kFieldTextureScale = 0.0003125f;
// The first pair of lifts goes to kgLiftWorld on the fixed-function path, the second to the z of
// c30 for the shaders. A change of height has to be made in both pairs, and in each the field lies
// above the road.
constexpr f32 kRoadLift = 10.f;
constexpr f32 kFieldLift = 15.f;
constexpr f32 kRoadShaderLift = 10.f;
constexpr f32 kFieldShaderLift = 20.f;
constexpr u32 kCarpetAmbientLight = 0x969696;
constexpr f32 kCarpetMaterialAmbient = 150.f / 255.f;
constexpr u32 kOverlayTextureFactor = 0xB4FFFFFF;

// Camera space back to world space without the lift, then scaled: the
// texture laid in world space from the camera-space position.
D3DXMATRIX CarpetWorldTexture(const D3DXMATRIX& lift, f32 sx, f32 sy) {
  // D3DX matrices act on row vectors, so the product applies from left to right: camera to world,
  // lift removed, then scale. With a scale of 0.000625 a point at world x = 800 gets u = 0.5.
  // Scaling before the inverses would shrink the camera position instead and make the texture swim
  // with the view.
  const D3DXMATRIX viewInverse = kgViewInverse();
  const D3DXMATRIX liftInverse = kgInverse(lift);
  D3DXMATRIX scale, a, out;
  D3DXMatrixScaling(&scale, sx, sy, 1.f);
  D3DXMatrixMultiply(&a, &viewInverse, &liftInverse);
  D3DXMatrixMultiply(&out, &a, &scale);
  return out;
}

void CarpetCameraSpace(shdPass& pass, u32 stage) {
  // COUNT2 hands only the first two transformed coordinates, world x and y after scaling, to the
  // sampler. The stage number in the low bits of TEXCOORDINDEX keeps the stage's own coordinate
  // set next to the generation flag.
  pass.SetTextureStageState(stage, D3DTSS_TEXTURETRANSFORMFLAGS, D3DTTFF_COUNT2);
  pass.SetTextureStageState(stage, D3DTSS_TEXCOORDINDEX, D3DTSS_TCI_CAMERASPACEPOSITION | stage);
}

void CarpetBaseStates(shdPass& pass) {
  pass.SetRenderState(D3DRS_ZENABLE, 1);
  // Carpets are tested against the depth already drawn but leave none of their own, so overlapping
  // polygons of a layer blend in drawing order instead of hiding one another.
  pass.SetRenderState(D3DRS_ZWRITEENABLE, 0);
  pass.SetRenderState(D3DRS_ALPHATESTENABLE, 0);
  pass.SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
  pass.SetDefaultTexCoordIndices();
}

void CarpetBlend(shdPass& pass) {
  pass.SetRenderState(D3DRS_ALPHABLENDENABLE, 1);
  pass.SetBlend(D3DBLEND_SRCALPHA, D3DBLEND_INVSRCALPHA);
}

void CarpetSampler(shdPass& pass, u32 s, u32 mip) {
  pass.SetSamplerState(s, D3DSAMP_MAGFILTER, D3DTEXF_LINEAR);
  pass.SetSamplerState(s, D3DSAMP_MINFILTER, D3DTEXF_LINEAR);
  pass.SetSamplerState(s, D3DSAMP_MIPFILTER, mip);
  // Wrapping is required because the coordinates come from world positions and run far beyond 0
  // ... 1.
  pass.SetSamplerState(s, D3DSAMP_ADDRESSU, D3DTADDRESS_WRAP);
  pass.SetSamplerState(s, D3DSAMP_ADDRESSV, D3DTADDRESS_WRAP);
}

// The part of the terrain weather the carpets use, copied by value so that one call works with one
// consistent set.
struct CarpetLight {
  f32 direction[3];
  f32 ambient[3];
  f32 diffuse[3];
  f32 multiplier;
  f32 fogNear, fogFar;
};

// The weather the engine has now: the terrain's weather query.
CarpetLight CarpetWeather() {
  const tcTerrainWeather w = tcGetWeather();
  CarpetLight l{};
  for (int i = 0; i < 3; ++i) {
    l.direction[i] = w.lightDirection[i];
    l.ambient[i] = w.ambient[i];
    l.diffuse[i] = w.diffuse[i];
  }
  l.multiplier = w.lightMultiplier;
  l.fogNear = w.fogNear;
  l.fogFar = w.fogFar;
  return l;
}

}  // namespace

void secRegisterCarpetPrograms() {
  // The static's initialiser runs on the first call only, so each effect's Init can call this
  // without registering the programs twice.
  static const bool registered = [] {
    // These lists follow the vertex layout of the layer: the elements of AddVertexElements first,
    // then the overlay colour of stream 1. The field already uses COLOR 0 for its own colour, so
    // its overlay is COLOR 1.
    const D3DXSEMANTIC road[] = {
        {D3DDECLUSAGE_POSITION, 0}, {D3DDECLUSAGE_NORMAL, 0}, {D3DDECLUSAGE_TEXCOORD, 0}, {D3DDECLUSAGE_COLOR, 0}};
    const D3DXSEMANTIC field[] = {
        {D3DDECLUSAGE_POSITION, 0}, {D3DDECLUSAGE_NORMAL, 0}, {D3DDECLUSAGE_COLOR, 0}, {D3DDECLUSAGE_COLOR, 1}};
    for (const char* name : {"RoadBumpVS", "RoadBumpPS", "RoadOverlayVS", "RoadOverlayPS", "FieldVS", "FieldPS"}) {
      plD3DX9EffectProgram program;
      program.name = name;
      // The name decides the kind of program: "PS" marks a pixel program, which gets no input
      // list, and among the vertex programs a leading 'F' selects the field inputs.
      program.pixel = std::strstr(name, "PS") != nullptr;
      if (!program.pixel) {
        if (name[0] == 'F')
          program.inputs.assign(std::begin(field), std::end(field));
        else
          program.inputs.assign(std::begin(road), std::end(road));
      }
      plD3DX9RegisterEffectProgram(program);
    }
    return true;
  }();
  (void)registered;
}

// ---------------------------------------------------------------------------

void shdFXCarpet::CopyFrom(const shdShader& other) {
  shdFXShader::CopyFrom(other);
  // The copy shares the loaded textures through their shared pointers instead of loading them
  // again. A source of another shader type leaves m_textures as it was.
  if (const auto* carpet = dynamic_cast<const shdFXCarpet*>(&other)) m_textures = carpet->m_textures;
}

void shdFXCarpet::SelectTechnique() {
  // Without a loaded effect no technique is set.
  if (ID3DXEffect* fx = GetEffect()) SetTechniqueHandle(fx->GetTechniqueByName(kgHasPixelShaders() ? "t0" : "t1"));
}

std::shared_ptr<kgTextureDx> shdFXCarpet::LoadTexture(const std::vector<krString>& names, std::size_t i,
                                                      bool normalMap) {
  kgTextureCtrl* textures = g_pEngine ? g_pEngine->GetTextureCtrl() : nullptr;
  // A missing engine, a list that is too short and an empty name all give null, so a section may
  // leave textures out; SetTextureOnStage then clears the stage.
  if (!textures || i >= names.size() || names[i].IsEmpty()) return nullptr;
  return normalMap ? textures->LoadCompressedNormalMap(names[i], 1.f, 0, false) : textures->Load(names[i], 0, false);
}

void shdFXCarpet::SetTextureOnStage(u32 stage, std::size_t texture) const {
  IDirect3DDevice9* device = kgEngineDevice();
  if (!device) return;
  const kgTextureDx* t = texture < m_textures.size() ? m_textures[texture].get() : nullptr;
  // A slot that is out of range or empty unbinds the stage, otherwise the texture of the previous
  // draw would stay on it.
  device->SetTexture(stage, t ? t->GetTexture() : nullptr);
}

// ---------------------------------------------------------------------------

std::shared_ptr<shdShader> shdFXRoadBump::Create() const { return std::make_shared<shdFXRoadBump>(GetStateCache()); }

// Any index other than 0 selects the second magnification, as in GetMagnification.
void shdFXRoadBump::SetMagnification(u32 index, i32 value) { (index ? m_magnification2 : m_magnification1) = value; }

f32 shdFXRoadBump::TextureScale(u32 index) const {
  // A divisor of 0 from a broken INI lays the texture at scale 1.
  const i32 m = GetMagnification(index);
  // With the default magnification of 2 the scale is 0.00125 / 2 = 0.000625, one repeat every 1600
  // units.
  return kRoadTextureScale / static_cast<f32>(m ? m : 1);
}

void shdFXRoadBump::AddVertexElements(kgVBDeclaration& declaration) const {
  // The sizes add up to 12 + 12 + 8 = 32 bytes, the road stride with which secCarpetLayer::Rebuild
  // writes the vertices. Order and types here have to change together with that code.
  declaration.Add(0, D3DDECLTYPE_FLOAT3, D3DDECLUSAGE_POSITION, 0);
  declaration.Add(0, D3DDECLTYPE_FLOAT3, D3DDECLUSAGE_NORMAL, 0);
  declaration.Add(0, D3DDECLTYPE_FLOAT2, D3DDECLUSAGE_TEXCOORD, 0);
}

bool shdFXRoadBump::Init(const char* effectPath, const std::vector<krString>& textures) {
  secRegisterCarpetPrograms();
  const bool loaded = LoadEffect(effectPath, nullptr);
  const bool shaders = kgHasPixelShaders();
  dispDev* cache = GetStateCache();
  // Pass 0 draws the road itself. It is the only pass with pixel shaders, where c31 switches the
  // overlay on; without them a second pass draws the overlay.
  auto pass0 = std::make_shared<shdPass>(cache);
  CarpetBaseStates(*pass0);
  CarpetBlend(*pass0);
  CarpetSampler(*pass0, 0, D3DTEXF_POINT);
  CarpetSampler(*pass0, 1, D3DTEXF_LINEAR);
  CarpetSampler(*pass0, 2, D3DTEXF_LINEAR);
  if (!shaders) {
    pass0->SetRenderState(D3DRS_SPECULARENABLE, 0);
    pass0->SetRenderState(D3DRS_LIGHTING, 1);
    pass0->SetRenderState(D3DRS_COLORVERTEX, 0);
    pass0->GetMaterial().Ambient = {kCarpetMaterialAmbient, kCarpetMaterialAmbient, kCarpetMaterialAmbient, 1.f};
    // Stage 0 gives the lit colour, ground texture times diffuse. Stage 1 keeps that colour and
    // replaces the alpha with that of its own texture, for which SetStandardParameters binds slot
    // 2, so slot 2 shapes the road's edges.
    pass0->SetColorOp(0, D3DTA_TEXTURE, D3DTOP_MODULATE, D3DTA_DIFFUSE, D3DTA_CURRENT);
    pass0->SetAlphaOp(0, D3DTA_TEXTURE, D3DTOP_SELECTARG1, D3DTA_CURRENT, D3DTA_CURRENT);
    pass0->SetColorOp(1, D3DTA_CURRENT, D3DTOP_SELECTARG1, D3DTA_CURRENT, D3DTA_CURRENT);
    pass0->SetAlphaOp(1, D3DTA_TEXTURE, D3DTOP_SELECTARG1, D3DTA_CURRENT, D3DTA_CURRENT);
    CarpetCameraSpace(*pass0, 0);
  }
  AddPass(pass0);
  if (!shaders) {
    auto pass1 = std::make_shared<shdPass>(cache);
    CarpetBaseStates(*pass1);
    CarpetBlend(*pass1);
    pass1->SetRenderState(D3DRS_SPECULARENABLE, 0);
    pass1->SetRenderState(D3DRS_LIGHTING, 0);
    pass1->SetRenderState(D3DRS_COLORVERTEX, 1);
    // With lighting off the diffuse colour is the vertex colour, here the overlay colour of stream
    // 1.
    pass1->SetRenderState(D3DRS_DIFFUSEMATERIALSOURCE, D3DMCS_COLOR1);
    pass1->SetRenderState(D3DRS_TEXTUREFACTOR, kOverlayTextureFactor);
    pass1->SetColorOp(0, D3DTA_DIFFUSE, D3DTOP_SELECTARG1, D3DTA_CURRENT, D3DTA_CURRENT);
    // The overlay alpha is a product of three: vertex alpha, texture factor alpha and the alpha of
    // slot 2. A vertex alpha of 255 gives 180 / 255, about 0.71, before the mask, so the road
    // stays visible beneath the overlay.
    pass1->SetAlphaOp(0, D3DTA_DIFFUSE, D3DTOP_MODULATE, D3DTA_TFACTOR, D3DTA_CURRENT);
    pass1->SetColorOp(1, D3DTA_CURRENT, D3DTOP_SELECTARG1, D3DTA_CURRENT, D3DTA_CURRENT);
    pass1->SetAlphaOp(1, D3DTA_TEXTURE, D3DTOP_MODULATE, D3DTA_CURRENT, D3DTA_CURRENT);
    // Pass 0 left stage 0 with a texture transform; it has to be off here so that the mask is read
    // with the plain vertex coordinates.
    for (u32 s = 0; s < 2; ++s) pass1->SetTextureStageState(s, D3DTSS_TEXTURETRANSFORMFLAGS, D3DTTFF_DISABLE);
    AddPass(pass1);
  }
  // The slots keep their numbers on both paths. Without shaders slot 1, the normal map, stays null
  // because no stage reads it.
  m_textures.assign(3, nullptr);
  m_textures[0] = LoadTexture(textures, 0, false);
  if (shaders) m_textures[1] = LoadTexture(textures, 1, true);
  m_textures[2] = LoadTexture(textures, 2, false);
  // Only the effect file decides the result; a texture that did not load just leaves its slot
  // null.
  return loaded;
}

void shdFXRoadBump::SetStandardParameters(u32 passIndex) {
  IDirect3DDevice9* device = kgEngineDevice();
  if (!device) return;
  const CarpetLight w = CarpetWeather();
  if (kgHasPixelShaders()) {
    // The matrices are transposed for the shader registers and take four each, so the projection
    // fills c0 to c3 and the world matrix c4 to c7.
    kgSetTransposed(device, 0, kgWorldViewProj());
    kgSetTransposed(device, 4, kmToDx(g_pEngine->GetWorldMatrix()));
    kgSetVector(device, false, 10, 1.f, 0.f, 0.f, 0.f);
    kgSetVector(device, false, 20, TextureScale(0), TextureScale(1), 0.f, 0.f);
    kgSetVector(device, false, 21, w.direction[0], w.direction[1], w.direction[2], 0.f);
    kgSetVector(device, false, 24, 0.5f, 0.5f, 0.5f, 0.5f);
    const D3DXVECTOR3 eye = kgEyePosition();
    kgSetVector(device, false, 25, eye.x, eye.y, eye.z, 0.f);
    kgSetVector(device, false, 30, 0.f, 0.f, kRoadShaderLift, 0.f);
    const secCarpetModule* module = GetSecCarpetModule();
    // Without a carpet module the overlay counts as off. The flag fills all four components.
    const f32 m = module && module->IsMapOverlay() ? 1.f : 0.f;
    kgSetVector(device, false, 31, m, m, m, m);
    kgSetVector(device, true, 0, 0.5f * w.ambient[0], 0.5f * w.ambient[1], 0.5f * w.ambient[2], 1.f);
    // Ambient, diffuse and specular are all sent at half strength: a multiplier of 1.5 and a
    // diffuse of 0.8 give 0.5 * 1.5 * 0.8 = 0.6.
    const f32 d = 0.5f * w.multiplier;
    kgSetVector(device, true, 1, d * w.diffuse[0], d * w.diffuse[1], d * w.diffuse[2], 1.f);
    // The weather the engine has gives no specular colour: white.
    const f32 s = 0.5f * m_specularLevel;
    kgSetVector(device, true, 2, s, s, s, 1.f);
    kgSetVector(device, true, 3, 1.f, 0.f, 0.f, 0.f);
    for (u32 t = 0; t < 3; ++t) SetTextureOnStage(t, t);
    return;
  }
  const D3DXMATRIX lift = kgLiftWorld(kRoadLift);
  if (passIndex == 0) {
    // The first magnification scales u and the second scales v.
    const D3DXMATRIX t0 = CarpetWorldTexture(lift, TextureScale(0), TextureScale(1));
    device->SetTransform(D3DTS_TEXTURE0, &t0);
    if (passIndex < GetPassCount()) GetPass(passIndex)->ApplyMaterial();
    SetTextureOnStage(0, 0);
    SetTextureOnStage(1, 2);
  } else {
    // Stage 0 of the overlay pass reads only vertex colour and texture factor, so the binding that
    // counts is slot 2 on stage 1, the mask.
    SetTextureOnStage(0, 2);
    SetTextureOnStage(1, 2);
  }
}

// ---------------------------------------------------------------------------

std::shared_ptr<shdShader> shdFXField::Create() const { return std::make_shared<shdFXField>(GetStateCache()); }

void shdFXField::AddVertexElements(kgVBDeclaration& declaration) const {
  // 12 + 12 + 4 = 28 bytes, the field stride in secCarpetLayer::Rebuild. The colour's alpha is the
  // blend weight between the two field textures on the fixed-function path.
  declaration.Add(0, D3DDECLTYPE_FLOAT3, D3DDECLUSAGE_POSITION, 0);
  declaration.Add(0, D3DDECLTYPE_FLOAT3, D3DDECLUSAGE_NORMAL, 0);
  declaration.Add(0, D3DDECLTYPE_D3DCOLOR, D3DDECLUSAGE_COLOR, 0);
}

bool shdFXField::Init(const char* effectPath, const std::vector<krString>& textures) {
  secRegisterCarpetPrograms();
  const bool loaded = LoadEffect(effectPath, nullptr);
  const bool shaders = kgHasPixelShaders();
  auto pass = std::make_shared<shdPass>(GetStateCache());
  CarpetBaseStates(*pass);
  const u32 samplers = g_pEngine ? g_pEngine->GetMaxSimultaneousTextures() : 0;
  for (u32 s = 0; s < samplers; ++s) CarpetSampler(*pass, s, D3DTEXF_LINEAR);
  if (shaders) {
    CarpetBlend(*pass);
  } else {
    // The fixed-function field is drawn opaque: the source replaces what lies below.
    pass->SetRenderState(D3DRS_ALPHABLENDENABLE, 0);
    pass->SetBlend(D3DBLEND_ONE, D3DBLEND_ZERO);
    pass->SetRenderState(D3DRS_FOGENABLE, 0);
    pass->SetRenderState(D3DRS_COLORVERTEX, 1);
    pass->SetRenderState(D3DRS_LIGHTING, 1);
    pass->SetRenderState(D3DRS_SPECULARENABLE, 0);
    pass->SetRenderState(D3DRS_DIFFUSEMATERIALSOURCE, D3DMCS_COLOR1);
    pass->SetRenderState(D3DRS_SPECULARMATERIALSOURCE, D3DMCS_COLOR2);
    pass->SetRenderState(D3DRS_AMBIENTMATERIALSOURCE, D3DMCS_MATERIAL);
    pass->SetRenderState(D3DRS_EMISSIVEMATERIALSOURCE, D3DMCS_MATERIAL);
    // Ambient light and material multiply to (150 / 255) * (150 / 255), about 0.35 per channel,
    // the floor below which unlit field ground does not fall.
    pass->SetRenderState(D3DRS_AMBIENT, kCarpetAmbientLight);
    pass->GetMaterial().Ambient = {kCarpetMaterialAmbient, kCarpetMaterialAmbient, kCarpetMaterialAmbient, 0.f};
    pass->GetMaterial().Emissive = {0.f, 0.f, 0.f, 0.f};
    pass->SetColorOp(0, D3DTA_TEXTURE, D3DTOP_SELECTARG1, D3DTA_CURRENT, D3DTA_CURRENT);
    pass->SetAlphaOp(0, D3DTA_TEXTURE, D3DTOP_SELECTARG1, D3DTA_CURRENT, D3DTA_CURRENT);
    // Stage 1 mixes its texture over the result of stage 0 by the diffuse alpha: 255 shows only
    // slot 0, 0 only slot 1, and 127 about half of each. Stage 2 then multiplies the mix by the
    // lit vertex colour.
    pass->SetColorOp(1, D3DTA_TEXTURE, D3DTOP_BLENDDIFFUSEALPHA, D3DTA_CURRENT, D3DTA_CURRENT);
    pass->SetAlphaOp(1, D3DTA_TEXTURE, D3DTOP_SELECTARG1, D3DTA_CURRENT, D3DTA_CURRENT);
    pass->SetColorOp(2, D3DTA_DIFFUSE, D3DTOP_MODULATE, D3DTA_CURRENT, D3DTA_CURRENT);
    pass->SetAlphaOp(2, D3DTA_CURRENT, D3DTOP_SELECTARG1, D3DTA_CURRENT, D3DTA_CURRENT);
    for (u32 s = 0; s < 3; ++s) CarpetCameraSpace(*pass, s);
  }
  AddPass(pass);
  m_textures.assign(4, nullptr);
  m_textures[0] = LoadTexture(textures, 0, false);
  m_textures[1] = LoadTexture(textures, 1, false);
  // Slots 2 and 3 are read by the shader path alone and stay null otherwise.
  if (shaders) {
    m_textures[2] = LoadTexture(textures, 2, true);
    m_textures[3] = LoadTexture(textures, 3, false);
  }
  return loaded;
}

void shdFXField::SetStandardParameters(u32 passIndex) {
  IDirect3DDevice9* device = kgEngineDevice();
  if (!device) return;
  const CarpetLight w = CarpetWeather();
  if (kgHasPixelShaders()) {
    kgSetTransposed(device, 0, kgWorldViewProj());
    const f32 s = kFieldTextureScale;
    kgSetVector(device, false, 20, s, s, s, s);
    kgSetVector(device, false, 22, w.direction[0], w.direction[1], w.direction[2], 0.f);
    const D3DXVECTOR3 eye = kgEyePosition();
    kgSetVector(device, false, 23, eye.x, eye.y, eye.z, 0.f);
    // The two constants suit a linear fog factor far / range - distance / range. With fog from
    // 1000 to 5000 they are 1.25 and 0.00025, which gives 1 at 1000, 0.5 at 3000 and 0 at 5000.
    const f32 range = w.fogFar - w.fogNear;
    // Equal fog distances from a broken weather leave the fog at its far end.
    if (range != 0.f)
      kgSetVector(device, false, 24, w.fogFar / range, 1.f / range, 0.5f, 0.f);
    else
      kgSetVector(device, false, 24, 1.f, 0.f, 0.5f, 0.f);
    kgSetVector(device, false, 25, 1.f, 0.f, 0.f, 0.f);
    kgSetVector(device, false, 30, 0.f, 0.f, kFieldShaderLift, 0.f);
    kgSetVector(device, true, 0, 0.5f * w.ambient[0], 0.5f * w.ambient[1], 0.5f * w.ambient[2], 1.f);
    const f32 d = 0.5f * w.multiplier;
    kgSetVector(device, true, 1, d * w.diffuse[0], d * w.diffuse[1], d * w.diffuse[2], 1.f);
    kgSetVector(device, true, 2, 1.f, 0.f, 0.f, 0.f);
    for (u32 t = 0; t < 4; ++t) SetTextureOnStage(t, t);
    return;
  }
  const D3DXMATRIX lift = kgLiftWorld(kFieldLift);
  const D3DXMATRIX t = CarpetWorldTexture(lift, kFieldTextureScale, kFieldTextureScale);
  // All three stages generate their coordinates from the camera position, so each needs the same
  // matrix for the textures to stay aligned.
  for (u32 s = 0; s < 3; ++s) device->SetTransform(static_cast<D3DTRANSFORMSTATETYPE>(D3DTS_TEXTURE0 + s), &t);
  if (passIndex < GetPassCount()) GetPass(passIndex)->ApplyMaterial();
  // The order is crossed on purpose of the stage set-up: slot 1 is the base on stage 0 and slot 0
  // is blended over it on stage 1. Swapping them would invert the meaning of the vertex alpha.
  SetTextureOnStage(0, 1);
  SetTextureOnStage(1, 0);
  SetTextureOnStage(2, 0);
}
