/*
 * Draws shadow receivers by multiplying the picture with the output of a shadow effect, once for
 * each shadow light of the display device. LoadShadowEffect builds the single blending pass and
 * loads the effect with the technique of the current shadow path. During a draw, Begin resets the
 * light data and returns the light count; ActivatePass notes the light, and the base class calls
 * back into SetStandardParameters, which fills in the matrices, map and density.
 */
#include "Graph3D/Shader/shdFXShadow.h"

#include <cstring>

#include "Core/krLogChannelManager.h"
#include "Graph3D/Disp/dispDev.h"
#include "Graph3D/Light/lgtLight.h"
#include "Graph3D/LowLevel/kgCamera.h"
#include "Graph3D/LowLevel/kgEngineDx.h"
#include "Graph3D/LowLevel/kgTextureDx.h"
#include "Graph3D/Shader/shdDrawContextView.h"
#include "Graph3D/Shader/shdPass.h"
#include "Graph3D/Shadow/kgShadowMapCtrl.h"

namespace {

constexpr u32 kShadowReceivePhase = 16;

// A missing engine or shadow controller counts as having no shadow path.
i32 ShadowPath() {
  const kgShadowMapCtrl* shadows = g_pEngine ? g_pEngine->GetShadowMapCtrl().get() : nullptr;
  return shadows ? shadows->GetPath() : kgShadowMapCtrl::kNoShadowPath;
}

}  // namespace

shdFXShadow::shdFXShadow(dispDev* stateCache) : shdFXShader(stateCache) {
  // Offsets other than zero make the base class move the depth planes of the projection used for
  // WorldViewProj; the light's projection is not touched.
  SetClipOffsets(kNearClipOffset, kFarClipOffset);
}

shdFXShadow::~shdFXShadow() = default;

std::shared_ptr<shdShader> shdFXShadow::Create() const { return std::make_shared<shdFXShadow>(GetStateCache()); }

void shdFXShadow::RegisterPrograms() {
  // The static initializer runs once per process, however many shaders are loaded.
  static const bool registered = [] {
    plD3DX9RegisterEffectProgram(
        plD3DX9VertexProgram("ShadowReceiverVS", {{D3DDECLUSAGE_POSITION, 0}, {D3DDECLUSAGE_NORMAL, 0}},
                             {{"WorldViewProj", 0}, {"World", 4}, {"UVWorldViewProj", 8}, {"LightPos", 12}}));
    plD3DX9RegisterEffectProgram(plD3DX9PixelProgram("ShadowReceiverPS", nullptr, 0, {{"ShadowDensity", 0}}));
    return true;
  }();
  (void)registered;
}

bool shdFXShadow::LoadShadowEffect(const char*, const char* path, const char*) {
  SetPhaseMask(kShadowReceivePhase);
  auto pass = std::make_shared<shdPass>(GetStateCache());
  // Factors ZERO and SRCCOLOR give result = destination * source. A source of 0.5 turns 0.8 into
  // 0.4, and white leaves the picture unchanged.
  pass->SetRenderState(D3DRS_ALPHABLENDENABLE, 1);
  pass->SetRenderState(D3DRS_SRCBLEND, D3DBLEND_ZERO);
  pass->SetRenderState(D3DRS_DESTBLEND, D3DBLEND_SRCCOLOR);
  // A new pass reads coordinate set 0 on its stages; this gives stage n set n.
  pass->SetDefaultTexCoordIndices();
  pass->SetRenderState(D3DRS_ZWRITEENABLE, 0);
  pass->SetRenderState(D3DRS_ALPHATESTENABLE, 1);
  // With GREATEREQUAL, an alpha of 4 passes and 3 is rejected.
  pass->SetRenderState(D3DRS_ALPHAREF, kAlphaReference);
  pass->SetRenderState(D3DRS_ALPHAFUNC, D3DCMP_GREATEREQUAL);
  // Tells the texture stage to divide the coordinates by their last component, as a projected map
  // needs. The path is read when the pass is built.
  if (ShadowPath() == kgShadowMapCtrl::kHardwarePath)
    pass->SetTextureStageState(0, D3DTSS_TEXTURETRANSFORMFLAGS, D3DTTFF_PROJECTED);
  // ActivatePass in the base class refuses an index without a pass, so pass 0 has to exist before
  // drawing.
  AddPass(pass);
  // Must precede LoadEffect, whose compile needs the program names.
  RegisterPrograms();
  return LoadEffect(path, nullptr);
}

void shdFXShadow::SelectTechnique() {
  ID3DXEffect* fx = GetEffect();
  if (!fx) return;
  const i32 path = ShadowPath();
  if (path == kgShadowMapCtrl::kFloatDepthPath) {
    SetTechniqueHandle(fx->GetTechniqueByName("t0"));
  } else if (path == kgShadowMapCtrl::kHardwarePath) {
    SetTechniqueHandle(fx->GetTechniqueByName("t1"));
  } else {
    krLogReport(krLOG_ASSERT, "Libs\\KRLIB\\Graph3D\\Shader\\shdFXShadow", __LINE__,
                "no shadow rendering path available");
    // LoadEffect still succeeds without a technique, but Begin then returns 0 and nothing is
    // drawn.
    SetTechniqueHandle(nullptr);
  }
}

void shdFXShadow::FindStandardParameters() {
  shdFXShader::FindStandardParameters();
  ForEachParameter([this](const char* name, D3DXHANDLE handle) {
    if (std::strcmp(name, "LightPos") == 0)
      m_hLightPos = handle;
    else if (std::strcmp(name, "UVWorldViewProj") == 0)
      m_hUVWorldViewProj = handle;
    else if (std::strcmp(name, "ShadowTex") == 0)
      m_hShadowTex = handle;
    else if (std::strcmp(name, "ShadowDensity") == 0)
      m_hShadowDensity = handle;
  });
}

u32 shdFXShadow::Begin(const sgDrawContext* context) {
  // Calls the plain shader's Begin, not the effect shader's, because that one would limit the
  // count to this shader's single pass. The count here is one per light.
  shdShader::Begin(context);
  ID3DXEffect* fx = GetEffect();
  if (!fx || !GetTechnique()) return 0;
  // A slot taken from a light is not kept from one draw to the next: the
  // light may be gone by then. Each draw takes the source's map or, failing
  // that, its shadow light's again.
  m_pShadowTexture = nullptr;
  m_bFromSource = false;
  const shdDrawContextView view = shdReadDrawContext(context);
  if (view.hasShadowSource && view.receiveShadow && view.valid) {
    m_bFromSource = true;
    m_pShadowTexture = view.shadowTexture;
    m_lightPosition = view.lightPosition;
    m_lightView = view.lightView;
    m_lightProjection = view.lightProjection;
  }
  const dispDev* cache = GetStateCache();
  // Counted before the effect is begun, so returning early leaves no open Begin.
  const u32 lights = cache ? cache->GetShadowLightCount() : 0;
  // Without a light to draw for, the drawer draws nothing and calls no End.
  if (lights == 0) return 0;
  UINT passes = 0;
  if (FAILED(fx->Begin(&passes, D3DXFX_DONOTSAVESTATE | D3DXFX_DONOTSAVESHADERSTATE))) return 0;
  return lights;
}

bool shdFXShadow::ActivatePass(u32 index) {
  m_currentLight = index;
  // With three lights the indices 0, 1 and 2 all use pass 0; only m_currentLight differs.
  return shdFXShader::ActivatePass(0);
}

void shdFXShadow::CopyFrom(const shdShader& other) {
  shdFXShader::CopyFrom(other);
  const auto* shadow = dynamic_cast<const shdFXShadow*>(&other);
  if (!shadow) return;
  // Only the handles are copied. The map slot is taken afresh in each draw.
  m_hLightPos = shadow->m_hLightPos;
  m_hUVWorldViewProj = shadow->m_hUVWorldViewProj;
  m_hShadowTex = shadow->m_hShadowTex;
  m_hShadowDensity = shadow->m_hShadowDensity;
}

void shdFXShadow::SetStandardParameters(u32) {
  if (!GetEffect() || !g_pEngine) return;
  // Without a map from the draw context, the device's shadow light of this
  // pass gives its own.
  if (!m_bFromSource) {
    m_pShadowTexture = nullptr;
    const dispDev* cache = GetStateCache();
    if (const lgtLight* light = cache ? cache->GetShadowLight(m_currentLight) : nullptr) {
      m_lightPosition = light->GetPosition();
      kgCamera camera;
      light->GetCamera(&camera);
      // The matrices are read straight from the camera, so they have to be updated first.
      camera.UpdateMatrices();
      m_lightView = camera.m_view;
      m_lightProjection = camera.m_projection;
      // Points at the light's own slot without sharing ownership, so it must not outlive the
      // light.
      m_pShadowTexture = &light->GetShadowTexture();
    }
  }
  const kmPnt3<float>& p = m_lightPosition;
  const f32 lightPos[4] = {p.x, p.y, p.z, 1.f};
  SetVectorByName(m_hLightPos, lightPos);
  shdFXShader::SetStandardParameters(0);

  const kgShadowMapCtrl* shadows = g_pEngine->GetShadowMapCtrl().get();
  const i32 path = shadows ? shadows->GetPath() : kgShadowMapCtrl::kNoShadowPath;
  const bool floatDepth = path == kgShadowMapCtrl::kFloatDepthPath;
  const f32 depthScale = floatDepth ? 1.f : (shadows && shadows->GetFlag() ? kHardwareDepthScale : 1.f);
  // The float-depth path is reported only by an existing controller, so shadows is not null in
  // that branch.
  const f32 depthBias = floatDepth ? shadows->GetShadowBias() : 0.f;
  // Maps the light's clip space to texture space: x from -1..1 to u 0..1, and y flipped, so y = 1
  // gives v = 0 and y = -1 gives v = 1. Depth becomes (z + bias) * scale; the hardware scale, 2^24
  // - 1, stretches 0..1 to 0..16777215.
  kmMatrix4 texture;
  texture.SetIdentity();
  texture.m[0] = 0.5f;
  texture.m[5] = -0.5f;
  texture.m[10] = depthScale;
  texture.m[12] = 0.5f;
  texture.m[13] = 0.5f;
  texture.m[14] = depthBias * depthScale;
  kmMatrix4 worldLight, worldLightProj, uv;
  // Chains object to world, light view, light projection and texture space, the right-hand matrix
  // acting first.
  worldLight.SetProduct(m_lightView, g_pEngine->GetWorldMatrix());
  worldLightProj.SetProduct(m_lightProjection, worldLight);
  uv.SetProduct(texture, worldLightProj);
  SetMatrixByName(m_hUVWorldViewProj, uv);

  const std::shared_ptr<kgTextureDx>* slot = m_pShadowTexture;
  // Both the slot and the pointer inside it may be empty; the parameter is then set to no texture,
  // so an earlier light's map does not linger.
  SetTextureByName(m_hShadowTex, slot && *slot ? (*slot)->GetDeviceTexture() : nullptr);
  const f32 density[4] = {kDensity, kDensity, kDensity, kDensity};
  SetVectorByName(m_hShadowDensity, density);
}
