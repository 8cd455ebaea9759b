#include "User32/plComDlg32.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <deque>
#include <optional>

#include "Win32/plWin32Kernel.h"

namespace {

struct DialogState {
  std::deque<std::optional<std::string>> answers;
  std::vector<plUser32::FileDialogRecord> history;
  std::deque<std::optional<COLORREF>> colorAnswers;
  std::vector<plUser32::ColorDialogRecord> colorHistory;
  DWORD lastError = 0;
};

DialogState& Dialogs() {
  static DialogState* state = new DialogState;
  return *state;
}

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

BOOL RunDialog(OPENFILENAMEA* ofn, bool save) {
  DialogState& d = Dialogs();
  d.lastError = 0;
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
  if (ofn->lpstrFile && ofn->nMaxFile > 0) rec.initialFile.assign(ofn->lpstrFile, strnlen(ofn->lpstrFile, ofn->nMaxFile));
  rec.flags = ofn->Flags;

  std::optional<std::string> answer;
  if (!d.answers.empty()) {
    answer = d.answers.front();
    d.answers.pop_front();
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
      size_t slash = path.find_last_of('\\');
      size_t nameStart = slash == std::string::npos ? 0 : slash + 1;
      if (path.find('\0') != std::string::npos) nameStart = path.find('\0') + 1;
      size_t dot = path.find('.', nameStart);
      ofn->nFileOffset = static_cast<WORD>(nameStart);
      ofn->nFileExtension = static_cast<WORD>(dot == std::string::npos ? 0 : dot + 1);
      if (ofn->lpstrFileTitle && ofn->nMaxFileTitle > 0) {
        std::string name = path.substr(nameStart, path.find('\0', nameStart) - nameStart);
        size_t n = std::min<size_t>(name.size(), ofn->nMaxFileTitle - 1);
        std::memcpy(ofn->lpstrFileTitle, name.data(), n);
        ofn->lpstrFileTitle[n] = 0;
      }
      ok = TRUE;
      rec.accepted = true;
      rec.result = path;
    }
  }
  std::string line = "[FileDialog] " + rec.title + " -> " + (ok ? rec.result.c_str() : "(cancelled)") + "\n";
  OutputDebugStringA(line.c_str());
  std::string utf8 = plWin32::Cp1252ToUtf8(line.c_str());
  std::fwrite(utf8.data(), 1, utf8.size(), stderr);
  d.history.push_back(rec);
  return ok;
}

}  // namespace

BOOL GetOpenFileNameA(OPENFILENAMEA* ofn) { return RunDialog(ofn, false); }

BOOL GetSaveFileNameA(OPENFILENAMEA* ofn) { return RunDialog(ofn, true); }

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

DWORD CommDlgExtendedError() { return Dialogs().lastError; }

namespace plUser32 {

void PushFileDialogAnswer(const std::string& path) { Dialogs().answers.emplace_back(path); }

void PushFileDialogCancel() { Dialogs().answers.emplace_back(std::nullopt); }

void ClearFileDialogAnswers() { Dialogs().answers.clear(); }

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
