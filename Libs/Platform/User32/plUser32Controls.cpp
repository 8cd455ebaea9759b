// The built-in control classes: button, edit, static, combo box, list box,
// trackbar and tab control, with the messages the program sends them.
#include <algorithm>
#include <strings.h>

#include <cstring>
#include <string>
#include <vector>

#include "User32/plUser32Dialog.h"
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
      // A group box only frames its controls: clicks pass through it.
      if ((PeekWindow(hwnd)->style & BS_TYPEMASK) == BS_GROUPBOX) return 0;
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

struct ComboData : ListData {
  bool dropped = false;
  int itemHeight = 13;
  int fieldHeight = 15;
};

LRESULT ComboBoxProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  ComboData* d = Data<ComboData>(hwnd);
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
    case CB_SHOWDROPDOWN: d->dropped = wParam != 0; return TRUE;
    case CB_GETDROPPEDSTATE: return d->dropped ? TRUE : FALSE;
    case CB_SETITEMHEIGHT:
      if (static_cast<INT_PTR>(wParam) == -1) d->fieldHeight = static_cast<int>(lParam);
      else d->itemHeight = static_cast<int>(lParam);
      return 0;
    case CB_GETITEMHEIGHT: return static_cast<INT_PTR>(wParam) == -1 ? d->fieldHeight : d->itemHeight;
    case WM_SETFOCUS: NotifyParent(hwnd, CBN_SETFOCUS); return 0;
    case WM_KILLFOCUS:
      d->dropped = false;
      NotifyParent(hwnd, CBN_KILLFOCUS);
      return 0;
    case WM_KEYDOWN: {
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
    default: break;
  }
  bool handled;
  LRESULT r = ListMessage(hwnd, msg, wParam, lParam, true, &handled);
  return handled ? r : DefWindowProcA(hwnd, msg, wParam, lParam);
}

// A single-line edit field: its text, a selection, typed characters.
struct EditData : ControlData {
  size_t selStart = 0;
  size_t selEnd = 0;
};

LRESULT EditProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  EditData* d = Data<EditData>(hwnd);
  std::string& text = PeekWindow(hwnd)->text;
  auto clampSel = [&] {
    d->selStart = std::min(d->selStart, text.size());
    d->selEnd = std::min(d->selEnd, text.size());
    if (d->selStart > d->selEnd) std::swap(d->selStart, d->selEnd);
  };
  switch (msg) {
    case WM_SETTEXT: {
      LRESULT r = DefWindowProcA(hwnd, msg, wParam, lParam);
      d->selStart = d->selEnd = 0;
      return r;
    }
    case EM_SETSEL: {
      const INT_PTR start = static_cast<INT_PTR>(wParam), end = static_cast<INT_PTR>(lParam);
      if (start == -1) {
        d->selStart = d->selEnd = text.size();  // no selection
        return 0;
      }
      d->selStart = static_cast<size_t>(std::max<INT_PTR>(0, start));
      d->selEnd = end < 0 ? text.size() : static_cast<size_t>(end);
      clampSel();
      return 0;
    }
    case EM_GETSEL:
      clampSel();
      if (wParam) *reinterpret_cast<DWORD*>(wParam) = static_cast<DWORD>(d->selStart);
      if (lParam) *reinterpret_cast<DWORD*>(lParam) = static_cast<DWORD>(d->selEnd);
      return MAKELPARAM(static_cast<WORD>(d->selStart), static_cast<WORD>(d->selEnd));
    case WM_CHAR: {
      clampSel();
      const auto c = static_cast<unsigned char>(wParam);
      if (c == VK_BACK) {
        if (d->selStart == d->selEnd && d->selStart > 0) d->selStart--;
        text.erase(d->selStart, d->selEnd - d->selStart);
      } else if (c >= 32) {
        text.replace(d->selStart, d->selEnd - d->selStart, 1, static_cast<char>(c));
        d->selStart++;
      } else {
        return 0;
      }
      d->selEnd = d->selStart;
      NotifyParent(hwnd, EN_CHANGE);
      return 0;
    }
    case WM_SETFOCUS: NotifyParent(hwnd, EN_SETFOCUS); return 0;
    case WM_KILLFOCUS: NotifyParent(hwnd, EN_KILLFOCUS); return 0;
    default: return DefWindowProcA(hwnd, msg, wParam, lParam);
  }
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

constexpr int kTabBorder = 4;
constexpr int kTabRowHeight = 20;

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
  RegisterSystemClass(WC_EDITA, EditProc, CS_DBLCLKS | CS_PARENTDC);
  RegisterSystemClass(WC_STATICA, DefWindowProcA, CS_DBLCLKS | CS_PARENTDC);
  RegisterSystemClass(WC_COMBOBOXA, ComboBoxProc, CS_DBLCLKS | CS_PARENTDC | CS_HREDRAW | CS_VREDRAW);
  RegisterSystemClass(WC_LISTBOXA, ListBoxProc, CS_DBLCLKS | CS_PARENTDC);
  RegisterSystemClass(TRACKBAR_CLASSA, TrackbarProc, CS_GLOBALCLASS);
  RegisterSystemClass(WC_TABCONTROLA, TabProc, CS_GLOBALCLASS | CS_DBLCLKS | CS_HREDRAW | CS_VREDRAW);
  RegisterTreeViewClass();
  RegisterDialogClass();
  RegisterListViewClass();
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
