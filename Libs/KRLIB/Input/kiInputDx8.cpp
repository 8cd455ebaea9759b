#include "Input/kiInputDx8.h"

#include "Core/krGlobals.h"
#include "Core/krMem.h"

namespace {

kiInputDx8* g_pInput = nullptr;

}  // namespace

kiInputDx8::kiInputDx8(bool mouse, bool keyboard, bool extra)
    : m_bMouse(mouse ? 1 : 0), m_bKeyboard(keyboard ? 1 : 0), m_bExtra(extra ? 1 : 0) {}

kiInputDx8::~kiInputDx8() {
  if (g_pInput == this) g_pInput = nullptr;
}

kiInputDx8* kiInputDx8::Create(bool mouse, bool keyboard, bool extra) {
  if (g_pInput) return g_pInput;
  g_pInput = KR_NEW(krMEMCAT_INPUT, kiInputDx8, mouse, keyboard, extra);
  if (!g_pInput) return nullptr;
  if (krGlobals* globals = krGlobals::Instance()) globals->AddSingleton(g_pInput);
  Update();
  return g_pInput;
}

kiInputDx8* kiInputDx8::GetInstance() { return g_pInput; }

void kiInputDx8::Update() {
  if (g_pInput) ++g_pInput->m_updates;
}

void kiInputDx8::ReleaseDevices() {}
