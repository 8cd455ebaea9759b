// The script editor: the panels of variables, functions, files and processes, and the diagnostic files.
#include <strings.h>

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "Core/krLogChannelManager.h"
#include "Core/krPath.h"
#include "ScriptEditor/kseMain.h"
#include "ScriptEditor/kseMainInternal.h"
#include "User32/plComCtl32ListView.h"
#include "User32/plUser32.h"
#include "Win32/plWin32Kernel.h"
#include "script/kscEngine.h"

namespace {

// The data folder beside the program's folder, which Compiled files names
// its files from.
constexpr const char* kDataFolder = "..\\Data";

// Pads to at least two digits, 7 giving "07", which keeps the time stamps of one width.
std::string kseTwoDigits(int value) {
  char buffer[16];
  std::snprintf(buffer, sizeof(buffer), "%02d", value);
  return buffer;
}

}  // namespace

// ---- panels -------------------------------------------------------------------------------

krString kseScriptEditor::GetFunctionSignature(i32 function) {
  // Gives an empty string without an engine, for an index out of range and for a native function.
  // The range must be tested before GetNative is asked about the index. A script function reads
  // like "int Add(int,int)", and one without arguments ends in "()".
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

// Takes the local time of day without the date: 9:05 and three seconds gives " __09h:05mn:03s__ ".
krString kseScriptEditor::MakeTimeStamp() {
  SYSTEMTIME local{};
  GetLocalTime(&local);
  const std::string text = " __" + kseTwoDigits(local.wHour) + "h:" + kseTwoDigits(local.wMinute) +
                           "mn:" + kseTwoDigits(local.wSecond) + "s__ ";
  return krString(text.c_str());
}

// Writes over the panel's existing rows from index rows on, adds rows when the panel is too short
// and leaves rows just past the last variable. The three lists run in parallel, entry v of each
// describing one variable. The engine is used without a test, so the caller must have made sure of
// it, as RefreshViews does.
void kseScriptEditor::WriteVariableRows(HWND panel, i32& rows, const std::vector<void*>& addresses,
                                        const std::vector<i32>& types, const std::vector<krString>& names) {
  kscEngine* engine = Engine();
  // The shortest list sets the count, so that lists of unequal length are not read past their end.
  const size_t count = std::min({addresses.size(), types.size(), names.size()});
  for (size_t v = 0; v < count; ++v) {
    krString value, typeName;
    if (engine->m_types.IsValid(types[v])) {
      // A type without a text hook, or a variable without an address, still gets its row, with the
      // value left empty.
      if (kscToStringHook hook = engine->m_types.GetToString(types[v])) {
        if (addresses[v]) hook(addresses[v], value);
      }
      engine->m_types.GetTypeName(types[v], typeName);
    }
    const std::string name = std::string(typeName.GetText()) + " " + names[v].GetText();
    // The count is asked again at each turn because AppendListRow changes it. Starting from row 0,
    // a panel of five rows and three variables gets no new row: rows 0 to 2 are written over, and
    // rows 3 and 4 are blanked below.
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
  // Both spellings of the folder are tried, the full one and the relative one: "..\Data\ai\a.txt"
  // gives "ai\a.txt". The closing backslash keeps "..\Database\a.txt" from matching, and the size
  // test keeps the bare folder from becoming an empty name.
  for (const std::string& prefix : {folder + "\\", kseBackslashes(kDataFolder) + "\\"}) {
    if (path.size() > prefix.size() && strncasecmp(path.c_str(), prefix.c_str(), prefix.size()) == 0)
      return path.substr(prefix.size());
  }
  return path;
}

}  // namespace

// The panel and m_fileRows are emptied together and filled in step, so row n of the panel is entry
// n of m_fileRows. OnFileClicked relies on this to get from the short name shown to the full one.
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

// With insideStop set, the function and file panels stay as they are and the variables alone are
// rewritten. Both row counters go back to 0 so that WriteVariableRows begins at the top of its
// panel.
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

// Functions that are not compiled script functions get no row, so a row number is no function
// index and m_functionRows keeps the link. If functions 1 and 4 of five qualify, it holds {1, 4},
// and a click on row 1 leads to function 4.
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

// A process is shown by the first function of its call list. The panel is left untouched while the
// processes still match its rows: rows {4, 7} stay for processes starting at 4 and 7, and are
// written anew for 4 and 9.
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
  // PanelProc sets the flag before the list has handled the click, so the selected row is asked
  // for here and not there. Clearing the flag first makes one click count once, even when its row
  // leads nowhere.
  m_functionsClicked = 0;
  kscEngine* engine = Engine();
  const i32 row = static_cast<i32>(SendMessageA(m_hPanels[ksePANEL_FUNCTIONS], LVM_GETSELECTIONMARK, 0, 0));
  if (!engine || row < 0 || static_cast<size_t>(row) >= m_functionRows.size()) return;
  krString file;
  i32 line = 0;
  engine->m_debugger.GetFunctionSource(m_functionRows[row], file, line);
  // A file that is already open is not loaded again, which keeps its unsaved edits. Loading comes
  // before the caret is placed because the line number belongs to the function's own file; a line
  // of 0 leaves the caret alone.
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

// Records a call in two places: in m_callHistory, which WriteCallHistory puts on disk, and as a
// row of the historic panel. A native function has an empty signature, so its entry holds little
// more than the time and " called".
void kseScriptEditor::OnScriptCall(i32 function, i32 latent) {
  kseScriptEditor* e = kseScriptEditor::GetInstance();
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

// Unlike GetFunctionSignature, this takes native functions too and tests no index; the loops in
// WriteCompileInfo keep f below the function count.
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

// Builds the whole report in memory and writes it in one go. The functions are walked twice and
// GetNative decides the section, so a function is listed either under "Wrap Functions" or under
// "Script Functions", never in both.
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
  // 51 stars match the width of the title line between them. The history is not cleared here, so
  // the next call writes the old entries again along with the new ones.
  const std::string stars(51, '*');
  std::string text = stars + "\n" + "**       Functions called during log mode        **\n" + stars + "\n\n\n\n";
  for (const krString& entry : m_callHistory) text += std::string(entry.GetText()) + "\n";
  kseWriteDiagnostic("ScriptExecHistoric.txt", text);
}
