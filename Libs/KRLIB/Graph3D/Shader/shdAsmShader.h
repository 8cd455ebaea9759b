// Vertex and pixel shaders assembled from program text and set on the
// device. A text that does not assemble leaves the object without a shader
// (setting it sets none); the assembler's message goes to the log.
#pragma once

#include <array>
#include <vector>

#include "D3D9/plD3D9.h"

class shdAsmVertexShader {
 public:
  shdAsmVertexShader(IDirect3DDevice9* device, const char* programText);
  virtual ~shdAsmVertexShader();
  shdAsmVertexShader(const shdAsmVertexShader&) = delete;
  shdAsmVertexShader& operator=(const shdAsmVertexShader&) = delete;

  IDirect3DVertexShader9* GetShader() const { return m_pShader; }

 private:
  IDirect3DVertexShader9* m_pShader = nullptr;
};

class shdAsmPixelShader {
 public:
  typedef std::array<float, 4> Constant;

  shdAsmPixelShader(IDirect3DDevice9* device, const char* programText);
  virtual ~shdAsmPixelShader();
  shdAsmPixelShader(const shdAsmPixelShader&) = delete;
  shdAsmPixelShader& operator=(const shdAsmPixelShader&) = delete;

  IDirect3DPixelShader9* GetShader() const { return m_pShader; }
  // The constants, in register order, that Apply sets after the shader; the
  // owner fills them.
  std::vector<Constant>& GetConstants() { return m_constants; }

  // Sets the shader, then constant i into register i, one register each.
  void Apply();

 private:
  IDirect3DDevice9* m_pDevice;
  IDirect3DPixelShader9* m_pShader = nullptr;
  std::vector<Constant> m_constants;
};

// The pixel programs of the pixel-shader bank.
class shdPixelShader : public shdAsmPixelShader {
 public:
  using shdAsmPixelShader::shdAsmPixelShader;
};
