// The message queue (posted messages first, then input, then the quit
// request, then paint requests), key state, input injection and tracking.
#include <cstring>

#include "User32/plDInput8.h"
#include "User32/plDisplay.h"
#include "User32/plUser32Internal.h"
#include "Win32/plWin32Kernel.h"

namespace plUser32 {

namespace {

bool IsMouseMessage(UINT m) { return m >= WM_MOUSEMOVE && m <= WM_MOUSEWHEEL; }

bool Matches(const MSG& m, HWND filter, UINT first, UINT last) {
  if (filter == reinterpret_cast<HWND>(-1)) {
    if (m.hwnd) return false;
  } else if (filter && !IsDescendant(filter, m.hwnd)) {
    return false;
  }
  if (first == 0 && last == 0) return true;
  return m.message >= first && m.message <= last;
}

MSG MakeMessage(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  State& s = GetState();
  MSG m{};
  m.hwnd = hwnd;
  m.message = message;
  m.wParam = wParam;
  m.lParam = lParam;
  m.time = GetTickCount();
  m.pt = s.cursorPos;
  return m;
}

bool TakeFrom(std::deque<MSG>& queue, LPMSG out, HWND filter, UINT first, UINT last, bool remove) {
  for (auto it = queue.begin(); it != queue.end(); ++it) {
    if (!Matches(*it, filter, first, last)) continue;
    *out = *it;
    if (remove) queue.erase(it);
    return true;
  }
  return false;
}

bool AllVisible(HWND hwnd) { return IsWindowVisible(hwnd) != FALSE; }

bool Retrieve(LPMSG msg, HWND filter, UINT first, UINT last, bool remove) {
  State& s = GetState();
  if (TakeFrom(s.posted, msg, filter, first, last, remove)) return true;
  if (TakeFrom(s.input, msg, filter, first, last, remove)) {
    if (remove) OnInputRetrieved(*msg);
    return true;
  }
  if (s.quitPending) {
    *msg = MakeMessage(nullptr, WM_QUIT, static_cast<WPARAM>(s.quitCode), 0);
    if (remove) s.quitPending = false;
    return true;
  }
  bool paintWanted = (first == 0 && last == 0) || (WM_PAINT >= first && WM_PAINT <= last);
  if (paintWanted && filter != reinterpret_cast<HWND>(-1)) {
    for (HWND h : ListWindows()) {
      Window* w = PeekWindow(h);
      if (w && w->updatePending && AllVisible(h) && (!filter || IsDescendant(filter, h))) {
        *msg = MakeMessage(h, WM_PAINT, 0, 0);
        return true;
      }
    }
  }
  return false;
}

// Set-1 scan codes of the keys the program uses.
BYTE ScanCode(UINT vk) {
  if (vk >= 'A' && vk <= 'Z') {
    static const BYTE letters[26] = {0x1E, 0x30, 0x2E, 0x20, 0x12, 0x21, 0x22, 0x23, 0x17, 0x24, 0x25, 0x26, 0x32,
                                     0x31, 0x18, 0x19, 0x10, 0x13, 0x1F, 0x14, 0x16, 0x2F, 0x11, 0x2D, 0x15, 0x2C};
    return letters[vk - 'A'];
  }
  if (vk >= '1' && vk <= '9') return static_cast<BYTE>(0x02 + (vk - '1'));
  if (vk == '0') return 0x0B;
  if (vk >= VK_F1 && vk <= VK_F10) return static_cast<BYTE>(0x3B + (vk - VK_F1));
  switch (vk) {
    case VK_ESCAPE: return 0x01;
    case VK_BACK: return 0x0E;
    case VK_TAB: return 0x0F;
    case VK_RETURN: return 0x1C;
    case VK_CONTROL: return 0x1D;
    case VK_SHIFT: return 0x2A;
    case VK_MENU: return 0x38;
    case VK_SPACE: return 0x39;
    case VK_CAPITAL: return 0x3A;
    case VK_F11: return 0x57;
    case VK_F12: return 0x58;
    case VK_HOME: return 0x47;
    case VK_UP: return 0x48;
    case VK_PRIOR: return 0x49;
    case VK_LEFT: return 0x4B;
    case VK_RIGHT: return 0x4D;
    case VK_END: return 0x4F;
    case VK_DOWN: return 0x50;
    case VK_NEXT: return 0x51;
    case VK_INSERT: return 0x52;
    case VK_DELETE: return 0x53;
    default: return 0;
  }
}

bool IsExtendedKey(UINT vk) {
  return (vk >= VK_PRIOR && vk <= VK_DOWN) || vk == VK_INSERT || vk == VK_DELETE || vk == VK_DIVIDE;
}

// The character a key gives on a US keyboard; 0 for none.
int KeyChar(UINT vk, bool shift, bool ctrl, bool caps) {
  if (vk >= 'A' && vk <= 'Z') {
    if (ctrl) return static_cast<int>(vk - 'A' + 1);
    return (shift != caps) ? static_cast<int>(vk) : static_cast<int>(vk - 'A' + 'a');
  }
  if (ctrl) return 0;
  if (vk >= '0' && vk <= '9') {
    static const char shifted[] = ")!@#$%^&*(";
    return shift ? shifted[vk - '0'] : static_cast<int>(vk);
  }
  if (vk >= VK_NUMPAD0 && vk <= VK_NUMPAD0 + 9) return static_cast<int>('0' + (vk - VK_NUMPAD0));
  switch (vk) {
    case VK_SPACE: return ' ';
    case VK_RETURN: return '\r';
    case VK_ESCAPE: return 0x1B;
    case VK_BACK: return 0x08;
    case VK_TAB: return '\t';
    case VK_MULTIPLY: return '*';
    case VK_ADD: return '+';
    case VK_SUBTRACT: return '-';
    case VK_DECIMAL: return '.';
    case VK_DIVIDE: return '/';
    default: return 0;
  }
}

WPARAM MouseKeys() {
  State& s = GetState();
  WPARAM k = 0;
  if (s.asyncKeyState[VK_LBUTTON] & 0x80) k |= MK_LBUTTON;
  if (s.asyncKeyState[VK_RBUTTON] & 0x80) k |= MK_RBUTTON;
  if (s.asyncKeyState[VK_MBUTTON] & 0x80) k |= MK_MBUTTON;
  if (s.asyncKeyState[VK_SHIFT] & 0x80) k |= MK_SHIFT;
  if (s.asyncKeyState[VK_CONTROL] & 0x80) k |= MK_CONTROL;
  return k;
}

POINT ToScreen(HWND hwnd, int x, int y) {
  RECT wr{}, cr{};
  GetWindowRect(hwnd, &wr);
  GetClientRect(hwnd, &cr);
  Window* w = PeekWindow(hwnd);
  RECT in = w ? FrameInsets(w->style, w->exStyle, w->menu != nullptr) : RECT{};
  return POINT{wr.left + in.left + x, wr.top + in.top + y};
}

POINT ToClient(HWND hwnd, POINT screen) {
  POINT o = ToScreen(hwnd, 0, 0);
  return POINT{screen.x - o.x, screen.y - o.y};
}

void SetAsync(UINT vk, bool down) {
  BYTE& k = GetState().asyncKeyState[vk & 0xFF];
  if (down && !(k & 0x80)) k ^= 0x01;
  k = static_cast<BYTE>(down ? (k | 0x80) : (k & ~0x80));
}

void LeaveMouseWindow(HWND next) {
  State& s = GetState();
  if (s.mouseWindow == next) return;
  if (s.trackLeave && s.trackLeave == s.mouseWindow) {
    s.posted.push_back(MakeMessage(s.trackLeave, WM_MOUSELEAVE, 0, 0));
    s.trackLeave = nullptr;
  }
  s.mouseWindow = next;
}

// Mouse input at client coordinates of a window, redirected to the capture.
void PostMouse(HWND hwnd, UINT message, int x, int y, WPARAM extra) {
  State& s = GetState();
  if (!PeekWindow(hwnd)) return;
  LeaveMouseWindow(hwnd);
  const POINT previous = s.cursorPos;
  s.cursorPos = ToScreen(hwnd, x, y);
  plDInput8::FeedMouseMotion(s.cursorPos.x - previous.x, s.cursorPos.y - previous.y);
  HWND target = hwnd;
  if (s.capture && s.capture != hwnd && PeekWindow(s.capture)) {
    target = s.capture;
    POINT c = ToClient(target, s.cursorPos);
    x = c.x;
    y = c.y;
  }
  s.input.push_back(MakeMessage(target, message, MouseKeys() | extra,
                                MAKELPARAM(static_cast<WORD>(x), static_cast<WORD>(y))));
}

}  // namespace

void OnInputRetrieved(const MSG& msg) {
  State& s = GetState();
  s.messageTime = msg.time;
  if (msg.message == WM_KEYDOWN || msg.message == WM_SYSKEYDOWN) {
    BYTE& k = s.keyState[msg.wParam & 0xFF];
    if (!(k & 0x80)) k ^= 0x01;
    k |= 0x80;
  } else if (msg.message == WM_KEYUP || msg.message == WM_SYSKEYUP) {
    s.keyState[msg.wParam & 0xFF] &= static_cast<BYTE>(~0x80);
  } else if (IsMouseMessage(msg.message)) {
    WPARAM k = msg.message == WM_MOUSEWHEEL ? LOWORD(msg.wParam) : msg.wParam;
    auto set = [&](UINT vk, WPARAM bit) {
      s.keyState[vk] = static_cast<BYTE>((k & bit) ? (s.keyState[vk] | 0x80) : (s.keyState[vk] & ~0x80));
    };
    set(VK_LBUTTON, MK_LBUTTON);
    set(VK_RBUTTON, MK_RBUTTON);
    set(VK_MBUTTON, MK_MBUTTON);
    // A window holding the capture keeps the cursor it set.
    if (msg.message != WM_MOUSEWHEEL && !GetState().capture && PeekWindow(msg.hwnd)) {
      SendMessageA(msg.hwnd, WM_SETCURSOR, reinterpret_cast<WPARAM>(msg.hwnd),
                   MAKELPARAM(static_cast<WORD>(HTCLIENT), static_cast<WORD>(msg.message)));
    }
  }
}

void InjectKey(UINT virtualKey, bool down) {
  State& s = GetState();
  virtualKey &= 0xFF;
  bool wasDown = (s.asyncKeyState[virtualKey] & 0x80) != 0;
  SetAsync(virtualKey, down);
  if (const BYTE scan = ScanCode(virtualKey)) {
    plDInput8::FeedKey(static_cast<BYTE>(scan | (IsExtendedKey(virtualKey) ? 0x80 : 0)), down);
  }
  bool alt = (s.asyncKeyState[VK_MENU] & 0x80) != 0 || (virtualKey == VK_MENU && !down);
  bool ctrl = (s.asyncKeyState[VK_CONTROL] & 0x80) != 0;
  HWND target = s.focus ? s.focus : s.active;
  if (!target) return;
  bool sys = (alt && !ctrl) || virtualKey == VK_F10 || !s.focus;
  UINT message = down ? (sys ? WM_SYSKEYDOWN : WM_KEYDOWN) : (sys ? WM_SYSKEYUP : WM_KEYUP);
  DWORD lp = 1u | (static_cast<DWORD>(ScanCode(virtualKey)) << 16);
  if (IsExtendedKey(virtualKey)) lp |= 1u << 24;
  if (alt && !ctrl) lp |= 1u << 29;
  if (wasDown) lp |= 1u << 30;
  if (!down) lp |= 1u << 31;
  s.input.push_back(MakeMessage(target, message, virtualKey, static_cast<LPARAM>(lp)));
}

void InjectMouseMove(HWND hwnd, int x, int y) { PostMouse(hwnd, WM_MOUSEMOVE, x, y, 0); }

void InjectMouseButton(HWND hwnd, int button, bool down, int x, int y) {
  static const UINT vks[3] = {VK_LBUTTON, VK_MBUTTON, VK_RBUTTON};
  static const UINT downs[3] = {WM_LBUTTONDOWN, WM_MBUTTONDOWN, WM_RBUTTONDOWN};
  static const UINT ups[3] = {WM_LBUTTONUP, WM_MBUTTONUP, WM_RBUTTONUP};
  if (button < 0 || button > 2) return;
  SetAsync(vks[button], down);
  plDInput8::FeedMouseButton(button, down);
  PostMouse(hwnd, down ? downs[button] : ups[button], x, y, 0);
}

void InjectMouseDoubleClick(HWND hwnd, int button, int x, int y) {
  static const UINT vks[3] = {VK_LBUTTON, VK_MBUTTON, VK_RBUTTON};
  static const UINT downs[3] = {WM_LBUTTONDOWN, WM_MBUTTONDOWN, WM_RBUTTONDOWN};
  static const UINT doubles[3] = {WM_LBUTTONDBLCLK, WM_MBUTTONDBLCLK, WM_RBUTTONDBLCLK};
  Window* w = PeekWindow(hwnd);
  if (!w || button < 0 || button > 2) return;
  SetAsync(vks[button], true);
  plDInput8::FeedMouseButton(button, true);
  PostMouse(hwnd, (w->cls->style & CS_DBLCLKS) ? doubles[button] : downs[button], x, y, 0);
}

void InjectMouseWheel(int delta) {
  State& s = GetState();
  plDInput8::FeedMouseWheel(delta);
  HWND target = s.focus ? s.focus : s.active;
  if (!target) return;
  WPARAM w = MAKEWPARAM(static_cast<WORD>(MouseKeys()), static_cast<WORD>(static_cast<short>(delta)));
  s.input.push_back(MakeMessage(target, WM_MOUSEWHEEL, w,
                                MAKELPARAM(static_cast<WORD>(s.cursorPos.x), static_cast<WORD>(s.cursorPos.y))));
}

void InjectMouseLeave() { LeaveMouseWindow(nullptr); }

HWND GetMouseWindow() { return GetState().mouseWindow; }

size_t QueuedMessageCount() {
  State& s = GetState();
  return s.posted.size() + s.input.size();
}

bool IsQuitPending() { return GetState().quitPending; }

}  // namespace plUser32

using namespace plUser32;

BOOL PostMessageA(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  if (hwnd && !FindWindow(hwnd)) return FALSE;
  GetState().posted.push_back(MakeMessage(hwnd, msg, wParam, lParam));
  return TRUE;
}

void PostQuitMessage(int exitCode) {
  State& s = GetState();
  s.quitPending = true;
  s.quitCode = exitCode;
}

BOOL PeekMessageA(LPMSG msg, HWND hwnd, UINT filterMin, UINT filterMax, UINT removeFlags) {
  if (!msg) return FALSE;
  PumpDisplayEvents();
  return Retrieve(msg, hwnd, filterMin, filterMax, (removeFlags & PM_REMOVE) != 0) ? TRUE : FALSE;
}

BOOL GetMessageA(LPMSG msg, HWND hwnd, UINT filterMin, UINT filterMax) {
  if (!msg) return FALSE;
  if (!Retrieve(msg, hwnd, filterMin, filterMax, true)) {
    // Nothing can arrive on a headless machine: end rather than wait forever.
    OutputDebugStringA("GetMessage: the queue is empty; answering WM_QUIT\n");
    *msg = MakeMessage(nullptr, WM_QUIT, 0, 0);
  }
  return msg->message == WM_QUIT ? FALSE : TRUE;
}

BOOL TranslateMessage(const MSG* msg) {
  if (!msg) return FALSE;
  if (msg->message != WM_KEYDOWN && msg->message != WM_SYSKEYDOWN) {
    return (msg->message == WM_KEYUP || msg->message == WM_SYSKEYUP) ? TRUE : FALSE;
  }
  bool shift = GetKeyState(VK_SHIFT) < 0;
  bool ctrl = GetKeyState(VK_CONTROL) < 0;
  bool caps = (GetKeyState(VK_CAPITAL) & 1) != 0;
  int c = KeyChar(static_cast<UINT>(msg->wParam), shift, ctrl, caps);
  if (c) {
    UINT m = msg->message == WM_SYSKEYDOWN ? WM_SYSCHAR : WM_CHAR;
    GetState().posted.push_back(MakeMessage(msg->hwnd, m, static_cast<WPARAM>(c), msg->lParam));
  }
  return TRUE;
}

LRESULT DispatchMessageA(const MSG* msg) {
  if (!msg || !msg->hwnd) return 0;
  Window* w = FindWindow(msg->hwnd);
  if (!w || !w->proc) return 0;
  GetState().messageTime = msg->time;
  return w->proc(msg->hwnd, msg->message, msg->wParam, msg->lParam);
}

DWORD GetMessageTime() { return GetState().messageTime; }

SHORT GetKeyState(int virtualKey) {
  BYTE k = GetState().keyState[virtualKey & 0xFF];
  return static_cast<SHORT>(((k & 0x80) ? 0x8000 : 0) | (k & 0x01));
}

SHORT GetAsyncKeyState(int virtualKey) {
  BYTE k = GetState().asyncKeyState[virtualKey & 0xFF];
  return static_cast<SHORT>((k & 0x80) ? 0x8000 : 0);
}

BOOL TrackMouseEvent(TRACKMOUSEEVENT* track) {
  if (!track || track->cbSize != sizeof(TRACKMOUSEEVENT)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  State& s = GetState();
  if (track->dwFlags & TME_CANCEL) {
    if ((track->dwFlags & TME_LEAVE) && s.trackLeave == track->hwndTrack) s.trackLeave = nullptr;
    return TRUE;
  }
  if (!FindWindow(track->hwndTrack)) return FALSE;
  if (track->dwFlags & TME_LEAVE) {
    if (s.mouseWindow != track->hwndTrack) {
      s.posted.push_back(MakeMessage(track->hwndTrack, WM_MOUSELEAVE, 0, 0));  // not over it
    } else {
      s.trackLeave = track->hwndTrack;
    }
  }
  return TRUE;
}

HWND SetCapture(HWND hwnd) {
  State& s = GetState();
  HWND old = s.capture;
  if (FindWindow(hwnd)) s.capture = hwnd;
  return old;
}

BOOL ReleaseCapture() {
  GetState().capture = nullptr;
  return TRUE;
}

HWND GetCapture() { return GetState().capture; }

BOOL GetCursorPos(POINT* point) {
  if (!point) return FALSE;
  *point = GetState().cursorPos;
  return TRUE;
}
