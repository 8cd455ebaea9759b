// The list view ("SysListView32"), report style: columns, rows of texts
// (the owner may give a text on demand), one selection, and the custom-draw
// notifications of each paint. Headless: a paint runs the notifications and
// keeps what each cell would show, for tests to read.
#pragma once

#include <string>

#include "User32/plUser32Types.h"

typedef ULONG_PTR DWORD_PTR;

#define WC_LISTVIEWA "SysListView32"

constexpr DWORD LVS_REPORT = 0x0001;
constexpr DWORD LVS_SINGLESEL = 0x0004;
constexpr DWORD LVS_SHOWSELALWAYS = 0x0008;
constexpr DWORD LVS_NOSCROLL = 0x2000;
constexpr DWORD LVS_EX_GRIDLINES = 0x0001;
constexpr DWORD LVS_EX_FULLROWSELECT = 0x0020;

enum : UINT {
  LVM_FIRST = 0x1000,
  LVM_GETITEMCOUNT = LVM_FIRST + 4,
  LVM_GETITEMA = LVM_FIRST + 5,
  LVM_SETITEMA = LVM_FIRST + 6,
  LVM_INSERTITEMA = LVM_FIRST + 7,
  LVM_DELETEITEM = LVM_FIRST + 8,
  LVM_DELETEALLITEMS = LVM_FIRST + 9,
  LVM_GETITEMRECT = LVM_FIRST + 14,
  LVM_REDRAWITEMS = LVM_FIRST + 21,
  LVM_GETCOLUMNA = LVM_FIRST + 25,
  LVM_SETCOLUMNA = LVM_FIRST + 26,
  LVM_INSERTCOLUMNA = LVM_FIRST + 27,
  LVM_GETCOLUMNWIDTH = LVM_FIRST + 29,
  LVM_SETCOLUMNWIDTH = LVM_FIRST + 30,
  LVM_GETCOUNTPERPAGE = LVM_FIRST + 40,
  LVM_UPDATE = LVM_FIRST + 42,
  LVM_SETITEMSTATE = LVM_FIRST + 43,
  LVM_GETITEMSTATE = LVM_FIRST + 44,
  LVM_GETITEMTEXTA = LVM_FIRST + 45,
  LVM_SETITEMTEXTA = LVM_FIRST + 46,
  LVM_SETEXTENDEDLISTVIEWSTYLE = LVM_FIRST + 54,
  LVM_GETEXTENDEDLISTVIEWSTYLE = LVM_FIRST + 55,
  LVM_GETSELECTIONMARK = LVM_FIRST + 66,
  LVM_SETSELECTIONMARK = LVM_FIRST + 67,
};

enum : UINT {
  LVIF_TEXT = 0x0001,
  LVIF_IMAGE = 0x0002,
  LVIF_PARAM = 0x0004,
  LVIF_STATE = 0x0008,
  LVIS_FOCUSED = 0x0001,
  LVIS_SELECTED = 0x0002,
  LVCF_FMT = 0x0001,
  LVCF_WIDTH = 0x0002,
  LVCF_TEXT = 0x0004,
  LVCF_SUBITEM = 0x0008,
  LVCFMT_LEFT = 0x0000,
  LVIR_BOUNDS = 0,
  LVIR_SELECTBOUNDS = 3,
};

#define LPSTR_TEXTCALLBACKA (reinterpret_cast<LPSTR>(static_cast<INT_PTR>(-1)))

// Notification codes (as unsigned values of the negative numbers).
constexpr UINT NM_FIRST = 0;
constexpr UINT NM_CLICK = NM_FIRST - 2;
constexpr UINT NM_DBLCLK = NM_FIRST - 3;
constexpr UINT NM_RETURN = NM_FIRST - 4;
constexpr UINT NM_RCLICK = NM_FIRST - 5;
constexpr UINT NM_CUSTOMDRAW = NM_FIRST - 12;
constexpr UINT LVN_FIRST = static_cast<UINT>(-100);
constexpr UINT LVN_BEGINLABELEDITA = LVN_FIRST - 5;
constexpr UINT LVN_GETDISPINFOA = LVN_FIRST - 50;
constexpr UINT HDN_FIRST = static_cast<UINT>(-300);
constexpr UINT HDN_ITEMCHANGEDA = HDN_FIRST - 1;

// Custom draw.
constexpr DWORD CDDS_PREPAINT = 0x00000001;
constexpr DWORD CDDS_ITEM = 0x00010000;
constexpr DWORD CDDS_SUBITEM = 0x00020000;
constexpr DWORD CDDS_ITEMPREPAINT = CDDS_ITEM | CDDS_PREPAINT;
enum : LRESULT {
  CDRF_DODEFAULT = 0x00,
  CDRF_NEWFONT = 0x02,
  CDRF_SKIPDEFAULT = 0x04,
  CDRF_NOTIFYITEMDRAW = 0x20,
  CDRF_NOTIFYSUBITEMDRAW = 0x20,
};

struct LVITEMA {
  UINT mask;
  int iItem;
  int iSubItem;
  UINT state;
  UINT stateMask;
  LPSTR pszText;
  int cchTextMax;
  int iImage;
  LPARAM lParam;
  int iIndent;
};

struct LVCOLUMNA {
  UINT mask;
  int fmt;
  int cx;
  LPSTR pszText;
  int cchTextMax;
  int iSubItem;
};

struct NMITEMACTIVATE {
  NMHDR hdr;
  int iItem;
  int iSubItem;
  UINT uNewState;
  UINT uOldState;
  UINT uChanged;
  POINT ptAction;
  LPARAM lParam;
  UINT uKeyFlags;
};

struct NMLVDISPINFOA {
  NMHDR hdr;
  LVITEMA item;
};

struct NMCUSTOMDRAW {
  NMHDR hdr;
  DWORD dwDrawStage;
  HDC hdc;
  RECT rc;
  DWORD_PTR dwItemSpec;
  UINT uItemState;
  LPARAM lItemlParam;
};

struct NMLVCUSTOMDRAW {
  NMCUSTOMDRAW nmcd;
  COLORREF clrText;
  COLORREF clrTextBk;
  int iSubItem;
};

struct HDITEMA {
  UINT mask;
  int cxy;
  LPSTR pszText;
  void* hbm;
  int cchTextMax;
  int fmt;
  LPARAM lParam;
};

struct NMHEADERA {
  NMHDR hdr;
  int iItem;
  int iButton;
  HDITEMA* pitem;
};

namespace plUser32 {

// Pixel geometry of a report view.
constexpr int kListHeaderHeight = 17;
constexpr int kListRowHeight = 16;

// What the last paint showed in a cell.
struct ListViewCell {
  bool painted = false;
  std::string text;
  COLORREF textColor = 0;
  COLORREF backColor = 0;
  LRESULT itemAnswer = 0;  // the owner's answer at the cell's notification
};
ListViewCell PaintedListViewCell(HWND list, int row, int column);
// Paints the list view now (as WM_PAINT does).
void PaintListView(HWND list);
// The user drags the divider after a column to a new width: the owner gets
// HDN_ITEMCHANGEDA.
bool DragListViewColumn(HWND list, int column, int width);

}  // namespace plUser32
