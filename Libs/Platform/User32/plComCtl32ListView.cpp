// The report-style list view.
#include "User32/plComCtl32ListView.h"

#include <algorithm>
#include <cstring>
#include <map>
#include <vector>

#include "User32/plUser32Dialog.h"
#include "User32/plUser32Internal.h"
#include "User32/plUser32Paint.h"

namespace plUser32 {

namespace {

struct Column {
  std::string text;
  int width = 0;
  int fmt = LVCFMT_LEFT;
};

// For a callback cell text stays empty, and CellText asks the owner each time the text is needed.
struct Cell {
  std::string text;
  bool callback = false;  // the owner gives the text (LVN_GETDISPINFOA)
};

// A row may hold fewer cells than there are columns: SetCell adds them when needed and CellText
// answers an empty text for a missing one.
struct Row {
  std::vector<Cell> cells;  // one per column at least for the first
  LPARAM param = 0;
  UINT state = 0;
};

// The state of one list, owned by its window. selectionMark and top are row numbers, so whatever
// adds or removes rows has to correct them; painted records the last Paint by row and column.
struct ListViewData : ControlData {
  std::vector<Column> columns;
  std::vector<Row> rows;
  DWORD exStyle = 0;
  int selectionMark = -1;
  int top = 0;   // the first row shown below the header
  int left = 0;  // the pixels the columns are scrolled to the left
  std::map<std::pair<int, int>, ListViewCell> painted;
};

// Creates the state at first use and answers null once the window is gone. The pointer dies with
// the window, so after anything that runs the owner's code the window has to be looked up again.
// The cast relies on windows of this class holding no other kind of control data.
ListViewData* Data(HWND hwnd) {
  Window* w = PeekWindow(hwnd);
  if (!w) return nullptr;
  if (!w->control) w->control = std::make_unique<ListViewData>();
  return static_cast<ListViewData*>(w->control.get());
}

// Sends at once and waits, so the owner may change or destroy the list before this returns.
// Without a parent the answer is 0, which custom drawing reads as the default.
LRESULT Notify(HWND list, NMHDR* hdr) {
  Window* w = PeekWindow(list);
  if (!w || !w->parent) return 0;
  hdr->hwndFrom = list;
  hdr->idFrom = w->id;
  return SendMessageA(w->parent, WM_NOTIFY, w->id, reinterpret_cast<LPARAM>(hdr));
}

// A cell's text as shown: its own, or the owner's answer, cut to the room.
std::string CellText(HWND list, int row, int column, size_t room = 260) {
  ListViewData* d = Data(list);
  if (row < 0 || row >= static_cast<int>(d->rows.size()) || column < 0) return std::string();
  const Row& r = d->rows[row];
  if (column >= static_cast<int>(r.cells.size())) return std::string();
  if (!r.cells[column].callback) return r.cells[column].text;
  // Room does not count the terminator. The buffer starts as zeros, so an owner that writes
  // nothing leaves an empty text.
  std::vector<char> buffer(room + 1, '\0');
  NMLVDISPINFOA info{};
  info.hdr.code = LVN_GETDISPINFOA;
  info.item.mask = LVIF_TEXT;
  info.item.iItem = row;
  info.item.iSubItem = column;
  // Lets the owner find its own record without relying on the row number.
  info.item.lParam = r.param;
  info.item.pszText = buffer.data();
  info.item.cchTextMax = static_cast<int>(room + 1);
  Notify(list, &info.hdr);
  // The owner may point the item at its own text in place of filling ours.
  const char* text = info.item.pszText && info.item.pszText != LPSTR_TEXTCALLBACKA ? info.item.pszText : "";
  // Stops after room characters even when the owner's text goes on: room 4 cuts "Hello" to "Hell".
  return std::string(text, strnlen(text, room));
}

void SetCell(Row& row, int column, LPCSTR text) {
  if (column < 0) return;
  // Cells in between come out empty: setting column 3 of a row with one cell makes four.
  if (static_cast<int>(row.cells.size()) <= column) row.cells.resize(static_cast<size_t>(column) + 1);
  Cell& cell = row.cells[column];
  // The callback marker is a special pointer value and not a string, so it must be recognised
  // before the text is read.
  cell.callback = text == LPSTR_TEXTCALLBACKA;
  cell.text = (text && !cell.callback) ? text : "";
}

// Counts whole rows only: room for two and a half below the header gives 2, and a window shorter
// than its header gives 0.
int RowsPerPage(HWND list) {
  RECT rc{};
  GetClientRect(list, &rc);
  return std::max(0, (rc.bottom - kListHeaderHeight) / kListRowHeight);
}

int ColumnsWidth(const ListViewData& d) {
  int width = 0;
  for (const Column& c : d.columns) width += c.width;
  return width;
}

// The row numbered top lies right below the header; rows before it get places further up, under or
// above the header, and are not clipped here.
void ItemRect(ListViewData* d, int row, RECT* rect) {
  rect->left = -d->left;
  rect->right = ColumnsWidth(*d) - d->left;
  rect->top = kListHeaderHeight + (row - d->top) * kListRowHeight;
  rect->bottom = rect->top + kListRowHeight;
}

void HitTest(ListViewData* d, int x, int y, int* row, int* column) {
  *row = -1;
  *column = -1;
  // Needed because the division below rounds towards zero: a point in the lower part of the header
  // would otherwise count as the top row.
  if (y < kListHeaderHeight) return;
  int r = d->top + (y - kListHeaderHeight) / kListRowHeight;
  if (r >= static_cast<int>(d->rows.size())) return;
  int left = -d->left;
  for (size_t c = 0; c < d->columns.size(); ++c) {
    // The right edge belongs to the next column, so a column of width 0 can never be hit.
    if (x >= left && x < left + d->columns[c].width) {
      *row = r;
      *column = static_cast<int>(c);
      return;
    }
    left += d->columns[c].width;
  }
  // Full-row selection takes the row beyond the last column too.
  if (d->exStyle & LVS_EX_FULLROWSELECT) *row = r;
}

// Keeps at most one row selected. A row out of range clears the selection but leaves the mark
// where it was.
void Select(ListViewData* d, int row) {
  for (Row& r : d->rows) r.state &= ~(LVIS_SELECTED | LVIS_FOCUSED);
  if (row >= 0 && row < static_cast<int>(d->rows.size())) {
    d->rows[row].state |= LVIS_SELECTED | LVIS_FOCUSED;
    d->selectionMark = row;
  }
}

void Click(HWND list, UINT code, LPARAM lParam) {
  ListViewData* d = Data(list);
  // The halves are read as signed, since a point left of or above the client area is negative:
  // 0xFFFF means -1.
  const int x = static_cast<short>(LOWORD(static_cast<ULONG_PTR>(lParam)));
  const int y = static_cast<short>(HIWORD(static_cast<ULONG_PTR>(lParam)));
  int row, column;
  HitTest(d, x, y, &row, &column);
  // A click on empty space keeps the selection. The change comes before the notification, so the
  // owner already sees the new state.
  if (row >= 0) Select(d, row);
  SetFocus(list);
  NMITEMACTIVATE n{};
  n.hdr.code = code;
  n.iItem = row;
  // A miss is reported as item -1 with sub-item 0.
  n.iSubItem = column < 0 ? 0 : column;
  n.ptAction = POINT{x, y};
  // SetFocus sends messages of its own, whose handlers may have destroyed the list.
  if (PeekWindow(list)) Notify(list, &n.hdr);
}

// The column headers: raised buttons with their titles.
void PaintHeader(HDC dc, const ListViewData& d, int width) {
  // The header follows the sideways scroll but not the vertical one.
  int left = -d.left;
  for (const Column& c : d.columns) {
    const RECT r{left, 0, left + c.width, kListHeaderHeight};
    FillColor(dc, r, GetSysColor(COLOR_BTNFACE));
    DrawRaised(dc, r);
    DrawLabel(dc, c.text, RECT{r.left + 4, r.top, r.right - 4, r.bottom},
              DT_LEFT | DT_VCENTER | DT_SINGLELINE | DT_END_ELLIPSIS, GetSysColor(COLOR_BTNTEXT));
    left += c.width;
  }
  // Covers the strip to the right of the last column, so that the header spans the window.
  if (left < width) {
    const RECT rest{left, 0, width, kListHeaderHeight};
    FillColor(dc, rest, GetSysColor(COLOR_BTNFACE));
    DrawRaised(dc, rest);
  }
}

// The low two bits of a column's fmt hold its alignment, hence the mask of 3 in PaintCell.
constexpr int kFormatRight = 1;
constexpr int kFormatCenter = 2;

// A cell as the owner's colours (or the selection) ask.
void PaintCell(HWND list, HDC dc, const ListViewData& d, int row, int column, const ListViewCell& cell) {
  int left = -d.left;
  for (int c = 0; c < column; ++c) left += d.columns[static_cast<size_t>(c)].width;
  const Column& col = d.columns[static_cast<size_t>(column)];
  const RECT r{left, kListHeaderHeight + (row - d.top) * kListRowHeight, left + col.width,
               kListHeaderHeight + (row - d.top + 1) * kListRowHeight};
  COLORREF back = cell.backColor, ink = cell.textColor;
  // The selection shows only while the list has the focus, and only in the first column unless
  // full-row selection is on. Its colours then replace the owner's.
  const bool selected = (d.rows[static_cast<size_t>(row)].state & LVIS_SELECTED) &&
                        (column == 0 || (d.exStyle & LVS_EX_FULLROWSELECT)) && GetFocus() == list;
  if (selected) {
    back = GetSysColor(COLOR_HIGHLIGHT);
    ink = GetSysColor(COLOR_HIGHLIGHTTEXT);
  }
  FillColor(dc, r, back);
  const UINT align = (col.fmt & 3) == kFormatRight ? DT_RIGHT : ((col.fmt & 3) == kFormatCenter ? DT_CENTER : DT_LEFT);
  DrawLabel(dc, cell.text, RECT{r.left + 4, r.top, r.right - 4, r.bottom},
            align | DT_VCENTER | DT_SINGLELINE | DT_END_ELLIPSIS, ink);
  // Lines lie on the last pixel inside the right and bottom edges, and come after the label so
  // that they stay on top.
  if (d.exStyle & LVS_EX_GRIDLINES) {
    FillColor(dc, RECT{r.left, r.bottom - 1, r.right, r.bottom}, GetSysColor(COLOR_3DLIGHT));
    FillColor(dc, RECT{r.right - 1, r.top, r.right, r.bottom}, GetSysColor(COLOR_3DLIGHT));
  }
}

// Follows the custom draw protocol: the answer for the whole list decides whether the owner is
// asked about rows, and the answer for a row whether it is asked about each cell. With a null dc
// nothing is drawn, but the owner is still asked and the cells are recorded.
void Paint(HWND list, HDC dc) {
  ListViewData* d = Data(list);
  if (!d) return;
  // Starts afresh, so no cell of a deleted row or column lingers in the record.
  d->painted.clear();
  RECT client{};
  GetClientRect(list, &client);
  NMLVCUSTOMDRAW cd{};
  cd.nmcd.hdr.code = NM_CUSTOMDRAW;
  cd.nmcd.hdc = dc;
  cd.nmcd.dwDrawStage = CDDS_PREPAINT;
  GetClientRect(list, &cd.nmcd.rc);
  const LRESULT answer = Notify(list, &cd.nmcd.hdr);
  const bool itemNotify = (answer & CDRF_NOTIFYITEMDRAW) != 0;
  // Both conditions are tested again for each row because the owner's code may destroy the list or
  // remove rows meanwhile. The window comes first, since d belongs to it.
  for (int row = 0; PeekWindow(list) && row < static_cast<int>(d->rows.size()); ++row) {
    cd = NMLVCUSTOMDRAW{};
    cd.nmcd.hdr.code = NM_CUSTOMDRAW;
    cd.nmcd.hdc = dc;
    cd.nmcd.dwDrawStage = CDDS_ITEMPREPAINT;
    cd.nmcd.dwItemSpec = static_cast<DWORD_PTR>(row);
    cd.nmcd.lItemlParam = d->rows[row].param;
    cd.nmcd.uItemState = d->rows[row].state;
    ItemRect(d, row, &cd.nmcd.rc);
    cd.clrText = GetSysColor(COLOR_WINDOWTEXT);
    cd.clrTextBk = GetSysColor(COLOR_WINDOW);
    const LRESULT itemAnswer = itemNotify ? Notify(list, &cd.nmcd.hdr) : CDRF_DODEFAULT;
    const bool subNotify = itemNotify && (itemAnswer & CDRF_NOTIFYSUBITEMDRAW);
    // The owner may have changed the colours in its answer for the row; they become the starting
    // colours of each cell.
    const COLORREF rowText = cd.clrText, rowBack = cd.clrTextBk;
    for (int column = 0; column < static_cast<int>(d->columns.size()); ++column) {
      ListViewCell cell;
      cell.textColor = rowText;
      cell.backColor = rowBack;
      cell.itemAnswer = itemAnswer;
      if (subNotify) {
        cd.nmcd.dwDrawStage = CDDS_ITEMPREPAINT | CDDS_SUBITEM;
        cd.iSubItem = column;
        // Set back to the row's colours, so that what the owner chose for one cell does not carry
        // over to the next.
        cd.clrText = rowText;
        cd.clrTextBk = rowBack;
        cell.itemAnswer = Notify(list, &cd.nmcd.hdr);
        cell.textColor = cd.clrText;
        cell.backColor = cd.clrTextBk;
      }
      if (!PeekWindow(list)) return;
      cell.text = CellText(list, row, column);
      cell.painted = true;
      // Recorded before drawing, so a cell the owner paints itself (CDRF_SKIPDEFAULT) is in the
      // record too.
      d->painted[{row, column}] = cell;
      if (dc && PeekWindow(list) && !(cell.itemAnswer & CDRF_SKIPDEFAULT)) PaintCell(list, dc, *d, row, column, cell);
    }
  }
  // The header last: rows scrolled above it stay under it.
  if (dc && PeekWindow(list)) PaintHeader(dc, *d, client.right);
}

constexpr int kSidewaysLine = 16;  // the pixels an arrow of the horizontal bar scrolls

// The first row shown, within the rows, and the columns scrolled sideways
// by `left` pixels, within their width; each scroll bar shows while its
// side does not fit. A bar that comes or goes resizes the client area,
// whose WM_SIZE comes back here with the new size.
void ScrollTo(HWND list, int top, int left) {
  ListViewData* d = Data(list);
  if (!d) return;
  // At least one row per page, so that a window too low for a whole row can still scroll to each
  // of them.
  const int count = static_cast<int>(d->rows.size()), page = std::max(1, RowsPerPage(list));
  // Ten rows with a page of four let top reach 6, which puts the last row at the bottom; when all
  // rows fit, only 0 is left.
  top = std::clamp(top, 0, std::max(0, count - page));
  RECT rc{};
  GetClientRect(list, &rc);
  const int width = ColumnsWidth(*d);
  left = std::clamp(left, 0, std::max(0, width - static_cast<int>(rc.right)));
  if (top != d->top || left != d->left) InvalidateRect(list, nullptr, TRUE);
  // Stored before the bars are set, because the nested call through WM_SIZE starts from these
  // values.
  d->top = top;
  d->left = left;
  // The position is still clamped and kept for a list without bars.
  if (PeekWindow(list)->style & LVS_NOSCROLL) return;
  // The range counts its last row, hence count - 1: four rows make 0 to 3, which a page of four
  // covers, so the bar is not needed.
  SCROLLINFO info{
      sizeof(SCROLLINFO), SIF_RANGE | SIF_PAGE | SIF_POS, 0, std::max(0, count - 1), static_cast<UINT>(page), top, 0};
  SetScrollInfo(list, SB_VERT, &info, TRUE);
  if (!PeekWindow(list)) return;
  // Measured again because the vertical bar may have just changed the width. For the same reason
  // the position below is d->left, which a nested call may have moved, and not the local value.
  GetClientRect(list, &rc);
  SCROLLINFO side{sizeof(SCROLLINFO),
                  SIF_RANGE | SIF_PAGE | SIF_POS,
                  0,
                  std::max(0, width - 1),
                  static_cast<UINT>(std::max<LONG>(1, rc.right)),
                  d->left,
                  0};
  SetScrollInfo(list, SB_HORZ, &side, TRUE);
}

// Moves vertically and keeps the sideways position.
void ScrollTo(HWND list, int top) {
  if (ListViewData* d = Data(list)) ScrollTo(list, top, d->left);
}

// Changes the state and answers the messages but leaves scrolling to ListViewProc, which calls
// this first and then brings top and the bars into line.
LRESULT ListViewMessage(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  ListViewData* d = Data(hwnd);
  const int count = static_cast<int>(d->rows.size());
  // Goes through the signed type so that a parameter of -1 stays -1 and fails the range checks
  // below.
  const int index = static_cast<int>(static_cast<INT_PTR>(wParam));
  switch (msg) {
    case LVM_GETITEMCOUNT:
      return count;
    case LVM_SETEXTENDEDLISTVIEWSTYLE: {
      const DWORD old = d->exStyle;
      // Only the bits in the mask change, and a mask of 0 stands for all: style 0x21 with mask
      // 0x20 and value 0 leaves 0x01.
      const DWORD mask = wParam ? static_cast<DWORD>(wParam) : 0xFFFFFFFFu;
      d->exStyle = (d->exStyle & ~mask) | (static_cast<DWORD>(lParam) & mask);
      return old;
    }
    case LVM_GETEXTENDEDLISTVIEWSTYLE:
      return d->exStyle;
    case LVM_INSERTCOLUMNA: {
      const LVCOLUMNA* c = reinterpret_cast<const LVCOLUMNA*>(lParam);
      if (!c || index < 0) return -1;
      Column column;
      if ((c->mask & LVCF_TEXT) && c->pszText) column.text = c->pszText;
      if (c->mask & LVCF_WIDTH) column.width = std::max(0, c->cx);
      if (c->mask & LVCF_FMT) column.fmt = c->fmt;
      // An index past the end appends, and the answer is the place really taken.
      const int at = std::min(index, static_cast<int>(d->columns.size()));
      d->columns.insert(d->columns.begin() + at, column);
      return at;
    }
    case LVM_SETCOLUMNA: {
      const LVCOLUMNA* c = reinterpret_cast<const LVCOLUMNA*>(lParam);
      if (!c || index < 0 || index >= static_cast<int>(d->columns.size())) return FALSE;
      Column& column = d->columns[index];
      if (c->mask & LVCF_TEXT) column.text = c->pszText ? c->pszText : "";
      if (c->mask & LVCF_WIDTH) column.width = std::max(0, c->cx);
      if (c->mask & LVCF_FMT) column.fmt = c->fmt;
      InvalidateRect(hwnd, nullptr, TRUE);
      return TRUE;
    }
    case LVM_GETCOLUMNA: {
      LVCOLUMNA* c = reinterpret_cast<LVCOLUMNA*>(lParam);
      if (!c || index < 0 || index >= static_cast<int>(d->columns.size())) return FALSE;
      const Column& column = d->columns[index];
      if (c->mask & LVCF_WIDTH) c->cx = column.width;
      if (c->mask & LVCF_FMT) c->fmt = column.fmt;
      if ((c->mask & LVCF_TEXT) && c->pszText && c->cchTextMax > 0) {
        // One place is kept for the terminator: a buffer of 4 takes three characters.
        const size_t n = std::min(column.text.size(), static_cast<size_t>(c->cchTextMax - 1));
        std::memcpy(c->pszText, column.text.data(), n);
        c->pszText[n] = 0;
      }
      return TRUE;
    }
    case LVM_GETCOLUMNWIDTH:
      return (index < 0 || index >= static_cast<int>(d->columns.size())) ? 0 : d->columns[index].width;
    case LVM_SETCOLUMNWIDTH:
      if (index < 0 || index >= static_cast<int>(d->columns.size())) return FALSE;
      d->columns[index].width = std::max(0, static_cast<int>(static_cast<short>(LOWORD(lParam))));
      InvalidateRect(hwnd, nullptr, TRUE);
      return TRUE;
    case LVM_INSERTITEMA: {
      const LVITEMA* item = reinterpret_cast<const LVITEMA*>(lParam);
      // Inserting makes a whole row, so only column 0 can be given; the other cells are filled by
      // the set messages.
      if (!item || item->iItem < 0 || item->iSubItem != 0) return -1;
      Row row;
      SetCell(row, 0, (item->mask & LVIF_TEXT) ? item->pszText : "");
      if (item->mask & LVIF_PARAM) row.param = item->lParam;
      if (item->mask & LVIF_STATE) row.state = item->state & item->stateMask;
      const int at = std::min(item->iItem, count);
      d->rows.insert(d->rows.begin() + at, row);
      // Keeps the mark on the same row: with the mark at 3, inserting at 2 or 3 moves it to 4. A
      // mark of -1 is below any place and stays.
      if (d->selectionMark >= at) d->selectionMark++;
      InvalidateRect(hwnd, nullptr, TRUE);
      return at;
    }
    case LVM_SETITEMA:
    case LVM_SETITEMTEXTA: {
      const LVITEMA* item = reinterpret_cast<const LVITEMA*>(lParam);
      // The two messages name the row differently: one in the item, the other in wParam.
      const int at = msg == LVM_SETITEMA ? (item ? item->iItem : -1) : index;
      if (!item || at < 0 || at >= count) return FALSE;
      Row& row = d->rows[at];
      if (msg == LVM_SETITEMTEXTA || (item->mask & LVIF_TEXT)) SetCell(row, item->iSubItem, item->pszText);
      // The parameter and state belong to the row and not to a cell, so they are taken only with
      // sub-item 0.
      if (msg == LVM_SETITEMA && item->iSubItem == 0) {
        if (item->mask & LVIF_PARAM) row.param = item->lParam;
        // Bits outside the mask keep their value: state 3 with mask 2 and new state 0 becomes 1.
        if (item->mask & LVIF_STATE) row.state = (row.state & ~item->stateMask) | (item->state & item->stateMask);
      }
      InvalidateRect(hwnd, nullptr, TRUE);
      return TRUE;
    }
    case LVM_GETITEMA: {
      LVITEMA* item = reinterpret_cast<LVITEMA*>(lParam);
      if (!item || item->iItem < 0 || item->iItem >= count) return FALSE;
      const Row& row = d->rows[item->iItem];
      if (item->mask & LVIF_PARAM) item->lParam = row.param;
      if (item->mask & LVIF_STATE) item->state = row.state & item->stateMask;
      if ((item->mask & LVIF_TEXT) && item->pszText && item->cchTextMax > 0) {
        // Asking for one character less than the buffer holds makes the copy below fit with its
        // terminator. This may run the owner's code, which can change the rows, so the row
        // reference must not be used after it.
        std::string text = CellText(hwnd, item->iItem, item->iSubItem, static_cast<size_t>(item->cchTextMax - 1));
        std::memcpy(item->pszText, text.c_str(), text.size() + 1);
      }
      return TRUE;
    }
    case LVM_GETITEMTEXTA: {
      LVITEMA* item = reinterpret_cast<LVITEMA*>(lParam);
      if (!item || !item->pszText || item->cchTextMax <= 0) return 0;
      std::string text = CellText(hwnd, index, item->iSubItem, static_cast<size_t>(item->cchTextMax - 1));
      std::memcpy(item->pszText, text.c_str(), text.size() + 1);
      // The length leaves out the terminator.
      return static_cast<LRESULT>(text.size());
    }
    case LVM_SETITEMSTATE: {
      const LVITEMA* item = reinterpret_cast<const LVITEMA*>(lParam);
      if (!item) return FALSE;
      // Selecting goes through Select, so the other rows lose their selection and the mark moves;
      // any other change touches only the masked bits of this row.
      if ((item->stateMask & LVIS_SELECTED) && (item->state & LVIS_SELECTED) && index >= 0 && index < count) {
        Select(d, index);
      } else if (index >= 0 && index < count) {
        d->rows[index].state = (d->rows[index].state & ~item->stateMask) | (item->state & item->stateMask);
      }
      return TRUE;
    }
    case LVM_GETITEMSTATE:
      return (index < 0 || index >= count) ? 0 : (d->rows[index].state & static_cast<UINT>(lParam));
    case LVM_DELETEITEM:
      if (index < 0 || index >= count) return FALSE;
      d->rows.erase(d->rows.begin() + index);
      // With the mark at 5, deleting row 2 moves it to 4; deleting the marked row itself leaves no
      // mark.
      if (d->selectionMark == index)
        d->selectionMark = -1;
      else if (d->selectionMark > index)
        d->selectionMark--;
      InvalidateRect(hwnd, nullptr, TRUE);
      return TRUE;
    case LVM_DELETEALLITEMS:
      d->rows.clear();
      d->selectionMark = -1;
      InvalidateRect(hwnd, nullptr, TRUE);
      return TRUE;
    case LVM_GETITEMRECT: {
      RECT* rect = reinterpret_cast<RECT*>(lParam);
      if (!rect || index < 0 || index >= count) return FALSE;
      ItemRect(d, index, rect);
      return TRUE;
    }
    case LVM_GETCOUNTPERPAGE:
      return RowsPerPage(hwnd);
    case LVM_GETSELECTIONMARK:
      return d->selectionMark;
    case LVM_SETSELECTIONMARK: {
      const int old = d->selectionMark;
      d->selectionMark = static_cast<int>(lParam);
      return old;
    }
    case LVM_UPDATE:
    case LVM_REDRAWITEMS:
      InvalidateRect(hwnd, nullptr, TRUE);
      return TRUE;
    case WM_PAINT: {
      PAINTSTRUCT ps;
      HDC dc = BeginPaint(hwnd, &ps);
      Paint(hwnd, dc);
      // The owner may have destroyed the window during Paint.
      if (PeekWindow(hwnd)) EndPaint(hwnd, &ps);
      return 0;
    }
    case WM_SETFOCUS:
    case WM_KILLFOCUS:
      // PaintCell shows the selection only with the focus, so gaining or losing it changes the
      // picture.
      InvalidateRect(hwnd, nullptr, TRUE);
      return 0;
    case WM_LBUTTONDOWN:
      Click(hwnd, NM_CLICK, lParam);
      InvalidateRect(hwnd, nullptr, TRUE);
      return 0;
    case WM_RBUTTONDOWN:
      Click(hwnd, NM_RCLICK, lParam);
      return 0;
    case WM_LBUTTONDBLCLK:
      Click(hwnd, NM_DBLCLK, lParam);
      return 0;
    case WM_KEYDOWN: {
      if (wParam == VK_RETURN) {
        NMHDR hdr{nullptr, 0, NM_RETURN};
        Notify(hwnd, &hdr);
      } else if ((wParam == VK_DOWN || wParam == VK_UP) && count > 0) {
        // Without a mark both keys end on row 0, as -1 + 1 is 0 and -2 is clamped; at either end
        // the mark stays put. ListViewProc then scrolls the row into view.
        int at = d->selectionMark + (wParam == VK_DOWN ? 1 : -1);
        Select(d, std::clamp(at, 0, count - 1));
        InvalidateRect(hwnd, nullptr, TRUE);
      }
      return 0;
    }
    default:
      return DefWindowProcA(hwnd, msg, wParam, lParam);
  }
}

// Scrolling, and the rows kept in view as they come and go.
LRESULT ListViewProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  switch (msg) {
    case WM_VSCROLL: {
      const WORD code = LOWORD(wParam);
      // The end of a scroll brings no new position. Requests need no range check here because
      // ScrollTo clamps them.
      if (code != SB_ENDSCROLL) ScrollTo(hwnd, ScrollRequestPosition(hwnd, SB_VERT, code));
      return 0;
    }
    case WM_HSCROLL: {
      ListViewData* d = Data(hwnd);
      const WORD code = LOWORD(wParam);
      if (!d || code == SB_ENDSCROLL) return 0;
      int left = ScrollRequestPosition(hwnd, SB_HORZ, code);
      // The arrows step from the stored offset by a fixed number of pixels; the other codes keep
      // the position asked for above.
      if (code == SB_LINELEFT)
        left = d->left - kSidewaysLine;
      else if (code == SB_LINERIGHT)
        left = d->left + kSidewaysLine;
      ScrollTo(hwnd, d->top, left);
      return 0;
    }
    case WM_MOUSEWHEEL:
      if (ListViewData* d = Data(hwnd)) ScrollTo(hwnd, d->top + WheelRows(wParam));
      return 0;
    default:
      break;
  }
  const LRESULT r = ListViewMessage(hwnd, msg, wParam, lParam);
  // Looked up after the message, since handling it may have destroyed the window.
  ListViewData* d = Data(hwnd);
  if (!d) return r;
  switch (msg) {
    case WM_CREATE:
    case WM_SIZE:
    case LVM_INSERTITEMA:
    case LVM_DELETEITEM:
    case LVM_DELETEALLITEMS:
    case LVM_INSERTCOLUMNA:
    case LVM_SETCOLUMNA:
    case LVM_SETCOLUMNWIDTH:
      // The same top is passed on purpose: the call clamps it to the new contents or size and
      // refreshes the bars. With a page of 4 and top 6, shrinking from ten rows to eight moves top
      // to 4.
      ScrollTo(hwnd, d->top);
      break;
    case WM_KEYDOWN:
      if (d->selectionMark >= 0 && (wParam == VK_DOWN || wParam == VK_UP)) {
        const int page = std::max(1, RowsPerPage(hwnd));
        // Moves top no further than needed to show the marked row. With a page of 4, top 0 and
        // mark 5 give 2, while top 5 and mark 3 give 3. A page of at least 1 keeps the lower bound
        // from passing the upper.
        ScrollTo(hwnd, std::clamp(d->top, d->selectionMark - page + 1, d->selectionMark));
      }
      break;
    default:
      break;
  }
  return r;
}

}  // namespace

// Without CS_DBLCLKS the window would get no WM_LBUTTONDBLCLK, and the owner no NM_DBLCLK.
void RegisterListViewClass() { RegisterSystemClass(WC_LISTVIEWA, ListViewProc, CS_GLOBALCLASS | CS_DBLCLKS); }

ListViewCell PaintedListViewCell(HWND list, int row, int column) {
  Window* w = PeekWindow(list);
  if (!w || !w->control) return ListViewCell{};
  // Checked at run time, unlike in Data, because the caller may pass a window of another class.
  // Nothing is created here, and a cell the last Paint did not reach gives a default one.
  ListViewData* d = dynamic_cast<ListViewData*>(w->control.get());
  if (!d) return ListViewCell{};
  auto it = d->painted.find({row, column});
  return it == d->painted.end() ? ListViewCell{} : it->second;
}

void PaintListView(HWND list) {
  // Sent directly, so the cells are recorded when this returns, without waiting for the message
  // loop.
  if (PeekWindow(list)) SendMessageA(list, WM_PAINT, 0, 0);
}

// Acts as a finished drag of a header divider: the width goes through the list's own message, so
// the scroll bars follow, and only then is the owner told. An unknown column returns false and
// sends no notification.
bool DragListViewColumn(HWND list, int column, int width) {
  if (!PeekWindow(list)) return false;
  if (!SendMessageA(list, LVM_SETCOLUMNWIDTH, static_cast<WPARAM>(column), MAKELPARAM(static_cast<WORD>(width), 0)))
    return false;
  HDITEMA item{};
  item.mask = 0x0001;  // HDI_WIDTH
  item.cxy = width;
  NMHEADERA n{};
  n.hdr.code = HDN_ITEMCHANGEDA;
  n.iItem = column;
  n.pitem = &item;
  Notify(list, &n.hdr);
  return true;
}

}  // namespace plUser32
