/*
 * Draws the placement preview's decal and ribbons by one of two routes, chosen by whether the
 * adapter has pixel shaders. On the shader route each parameter is written twice: by name into the
 * effect, and into the device registers that the native programs read. On the fixed-function route
 * the pass states, the lifted world matrix and, for the decal, the texture factor do the same
 * work. Init registers the programs, loads the effect and adds the pass; SetStandardParameters
 * then supplies the values that change between draws.
 */
#include "EntityController/shdFXPosing.h"

#include <cmath>

#include "D3DX9/plD3DX9Effect.h"
#include "EntityController/entPosing.h"
#include "EntityController/entPosingRender.h"
#include "FrameworkBase/cVirtualTable.h"
#include "Graph3D/LowLevel/kgEngineDevice.h"
#include "Graph3D/LowLevel/kgEngineDx.h"
#include "Graph3D/LowLevel/kgTextureCtrl.h"
#include "Graph3D/LowLevel/kgTextureDx.h"
#include "Graph3D/Shader/shdPass.h"
#include "Math/kmDxConvert.h"
#include "Math/kmMatrix4.h"

namespace {

// The decal floats this far above the ground.
constexpr f32 kDecalZ = 10.f;
// A texture repeat of 1 spans 800 world units.
constexpr f32 kUVPerUnit = 0.00125f;
// The effects' matrix, set by name: these effects look up no handles.
constexpr const char* kWorldViewProj = "WorldViewProj";
constexpr const char* kWorld = "World";
// Vertex constant registers of the native programs.
constexpr u32 kRegWorldViewProj = 0, kRegDecalZ = 4, kRegUVScale = 5, kRegWave = 6, kRegColour = 7;

// Dot product of the point with one register. The constants are a flat array of four floats per
// register, so register 4 starts at c[16].
f32 PosingColumn(const float* c, u32 reg, const float p[4]) {
  const float* r = c + 4 * reg;
  return p[0] * r[0] + p[1] * r[1] + p[2] * r[2] + p[3] * r[3];
}

// The decal: lifted, the first texture at the decal's own coordinates (a
// road's strip, a field's map), the second scaled in world space, its
// colour the validity colour times the wave.
void PosingVertexProgram(plD3D9VertexProgramIO& io, const float* c) {
  // The inputs follow the order declared in RegisterPrograms: 0 is the position, 1 the texture
  // coordinates. The lift is added before the projection, so it is in the units of the vertex
  // position.
  const float p[4] = {io.input[0][0], io.input[0][1], io.input[0][2] + c[4 * kRegDecalZ], 1.f};
  // The matrix fills registers 0 to 3, one for each output component, which is why the next
  // constant starts at 4.
  for (u32 j = 0; j < 4; ++j) io.position[j] = PosingColumn(c, kRegWorldViewProj + j, p);
  io.texcoord[0][0] = io.input[1][0];
  io.texcoord[0][1] = io.input[1][1];
  io.texcoord[1][0] = io.input[0][0] * c[4 * kRegUVScale];
  io.texcoord[1][1] = io.input[0][1] * c[4 * kRegUVScale + 1];
  // The wave scales red, green and blue; the alpha below is left out, so the pulse does not change
  // the decal's opacity.
  for (u32 k = 0; k < 3; ++k) io.color[0][k] = c[4 * kRegColour + k] * c[4 * kRegWave + k];
  io.color[0][3] = c[4 * kRegColour + 3];
}

// The colour, its alpha times the texture's.
void PosingPixelProgram(plD3D9PixelProgramIO& io, const float*, const plD3D9ProgramSampler& sampler) {
  float t[4];
  sampler.Sample(0, io.texcoord[0], t);
  // The texture gives only its alpha, the shape; its own colours do not show.
  for (u32 k = 0; k < 3; ++k) io.out[k] = io.color[0][k];
  io.out[3] = io.color[0][3] * t[3];
}

// The ribbons: lifted, their own coordinates and colours.
void PosingInfluenceVertexProgram(plD3D9VertexProgramIO& io, const float* c) {
  const float p[4] = {io.input[0][0], io.input[0][1], io.input[0][2] + c[4 * kRegDecalZ], 1.f};
  for (u32 j = 0; j < 4; ++j) io.position[j] = PosingColumn(c, kRegWorldViewProj + j, p);
  io.texcoord[0][0] = io.input[1][0];
  io.texcoord[0][1] = io.input[1][1];
  // Input 2 is the vertex colour, the third element this program declares.
  for (u32 k = 0; k < 4; ++k) io.color[0][k] = io.input[2][k];
}

// The texture times the colour.
void PosingInfluencePixelProgram(plD3D9PixelProgramIO& io, const float*, const plD3D9ProgramSampler& sampler) {
  float t[4];
  sampler.Sample(0, io.texcoord[0], t);
  for (u32 k = 0; k < 4; ++k) io.out[k] = t[k] * io.color[0][k];
}

// The states both passes share: depth tested, not written, blended, both
// faces.
std::shared_ptr<shdPass> SharedPass(dispDev* cache) {
  auto pass = std::make_shared<shdPass>(cache);
  pass->SetRenderState(D3DRS_ZENABLE, 1);
  // Depth is tested but not written, so the preview is hidden by nearer geometry yet does not hide
  // what is drawn after it.
  pass->SetRenderState(D3DRS_ZWRITEENABLE, 0);
  pass->SetRenderState(D3DRS_ALPHABLENDENABLE, 1);
  // An alpha of 0.25 gives a quarter of the preview's colour and three quarters of what is already
  // in the target.
  pass->SetRenderState(D3DRS_SRCBLEND, D3DBLEND_SRCALPHA);
  pass->SetRenderState(D3DRS_DESTBLEND, D3DBLEND_INVSRCALPHA);
  pass->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
  return pass;
}

// The engine's world x view x projection and world matrices.
void SetMatrices(shdFXShader& shader) {
  IDirect3DDevice9* device = kgEngineDevice();
  // The registers need a device; the matrices set by name below do not.
  if (device) kgSetWorldViewProj(device, kRegWorldViewProj);
  kmMatrix4 wvp;
  kmFromDx(&wvp, kgWorldViewProj());
  shader.SetMatrixByName(kWorldViewProj, wvp);
  if (g_pEngine) shader.SetMatrixByName(kWorld, g_pEngine->GetWorldMatrix());
}

// Sends one value by both routes. The name and register passed here must match the pair listed in
// RegisterPrograms, or the effect and the native program would read different values.
void SetVector(shdFXShader& shader, const char* name, u32 reg, f32 x, f32 y, f32 z, f32 w) {
  const f32 v[4] = {x, y, z, w};
  shader.SetVectorByName(name, v);
  if (IDirect3DDevice9* device = kgEngineDevice()) kgSetVector(device, false, reg, x, y, z, w);
}

}  // namespace

// ---------------------------------------------------------------------------
// The decal.

shdFXPosing::~shdFXPosing() = default;

std::shared_ptr<shdShader> shdFXPosing::Create() const { return std::make_shared<shdFXPosing>(GetStateCache()); }

void shdFXPosing::CopyFrom(const shdShader& other) { shdFXShader::CopyFrom(other); }

// Registers the programs of both effects. The static local runs the lambda at the first call only,
// so both Init methods can call this in either order and repeatedly.
void shdFXPosing::RegisterPrograms() {
  static const bool registered = [] {
    // The order of the vertex elements sets the input indices the program reads, and the table
    // ties each effect parameter to its register. A change to either must be made in the program
    // as well.
    plD3DX9RegisterEffectProgram(plD3DX9VertexProgram("PosingVS",
                                                      {{D3DDECLUSAGE_POSITION, 0}, {D3DDECLUSAGE_TEXCOORD, 0}},
                                                      {{"WorldViewProj", kRegWorldViewProj},
                                                       {"DecalZ", kRegDecalZ},
                                                       {"UVScale", kRegUVScale},
                                                       {"Wave", kRegWave},
                                                       {"PosingColor", kRegColour}},
                                                      PosingVertexProgram));
    plD3DX9RegisterEffectProgram(plD3DX9PixelProgram("PosingPS", PosingPixelProgram, 1));
    plD3DX9RegisterEffectProgram(plD3DX9VertexProgram(
        "PosingInfluenceVS", {{D3DDECLUSAGE_POSITION, 0}, {D3DDECLUSAGE_TEXCOORD, 0}, {D3DDECLUSAGE_COLOR, 0}},
        {{"WorldViewProj", kRegWorldViewProj}, {"DecalZ", kRegDecalZ}}, PosingInfluenceVertexProgram));
    plD3DX9RegisterEffectProgram(plD3DX9PixelProgram("PosingInfluencePS", PosingInfluencePixelProgram, 1));
    return true;
  }();
  (void)registered;
}

// Without a loaded effect no technique is set.
void shdFXPosing::SelectTechnique() {
  if (ID3DXEffect* fx = GetEffect()) SetTechniqueHandle(fx->GetTechniqueByName(kgHasPixelShaders() ? "t0" : "t1"));
}

bool shdFXPosing::Init(const char* effectPath) {
  RegisterPrograms();
  // The programs are registered first, so they are in place when the effect is created. A null
  // path or a failed load makes the result false, but the pass is still built and added.
  const bool loaded = effectPath && LoadEffect(effectPath, nullptr);
  std::shared_ptr<shdPass> pass = SharedPass(GetStateCache());
  if (kgHasPixelShaders()) {
    pass->SetDefaultTexCoordIndices();
  } else {
    // The fixed-function form of the pixel program: the colour is the texture factor alone, the
    // alpha is the texture's times the factor's.
    pass->SetColorOp(0, D3DTA_TFACTOR, D3DTOP_SELECTARG1, D3DTA_CURRENT, 0);
    pass->SetAlphaOp(0, D3DTA_TEXTURE, D3DTOP_MODULATE, D3DTA_TFACTOR, 0);
    pass->SetTextureStageState(0, D3DTSS_TEXTURETRANSFORMFLAGS, D3DTTFF_DISABLE);
    pass->SetTextureStageState(0, D3DTSS_TEXCOORDINDEX, 0);
    // A disabled colour operation ends the stage cascade, so only stage 0 contributes.
    pass->SetTextureStageState(1, D3DTSS_COLOROP, D3DTOP_DISABLE);
  }
  AddPass(pass);
  return loaded;
}

void shdFXPosing::SetTextureSize(u32 width, u32 height) {
  m_repeatWidth = width;
  m_repeatHeight = height;
}

void shdFXPosing::SetTextures(const std::shared_ptr<kgTextureDx>& first, const std::shared_ptr<kgTextureDx>& second) {
  if (kgHasPixelShaders()) {
    SetSharedTextureByName("Tex0", first);
    SetSharedTextureByName("Tex1", second);
  }
  // The single stage of the fixed-function path shows the first texture
  // (the one whose alpha shapes the decal); both programs read it there.
  if (IDirect3DDevice9* device = kgEngineDevice()) device->SetTexture(0, first ? first->GetTexture() : nullptr);
}

// The colour is worked out anew at each call from the current posing's validity, worker state,
// type and phase; with no posing it is that of an invalid placement of no type. The pass index is
// not used.
void shdFXPosing::SetStandardParameters(u32) {
  const entPosing* posing = entPosing::GetInstance();
  const bool fixed = !kgHasPixelShaders();
  const entPosingColour colour = posing
                                     ? entPosingRender::Colour(posing->IsValid(), posing->IsWorkerCountBad(),
                                                               posing->GetType(), posing->GetRender().GetPhase(), fixed)
                                     : entPosingRender::Colour(false, false, entPOSE_NONE, 0.f, fixed);
  // No vertex program runs on this route, so the world matrix carries the lift and the first pass
  // carries the colour as its texture factor. The constants below are not needed.
  if (fixed) {
    kgLiftWorld(kDecalZ);
    if (GetPassCount() > 0) GetPass(0)->SetRenderState(D3DRS_TEXTUREFACTOR, entPosingRender::TextureFactor(colour));
    return;
  }
  SetMatrices(*this);
  SetVector(*this, "DecalZ", kRegDecalZ, kDecalZ, 0.f, 0.f, 0.f);
  // A repeat of 4 gives 0.00125 / 4 = 0.0003125, so the second texture spans 3200 units. A repeat
  // of 0 counts as 1, which avoids a division by zero.
  const f32 w = m_repeatWidth ? kUVPerUnit / static_cast<f32>(m_repeatWidth) : kUVPerUnit;
  const f32 h = m_repeatHeight ? kUVPerUnit / static_cast<f32>(m_repeatHeight) : kUVPerUnit;
  SetVector(*this, "UVScale", kRegUVScale, w, h, 1.f, 1.f);
  SetVector(*this, "Wave", kRegWave, colour.wave, colour.wave, colour.wave, 1.f);
  SetVector(*this, "PosingColor", kRegColour, colour.r, colour.g, colour.b, colour.a);
}

// ---------------------------------------------------------------------------
// The influence ribbons.

shdFXPosingInfluence::~shdFXPosingInfluence() = default;

std::shared_ptr<shdShader> shdFXPosingInfluence::Create() const {
  return std::make_shared<shdFXPosingInfluence>(GetStateCache());
}

// The copy shares the texture with its source. A source of another shader type hands over only the
// base part.
void shdFXPosingInfluence::CopyFrom(const shdShader& other) {
  shdFXShader::CopyFrom(other);
  if (const auto* influence = dynamic_cast<const shdFXPosingInfluence*>(&other)) m_texture = influence->m_texture;
}

void shdFXPosingInfluence::SelectTechnique() {
  if (ID3DXEffect* fx = GetEffect()) SetTechniqueHandle(fx->GetTechniqueByName(kgHasPixelShaders() ? "t0" : "t1"));
}

bool shdFXPosingInfluence::Init(const char* effectPath, const char* textureName) {
  shdFXPosing::RegisterPrograms();
  // The result tells only whether the effect loaded; a texture that is not found does not make it
  // false.
  const bool loaded = effectPath && LoadEffect(effectPath, nullptr);
  std::shared_ptr<shdPass> pass = SharedPass(GetStateCache());
  pass->SetDefaultTexCoordIndices();
  kgTextureCtrl* textures = g_pEngine ? g_pEngine->GetTextureCtrl() : nullptr;
  const krString* path = g_pVirtualTable && textureName ? g_pVirtualTable->Lookup(textureName) : nullptr;
  // A missing texture leaves the ribbons in their colours alone.
  if (textures && path) m_texture = textures->Load(*path, 0, false);
  if (!kgHasPixelShaders()) {
    // The texture is multiplied by the vertex colour, but the alpha here is the texture's alone.
    pass->SetColorOp(0, D3DTA_TEXTURE, D3DTOP_MODULATE, D3DTA_DIFFUSE, 0);
    pass->SetAlphaOp(0, D3DTA_TEXTURE, D3DTOP_SELECTARG1, D3DTA_CURRENT, 0);
    pass->SetRenderState(D3DRS_COLORVERTEX, 1);
    pass->SetRenderState(D3DRS_DIFFUSEMATERIALSOURCE, D3DMCS_COLOR1);
    // With lighting off, the vertex colour reaches the stage as the diffuse colour without lights.
    pass->SetRenderState(D3DRS_LIGHTING, 0);
  }
  AddPass(pass);
  return loaded;
}

void shdFXPosingInfluence::SetStandardParameters(u32) {
  IDirect3DDevice9* device = kgEngineDevice();
  if (!kgHasPixelShaders()) {
    kgLiftWorld(kDecalZ);
    // Null is bound as well, so a texture left on the stage by an earlier draw is not used.
    if (device) device->SetTexture(0, m_texture ? m_texture->GetTexture() : nullptr);
    return;
  }
  SetMatrices(*this);
  SetVector(*this, "DecalZ", kRegDecalZ, kDecalZ, 0.f, 0.f, 0.f);
  SetSharedTextureByName("Tex", m_texture);
  // The effect takes the texture by name; the native program samples it from stage 0.
  if (device) device->SetTexture(0, m_texture ? m_texture->GetTexture() : nullptr);
}
