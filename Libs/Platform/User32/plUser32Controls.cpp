// The built-in control classes: button and static here, the lists, the edit
// field, the trackbar and the tab control in files of their own; and the
// registration of every system class.
#include <strings.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "User32/plComCtl32StatusBar.h"
#include "User32/plRichEdit.h"
#include "User32/plUser32ControlProcs.h"
#include "User32/plUser32Dialog.h"
#include "User32/plUser32Internal.h"
#include "User32/plUser32Paint.h"
#include "User32/plUser32TextEditing.h"

namespace plUser32 {

namespace {

// Kept per window and made by ControlDataOf at the button's first message. The pushed flag only
// drives the sunken look between mouse down and mouse up; check holds the last value set by
// BM_SETCHECK or by a click.
struct ButtonData : ControlData {
  LRESULT check = BST_UNCHECKED;
  bool pushed = false;
};
// These are whole values of the style's low four bits, not flags to test one by one: 0x03 contains
// the bit of 0x02, so a kind has to be compared with == after masking.
constexpr DWORD BS_CHECKBOX_KIND = 0x02;
constexpr DWORD BS_RADIO_KIND = 0x04;
constexpr DWORD BS_AUTORADIO_KIND = 0x09;
constexpr DWORD BS_AUTOCHECK_KIND = 0x03;
constexpr int kCheckBoxSize = 13;

// Draws one of three shapes by kind and returns early for the first two: group box, then check box
// or radio button, and a push button for whatever remains.
void PaintButton(HWND hwnd, HDC dc, RECT rc, const ButtonData& d) {
  const Window* w = PeekWindow(hwnd);
  const DWORD kind = w->style & 0x0F;
  const std::string& text = w->text;
  if (kind == BS_GROUPBOX) {
    // The frame runs through the middle of the title's line.
    TEXTMETRICA tm{};
    GetTextMetricsA(dc, &tm);
    // With a text height of 16 the frame's top edge lies at y = 8, level with the middle of the
    // title, which is drawn over it next.
    const int mid = tm.tmHeight / 2;
    DrawFrameLine(dc, RECT{rc.left, rc.top + mid, rc.right, rc.bottom});
    if (!text.empty()) {
      const int width = LabelWidth(text);
      // Blanks the frame behind the title with two pixels to spare on each side: a title 40 wide
      // clears x from 8 to 52 and is drawn from 10 to 50. It must follow the frame and precede the
      // label.
      FillColor(dc, RECT{8, 0, 8 + width + 4, tm.tmHeight}, GetSysColor(COLOR_BTNFACE));
      DrawLabel(dc, text, RECT{10, 0, 10 + width, tm.tmHeight}, DT_LEFT | DT_SINGLELINE, Ink(hwnd));
    }
    return;
  }
  FillColor(dc, rc, GetSysColor(COLOR_BTNFACE));
  const bool check = kind == BS_CHECKBOX_KIND || kind == BS_AUTOCHECK_KIND;
  const bool radio = kind == BS_RADIO_KIND || kind == BS_AUTORADIO_KIND;
  if (check || radio) {
    // Centres the box vertically; in a control 21 high, (21 - 13) / 2 puts its top at 4.
    const int top = (rc.bottom - kCheckBoxSize) / 2;
    RECT box{0, top, kCheckBoxSize, top + kCheckBoxSize};
    if (radio) {
      HBRUSH white = GetSysColorBrush(COLOR_WINDOW);
      HPEN edge = CreatePen(PS_SOLID, 1, GetSysColor(COLOR_BTNSHADOW));
      HGDIOBJ oldBrush = SelectObject(dc, white), oldPen = SelectObject(dc, edge);
      Ellipse(dc, box.left, box.top, box.right, box.bottom);
      if (d.check == BST_CHECKED) {
        HBRUSH dot = CreateSolidBrush(GetSysColor(COLOR_WINDOWTEXT));
        SelectObject(dc, dot);
        SelectObject(dc, GetStockObject(NULL_PEN));
        // Four pixels in on each side leave a dot 5 across inside the circle of 13.
        Ellipse(dc, box.left + 4, box.top + 4, box.right - 4, box.bottom - 4);
        // Takes the dot's brush out of the device context before deleting it, since GDI objects
        // must not be deleted while selected. The pen gets the same treatment below through
        // oldPen.
        SelectObject(dc, white);
        DeleteObject(dot);
      }
      SelectObject(dc, oldBrush);
      SelectObject(dc, oldPen);
      DeleteObject(edge);
    } else {
      FillColor(dc, box, GetSysColor(Enabled(hwnd) ? COLOR_WINDOW : COLOR_BTNFACE));
      DrawSunken(dc, box);
      if (d.check == BST_CHECKED) DrawCheckMark(dc, box);
    }
    RECT label{kCheckBoxSize + 4, 0, rc.right, rc.bottom};
    DrawMnemonicLabel(dc, text, label, DT_LEFT | DT_VCENTER | DT_SINGLELINE, Ink(hwnd));
    // The focus frame hugs the label, not the whole control, and is cut at the right edge when the
    // text is wider than the space.
    if (Focused(hwnd))
      DrawFocusFrame(
          dc, RECT{label.left - 1, 1, std::min<LONG>(rc.right, label.left + LabelWidth(text) + 2), rc.bottom - 1});
    return;
  }
  // A push button: raised, sunken while held; its text centred unless BS_LEFT.
  if (d.pushed)
    DrawSunken(dc, rc);
  else
    DrawRaised(dc, rc);
  // While held, the label moves one pixel right and down along with the sunken edge.
  RECT label{4 + (d.pushed ? 1 : 0), d.pushed ? 1 : 0, rc.right - 4, rc.bottom};
  DrawMnemonicLabel(dc, text, label, ((w->style & BS_LEFT) ? DT_LEFT : DT_CENTER) | DT_VCENTER | DT_SINGLELINE,
                    Ink(hwnd));
  if (Focused(hwnd)) DrawFocusFrame(dc, RECT{3, 3, rc.right - 3, rc.bottom - 3});
}

constexpr DWORD SS_TYPEMASK = 0x1F;
constexpr DWORD SS_CENTER_KIND = 0x01;
constexpr DWORD SS_RIGHT_KIND = 0x02;

}  // namespace

LRESULT ButtonProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  ButtonData* d = ControlDataOf<ButtonData>(hwnd);
  switch (msg) {
    case BM_GETCHECK:
      return d->check;
    case BM_SETCHECK:
      // Stores the value as given and tells the parent nothing; only BST_CHECKED draws a mark.
      d->check = static_cast<LRESULT>(wParam);
      InvalidateRect(hwnd, nullptr, TRUE);
      return 0;
    case WM_PAINT:
      return PaintClient(hwnd, [&](HDC dc, RECT rc) { PaintButton(hwnd, dc, rc, *d); });
    case WM_SETFOCUS:
    case WM_KILLFOCUS:
    case WM_ENABLE:
    case WM_SETTEXT: {
      // The default handling goes first and its result is kept; the redraw is requested afterwards
      // because PaintButton reads the text, focus and enabled state afresh.
      const LRESULT r = DefWindowProcA(hwnd, msg, wParam, lParam);
      InvalidateRect(hwnd, nullptr, TRUE);
      return r;
    }
    case WM_LBUTTONDOWN:
      if ((PeekWindow(hwnd)->style & BS_TYPEMASK) == BS_GROUPBOX) return 0;
      d->pushed = true;
      InvalidateRect(hwnd, nullptr, TRUE);
      return 0;
    // Releasing the button ends the held look and then runs the same path as BM_CLICK, so a real
    // click and a sent one have the same effect.
    case WM_LBUTTONUP:
      d->pushed = false;
      InvalidateRect(hwnd, nullptr, TRUE);
      [[fallthrough]];
    case BM_CLICK:
      // A group box only frames its controls: clicks pass through it.
      if ((PeekWindow(hwnd)->style & BS_TYPEMASK) == BS_GROUPBOX) return 0;
      if ((PeekWindow(hwnd)->style & BS_TYPEMASK) == BS_AUTOCHECKBOX) {
        // Toggled before the parent is told, so a handler of BN_CLICKED that asks BM_GETCHECK
        // reads the new state.
        d->check = d->check == BST_CHECKED ? BST_UNCHECKED : BST_CHECKED;
        InvalidateRect(hwnd, nullptr, TRUE);
      }
      // Keep this last: the parent may destroy the button while handling the message, and d would
      // then dangle.
      NotifyParent(hwnd, BN_CLICKED);
      return 0;
    default:
      return DefWindowProcA(hwnd, msg, wParam, lParam);
  }
}

LRESULT StaticProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  switch (msg) {
    case WM_PAINT:
      return PaintClient(hwnd, [&](HDC dc, RECT rc) {
        const Window* w = PeekWindow(hwnd);
        const DWORD kind = w->style & SS_TYPEMASK;
        FillColor(dc, rc, GetSysColor(COLOR_BTNFACE));
        // Kinds other than centre and right fall back to left alignment, and all but
        // SS_LEFTNOWORDWRAP break their text into lines.
        UINT format = kind == SS_CENTER_KIND ? DT_CENTER : kind == SS_RIGHT_KIND ? DT_RIGHT : DT_LEFT;
        format |= kind == SS_LEFTNOWORDWRAP ? DT_SINGLELINE : DT_WORDBREAK;
        DrawLabel(dc, w->text, rc, format, Ink(hwnd));
      });
    case WM_SETTEXT: {
      const LRESULT r = DefWindowProcA(hwnd, msg, wParam, lParam);
      InvalidateRect(hwnd, nullptr, TRUE);
      return r;
    }
    default:
      return DefWindowProcA(hwnd, msg, wParam, lParam);
  }
}

// Classes whose procedures are declared in the shared header are registered here directly; the
// rest bring their own registration function. CS_HREDRAW and CS_VREDRAW make a resize repaint the
// whole client area, which a button needs because its label is placed relative to its size.
void RegisterSystemClasses() {
  RegisterSystemClass(WC_BUTTONA, ButtonProc, CS_DBLCLKS | CS_PARENTDC | CS_HREDRAW | CS_VREDRAW);
  RegisterSystemClass(WC_EDITA, EditProc, CS_DBLCLKS | CS_PARENTDC);
  RegisterSystemClass(WC_STATICA, StaticProc, CS_DBLCLKS | CS_PARENTDC);
  RegisterSystemClass(WC_COMBOBOXA, ComboBoxProc, CS_DBLCLKS | CS_PARENTDC | CS_HREDRAW | CS_VREDRAW);
  RegisterSystemClass(kComboListClass, ComboListProc, CS_DBLCLKS);
  RegisterSystemClass(WC_LISTBOXA, ListBoxProc, CS_DBLCLKS | CS_PARENTDC);
  RegisterSystemClass(TRACKBAR_CLASSA, TrackbarProc, CS_GLOBALCLASS);
  RegisterSystemClass(WC_TABCONTROLA, TabProc, CS_GLOBALCLASS | CS_DBLCLKS | CS_HREDRAW | CS_VREDRAW);
  RegisterTreeViewClass();
  RegisterDialogClass();
  RegisterListViewClass();
  RegisterRichEditClass();
  RegisterStatusBarClass();
  RegisterMenuClass();
}

}  // namespace plUser32
