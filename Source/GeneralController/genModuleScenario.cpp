/*
 * Editor panel that puts scripts, localisation files and a preview picture into an existing
 * situation archive. Button presses reach OnCommand through a static dialog procedure and a
 * file-wide module pointer, and they edit m_files, of which the list box shows one category at a
 * time. A picture, loaded from disk or shot from the running world after a short countdown in
 * m_vProcess, goes through LoadScreen into the snap file. PackToScenario then unpacks the chosen
 * archive into a staging folder, drops what is being replaced, and writes the archive again with
 * the listed files, a new extract.ini and, if ticked, the snap file.
 */
#include "GeneralController/genModuleScenario.h"

#include <cstdio>
#include <filesystem>
#include <iterator>
#include <set>
#include <string>
#include <vector>

#include "Core/krCharClass.h"
#include "Core/krFile.h"
#include "Core/krFileZipDir.h"
#include "Core/krLogChannelManager.h"
#include "Core/krPath.h"
#include "Core/krStreamBin.h"
#include "FrameworkBase/fwkFrameWnd.h"
#include "FrameworkBase/tbmTabManager.h"
#include "FrameworkBase/wdLogChannels.h"
#include "FrameworkBase/wdSituationWriter.h"
#include "FrameworkBase/wdWorldInstanceBase.h"
#include "Graph2D/kgImageClass.h"
#include "Graph3D/LowLevel/kgEngineDx.h"
#include "User32/plComDlg32.h"
#include "User32/plSystemLibraries.h"
#include "User32/plUser32.h"
#include "User32/plUser32Dialog.h"

namespace fs = std::filesystem;

namespace {

// The dialog procedures are static and are handed no module, so they find it here. Set in
// m_vIgnite, cleared in m_vKill and the destructor; it may be null while messages still arrive.
genModuleScenario* g_scenarioModule = nullptr;
// Kept outside the module, so it can be set before one exists. Null means there is nothing to
// switch, and both callers test for that.
genModuleScenario::TrailerSwitch g_scenarioTrailer = nullptr;

// Counts the closing zero, so a path or list row can have 259 characters.
constexpr size_t kScenarioPathSize = 260;

// Builds both dialogs in memory. It has to run before AddRollout and CreateDialogParamA, which ask
// for them by id.
void RegisterScenarioResources() {
  using Item = plUser32::DialogItemTemplate;
  plUser32::DialogTemplate page;
  page.style = WS_CHILD | DS_SETFONT;
  page.cx = 186;
  page.cy = 266;
  page.fontName = "MS Sans Serif";
  page.pointSize = 8;
  const DWORD push = WS_VISIBLE | WS_TABSTOP | BS_PUSHBUTTON;
  using S = genModuleScenario;
  // The auto styles let the radio buttons and the check box change their own mark on a click.
  // OnCommand therefore never sets a mark, and IsInsertScreen asks the box itself.
  page.items = {
      Item{"BUTTON", "Category", 0xFFFF, WS_VISIBLE | BS_GROUPBOX, 0, 4, 2, 178, 28},
      Item{"BUTTON", "Script", S::kIdcScript, WS_VISIBLE | WS_TABSTOP | BS_AUTORADIOBUTTON, 0, 12, 14, 60, 10},
      Item{"BUTTON", "Localisation", S::kIdcLocalisation, WS_VISIBLE | BS_AUTORADIOBUTTON, 0, 90, 14, 80, 10},
      Item{"LISTBOX", "", S::kIdcFileList,
           WS_VISIBLE | WS_BORDER | WS_VSCROLL | WS_TABSTOP | LBS_MULTIPLESEL | LBS_NOTIFY, 0, 4, 34, 178, 120},
      Item{"BUTTON", "Add File", S::kIdcAddFile, push, 0, 4, 158, 86, 14},
      Item{"BUTTON", "Remove File", S::kIdcRemoveFile, push, 0, 96, 158, 86, 14},
      Item{"BUTTON", "Insert screen", S::kIdcInsertScreen, WS_VISIBLE | WS_TABSTOP | BS_AUTOCHECKBOX, 0, 4, 178, 86,
           10},
      Item{"BUTTON", "Make screen", S::kIdcMakeScreen, push, 0, 96, 176, 86, 14},
      Item{"BUTTON", "Preview", S::kIdcPreview, push, 0, 4, 194, 86, 14},
      Item{"BUTTON", "Load screen", S::kIdcLoadScreen, push, 0, 96, 194, 86, 14},
      Item{"BUTTON", "Reset", S::kIdcReset, push, 0, 4, 214, 86, 14},
      Item{"BUTTON", "Pack to scenario", S::kIdcPack, push, 0, 4, 240, 178, 18},
  };
  plUser32::RegisterDialogResource(genModuleScenario::kPanelDialog, page);

  plUser32::DialogTemplate snap;
  snap.caption = "Snap";
  snap.style = WS_POPUP | WS_CAPTION | DS_SETFONT;
  snap.cx = 214;
  snap.cy = 176;
  snap.fontName = "MS Sans Serif";
  snap.pointSize = 8;
  snap.items = {Item{"BUTTON", "Close", S::kIdcSnapClose, push, 0, 160, 160, 50, 14}};
  plUser32::RegisterDialogResource(genModuleScenario::kSnapDialog, snap);
}

// An archive entry name as a path inside the staging folder: relative, no
// drive, no "." or ".." component. Empty when it would leave the folder.
fs::path ScenarioEntryPath(const char* name) {
  std::string text = name ? name : "";
  // Refusing a colon anywhere rules out drive prefixes such as "C:"; a leading slash or backslash
  // would make the path absolute.
  if (text.empty() || text.find(':') != std::string::npos || text[0] == '/' || text[0] == '\\') return {};
  fs::path path;
  size_t start = 0;
  // The test includes the end of the text so that a trailing separator is seen: "a/" gives "a" and
  // then an empty part, which is refused. "maps/a.bmp" gives "maps" and "a.bmp", and the loop ends
  // with start at 11, past the size of 10.
  while (start <= text.size()) {
    size_t end = text.find_first_of("/\\", start);
    if (end == std::string::npos) end = text.size();
    const std::string part = text.substr(start, end - start);
    // Odd parts are refused, not tidied up, so doubled separators fail as well.
    if (part.empty() || part == "." || part == "..") return {};
    path /= part;
    start = end + 1;
  }
  return path;
}

// Through the file layer, which opens regular files only and never waits on
// a FIFO or a device of that name.
bool ScenarioReadFile(const fs::path& path, std::vector<char>& bytes) {
  krFile in;
  if (!in.Open(path.string().c_str(), "rb")) return false;
  bytes.resize(in.GetLength());
  // An empty file is a success with no bytes; otherwise a short read counts as failure.
  return bytes.empty() || in.Read(bytes.data(), 1, static_cast<u32>(bytes.size())) == bytes.size();
}

bool ScenarioWriteFile(const fs::path& path, const void* data, size_t size) {
  FILE* file = std::fopen(path.string().c_str(), "wb");
  if (!file) return false;
  const bool written = size == 0 || std::fwrite(data, 1, size, file) == size;
  // The close comes first in the expression so that it happens even after a short write. It also
  // flushes the buffer, so a disk that fills up late is still reported.
  return std::fclose(file) == 0 && written;
}

// Missing files, folders and errors all give 0, just like an empty file. PackToScenario takes 0 as
// nothing to store and leaves the file out.
u64 ScenarioFileSize(const fs::path& path) {
  std::error_code ec;
  const auto size = fs::is_regular_file(path, ec) ? fs::file_size(path, ec) : 0;
  return ec ? 0 : size;
}

// The extension is compared with its dot and without regard to case, so ".ini" also matches
// "EXTRACT.INI".
bool ScenarioHasExtension(const fs::path& path, const char* extension) {
  return krString::StrICmp(path.extension().string().c_str(), extension) == 0;
}

std::string ScenarioUpper(std::string text) {
  for (char& c : text) c = krToUpperAscii(c);
  return text;
}

// Adds a file of the disk as an entry; the flattened names already used
// are refused (they would hide one another in the pack).
bool ScenarioAddEntry(krFileZipDir* archive, const fs::path& path, const std::string& entry,
                      std::set<std::string>& names) {
  // Compared in upper case, so "a.txt" and "A.TXT" clash, while the entry itself keeps its own
  // spelling. The set must be shared by all the calls for one pack, or clashes between its sources
  // would go unseen.
  if (!names.insert(ScenarioUpper(entry)).second) {
    KR_LOG(wdLOG_EDITOR_ERROR, "[genModuleScenario] two files would be stored as <%s>: pack refused", entry.c_str());
    return false;
  }
  std::vector<char> bytes;
  // The archive call takes a 32-bit length; a larger file is refused so that the cast below cannot
  // cut the size.
  if (!ScenarioReadFile(path, bytes) || bytes.size() > UINT32_MAX) {
    KR_LOG(wdLOG_EDITOR_ERROR, "[genModuleScenario] cannot read <%s>", path.string().c_str());
    return false;
  }
  krStreamBin stream;
  stream.SetData(bytes.data(), static_cast<u32>(bytes.size()));
  if (!archive->AddFileUndated(entry.c_str(), &stream, static_cast<u32>(bytes.size()), false)) {
    KR_LOG(wdLOG_EDITOR_ERROR, "[genModuleScenario] cannot store <%s> in the pack", entry.c_str());
    return false;
  }
  return true;
}

}  // namespace

void genModuleScenario::SetTrailerSwitch(TrailerSwitch trailer) { g_scenarioTrailer = trailer; }

genModuleScenario::genModuleScenario(wdControllerBase* controller) : wdModuleBase(controller) {}

genModuleScenario::~genModuleScenario() {
  if (m_hPreview && IsWindow(m_hPreview)) DestroyWindow(m_hPreview);
  // Compared with this, so that a module registered later is not unhooked by an older one going
  // away.
  if (g_scenarioModule == this) g_scenarioModule = nullptr;
}

void genModuleScenario::m_vIgnite(const char* name) {
  wdModuleBase::m_vIgnite(name);
  // Set before the panel is created, because WM_INITDIALOG looks the module up here to hand over
  // its window.
  g_scenarioModule = this;
  RegisterScenarioResources();
  m_hPanel = tbmTabManager::AddRollout("General", "Scenario", kPanelDialog, &genModuleScenario::ScenarioPanelProc, 0);
  // BM_SETCHECK sends no click back to the dialog, so the category has to be set by hand below to
  // agree with the marked button.
  if (m_hPanel) SendMessageA(GetDlgItem(m_hPanel, kIdcScript), BM_SETCHECK, BST_CHECKED, 0);
  m_currentCategory = kScript;
}

void genModuleScenario::m_vKill() {
  if (m_hPreview && IsWindow(m_hPreview)) DestroyWindow(m_hPreview);
  // Cleared so that the destructor does not try to destroy the same window again.
  m_hPreview = nullptr;
  if (g_scenarioModule == this) g_scenarioModule = nullptr;
  wdModuleBase::m_vKill();
}

void genModuleScenario::m_vProcess() {
  // A hidden or closed panel holds the countdown where it is; it goes on once the panel is
  // visible.
  if (!m_hPanel || !IsWindow(m_hPanel) || !IsWindowVisible(m_hPanel)) return;
  // -1 is the idle state. A start value of 2 becomes 1 on the first pass and 0 on the second,
  // which takes the picture; MakeSnapshot then sets -1 again.
  if (m_snapshotCountdown == -1) return;
  if (--m_snapshotCountdown == 0) MakeSnapshot();
}

// ---- the file list ------------------------------------------------------------------

krString genModuleScenario::BuildExtractText() const {
  // Makes the text of extract.ini, one section per file. A script "intro.scp" at the head of the
  // list gives "[FILE0]", "type=SCRIPT" and "file=intro.scp". The name is appended to the string
  // directly, so the small section buffer does not limit its length.
  std::string text;
  i32 position = 0;
  for (const genScenarioFile& file : m_files) {
    const char* type = file.m_category == kScript         ? "SCRIPT"
                       : file.m_category == kLocalisation ? "LOCALISATION"
                                                          : nullptr;
    if (type) {
      char section[64];
      std::snprintf(section, sizeof(section), "[FILE%d]\ntype=%s\nfile=", position, type);
      text += section;
      text += file.m_name.GetText();
      text += "\n\n";
    }
    // Counted for files of an unknown category too, so the number is the position in m_files: if
    // the second file is skipped, the third is still FILE2.
    ++position;
  }
  return krString(text.c_str());
}

// Refuses an empty path and a path already listed in the same category, whatever its case. Two
// files of the same name from different folders are both accepted here, but packing refuses them,
// as entries are stored by name alone.
bool genModuleScenario::AddFile(const char* path, i32 category) {
  if (!path || !*path) return false;
  for (const genScenarioFile& file : m_files)
    if (file.m_category == category && krString::StrICmp(file.m_path.GetText(), path) == 0) return false;
  genScenarioFile file;
  file.m_path = path;
  GetFileNameOfPath(file.m_name, file.m_path);
  file.m_category = category;
  m_files.push_back(file);
  // The list box shows one category, so a file of the other is only remembered until
  // SetCurrentCategory rebuilds the list.
  if (m_hPanel && category == m_currentCategory)
    SendMessageA(GetDlgItem(m_hPanel, kIdcFileList), LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(file.m_name.GetText()));
  return true;
}

// Removes the first file of the shown category with this name, since the list box knows names and
// not paths. The list box is left as it is, so the caller has to refresh it.
void genModuleScenario::RemoveFile(const char* name) {
  for (auto it = m_files.begin(); it != m_files.end(); ++it) {
    if (it->m_category == m_currentCategory && krString::StrICmp(it->m_name.GetText(), name) == 0) {
      m_files.erase(it);
      // Leaves at once because the erase has invalidated the iterator.
      return;
    }
  }
}

// Empties both categories, not just the one on show.
void genModuleScenario::ResetFiles() {
  m_files.clear();
  RefreshScenarioFileList();
}

void genModuleScenario::SetCurrentCategory(i32 category) {
  m_currentCategory = category;
  RefreshScenarioFileList();
}

void genModuleScenario::RefreshScenarioFileList() {
  if (!m_hPanel) return;
  HWND list = GetDlgItem(m_hPanel, kIdcFileList);
  // Rebuilt from nothing each time. The box has no sort style, so its rows follow the order of
  // m_files.
  SendMessageA(list, LB_RESETCONTENT, 0, 0);
  for (const genScenarioFile& file : m_files)
    if (file.m_category == m_currentCategory)
      SendMessageA(list, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(file.m_name.GetText()));
}

bool genModuleScenario::IsInsertScreen() const {
  // While there is a panel the box decides, because a click by the user does not update
  // m_bInsertScreen; the field answers when there is no panel.
  if (m_hPanel) return SendMessageA(GetDlgItem(m_hPanel, kIdcInsertScreen), BM_GETCHECK, 0, 0) == BST_CHECKED;
  return m_bInsertScreen != 0;
}

void genModuleScenario::SetInsertScreen(bool on) {
  m_bInsertScreen = on ? 1 : 0;
  if (m_hPanel)
    SendMessageA(GetDlgItem(m_hPanel, kIdcInsertScreen), BM_SETCHECK, on ? WPARAM{BST_CHECKED} : WPARAM{0}, 0);
}

// ---- packing -------------------------------------------------------------------------

void genModuleScenario::ClearStaging() {
  // Deletes files and links but leaves the folders, so the walk never loses the folder it is in.
  std::error_code ec;
  if (!fs::is_directory(kStaging, ec)) return;
  for (auto it = fs::recursive_directory_iterator(kStaging, ec); !ec && it != fs::recursive_directory_iterator();
       it.increment(ec)) {
    // A separate error code, so that one file that cannot be deleted does not end the walk, whose
    // loop stops on ec.
    std::error_code removeError;
    // is_directory follows links, so a link to a folder needs the second test; the link is
    // removed, not its target.
    if (!it->is_directory(removeError) || it->is_symlink(removeError)) fs::remove(it->path(), removeError);
  }
}

bool genModuleScenario::PackToScenario(const char* target) {
  if (!target || !*target) return false;
  // Leftovers of an earlier run would be collected by the walk below and end up in this pack.
  ClearStaging();
  const krString extractText = BuildExtractText();
  std::error_code ec;
  fs::create_directories(kStaging, ec);
  const fs::path staging(kStaging);
  // Each failure from here on goes out through this, so the reason is logged and the staging
  // folder is emptied again.
  auto fail = [this, target](const char* why) {
    KR_LOG(wdLOG_EDITOR_ERROR, "[genModuleScenario] %s : <%s> kept as it was", why, target);
    ClearStaging();
    return false;
  };

  // The situation's own entries, into the staging folder.
  {
    // The block ends the reading archive's life before the writer opens the same path.
    krFileZipDir source;
    if (!source.Open(target, "rbpk") || !source.IsOpenForReading()) return fail("cannot read the situation");
    source.ReadCatalog();
    const krStringArray names = source.GetEntryNames();
    for (const krString& name : names) {
      // Checked before anything is written for the entry; one bad name stops the whole pack.
      const fs::path relative = ScenarioEntryPath(name.GetText());
      if (relative.empty()) {
        KR_LOG(wdLOG_EDITOR_ERROR, "[genModuleScenario] entry <%s> would leave the staging folder", name.GetText());
        return fail("hostile entry name");
      }
      krStreamBin bytes;
      bytes.SetSerializeMode(krSERIALIZE_SAVE);
      if (!source.ExtractFile(name.GetText(), &bytes)) return fail("an entry cannot be extracted");
      const fs::path out = staging / relative;
      // The error code is not looked at here: if the folder is missing, the write that follows
      // fails and is reported.
      fs::create_directories(out.parent_path(), ec);
      if (!ScenarioWriteFile(out, bytes.GetData(), bytes.GetSize())) return fail("an entry cannot be staged");
    }
    source.Close();
  }

  // The old extraction list, scripts and (when replaced) preview go.
  const bool insertScreen = IsInsertScreen();
  // Scripts and .ini files of the old archive are dropped, so those in the new one come from
  // m_files. Old .bmp files stay unless the preview is being replaced.
  std::vector<fs::path> staged;
  for (auto it = fs::recursive_directory_iterator(staging, ec); !ec && it != fs::recursive_directory_iterator();
       it.increment(ec)) {
    if (!it->is_regular_file()) continue;
    const fs::path& path = it->path();
    if (ScenarioHasExtension(path, ".ini") || ScenarioHasExtension(path, ".scp") ||
        (insertScreen && ScenarioHasExtension(path, ".bmp"))) {
      fs::remove(path, ec);
      continue;
    }
    staged.push_back(path);
  }
  // Written after the walk, which would have deleted it for its .ini extension, and so added to
  // the list by hand. With no files listed it is empty and is left out by the size test below.
  const fs::path extractPath = staging / "extract.ini";
  if (!ScenarioWriteFile(extractPath, extractText.GetText(), extractText.GetLength()))
    return fail("extract.ini cannot be written");
  staged.push_back(extractPath);

  wdSituationWriter writer;
  if (!writer.Open(target, "wbpk")) return fail("the pack cannot be created");
  krFileZipDir* pack = writer.GetArchive();
  // Shared by the preview, the staged entries and the listed files, so a name used by two of these
  // sources stops the pack.
  std::set<std::string> names;
  if (insertScreen && ScenarioFileSize(kSnapFile) > 0 && !ScenarioAddEntry(pack, kSnapFile, kSnapFile, names))
    return fail("the preview cannot be stored");
  for (const fs::path& path : staged) {
    if (ScenarioFileSize(path) == 0) continue;
    // Folders are flattened: "maps/a.bin" is stored as "a.bin", and a second "a.bin" from another
    // folder makes the pack fail.
    if (!ScenarioAddEntry(pack, path, path.filename().string(), names)) return fail("the pack is incomplete");
  }
  for (const genScenarioFile& file : m_files) {
    std::string text = file.m_path.GetText();
    for (char& c : text)
      if (c == '\\') c = '/';
    const fs::path disk(text);
    if (ScenarioFileSize(disk) == 0) continue;
    if (!ScenarioAddEntry(pack, disk, file.m_name.GetText(), names)) return fail("the pack is incomplete");
  }
  // Success is reported only once the commit has gone through; until then the staging folder is
  // still needed for nothing but is kept for the common clean-up in fail.
  if (!writer.Commit()) return fail("the pack cannot be written");
  ClearStaging();
  return true;
}

// ---- the preview ----------------------------------------------------------------------

bool genModuleScenario::ReloadPreview() {
  // Loaded into a new object first. If that fails the old picture is dropped as well, so
  // m_pPreview holds the snap file's picture as last read, or nothing.
  auto preview = std::make_unique<kgImageClass>();
  if (!preview->Load(kSnapFile)) {
    m_pPreview.reset();
    return false;
  }
  m_pPreview = std::move(preview);
  if (m_hPreview && IsWindow(m_hPreview)) InvalidateRect(m_hPreview, nullptr, TRUE);
  return true;
}

// Brings a picture to the snap size, saves it as the snap file and reads it back, so the preview
// shows the very file that packing would store. A failure to read it back also gives false.
bool genModuleScenario::LoadScreen(const char* path) {
  kgImageClass picture;
  if (!path || !picture.Load(path)) {
    KR_LOG(wdLOG_EDITOR_ERROR, "[genModuleScenario] cannot load the picture <%s>", path ? path : "");
    return false;
  }
  kgImageClass small;
  const bool resized = small.Resize(picture, kgImageSize{kSnapWidth, kSnapHeight});
  if (!resized || !small.Save(kSnapFile)) {
    KR_LOG(wdLOG_EDITOR_ERROR, "[genModuleScenario] cannot write %s", kSnapFile);
    return false;
  }
  return ReloadPreview();
}

void genModuleScenario::StartSnapshot() {
  if (g_scenarioTrailer) g_scenarioTrailer(true);
  // Leaves one full m_vProcess pass between the trailer switch and the picture. Pressing the
  // button again simply starts the count afresh.
  m_snapshotCountdown = 2;
}

void genModuleScenario::MakeSnapshot() {
  if (g_pEngine) {
    // Requested before the frame is drawn, and the frame is drawn here and now, because LoadScreen
    // reads the shot file straight after EndFrame.
    g_pEngine->RequestScreenShot(kShotFile, nullptr, 1);
    g_pEngine->BeginFrame();
    if (wdWorldInstanceBase* world = wdWorldInstanceBase::GetInstance()) world->m_vRender();
    g_pEngine->EndFrame();
    LoadScreen(kShotFile);
  }
  // Outside the engine test, so that without an engine the countdown still goes idle and the
  // trailer is still switched back.
  m_snapshotCountdown = -1;
  if (g_scenarioTrailer) g_scenarioTrailer(false);
}

void genModuleScenario::ShowPreview() {
  // A window already open is replaced, so there is one preview at a time; with no picture loaded
  // the call just closes it.
  if (m_hPreview && IsWindow(m_hPreview)) DestroyWindow(m_hPreview);
  m_hPreview = nullptr;
  if (!m_pPreview) return;
  m_hPreview = CreateDialogParamA(GetModuleHandleA(nullptr), MAKEINTRESOURCEA(kSnapDialog),
                                  fwkFrameWnd::GetMainWindow(), &genModuleScenario::SnapPreviewProc, 0);
  if (!m_hPreview) return;
  // Centred on the screen: with a height of 1080 the top is (1080 - 264) / 2 = 408.
  SetWindowPos(m_hPreview, HWND_TOPMOST, (GetSystemMetrics(SM_CXSCREEN) - kSnapWidth) / 2,
               (GetSystemMetrics(SM_CYSCREEN) - 264) / 2, kSnapWidth, 264, 0);
  ShowWindow(m_hPreview, SW_SHOW);
}

// ---- the dialogs ----------------------------------------------------------------------------

bool genModuleScenario::AskFile(krString& out, const char* title, const char* folder, const char* filter,
                                const char* defaultName) {
  char file[kScenarioPathSize] = {};
  // The default name is shown in the file box at the start, so a wildcard such as "*.bmp;" narrows
  // the list where no filter is given.
  std::snprintf(file, sizeof(file), "%s", defaultName);
  OPENFILENAMEA ofn{};
  ofn.lStructSize = sizeof(ofn);
  ofn.hwndOwner = m_hPanel;
  ofn.lpstrFilter = filter;
  ofn.lpstrFile = file;
  ofn.nMaxFile = sizeof(file);
  ofn.lpstrInitialDir = folder;
  ofn.lpstrTitle = title;
  // Asks the dialog to leave the current directory alone, because the start folders, such as
  // "..\scenarios", are relative to it.
  ofn.Flags = OFN_FILEMUSTEXIST | OFN_PATHMUSTEXIST | OFN_HIDEREADONLY | OFN_NOCHANGEDIR;
  // On cancel or error out keeps its old value, and the callers then do nothing.
  if (!GetOpenFileNameA(&ofn)) return false;
  out = file;
  return true;
}

void genModuleScenario::OnCommand(HWND dialog, i32 id) {
  krString path;
  switch (id) {
    case kIdcScript:
      SetCurrentCategory(kScript);
      break;
    case kIdcLocalisation:
      SetCurrentCategory(kLocalisation);
      break;
    case kIdcAddFile:
      if (m_currentCategory == kScript) {
        // The filter is a list of strings ended by an empty one: the last written zero and the
        // literal's own make up that double ending.
        if (AskFile(path, "Script Files", "..\\users\\scripts", "Script Files\0*.scp\0", "*.scp"))
          AddFile(path.GetText(), kScript);
      } else if (AskFile(path, "Localisation Files", "..\\users\\localisation", "Localisation Files\0*.ini\0",
                         "*.ini")) {
        AddFile(path.GetText(), kLocalisation);
      }
      break;
    case kIdcRemoveFile: {
      HWND list = GetDlgItem(dialog, kIdcFileList);
      const LRESULT count = SendMessageA(list, LB_GETCOUNT, 0, 0);
      const LRESULT current = SendMessageA(list, LB_GETCURSEL, 0, 0);
      std::vector<std::string> chosen;
      for (LRESULT row = 0; row < count; ++row) {
        if (row != current) continue;
        char text[kScenarioPathSize] = {};
        // LB_GETTEXT is given no buffer size, so the length is asked first and a row that does not
        // fit with its closing zero is passed over.
        if (SendMessageA(list, LB_GETTEXTLEN, static_cast<WPARAM>(row), 0) >= static_cast<LRESULT>(sizeof(text)))
          continue;
        SendMessageA(list, LB_GETTEXT, static_cast<WPARAM>(row), reinterpret_cast<LPARAM>(text));
        chosen.emplace_back(text);
      }
      // Done after the rows have been read, then the box is rebuilt, since RemoveFile changes
      // m_files alone.
      for (const std::string& name : chosen) RemoveFile(name.c_str());
      RefreshScenarioFileList();
      break;
    }
    case kIdcMakeScreen:
      StartSnapshot();
      break;
    case kIdcPreview:
      ShowPreview();
      break;
    case kIdcLoadScreen:
      if (AskFile(path, nullptr, "..\\ScreenShot", nullptr, "*.bmp;")) LoadScreen(path.GetText());
      break;
    case kIdcReset:
      ResetFiles();
      break;
    case kIdcPack:
      if (AskFile(path, nullptr, "..\\scenarios", nullptr, "*.scn;*.ths")) PackToScenario(path.GetText());
      break;
    // The list box's own notifications arrive here too and need no answer.
    default:
      break;
  }
}

INT_PTR genModuleScenario::ScenarioPanelProc(HWND dialog, UINT msg, WPARAM wParam, LPARAM) {
  genModuleScenario* module = g_scenarioModule;
  if (msg == WM_INITDIALOG) {
    // Stored while the dialog is still being created, before AddRollout has returned its handle to
    // m_vIgnite.
    if (module) module->m_hPanel = dialog;
    return TRUE;
  }
  if (msg != WM_COMMAND || !module) return 0;
  module->OnCommand(dialog, static_cast<i32>(LOWORD(wParam)));
  return TRUE;
}

INT_PTR genModuleScenario::SnapPreviewProc(HWND dialog, UINT msg, WPARAM wParam, LPARAM) {
  switch (msg) {
    case WM_INITDIALOG:
      return TRUE;
    case WM_COMMAND:
      if (LOWORD(wParam) == kIdcSnapClose) {
        // Forgotten before the window goes, so the module is not left with a dead handle. The
        // comparison spares the handle of another preview window.
        if (g_scenarioModule && g_scenarioModule->m_hPreview == dialog) g_scenarioModule->m_hPreview = nullptr;
        DestroyWindow(dialog);
      }
      return TRUE;
    default:
      return 0;
  }
}
