// Layers drawn with an effect file: a thin wrapper over an effect-file
// shader, and the clear effect built on it, which fills the current viewport
// of the current render target (floating-point ones included) with a colour.
#pragma once

#include <memory>

#include "Core/krTypes.h"
#include "D3DX9/plD3DX9Effect.h"
#include "Graph3D/LowLevel/kgVBDeclaration.h"

class kgVertexDx;
class shdFXShader;

class fxHLSL {
 public:
  fxHLSL() = default;
  virtual ~fxHLSL();
  fxHLSL(const fxHLSL&) = delete;
  fxHLSL& operator=(const fxHLSL&) = delete;

  // Makes the effect shader and loads the file with the macros; false when
  // it does not compile (the shader then draws nothing).
  virtual bool LoadEffect(const char* fileName, const D3DXMACRO* macros);
  // The number of passes to draw (0 without an effect).
  virtual u32 Begin(u32 flags);
  virtual void End();
  virtual void DrawPass(u32 pass);
  virtual void Render(u32 flags);

  void SetVector(const char* name, f32 x, f32 y, f32 z, f32 w);
  shdFXShader* GetShader() const { return m_pShader; }

 protected:
  std::shared_ptr<shdFXShader> m_shader;
  shdFXShader* m_pShader = nullptr;
};

class fxClearFloatSurface : public fxHLSL {
 public:
  static constexpr const char* kEffectFile = "Data/Shader/ClearFloatSurface.fx";
  // The colour before any SetColor: the square root of the largest float.
  static constexpr u32 kInitialBits = 0x5F7FFFFFu;

  // Loads the effect when its file is found; without it nothing is built
  // and Render draws nothing.
  fxClearFloatSurface();
  ~fxClearFloatSurface() override;

  void DrawPass(u32 pass) override;

  void SetColor(f32 r, f32 g, f32 b, f32 a);
  const f32* GetColor() const { return m_color; }
  bool IsReady() const { return m_pShader != nullptr && m_quad != nullptr; }

 private:
  f32 m_color[4];
  std::shared_ptr<kgVertexDx> m_quad;
  kgVBDeclaration m_declaration;
};
