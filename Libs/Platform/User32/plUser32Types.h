// Types, structures and constants of the Win32 user slice, declared for
// Linux with the platform's numeric values.
#pragma once

#include "Win32/plWin32Types.h"

// Sixteen bits wide, while wchar_t on Linux has 32, so an L"..." literal does not convert to
// LPCWSTR.
typedef unsigned short WCHAR;  // UTF-16 unit
typedef const WCHAR* LPCWSTR;
typedef WCHAR* LPWSTR;
typedef WORD ATOM;
typedef short SHORT;
typedef DWORD COLORREF;

// The handle structs are declared but not defined here. Distinct pointer types let the compiler
// reject an HMENU passed where an HICON is wanted, and code that holds a handle cannot look inside
// it.
struct HMENU__;
typedef HMENU__* HMENU;
struct HICON__;
typedef HICON__* HICON;
// The same type as HICON, so the compiler does not tell a cursor from an icon and overloads cannot
// be split on the two.
typedef HICON HCURSOR;
struct HBRUSH__;
typedef HBRUSH__* HBRUSH;
struct HDC__;
typedef HDC__* HDC;
struct HACCEL__;
typedef HACCEL__* HACCEL;
struct HKEY__;
typedef HKEY__* HKEY;
typedef HKEY* PHKEY;
struct _IMAGELIST;
typedef _IMAGELIST* HIMAGELIST;
struct _TREEITEM;
typedef _TREEITEM* HTREEITEM;
// An untyped pointer: an HBRUSH converts to it silently, but the way back needs a cast that
// nothing checks.
typedef void* HGDIOBJ;
typedef void* HLOCAL;
typedef LONG LSTATUS;
typedef DWORD REGSAM;
typedef void (*FARPROC)();  // matches any entry point without a cast warning

typedef LRESULT (*WNDPROC)(HWND, UINT, WPARAM, LPARAM);

// Word and resource helpers.
inline constexpr WORD LOWORD(ULONG_PTR v) { return static_cast<WORD>(v & 0xFFFF); }
// Takes bits 16 to 31 and drops what lies above them in a 64-bit value. For 0x00050003 LOWORD
// gives 3 and HIWORD gives 5.
inline constexpr WORD HIWORD(ULONG_PTR v) { return static_cast<WORD>((v >> 16) & 0xFFFF); }
// The high word is widened to an unsigned DWORD before the shift. Left as a WORD it would promote
// to int, and a value of 0x8000 or more would reach the sign bit and smear ones over the upper
// half of a 64-bit result.
inline constexpr WPARAM MAKEWPARAM(WORD lo, WORD hi) {
  return static_cast<WPARAM>(static_cast<DWORD>(lo) | (static_cast<DWORD>(hi) << 16));
}
// Packs two 16-bit halves; signed coordinates survive as bit patterns. For x = -3 and y = -29 the
// words are 0xFFFD and 0xFFE3 and the result is 0xFFE3FFFD, which the GET_X and GET_Y helpers turn
// back into -3 and -29.
inline constexpr LPARAM MAKELPARAM(WORD lo, WORD hi) {
  return static_cast<LPARAM>(static_cast<DWORD>(lo) | (static_cast<DWORD>(hi) << 16));
}
// The cast to short restores the sign. LOWORD alone would read x = -3 as 65533, which goes wrong
// as soon as the pointer is left of or above the client area.
inline constexpr int GET_X_LPARAM(LPARAM l) { return static_cast<short>(LOWORD(static_cast<ULONG_PTR>(l))); }
inline constexpr int GET_Y_LPARAM(LPARAM l) { return static_cast<short>(HIWORD(static_cast<ULONG_PTR>(l))); }
// The rotation is the signed high word: 0x0078 is 120, and 0xFF88 is -120.
inline constexpr short GET_WHEEL_DELTA_WPARAM(WPARAM w) { return static_cast<short>(HIWORD(w)); }
// The primary language takes the low ten bits and the sublanguage the bits above: primary 9 with
// sublanguage 1 gives 1024 + 9 = 1033. Neither part is masked, so a primary of 1024 or more would
// spill into the sublanguage.
inline constexpr WORD MAKELANGID(WORD primary, WORD sub) { return static_cast<WORD>((sub << 10) | primary); }
// Carries a number in a pointer parameter. The result must not be read as a string; the cut to 16
// bits is what lets IS_INTRESOURCE recognise it later.
inline LPSTR MAKEINTRESOURCEA(ULONG_PTR id) {
  return reinterpret_cast<LPSTR>(static_cast<ULONG_PTR>(static_cast<WORD>(id)));
}
inline LPWSTR MAKEINTRESOURCEW(ULONG_PTR id) {
  return reinterpret_cast<LPWSTR>(static_cast<ULONG_PTR>(static_cast<WORD>(id)));
}
// True when the address has nothing above its low 16 bits. Null passes as well, so a caller that
// gives null its own meaning has to test for it first.
inline bool IS_INTRESOURCE(const void* p) { return (reinterpret_cast<ULONG_PTR>(p) >> 16) == 0; }

// The same number as IDC_ARROW below. The value does not say whether an icon or a cursor is meant;
// the load call it is passed to decides.
#define IDI_APPLICATION MAKEINTRESOURCEA(32512)
#define IDC_ARROW MAKEINTRESOURCEA(32512)
#define IDC_IBEAM MAKEINTRESOURCEA(32513)
#define IDC_WAIT MAKEINTRESOURCEA(32514)
#define IDC_CROSS MAKEINTRESOURCEA(32515)

struct POINT {
  LONG x;
  LONG y;
};

// Right and bottom lie just outside the area, so width is right - left with no correction. The
// field order matters because rectangles are built by position, as in RECT{left, top, right,
// bottom}. FrameInsets also returns this type, there as four border widths and not as a position.
struct RECT {
  LONG left;
  LONG top;
  LONG right;
  LONG bottom;
};
typedef RECT* LPRECT;

struct MSG {
  HWND hwnd;
  UINT message;
  WPARAM wParam;
  LPARAM lParam;
  DWORD time;
  POINT pt;
};
typedef MSG* LPMSG;

struct WNDCLASSEXA {
  // Has to be sizeof of the very struct that is passed; registration compares the two and fails on
  // a difference.
  UINT cbSize;
  UINT style;
  WNDPROC lpfnWndProc;
  int cbClsExtra;
  int cbWndExtra;
  HINSTANCE hInstance;
  HICON hIcon;
  HCURSOR hCursor;
  HBRUSH hbrBackground;
  LPCSTR lpszMenuName;
  LPCSTR lpszClassName;
  HICON hIconSm;
};

// Differs from WNDCLASSEXA just in the character type of its two strings. The member names match,
// which lets RegisterClassExW copy the others straight across.
struct WNDCLASSEXW {
  UINT cbSize;
  UINT style;
  WNDPROC lpfnWndProc;
  int cbClsExtra;
  int cbWndExtra;
  HINSTANCE hInstance;
  HICON hIcon;
  HCURSOR hCursor;
  HBRUSH hbrBackground;
  LPCWSTR lpszMenuName;
  LPCWSTR lpszClassName;
  HICON hIconSm;
};

// What lParam points to during WM_NCCREATE and WM_CREATE. CreateWindowCommon keeps it on its
// stack, so a window procedure must copy what it wants to keep, strings included. Note the order:
// cy comes before cx and y before x.
struct CREATESTRUCTA {
  LPVOID lpCreateParams;
  HINSTANCE hInstance;
  // For a child window this is the control's numeric id cast to a handle, not a menu.
  HMENU hMenu;
  HWND hwndParent;
  int cy;
  int cx;
  int y;
  int x;
  // Signed, so a WS_POPUP style reads as a negative number; cast it to DWORD before comparing or
  // shifting.
  LONG style;
  LPCSTR lpszName;
  LPCSTR lpszClass;
  DWORD dwExStyle;
};

struct PAINTSTRUCT {
  HDC hdc;
  // TRUE when the WM_ERASEBKGND handler returned zero, meaning the background is still to be
  // painted by whoever handles WM_PAINT.
  BOOL fErase;
  RECT rcPaint;
  BOOL fRestore;
  BOOL fIncUpdate;
  BYTE rgbReserved[32];
};

// The FVIRTKEY bit of fVirt decides whether key is a virtual-key code or a character code.
struct ACCEL {
  BYTE fVirt;
  WORD key;
  WORD cmd;
};

struct TRACKMOUSEEVENT {
  DWORD cbSize;
  DWORD dwFlags;
  HWND hwndTrack;
  DWORD dwHoverTime;
};

struct NMHDR {
  HWND hwndFrom;
  UINT_PTR idFrom;
  UINT code;
};

struct TVITEMA {
  // Says which of the fields below are meaningful; the others must not be relied on.
  UINT mask;
  HTREEITEM hItem;
  UINT state;
  UINT stateMask;
  LPSTR pszText;
  int cchTextMax;
  int iImage;
  int iSelectedImage;
  int cChildren;
  LPARAM lParam;
};

struct NMTREEVIEWA {
  // Must stay first: a WM_NOTIFY handler reads lParam as an NMHDR, looks at its code, and then
  // casts the same pointer to the larger struct.
  NMHDR hdr;
  UINT action;
  TVITEMA itemOld;
  TVITEMA itemNew;
  POINT ptDrag;
};

struct TCITEMA {
  UINT mask;
  DWORD dwState;
  DWORD dwStateMask;
  LPSTR pszText;
  int cchTextMax;
  int iImage;
  LPARAM lParam;
};

struct INITCOMMONCONTROLSEX {
  DWORD dwSize;
  DWORD dwICC;
};

// Window messages.
enum : UINT {
  WM_NULL = 0x0000,
  WM_CREATE = 0x0001,
  WM_DESTROY = 0x0002,
  WM_MOVE = 0x0003,
  WM_SIZE = 0x0005,
  WM_ACTIVATE = 0x0006,
  WM_SETFOCUS = 0x0007,
  WM_KILLFOCUS = 0x0008,
  WM_ENABLE = 0x000A,
  WM_SETTEXT = 0x000C,
  WM_GETTEXT = 0x000D,
  WM_GETTEXTLENGTH = 0x000E,
  WM_PAINT = 0x000F,
  WM_CLOSE = 0x0010,
  WM_QUIT = 0x0012,
  WM_ERASEBKGND = 0x0014,
  WM_SHOWWINDOW = 0x0018,
  WM_ACTIVATEAPP = 0x001C,
  WM_CANCELMODE = 0x001F,
  WM_SETCURSOR = 0x0020,
  WM_POWER = 0x0048,
  WM_NOTIFY = 0x004E,
  WM_NCCREATE = 0x0081,
  WM_NCDESTROY = 0x0082,
  WM_KEYDOWN = 0x0100,
  WM_KEYUP = 0x0101,
  WM_CHAR = 0x0102,
  WM_DEADCHAR = 0x0103,
  WM_SYSKEYDOWN = 0x0104,
  WM_SYSKEYUP = 0x0105,
  WM_SYSCHAR = 0x0106,
  WM_SYSDEADCHAR = 0x0107,
  WM_INITDIALOG = 0x0110,
  WM_COMMAND = 0x0111,
  WM_SYSCOMMAND = 0x0112,
  WM_TIMER = 0x0113,
  WM_HSCROLL = 0x0114,
  WM_VSCROLL = 0x0115,
  WM_MOUSEMOVE = 0x0200,
  WM_LBUTTONDOWN = 0x0201,
  WM_LBUTTONUP = 0x0202,
  WM_LBUTTONDBLCLK = 0x0203,
  WM_RBUTTONDOWN = 0x0204,
  WM_RBUTTONUP = 0x0205,
  WM_RBUTTONDBLCLK = 0x0206,
  WM_MBUTTONDOWN = 0x0207,
  WM_MBUTTONUP = 0x0208,
  WM_MBUTTONDBLCLK = 0x0209,
  WM_MOUSEWHEEL = 0x020A,
  WM_POWERBROADCAST = 0x0218,
  WM_MOUSELEAVE = 0x02A3,
  WM_CUT = 0x0300,
  WM_COPY = 0x0301,
  WM_PASTE = 0x0302,
  WM_CLEAR = 0x0303,
  // Values from here up are private to a window class, so one number can mean different things to
  // different windows. The trackbar messages below start here.
  WM_USER = 0x0400,
};

// Window styles.
enum : DWORD {
  // Zero, so it cannot be tested with a mask; it is the absence of both WS_POPUP and WS_CHILD.
  WS_OVERLAPPED = 0x00000000,
  WS_POPUP = 0x80000000,
  WS_CHILD = 0x40000000,
  WS_MINIMIZE = 0x20000000,
  WS_VISIBLE = 0x10000000,
  WS_DISABLED = 0x08000000,
  WS_CLIPSIBLINGS = 0x04000000,
  WS_CLIPCHILDREN = 0x02000000,
  WS_MAXIMIZE = 0x01000000,
  // Two bits, WS_BORDER and WS_DLGFRAME together. Test it with (style & WS_CAPTION) == WS_CAPTION,
  // since a plain nonzero test also matches a window that has just a thin border.
  WS_CAPTION = 0x00C00000,
  WS_BORDER = 0x00800000,
  WS_DLGFRAME = 0x00400000,
  WS_VSCROLL = 0x00200000,
  WS_HSCROLL = 0x00100000,
  WS_SYSMENU = 0x00080000,
  WS_THICKFRAME = 0x00040000,
  WS_GROUP = 0x00020000,
  WS_TABSTOP = 0x00010000,
  // Shares its bit with WS_GROUP, and WS_MAXIMIZEBOX shares one with WS_TABSTOP. Whether the
  // window is a top-level window or a control decides which meaning applies.
  WS_MINIMIZEBOX = 0x00020000,
  WS_MAXIMIZEBOX = 0x00010000,
  WS_OVERLAPPEDWINDOW = 0x00CF0000,
  WS_POPUPWINDOW = 0x80880000,
};

enum : DWORD {
  WS_EX_DLGMODALFRAME = 0x00000001,
  WS_EX_TOPMOST = 0x00000008,
  WS_EX_TOOLWINDOW = 0x00000080,
  WS_EX_WINDOWEDGE = 0x00000100,
  WS_EX_CLIENTEDGE = 0x00000200,
  WS_EX_STATICEDGE = 0x00020000,
  WS_EX_APPWINDOW = 0x00040000,
};

// Class styles.
enum : UINT {
  CS_VREDRAW = 0x0001,
  CS_HREDRAW = 0x0002,
  CS_DBLCLKS = 0x0008,
  CS_OWNDC = 0x0020,
  CS_CLASSDC = 0x0040,
  CS_PARENTDC = 0x0080,
  CS_NOCLOSE = 0x0200,
  CS_GLOBALCLASS = 0x4000,
};

// The smallest int, a value no real coordinate uses. The unsigned literal does not fit an int,
// hence the cast.
constexpr int CW_USEDEFAULT = static_cast<int>(0x80000000u);

// ShowWindow commands.
enum : int {
  SW_HIDE = 0,
  SW_SHOWNORMAL = 1,
  // An alias of SW_SHOWNORMAL, as SW_MAXIMIZE is of SW_SHOWMAXIMIZED. A switch can list one name
  // of such a pair, as two equal case labels do not compile.
  SW_NORMAL = 1,
  SW_SHOWMINIMIZED = 2,
  SW_SHOWMAXIMIZED = 3,
  SW_MAXIMIZE = 3,
  SW_SHOWNOACTIVATE = 4,
  SW_SHOW = 5,
  SW_MINIMIZE = 6,
  SW_SHOWMINNOACTIVE = 7,
  SW_SHOWNA = 8,
  SW_RESTORE = 9,
  SW_SHOWDEFAULT = 10,
  SW_FORCEMINIMIZE = 11,
};

// The wParam of WM_SIZE. InjectWindowState rejects bad input by comparing against SIZE_MAXIMIZED,
// so that has to remain the largest value it handles.
enum : WPARAM {
  SIZE_RESTORED = 0,
  SIZE_MINIMIZED = 1,
  SIZE_MAXIMIZED = 2,
};

// Found in the low word of the WM_ACTIVATE wParam; nonzero means the window is becoming active.
enum : WORD {
  WA_INACTIVE = 0,
  WA_ACTIVE = 1,
  WA_CLICKACTIVE = 2,
};

// The low four bits of a WM_SYSCOMMAND wParam are not part of the command, so mask with 0xFFF0
// before comparing.
enum : WPARAM {
  SC_SIZE = 0xF000,
  SC_MOVE = 0xF010,
  SC_MINIMIZE = 0xF020,
  SC_MAXIMIZE = 0xF030,
  SC_CLOSE = 0xF060,
  SC_KEYMENU = 0xF100,
  SC_RESTORE = 0xF120,
  SC_SCREENSAVE = 0xF140,
  SC_MONITORPOWER = 0xF170,
};

// Window longs.
enum : int {
  // Named indices are negative, which leaves zero and up for a window's own extra slots.
  GWL_WNDPROC = -4,
  GWLP_WNDPROC = -4,
  GWLP_HINSTANCE = -6,
  GWLP_HWNDPARENT = -8,
  GWL_ID = -12,
  GWLP_ID = -12,
  GWL_STYLE = -16,
  GWL_EXSTYLE = -20,
  GWL_USERDATA = -21,
  GWLP_USERDATA = -21,
};

// PeekMessage flags.
enum : UINT {
  PM_NOREMOVE = 0x0000,
  PM_REMOVE = 0x0001,
  PM_NOYIELD = 0x0002,
};

// SetWindowPos.
enum : UINT {
  // Most of these switch something off: with no flags set, SetWindowPos both moves and resizes.
  SWP_NOSIZE = 0x0001,
  SWP_NOMOVE = 0x0002,
  SWP_NOZORDER = 0x0004,
  SWP_NOREDRAW = 0x0008,
  SWP_NOACTIVATE = 0x0010,
  SWP_FRAMECHANGED = 0x0020,
  SWP_SHOWWINDOW = 0x0040,
  SWP_HIDEWINDOW = 0x0080,
  SWP_NOOWNERZORDER = 0x0200,
};
// These stand in for a window in a z-order argument and name no real window. HWND_TOP equals a
// null handle.
#define HWND_TOP (reinterpret_cast<HWND>(0))
#define HWND_BOTTOM (reinterpret_cast<HWND>(1))
#define HWND_TOPMOST (reinterpret_cast<HWND>(-1))
#define HWND_NOTOPMOST (reinterpret_cast<HWND>(-2))

// System metrics.
enum : int {
  SM_CXSCREEN = 0,
  SM_CYSCREEN = 1,
  SM_CXVSCROLL = 2,
  SM_CYHSCROLL = 3,
  SM_CYCAPTION = 4,
  SM_CXBORDER = 5,
  SM_CYBORDER = 6,
  SM_CXDLGFRAME = 7,
  SM_CXFIXEDFRAME = 7,
  SM_CYDLGFRAME = 8,
  SM_CYFIXEDFRAME = 8,
  SM_CXICON = 11,
  SM_CYICON = 12,
  SM_CXCURSOR = 13,
  SM_CYCURSOR = 14,
  SM_CYMENU = 15,
  SM_CXFULLSCREEN = 16,
  SM_CYFULLSCREEN = 17,
  SM_MOUSEPRESENT = 19,
  SM_CYVSCROLL = 20,
  SM_CXHSCROLL = 21,
  SM_CXFRAME = 32,
  SM_CXSIZEFRAME = 32,
  SM_CYFRAME = 33,
  SM_CYSIZEFRAME = 33,
  SM_CXDOUBLECLK = 36,
  SM_CYDOUBLECLK = 37,
  SM_CMOUSEBUTTONS = 43,
  SM_CXEDGE = 45,
  SM_CYEDGE = 46,
  SM_CXSMICON = 49,
  SM_CYSMICON = 50,
  SM_CYSMCAPTION = 51,
  SM_CXMAXIMIZED = 61,
  SM_CYMAXIMIZED = 62,
  SM_MOUSEWHEELPRESENT = 75,
};

// Buttons.
enum : UINT {
  BM_GETCHECK = 0x00F0,
  BM_SETCHECK = 0x00F1,
  BM_GETSTATE = 0x00F2,
  BM_SETSTATE = 0x00F3,
  BM_CLICK = 0x00F5,
};
enum : LRESULT {
  BST_UNCHECKED = 0,
  BST_CHECKED = 1,
  BST_INDETERMINATE = 2,
};
enum : WORD {
  BN_CLICKED = 0,
};

// Combo boxes.
enum : UINT {
  CB_ADDSTRING = 0x0143,
  CB_DELETESTRING = 0x0144,
  CB_GETCOUNT = 0x0146,
  CB_GETCURSEL = 0x0147,
  CB_GETLBTEXT = 0x0148,
  CB_GETLBTEXTLEN = 0x0149,
  CB_INSERTSTRING = 0x014A,
  CB_RESETCONTENT = 0x014B,
  CB_SETCURSEL = 0x014E,
};
// Negative because zero is a valid index; test results against this value, not for truth.
constexpr LRESULT CB_ERR = -1;
// Arrives in the high word of the WM_COMMAND wParam. LBN_SELCHANGE has the same value, so a
// handler must know from the control id which kind of control sent it.
enum : WORD {
  CBN_SELCHANGE = 1,
};

// List boxes.
enum : UINT {
  LB_ADDSTRING = 0x0180,
  LB_INSERTSTRING = 0x0181,
  LB_DELETESTRING = 0x0182,
  LB_RESETCONTENT = 0x0184,
  LB_SETCURSEL = 0x0186,
  LB_GETCURSEL = 0x0188,
  LB_GETTEXT = 0x0189,
  LB_GETTEXTLEN = 0x018A,
  LB_GETCOUNT = 0x018B,
  LB_GETTOPINDEX = 0x018E,
  LB_SETTOPINDEX = 0x0197,
};
constexpr LRESULT LB_ERR = -1;
enum : WORD {
  LBN_SELCHANGE = 1,
  LBN_DBLCLK = 2,
};

// Trackbars.
enum : UINT {
  TBM_GETPOS = WM_USER + 0,
  TBM_GETRANGEMIN = WM_USER + 1,
  TBM_GETRANGEMAX = WM_USER + 2,
  TBM_SETPOS = WM_USER + 5,
  TBM_SETRANGE = WM_USER + 6,
  TBM_SETSEL = WM_USER + 10,
  TBM_GETSELSTART = WM_USER + 17,
  TBM_GETSELEND = WM_USER + 18,
};
// What a trackbar tells its owner in WM_HSCROLL.
enum : WORD {
  TB_THUMBPOSITION = 4,
  TB_THUMBTRACK = 5,
  TB_ENDTRACK = 8,
};

// Scroll bars of a window (WS_VSCROLL, WS_HSCROLL).
enum : int {
  SB_HORZ = 0,
  SB_VERT = 1,
  SB_BOTH = 3,
};
// What a scroll bar tells its window in WM_VSCROLL and WM_HSCROLL.
enum : WORD {
  SB_LINEUP = 0,
  SB_LINELEFT = 0,
  SB_LINEDOWN = 1,
  SB_LINERIGHT = 1,
  SB_PAGEUP = 2,
  SB_PAGELEFT = 2,
  SB_PAGEDOWN = 3,
  SB_PAGERIGHT = 3,
  SB_THUMBPOSITION = 4,
  SB_THUMBTRACK = 5,
  SB_TOP = 6,
  SB_LEFT = 6,
  SB_BOTTOM = 7,
  SB_RIGHT = 7,
  SB_ENDSCROLL = 8,
};
enum : UINT {
  SIF_RANGE = 0x0001,
  SIF_PAGE = 0x0002,
  SIF_POS = 0x0004,
  SIF_DISABLENOSCROLL = 0x0008,
  SIF_TRACKPOS = 0x0010,
  // Comes to 0x17. SIF_DISABLENOSCROLL is left out because it is an option and does not select a
  // field.
  SIF_ALL = SIF_RANGE | SIF_PAGE | SIF_POS | SIF_TRACKPOS,
};
struct SCROLLINFO {
  UINT cbSize;
  UINT fMask;
  int nMin;
  int nMax;
  UINT nPage;
  int nPos;
  int nTrackPos;
};
using LPSCROLLINFO = SCROLLINFO*;
using LPCSCROLLINFO = const SCROLLINFO*;

// Tab controls.
enum : UINT {
  TCM_FIRST = 0x1300,
  TCM_GETITEMCOUNT = TCM_FIRST + 4,
  TCM_GETITEMA = TCM_FIRST + 5,
  TCM_INSERTITEMA = TCM_FIRST + 7,
  TCM_DELETEITEM = TCM_FIRST + 8,
  TCM_DELETEALLITEMS = TCM_FIRST + 9,
  TCM_GETCURSEL = TCM_FIRST + 11,
  TCM_SETCURSEL = TCM_FIRST + 12,
};
enum : UINT {
  TCIF_TEXT = 0x0001,
  TCIF_IMAGE = 0x0002,
  TCIF_PARAM = 0x0008,
};
// Notification codes are negative numbers held in a UINT, here 4294966746. They count downward
// from a separate base for each control kind, so TCN_SELCHANGE is -551 and TVN_SELCHANGEDA is
// -402, both as unsigned.
constexpr UINT TCN_FIRST = static_cast<UINT>(-550);
constexpr UINT TCN_SELCHANGE = TCN_FIRST - 1;
constexpr UINT TCN_SELCHANGING = TCN_FIRST - 2;

// Tree-view notifications.
constexpr UINT TVN_FIRST = static_cast<UINT>(-400);
constexpr UINT TVN_SELCHANGEDA = TVN_FIRST - 2;
enum : UINT {
  TVC_UNKNOWN = 0,
  TVC_BYMOUSE = 1,
  TVC_BYKEYBOARD = 2,
};

// Control class names.
#define WC_BUTTONA "Button"
#define WC_EDITA "Edit"
#define WC_STATICA "Static"
#define WC_COMBOBOXA "ComboBox"
#define WC_LISTBOXA "ListBox"
#define TRACKBAR_CLASSA "msctls_trackbar32"
#define WC_TABCONTROLA "SysTabControl32"

// Keyboard and mouse.
enum : UINT {
  VK_LBUTTON = 0x01,
  VK_RBUTTON = 0x02,
  VK_MBUTTON = 0x04,
  VK_BACK = 0x08,
  VK_TAB = 0x09,
  VK_RETURN = 0x0D,
  VK_SHIFT = 0x10,
  VK_CONTROL = 0x11,
  VK_MENU = 0x12,
  VK_PAUSE = 0x13,
  VK_CAPITAL = 0x14,
  VK_ESCAPE = 0x1B,
  VK_SPACE = 0x20,
  VK_PRIOR = 0x21,
  VK_NEXT = 0x22,
  VK_END = 0x23,
  VK_HOME = 0x24,
  VK_LEFT = 0x25,
  VK_UP = 0x26,
  VK_RIGHT = 0x27,
  VK_DOWN = 0x28,
  VK_SNAPSHOT = 0x2C,
  VK_INSERT = 0x2D,
  VK_DELETE = 0x2E,
  VK_LWIN = 0x5B,
  VK_RWIN = 0x5C,
  VK_APPS = 0x5D,
  VK_NUMPAD0 = 0x60,
  VK_NUMPAD9 = 0x69,
  VK_MULTIPLY = 0x6A,
  VK_ADD = 0x6B,
  VK_SUBTRACT = 0x6D,
  VK_DECIMAL = 0x6E,
  VK_DIVIDE = 0x6F,
  // Function keys are consecutive, so F(n) is VK_F1 + n - 1: F24 is 0x70 + 23 = 0x87. Keys without
  // a name here, such as F6 at 0x75, follow the same rule, as do the numeric pad digits.
  VK_F1 = 0x70,
  VK_F2 = 0x71,
  VK_F3 = 0x72,
  VK_F4 = 0x73,
  VK_F5 = 0x74,
  VK_F7 = 0x76,
  VK_F9 = 0x78,
  VK_F10 = 0x79,
  VK_F11 = 0x7A,
  VK_F12 = 0x7B,
  VK_F13 = 0x7C,
  VK_F24 = 0x87,
  VK_NUMLOCK = 0x90,
  VK_SCROLL = 0x91,
  VK_LSHIFT = 0xA0,
  VK_RSHIFT = 0xA1,
  VK_LCONTROL = 0xA2,
  VK_RCONTROL = 0xA3,
  VK_LMENU = 0xA4,
  VK_RMENU = 0xA5,
  VK_OEM_1 = 0xBA,       // ;:
  VK_OEM_PLUS = 0xBB,    // =+
  VK_OEM_COMMA = 0xBC,   // ,<
  VK_OEM_MINUS = 0xBD,   // -_
  VK_OEM_PERIOD = 0xBE,  // .>
  VK_OEM_2 = 0xBF,       // /?
  VK_OEM_3 = 0xC0,       // `~
  VK_OEM_4 = 0xDB,       // [{
  VK_OEM_5 = 0xDC,       // \|
  VK_OEM_6 = 0xDD,       // ]}
  VK_OEM_7 = 0xDE,       // '"
  VK_OEM_102 = 0xE2,     // the key beside the left Shift of European keyboards
};

enum : WPARAM {
  MK_LBUTTON = 0x0001,
  MK_RBUTTON = 0x0002,
  MK_SHIFT = 0x0004,
  MK_CONTROL = 0x0008,
  MK_MBUTTON = 0x0010,
};

constexpr short WHEEL_DELTA = 120;

enum : LRESULT {
  HTCLIENT = 1,
};

// Accelerators.
enum : BYTE {
  FVIRTKEY = 0x01,
  FNOINVERT = 0x02,
  FSHIFT = 0x04,
  FCONTROL = 0x08,
  FALT = 0x10,
};

// Menus.
enum : UINT {
  MF_BYCOMMAND = 0x0000,
  MF_BYPOSITION = 0x0400,
  MF_ENABLED = 0x0000,
  MF_GRAYED = 0x0001,
  MF_DISABLED = 0x0002,
  MF_UNCHECKED = 0x0000,
  MF_CHECKED = 0x0008,
  MF_STRING = 0x0000,
  MF_POPUP = 0x0010,
  MF_SEPARATOR = 0x0800,
};

// Mouse tracking.
enum : DWORD {
  TME_HOVER = 0x00000001,
  TME_LEAVE = 0x00000002,
  TME_CANCEL = 0x80000000,
  // Not a flag like its neighbours, but a value for dwHoverTime.
  HOVER_DEFAULT = 0xFFFFFFFF,
};

// Images and icons.
enum : UINT {
  IMAGE_BITMAP = 0,
  IMAGE_ICON = 1,
  IMAGE_CURSOR = 2,
};
enum : UINT {
  LR_DEFAULTCOLOR = 0x0000,
  LR_LOADFROMFILE = 0x0010,
};
enum : UINT {
  ILC_MASK = 0x0001,
  ILC_COLOR32 = 0x0020,
};

// Stock objects and device capabilities.
enum : int {
  WHITE_BRUSH = 0,
  LTGRAY_BRUSH = 1,
  GRAY_BRUSH = 2,
  DKGRAY_BRUSH = 3,
  BLACK_BRUSH = 4,
  NULL_BRUSH = 5,
};
enum : int {
  HORZRES = 8,
  VERTRES = 10,
  BITSPIXEL = 12,
};
