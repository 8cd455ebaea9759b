// The built-in control classes: button, edit, static, combo box, list box,
// trackbar and tab control, with the messages the program sends them.
#include <strings.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "User32/plComCtl32StatusBar.h"
#include "User32/plRichEdit.h"
#include "User32/plUser32Dialog.h"
#include "User32/plUser32Internal.h"
#include "User32/plUser32Paint.h"
#include "User32/plUser32TextEditing.h"

namespace plUser32 {

namespace {

template <class T>
T* Data(HWND hwnd) {
  Window* w = PeekWindow(hwnd);
  if (!w) return nullptr;
  if (!w->control) w->control = std::make_unique<T>();
  return static_cast<T*>(w->control.get());
}

LRESULT CopyText(const std::string& text, LPARAM buffer) {
  if (!buffer) return 0;
  std::memcpy(reinterpret_cast<char*>(buffer), text.c_str(), text.size() + 1);
  return static_cast<LRESULT>(text.size());
}

void NotifyParent(HWND hwnd, WORD code) {
  Window* w = PeekWindow(hwnd);
  if (w && w->parent) {
    SendMessageA(w->parent, WM_COMMAND, MAKEWPARAM(static_cast<WORD>(w->id), code), reinterpret_cast<LPARAM>(hwnd));
  }
}

struct ButtonData : ControlData {
  LRESULT check = BST_UNCHECKED;
  bool pushed = false;
};

bool Focused(HWND hwnd) { return GetFocus() == hwnd; }

bool Enabled(HWND hwnd) { return IsWindowEnabled(hwnd) != FALSE; }

RECT Client(HWND hwnd) {
  RECT rc{};
  GetClientRect(hwnd, &rc);
  return rc;
}

COLORREF Ink(HWND hwnd) { return GetSysColor(Enabled(hwnd) ? COLOR_BTNTEXT : COLOR_GRAYTEXT); }

// Paints through BeginPaint and EndPaint with the given drawing.
template <class F>
LRESULT Paint(HWND hwnd, F draw) {
  PAINTSTRUCT ps;
  HDC dc = BeginPaint(hwnd, &ps);
  if (dc) draw(dc, Client(hwnd));
  EndPaint(hwnd, &ps);
  return 0;
}

constexpr DWORD BS_CHECKBOX_KIND = 0x02;
constexpr DWORD BS_RADIO_KIND = 0x04;
constexpr DWORD BS_AUTORADIO_KIND = 0x09;
constexpr DWORD BS_AUTOCHECK_KIND = 0x03;
constexpr int kCheckBoxSize = 13;

void PaintButton(HWND hwnd, HDC dc, RECT rc, const ButtonData& d) {
  const Window* w = PeekWindow(hwnd);
  const DWORD kind = w->style & 0x0F;
  const std::string& text = w->text;
  if (kind == BS_GROUPBOX) {
    // The frame runs through the middle of the title's line.
    TEXTMETRICA tm{};
    GetTextMetricsA(dc, &tm);
    const int mid = tm.tmHeight / 2;
    DrawFrameLine(dc, RECT{rc.left, rc.top + mid, rc.right, rc.bottom});
    if (!text.empty()) {
      const int width = LabelWidth(text);
      FillColor(dc, RECT{8, 0, 8 + width + 4, tm.tmHeight}, GetSysColor(COLOR_BTNFACE));
      DrawLabel(dc, text, RECT{10, 0, 10 + width, tm.tmHeight}, DT_LEFT | DT_SINGLELINE, Ink(hwnd));
    }
    return;
  }
  FillColor(dc, rc, GetSysColor(COLOR_BTNFACE));
  const bool check = kind == BS_CHECKBOX_KIND || kind == BS_AUTOCHECK_KIND;
  const bool radio = kind == BS_RADIO_KIND || kind == BS_AUTORADIO_KIND;
  if (check || radio) {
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
        Ellipse(dc, box.left + 4, box.top + 4, box.right - 4, box.bottom - 4);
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
  RECT label{4 + (d.pushed ? 1 : 0), d.pushed ? 1 : 0, rc.right - 4, rc.bottom};
  DrawMnemonicLabel(dc, text, label, ((w->style & BS_LEFT) ? DT_LEFT : DT_CENTER) | DT_VCENTER | DT_SINGLELINE,
                    Ink(hwnd));
  if (Focused(hwnd)) DrawFocusFrame(dc, RECT{3, 3, rc.right - 3, rc.bottom - 3});
}

LRESULT ButtonProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  ButtonData* d = Data<ButtonData>(hwnd);
  switch (msg) {
    case BM_GETCHECK:
      return d->check;
    case BM_SETCHECK:
      d->check = static_cast<LRESULT>(wParam);
      InvalidateRect(hwnd, nullptr, TRUE);
      return 0;
    case WM_PAINT:
      return Paint(hwnd, [&](HDC dc, RECT rc) { PaintButton(hwnd, dc, rc, *d); });
    case WM_SETFOCUS:
    case WM_KILLFOCUS:
    case WM_ENABLE:
    case WM_SETTEXT: {
      const LRESULT r = DefWindowProcA(hwnd, msg, wParam, lParam);
      InvalidateRect(hwnd, nullptr, TRUE);
      return r;
    }
    case WM_LBUTTONDOWN:
      if ((PeekWindow(hwnd)->style & BS_TYPEMASK) == BS_GROUPBOX) return 0;
      d->pushed = true;
      InvalidateRect(hwnd, nullptr, TRUE);
      return 0;
    case WM_LBUTTONUP:
      d->pushed = false;
      InvalidateRect(hwnd, nullptr, TRUE);
      [[fallthrough]];
    case BM_CLICK:
      // A group box only frames its controls: clicks pass through it.
      if ((PeekWindow(hwnd)->style & BS_TYPEMASK) == BS_GROUPBOX) return 0;
      if ((PeekWindow(hwnd)->style & BS_TYPEMASK) == BS_AUTOCHECKBOX) {
        d->check = d->check == BST_CHECKED ? BST_UNCHECKED : BST_CHECKED;
        InvalidateRect(hwnd, nullptr, TRUE);
      }
      NotifyParent(hwnd, BN_CLICKED);
      return 0;
    default:
      return DefWindowProcA(hwnd, msg, wParam, lParam);
  }
}

struct ListData : ControlData {
  std::vector<std::string> items;
  int selection = -1;
  int top = 0;           // the first row shown (list boxes)
  bool scrolls = false;  // made with WS_VSCROLL
};

// Combo boxes and list boxes hold the same list; `combo` picks the messages.
LRESULT ListMessage(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam, bool combo, bool* handled) {
  ListData* d = Data<ListData>(hwnd);
  const LRESULT err = combo ? CB_ERR : LB_ERR;
  auto count = static_cast<int>(d->items.size());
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
    if (index < 0) index = count;
    d->items.insert(d->items.begin() + index, text ? text : "");
    if (d->selection >= index) d->selection++;
    return index;
  }
  if (msg == del) {
    if (index < 0 || index >= count) return err;
    d->items.erase(d->items.begin() + index);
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
    d->selection = valid ? index : -1;
    if (combo) PeekWindow(hwnd)->text = valid ? d->items[index] : std::string();
    return valid ? index : err;
  }
  if (msg == getText) return (index < 0 || index >= count) ? err : CopyText(d->items[index], lParam);
  if (msg == getLen) return (index < 0 || index >= count) ? err : static_cast<LRESULT>(d->items[index].size());
  *handled = false;
  return 0;
}

struct ComboData : ListData {
  bool dropped = false;
  int itemHeight = 13;
  int fieldHeight = 15;
  int grab = -1;        // where the list's thumb is held while it is dragged
  HWND list = nullptr;  // the open list's pop-up window
};

constexpr const char* kComboListClass = "ComboLBox";

// The open list of a combo box: below the field in the control's own
// height, with a vertical bar of its own when it holds more entries than
// it shows.
struct ComboList {
  RECT frame{};
  RECT rows{};
  RECT bar{};  // empty without a bar
  int visible = 1;
  ScrollBarState scroll;
};

int ComboFieldHeight(RECT rc, const ComboData& d) { return std::min<int>(rc.bottom, d.fieldHeight + 6); }

ComboList ComboListOf(RECT rc, const ComboData& d) {
  ComboList l;
  const int field = ComboFieldHeight(rc, d);
  l.frame = RECT{0, field, rc.right, rc.bottom};
  l.rows = RECT{1, field + 1, rc.right - 1, std::max<LONG>(field + 1, rc.bottom - 1)};
  l.visible = std::max(1, static_cast<int>(l.rows.bottom - l.rows.top) / std::max(1, d.itemHeight));
  const int count = static_cast<int>(d.items.size());
  if (count > l.visible) {
    const LONG barLeft = std::max<LONG>(l.rows.left, l.rows.right - GetSystemMetrics(SM_CXVSCROLL));
    l.bar = RECT{barLeft, l.rows.top, l.rows.right, l.rows.bottom};
    l.rows.right = l.bar.left;
  }
  l.scroll.min = 0;
  l.scroll.max = std::max(0, count - 1);
  l.scroll.page = static_cast<UINT>(l.visible);
  l.scroll.pos = l.scroll.trackPos = std::clamp(d.top, 0, std::max(0, count - l.visible));
  return l;
}

// The list's first row shown, within the entries.
void ScrollComboList(HWND hwnd, ComboData* d, int top) {
  const int count = static_cast<int>(d->items.size()), visible = ComboListOf(Client(hwnd), *d).visible;
  top = std::clamp(top, 0, std::max(0, count - visible));
  if (top != d->top) {
    InvalidateRect(hwnd, nullptr, TRUE);
    if (d->list) InvalidateRect(d->list, nullptr, FALSE);
  }
  d->top = top;
}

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
      d->grab = grab;
      SetCapture(hwnd);
      return;
    default:
      break;
  }
  if (p.x >= l.bar.left && p.x < l.bar.right && p.y >= l.bar.top && p.y < l.bar.bottom) return;
  if (p.y < l.rows.top || p.y >= l.rows.bottom) return;
  const int at = d->top + static_cast<int>(p.y - l.rows.top) / std::max(1, d->itemHeight);
  if (at < static_cast<int>(d->items.size())) ChooseComboBoxItem(hwnd, at);
}

// The rows of a list: the selected one in the highlight.
void PaintRows(HDC dc, RECT rc, const ListData& d, int top, int first, int itemHeight, bool enabled) {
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
  for (int i = 0; i < 4; ++i) FillColor(dc, RECT{cx - 3 + i, cy + i, cx + 4 - i, cy + i + 1}, Ink(hwnd));
  const RECT text{4, 2, button.left - 1, box.bottom - 2};
  if (d.selection >= 0 && d.selection < static_cast<int>(d.items.size())) {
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
  for (RECT* r : {&l.frame, &l.rows, &l.bar}) {
    r->top -= up;
    r->bottom -= up;
  }
  FillColor(dc, l.frame, GetSysColor(COLOR_WINDOW));
  PaintRows(dc, l.rows, d, l.rows.top, l.scroll.pos, d.itemHeight, Enabled(combo));
  if (l.bar.right > l.bar.left) PaintScrollBarIn(dc, l.bar, SB_VERT, l.scroll, Enabled(combo));
  HBRUSH frame = GetSysColorBrush(COLOR_WINDOWFRAME);
  FrameRect(dc, &l.frame, frame);
}

LRESULT ComboListProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  if (msg == WM_PAINT) {
    HWND combo = reinterpret_cast<HWND>(GetWindowLongPtrA(hwnd, GWLP_USERDATA));
    if (!PeekWindow(combo)) return Paint(hwnd, [](HDC, RECT) {});
    ComboData* d = Data<ComboData>(combo);
    return Paint(hwnd, [&](HDC dc, RECT) { PaintComboList(combo, dc, *d); });
  }
  return DefWindowProcA(hwnd, msg, wParam, lParam);
}

}  // namespace

bool IsComboListWindow(HWND hwnd) {
  const Window* w = PeekWindow(hwnd);
  return w && w->cls && w->cls->key == "combolbox";
}

namespace {

// Opens or closes the list's pop-up. While it is open the combo box holds
// the mouse, as on Win32: a press on the list reaches it there, a press
// anywhere else closes the list.
void DropComboList(HWND hwnd, ComboData* d, bool open) {
  d->dropped = open;
  if (!open) {
    if (HWND list = std::exchange(d->list, nullptr); PeekWindow(list)) DestroyWindow(list);
    if (GetCapture() == hwnd) ReleaseCapture();
    d->grab = -1;
    InvalidateRect(hwnd, nullptr, TRUE);
    return;
  }
  const RECT rc = Client(hwnd);
  const int field = ComboFieldHeight(rc, *d);
  if (!d->list && rc.bottom > field) {
    RECT place{};
    GetWindowRect(hwnd, &place);
    const Window* w = PeekWindow(hwnd);
    const RECT in = FrameInsets(w->style, w->exStyle, false);
    const POINT at{place.left + in.left, place.top + in.top + field};
    d->list = CreateWindowExA(WS_EX_TOOLWINDOW | WS_EX_TOPMOST, kComboListClass, "", WS_POPUP, at.x, at.y, rc.right,
                              rc.bottom - field, nullptr, nullptr, nullptr, nullptr);
    if (d->list) {
      SetWindowLongPtrA(d->list, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(hwnd));
      ShowWindow(d->list, SW_SHOWNOACTIVATE);
    }
  }
  SetCapture(hwnd);
  InvalidateRect(hwnd, nullptr, TRUE);
  if (d->list) InvalidateRect(d->list, nullptr, FALSE);
}

LRESULT ComboBoxProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  ComboData* d = Data<ComboData>(hwnd);
  // A combo box's scroll styles belong to its list, not to the field.
  if (msg == WM_CREATE) ShowScrollBar(hwnd, SB_BOTH, FALSE);
  if (msg == WM_PAINT) return Paint(hwnd, [&](HDC dc, RECT rc) { PaintCombo(hwnd, dc, rc, *d); });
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
        const int at = (start + 1 + n + count) % count;
        const std::string& item = d->items[at];
        if (item.size() >= prefix.size() && strncasecmp(item.c_str(), prefix.c_str(), prefix.size()) == 0) {
          return SendMessageA(hwnd, CB_SETCURSEL, static_cast<WPARAM>(at), 0);
        }
      }
      return CB_ERR;
    }
    case CB_SHOWDROPDOWN:
      DropComboList(hwnd, d, wParam != 0);
      if (d->dropped) ShowComboSelection(hwnd, d);
      return TRUE;
    case WM_MOUSEWHEEL:
      if (d->dropped) ScrollComboList(hwnd, d, d->top + WheelRows(wParam));
      return 0;
    case WM_LBUTTONDOWN: {
      const POINT p{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
      if (!Enabled(hwnd)) return 0;
      const RECT rc = Client(hwnd);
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
      if (d->grab >= 0 && GetCapture() == hwnd) {
        const ComboList l = ComboListOf(Client(hwnd), *d);
        const POINT p{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
        ScrollComboList(hwnd, d, ScrollBarPositionIn(l.bar, SB_VERT, l.scroll, p, d->grab));
      }
      return 0;
    case WM_LBUTTONUP:
      if (d->grab >= 0) {
        d->grab = -1;
        if (GetCapture() == hwnd && !d->dropped) ReleaseCapture();
      }
      return 0;
    case CB_GETDROPPEDSTATE:
      return d->dropped ? TRUE : FALSE;
    case CB_SETITEMHEIGHT:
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
      if (d->dropped) DropComboList(hwnd, d, false);
      NotifyParent(hwnd, CBN_KILLFOCUS);
      return 0;
    case WM_DESTROY:
      if (d->list) DropComboList(hwnd, d, false);
      break;
    case WM_KEYDOWN: {
      if (d->dropped && (wParam == VK_ESCAPE || wParam == VK_RETURN)) {
        DropComboList(hwnd, d, false);
        return 0;
      }
      const int count = static_cast<int>(d->items.size());
      if ((wParam == VK_DOWN || wParam == VK_UP) && count > 0) {
        const int at = std::clamp(d->selection + (wParam == VK_DOWN ? 1 : -1), 0, count - 1);
        if (at != d->selection) {
          SendMessageA(hwnd, CB_SETCURSEL, static_cast<WPARAM>(at), 0);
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
  if (msg == CB_SETCURSEL)
    ShowComboSelection(hwnd, d);
  else if (msg == CB_DELETESTRING || msg == CB_RESETCONTENT)
    ScrollComboList(hwnd, d, d->top);
  return r;
}

constexpr DWORD ES_MULTILINE_STYLE = 0x0004;

// An edit field: its text, a selection, typed characters, and how far the
// text is scrolled (a multi-line field by lines, any field sideways by
// pixels).
struct EditData : ControlData {
  TextSelection sel;
  int firstLine = 0;
  int xOffset = 0;
  bool vbar = false;  // made with WS_VSCROLL
  bool hbar = false;  // made with WS_HSCROLL
};

bool Multiline(HWND hwnd) { return (PeekWindow(hwnd)->style & ES_MULTILINE_STYLE) != 0; }

std::vector<TextLine> EditLines(HWND hwnd) {
  return SplitTextLines(PeekWindow(hwnd)->text, LineBreak::CrLf, Multiline(hwnd));
}

std::string LineText(const std::string& text, const TextLine& line) {
  return text.substr(line.start, line.end - line.start);
}

// Whole lines that fit in the field (at least one).
int EditVisibleLines(HWND hwnd) { return std::max(1, static_cast<int>((Client(hwnd).bottom - 1) / EditLineHeight())); }

// The widest line's extent with the margins and the caret.
int EditTextWidth(const std::string& text, const std::vector<TextLine>& lines) {
  int widest = 0;
  for (const TextLine& line : lines) widest = std::max(widest, EditCaretX(LineText(text, line), line.end - line.start));
  return widest + 3;
}

// Clamps the scroll to the text and sets the bars to match; repaints when
// anything moved.
void ScrollEditTo(HWND hwnd, EditData* d, int firstLine, int xOffset) {
  const std::string& text = PeekWindow(hwnd)->text;
  const bool multiline = Multiline(hwnd);
  const std::vector<TextLine> lines = EditLines(hwnd);
  const int count = static_cast<int>(lines.size()), rows = EditVisibleLines(hwnd);
  const int width = EditTextWidth(text, lines), clientWidth = static_cast<int>(Client(hwnd).right);
  firstLine = multiline ? std::clamp(firstLine, 0, std::max(0, count - rows)) : 0;
  xOffset = std::clamp(xOffset, 0, std::max(0, width - clientWidth));
  if (firstLine != d->firstLine || xOffset != d->xOffset) InvalidateRect(hwnd, nullptr, TRUE);
  d->firstLine = firstLine;
  d->xOffset = xOffset;
  // The bars stay shown, without a thumb while everything fits.
  if (d->vbar) {
    SCROLLINFO v{sizeof(SCROLLINFO),
                 SIF_RANGE | SIF_PAGE | SIF_POS | SIF_DISABLENOSCROLL,
                 0,
                 count - 1,
                 static_cast<UINT>(rows),
                 firstLine,
                 0};
    SetScrollInfo(hwnd, SB_VERT, &v, TRUE);
  }
  if (d->hbar) {
    SCROLLINFO h{sizeof(SCROLLINFO),
                 SIF_RANGE | SIF_PAGE | SIF_POS | SIF_DISABLENOSCROLL,
                 0,
                 width - 1,
                 static_cast<UINT>(std::max(0, clientWidth)),
                 xOffset,
                 0};
    SetScrollInfo(hwnd, SB_HORZ, &h, TRUE);
  }
}

// The caret scrolls into view: by lines above or below, sideways where the
// field scrolls sideways.
void ScrollEditCaret(HWND hwnd, EditData* d) {
  const Window* w = PeekWindow(hwnd);
  const std::string& text = w->text;
  const std::vector<TextLine> lines = EditLines(hwnd);
  const size_t caret = std::min(d->sel.caret, text.size());
  const int line = TextLineOf(lines, caret), rows = EditVisibleLines(hwnd);
  int first = d->firstLine, offset = d->xOffset;
  if (line < first)
    first = line;
  else if (line >= first + rows)
    first = line - rows + 1;
  if ((w->style & ES_AUTOHSCROLL) || d->hbar) {
    const TextLine& l = lines[static_cast<size_t>(line)];
    const int x = EditCaretX(LineText(text, l), std::min(caret, l.end) - l.start);
    const int clientWidth = static_cast<int>(Client(hwnd).right);
    if (x - 2 < offset)
      offset = x - 2;
    else if (x + 2 > offset + clientWidth)
      offset = x + 2 - clientWidth;
  }
  ScrollEditTo(hwnd, d, first, offset);
}

// The character of a line nearest to a pixel of the field (lines above or
// below the field give the first or the last line shown and beyond).
size_t EditPositionAtPoint(HWND hwnd, const EditData& d, int x, int y) {
  const std::string& text = PeekWindow(hwnd)->text;
  const std::vector<TextLine> lines = EditLines(hwnd);
  int line = 0;
  if (Multiline(hwnd)) {
    const int row = y < 1 ? -1 : (y - 1) / EditLineHeight();
    line = std::clamp(d.firstLine + row, 0, static_cast<int>(lines.size()) - 1);
  }
  const TextLine& l = lines[static_cast<size_t>(line)];
  return l.start + EditPositionAt(LineText(text, l), x + d.xOffset);
}

// WM_VSCROLL (lines) and WM_HSCROLL (pixels, a line being an average
// character) on the field's own position.
void EditScrollRequest(HWND hwnd, EditData* d, int bar, WORD code) {
  const bool vertical = bar == SB_VERT;
  const int step = vertical ? 1 : EditAverageCharWidth();
  const int page = vertical ? EditVisibleLines(hwnd) : std::max<int>(step, Client(hwnd).right);
  int pos = vertical ? d->firstLine : d->xOffset;
  switch (code) {
    case SB_LINEUP:
      pos -= step;
      break;
    case SB_LINEDOWN:
      pos += step;
      break;
    case SB_PAGEUP:
      pos -= page;
      break;
    case SB_PAGEDOWN:
      pos += page;
      break;
    case SB_TOP:
      pos = 0;
      break;
    case SB_BOTTOM:
      pos = 1 << 30;
      break;
    case SB_THUMBTRACK:
    case SB_THUMBPOSITION:
      pos = ScrollRequestPosition(hwnd, bar, code);
      break;
    default:
      return;
  }
  if (vertical)
    ScrollEditTo(hwnd, d, pos, d->xOffset);
  else
    ScrollEditTo(hwnd, d, d->firstLine, pos);
}

// The field as the shared typing sees it.
TextTarget EditTarget(HWND hwnd, EditData* d) {
  Window* w = PeekWindow(hwnd);
  return TextTarget{w->text,
                    d->sel,
                    LineBreak::CrLf,
                    Multiline(hwnd),
                    (w->style & ES_READONLY) != 0,
                    false,
                    EditVisibleLines(hwnd),
                    [w](size_t from, size_t to, const std::string& with) { w->text.replace(from, to - from, with); }};
}

// After a key, a character or a clipboard message: the picture follows,
// the caret stays in view, and a changed text tells the parent.
void AfterEditChange(HWND hwnd, EditData* d, TextChange change) {
  if (change == TextChange::None) return;
  InvalidateRect(hwnd, nullptr, TRUE);
  ScrollEditCaret(hwnd, d);
  if (change == TextChange::Text) NotifyParent(hwnd, EN_CHANGE);
}

LRESULT EditProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  EditData* d = Data<EditData>(hwnd);
  std::string& text = PeekWindow(hwnd)->text;
  d->sel.Clamp(text.size());
  switch (msg) {
    case WM_CREATE: {
      // A field's bars stay shown: without a thumb while the text fits.
      const DWORD style = PeekWindow(hwnd)->style;
      d->vbar = (style & WS_VSCROLL) != 0;
      d->hbar = (style & WS_HSCROLL) != 0;
      ScrollEditTo(hwnd, d, 0, 0);
      return DefWindowProcA(hwnd, msg, wParam, lParam);
    }
    case WM_SETTEXT: {
      LRESULT r = DefWindowProcA(hwnd, msg, wParam, lParam);
      d->sel.Place(0);
      InvalidateRect(hwnd, nullptr, TRUE);
      ScrollEditTo(hwnd, d, 0, 0);
      return r;
    }
    case WM_SIZE:
      ScrollEditTo(hwnd, d, d->firstLine, d->xOffset);
      return 0;
    case EM_SETSEL: {
      InvalidateRect(hwnd, nullptr, TRUE);
      const INT_PTR start = static_cast<INT_PTR>(wParam), end = static_cast<INT_PTR>(lParam);
      if (start == -1) {
        d->sel.Place(text.size());  // no selection
        return 0;
      }
      d->sel.anchor = static_cast<size_t>(std::max<INT_PTR>(0, start));
      d->sel.caret = end < 0 ? text.size() : static_cast<size_t>(end);
      d->sel.Clamp(text.size());
      return 0;
    }
    case EM_GETSEL:
      if (wParam) *reinterpret_cast<DWORD*>(wParam) = static_cast<DWORD>(d->sel.Start());
      if (lParam) *reinterpret_cast<DWORD*>(lParam) = static_cast<DWORD>(d->sel.End());
      return MAKELPARAM(static_cast<WORD>(d->sel.Start()), static_cast<WORD>(d->sel.End()));
    case EM_GETFIRSTVISIBLELINE:
      // A single-line field answers its first visible character.
      if (!Multiline(hwnd)) return static_cast<LRESULT>(EditPositionAt(text, d->xOffset + 2));
      return d->firstLine;
    case EM_LINESCROLL:
      // Sideways by characters, down by lines; multi-line fields only.
      if (!Multiline(hwnd)) return FALSE;
      ScrollEditTo(hwnd, d, d->firstLine + static_cast<int>(static_cast<INT_PTR>(lParam)),
                   d->xOffset + static_cast<int>(static_cast<INT_PTR>(wParam)) * EditAverageCharWidth());
      return TRUE;
    case EM_SCROLLCARET:
      ScrollEditCaret(hwnd, d);
      return TRUE;
    case WM_VSCROLL:
    case WM_HSCROLL:
      EditScrollRequest(hwnd, d, msg == WM_VSCROLL ? SB_VERT : SB_HORZ, LOWORD(wParam));
      return 0;
    case WM_MOUSEWHEEL:
      if (Multiline(hwnd)) ScrollEditTo(hwnd, d, d->firstLine + WheelRows(wParam), d->xOffset);
      return 0;
    case WM_CHAR: {
      TextTarget target = EditTarget(hwnd, d);
      AfterEditChange(hwnd, d, TextChar(target, wParam));
      return 0;
    }
    case WM_KEYDOWN: {
      TextTarget target = EditTarget(hwnd, d);
      AfterEditChange(hwnd, d, TextKeyDown(target, wParam));
      return 0;
    }
    case WM_CUT:
    case WM_COPY:
    case WM_PASTE:
    case WM_CLEAR: {
      TextTarget target = EditTarget(hwnd, d);
      AfterEditChange(hwnd, d, TextClipboardMessage(target, msg));
      return 0;
    }
    case WM_LBUTTONDOWN:
    case WM_LBUTTONUP:
    case WM_LBUTTONDBLCLK:
    case WM_MOUSEMOVE: {
      const size_t at = EditPositionAtPoint(hwnd, *d, GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam));
      if (TextMouseMessage(hwnd, text, d->sel, msg, wParam, at)) AfterEditChange(hwnd, d, TextChange::Selection);
      return 0;
    }
    case WM_PAINT:
      return Paint(hwnd, [&](HDC dc, RECT rc) {
        const DWORD style = PeekWindow(hwnd)->style;
        PaintEditField(dc, rc, text, d->sel.Start(), d->sel.End(), Focused(hwnd), (style & ES_MULTILINE_STYLE) != 0,
                       Enabled(hwnd), d->firstLine, d->xOffset);
      });
    case WM_SETFOCUS:
      InvalidateRect(hwnd, nullptr, TRUE);
      NotifyParent(hwnd, EN_SETFOCUS);
      return 0;
    case WM_KILLFOCUS:
      InvalidateRect(hwnd, nullptr, TRUE);
      NotifyParent(hwnd, EN_KILLFOCUS);
      return 0;
    default:
      return DefWindowProcA(hwnd, msg, wParam, lParam);
  }
}

constexpr WORD LBN_SELCHANGE_CODE = 1;
constexpr DWORD SS_TYPEMASK = 0x1F;
constexpr DWORD SS_CENTER_KIND = 0x01;
constexpr DWORD SS_RIGHT_KIND = 0x02;

LRESULT StaticProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  switch (msg) {
    case WM_PAINT:
      return Paint(hwnd, [&](HDC dc, RECT rc) {
        const Window* w = PeekWindow(hwnd);
        const DWORD kind = w->style & SS_TYPEMASK;
        FillColor(dc, rc, GetSysColor(COLOR_BTNFACE));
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

constexpr int kListItemHeight = 13;

int ListBoxRows(HWND hwnd) { return std::max(1, static_cast<int>(Client(hwnd).bottom / kListItemHeight)); }

// The first row shown within the list, its scroll bar (of a list made with
// WS_VSCROLL) showing while the rows do not fit.
void ScrollListBox(HWND hwnd, int top) {
  ListData* d = Data<ListData>(hwnd);
  const int count = static_cast<int>(d->items.size()), rows = ListBoxRows(hwnd);
  top = std::clamp(top, 0, std::max(0, count - rows));
  if (top != d->top) InvalidateRect(hwnd, nullptr, TRUE);
  d->top = top;
  if (!d->scrolls) return;
  SCROLLINFO info{
      sizeof(SCROLLINFO), SIF_RANGE | SIF_PAGE | SIF_POS, 0, std::max(0, count - 1), static_cast<UINT>(rows), top, 0};
  SetScrollInfo(hwnd, SB_VERT, &info, TRUE);
}

// The selection scrolls into view.
void ShowListBoxSelection(HWND hwnd) {
  ListData* d = Data<ListData>(hwnd);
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

LRESULT ListBoxProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  ListData* d = Data<ListData>(hwnd);
  switch (msg) {
    case WM_CREATE:
      d->scrolls = (PeekWindow(hwnd)->style & WS_VSCROLL) != 0;
      ScrollListBox(hwnd, 0);
      return DefWindowProcA(hwnd, msg, wParam, lParam);
    case WM_PAINT:
      return Paint(hwnd, [&](HDC dc, RECT rc) {
        FillColor(dc, rc, GetSysColor(COLOR_WINDOW));
        PaintRows(dc, rc, *d, 0, d->top, kListItemHeight, Enabled(hwnd));
      });
    case WM_LBUTTONDOWN: {
      const int at = d->top + GET_Y_LPARAM(lParam) / kListItemHeight;
      SetFocus(hwnd);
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
      if (code != SB_ENDSCROLL) ScrollListBox(hwnd, ScrollRequestPosition(hwnd, SB_VERT, code));
      return 0;
    }
    case WM_MOUSEWHEEL:
      ScrollListBox(hwnd, d->top + WheelRows(wParam));
      return 0;
    case WM_SIZE:
      ScrollListBox(hwnd, d->top);
      return 0;
    case LB_GETTOPINDEX:
      return d->top;
    case LB_SETTOPINDEX: {
      const int at = static_cast<int>(static_cast<INT_PTR>(wParam));
      if (at < 0 || at >= static_cast<int>(d->items.size())) return LB_ERR;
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
  if (msg == LB_SETCURSEL)
    ShowListBoxSelection(hwnd);
  else if (msg == LB_ADDSTRING || msg == LB_INSERTSTRING || msg == LB_DELETESTRING || msg == LB_RESETCONTENT)
    ScrollListBox(hwnd, d->top);
  return r;
}

struct TrackbarData : ControlData {
  LONG min = 0, max = 100, pos = 0, selStart = 0, selEnd = 0;
};

constexpr int kTrackbarMargin = 8;

// The position under a client x: the nearest step of the channel.
LONG TrackbarPositionAt(HWND hwnd, const TrackbarData& d, int x) {
  RECT rc{};
  GetClientRect(hwnd, &rc);
  const int span = std::max<int>(1, rc.right - 2 * kTrackbarMargin);
  const LONG range = std::max<LONG>(0, d.max - d.min);
  const long long offset = std::clamp<long long>(x - kTrackbarMargin, 0, span);
  return d.min + static_cast<LONG>((offset * range + span / 2) / span);
}

// The owner hears of a drag as a horizontal scroll: the thumb's track while
// it moves, its position and the end of the track when it is released.
void NotifyTrackbarOwner(HWND hwnd, WORD code, LONG pos) {
  if (HWND parent = GetParent(hwnd))
    SendMessageA(parent, WM_HSCROLL, MAKEWPARAM(code, static_cast<WORD>(pos)), reinterpret_cast<LPARAM>(hwnd));
}

// A horizontal channel with the thumb at the position.
void PaintTrackbar(HWND hwnd, HDC dc, RECT rc, const TrackbarData& d) {
  FillColor(dc, rc, GetSysColor(COLOR_BTNFACE));
  constexpr int kMargin = kTrackbarMargin, kThumbWidth = 10;
  const int mid = rc.bottom / 2;
  DrawSunken(dc, RECT{kMargin, mid - 2, rc.right - kMargin, mid + 2});
  const LONG range = std::max<LONG>(1, d.max - d.min);
  const int span = std::max<int>(0, rc.right - 2 * kMargin);
  const int x = kMargin + static_cast<int>(static_cast<long long>(d.pos - d.min) * span / range);
  const RECT thumb{x - kThumbWidth / 2, mid - 9, x + kThumbWidth / 2, mid + 9};
  FillColor(dc, thumb, GetSysColor(COLOR_BTNFACE));
  DrawRaised(dc, thumb);
  if (Focused(hwnd)) DrawFocusFrame(dc, RECT{0, 0, rc.right, rc.bottom});
}

LRESULT TrackbarProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  TrackbarData* d = Data<TrackbarData>(hwnd);
  if (msg == WM_PAINT) return Paint(hwnd, [&](HDC dc, RECT rc) { PaintTrackbar(hwnd, dc, rc, *d); });
  if (msg == TBM_SETPOS || msg == TBM_SETRANGE || msg == TBM_SETSEL) InvalidateRect(hwnd, nullptr, TRUE);
  auto lo = static_cast<short>(LOWORD(static_cast<ULONG_PTR>(lParam)));
  auto hi = static_cast<short>(HIWORD(static_cast<ULONG_PTR>(lParam)));
  switch (msg) {
    case TBM_GETPOS:
      return d->pos;
    case TBM_GETRANGEMIN:
      return d->min;
    case TBM_GETRANGEMAX:
      return d->max;
    case TBM_SETRANGE:
      d->min = lo;
      d->max = hi;
      d->pos = std::clamp(d->pos, d->min, std::max(d->min, d->max));
      return 0;
    case TBM_SETPOS:
      d->pos = std::clamp(static_cast<LONG>(lParam), d->min, std::max(d->min, d->max));
      return 0;
    case TBM_SETSEL:
      d->selStart = lo;
      d->selEnd = hi;
      return 0;
    case TBM_GETSELSTART:
      return d->selStart;
    case TBM_GETSELEND:
      return d->selEnd;
    case WM_LBUTTONDOWN:
    case WM_MOUSEMOVE: {
      if (msg == WM_LBUTTONDOWN) {
        if (!Enabled(hwnd)) return 0;
        SetFocus(hwnd);
        SetCapture(hwnd);
      } else if (GetCapture() != hwnd) {
        return 0;
      }
      const LONG pos = TrackbarPositionAt(hwnd, *d, GET_X_LPARAM(lParam));
      if (pos != d->pos) {
        d->pos = pos;
        InvalidateRect(hwnd, nullptr, TRUE);
      }
      NotifyTrackbarOwner(hwnd, TB_THUMBTRACK, d->pos);
      return 0;
    }
    case WM_LBUTTONUP:
      if (GetCapture() != hwnd) return 0;
      ReleaseCapture();
      NotifyTrackbarOwner(hwnd, TB_THUMBPOSITION, d->pos);
      NotifyTrackbarOwner(hwnd, TB_ENDTRACK, d->pos);
      return 0;
    default:
      return DefWindowProcA(hwnd, msg, wParam, lParam);
  }
}

struct TabItem {
  std::string text;
  int image = -1;
  LPARAM param = 0;
};

constexpr int kTabBorder = 4;
constexpr int kTabRowHeight = 20;

struct TabData : ControlData {
  std::vector<TabItem> items;
  int selection = -1;
};

// The tabs along the top (each as wide as its text), the selected one
// raised into the page's frame.
std::vector<RECT> TabRects(const TabData& d) {
  std::vector<RECT> rects;
  int x = 2;
  for (const TabItem& item : d.items) {
    const int w = LabelWidth(item.text) + 12;
    rects.push_back(RECT{x, 2, x + w, kTabRowHeight});
    x += w;
  }
  return rects;
}

void PaintTabs(HWND hwnd, HDC dc, RECT rc, const TabData& d) {
  FillColor(dc, rc, GetSysColor(COLOR_BTNFACE));
  DrawRaised(dc, RECT{0, kTabRowHeight - 1, rc.right, rc.bottom});
  const std::vector<RECT> rects = TabRects(d);
  for (size_t i = 0; i < rects.size(); ++i) {
    RECT r = rects[i];
    const bool selected = static_cast<int>(i) == d.selection;
    if (selected) r = RECT{r.left - 2, r.top - 2, r.right + 2, r.bottom + 1};
    FillColor(dc, r, GetSysColor(COLOR_BTNFACE));
    FillColor(dc, RECT{r.left, r.top, r.right - 1, r.top + 1}, GetSysColor(COLOR_BTNHIGHLIGHT));
    FillColor(dc, RECT{r.left, r.top, r.left + 1, r.bottom}, GetSysColor(COLOR_BTNHIGHLIGHT));
    FillColor(dc, RECT{r.right - 1, r.top + 1, r.right, r.bottom}, GetSysColor(COLOR_3DDKSHADOW));
    DrawLabel(dc, d.items[i].text, r, DT_CENTER | DT_VCENTER | DT_SINGLELINE, Ink(hwnd));
  }
}

LRESULT TabProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  TabData* d = Data<TabData>(hwnd);
  if (msg == WM_PAINT) return Paint(hwnd, [&](HDC dc, RECT rc) { PaintTabs(hwnd, dc, rc, *d); });
  if (msg == WM_LBUTTONDOWN) {
    const std::vector<RECT> rects = TabRects(*d);
    const POINT p{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
    for (size_t i = 0; i < rects.size(); ++i) {
      const RECT& r = rects[i];
      if (p.x >= r.left && p.x < r.right && p.y >= r.top - 2 && p.y < r.bottom) {
        if (static_cast<int>(i) != d->selection) ClickTab(hwnd, static_cast<int>(i));
        return 0;
      }
    }
    return 0;
  }
  if (msg == TCM_SETCURSEL || msg == TCM_INSERTITEMA || msg == TCM_DELETEITEM || msg == TCM_DELETEALLITEMS ||
      msg == TCM_SETITEMA) {
    InvalidateRect(hwnd, nullptr, TRUE);
  }
  int count = static_cast<int>(d->items.size());
  int index = static_cast<int>(static_cast<INT_PTR>(wParam));
  switch (msg) {
    case TCM_GETITEMCOUNT:
      return count;
    case TCM_GETCURSEL:
      return d->selection;
    case TCM_SETCURSEL: {
      if (index < 0 || index >= count) return -1;
      int old = d->selection;
      d->selection = index;
      return old;
    }
    case TCM_INSERTITEMA: {
      const TCITEMA* item = reinterpret_cast<const TCITEMA*>(lParam);
      if (!item || index < 0) return -1;
      index = std::min(index, count);
      TabItem t;
      if ((item->mask & TCIF_TEXT) && item->pszText) t.text = item->pszText;
      if (item->mask & TCIF_IMAGE) t.image = item->iImage;
      if (item->mask & TCIF_PARAM) t.param = item->lParam;
      d->items.insert(d->items.begin() + index, t);
      if (d->selection < 0)
        d->selection = 0;
      else if (d->selection >= index && count > 0)
        d->selection++;
      return index;
    }
    case TCM_SETITEMA: {
      const TCITEMA* item = reinterpret_cast<const TCITEMA*>(lParam);
      if (!item || index < 0 || index >= count) return FALSE;
      TabItem& t = d->items[index];
      if (item->mask & TCIF_TEXT) t.text = item->pszText ? item->pszText : "";
      if (item->mask & TCIF_IMAGE) t.image = item->iImage;
      if (item->mask & TCIF_PARAM) t.param = item->lParam;
      return TRUE;
    }
    case TCM_ADJUSTRECT: {
      // The display area lies inside a border, below one row of tabs.
      RECT* r = reinterpret_cast<RECT*>(lParam);
      if (!r) return 0;
      const int sign = wParam ? -1 : 1;
      r->left += sign * kTabBorder;
      r->right -= sign * kTabBorder;
      r->top += sign * (kTabRowHeight + kTabBorder);
      r->bottom -= sign * kTabBorder;
      return 0;
    }
    case TCM_GETITEMA: {
      TCITEMA* item = reinterpret_cast<TCITEMA*>(lParam);
      if (!item || index < 0 || index >= count) return FALSE;
      const TabItem& t = d->items[index];
      if ((item->mask & TCIF_TEXT) && item->pszText && item->cchTextMax > 0) {
        size_t n = std::min<size_t>(t.text.size(), static_cast<size_t>(item->cchTextMax - 1));
        std::memcpy(item->pszText, t.text.data(), n);
        item->pszText[n] = 0;
      }
      if (item->mask & TCIF_IMAGE) item->iImage = t.image;
      if (item->mask & TCIF_PARAM) item->lParam = t.param;
      return TRUE;
    }
    case TCM_DELETEITEM:
      if (index < 0 || index >= count) return FALSE;
      d->items.erase(d->items.begin() + index);
      if (d->selection == index)
        d->selection = -1;
      else if (d->selection > index)
        d->selection--;
      return TRUE;
    case TCM_DELETEALLITEMS:
      d->items.clear();
      d->selection = -1;
      return TRUE;
    default:
      return DefWindowProcA(hwnd, msg, wParam, lParam);
  }
}

}  // namespace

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

bool ClickTab(HWND tab, int index) {
  Window* w = PeekWindow(tab);
  if (!w || !w->parent) return false;
  HWND parent = w->parent;
  UINT_PTR id = w->id;
  NMHDR hdr{tab, id, TCN_SELCHANGING};
  if (SendMessageA(parent, WM_NOTIFY, id, reinterpret_cast<LPARAM>(&hdr))) return false;
  if (SendMessageA(tab, TCM_SETCURSEL, static_cast<WPARAM>(index), 0) == -1 &&
      SendMessageA(tab, TCM_GETCURSEL, 0, 0) != index) {
    return false;
  }
  hdr.code = TCN_SELCHANGE;
  if (PeekWindow(tab) && PeekWindow(parent)) {
    SendMessageA(parent, WM_NOTIFY, id, reinterpret_cast<LPARAM>(&hdr));
  }
  return true;
}

}  // namespace plUser32
