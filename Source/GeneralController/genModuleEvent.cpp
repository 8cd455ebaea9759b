#include "GeneralController/genModuleEvent.h"

#include <algorithm>
#include <iterator>

#include "Input/kiKeyTranslator.h"

namespace {

genModuleEvent* g_pLiveModule = nullptr;

}  // namespace

genModuleEvent::genModuleEvent(wdControllerBase* controller) : wdModuleBase(controller) {}

genModuleEvent::~genModuleEvent() {
  if (g_pLiveModule != this) return;
  g_pLiveModule = nullptr;
  if (kiInputDx8* input = kiInputDx8::GetInstance()) input->SetUpdateCallback(nullptr);
}

void genModuleEvent::m_vIgnite(const char* name) {
  wdModuleBase::m_vIgnite(name);
  g_pLiveModule = this;
  if (kiInputDx8* input = kiInputDx8::GetInstance()) input->SetUpdateCallback(UpdateInput);
}

void genModuleEvent::m_vKill() {
  if (g_pLiveModule == this) {
    g_pLiveModule = nullptr;
    if (kiInputDx8* input = kiInputDx8::GetInstance()) input->SetUpdateCallback(nullptr);
  }
  // Destroy clears the process-wide pointer, so a second kill finds none.
  kiKeyTranslator::Destroy();
  wdModuleBase::m_vKill();
}

void genModuleEvent::UpdateInput(kiMouseState* mouse, u8* keys, u8* extra) {
  (void)keys;
  (void)extra;
  if (!g_pLiveModule || !mouse) return;
  mouse->x = g_pLiveModule->m_cursor[0];
  mouse->y = g_pLiveModule->m_cursor[1];
}

void genModuleEvent::LoadEventDefault() {
  ClearKeyStates();
  ResetMouseState();
  m_wheel = 0;
  m_lastDoubleClick = -1;
}

void genModuleEvent::OnViewportMouseMove(const i32* xy) {
  if (!xy) return;
  m_previousCursor[0] = m_cursor[0];
  m_previousCursor[1] = m_cursor[1];
  m_cursor[0] = xy[0];
  m_cursor[1] = xy[1];
}

void genModuleEvent::OnViewportButton(i32 button, u8 down) {
  if (button < 0 || button >= 3) return;
  m_buttons[button] = down ? 1 : 0;
}

void genModuleEvent::OnViewportDoubleClick(i32 button) {
  if (button < 0 || button >= 3) return;
  m_lastDoubleClick = button;
}

void genModuleEvent::OnViewportWheel(i32 delta) { m_wheel += delta; }

void genModuleEvent::OnViewportKey(i32 key, u8 down) {
  if (key < 0 || key >= static_cast<i32>(kiKEY_COUNT)) return;
  m_keys[key] = down ? 1 : 0;
}

void genModuleEvent::ClearKeyStates() { std::fill(std::begin(m_keys), std::end(m_keys), u8{0}); }

void genModuleEvent::SetViewportActive(u8 active) {
  if (active) {
    m_bViewportInactive = 0;
    return;
  }
  m_bViewportInactive = 1;
  ResetMouseState();
}

void genModuleEvent::ResetMouseState() {
  std::fill(std::begin(m_buttons), std::end(m_buttons), u8{0});
  m_cursor[0] = m_cursor[1] = kResetPosition;
  m_previousCursor[0] = m_previousCursor[1] = kResetPosition;
}
