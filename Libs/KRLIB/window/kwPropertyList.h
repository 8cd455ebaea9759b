// "PROPERTYLIST": a window that shows named values in two columns over a
// report list view and edits a value in place, with an editor chosen per row
// (text, whole number or real number with its range, choice list, file).
// The owner feeds rows with LVM_INSERTITEMA (lParam = its item record) and
// hears through WM_NOTIFY (wParam = the control, idFrom = the row):
// code 0 the row's value changed, 1 right click (row -1 outside the rows),
// 2 left click on a row above the first.
#pragma once

#include "Core/krTypes.h"
#include "User32/plUser32Types.h"

constexpr u32 kwPROPERTY_VALUE_SIZE = 256;  // the least size of a value buffer

enum kwPropertyFlags : u32 {
  kwPROPERTY_READONLY = 0x1,
  kwPROPERTY_TEXT_COLORS = 0x2,  // the record's own text colours
  kwPROPERTY_BACK_COLORS = 0x4,  // the record's own background colours
};

enum kwPropertyEditor : u32 {
  kwPROPERTY_EDIT_TEXT = 0,
  kwPROPERTY_EDIT_INT = 1,
  kwPROPERTY_EDIT_CHOICE = 2,
  kwPROPERTY_EDIT_FILE = 3,
  kwPROPERTY_EDIT_FLOAT = 4,
};

enum kwPropertyNotify : UINT {
  kwPROPERTY_CHANGED = 0,
  kwPROPERTY_RIGHT_CLICK = 1,
  kwPROPERTY_LEFT_CLICK = 2,
};

// One row, owned by the owner; it must stay valid while its row exists.
struct kwPropertyListItem {
  const char* m_pName = nullptr;
  char* m_pValue = nullptr;  // at least kwPROPERTY_VALUE_SIZE bytes; rewritten after an edit
  u32 m_flags = 0;
  u32 m_editor = kwPROPERTY_EDIT_TEXT;
  const void* m_pEditorData = nullptr;  // by editor, below
  u32 m_reserved = 0;
  COLORREF m_nameText = 0;
  COLORREF m_valueText = 0;
  COLORREF m_nameBack = 0;
  COLORREF m_valueBack = 0;
};

struct kwPropertyIntRange {
  i32 m_min;
  i32 m_max;
};
struct kwPropertyFloatRange {
  f32 m_min;
  f32 m_max;
};
struct kwPropertyChoices {
  const char* const* m_ppEntries;
  u32 m_count;
};
struct kwPropertyFile {
  const char* m_pFolder;
  const char* m_pFilters;  // NUL-separated pairs ended by two NULs
  u32 m_bStripExtension;
};

class kwPropertyList {
 public:
  HWND m_hWnd = nullptr;
  HINSTANCE m_hInstance = nullptr;
  HWND m_hList = nullptr;
  HWND m_hEdit = nullptr;
  HWND m_hMinLabel = nullptr;
  HWND m_hMaxLabel = nullptr;
  HWND m_hChoice = nullptr;
  i32 m_listWidth = 0;
  i32 m_listHeight = 0;
  i32 m_listX = 0;
  i32 m_listY = 0;
  i32 m_listRight = 0;
  i32 m_listBottom = 0;
  i32 m_nameWidth = 0;
  i32 m_valueWidth = 0;
  i32 m_rowCount = 0;
  u8 m_bEditing = 0;
  i32 m_editedRow = -1;
  char m_editText[kwPROPERTY_VALUE_SIZE] = {};
};

// Registers the window class "PROPERTYLIST".
bool kwRegisterPropertyList(HINSTANCE instance);

constexpr i32 kwPROPERTY_LIST_ID = 0xDB1;    // the list view
constexpr i32 kwPROPERTY_EDIT_ID = 0xDB2;    // the edit field
constexpr i32 kwPROPERTY_CHOICE_ID = 0xDB3;  // the choice list
