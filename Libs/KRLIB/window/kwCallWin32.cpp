/*
 * Moves text, numbers and selections between engine types and the controls of a dialog, and runs
 * the Windows open and save dialogs. Controls are found by dialog and id, and nearly all the work
 * goes through ANSI messages sent by Send. The number readers build on ScanNumber, which takes its
 * text from kwGetDlgItemText. The file dialogs give Windows the initial folder with '\', return
 * the answer with '/', and change the caller's path only after success.
 */
#include "window/kwCallWin32.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "Core/krCharClass.h"
#include "Core/krLogChannelManager.h"
#include "User32/plComDlg32.h"
#include "User32/plUser32.h"

namespace {

constexpr u32 kTextBuffer = 256;
constexpr u32 kFilterBuffer = 512;
constexpr u32 kFileBuffer = 512;

LRESULT Send(HWND dialog, i32 id, UINT message, WPARAM wParam, LPARAM lParam) {
  return SendMessageA(GetDlgItem(dialog, id), message, wParam, lParam);
}

LPARAM TextParam(const char* text) { return reinterpret_cast<LPARAM>(text); }

void Fill(HWND dialog, i32 id, const krStringArray& texts, UINT reset, UINT add) {
  Send(dialog, id, reset, 0, 0);
  for (const krString& text : texts) Send(dialog, id, add, 0, TextParam(text.GetText()));
}

// The number at the start of the control's text (after blanks), as scanned
// characters only; empty when there is none.
std::string ScanNumber(HWND dialog, i32 id, bool fraction) {
  // With fraction set, "  -3.5abc" gives "-3.5"; without it, "-3". The conversion sees just the
  // characters accepted here, so atof cannot take an exponent or a hexadecimal number.
  krString text;
  kwGetDlgItemText(dialog, id, text);
  const char* p = text.GetText();
  while (krIsBlank(*p)) ++p;
  const char* start = p;
  if (*p == '-') ++p;
  while (krIsDigit(*p)) ++p;
  if (fraction && *p == '.') {
    ++p;
    while (krIsDigit(*p)) ++p;
  }
  if (p == start) {
    KR_LOG(krLOG_TRACE, "Valeur incorrecte.");
    return std::string();
  }
  return std::string(start, p);
}

void Replace(std::string& text, char from, char to) {
  for (char& c : text)
    if (c == from) c = to;
}

// NUL-separated pairs, ended by a second NUL, never longer than the buffer:
// a pair that does not fit whole has both its texts cut to the room left.
void AppendPair(std::string& filters, const char* description, const char* pattern) {
  const size_t room = kFilterBuffer - 1 - filters.size();  // the final NUL stays
  size_t d = std::strlen(description), p = std::strlen(pattern);
  if (d + p + 2 > room) {
    // Below 4 there is no room for one character in each text and their two NULs.
    if (room < 4) return;
    // A room of 20 leaves 9 characters for each text: 9 + 9 + 2 = 20.
    d = std::min(d, (room - 2) / 2);
    p = std::min(p, (room - 2) / 2);
  }
  filters.append(description, d);
  filters.push_back('\0');
  filters.append(pattern, p);
  filters.push_back('\0');
}

i32 StandardFilter(const char* kind) {
  static const char* const kKinds[] = {"", "images", "Max", ".txt", ".ini"};
  // The result counts from 1, as nFilterIndex does, so kKinds must keep the order in which
  // kwFileDialog appends its filters; 0 means none of them.
  for (i32 i = 0; i < 5; ++i)
    if (krString::StrICmp(kind, kKinds[i]) == 0) return i + 1;
  return 0;
}

// The initial folder as Windows takes it.
std::string WindowsFolder(const char* folder) {
  std::string result(folder && *folder ? folder : ".");
  Replace(result, '/', '\\');
  return result;
}

// The dialog's answer as the engine keeps it: '/' separators, and the
// parts of a multi-selection one per line.
void TakeAnswer(const char* buffer, krString& path) {
  std::string result(buffer);
  // The buffer must end with two NULs. After a single path the next character is already the
  // second NUL and the loop does not run; a folder "C:\maps" with "a.x" and "b.x" becomes
  // "C:/maps", "a.x" and "b.x" on three lines.
  for (const char* next = buffer + result.size() + 1; *next; next += std::strlen(next) + 1) {
    result.push_back('\n');
    result.append(next);
  }
  Replace(result, '\\', '/');
  path.Release();
  path.Assign(result.c_str());
}

}  // namespace

void kwFillComboBox(HWND dialog, i32 id, const krStringArray& texts) {
  Fill(dialog, id, texts, CB_RESETCONTENT, CB_ADDSTRING);
}

void kwGetComboBoxText(HWND dialog, i32 id, krString& text) {
  // Emptied first, so that the early returns below leave no old text.
  text.Release();
  const LRESULT index = Send(dialog, id, CB_GETCURSEL, 0, 0);
  if (index == CB_ERR) return;
  const LRESULT length = Send(dialog, id, CB_GETLBTEXTLEN, static_cast<WPARAM>(index), 0);
  if (length == CB_ERR || length < 0) return;
  // The entry is read whole, then cut to what the text buffer holds.
  std::string buffer(static_cast<size_t>(length) + 1, '\0');
  if (Send(dialog, id, CB_GETLBTEXT, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(buffer.data())) == CB_ERR)
    return;
  buffer.resize(std::min<size_t>(std::strlen(buffer.c_str()), kTextBuffer - 1));
  text.Assign(buffer.c_str());
}

void kwGetComboBoxSelection(HWND dialog, i32 id, i32& index) {
  // Without a selection the index is CB_ERR, which is -1; kwSetComboBoxSelection with -1 clears
  // the selection.
  index = static_cast<i32>(Send(dialog, id, CB_GETCURSEL, 0, 0));
}

void kwSetComboBoxSelection(HWND dialog, i32 id, i32 index) {
  Send(dialog, id, CB_SETCURSEL, static_cast<WPARAM>(index), 0);
}

void kwFillListBox(HWND dialog, i32 id, const krStringArray& texts) {
  Fill(dialog, id, texts, LB_RESETCONTENT, LB_ADDSTRING);
}

void kwGetListBoxSelection(HWND dialog, i32 id, i32& index) {
  index = static_cast<i32>(Send(dialog, id, LB_GETCURSEL, 0, 0));
}

void kwGetDlgItemText(HWND dialog, i32 id, krString& text) {
  // A missing control leaves the zeroed buffer, and so an empty text; a longer text is cut to 255
  // characters.
  char buffer[kTextBuffer] = {};
  Send(dialog, id, WM_GETTEXT, sizeof(buffer), reinterpret_cast<LPARAM>(buffer));
  buffer[kTextBuffer - 1] = 0;
  text.Release();
  text.Assign(buffer);
}

void kwSetDlgItemText(HWND dialog, i32 id, const krString& text) {
  Send(dialog, id, WM_SETTEXT, 0, TextParam(text.GetText()));
}

f32 kwGetDlgItemFloat(HWND dialog, i32 id) {
  const std::string number = ScanNumber(dialog, id, true);
  return number.empty() ? 0.f : static_cast<f32>(std::atof(number.c_str()));
}

void kwSetDlgItemFloat(HWND dialog, i32 id, f32 value) {
  char buffer[64];
  // %g keeps six significant digits, so 0.1f, slightly more than 0.1 as a double, shows as 0.1.
  std::snprintf(buffer, sizeof(buffer), "%g", static_cast<double>(value));
  Send(dialog, id, WM_SETTEXT, 0, TextParam(buffer));
}

i32 kwGetDlgItemInt(HWND dialog, i32 id) {
  const std::string number = ScanNumber(dialog, id, false);
  return number.empty() ? 0 : std::atoi(number.c_str());
}

void kwSetDlgItemUInt(HWND dialog, i32 id, u32 value) {
  char buffer[16];
  std::snprintf(buffer, sizeof(buffer), "%u", value);
  Send(dialog, id, WM_SETTEXT, 0, TextParam(buffer));
}

// A three-state button in its indeterminate state counts as not checked.
bool kwIsDlgButtonChecked(HWND dialog, i32 id) { return Send(dialog, id, BM_GETCHECK, 0, 0) == BST_CHECKED; }

void kwCheckDlgButton(HWND dialog, i32 id, bool checked) { Send(dialog, id, BM_SETCHECK, checked ? 1 : 0, 0); }

void kwSetSliderRange(HWND dialog, i32 id, i32 min, i32 max) {
  // Each end travels in 16 bits, so 70000 would arrive as 4464.
  const LPARAM range = MAKELPARAM(static_cast<WORD>(min), static_cast<WORD>(max));
  // The first message does not redraw; the second does, once range and selection are both set.
  Send(dialog, id, TBM_SETRANGE, FALSE, range);
  Send(dialog, id, TBM_SETSEL, TRUE, range);
}

void kwSetSliderPos(HWND dialog, i32 id, i32 position) { Send(dialog, id, TBM_SETPOS, TRUE, position); }

i32 kwGetSliderPos(HWND dialog, i32 id) { return static_cast<i32>(Send(dialog, id, TBM_GETPOS, 0, 0)); }

void kwEnableDlgItem(HWND dialog, i32 id, bool enable) { EnableWindow(GetDlgItem(dialog, id), enable ? TRUE : FALSE); }

bool kwFileDialog(krString& path, const char* kind, const char* initialFolder, u32 extraFlags, bool save) {
  if (!kind) kind = "";
  std::string filters;
  AppendPair(filters, "All", "*.*");
  AppendPair(filters, "Images", "*.tga;*.bmp;*.jpg;*.jpeg;*.png");
  AppendPair(filters, "Max Files", "*.x;*.flx;*.s3d");
  AppendPair(filters, "textes (*.txt)", "*.txt");
  AppendPair(filters, "macro (*.ini)", "*.ini");
  i32 selected = StandardFilter(kind);
  if (selected == 0) {
    // An unknown kind serves as both description and pattern, so it should be a pattern such as
    // "*.wav". Its index is 6 because five pairs come before it.
    AppendPair(filters, kind, kind);
    selected = 6;
  }
  filters.push_back('\0');

  // ofn holds plain pointers, so folder, filters and the buffers must live until the dialog
  // returns.
  const std::string folder = WindowsFolder(initialFolder);
  char file[kFileBuffer] = {};
  char title[kFileBuffer] = {};
  OPENFILENAMEA ofn{};
  ofn.lStructSize = sizeof(ofn);
  ofn.lpstrFilter = filters.data();
  ofn.nFilterIndex = static_cast<DWORD>(selected);
  ofn.lpstrFile = file;
  ofn.nMaxFile = sizeof(file);
  ofn.lpstrFileTitle = title;
  ofn.nMaxFileTitle = sizeof(title);
  ofn.lpstrInitialDir = folder.c_str();
  ofn.lpstrTitle = "Open File";
  // The NUL-separated multi-selection that TakeAnswer splits needs OFN_ALLOWMULTISELECT and
  // OFN_EXPLORER from the caller.
  ofn.Flags = extraFlags | OFN_NOCHANGEDIR;
  const BOOL ok = save ? GetSaveFileNameA(&ofn) : GetOpenFileNameA(&ofn);
  // A selection too long for the buffer also ends here, with path untouched.
  if (!ok) return false;
  // Two forced NULs keep TakeAnswer's walk inside the buffer.
  file[kFileBuffer - 1] = 0;
  file[kFileBuffer - 2] = 0;
  TakeAnswer(file, path);
  return true;
}

bool kwOpenFileDialog(krString& path, const char* kind) { return kwFileDialog(path, kind, ".", 0, false); }

bool kwFileDialogEx(const char* title, krString& path, const char* filters, const char* initialFolder,
                    const char* initialName, bool open) {
  const std::string folder = WindowsFolder(initialFolder);
  char file[kFileBuffer] = {};
  // Stops at 510 characters; the zeroed rest of the buffer ends the name.
  if (initialName) std::strncpy(file, initialName, kFileBuffer - 2);
  OPENFILENAMEA ofn{};
  ofn.lStructSize = sizeof(ofn);
  ofn.lpstrFilter = filters;
  // With no custom filter given, 0 selects the first pair of the list.
  ofn.nFilterIndex = 0;
  ofn.lpstrFile = file;
  ofn.nMaxFile = sizeof(file);
  ofn.lpstrInitialDir = folder.c_str();
  ofn.lpstrTitle = title;
  // Opening requires an existing file; saving asks before it overwrites one. Neither asks for a
  // multi-selection, so the answer is a single path and needs no TakeAnswer.
  ofn.Flags = open ? (OFN_FILEMUSTEXIST | OFN_NOCHANGEDIR) : (OFN_NOCHANGEDIR | OFN_OVERWRITEPROMPT);
  const BOOL ok = open ? GetOpenFileNameA(&ofn) : GetSaveFileNameA(&ofn);
  if (!ok) return false;
  file[kFileBuffer - 1] = 0;
  std::string result(file);
  Replace(result, '\\', '/');
  path.Release();
  path.Assign(result.c_str());
  return true;
}
