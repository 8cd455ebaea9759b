// The manager's message pump, its default window procedures and the
// subclass procedure of the main window object.
#include "Overlay/koWin32Manager.h"
#include "Overlay/koWin32MemoryMonitor.h"

namespace {

// Shared body of both exported procedures; the wide flag only picks which system default gets a
// message that is passed on. A case that returns 0 keeps the message from the system default
// altogether, and without a manager everything is passed on.
LRESULT DefaultProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam, bool wide) {
  koWin32Manager* manager = koWin32Manager::GetManager();
  auto passOn = [&] {
    return wide ? DefWindowProcW(hwnd, msg, wParam, lParam) : DefWindowProcA(hwnd, msg, wParam, lParam);
  };
  if (!manager) return passOn();
  switch (msg) {
    // Ends the program: PostQuitMessage queues WM_QUIT with code 0, which Run picks up and
    // returns.
    case WM_DESTROY:
      PostQuitMessage(0);
      return 0;
    case WM_SIZE:
      // Minimising is reported like a loss of focus. Restoring reports nothing here; the active
      // state comes back through WM_SETFOCUS.
      if (wParam == SIZE_MINIMIZED) manager->OnActivate(false, 0);
      return 0;
    case WM_ACTIVATE:
      return 0;
    case WM_SETFOCUS:
      manager->OnActivate(true, 0);
      return 0;
    case WM_KILLFOCUS:
    case WM_CANCELMODE:
      manager->OnActivate(false, 0);
      return 0;
    case WM_PAINT: {
      PAINTSTRUCT ps;
      // The BeginPaint and EndPaint pair runs even without a main window, because it validates the
      // update region; otherwise Windows would keep generating WM_PAINT.
      HDC dc = BeginPaint(hwnd, &ps);
      if (koWin32Window* main = manager->GetMainWindow()) main->OnPaint(dc);
      EndPaint(hwnd, &ps);
      return 0;
    }
    case WM_CLOSE:
      // The flag is set before OnClose so that the handler already sees IsClosing() as true.
      // Passing the message on then makes the system destroy the window, which leads to WM_DESTROY
      // and the end of the pump.
      manager->SetClosing(true);
      manager->OnClose();
      return passOn();
    case WM_POWER:
    case WM_POWERBROADCAST:
      return 0;
    case WM_SYSCOMMAND: {
      // Windows uses the low four bits of this wParam itself, so they are masked off before
      // comparing: 0xF142 becomes 0xF140, which is SC_SCREENSAVE.
      WPARAM command = wParam & 0xFFF0;
      if (command == SC_SCREENSAVE || command == SC_MONITORPOWER) return 0;  // refused
      return passOn();
    }
    default:
      return passOn();
  }
}

// The check state BM_SETCHECK asks for: 1, 2, 0 for 0, 1, 2; -1 otherwise.
i32 CheckState(WPARAM wParam) {
  switch (wParam) {
    case 0:
      return 1;
    case 1:
      return 2;
    case 2:
      return 0;
    default:
      return -1;
  }
}

// The word a check state is compared with: a window's first auxiliary id.
i32 StateWord(koWin32* object) {
  if (koWin32Window* window = dynamic_cast<koWin32Window*>(object)) return window->GetAuxiliaryId(0);
  return object->GetValue();
}

// WM_NOTIFY arrives at the parent window, so the control that sent it is looked up by hwndFrom and
// receives the event itself.
void Notify(koWin32Manager* manager, LPARAM lParam) {
  const NMHDR* hdr = reinterpret_cast<const NMHDR*>(lParam);
  if (!hdr) return;
  koWin32* control = manager->FindWindowObject(hdr->hwndFrom);
  // A null sender could match a node that holds no window handle, so it is refused even if the
  // search found something.
  if (!control || !hdr->hwndFrom) return;
  if (hdr->code == TVN_SELCHANGEDA) {
    const NMTREEVIEWA* tree = reinterpret_cast<const NMTREEVIEWA*>(lParam);
    // Only selections made by mouse or keyboard are reported; one made by program code carries
    // another action and raises no event.
    if (tree->action == TVC_BYMOUSE || tree->action == TVC_BYKEYBOARD) {
      // Both arguments point into the notification structure, so a handler must copy what it wants
      // to keep beyond the call.
      control->OnEvent(koEVENT_TREE_SELCHANGED, reinterpret_cast<INT_PTR>(&tree->itemNew),
                       reinterpret_cast<INT_PTR>(&tree->itemOld), -1, -1);
    }
  } else if (hdr->code == TCN_SELCHANGE) {
    control->OnEvent(koEVENT_TAB_SELCHANGE, control->GetTabSelection(), -1, -1, -1);
  }
}

}  // namespace

LRESULT koWin32Manager_WndProcA(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  return DefaultProc(hwnd, msg, wParam, lParam, false);
}

LRESULT koWin32Manager_WndProcW(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  return DefaultProc(hwnd, msg, wParam, lParam, true);
}

// Empties the whole queue before each round of idle work. The loop never waits for a message, so
// OnIdle runs again and again while nothing arrives, and only WM_QUIT ends it.
i32 koWin32Manager::Run() {
  MSG msg;
  for (;;) {
    while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
      if (msg.message == WM_QUIT) return static_cast<i32>(msg.wParam);
      TranslateMessage(&msg);
      DispatchMessageA(&msg);
    }
    // May be called on every idle round, since Refresh limits its own rate.
    if (m_pMemoryMonitor && m_pMemoryMonitor->IsEnabled()) m_pMemoryMonitor->Refresh(this);
    OnIdle();
  }
}

// Lets the window object react first and then forwards the message to the procedure that was
// installed before, whatever the handler did. A handler therefore cannot swallow a message, except
// by destroying the window.
LRESULT koWin32_SubclassProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  koWin32Manager* manager = koWin32Manager::GetManager();
  koWin32* object = manager ? manager->FindWindowObject(hwnd) : nullptr;
  // The previous procedure is stored in the object, so without an object there is nothing to
  // forward to.
  if (!object) return 0;
  // Kept now: a handler may free the object.
  WNDPROC previous = object->GetPreviousProc();
  // Unpacked once for the cases that need it. They are coordinates for moves and mouse buttons,
  // but the client width and height for WM_SIZE: 0x01E00280 gives 640 and 480.
  i32 x = static_cast<i32>(LOWORD(static_cast<ULONG_PTR>(lParam)));
  i32 y = static_cast<i32>(HIWORD(static_cast<ULONG_PTR>(lParam)));
  switch (msg) {
    case WM_CREATE:
    case WM_INITDIALOG:
      object->OnCreate();
      break;
    case WM_DESTROY:
      object->OnDestroy();
      break;
    case WM_MOVE:
      object->OnMove(x, y);
      break;
    case WM_SIZE:
      object->OnSize(static_cast<u32>(wParam), x, y);
      break;
    case WM_SETFOCUS:
      object->OnFocus(true);
      break;
    case WM_KILLFOCUS:
      object->OnFocus(false);
      break;
    case WM_PAINT: {
      // GetDC leaves the update region invalid, so the previous procedure can still paint it;
      // BeginPaint here would validate it first.
      HDC dc = GetDC(hwnd);
      object->OnPaint(dc);
      ReleaseDC(hwnd, dc);
      break;
    }
    case WM_TIMER:
      object->OnTimer(static_cast<UINT_PTR>(wParam));
      break;
    case WM_COMMAND:
      object->OnCommand(wParam, HIWORD(wParam), lParam);
      break;
    case WM_KEYDOWN:
      object->OnEvent(koEVENT_KEYDOWN, static_cast<INT_PTR>(wParam), lParam, -1, -1);
      break;
    case WM_KEYUP:
      object->OnEvent(koEVENT_KEYUP, static_cast<INT_PTR>(wParam), lParam, -1, -1);
      break;
    case WM_SYSKEYDOWN:
      object->OnEvent(koEVENT_SYSKEYDOWN, static_cast<INT_PTR>(wParam), lParam, -1, -1);
      break;
    case WM_SYSKEYUP:
      object->OnEvent(koEVENT_SYSKEYUP, static_cast<INT_PTR>(wParam), lParam, -1, -1);
      break;
    case WM_CHAR:
      object->OnEvent(koEVENT_CHAR, static_cast<INT_PTR>(wParam), lParam, -1, -1);
      break;
    case WM_SYSCHAR:
      object->OnEvent(koEVENT_SYSCHAR, static_cast<INT_PTR>(wParam), lParam, -1, -1);
      break;
    case WM_SYSDEADCHAR:
      object->OnEvent(koEVENT_SYSDEADCHAR, static_cast<INT_PTR>(wParam), lParam, -1, -1);
      break;
    case BM_SETCHECK: {
      i32 state = CheckState(wParam);
      // The event is sent only on a change. Asking for check 1 gives state 2, which is dropped if
      // the stored word is already 2.
      if (state != StateWord(object)) object->OnEvent(koEVENT_CHECK, state, -1, -1, -1);
      break;
    }
    case WM_NOTIFY:
      Notify(manager, lParam);
      break;
    case WM_LBUTTONDOWN:
    // In a window class that reports double clicks, the second press arrives as this message in
    // place of a button-down, so it counts as a press and each release keeps its partner.
    case WM_LBUTTONDBLCLK:
      object->OnMouseDown(0, x, y);
      break;
    case WM_LBUTTONUP:
      object->OnMouseUp(0, x, y);
      break;
    case WM_MBUTTONDOWN:
    case WM_MBUTTONDBLCLK:
      object->OnMouseDown(1, x, y);
      break;
    case WM_MBUTTONUP:
      object->OnMouseUp(1, x, y);
      break;
    case WM_RBUTTONDOWN:
    case WM_RBUTTONDBLCLK:
      object->OnMouseDown(2, x, y);
      break;
    case WM_RBUTTONUP:
      object->OnMouseUp(2, x, y);
      break;
    default:
      break;
  }
  // A handler may have destroyed the window, in which case the message ends here.
  if (!IsWindow(hwnd)) return 0;
  return CallWindowProcA(previous, hwnd, msg, wParam, lParam);
}
