// The shadow-receiving effect shader: an object drawn a second time, in the
// shadow-receive phase, to darken it where a light's shadow map says it
// lies in shadow. One pass per shadow-casting light of the display device;
// the light's data come from the draw context's shadow-map source when the
// object receives shadows and the source holds a valid map, else from the
// device's shadow light itself.
#pragma once

#include <memory>

#include "Graph3D/Shader/shdFXShader.h"
#include "Math/kmMatrix4.h"
#include "Math/kmPnt3.h"

class shdFXShadow : public shdFXShader {
 public:
  static constexpr f32 kNearClipOffset = 0.01f;
  static constexpr f32 kFarClipOffset = 0.5f;
  static constexpr f32 kDensity = 0.5f;
  static constexpr f32 kHardwareDepthScale = 16777215.f;
  // The alpha test's reference: texels darker than this are not drawn.
  static constexpr u32 kAlphaReference = 4;

  explicit shdFXShadow(dispDev* stateCache);
  ~shdFXShadow() override;

  std::shared_ptr<shdShader> Create() const override;
  // The effect's Begin, the context's shadow-map source taken when it holds
  // a valid map; the pass count is the device's number of shadow lights.
  u32 Begin(const sgDrawContext* context) override;
  // Pass n draws for shadow light n, with the effect's pass 0.
  bool ActivatePass(u32 index) override;
  void CopyFrom(const shdShader& other) override;
  // "t0" on the float-depth path, "t1" on the hardware path; without a
  // shadow path the shader keeps no technique (reported).
  void SelectTechnique() override;
  void FindStandardParameters() override;
  void SetStandardParameters(u32 passIndex) override;

  // The shadow-receive phase, the blending pass, then the effect of the
  // path. The first and last arguments are not used.
  virtual bool LoadShadowEffect(const char* unused, const char* path, const char* unusedToo);

  // The names of the receiving programs, so the effect compiles; a device
  // with shaders runs them natively.
  static void RegisterPrograms();

  u32 GetCurrentLight() const { return m_currentLight; }
  const std::shared_ptr<kgTextureDx>* GetShadowTextureSlot() const { return m_pShadowTexture; }

 private:
  u32 m_currentLight = 0;
  const std::shared_ptr<kgTextureDx>* m_pShadowTexture = nullptr;
  // The slot is the draw context's for the whole draw.
  bool m_bFromSource = false;
  kmPnt3<float> m_lightPosition;
  kmMatrix4 m_lightView;
  kmMatrix4 m_lightProjection;
  D3DXHANDLE m_hLightPos = nullptr;
  D3DXHANDLE m_hUVWorldViewProj = nullptr;
  D3DXHANDLE m_hShadowTex = nullptr;
  D3DXHANDLE m_hShadowDensity = nullptr;
};
