#include "GeneralController/genModuleScript.h"

#include "User32/plUser32.h"

namespace {

constexpr DWORD kEditMultiLine = 0x0004;  // ES_MULTILINE

}  // namespace

genModuleScript::genModuleScript(wdControllerBase* controller) : wdModuleBase(controller) {}

genModuleScript::~genModuleScript() { DestroyEditor(); }

void genModuleScript::m_vKill() {
  DestroyEditor();
  wdModuleBase::m_vKill();
}

void genModuleScript::DestroyEditor() {
  if (m_hEditor && IsWindow(m_hEditor)) DestroyWindow(m_hEditor);
  m_hEditor = nullptr;
}

bool genModuleScript::IsEditorVisible() const { return m_hEditor && IsWindow(m_hEditor) && IsWindowVisible(m_hEditor); }

void genModuleScript::SetEditorVisible(bool visible) {
  if (m_hEditor && !IsWindow(m_hEditor)) m_hEditor = nullptr;
  if (!m_hEditor) {
    if (!visible) return;
    // A window of its own: the text control's notifications are not the
    // main window's commands.
    m_hEditor = CreateWindowExA(0, "Edit", "Script Editor", WS_POPUP | WS_CAPTION | WS_SYSMENU | kEditMultiLine, 0, 0,
                                640, 480, nullptr, nullptr, nullptr, nullptr);
    if (!m_hEditor) return;
  }
  ShowWindow(m_hEditor, visible ? SW_SHOW : SW_HIDE);
}
