#include "Graph3D/Shader/shdFXBank.h"

#include <cctype>

#include "Core/krLogChannelManager.h"
#include "Core/krStreamBin.h"
#include "Graph3D/Disp/dispDev.h"
#include "Win32/plWin32Kernel.h"

namespace {

// The channel a failed compile is reported on.
constexpr i32 kEffectErrorChannel = static_cast<i32>(0x80004005u);

}  // namespace

shdFX::~shdFX() {
  if (m_pEffect) m_pEffect->Release();
}

void shdFX::OnLostDevice() {
  if (m_pEffect) m_pEffect->OnLostDevice();
}

void shdFX::OnResetDevice() {
  if (m_pEffect) m_pEffect->OnResetDevice();
}

krString shdFXBank::MakeKey(const char* path, const D3DXMACRO* macros) {
  krString key(path ? path : "");
  key.ToUpper();
  for (const D3DXMACRO* m = macros; m && m->Name && m->Definition; ++m) {
    key.AppendText(m->Name);
    key.AppendText(m->Definition);
  }
  return key;
}

shdFXPtr shdFXBank::CreateEffect(const char* path, const krString& key, const D3DXMACRO* macros,
                                 ID3DXInclude* include, dispDev* display) {
  krStreamBin file;
  if (!file.LoadFile(path)) return {};
  ID3DXEffect* effect = nullptr;
  ID3DXBuffer* errors = nullptr;
  const HRESULT hr = D3DXCreateEffect(m_pDevice, file.GetData(), file.GetSize(), macros, include, 0, nullptr,
                                      &effect, &errors);
  if (FAILED(hr) || !effect) {
    const char* text = errors ? static_cast<const char*>(errors->GetBufferPointer()) : "";
    krString message;
    message.Sprintf("D3DXCreateEffect has failed.\n\n%s\n", text);
    OutputDebugStringA(message.GetText());
    krLogReport(kEffectErrorChannel, "Libs\\KRLIB\\Graph3D\\Shader\\shdFXBank", __LINE__, "%s", message.GetText());
    if (errors) errors->Release();
    if (effect) effect->Release();
    return {};
  }
  if (errors) errors->Release();
  if (display) effect->SetStateManager(display->GetEffectStateManager());
  shdFXPtr shared = std::make_shared<shdFX>(effect);
  FindOrAdd(key) = shared;
  return shared;
}
