/*
 * Runs the life cycle, layout, status bar and command handling of the script editor window. Create
 * builds the single instance and hooks it into the script engine's debugger and compiler; Destroy
 * takes the windows down before the object they refer to. Menu commands and shortcuts do not
 * compile directly: they raise request flags, which ServeCompileRequest acts on once the
 * scheduler's stop flag is down and no script is stopped in the debugger. The slow timer likewise
 * handles clicks and prompts that were noted earlier. Layout derives each child window's place
 * from the main window's size and the set of shown panels.
 */
#include "ScriptEditor/kseMain.h"

#include <strings.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <ctime>

#include "Core/krLogChannelManager.h"
#include "Core/krSafeFile.h"
#include "ScriptEditor/kseMainInternal.h"
#include "User32/plComCtl32ListView.h"
#include "User32/plComCtl32StatusBar.h"
#include "User32/plRichEdit.h"
#include "User32/plSystemLibraries.h"
#include "User32/plUser32.h"
#include "User32/plUser32Timer.h"
#include "Win32/plWin32MessageBox.h"
#include "script/kscEngine.h"

namespace {

constexpr UINT kSlowTick = 500;
constexpr UINT kFastTick = 100;
// The scheduler stops script processes only in its passes, which run while
// the game plays: until then a compile request in WaitProcess mode waits.
constexpr const char* kCompileWaiting =
    "Compile waits: scripts stop only while the game plays (or use Project > Reset)";

// Process-wide state: it outlives the instance and its re-creation.
kseScriptEditor* s_pEditor = nullptr;
u8 s_alive = 0;
u8 s_shown = 0;
// Raised when the user closes the window. The next Show or ConfigurePanels then builds a fresh
// instance before doing its own work.
u8 s_recreate = 0;
HINSTANCE s_moduleInstance = nullptr;

// One colour per TokenClass, in the enum's order; a new class needs its entry at the matching
// position. The first, for kCOMMENT, is opaque green.
constexpr u32 kDefaultColours[kseScriptEditor::kTOKEN_CLASS_COUNT] = {
    0xFF00FF00, 0xFFFF00FF, 0xFFFF0000, 0xFFB40000, 0xFFFF00B4, 0xFFB400B4,
    0xFF000000, 0xFFC800FF, 0xFF0080C8, 0xFF0000FF, 0xFF0000FF,
};

}  // namespace

// A null pointer compares as an empty string, so null and "" are equal.
bool kseSameNoCase(const char* a, const char* b) { return strcasecmp(a ? a : "", b ? b : "") == 0; }

std::string kseBackslashes(std::string text) {
  std::replace(text.begin(), text.end(), '/', '\\');
  return text;
}

// Expects lines that end in a bare '\n' and writes each as "\r\n": "a\nb" goes out as 4 bytes. A
// '\r' already in front of the '\n' would be written twice. Returns true only when the commit
// succeeds too.
bool kseWriteTextFile(const std::string& path, const std::string& text) {
  std::string bytes;
  bytes.reserve(text.size() + text.size() / 16);
  for (char c : text) {
    if (c == '\n') bytes += '\r';
    bytes += c;
  }
  krSafeFile file;
  if (!file.Begin(path.c_str())) return false;
  if (!file.Write(bytes.data(), bytes.size())) {
    file.Abandon();
    return false;
  }
  return file.Commit();
}

// ---- life ---------------------------------------------------------------------------------

kseScriptEditor::kseScriptEditor() {
  std::copy(std::begin(kDefaultColours), std::end(kDefaultColours), m_tokenColours);
}

kseScriptEditor* kseScriptEditor::GetInstance() { return s_pEditor; }
bool kseScriptEditor::IsShown() { return s_shown != 0; }
bool kseScriptEditor::NeedsRecreate() { return s_recreate != 0; }
kscEngine* kseScriptEditor::Engine() { return kscEngine::GetInstance(); }
bool kseScriptEditor::IsAlive() { return s_alive != 0; }
void kseScriptEditor::MarkClosedByUser() {
  s_recreate = 1;
  s_shown = 0;
}

bool kseScriptEditor::Create(HINSTANCE instance, HWND parent) {
  s_moduleInstance = instance;
  if (s_pEditor) Destroy();
  s_pEditor = new kseScriptEditor();
  kseScriptEditor& e = *s_pEditor;
  // The library registers the rich edit window class when it loads, so it has to be in place
  // before BuildWindows can create the source view.
  e.m_hRichEdit = LoadLibraryA("Riched20.dll");
  e.BuildWindows(parent);
  if (kscEngine* engine = Engine()) {
    // The hooks capture nothing and call static functions, so the engine never holds a pointer to
    // this instance, which Recreate may replace.
    engine->m_debugger.m_breakHook = [](const char* file, u16 line) { return OnBreak(file, line); };
    engine->m_debugger.m_refusedCallHook = [](i32 function) { OnRefusedCall(function); };
    engine->m_compiler.m_errorSink = [](const char* file, i32 line, const char* message) {
      OnCompileError(file, line, message);
    };
    engine->m_compiler.m_messageSink = [](const char* file, i32 line, const char* message) {
      OnCompileMessage(file, line, message);
    };
  }
  e.RefreshViews(false);
  e.PaintGutter();
  e.Layout();
  s_alive = 1;
  return true;
}

// Can be called with no instance: the flags are reset and nothing else happens. Otherwise the
// order matters: engine hooks first, then windows, then the library, then the object.
void kseScriptEditor::Destroy() {
  s_recreate = 0;
  s_shown = 0;
  kseScriptEditor* e = s_pEditor;
  if (!e) return;
  e->ClearBreakPointRows();
  kscEngine* engine = Engine();
  if (engine) {
    engine->m_debugger.ClearBreakPoints();
    engine->m_debugger.m_breakHook = nullptr;
    engine->m_debugger.m_callHook = nullptr;
  }
  e->m_breakLine = 0;
  if (e->m_hMain && IsWindow(e->m_hMain)) ShowWindow(e->m_hMain, SW_HIDE);
  // The instance goes: its windows go with it, so that no procedure reaches
  // a freed object.
  if (e->m_hSource && IsWindow(e->m_hSource)) DestroyWindow(e->m_hSource);
  if (e->m_hMain && IsWindow(e->m_hMain)) {
    KillTimer(e->m_hMain, kseTIMER_SLOW);
    KillTimer(e->m_hMain, kseTIMER_FAST);
    DestroyWindow(e->m_hMain);
  }
  // Freed only after the windows are destroyed, because the source view's window procedure lives
  // in this library.
  if (e->m_hRichEdit) FreeLibrary(e->m_hRichEdit);
  // The statics are cleared before the delete, so GetInstance cannot hand out a freed editor.
  s_alive = 0;
  s_pEditor = nullptr;
  delete e;
}

void kseScriptEditor::Recreate() {
  s_recreate = 0;
  Destroy();
  // Reuses the module handle stored by the last Create; the new window has no parent, whatever
  // that call was given.
  Create(s_moduleInstance, nullptr);
}

void kseScriptEditor::Show(bool show) {
  // Has to come before s_shown is set, since Recreate goes through Destroy, which clears that
  // flag.
  if (s_recreate) Recreate();
  s_shown = show ? 1 : 0;
  kseScriptEditor* e = s_pEditor;
  if (!e) return;
  if (show) {
    ShowWindow(e->m_hMain, SW_RESTORE);
    UpdateWindow(e->m_hMain);
    e->RefreshViews(false);
    return;
  }
  // Breakpoints stay set while the window is hidden: they are the user's.
  e->m_breakLine = 0;
  if (kscEngine* engine = Engine()) engine->m_debugger.m_callHook = nullptr;
  ShowWindow(e->m_hMain, SW_HIDE);
}

void kseScriptEditor::ConfigurePanels(bool globals, bool locals, bool functions, bool files, bool breakPoints,
                                      bool processes, bool historic) {
  if (s_recreate) Recreate();
  kseScriptEditor* e = s_pEditor;
  if (!e) return;
  // The parameters start with globals but the enum starts with locals, so each flag is stored by
  // its enum name and not by position.
  e->m_panelShown[ksePANEL_GLOBALS] = globals;
  e->m_panelShown[ksePANEL_LOCALS] = locals;
  e->m_panelShown[ksePANEL_FUNCTIONS] = functions;
  e->m_panelShown[ksePANEL_FILES] = files;
  e->m_panelShown[ksePANEL_BREAKPOINTS] = breakPoints;
  e->m_panelShown[ksePANEL_PROCESSES] = processes;
  e->m_panelShown[ksePANEL_HISTORIC] = historic;
  e->Layout();
  for (i32 p = 0; p < ksePANEL_COUNT; ++p) e->ApplyPanelMenuCheck(static_cast<ksePanel>(p));
  CheckMenuItem(e->m_hSettingsMenu, kseCMD_WAIT_PROCESS, e->m_waitProcess ? static_cast<UINT>(MF_CHECKED) : 0u);
}

HMENU kseScriptEditor::GetMenuPopup(i32 position) const { return GetSubMenu(m_hMenuBar, position); }

void kseScriptEditor::ApplyPanelMenuCheck(ksePanel panel) {
  // Indexed by ksePanel, so the entries follow the panel order and not the command numbers: panel
  // 3, the files panel, maps to command 7.
  static constexpr UINT kItems[ksePANEL_COUNT] = {kseCMD_VIEW_LOCALS,  kseCMD_VIEW_GLOBALS,     kseCMD_VIEW_FUNCTIONS,
                                                  kseCMD_VIEW_FILES,   kseCMD_VIEW_BREAKPOINTS, kseCMD_VIEW_PROCESSES,
                                                  kseCMD_VIEW_HISTORIC};
  CheckMenuItem(m_hViewMenu, kItems[panel], m_panelShown[panel] ? static_cast<UINT>(MF_CHECKED) : 0u);
}

// ---- list helpers -------------------------------------------------------------------------

i32 kseScriptEditor::AppendListRow(HWND list, const char* text) {
  LVITEMA item{};
  item.mask = LVIF_TEXT;
  // The row count is the index just past the last row: with rows 0 to 2 present, the new one is
  // inserted at 3.
  item.iItem = static_cast<int>(SendMessageA(list, LVM_GETITEMCOUNT, 0, 0));
  item.pszText = const_cast<char*>(text);
  const i32 row = static_cast<i32>(SendMessageA(list, LVM_INSERTITEMA, 0, reinterpret_cast<LPARAM>(&item)));
  SetListText(list, row, 0, text);
  return row;
}

void kseScriptEditor::SetListText(HWND list, i32 row, i32 column, const char* text) {
  LVITEMA item{};
  item.mask = LVIF_TEXT;
  item.iItem = row;
  item.iSubItem = column;
  item.pszText = const_cast<char*>(text);
  SendMessageA(list, LVM_SETITEMA, 0, reinterpret_cast<LPARAM>(&item));
}

void kseScriptEditor::EmptyList(HWND list) {
  if (list && SendMessageA(list, LVM_GETITEMCOUNT, 0, 0) > 0) SendMessageA(list, LVM_DELETEALLITEMS, 0, 0);
}

// The size includes the terminator and must be at least 1; longer text is cut to size - 1
// characters. The buffer starts zeroed, so a row that yields no text gives an empty string.
std::string kseScriptEditor::GetListText(HWND list, i32 row, i32 column, size_t size) const {
  std::vector<char> buffer(size, '\0');
  LVITEMA item{};
  item.iSubItem = column;
  item.pszText = buffer.data();
  item.cchTextMax = static_cast<int>(size);
  SendMessageA(list, LVM_GETITEMTEXTA, static_cast<WPARAM>(row), reinterpret_cast<LPARAM>(&item));
  buffer.back() = 0;
  return buffer.data();
}

// ---- status bar and source text -----------------------------------------------------------

void kseScriptEditor::SetStatusPart(i32 part, const char* text) {
  if (m_hStatus) SendMessageA(m_hStatus, SB_SETTEXTA, static_cast<WPARAM>(part), reinterpret_cast<LPARAM>(text));
}

// True from a request until the scheduler's stop flag is down again, the same condition that makes
// ServeCompileRequest hold back.
bool kseScriptEditor::IsCompileWaiting() const {
  kscEngine* engine = Engine();
  return m_compileRequest && engine && engine->m_scheduler.m_stopAll;
}

void kseScriptEditor::UpdateStatusBar() {
  if (!m_hStatus) return;
  // A status bar works out its own place and size from its parent, so zeros are enough to make it
  // follow the main window.
  MoveWindow(m_hStatus, 0, 0, 0, 0, TRUE);
  const bool waiting = IsCompileWaiting();
  if (m_currentFile.IsEmpty() && !waiting) {
    // m_waitShown remembers that the first part still holds the waiting message, so with no file
    // open it is blanked once and not on every call.
    if (m_waitShown) SetStatusPart(0, "");
    m_waitShown = 0;
    return;
  }
  m_waitShown = waiting ? 1 : 0;
  RECT r{};
  GetWindowRect(m_hMain, &r);
  const int width = r.right - r.left;
  if (width != 100) {
    // Right edges of the two parts: a window 800 wide gives 700 and 800, leaving the last 100
    // pixels for the line number. At a width of exactly 100 the first part would have no room, so
    // the parts stay as they were.
    int edges[2] = {width - 100, width};
    SendMessageA(m_hStatus, SB_SETPARTS, 2, reinterpret_cast<LPARAM>(edges));
  }
  std::string part0 = m_currentFile.GetText();
  if (m_modified) part0 += "*";
  SetStatusPart(0, waiting ? kCompileWaiting : part0.c_str());
  // An index of -1 asks for the line of the caret, or of the selection's start. The answer counts
  // from 0, hence the + 1 for display.
  const LRESULT line = SendMessageA(m_hSource, EM_LINEFROMCHAR, static_cast<WPARAM>(-1), 0);
  const std::string part1 = "Ln " + std::to_string(line + 1);
  SetStatusPart(1, part1.c_str());
}

std::string kseScriptEditor::GetText() const {
  if (!m_hSource) return std::string();
  GETTEXTLENGTHEX length{GTL_NUMCHARS, CP_ACP};
  const LRESULT n = SendMessageA(m_hSource, EM_GETTEXTLENGTHEX, reinterpret_cast<WPARAM>(&length), 0);
  if (n <= 0) return std::string();
  // One character more than the text, for the terminator the control writes; the resize after the
  // copy cuts it off again.
  std::string text(static_cast<size_t>(n) + 1, '\0');
  GETTEXTEX get{static_cast<DWORD>(n + 1), GT_DEFAULT, CP_ACP, nullptr, nullptr};
  const LRESULT got =
      SendMessageA(m_hSource, EM_GETTEXTEX, reinterpret_cast<WPARAM>(&get), reinterpret_cast<LPARAM>(text.data()));
  text.resize(static_cast<size_t>(std::max<LRESULT>(0, got)));
  return text;
}

// Lines count from 1 here and from 0 in the control. Setting both selection ends to the line's
// first character leaves a caret and no selected text.
void kseScriptEditor::PlaceCaret(i32 line, bool focus) {
  const LRESULT at = SendMessageA(m_hSource, EM_LINEINDEX, static_cast<WPARAM>(line - 1), 0);
  SendMessageA(m_hSource, EM_SETSEL, static_cast<WPARAM>(at), at);
  if (focus) {
    SendMessageA(m_hSource, EM_SETSEL, static_cast<WPARAM>(at), at);
    SetFocus(m_hSource);
  }
}

// ---- layout -------------------------------------------------------------------------------

namespace {

// Products of a window size and a single-precision factor, formed in
// extended precision and truncated: 480 × 0.7f gives 335.
int kseScale(long value, float factor) {
  return static_cast<int>(static_cast<long double>(value) * static_cast<long double>(factor));
}
int kseScaleLess(long value, float factor, float minus) {
  return static_cast<int>(static_cast<long double>(value) * static_cast<long double>(factor) -
                          static_cast<long double>(minus));
}

void kseSetColumnWidth(HWND list, int column, int width) {
  LVCOLUMNA c{};
  c.mask = LVCF_WIDTH;
  c.cx = width;
  SendMessageA(list, LVM_SETCOLUMNA, static_cast<WPARAM>(column), reinterpret_cast<LPARAM>(&c));
}

}  // namespace

// Stacks the shown panels in a left column and puts the source view above the output list on the
// right. For a 900 by 667 window with three panels, p is 297 and q is 200, so the panels start at
// 0, 200 and 400. The output list then sits at (297, 466), 594 wide and 133 high. With no panel
// shown, the right side takes the whole width.
void kseScriptEditor::Layout() {
  RECT r{};
  if (!m_hMain || !GetWindowRect(m_hMain, &r)) return;
  const long w = r.right - r.left, h = r.bottom - r.top;
  const u32 n =
      static_cast<u32>(std::count_if(std::begin(m_panelShown), std::end(m_panelShown), [](u8 f) { return f; }));
  if (n > 0) {
    const long p = static_cast<long>(static_cast<u32>(w) / 3u) - 3;
    const long q = static_cast<long>(static_cast<u32>(h - 67) / n);
    long y = 0;
    for (i32 i = 0; i < ksePANEL_COUNT; ++i) {
      if (!m_panelShown[i]) continue;
      MoveWindow(m_hPanels[i], 0, static_cast<int>(y), static_cast<int>(p), static_cast<int>(q), TRUE);
      y += q;
      switch (i) {
        case ksePANEL_LOCALS:
        case ksePANEL_GLOBALS:
        case ksePANEL_BREAKPOINTS:
          // In the two-column panels the second column is twice the panel's width, so long texts
          // can be reached by scrolling sideways. With p at 297 the columns are 124 and 594 wide.
          kseSetColumnWidth(m_hPanels[i], 0, kseScale(p, 0.42f));
          kseSetColumnWidth(m_hPanels[i], 1, static_cast<int>(2 * p));
          break;
        case ksePANEL_FILES:
          kseSetColumnWidth(m_hPanels[i], 0, static_cast<int>(2 * p));
          break;
        default:
          kseSetColumnWidth(m_hPanels[i], 0, static_cast<int>(p));
          break;
      }
    }
    for (i32 i = 0; i < ksePANEL_COUNT; ++i) ShowWindow(m_hPanels[i], m_panelShown[i] ? SW_SHOW : SW_HIDE);
    MoveWindow(m_hOutput, static_cast<int>(p), kseScale(h, 0.7f), static_cast<int>(w - p - 9),
               kseScaleLess(h, 0.3f, 67.0f), TRUE);
    MoveWindow(m_hSource, static_cast<int>(p + kseGutterWidth), 0, static_cast<int>(w - p - 29), kseScale(h, 0.7f),
               TRUE);
  } else {
    for (HWND panel : m_hPanels) ShowWindow(panel, SW_HIDE);
    MoveWindow(m_hOutput, 0, kseScale(h, 0.7f), static_cast<int>(w - 9), kseScaleLess(h, 0.3f, 67.0f), TRUE);
    MoveWindow(m_hSource, kseGutterWidth, 0, static_cast<int>(w - 29), kseScale(h, 0.7f), TRUE);
  }
  kseSetColumnWidth(m_hOutput, 0, kseScale(w, 1.5f));
  // Script calls are reported only while the Historic panel is shown. Since the hook is set here,
  // any change to that panel's flag must be followed by a Layout.
  if (kscEngine* engine = Engine()) {
    if (m_panelShown[ksePANEL_HISTORIC])
      engine->m_debugger.m_callHook = [](i32 function, i32 latent) { OnScriptCall(function, latent); };
    else
      engine->m_debugger.m_callHook = nullptr;
  }
}

// Enforces a minimum of 400 by 400, height first. Either correction returns without laying out,
// because the children would be placed for a size that is about to change.
void kseScriptEditor::OnSize() {
  RECT r{};
  if (!GetWindowRect(m_hMain, &r)) return;
  const int w = r.right - r.left, h = r.bottom - r.top;
  if (h < 400) {
    MoveWindow(m_hMain, r.left, r.top, std::max(w, 400), 400, TRUE);
    return;
  }
  if (w < 400) {
    MoveWindow(m_hMain, r.left, r.top, 400, h, TRUE);
    return;
  }
  Layout();
  // Heights are rounded down to a multiple of 16, so 650 becomes 640. As 400 is itself such a
  // multiple, rounding cannot take the window below the minimum.
  if (h % 16 != 0) MoveWindow(m_hMain, r.left, r.top, w, (h / 16) * 16, TRUE);
  PaintGutter();
}

// ---- commands and keys --------------------------------------------------------------------

void kseScriptEditor::RequestCompile(bool all) {
  m_breakLine = 0;
  m_compileRequest = 1;
  // Only ever raised here, so a later request for one file does not narrow a pending request for
  // all of them.
  if (all) m_compileAllRequest = 1;
  if (m_waitProcess) {
    // Asks the scheduler to stop the running scripts; the request is not served while this flag is
    // up. Outside WaitProcess mode it is left alone.
    if (kscEngine* engine = Engine()) engine->m_scheduler.m_stopAll = 1;
  }
}

void kseScriptEditor::ServeCompileRequest() {
  if (!m_compileRequest) return;
  kscEngine* engine = Engine();
  if (engine && engine->m_scheduler.m_stopAll) return;
  // Inside a stop the interpreter is in the middle of a word: the request
  // waits until the stop has been left.
  if (m_stopped) return;
  // Both flags are dropped before the compile starts, so a request raised while it runs is kept
  // for the next call instead of being wiped at the end.
  m_compileRequest = 0;
  if (m_compileAllRequest) {
    m_compileAllRequest = 0;
    CompileAll();
  } else {
    CompileOpenedFile();
  }
}

// F7 alone compiles everything and Ctrl+F7 just the opened file. Save and open arrive as WM_CHAR
// with the control codes of Ctrl+S (0x13) and Ctrl+O (0x0F), while the function keys are taken
// from WM_KEYDOWN.
void kseScriptEditor::HandleShortcut(UINT msg, WPARAM wParam) {
  if (msg == WM_KEYDOWN && wParam == VK_CONTROL)
    m_controlDown = 1;
  else if (msg == WM_KEYUP && wParam == VK_CONTROL)
    m_controlDown = 0;
  else if (msg == WM_KEYDOWN && wParam == VK_F5 && m_controlDown)
    OnCommand(kseCMD_RUN);
  else if (msg == WM_KEYDOWN && wParam == VK_F7)
    RequestCompile(!m_controlDown);
  else if (msg == WM_CHAR && wParam == 0x13 && m_controlDown) {
    if (m_modified) {
      // Names are compared without regard to case, so one file does not enter the list twice under
      // different spellings.
      const bool listed = std::any_of(m_changedFiles.begin(), m_changedFiles.end(), [this](const krString& f) {
        return kseSameNoCase(f.GetText(), m_currentFile.GetText());
      });
      if (!listed) m_changedFiles.push_back(m_currentFile);
    }
    if (!m_currentFile.IsEmpty())
      SaveFile();
    else
      SaveFileAs();
  } else if (msg == WM_CHAR && wParam == 0x0F && m_controlDown) {
    OpenFile();
  }
}

void kseScriptEditor::OnCommand(UINT id) {
  // The flag is flipped first, because both Layout and the menu check mark read it.
  auto flipPanel = [this](ksePanel panel) {
    m_panelShown[panel] = !m_panelShown[panel];
    Layout();
    ApplyPanelMenuCheck(panel);
  };
  kscEngine* engine = Engine();
  switch (id) {
    case kseCMD_NEW:
      NewFile();
      break;
    case kseCMD_OPEN:
      OpenFile();
      break;
    case kseCMD_SAVE:
      if (!m_currentFile.IsEmpty())
        SaveFile();
      else
        SaveFileAs();
      break;
    case kseCMD_SAVE_AS:
      SaveFileAs();
      break;
    case kseCMD_VIEW_LOCALS:
      flipPanel(ksePANEL_LOCALS);
      break;
    case kseCMD_VIEW_GLOBALS:
      flipPanel(ksePANEL_GLOBALS);
      break;
    case kseCMD_VIEW_FILES:
      flipPanel(ksePANEL_FILES);
      break;
    case kseCMD_VIEW_BREAKPOINTS:
      flipPanel(ksePANEL_BREAKPOINTS);
      break;
    case kseCMD_VIEW_PROCESSES:
      flipPanel(ksePANEL_PROCESSES);
      break;
    case kseCMD_VIEW_FUNCTIONS:
      flipPanel(ksePANEL_FUNCTIONS);
      break;
    case kseCMD_VIEW_HISTORIC:
      m_panelShown[ksePANEL_HISTORIC] = !m_panelShown[ksePANEL_HISTORIC];
      // The record is dropped whether the panel is being shown or hidden, so each showing starts
      // with an empty history.
      m_callHistory.clear();
      EmptyList(m_hPanels[ksePANEL_HISTORIC]);
      Layout();
      ApplyPanelMenuCheck(ksePANEL_HISTORIC);
      break;
    case kseCMD_COMPILE_ALL:
      RequestCompile(true);
      break;
    case kseCMD_COMPILE_FILE:
      RequestCompile(false);
      break;
    case kseCMD_RUN:
      RunSelectedFunction();
      break;
    case kseCMD_CLEAR_BREAKPOINTS:
      // The rows and the engine's own breakpoints are separate lists and have to be cleared
      // together; the flag then asks for the gutter to be redrawn.
      ClearBreakPointRows();
      if (engine) engine->m_debugger.ClearBreakPoints();
      m_gutterRedraw = 1;
      break;
    case kseCMD_WRITE_COMPILE_INFO:
      WriteCompileInfo();
      break;
    case kseCMD_WAIT_PROCESS:
      // Affects later requests only: one that is already waiting has raised the scheduler's stop
      // flag, and this does not lower it.
      m_waitProcess = !m_waitProcess;
      CheckMenuItem(m_hSettingsMenu, kseCMD_WAIT_PROCESS, m_waitProcess ? static_cast<UINT>(MF_CHECKED) : 0u);
      break;
    case kseCMD_UPDATE_FUNCTIONS:
      UpdateFunctionsView();
      break;
    case kseCMD_UPDATE_FILES:
      UpdateFilesView();
      break;
    case kseCMD_WRITE_HISTORIC:
      WriteCallHistory();
      break;
    case kseCMD_OPEN_PROJECT:
      RunFileDialog(true, false);
      break;
    case kseCMD_SAVE_PROJECT:
      SaveProject();
      break;
    case kseCMD_RESET:
      // During a stop the interpreter is still inside a script, so resetting the scheduler is
      // refused with a warning.
      if (m_stopped) {
        KR_LOG(krLOG_WARNING, "Script code cannot be reset while a script is stopped");
        break;
      }
      if (engine) engine->m_scheduler.Reset();
      RefreshViews(false);
      break;
    default:
      break;  // 21 to 23 act only inside a stop
  }
}

void kseScriptEditor::PromptUnsaved() {
  if (!m_closePrompt && !m_openPrompt) return;
  const bool close = m_closePrompt != 0;
  // Both flags are cleared before the message box opens. The box runs its own message loop, in
  // which the slow timer can fire again and would otherwise bring up a second prompt.
  m_closePrompt = 0;
  m_openPrompt = 0;
  if (MessageBoxA(m_hMain, kseUnsavedPrompt, kseEditorCaption, MB_YESNO) != IDYES) return;
  if (close) {
    // Raised again for the handling of WM_CLOSE. SendMessageA returns only after that, when this
    // object may already be gone, so no member is touched afterwards.
    m_closePrompt = 1;
    if (kscEngine* engine = Engine()) engine->m_debugger.m_callHook = nullptr;
    SendMessageA(m_hMain, WM_CLOSE, 0, 0);
  } else {
    RunFileDialog(false, true);
  }
}

void kseScriptEditor::OnSlowTimer() {
  OnOutputClicked();
  OnBreakPointClicked();
  OnFunctionClicked();
  OnFileClicked();
  PromptUnsaved();
  // The prompt may have closed the window.
  if (s_pEditor != this || !m_windowOpen) return;
  DetectChanges();
  if (m_panelShown[ksePANEL_PROCESSES]) UpdateProcessView();
}
