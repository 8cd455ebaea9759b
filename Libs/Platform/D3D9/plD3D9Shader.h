// Vertex and pixel shaders: the checked token stream of the program, and
// what of it the device can run (plD3D9Program.h).
#pragma once

#include <cstring>
#include <vector>

#include "D3D9/plD3D9Child.h"
#include "D3D9/plD3D9Program.h"

template <class Interface>
class plD3D9ShaderOf : public plD3D9ChildOf<Interface> {
 public:
  // Shaders are not resources: they outlive a reset like managed ones.
  plD3D9ShaderOf(plD3D9Device* device, std::vector<DWORD> tokens)
      : plD3D9ChildOf<Interface>(device, D3DPOOL_MANAGED), m_tokens(std::move(tokens)) {}

  HRESULT GetDevice(IDirect3DDevice9** device) override { return this->GetDeviceInterface(device); }
  HRESULT GetFunction(void* data, UINT* sizeOfData) override {
    if (!sizeOfData) return D3DERR_INVALIDCALL;
    const UINT bytes = static_cast<UINT>(m_tokens.size() * sizeof(DWORD));
    if (data) {
      if (*sizeOfData < bytes) return D3DERR_INVALIDCALL;
      std::memcpy(data, m_tokens.data(), bytes);
    }
    *sizeOfData = bytes;
    return D3D_OK;
  }
  UINT DeviceBytes() const override { return 0; }
  const std::vector<DWORD>& Tokens() const { return m_tokens; }

 private:
  std::vector<DWORD> m_tokens;
};

// A vertex shader runs only with native code attached.
class plD3D9VertexShader final : public plD3D9ShaderOf<IDirect3DVertexShader9> {
 public:
  plD3D9VertexShader(plD3D9Device* device, std::vector<DWORD> tokens)
      : plD3D9ShaderOf<IDirect3DVertexShader9>(device, std::move(tokens)) {
    m_program.ReadDeclarations(Tokens());
  }
  static plD3D9VertexShader* From(IDirect3DVertexShader9* s) { return static_cast<plD3D9VertexShader*>(s); }
  plD3D9VertexProgramCode& Program() { return m_program; }
  const plD3D9VertexProgramCode& Program() const { return m_program; }

 private:
  plD3D9VertexProgramCode m_program;
};

// A pixel shader runs with native code attached, or through the
// interpreter when its tokens are of a version it reads.
class plD3D9PixelShader final : public plD3D9ShaderOf<IDirect3DPixelShader9> {
 public:
  plD3D9PixelShader(plD3D9Device* device, std::vector<DWORD> tokens)
      : plD3D9ShaderOf<IDirect3DPixelShader9>(device, std::move(tokens)) {
    m_program.Compile(Tokens());
  }
  static plD3D9PixelShader* From(IDirect3DPixelShader9* s) { return static_cast<plD3D9PixelShader*>(s); }
  plD3D9PixelProgramCode& Program() { return m_program; }
  const plD3D9PixelProgramCode& Program() const { return m_program; }

 private:
  plD3D9PixelProgramCode m_program;
};

// Reads a token stream up to and with its end token, at most 65536 tokens;
// false when the version token is not one of the kind (0xFFFE vertex, 0xFFFF
// pixel) or above the highest version, or the end is not reached.
bool plD3D9ReadShaderTokens(const DWORD* function, DWORD kind, DWORD highestVersion, std::vector<DWORD>* out);
