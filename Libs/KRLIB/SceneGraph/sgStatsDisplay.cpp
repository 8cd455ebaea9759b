/*
 * Collects text entries reported by scene nodes and shows them in a dialog with a tree and a text
 * pane. AddEntry files entries by node, Refresh rebuilds the tree from them, and selecting a line
 * shows that entry's text. Tree lines carry plain pointers to the entries, so an entry must stay
 * alive while its line can be selected. The dialog finds its display through the window's user
 * data, which is cleared before the window is destroyed.
 */
#include "SceneGraph/sgStatsDisplay.h"

#include <strings.h>

#include "Overlay/DLL/koWin32ImageList.h"
#include "SceneGraph/sgNode.h"
#include "User32/plComCtl32TreeView.h"
#include "User32/plUser32.h"
#include "User32/plUser32Dialog.h"

namespace {

// Escape in the viewer's tree or text closes the viewer, as the user
// expects of a tool window; the control's own procedure is kept in its user
// data.
LRESULT CloseOnEscapeProc(HWND control, UINT message, WPARAM wParam, LPARAM lParam) {
  const auto own = reinterpret_cast<WNDPROC>(GetWindowLongPtrA(control, GWLP_USERDATA));
  if (message == WM_KEYDOWN && wParam == VK_ESCAPE) {
    // Posted rather than sent, so this procedure returns before the dialog, and the control with
    // it, is destroyed.
    PostMessageA(GetParent(control), WM_CLOSE, 0, 0);
    return 0;
  }
  return own ? CallWindowProcA(own, control, message, wParam, lParam)
             : DefWindowProcA(control, message, wParam, lParam);
}

void CloseOnEscape(HWND control) {
  if (!control) return;
  const LONG_PTR own = GetWindowLongPtrA(control, GWLP_WNDPROC);
  // The old procedure must be stored before the new one is installed, because CloseOnEscapeProc
  // reads it for the messages it passes on.
  SetWindowLongPtrA(control, GWLP_USERDATA, own);
  SetWindowLongPtrA(control, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&CloseOnEscapeProc));
}

}  // namespace

// The node icon has to stay first: GetImageIndex answers 0 for a name it does not know.
sgStatsDisplay::sgStatsDisplay() : m_icons{kNodeIcon, kDescIcon} {}

sgStatsDisplay::~sgStatsDisplay() {
  if (m_hDialog && IsWindow(m_hDialog)) {
    // Clearing the user data first keeps the messages sent during DestroyWindow from reaching an
    // object that is being destroyed. The IsWindow test covers a dialog that has already gone.
    SetWindowLongPtrA(m_hDialog, GWL_USERDATA, 0);
    DestroyWindow(m_hDialog);
  }
}

// m_icons is kept, so image indexes stay the same from one report to the next.
void sgStatsDisplay::Clear() {
  m_nodeEntries.clear();
  m_entries.clear();
}

// The search is linear and also matches a null node, so entries without a node share one slot.
i32 sgStatsDisplay::FindSlot(const sgNode* node) const {
  for (size_t i = 0; i < m_nodeEntries.size(); ++i)
    if (m_nodeEntries[i].first == node) return static_cast<i32>(i);
  return -1;
}

void sgStatsDisplay::AddIcons(const sgStatsNode& entry) {
  const std::string icon = entry.m_icon.GetText() ? entry.m_icon.GetText() : "";
  bool known = icon.empty();
  // File names are compared without regard to case, so two spellings of one icon share an image.
  for (const std::string& name : m_icons) known = known || strcasecmp(name.c_str(), icon.c_str()) == 0;
  if (!known) m_icons.push_back(icon);
  for (const sgStatsNodePtr& child : entry.m_children)
    if (child) AddIcons(*child);
}

void sgStatsDisplay::AddEntry(const sgStatsNodePtr& entry) {
  if (!entry) return;
  m_entries.push_back(entry);
  sgNode* node = entry->m_pNode;
  sgNode* parent = node ? node->GetParent() : nullptr;
  const i32 slot = FindSlot(node);
  // The first entry for a node takes its slot and later ones become that entry's children. A
  // graphic node that reports its class, then "Matrix", then "Graphic" ends up with one slot
  // holding two children.
  if (slot >= 0 && m_nodeEntries[slot].second) {
    m_nodeEntries[slot].second->m_children.push_back(entry);
  } else if (slot >= 0) {
    // A node that reports after one of its children takes its placeholder.
    m_nodeEntries[slot].second = entry;
  } else {
    m_nodeEntries.emplace_back(node, entry);
  }
  if (parent) {
    i32 parentSlot = FindSlot(parent);
    if (parentSlot < 0) {
      // Reserves a slot for a parent that has not reported yet. Slots are addressed by index
      // because emplace_back may move the vector's elements.
      m_nodeEntries.emplace_back(parent, sgStatsNodePtr());
      parentSlot = static_cast<i32>(m_nodeEntries.size()) - 1;
    }
    // A parent already set by the caller is kept. The pointer does not own its target, which is
    // held by the slot and by m_entries.
    if (!entry->m_parent) entry->m_parent = m_nodeEntries[parentSlot].second.get();
  }
  AddIcons(*entry);
}

sgStatsNodePtr sgStatsDisplay::AddEntry(sgNode* node, const char* label, const char* icon, const krString& text) {
  auto entry = std::make_shared<sgStatsNode>();
  entry->m_pNode = node;
  entry->m_label = label;
  entry->m_icon = icon;
  entry->m_text = text;
  AddEntry(entry);
  return entry;
}

// Hangs the entry directly under the given one without consulting the node slots, which allows
// nesting deeper than AddEntry gives. With a null parent nothing is recorded and the result is
// empty.
sgStatsNodePtr sgStatsDisplay::AddChildEntry(const sgStatsNodePtr& parent, const char* label, const char* icon,
                                             const krString& text) {
  if (!parent) return sgStatsNodePtr();
  auto entry = std::make_shared<sgStatsNode>();
  entry->m_pNode = parent->m_pNode;
  entry->m_label = label;
  entry->m_icon = icon;
  entry->m_text = text;
  entry->m_parent = parent.get();
  parent->m_children.push_back(entry);
  m_entries.push_back(entry);
  AddIcons(*entry);
  return entry;
}

// The index is valid for the image list because Refresh builds that list from m_icons in the same
// order.
i32 sgStatsDisplay::GetImageIndex(const krString& icon) const {
  const char* name = icon.IsEmpty() ? kNodeIcon : icon.GetText();
  for (size_t i = 0; i < m_icons.size(); ++i)
    if (strcasecmp(m_icons[i].c_str(), name) == 0) return static_cast<i32>(i);
  return 0;
}

void sgStatsDisplay::ConvertText(const krString& text, krString& out) {
  std::string converted;
  const char* p = text.GetText() ? text.GetText() : "";
  for (; *p; ++p) {
    const char* piece = *p == '\n' ? "\r\n" : *p == '\t' ? "    " : nullptr;
    const size_t length = piece ? std::strlen(piece) : 1;
    // A piece is added whole or not at all, so a line break is not cut in half, and the text ends
    // at the first piece that does not fit. "a\tb\n" takes 1 + 4 + 1 + 2 = 8 characters.
    if (converted.size() + length > kTextSize - 1) break;
    if (piece) {
      converted += piece;
    } else {
      converted += *p;
    }
  }
  out = converted.c_str();
  if (converted.empty()) out.Truncate(0);
}

HTREEITEM sgStatsDisplay::Insert(HTREEITEM parent, const char* label, i32 image, LPARAM param) {
  TVINSERTSTRUCTA insert{};
  insert.hParent = parent ? parent : TVI_ROOT;
  // Appending after the last sibling keeps the lines in the order of the calls.
  insert.hInsertAfter = TVI_LAST;
  insert.item.mask = TVIF_TEXT | TVIF_IMAGE | TVIF_SELECTEDIMAGE | TVIF_PARAM;
  insert.item.pszText = const_cast<LPSTR>(label ? label : "");
  insert.item.iImage = image;
  // The tree view has a separate image for a selected line; giving it the same index keeps the
  // icon from changing on selection.
  insert.item.iSelectedImage = image;
  insert.item.lParam = param;
  return reinterpret_cast<HTREEITEM>(SendMessageA(m_hTree, TVM_INSERTITEMA, 0, reinterpret_cast<LPARAM>(&insert)));
}

void sgStatsDisplay::InsertChildren(const sgStatsNode& entry, HTREEITEM under) {
  for (const sgStatsNodePtr& child : entry.m_children) {
    if (!child) continue;
    // The item handle is stored because the recursion below needs it as the parent of the next
    // level.
    child->m_treeItem =
        Insert(under, child->m_label.GetText(), GetImageIndex(child->m_icon), reinterpret_cast<LPARAM>(child.get()));
    InsertChildren(*child, child->m_treeItem);
  }
}

void sgStatsDisplay::Refresh(sgNode*) {
  // WindowProc nulls the handle when the dialog closes, so a refresh after that does nothing.
  if (!m_hTree) return;
  krStringArray names;
  for (const std::string& icon : m_icons) names.push_back(krString(icon.c_str()));
  auto images = std::make_shared<koWin32ImageList>();
  images->Create(m_hInstance, names);
  m_imageList = images;
  SendMessageA(m_hTree, TVM_SETIMAGELIST, TVSIL_NORMAL, reinterpret_cast<LPARAM>(m_imageList->GetHandle()));
  // Deleting TVI_ROOT empties the tree, so the loop below does not add to the lines of an earlier
  // refresh.
  SendMessageA(m_hTree, TVM_DELETEITEM, 0, reinterpret_cast<LPARAM>(TVI_ROOT));
  const i32 desc = GetImageIndex(krString(kDescIcon));
  // Slots are in the order nodes first reported, parents before children.
  for (const auto& [node, entry] : m_nodeEntries) {
    // A placeholder whose node has not reported gets no line.
    if (!entry) continue;
    const HTREEITEM parent = entry->m_parent ? entry->m_parent->m_treeItem : nullptr;
    entry->m_treeItem =
        Insert(parent, entry->m_label.GetText(), GetImageIndex(entry->m_icon), reinterpret_cast<LPARAM>(entry.get()));
    // The zero parameter marks a line without text of its own; WindowProc tests for it and leaves
    // the text pane as it is.
    const HTREEITEM descItem = Insert(entry->m_treeItem, "Desc", desc, 0);
    InsertChildren(*entry, descItem);
  }
}

bool sgStatsDisplay::Create(HINSTANCE instance, HWND parent, i32 dialogId, i32 treeId, i32 textId) {
  m_nodeEntries.clear();
  m_entries.clear();
  // The display's address travels as the creation parameter and reaches DialogProc with
  // WM_INITDIALOG, before this call returns.
  m_hDialog = CreateDialogParamA(instance, MAKEINTRESOURCEA(dialogId), parent, &sgStatsDisplay::DialogProc,
                                 reinterpret_cast<LPARAM>(this));
  m_hInstance = instance;
  m_treeId = treeId;
  m_textId = textId;
  if (!m_hDialog) return false;
  RECT parentRect{};
  RECT own{};
  if (parent) GetWindowRect(parent, &parentRect);
  GetWindowRect(m_hDialog, &own);
  // Puts the dialog against the parent's right edge at its own size: a parent with right 800 and
  // top 50 and a dialog 300 wide give position (800, 50) and width 300. Without a parent the
  // rectangle stays zero and the dialog goes to (0, 0).
  SetWindowPos(m_hDialog, HWND_NOTOPMOST, parentRect.right, parentRect.top, own.right - own.left, own.bottom - own.top,
               SWP_SHOWWINDOW);
  m_hTree = GetDlgItem(m_hDialog, treeId);
  m_hText = GetDlgItem(m_hDialog, textId);
  CloseOnEscape(m_hTree);
  CloseOnEscape(m_hText);
  return true;
}

INT_PTR sgStatsDisplay::DialogProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_INITDIALOG) SetWindowLongPtrA(dialog, GWL_USERDATA, lParam);
  auto* display = reinterpret_cast<sgStatsDisplay*>(GetWindowLongPtrA(dialog, GWL_USERDATA));
  if (display) return display->WindowProc(dialog, message, wParam, lParam);
  // Messages that arrive before WM_INITDIALOG, or after the user data was cleared, find no display
  // and get the default handling.
  return FALSE;
}

LRESULT sgStatsDisplay::WindowProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
  const bool escape = message == WM_KEYDOWN && wParam == VK_ESCAPE;
  if (message == WM_CLOSE || escape) {
    // Must precede DestroyWindow, whose messages would otherwise come back into this method.
    SetWindowLongPtrA(dialog, GWL_USERDATA, 0);
    DestroyWindow(dialog);
    if (dialog == m_hDialog) m_hDialog = m_hTree = m_hText = nullptr;
    return 0;
  }
  if (message == WM_NOTIFY) {
    const auto* header = reinterpret_cast<const NMHDR*>(lParam);
    if (header && header->hwndFrom == m_hTree && header->code == TVN_SELCHANGEDA) {
      TVITEMA item{};
      item.mask = TVIF_PARAM | TVIF_HANDLE;
      // The selected line is asked from the tree itself, then its parameter is fetched; that
      // parameter is the address of the entry that Insert stored.
      item.hItem = reinterpret_cast<HTREEITEM>(SendMessageA(m_hTree, TVM_GETNEXTITEM, TVGN_CARET, 0));
      if (item.hItem && SendMessageA(m_hTree, TVM_GETITEMA, 0, reinterpret_cast<LPARAM>(&item)) && item.lParam) {
        krString shown;
        ConvertText(reinterpret_cast<const sgStatsNode*>(item.lParam)->m_text, shown);
        // The control takes a copy of the text, so the local string may go out of scope.
        SetWindowTextA(m_hText, shown.GetText() ? shown.GetText() : "");
      }
    }
  }
  return 0;
}

sgStats::sgStats() = default;

// The display is shared between m_display and the caller. Its window cannot outlive it, since the
// destructor destroys the dialog.
std::shared_ptr<sgStatsDisplay> sgStats::CreateDisplay(HINSTANCE instance, HWND parent, i32 dialogId, i32 treeId,
                                                       i32 textId) {
  auto display = std::make_shared<sgStatsDisplay>();
  display->Create(instance, parent, dialogId, treeId, textId);
  m_display = display;
  return display;
}
