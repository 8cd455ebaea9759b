// The script editor: new, open and save of files and projects.
#include <strings.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <ctime>

#include "Core/krFile.h"
#include "Core/krLogChannelManager.h"
#include "Core/krPath.h"
#include "ScriptEditor/kseMain.h"
#include "ScriptEditor/kseMainInternal.h"
#include "ScriptEditor/kseProject.h"
#include "User32/plRichEdit.h"
#include "User32/plUser32.h"
#include "Win32/plWin32MessageBox.h"
#include "script/kscEngine.h"
#include "window/kwCallWin32.h"

namespace {

// Wraps the output parameter of GetFolderOfPath so that the folder can be used as a value.
std::string kseFolderOf(const krString& path) {
  krString folder;
  GetFolderOfPath(folder, path);
  return folder.GetText();
}

}  // namespace

// ---- files --------------------------------------------------------------------------------

void kseScriptEditor::NewFile() {
  // Unsaved text is not thrown away without asking.
  if (m_modified && MessageBoxA(m_hMain, kseUnsavedPrompt, kseEditorCaption, MB_YESNO) != IDYES) return;
  SetWindowTextA(m_hSource, "");
  // Without a name SaveFile and CompileOpenedFile do nothing; SaveFileAs supplies one.
  m_currentFile.Assign("");
  SetStatusPart(0, "");
  m_breakLine = 0;
  m_modified = 0;
  // DetectChanges will find the emptied view different from the text it saw last; the flag makes
  // it take that as a load and not as an edit.
  m_justLoaded = 1;
}

// Replaces the text in the view by the file. A file that cannot be opened or is not text returns
// early, with the current text, name and flags untouched. Unsaved edits are not asked about here,
// so that is up to the caller.
void kseScriptEditor::LoadFile(const krString& path) {
  krFile file;
  if (!file.Open(path.GetText(), "rt")) {
    KR_LOG(krLOG_WARNING, "File not opened");
    return;
  }
  const u32 size = file.GetLength();
  std::string text(size, '\0');
  const u32 got = size ? file.Read(text.data(), 1, size) : 0;
  // Text mode can turn CR LF into one character, so fewer characters may arrive than the length of
  // the file; the unused rest is cut off.
  text.resize(got);
  // Text only: a file with NUL bytes would come back cut short when saved.
  if (text.find('\0') != std::string::npos) {
    KR_LOG(krLOG_WARNING, "File not opened: %s is not a text file", path.GetText());
    MessageBoxA(m_hMain, "This file is not a text file", kseEditorCaption, MB_OK);
    return;
  }
  // The flags change only once the new text is there.
  m_modified = 0;
  m_justLoaded = 1;
  SetWindowTextA(m_hSource, text.c_str());
  const LRESULT length = SendMessageA(m_hSource, WM_GETTEXTLENGTH, 0, 0);
  const i32 lastLine = static_cast<i32>(SendMessageA(m_hSource, EM_LINEFROMCHAR, static_cast<WPARAM>(length), 0));
  // The line at the text length is the last one, and ColourLines includes its end line, so the
  // whole text is coloured.
  ColourLines(0, lastLine);
  m_currentFile.Assign(kseBackslashes(path.GetText()).c_str());
  SetStatusPart(0, m_currentFile.GetText());
  // A stop line belongs to the previous text. OnBreak relies on this order and sets its own line
  // after loading.
  m_breakLine = 0;
  m_gutterRedraw = 1;
}

void kseScriptEditor::SaveFile() {
  if (m_currentFile.IsEmpty()) return;
  std::string text = GetText();
  // The view's line ends are written as '\n': "a\rb" is stored as "a\nb".
  std::replace(text.begin(), text.end(), '\r', '\n');
  if (!kseWriteTextFile(m_currentFile.GetText(), text)) {
    MessageBoxA(m_hMain, "File can not be saved", kseEditorCaption, MB_OK);
    // m_modified stays set, so the text still counts as unsaved.
    return;
  }
  m_modified = 0;
}

void kseScriptEditor::SaveFileAs() {
  krString path;
  const std::string folder = kseFolderOf(m_currentFile);
  if (!kwFileDialog(path, "", folder.c_str(), 0, true)) return;
  // The name is set first because SaveFile writes to m_currentFile. A cancelled dialog has already
  // returned and keeps the old name.
  m_currentFile.Assign(kseBackslashes(path.GetText()).c_str());
  SetStatusPart(0, m_currentFile.GetText());
  SaveFile();
}

void kseScriptEditor::RunFileDialog(bool project, bool wholePathAsFolder) {
  krString path;
  std::string folder = ".";
  // The dialog starts in the folder of the open file, or in "." when there is none. With
  // wholePathAsFolder the full path is handed over as it is.
  if (!m_currentFile.IsEmpty()) folder = wholePathAsFolder ? m_currentFile.GetText() : kseFolderOf(m_currentFile);
  if (!kwFileDialog(path, "", folder.c_str(), 0, false) || path.IsEmpty()) return;
  if (project)
    OpenProject(path);
  else
    LoadFile(path);
}

void kseScriptEditor::OpenFile() {
  if (m_modified) {
    // With unsaved text the dialog is not opened; the flag leaves the question to be asked
    // elsewhere.
    m_openPrompt = 1;
    return;
  }
  RunFileDialog(false, false);
}

void kseScriptEditor::OpenProject(const krString& projectPath) {
  kscEngine* engine = Engine();
  if (!engine) return;
  // OnBreak keeps dispatching messages during a stop, so this can be reached while a script is
  // waiting in the middle of its run.
  if (m_stopped) {
    KR_LOG(krLOG_WARNING, "Script project %s not compiled: a script is stopped", projectPath.GetText());
    return;
  }
  kseProjectOptions options;
  // Passes the same marker as CompileAll, so these rows carry a time stamp and not the warning
  // label.
  options.m_beforeCompile = [](const krString& name) { OnCompileMessage(name.GetText(), 1, kseCompiledMessage); };
  kseCompileProject(*engine, projectPath, options);
  RefreshViews(false);
  m_changedFiles.clear();
}

void kseScriptEditor::SaveProject() {
  std::string text;
  if (kscEngine* engine = Engine()) {
    if (const std::vector<krString>* files = engine->m_debugger.GetSourceFiles()) {
      for (const krString& name : *files) {
        // Empty names in the table are skipped, so they leave no blank lines in the project.
        if (name.IsEmpty()) continue;
        krString relative;
        // Paths are stored in relative form, one to a line.
        kseMakeRelativePath(relative, name);
        text += relative.GetText();
        text += '\n';
      }
    }
  }
  krString path;
  const std::string folder = kseFolderOf(m_currentFile);
  // The list is complete before the dialog opens; cancelling writes nothing.
  if (!kwFileDialog(path, "", folder.c_str(), 0, true)) return;
  if (!kseWriteTextFile(path.GetText(), text))
    MessageBoxA(m_hMain, "Project can not be saved", kseEditorCaption, MB_OK);
}
