/*
 * Draws a material as a cross-fade between two neighbouring textures of a list. The loader takes
 * the material the bank publishes during a load, and Build turns it into a pass, a texture list
 * and an effect. At draw time Begin stores the blend position and picks the technique, then
 * SetStandardParameters turns the position into a texture pair and weight and sends them with the
 * matrices and lighting. The shadow-map controller's current path decides which shadow technique
 * and extra parameters apply.
 */
#include "Graph3D/Shader/shdFXComposite.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "Core/krLogChannelManager.h"
#include "Core/krMem.h"
#include "Graph3D/Disp/dispDev.h"
#include "Graph3D/Light/lgtLight.h"
#include "Graph3D/LowLevel/kgEngineDx.h"
#include "Graph3D/LowLevel/kgTextureCtrl.h"
#include "Graph3D/Shader/shdBank.h"
#include "Graph3D/Shader/shdDrawContextView.h"
#include "Graph3D/Shader/shdPass.h"
#include "Graph3D/Shader/shdStdmat.h"
#include "Graph3D/Shadow/kgShadowMapCtrl.h"

namespace {

// Phases are bits: Build combines them into the shader's mask and Begin tests the drawn phase
// against them.
constexpr u32 kCompositePhaseOpaque = 1;
constexpr u32 kCompositePhaseShadowMap = 8;
// The order must match the Handle enum, because FindStandardParameters stores the handle of name i
// in slot i.
constexpr const char* kCompositeHandleNames[] = {"WorldViewProj", "DiffTex0",  "DiffTex1",         "Coeff",
                                                 "Ambient",       "SelfIllum", "LightPosObjSpace", "LightColor"};

// Answers -1 when there is no engine or no shadow-map controller.
i32 CompositeShadowPath() {
  const std::shared_ptr<kgShadowMapCtrl>* shadows = g_pEngine ? &g_pEngine->GetShadowMapCtrl() : nullptr;
  return shadows && *shadows ? (*shadows)->GetPath() : -1;
}

// Joins without adding a separator, so the folder has to end in one, as the bank's texture folder
// does.
krString CompositeInFolder(const krString& folder, const krString& file) {
  krString path(folder);
  path.Append(file);
  return path;
}

}  // namespace

shdFXComposite::shdFXComposite(dispDev* stateCache) : shdFXShader(stateCache) {}

shdFXComposite::~shdFXComposite() { ClearTextures(); }

std::shared_ptr<shdShader> shdFXComposite::Create() const {
  shdFXComposite* shader = KR_NEW(krMEMCAT_GRAPH, shdFXComposite, GetStateCache());
  if (!shader) return {};
  // Memory from KR_NEW has to go back through KR_DELETE, so the shared pointer carries that
  // deleter in place of a plain delete.
  return std::shared_ptr<shdShader>(shader, [](shdShader* p) { KR_DELETE(p); });
}

shdFXComposite::Blend shdFXComposite::ComputeBlend(u32 count, f32 position) {
  Blend blend;
  if (count == 0) {
    // SetStandardParameters tests for this negative index and then binds no texture.
    blend.first = blend.second = -1;
    return blend;
  }
  // NaN and values outside 0..1 would pick textures past the list.
  const f32 p = std::isnan(position) ? 0.f : std::clamp(position, 0.f, 1.f);
  // Spreads the position over the count - 1 gaps between textures. With 5 textures and position
  // 0.3, t is 1.2, so textures 1 and 2 are shown and the second weighs 1 - (2 - 1.2) = 0.2.
  const f32 t = static_cast<f32>(count - 1) * p;
  blend.first = std::min(static_cast<i32>(std::floor(t)), static_cast<i32>(count) - 1);
  blend.second = std::min(blend.first + 1, static_cast<i32>(count) - 1);
  // At the end of the list both indices are the last texture and the weight is 1: with 5 textures
  // and position 1, t is 4 and the pair is 4 and 4. A single texture gives 0 and 0 in the same
  // way.
  blend.coeff = 1.f - (static_cast<f32>(blend.second) - t);
  return blend;
}

void shdFXComposite::ClearTextures() {
  for (kgTexturePtr& texture : m_textures) texture.reset();
  m_textureCount = 0;
}

bool shdFXComposite::AddTexture(const kgTexturePtr& texture) {
  if (m_textureCount >= kMaxTextures) {
    KR_LOG(krLOG_WARNING, "shdFXComposite <%s> : more than %u textures, the extra one is ignored", GetName().GetText(),
           kMaxTextures);
    return false;
  }
  m_textures[m_textureCount++] = texture;
  return true;
}

// The position and technique are settled before the base Begin runs. Without a value plug-in the
// last position stays in force, so one given through SetBlendPosition survives.
u32 shdFXComposite::Begin(const sgDrawContext* context) {
  const shdDrawContextView view = shdReadDrawContext(context);
  if (view.hasValue) {
    f32 position;
    // The plug-in's 32 bits are the float's own bit pattern, so they are copied rather than
    // converted.
    std::memcpy(&position, &view.value, sizeof(position));
    // Written as a negated range test so that NaN, which fails both comparisons, is caught too.
    // The flag limits the warning to one per shader object.
    if (!(position >= 0.f && position <= 1.f) && !m_bOutOfRangeReported) {
      m_bOutOfRangeReported = true;
      KR_LOG(krLOG_WARNING, "shdFXComposite <%s> : blend position %g outside 0..1, held to the range",
             GetName().GetText(), static_cast<f64>(position));
    }
    // Stored as received; ComputeBlend does the clamping when the position is used.
    m_blendPosition = position;
  }
  if (ID3DXEffect* fx = GetEffect()) {
    D3DXHANDLE technique = GetTechnique();
    // In the shadow phase a path that matches neither case leaves the current technique in place.
    if (view.phase & kCompositePhaseShadowMap) {
      const i32 path = CompositeShadowPath();
      if (path == kgShadowMapCtrl::kHardwarePath) technique = fx->GetTechniqueByName("tGF3ShadowMap");
      if (path == kgShadowMapCtrl::kFloatDepthPath) technique = fx->GetTechniqueByName("tR9700ShadowMap");
    } else {
      technique = fx->GetTechniqueByName("t0");
    }
    // A null handle means the effect has no technique of that name, and the present choice is then
    // kept.
    if (technique && technique != GetTechnique()) {
      SetTechniqueHandle(technique);
      fx->SetTechnique(technique);
    }
  }
  return shdFXShader::Begin(context);
}

// The base part is copied whatever the other shader's type; the rest only from another composite.
// The blend position and the warning flag are not copied, so they stay this object's own.
void shdFXComposite::CopyFrom(const shdShader& other) {
  shdFXShader::CopyFrom(other);
  const shdFXComposite* composite = dynamic_cast<const shdFXComposite*>(&other);
  if (!composite) return;
  m_handles = composite->m_handles;
  m_textures = composite->m_textures;
  m_textureCount = composite->m_textureCount;
  std::memcpy(m_selfIllum, composite->m_selfIllum, sizeof(m_selfIllum));
}

void shdFXComposite::Dump(krString& out) const {
  out.Append(GetName());
  out.AppendText("\nshdFXComposite\n");
}

void shdFXComposite::SelectTechnique() {
  ID3DXEffect* fx = GetEffect();
  SetTechniqueHandle(fx ? fx->GetTechniqueByName("t0") : nullptr);
}

void shdFXComposite::FindStandardParameters() {
  shdFXShader::FindStandardParameters();
  ID3DXEffect* fx = GetEffect();
  for (u32 i = 0; i < kHandleCount; ++i)
    m_handles[i] = fx ? fx->GetParameterByName(nullptr, kCompositeHandleNames[i]) : nullptr;
}

void shdFXComposite::SetStandardParameters(u32 passIndex) {
  // Parameters are set with the first pass only; effect parameters keep their values, so later
  // passes see the same ones.
  if (passIndex != 0 || !GetEffect() || !g_pEngine) return;
  const kmMatrix4& world = g_pEngine->GetWorldMatrix();
  const kmMatrix4& view = g_pEngine->GetViewMatrix();
  if (m_handles[kWorldViewProj]) SetMatrixByName(m_handles[kWorldViewProj], g_pEngine->GetWorldViewProjMatrix());

  const Blend blend = ComputeBlend(m_textureCount, m_blendPosition);
  if (blend.first >= 0) {
    SetSharedTextureByName(m_handles[kDiffTex0], m_textures[blend.first]);
    SetSharedTextureByName(m_handles[kDiffTex1], m_textures[blend.second]);
  }
  const f32 coeff[4] = {blend.coeff, blend.coeff, blend.coeff, blend.coeff};
  SetVectorByName(m_handles[kCoeff], coeff);

  dispDev* display = GetStateCache();
  f32 ambient[4] = {0.f, 0.f, 0.f, 0.f};
  if (display) display->GetAmbient(ambient);
  // Ambient, self-illumination and light colour are all scaled by the same 0.25, so changing the
  // factor in one place alone shifts the balance between them.
  for (f32& a : ambient) a *= 0.25f;
  SetVectorByName(m_handles[kAmbient], ambient);
  SetVectorByName(m_handles[kSelfIllum], m_selfIllum);

  kmMatrix4 worldInverse;
  worldInverse.SetInverse(world);
  if (display && display->GetHardwareLightCount() > 0) {
    // Without a first hardware light neither light parameter is written, and the effect keeps the
    // values it had.
    if (const lgtLight* light = display->GetHardwareLight(0)) {
      const kmPnt3<float> p = light->GetPosition();
      const f32* w = worldInverse.m;
      // Multiplies the light's position as a row vector by the inverse world matrix, with the
      // translation in elements 12 to 14, to bring it into object space.
      SetVector3ByName(m_handles[kLightPosObjSpace], p.x * w[0] + p.y * w[4] + p.z * w[8] + w[12],
                       p.x * w[1] + p.y * w[5] + p.z * w[9] + w[13], p.x * w[2] + p.y * w[6] + p.z * w[10] + w[14]);
      const lgtColour& diffuse = light->GetDiffuse();
      const f32 scale = light->GetIntensity() * 0.25f;
      const f32 colour[4] = {diffuse.r * scale, diffuse.g * scale, diffuse.b * scale, diffuse.a * scale};
      SetVectorByName(m_handles[kLightColor], colour);
    }
  }
  if (CompositeShadowPath() == kgShadowMapCtrl::kFloatDepthPath) {
    kmMatrix4 viewInverse;
    viewInverse.SetInverse(view);
    // The translation of the inverted view matrix is the camera's world position: a view that only
    // shifts the world by (0, 0, 10) gives an eye at (0, 0, -10).
    const f32 eye[4] = {viewInverse.m[12], viewInverse.m[13], viewInverse.m[14], 1.f};
    SetVectorByName("EyePos", eye);
    SetFloatByName("R9700ShadowMapBias", g_pEngine->GetShadowMapCtrl()->GetShadowFactor());
    SetMatrixByName("World", world);
  }
}

bool shdFXComposite::Build(const shdStdmat& material, const shdLoadContext* context, const char* effectPath,
                           const krString& folder, const D3DXMACRO* macros) {
  u32 phases = kCompositePhaseOpaque;
  const i32 path = CompositeShadowPath();
  // The shadow phase is added according to the path in force at build time, whereas Begin asks for
  // the path again at each draw.
  if (path == kgShadowMapCtrl::kFloatDepthPath || path == kgShadowMapCtrl::kHardwarePath)
    phases |= kCompositePhaseShadowMap;
  SetPhaseMask(phases);

  shdPass* pass = KR_NEW(krMEMCAT_GRAPH, shdPass, GetStateCache());
  if (!pass) return false;
  AddPass(std::shared_ptr<shdPass>(pass, [](shdPass* p) { KR_DELETE(p); }));
  pass->SetRenderState(D3DRS_ALPHABLENDENABLE, 0);
  pass->SetBlend(D3DBLEND_ONE, D3DBLEND_ZERO);
  pass->SetDefaultTexCoordIndices();

  const D3DCOLORVALUE self = material.GetSelfIllumColor();
  m_selfIllum[0] = self.r * 0.25f;
  m_selfIllum[1] = self.g * 0.25f;
  m_selfIllum[2] = self.b * 0.25f;
  m_selfIllum[3] = self.a * 0.25f;

  const bool alphaComposite = material.GetCompositeMap(1) != nullptr;
  if (alphaComposite) {
    pass->SetRenderState(D3DRS_ALPHATESTENABLE, 1);
    // Texels are cut out rather than blended: an alpha of 128 is drawn and 127 is dropped.
    pass->SetRenderState(D3DRS_ALPHAREF, 128);
    pass->SetRenderState(D3DRS_ALPHAFUNC, D3DCMP_GREATEREQUAL);
  } else {
    pass->SetRenderState(D3DRS_ALPHATESTENABLE, 0);
  }

  ClearTextures();
  kgTextureCtrl* textures = g_pEngine ? g_pEngine->GetTextureCtrl() : nullptr;
  if (material.GetCompositeMap(0) && textures) {
    // Capping the count here keeps AddTexture from refusing textures that were loaded for nothing.
    const u32 count = std::min(material.GetCompositeCount(0), kMaxTextures);
    const u32 alphaCount = alphaComposite ? material.GetCompositeCount(1) : 0;
    for (u32 i = 0; i < count; ++i) {
      const krString colour = CompositeInFolder(folder, material.GetCompositeSubMapName(0, i));
      // An opacity composite shorter than the diffuse one leaves the rest
      // opaque.
      if (alphaComposite && i < alphaCount) {
        const krString alpha = CompositeInFolder(folder, material.GetCompositeSubMapName(1, i));
        AddTexture(textures->LoadRgbAlphaMixed(colour, alpha, 0, false));
      } else {
        AddTexture(textures->Load(colour, 0, false));
      }
    }
  }

  // A failure here leaves the pass and textures in place but creates no buffers.
  if (!LoadEffect(effectPath, macros)) return false;
  if (context) {
    if (context->modifiers && !context->modifiers->empty()) SetDynamic(true);
    CreateBuffers(context->batch);
  }
  return true;
}

// Works only while the bank is loading, since the material it reads is null at other times. An
// empty answer lets the bank go on to the next loader.
std::shared_ptr<shdShader> shdCompositeLoader::Load(const char* file, bool additional, const shdLoadContext* context) {
  if (additional) return {};
  shdBank* bank = g_pEngine ? g_pEngine->GetShaderBank() : nullptr;
  const shdStdmat* material = bank ? bank->GetMaterial() : nullptr;
  if (!material || !material->GetCompositeMap(0)) return {};
  const u32 count = material->GetCompositeCount(0);
  if (count == 0) {
    // An empty composite still gets a shader; its texture list stays empty, so no diffuse texture
    // is bound when it draws.
    KR_LOG(krLOG_WARNING, "composite material <%s> has no sub-map", file ? file : "");
  } else if (count > shdFXComposite::kMaxTextures) {
    KR_LOG(krLOG_WARNING, "composite material <%s> has %u sub-maps, only the first %u are used", file ? file : "",
           count, shdFXComposite::kMaxTextures);
  }
  shdFXComposite* shader = KR_NEW(krMEMCAT_GRAPH, shdFXComposite, GetDevice());
  if (!shader) return {};
  std::shared_ptr<shdShader> result(shader, [](shdShader* p) { KR_DELETE(p); });
  shader->Build(*material, context, shdFXComposite::kEffectPath, bank->GetTextureFolder(), nullptr);
  return result;
}
