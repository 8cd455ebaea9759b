// An effect-file shader: a shader whose passes draw through a compiled
// effect shared from the effect bank. It sets the standard parameters
// "WorldViewProj", "World" and "EyePos" itself; subclasses choose their
// technique, find their own parameters and set them before each draw.
#pragma once

#include <functional>
#include <memory>

#include "D3DX9/plD3DX9Effect.h"
#include "Graph3D/Shader/shdFXBank.h"
#include "Graph3D/Shader/shdShader.h"

class kgTextureDx;
class kmMatrix4;

class shdFXShader : public shdShader {
 public:
  explicit shdFXShader(dispDev* stateCache);
  ~shdFXShader() override;

  std::shared_ptr<shdShader> Create() const override;
  // The effect's pass count for its technique (0 without an effect).
  u32 Begin(const sgDrawContext* context) override;
  void End() override;
  // Standard parameters, the shader's own pass states, the effect's pass
  // (begun, committed and ended at once), then the batch.
  bool ActivatePass(u32 index) override;
  bool IsPlainShader() const override { return false; }
  void CopyFrom(const shdShader& other) override;

  // Loads or shares the effect of the file and macros, selects the
  // technique, finds the parameters and extends the vertex declaration from
  // the technique's vertex programs. False (no effect) when the file does
  // not compile.
  virtual bool LoadEffect(const char* path, const D3DXMACRO* macros);
  // Technique 0.
  virtual void SelectTechnique();
  virtual void FindStandardParameters();
  // Pass 0 only: world-view-projection (with the clip offsets), world and
  // eye position.
  virtual void SetStandardParameters(u32 passIndex);

  // Setters by parameter name (or handle); nothing without an effect.
  void SetVectorByName(D3DXHANDLE name, const f32 v[4]);
  void SetVector3ByName(D3DXHANDLE name, f32 x, f32 y, f32 z);
  void SetFloatByName(D3DXHANDLE name, f32 value);
  void SetIntByName(D3DXHANDLE name, i32 value);
  void SetMatrixByName(D3DXHANDLE name, const kmMatrix4& m);
  void SetMatrixUntransposedByName(D3DXHANDLE name, const kmMatrix4& m);
  void SetTextureByName(D3DXHANDLE name, IDirect3DBaseTexture9* texture);
  // Nothing happens when the pointer is empty.
  void SetSharedTextureByName(D3DXHANDLE name, const std::shared_ptr<kgTextureDx>& texture);

  ID3DXEffect* GetEffect() const { return m_effect ? m_effect->GetEffect() : nullptr; }
  const shdFXPtr& GetSharedEffect() const { return m_effect; }
  D3DXHANDLE GetTechnique() const { return m_technique; }
  void SetTechniqueHandle(D3DXHANDLE technique) { m_technique = technique; }
  f32 GetNearClipOffset() const { return m_nearClipOffset; }
  f32 GetFarClipOffset() const { return m_farClipOffset; }
  void SetClipOffsets(f32 nearOffset, f32 farOffset) {
    m_nearClipOffset = nearOffset;
    m_farClipOffset = farOffset;
  }

 protected:
  // Calls visit(name, handle) for each top-level parameter of the effect.
  void ForEachParameter(const std::function<void(const char*, D3DXHANDLE)>& visit);
  D3DXHANDLE m_hWorldViewProj = nullptr;
  D3DXHANDLE m_hWorld = nullptr;
  D3DXHANDLE m_hEyePos = nullptr;
  D3DXHANDLE m_hEyePosObjSpace = nullptr;

 private:
  shdFXPtr m_effect;
  D3DXHANDLE m_technique = nullptr;
  f32 m_nearClipOffset = 0.f;
  f32 m_farClipOffset = 0.f;
};
