/*
 * Compiles effect files into shared effect objects and stores them under a caller-supplied key.
 * CreateEffect does no lookup, so a second call with the same key compiles again and replaces the
 * entry; a caller that wants sharing has to search the bank first.
 */
#include "Graph3D/Shader/shdFXBank.h"

#include <cctype>
#include <string>

#include "Core/krLogChannelManager.h"
#include "Core/krStreamBin.h"
#include "Graph3D/Disp/dispDev.h"
#include "Win32/plWin32Kernel.h"

namespace {

// The channel a failed compile is reported on.
constexpr i32 kEffectErrorChannel = static_cast<i32>(0x80004005u);

// The compiler names the lines of an included file by that file and those of
// the effect's own text by nothing ("(12): error: ..."): these get the
// effect's path, so every message says which effect failed.
std::string NameEffectLines(const char* path, const char* errors) {
  std::string named;
  bool lineStart = true;
  for (const char* p = errors; *p; ++p) {
    // Only a parenthesis that opens a line gets the path: "(12): error" becomes "a.fx(12): error",
    // and later ones stay as they are.
    if (lineStart && *p == '(') named += path;
    named += *p;
    lineStart = *p == '\n';
  }
  return named;
}

}  // namespace

shdFX::~shdFX() {
  if (m_pEffect) m_pEffect->Release();
}

// D3DX needs this before the device is reset and OnResetDevice afterwards, since an effect can
// hold resources that block the reset.
void shdFX::OnLostDevice() {
  if (m_pEffect) m_pEffect->OnLostDevice();
}

void shdFX::OnResetDevice() {
  if (m_pEffect) m_pEffect->OnResetDevice();
}

krString shdFXBank::MakeKey(const char* path, const D3DXMACRO* macros) {
  krString key(path ? path : "");
  // Upper-casing comes before the macros are added, so paths match in any case while macros stay
  // case-sensitive: "a.fx" with N defined as 1 gives "A.FXN1".
  key.ToUpper();
  for (const D3DXMACRO* m = macros; m && m->Name && m->Definition; ++m) {
    key.AppendText(m->Name);
    key.AppendText(m->Definition);
  }
  return key;
}

shdFXPtr shdFXBank::CreateEffect(const char* path, const krString& key, const D3DXMACRO* macros, ID3DXInclude* include,
                                 dispDev* display) {
  krStreamBin file;
  if (!file.LoadFile(path)) return {};
  ID3DXEffect* effect = nullptr;
  ID3DXBuffer* errors = nullptr;
  const HRESULT hr =
      D3DXCreateEffect(m_pDevice, file.GetData(), file.GetSize(), macros, include, 0, nullptr, &effect, &errors);
  if (FAILED(hr) || !effect) {
    const std::string text = NameEffectLines(path, errors ? static_cast<const char*>(errors->GetBufferPointer()) : "");
    krString message;
    message.Sprintf("D3DXCreateEffect has failed.\n\n%s\n", text.c_str());
    OutputDebugStringA(message.GetText());
    krLogReport(kEffectErrorChannel, "Libs\\KRLIB\\Graph3D\\Shader\\shdFXBank", __LINE__, "%s", message.GetText());
    if (errors) errors->Release();
    if (effect) effect->Release();
    return {};
  }
  // A successful compile can still return a buffer, holding warnings, that has to be released.
  if (errors) errors->Release();
  if (display) effect->SetStateManager(display->GetEffectStateManager());
  shdFXPtr shared = std::make_shared<shdFX>(effect);
  FindOrAdd(key) = shared;
  return shared;
}
