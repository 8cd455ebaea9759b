// The tree view ("SysTreeView32"): items with a text, two image indices and
// a parameter, under a parent in insertion order; one selected item (the
// caret), whose change is notified to the parent window; the image list;
// expanded states, painted as indented rows with expand boxes.
#pragma once

#include "User32/plUser32Types.h"

#define WC_TREEVIEWA "SysTreeView32"

// Tree view styles.
constexpr DWORD TVS_NOSCROLL = 0x2000;

enum : UINT {
  TV_FIRST = 0x1100,
  TVM_INSERTITEMA = TV_FIRST + 0,
  TVM_DELETEITEM = TV_FIRST + 1,
  TVM_EXPAND = TV_FIRST + 2,
  TVM_GETCOUNT = TV_FIRST + 5,
  TVM_GETIMAGELIST = TV_FIRST + 8,
  TVM_SETIMAGELIST = TV_FIRST + 9,
  TVM_GETNEXTITEM = TV_FIRST + 10,
  TVM_SELECTITEM = TV_FIRST + 11,
  TVM_GETITEMA = TV_FIRST + 12,
  TVM_SETITEMA = TV_FIRST + 13,
};

enum : UINT {
  TVIF_TEXT = 0x0001,
  TVIF_IMAGE = 0x0002,
  TVIF_PARAM = 0x0004,
  TVIF_STATE = 0x0008,
  TVIF_HANDLE = 0x0010,
  TVIF_SELECTEDIMAGE = 0x0020,
  TVIF_CHILDREN = 0x0040,
  TVIS_SELECTED = 0x0002,
  TVIS_EXPANDED = 0x0020,
  TVGN_ROOT = 0x0000,
  TVGN_NEXT = 0x0001,
  TVGN_PREVIOUS = 0x0002,
  TVGN_PARENT = 0x0003,
  TVGN_CHILD = 0x0004,
  TVGN_CARET = 0x0009,
  TVE_COLLAPSE = 0x0001,
  TVE_EXPAND = 0x0002,
  TVE_TOGGLE = 0x0003,
  TVSIL_NORMAL = 0,
};

#define TVI_ROOT (reinterpret_cast<HTREEITEM>(static_cast<ULONG_PTR>(-0x10000)))
#define TVI_FIRST (reinterpret_cast<HTREEITEM>(static_cast<ULONG_PTR>(-0x0FFFF)))
#define TVI_LAST (reinterpret_cast<HTREEITEM>(static_cast<ULONG_PTR>(-0x0FFFE)))

struct TVINSERTSTRUCTA {
  HTREEITEM hParent;
  HTREEITEM hInsertAfter;
  TVITEMA item;
};
