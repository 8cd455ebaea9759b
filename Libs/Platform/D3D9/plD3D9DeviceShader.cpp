// The device's vertex and pixel shaders and their float constants.
#include <algorithm>
#include <cstring>

#include "D3D9/plD3D9Device.h"
#include "D3D9/plD3D9Shader.h"
#include "D3D9/plD3D9ShaderTokens.h"

// Copies a shader's tokens into out, from the version token through the end token. The answer is
// false when the version's high half is not kind, when its low half is above that of
// highestVersion, or when no end token turns up within the limit. After a false answer out may
// hold a partial copy. function is read at once, so callers test it for null first.
bool plD3D9ReadShaderTokens(const DWORD* function, DWORD kind, DWORD highestVersion, std::vector<DWORD>* out) {
  constexpr size_t kMostTokens = 65536;
  out->clear();
  const DWORD version = function[0];
  // The major version sits above the minor one in the low half, so a plain comparison orders
  // versions: 0x0200 (2.0) passes against a highest of 0x0300 (3.0).
  if ((version >> 16) != kind || (version & 0xFFFF) > (highestVersion & 0xFFFF)) return false;
  out->push_back(version);
  size_t i = 1;
  while (i < kMostTokens) {
    const DWORD token = function[i];
    if (token == D3DSHADER_END) {
      out->push_back(token);
      return true;
    }
    size_t length = 1;
    // A comment carries its body length in its own token, so a size of 3 gives a length of 4. The
    // body is copied whole, because its data could hold a value equal to the end token.
    if ((token & D3DSI_OPCODE_MASK) == D3DSIO_COMMENT) length += token >> D3DSI_COMMENTSIZE_SHIFT;
    // Tested before the copy, so a comment that claims to run past the limit is refused without
    // its body being read.
    if (i + length >= kMostTokens) return false;
    out->insert(out->end(), function + i, function + i + length);
    i += length;
  }
  return false;
}

namespace {

// The pixel shader float constants of a version: 8 below 2.0, 32 from 2.0.
UINT PixelConstantCount(DWORD version) {
  // A version with a zero low half means that the device has no pixel shaders, and so no
  // registers.
  if ((version & 0xFFFF) == 0) return 0;
  return D3DSHADER_VERSION_MAJOR(version) >= 2 ? 32 : 8;
}

}  // namespace

// Gives up the one Bind each slot holds. The slot is emptied before Unbind, so the device no
// longer points at the shader by then; empty slots are skipped, so a repeated call does nothing.
void plD3D9Device::UnbindShaders() {
  if (plD3D9VertexShader* s = m_vertexShader) {
    m_vertexShader = nullptr;
    s->Unbind();
  }
  if (plD3D9PixelShader* s = m_pixelShader) {
    m_pixelShader = nullptr;
    s->Unbind();
  }
}

// Sizes both register files from the caps and zeroes them. ConstantRange takes its limits from
// these sizes: 256 vertex registers make 1024 floats.
void plD3D9Device::ResetShaderConstants() {
  m_vertexConstants.assign(size_t{4} * m_type.caps.MaxVertexShaderConst, 0.f);
  m_pixelConstants.assign(size_t{4} * PixelConstantCount(m_type.caps.PixelShaderVersion), 0.f);
}

// The check shared by the four constant methods below. The sum is taken in 64 bits, since start
// 0xFFFFFFFF with count 2 would wrap to 1 in 32 bits. With 256 registers, start 254 accepts a
// count of 2 and refuses 3.
HRESULT plD3D9Device::ConstantRange(const std::vector<float>& file, UINT start, const void* data, UINT count) const {
  if (!data) return Fail("shader constants without data");
  if (uint64_t{start} + count > file.size() / 4) return Fail("shader constants beyond the constant registers");
  return D3D_OK;
}

HRESULT plD3D9Device::CreateVertexShader(const DWORD* function, IDirect3DVertexShader9** shader) {
  if (!shader) return Fail("CreateVertexShader without a result pointer");
  *shader = nullptr;
  std::vector<DWORD> tokens;
  // The null test must come first, as the reader looks at the version token straight away.
  if (!function || !plD3D9ReadShaderTokens(function, 0xFFFE, m_type.caps.VertexShaderVersion, &tokens))
    return Fail("vertex shader of another kind, of a version above the device's, or without its end");
  auto* s = new plD3D9VertexShader(this, std::move(tokens));
  // This reference belongs to the caller, who gives it up with Release.
  s->AddRef();
  *shader = s;
  return D3D_OK;
}

// Works as CreateVertexShader does, but asks for the pixel kind 0xFFFF, so vertex shader tokens
// are refused here.
HRESULT plD3D9Device::CreatePixelShader(const DWORD* function, IDirect3DPixelShader9** shader) {
  if (!shader) return Fail("CreatePixelShader without a result pointer");
  *shader = nullptr;
  std::vector<DWORD> tokens;
  if (!function || !plD3D9ReadShaderTokens(function, 0xFFFF, m_type.caps.PixelShaderVersion, &tokens))
    return Fail("pixel shader of another kind, of a version above the device's, or without its end");
  auto* s = new plD3D9PixelShader(this, std::move(tokens));
  s->AddRef();
  *shader = s;
  return D3D_OK;
}

// Null clears the binding. A shader of another device is refused before anything changes, so the
// old binding stays.
HRESULT plD3D9Device::SetVertexShader(IDirect3DVertexShader9* shader) {
  plD3D9VertexShader* s = shader ? plD3D9VertexShader::From(shader) : nullptr;
  if (s && !Owns(s)) return Fail("SetVertexShader with a shader of another device");
  // The new shader is bound before the old one is unbound, so setting the current shader again
  // does not drop its last bind in between.
  if (s) s->Bind();
  plD3D9VertexShader* old = m_vertexShader;
  m_vertexShader = s;
  if (old) old->Unbind();
  return D3D_OK;
}

// Hands out the bound shader with a reference added for the caller; with none bound the result is
// null and the call still succeeds.
HRESULT plD3D9Device::GetVertexShader(IDirect3DVertexShader9** shader) {
  if (!shader) return Fail("GetVertexShader without a result pointer");
  *shader = m_vertexShader;
  if (m_vertexShader) m_vertexShader->AddRef();
  return D3D_OK;
}

// Keeps the same order as SetVertexShader: ownership check, Bind of the new shader, then Unbind of
// the old.
HRESULT plD3D9Device::SetPixelShader(IDirect3DPixelShader9* shader) {
  plD3D9PixelShader* s = shader ? plD3D9PixelShader::From(shader) : nullptr;
  if (s && !Owns(s)) return Fail("SetPixelShader with a shader of another device");
  if (s) s->Bind();
  plD3D9PixelShader* old = m_pixelShader;
  m_pixelShader = s;
  if (old) old->Unbind();
  return D3D_OK;
}

HRESULT plD3D9Device::GetPixelShader(IDirect3DPixelShader9** shader) {
  if (!shader) return Fail("GetPixelShader without a result pointer");
  *shader = m_pixelShader;
  if (m_pixelShader) m_pixelShader->AddRef();
  return D3D_OK;
}

// Either the whole range is stored or none of it. Register n starts at float 4n, so register 4
// covers floats 16 to 19.
HRESULT plD3D9Device::SetVertexShaderConstantF(UINT startRegister, const float* data, UINT vector4fCount) {
  if (HRESULT hr = ConstantRange(m_vertexConstants, startRegister, data, vector4fCount); FAILED(hr)) return hr;
  std::copy(data, data + size_t{4} * vector4fCount, m_vertexConstants.begin() + size_t{4} * startRegister);
  return D3D_OK;
}

HRESULT plD3D9Device::GetVertexShaderConstantF(UINT startRegister, float* data, UINT vector4fCount) {
  if (HRESULT hr = ConstantRange(m_vertexConstants, startRegister, data, vector4fCount); FAILED(hr)) return hr;
  const auto first = m_vertexConstants.begin() + size_t{4} * startRegister;
  std::copy(first, first + size_t{4} * vector4fCount, data);
  return D3D_OK;
}

// The limit here follows the pixel shader version of the caps, not MaxVertexShaderConst.
HRESULT plD3D9Device::SetPixelShaderConstantF(UINT startRegister, const float* data, UINT vector4fCount) {
  if (HRESULT hr = ConstantRange(m_pixelConstants, startRegister, data, vector4fCount); FAILED(hr)) return hr;
  std::copy(data, data + size_t{4} * vector4fCount, m_pixelConstants.begin() + size_t{4} * startRegister);
  return D3D_OK;
}

HRESULT plD3D9Device::GetPixelShaderConstantF(UINT startRegister, float* data, UINT vector4fCount) {
  if (HRESULT hr = ConstantRange(m_pixelConstants, startRegister, data, vector4fCount); FAILED(hr)) return hr;
  const auto first = m_pixelConstants.begin() + size_t{4} * startRegister;
  std::copy(first, first + size_t{4} * vector4fCount, data);
  return D3D_OK;
}
