// The script editor: breakpoints and the break loop.
#include <strings.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <ctime>

#include "Core/krPath.h"
#include "ScriptEditor/kseMain.h"
#include "ScriptEditor/kseMainInternal.h"
#include "User32/plComCtl32ListView.h"
#include "User32/plRichEdit.h"
#include "User32/plUser32.h"
#include "script/kscEngine.h"

// ---- breakpoints --------------------------------------------------------------------------

namespace {

// Joins the two parts of a path as name, blank, folder, the text of column 1 in the breakpoint
// list. ToggleBreakPoint finds rows by comparing this text and OnBreakPointClicked splits it
// again, so all three must agree on the format.
std::string kseBreakRowFile(const krString& file) {
  krString name, folder;
  GetFileNameOfPath(name, file);
  GetFolderOfPath(folder, file);
  return kseBackslashes(std::string(name.GetText()) + " " + folder.GetText());
}

}  // namespace

void kseScriptEditor::ClearBreakPointRows() { EmptyList(m_hPanels[ksePANEL_BREAKPOINTS]); }

void kseScriptEditor::ToggleBreakPoint() {
  kscEngine* engine = Engine();
  if (m_currentFile.IsEmpty() || !engine) return;
  // With -1 the control answers for the line that holds the caret, counted from zero. The debugger
  // and the list count from one, so a caret on the first line gives 0 + 1 = 1.
  const u16 line = static_cast<u16>(SendMessageA(m_hSource, EM_LINEFROMCHAR, static_cast<WPARAM>(-1), 0) + 1);
  HWND panel = m_hPanels[ksePANEL_BREAKPOINTS];
  const std::string lineText = std::to_string(line);
  const std::string fileText = kseBreakRowFile(m_currentFile);
  // The debugger decides whether this click sets or removes; the list only mirrors it and is
  // brought in line afterwards.
  if (engine->m_debugger.IsBreakPoint(m_currentFile, line)) {
    engine->m_debugger.RemoveBreakPoint(m_currentFile, line);
    const i32 rows = static_cast<i32>(SendMessageA(panel, LVM_GETITEMCOUNT, 0, 0));
    for (i32 row = 0; row < rows; ++row) {
      // Rows carry no key of their own, so a row is found by its texts. Both columns must match,
      // because the same line number can be listed for several files.
      if (kseSameNoCase(GetListText(panel, row, 0, 32).c_str(), lineText.c_str()) &&
          kseSameNoCase(GetListText(panel, row, 1, 512).c_str(), fileText.c_str())) {
        SendMessageA(panel, LVM_DELETEITEM, static_cast<WPARAM>(row), 0);
        // The row count was taken before the deletion, so the loop must not go on with it.
        break;
      }
    }
  } else {
    engine->m_debugger.AddBreakPoint(m_currentFile, line);
    const i32 row = AppendListRow(panel, lineText.c_str());
    SetListText(panel, row, 1, fileText.c_str());
  }
  // Nothing is painted here; WatchScroll sees the flag and repaints the gutter.
  m_gutterRedraw = 1;
}

void kseScriptEditor::OnOutputClicked() {
  // The flag is cleared before the work starts, so one click is served once.
  if (!m_outputClicked) return;
  m_outputClicked = 0;
  const i32 row = static_cast<i32>(SendMessageA(m_hOutput, LVM_GETSELECTIONMARK, 0, 0));
  // The selection mark is -1 when the list has none.
  if (row < 0) return;
  // The row number is also the index into m_outputFiles and m_outputLines, which AppendOutput
  // fills in step with the list. A file that is already open is not loaded again, since LoadFile
  // would replace unsaved edits with the text on disk.
  if (static_cast<size_t>(row) < m_outputFiles.size() &&
      !kseSameNoCase(m_outputFiles[row].GetText(), m_currentFile.GetText()))
    LoadFile(m_outputFiles[row]);
  // This comes after LoadFile, because the line number belongs to the newly loaded text.
  if (static_cast<size_t>(row) < m_outputLines.size()) PlaceCaret(m_outputLines[row], true);
}

void kseScriptEditor::OnBreakPointClicked() {
  if (!m_breakPointsClicked) return;
  m_breakPointsClicked = 0;
  HWND panel = m_hPanels[ksePANEL_BREAKPOINTS];
  const i32 row = static_cast<i32>(SendMessageA(panel, LVM_GETSELECTIONMARK, 0, 0));
  if (row < 0) return;
  const std::string lineText = GetListText(panel, row, 0, 32);
  if (lineText.empty()) return;
  const std::string fileText = GetListText(panel, row, 1, 512);
  // The name ends at the first blank; the folder is everything after it, so
  // that a folder with blanks names the right file.
  const size_t blank = fileText.find(' ');
  // Both halves must be non-empty. "a.txt C:\scripts" has its blank at 5 and becomes
  // "C:\scripts\a.txt".
  if (blank != std::string::npos && blank > 0 && blank + 1 < fileText.size()) {
    const std::string path = fileText.substr(blank + 1) + "\\" + fileText.substr(0, blank);
    if (!kseSameNoCase(path.c_str(), m_currentFile.GetText())) LoadFile(krString(path.c_str()));
  }
  const i32 line = std::atoi(lineText.c_str());
  // Lines count from one, and atoi gives 0 for text that is not a number, so 0 means there is
  // nowhere to go.
  if (line > 0) PlaceCaret(line, true);
}

// ---- the break loop -----------------------------------------------------------------------

void kseScriptEditor::ShowBreakMode(bool on) {
  const UINT state = on ? MF_ENABLED : MF_GRAYED;
  // The popup has no command id in the menu bar; its own handle is used to address it.
  EnableMenuItem(m_hMenuBar, static_cast<UINT>(reinterpret_cast<UINT_PTR>(m_hDebugMenu)), MF_BYCOMMAND | state);
  for (UINT id : {kseCMD_CONTINUE, kseCMD_STEP_OVER, kseCMD_STEP_INTO}) EnableMenuItem(m_hDebugMenu, id, state);
  // Reset goes the opposite way to the debug commands: it is grayed while a script is stopped.
  EnableMenuItem(m_hProjectMenu, kseCMD_RESET, on ? MF_GRAYED : MF_ENABLED);
  // Changes to the bar do not show until it is redrawn.
  DrawMenuBar(m_hMain);
  if (!on) {
    // Lines count from one, so 0 matches no row and PaintGutter draws no stop bar.
    m_breakLine = 0;
    m_gutterRedraw = 1;
  }
}

// Holds the script at a breakpoint by running a message loop of its own, so the editor stays
// usable during the stop. It returns true once the debugger has been told how to go on, or at once
// when there is no open editor or no engine. It returns false when WM_QUIT or a compile request
// ends the wait.
bool kseScriptEditor::OnBreak(const char* file, u16 line) {
  kseScriptEditor* e = kseScriptEditor::GetInstance();
  kscEngine* engine = Engine();
  if (!e || !e->m_windowOpen || !engine) return true;
  // The loop below still dispatches menu commands; OpenProject looks at this flag and refuses to
  // compile during the stop.
  e->m_stopped = 1;
  e->RefreshViews(true);
  if (!kseSameNoCase(file, e->m_currentFile.GetText())) e->LoadFile(krString(file ? file : ""));
  // Must follow LoadFile, which sets m_breakLine back to 0.
  e->m_breakLine = line;
  const LRESULT at = SendMessageA(e->m_hSource, EM_LINEINDEX, static_cast<WPARAM>(line - 1), 0);
  SendMessageA(e->m_hSource, EM_SETSEL, static_cast<WPARAM>(at), at);
  e->ShowBreakMode(true);
  e->m_gutterRedraw = 1;
  MSG msg{};
  for (;;) {
    // The instance may have been re-created by what was dispatched, or the
    // user may have closed the window.
    e = kseScriptEditor::GetInstance();
    if (!e || !e->m_windowOpen) {
      if (e) {
        e->m_stopped = 0;
        if (e->m_hMain && IsWindow(e->m_hMain)) e->ShowBreakMode(false);
        // ShowBreakMode is skipped when the window is gone, so the line is reset here as well.
        e->m_breakLine = 0;
      }
      // The hook and the breakpoints go before Run, otherwise the script could stop again with no
      // editor window to resume it.
      engine->m_debugger.m_breakHook = nullptr;
      engine->m_debugger.ClearBreakPoints();
      engine->m_debugger.Run();
      return true;
    }
    if (!GetMessageA(&msg, nullptr, 0, 0)) {
      // GetMessageA has taken WM_QUIT out of the queue. It is posted again so that the outer
      // message loop ends too.
      PostQuitMessage(0);
      e->m_stopped = 0;
      return false;
    }
    // A menu choice has 0 in the high word and its command id in the low word.
    const bool command = msg.message == WM_COMMAND && HIWORD(msg.wParam) == 0;
    const UINT id = LOWORD(msg.wParam);
    auto leave = [e]() {
      e->m_stopped = 0;
      e->ShowBreakMode(false);
    };
    // Keys and commands that end the stop are handled here and return before DispatchMessageA, so
    // the window procedure does not see them.
    if ((msg.message == WM_KEYDOWN && msg.wParam == VK_F5) || (command && id == kseCMD_CONTINUE)) {
      leave();
      engine->m_debugger.Run();
      return true;
    }
    if ((msg.message == WM_KEYDOWN && msg.wParam == VK_F11) || (command && id == kseCMD_STEP_INTO)) {
      leave();
      engine->m_debugger.StepInto();
      return true;
    }
    // Windows treats F10 as a system key and reports it with WM_SYSKEYDOWN, unlike F5 and F11.
    if ((msg.message == WM_SYSKEYDOWN && msg.wParam == VK_F10) || (command && id == kseCMD_STEP_OVER)) {
      leave();
      engine->m_debugger.StepOver();
      return true;
    }
    TranslateMessage(&msg);
    DispatchMessageA(&msg);
    // The dispatched message may have replaced the instance, so the pointer is fetched again
    // before the request is read.
    e = kseScriptEditor::GetInstance();
    if (e && e->m_compileRequest) {
      // The run is abandoned; the request is served once the stop is over.
      e->m_stopped = 0;
      return false;
    }
  }
}
