/*
 * Runs the main window. RunFrame creates a frame, makes it the active one, pumps messages until
 * WM_QUIT and then destroys it. WindowProc finds the frame in the window's user data and turns
 * input into virtual calls on it; with that pointer cleared, messages go to the default procedure.
 * Whenever the system queue is empty, MessageLoop delivers the queued framework messages and runs
 * one idle frame. The state is static, so there is one main window and one active frame at a time.
 */
#include "FrameworkBase/fwkFrameWnd.h"

#include <strings.h>

#include "Core/krINI.h"
#include "Core/krLogChannelManager.h"
#include "Core/krMem.h"
#include "Core/krMemReserve.h"
#include "FrameworkBase/fwkDisplaySettings.h"
#include "FrameworkBase/fwkFrameSources.h"
#include "FrameworkBase/fwkResourceIds.h"
#include "FrameworkBase/wdGlobalIni.h"
#include "FrameworkBase/wdLogChannels.h"
#include "Game/Profiler/proProfiler.h"
#include "Graph2D/kgColorTypeDx.h"
#include "Graph2D/kgImageClass.h"
#include "Graph3D/LowLevel/kgDraw2D.h"
#include "Graph3D/LowLevel/kgEngineDx.h"
#include "Input/kiInputDx8.h"
#include "Overlay/koWin32Manager.h"
#include "User32/plHeadless.h"
#include "User32/plRichEdit.h"
#include "User32/plUser32.h"

HWND fwkFrameWnd::s_hMainWnd = nullptr;
fwkFrameWnd* fwkFrameWnd::s_pActiveFrame = nullptr;
u8 fwkFrameWnd::s_bCreating = 0;
u8 fwkFrameWnd::s_bShowRequested = 0;
// Set by a tracked WM_MOUSEMOVE and cleared by WM_MOUSELEAVE or a resolution change, so
// m_vOnMouseEnter is called once per visit.
u8 fwkFrameWnd::s_bMouseInside = 0;
u8 fwkFrameWnd::s_bCustomCursor = 0;
u8 fwkFrameWnd::s_bHardwareCursor = 0;
u32 fwkFrameWnd::s_mainWindowStyle = fwkFrameWnd::kWindowedStyle;
fwkFrameWnd::MessageStack* fwkFrameWnd::s_pMessageStack = nullptr;
fwkWin32Manager* fwkFrameWnd::s_pWin32Manager = nullptr;
HACCEL fwkFrameWnd::s_hAccelerators = nullptr;
u8 fwkFrameWnd::s_bWindowsNT = 0;
// Messages the frame does not take go to the overlay manager's procedure.
WNDPROC fwkFrameWnd::s_pDefaultProc = koWin32Manager_WndProcA;
kgImageClass* fwkFrameWnd::s_pSplashImage = nullptr;
fwkDisplayModeChooser fwkFrameWnd::s_pModeChooser = nullptr;
fwkCursorSource* fwkFrameWnd::s_pCursorSource = nullptr;
fwkSelectionSource* fwkFrameWnd::s_pSelectionSource = nullptr;

namespace {

fwkFrameWnd* FrameOf(HWND hwnd) { return reinterpret_cast<fwkFrameWnd*>(GetWindowLongPtrA(hwnd, GWLP_USERDATA)); }

void SetFrameOf(HWND hwnd, fwkFrameWnd* frame) {
  SetWindowLongPtrA(hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(frame));
}

// The device takes the new size; without an engine the window's new size is
// the mode.
bool ChangeVideoMode(const fwkDisplayMode& mode) {
  kgEngineDx* engine = fwkFrameWnd::GetEngine();
  if (!engine) return true;
  return engine->ChangeVideoMode(static_cast<i32>(mode.m_width), static_cast<i32>(mode.m_height),
                                 engine->GetBackBufferColorType(), engine->GetDepthColorType(), 0);
}

// WindowProc calls this for every message while a frame is attached, so the menu follows the
// selection without being notified. With no selection source, all these commands are grayed.
void RefreshMenu(HWND main) {
  HMENU menu = GetMenu(main);
  if (!menu) return;
  const fwkSelectionSource* selection = fwkFrameWnd::GetSelectionSource();
  const UINT selected = selection && selection->HasSelectedUnits() ? MF_ENABLED : MF_GRAYED;
  for (UINT id : fwkID_SELECTION_COMMANDS) EnableMenuItem(menu, id, MF_BYCOMMAND | selected);
  const UINT node = selection && selection->HasSceneNodeChildren() ? MF_ENABLED : MF_GRAYED;
  EnableMenuItem(menu, fwkID_SELECTION_NODE, MF_BYCOMMAND | node);
}

}  // namespace

fwkFrameWnd::fwkFrameWnd() : m_name("noname") {}

fwkFrameWnd::~fwkFrameWnd() {
  g_DisplaySettings.FreePaths();
  KR_DELETE(wdGlobalIni);
  wdGlobalIni = nullptr;
}

bool fwkFrameWnd::m_vShowWindow(u8 show) {
  ShowWindow(s_hMainWnd, show ? SW_SHOW : SW_HIDE);
  return true;
}

// ---- the frame's run ----------------------------------------------------------

i32 fwkFrameWnd::RunFrame(fwkFrameWnd* frame) {
  // Messages left over from before this run are dropped, so the new frame does not receive them.
  FlushMessageStack();
  // The frame is attached before m_iCreate, so window messages that arrive during creation already
  // reach its virtual methods.
  SetFrameOf(s_hMainWnd, frame);
  s_bCreating = 1;
  s_bShowRequested = 0;
  // Cleared before m_iCreate because FailStart may be called from inside it.
  s_startFailure = 0;
  const i32 created = frame->m_iCreate();
  s_bCreating = 0;
  // A create that reports failure itself gets no m_iDestroy and has to undo its own work. One that
  // returned 0 after a FailStart is destroyed below.
  if (created != 0) return created;
  if (s_startFailure != 0) {
    frame->m_iDestroy();
    return s_startFailure;
  }
  // While s_bCreating was set, m_bChangeResolution only noted that the window should be shown; the
  // showing happens here, once creation has succeeded.
  if (s_bShowRequested) {
    frame->m_vShowWindow(1);
    DrawLoadingProgress(100);
  }
  frame->m_bCreated = 1;
  s_pActiveFrame = frame;
  // The splash image must outlive the 100 percent bar above, since DrawLoadingProgress draws
  // nothing without it.
  FreeSplashImage();
  ShowCursor(TRUE);
  MessageLoop();
  // s_pActiveFrame is still set here, so messages of type fwkMSG_TYPE_SEND reach the frame while
  // it is being destroyed.
  frame->m_iDestroy();
  frame->m_bDestroyed = 1;
  s_pActiveFrame = nullptr;
  s_bCreating = 0;
  return 0;
}

namespace {

// Keys typed into a text field stay there: Ctrl+X cuts in the script editor
// and in the property fields rather than running the frame's command.
bool IsTextFieldKey(const MSG& msg) {
  // Accelerators are translated from these two messages, so other messages need no test.
  if (msg.message != WM_KEYDOWN && msg.message != WM_SYSKEYDOWN) return false;
  // The buffer starts zeroed: if the class name cannot be read, both comparisons fail and the key
  // counts as a possible command.
  char name[32] = {};
  GetClassNameA(msg.hwnd, name, sizeof(name));
  return strcasecmp(name, WC_EDITA) == 0 || strcasecmp(name, RICHEDIT_CLASSA) == 0;
}

}  // namespace

void fwkFrameWnd::MessageLoop() {
  // The memory manager's reserve of emptied slabs goes back to the system
  // at idle, at most once per period: work that frees and allocates again
  // from frame to frame keeps its pages.
  constexpr DWORD kReserveReleasePeriod = 1000;  // ms
  DWORD reserveReleased = GetTickCount();
  MSG msg;
  for (;;) {
    if (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
      if (msg.message == WM_QUIT) return;
      // A key that matched an accelerator has already been sent as WM_COMMAND, so it is not
      // dispatched again as a keystroke.
      if (s_hAccelerators && !IsTextFieldKey(msg) && TranslateAcceleratorA(s_hMainWnd, s_hAccelerators, &msg)) continue;
      TranslateMessage(&msg);
      DispatchMessageA(&msg);
      // The system queue is drained completely before an idle frame runs.
      continue;
    }
    // The queue is empty: one idle frame.
    fwkFrameWnd* frame = s_pActiveFrame;
    fwkFrameMessage message;
    // The loop runs until the queue is empty, so a message that a handler queues is delivered in
    // this same pass. A handler that queues a new one each time would keep the idle frame from
    // ever running.
    while (PopFrameMessage(message)) {
      if (frame) frame->m_vOnFrameMessage(message.m_id, message.m_type, message.m_text.GetText());
    }
    kiInputDx8::Update();
    proProfiler::Step();
    if (frame) frame->m_vOnIdle();
    plUser32::CountIdleFrame();
    // The unsigned difference stays right when the tick counter wraps: from 0xFFFFFF00 to
    // 0x00000300 it gives 0x400, or 1024 ms, which is past the period.
    if (GetTickCount() - reserveReleased >= kReserveReleasePeriod) {
      if (krMem* mem = krMem::Instance()) krMemReleaseReserve(*mem);
      reserveReleased = GetTickCount();
    }
  }
}

// ---- framework messages ---------------------------------------------------------

fwkFrameWnd::MessageStack* fwkFrameWnd::MakeMessageStack() {
  if (!s_pMessageStack) s_pMessageStack = KR_NEW(krMEMCAT_DEFAULT, MessageStack);
  return s_pMessageStack;
}

void fwkFrameWnd::FreeMessageStack() {
  KR_DELETE(s_pMessageStack);
  s_pMessageStack = nullptr;
}

i32 fwkFrameWnd::PostFrameMessage(u32 id, i32 type, const char* text) {
  if (type > fwkMSG_TYPE_SEND) {
    KR_LOG(wdLOG_EDITOR_ERROR, "[fwkFrameWnd] invalid message type (type: 0x%08x)", static_cast<u32>(type));
    return fwkMSG_BAD_TYPE;
  }
  if (type == fwkMSG_TYPE_SEND) {
    if (!s_pActiveFrame) {
      KR_LOG(wdLOG_EDITOR_WARNING, "[fwkFrameWnd] no active frame to send ASYNC message to (ID: 0x%08x)", id);
      return fwkMSG_NO_FRAME;
    }
    // A sent message overtakes those still queued, and its text is passed on as given, so the
    // frame must accept null here.
    s_pActiveFrame->m_vOnFrameMessage(id, fwkMSG_TYPE_SEND, text);
    return fwkMSG_DONE;
  }
  // The queue is made by the start-up; a message posted before it makes it.
  MessageStack* stack = MakeMessageStack();
  fwkFrameMessage* message = KR_NEW(krMEMCAT_DEFAULT, fwkFrameMessage);
  if (!stack || !message) {
    KR_DELETE(message);
    return fwkMSG_DONE;
  }
  message->m_id = id;
  message->m_type = type;
  if (text) message->m_text.Assign(text);
  stack->push_back(message);
  return fwkMSG_DONE;
}

bool fwkFrameWnd::PopFrameMessage(fwkFrameMessage& message) {
  if (!s_pMessageStack || s_pMessageStack->empty()) return false;
  fwkFrameMessage* front = s_pMessageStack->front();
  // This removes only the pointer from the list. The message itself is owned by the queue and
  // lives until its fields have been copied out, then is deleted below.
  s_pMessageStack->pop_front();
  message.m_id = front->m_id;
  message.m_type = front->m_type;
  message.m_text.Release();
  message.m_text.AssignString(front->m_text);
  KR_DELETE(front);
  return true;
}

u32 fwkFrameWnd::GetMessageCount() { return s_pMessageStack ? static_cast<u32>(s_pMessageStack->size()) : 0; }

void fwkFrameWnd::FlushMessageStack() {
  if (!s_pMessageStack || s_pMessageStack->empty()) return;
  const u32 count = GetMessageCount();
  // The suffix carries the space before "from": 1 gives "flushing 1 message from stack", 3 gives
  // "flushing 3 messages from stack".
  KR_LOG(wdLOG_EDITOR_INFO, "[fwkFrameWnd] flushing %d message%sfrom stack", static_cast<i32>(count),
         count == 1 ? " " : "s ");
  for (fwkFrameMessage* message : *s_pMessageStack) KR_DELETE(message);
  s_pMessageStack->clear();
}

void fwkFrameWnd::RequestQuit(i32 exitCode) {
  // Detaching the frame first keeps window messages that arrive before WM_QUIT away from its
  // handlers. RunFrame still holds the frame and destroys it after the loop.
  SetFrameOf(s_hMainWnd, nullptr);
  PostQuitMessage(exitCode);
}

// ---- the main window procedure ------------------------------------------------

LRESULT fwkFrameWnd::WindowProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  fwkFrameWnd* frame = FrameOf(hwnd);
  // No frame is attached before RunFrame or after a quit request.
  if (!frame) return s_pDefaultProc(hwnd, msg, wParam, lParam);
  RefreshMenu(s_hMainWnd);
  switch (msg) {
    // The close is not passed on, so the window is not destroyed here: the loop ends first and
    // m_iDestroy runs with the window still in place.
    case WM_CLOSE:
      SetFrameOf(hwnd, nullptr);
      PostQuitMessage(0);
      return 0;
    case WM_SETCURSOR: {
      // The answer is 1 only when a source exists, the custom cursor is on and the source handled
      // the request. The default procedure is not called in either case.
      return s_pCursorSource && s_bCustomCursor && s_pCursorSource->OnSetCursor() ? 1 : 0;
    }
    // These stop here, so the system's default handling, such as matching a menu letter typed with
    // Alt, does not run.
    case WM_ACTIVATE:
    case WM_SYSCHAR:
      return 0;
    case WM_KEYDOWN:
    case WM_KEYUP:
      // A held key repeats WM_KEYDOWN, so the frame can get several calls with down set before the
      // one that clears it.
      frame->m_vOnKey(static_cast<u32>(wParam), msg == WM_KEYDOWN ? 1 : 0);
      return 0;
    case WM_CHAR:
      frame->m_vOnChar(static_cast<u32>(wParam));
      return 0;
    case WM_COMMAND: {
      const WORD source = HIWORD(wParam);
      // The high word is 0 for a menu item and 1 for an accelerator. The whole wParam is passed
      // on, so a command from an accelerator keeps that 1 in its upper half: id 100 arrives as
      // 0x00010064.
      if (source == 0 || source == 1) {
        frame->m_vOnCommand(static_cast<u32>(wParam), source == 1 ? 1 : 0);
        return 0;
      }
      KR_LOG(wdLOG_EDITOR_WARNING, "[fwkFrameWnd] unhandled WM_COMMAND (%d::%d)", source, LOWORD(wParam));
      return s_pDefaultProc(hwnd, msg, wParam, lParam);
    }
    case WM_MOUSEMOVE: {
      // Enter and leave are followed only in a window with the system's cursor. A leave request is
      // used up when WM_MOUSELEAVE is sent, so each move renews it.
      if (!s_bCustomCursor && !g_DisplaySettings.m_current.m_bFullScreen) {
        TRACKMOUSEEVENT track{};
        track.cbSize = sizeof(track);
        track.dwFlags = TME_LEAVE;
        track.hwndTrack = hwnd;
        track.dwHoverTime = HOVER_DEFAULT;
        TrackMouseEvent(&track);
        if (!s_bMouseInside) {
          s_bMouseInside = 1;
          frame->m_vOnMouseEnter();
          BringWindowToTop(hwnd);
        }
      }
      // These macros keep the sign: a low word of 0xFFFB gives x = -5, not 65531, for a point left
      // of the client area.
      const POINT point{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
      frame->m_vOnMouseMove(&point);
      return 0;
    }
    case WM_LBUTTONDOWN:
    case WM_LBUTTONUP:
      frame->m_vOnMouseButton(0, msg == WM_LBUTTONDOWN ? 1 : 0);
      return 0;
    case WM_RBUTTONDOWN:
    case WM_RBUTTONUP:
      frame->m_vOnMouseButton(2, msg == WM_RBUTTONDOWN ? 1 : 0);
      return 0;
    case WM_MBUTTONDOWN:
    case WM_MBUTTONUP:
      frame->m_vOnMouseButton(1, msg == WM_MBUTTONDOWN ? 1 : 0);
      return 0;
    case WM_LBUTTONDBLCLK:
      frame->m_vOnMouseDoubleClick(0);
      return 0;
    case WM_MBUTTONDBLCLK:
      frame->m_vOnMouseDoubleClick(1);
      return 0;
    case WM_RBUTTONDBLCLK:
      frame->m_vOnMouseDoubleClick(2);
      return 0;
    case WM_MOUSEWHEEL:
      // The delta is signed, 120 for one notch, positive when the wheel turns away from the user.
      frame->m_vOnMouseWheel(GET_WHEEL_DELTA_WPARAM(wParam));
      return 0;
    case WM_MOUSELEAVE:
      s_bMouseInside = 0;
      frame->m_vOnMouseLeave();
      return 0;
    default:
      return s_pDefaultProc(hwnd, msg, wParam, lParam);
  }
}

// ---- resolution changes ----------------------------------------------------------

bool fwkFrameWnd::EngineRunsWindowed() {
  // Without an engine the requested mode says it.
  if (kgEngineDx* engine = GetEngine()) return engine->IsWindowed();
  return !g_bFullScreen;
}

bool fwkFrameWnd::m_bChangeResolution(const fwkDisplayMode* mode) {
  fwkDisplayMode& current = g_DisplaySettings.m_current;
  bool result = true;
  if (mode->m_width != current.m_width || mode->m_height != current.m_height ||
      mode->m_bitsPerPixel != current.m_bitsPerPixel || mode->m_bFullScreen != current.m_bFullScreen) {
    ShowWindow(s_hMainWnd, SW_SHOW);
    KR_LOG(wdLOG_EDITOR_INFO, "change resolution to %s %ux%u... ", mode->m_bFullScreen ? "fullscreen" : "window",
           mode->m_width, mode->m_height);
    s_mainWindowStyle = static_cast<u32>(GetWindowLongA(s_hMainWnd, GWL_STYLE));
    // The old client size is kept for going back if the device refuses the mode.
    RECT client{};
    GetClientRect(s_hMainWnd, &client);

    RECT outer{};
    SetRect(&outer, 0, 0, static_cast<int>(mode->m_width), static_cast<int>(mode->m_height));
    // The rectangle grows from the client size to the outer size, and its left and top turn
    // negative. With a 3 pixel border and a 19 pixel caption, 800x600 becomes (-3, -22, 803, 603),
    // so the window is 806x625.
    AdjustWindowRect(&outer, s_mainWindowStyle, FALSE);
    const int width = outer.right - outer.left;
    int height = outer.bottom - outer.top;
    int x = 0, y = 0;
    if (EngineRunsWindowed()) {
      // AdjustWindowRect was told there is no menu, so the menu bar's height is added by hand;
      // otherwise it would be taken from the client area.
      height += GetSystemMetrics(SM_CYMENU);
      // Centres the window: on a 1280 pixel wide screen a width of 806 gives x = 237. A window
      // wider than the screen gets a negative x and overhangs both sides equally.
      x = (GetSystemMetrics(SM_CXSCREEN) - width) >> 1;
      y = (GetSystemMetrics(SM_CYSCREEN) - height) >> 1;
    }
    SetWindowPos(s_hMainWnd, nullptr, x, y, width, height, SWP_NOZORDER);

    if (ChangeVideoMode(*mode)) {
      // The current size changes only after the device took the mode, so after a failure the same
      // request still differs from it and is tried again.
      current.m_width = mode->m_width;
      current.m_height = mode->m_height;
      KR_LOG(wdLOG_EDITOR_INFO, "change resolution ... OK");
    } else {
      RECT restore = client;
      AdjustWindowRect(&restore, s_mainWindowStyle, FALSE);
      MoveWindow(s_hMainWnd, x, y, restore.right - restore.left, restore.bottom - restore.top, TRUE);
      KR_LOG(wdLOG_EDITOR_INFO, "change resolution ... FAILED");
      result = false;
    }
    // The window has moved under the pointer, so the next tracked move reports an enter again.
    s_bMouseInside = 0;
  }
  // During creation the window is not shown here; RunFrame does it once m_iCreate has succeeded.
  if (s_bCreating) {
    s_bShowRequested = 1;
  } else {
    ShowWindow(s_hMainWnd, SW_SHOW);
  }
  return result;
}

// ---- loading screen ---------------------------------------------------------------

void fwkFrameWnd::FreeSplashImage() {
  KR_DELETE(s_pSplashImage);
  s_pSplashImage = nullptr;
}

void fwkFrameWnd::CopySplashToBackBuffer(i32 x, i32 y) {
  if (g_pEngine && s_pSplashImage) g_pEngine->CopyImageToBackBuffer(*s_pSplashImage, x, y);
}

void DrawLoadingProgress(u32 percent) {
  if (!fwkFrameWnd::GetSplashImage() || !g_pEngine) return;
  SetCursor(nullptr);
  // The bar is 200 pixels wide, centred, 50 above the bottom: at 640x480 it starts at (220, 430).
  // The casts to signed come before the subtractions, so a very small screen gives a negative
  // position instead of wrapping.
  const f32 x = static_cast<f32>(static_cast<i32>(g_nScreenWidth / 2) - 100);
  const f32 y = static_cast<f32>(static_cast<i32>(g_nScreenHeight) - 50);
  g_pEngine->ClearBackground();
  g_pEngine->ClearZBuffer(1.f);
  // The splash has to follow the clearing, which would erase it, and precede the bars, which lie
  // over it.
  fwkFrameWnd::CopySplashToBackBuffer(0, 0);
  g_pEngine->BeginFrame();
  if (kgDraw2D* draw = g_pEngine->GetDraw2D()) {
    // The half-transparent track spans the full 200 pixels, and the opaque fill goes over it at a
    // smaller depth. The fill's width is a whole number: 33 percent gives 66 pixels. A percent
    // above 100 would run past the track.
    draw->DrawRect({x, y, 200.f, 8.f}, 0.04f, 0x80EACA2E, true);
    draw->DrawRect({x, y, static_cast<f32>(percent * 200 / 100), 8.f}, 0.03f, 0xFFEACA2E, true);
  }
  g_pEngine->EndFrame();
  g_pEngine->Present(nullptr, nullptr, nullptr);
}
