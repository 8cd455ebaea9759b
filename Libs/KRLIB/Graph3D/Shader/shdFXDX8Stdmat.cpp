/*
 * Draws a standard material through a D3DX effect with a single pass. Build turns the material
 * into textures, colours, flags and render states and loads the effect, while
 * FindStandardParameters fills the handles that the uploads index by Param. For each draw, Begin
 * records from the context which phase is running and whether a shadow is cast or received.
 * SetStandardParameters then reads those flags to upload the constants and to ask the loader for
 * the two program indexes. SetShaderEffect changes pass 0 and the phase mask, and m_translucency
 * carries its value into the next upload.
 */
#include "Graph3D/Shader/shdFXDX8Stdmat.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "Core/krLogChannelManager.h"
#include "Graph3D/Disp/dispDev.h"
#include "Graph3D/LowLevel/kgBankResources.h"
#include "Graph3D/LowLevel/kgEngineDx.h"
#include "Graph3D/LowLevel/kgTextureCtrl.h"
#include "Graph3D/LowLevel/kgUtils.h"
#include "Graph3D/Shader/shdDrawContextView.h"
#include "Graph3D/Shader/shdFXDX8StdmatLoader.h"
#include "Graph3D/Shader/shdLoader.h"
#include "Graph3D/Shader/shdPass.h"
#include "Graph3D/Shader/shdShaderEffect.h"
#include "Graph3D/Shader/shdStage.h"
#include "Graph3D/Shader/shdStdmat.h"
#include "Graph3D/Shadow/kgShadowMapCtrl.h"

// The order must match the Param enum: FindStandardParameters stores the handle of name k in
// m_handles[k], and the uploads read it by enum value. "MaterialPower" is entry 3, for example,
// and kMaterialPower is 3.
const char* const shdFXDX8Stdmat::kParamNames[kParamCount] = {"WorldViewProj",
                                                              "World",
                                                              "View",
                                                              "MaterialPower",
                                                              "MaterialSpecColor",
                                                              "DiffTex",
                                                              "SelfTex",
                                                              "ReflectionTex",
                                                              "ShadowMaskTex",
                                                              "EyePos",
                                                              "EyePosObjSpace",
                                                              "AmbientLight",
                                                              "HeatTex",
                                                              "GlowTex",
                                                              "DiffUVXForm",
                                                              "CurrentVertexShader",
                                                              "TranslucyCoeff",
                                                              "CurrentPixelShader",
                                                              "ShadowTex",
                                                              "ShadowDensity",
                                                              "LightPos",
                                                              "LightPosObjSpace",
                                                              "UVWorldViewProj",
                                                              "R9700ShadowMapBias"};

namespace {

// Each phase is a single bit, so a shader's mask can name several: an opaque material that is also
// drawn into shadow maps has 1 | 8 = 9. Begin compares the context's phase with one whole value,
// not with a mask.
constexpr u32 kPhaseOpaque = 1;
constexpr u32 kPhaseAlpha = 2;
constexpr u32 kPhaseAdditive = 4;
constexpr u32 kPhaseShadowMap = 8;
constexpr u32 kPhaseGlow = 64;
constexpr u32 kPhaseHeat = 128;

// Multiplies the point as a row vector with w = 1, so elements 12 to 14 add the translation. The
// resulting w is neither computed nor divided by, so this suits affine matrices such as the world
// inverse, not projections.
kmPnt3<float> TransformPoint(const kmPnt3<float>& p, const kmMatrix4& m) {
  const f32* w = m.m;
  return {p.x * w[0] + p.y * w[4] + p.z * w[8] + w[12], p.x * w[1] + p.y * w[5] + p.z * w[9] + w[13],
          p.x * w[2] + p.y * w[6] + p.z * w[10] + w[14]};
}

// "@ r g b a" of a colour, each component min(c, 1) x 255, truncated (and
// never below 0).
krString ConstantColorName(const D3DCOLORVALUE& c) {
  auto byte = [](f32 v) {
    const f32 scaled = std::min(v, 1.f) * 255.f;
    return scaled > 0.f ? static_cast<i32>(scaled) : 0;
  };
  // An orange of (1, 0.5, 0, 1) becomes "@ 255 127 0 255", as 127.5 is truncated.
  krString name;
  name.Sprintf("@ %d %d %d %d", byte(c.r), byte(c.g), byte(c.b), byte(c.a));
  return name;
}

// No separator is put between the two, so the folder must already end in one.
krString InFolder(const krString& folder, const krString& file) {
  krString path(folder);
  path.Append(file);
  return path;
}

// Null when there is no engine; Build then skips its texture loads and leaves those pointers
// empty.
kgTextureCtrl* Textures() { return g_pEngine ? g_pEngine->GetTextureCtrl() : nullptr; }

}  // namespace

shdFXDX8Stdmat::shdFXDX8Stdmat(dispDev* stateCache) : shdFXShader(stateCache) {}

shdFXDX8Stdmat::~shdFXDX8Stdmat() = default;

// The new shader shares only the state cache; it has no pass, textures or effect until Build is
// called on it.
std::shared_ptr<shdShader> shdFXDX8Stdmat::Create() const { return std::make_shared<shdFXDX8Stdmat>(GetStateCache()); }

// The pass, textures and flags are filled before the effect is loaded, so a false return leaves a
// half-filled object that the caller has to drop. Build is meant for a fresh shader: it adds a
// pass and sets flags without clearing earlier ones.
bool shdFXDX8Stdmat::Build(const shdStdmat& material, const shdLoadContext* context, const char* effectPath,
                           const krString& folder) {
  auto pass = std::make_shared<shdPass>(GetStateCache());
  pass->SetDefaultTexCoordIndices();
  AddPass(pass);

  // Transparency mode 1 wins over an opacity map, so a material with both is drawn in the additive
  // phase. With an opacity map alone the mask becomes 2 | 8 = 10.
  u32 mask = material.m_transparency == 1       ? kPhaseAdditive
             : material.HasMap(shdSLOT_OPACITY) ? kPhaseAlpha
                                                : kPhaseOpaque;
  SetPhaseMask(mask | kPhaseShadowMap);
  material.ApplyToPass(*pass);

  // Glossiness 0 to 1 maps exponentially to a specular power: 0 gives 4, 0.5 gives 4 x 2^5 = 128
  // and 1 gives 4 x 2^10 = 4096.
  m_materialPower = 4.f * std::pow(2.f, material.m_glossiness * 10.f);
  const D3DCOLORVALUE& spec = material.m_specular;
  const f32 level = material.m_specularLevel;
  m_materialSpecColor[0] = level * spec.r;
  m_materialSpecColor[1] = level * spec.g;
  m_materialSpecColor[2] = level * spec.b;
  m_materialSpecColor[3] = level * spec.a;

  kgTextureCtrl* textures = Textures();
  const shdTexmapBitmap* diffuseMap = material.GetPlainMap(shdSLOT_DIFFUSE);
  const shdTexmapBitmap* opacityMap = material.GetPlainMap(shdSLOT_OPACITY);
  // A missing map is replaced by a constant-colour name, so the diffuse texture is requested
  // either way. This matters because the pixel key has no byte for "no diffuse map".
  const krString diffuseName =
      diffuseMap ? InFolder(folder, diffuseMap->m_fileName) : ConstantColorName(material.m_diffuse);
  const krString opacityName = opacityMap ? InFolder(folder, opacityMap->m_fileName) : krString("@ 255 255 255 255");
  if (textures) m_diffuseTexture = textures->LoadRgbAlphaMixed(diffuseName, opacityName, 0, false);

  // A self-illumination map rules out the colour: if the slot is filled but holds no plain map,
  // neither is set. The colour needs its own flag because black is a valid value, whereas the
  // texture is detected by its pointer.
  if (material.HasMap(shdSLOT_SELF_ILLUM)) {
    if (const shdTexmapBitmap* self = material.GetPlainMap(shdSLOT_SELF_ILLUM))
      if (textures) m_selfIllumTexture = textures->Load(InFolder(folder, self->m_fileName), 0, false);
  } else if (material.HasSelfIllumAmount() || material.IsSelfIllumColor()) {
    const D3DCOLORVALUE c = material.GetSelfIllumColor();
    m_selfIllumColor[0] = c.r;
    m_selfIllumColor[1] = c.g;
    m_selfIllumColor[2] = c.b;
    m_selfIllumColor[3] = c.a;
    m_hasSelfIllumColor = true;
  }

  // The stage exists only with a real diffuse map. It is kept in a member as well as in the pass
  // because SetStandardParameters reads its UV transform at each upload.
  if (diffuseMap) {
    m_diffuseStage = std::make_shared<shdStage>();
    m_diffuseStage->SetName(diffuseMap->GetName().GetText());
    m_diffuseStage->m_texture = m_diffuseTexture;
    pass->GetStages().push_back(m_diffuseStage);
  }
  if (const shdTexmapBitmap* specular = material.GetPlainMap(shdSLOT_SPECULAR)) {
    if (textures) m_specularTexture = textures->Load(InFolder(folder, specular->m_fileName), 0, false);
    // The flag follows the material, not the result of the load, and it is what goes into the
    // pixel key. The same holds for the reflection flag below, which goes into both keys.
    m_hasSpecularTexture = true;
  }
  if (const shdTexmapBitmap* reflection = material.GetPlainMap(shdSLOT_REFLECTION)) {
    if (textures) m_reflectionTexture = textures->Load(InFolder(folder, reflection->m_fileName), 0, false);
    m_hasReflection = true;
  }
  m_shadowMaskTexture = kgUtils::GetShadowMapBorderMask(64, 0, 0xFFFFFFFF);
  // The search is case-sensitive and matches anywhere in the user text, so "PreHeater" counts and
  // "heat" does not. A plain opacity map is needed too, as the heat texture is loaded from its
  // file.
  if (std::strstr(material.m_userText.GetText(), "Heat") && opacityMap) {
    if (textures) m_heatTexture = textures->LoadLuminanceAlpha(InFolder(folder, opacityMap->m_fileName), 0, false);
    // Passes the heat bit alone, without the shadow-map bit or the blend phase chosen above.
    SetPhaseMask(kPhaseHeat);
  }

  if (!LoadEffect(effectPath, nullptr)) return false;
  int version = 0;
  // The effect's own "Version" integer must equal kEffectVersion. An effect without that parameter
  // fails GetInt and is rejected by the same test, so a file whose program arrays follow another
  // order can be told apart by its number.
  if (FAILED(GetEffect()->GetInt("Version", &version)) || version != kEffectVersion) {
    krLogReport(krLOG_FILE, "Libs\\KRLIB\\Graph3D\\Shader\\shdFXDX8Stdmat", __LINE__,
                "Failed to load .fx file <%s> : wrong version", effectPath);
    return false;
  }

  // The layout has to agree with the inputs the loader registers for "StdMatVS": position, normal
  // and one texture coordinate, which is 12 + 12 + 8 = 32 bytes per vertex.
  kgVBDeclaration& declaration = GetDeclaration();
  declaration.Clear();
  declaration.Add(D3DDECLTYPE_FLOAT3, D3DDECLUSAGE_POSITION);
  declaration.Add(D3DDECLTYPE_FLOAT3, D3DDECLUSAGE_NORMAL);
  declaration.Add(D3DDECLTYPE_FLOAT2, D3DDECLUSAGE_TEXCOORD);

  if (context) {
    if (context->modifiers && !context->modifiers->empty()) SetDynamic(true);
    CreateBuffers(context->batch);
  }
  return true;
}

void shdFXDX8Stdmat::SelectTechnique() {
  if (ID3DXEffect* fx = GetEffect()) SetTechniqueHandle(fx->GetTechniqueByName("t0"));
}

// Handles are cleared first, so a parameter the effect does not declare keeps a null handle rather
// than one from an earlier effect. The names are compared exactly, including case.
void shdFXDX8Stdmat::FindStandardParameters() {
  m_handles.fill(nullptr);
  ID3DXEffect* fx = GetEffect();
  if (!fx) return;
  ForEachParameter([this](const char* name, D3DXHANDLE handle) {
    for (u32 k = 0; k < kParamCount; ++k)
      if (std::strcmp(name, kParamNames[k]) == 0) m_handles[k] = handle;
  });
  m_hSelfColor = fx->GetParameterByName(nullptr, "SelfColor");
  m_hSpecTex = fx->GetParameterByName(nullptr, "SpecTex");
  // Members of an array element are looked up by their full path, such as
  // "LightArray[2].PosObjSpace" for the third light.
  for (u32 i = 0; i < kMaxLights; ++i) {
    krString name;
    name.Sprintf("LightArray[%u].Color", i);
    m_hLightColor[i] = fx->GetParameterByName(nullptr, name.GetText());
    name.Sprintf("LightArray[%u].PosWorldSpace", i);
    m_hLightPosWorld[i] = fx->GetParameterByName(nullptr, name.GetText());
    name.Sprintf("LightArray[%u].PosObjSpace", i);
    m_hLightPosObject[i] = fx->GetParameterByName(nullptr, name.GetText());
  }
}

// Runs before SetStandardParameters, which relies on the flags set here. They are reset on each
// call because one shader object can serve several phases and objects in turn.
u32 shdFXDX8Stdmat::Begin(const sgDrawContext* context) {
  const shdDrawContextView view = shdReadDrawContext(context);
  m_shadowMapPass = false;
  m_receivesShadow = false;
  m_heatPhase = view.phase == kPhaseHeat;
  m_glowPhase = view.phase == kPhaseGlow;
  if (view.hasShadowSource) {
    if (view.phase == kPhaseShadowMap) {
      if (!view.castShadow) return 0;
      m_shadowMapPass = true;
    }
    // An object being drawn into the shadow map does not also receive a shadow, so m_shadowMapPass
    // and m_receivesShadow are never both true after this.
    if (view.receiveShadow && !m_shadowMapPass) {
      if (view.valid) {
        m_receivesShadow = true;
        // Only the address of the texture pointer is kept, not a share in the texture, so what it
        // points to must live until SetStandardParameters has read it. The light's position and
        // matrices are copied.
        m_receivingShadowTexture = view.shadowTexture;
        m_receivingLightPosition = view.lightPosition;
        m_receivingLightView = view.lightView;
        m_receivingLightProjection = view.lightProjection;
      } else if (GetStateCache() && GetStateCache()->GetShadowLightCount() > 0) {
        m_receivesShadow = true;
      }
    }
    if (view.shadowTexture && *view.shadowTexture) m_receivingShadowTexture = view.shadowTexture;
  }
  return shdFXShader::Begin(context);
}

// Works on pass 0 whatever index is given. Both inverses are computed up front: the view's gives
// the eye position, the world's takes the eye and the lights into object space.
void shdFXDX8Stdmat::SetStandardParameters(u32) {
  ID3DXEffect* fx = GetEffect();
  if (!fx || !g_pEngine) return;
  const std::shared_ptr<shdPass>& pass = GetPassCount() ? GetPass(0) : nullptr;
  dispDev* display = GetStateCache();
  const kmMatrix4& world = g_pEngine->GetWorldMatrix();
  const kmMatrix4& view = g_pEngine->GetViewMatrix();
  kmMatrix4 worldInverse, viewInverse;
  worldInverse.SetInverse(world);
  viewInverse.SetInverse(view);

  SetMatrixUntransposedByName(m_handles[kWorldViewProj], g_pEngine->GetWorldViewProjMatrix());
  SetMatrixUntransposedByName(m_handles[kWorld], world);
  SetMatrixUntransposedByName(m_handles[kView], view);

  SetFloatByName(m_handles[kMaterialPower], m_materialPower);
  SetVectorByName(m_handles[kMaterialSpecColor], m_materialSpecColor);
  SetSharedTextureByName(m_handles[kDiffTex], m_diffuseTexture);
  SetSharedTextureByName(m_handles[kSelfTex], m_selfIllumTexture);
  if (m_hasSelfIllumColor) SetVectorByName(m_hSelfColor, m_selfIllumColor);
  SetSharedTextureByName(m_hSpecTex, m_specularTexture);
  SetSharedTextureByName(m_handles[kReflectionTex], m_reflectionTexture);
  if (m_receivesShadow) SetSharedTextureByName(m_handles[kShadowMaskTex], m_shadowMaskTexture);

  // The translation row of the inverse view matrix is the camera's position in world space.
  const kmPnt3<float> eye(viewInverse.m[12], viewInverse.m[13], viewInverse.m[14]);
  SetVector3ByName(m_handles[kEyePos], eye.x, eye.y, eye.z);
  const kmPnt3<float> eyeObject = TransformPoint(eye, worldInverse);
  SetVector3ByName(m_handles[kEyePosObjSpace], eyeObject.x, eyeObject.y, eyeObject.z);

  f32 ambient[4] = {0.f, 0.f, 0.f, 0.f};
  if (display) display->GetAmbient(ambient);
  // The lights' colours below are scaled by the same 0.25, so a change to one factor alone would
  // shift the balance of ambient against direct light.
  for (f32& a : ambient) a *= 0.25f;
  SetVectorByName(m_handles[kAmbientLight], ambient);

  // The phases share one pass, so the write mask is set on each upload: alpha alone for heat,
  // colour alone for glow. Without the last branch, a mask left by either would carry over into
  // ordinary drawing.
  if (m_heatPhase) {
    SetSharedTextureByName(m_handles[kHeatTex], m_heatTexture);
    if (pass) pass->SetColorWriteMask("a");
  } else if (m_glowPhase) {
    if (pass) pass->SetColorWriteMask("rgb");
  } else if (pass) {
    pass->SetColorWriteMask("rgba");
  }

  // Byte 8 of the vertex key. The matrix is uploaded only when it is not the identity, as
  // otherwise the key asks for a program without the transform.
  u8 diffuseTransform = 0;
  if (m_diffuseStage && !m_diffuseStage->m_uvXForm.IsIdentity()) {
    kmMatrix4 transform;
    m_diffuseStage->m_uvXForm.BuildMatrix(&transform);
    SetMatrixUntransposedByName(m_handles[kDiffUVXForm], transform);
    diffuseTransform = 1;
  }

  const shdFXDX8StdmatLoader* loader = shdFXDX8StdmatLoader::GetInstance();
  const u32 hardwareLights = display ? std::min(display->GetHardwareLightCount(), kMaxLights) : 0;
  const bool shadowed = m_shadowMapPass || m_receivesShadow;
  // 1 selects float depth and 2 hardware shadows; 0 means that no shadow is involved or that the
  // loader offers neither way. Normalising a key with path 0 drops both shadow flags.
  const u8 shadowPath = !shadowed || !loader             ? 0
                        : loader->HasFloatDepthShadows() ? 1
                        : loader->HasHardwareShadows()   ? 2
                                                         : 0;
  // Bytes 1, 2 and 4 stay 0 here: no second light count and no skinning. The lookup normalises the
  // key in place; with 3 lights in a shadow-map pass on path 1, the lights, reflection and
  // transform are cleared and only the pass flag and the path remain.
  shdFXDX8StdmatLoader::VertexKey vertexKey = {static_cast<u8>(hardwareLights),
                                               0,
                                               0,
                                               m_hasReflection,
                                               0,
                                               m_shadowMapPass,
                                               m_receivesShadow,
                                               shadowPath,
                                               diffuseTransform};
  m_currentVertexShader = loader ? loader->GetVertexShaderIndex(vertexKey) : 0;
  SetIntByName(m_handles[kCurrentVertexShader], static_cast<i32>(m_currentVertexShader));

  const bool translucent = m_translucency < 1.f;
  shdFXDX8StdmatLoader::PixelKey pixelKey = {m_selfIllumTexture != nullptr,
                                             m_hasSelfIllumColor,
                                             m_hasSpecularTexture,
                                             m_hasReflection,
                                             m_shadowMapPass,
                                             m_receivesShadow,
                                             shadowPath,
                                             m_heatPhase,
                                             m_glowPhase,
                                             translucent};
  if (translucent) {
    const f32 coefficient[4] = {1.f, 1.f, 1.f, m_translucency};
    SetVectorByName(m_handles[kTranslucyCoeff], coefficient);
  }
  m_currentPixelShader = loader ? loader->GetPixelShaderIndex(pixelKey) : 0;
  SetIntByName(m_handles[kCurrentPixelShader], static_cast<i32>(m_currentPixelShader));

  bool shadowSet = false;
  // With no display the light count is 0, so the loop body never dereferences a null display.
  for (u32 i = 0; i < hardwareLights; ++i) {
    const lgtLight* light = display->GetHardwareLight(i);
    if (!light) continue;
    const lgtColour& diffuse = light->GetDiffuse();
    // With intensity 2 the factor is 0.5, so a diffuse red of 0.8 is uploaded as 0.4. Alpha is
    // scaled as well.
    const f32 scale = 0.25f * light->GetIntensity();
    const f32 color[4] = {diffuse.r * scale, diffuse.g * scale, diffuse.b * scale, diffuse.a * scale};
    SetVectorByName(m_hLightColor[i], color);
    const kmPnt3<float> position = light->GetPosition();
    SetVector3ByName(m_hLightPosWorld[i], position.x, position.y, position.z);
    const kmPnt3<float> positionObject = TransformPoint(position, worldInverse);
    SetVector3ByName(m_hLightPosObject[i], positionObject.x, positionObject.y, positionObject.z);

    // There is one set of shadow parameters, so it is uploaded once, at the first light found, and
    // not again for the others.
    if (!shadowSet && m_receivesShadow && m_receivingShadowTexture && *m_receivingShadowTexture) {
      shadowSet = true;
      SetSharedTextureByName(m_handles[kShadowTex], *m_receivingShadowTexture);
      const f32 density[4] = {1.f, 1.f, 1.f, 1.f};
      SetVectorByName(m_handles[kShadowDensity], density);
      const kmPnt3<float>& lp = m_receivingLightPosition;
      SetVector3ByName(m_handles[kLightPos], lp.x, lp.y, lp.z);
      const kmPnt3<float> lpObject = TransformPoint(lp, worldInverse);
      SetVector3ByName(m_handles[kLightPosObjSpace], lpObject.x, lpObject.y, lpObject.z);
      // Maps clip space to texture space: after the divide by w, u = 0.5x + 0.5 and v = -0.5y +
      // 0.5, so x = -1 gives u = 0 and y = 1 gives v = 0. V is flipped because texture rows run
      // downwards. Element 14 shifts the compared depth by the shadow bias.
      kmMatrix4 texture;
      texture.m[0] = 0.5f;
      texture.m[5] = -0.5f;
      texture.m[12] = 0.5f;
      texture.m[13] = 0.5f;
      const std::shared_ptr<kgShadowMapCtrl>& shadows = g_pEngine->GetShadowMapCtrl();
      texture.m[14] = shadows ? shadows->GetShadowBias() : 0.f;
      // Built up from object space: world, then the light's view, then its projection, then the
      // texture mapping. Swapping the arguments of a product would reverse that order.
      kmMatrix4 worldLight, worldLightProj, uv;
      worldLight.SetProduct(m_receivingLightView, world);
      worldLightProj.SetProduct(m_receivingLightProjection, worldLight);
      uv.SetProduct(texture, worldLightProj);
      SetMatrixUntransposedByName(m_handles[kUVWorldViewProj], uv);
    }
  }

  if (m_shadowMapPass) {
    const std::shared_ptr<kgShadowMapCtrl>& shadows = g_pEngine->GetShadowMapCtrl();
    SetFloatByName(m_handles[kR9700ShadowMapBias], shadows ? shadows->GetShadowFactor() : 0.f);
  }

  // Stages 2 and 3 divide their coordinates by the last component only when a hardware shadow is
  // received. In other cases 0 is written, so that a projected setting from an earlier draw does
  // not remain.
  if (pass) {
    const u32 flags = m_receivesShadow && shadowPath == 2 ? static_cast<u32>(D3DTTFF_PROJECTED) : 0u;
    pass->SetTextureStageState(2, D3DTSS_TEXTURETRANSFORMFLAGS, flags);
    pass->SetTextureStageState(3, D3DTSS_TEXTURETRANSFORMFLAGS, flags);
  }
}

// The kind is tested before the cast, since the cast itself checks nothing. Other kinds of effect,
// and a shader without a pass, leave everything unchanged.
void shdFXDX8Stdmat::SetShaderEffect(const shdShaderEffect* effect) {
  if (!effect || effect->m_kind != shdEFFECT_TRANSLUCENCY || !GetPassCount() || !GetPass(0)) return;
  const auto& translucency = static_cast<const shdTranslucencyEffect&>(*effect);
  shdPass& pass = *GetPass(0);
  m_translucency = translucency.m_translucency;
  if (m_translucency < 1.f) {
    // Saved only on the first step below 1. Going from 0.5 to 0.3 must not save again, or the
    // already blended values would overwrite the originals that a later 1.0 has to restore.
    if (!m_backup) {
      m_backup = std::make_unique<shdPassStateBackup>();
      const shdStateSet& states = pass.GetStateSet();
      m_backup->phaseMask = GetPhaseMask();
      m_backup->alphaBlendEnable = states.GetRenderState(D3DRS_ALPHABLENDENABLE);
      m_backup->srcBlend = states.GetRenderState(D3DRS_SRCBLEND);
      m_backup->destBlend = states.GetRenderState(D3DRS_DESTBLEND);
      m_backup->zWriteEnable = states.GetRenderState(D3DRS_ZWRITEENABLE);
      m_backup->cullMode = states.GetRenderState(D3DRS_CULLMODE);
    }
    // An opaque mask of 9 becomes (9 & ~5) | 2 = 10: the shader moves to the alpha phase and its
    // shadow-map bit is kept.
    SetPhaseMask((GetPhaseMask() & ~(kPhaseAdditive | kPhaseOpaque)) | kPhaseAlpha);
    pass.SetRenderState(D3DRS_ALPHABLENDENABLE, 1);
    pass.SetBlend(D3DBLEND_SRCALPHA, D3DBLEND_INVSRCALPHA);
    if (translucency.m_twoSided) pass.SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
    pass.SetRenderState(D3DRS_ZWRITEENABLE, translucency.m_depthWrite ? 1 : 0);
  } else if (m_backup) {
    SetPhaseMask(m_backup->phaseMask);
    pass.SetRenderState(D3DRS_ALPHABLENDENABLE, m_backup->alphaBlendEnable);
    pass.SetRenderState(D3DRS_SRCBLEND, m_backup->srcBlend);
    pass.SetRenderState(D3DRS_DESTBLEND, m_backup->destBlend);
    pass.SetRenderState(D3DRS_ZWRITEENABLE, m_backup->zWriteEnable);
    pass.SetRenderState(D3DRS_CULLMODE, m_backup->cullMode);
    // Dropping the backup lets the next translucency save the pass's values afresh.
    m_backup.reset();
  }
}

void shdFXDX8Stdmat::Dump(krString& out) const {
  out.Append(GetName());
  out.AppendText("\nshdFXDX8StdMat\n");
}
