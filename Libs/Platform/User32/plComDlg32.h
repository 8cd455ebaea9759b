// The common open and save dialogs. They never block: each answers from a
// queue that tests fill, else it is cancelled. Every dialog's title and
// answer go to standard error and to the debugger output.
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
  OFN_EXPLORER = 0x00080000,
};

enum : DWORD {
  CDERR_STRUCTSIZE = 0x0001,
  FNERR_BUFFERTOOSMALL = 0x3003,
};

BOOL GetOpenFileNameA(OPENFILENAMEA* ofn);
BOOL GetSaveFileNameA(OPENFILENAMEA* ofn);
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

// The user picks `path` in the next dialog: a Windows path ("\"); for a
// multi-selection the folder and the names separated by NULs.
void PushFileDialogAnswer(const std::string& path);
void PushFileDialogCancel();
void ClearFileDialogAnswers();
std::vector<FileDialogRecord> FileDialogHistory();
void ClearFileDialogHistory();

}  // namespace plUser32
