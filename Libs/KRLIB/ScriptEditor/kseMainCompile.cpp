// The script editor: compiling, its output and running a function.
#include <strings.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <ctime>

#include "Core/krPath.h"
#include "ScriptEditor/kseMain.h"
#include "ScriptEditor/kseMainInternal.h"
#include "User32/plComCtl32ListView.h"
#include "User32/plUser32.h"
#include "Win32/plWin32Kernel.h"
#include "Win32/plWin32MessageBox.h"
#include "script/kscEngine.h"

// ---- compiling and running ----------------------------------------------------------------

void kseScriptEditor::ClearOutput() {
  // The two vectors run parallel to the rows of the output list and must be emptied together with
  // it. Clearing m_declaredMessages makes the next report of each function count as the first
  // again.
  m_outputFiles.clear();
  m_outputLines.clear();
  m_declaredMessages.clear();
  EmptyList(m_hOutput);
}

// Adds one entry to the list and to each vector, so that a row number finds its line and file in
// OnOutputClicked. Rows must be added through here to keep the three in step.
void kseScriptEditor::AppendOutput(const std::string& row, i32 line, const char* file) {
  AppendListRow(m_hOutput, row.c_str());
  m_outputLines.push_back(line);
  m_outputFiles.emplace_back(kseBackslashes(file ? file : "").c_str());
}

void kseScriptEditor::CompileAll() {
  // CompileFile is given a name, not the text in the view, so edits have to be on disk first.
  SaveFile();
  ClearOutput();
  kscEngine* engine = Engine();
  if (engine && engine->m_debugger.GetSourceFiles()) {
    // Compiling may add names to the table: work on a copy.
    const std::vector<krString> files = *engine->m_debugger.GetSourceFiles();
    for (const krString& name : files) {
      if (name.IsEmpty()) continue;
      // The file's own row is added before compiling, so that the reports about it follow.
      OnCompileMessage(name.GetText(), 1, kseCompiledMessage);
      engine->m_compiler.CompileFile(name);
    }
    engine->m_debugger.RefreshBreakPoints();
    // RunSelectedFunction warns as long as this list has entries.
    m_changedFiles.clear();
  }
  RefreshViews(false);
}

void kseScriptEditor::CompileOpenedFile() {
  if (m_currentFile.IsEmpty()) return;
  // Cleared before the compile, whose reports are appended to the same list.
  ClearOutput();
  SaveFile();
  const krString name = m_currentFile;
  OnCompileMessage(name.GetText(), 1, kseCompiledMessage);
  kscEngine* engine = Engine();
  if (engine) engine->m_compiler.CompileFile(name);
  RefreshViews(false);
  if (engine) engine->m_debugger.RefreshBreakPoints();
  auto it = std::find_if(m_changedFiles.begin(), m_changedFiles.end(),
                         [&name](const krString& f) { return kseSameNoCase(f.GetText(), name.GetText()); });
  // Other files that were changed but not compiled stay listed.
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
  // Text longer than the buffer is cut at 1023 characters, which can cost the line break too.
  std::snprintf(text, sizeof(text), "%s(%d):%s\n", file ? file : "", line, message ? message : "");
  OutputDebugStringA(text);
  std::fputs(text, stdout);
  // Flushed at once, so the message does not wait in the buffer while compiling goes on.
  std::fflush(stdout);
}

}  // namespace

void kseScriptEditor::OnCompileError(const char* file, i32 line, const char* message) {
  kseScriptEditor* e = kseScriptEditor::GetInstance();
  // Being static, the method has to look up the editor; without one the report is dropped, echo
  // included.
  if (!e) return;
  kseEchoDiagnostic(file, line, message);
  e->AppendOutput(kseOutputRow(file, line, " Error: ", message), line, file);
}

void kseScriptEditor::OnCompileMessage(const char* file, i32 line, const char* message) {
  kseScriptEditor* e = kseScriptEditor::GetInstance();
  if (!e) return;
  kseEchoDiagnostic(file, line, message);
  const std::string text = message ? message : "";
  // "Fonction %s déjà déclarée": the first report of each function since the
  // last compile command comes from compiling its file again.
  if (text.size() >= 22) {
    // Leaves out the function name by joining the first 9 and the last 13 characters. The size
    // test of 22 = 9 + 13 keeps the two parts from overlapping.
    const std::string key = text.substr(0, 9) + text.substr(text.size() - 13);
    // The literal is split because a hex escape takes in all hex digits after it: the 'c' and 'e'
    // that follow would become part of the character code.
    if (kseSameNoCase(key.c_str(),
                      "Fonction d\xe9j\xe0 d\xe9"
                      "clar\xe9"
                      "e")) {
      const bool seen = std::any_of(e->m_declaredMessages.begin(), e->m_declaredMessages.end(),
                                    [&text](const krString& m) { return kseSameNoCase(m.GetText(), text.c_str()); });
      // The first report is remembered and gets no row, though it was already echoed. The same
      // text a second time falls through and is listed as a warning.
      if (!seen) {
        e->m_declaredMessages.emplace_back(text.c_str());
        return;
      }
    }
  }
  // The compiled marker gets a time stamp in place of the warning label.
  const std::string middle = text == kseCompiledMessage ? std::string(MakeTimeStamp().GetText()) : " Warning: ";
  e->AppendOutput(kseOutputRow(file, line, middle, message), line, file);
}

void kseScriptEditor::RunSelectedFunction() {
  HWND list = m_hPanels[ksePANEL_FUNCTIONS];
  const i32 row = static_cast<i32>(SendMessageA(list, LVM_GETSELECTIONMARK, 0, 0));
  if (row < 0) return;
  std::string text = GetListText(list, row, 0, 512);
  if (text.empty()) return;
  // Separates the last two characters, so "void foo()" becomes "void foo ()" and splits into three
  // words. With a parameter, as in "void foo(s32)", the last word is "2)" and the function is
  // refused below.
  text.insert(text.size() >= 2 ? text.size() - 2 : text.size(), " ");
  std::vector<std::string> words;
  size_t at = 0;
  while (at < text.size()) {
    const size_t end = std::min(text.find(' ', at), text.size());
    // Blanks in a row give empty pieces, which are skipped.
    if (end > at) words.push_back(text.substr(at, end - at));
    at = end + 1;
  }
  if (words.size() != 3 || !kseSameNoCase(words[2].c_str(), "()")) return;
  kscEngine* engine = Engine();
  if (!engine) return;
  const i32 function = engine->m_scheduler.FindFunction(words[1].c_str(), {});
  if (function < 0) return;
  // This only warns; the last compiled state of the function is run all the same.
  if (!m_changedFiles.empty() || m_modified)
    MessageBoxA(m_hMain, "Warning: A function was changed but was not recompiled!", kseEditorCaption, MB_OK);
  if (m_waitProcess) {
    // In this mode the function is started as latent and no result is collected.
    engine->m_scheduler.StartLatent(function, 0, 0, 0, 0, 0, 0);
    return;
  }
  // The result is not used, but a function that gives one writes it.
  krString stringResult;
  alignas(16) unsigned char scalarResult[64] = {};
  // The storage must fit the return type: a string is written into a constructed krString,
  // anything else into the zeroed, 16-byte aligned buffer. Both live until the call has returned.
  void* result = engine->m_types.IsValid(engine->m_functions.GetReturnType(function)) &&
                         engine->m_functions.GetReturnType(function) == kscTYPE_KRSTRING
                     ? static_cast<void*>(&stringResult)
                     : static_cast<void*>(scalarResult);
  engine->m_scheduler.CallFunction(function, result, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr);
}

void kseScriptEditor::OnRefusedCall(i32 function) {
  kseScriptEditor* e = kseScriptEditor::GetInstance();
  if (!e) return;
  // The index is turned into a readable signature, so the user sees which function was refused.
  const std::string text = "Function " + std::string(GetFunctionSignature(function).GetText()) +
                           " can not be executed, errors in its script file";
  MessageBoxA(e->m_hMain, text.c_str(), kseEditorCaption, MB_OK);
}
