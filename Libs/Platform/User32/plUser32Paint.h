// Painting of the window layer: every top-level window owns a pixel surface
// (its menu bar above its client area); windows paint into it on WM_PAINT
// through their DCs, and the controls draw themselves in a plain classic
// look with the helpers here.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "User32/plGdi32.h"
#include "User32/plUser32.h"

namespace plUser32 {

// A DC over the window's client area (clipped to it and to its ancestors').
HDC MakeWindowDC(HWND hwnd);
void FreeWindowDC(HDC dc);

// The menu bar's height of a top-level window (0 without a menu).
int MenuBarHeight(HWND hwnd);
// The top-level window's surface, painted up to date. Null when the window
// is gone or hidden.
const plGdi::Surface* PaintedSurface(HWND top);
// Sends WM_PAINT to every visible window with an update pending, parents
// first; answers how many windows painted.
int PaintPending();
// A window that goes gives its picture back (called as it is destroyed);
// how many top-level windows hold a picture.
void ForgetWindowPicture(HWND top);
std::size_t WindowPictureCount();

// What the user sees of a top-level window: its menu bar above its client
// area, painted up to date (false when it is gone or hidden).
bool GetWindowPicture(HWND top, int* width, int* height, std::vector<std::uint32_t>* pixels);
// A pixel of a window's client area as painted (what is pending painted
// first); CLR_INVALID outside the window or where another covers it.
COLORREF ReadWindowPixel(HWND hwnd, int x, int y);
// The window under a point of a top-level window's picture and the point in
// its client coordinates; group boxes and plain statics let clicks through.
// Null over the menu bar or outside.
HWND WindowFromPicturePoint(HWND top, int x, int y, POINT* client);
// The user presses or releases a mouse button (0 left, 1 middle, 2 right),
// or moves the mouse (button -1), at a point of a top-level window's
// picture: the menu bar, an open pop-up menu or the window there gets it.
void MouseInPicture(HWND top, int button, bool down, int x, int y, bool doubleClick = false);

// The screen position of a top-level window's picture (its menu bar's
// top-left, else its client area's), and moving the window so that its
// picture starts there (the user dragged it).
POINT PictureOrigin(HWND top);
void MovePictureTo(HWND top, int x, int y);

// A window's scroll bars, painted into a DC whose origin is the window's
// top-left (its frame's, or for a top-level window its picture's client
// area), the client area at clientOrigin.
void PaintScrollBars(HDC dc, HWND hwnd, POINT clientOrigin);
// The mouse over a window's scroll bars, at a point in its client
// coordinates (button as for MouseInPicture): a press on an arrow or the
// track scrolls a line or a page, a press on the thumb drags it until the
// button is released. True when a bar took the event (a drag takes every
// mouse event until it ends).
bool ScrollBarMouse(HWND hwnd, int button, bool down, POINT client);
// The window whose thumb is being dragged, else null.
HWND ScrollBarDragWindow();
// The window whose bar holds the mouse (a thumb dragged, or an arrow or the
// track held down and repeating), else null: it gets every mouse event
// until the button is released.
HWND ScrollBarMouseOwner();
// The position a WM_VSCROLL or WM_HSCROLL code asks for, from the bar's
// state (the thumb's track position for SB_THUMBTRACK and SB_THUMBPOSITION),
// within the bar's range.
int ScrollRequestPosition(HWND hwnd, int bar, WORD code);
// The rows a WM_MOUSEWHEEL turn scrolls by (down positive), three a notch.
int WheelRows(WPARAM wParam);

// Classic look helpers, in client coordinates of the DC.
void DrawRaised(HDC dc, RECT r);
void DrawSunken(HDC dc, RECT r);
void DrawFrameLine(HDC dc, RECT r);  // the etched frame of a group box
void DrawCheckMark(HDC dc, RECT box);
void DrawFocusFrame(HDC dc, RECT r);
void FillColor(HDC dc, RECT r, COLORREF color);
// Text in the dialog font, in the given colour, on a transparent background.
void DrawLabel(HDC dc, const std::string& text, RECT r, UINT format, COLORREF color);
// A label whose "&x" underlines x ("&&" is one ampersand), as on buttons and
// menu items.
void DrawMnemonicLabel(HDC dc, const std::string& text, RECT r, UINT format, COLORREF color);
int LabelWidth(const std::string& text);

// An edit field's text, selection and caret, from its first visible line
// (multi-line fields) and scrolled left by xOffset pixels.
void PaintEditField(HDC dc, RECT client, const std::string& text, size_t selStart, size_t selEnd, bool focused,
                    bool multiline, bool enabled, int firstLine = 0, int xOffset = 0);
// The height of an edit field's line and the width of an average character.
int EditLineHeight();
int EditAverageCharWidth();
// The caret's x in an edit field's client area for a character position.
int EditCaretX(const std::string& text, size_t position);
// The character position nearest to x in a single line.
size_t EditPositionAt(const std::string& text, int x);

// Menus: a click on the menu bar at x opens the item's pop-up.
bool ClickMenuBar(HWND top, int x);
// Opens the pop-up of the bar's item at a position (or sends its command).
bool OpenBarMenu(HWND top, size_t index);
// Alt with a letter or digit: opens, on its first item, the pop-up of the
// bar's item that underlines it (its "&" letter); false when none does.
bool OpenBarMenuByKey(HWND top, UINT key);
// Opens the bar's next (step 1) or previous (-1) pop-up on its first item.
void StepMenuBar(int step);
// Closes every open pop-up menu; false when none was open.
bool CloseMenus();
// The bar's open pop-up menu, null when none is.
HWND OpenPopupMenu();
// The open menus' windows, the bar's pop-up first, then its open submenus.
std::vector<HWND> OpenMenuWindows();
bool IsMenuWindow(HWND hwnd);
// An open combo list's pop-up (like a menu, it never takes the focus).
bool IsComboListWindow(HWND hwnd);
// A key while menus are open: Up and Down move the highlight, Right opens
// a submenu (else the bar's next menu), Left closes one (else the bar's
// previous menu), Enter chooses, Escape closes one level. False when no
// menu is open (the key is the program's).
bool MenuKey(UINT key);
// The menu bar of a top-level window shows its menu's new state.
void MenuBarChanged(HWND top);
void RegisterMenuClass();
// Forgets every surface and the open pop-up (the window layer's reset).
void ResetPainting();

}  // namespace plUser32
