// The built-in control classes: button, edit, static, combo box, list box,
// trackbar and tab control, with the messages the program sends them.
#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "User32/plUser32Internal.h"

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
};

constexpr DWORD BS_TYPEMASK = 0x0F;
constexpr DWORD BS_AUTOCHECKBOX = 0x03;

LRESULT ButtonProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  ButtonData* d = Data<ButtonData>(hwnd);
  switch (msg) {
    case BM_GETCHECK: return d->check;
    case BM_SETCHECK: d->check = static_cast<LRESULT>(wParam); return 0;
    case WM_LBUTTONUP:
    case BM_CLICK:
      if ((PeekWindow(hwnd)->style & BS_TYPEMASK) == BS_AUTOCHECKBOX) {
        d->check = d->check == BST_CHECKED ? BST_UNCHECKED : BST_CHECKED;
      }
      NotifyParent(hwnd, BN_CLICKED);
      return 0;
    default: return DefWindowProcA(hwnd, msg, wParam, lParam);
  }
}

struct ListData : ControlData {
  std::vector<std::string> items;
  int selection = -1;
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
    if (d->selection == index) d->selection = -1;
    else if (d->selection > index) d->selection--;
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

LRESULT ComboBoxProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  bool handled;
  LRESULT r = ListMessage(hwnd, msg, wParam, lParam, true, &handled);
  return handled ? r : DefWindowProcA(hwnd, msg, wParam, lParam);
}

LRESULT ListBoxProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  bool handled;
  LRESULT r = ListMessage(hwnd, msg, wParam, lParam, false, &handled);
  return handled ? r : DefWindowProcA(hwnd, msg, wParam, lParam);
}

struct TrackbarData : ControlData {
  LONG min = 0, max = 100, pos = 0, selStart = 0, selEnd = 0;
};

LRESULT TrackbarProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  TrackbarData* d = Data<TrackbarData>(hwnd);
  auto lo = static_cast<short>(LOWORD(static_cast<ULONG_PTR>(lParam)));
  auto hi = static_cast<short>(HIWORD(static_cast<ULONG_PTR>(lParam)));
  switch (msg) {
    case TBM_GETPOS: return d->pos;
    case TBM_GETRANGEMIN: return d->min;
    case TBM_GETRANGEMAX: return d->max;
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
    case TBM_GETSELSTART: return d->selStart;
    case TBM_GETSELEND: return d->selEnd;
    default: return DefWindowProcA(hwnd, msg, wParam, lParam);
  }
}

struct TabItem {
  std::string text;
  int image = -1;
  LPARAM param = 0;
};

struct TabData : ControlData {
  std::vector<TabItem> items;
  int selection = -1;
};

LRESULT TabProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  TabData* d = Data<TabData>(hwnd);
  int count = static_cast<int>(d->items.size());
  int index = static_cast<int>(static_cast<INT_PTR>(wParam));
  switch (msg) {
    case TCM_GETITEMCOUNT: return count;
    case TCM_GETCURSEL: return d->selection;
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
      if (d->selection < 0) d->selection = 0;
      else if (d->selection >= index && count > 0) d->selection++;
      return index;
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
      if (d->selection == index) d->selection = -1;
      else if (d->selection > index) d->selection--;
      return TRUE;
    case TCM_DELETEALLITEMS:
      d->items.clear();
      d->selection = -1;
      return TRUE;
    default: return DefWindowProcA(hwnd, msg, wParam, lParam);
  }
}

}  // namespace

void RegisterSystemClasses() {
  RegisterSystemClass(WC_BUTTONA, ButtonProc, CS_DBLCLKS | CS_PARENTDC | CS_HREDRAW | CS_VREDRAW);
  RegisterSystemClass(WC_EDITA, DefWindowProcA, CS_DBLCLKS | CS_PARENTDC);
  RegisterSystemClass(WC_STATICA, DefWindowProcA, CS_DBLCLKS | CS_PARENTDC);
  RegisterSystemClass(WC_COMBOBOXA, ComboBoxProc, CS_DBLCLKS | CS_PARENTDC | CS_HREDRAW | CS_VREDRAW);
  RegisterSystemClass(WC_LISTBOXA, ListBoxProc, CS_DBLCLKS | CS_PARENTDC);
  RegisterSystemClass(TRACKBAR_CLASSA, TrackbarProc, CS_GLOBALCLASS);
  RegisterSystemClass(WC_TABCONTROLA, TabProc, CS_GLOBALCLASS | CS_DBLCLKS | CS_HREDRAW | CS_VREDRAW);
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
