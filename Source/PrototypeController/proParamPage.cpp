/*
 * Lets the user pick a prototype and edit its parameters in a dialog page. AddToEditor registers
 * the template, has the rollout made and attaches it, which fills the list. A choice then runs
 * from PageProc through Select to ShowSheet, and an edit goes from PageProc to the sheet. A row
 * number in the combo box is also the index into m_prototypes, so the two must be filled together.
 * The page does not own the prototypes: call RefreshList when a registry changes.
 */
#include "PrototypeController/proParamPage.h"

#include <algorithm>

#include "FrameworkBase/tbmTabManager.h"
#include "PrototypeController/proModuleBuilding.h"
#include "PrototypeController/proModuleTree.h"
#include "PrototypeController/proPrototype.h"
#include "User32/plUser32.h"
#include "window/kwPropertyList.h"

namespace {

constexpr short kPageWidth = 186;
constexpr short kPageHeight = 290;

}  // namespace

void proParamPage::RegisterResource() {
  using Item = plUser32::DialogItemTemplate;
  plUser32::DialogTemplate page;
  page.style = WS_CHILD | DS_SETFONT;
  page.cx = kPageWidth;
  page.cy = kPageHeight;
  page.fontName = "MS Sans Serif";
  page.pointSize = 8;
  // The combo box's height of 160 includes its dropped list. The sheet gets 182 by 266 units,
  // which leaves 2 free at the right and bottom. The PROPERTYLIST class must be registered before
  // a dialog is made from this template.
  page.items = {
      Item{"STATIC", "Prototype :", 0xFFFF, WS_VISIBLE | SS_LEFT, 0, 4, 6, 50, 8},
      Item{"COMBOBOX", "", kIdcPrototypes, WS_VISIBLE | WS_TABSTOP | WS_VSCROLL | CBS_DROPDOWNLIST, 0, 56, 4, 126, 160},
      Item{"PROPERTYLIST", "", kIdcSheet, WS_VISIBLE | WS_TABSTOP, 0, 2, 22, kPageWidth - 4, kPageHeight - 24},
  };
  plUser32::RegisterDialogResource(kPageDialog, page);
}

void proParamPage::AddToEditor() {
  // Must come first, since the rollout's dialog is made from this template.
  RegisterResource();
  tbmTabManager::AddTab(kTabName);
  HWND page = tbmTabManager::AddRollout(kTabName, kTitle, kPageDialog, &proParamPage::PageProc,
                                        reinterpret_cast<LONG_PTR>(this));
  if (page) Attach(page);
}

void proParamPage::Attach(HWND page) {
  m_hPage = page;
  RefreshList();
}

void proParamPage::Detach() {
  // The user data is cleared if the window still lives and still points here; a later message then
  // finds no page in PageProc.
  if (m_hPage && IsWindow(m_hPage) && GetWindowLongPtrA(m_hPage, GWLP_USERDATA) == reinterpret_cast<LONG_PTR>(this))
    SetWindowLongPtrA(m_hPage, GWLP_USERDATA, 0);
  m_hPage = nullptr;
  m_sheet.Clear();
  m_prototypes.clear();
  m_pSelected = nullptr;
}

void proParamPage::RefreshList() {
  m_prototypes.clear();
  if (const proModuleTree* trees = proModuleTree::GetInstance())
    for (proPrototype* p : trees->GetRegistry().GetPrototypes()) m_prototypes.push_back(p);
  if (const proModuleBuilding* buildings = proModuleBuilding::GetInstance())
    for (proPrototype* p : buildings->GetRegistry().GetPrototypes()) m_prototypes.push_back(p);
  if (!m_hPage) return;
  HWND list = GetDlgItem(m_hPage, kIdcPrototypes);
  SendMessageA(list, CB_RESETCONTENT, 0, 0);
  // The box has no sorting style, so the rows keep the order of m_prototypes.
  for (const proPrototype* p : m_prototypes)
    SendMessageA(list, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(p->GetName().GetText()));
  // Compares addresses and does not read the old choice, which may be gone by now.
  const auto kept = std::find(m_prototypes.begin(), m_prototypes.end(), m_pSelected);
  if (kept == m_prototypes.end()) {
    m_pSelected = nullptr;
    ShowSheet();
  } else {
    SendMessageA(list, CB_SETCURSEL, static_cast<WPARAM>(kept - m_prototypes.begin()), 0);
  }
}

// A row of -1, which the box reports when nothing is chosen, counts as outside and clears the
// selection.
bool proParamPage::Select(i32 row) {
  const bool inside = row >= 0 && static_cast<size_t>(row) < m_prototypes.size();
  m_pSelected = inside ? m_prototypes[static_cast<size_t>(row)] : nullptr;
  if (m_hPage)
    SendMessageA(GetDlgItem(m_hPage, kIdcPrototypes), CB_SETCURSEL, static_cast<WPARAM>(inside ? row : -1), 0);
  ShowSheet();
  return inside;
}

void proParamPage::ShowSheet() {
  m_sheet.Clear();
  if (m_pSelected) m_pSelected->FillParamSet(m_sheet);
  if (m_hPage) m_sheet.Show(GetDlgItem(m_hPage, kIdcSheet));
}

INT_PTR proParamPage::PageProc(HWND dialog, UINT msg, WPARAM wParam, LPARAM lParam) {
  auto* page = reinterpret_cast<proParamPage*>(GetWindowLongPtrA(dialog, GWLP_USERDATA));
  // While the dialog is being made m_hPage is not set yet, so its early messages are left to
  // default handling.
  if (!page || page->m_hPage != dialog) return 0;
  if (msg == WM_COMMAND && LOWORD(wParam) == kIdcPrototypes && HIWORD(wParam) == CBN_SELCHANGE) {
    page->Select(static_cast<i32>(SendMessageA(GetDlgItem(dialog, kIdcPrototypes), CB_GETCURSEL, 0, 0)));
    return 1;
  }
  if (msg == WM_NOTIFY) {
    const auto* header = reinterpret_cast<const NMHDR*>(lParam);
    if (header && header->code == kwPROPERTY_CHANGED) {
      page->m_sheet.OnChanged(static_cast<i32>(header->idFrom));
      return 1;
    }
  }
  return 0;
}
