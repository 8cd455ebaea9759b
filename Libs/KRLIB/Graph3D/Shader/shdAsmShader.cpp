/*
 * Turns shader assembly text into Direct3D 9 vertex and pixel shader objects. Both constructors
 * run the same helper, hand its token buffer to the device and release the buffer, while the
 * destructors release the created interface. The pixel variant also keeps the device, so that
 * Apply can bind the shader and upload its constants.
 */
#include "Graph3D/Shader/shdAsmShader.h"

#include <cstring>

#include "Core/krLogChannelManager.h"
#include "D3DX9/plD3DX9Shader.h"

namespace {

// The assembled tokens of the text, or null; the assembler's message is
// logged.
LPD3DXBUFFER Assemble(const char* programText) {
  if (!programText) return nullptr;
  LPD3DXBUFFER code = nullptr;
  LPD3DXBUFFER errors = nullptr;
  const HRESULT hr =
      D3DXAssembleShader(programText, static_cast<UINT>(std::strlen(programText)), nullptr, nullptr, 0, &code, &errors);
  if (FAILED(hr)) {
    KR_LOG(krLOG_WARNING, "Shader program does not assemble: %s",
           errors ? static_cast<const char*>(errors->GetBufferPointer()) : "");
  }
  if (errors) errors->Release();
  // Callers test only for null, so a failed assembly must not leave a buffer behind.
  if (FAILED(hr) && code) {
    code->Release();
    code = nullptr;
  }
  return code;
}

}  // namespace

shdAsmVertexShader::shdAsmVertexShader(IDirect3DDevice9* device, const char* programText) {
  LPD3DXBUFFER code = Assemble(programText);
  if (!code) return;
  if (device) device->CreateVertexShader(static_cast<const DWORD*>(code->GetBufferPointer()), &m_pShader);
  code->Release();
}

shdAsmVertexShader::~shdAsmVertexShader() {
  if (m_pShader) m_pShader->Release();
}

// The device pointer is stored without taking a reference, so the device has to outlive this
// object's calls to Apply.
shdAsmPixelShader::shdAsmPixelShader(IDirect3DDevice9* device, const char* programText) : m_pDevice(device) {
  LPD3DXBUFFER code = Assemble(programText);
  if (!code) return;
  if (device) device->CreatePixelShader(static_cast<const DWORD*>(code->GetBufferPointer()), &m_pShader);
  code->Release();
}

shdAsmPixelShader::~shdAsmPixelShader() {
  if (m_pShader) m_pShader->Release();
}

void shdAsmPixelShader::Apply() {
  if (!m_pDevice) return;
  m_pDevice->SetPixelShader(m_pShader);
  for (size_t i = 0; i < m_constants.size(); ++i)
    m_pDevice->SetPixelShaderConstantF(static_cast<UINT>(i), m_constants[i].data(), 1);
}
