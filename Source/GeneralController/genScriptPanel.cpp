// The Script page of the controllers window: the projects of the script
// folder, the scripts of the selected one, and the commands that edit them.
#include <string>

#include "Core/krHDFile.h"
#include "Core/krPath.h"
#include "FrameworkBase/tbmTabManager.h"
#include "GeneralController/genModuleScript.h"
#include "ScriptEditor/kseMain.h"
#include "ScriptEditor/kseProject.h"
#include "User32/plUser32.h"
#include "User32/plUser32Dialog.h"
#include "User32/plUser32Timer.h"
#include "window/kwCallWin32.h"

namespace {

// The template and ScriptPanelProc share these ids, so a control answers to its command through
// them.
enum : i32 {
  kIdcProjects = 7065,
  kIdcNewProject = 7067,
  kIdcCompileProject = 7063,
  kIdcRunProject = 7119,
  kIdcScripts = 7066,
  kIdcAddScript = 7068,
  kIdcRemoveScript = 7069,
  kIdcEditScript = 7064,
  kIdcShowEditor = 7062,
};
constexpr UINT_PTR kScriptPanelTimer = 0;
constexpr UINT kScriptPanelTimerMs = 200;
// Without the notify style a list box sends its parent no LBN_SELCHANGE, and ScriptPanelProc would
// miss selections.
constexpr DWORD kScriptListBoxNotify = 0x0001;
constexpr DWORD kScriptPanelCheckBox = 0x0003;

// Rebuilds the list box from scratch. Emptying it also drops its visible selection, while the
// module's own selected index is left untouched.
void FillScriptPanelList(HWND dialog, i32 id, const krStringArray& titles) {
  HWND list = GetDlgItem(dialog, id);
  SendMessageA(list, LB_RESETCONTENT, 0, 0);
  for (const krString& title : titles) SendMessageA(list, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(title.GetText()));
}

// The chosen name with the extension added when its fourth character from
// the end is not a dot.
void AddExtensionIfNone(krString& path, const char* extension) {
  // "intro.scp" has its dot fourth from the end and stays as it is; "intro" has an 'n' there and
  // gets the extension. Any three-letter extension passes, so "notes.txt" is kept too, and names
  // under four characters are always extended.
  const u32 n = path.GetLength();
  if (n < 4 || path.GetText()[n - 4] != '.') path.AppendText(extension);
}

// Mode "wt" replaces what the file held, so an empty text leaves an empty file behind and needs no
// write. A file that fails to open is skipped without telling the caller.
void WriteScriptPanelText(const krString& path, const std::string& text) {
  krHDFile file;
  if (file.Open(path.GetText(), "wt") && !text.empty()) file.Write(text.data(), 1, static_cast<u32>(text.size()));
}

}  // namespace

void genModuleScript::RegisterScriptPanel() {
  using Item = plUser32::DialogItemTemplate;
  plUser32::DialogTemplate page;
  page.style = WS_CHILD | DS_SETFONT;
  page.cx = 175;
  page.cy = 218;
  page.fontName = "MS Sans Serif";
  page.pointSize = 8;
  const DWORD button = WS_VISIBLE | WS_TABSTOP | BS_PUSHBUTTON;
  const DWORD list = WS_VISIBLE | WS_TABSTOP | WS_VSCROLL | WS_BORDER | kScriptListBoxNotify;
  page.items = {
      Item{"BUTTON", "Projects (*.spj)", 7046, WS_VISIBLE | BS_GROUPBOX, 0, 2, 2, 171, 104},
      Item{"LISTBOX", "", kIdcProjects, list, 0, 8, 14, 159, 56},
      Item{"BUTTON", "New", kIdcNewProject, button, 0, 8, 72, 50, 13},
      Item{"BUTTON", "Compile and edit", kIdcCompileProject, button, 0, 62, 72, 105, 13},
      Item{"BUTTON", "Run project at load (entry function: InitGame())", kIdcRunProject, button, 0, 8, 88, 159, 13},
      Item{"BUTTON", "Scripts (*.spc)", 7070, WS_VISIBLE | BS_GROUPBOX, 0, 2, 108, 171, 108},
      Item{"LISTBOX", "", kIdcScripts, list, 0, 8, 120, 159, 72},
      Item{"BUTTON", "Add", kIdcAddScript, button, 0, 8, 196, 36, 13},
      Item{"BUTTON", "Remove", kIdcRemoveScript, button, 0, 48, 196, 36, 13},
      Item{"BUTTON", "Edit", kIdcEditScript, button, 0, 88, 196, 36, 13},
      Item{"BUTTON", "Edit", kIdcShowEditor, WS_VISIBLE | WS_TABSTOP | kScriptPanelCheckBox, 0, 130, 198, 37, 10},
  };
  // The template is registered under the id that AddRollout then names for the page.
  plUser32::RegisterDialogResource(kPanelDialog, page);
  m_hPanel = tbmTabManager::AddRollout("General", "Script", kPanelDialog, &genModuleScript::ScriptPanelProc, 0);
}

// A static callback that reaches the module through GetInstance. With no module the page still
// opens and its timer still runs, but the lists stay empty and commands are ignored.
INT_PTR genModuleScript::ScriptPanelProc(HWND dialog, UINT msg, WPARAM wParam, LPARAM) {
  genModuleScript* module = GetInstance();
  switch (msg) {
    case WM_INITDIALOG:
      // The timer polls for changes made outside this page, such as the editor being closed, so
      // the page catches up within about 200 ms.
      SetTimer(dialog, kScriptPanelTimer, kScriptPanelTimerMs, nullptr);
      if (module) {
        FillScriptPanelList(dialog, kIdcProjects, module->m_projectTitles);
        FillScriptPanelList(dialog, kIdcScripts, module->m_scriptTitles);
      }
      return TRUE;
    case WM_TIMER:
      if (module) module->RefreshScriptPanel(dialog);
      return TRUE;
    case WM_DESTROY:
      KillTimer(dialog, kScriptPanelTimer);
      return FALSE;
    case WM_COMMAND: {
      if (!module) return FALSE;
      const i32 id = LOWORD(wParam);
      const WORD code = HIWORD(wParam);
      if (id == kIdcProjects || id == kIdcScripts) {
        // Other list notifications, such as focus changes, count as handled and do nothing.
        if (code != LBN_SELCHANGE) return TRUE;
        const i32 selection = static_cast<i32>(SendMessageA(GetDlgItem(dialog, id), LB_GETCURSEL, 0, 0));
        // LB_GETCURSEL returns -1 when no line is selected; the module's last selection is then
        // kept.
        if (selection == -1) return TRUE;
        // Choosing a project goes through SelectProject, while choosing a script just stores the
        // index that RemoveScript and EditScript later check and use.
        if (id == kIdcProjects)
          module->SelectProject(selection);
        else
          module->m_selectedScript = selection;
        return TRUE;
      }
      if (code != BN_CLICKED) return TRUE;
      switch (id) {
        case kIdcNewProject:
          module->NewProject();
          break;
        case kIdcCompileProject:
          module->CompileAndEditProject();
          break;
        case kIdcRunProject:
          module->SetRunProject();
          break;
        case kIdcAddScript:
          module->AddScript();
          break;
        case kIdcRemoveScript:
          module->RemoveScript();
          break;
        case kIdcEditScript:
          module->EditScript();
          break;
        case kIdcShowEditor:
          module->ShowEditor(kwIsDlgButtonChecked(dialog, kIdcShowEditor));
          break;
        default:
          break;
      }
      return TRUE;
    }
    default:
      return FALSE;
  }
}

void genModuleScript::RefreshScriptPanel(HWND dialog) {
  const bool shown = IsEditorShown();
  // The box is set only when it disagrees with the editor's real state.
  if (kwIsDlgButtonChecked(dialog, kIdcShowEditor) != shown) kwCheckDlgButton(dialog, kIdcShowEditor, shown);
  if (ProjectsChanged) {
    // Clearing the flag limits the refill to one per change. Refilling on every tick would wipe
    // the user's selection several times a second.
    ProjectsChanged = 0;
    FillScriptPanelList(dialog, kIdcProjects, m_projectTitles);
  }
  if (ScriptsChanged) {
    ScriptsChanged = 0;
    FillScriptPanelList(dialog, kIdcScripts, m_scriptTitles);
  }
}

bool genModuleScript::HasSelectedProject() const {
  return m_selectedProject >= 0 && m_selectedProject < static_cast<i32>(m_projectTitles.size());
}

// Call this only after HasSelectedProject has returned true: the index is used without a check of
// its own.
krString genModuleScript::SelectedProjectPath() const {
  krString path(kScriptFolder);
  path.Append(m_projectTitles[static_cast<size_t>(m_selectedProject)]);
  path.AppendText(".spj");
  return path;
}

void genModuleScript::NewProject() {
  krString chosen;
  if (!kwFileDialog(chosen, "*.spj", kScriptFolder, 0, true)) return;
  krString name;
  // Just the file name of the choice is kept, so the project file is made in kScriptFolder even if
  // the user browsed to another folder.
  GetFileNameOfPath(name, chosen);
  if (name.GetLength() == 0) return;
  m_projectTitles.push_back(name);
  krString path(kScriptFolder);
  path.Append(name);
  AddExtensionIfNone(path, ".spj");
  WriteScriptPanelText(path, std::string());
  ScanProjects();
}

// Saves the script list as one path per line, so two scripts give "a.scp", newline, "b.scp",
// newline. An empty list writes an empty file. The list is reloaded after the write, and without a
// selected project neither step happens.
void genModuleScript::WriteSelectedProject() {
  std::string text;
  for (const krString& script : m_scriptPaths) {
    text += script.GetText();
    text += '\n';
  }
  if (!HasSelectedProject()) return;
  WriteScriptPanelText(SelectedProjectPath(), text);
  LoadProjectScripts();
}

void genModuleScript::AddScript() {
  krString chosen;
  if (!kwFileDialog(chosen, "*.scp", kScriptFolder, 0, true)) return;
  if (chosen.GetLength() > 4) AddExtensionIfNone(chosen, ".scp");
  krString relative;
  if (kseScriptEditor::GetInstance()) kseMakeRelativePath(relative, chosen);
  // Paths are compared without regard to case, as Windows file names are, so a script enters the
  // project once. A duplicate returns before anything is changed.
  for (const krString& script : m_scriptPaths)
    if (script.EqualsNoCase(relative.GetText())) return;
  krString title;
  GetFileNameOfPath(title, chosen);
  // Titles and paths are parallel arrays: one index must name the same script in both, so entries
  // are added and erased in pairs.
  m_scriptTitles.push_back(title);
  m_scriptPaths.push_back(relative);
  // A missing script file is created empty; one that exists keeps its contents and is just added
  // to the list.
  if (!FileExists(chosen, true)) WriteScriptPanelText(chosen, std::string());
  WriteSelectedProject();
}

void genModuleScript::RemoveScript() {
  if (m_selectedScript < 0 || m_selectedScript >= static_cast<i32>(m_scriptPaths.size())) return;
  m_scriptTitles.erase(m_scriptTitles.begin() + m_selectedScript);
  m_scriptPaths.erase(m_scriptPaths.begin() + m_selectedScript);
  WriteSelectedProject();
}

void genModuleScript::EditScript() {
  if (m_selectedScript < 0 || m_selectedScript >= static_cast<i32>(m_scriptPaths.size())) return;
  // An editor the module does not own, or one that is gone, leads to CreateEditor; an owned one is
  // recreated when it says it needs to be.
  if (!m_bOwnsEditor || !kseScriptEditor::GetInstance())
    CreateEditor();
  else if (kseScriptEditor::NeedsRecreate())
    kseScriptEditor::Recreate();
  krString full;
  kseMakeFullPath(full, m_scriptPaths[static_cast<size_t>(m_selectedScript)]);
  // The instance is fetched again because the steps above may have replaced it, and a null one
  // skips the load.
  if (kseScriptEditor* editor = kseScriptEditor::GetInstance()) editor->LoadFile(full);
  if (!IsEditorShown()) ShowEditor(true);
}
