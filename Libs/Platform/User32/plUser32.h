// Win32 user slice: window classes, windows, one message queue, window
// procedures and subclassing, window longs, menus and accelerators from
// resource tables written in code, cursors, metrics of a virtual screen.
// Headless: nothing is drawn; tests inject input and read the state.
//
// One UI thread, as in the program: none of these functions lock.
#pragma once

#include <string>
#include <vector>

#include "User32/plUser32Types.h"
#include "Win32/plWin32System.h"

// Window classes.
ATOM RegisterClassExA(const WNDCLASSEXA* wc);
ATOM RegisterClassExW(const WNDCLASSEXW* wc);
BOOL UnregisterClassA(LPCSTR className, HINSTANCE instance);

// Windows. For a child, x and y are relative to the parent's client area and
// hMenu is the control id.
HWND CreateWindowExA(DWORD exStyle, LPCSTR className, LPCSTR windowName, DWORD style, int x, int y, int width,
                     int height, HWND parent, HMENU menu, HINSTANCE instance, LPVOID param);
HWND CreateWindowExW(DWORD exStyle, LPCWSTR className, LPCWSTR windowName, DWORD style, int x, int y, int width,
                     int height, HWND parent, HMENU menu, HINSTANCE instance, LPVOID param);
BOOL DestroyWindow(HWND hwnd);
BOOL IsWindow(HWND hwnd);
BOOL IsWindowVisible(HWND hwnd);
BOOL IsIconic(HWND hwnd);
BOOL IsZoomed(HWND hwnd);
BOOL ShowWindow(HWND hwnd, int command);
BOOL UpdateWindow(HWND hwnd);
BOOL InvalidateRect(HWND hwnd, const RECT* rect, BOOL erase);
BOOL ValidateRect(HWND hwnd, const RECT* rect);
BOOL MoveWindow(HWND hwnd, int x, int y, int width, int height, BOOL repaint);
BOOL SetWindowPos(HWND hwnd, HWND insertAfter, int x, int y, int cx, int cy, UINT flags);
BOOL BringWindowToTop(HWND hwnd);
BOOL GetClientRect(HWND hwnd, LPRECT rect);
BOOL GetWindowRect(HWND hwnd, LPRECT rect);
BOOL SetWindowTextA(HWND hwnd, LPCSTR text);
int GetWindowTextA(HWND hwnd, LPSTR buffer, int size);
// The window's class name as it was registered, cut to the buffer.
int GetClassNameA(HWND hwnd, LPSTR buffer, int size);
int GetWindowTextLengthA(HWND hwnd);
HWND GetParent(HWND hwnd);
HWND SetParent(HWND child, HWND newParent);
HWND GetDlgItem(HWND dialog, int id);
int GetDlgCtrlID(HWND hwnd);
BOOL EnableWindow(HWND hwnd, BOOL enable);
BOOL IsWindowEnabled(HWND hwnd);
HWND SetFocus(HWND hwnd);
HWND GetFocus();
HWND SetActiveWindow(HWND hwnd);
HWND GetForegroundWindow();
BOOL IsWindowUnicode(HWND hwnd);

// Window longs. The pointer-sized forms hold procedures and user data.
LONG_PTR SetWindowLongPtrA(HWND hwnd, int index, LONG_PTR value);
LONG_PTR GetWindowLongPtrA(HWND hwnd, int index);
LONG SetWindowLongA(HWND hwnd, int index, LONG value);
LONG GetWindowLongA(HWND hwnd, int index);

// Window procedures and the message queue.
LRESULT DefWindowProcA(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);
LRESULT DefWindowProcW(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);
LRESULT CallWindowProcA(WNDPROC proc, HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);
LRESULT SendMessageA(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);
BOOL PostMessageA(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);
void PostQuitMessage(int exitCode);
BOOL PeekMessageA(LPMSG msg, HWND hwnd, UINT filterMin, UINT filterMax, UINT removeFlags);
// Never blocks: with nothing to deliver it answers WM_QUIT (0) as if the
// program had been asked to end.
BOOL GetMessageA(LPMSG msg, HWND hwnd, UINT filterMin, UINT filterMax);
BOOL TranslateMessage(const MSG* msg);
LRESULT DispatchMessageA(const MSG* msg);
DWORD GetMessageTime();

// Painting and device contexts (no pixels: the handles only).
HDC BeginPaint(HWND hwnd, PAINTSTRUCT* paint);
BOOL EndPaint(HWND hwnd, const PAINTSTRUCT* paint);
HDC GetDC(HWND hwnd);
int ReleaseDC(HWND hwnd, HDC dc);

// Rectangles and metrics of the virtual screen.
BOOL SetRect(LPRECT rect, int left, int top, int right, int bottom);
BOOL AdjustWindowRect(LPRECT rect, DWORD style, BOOL menu);
BOOL AdjustWindowRectEx(LPRECT rect, DWORD style, BOOL menu, DWORD exStyle);
int GetSystemMetrics(int index);

// A window's own scroll bars. A range with nothing to scroll hides the bar
// (its style bit goes and the client area grows), or with
// SIF_DISABLENOSCROLL shows it disabled; a range to scroll shows it. The
// position stays within [min, max - max(page, 1) + 1]. Child windows paint
// their bars and the user drags them (WM_VSCROLL, WM_HSCROLL to the window).
int SetScrollInfo(HWND hwnd, int bar, LPCSCROLLINFO info, BOOL redraw);
BOOL GetScrollInfo(HWND hwnd, int bar, LPSCROLLINFO info);
int SetScrollPos(HWND hwnd, int bar, int pos, BOOL redraw);
int GetScrollPos(HWND hwnd, int bar);
BOOL SetScrollRange(HWND hwnd, int bar, int minPos, int maxPos, BOOL redraw);
BOOL GetScrollRange(HWND hwnd, int bar, int* minPos, int* maxPos);
BOOL ShowScrollBar(HWND hwnd, int bar, BOOL show);

// Keyboard and mouse.
SHORT GetKeyState(int virtualKey);
SHORT GetAsyncKeyState(int virtualKey);
BOOL TrackMouseEvent(TRACKMOUSEEVENT* track);
HWND SetCapture(HWND hwnd);
BOOL ReleaseCapture();
HWND GetCapture();
BOOL GetCursorPos(POINT* point);
// Moves the pointer to a screen point; a real window's pointer follows, and
// its move comes back as input like any other.
BOOL SetCursorPos(int x, int y);
BOOL ClientToScreen(HWND hwnd, POINT* point);
BOOL ScreenToClient(HWND hwnd, POINT* point);

// Cursors and icons.
int ShowCursor(BOOL show);
HCURSOR SetCursor(HCURSOR cursor);
HCURSOR GetCursor();
HCURSOR LoadCursorA(HINSTANCE instance, LPCSTR name);
HICON LoadIconA(HINSTANCE instance, LPCSTR name);
HANDLE LoadImageA(HINSTANCE instance, LPCSTR name, UINT type, int cx, int cy, UINT flags);
BOOL DestroyIcon(HICON icon);

// Menus.
HMENU LoadMenuA(HINSTANCE instance, LPCSTR name);
HMENU GetMenu(HWND hwnd);
BOOL SetMenu(HWND hwnd, HMENU menu);
BOOL DestroyMenu(HMENU menu);
BOOL IsMenu(HMENU menu);
// Answers the previous state (MF_ENABLED, MF_GRAYED, MF_DISABLED), -1 when
// the item does not exist.
BOOL EnableMenuItem(HMENU menu, UINT item, UINT flags);
UINT GetMenuState(HMENU menu, UINT item, UINT flags);
int GetMenuItemCount(HMENU menu);
UINT GetMenuItemID(HMENU menu, int position);
HMENU GetSubMenu(HMENU menu, int position);
BOOL DrawMenuBar(HWND hwnd);
HMENU CreatePopupMenu();
// MF_POPUP: idOrPopup is the popup's handle; MF_SEPARATOR: no text.
BOOL AppendMenuA(HMENU menu, UINT flags, UINT_PTR idOrPopup, LPCSTR text);
// Removes an item (MF_BYPOSITION, or by command among the menu's own items);
// a popup it holds is destroyed with it.
BOOL DeleteMenu(HMENU menu, UINT item, UINT flags);
// Answers the previous check state, -1 when the item does not exist.
DWORD CheckMenuItem(HMENU menu, UINT item, UINT check);
int GetMenuStringA(HMENU menu, UINT item, LPSTR buffer, int size, UINT flags);

// Accelerators.
HACCEL LoadAcceleratorsA(HINSTANCE instance, LPCSTR name);
BOOL DestroyAcceleratorTable(HACCEL accel);
int TranslateAcceleratorA(HWND hwnd, HACCEL accel, LPMSG msg);

namespace plUser32 {

// Resource tables of the program, written in code. Resources belong to the
// executable: any non-null instance finds them; a null instance finds only
// the system's stock icons and cursors.
struct MenuItemTemplate {
  std::string text;  // empty with MF_SEPARATOR
  UINT id = 0;
  UINT flags = 0;  // MF_GRAYED, MF_CHECKED, MF_SEPARATOR, MF_POPUP
  std::vector<MenuItemTemplate> popup;
};
void RegisterMenuResource(UINT id, const std::vector<MenuItemTemplate>& items);
void RegisterAcceleratorResource(UINT id, const std::vector<ACCEL>& entries);
void RegisterIconResource(UINT id);
void RegisterCursorResource(UINT id);
void ClearResources();

// The virtual screen (1024 x 768, 32 bits per pixel by default).
void SetScreen(int width, int height, int bitsPerPixel);
int GetScreenBitsPerPixel();

// Input injection. Keys go to the focus window (else the active window, as
// system keys); mouse messages go to the given window at client coordinates.
// A left or right modifier (VK_LSHIFT ... VK_RMENU) reaches the program's
// messages as its generic key and keeps its own state and scan code.
void InjectKey(UINT virtualKey, bool down);
void InjectMouseMove(HWND hwnd, int x, int y);
// button: 0 left, 1 middle, 2 right.
void InjectMouseButton(HWND hwnd, int button, bool down, int x, int y);
// A second click: a double-click message when the window's class asks for them.
void InjectMouseDoubleClick(HWND hwnd, int button, int x, int y);
// The wheel turns for the focus window (else the active window).
void InjectMouseWheel(int delta);
// The wheel turned over a window of a tool window's picture: the window
// under the mouse takes it (its parents get what it does not use).
void InjectMouseWheelAt(HWND target, int delta);
// The mouse leaves the window it was over.
void InjectMouseLeave();
// Another program takes the foreground (active false): the active window gets
// WM_ACTIVATE (WA_INACTIVE), every top-level window WM_ACTIVATEAPP (FALSE),
// the focus window WM_KILLFOCUS, and GetForegroundWindow answers null. Back
// (true): WM_ACTIVATEAPP (TRUE), then hwnd is activated and takes the focus.
void InjectAppActivation(HWND hwnd, bool active);
// The user minimised, maximised, restored or resized a top-level window
// (sizeType SIZE_RESTORED, SIZE_MINIMIZED or SIZE_MAXIMIZED, the new client
// size; a minimised window keeps its rectangle): one WM_SIZE when anything
// changed; minimising also deactivates the window.
void InjectWindowState(HWND hwnd, WPARAM sizeType, int clientWidth, int clientHeight);
// The user clicks a tab: TCN_SELCHANGING (which the parent may refuse),
// the selection, then TCN_SELCHANGE. False when refused or out of range.
bool ClickTab(HWND tab, int index);

// What the program showed.
int GetCursorShowCount();
HWND GetMouseWindow();
int OpenDCCount();
std::vector<HWND> ListWindows();  // in creation order
size_t QueuedMessageCount();
bool IsQuitPending();

// Forgets every window, class, menu, queued message and resource, and the
// real window with the display's environment; the system classes stay.
// Sends nothing.
void Reset();

}  // namespace plUser32
