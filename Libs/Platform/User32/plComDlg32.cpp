/*
 * Answers the open, save and colour dialogs from queues, or runs a file dialog built here from a
 * template. The public functions pass file requests to RunDialog, which checks the structure,
 * takes a queued answer or calls Browse, writes the path into the caller's buffers and then
 * records and logs the outcome. While that dialog is up, BrowserProc sends commands to Accept and
 * Chosen, which work on one Browser and end the dialog only with a finished path. Queues,
 * histories and the last error live in one shared DialogState, so an answer must be queued before
 * the call that is to use it.
 */
#include "User32/plComDlg32.h"

#include <strings.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <deque>
#include <optional>
#include <string>
#include <vector>

#include "User32/plDisplay.h"
#include "User32/plUser32.h"
#include "User32/plUser32Dialog.h"
#include "Win32/plShlwapi.h"
#include "Win32/plWin32File.h"
#include "Win32/plWin32Kernel.h"

namespace {

struct DialogState {
  // The front entry answers the next file dialog. An empty optional is a queued cancel, which
  // differs from an empty queue, where the dialog may be shown.
  std::deque<std::optional<std::string>> answers;
  std::vector<plUser32::FileDialogRecord> history;
  std::deque<std::optional<COLORREF>> colorAnswers;
  std::vector<plUser32::ColorDialogRecord> colorHistory;
  DWORD lastError = 0;
  bool showOnDisplay = false;
};

// Allocated on first use and not destroyed, so code that runs during exit can still reach it.
DialogState& Dialogs() {
  static DialogState* state = new DialogState;
  return *state;
}

// Turns the caller's list into one string with NULs inside. Each text is copied with its NUL and
// the last NUL is dropped, so "Text\0*.txt\0\0" becomes the ten characters "Text\0*.txt".
std::string FilterText(LPCSTR filter) {
  std::string r;
  if (!filter) return r;
  // Pairs of NUL-ended texts, ended by an empty text.
  while (*filter) {
    size_t n = std::strlen(filter);
    r.append(filter, n + 1);
    filter += n + 1;
  }
  if (!r.empty()) r.pop_back();
  return r;
}

// The file dialog of our own drawing: the folder's path, its sub-folders
// and the files that match the chosen filter, a name field, OK and Cancel.
// Paths keep the caller's form: its folder with '\' and the names below it.
constexpr UINT kFolderText = stc1;
constexpr UINT kNameField = edt1;
constexpr UINT kFileList = lst1;
constexpr UINT kNameLabel = stc3;
constexpr const char* kUpEntry = "[..]";

struct Browser {
  OPENFILENAMEA* ofn = nullptr;
  bool save = false;
  std::string title;
  std::string folder;
  std::string pattern = "*.*";
  std::vector<std::string> folders;  // as listed, after the way up
  std::vector<std::string> files;
  std::string result;
};

bool IsSeparator(char c) { return c == '\\' || c == '/'; }

bool IsAbsolute(const std::string& path) {
  return (!path.empty() && IsSeparator(path[0])) || (path.size() > 1 && path[1] == ':');
}

// A "." folder is left out, so "." and "a.txt" give "a.txt"; "C:\" and "a.txt" give "C:\a.txt"
// without a doubled separator.
std::string Join(const std::string& folder, const std::string& name) {
  if (folder.empty() || folder == ".") return name;
  return IsSeparator(folder.back()) ? folder + name : folder + "\\" + name;
}

// A drive is a root with or without its separator, "C:" or "C:\"; the length limit keeps "C:\x"
// from counting as one.
bool IsRoot(const std::string& folder) {
  return folder == "/" || folder == "\\" || (folder.size() <= 3 && folder.size() >= 2 && folder[1] == ':');
}

// The folder above: the last name goes, or a way up is added after "..";
// a root stays.
std::string Parent(std::string folder) {
  while (folder.size() > 1 && IsSeparator(folder.back()) && !IsRoot(folder)) folder.pop_back();
  if (IsRoot(folder)) return folder;
  const size_t cut = folder.find_last_of("\\/");
  const std::string last = cut == std::string::npos ? folder : folder.substr(cut + 1);
  if (last.empty() || last == ".") return "..";
  // The folder already lies above the start, so going up adds a step: ".." becomes "..\..".
  if (last == "..") return Join(folder, "..");
  if (cut == std::string::npos) return ".";
  // The separator stays when the cut would leave a bare root: "C:\a" is cut at 2 and gives "C:\",
  // "/a" gives "/", but "C:\a\b" is cut at 4 and gives "C:\a".
  return folder.substr(0, cut == 0 || (cut == 2 && folder[1] == ':') ? cut + 1 : cut);
}

// A typed path from the folder, one name at a time: ".." takes the folder
// above, so the result never names the folder while leaving it.
std::string Walk(std::string folder, const std::string& path) {
  if (!path.empty() && IsSeparator(path[0]))
    folder = "/";
  else if (path.size() > 1 && path[1] == ':')
    folder = path.substr(0, 2) + "\\";
  // Skips what the root above has already taken: one separator, or the drive's two characters. The
  // separator after a drive then gives an empty name, which the loop passes over.
  size_t from = IsAbsolute(path) ? (IsSeparator(path[0]) ? 1 : 2) : 0;
  while (from <= path.size()) {
    // After the last name the search gives npos, which min turns into the size, so from ends at
    // size + 1 and the loop stops. From "x", the path "a\..\b" goes through "x\a" and "x" to
    // "x\b".
    const size_t end = std::min(path.find_first_of("\\/", from), path.size());
    const std::string name = path.substr(from, end - from);
    if (name == "..")
      folder = Parent(folder);
    else if (!name.empty() && name != ".")
      folder = Join(folder, name);
    from = end + 1;
  }
  return folder;
}

// The patterns of the chosen filter (1-based; 0 takes the first).
std::string FilterPatterns(LPCSTR filter, DWORD index) {
  if (!filter) return "*.*";
  DWORD at = 1;
  // Steps over pairs of description and patterns. With "Text\0*.txt\0All\0*.*\0\0" and index 2,
  // the second pair's "*.*" is returned; an index past the last pair falls through to the default
  // below.
  while (*filter) {
    const char* patterns = filter + std::strlen(filter) + 1;
    if (!*patterns) break;
    if (at == std::max<DWORD>(index, 1)) return patterns;
    filter = patterns + std::strlen(patterns) + 1;
    ++at;
  }
  return "*.*";
}

bool HasWildcard(const std::string& name) { return name.find_first_of("*?") != std::string::npos; }

// A strict order, as std::sort needs. Names that differ only in case compare as equal and may land
// either way round.
bool LessNoCase(const std::string& a, const std::string& b) { return strcasecmp(a.c_str(), b.c_str()) < 0; }

// The folder's listing. A name read from disk that holds a '\' would read
// as more than one name in a path: it is not offered.
void Fill(HWND dialog, Browser& b) {
  // Both vectors must be rebuilt together with the list box, because Chosen turns a row number
  // into an index into them.
  b.folders.clear();
  b.files.clear();
  WIN32_FIND_DATAA entry{};
  HANDLE find = FindFirstFileA(Join(b.folder, "*").c_str(), &entry);
  if (find != INVALID_HANDLE_VALUE) {
    do {
      const std::string name = entry.cFileName;
      if (name == "." || name == ".." || name.find('\\') != std::string::npos) continue;
      // Folders are listed whatever the pattern is, so the user can still reach them; the pattern
      // narrows the files only.
      if (entry.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)
        b.folders.push_back(name);
      else if (PathMatchSpecA(name.c_str(), b.pattern.c_str()))
        b.files.push_back(name);
    } while (FindNextFileA(find, &entry));
    FindClose(find);
  }
  // The list box is created without LBS_SORT, so the order made here is the order of the rows.
  std::sort(b.folders.begin(), b.folders.end(), LessNoCase);
  std::sort(b.files.begin(), b.files.end(), LessNoCase);
  HWND list = GetDlgItem(dialog, kFileList);
  SendMessageA(list, LB_RESETCONTENT, 0, 0);
  // Row 0 is the way up, so folder i sits at row i + 1 and file i at row folders + 1 + i. It is
  // added even if the listing failed, so the user can leave that folder.
  SendMessageA(list, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(kUpEntry));
  for (const std::string& f : b.folders)
    SendMessageA(list, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(("[" + f + "]").c_str()));
  for (const std::string& f : b.files) SendMessageA(list, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(f.c_str()));
  SetWindowTextA(GetDlgItem(dialog, kFolderText), b.folder.c_str());
}

// The name field is emptied, since the name just used would otherwise be applied again, to the new
// folder, by the next OK. The pattern stays in force.
void Enter(HWND dialog, Browser& b, const std::string& folder) {
  b.folder = folder;
  SetWindowTextA(GetDlgItem(dialog, kNameField), "");
  Fill(dialog, b);
}

// Spaces at both ends are trimmed, so a field of blanks counts as empty and Accept ignores it.
std::string NameField(HWND dialog) {
  char name[MAX_PATH] = {};
  GetWindowTextA(GetDlgItem(dialog, kNameField), name, sizeof(name));
  std::string r = name;
  while (!r.empty() && r.back() == ' ') r.pop_back();
  while (!r.empty() && r.front() == ' ') r.erase(r.begin());
  return r;
}

// True only for a Yes. With MB_OK the result is therefore false and Accept does not look at it.
bool Warn(HWND dialog, const Browser& b, const std::string& text, UINT type) {
  return MessageBoxA(dialog, text.c_str(), b.title.c_str(), type | MB_ICONWARNING) == IDYES;
}

// OK: a folder's name enters it, a pattern filters the list, a file's name
// is the answer once it passes the caller's conditions.
void Accept(HWND dialog, Browser& b) {
  const std::string name = NameField(dialog);
  if (name.empty()) return;
  if (HasWildcard(name)) {
    b.pattern = name;
    Fill(dialog, b);
    return;
  }
  std::string path = Walk(b.folder, name);
  DWORD attributes = GetFileAttributesA(path.c_str());
  if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY)) {
    Enter(dialog, b, path);
    return;
  }
  const DWORD flags = b.ofn->Flags;
  // Taken before an extension is added. The extension goes behind this position, so cut still
  // marks the end of the folder further down.
  const size_t cut = path.find_last_of("\\/");
  // The dot is looked for in the last name only: with "txt" as default, "v1.2\notes" still becomes
  // "v1.2\notes.txt". The attributes are then read again, because the checks below concern the
  // extended path.
  if (b.save && b.ofn->lpstrDefExt && *b.ofn->lpstrDefExt &&
      path.find('.', cut == std::string::npos ? 0 : cut) == std::string::npos) {
    path += std::string(".") + b.ofn->lpstrDefExt;
    attributes = GetFileAttributesA(path.c_str());
  }
  const bool exists = attributes != INVALID_FILE_ATTRIBUTES;
  // A bare name has no folder part to check. For "/a" cut is 0, and max keeps "/" instead of an
  // empty path.
  if (flags & OFN_PATHMUSTEXIST && cut != std::string::npos) {
    const DWORD folder = GetFileAttributesA(path.substr(0, std::max<size_t>(cut, 1)).c_str());
    if (folder == INVALID_FILE_ATTRIBUTES || !(folder & FILE_ATTRIBUTE_DIRECTORY)) {
      Warn(dialog, b, path + "\nThe folder does not exist.\nCheck the path and try again.", MB_OK);
      return;
    }
  }
  if ((flags & OFN_FILEMUSTEXIST) && !exists) {
    Warn(dialog, b, path + "\nFile not found.\nCheck the file name and try again.", MB_OK);
    return;
  }
  // A No returns with the dialog still open, so the user can choose another name.
  if (b.save && (flags & OFN_OVERWRITEPROMPT) && exists &&
      !Warn(dialog, b, path + " already exists.\nDo you want to replace it?", MB_YESNO)) {
    return;
  }
  // The one place that sets the result; Browse reads it only after an end with IDOK.
  b.result = path;
  EndDialog(dialog, IDOK);
}

// The entry at a list row: the way up, a folder or a file.
void Chosen(HWND dialog, Browser& b, bool activate) {
  const int row = static_cast<int>(SendMessageA(GetDlgItem(dialog, kFileList), LB_GETCURSEL, 0, 0));
  const int folders = static_cast<int>(b.folders.size());
  if (row < 0) return;
  // With two folders, row 2 is folders[1] and row 3 is files[0]. A single click on a folder row
  // does nothing and leaves the name field as it was.
  if (row <= folders) {
    if (activate)
      Enter(dialog, b, row == 0 ? Parent(b.folder) : Join(b.folder, b.folders[static_cast<size_t>(row - 1)]));
    return;
  }
  const size_t file = static_cast<size_t>(row - 1 - folders);
  if (file >= b.files.size()) return;
  SetWindowTextA(GetDlgItem(dialog, kNameField), b.files[file].c_str());
  // A double click goes the same way as OK, so the caller's flags are checked for it too.
  if (activate) Accept(dialog, b);
}

// The Browser arrives as the init parameter and is kept in DWLP_USER. It lives on Browse's stack,
// so it is valid only while RunSystemDialog runs.
INT_PTR BrowserProc(HWND dialog, UINT msg, WPARAM wParam, LPARAM lParam) {
  if (msg == WM_INITDIALOG) {
    SetWindowLongPtrA(dialog, DWLP_USER, lParam);
    Fill(dialog, *reinterpret_cast<Browser*>(lParam));
    return TRUE;
  }
  // Still null for messages that come before WM_INITDIALOG; those are left to the default
  // handling.
  auto* b = reinterpret_cast<Browser*>(GetWindowLongPtrA(dialog, DWLP_USER));
  if (msg != WM_COMMAND || !b) return FALSE;
  switch (LOWORD(wParam)) {
    case IDOK:
      Accept(dialog, *b);
      return TRUE;
    case IDCANCEL:
      EndDialog(dialog, IDCANCEL);
      return TRUE;
    case kFileList:
      if (HIWORD(wParam) == LBN_SELCHANGE) Chosen(dialog, *b, false);
      if (HIWORD(wParam) == LBN_DBLCLK) Chosen(dialog, *b, true);
      return TRUE;
    default:
      return FALSE;
  }
}

// Shows the dialog and waits for the user: the chosen path, else nothing.
std::optional<std::string> Browse(OPENFILENAMEA* ofn, bool save, const std::string& title,
                                  const std::string& initialFile) {
  Browser b;
  b.ofn = ofn;
  b.save = save;
  b.title = title;
  b.pattern = FilterPatterns(ofn->lpstrFilter, ofn->nFilterIndex);
  b.folder = ofn->lpstrInitialDir && *ofn->lpstrInitialDir ? ofn->lpstrInitialDir : ".";
  std::string name = initialFile;
  // An initial name such as "*.txt" replaces the filter's pattern and leaves the name field empty.
  if (HasWildcard(name)) {
    b.pattern = name;
    name.clear();
  } else if (const size_t cut = name.find_last_of("\\/"); cut != std::string::npos) {
    // The folder part is walked from the initial folder: with ".", the name "sub\a.txt" opens
    // "sub" and puts "a.txt" in the field.
    b.folder = Walk(b.folder, name.substr(0, std::max<size_t>(cut, 1)));
    name = name.substr(cut + 1);
  }
  using plUser32::DialogItemTemplate;
  plUser32::DialogTemplate t;
  t.caption = title;
  t.style = WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME;
  t.cx = 230;
  t.cy = 176;
  const DWORD tab = WS_VISIBLE | WS_TABSTOP;
  t.items = {
      DialogItemTemplate{WC_STATICA, "", kFolderText, WS_VISIBLE | SS_LEFTNOWORDWRAP, 0, 7, 7, 216, 9},
      DialogItemTemplate{WC_STATICA, "File name:", kNameLabel, WS_VISIBLE | SS_LEFTNOWORDWRAP, 0, 7, 140, 40, 9},
      DialogItemTemplate{WC_EDITA, name, kNameField, tab | WS_BORDER | ES_AUTOHSCROLL, 0, 50, 138, 173, 12},
      DialogItemTemplate{WC_LISTBOXA, "", kFileList, tab | WS_BORDER | WS_VSCROLL | LBS_NOTIFY, 0, 7, 18, 216, 116},
      DialogItemTemplate{WC_BUTTONA, save ? "Save" : "Open", IDOK, tab | BS_DEFPUSHBUTTON, 0, 119, 156, 50, 14},
      DialogItemTemplate{WC_BUTTONA, "Cancel", IDCANCEL, tab | BS_PUSHBUTTON, 0, 173, 156, 50, 14},
  };
  if (plUser32::RunSystemDialog(t, ofn->hwndOwner, BrowserProc, reinterpret_cast<LPARAM>(&b)) != IDOK)
    return std::nullopt;
  return b.result;
}

BOOL RunDialog(OPENFILENAMEA* ofn, bool save, bool show) {
  DialogState& d = Dialogs();
  // Cleared first, so that after a FALSE the caller can tell a cancel (0) from an error.
  d.lastError = 0;
  // A refused structure uses up no queued answer and leaves no record in the history.
  if (!ofn || ofn->lStructSize != sizeof(OPENFILENAMEA)) {
    d.lastError = CDERR_STRUCTSIZE;
    return FALSE;
  }
  plUser32::FileDialogRecord rec;
  rec.save = save;
  rec.title = ofn->lpstrTitle ? ofn->lpstrTitle : (save ? "Save As" : "Open");
  rec.filter = FilterText(ofn->lpstrFilter);
  rec.filterIndex = ofn->nFilterIndex;
  rec.initialDir = ofn->lpstrInitialDir ? ofn->lpstrInitialDir : "";
  // The buffer may hold no NUL within nMaxFile, so the length is bounded. The text is copied now
  // because the answer later overwrites this buffer.
  if (ofn->lpstrFile && ofn->nMaxFile > 0)
    rec.initialFile.assign(ofn->lpstrFile, strnlen(ofn->lpstrFile, ofn->nMaxFile));
  rec.flags = ofn->Flags;

  std::optional<std::string> answer;
  if (!d.answers.empty()) {
    answer = d.answers.front();
    d.answers.pop_front();
  } else if (show) {
    answer = Browse(ofn, save, rec.title, rec.initialFile);
  }
  BOOL ok = FALSE;
  if (answer && ofn->lpstrFile) {
    const std::string& path = *answer;
    // The text, its NUL and the NUL that ends a multi-selection.
    if (path.size() + 2 > ofn->nMaxFile) {
      d.lastError = FNERR_BUFFERTOOSMALL;
    } else {
      std::memcpy(ofn->lpstrFile, path.data(), path.size());
      ofn->lpstrFile[path.size()] = 0;
      ofn->lpstrFile[path.size() + 1] = 0;
      // For "C:\dir\a.txt" the last '\' is at 6, so the name starts at 7 and the extension at 9.
      size_t slash = path.find_last_of('\\');
      size_t nameStart = slash == std::string::npos ? 0 : slash + 1;
      // In a multi-selection the first name follows the first NUL: "C:\dir\0a.txt\0b.txt" also
      // gives 7.
      if (path.find('\0') != std::string::npos) nameStart = path.find('\0') + 1;
      size_t dot = path.find('.', nameStart);
      ofn->nFileOffset = static_cast<WORD>(nameStart);
      ofn->nFileExtension = static_cast<WORD>(dot == std::string::npos ? 0 : dot + 1);
      if (ofn->lpstrFileTitle && ofn->nMaxFileTitle > 0) {
        // With no further NUL the length is npos minus nameStart, which substr limits to the rest
        // of the path.
        std::string name = path.substr(nameStart, path.find('\0', nameStart) - nameStart);
        // A title that is too long is cut to fit and does not fail the call.
        size_t n = std::min<size_t>(name.size(), ofn->nMaxFileTitle - 1);
        std::memcpy(ofn->lpstrFileTitle, name.data(), n);
        ofn->lpstrFileTitle[n] = 0;
      }
      ok = TRUE;
      rec.accepted = true;
      rec.result = path;
    }
  }
  // c_str() ends at the first NUL, so a multi-selection is logged by its folder alone, while the
  // record keeps the whole text.
  std::string line = "[FileDialog] " + rec.title + " -> " + (ok ? rec.result.c_str() : "(cancelled)") + "\n";
  OutputDebugStringA(line.c_str());
  std::string utf8 = plWin32::Cp1252ToUtf8(line.c_str());
  std::fwrite(utf8.data(), 1, utf8.size(), stderr);
  // Cancelled and too long answers are recorded too, with accepted left false.
  d.history.push_back(rec);
  return ok;
}

}  // namespace

BOOL GetOpenFileNameA(OPENFILENAMEA* ofn) {
  return RunDialog(ofn, false, Dialogs().showOnDisplay && plUser32::DisplayWanted());
}

BOOL GetSaveFileNameA(OPENFILENAMEA* ofn) {
  return RunDialog(ofn, true, Dialogs().showOnDisplay && plUser32::DisplayWanted());
}

// Nothing is drawn for colours: an empty queue ends like a queued cancel, with rgbResult
// untouched.
BOOL ChooseColorA(CHOOSECOLORA* cc) {
  DialogState& d = Dialogs();
  d.lastError = 0;
  if (!cc || cc->lStructSize != sizeof(CHOOSECOLORA)) {
    d.lastError = CDERR_STRUCTSIZE;
    return FALSE;
  }
  plUser32::ColorDialogRecord rec;
  rec.initial = (cc->Flags & CC_RGBINIT) ? cc->rgbResult : 0;
  rec.flags = cc->Flags;
  std::optional<COLORREF> answer;
  if (!d.colorAnswers.empty()) {
    answer = d.colorAnswers.front();
    d.colorAnswers.pop_front();
  }
  if (answer) {
    // The top byte is cleared: 0xFF112233 is stored as 0x00112233.
    cc->rgbResult = *answer & 0x00FFFFFFu;
    rec.accepted = true;
    rec.result = cc->rgbResult;
  }
  char line[64];
  if (answer)
    std::snprintf(line, sizeof(line), "[ColorDialog] -> %06X\n", static_cast<unsigned>(rec.result));
  else
    std::snprintf(line, sizeof(line), "[ColorDialog] -> (cancelled)\n");
  OutputDebugStringA(line);
  std::fputs(line, stderr);
  d.colorHistory.push_back(rec);
  return answer ? TRUE : FALSE;
}

// Tells about the latest file or colour call, whichever came last; a success or a cancel leaves 0.
DWORD CommDlgExtendedError() { return Dialogs().lastError; }

namespace plUser32 {

BOOL ShowFileDialog(OPENFILENAMEA* ofn, bool save) { return RunDialog(ofn, save, true); }

void ShowFileDialogsOnDisplay() { Dialogs().showOnDisplay = true; }

void PushFileDialogAnswer(const std::string& path) { Dialogs().answers.emplace_back(path); }

void PushFileDialogCancel() { Dialogs().answers.emplace_back(std::nullopt); }

void ClearFileDialogAnswers() { Dialogs().answers.clear(); }

// Returns a copy, so later dialogs do not change what the caller holds.
std::vector<FileDialogRecord> FileDialogHistory() { return Dialogs().history; }

void ClearFileDialogHistory() { Dialogs().history.clear(); }

void PushColorDialogAnswer(COLORREF color) { Dialogs().colorAnswers.emplace_back(color); }

void PushColorDialogCancel() { Dialogs().colorAnswers.emplace_back(std::nullopt); }

std::vector<ColorDialogRecord> ColorDialogHistory() { return Dialogs().colorHistory; }

void ClearColorDialogs() {
  Dialogs().colorAnswers.clear();
  Dialogs().colorHistory.clear();
}

}  // namespace plUser32
