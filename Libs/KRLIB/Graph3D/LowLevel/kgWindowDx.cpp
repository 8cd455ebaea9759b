// The engine window: the window of its own that the engine creates when it
// is given none, its window procedure (input and activation state), and the
// style switch between windowed and full-screen presentation.
#include "Core/krLogChannelManager.h"
#include "Graph3D/LowLevel/kgEngineDx.h"
#include "Overlay/koWin32Manager.h"
#include "User32/plUser32.h"

namespace {

const char* kClassName = "KRLib Example";

constexpr DWORD kWindowedStyle = WS_POPUP | WS_VISIBLE | WS_CAPTION | WS_SYSMENU | WS_THICKFRAME | WS_MINIMIZEBOX;
constexpr DWORD kFullScreenStyle = WS_POPUP | WS_VISIBLE | WS_SYSMENU;
static_assert(kWindowedStyle == 0x90CE0000u && kFullScreenStyle == 0x90080000u, "engine window styles");

// Not in the user slice's tables.
constexpr UINT kWmNcActivate = 0x0086;
constexpr WPARAM kSizeMaxShow = 3;
constexpr WPARAM kSizeMaxHide = 4;

}  // namespace

// Registers the class, creates the window and records its handle, style and rectangles in the
// engine. On failure m_lastError is set and the window fields are not filled in.
bool kgEngineDx::CreateEngineWindow() {
  m_windowClass = WNDCLASSEXA{};
  m_windowClass.cbSize = sizeof(WNDCLASSEXA);
  m_windowClass.style = CS_CLASSDC;
  m_windowClass.lpfnWndProc = kgWindowDxProc;
  m_windowClass.lpszClassName = kClassName;
  // A failed registration does not stop the creation, which can still succeed if the class name is
  // already registered. The flag records only a registration made here.
  if (RegisterClassExA(&m_windowClass)) m_bClassRegistered = true;

  const DWORD style = m_bWindowed ? kWindowedStyle : kFullScreenStyle;
  m_savedStyle = static_cast<LONG>(style);
  RECT rect;
  if (m_bWindowed) {
    SetRect(&rect, m_settings.m_windowX, m_settings.m_windowY, m_settings.m_windowX + m_settings.m_windowWidth,
            m_settings.m_windowY + m_settings.m_windowHeight);
  } else {
    SetRect(&rect, 0, 0, m_settings.m_fullScreenWidth, m_settings.m_fullScreenHeight);
  }
  // Grows the rectangle by the frame the style brings, so that the client area, not the outer
  // window, gets the size from the settings.
  AdjustWindowRect(&rect, style, FALSE);

  const char* name = g_pEngineWindowName ? g_pEngineWindowName->GetText() : "";
  // Windows sends messages to kgWindowDxProc during this call, before m_hWnd is set, so the
  // handlers have to use the handle they are passed.
  HWND hwnd = CreateWindowExA(0, kClassName, name, style, rect.left, rect.top, rect.right - rect.left,
                              rect.bottom - rect.top, nullptr, nullptr, m_windowClass.hInstance, nullptr);
  if (!hwnd) {
    m_lastError = static_cast<i32>(0x80000104u);
    return false;
  }

  g_hMainWnd = hwnd;
  m_hWnd = hwnd;
  // A focus window set earlier is kept.
  if (!m_hFocusWnd) m_hFocusWnd = hwnd;
  // Read back because Windows may adjust the style it was asked for; AdjustWindowForMode puts this
  // value back for windowed mode.
  m_savedStyle = GetWindowLongA(hwnd, GWL_STYLE);
  GetWindowRect(hwnd, &m_windowRect);
  GetClientRect(hwnd, &m_clientRect);
  m_clientWidth = m_clientRect.right - m_clientRect.left;
  m_clientHeight = m_clientRect.bottom - m_clientRect.top;
  return true;
}

// Changes the style and the menu only; the window is neither moved nor resized here. m_hMenu keeps
// the menu while full screen has it detached.
void kgEngineDx::AdjustWindowForMode() {
  if (!m_hWnd) return;
  if (m_bWindowed) {
    SetWindowLongA(m_hWnd, GWL_STYLE, m_savedStyle);
    if (m_hMenu) SetMenu(m_hWnd, m_hMenu);
  } else {
    SetWindowLongA(m_hWnd, GWL_STYLE, static_cast<LONG>(kFullScreenStyle));
    SetMenu(m_hWnd, nullptr);
  }
}

void kgEngineDx::SetActivateCallbacks(kgActivateCallback onActivate, kgActivateCallback onDeactivate) {
  m_pOnActivate = onActivate;
  m_pOnDeactivate = onDeactivate;
}

// Updates activation, mouse and wheel state, then passes most messages on to the default
// procedure.
LRESULT kgEngineDx::OnWindowMessage(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  // Several messages can report one change, such as WM_SETFOCUS and WM_NCACTIVATE, and the test on
  // m_bActive makes the callback run once for it. The flag changes before the callback, so a
  // message sent from inside it sees the new state.
  auto activate = [this] {
    if (m_bActive) return;
    m_bActive = true;
    if (m_pOnActivate) m_pOnActivate();
  };
  auto deactivate = [this] {
    if (!m_bActive) return;
    m_bActive = false;
    if (m_pOnDeactivate) m_pOnDeactivate();
  };

  switch (msg) {
    case WM_DESTROY:
      PostQuitMessage(0);
      return 0;
    case WM_SIZE:
      // Set for each size message first, then cleared again when this window is minimized or
      // hidden behind a maximized one.
      m_bDeviceChecks = true;
      if (wParam == SIZE_MINIMIZED) {
        deactivate();
        m_bDeviceChecks = false;
      } else if (wParam == SIZE_MAXIMIZED) {
        activate();
      } else if (wParam == kSizeMaxHide) {
        m_bDeviceChecks = false;
      } else if (wParam != SIZE_RESTORED && wParam != kSizeMaxShow) {
        KR_LOG(krLOG_FAILED, "Mais c koi donc ce message WM_SIZE a la con");
      }
      break;
    case WM_SETFOCUS:
      activate();
      break;
    case WM_KILLFOCUS:
      m_mouseX = -1;
      break;
    case WM_CANCELMODE:
      deactivate();
      break;
    case kWmNcActivate:
      if (wParam) {
        activate();
      } else {
        deactivate();
      }
      break;
    case WM_SYSCOMMAND:
      // Windows uses the low four bits of the command itself: dragging the caption sends 0xF012,
      // which must be masked to 0xF010 to match SC_MOVE.
      switch (wParam & 0xFFF0) {
        case SC_SIZE:
        case SC_MOVE:
        case SC_MAXIMIZE:
        case SC_KEYMENU:
        case SC_MONITORPOWER:
          // Returning here keeps the command from DefWindowProcA, which would carry it out, so a
          // full-screen window is not moved or resized and the monitor is not powered down.
          if (!m_bWindowed) return 1;
          break;
        default:
          break;
      }
      break;
    case WM_MOUSEMOVE:
      m_mouseX = LOWORD(static_cast<ULONG_PTR>(lParam));
      m_mouseY = HIWORD(static_cast<ULONG_PTR>(lParam));
      break;
    case WM_MOUSEWHEEL:
      // Signed, in multiples or fractions of 120 per notch; a new message replaces the value and
      // does not add to it.
      m_wheelDelta = GET_WHEEL_DELTA_WPARAM(wParam);
      break;
    default:
      break;
  }
  return DefWindowProcA(hwnd, msg, wParam, lParam);
}

LRESULT kgWindowDxProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  // Messages can arrive while no engine exists, and the window still needs default handling then.
  if (!g_pEngine) return DefWindowProcA(hwnd, msg, wParam, lParam);
  return g_pEngine->OnWindowMessage(hwnd, msg, wParam, lParam);
}
