/*
 * Keeps the controllers dialog and its tabbed pages in one process-wide record. Create makes the
 * dialog and the page map, AddTab needs both, and AddRollout needs a page that AddTab made. The
 * map owns the pages, while each tab item carries a plain pointer to its page, which the dialog
 * procedure follows to hide the old page and show the new one.
 */
#include "FrameworkBase/tbmTabManager.h"

#include <cstdio>
#include <cstring>
#include <map>
#include <memory>

#include "Core/krINI.h"
#include "Core/krLogChannelManager.h"
#include "Core/krPath.h"
#include "Core/krStringBasic.h"
#include "FrameworkBase/fwkDisplaySettings.h"
#include "FrameworkBase/fwkFrameWnd.h"
#include "FrameworkBase/tbmDialogResources.h"
#include "FrameworkBase/tbmRolloutManager.h"
#include "FrameworkBase/wdLogChannels.h"
#include "FrameworkBase/wdUsersPlacement.h"
#include "User32/plComCtl32.h"
#include "User32/plSystemLibraries.h"
#include "User32/plUser32.h"

namespace {

constexpr char kSection[] = "WINDOW_CONTROLLER";
// Create passes this value and WM_INITDIALOG checks it, so a dialog made with any other parameter
// is not placed.
constexpr LPARAM kCreateParam = -1;

// Ordering without case makes "Units" and "UNITS" one key for count, find and emplace alike.
struct NameLess {
  bool operator()(const krString& a, const krString& b) const {
    return krString::StrICmp(a.GetText(), b.GetText()) < 0;
  }
};
typedef std::map<krString, std::unique_ptr<tbmRolloutManager>, NameLess> PageMap;

// The window's process-wide state.
struct TabWindow {
  HWND dialog = nullptr;
  HWND pageDialog = nullptr;  // the copy the pages use
  // What Show last set; the toggle goes by this flag and does not ask the window.
  u8 visible = 0;
  std::unique_ptr<PageMap> pages;
  // Raised before use, so the first page gets 0x10001. Destroy does not set it back, so numbers
  // are not reused.
  i32 pageCounter = 0x10000;
};

TabWindow& Tabs() {
  static TabWindow tabs;
  return tabs;
}

HWND TabControl() { return GetDlgItem(Tabs().dialog, tbmIDC_TABS); }

// The index is -1 when no tab is selected, which gives null here.
tbmRolloutManager* PageOfTab(int index) {
  TCITEMA item{};
  item.mask = TCIF_PARAM;
  if (index < 0 ||
      !SendMessageA(TabControl(), TCM_GETITEMA, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(&item)))
    return nullptr;
  return reinterpret_cast<tbmRolloutManager*>(item.lParam);
}

// The rectangle kept in "users.ini", or false when there is none worth using.
bool ReadPlacement(RECT& rect) { return wdReadUsersPlacement(kSection, rect, "tbmTabManager"); }

void Place(HWND dialog) {
  RECT rect{};
  int height;
  if (ReadPlacement(rect)) {
    height = rect.bottom - rect.top;
    SetWindowPos(dialog, nullptr, rect.left, rect.top, rect.right - rect.left, height, SWP_NOZORDER);
  } else {
    // Along the right edge of the work area, as high as it.
    RECT work{}, own{};
    // The work area leaves out the taskbar. With its right edge at 1920 and a dialog 300 wide, the
    // left edge becomes 1620.
    SystemParametersInfoA(SPI_GETWORKAREA, 0, &work, 0);
    GetWindowRect(dialog, &own);
    const int width = own.right - own.left;
    height = work.bottom - work.top;
    SetWindowPos(dialog, nullptr, work.right - width, work.top, width, height, SWP_NOZORDER);
  }
  HWND status = GetDlgItem(dialog, tbmIDC_STATUS);
  RECT text{};
  GetWindowRect(status, &text);
  // The height is that of the whole window but the controls are placed in its client area, hence
  // the caption is taken off. With height 800, caption 23 and text 13, y is 800 - 44 = 756 and the
  // tab control becomes 748 high.
  const int y = height - (GetSystemMetrics(SM_CYCAPTION) + (text.bottom - text.top) + 8);
  SetWindowPos(status, nullptr, 10, y, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
  HWND tabs = GetDlgItem(dialog, tbmIDC_TABS);
  RECT tab{};
  GetWindowRect(tabs, &tab);
  SetWindowPos(tabs, nullptr, 0, 0, tab.right - tab.left, y - 8, SWP_NOMOVE | SWP_NOZORDER);
}

void SavePlacement(HWND dialog) {
  RECT r{};
  GetWindowRect(dialog, &r);
  wdSaveUsersPlacement(kSection, r);
}

}  // namespace

// A second call keeps the existing dialog and pages. When the dialog cannot be made the map is
// still created, so AddTab tests for both.
void tbmTabManager::Create() {
  if (g_bFullScreen) return;
  INITCOMMONCONTROLSEX init{sizeof(INITCOMMONCONTROLSEX), ICC_BAR_CLASSES};
  InitCommonControlsEx(&init);
  TabWindow& s = Tabs();
  if (!s.dialog) {
    HWND main = fwkFrameWnd::GetMainWindow();
    HINSTANCE instance = main ? reinterpret_cast<HINSTANCE>(GetWindowLongPtrA(main, GWLP_HINSTANCE)) : nullptr;
    if (!instance) instance = GetModuleHandleA(nullptr);
    // WM_INITDIALOG arrives inside this call, before s.dialog is assigned. That is why Place works
    // from the handle it is given and not through TabControl().
    s.dialog = CreateDialogParamA(instance, MAKEINTRESOURCEA(tbmIDD_CONTROLLERS), main, DialogProc, kCreateParam);
    if (!s.dialog) {
      KR_LOG(wdLOG_EDITOR_ERROR, "[tbmTabManager] the controllers window could not be created");
    } else {
      SetWindowPos(s.dialog, HWND_TOP, 0, 0, 0, 0, SWP_NOSIZE | SWP_NOMOVE | SWP_NOACTIVATE);
    }
    s.pageDialog = s.dialog;
  }
  if (!s.pages) s.pages = std::make_unique<PageMap>();
}

// The pages go first, so their destructors run while the dialog they were placed in still exists.
void tbmTabManager::Destroy() {
  if (g_bFullScreen) return;
  TabWindow& s = Tabs();
  if (s.pages) {
    while (!s.pages->empty()) s.pages->erase(s.pages->begin());
  }
  s.pageDialog = nullptr;
  s.pages.reset();
  // WM_DESTROY is handled within this call, while the window still has a rectangle to save.
  if (s.dialog) DestroyWindow(s.dialog);
  s.dialog = nullptr;
  s.visible = 0;
}

i32 tbmTabManager::Show(i32 how) {
  if (g_bFullScreen) return 1;
  TabWindow& s = Tabs();
  if (!s.dialog) return 0;
  switch (how) {
    case 0:
      s.visible = 1;
      // ShowWindow answers whether the window was visible before, so showing a hidden window gives
      // 0.
      return ShowWindow(s.dialog, SW_SHOWNA);
    case 1:
      s.visible = 0;
      return ShowWindow(s.dialog, SW_HIDE);
    case 2:
      s.visible = s.visible ? 0 : 1;
      return ShowWindow(s.dialog, s.visible ? SW_SHOWNA : SW_HIDE);
    default:
      return 0;
  }
}

// A null name becomes the key "null", and a name already present leaves everything as it was.
void tbmTabManager::AddTab(const char* name) {
  if (g_bFullScreen) return;
  TabWindow& s = Tabs();
  if (!s.pages || !s.dialog) return;
  const krString key(name ? name : "null");
  if (s.pages->count(key)) return;
  const i32 number = ++s.pageCounter;
  TCITEMA item{};
  item.mask = TCIF_TEXT | TCIF_IMAGE;
  item.iImage = -1;
  item.pszText = const_cast<LPSTR>(key.GetText());
  // The number always exceeds the count: the tab goes last.
  const LRESULT index =
      SendMessageA(TabControl(), TCM_INSERTITEMA, static_cast<WPARAM>(number), reinterpret_cast<LPARAM>(&item));
  auto page = std::make_unique<tbmRolloutManager>(number);
  page->SetName(key.GetText());
  item.mask = TCIF_PARAM;
  item.lParam = reinterpret_cast<LPARAM>(page.get());
  SendMessageA(TabControl(), TCM_SETITEMA, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(&item));
  // Read before the move below, which leaves `page` null.
  HWND window = page->GetWindow();
  s.pages->emplace(key, std::move(page));
  // The control selects its first tab without sending TCN_SELCHANGE, so the first page is shown
  // here; later ones wait for their tab to be chosen.
  if (s.pages->size() == 1) ShowWindow(window, SW_SHOWNA);
}

HWND tbmTabManager::AddRollout(const char* pageName, const char* title, i32 dialogId, DLGPROC proc, LONG_PTR context) {
  if (g_bFullScreen) return nullptr;
  tbmRolloutManager* page = FindPage(pageName);
  return page ? page->AddRollout(title, dialogId, proc, context) : nullptr;
}

INT_PTR tbmTabManager::DialogProc(HWND dialog, UINT msg, WPARAM, LPARAM lParam) {
  switch (msg) {
    case WM_INITDIALOG:
      if (lParam != kCreateParam) {
        KR_LOG(wdLOG_EDITOR_WARNING, "[tbmTabManager] unhandled message");
        return FALSE;
      }
      Place(dialog);
      return TRUE;
    case WM_NOTIFY: {
      const NMHDR* hdr = reinterpret_cast<const NMHDR*>(lParam);
      if (!hdr || hdr->idFrom != tbmIDC_TABS) return FALSE;
      if (hdr->code == TCN_SELCHANGING || hdr->code == TCN_SELCHANGE) {
        // During TCN_SELCHANGING the old tab is still current, and by TCN_SELCHANGE the new one
        // is. The same query therefore finds first the page to hide, then the page to show.
        const int index = static_cast<int>(SendMessageA(hdr->hwndFrom, TCM_GETCURSEL, 0, 0));
        if (tbmRolloutManager* page = PageOfTab(index)) {
          ShowWindow(page->GetWindow(), hdr->code == TCN_SELCHANGING ? SW_HIDE : SW_SHOWNA);
        }
        return TRUE;
      }
      return FALSE;
    }
    case WM_DESTROY:
      SavePlacement(dialog);
      return FALSE;
    default:
      return FALSE;
  }
}

HWND tbmTabManager::GetDialog() { return Tabs().dialog; }

void tbmTabManager::SetStatusText(const char* text) {
  if (HWND status = Tabs().dialog ? GetDlgItem(Tabs().dialog, tbmIDC_STATUS) : nullptr)
    SetWindowTextA(status, text ? text : "");
}

HWND tbmTabManager::GetPageDialog() { return Tabs().pageDialog; }

bool tbmTabManager::IsVisible() { return Tabs().visible != 0; }

// A null name finds nothing, even though AddTab files a null name under "null"; that page is
// reached by the text "null".
tbmRolloutManager* tbmTabManager::FindPage(const char* name) {
  TabWindow& s = Tabs();
  if (!s.pages || !name) return nullptr;
  auto it = s.pages->find(krString(name));
  return it == s.pages->end() ? nullptr : it->second.get();
}

u32 tbmTabManager::GetPageCount() {
  const TabWindow& s = Tabs();
  return s.pages ? static_cast<u32>(s.pages->size()) : 0;
}
