#include "ScriptEditor/kseMain.h"

#include <strings.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <ctime>

#include "Core/krFile.h"
#include "Core/krLogChannelManager.h"
#include "Core/krPath.h"
#include "Core/krSafeFile.h"
#include "ScriptEditor/kseProject.h"
#include "User32/plComCtl32ListView.h"
#include "User32/plComCtl32StatusBar.h"
#include "User32/plGdi32.h"
#include "User32/plRichEdit.h"
#include "User32/plSystemLibraries.h"
#include "User32/plUser32.h"
#include "User32/plUser32Dialog.h"
#include "User32/plUser32Timer.h"
#include "Win32/plWin32File.h"
#include "Win32/plWin32Kernel.h"
#include "Win32/plWin32MessageBox.h"
#include "script/kscEngine.h"
#include "window/kwCallWin32.h"

namespace {

constexpr const char* kEditorCaption = "Script editor";
constexpr const char* kUnsavedPrompt = "Current file is not saved. \n\tContinue?";
constexpr const char* kCompiledMessage = "Compiled";
constexpr UINT kSlowTick = 500;
constexpr UINT kFastTick = 100;
constexpr int kGutterWidth = 20;
// The scheduler stops script processes only in its passes, which run while
// the game plays: until then a compile request in WaitProcess mode waits.
constexpr const char* kCompileWaiting =
    "Compile waits: scripts stop only while the game plays (or use Project > Reset)";
// The data folder beside the program's folder, which Compiled files names
// its files from.
constexpr const char* kDataFolder = "..\\Data";
// The gutter's pens and brushes.
constexpr COLORREF kGutterGrey = RGB(235, 235, 235);
constexpr COLORREF kBreakPointColour = RGB(120, 0, 0);
constexpr COLORREF kStopBarPen = RGB(150, 150, 0);
constexpr COLORREF kStopBarBrush = RGB(235, 235, 0);

// Process-wide state: it outlives the instance and its re-creation.
kseScriptEditor* s_pEditor = nullptr;
u8 s_alive = 0;
u8 s_shown = 0;
u8 s_recreate = 0;
HINSTANCE s_moduleInstance = nullptr;
std::string s_lastSeenText;
i32 s_lastFirstVisible = -1;

constexpr u32 kDefaultColours[kseScriptEditor::kTOKEN_CLASS_COUNT] = {
    0xFF00FF00, 0xFFFF00FF, 0xFFFF0000, 0xFFB40000, 0xFFFF00B4, 0xFFB400B4,
    0xFF000000, 0xFFC800FF, 0xFF0080C8, 0xFF0000FF, 0xFF0000FF,
};

constexpr const char* kDirectives[] = {"#include", "#define", "#pragma", "#message", "#error"};
constexpr const char* kTypeWords[] = {"krBool", "krString", "krChar", "krVString", "false", "true",
                                      "void",   "bool",     "s8",     "u8",        "s16",   "u16",
                                      "s32",    "u32",      "s64",    "u64",       "f64",   "f32"};
constexpr const char* kStatementWords[] = {"if",    "for",    "do",     "while", "static",
                                           "const", "extern", "return", "break", "continue"};
constexpr const char* kCompoundOperators[] = {"+=", "-=", "*=", "/=", "!=", "<<", ">>", "&&", "||", "++", "--"};

bool kseIsBlank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

bool kseIsPunctuation(char c) { return c != 0 && std::strchr("!&'()*+,-/:;<=>?[]{|}~\\\"", c) != nullptr; }

template <size_t N>
bool kseInList(const std::string& token, const char* const (&list)[N], bool ignoreCase) {
  for (const char* word : list) {
    if (ignoreCase ? strcasecmp(token.c_str(), word) == 0 : token == word) return true;
  }
  return false;
}

bool kseSameNoCase(const char* a, const char* b) { return strcasecmp(a ? a : "", b ? b : "") == 0; }

std::string kseBackslashes(std::string text) {
  std::replace(text.begin(), text.end(), '/', '\\');
  return text;
}

std::string kseTwoDigits(int value) {
  char buffer[16];
  std::snprintf(buffer, sizeof(buffer), "%02d", value);
  return buffer;
}

// Text mode on disk: each line feed becomes a carriage return and a line
// feed. The old file stays whole until the new one is complete.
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

std::string kseFolderOf(const krString& path) {
  krString folder;
  GetFolderOfPath(folder, path);
  return folder.GetText();
}

}  // namespace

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
  e.m_hRichEdit = LoadLibraryA("Riched20.dll");
  e.BuildWindows(parent);
  if (kscEngine* engine = Engine()) {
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
  if (e->m_hRichEdit) FreeLibrary(e->m_hRichEdit);
  s_alive = 0;
  s_pEditor = nullptr;
  delete e;
}

void kseScriptEditor::Recreate() {
  s_recreate = 0;
  Destroy();
  Create(s_moduleInstance, nullptr);
}

void kseScriptEditor::Show(bool show) {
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
  static constexpr UINT kItems[ksePANEL_COUNT] = {kseCMD_VIEW_LOCALS,  kseCMD_VIEW_GLOBALS,     kseCMD_VIEW_FUNCTIONS,
                                                  kseCMD_VIEW_FILES,   kseCMD_VIEW_BREAKPOINTS, kseCMD_VIEW_PROCESSES,
                                                  kseCMD_VIEW_HISTORIC};
  CheckMenuItem(m_hViewMenu, kItems[panel], m_panelShown[panel] ? static_cast<UINT>(MF_CHECKED) : 0u);
}

// ---- list helpers -------------------------------------------------------------------------

i32 kseScriptEditor::AppendListRow(HWND list, const char* text) {
  LVITEMA item{};
  item.mask = LVIF_TEXT;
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

bool kseScriptEditor::IsCompileWaiting() const {
  kscEngine* engine = Engine();
  return m_compileRequest && engine && engine->m_scheduler.m_stopAll;
}

void kseScriptEditor::UpdateStatusBar() {
  if (!m_hStatus) return;
  MoveWindow(m_hStatus, 0, 0, 0, 0, TRUE);
  const bool waiting = IsCompileWaiting();
  if (m_currentFile.IsEmpty() && !waiting) {
    if (m_waitShown) SetStatusPart(0, "");
    m_waitShown = 0;
    return;
  }
  m_waitShown = waiting ? 1 : 0;
  RECT r{};
  GetWindowRect(m_hMain, &r);
  const int width = r.right - r.left;
  if (width != 100) {
    int edges[2] = {width - 100, width};
    SendMessageA(m_hStatus, SB_SETPARTS, 2, reinterpret_cast<LPARAM>(edges));
  }
  std::string part0 = m_currentFile.GetText();
  if (m_modified) part0 += "*";
  SetStatusPart(0, waiting ? kCompileWaiting : part0.c_str());
  const LRESULT line = SendMessageA(m_hSource, EM_LINEFROMCHAR, static_cast<WPARAM>(-1), 0);
  const std::string part1 = "Ln " + std::to_string(line + 1);
  SetStatusPart(1, part1.c_str());
}

std::string kseScriptEditor::GetText() const {
  if (!m_hSource) return std::string();
  GETTEXTLENGTHEX length{GTL_NUMCHARS, CP_ACP};
  const LRESULT n = SendMessageA(m_hSource, EM_GETTEXTLENGTHEX, reinterpret_cast<WPARAM>(&length), 0);
  if (n <= 0) return std::string();
  std::string text(static_cast<size_t>(n) + 1, '\0');
  GETTEXTEX get{static_cast<DWORD>(n + 1), GT_DEFAULT, CP_ACP, nullptr, nullptr};
  const LRESULT got =
      SendMessageA(m_hSource, EM_GETTEXTEX, reinterpret_cast<WPARAM>(&get), reinterpret_cast<LPARAM>(text.data()));
  text.resize(static_cast<size_t>(std::max<LRESULT>(0, got)));
  return text;
}

void kseScriptEditor::PlaceCaret(i32 line, bool focus) {
  const LRESULT at = SendMessageA(m_hSource, EM_LINEINDEX, static_cast<WPARAM>(line - 1), 0);
  SendMessageA(m_hSource, EM_SETSEL, static_cast<WPARAM>(at), at);
  if (focus) {
    SendMessageA(m_hSource, EM_SETSEL, static_cast<WPARAM>(at), at);
    SetFocus(m_hSource);
  }
}

// ---- colouring ----------------------------------------------------------------------------

COLORREF kseScriptEditor::ToColorRef(u32 argb) {
  return RGB(static_cast<BYTE>(argb >> 16), static_cast<BYTE>(argb >> 8), static_cast<BYTE>(argb));
}

bool kseScriptEditor::NextToken(const std::string& line, size_t& p, size_t& start, size_t& end) {
  const size_t size = line.size();
  if (p >= size) return false;
  while (p < size && kseIsBlank(line[p])) ++p;
  if (p >= size || line[p] == 0) return false;
  start = p;
  end = p + 1;
  const char c = line[p];
  if (c == '"' || c == '\'') {
    size_t close = p + 1;
    while (close < size && line[close] != c && line[close] != '\r' && line[close] != '\n') ++close;
    if (close >= size || line[close] != c) return false;
    end = close + 1;
  } else if (kseIsPunctuation(c)) {
    if (!std::strchr("();[]", c)) {
      while (end < size && line[end] != 0 && !kseIsBlank(line[end]) && line[end] != ';' && kseIsPunctuation(line[end]))
        ++end;
    }
  } else {
    while (end < size && line[end] != 0 && !kseIsBlank(line[end]) && !kseIsPunctuation(line[end])) ++end;
  }
  p = end;
  return true;
}

i32 kseScriptEditor::ClassifyToken(const std::string& token) {
  if (token.size() >= 2 && (token.front() == '"' || token.front() == '\'') && token.back() == token.front())
    return kQUOTED;
  if (kseInList(token, kDirectives, false)) return kDIRECTIVE;
  if (kseInList(token, kTypeWords, false)) return kTYPE_WORD;
  if (kseInList(token, kStatementWords, false)) return kSTATEMENT_WORD;
  if ((token.size() == 1 && kseIsPunctuation(token[0])) || kseInList(token, kCompoundOperators, true)) return kOPERATOR;
  if (token.size() > 2 && token[0] == '0' &&
      std::all_of(token.begin() + 2, token.end(), [](char c) { return std::isxdigit(static_cast<unsigned char>(c)); }))
    return kINTEGER;
  const bool minus = !token.empty() && token[0] == '-';
  auto only = [&token](const char* set) {
    return std::all_of(token.begin(), token.end(),
                       [set](char c) { return (c >= '0' && c <= '9') || (c != 0 && std::strchr(set, c)); });
  };
  if (only("+-")) return minus ? kMINUS_INTEGER : kINTEGER;
  if (only("+-.")) return minus ? kMINUS_REAL : kREAL;
  return kDEFAULT;
}

void kseScriptEditor::ColourLine(const std::string& line, i32 start) {
  CHARFORMAT2A format{};
  format.cbSize = sizeof(format);
  format.dwMask = CFM_COLOR;
  size_t p = 0, from = 0, to = 0;
  while (NextToken(line, p, from, to)) {
    const i32 b = start + static_cast<i32>(from);
    if (to - from >= 2 && line[from] == '/' && line[from + 1] == '/') {
      i32 end = start + static_cast<i32>(line.size());
      if (!line.empty() && line.back() == '\r') --end;
      SendMessageA(m_hSource, EM_SETSEL, static_cast<WPARAM>(b), end);
      format.crTextColor = ToColorRef(m_tokenColours[kCOMMENT]);
      SendMessageA(m_hSource, EM_SETCHARFORMAT, SCF_SELECTION, reinterpret_cast<LPARAM>(&format));
      return;
    }
    SendMessageA(m_hSource, EM_SETSEL, static_cast<WPARAM>(b), b + static_cast<i32>(to - from));
    format.crTextColor = ToColorRef(m_tokenColours[ClassifyToken(line.substr(from, to - from))]);
    SendMessageA(m_hSource, EM_SETCHARFORMAT, SCF_SELECTION, reinterpret_cast<LPARAM>(&format));
  }
}

void kseScriptEditor::ColourLines(i32 firstLine, i32 count) {
  const std::string text = GetText();
  if (text.empty()) return;
  DWORD selection = 0;
  SendMessageA(m_hSource, EM_GETSEL, reinterpret_cast<WPARAM>(&selection), 0);
  const LRESULT first = SendMessageA(m_hSource, EM_LINEINDEX, static_cast<WPARAM>(firstLine), 0);
  if (first < 0) return;
  size_t q = static_cast<size_t>(first);
  SendMessageA(m_hSource, EM_HIDESELECTION, 1, 0);
  i32 line = firstLine;
  do {
    SendMessageA(m_hSource, EM_SETSEL, q, static_cast<LPARAM>(q));
    size_t b = q;
    while (b > 0 && text[b - 1] != '\r' && text[b - 1] != '\n') --b;
    size_t e = q;
    while (e < text.size() && text[e] != '\r' && text[e] != '\n') ++e;
    if (e < text.size()) ++e;
    ColourLine(text.substr(b, e - b), static_cast<i32>(b));
    q += e - b;
    if (e == b) break;
    ++line;
  } while (line <= firstLine + count && q < text.size());
  SendMessageA(m_hSource, EM_SETSEL, static_cast<WPARAM>(first), first);
  SendMessageA(m_hSource, EM_SETSEL, selection, static_cast<LPARAM>(selection));
  CHARFORMAT2A format{};
  format.cbSize = sizeof(format);
  format.dwMask = CFM_COLOR;
  format.crTextColor = ToColorRef(m_tokenColours[kDEFAULT]);
  SendMessageA(m_hSource, EM_SETCHARFORMAT, SCF_SELECTION, reinterpret_cast<LPARAM>(&format));
  SendMessageA(m_hSource, EM_HIDESELECTION, 0, 0);
}

void kseScriptEditor::DetectChanges() {
  const std::string text = GetText();
  const std::string& seen = s_lastSeenText;
  // Exact comparison: a change of letter case is a change too.
  if (text != seen) {
    if (m_justLoaded)
      m_justLoaded = 0;
    else
      m_modified = 1;
    const i64 a = static_cast<i64>(seen.size()) - 1;
    const i64 z = static_cast<i64>(text.size()) - 1;
    if (a < z) {
      i64 j = 0;
      while (j < a && seen[static_cast<size_t>(j)] == text[static_cast<size_t>(j)]) ++j;
      i64 i = z, k = a;
      while (i > 0 && k >= 0 && seen[static_cast<size_t>(k)] == text[static_cast<size_t>(i)]) {
        --i;
        --k;
      }
      const i32 c = static_cast<i32>(SendMessageA(m_hSource, EM_LINEFROMCHAR, static_cast<WPARAM>(j), 0));
      const i32 d = static_cast<i32>(SendMessageA(m_hSource, EM_LINEFROMCHAR, static_cast<WPARAM>(i), 0));
      if (d >= c) ColourLines(c, d - c);
    } else {
      const i32 caret = static_cast<i32>(SendMessageA(m_hSource, EM_LINEFROMCHAR, static_cast<WPARAM>(-1), 0));
      ColourLines(caret, 1);
    }
  }
  s_lastSeenText = text;
}

void kseScriptEditor::WatchScroll() {
  const i32 first = static_cast<i32>(SendMessageA(m_hSource, EM_GETFIRSTVISIBLELINE, 0, 0));
  if (s_lastFirstVisible < 0) {
    s_lastFirstVisible = first;
  } else if (first != s_lastFirstVisible || m_gutterRedraw) {
    PaintGutter();
    s_lastFirstVisible = first;
    m_gutterRedraw = 0;
  }
  SendMessageA(m_hSource, EM_LINESCROLL, 0, 0);
}

void kseScriptEditor::PaintGutter() {
  m_gutterShapes.clear();
  RECT main{};
  if (!m_hMain || !GetWindowRect(m_hMain, &main)) return;
  const int width = main.right - main.left;
  bool anyPanel = std::any_of(std::begin(m_panelShown), std::end(m_panelShown), [](u8 f) { return f != 0; });
  const int left = anyPanel ? width / 3 - 3 : 0;
  UpdateStatusBar();
  RECT view{};
  if (m_hSource && GetWindowRect(m_hSource, &view)) {
    const int height = view.bottom - view.top;
    m_gutterShapes.push_back({kseGutterShape::Strip, RECT{left, 0, left + kGutterWidth, height}});
    kscEngine* engine = Engine();
    if (!m_currentFile.IsEmpty() && engine) {
      const i32 first = static_cast<i32>(SendMessageA(m_hSource, EM_GETFIRSTVISIBLELINE, 0, 0));
      const kscBreakPointsCtrl& debugger = engine->m_debugger;
      auto lineOf = [first](int row) { return static_cast<u16>(first + 1 + row); };
      if (debugger.IsBreakPoint(m_currentFile, lineOf(0)))
        m_gutterShapes.push_back({kseGutterShape::BreakPoint, RECT{left + 4, 4, left + 16, 16}});
      if (height - 30 > 10) {
        for (int row = 1, y = 4 + 16; y - 16 + 6 < height - 30; ++row, y += 16) {
          if (debugger.IsBreakPoint(m_currentFile, lineOf(row)))
            m_gutterShapes.push_back({kseGutterShape::BreakPoint, RECT{left + 4, y, left + 16, y + 12}});
        }
      }
      if (m_breakLine == lineOf(0))
        m_gutterShapes.push_back({kseGutterShape::StopBar, RECT{left + 5, 7, left + 15, 12}});
      if (height - 30 > 7) {
        for (int row = 1, y = 7 + 16; y < height - 30; ++row, y += 16) {
          if (m_breakLine == lineOf(row))
            m_gutterShapes.push_back({kseGutterShape::StopBar, RECT{left + 5, y, left + 15, y + 5}});
        }
      }
    }
  }
  DrawGutterShapes();
}

void kseScriptEditor::DrawGutterShapes() const {
  HDC dc = GetDC(m_hMain);
  if (!dc) return;
  HPEN greyPen = CreatePen(PS_SOLID, 0, kGutterGrey);
  HBRUSH greyBrush = CreateSolidBrush(kGutterGrey);
  HPEN breakPen = CreatePen(PS_SOLID, 0, kBreakPointColour);
  HBRUSH breakBrush = CreateSolidBrush(kBreakPointColour);
  HPEN stopPen = CreatePen(PS_SOLID, 0, kStopBarPen);
  HBRUSH stopBrush = CreateSolidBrush(kStopBarBrush);
  const HGDIOBJ oldPen = SelectObject(dc, greyPen);
  const HGDIOBJ oldBrush = SelectObject(dc, greyBrush);
  for (const kseGutterShape& shape : m_gutterShapes) {
    const RECT& r = shape.m_rect;
    switch (shape.m_kind) {
      case kseGutterShape::Strip:
        SelectObject(dc, greyPen);
        SelectObject(dc, greyBrush);
        Rectangle(dc, r.left, r.top, r.right, r.bottom);
        break;
      case kseGutterShape::BreakPoint:
        SelectObject(dc, breakPen);
        SelectObject(dc, breakBrush);
        Ellipse(dc, r.left, r.top, r.right, r.bottom);
        break;
      case kseGutterShape::StopBar:
        SelectObject(dc, stopPen);
        SelectObject(dc, stopBrush);
        Rectangle(dc, r.left, r.top, r.right, r.bottom);
        break;
    }
  }
  SelectObject(dc, oldPen);
  SelectObject(dc, oldBrush);
  ReleaseDC(m_hMain, dc);
  for (HGDIOBJ object :
       {static_cast<HGDIOBJ>(greyPen), static_cast<HGDIOBJ>(greyBrush), static_cast<HGDIOBJ>(breakPen),
        static_cast<HGDIOBJ>(breakBrush), static_cast<HGDIOBJ>(stopPen), static_cast<HGDIOBJ>(stopBrush)})
    DeleteObject(object);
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
    MoveWindow(m_hSource, static_cast<int>(p + kGutterWidth), 0, static_cast<int>(w - p - 29), kseScale(h, 0.7f), TRUE);
  } else {
    for (HWND panel : m_hPanels) ShowWindow(panel, SW_HIDE);
    MoveWindow(m_hOutput, 0, kseScale(h, 0.7f), static_cast<int>(w - 9), kseScaleLess(h, 0.3f, 67.0f), TRUE);
    MoveWindow(m_hSource, kGutterWidth, 0, static_cast<int>(w - 29), kseScale(h, 0.7f), TRUE);
  }
  kseSetColumnWidth(m_hOutput, 0, kseScale(w, 1.5f));
  if (kscEngine* engine = Engine()) {
    if (m_panelShown[ksePANEL_HISTORIC])
      engine->m_debugger.m_callHook = [](i32 function, i32 latent) { OnScriptCall(function, latent); };
    else
      engine->m_debugger.m_callHook = nullptr;
  }
}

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
  if (h % 16 != 0) MoveWindow(m_hMain, r.left, r.top, w, (h / 16) * 16, TRUE);
  PaintGutter();
}

// ---- commands and keys --------------------------------------------------------------------

void kseScriptEditor::RequestCompile(bool all) {
  m_breakLine = 0;
  m_compileRequest = 1;
  if (all) m_compileAllRequest = 1;
  if (m_waitProcess) {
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
  m_compileRequest = 0;
  if (m_compileAllRequest) {
    m_compileAllRequest = 0;
    CompileAll();
  } else {
    CompileOpenedFile();
  }
}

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
      ClearBreakPointRows();
      if (engine) engine->m_debugger.ClearBreakPoints();
      m_gutterRedraw = 1;
      break;
    case kseCMD_WRITE_COMPILE_INFO:
      WriteCompileInfo();
      break;
    case kseCMD_WAIT_PROCESS:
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
  m_closePrompt = 0;
  m_openPrompt = 0;
  if (MessageBoxA(m_hMain, kUnsavedPrompt, kEditorCaption, MB_YESNO) != IDYES) return;
  if (close) {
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

// ---- files --------------------------------------------------------------------------------

void kseScriptEditor::NewFile() {
  // Unsaved text is not thrown away without asking.
  if (m_modified && MessageBoxA(m_hMain, kUnsavedPrompt, kEditorCaption, MB_YESNO) != IDYES) return;
  SetWindowTextA(m_hSource, "");
  m_currentFile.Assign("");
  SetStatusPart(0, "");
  m_breakLine = 0;
  m_modified = 0;
  m_justLoaded = 1;
}

void kseScriptEditor::LoadFile(const krString& path) {
  krFile file;
  if (!file.Open(path.GetText(), "rt")) {
    KR_LOG(krLOG_WARNING, "File not opened");
    return;
  }
  const u32 size = file.GetLength();
  std::string text(size, '\0');
  const u32 got = size ? file.Read(text.data(), 1, size) : 0;
  text.resize(got);
  // Text only: a file with NUL bytes would come back cut short when saved.
  if (text.find('\0') != std::string::npos) {
    KR_LOG(krLOG_WARNING, "File not opened: %s is not a text file", path.GetText());
    MessageBoxA(m_hMain, "This file is not a text file", kEditorCaption, MB_OK);
    return;
  }
  // The flags change only once the new text is there.
  m_modified = 0;
  m_justLoaded = 1;
  SetWindowTextA(m_hSource, text.c_str());
  const LRESULT length = SendMessageA(m_hSource, WM_GETTEXTLENGTH, 0, 0);
  const i32 lastLine = static_cast<i32>(SendMessageA(m_hSource, EM_LINEFROMCHAR, static_cast<WPARAM>(length), 0));
  ColourLines(0, lastLine);
  m_currentFile.Assign(kseBackslashes(path.GetText()).c_str());
  SetStatusPart(0, m_currentFile.GetText());
  m_breakLine = 0;
  m_gutterRedraw = 1;
}

void kseScriptEditor::SaveFile() {
  if (m_currentFile.IsEmpty()) return;
  std::string text = GetText();
  std::replace(text.begin(), text.end(), '\r', '\n');
  if (!kseWriteTextFile(m_currentFile.GetText(), text)) {
    MessageBoxA(m_hMain, "File can not be saved", kEditorCaption, MB_OK);
    return;
  }
  m_modified = 0;
}

void kseScriptEditor::SaveFileAs() {
  krString path;
  const std::string folder = kseFolderOf(m_currentFile);
  if (!kwFileDialog(path, "", folder.c_str(), 0, true)) return;
  m_currentFile.Assign(kseBackslashes(path.GetText()).c_str());
  SetStatusPart(0, m_currentFile.GetText());
  SaveFile();
}

void kseScriptEditor::RunFileDialog(bool project, bool wholePathAsFolder) {
  krString path;
  std::string folder = ".";
  if (!m_currentFile.IsEmpty()) folder = wholePathAsFolder ? m_currentFile.GetText() : kseFolderOf(m_currentFile);
  if (!kwFileDialog(path, "", folder.c_str(), 0, false) || path.IsEmpty()) return;
  if (project)
    OpenProject(path);
  else
    LoadFile(path);
}

void kseScriptEditor::OpenFile() {
  if (m_modified) {
    m_openPrompt = 1;
    return;
  }
  RunFileDialog(false, false);
}

void kseScriptEditor::OpenProject(const krString& projectPath) {
  kscEngine* engine = Engine();
  if (!engine) return;
  if (m_stopped) {
    KR_LOG(krLOG_WARNING, "Script project %s not compiled: a script is stopped", projectPath.GetText());
    return;
  }
  kseProjectOptions options;
  options.m_beforeCompile = [](const krString& name) { OnCompileMessage(name.GetText(), 1, kCompiledMessage); };
  kseCompileProject(*engine, projectPath, options);
  RefreshViews(false);
  m_changedFiles.clear();
}

void kseScriptEditor::SaveProject() {
  std::string text;
  if (kscEngine* engine = Engine()) {
    if (const std::vector<krString>* files = engine->m_debugger.GetSourceFiles()) {
      for (const krString& name : *files) {
        if (name.IsEmpty()) continue;
        krString relative;
        kseMakeRelativePath(relative, name);
        text += relative.GetText();
        text += '\n';
      }
    }
  }
  krString path;
  const std::string folder = kseFolderOf(m_currentFile);
  if (!kwFileDialog(path, "", folder.c_str(), 0, true)) return;
  if (!kseWriteTextFile(path.GetText(), text)) MessageBoxA(m_hMain, "Project can not be saved", kEditorCaption, MB_OK);
}

// ---- compiling and running ----------------------------------------------------------------

void kseScriptEditor::ClearOutput() {
  m_outputFiles.clear();
  m_outputLines.clear();
  m_declaredMessages.clear();
  EmptyList(m_hOutput);
}

void kseScriptEditor::AppendOutput(const std::string& row, i32 line, const char* file) {
  AppendListRow(m_hOutput, row.c_str());
  m_outputLines.push_back(line);
  m_outputFiles.emplace_back(kseBackslashes(file ? file : "").c_str());
}

void kseScriptEditor::CompileAll() {
  SaveFile();
  ClearOutput();
  kscEngine* engine = Engine();
  if (engine && engine->m_debugger.GetSourceFiles()) {
    // Compiling may add names to the table: work on a copy.
    const std::vector<krString> files = *engine->m_debugger.GetSourceFiles();
    for (const krString& name : files) {
      if (name.IsEmpty()) continue;
      OnCompileMessage(name.GetText(), 1, kCompiledMessage);
      engine->m_compiler.CompileFile(name);
    }
    engine->m_debugger.RefreshBreakPoints();
    m_changedFiles.clear();
  }
  RefreshViews(false);
}

void kseScriptEditor::CompileOpenedFile() {
  if (m_currentFile.IsEmpty()) return;
  ClearOutput();
  SaveFile();
  const krString name = m_currentFile;
  OnCompileMessage(name.GetText(), 1, kCompiledMessage);
  kscEngine* engine = Engine();
  if (engine) engine->m_compiler.CompileFile(name);
  RefreshViews(false);
  if (engine) engine->m_debugger.RefreshBreakPoints();
  auto it = std::find_if(m_changedFiles.begin(), m_changedFiles.end(),
                         [&name](const krString& f) { return kseSameNoCase(f.GetText(), name.GetText()); });
  if (it != m_changedFiles.end()) m_changedFiles.erase(it);
}

namespace {

std::string kseOutputRow(const char* file, i32 line, const std::string& middle, const char* message) {
  krString full;
  kscBreakPointsCtrl::MakeFullPath(krString(file ? file : ""), full);
  krString name, folder;
  GetFileNameOfPath(name, full);
  GetFolderOfPath(folder, full);
  std::string row = std::string(name.GetText()) + " Line:" + std::to_string(line) + middle + (message ? message : "") +
                    " Dir: " + folder.GetText();
  return kseBackslashes(row);
}

void kseEchoDiagnostic(const char* file, i32 line, const char* message) {
  char text[1024];
  std::snprintf(text, sizeof(text), "%s(%d):%s\n", file ? file : "", line, message ? message : "");
  OutputDebugStringA(text);
  std::fputs(text, stdout);
}

}  // namespace

void kseScriptEditor::OnCompileError(const char* file, i32 line, const char* message) {
  kseScriptEditor* e = s_pEditor;
  if (!e) return;
  kseEchoDiagnostic(file, line, message);
  e->AppendOutput(kseOutputRow(file, line, " Error: ", message), line, file);
}

void kseScriptEditor::OnCompileMessage(const char* file, i32 line, const char* message) {
  kseScriptEditor* e = s_pEditor;
  if (!e) return;
  kseEchoDiagnostic(file, line, message);
  const std::string text = message ? message : "";
  // "Fonction %s déjà déclarée": the first report of each function since the
  // last compile command comes from compiling its file again.
  if (text.size() >= 22) {
    const std::string key = text.substr(0, 9) + text.substr(text.size() - 13);
    if (kseSameNoCase(key.c_str(),
                      "Fonction d\xe9j\xe0 d\xe9"
                      "clar\xe9"
                      "e")) {
      const bool seen = std::any_of(e->m_declaredMessages.begin(), e->m_declaredMessages.end(),
                                    [&text](const krString& m) { return kseSameNoCase(m.GetText(), text.c_str()); });
      if (!seen) {
        e->m_declaredMessages.emplace_back(text.c_str());
        return;
      }
    }
  }
  const std::string middle = text == kCompiledMessage ? std::string(MakeTimeStamp().GetText()) : " Warning: ";
  e->AppendOutput(kseOutputRow(file, line, middle, message), line, file);
}

void kseScriptEditor::RunSelectedFunction() {
  HWND list = m_hPanels[ksePANEL_FUNCTIONS];
  const i32 row = static_cast<i32>(SendMessageA(list, LVM_GETSELECTIONMARK, 0, 0));
  if (row < 0) return;
  std::string text = GetListText(list, row, 0, 512);
  if (text.empty()) return;
  text.insert(text.size() >= 2 ? text.size() - 2 : text.size(), " ");
  std::vector<std::string> words;
  size_t at = 0;
  while (at < text.size()) {
    const size_t end = std::min(text.find(' ', at), text.size());
    if (end > at) words.push_back(text.substr(at, end - at));
    at = end + 1;
  }
  if (words.size() != 3 || !kseSameNoCase(words[2].c_str(), "()")) return;
  kscEngine* engine = Engine();
  if (!engine) return;
  const i32 function = engine->m_scheduler.FindFunction(words[1].c_str(), {});
  if (function < 0) return;
  if (!m_changedFiles.empty() || m_modified)
    MessageBoxA(m_hMain, "Warning: A function was changed but was not recompiled!", kEditorCaption, MB_OK);
  if (m_waitProcess) {
    engine->m_scheduler.StartLatent(function, 0, 0, 0, 0, 0, 0);
    return;
  }
  // The result is not used, but a function that gives one writes it.
  krString stringResult;
  alignas(16) unsigned char scalarResult[64] = {};
  void* result = engine->m_types.IsValid(engine->m_functions.GetReturnType(function)) &&
                         engine->m_functions.GetReturnType(function) == kscTYPE_KRSTRING
                     ? static_cast<void*>(&stringResult)
                     : static_cast<void*>(scalarResult);
  engine->m_scheduler.CallFunction(function, result, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr);
}

void kseScriptEditor::OnRefusedCall(i32 function) {
  kseScriptEditor* e = s_pEditor;
  if (!e) return;
  const std::string text = "Function " + std::string(GetFunctionSignature(function).GetText()) +
                           " can not be executed, errors in its script file";
  MessageBoxA(e->m_hMain, text.c_str(), kEditorCaption, MB_OK);
}

// ---- breakpoints --------------------------------------------------------------------------

namespace {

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
  const u16 line = static_cast<u16>(SendMessageA(m_hSource, EM_LINEFROMCHAR, static_cast<WPARAM>(-1), 0) + 1);
  HWND panel = m_hPanels[ksePANEL_BREAKPOINTS];
  const std::string lineText = std::to_string(line);
  const std::string fileText = kseBreakRowFile(m_currentFile);
  if (engine->m_debugger.IsBreakPoint(m_currentFile, line)) {
    engine->m_debugger.RemoveBreakPoint(m_currentFile, line);
    const i32 rows = static_cast<i32>(SendMessageA(panel, LVM_GETITEMCOUNT, 0, 0));
    for (i32 row = 0; row < rows; ++row) {
      if (kseSameNoCase(GetListText(panel, row, 0, 32).c_str(), lineText.c_str()) &&
          kseSameNoCase(GetListText(panel, row, 1, 512).c_str(), fileText.c_str())) {
        SendMessageA(panel, LVM_DELETEITEM, static_cast<WPARAM>(row), 0);
        break;
      }
    }
  } else {
    engine->m_debugger.AddBreakPoint(m_currentFile, line);
    const i32 row = AppendListRow(panel, lineText.c_str());
    SetListText(panel, row, 1, fileText.c_str());
  }
  m_gutterRedraw = 1;
}

void kseScriptEditor::OnOutputClicked() {
  if (!m_outputClicked) return;
  m_outputClicked = 0;
  const i32 row = static_cast<i32>(SendMessageA(m_hOutput, LVM_GETSELECTIONMARK, 0, 0));
  if (row < 0) return;
  if (static_cast<size_t>(row) < m_outputFiles.size() &&
      !kseSameNoCase(m_outputFiles[row].GetText(), m_currentFile.GetText()))
    LoadFile(m_outputFiles[row]);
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
  if (blank != std::string::npos && blank > 0 && blank + 1 < fileText.size()) {
    const std::string path = fileText.substr(blank + 1) + "\\" + fileText.substr(0, blank);
    if (!kseSameNoCase(path.c_str(), m_currentFile.GetText())) LoadFile(krString(path.c_str()));
  }
  const i32 line = std::atoi(lineText.c_str());
  if (line > 0) PlaceCaret(line, true);
}

// ---- the break loop -----------------------------------------------------------------------

void kseScriptEditor::ShowBreakMode(bool on) {
  const UINT state = on ? MF_ENABLED : MF_GRAYED;
  EnableMenuItem(m_hMenuBar, static_cast<UINT>(reinterpret_cast<UINT_PTR>(m_hDebugMenu)), MF_BYCOMMAND | state);
  for (UINT id : {kseCMD_CONTINUE, kseCMD_STEP_OVER, kseCMD_STEP_INTO}) EnableMenuItem(m_hDebugMenu, id, state);
  EnableMenuItem(m_hProjectMenu, kseCMD_RESET, on ? MF_GRAYED : MF_ENABLED);
  DrawMenuBar(m_hMain);
  if (!on) {
    m_breakLine = 0;
    m_gutterRedraw = 1;
  }
}

bool kseScriptEditor::OnBreak(const char* file, u16 line) {
  kseScriptEditor* e = s_pEditor;
  kscEngine* engine = Engine();
  if (!e || !e->m_windowOpen || !engine) return true;
  e->m_stopped = 1;
  e->RefreshViews(true);
  if (!kseSameNoCase(file, e->m_currentFile.GetText())) e->LoadFile(krString(file ? file : ""));
  e->m_breakLine = line;
  const LRESULT at = SendMessageA(e->m_hSource, EM_LINEINDEX, static_cast<WPARAM>(line - 1), 0);
  SendMessageA(e->m_hSource, EM_SETSEL, static_cast<WPARAM>(at), at);
  e->ShowBreakMode(true);
  e->m_gutterRedraw = 1;
  MSG msg{};
  for (;;) {
    // The instance may have been re-created by what was dispatched, or the
    // user may have closed the window.
    e = s_pEditor;
    if (!e || !e->m_windowOpen) {
      if (e) {
        e->m_stopped = 0;
        if (e->m_hMain && IsWindow(e->m_hMain)) e->ShowBreakMode(false);
        e->m_breakLine = 0;
      }
      engine->m_debugger.m_breakHook = nullptr;
      engine->m_debugger.ClearBreakPoints();
      engine->m_debugger.Run();
      return true;
    }
    if (!GetMessageA(&msg, nullptr, 0, 0)) {
      PostQuitMessage(0);
      e->m_stopped = 0;
      return false;
    }
    const bool command = msg.message == WM_COMMAND && HIWORD(msg.wParam) == 0;
    const UINT id = LOWORD(msg.wParam);
    auto leave = [e]() {
      e->m_stopped = 0;
      e->ShowBreakMode(false);
    };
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
    if ((msg.message == WM_SYSKEYDOWN && msg.wParam == VK_F10) || (command && id == kseCMD_STEP_OVER)) {
      leave();
      engine->m_debugger.StepOver();
      return true;
    }
    TranslateMessage(&msg);
    DispatchMessageA(&msg);
    e = s_pEditor;
    if (e && e->m_compileRequest) {
      // The run is abandoned; the request is served once the stop is over.
      e->m_stopped = 0;
      return false;
    }
  }
}

// ---- panels -------------------------------------------------------------------------------

krString kseScriptEditor::GetFunctionSignature(i32 function) {
  kscEngine* engine = Engine();
  if (!engine || !engine->m_functions.IsValid(function) || engine->m_functions.GetNative(function)) return krString("");
  const kscFunctionCtrl& functions = engine->m_functions;
  krString typeName;
  engine->m_types.GetTypeName(functions.GetReturnType(function), typeName);
  std::string text = std::string(typeName.GetText()) + " " + functions.GetFunction(function).m_name.GetText() + "(";
  for (i32 a = 0; a < functions.GetArgCount(function); ++a) {
    engine->m_types.GetTypeName(functions.GetArgType(function, a), typeName);
    if (a) text += ",";
    text += typeName.GetText();
  }
  text += ")";
  return krString(text.c_str());
}

krString kseScriptEditor::MakeTimeStamp() {
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  const std::string text = " __" + kseTwoDigits(local.tm_hour) + "h:" + kseTwoDigits(local.tm_min) +
                           "mn:" + kseTwoDigits(local.tm_sec) + "s__ ";
  return krString(text.c_str());
}

void kseScriptEditor::WriteVariableRows(HWND panel, i32& rows, const std::vector<void*>& addresses,
                                        const std::vector<i32>& types, const std::vector<krString>& names) {
  kscEngine* engine = Engine();
  const size_t count = std::min({addresses.size(), types.size(), names.size()});
  for (size_t v = 0; v < count; ++v) {
    krString value, typeName;
    if (engine->m_types.IsValid(types[v])) {
      if (kscToStringHook hook = engine->m_types.GetToString(types[v])) {
        if (addresses[v]) hook(addresses[v], value);
      }
      engine->m_types.GetTypeName(types[v], typeName);
    }
    const std::string name = std::string(typeName.GetText()) + " " + names[v].GetText();
    if (rows >= static_cast<i32>(SendMessageA(panel, LVM_GETITEMCOUNT, 0, 0))) AppendListRow(panel, "");
    SetListText(panel, rows, 0, name.c_str());
    SetListText(panel, rows, 1, value.GetText());
    ++rows;
  }
  const i32 total = static_cast<i32>(SendMessageA(panel, LVM_GETITEMCOUNT, 0, 0));
  for (i32 row = rows; row < total; ++row) {
    SetListText(panel, row, 0, "");
    SetListText(panel, row, 1, "");
  }
}

namespace {

// A file below the data folder by its path from there; any other by its
// whole name.
std::string kseDataRelativeName(const krString& name) {
  krString data;
  kscBreakPointsCtrl::MakeFullPath(krString(kDataFolder), data);
  const std::string folder = kseBackslashes(data.GetText());
  const std::string path = kseBackslashes(name.GetText());
  for (const std::string& prefix : {folder + "\\", kseBackslashes(kDataFolder) + "\\"}) {
    if (path.size() > prefix.size() && strncasecmp(path.c_str(), prefix.c_str(), prefix.size()) == 0)
      return path.substr(prefix.size());
  }
  return path;
}

}  // namespace

void kseScriptEditor::RebuildFilesPanel() {
  HWND panel = m_hPanels[ksePANEL_FILES];
  EmptyList(panel);
  m_fileRows.clear();
  kscEngine* engine = Engine();
  if (!engine || !engine->m_debugger.GetSourceFiles()) return;
  for (const krString& name : *engine->m_debugger.GetSourceFiles()) {
    m_fileRows.push_back(name);
    AppendListRow(panel, kseDataRelativeName(name).c_str());
  }
}

void kseScriptEditor::RefreshViews(bool insideStop) {
  m_localRows = 0;
  m_globalRows = 0;
  kscEngine* engine = Engine();
  if (!engine) return;
  if (!insideStop) {
    UpdateFunctionsView();
    RebuildFilesPanel();
  }
  std::vector<void*> addresses;
  std::vector<i32> types;
  std::vector<krString> names;
  const kscGlobalVariableCtrl& globals = engine->m_globals;
  for (i32 g = 0; g < globals.GetCount(); ++g) {
    addresses.push_back(globals.GetGlobalAddress(g));
    types.push_back(globals.GetGlobalType(g));
    names.push_back(globals.GetName(g));
  }
  WriteVariableRows(m_hPanels[ksePANEL_GLOBALS], m_globalRows, addresses, types, names);
  addresses.clear();
  types.clear();
  names.clear();
  engine->m_scheduler.CollectLocals(addresses, types, names);
  WriteVariableRows(m_hPanels[ksePANEL_LOCALS], m_localRows, addresses, types, names);
}

void kseScriptEditor::UpdateFunctionsView() {
  HWND panel = m_hPanels[ksePANEL_FUNCTIONS];
  EmptyList(panel);
  m_functionRows.clear();
  kscEngine* engine = Engine();
  if (!engine) return;
  for (i32 f = 0; f < engine->m_functions.GetCount(); ++f) {
    if (!engine->m_functions.IsCompiledScriptFunction(f)) continue;
    m_functionRows.push_back(f);
    AppendListRow(panel, GetFunctionSignature(f).GetText());
  }
}

void kseScriptEditor::UpdateFilesView() { RebuildFilesPanel(); }

void kseScriptEditor::UpdateProcessView() {
  kscEngine* engine = Engine();
  if (!engine) return;
  const auto& processes = engine->m_scheduler.GetProcesses();
  auto firstFunction = [](const kscScriptDecoder& d) -> i32 {
    const auto calls = d.GetCallList();
    return calls.empty() ? -1 : calls[0];
  };
  if (processes.size() == m_processRows.size()) {
    bool same = true;
    size_t k = 0;
    for (const auto& process : processes) {
      const i32 f = firstFunction(*process);
      if (f >= 0 && f != m_processRows[k]) same = false;
      ++k;
    }
    if (same) return;
  }
  m_processRows.clear();
  HWND panel = m_hPanels[ksePANEL_PROCESSES];
  EmptyList(panel);
  for (const auto& process : processes) {
    const i32 f = firstFunction(*process);
    if (f < 0) continue;
    m_processRows.push_back(f);
    AppendListRow(panel, GetFunctionSignature(f).GetText());
  }
}

void kseScriptEditor::OnFunctionClicked() {
  if (!m_functionsClicked) return;
  m_functionsClicked = 0;
  kscEngine* engine = Engine();
  const i32 row = static_cast<i32>(SendMessageA(m_hPanels[ksePANEL_FUNCTIONS], LVM_GETSELECTIONMARK, 0, 0));
  if (!engine || row < 0 || static_cast<size_t>(row) >= m_functionRows.size()) return;
  krString file;
  i32 line = 0;
  engine->m_debugger.GetFunctionSource(m_functionRows[row], file, line);
  if (!file.IsEmpty() && !kseSameNoCase(file.GetText(), m_currentFile.GetText())) LoadFile(file);
  if (line > 0) PlaceCaret(line, true);
}

void kseScriptEditor::OnFileClicked() {
  if (!m_filesClicked) return;
  m_filesClicked = 0;
  HWND panel = m_hPanels[ksePANEL_FILES];
  const i32 row = static_cast<i32>(SendMessageA(panel, LVM_GETSELECTIONMARK, 0, 0));
  // The row shows the name from the data folder; the file is its full name.
  if (row < 0 || static_cast<size_t>(row) >= m_fileRows.size()) return;
  const krString& name = m_fileRows[static_cast<size_t>(row)];
  if (!name.IsEmpty() && !kseSameNoCase(name.GetText(), m_currentFile.GetText())) LoadFile(name);
}

void kseScriptEditor::OnScriptCall(i32 function, i32 latent) {
  kseScriptEditor* e = s_pEditor;
  if (!e) return;
  std::string entry = std::string(MakeTimeStamp().GetText()) + GetFunctionSignature(function).GetText() + " called";
  if (latent == 1) entry += " as latent function";
  e->m_callHistory.emplace_back(entry.c_str());
  e->AppendListRow(e->m_hPanels[ksePANEL_HISTORIC], entry.c_str());
}

namespace {

std::string kseDiagnosticPath(const char* name) {
  krString folder;
  GetCurrentFolder(folder);
  return std::string(folder.GetText()) + "\\" + name;
}

std::string kseSignatureText(const kscEngine& engine, i32 f) {
  krString typeName;
  engine.m_types.GetTypeName(engine.m_functions.GetReturnType(f), typeName);
  std::string text = std::string(typeName.GetText()) + " " + engine.m_functions.GetFunction(f).m_name.GetText() + "(";
  for (i32 a = 0; a < engine.m_functions.GetArgCount(f); ++a) {
    engine.m_types.GetTypeName(engine.m_functions.GetArgType(f, a), typeName);
    if (a) text += ",";
    text += typeName.GetText();
  }
  return text + ")";
}

void kseWriteDiagnostic(const char* name, const std::string& text) {
  const std::string path = kseDiagnosticPath(name);
  if (!kseWriteTextFile(path, text)) KR_LOG(krLOG_FILE, "%s could not be written", path.c_str());
}

}  // namespace

void kseScriptEditor::WriteCompileInfo() {
  kscEngine* engine = Engine();
  if (!engine) return;
  const std::string stars = "*************************\n";
  auto header = [&stars](const char* title, bool first) {
    return std::string(first ? "" : "\n\n\n") + stars + "** " + title + " :\n" + stars + "\n";
  };
  std::string text = header("Types", true);
  krString name;
  for (i32 t = 0; t < engine->m_types.GetTypeCount(); ++t) {
    engine->m_types.GetTypeName(t, name);
    text += std::string(name.GetText()) + "\n";
  }
  text += header("Wrap Functions", false);
  for (i32 f = 0; f < engine->m_functions.GetCount(); ++f)
    if (engine->m_functions.GetNative(f)) text += kseSignatureText(*engine, f) + "\n";
  text += header("Scipt files", false);
  if (const std::vector<krString>* files = engine->m_debugger.GetSourceFiles())
    for (const krString& file : *files) text += std::string(file.GetText()) + "\n";
  text += header("Globals", false);
  for (i32 g = 0; g < engine->m_globals.GetCount(); ++g) {
    engine->m_types.GetTypeName(engine->m_globals.GetGlobalType(g), name);
    text += std::string(name.GetText()) + " " + engine->m_globals.GetName(g).GetText() + "\n";
  }
  text += header("Script Functions", false);
  for (i32 f = 0; f < engine->m_functions.GetCount(); ++f)
    if (!engine->m_functions.GetNative(f)) text += kseSignatureText(*engine, f) + "\n";
  kseWriteDiagnostic("InfoScriptCompile.txt", text);
}

void kseScriptEditor::WriteCallHistory() {
  const std::string stars(51, '*');
  std::string text = stars + "\n" + "**       Functions called during log mode        **\n" + stars + "\n\n\n\n";
  for (const krString& entry : m_callHistory) text += std::string(entry.GetText()) + "\n";
  kseWriteDiagnostic("ScriptExecHistoric.txt", text);
}
