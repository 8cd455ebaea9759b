// The standard-material effect shader: a standard material drawn through
// "Data/Shader/StdMatDX8.fx", whose technique "t0" picks one of its vertex
// and pixel programs by the integer parameters "CurrentVertexShader" and
// "CurrentPixelShader". Before each pass the shader uploads every parameter
// (through handles found once when the effect is loaded) and the two
// indexes, which it finds from the loader's key tables.
#pragma once

#include <array>
#include <memory>

#include "Graph3D/LowLevel/kgTextureDx.h"
#include "Graph3D/Shader/shdFXShader.h"
#include "Math/kmMatrix4.h"
#include "Math/kmPnt3.h"

class shdStage;
class shdStdmat;
struct shdLoadContext;

// Pass 0's values that a translucency replaces, kept to put them back.
struct shdPassStateBackup {
  u32 phaseMask = 0;
  u32 alphaBlendEnable = 0;
  u32 srcBlend = 0;
  u32 destBlend = 0;
  u32 zWriteEnable = 0;
  u32 cullMode = 0;
};

class shdFXDX8Stdmat : public shdFXShader {
 public:
  // The parameters, in the order their handles are kept.
  enum Param : u32 {
    kWorldViewProj,
    kWorld,
    kView,
    kMaterialPower,
    kMaterialSpecColor,
    kDiffTex,
    kSelfTex,
    kReflectionTex,
    kShadowMaskTex,
    kEyePos,
    kEyePosObjSpace,
    kAmbientLight,
    kHeatTex,
    kGlowTex,
    kDiffUVXForm,
    kCurrentVertexShader,
    kTranslucyCoeff,
    kCurrentPixelShader,
    kShadowTex,
    kShadowDensity,
    kLightPos,
    kLightPosObjSpace,
    kUVWorldViewProj,
    kR9700ShadowMapBias,
    kParamCount
  };
  static const char* const kParamNames[kParamCount];
  static constexpr u32 kMaxLights = 4;
  static constexpr i32 kEffectVersion = 102;

  explicit shdFXDX8Stdmat(dispDev* stateCache);
  ~shdFXDX8Stdmat() override;

  std::shared_ptr<shdShader> Create() const override;
  // Reads the phase and the shadow-map source of the context; 0 passes for
  // a shadow-map pass of an object that casts no shadow.
  u32 Begin(const sgDrawContext* context) override;
  // Kind 2 (translucency) only: below 1.0 pass 0 blends, and the values it
  // replaced are kept until a translucency of 1.0 or more puts them back.
  void SetShaderEffect(const shdShaderEffect* effect) override;
  void Dump(krString& out) const override;
  // The technique "t0".
  void SelectTechnique() override;
  // The handles of the parameters above, of "SelfColor" and "SpecTex", and
  // of the lights' colours and positions.
  void FindStandardParameters() override;
  // Every parameter and the two program indexes, for any pass.
  void SetStandardParameters(u32 passIndex) override;

  // Fills the shader from the material: one pass, its textures, its stage
  // and the effect. False (the shader is not to be used) when the effect
  // does not compile or is not of version 102.
  virtual bool Build(const shdStdmat& material, const shdLoadContext* context, const char* effectPath,
                     const krString& textureFolder);

  // What tests and the statistics read.
  D3DXHANDLE GetHandle(Param p) const { return m_handles[p]; }
  u32 GetCurrentVertexShader() const { return m_currentVertexShader; }
  u32 GetCurrentPixelShader() const { return m_currentPixelShader; }
  f32 GetMaterialPower() const { return m_materialPower; }
  const f32* GetMaterialSpecColor() const { return m_materialSpecColor; }
  bool HasSelfIllumColor() const { return m_hasSelfIllumColor; }
  const f32* GetSelfIllumColor() const { return m_selfIllumColor; }
  bool HasSpecularTexture() const { return m_hasSpecularTexture; }
  bool HasReflection() const { return m_hasReflection; }
  const kgTexturePtr& GetDiffuseTexture() const { return m_diffuseTexture; }
  const kgTexturePtr& GetSelfIllumTexture() const { return m_selfIllumTexture; }
  const kgTexturePtr& GetSpecularTexture() const { return m_specularTexture; }
  const kgTexturePtr& GetReflectionTexture() const { return m_reflectionTexture; }
  const kgTexturePtr& GetHeatTexture() const { return m_heatTexture; }
  const kgTexturePtr& GetShadowMaskTexture() const { return m_shadowMaskTexture; }
  const std::shared_ptr<shdStage>& GetDiffuseStage() const { return m_diffuseStage; }
  bool IsShadowMapPass() const { return m_shadowMapPass; }
  bool ReceivesShadow() const { return m_receivesShadow; }
  f32 GetTranslucency() const { return m_translucency; }
  const shdPassStateBackup* GetStateBackup() const { return m_backup.get(); }

 private:
  std::array<D3DXHANDLE, kParamCount> m_handles{};
  D3DXHANDLE m_hSelfColor = nullptr;
  D3DXHANDLE m_hSpecTex = nullptr;
  D3DXHANDLE m_hLightColor[kMaxLights] = {};
  D3DXHANDLE m_hLightPosWorld[kMaxLights] = {};
  D3DXHANDLE m_hLightPosObject[kMaxLights] = {};
  u32 m_currentPixelShader = 0;
  u32 m_currentVertexShader = 0;
  f32 m_materialPower = 0.f;
  f32 m_materialSpecColor[4] = {};
  bool m_hasSpecularTexture = false;
  kgTexturePtr m_diffuseTexture;
  kgTexturePtr m_selfIllumTexture;
  bool m_hasSelfIllumColor = false;
  f32 m_selfIllumColor[4] = {};
  kgTexturePtr m_specularTexture;
  bool m_hasReflection = false;
  kgTexturePtr m_reflectionTexture;
  kgTexturePtr m_shadowMaskTexture;
  kgTexturePtr m_heatTexture;
  std::shared_ptr<shdStage> m_diffuseStage;
  // Draw-time state.
  bool m_shadowMapPass = false;
  bool m_receivesShadow = false;
  const kgTexturePtr* m_receivingShadowTexture = nullptr;
  kmPnt3<float> m_receivingLightPosition;
  kmMatrix4 m_receivingLightView;
  kmMatrix4 m_receivingLightProjection;
  bool m_heatPhase = false;
  bool m_glowPhase = false;
  f32 m_translucency = 1.f;
  std::unique_ptr<shdPassStateBackup> m_backup;
};
