// The tab control: a row of tabs over a page, and a click on a tab as the
// user makes it.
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

// Painting and hit testing use only the text; the image index and param are stored for the owner
// and handed back by TCM_GETITEMA.
struct TabItem {
  std::string text;
  int image = -1;
  LPARAM param = 0;
};

constexpr int kTabBorder = 4;
constexpr int kTabRowHeight = 20;

struct TabData : ControlData {
  std::vector<TabItem> items;
  // -1 means no tab is selected; otherwise this is an index into items, so inserts and deletes
  // before it must shift it.
  int selection = -1;
};

// The tabs along the top (each as wide as its text), the selected one
// raised into the page's frame.
std::vector<RECT> TabRects(const TabData& d) {
  std::vector<RECT> rects;
  int x = 2;
  for (const TabItem& item : d.items) {
    // The 12 is padding around the label. Labels 30 and 20 wide give {2, 2, 44, 20} and {44, 2,
    // 76, 20}: neighbours touch without a gap. Painting and clicks both take their rectangles from
    // here, so a change moves both together.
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
    // The selected tab grows by 2 pixels left, up and right and by 1 down: {44, 2, 86, 20} is
    // painted as {42, 0, 88, 21}. That covers the top edge of the page's frame, which starts at
    // row 19 and has to be drawn before the tabs.
    if (selected) r = RECT{r.left - 2, r.top - 2, r.right + 2, r.bottom + 1};
    FillColor(dc, r, GetSysColor(COLOR_BTNFACE));
    FillColor(dc, RECT{r.left, r.top, r.right - 1, r.top + 1}, GetSysColor(COLOR_BTNHIGHLIGHT));
    FillColor(dc, RECT{r.left, r.top, r.left + 1, r.bottom}, GetSysColor(COLOR_BTNHIGHLIGHT));
    FillColor(dc, RECT{r.right - 1, r.top + 1, r.right, r.bottom}, GetSysColor(COLOR_3DDKSHADOW));
    DrawLabel(dc, d.items[i].text, r, DT_CENTER | DT_VCENTER | DT_SINGLELINE, Ink(hwnd));
  }
}

}  // namespace

LRESULT TabProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  TabData* d = ControlDataOf<TabData>(hwnd);
  if (msg == WM_PAINT) return PaintClient(hwnd, [&](HDC dc, RECT rc) { PaintTabs(hwnd, dc, rc, *d); });
  if (msg == WM_LBUTTONDOWN) {
    const std::vector<RECT> rects = TabRects(*d);
    const POINT p{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
    for (size_t i = 0; i < rects.size(); ++i) {
      const RECT& r = rects[i];
      // The top is taken 2 pixels higher for each tab, since the selected one is drawn that much
      // taller. The right edge is exclusive, so a point on the border of two tabs belongs to the
      // right one.
      if (p.x >= r.left && p.x < r.right && p.y >= r.top - 2 && p.y < r.bottom) {
        // A press on the tab already selected sends the parent nothing. ClickTab runs the parent's
        // handlers, which may destroy the control, so d is not read after it.
        if (static_cast<int>(i) != d->selection) ClickTab(hwnd, static_cast<int>(i));
        return 0;
      }
    }
    return 0;
  }
  if (msg == TCM_SETCURSEL || msg == TCM_INSERTITEMA || msg == TCM_DELETEITEM || msg == TCM_DELETEALLITEMS ||
      msg == TCM_SETITEMA) {
    // Asked for ahead of the switch, so each return path of these messages is covered, rejected
    // indexes included.
    InvalidateRect(hwnd, nullptr, TRUE);
  }
  int count = static_cast<int>(d->items.size());
  // The cast through a signed type turns a wParam of -1 into index -1, which the range checks
  // below then refuse.
  int index = static_cast<int>(static_cast<INT_PTR>(wParam));
  switch (msg) {
    case TCM_GETITEMCOUNT:
      return count;
    case TCM_GETCURSEL:
      return d->selection;
    // Sends no notification; those come from ClickTab, which uses this message for the change
    // itself.
    case TCM_SETCURSEL: {
      if (index < 0 || index >= count) return -1;
      int old = d->selection;
      d->selection = index;
      return old;
    }
    case TCM_INSERTITEMA: {
      const TCITEMA* item = reinterpret_cast<const TCITEMA*>(lParam);
      if (!item || index < 0) return -1;
      // An index past the end appends: 9 in a control of 3 tabs becomes 3, and that is the index
      // returned.
      index = std::min(index, count);
      TabItem t;
      if ((item->mask & TCIF_TEXT) && item->pszText) t.text = item->pszText;
      if (item->mask & TCIF_IMAGE) t.image = item->iImage;
      if (item->mask & TCIF_PARAM) t.param = item->lParam;
      d->items.insert(d->items.begin() + index, t);
      // With no selection the first tab becomes the selected one, whichever index was inserted.
      // Otherwise the selection follows its tab: with tab 1 selected, an insert at 1 moves it to
      // 2.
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
      // Fields outside the mask keep their values; a null text named in the mask empties the
      // label.
      if (item->mask & TCIF_TEXT) t.text = item->pszText ? item->pszText : "";
      if (item->mask & TCIF_IMAGE) t.image = item->iImage;
      if (item->mask & TCIF_PARAM) t.param = item->lParam;
      return TRUE;
    }
    case TCM_ADJUSTRECT: {
      // The display area lies inside a border, below one row of tabs.
      RECT* r = reinterpret_cast<RECT*>(lParam);
      if (!r) return 0;
      // A wParam of zero goes from the window's rectangle to the display area, {0, 0, 200, 100} to
      // {4, 24, 196, 96}; nonzero goes the other way with the same amounts.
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
        // One byte is kept for the terminator: a cchTextMax of 8 copies at most 7 characters, and
        // a longer label is cut.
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
      // Deleting the selected tab leaves none selected, and no neighbour takes its place. Deleting
      // an earlier one shifts the index: selection 2 becomes 1 when tab 0 goes.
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

bool ClickTab(HWND tab, int index) {
  Window* w = PeekWindow(tab);
  if (!w || !w->parent) return false;
  // Parent and id are copied before any message goes out, as a handler may destroy the tab and
  // leave w dangling.
  HWND parent = w->parent;
  UINT_PTR id = w->id;
  NMHDR hdr{tab, id, TCN_SELCHANGING};
  // A nonzero answer to TCN_SELCHANGING is the parent's veto: the selection stays and
  // TCN_SELCHANGE is not sent.
  if (SendMessageA(parent, WM_NOTIFY, id, reinterpret_cast<LPARAM>(&hdr))) return false;
  // TCM_SETCURSEL returns the old selection, so -1 means either a refused index or that nothing
  // was selected before. Asking for the current selection tells the two apart.
  if (SendMessageA(tab, TCM_SETCURSEL, static_cast<WPARAM>(index), 0) == -1 &&
      SendMessageA(tab, TCM_GETCURSEL, 0, 0) != index) {
    return false;
  }
  hdr.code = TCN_SELCHANGE;
  // The handlers run so far may have destroyed either window, so both are looked up again before
  // the second notice.
  if (PeekWindow(tab) && PeekWindow(parent)) {
    SendMessageA(parent, WM_NOTIFY, id, reinterpret_cast<LPARAM>(&hdr));
  }
  return true;
}

}  // namespace plUser32
