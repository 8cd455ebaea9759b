// Dialogs from templates written in code, window properties, the work area,
// system colours and the few painting calls the editor's panels make.
// Modeless dialogs live like any window; a modal dialog box never blocks:
// it runs the action a test queued for it, else the user closes it.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "User32/plUser32Types.h"
#include "Win32/plWin32MessageBox.h"  // IDOK, IDCANCEL

struct HFONT__;
typedef HFONT__* HFONT;
typedef INT_PTR (*DLGPROC)(HWND, UINT, WPARAM, LPARAM);

constexpr COLORREF RGB(BYTE r, BYTE g, BYTE b) {
  return static_cast<COLORREF>(r) | (static_cast<COLORREF>(g) << 8) | (static_cast<COLORREF>(b) << 16);
}

enum : UINT {
  WM_SETFONT = 0x0030,
  WM_GETFONT = 0x0031,
  WM_CAPTURECHANGED = 0x0215,
};

// Dialog window longs (pointer-sized slots of the dialog's extra bytes).
enum : int {
  DWLP_MSGRESULT = 0,
  DWLP_DLGPROC = 8,
  DWLP_USER = 16,
};

constexpr DWORD DS_SETFONT = 0x0040;
constexpr DWORD DS_MODALFRAME = 0x0080;
constexpr DWORD DS_CONTROL = 0x0400;

// Control styles.
constexpr DWORD BS_PUSHBUTTON = 0x0000;
constexpr DWORD BS_DEFPUSHBUTTON = 0x0001;
constexpr DWORD BS_CHECKBOX = 0x0002;
constexpr DWORD BS_AUTOCHECKBOX = 0x0003;
constexpr DWORD BS_RADIOBUTTON = 0x0004;
constexpr DWORD BS_GROUPBOX = 0x0007;
constexpr DWORD BS_AUTORADIOBUTTON = 0x0009;
constexpr DWORD BS_TYPEMASK = 0x000F;
constexpr DWORD BS_LEFT = 0x0100;
constexpr DWORD BS_FLAT = 0x8000;
constexpr DWORD SS_LEFT = 0x0000;
constexpr DWORD SS_LEFTNOWORDWRAP = 0x000C;
constexpr DWORD ES_MULTILINE = 0x0004;
constexpr DWORD ES_AUTOVSCROLL = 0x0040;
constexpr DWORD ES_AUTOHSCROLL = 0x0080;
constexpr DWORD ES_READONLY = 0x0800;
constexpr DWORD LBS_NOTIFY = 0x0001;
constexpr DWORD LBS_MULTIPLESEL = 0x0008;
constexpr DWORD CBS_DROPDOWNLIST = 0x0003;
constexpr DWORD CBS_AUTOHSCROLL = 0x0040;
constexpr DWORD TCS_HOTTRACK = 0x0040;

// Edit controls.
enum : UINT {
  EM_GETSEL = 0x00B0,
  EM_SETSEL = 0x00B1,
  EM_SCROLLCARET = 0x00B7,
};
enum : WORD {
  EN_SETFOCUS = 0x0100,
  EN_KILLFOCUS = 0x0200,
  EN_CHANGE = 0x0300,
};

// Combo boxes (beyond the list messages).
enum : UINT {
  CB_SELECTSTRING = 0x014D,
  CB_SHOWDROPDOWN = 0x014F,
  CB_SETITEMHEIGHT = 0x0153,
  CB_GETITEMHEIGHT = 0x0154,
  CB_GETDROPPEDSTATE = 0x0157,
};
enum : WORD {
  CBN_SETFOCUS = 3,
  CBN_KILLFOCUS = 4,
};

// Tab controls (beyond the item messages).
enum : UINT {
  TCM_SETITEMA = 0x1300 + 6,
  TCM_ADJUSTRECT = 0x1300 + 40,
};

constexpr DWORD ICC_LISTVIEW_CLASSES = 0x0001;
constexpr DWORD ICC_TAB_CLASSES = 0x0008;
constexpr DWORD ICC_BAR_CLASSES = 0x0004;

#define IDC_HAND MAKEINTRESOURCEA(32649)

// System colours and stock objects.
enum : int {
  COLOR_MENU = 4,
  COLOR_WINDOW = 5,
  COLOR_WINDOWTEXT = 8,
  COLOR_BTNFACE = 15,
};
enum : int {
  DEFAULT_GUI_FONT = 17,
};

enum : UINT {
  SPI_GETWORKAREA = 0x0030,
};

HWND CreateDialogParamA(HINSTANCE instance, LPCSTR templateName, HWND parent, DLGPROC proc, LPARAM param);
INT_PTR DialogBoxParamA(HINSTANCE instance, LPCSTR templateName, HWND parent, DLGPROC proc, LPARAM param);
BOOL EndDialog(HWND dialog, INT_PTR result);
LRESULT DefDlgProcA(HWND dialog, UINT msg, WPARAM wParam, LPARAM lParam);
// Dialog units to pixels with the dialog's font.
BOOL MapDialogRect(HWND dialog, LPRECT rect);

BOOL SetPropA(HWND hwnd, LPCSTR name, HANDLE data);
HANDLE GetPropA(HWND hwnd, LPCSTR name);
HANDLE RemovePropA(HWND hwnd, LPCSTR name);

BOOL SystemParametersInfoA(UINT action, UINT param, LPVOID data, UINT winIni);
DWORD GetSysColor(int index);
HBRUSH GetSysColorBrush(int index);
int FillRect(HDC dc, const RECT* rect, HBRUSH brush);

namespace plUser32 {

// A dialog resource: sizes and places in dialog units.
struct DialogItemTemplate {
  std::string className;  // "BUTTON", "STATIC", "SysTabControl32", ...
  std::string text;
  UINT id = 0;
  DWORD style = 0;  // WS_CHILD is implied
  DWORD exStyle = 0;
  short x = 0, y = 0, cx = 0, cy = 0;
};
struct DialogTemplate {
  std::string caption;
  DWORD style = 0;
  DWORD exStyle = 0;
  short x = 0, y = 0, cx = 0, cy = 0;
  std::string fontName;
  WORD pointSize = 8;
  std::vector<DialogItemTemplate> items;
};
void RegisterDialogResource(UINT id, const DialogTemplate& dialog);
void ClearDialogResources();

// The next modal dialog box runs this once its WM_INITDIALOG is done; a box
// that has not ended afterwards is closed as the user would (IDCANCEL).
void PushDialogBoxAction(std::function<void(HWND dialog)> action);
void ClearDialogBoxActions();

// Shows a message box as a dialog in the middle of the screen (its owner
// disabled meanwhile) and waits in a nested message loop for the user's
// choice; 0 when the program is asked to quit first.
int RunMessageBox(HWND owner, LPCSTR text, LPCSTR caption, UINT type);
// Shows a dialog of the system's own (a template written in code) in the
// middle of the screen, its owner disabled meanwhile, and waits in a nested
// message loop until it ends: its EndDialog result, 0 when the program is
// asked to quit first.
INT_PTR RunSystemDialog(const DialogTemplate& dialog, HWND owner, DLGPROC proc, LPARAM param);
// From then on, with a display, MessageBoxA shows its box through
// RunMessageBox when no answer is queued.
void ShowMessageBoxesOnDisplay();

// The work area (the screen without the task bar); null gives the whole
// screen back.
void SetWorkArea(const RECT* area);

// The user chooses entry `index` in a combo box's list: the selection
// changes, the list closes and the parent gets CBN_SELCHANGE.
bool ChooseComboBoxItem(HWND combo, int index);

}  // namespace plUser32
