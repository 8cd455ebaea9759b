// The combo box (its field and its open list) and the list box, which hold
// the same list of texts.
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

// State that the combo box and the list box have in common, so one ListMessage can serve both.
// Handlers change `items` and `selection` first and then have a scroll helper bring `top` back
// into range, since ListMessage itself leaves `top` alone.
struct ListData : ControlData {
  std::vector<std::string> items;
  // Index into `items`, or -1 for none. Inserting and deleting shift it so that it stays on the
  // same entry.
  int selection = -1;
  // The open list of a combo box scrolls by this field too.
  int top = 0;           // the first row shown (list boxes)
  bool scrolls = false;  // made with WS_VSCROLL
};

// Combo boxes and list boxes hold the same list; `combo` picks the messages.
LRESULT ListMessage(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam, bool combo, bool* handled) {
  // A combo box's data derives from ListData, so the same lookup works for both controls.
  ListData* d = ControlDataOf<ListData>(hwnd);
  const LRESULT err = combo ? CB_ERR : LB_ERR;
  // Taken before the list changes: adding returns it as the new entry's index, and deleting
  // returns it less one as the number left.
  auto count = static_cast<int>(d->items.size());
  // The cast through INT_PTR keeps a -1 passed in wParam negative, which the insert and selection
  // branches rely on.
  int index = static_cast<int>(static_cast<INT_PTR>(wParam));
  *handled = true;
  auto pick = [combo](UINT c, UINT l) { return combo ? c : l; };
  const UINT add = pick(CB_ADDSTRING, LB_ADDSTRING), insert = pick(CB_INSERTSTRING, LB_INSERTSTRING);
  const UINT del = pick(CB_DELETESTRING, LB_DELETESTRING), reset = pick(CB_RESETCONTENT, LB_RESETCONTENT);
  const UINT getCount = pick(CB_GETCOUNT, LB_GETCOUNT), getSel = pick(CB_GETCURSEL, LB_GETCURSEL);
  const UINT setSel = pick(CB_SETCURSEL, LB_SETCURSEL), getText = pick(CB_GETLBTEXT, LB_GETTEXT);
  const UINT getLen = pick(CB_GETLBTEXTLEN, LB_GETTEXTLEN);
  const char* text = reinterpret_cast<const char*>(lParam);
  if (msg == add) {
    d->items.emplace_back(text ? text : "");
    return count;
  }
  if (msg == insert) {
    if (index > count) return err;
    // A negative index appends. An index equal to the count does so too, while a larger one has
    // already been refused.
    if (index < 0) index = count;
    d->items.insert(d->items.begin() + index, text ? text : "");
    // The selection follows its entry: with entry 2 selected, an insert at 1 makes it 3. With no
    // selection, -1 is below any index and stays.
    if (d->selection >= index) d->selection++;
    return index;
  }
  if (msg == del) {
    if (index < 0 || index >= count) return err;
    d->items.erase(d->items.begin() + index);
    // Deleting the selected entry leaves nothing selected; deleting one above it moves the index
    // down, so 3 becomes 2 when entry 1 goes.
    if (d->selection == index)
      d->selection = -1;
    else if (d->selection > index)
      d->selection--;
    return count - 1;
  }
  if (msg == reset) {
    d->items.clear();
    d->selection = -1;
    if (combo) PeekWindow(hwnd)->text.clear();
    return 0;
  }
  if (msg == getCount) return count;
  if (msg == getSel) return d->selection;
  if (msg == setSel) {
    bool valid = index >= 0 && index < count;
    // An index out of range, -1 included, clears the selection and answers the error value. The
    // parent is not told here, so callers acting for the user send the notification themselves.
    d->selection = valid ? index : -1;
    // A combo box's window text mirrors the chosen entry, so reading the window's text gives the
    // selection.
    if (combo) PeekWindow(hwnd)->text = valid ? d->items[index] : std::string();
    return valid ? index : err;
  }
  if (msg == getText) return (index < 0 || index >= count) ? err : CopyText(d->items[index], lParam);
  if (msg == getLen) return (index < 0 || index >= count) ? err : static_cast<LRESULT>(d->items[index].size());
  *handled = false;
  // Not a list message: the caller sees `handled` false and passes it to DefWindowProcA.
  return 0;
}

// A combo box adds its open list to the shared data. `dropped` can be true while `list` is null,
// when the control is no taller than its field or the pop-up could not be made, so code checks
// each for itself.
struct ComboData : ListData {
  bool dropped = false;
  int itemHeight = 13;
  int fieldHeight = 15;
  // -1 while no thumb is held; otherwise the pixel offset into the thumb that ScrollBarCodeIn
  // gave.
  int grab = -1;        // where the list's thumb is held while it is dragged
  HWND list = nullptr;  // the open list's pop-up window
};

// The open list of a combo box: below the field in the control's own
// height, with a vertical bar of its own when it holds more entries than
// it shows.
struct ComboList {
  // The rectangles are in the combo box's client coordinates, the same ones its mouse messages
  // carry while it holds the capture.
  RECT frame{};
  RECT rows{};
  RECT bar{};  // empty without a bar
  int visible = 1;
  ScrollBarState scroll;
};

// The field's text height plus 6 pixels of edge, cut to the client height: 15 gives 21. What lies
// below it in the client area belongs to the open list.
int ComboFieldHeight(RECT rc, const ComboData& d) { return std::min<int>(rc.bottom, d.fieldHeight + 6); }

// Works out the layout afresh from the client size and the data, so painting and hit testing
// agree. With a client area of 100 by 100 and a 21-pixel field, the rows span 22 to 99, and 77 /
// 13 shows 5 whole entries; with 8 entries a bar appears and the position runs from 0 to 3.
ComboList ComboListOf(RECT rc, const ComboData& d) {
  ComboList l;
  const int field = ComboFieldHeight(rc, d);
  l.frame = RECT{0, field, rc.right, rc.bottom};
  l.rows = RECT{1, field + 1, rc.right - 1, std::max<LONG>(field + 1, rc.bottom - 1)};
  // Both maximums matter: a height of 0 can be set by message and must not divide, and a list too
  // low for one row still counts as showing one.
  l.visible = std::max(1, static_cast<int>(l.rows.bottom - l.rows.top) / std::max(1, d.itemHeight));
  const int count = static_cast<int>(d.items.size());
  if (count > l.visible) {
    const LONG barLeft = std::max<LONG>(l.rows.left, l.rows.right - GetSystemMetrics(SM_CXVSCROLL));
    l.bar = RECT{barLeft, l.rows.top, l.rows.right, l.rows.bottom};
    // The rows give up the bar's width, so highlights and text end where the bar begins.
    l.rows.right = l.bar.left;
  }
  l.scroll.min = 0;
  l.scroll.max = std::max(0, count - 1);
  l.scroll.page = static_cast<UINT>(l.visible);
  // Clamped in the copy only; the stored `top` is put right by ScrollComboList.
  l.scroll.pos = l.scroll.trackPos = std::clamp(d.top, 0, std::max(0, count - l.visible));
  return l;
}

// The list's first row shown, within the entries.
void ScrollComboList(HWND hwnd, ComboData* d, int top) {
  // The last allowed first row keeps the list full: 8 entries with 5 visible stop at 3, and a list
  // that fits stays at 0.
  const int count = static_cast<int>(d->items.size()), visible = ComboListOf(Client(hwnd), *d).visible;
  top = std::clamp(top, 0, std::max(0, count - visible));
  if (top != d->top) {
    InvalidateRect(hwnd, nullptr, TRUE);
    // The list is drawn in its own window, so repainting the combo box alone would leave the old
    // rows on screen.
    if (d->list) InvalidateRect(d->list, nullptr, FALSE);
  }
  d->top = top;
}

// Moves the list no further than needed: with 5 rows from 0, selecting entry 6 gives 6 - 5 + 1 =
// 2, which puts it last. Without a selection the position is only clamped.
void ShowComboSelection(HWND hwnd, ComboData* d) {
  const int visible = ComboListOf(Client(hwnd), *d).visible;
  int top = d->top;
  if (d->selection >= 0) {
    if (d->selection < top)
      top = d->selection;
    else if (d->selection >= top + visible)
      top = d->selection - visible + 1;
  }
  ScrollComboList(hwnd, d, top);
}

// A press on the open list: its bar scrolls, a row is chosen.
void ComboListPress(HWND hwnd, ComboData* d, POINT p) {
  const ComboList l = ComboListOf(Client(hwnd), *d);
  int grab = 0;
  const int code = ScrollBarCodeIn(l.bar, SB_VERT, l.scroll, p, &grab);
  switch (code) {
    case SB_LINEUP:
      ScrollComboList(hwnd, d, d->top - 1);
      return;
    case SB_LINEDOWN:
      ScrollComboList(hwnd, d, d->top + 1);
      return;
    case SB_PAGEUP:
      ScrollComboList(hwnd, d, d->top - l.visible);
      return;
    case SB_PAGEDOWN:
      ScrollComboList(hwnd, d, d->top + l.visible);
      return;
    case SB_THUMBTRACK:
      // Remembering the grab lets WM_MOUSEMOVE keep the thumb under the pointer at the point where
      // it was taken.
      d->grab = grab;
      SetCapture(hwnd);
      return;
    default:
      break;
  }
  // A press on the bar that asked for nothing must stop here, as the row test below looks only at
  // the height and would choose the entry beside it. Without a bar the rectangle is empty and this
  // never holds.
  if (p.x >= l.bar.left && p.x < l.bar.right && p.y >= l.bar.top && p.y < l.bar.bottom) return;
  if (p.y < l.rows.top || p.y >= l.rows.bottom) return;
  // With rows starting at 22 and 13 pixels high, a press at 50 is (50 - 22) / 13 = 2 rows below
  // `top`.
  const int at = d->top + static_cast<int>(p.y - l.rows.top) / std::max(1, d->itemHeight);
  // Blank space below the last entry chooses nothing and leaves the list open.
  if (at < static_cast<int>(d->items.size())) ChooseComboBoxItem(hwnd, at);
}

// The rows of a list: the selected one in the highlight.
void PaintRows(HDC dc, RECT rc, const ListData& d, int top, int first, int itemHeight, bool enabled) {
  // `top` is a pixel position and `first` an entry index. A row that starts above the bottom edge
  // is drawn even if it doesn't fit, so the last one may be cut off.
  for (int i = first; i < static_cast<int>(d.items.size()) && top < rc.bottom; ++i, top += itemHeight) {
    const RECT row{rc.left, top, rc.right, top + itemHeight};
    const bool selected = i == d.selection;
    if (selected) FillColor(dc, row, GetSysColor(COLOR_HIGHLIGHT));
    const COLORREF ink = !enabled   ? GetSysColor(COLOR_GRAYTEXT)
                         : selected ? GetSysColor(COLOR_HIGHLIGHTTEXT)
                                    : GetSysColor(COLOR_WINDOWTEXT);
    DrawLabel(dc, d.items[static_cast<size_t>(i)], RECT{row.left + 2, row.top, row.right, row.bottom},
              DT_LEFT | DT_VCENTER | DT_SINGLELINE, ink);
  }
}

// Draws the closed part only; the open list is painted by PaintComboList in its own window.
void PaintCombo(HWND hwnd, HDC dc, RECT rc, const ComboData& d) {
  const int field = ComboFieldHeight(rc, d);
  FillColor(dc, RECT{0, 0, rc.right, field}, GetSysColor(COLOR_BTNFACE));
  const RECT box{0, 0, rc.right, field};
  FillColor(dc, box, GetSysColor(Enabled(hwnd) ? COLOR_WINDOW : COLOR_BTNFACE));
  DrawSunken(dc, box);
  // The drop button with its arrow.
  const int bw = GetSystemMetrics(SM_CXVSCROLL);
  const RECT button{box.right - 2 - bw, 2, box.right - 2, box.bottom - 2};
  FillColor(dc, button, GetSysColor(COLOR_BTNFACE));
  DrawRaised(dc, button);
  const int cx = (button.left + button.right) / 2, cy = (button.top + button.bottom) / 2 - 1;
  // Four one-pixel rows, 7, 5, 3 and 1 pixels wide, make a triangle pointing down.
  for (int i = 0; i < 4; ++i) FillColor(dc, RECT{cx - 3 + i, cy + i, cx + 4 - i, cy + i + 1}, Ink(hwnd));
  const RECT text{4, 2, button.left - 1, box.bottom - 2};
  if (d.selection >= 0 && d.selection < static_cast<int>(d.items.size())) {
    // While the list is open the highlight is shown there, so the field goes without it.
    const bool focused = Focused(hwnd) && !d.dropped;
    if (focused) FillColor(dc, RECT{3, 3, button.left - 1, box.bottom - 3}, GetSysColor(COLOR_HIGHLIGHT));
    DrawLabel(dc, d.items[static_cast<size_t>(d.selection)], text, DT_LEFT | DT_VCENTER | DT_SINGLELINE,
              focused ? GetSysColor(COLOR_HIGHLIGHTTEXT) : Ink(hwnd));
  }
}

// The open list, in a pop-up window of its own over every other window,
// exactly where it hangs below the field (the control's height gives its
// size): its picture moved up by the field's height.
void PaintComboList(HWND combo, HDC dc, const ComboData& d) {
  const RECT rc = Client(combo);
  ComboList l = ComboListOf(rc, d);
  const LONG up = ComboFieldHeight(rc, d);
  // The pop-up's origin is the field's lower edge, so a frame from 21 to 100 in the combo box
  // becomes 0 to 79 here.
  for (RECT* r : {&l.frame, &l.rows, &l.bar}) {
    r->top -= up;
    r->bottom -= up;
  }
  FillColor(dc, l.frame, GetSysColor(COLOR_WINDOW));
  PaintRows(dc, l.rows, d, l.rows.top, l.scroll.pos, d.itemHeight, Enabled(combo));
  if (l.bar.right > l.bar.left) PaintScrollBarIn(dc, l.bar, SB_VERT, l.scroll, Enabled(combo));
  HBRUSH frame = GetSysColorBrush(COLOR_WINDOWFRAME);
  // Drawn last because a cut-off row can run over the edge: with rows from 1 to 78, a sixth row
  // covers 66 to 79 and would hide the frame's bottom line.
  FrameRect(dc, &l.frame, frame);
}

// Opens or closes the list's pop-up. While it is open the combo box holds
// the mouse, as on Win32: a press on the list reaches it there, a press
// anywhere else closes the list.
void DropComboList(HWND hwnd, ComboData* d, bool open) {
  d->dropped = open;
  if (!open) {
    // The handle is cleared before the window is destroyed, so code that runs during the
    // destruction finds no list.
    if (HWND list = std::exchange(d->list, nullptr); PeekWindow(list)) DestroyWindow(list);
    // Capture taken over by another window in the meantime is left alone.
    if (GetCapture() == hwnd) ReleaseCapture();
    d->grab = -1;
    InvalidateRect(hwnd, nullptr, TRUE);
    return;
  }
  const RECT rc = Client(hwnd);
  const int field = ComboFieldHeight(rc, *d);
  // Opening twice keeps the existing pop-up, and a control no taller than its field has no room
  // for one.
  if (!d->list && rc.bottom > field) {
    RECT place{};
    GetWindowRect(hwnd, &place);
    const Window* w = PeekWindow(hwnd);
    const RECT in = FrameInsets(w->style, w->exStyle, false);
    // The window rectangle includes the frame, so the insets lead to the client origin, and the
    // field's height to the list's top edge on the screen.
    const POINT at{place.left + in.left, place.top + in.top + field};
    // The pop-up has no owner, so nothing but the combo box takes it down; its WM_DESTROY does so
    // too.
    d->list = CreateWindowExA(WS_EX_TOOLWINDOW | WS_EX_TOPMOST, kComboListClass, "", WS_POPUP, at.x, at.y, rc.right,
                              rc.bottom - field, nullptr, nullptr, nullptr, nullptr);
    if (d->list) {
      // ComboListProc finds its combo box through this value when it paints.
      SetWindowLongPtrA(d->list, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(hwnd));
      // Shown without activation, because a combo box that loses the focus closes its list.
      ShowWindow(d->list, SW_SHOWNOACTIVATE);
    }
  }
  SetCapture(hwnd);
  InvalidateRect(hwnd, nullptr, TRUE);
  if (d->list) InvalidateRect(d->list, nullptr, FALSE);
}

constexpr WORD LBN_SELCHANGE_CODE = 1;

// List box rows have this fixed height; only a combo box keeps a height that messages can change.
constexpr int kListItemHeight = 13;

int ListBoxRows(HWND hwnd) { return std::max(1, static_cast<int>(Client(hwnd).bottom / kListItemHeight)); }

// The first row shown within the list, its scroll bar (of a list made with
// WS_VSCROLL) showing while the rows do not fit.
void ScrollListBox(HWND hwnd, int top) {
  ListData* d = ControlDataOf<ListData>(hwnd);
  const int count = static_cast<int>(d->items.size()), rows = ListBoxRows(hwnd);
  top = std::clamp(top, 0, std::max(0, count - rows));
  if (top != d->top) InvalidateRect(hwnd, nullptr, TRUE);
  d->top = top;
  // Setting scroll info could make a bar appear on a list made without one.
  if (!d->scrolls) return;
  SCROLLINFO info{
      sizeof(SCROLLINFO), SIF_RANGE | SIF_PAGE | SIF_POS, 0, std::max(0, count - 1), static_cast<UINT>(rows), top, 0};
  SetScrollInfo(hwnd, SB_VERT, &info, TRUE);
}

// The selection scrolls into view.
void ShowListBoxSelection(HWND hwnd) {
  ListData* d = ControlDataOf<ListData>(hwnd);
  int top = d->top;
  if (d->selection >= 0) {
    const int rows = ListBoxRows(hwnd);
    if (d->selection < top)
      top = d->selection;
    else if (d->selection >= top + rows)
      top = d->selection - rows + 1;
  }
  ScrollListBox(hwnd, top);
}

}  // namespace

LRESULT ComboListProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  if (msg == WM_PAINT) {
    HWND combo = reinterpret_cast<HWND>(GetWindowLongPtrA(hwnd, GWLP_USERDATA));
    // Before its user data is set, or once the combo box is gone, the pop-up has nothing to draw;
    // the paint is still answered, with an empty picture.
    if (!PeekWindow(combo)) return PaintClient(hwnd, [](HDC, RECT) {});
    ComboData* d = ControlDataOf<ComboData>(combo);
    return PaintClient(hwnd, [&](HDC dc, RECT) { PaintComboList(combo, dc, *d); });
  }
  return DefWindowProcA(hwnd, msg, wParam, lParam);
}

LRESULT ComboBoxProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  ComboData* d = ControlDataOf<ComboData>(hwnd);
  // A combo box's scroll styles belong to its list, not to the field.
  if (msg == WM_CREATE) ShowScrollBar(hwnd, SB_BOTH, FALSE);
  if (msg == WM_PAINT) return PaintClient(hwnd, [&](HDC dc, RECT rc) { PaintCombo(hwnd, dc, rc, *d); });
  // The range takes in the combo messages as a group, queries too. This only asks for a repaint;
  // the picture is drawn later from the data the message leaves behind.
  if ((msg >= CB_ADDSTRING && msg <= CB_ADDSTRING + 0x30) || msg == WM_SETFOCUS || msg == WM_KILLFOCUS) {
    InvalidateRect(hwnd, nullptr, TRUE);
    if (d->list) InvalidateRect(d->list, nullptr, FALSE);
  }
  switch (msg) {
    case CB_SELECTSTRING: {
      // The first entry after `start` that begins with the text, without case.
      const std::string prefix = lParam ? reinterpret_cast<const char*>(lParam) : "";
      const int count = static_cast<int>(d->items.size());
      const int start = static_cast<int>(static_cast<INT_PTR>(wParam));
      for (int n = 0; n < count; ++n) {
        // The search starts after `start`, wraps, and looks at `start` itself last. With 3
        // entries, -1 begins at 0, and 2 gives (2 + 1 + 0 + 3) % 3 = 0. An empty list never gets
        // here, so there is no division by zero.
        const int at = (start + 1 + n + count) % count;
        const std::string& item = d->items[at];
        if (item.size() >= prefix.size() && strncasecmp(item.c_str(), prefix.c_str(), prefix.size()) == 0) {
          // CB_SETCURSEL also sets the window text, scrolls the entry into view and returns its
          // index. It sends no CBN_SELCHANGE.
          return SendMessageA(hwnd, CB_SETCURSEL, static_cast<WPARAM>(at), 0);
        }
      }
      return CB_ERR;
    }
    case CB_SHOWDROPDOWN:
      DropComboList(hwnd, d, wParam != 0);
      // Opening starts with the selected entry in view.
      if (d->dropped) ShowComboSelection(hwnd, d);
      return TRUE;
    case WM_MOUSEWHEEL:
      if (d->dropped) ScrollComboList(hwnd, d, d->top + WheelRows(wParam));
      return 0;
    case WM_LBUTTONDOWN: {
      const POINT p{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
      if (!Enabled(hwnd)) return 0;
      const RECT rc = Client(hwnd);
      // The client area covers field and list together. Under capture, presses elsewhere arrive as
      // well, with coordinates outside it.
      const bool inside = p.x >= 0 && p.x < rc.right && p.y >= 0 && p.y < rc.bottom;
      if (d->dropped && !inside) {
        // A press outside the field and the list only closes the list.
        SendMessageA(hwnd, CB_SHOWDROPDOWN, FALSE, 0);
        return 0;
      }
      SetFocus(hwnd);
      if (p.y < ComboFieldHeight(rc, *d)) {
        // The field opens and closes the list.
        SendMessageA(hwnd, CB_SHOWDROPDOWN, d->dropped ? FALSE : TRUE, 0);
      } else if (d->dropped) {
        ComboListPress(hwnd, d, p);
      }
      return 0;
    }
    case WM_MOUSEMOVE:
      // Only a drag begun on the thumb scrolls, and only while the capture is still held.
      if (d->grab >= 0 && GetCapture() == hwnd) {
        const ComboList l = ComboListOf(Client(hwnd), *d);
        const POINT p{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
        ScrollComboList(hwnd, d, ScrollBarPositionIn(l.bar, SB_VERT, l.scroll, p, d->grab));
      }
      return 0;
    case WM_LBUTTONUP:
      if (d->grab >= 0) {
        d->grab = -1;
        // An open list needs the capture to notice presses elsewhere, so ending a drag keeps it.
        if (GetCapture() == hwnd && !d->dropped) ReleaseCapture();
      }
      return 0;
    case CB_GETDROPPEDSTATE:
      return d->dropped ? TRUE : FALSE;
    case CB_SETITEMHEIGHT:
      // -1 means the field; any other index sets the one height shared by all rows.
      if (static_cast<INT_PTR>(wParam) == -1)
        d->fieldHeight = static_cast<int>(lParam);
      else
        d->itemHeight = static_cast<int>(lParam);
      return 0;
    case CB_GETITEMHEIGHT:
      return static_cast<INT_PTR>(wParam) == -1 ? d->fieldHeight : d->itemHeight;
    case WM_SETFOCUS:
      NotifyParent(hwnd, CBN_SETFOCUS);
      return 0;
    case WM_KILLFOCUS:
      // The list closes before the parent hears of the lost focus.
      if (d->dropped) DropComboList(hwnd, d, false);
      NotifyParent(hwnd, CBN_KILLFOCUS);
      return 0;
    case WM_DESTROY:
      if (d->list) DropComboList(hwnd, d, false);
      break;
    case WM_KEYDOWN: {
      // Both keys just close the list. Arrow keys select at once, so Escape keeps the entry they
      // reached.
      if (d->dropped && (wParam == VK_ESCAPE || wParam == VK_RETURN)) {
        DropComboList(hwnd, d, false);
        return 0;
      }
      const int count = static_cast<int>(d->items.size());
      if ((wParam == VK_DOWN || wParam == VK_UP) && count > 0) {
        // From no selection, either arrow lands on entry 0. At the ends the clamp gives the same
        // index, so nothing is sent.
        const int at = std::clamp(d->selection + (wParam == VK_DOWN ? 1 : -1), 0, count - 1);
        if (at != d->selection) {
          SendMessageA(hwnd, CB_SETCURSEL, static_cast<WPARAM>(at), 0);
          // Needed because CB_SETCURSEL stays silent towards the parent.
          NotifyParent(hwnd, CBN_SELCHANGE);
        }
      }
      return 0;
    }
    default:
      break;
  }
  bool handled;
  LRESULT r = ListMessage(hwnd, msg, wParam, lParam, true, &handled);
  if (!handled) return DefWindowProcA(hwnd, msg, wParam, lParam);
  // Removing entries can leave `top` too far down: with 5 rows visible, going from 8 entries to 7
  // lowers the limit from 3 to 2. Adding only raises the limit, so it needs no scroll.
  if (msg == CB_SETCURSEL)
    ShowComboSelection(hwnd, d);
  else if (msg == CB_DELETESTRING || msg == CB_RESETCONTENT)
    ScrollComboList(hwnd, d, d->top);
  return r;
}

LRESULT ListBoxProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  ListData* d = ControlDataOf<ListData>(hwnd);
  switch (msg) {
    case WM_CREATE:
      // Noted at creation because the style bit follows the bar, which hides while all rows fit;
      // later the bit no longer tells how the list was made.
      d->scrolls = (PeekWindow(hwnd)->style & WS_VSCROLL) != 0;
      ScrollListBox(hwnd, 0);
      return DefWindowProcA(hwnd, msg, wParam, lParam);
    case WM_PAINT:
      return PaintClient(hwnd, [&](HDC dc, RECT rc) {
        FillColor(dc, rc, GetSysColor(COLOR_WINDOW));
        PaintRows(dc, rc, *d, 0, d->top, kListItemHeight, Enabled(hwnd));
      });
    case WM_LBUTTONDOWN: {
      const int at = d->top + GET_Y_LPARAM(lParam) / kListItemHeight;
      SetFocus(hwnd);
      // A press on the row already selected, or below the last entry, takes the focus but tells
      // the parent nothing.
      if (at >= 0 && at < static_cast<int>(d->items.size()) && at != d->selection) {
        d->selection = at;
        InvalidateRect(hwnd, nullptr, TRUE);
        NotifyParent(hwnd, LBN_SELCHANGE_CODE);
      }
      return 0;
    }
    case WM_LBUTTONDBLCLK: {
      const int at = d->top + GET_Y_LPARAM(lParam) / kListItemHeight;
      if (at >= 0 && at < static_cast<int>(d->items.size())) NotifyParent(hwnd, LBN_DBLCLK);
      return 0;
    }
    case WM_VSCROLL: {
      const WORD code = LOWORD(wParam);
      // The end of a scroll carries no movement. Other codes become a position, which
      // ScrollListBox clamps.
      if (code != SB_ENDSCROLL) ScrollListBox(hwnd, ScrollRequestPosition(hwnd, SB_VERT, code));
      return 0;
    }
    case WM_MOUSEWHEEL:
      ScrollListBox(hwnd, d->top + WheelRows(wParam));
      return 0;
    case WM_SIZE:
      // A taller list allows a smaller last `top`: with 10 entries, growing from 4 rows to 8 pulls
      // 6 back to 2.
      ScrollListBox(hwnd, d->top);
      return 0;
    case LB_GETTOPINDEX:
      return d->top;
    case LB_SETTOPINDEX: {
      const int at = static_cast<int>(static_cast<INT_PTR>(wParam));
      if (at < 0 || at >= static_cast<int>(d->items.size())) return LB_ERR;
      // A valid index may still not come out on top: of 10 entries in 4 rows, asking for 9 shows
      // from 6.
      ScrollListBox(hwnd, at);
      return 0;
    }
    default:
      break;
  }
  if (msg >= LB_ADDSTRING && msg <= LB_ADDSTRING + 0x40) InvalidateRect(hwnd, nullptr, TRUE);
  bool handled;
  LRESULT r = ListMessage(hwnd, msg, wParam, lParam, false, &handled);
  if (!handled) return DefWindowProcA(hwnd, msg, wParam, lParam);
  // Unlike the combo box, adding also goes through the scroll helper, since the bar's range must
  // follow the number of entries.
  if (msg == LB_SETCURSEL)
    ShowListBoxSelection(hwnd);
  else if (msg == LB_ADDSTRING || msg == LB_INSERTSTRING || msg == LB_DELETESTRING || msg == LB_RESETCONTENT)
    ScrollListBox(hwnd, d->top);
  return r;
}

bool IsComboListWindow(HWND hwnd) {
  const Window* w = PeekWindow(hwnd);
  // The key holds the class name in lower case, so the comparison must be in lower case too. A
  // handle without a live window gives false.
  return w && w->cls && w->cls->key == "combolbox";
}

}  // namespace plUser32
