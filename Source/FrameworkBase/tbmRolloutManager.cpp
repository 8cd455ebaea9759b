/*
 * Runs one page of a tool window: a column of titled panels that open and close at a click on
 * their title and scroll by bar, wheel or dragging. AddRollout builds a panel's windows and
 * appends it; DialogProc turns window messages into Toggle, ScrollTo or a drag; and all of them
 * end in Layout, which bounds the offset and places the windows. The column's offset is m_scroll,
 * zero or negative at rest, plus m_drag, which counts only during a drag. The page finds its
 * object through the window's user data, which the constructor sets and the destructor clears.
 */
#include "FrameworkBase/tbmRolloutManager.h"

#include <algorithm>

#include "Core/krLogChannelManager.h"
#include "FrameworkBase/fwkDisplaySettings.h"
#include "FrameworkBase/tbmDialogResources.h"
#include "FrameworkBase/tbmTabManager.h"
#include "FrameworkBase/wdLogChannels.h"
#include "FrameworkBase/wdWorldInstanceBase.h"
#include "User32/plSystemLibraries.h"
#include "User32/plUser32.h"

namespace {

constexpr i32 kGap = 6;           // between rollouts, and above the first
constexpr i32 kTitleHeight = 20;  // the title button
constexpr i32 kContentTop = 26;   // the panel below its group box's top
constexpr i32 kFreshContentTop = 32;
constexpr UINT kQuietMove = SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE;
constexpr i32 kScrollLine = 20;  // pixels per scroll-bar arrow click
constexpr i32 kWheelStep = 60;   // pixels per wheel notch

// The cast to short keeps the sign: a captured mouse above the page reports negative positions,
// such as 0xFFF6 for -10.
i32 MouseY(LPARAM lParam) { return static_cast<short>(HIWORD(static_cast<ULONG_PTR>(lParam))); }

void SetCursorTo(LPCSTR cursor) { SetCursor(LoadCursorA(nullptr, cursor)); }

}  // namespace

// In full-screen mode, or without the tab control, no page window is made, and AddRollout and
// Layout then do nothing.
tbmRolloutManager::tbmRolloutManager(i32 pageNumber) : m_pageNumber(pageNumber) {
  if (g_bFullScreen) return;
  HWND tabs = GetDlgItem(tbmTabManager::GetPageDialog(), tbmIDC_TABS);
  if (!tabs) return;
  RECT area{};
  GetClientRect(tabs, &area);
  area.top += 2;
  SendMessageA(tabs, TCM_ADJUSTRECT, FALSE, reinterpret_cast<LPARAM>(&area));
  m_hWnd = CreateDialogParamA(GetModuleHandleA(nullptr), MAKEINTRESOURCEA(tbmIDD_PAGE), tabs, DialogProc, 0);
  if (!m_hWnd) {
    KR_LOG(wdLOG_EDITOR_ERROR, "[tbmRolloutManager] the page %d could not be created", pageNumber);
    return;
  }
  // CreateDialogParamA has already sent the first messages by now, so DialogProc must cope with a
  // null object.
  SetWindowLongPtrA(m_hWnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
  m_x = area.left;
  m_y = area.top;
  m_width = area.right - area.left;
  m_visibleHeight = area.bottom - area.top;
  SetWindowPos(m_hWnd, nullptr, m_x, m_y, m_width, m_visibleHeight, SWP_NOACTIVATE | SWP_NOZORDER);
  m_scroll = 0;
  m_drag = 0;
}

tbmRolloutManager::~tbmRolloutManager() {
  m_rollouts.clear();
  if (m_hWnd && IsWindow(m_hWnd)) {
    // The page's procedure must not reach this object any more.
    SetWindowLongPtrA(m_hWnd, GWLP_USERDATA, 0);
    DestroyWindow(m_hWnd);
  }
}

// Returns the content panel for the caller to fill. If that dialog cannot be made, the result is
// null but the rollout stays in the column with its title.
HWND tbmRolloutManager::AddRollout(const char* title, i32 dialogId, DLGPROC proc, LONG_PTR context) {
  if (g_bFullScreen || !m_hWnd) return nullptr;
  auto rollout = std::make_unique<tbmRollout>();
  rollout->m_title = title ? title : "";
  HINSTANCE instance = reinterpret_cast<HINSTANCE>(GetWindowLongPtrA(m_hWnd, GWLP_HINSTANCE));
  const i32 m = m_margin;
  rollout->m_hGroup =
      CreateWindowExA(0, "BUTTON", "", WS_CHILD | BS_FLAT | BS_GROUPBOX, m + 6, kGap, m_width - 2 * m - 12,
                      rollout->m_closedHeight, m_hWnd, nullptr, instance, rollout.get());
  if (rollout->m_hGroup) ShowWindow(rollout->m_hGroup, SW_SHOWNA);
  rollout->m_hTitle =
      CreateWindowExA(0, "BUTTON", rollout->m_title.GetText(), WS_CHILD | BS_FLAT | BS_LEFT, m + 12, kGap,
                      m_width - 2 * m - 24, kTitleHeight, m_hWnd, nullptr, instance, rollout.get());
  if (rollout->m_hTitle) {
    SetWindowLongPtrA(rollout->m_hTitle, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(rollout.get()));
    const LRESULT font = SendMessageA(tbmTabManager::GetPageDialog(), WM_GETFONT, 0, 0);
    SendMessageA(rollout->m_hTitle, WM_SETFONT, static_cast<WPARAM>(font), 0);
    ShowWindow(rollout->m_hTitle, SW_SHOWNA);
  }
  // The panel receives dialogId, not context, with WM_INITDIALOG; context reaches its user data
  // only after creation.
  HWND content =
      CreateDialogParamA(instance, MAKEINTRESOURCEA(static_cast<u32>(dialogId) & 0xFFFF), m_hWnd, proc, dialogId);
  if (content) {
    SetWindowLongPtrA(content, GWLP_USERDATA, context);
    SetWindowPos(content, nullptr, m + 12, kFreshContentTop, 0, 0, kQuietMove);
    RECT r{};
    GetWindowRect(content, &r);
    // A panel 100 pixels high gives 132: 26 above it for the title and 6 below.
    rollout->m_openHeight = (r.bottom - r.top) + 32;
  } else {
    rollout->m_openHeight = 32;
    KR_LOG(wdLOG_EDITOR_WARNING, "[tbmRolloutManager] '%s': the panel dialog %d could not be created",
           rollout->m_title.GetText(), dialogId);
  }
  rollout->m_hContent = content;
  rollout->m_closedHeight = 26;
  // Moving the unique_ptr leaves the rollout at the same address, so the pointer kept in the title
  // button stays valid even when the vector grows.
  m_rollouts.push_back(std::move(rollout));
  Layout();
  return content;
}

// Counts a gap after each rollout: one open at 132 and one closed at 26 give 138 + 32 = 170.
i32 tbmRolloutManager::StackHeight() const {
  i32 sum = 0;
  for (const auto& r : m_rollouts) sum += (r->m_bOpen ? r->m_openHeight : r->m_closedHeight) + kGap;
  return sum;
}

void tbmRolloutManager::Layout() {
  if (g_bFullScreen || !m_hWnd) return;
  const i32 stack = StackHeight();
  if (stack < m_visibleHeight) {
    m_drag = 0;
    m_scroll = 0;
  } else if (m_bDragging) {
    // With a page of 300 and a stack of 500: at m_scroll -40 a drag of 60 is cut to 40, so the
    // offset stops at 0; at -150 a drag of -80 is cut to -56, so the stack ends at 294.
    if (m_drag > 0) {
      // The column's top never comes below its resting place.
      if (m_scroll + m_drag > 0) m_drag = -m_scroll;
    } else if (m_drag + m_scroll + stack < m_visibleHeight - kGap) {
      // Its bottom never rises above the page's bottom margin.
      m_drag = m_visibleHeight - m_scroll - stack - kGap;
    }
  } else if (m_scroll + stack < m_visibleHeight - kGap) {
    // A column that got shorter (a rollout closed) comes down as far as it
    // is scrolled beyond its end.
    m_scroll = m_visibleHeight - stack - kGap;
  }
  // Must precede GetClientRect, because showing or hiding the bar changes the client width used
  // below.
  UpdateScrollBar();
  // Across the client area, left of the scroll bar when it shows.
  RECT client{};
  GetClientRect(m_hWnd, &client);
  const i32 m = m_margin;
  const i32 width = client.right;
  constexpr UINT kQuietPlace = SWP_NOZORDER | SWP_NOACTIVATE;
  i32 y = m_scroll + m_drag + kGap;
  for (const auto& r : m_rollouts) {
    const i32 height = r->m_bOpen ? r->m_openHeight : r->m_closedHeight;
    SetWindowPos(r->m_hGroup, nullptr, m + 6, y, width - 2 * m - 12, height, kQuietPlace);
    SetWindowPos(r->m_hTitle, nullptr, m + 12, y, width - 2 * m - 24, kTitleHeight, kQuietPlace);
    if (r->m_hContent) SetWindowPos(r->m_hContent, nullptr, m + 12, y + kContentTop, 0, 0, kQuietMove);
    y += height + kGap;
  }
}

// The page's scroll bar: the column (with its margins) against the page's
// height; it shows only while the column is taller than the page.
void tbmRolloutManager::UpdateScrollBar() {
  SCROLLINFO info{};
  info.cbSize = sizeof(info);
  info.fMask = SIF_RANGE | SIF_PAGE | SIF_POS;
  info.nMin = 0;
  const i32 stack = StackHeight();
  // The range is inclusive, hence the -1. For a stack of 500 and a page of 300 it ends at 505, so
  // the largest position is 505 - 300 + 1 = 206, the same limit ScrollTo uses. A range of 0 makes
  // Windows hide the bar.
  info.nMax = stack < m_visibleHeight ? 0 : stack + kGap - 1;
  info.nPage = static_cast<UINT>(std::max(m_visibleHeight, 0));
  info.nPos = -(m_scroll + m_drag);
  SetScrollInfo(m_hWnd, SB_VERT, &info, TRUE);
}

// Moves the column so that its top is `offset` pixels above the page's,
// kept within the column's ends.
void tbmRolloutManager::ScrollTo(i32 offset) {
  // A drag is measured from m_scroll, so that must not move until the button is released.
  if (m_bDragging) return;
  const i32 lowest = std::max(0, StackHeight() + kGap - m_visibleHeight);
  m_scroll = -std::clamp(offset, 0, lowest);
  Layout();
  InvalidateRect(m_hWnd, nullptr, TRUE);
}

void tbmRolloutManager::OnScrollBar(WORD code, WORD thumb) {
  const i32 at = -m_scroll;
  switch (code) {
    case SB_LINEUP:
      ScrollTo(at - kScrollLine);
      break;
    case SB_LINEDOWN:
      ScrollTo(at + kScrollLine);
      break;
    case SB_PAGEUP:
      ScrollTo(at - m_visibleHeight);
      break;
    case SB_PAGEDOWN:
      ScrollTo(at + m_visibleHeight);
      break;
    case SB_THUMBTRACK:
    case SB_THUMBPOSITION:
      ScrollTo(thumb);
      break;
    case SB_TOP:
      ScrollTo(0);
      break;
    case SB_BOTTOM:
      ScrollTo(StackHeight());
      break;
    default:
      break;
  }
}

tbmRollout* tbmRolloutManager::FindByTitle(HWND title) const {
  if (!title) return nullptr;
  // The user data is only compared, not followed, until it matches a rollout of this page, since
  // another control may have sent the command.
  const auto* data = reinterpret_cast<const tbmRollout*>(GetWindowLongPtrA(title, GWLP_USERDATA));
  for (const auto& r : m_rollouts) {
    if (r.get() == data && r->m_hTitle == title) return r.get();
  }
  return nullptr;
}

void tbmRolloutManager::Toggle(tbmRollout& rollout) {
  rollout.m_bOpen = rollout.m_bOpen ? 0 : 1;
  if (rollout.m_hContent) ShowWindow(rollout.m_hContent, rollout.m_bOpen ? SW_SHOWNA : SW_HIDE);
  RECT client{};
  GetClientRect(m_hWnd, &client);
  const i32 m = m_margin;
  SetWindowPos(rollout.m_hGroup, nullptr, 0, 0, client.right - 2 * m - 12,
               rollout.m_bOpen ? rollout.m_openHeight : rollout.m_closedHeight,
               SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
  InvalidateRect(m_hWnd, nullptr, TRUE);
  Layout();
}

INT_PTR tbmRolloutManager::DialogProc(HWND page, UINT msg, WPARAM wParam, LPARAM lParam) {
  auto* self = reinterpret_cast<tbmRolloutManager*>(GetWindowLongPtrA(page, GWLP_USERDATA));
  switch (msg) {
    case WM_INITDIALOG:
    case WM_SIZE:
      return TRUE;
    case WM_COMMAND:
      if (LOWORD(wParam) == tbmIDC_SCENE_STATS) {
        // The sector's scene statistics, owned by the main window.
        if (wdWorldInstanceBase* world = wdWorldInstanceBase::GetInstance())
          world->GetHooks().Run(wdWorldHook::SceneStatistics);
      } else if (self) {
        if (tbmRollout* rollout = self->FindByTitle(reinterpret_cast<HWND>(lParam))) self->Toggle(*rollout);
      }
      return TRUE;
    case WM_VSCROLL:
      if (self) self->OnScrollBar(LOWORD(wParam), HIWORD(wParam));
      return TRUE;
    // One notch is 120: a delta of -120 raises the offset by 60, and a finer step of 30 lowers it
    // by 15.
    case WM_MOUSEWHEEL:
      // Towards the user (a negative delta) shows what lies further down.
      if (self) self->ScrollTo(-self->m_scroll - GET_WHEEL_DELTA_WPARAM(wParam) * kWheelStep / WHEEL_DELTA);
      return TRUE;
    case WM_LBUTTONDOWN:
      if (!self) return FALSE;
      // Capture keeps the moves and the release coming when the mouse leaves the page.
      SetCapture(page);
      self->m_bDragging = 1;
      self->m_dragStart = MouseY(lParam);
      SetCursorTo(IDC_HAND);
      return FALSE;
    case WM_MOUSEMOVE:
      // wParam must be exactly the left button: with Shift, Ctrl or another button held as well,
      // the column stays where it is.
      if (self && wParam == MK_LBUTTON && self->m_bDragging) {
        self->m_mouseY = MouseY(lParam);
        self->m_drag = self->m_mouseY - self->m_dragStart;
        self->Layout();
        InvalidateRect(page, nullptr, TRUE);
      }
      return FALSE;
    case WM_LBUTTONUP:
      if (self && self->m_bDragging) {
        ReleaseCapture();
        // Laid out while m_bDragging is still set, so the drag is bounded once more before it is
        // added to m_scroll.
        self->Layout();
        self->m_bDragging = 0;
        self->m_scroll += self->m_drag;
        self->m_drag = 0;
      }
      SetCursorTo(IDC_ARROW);
      return FALSE;
    default:
      return FALSE;
  }
}
