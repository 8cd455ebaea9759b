// The common open, save and colour dialogs. An answer queued by a test is
// taken first. Otherwise, once the program has asked for it
// (ShowFileDialogsOnDisplay) and with a display, the open and save dialogs
// are shown and wait for the user (a list of folders and files, a name
// field); else, and for colours, the dialog is cancelled. Every dialog's
// title and answer go to standard error and to the debugger output.
#pragma once

#include <string>
#include <vector>

#include "User32/plUser32Types.h"

struct OPENFILENAMEA {
  DWORD lStructSize;
  HWND hwndOwner;
  HINSTANCE hInstance;
  LPCSTR lpstrFilter;
  LPSTR lpstrCustomFilter;
  DWORD nMaxCustFilter;
  DWORD nFilterIndex;
  LPSTR lpstrFile;
  DWORD nMaxFile;
  LPSTR lpstrFileTitle;
  DWORD nMaxFileTitle;
  LPCSTR lpstrInitialDir;
  LPCSTR lpstrTitle;
  DWORD Flags;
  WORD nFileOffset;
  WORD nFileExtension;
  LPCSTR lpstrDefExt;
  LPARAM lCustData;
  void* lpfnHook;
  LPCSTR lpTemplateName;
};

enum : DWORD {
  OFN_READONLY = 0x00000001,
  OFN_OVERWRITEPROMPT = 0x00000002,
  OFN_HIDEREADONLY = 0x00000004,
  OFN_NOCHANGEDIR = 0x00000008,
  OFN_ALLOWMULTISELECT = 0x00000200,
  OFN_PATHMUSTEXIST = 0x00000800,
  OFN_FILEMUSTEXIST = 0x00001000,
  OFN_NOREADONLYRETURN = 0x00008000,
  OFN_NONETWORKBUTTON = 0x00020000,
  OFN_EXPLORER = 0x00080000,
};

enum : DWORD {
  CDERR_STRUCTSIZE = 0x0001,
  FNERR_BUFFERTOOSMALL = 0x3003,
};

struct CHOOSECOLORA {
  DWORD lStructSize;
  HWND hwndOwner;
  HWND hInstance;
  COLORREF rgbResult;
  COLORREF* lpCustColors;
  DWORD Flags;
  LPARAM lCustData;
  void* lpfnHook;
  LPCSTR lpTemplateName;
};

enum : DWORD {
  CC_RGBINIT = 0x00000001,
  CC_FULLOPEN = 0x00000002,
};

// The controls of the open and save dialogs: the folder's path, the name's
// label, the list of folders and files, the name field.
enum : UINT {
  stc1 = 0x0440,
  stc3 = 0x0442,
  lst1 = 0x0460,
  edt1 = 0x0480,
};

BOOL GetOpenFileNameA(OPENFILENAMEA* ofn);
BOOL GetSaveFileNameA(OPENFILENAMEA* ofn);
// The chosen colour goes to rgbResult; the sixteen custom colours are kept.
BOOL ChooseColorA(CHOOSECOLORA* cc);
DWORD CommDlgExtendedError();

namespace plUser32 {

struct FileDialogRecord {
  bool save = false;
  std::string title;
  std::string filter;  // the NUL-separated pairs, without the final NUL
  DWORD filterIndex = 0;
  std::string initialDir;
  std::string initialFile;
  DWORD flags = 0;
  bool accepted = false;
  std::string result;
};

// Shows the open (save false) or save dialog and waits in a nested message
// loop for the user, display or not, unless an answer is queued. The chosen
// path keeps the form of the caller's folder: the folder, '\', the name.
// A name read from disk that holds a '\' is not offered; a typed pattern
// ('*', '?') filters the list; a folder's name enters it; the caller's
// OFN_FILEMUSTEXIST, OFN_PATHMUSTEXIST, OFN_OVERWRITEPROMPT and lpstrDefExt
// apply before the dialog ends.
BOOL ShowFileDialog(OPENFILENAMEA* ofn, bool save);
// From then on, with a display, GetOpenFileNameA and GetSaveFileNameA show
// their dialog when no answer is queued.
void ShowFileDialogsOnDisplay();

// The user picks `path` in the next dialog: a Windows path ("\"); for a
// multi-selection the folder and the names separated by NULs.
void PushFileDialogAnswer(const std::string& path);
void PushFileDialogCancel();
void ClearFileDialogAnswers();
std::vector<FileDialogRecord> FileDialogHistory();
void ClearFileDialogHistory();

struct ColorDialogRecord {
  COLORREF initial = 0;
  DWORD flags = 0;
  bool accepted = false;
  COLORREF result = 0;
};
// The user picks `color` (0x00BBGGRR) in the next colour dialog.
void PushColorDialogAnswer(COLORREF color);
void PushColorDialogCancel();
std::vector<ColorDialogRecord> ColorDialogHistory();
// Both queues and histories of the colour dialog.
void ClearColorDialogs();

}  // namespace plUser32
