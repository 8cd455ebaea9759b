/*
 * Implements the control as a window around a child list view, with a kwPropertyList object
 * attached to the window as a property. AppendRow stores each owner's record in a list item's
 * lParam, and the list asks for the value text through a callback, so the record's buffer is the
 * single source of what is shown. A click or Enter leads to StartEdit, which places an editor over
 * the value cell; Enter, Escape, a choice or loss of focus leads to EndEdit, which reads the
 * editor, destroys it, writes the record and notifies the parent. m_bEditing and m_editedRow guard
 * that cycle against a second start or end.
 */
#include "window/kwPropertyList.h"

#include <strings.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "User32/plComCtl32ListView.h"
#include "User32/plComDlg32.h"
#include "User32/plGdi32.h"
#include "User32/plUser32.h"
#include "User32/plUser32Dialog.h"

namespace {

constexpr char kClassName[] = "PROPERTYLIST";
constexpr char kInstanceProp[] = "ControlInstance";
constexpr char kOldProcProp[] = "OLDPROC";
// These travel as a whole wParam with a zero high word, while notifications from the editors carry
// a control id in the low word, so OnCommand can tell them apart.
constexpr WPARAM kCommandCommit = 1;
constexpr WPARAM kCommandCancel = 2;

// Copies a text into a fixed buffer of `size` bytes: a longer text is cut.
void CopyBounded(char* buffer, size_t size, const char* text) {
  if (!buffer || size == 0) return;
  // One byte is kept for the terminator: "abcdef" into 4 bytes gives "abc". A null text counts as
  // empty.
  const size_t n = text ? strnlen(text, size - 1) : 0;
  if (n) std::memmove(buffer, text, n);
  buffer[n] = 0;
}

// Null until OnCreate has succeeded and again once WM_DESTROY has begun; PropertyListProc then
// falls back to default handling.
kwPropertyList* ListOf(HWND control) { return static_cast<kwPropertyList*>(GetPropA(control, kInstanceProp)); }

// Gives the pointer that AppendRow put in the item's lParam, or null for row -1 and for a row the
// list does not have.
kwPropertyListItem* RowRecord(const kwPropertyList& pl, int row) {
  if (row < 0) return nullptr;
  LVITEMA item{};
  item.mask = LVIF_PARAM;
  item.iItem = row;
  if (!SendMessageA(pl.m_hList, LVM_GETITEMA, 0, reinterpret_cast<LPARAM>(&item))) return nullptr;
  return reinterpret_cast<kwPropertyListItem*>(item.lParam);
}

void NotifyOwner(const kwPropertyList& pl, UINT code, int row) {
  // The row is widened as a signed number, so -1 is still -1 when the owner casts idFrom back. The
  // header can live on the stack because SendMessageA returns only after the owner has handled it.
  NMHDR hdr{pl.m_hWnd, static_cast<UINT_PTR>(static_cast<INT_PTR>(row)), code};
  SendMessageA(GetParent(pl.m_hWnd), WM_NOTIFY, reinterpret_cast<WPARAM>(pl.m_hWnd), reinterpret_cast<LPARAM>(&hdr));
}

void SetColumnWidths(const kwPropertyList& pl) {
  SendMessageA(pl.m_hList, LVM_SETCOLUMNWIDTH, 0, MAKELPARAM(static_cast<WORD>(pl.m_nameWidth), 0));
  SendMessageA(pl.m_hList, LVM_SETCOLUMNWIDTH, 1, MAKELPARAM(static_cast<WORD>(pl.m_valueWidth), 0));
}

// The Value column takes what the Name column and the scroll bar leave.
void FitValueColumn(kwPropertyList& pl) {
  // With the Name column this close to the full width, the Value column keeps its last width
  // instead of shrinking to nothing or below.
  if (pl.m_nameWidth >= pl.m_listWidth - 53) return;
  const LRESULT rows = SendMessageA(pl.m_hList, LVM_GETITEMCOUNT, 0, 0);
  const LRESULT perPage = SendMessageA(pl.m_hList, LVM_GETCOUNTPERPAGE, 0, 0);
  const int scrollBar = rows > perPage ? GetSystemMetrics(SM_CXVSCROLL) : 0;
  // With a list 300 wide, a name column of 90 and no scroll bar, the value column gets 206; a
  // scroll bar 17 wide leaves 189.
  pl.m_valueWidth = pl.m_listWidth - pl.m_nameWidth - 4 - scrollBar;
}

void TakeListArea(kwPropertyList& pl) {
  RECT rc{};
  GetClientRect(pl.m_hWnd, &rc);
  pl.m_listX = rc.left;
  pl.m_listY = rc.top;
  pl.m_listRight = rc.right;
  pl.m_listBottom = rc.bottom;
  pl.m_listWidth = rc.right - rc.left;
  pl.m_listHeight = rc.bottom - rc.top;
}

// The order matters: the new area feeds the column calculation, and the widths are sent once the
// list has its new size.
void Layout(kwPropertyList& pl) {
  TakeListArea(pl);
  FitValueColumn(pl);
  SetWindowPos(pl.m_hList, nullptr, pl.m_listX, pl.m_listY, pl.m_listWidth, pl.m_listHeight, SWP_NOZORDER);
  SetColumnWidths(pl);
}

LRESULT SubclassedCall(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  auto old = reinterpret_cast<WNDPROC>(GetPropA(hwnd, kOldProcProp));
  return old ? CallWindowProcA(old, hwnd, msg, wParam, lParam) : DefWindowProcA(hwnd, msg, wParam, lParam);
}

// The previous procedure is kept as a property of the window itself, so EditorProc can serve both
// edit fields and combo boxes although their original procedures differ.
void Subclass(HWND hwnd, WNDPROC proc) {
  LONG_PTR old = SetWindowLongPtrA(hwnd, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(proc));
  SetPropA(hwnd, kOldProcProp, reinterpret_cast<HANDLE>(old));
}

LRESULT Unsubclass(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  // The property is removed and the original procedure restored before WM_DESTROY is passed on, so
  // the messages that follow go straight to the original.
  auto old = reinterpret_cast<WNDPROC>(RemovePropA(hwnd, kOldProcProp));
  if (!old) return DefWindowProcA(hwnd, msg, wParam, lParam);
  SetWindowLongPtrA(hwnd, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(old));
  return CallWindowProcA(old, hwnd, msg, wParam, lParam);
}

// Enter commits and Escape cancels, through a command to the editor's parent.
LRESULT EditorProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  if (msg == WM_KEYDOWN || msg == WM_CHAR) {
    if (wParam == VK_RETURN || wParam == VK_ESCAPE) {
      // Posted, not sent, because handling the command destroys this very window. The key-down and
      // the character message can both post one; OnCommand ignores the second since the edit is
      // over by then. Swallowing both keeps the key from the editor's own procedure.
      PostMessageA(GetParent(hwnd), WM_COMMAND, wParam == VK_RETURN ? kCommandCommit : kCommandCancel, 0);
      return 0;
    }
  }
  if (msg == WM_DESTROY) return Unsubclass(hwnd, msg, wParam, lParam);
  return SubclassedCall(hwnd, msg, wParam, lParam);
}

LRESULT ListProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  switch (msg) {
    case WM_ERASEBKGND: {
      RECT rc{};
      GetClientRect(hwnd, &rc);
      FillRect(reinterpret_cast<HDC>(wParam), &rc, GetSysColorBrush(COLOR_MENU));
      return 1;
    }
    case WM_COMMAND:
      // Text and choice editors are children of the list, so their commands arrive here and are
      // passed on to the control. Number editors are children of the control and skip this step.
      PostMessageA(GetParent(hwnd), WM_COMMAND, wParam, lParam);
      return 0;
    case WM_DESTROY:
      return Unsubclass(hwnd, msg, wParam, lParam);
    default:
      return SubclassedCall(hwnd, msg, wParam, lParam);
  }
}

void DestroyEditors(kwPropertyList& pl) {
  for (HWND* editor : {&pl.m_hEdit, &pl.m_hMinLabel, &pl.m_hMaxLabel, &pl.m_hChoice}) {
    if (*editor) DestroyWindow(*editor);
    *editor = nullptr;
  }
}

// The number typed, clamped to the row's range.
void ReadInt(kwPropertyList& pl, const kwPropertyIntRange* range) {
  char text[kwPROPERTY_VALUE_SIZE] = {};
  GetWindowTextA(pl.m_hEdit, text, sizeof(text));
  // Text without a leading number reads as 0 and is then clamped: "abc" in a range of 5 to 10
  // gives 5, and "250" in 0 to 100 gives 100.
  long long value = std::strtoll(text, nullptr, 10);
  // The upper bound is raised to the lower one when a range is reversed, because std::clamp
  // requires ordered bounds: 10 to 5 acts as 10 to 10.
  if (range) value = std::clamp<long long>(value, range->m_min, std::max(range->m_min, range->m_max));
  // Needed for rows without a range, so that the cast to int below cannot overflow.
  value = std::clamp<long long>(value, INT32_MIN, INT32_MAX);
  std::snprintf(pl.m_editText, sizeof(pl.m_editText), "%d", static_cast<int>(value));
}

void ReadFloat(kwPropertyList& pl, const kwPropertyFloatRange* range) {
  char text[kwPROPERTY_VALUE_SIZE] = {};
  GetWindowTextA(pl.m_hEdit, text, sizeof(text));
  double value = std::atof(text);
  if (range) {
    // A text that reads as no number at all ("nan") takes the minimum.
    if (std::isnan(value)) value = range->m_min;
    value = std::clamp<double>(value, range->m_min, std::max(range->m_min, range->m_max));
  }
  // The value is kept to two decimals: "3.14159" becomes "3.14".
  std::snprintf(pl.m_editText, sizeof(pl.m_editText), "%.2f", value);
}

// Ends the edit in either way. The editor's text is read even on a cancel, but only a commit with
// a changed text reaches the record and the owner.
void EndEdit(kwPropertyList& pl, bool commit) {
  // Cleared before anything else: destroying a focused editor can send a kill-focus command back
  // to the control, which would otherwise end the same edit again.
  pl.m_bEditing = 0;
  kwPropertyListItem* item = RowRecord(pl, pl.m_editedRow);
  if (item) {
    switch (item->m_editor) {
      case kwPROPERTY_EDIT_TEXT:
      case kwPROPERTY_EDIT_CHOICE: {
        HWND editor = item->m_editor == kwPROPERTY_EDIT_TEXT ? pl.m_hEdit : pl.m_hChoice;
        if (editor) GetWindowTextA(editor, pl.m_editText, sizeof(pl.m_editText));
        break;
      }
      case kwPROPERTY_EDIT_INT:
        if (pl.m_hEdit) ReadInt(pl, static_cast<const kwPropertyIntRange*>(item->m_pEditorData));
        break;
      case kwPROPERTY_EDIT_FLOAT:
        if (pl.m_hEdit) ReadFloat(pl, static_cast<const kwPropertyFloatRange*>(item->m_pEditorData));
        break;
      default:
        break;  // the file editor has filled the buffer
    }
  }
  DestroyEditors(pl);
  // The row is saved since the field is reset before the owner hears of the change; the owner's
  // handler then finds the control idle and may refresh it.
  const int row = pl.m_editedRow;
  pl.m_editedRow = -1;
  if (!commit || !item || !item->m_pValue || std::strcmp(pl.m_editText, item->m_pValue) == 0) return;
  // The record is written before the notification, because the owner reads the new text from it.
  CopyBounded(item->m_pValue, kwPROPERTY_VALUE_SIZE, pl.m_editText);
  LVITEMA sub{};
  sub.iSubItem = 1;
  // Setting the callback text again makes the list fetch and redraw the value from the record.
  sub.pszText = LPSTR_TEXTCALLBACKA;
  SendMessageA(pl.m_hList, LVM_SETITEMTEXTA, static_cast<WPARAM>(row), reinterpret_cast<LPARAM>(&sub));
  NotifyOwner(pl, kwPROPERTY_CHANGED, row);
}

HWND MakeEdit(kwPropertyList& pl, HWND parent, const char* value, int x, int y, int w, int h) {
  HWND edit =
      CreateWindowExA(0, "EDIT", value, WS_CHILD | WS_VISIBLE | WS_BORDER | ES_AUTOHSCROLL, x, y, w, h, parent,
                      reinterpret_cast<HMENU>(static_cast<INT_PTR>(kwPROPERTY_EDIT_ID)), pl.m_hInstance, nullptr);
  if (!edit) return nullptr;
  Subclass(edit, EditorProc);
  SetFocus(edit);
  // All the text is selected, so typing replaces the old value.
  SendMessageA(edit, EM_SETSEL, 0, -1);
  return edit;
}

HWND MakeLabel(kwPropertyList& pl, const char* text, DWORD border, int x, int y, int w, int h) {
  HWND label = CreateWindowExA(WS_EX_DLGMODALFRAME, "STATIC", text, WS_CHILD | WS_VISIBLE | SS_LEFTNOWORDWRAP | border,
                               x, y, w, h, pl.m_hWnd, nullptr, pl.m_hInstance, nullptr);
  if (label) SendMessageA(label, WM_SETFONT, reinterpret_cast<WPARAM>(GetStockObject(DEFAULT_GUI_FONT)), 0);
  return label;
}

// The chosen path as the row keeps it: relative to the row's folder when it
// lies inside, without its extension when asked.
void TakeChosenFile(kwPropertyList& pl, const kwPropertyFile& data, const char* path) {
  const char* rest = path;
  const size_t folder = data.m_pFolder ? std::strlen(data.m_pFolder) : 0;
  // Compared without case: with the folder "C:\Data", the path "c:\data\tex\a.png" is kept as
  // "tex\a.png", or "tex\a" when the extension is stripped.
  if (folder && strncasecmp(path, data.m_pFolder, folder) == 0) {
    rest = path + folder;
    if (*rest == '\\' || *rest == '/') ++rest;
  }
  CopyBounded(pl.m_editText, sizeof(pl.m_editText), rest);
  if (data.m_bStripExtension) {
    char* dot = std::strrchr(pl.m_editText, '.');
    char* separator = std::max(std::strrchr(pl.m_editText, '\\'), std::strrchr(pl.m_editText, '/'));
    // Only a dot after the last separator starts an extension, so "dir.v2\mesh" stays whole.
    if (dot && dot > separator) *dot = 0;
  }
}

void EditFile(kwPropertyList& pl, const kwPropertyFile* data) {
  char file[kwPROPERTY_VALUE_SIZE] = {};
  OPENFILENAMEA ofn{};
  ofn.lStructSize = sizeof(ofn);
  ofn.hwndOwner = pl.m_hList;
  ofn.lpstrFilter = data ? data->m_pFilters : nullptr;
  ofn.nFilterIndex = 1;
  ofn.lpstrFile = file;
  ofn.nMaxFile = kwPROPERTY_VALUE_SIZE - 1;
  ofn.lpstrInitialDir = data ? data->m_pFolder : nullptr;
  ofn.lpstrTitle = "Select File";
  ofn.Flags = OFN_FILEMUSTEXIST | OFN_PATHMUSTEXIST | OFN_NOCHANGEDIR | OFN_HIDEREADONLY;
  // The dialog is modal, so the whole edit, from opening to EndEdit, happens inside the StartEdit
  // call. No editor window exists for a file row.
  const bool chosen = GetOpenFileNameA(&ofn) != FALSE;
  if (chosen) {
    file[sizeof(file) - 1] = 0;
    if (data)
      TakeChosenFile(pl, *data, file);
    else
      CopyBounded(pl.m_editText, sizeof(pl.m_editText), file);
  }
  EndEdit(pl, chosen);
}

void StartEdit(kwPropertyList& pl) {
  // The row comes from the selection mark, not from the click, so that Enter and the mouse share
  // this path.
  const int row = static_cast<int>(SendMessageA(pl.m_hList, LVM_GETSELECTIONMARK, 0, 0));
  kwPropertyListItem* item = RowRecord(pl, row);
  if (!item || (item->m_flags & kwPROPERTY_READONLY)) return;
  char value[kwPROPERTY_VALUE_SIZE] = {};
  LVITEMA text{};
  text.iSubItem = 1;
  text.pszText = value;
  text.cchTextMax = sizeof(value);
  SendMessageA(pl.m_hList, LVM_GETITEMTEXTA, static_cast<WPARAM>(row), reinterpret_cast<LPARAM>(&text));
  // The list view takes the kind of rectangle wanted from the left field and then overwrites it
  // with the result.
  RECT r{LVIR_SELECTBOUNDS, 0, 0, 0};
  SendMessageA(pl.m_hList, LVM_GETITEMRECT, static_cast<WPARAM>(row), reinterpret_cast<LPARAM>(&r));
  // Set before any editor is made, since a file row runs through EndEdit before the switch below
  // is left, and EndEdit needs the row.
  pl.m_bEditing = 1;
  pl.m_editedRow = row;
  const int rowHeight = r.bottom - r.top;
  // With the list at 0,0, a name column of 90, a value column of 206 and a row from 40 to 57, the
  // editor lands at x 91, y 38, 205 wide and 22 high. The top is held at 0 for a row at the upper
  // edge.
  const int x = pl.m_listX + pl.m_nameWidth + r.left + 1;
  const int w = pl.m_valueWidth - 1;
  const int y = std::max(0, pl.m_listY + r.top - 2);
  const int h = rowHeight + 5;
  switch (item->m_editor) {
    case kwPROPERTY_EDIT_TEXT:
      pl.m_hEdit = MakeEdit(pl, pl.m_hList, value, x, y, w, h);
      break;
    case kwPROPERTY_EDIT_INT:
    case kwPROPERTY_EDIT_FLOAT: {
      pl.m_hEdit = MakeEdit(pl, pl.m_hWnd, value, x, y, w, h);
      // Both labels are made even without a range; they are then empty.
      char low[64] = "", high[64] = "";
      if (item->m_editor == kwPROPERTY_EDIT_INT) {
        const auto* range = static_cast<const kwPropertyIntRange*>(item->m_pEditorData);
        if (range) {
          std::snprintf(low, sizeof(low), "Min:%d", static_cast<int>(range->m_min));
          std::snprintf(high, sizeof(high), "Max:%d", static_cast<int>(range->m_max));
        }
      } else if (const auto* range = static_cast<const kwPropertyFloatRange*>(item->m_pEditorData)) {
        std::snprintf(low, sizeof(low), "Min:%.2f", static_cast<double>(range->m_min));
        std::snprintf(high, sizeof(high), "Max:%.2f", static_cast<double>(range->m_max));
      }
      // The two labels sit side by side under the editor. For x 91 and a width of 205, half is
      // 102: Min spans 90 to 193 and Max starts at 193.
      const int half = w / 2;
      pl.m_hMinLabel = MakeLabel(pl, low, 0, x - 1, y + h, half + 1, rowHeight + 3);
      pl.m_hMaxLabel = MakeLabel(pl, high, WS_BORDER, x + half, y + h, half + 1, rowHeight + 3);
      break;
    }
    case kwPROPERTY_EDIT_CHOICE: {
      const auto* choices = static_cast<const kwPropertyChoices*>(item->m_pEditorData);
      // A combo box's height includes its dropped list, hence the 200 added to the row height.
      HWND combo = CreateWindowExA(
          0, "COMBOBOX", "", WS_CHILD | WS_VISIBLE | WS_VSCROLL | WS_TABSTOP | CBS_AUTOHSCROLL | CBS_DROPDOWNLIST, x,
          std::max(0, pl.m_listY + r.top - 3), w, rowHeight + 200, pl.m_hList,
          reinterpret_cast<HMENU>(static_cast<INT_PTR>(kwPROPERTY_CHOICE_ID)), pl.m_hInstance, nullptr);
      pl.m_hChoice = combo;
      if (!combo) break;
      Subclass(combo, EditorProc);
      SendMessageA(combo, WM_SETFONT, reinterpret_cast<WPARAM>(GetStockObject(DEFAULT_GUI_FONT)), 0);
      SendMessageA(combo, CB_SETITEMHEIGHT, 0, rowHeight);
      // Index -1 addresses the closed selection field; the call before it set the height of the
      // list's items.
      SendMessageA(combo, CB_SETITEMHEIGHT, static_cast<WPARAM>(-1), rowHeight);
      for (u32 i = 0; choices && choices->m_ppEntries && i < choices->m_count; ++i) {
        const char* entry = choices->m_ppEntries[i];
        // A null entry is added as an empty string, so the positions in the list still match the
        // owner's array.
        SendMessageA(combo, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(entry ? entry : ""));
      }
      SendMessageA(combo, CB_SELECTSTRING, static_cast<WPARAM>(-1), reinterpret_cast<LPARAM>(value));
      SendMessageA(combo, CB_SHOWDROPDOWN, TRUE, 0);
      SetFocus(combo);
      break;
    }
    case kwPROPERTY_EDIT_FILE:
      EditFile(pl, static_cast<const kwPropertyFile*>(item->m_pEditorData));
      break;
    default:
      break;
  }
}

LRESULT OnCustomDraw(NMLVCUSTOMDRAW* cd) {
  // The list view draws in stages: each return value here asks for the next finer one, until the
  // code below runs for a single cell.
  if (cd->nmcd.dwDrawStage == CDDS_PREPAINT) return CDRF_NOTIFYITEMDRAW;
  if (cd->nmcd.dwDrawStage == CDDS_ITEMPREPAINT) return CDRF_NOTIFYSUBITEMDRAW;
  const auto* item = reinterpret_cast<const kwPropertyListItem*>(cd->nmcd.lItemlParam);
  cd->clrText = RGB(0, 0, 0);
  if (!item) return CDRF_NEWFONT;
  const bool value = cd->iSubItem > 0;
  // The grey of a read-only value is set first, so a record's own colours, when flagged, replace
  // it.
  if ((item->m_flags & kwPROPERTY_READONLY) && value) {
    cd->clrText = RGB(64, 64, 64);
    cd->clrTextBk = RGB(220, 220, 220);
  }
  if (item->m_flags & kwPROPERTY_TEXT_COLORS) cd->clrText = value ? item->m_valueText : item->m_nameText;
  if (item->m_flags & kwPROPERTY_BACK_COLORS) cd->clrTextBk = value ? item->m_valueBack : item->m_nameBack;
  return CDRF_NEWFONT;
}

LRESULT OnNotify(kwPropertyList& pl, NMHDR* hdr) {
  switch (hdr->code) {
    case LVN_GETDISPINFOA: {
      auto* info = reinterpret_cast<NMLVDISPINFOA*>(hdr);
      const auto* item = reinterpret_cast<const kwPropertyListItem*>(info->item.lParam);
      if ((info->item.mask & LVIF_TEXT) && info->item.pszText && info->item.cchTextMax > 0 && item) {
        // Copies from the record at the moment of drawing, cut to the buffer the list view offers.
        CopyBounded(info->item.pszText, static_cast<size_t>(info->item.cchTextMax),
                    info->item.iSubItem == 0 ? item->m_pName : item->m_pValue);
      }
      return 0;
    }
    case NM_CUSTOMDRAW:
      return OnCustomDraw(reinterpret_cast<NMLVCUSTOMDRAW*>(hdr));
    case NM_CLICK: {
      const auto* click = reinterpret_cast<const NMITEMACTIVATE*>(hdr);
      // Only the value column opens an editor. For a file row the dialog and any change
      // notification come before the click notification below.
      if (click->iSubItem > 0 && !pl.m_bEditing) StartEdit(pl);
      if (click->iItem > 0) NotifyOwner(pl, kwPROPERTY_LEFT_CLICK, click->iItem);
      return 0;
    }
    case NM_RETURN:
      if (!pl.m_bEditing) StartEdit(pl);
      return 0;
    case NM_RCLICK:
      NotifyOwner(pl, kwPROPERTY_RIGHT_CLICK, reinterpret_cast<const NMITEMACTIVATE*>(hdr)->iItem);
      return 0;
    case HDN_ITEMCHANGEDA:
      // Dragging the Name column refits the Value column. The width set below reports a change of
      // column 1, which this test ignores, so the handler does not keep calling itself.
      if (reinterpret_cast<const NMHEADERA*>(hdr)->iItem == 0) {
        pl.m_nameWidth = static_cast<i32>(SendMessageA(pl.m_hList, LVM_GETCOLUMNWIDTH, 0, 0));
        pl.m_valueWidth = static_cast<i32>(SendMessageA(pl.m_hList, LVM_GETCOLUMNWIDTH, 1, 0));
        FitValueColumn(pl);
        SendMessageA(pl.m_hList, LVM_SETCOLUMNWIDTH, 1, MAKELPARAM(static_cast<WORD>(pl.m_valueWidth), 0));
      }
      return 0;
    case LVN_BEGINLABELEDITA:
      // Non-zero refuses the list view's own label editing.
      return 1;
    default:
      return 0;
  }
}

void OnCommand(kwPropertyList& pl, WPARAM wParam) {
  const WORD code = HIWORD(wParam);
  // A new selection in the choice list commits at once, without Enter; only the cancel command
  // discards the text.
  if (wParam == kCommandCommit || wParam == kCommandCancel || code == CBN_SELCHANGE) {
    if (!pl.m_bEditing) return;
    // Saved because EndEdit resets the field.
    const int row = pl.m_editedRow;
    EndEdit(pl, wParam != kCommandCancel);
    SetFocus(pl.m_hList);
    // With focus and mark back on the row, pressing Enter opens it again through StartEdit.
    SendMessageA(pl.m_hList, LVM_SETSELECTIONMARK, 0, row);
  } else if (code == EN_KILLFOCUS || code == CBN_KILLFOCUS) {
    // Moving elsewhere commits the edit, and the focus is left where the user put it.
    if (pl.m_bEditing) EndEdit(pl, true);
  }
}

LRESULT AppendRow(kwPropertyList& pl, kwPropertyListItem* record) {
  if (!record) return -1;
  LVITEMA item{};
  item.mask = LVIF_TEXT | LVIF_PARAM;
  item.iItem = pl.m_rowCount;
  item.pszText = const_cast<LPSTR>(record->m_pName ? record->m_pName : "");
  // The list keeps this bare pointer; the control neither copies nor frees the record.
  item.lParam = reinterpret_cast<LPARAM>(record);
  const LRESULT index = SendMessageA(pl.m_hList, LVM_INSERTITEMA, 0, reinterpret_cast<LPARAM>(&item));
  if (index < 0) return -1;
  LVITEMA sub{};
  sub.iSubItem = 1;
  sub.pszText = LPSTR_TEXTCALLBACKA;
  SendMessageA(pl.m_hList, LVM_SETITEMTEXTA, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(&sub));
  // Laid out after each row, as the new one may bring up the scroll bar and narrow the Value
  // column. The fit asks the list for its count, so m_rowCount can follow.
  Layout(pl);
  pl.m_rowCount++;
  return index;
}

bool OnCreate(HWND hwnd) {
  auto pl = std::make_unique<kwPropertyList>();
  pl->m_hWnd = hwnd;
  pl->m_hInstance = reinterpret_cast<HINSTANCE>(GetWindowLongPtrA(hwnd, GWLP_HINSTANCE));
  TakeListArea(*pl);
  pl->m_hList =
      CreateWindowExA(0, WC_LISTVIEWA, "", WS_CHILD | WS_VISIBLE | WS_TABSTOP | LVS_REPORT | LVS_SINGLESEL, pl->m_listX,
                      pl->m_listY, pl->m_listWidth, pl->m_listHeight, hwnd,
                      reinterpret_cast<HMENU>(static_cast<INT_PTR>(kwPROPERTY_LIST_ID)), pl->m_hInstance, nullptr);
  if (!pl->m_hList) return false;
  SetWindowLongPtrA(pl->m_hList, GWL_EXSTYLE, GetWindowLongPtrA(pl->m_hList, GWL_EXSTYLE) | WS_EX_CLIENTEDGE);
  SendMessageA(pl->m_hList, LVM_SETEXTENDEDLISTVIEWSTYLE, 0, LVS_EX_FULLROWSELECT | LVS_EX_GRIDLINES);
  pl->m_nameWidth = static_cast<i32>(static_cast<f32>(pl->m_listWidth) * 0.3f);
  pl->m_valueWidth = pl->m_listWidth - pl->m_nameWidth;
  LVCOLUMNA column{};
  column.mask = LVCF_FMT | LVCF_WIDTH | LVCF_TEXT | LVCF_SUBITEM;
  column.fmt = LVCFMT_LEFT;
  column.cx = pl->m_nameWidth;
  column.pszText = const_cast<LPSTR>("Name");
  column.iSubItem = 0;
  // The message returns the new column's index, so 0 and then 1 mean success.
  bool ok = SendMessageA(pl->m_hList, LVM_INSERTCOLUMNA, 0, reinterpret_cast<LPARAM>(&column)) == 0;
  column.cx = pl->m_valueWidth;
  column.pszText = const_cast<LPSTR>("Value");
  column.iSubItem = 1;
  ok = ok && SendMessageA(pl->m_hList, LVM_INSERTCOLUMNA, 1, reinterpret_cast<LPARAM>(&column)) == 1;
  if (!ok) {
    DestroyWindow(pl->m_hList);
    return false;
  }
  // Done last, so the failure path above destroys a list that was never subclassed.
  Subclass(pl->m_hList, ListProc);
  // From here the window property owns the object; WM_DESTROY takes it back. On the earlier
  // returns the unique_ptr frees it, and the -1 given for WM_CREATE makes the window's creation
  // fail.
  SetPropA(hwnd, kInstanceProp, pl.release());
  return true;
}

LRESULT PropertyListProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  if (msg == WM_CREATE) return OnCreate(hwnd) ? 0 : -1;
  kwPropertyList* pl = ListOf(hwnd);
  if (!pl) return DefWindowProcA(hwnd, msg, wParam, lParam);
  switch (msg) {
    case LVM_INSERTITEMA:
      // The control reuses list view message numbers with its own meaning: lParam is the row's
      // record here, not an LVITEMA.
      return AppendRow(*pl, reinterpret_cast<kwPropertyListItem*>(lParam));
    case LVM_DELETEALLITEMS: {
      // An edit in progress ends first: its row's record may go with the rows.
      if (pl->m_bEditing) EndEdit(*pl, false);
      SendMessageA(pl->m_hList, LVM_DELETEALLITEMS, 0, 0);
      // The next AppendRow inserts at this index, so it must restart with the empty list.
      pl->m_rowCount = 0;
      RECT rc{};
      GetClientRect(pl->m_hList, &rc);
      HDC dc = GetDC(pl->m_hList);
      FillRect(dc, &rc, GetSysColorBrush(COLOR_MENU));
      ReleaseDC(pl->m_hList, dc);
      return TRUE;
    }
    case LVM_UPDATE:
      // Refreshes every row whatever row the sender names. EndEdit clears the flag before it
      // notifies, so an owner may send this from its change handler.
      if (!pl->m_bEditing) {
        LVITEMA sub{};
        sub.iSubItem = 1;
        sub.pszText = LPSTR_TEXTCALLBACKA;
        for (int row = 0; row < pl->m_rowCount; ++row) {
          SendMessageA(pl->m_hList, LVM_SETITEMTEXTA, static_cast<WPARAM>(row), reinterpret_cast<LPARAM>(&sub));
        }
        if (pl->m_hEdit) InvalidateRect(pl->m_hEdit, nullptr, TRUE);
      }
      return 0;
    case WM_SIZE:
      // The editors sit at fixed pixel positions, so the edit ends before the layout moves. With
      // an editor window open the text is committed; with just the file dialog open the edit is
      // dropped.
      if (pl->m_bEditing) EndEdit(*pl, pl->m_hEdit || pl->m_hChoice);
      Layout(*pl);
      InvalidateRect(hwnd, nullptr, TRUE);
      return 0;
    case WM_NOTIFY:
      return OnNotify(*pl, reinterpret_cast<NMHDR*>(lParam));
    case WM_COMMAND:
      OnCommand(*pl, wParam);
      return 0;
    case WM_SETFONT:
      return 1;
    case WM_DESTROY: {
      std::unique_ptr<kwPropertyList> owned(pl);
      // The property goes first, so messages that reach the control while the list is destroyed
      // get default handling. The object itself lives until the end of this block.
      RemovePropA(hwnd, kInstanceProp);
      if (owned->m_hList) DestroyWindow(owned->m_hList);
      return 0;
    }
    default:
      return DefWindowProcA(hwnd, msg, wParam, lParam);
  }
}

}  // namespace

// Must succeed before a window of this class can be created; false also when the class is already
// registered.
bool kwRegisterPropertyList(HINSTANCE instance) {
  WNDCLASSEXA wc{};
  wc.cbSize = sizeof(wc);
  wc.style = 0;
  wc.lpfnWndProc = PropertyListProc;
  wc.hInstance = instance;
  wc.hCursor = LoadCursorA(nullptr, IDC_ARROW);
  // A system colour used as a class brush is given as its index plus one.
  wc.hbrBackground = reinterpret_cast<HBRUSH>(static_cast<INT_PTR>(COLOR_MENU + 1));
  wc.lpszClassName = kClassName;
  return RegisterClassExA(&wc) != 0;
}
