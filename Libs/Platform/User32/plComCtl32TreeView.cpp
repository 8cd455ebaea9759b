// The tree view's items and selection.
#include "User32/plComCtl32TreeView.h"

#include <algorithm>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "User32/plUser32Internal.h"
#include "User32/plUser32Paint.h"

namespace plUser32 {

namespace {

// Items refer to each other by id, not by pointer. A link is stored twice, as the parent here and
// in the parent's list of children, so inserting and deleting must update both sides.
struct TreeItem {
  ULONG_PTR parent = 0;  // 0: the root
  std::vector<ULONG_PTR> children;
  std::string text;
  int image = 0;
  int selectedImage = 0;
  LPARAM param = 0;
  UINT state = 0;
};

// Ids start at 1, which leaves 0 free to mean "no item" or "the root". The counter is not reset
// even when all items are deleted, so an old handle does not come to name a new item. The caret is
// either 0 or the id of an item in the map; Select and the deletions keep it so.
struct TreeViewData : ControlData {
  std::map<ULONG_PTR, TreeItem> items;
  std::vector<ULONG_PTR> roots;
  ULONG_PTR next = 1;
  ULONG_PTR caret = 0;
  LPARAM imageList = 0;
  int top = 0;  // the first row shown
};

// Creates the state on first use. The result is null when the window is gone or its control data
// is of another type, so callers test it.
TreeViewData* TreeData(HWND hwnd) {
  Window* w = PeekWindow(hwnd);
  if (!w) return nullptr;
  if (!w->control) w->control = std::make_unique<TreeViewData>();
  return dynamic_cast<TreeViewData*>(w->control.get());
}

// A handle is the id itself in pointer form and must not be dereferenced.
ULONG_PTR TreeId(HTREEITEM item) { return reinterpret_cast<ULONG_PTR>(item); }
HTREEITEM TreeHandle(ULONG_PTR id) { return reinterpret_cast<HTREEITEM>(id); }

// The list that holds the children of a parent, with 0 giving the top level. An unknown parent
// gives null, which is how TVM_INSERTITEMA notices a bad one. The pointer leads into the tree's
// own data and lasts only as long as that parent item.
std::vector<ULONG_PTR>* Siblings(TreeViewData* d, ULONG_PTR parent) {
  if (parent == 0) return &d->roots;
  const auto it = d->items.find(parent);
  return it == d->items.end() ? nullptr : &it->second.children;
}

// Copies out just the fields the mask asks for, though the handle is written regardless. Text is
// cut to fit and terminated: with cchTextMax 4, "Label" becomes "Lab".
void FillItem(const TreeItem& item, ULONG_PTR id, TVITEMA* out) {
  out->hItem = TreeHandle(id);
  if ((out->mask & TVIF_TEXT) && out->pszText && out->cchTextMax > 0) {
    const size_t n = std::min(item.text.size(), static_cast<size_t>(out->cchTextMax - 1));
    std::memcpy(out->pszText, item.text.data(), n);
    out->pszText[n] = 0;
  }
  if (out->mask & TVIF_IMAGE) out->iImage = item.image;
  if (out->mask & TVIF_SELECTEDIMAGE) out->iSelectedImage = item.selectedImage;
  if (out->mask & TVIF_PARAM) out->lParam = item.param;
  // A stateMask of 0 returns the whole state. Select depends on this, since it leaves the mask
  // zeroed in its notification.
  if (out->mask & TVIF_STATE) out->state = item.state & (out->stateMask ? out->stateMask : ~0u);
  if (out->mask & TVIF_CHILDREN) out->cChildren = item.children.empty() ? 0 : 1;
}

// The counterpart of FillItem: fields outside the mask keep their values, and so does the text
// when the pointer is null.
void TakeItem(TreeItem& item, const TVITEMA& in) {
  if ((in.mask & TVIF_TEXT) && in.pszText) item.text = in.pszText;
  if (in.mask & TVIF_IMAGE) item.image = in.iImage;
  if (in.mask & TVIF_SELECTEDIMAGE) item.selectedImage = in.iSelectedImage;
  if (in.mask & TVIF_PARAM) item.param = in.lParam;
  // Only the bits in stateMask change: state 0x22 with mask 0x20 and new state 0 becomes 0x02.
  if (in.mask & TVIF_STATE) item.state = (item.state & ~in.stateMask) | (in.state & in.stateMask);
}

// Removes an item and everything below it, descendants first. It does not take the id out of the
// list of siblings; the caller must do that beforehand. If the selection is among the removed
// items the caret drops to 0, without a notification.
void DeleteTree(TreeViewData* d, ULONG_PTR id) {
  const auto it = d->items.find(id);
  if (it == d->items.end()) return;
  const std::vector<ULONG_PTR> children = it->second.children;
  for (ULONG_PTR child : children) DeleteTree(d, child);
  if (d->caret == id) d->caret = 0;
  d->items.erase(id);
}

// Moves the selection and tells the parent window. Id 0 clears the selection and an unknown id
// fails. Choosing the current item again succeeds without a notification.
LRESULT Select(HWND tree, TreeViewData* d, ULONG_PTR id) {
  if (id != 0 && !d->items.count(id)) return FALSE;
  if (id == d->caret) return TRUE;
  NMTREEVIEWA nm{};
  nm.action = TVC_UNKNOWN;
  if (d->caret) {
    TreeItem& old = d->items[d->caret];
    // The bit is cleared before the copy, so itemOld reports the item as no longer selected.
    old.state &= ~TVIS_SELECTED;
    nm.itemOld.mask = TVIF_HANDLE | TVIF_PARAM | TVIF_STATE;
    FillItem(old, d->caret, &nm.itemOld);
  }
  // The caret and both items are updated before the notification goes out, so a handler that
  // queries the tree already sees the new selection.
  d->caret = id;
  if (id) {
    TreeItem& now = d->items[id];
    now.state |= TVIS_SELECTED;
    nm.itemNew.mask = TVIF_HANDLE | TVIF_PARAM | TVIF_STATE;
    FillItem(now, id, &nm.itemNew);
  }
  Window* w = PeekWindow(tree);
  if (w && w->parent) {
    nm.hdr.hwndFrom = tree;
    nm.hdr.idFrom = w->id;
    nm.hdr.code = TVN_SELCHANGEDA;
    // The answer is ignored, so the parent cannot refuse the change. The handler may alter the
    // tree while this call runs, and nothing after it touches the data or the items.
    SendMessageA(w->parent, WM_NOTIFY, w->id, reinterpret_cast<LPARAM>(&nm));
  }
  return TRUE;
}

// Height of an item's row and the indent of each level.
constexpr int kTreeRowHeight = 16;
constexpr int kTreeIndent = 16;
// An odd side gives the box a middle pixel line, so the strokes of the plus and minus sit centred.
constexpr int kExpandBoxSide = 9;

// The items shown, top to bottom: each item, then its children while it is
// expanded; with each its depth.
void VisibleItems(const TreeViewData* d, const std::vector<ULONG_PTR>& level, std::vector<ULONG_PTR>* out,
                  std::vector<int>* depths = nullptr, int depth = 0) {
  // Depth first, so an item's position in the output is its row number; painting, scrolling and
  // clicks all rely on that order. For an expanded A holding B, followed by C, the rows are A, B,
  // C with depths 0, 1, 0. Items below a collapsed one are left out even if they are expanded
  // themselves.
  for (ULONG_PTR id : level) {
    out->push_back(id);
    if (depths) depths->push_back(depth);
    const auto it = d->items.find(id);
    if (it != d->items.end() && (it->second.state & TVIS_EXPANDED))
      VisibleItems(d, it->second.children, out, depths, depth + 1);
  }
}

// The box before an item with children: a minus while expanded, a plus
// while collapsed.
void PaintExpandBox(HDC dc, int left, int top, bool expanded) {
  const RECT box{left, top, left + kExpandBoxSide, top + kExpandBoxSide};
  const COLORREF frame = GetSysColor(COLOR_BTNSHADOW), ink = GetSysColor(COLOR_WINDOWTEXT);
  FillColor(dc, RECT{box.left, box.top, box.right, box.top + 1}, frame);
  FillColor(dc, RECT{box.left, box.bottom - 1, box.right, box.bottom}, frame);
  FillColor(dc, RECT{box.left, box.top, box.left + 1, box.bottom}, frame);
  FillColor(dc, RECT{box.right - 1, box.top, box.right, box.bottom}, frame);
  // The middle is 4 for a side of 9. The minus fills pixels 2 to 6 of that line, and the plus adds
  // the same stroke downwards.
  const int mid = kExpandBoxSide / 2;
  FillColor(dc, RECT{box.left + 2, box.top + mid, box.right - 2, box.top + mid + 1}, ink);
  if (!expanded) FillColor(dc, RECT{box.left + mid, box.top + 2, box.left + mid + 1, box.bottom - 2}, ink);
}

// Each shown item in its row: the expand box in its level's indent, then
// the text, in the highlight when it is the selection.
void PaintTree(HWND hwnd, HDC dc, const TreeViewData* d) {
  RECT client{};
  GetClientRect(hwnd, &client);
  FillColor(dc, client, GetSysColor(COLOR_WINDOW));
  std::vector<ULONG_PTR> shown;
  std::vector<int> depths;
  VisibleItems(d, d->roots, &shown, &depths);
  for (size_t row = static_cast<size_t>(std::max(0, d->top)); row < shown.size(); ++row) {
    // Rows are placed relative to the first one shown: with top at 3, row 5 starts at pixel 32.
    const int top = (static_cast<int>(row) - d->top) * kTreeRowHeight;
    // Tests the row's upper edge, so a row cut off by the bottom of the client is still drawn.
    if (top >= client.bottom) break;
    const TreeItem& item = d->items.at(shown[row]);
    const int indent = depths[row] * kTreeIndent;
    const int boxGap = (kTreeIndent - kExpandBoxSide) / 2;
    if (!item.children.empty())
      PaintExpandBox(dc, indent + boxGap, top + (kTreeRowHeight - kExpandBoxSide) / 2,
                     (item.state & TVIS_EXPANDED) != 0);
    // The box column is reserved even for items without children, so texts on one level line up.
    // At depth 2 the indent is 32, the box starts at 35 and the text column at 48.
    const int textLeft = indent + kTreeIndent;
    // The 4 extra pixels leave 2 on either side of the text inside the highlight.
    const RECT label{textLeft, top, textLeft + LabelWidth(item.text) + 4, top + kTreeRowHeight};
    const bool selected = (item.state & TVIS_SELECTED) != 0;
    if (selected) FillColor(dc, label, GetSysColor(COLOR_HIGHLIGHT));
    DrawLabel(dc, item.text, RECT{label.left + 2, label.top, label.right, label.bottom},
              DT_LEFT | DT_VCENTER | DT_SINGLELINE,
              selected ? GetSysColor(COLOR_HIGHLIGHTTEXT) : GetSysColor(COLOR_WINDOWTEXT));
  }
}

// Every message that changes what the tree shows paints it again.
bool ChangesPicture(UINT msg) {
  switch (msg) {
    case TVM_INSERTITEMA:
    case TVM_DELETEITEM:
    case TVM_EXPAND:
    case TVM_SELECTITEM:
    case TVM_SETITEMA:
    case WM_LBUTTONDOWN:
      return true;
    default:
      return false;
  }
}

LRESULT TreeViewMessage(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);

// The first row shown, within the rows shown; the vertical scroll bar
// shows while they do not fit.
void ScrollTree(HWND hwnd, int top) {
  TreeViewData* d = TreeData(hwnd);
  if (!d) return;
  std::vector<ULONG_PTR> shown;
  VisibleItems(d, d->roots, &shown);
  RECT client{};
  GetClientRect(hwnd, &client);
  // Only whole rows count towards the page, and it is at least 1 so that a tiny client still has a
  // valid range.
  const int count = static_cast<int>(shown.size()),
            page = std::max(1, static_cast<int>(client.bottom / kTreeRowHeight));
  // The last page stays full: 10 rows in a client 70 pixels high give a page of 4, so top can be
  // at most 6. When everything fits, top is 0.
  top = std::clamp(top, 0, std::max(0, count - page));
  if (top != d->top) InvalidateRect(hwnd, nullptr, TRUE);
  // Stored before the style check, so a tree without a scroll bar still scrolls by wheel and by
  // selection.
  d->top = top;
  if (PeekWindow(hwnd)->style & TVS_NOSCROLL) return;
  // The range ends at the last row, not at the highest top. A scroll bar stops at range end minus
  // page plus 1, here 9 - 4 + 1 = 6, which agrees with the clamp above.
  SCROLLINFO info{
      sizeof(SCROLLINFO), SIF_RANGE | SIF_PAGE | SIF_POS, 0, std::max(0, count - 1), static_cast<UINT>(page), top, 0};
  SetScrollInfo(hwnd, SB_VERT, &info, TRUE);
}

// Deals with scrolling itself and passes the rest to TreeViewMessage, then does the follow-up
// work: repaint, correct the scroll position and bring a new selection into view. Keeping this in
// one place spares the single message cases from doing it.
LRESULT TreeViewProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  TreeViewData* d = TreeData(hwnd);
  if (d && msg == WM_VSCROLL) {
    // SB_ENDSCROLL only reports that the user let go, so it moves nothing.
    if (LOWORD(wParam) != SB_ENDSCROLL) ScrollTree(hwnd, ScrollRequestPosition(hwnd, SB_VERT, LOWORD(wParam)));
    return 0;
  }
  if (d && msg == WM_MOUSEWHEEL) {
    ScrollTree(hwnd, d->top + WheelRows(wParam));
    return 0;
  }
  const LRESULT answer = TreeViewMessage(hwnd, msg, wParam, lParam);
  // Handling the message may have destroyed the window, for instance through the parent's reaction
  // to a notification.
  if (!PeekWindow(hwnd)) return answer;
  if (ChangesPicture(msg)) InvalidateRect(hwnd, nullptr, TRUE);
  // These messages can change the number of rows or the page size, so the position is clamped
  // again; after a collapse, top could otherwise lie past the end. A click only moves the
  // selection and needs just the repaint.
  if ((ChangesPicture(msg) && msg != WM_LBUTTONDOWN) || msg == WM_CREATE || msg == WM_SIZE) {
    if ((d = TreeData(hwnd))) ScrollTree(hwnd, d->top);
  }
  if (msg == TVM_SELECTITEM && (d = TreeData(hwnd))) {
    // The new selection scrolls into view.
    std::vector<ULONG_PTR> shown;
    VisibleItems(d, d->roots, &shown);
    const auto at = std::find(shown.begin(), shown.end(), d->caret);
    RECT client{};
    GetClientRect(hwnd, &client);
    const int row = static_cast<int>(at - shown.begin()),
              page = std::max(1, static_cast<int>(client.bottom / kTreeRowHeight));
    // Scrolls only as far as needed: with a page of 4 and top 0, selecting row 6 clamps 0 into 3
    // to 6 and gives 3, putting the item on the bottom row. A row already in view leaves top
    // alone. An item under a collapsed parent is not in the list, so nothing scrolls.
    if (at != shown.end()) ScrollTree(hwnd, std::clamp(d->top, row - page + 1, row));
  }
  return answer;
}

LRESULT TreeViewMessage(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  TreeViewData* d = TreeData(hwnd);
  if (!d) return DefWindowProcA(hwnd, msg, wParam, lParam);
  switch (msg) {
    case TVM_INSERTITEMA: {
      const auto* in = reinterpret_cast<const TVINSERTSTRUCTA*>(lParam);
      if (!in) return 0;
      const ULONG_PTR parent = (in->hParent == nullptr || in->hParent == TVI_ROOT) ? 0 : TreeId(in->hParent);
      std::vector<ULONG_PTR>* siblings = Siblings(d, parent);
      // An unknown parent is refused before an id is used up or an item stored.
      if (!siblings) return 0;
      const ULONG_PTR id = d->next++;
      TreeItem item;
      item.parent = parent;
      TakeItem(item, in->item);
      d->items[id] = std::move(item);
      siblings = Siblings(d, parent);
      if (in->hInsertAfter == TVI_FIRST) {
        siblings->insert(siblings->begin(), id);
      } else {
        // The new item goes right behind the named sibling: inserting 4 after 1 in {1, 2, 3} gives
        // {1, 4, 2, 3}. A value that is not among the siblings puts it at the end.
        const auto after = std::find(siblings->begin(), siblings->end(), TreeId(in->hInsertAfter));
        siblings->insert(after == siblings->end() ? siblings->end() : after + 1, id);
      }
      return static_cast<LRESULT>(id);
    }
    case TVM_DELETEITEM: {
      const HTREEITEM item = reinterpret_cast<HTREEITEM>(lParam);
      // Null or the root handle empties the whole tree.
      if (item == nullptr || item == TVI_ROOT) {
        d->items.clear();
        d->roots.clear();
        d->caret = 0;
        return TRUE;
      }
      const auto it = d->items.find(TreeId(item));
      if (it == d->items.end()) return FALSE;
      // Unlinking comes first because it needs the item's parent, which DeleteTree erases along
      // with the item.
      if (std::vector<ULONG_PTR>* siblings = Siblings(d, it->second.parent))
        siblings->erase(std::remove(siblings->begin(), siblings->end(), TreeId(item)), siblings->end());
      DeleteTree(d, TreeId(item));
      return TRUE;
    }
    case TVM_EXPAND: {
      const auto it = d->items.find(TreeId(reinterpret_cast<HTREEITEM>(lParam)));
      if (it == d->items.end()) return FALSE;
      // The mask keeps the two action bits and drops other flags. If neither is set, the state
      // stays as it is and the answer is still TRUE.
      const UINT action = static_cast<UINT>(wParam) & TVE_TOGGLE;
      if (action == TVE_EXPAND) it->second.state |= TVIS_EXPANDED;
      if (action == TVE_COLLAPSE) it->second.state &= ~TVIS_EXPANDED;
      if (action == TVE_TOGGLE) it->second.state ^= TVIS_EXPANDED;
      return TRUE;
    }
    case TVM_GETCOUNT:
      return static_cast<LRESULT>(d->items.size());
    case TVM_GETIMAGELIST:
      return wParam == TVSIL_NORMAL ? d->imageList : 0;
    case TVM_SETIMAGELIST: {
      if (wParam != TVSIL_NORMAL) return 0;
      const LPARAM old = d->imageList;
      d->imageList = lParam;
      return old;
    }
    case TVM_GETNEXTITEM: {
      const ULONG_PTR from = TreeId(reinterpret_cast<HTREEITEM>(lParam));
      switch (static_cast<UINT>(wParam)) {
        case TVGN_ROOT:
          return d->roots.empty() ? 0 : static_cast<LRESULT>(d->roots.front());
        case TVGN_CARET:
          return static_cast<LRESULT>(d->caret);
        case TVGN_CHILD: {
          // The root handle and null both lead to the top-level list.
          const std::vector<ULONG_PTR>* children = Siblings(d, from == TreeId(TVI_ROOT) ? 0 : from);
          return children && !children->empty() ? static_cast<LRESULT>(children->front()) : 0;
        }
        case TVGN_PARENT: {
          const auto it = d->items.find(from);
          return it == d->items.end() ? 0 : static_cast<LRESULT>(it->second.parent);
        }
        case TVGN_NEXT:
        case TVGN_PREVIOUS: {
          const auto it = d->items.find(from);
          if (it == d->items.end()) return 0;
          // The parent of a stored item exists, because deleting an item takes its whole subtree
          // along, so this list is not null.
          const std::vector<ULONG_PTR>* siblings = Siblings(d, it->second.parent);
          const auto at = std::find(siblings->begin(), siblings->end(), from);
          if (wParam == TVGN_NEXT) return at + 1 < siblings->end() ? static_cast<LRESULT>(*(at + 1)) : 0;
          return at > siblings->begin() ? static_cast<LRESULT>(*(at - 1)) : 0;
        }
        default:
          return 0;
      }
    }
    case TVM_SELECTITEM:
      if (static_cast<UINT>(wParam) != TVGN_CARET) return FALSE;
      return Select(hwnd, d, TreeId(reinterpret_cast<HTREEITEM>(lParam)));
    case TVM_GETITEMA: {
      auto* item = reinterpret_cast<TVITEMA*>(lParam);
      if (!item) return FALSE;
      const auto it = d->items.find(TreeId(item->hItem));
      if (it == d->items.end()) return FALSE;
      FillItem(it->second, it->first, item);
      return TRUE;
    }
    case TVM_SETITEMA: {
      const auto* item = reinterpret_cast<const TVITEMA*>(lParam);
      if (!item) return FALSE;
      const auto it = d->items.find(TreeId(item->hItem));
      if (it == d->items.end()) return FALSE;
      TakeItem(it->second, *item);
      return TRUE;
    }
    case WM_LBUTTONDOWN: {
      // The row under the pointer becomes the selection.
      const int y = static_cast<short>(HIWORD(static_cast<ULONG_PTR>(lParam)));
      std::vector<ULONG_PTR> shown;
      VisibleItems(d, d->roots, &shown);
      // With top at 3, a click at y 40 hits row 3 + 2 = 5. The horizontal position is not looked
      // at, so the whole width of a row selects its item, while a click below the last row changes
      // nothing.
      const int row = d->top + y / kTreeRowHeight;
      if (y >= 0 && row < static_cast<int>(shown.size())) Select(hwnd, d, shown[static_cast<size_t>(row)]);
      return 0;
    }
    case WM_PAINT: {
      PAINTSTRUCT ps;
      HDC dc = BeginPaint(hwnd, &ps);
      if (dc) PaintTree(hwnd, dc, d);
      // EndPaint is skipped if the window no longer exists after painting.
      if (PeekWindow(hwnd)) EndPaint(hwnd, &ps);
      return 0;
    }
    default:
      return DefWindowProcA(hwnd, msg, wParam, lParam);
  }
}

}  // namespace

void RegisterTreeViewClass() { RegisterSystemClass(WC_TREEVIEWA, TreeViewProc, CS_GLOBALCLASS | CS_DBLCLKS); }

}  // namespace plUser32
