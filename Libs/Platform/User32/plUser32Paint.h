// Painting of the window layer: every top-level window owns a pixel surface
// (its menu bar above its client area); windows paint into it on WM_PAINT
// through their DCs, and the controls draw themselves in a plain classic
// look with the helpers here.
#pragma once

#include <string>

#include "User32/plGdi32.h"
#include "User32/plUser32Internal.h"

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

// Classic look helpers, in client coordinates of the DC.
void DrawRaised(HDC dc, RECT r);
void DrawSunken(HDC dc, RECT r);
void DrawFrameLine(HDC dc, RECT r);  // the etched frame of a group box
void DrawCheckMark(HDC dc, RECT box);
void DrawFocusFrame(HDC dc, RECT r);
void FillColor(HDC dc, RECT r, COLORREF color);
// Text in the dialog font, in the given colour, on a transparent background.
void DrawLabel(HDC dc, const std::string& text, RECT r, UINT format, COLORREF color);
int LabelWidth(const std::string& text);

// An edit field's text, selection and caret (caret < 0: none).
void PaintEditField(HDC dc, RECT client, const std::string& text, size_t selStart, size_t selEnd, bool focused,
                    bool multiline, bool enabled);
// The caret's x in an edit field's client area for a character position.
int EditCaretX(const std::string& text, size_t position);
// The character position nearest to x in a single line.
size_t EditPositionAt(const std::string& text, int x);

// Menus: a click on the menu bar at x opens the item's pop-up.
bool ClickMenuBar(HWND top, int x);
// Closes an open pop-up menu; false when none was open.
bool CloseMenus();
HWND OpenPopupMenu();
// The menu bar of a top-level window shows its menu's new state.
void MenuBarChanged(HWND top);
void RegisterMenuClass();

}  // namespace plUser32
