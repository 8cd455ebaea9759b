#include "GeneralController/genModuleScript.h"

#include <cstdio>

#include "FrameworkBase/wdUsersPlacement.h"
#include "ScriptEditor/kseMain.h"
#include "User32/plUser32.h"
#include "script/kscEngine.h"

genModuleScript::genModuleScript(wdControllerBase* controller) : wdModuleBase(controller) {}

genModuleScript::~genModuleScript() { DestroyEditor(); }

void genModuleScript::m_vKill() {
  DestroyEditor();
  wdModuleBase::m_vKill();
}

void genModuleScript::CreateEditor() {
  kscInit();
  if (!kseScriptEditor::GetInstance()) kseScriptEditor::Create(nullptr, nullptr);
  m_bOwnsEditor = true;
  // Compile errors go to the console from now on, and refused calls are
  // not reported, until the user's close makes the window anew.
  if (kscEngine* engine = kscEngine::GetInstance()) {
    engine->m_compiler.m_errorSink = [](const char* file, i32 line, const char* message) {
      std::printf("%s(%d):%s\n", file ? file : "", line, message ? message : "");
    };
    engine->m_debugger.m_refusedCallHook = nullptr;
  }
}

void genModuleScript::DestroyEditor() {
  if (!m_bOwnsEditor) return;
  m_bOwnsEditor = false;
  kseScriptEditor::Destroy();
}

HWND genModuleScript::GetEditorWindow() const {
  kseScriptEditor* editor = kseScriptEditor::GetInstance();
  return editor ? editor->GetMainWindow() : nullptr;
}

bool genModuleScript::IsEditorVisible() const { return m_bOwnsEditor && kseScriptEditor::IsShown(); }

void genModuleScript::SetEditorVisible(bool visible) {
  if (!m_bOwnsEditor || !kseScriptEditor::GetInstance()) {
    if (!visible) return;
    CreateEditor();
  }
  constexpr char kPlacementSection[] = "SCRIPT_EDITOR";
  if (visible) {
    kseScriptEditor::Show(true);
    kseScriptEditor::ConfigurePanels(false, true, true, true, false, false, false);
    RECT r{};
    if (wdReadUsersPlacement(kPlacementSection, r, "genModuleScript"))
      SetWindowPos(GetEditorWindow(), nullptr, r.left, r.top, r.right - r.left, r.bottom - r.top, SWP_NOZORDER);
  } else {
    RECT r{};
    if (GetWindowRect(GetEditorWindow(), &r)) wdSaveUsersPlacement(kPlacementSection, r);
    kseScriptEditor::Show(false);
  }
}
