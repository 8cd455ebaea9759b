// The script editor's windows: the main window's class, its children, its
// menus and the procedures of the window and of its subclassed controls.
#include <algorithm>
#include <string>

#include "Core/krLogChannelManager.h"
#include "ScriptEditor/kseMain.h"
#include "User32/plComCtl32ListView.h"
#include "User32/plComCtl32StatusBar.h"
#include "User32/plRichEdit.h"
#include "User32/plUser32.h"
#include "User32/plUser32Dialog.h"
#include "User32/plUser32Timer.h"

namespace {

constexpr const char* kEditorClassName = "MY_SCRIPTEDITOR_CLASSNAME";
constexpr DWORD kExLeft = 0;  // WS_EX_LEFT

struct kseMenuEntry {
  UINT id;
  const char* text;
};

// The initializer_list refers to its entries and does not own them. That works for kEditorMenus,
// whose entries live as long as the program; a popup filled inside a function would be left
// pointing at entries that are gone.
struct kseMenuPopup {
  const char* title;
  std::initializer_list<kseMenuEntry> items;
};

// The numbers come back in WM_COMMAND, where WindowProc passes on those from kseCMD_NEW to
// kseCMD_RESET, so a new entry must lie in that range. They do not follow the order shown. The
// text after "\t" is a label and does not make the key work.
const kseMenuPopup kEditorMenus[] = {
    {"File", {{1, "New"}, {2, "Open script \tCtrl+O"}, {3, "Save current script \tCtrl+S"}, {4, "Save as..."}}},
    {"View",
     {{5, "Local variables"},
      {6, "Global variables"},
      {11, "Functions list"},
      {7, "Scripts list"},
      {8, "Breakpoints list"},
      {9, "Script functions in process"},
      {10, "Activate historic"}}},
    {"Project",
     {{24, "Open and compile a project"}, {25, "Save project"}, {26, "Reset all application's script code"}}},
    {"Build",
     {{12, "Recompile all compiled scripts \tF7"},
      {13, "Compile opened file \tCtrl+F7"},
      {14, "Run selected script procedure \tCtrl+F5"},
      {15, "Remove all break points"},
      {16, "Update \"InfoScriptCompile.txt\""}}},
    {"Debug", {{21, "Continue execution \tF5"}, {22, "Go to next line \tF10"}, {23, "Go to next instruction \tF11"}}},
    {"Settings", {{17, "WaitProcess Mode"}}},
    {"Window", {{18, "Update functions view"}, {19, "Update files view"}, {20, "Update \"ScriptExecHistoric.txt\""}}},
};

// Positions in kEditorMenus counted from 0, so "Project", the third menu, is 2. BuildMenus uses
// them to keep the popups' handles; moving or inserting a menu means changing them.
constexpr i32 kMenuProject = 2;
constexpr i32 kMenuView = 1;
constexpr i32 kMenuDebug = 4;
constexpr i32 kMenuSettings = 5;

// Indexed by panel number. BuildWindows takes a null second title to mean a panel of one column.
const char* const kPanelTitles[ksePANEL_COUNT][2] = {
    {"Local variables", "Value"}, {"Global variables", "Value"}, {"Compiled functions", nullptr},
    {"Compiled files", nullptr},  {"Break point line", "File"},  {"Functions in process", nullptr},
    {"Historic", nullptr},
};

}  // namespace

// The counter gives each list its own control id; for a child window, the menu argument carries
// that id.
HWND kseScriptEditor::MakeListView(bool gridLines, const char* const* titles, i32 columns) {
  ++m_controlCounter;
  HWND list = CreateWindowExA(
      0, WC_LISTVIEWA, "", WS_CHILD | WS_VISIBLE | WS_BORDER | LVS_REPORT | LVS_SINGLESEL | LVS_SHOWSELALWAYS, 0, 0, 5,
      5, m_hMain, reinterpret_cast<HMENU>(static_cast<UINT_PTR>(m_controlCounter)), nullptr, nullptr);
  if (!list) return nullptr;
  // The first argument names the styles to change and the second their new values. Naming the grid
  // in the first even when gridLines is false makes sure that it is switched off.
  SendMessageA(list, LVM_SETEXTENDEDLISTVIEWSTYLE, LVS_EX_FULLROWSELECT | LVS_EX_GRIDLINES,
               LVS_EX_FULLROWSELECT | (gridLines ? LVS_EX_GRIDLINES : 0));
  for (i32 c = 0; c < columns; ++c) {
    LVCOLUMNA column{};
    column.mask = LVCF_FMT | LVCF_WIDTH | LVCF_TEXT | LVCF_SUBITEM;
    column.fmt = LVCFMT_LEFT;
    column.cx = 64;
    column.pszText = const_cast<char*>("NULL");
    column.iSubItem = c;
    SendMessageA(list, LVM_INSERTCOLUMNA, static_cast<WPARAM>(c), reinterpret_cast<LPARAM>(&column));
    // Narrowing the mask to the text makes this second message replace the "NULL" title and leave
    // the width and format as inserted.
    column.mask = LVCF_TEXT;
    column.pszText = const_cast<char*>(titles[c]);
    SendMessageA(list, LVM_SETCOLUMNA, static_cast<WPARAM>(c), reinterpret_cast<LPARAM>(&column));
  }
  return list;
}

void kseScriptEditor::BuildMenus() {
  m_hMenuBar = CreateMenu();
  for (i32 p = 0; p < static_cast<i32>(std::size(kEditorMenus)); ++p) {
    HMENU popup = CreatePopupMenu();
    for (const kseMenuEntry& item : kEditorMenus[p].items) AppendMenuA(popup, MF_STRING, item.id, item.text);
    AppendMenuA(m_hMenuBar, MF_POPUP, reinterpret_cast<UINT_PTR>(popup), kEditorMenus[p].title);
    if (p == kMenuView) m_hViewMenu = popup;
    if (p == kMenuDebug) m_hDebugMenu = popup;
    if (p == kMenuSettings) m_hSettingsMenu = popup;
    if (p == kMenuProject) m_hProjectMenu = popup;
  }
  for (UINT id : {kseCMD_CONTINUE, kseCMD_STEP_OVER, kseCMD_STEP_INTO}) EnableMenuItem(m_hDebugMenu, id, MF_GRAYED);
  EnableMenuItem(m_hProjectMenu, kseCMD_RESET, MF_ENABLED);
  // The bar knows a popup by the handle given to AppendMenuA as its id, so that same value greys
  // the whole Debug menu.
  EnableMenuItem(m_hMenuBar, static_cast<UINT>(reinterpret_cast<UINT_PTR>(m_hDebugMenu)), MF_BYCOMMAND | MF_GRAYED);
  DrawMenuBar(m_hMain);
  SetMenu(m_hMain, m_hMenuBar);
}

// The main window must come first, since the status bar, menus, panels and source view are
// attached to it. If it cannot be created, the function returns with m_hMain null and builds none
// of them.
void kseScriptEditor::BuildWindows(HWND parent) {
  WNDCLASSEXA wc{};
  if (!GetClassInfoExA(nullptr, kEditorClassName, &wc)) {
    wc.cbSize = sizeof(wc);
    wc.style = CS_HREDRAW | CS_VREDRAW;
    wc.lpfnWndProc = WindowProc;
    wc.hbrBackground = reinterpret_cast<HBRUSH>(static_cast<INT_PTR>(COLOR_WINDOW + 1));
    wc.lpszClassName = kEditorClassName;
    RegisterClassExA(&wc);
  }
  m_hMain = CreateWindowExA(kExLeft, kEditorClassName, "Script Editor", WS_VISIBLE | WS_OVERLAPPEDWINDOW, 5, 5, 100,
                            100, parent, nullptr, nullptr, nullptr);
  if (!m_hMain) {
    KR_LOG(krLOG_FAILED, "La fen\xeatre ScriptEditor n'a pas pu s'ouvrir");
    return;
  }
  ShowWindow(m_hMain, SW_HIDE);
  SetTimer(m_hMain, kseTIMER_SLOW, 500, nullptr);
  SetTimer(m_hMain, kseTIMER_FAST, 100, nullptr);
  RECT r{};
  GetWindowRect(m_hMain, &r);
  m_hStatus = CreateStatusWindowA(WS_CHILD | WS_VISIBLE | WS_CLIPSIBLINGS | CCS_BOTTOM | SBARS_SIZEGRIP | SBT_TOOLTIPS,
                                  "", m_hMain, 0);
  BuildMenus();
  for (i32 p = 0; p < ksePANEL_COUNT; ++p) {
    const i32 columns = kPanelTitles[p][1] ? 2 : 1;
    m_hPanels[p] = MakeListView(p != ksePANEL_HISTORIC, kPanelTitles[p], columns);
    // SetWindowLongPtrA returns the list's former procedure. It is kept by panel number because
    // PanelProc must pass messages on to it, or the list would no longer draw itself or react.
    m_panelProcs[p] =
        reinterpret_cast<WNDPROC>(SetWindowLongPtrA(m_hPanels[p], GWL_WNDPROC, reinterpret_cast<LONG_PTR>(PanelProc)));
    ShowWindow(m_hPanels[p], m_panelShown[p] ? SW_SHOW : SW_HIDE);
  }
  const char* const outputTitle[] = {"OutPut"};
  m_hOutput = MakeListView(false, outputTitle, 1);
  // The output list shares PanelProc but stands outside m_hPanels, so its former procedure has a
  // field of its own.
  m_outputProc =
      reinterpret_cast<WNDPROC>(SetWindowLongPtrA(m_hOutput, GWL_WNDPROC, reinterpret_cast<LONG_PTR>(PanelProc)));
  m_hSource =
      CreateWindowExA(0, RICHEDIT_CLASSA, "",
                      WS_CHILD | WS_VISIBLE | WS_VSCROLL | WS_HSCROLL | ES_SUNKEN | ES_AUTOHSCROLL | ES_MULTILINE, 0, 0,
                      5, 5, m_hMain, nullptr, nullptr, nullptr);
  m_sourceProc =
      reinterpret_cast<WNDPROC>(SetWindowLongPtrA(m_hSource, GWL_WNDPROC, reinterpret_cast<LONG_PTR>(SourceViewProc)));
  // Windows sends WM_SIZE when the size really changes, and the two calls differ by one pixel so
  // that each does change it. They come last, when the child windows exist.
  MoveWindow(m_hMain, r.left, r.top, 639, 479, TRUE);
  MoveWindow(m_hMain, r.left, r.top, 640, 480, TRUE);
}

LRESULT kseScriptEditor::WindowProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  kseScriptEditor* e = GetInstance();
  // Messages that arrive while CreateWindowExA is still running find m_hMain not yet set and get
  // the default treatment, as do those that come once m_windowOpen is cleared.
  if (!IsAlive() || !e || !e->m_windowOpen || hwnd != e->m_hMain) return DefWindowProcA(hwnd, msg, wParam, lParam);
  e->HandleShortcut(msg, wParam);
  switch (msg) {
    case WM_SIZE:
      e->OnSize();
      return 0;
    case WM_SETFOCUS:
      // The keyboard goes on to the source view, where the user types.
      if (e->m_hSource && IsWindow(e->m_hSource)) SetFocus(e->m_hSource);
      return 0;
    case WM_CLOSE:
      // With unsaved text, the first WM_CLOSE sets m_closePrompt and is swallowed, so the window
      // stays. A WM_CLOSE that finds m_closePrompt already set goes through and closes it.
      if (e->m_modified && !e->m_closePrompt) {
        e->m_closePrompt = 1;
        return 0;
      }
      // The default handling of WM_CLOSE destroys the window. Clearing m_windowOpen beforehand
      // sends the messages of that destruction past the editor's own handling.
      e->m_windowOpen = 0;
      e->m_closePrompt = 0;
      KillTimer(hwnd, kseTIMER_SLOW);
      KillTimer(hwnd, kseTIMER_FAST);
      MarkClosedByUser();
      return DefWindowProcA(hwnd, msg, wParam, lParam);
    case WM_COMMAND:
      // A high word of 0 marks a menu choice; notifications from controls carry their code there.
      if (HIWORD(wParam) == 0 && LOWORD(wParam) >= kseCMD_NEW && LOWORD(wParam) <= kseCMD_RESET)
        e->OnCommand(LOWORD(wParam));
      return 0;
    case WM_PAINT: {
      // The window's painting wipes the gutter: it comes back at once.
      const LRESULT painted = DefWindowProcA(hwnd, msg, wParam, lParam);
      e->DrawGutterShapes();
      return painted;
    }
    case WM_TIMER:
      e->PaintGutter();
      if (wParam == kseTIMER_FAST)
        e->WatchScroll();
      else if (wParam == kseTIMER_SLOW)
        e->OnSlowTimer();
      return 0;
    default:
      return DefWindowProcA(hwnd, msg, wParam, lParam);
  }
}

LRESULT kseScriptEditor::SourceViewProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  kseScriptEditor* e = GetInstance();
  if (!e || hwnd != e->m_hSource) return DefWindowProcA(hwnd, msg, wParam, lParam);
  // Taken before the compile request is served, because the editor may be gone afterwards. For the
  // same reason the instance is looked up again below, and the last line uses this copy instead of
  // the editor's field.
  const WNDPROC original = e->m_sourceProc;
  e->ServeCompileRequest();
  e = GetInstance();
  if (!e) return DefWindowProcA(hwnd, msg, wParam, lParam);
  e->HandleShortcut(msg, wParam);
  if (msg == WM_KEYDOWN && wParam == VK_F9) e->ToggleBreakPoint();
  return original ? CallWindowProcA(original, hwnd, msg, wParam, lParam) : DefWindowProcA(hwnd, msg, wParam, lParam);
}

LRESULT kseScriptEditor::PanelProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  kseScriptEditor* e = GetInstance();
  if (!e) return DefWindowProcA(hwnd, msg, wParam, lParam);
  WNDPROC original = hwnd == e->m_hOutput ? e->m_outputProc : nullptr;
  i32 panel = -1;
  for (i32 p = 0; p < ksePANEL_COUNT; ++p) {
    if (e->m_hPanels[p] == hwnd) {
      panel = p;
      original = e->m_panelProcs[p];
    }
  }
  e->HandleShortcut(msg, wParam);
  // The click is merely noted here, as the list has yet to handle it and its selection is still
  // the old one. OnFunctionClicked and OnFileClicked read the row later. The message goes on to
  // the list in either case.
  if (msg == WM_LBUTTONDOWN || msg == WM_LBUTTONDBLCLK) {
    if (hwnd == e->m_hOutput)
      e->m_outputClicked = 1;
    else if (panel == ksePANEL_FUNCTIONS)
      e->m_functionsClicked = 1;
    else if (panel == ksePANEL_FILES)
      e->m_filesClicked = 1;
    else if (panel == ksePANEL_BREAKPOINTS)
      e->m_breakPointsClicked = 1;
  }
  return original ? CallWindowProcA(original, hwnd, msg, wParam, lParam) : DefWindowProcA(hwnd, msg, wParam, lParam);
}
