// The message queue (posted messages first, then input, then the quit
// request, then paint requests), key state, input injection and tracking.
#include <cstring>

#include "User32/plDInput8.h"
#include "User32/plDisplay.h"
#include "User32/plUser32Internal.h"
#include "User32/plUser32Paint.h"
#include "User32/plUser32Timer.h"
#include "Win32/plWin32Kernel.h"

namespace plUser32 {

namespace {

// The range takes in the button and double-click messages between its ends. WM_MOUSELEAVE lies
// outside it and travels with the posted messages.
bool IsMouseMessage(UINT m) { return m >= WM_MOUSEMOVE && m <= WM_MOUSEWHEEL; }

// A filter of -1 accepts only messages without a window, null accepts all windows, and anything
// else goes by IsDescendant. A range of 0 to 0 means no limit on the message number.
bool Matches(const MSG& m, HWND filter, UINT first, UINT last) {
  if (filter == reinterpret_cast<HWND>(-1)) {
    if (m.hwnd) return false;
  } else if (filter && !IsDescendant(filter, m.hwnd)) {
    return false;
  }
  if (first == 0 && last == 0) return true;
  return m.message >= first && m.message <= last;
}

// Stamps the message with the cursor position held at this moment, so callers that move the cursor
// must store the new position first.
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

// Takes the oldest match, which need not be at the front; messages passed over keep their order.
bool TakeFrom(std::deque<MSG>& queue, LPMSG out, HWND filter, UINT first, UINT last, bool remove) {
  for (auto it = queue.begin(); it != queue.end(); ++it) {
    if (!Matches(*it, filter, first, last)) continue;
    *out = *it;
    // Erasing invalidates the iterator, which is why the copy is made before and the function
    // returns right after.
    if (remove) queue.erase(it);
    return true;
  }
  return false;
}

bool AllVisible(HWND hwnd) { return IsWindowVisible(hwnd) != FALSE; }

// Tries each source in turn and stops at the first match, with due timers last of all. With remove
// false the queues, the key state and the quit flag stay as they were.
bool Retrieve(LPMSG msg, HWND filter, UINT first, UINT last, bool remove) {
  State& s = GetState();
  if (TakeFrom(s.posted, msg, filter, first, last, remove)) return true;
  if (TakeFrom(s.input, msg, filter, first, last, remove)) {
    // The key state moves only when input is really taken, so GetKeyState agrees with the message
    // being handled, however much input is still waiting.
    if (remove) OnInputRetrieved(*msg);
    return true;
  }
  // The quit request ignores both the window filter and the message range, but it waits until
  // neither queue holds a match.
  if (s.quitPending) {
    *msg = MakeMessage(nullptr, WM_QUIT, static_cast<WPARAM>(s.quitCode), 0);
    if (remove) s.quitPending = false;
    return true;
  }
  // Paint requests are made up on the spot rather than queued, so the range has to be tested by
  // hand. A filter of -1 rules them out, as they always belong to a window.
  bool paintWanted = (first == 0 && last == 0) || (WM_PAINT >= first && WM_PAINT <= last);
  if (paintWanted && filter != reinterpret_cast<HWND>(-1)) {
    for (HWND h : ListWindows()) {
      Window* w = PeekWindow(h);
      // The pending flag is not cleared here, even on removal, so the same window is offered
      // WM_PAINT again until its update has been dealt with elsewhere.
      if (w && w->updatePending && AllVisible(h) && (!filter || IsDescendant(filter, h))) {
        *msg = MakeMessage(h, WM_PAINT, 0, 0);
        return true;
      }
    }
  }
  // Reached only when nothing above matched, so a window that stays unpainted holds timers back.
  return TakeDueTimer(msg, filter, first, last, remove);
}

// Set-1 scan codes of the keys the program uses.
// The keys beyond letters, digits and function keys 1 to 12: their scan
// code (DirectInput's code without the extended bit), whether they are
// extended keys, and the characters they give on a US keyboard without and
// with Shift (0 for none).
struct KeyFacts {
  UINT vk;
  BYTE scan;
  // Tells apart keys that share a scan code: Home and numpad 7 both have 0x47, and only Home is
  // extended.
  bool extended;
  char normal;
  char shifted;
};

// Both the generic and the sided modifiers have rows, because InjectKey looks up the key it was
// given while messages carry the generic one.
constexpr KeyFacts kKeys[] = {
    {VK_ESCAPE, 0x01, false, 0x1B, 0x1B},
    {VK_BACK, 0x0E, false, 0x08, 0x08},
    {VK_TAB, 0x0F, false, '\t', '\t'},
    {VK_RETURN, 0x1C, false, '\r', '\r'},
    {VK_SPACE, 0x39, false, ' ', ' '},
    {VK_CAPITAL, 0x3A, false, 0, 0},
    {VK_SHIFT, 0x2A, false, 0, 0},
    {VK_LSHIFT, 0x2A, false, 0, 0},
    {VK_RSHIFT, 0x36, false, 0, 0},
    {VK_CONTROL, 0x1D, false, 0, 0},
    {VK_LCONTROL, 0x1D, false, 0, 0},
    {VK_RCONTROL, 0x1D, true, 0, 0},
    {VK_MENU, 0x38, false, 0, 0},
    {VK_LMENU, 0x38, false, 0, 0},
    {VK_RMENU, 0x38, true, 0, 0},
    {VK_LWIN, 0x5B, true, 0, 0},
    {VK_RWIN, 0x5C, true, 0, 0},
    {VK_APPS, 0x5D, true, 0, 0},
    {VK_F11, 0x57, false, 0, 0},
    {VK_F12, 0x58, false, 0, 0},
    {VK_F13, 0x64, false, 0, 0},
    {VK_F13 + 1, 0x65, false, 0, 0},
    {VK_F13 + 2, 0x66, false, 0, 0},
    {VK_PAUSE, 0x45, true, 0, 0},
    {VK_NUMLOCK, 0x45, false, 0, 0},
    {VK_SCROLL, 0x46, false, 0, 0},
    {VK_SNAPSHOT, 0x37, true, 0, 0},
    {VK_HOME, 0x47, true, 0, 0},
    {VK_UP, 0x48, true, 0, 0},
    {VK_PRIOR, 0x49, true, 0, 0},
    {VK_LEFT, 0x4B, true, 0, 0},
    {VK_RIGHT, 0x4D, true, 0, 0},
    {VK_END, 0x4F, true, 0, 0},
    {VK_DOWN, 0x50, true, 0, 0},
    {VK_NEXT, 0x51, true, 0, 0},
    {VK_INSERT, 0x52, true, 0, 0},
    {VK_DELETE, 0x53, true, 0, 0},
    {VK_NUMPAD0 + 7, 0x47, false, '7', '7'},
    {VK_NUMPAD0 + 8, 0x48, false, '8', '8'},
    {VK_NUMPAD0 + 9, 0x49, false, '9', '9'},
    {VK_NUMPAD0 + 4, 0x4B, false, '4', '4'},
    {VK_NUMPAD0 + 5, 0x4C, false, '5', '5'},
    {VK_NUMPAD0 + 6, 0x4D, false, '6', '6'},
    {VK_NUMPAD0 + 1, 0x4F, false, '1', '1'},
    {VK_NUMPAD0 + 2, 0x50, false, '2', '2'},
    {VK_NUMPAD0 + 3, 0x51, false, '3', '3'},
    {VK_NUMPAD0, 0x52, false, '0', '0'},
    {VK_DECIMAL, 0x53, false, '.', '.'},
    {VK_MULTIPLY, 0x37, false, '*', '*'},
    {VK_SUBTRACT, 0x4A, false, '-', '-'},
    {VK_ADD, 0x4E, false, '+', '+'},
    {VK_DIVIDE, 0x35, true, '/', '/'},
    {VK_OEM_MINUS, 0x0C, false, '-', '_'},
    {VK_OEM_PLUS, 0x0D, false, '=', '+'},
    {VK_OEM_4, 0x1A, false, '[', '{'},
    {VK_OEM_6, 0x1B, false, ']', '}'},
    {VK_OEM_1, 0x27, false, ';', ':'},
    {VK_OEM_7, 0x28, false, '\'', '"'},
    {VK_OEM_3, 0x29, false, '`', '~'},
    {VK_OEM_5, 0x2B, false, '\\', '|'},
    {VK_OEM_COMMA, 0x33, false, ',', '<'},
    {VK_OEM_PERIOD, 0x34, false, '.', '>'},
    {VK_OEM_2, 0x35, false, '/', '?'},
    {VK_OEM_102, 0x56, false, '\\', '|'},
};

const KeyFacts* FindKey(UINT vk) {
  for (const KeyFacts& k : kKeys)
    if (k.vk == vk) return &k;
  return nullptr;
}

// Gives 0 for an unknown key, which InjectKey takes as a sign not to feed DirectInput.
BYTE ScanCode(UINT vk) {
  if (vk >= 'A' && vk <= 'Z') {
    static const BYTE letters[26] = {0x1E, 0x30, 0x2E, 0x20, 0x12, 0x21, 0x22, 0x23, 0x17, 0x24, 0x25, 0x26, 0x32,
                                     0x31, 0x18, 0x19, 0x10, 0x13, 0x1F, 0x14, 0x16, 0x2F, 0x11, 0x2D, 0x15, 0x2C};
    return letters[vk - 'A'];
  }
  // The digit row runs from 1 to 9 and then 0: '1' is 0x02, '9' is 0x0A and '0' follows at 0x0B,
  // so zero needs its own line.
  if (vk >= '1' && vk <= '9') return static_cast<BYTE>(0x02 + (vk - '1'));
  if (vk == '0') return 0x0B;
  // Only F1 to F10 are consecutive, from 0x3B to 0x44. F11 and later come from the table.
  if (vk >= VK_F1 && vk <= VK_F10) return static_cast<BYTE>(0x3B + (vk - VK_F1));
  const KeyFacts* k = FindKey(vk);
  return k ? k->scan : 0;
}

bool IsExtendedKey(UINT vk) {
  const KeyFacts* k = FindKey(vk);
  return k && k->extended;
}

// The character a key gives on a US keyboard; 0 for none.
int KeyChar(UINT vk, bool shift, bool ctrl, bool caps) {
  if (vk >= 'A' && vk <= 'Z') {
    // Ctrl with a letter gives the control characters 1 to 26, so Ctrl+C is 3, whatever Shift and
    // Caps Lock say.
    if (ctrl) return static_cast<int>(vk - 'A' + 1);
    // Shift and Caps Lock cancel each other: with both on, the letter is lower case again.
    return (shift != caps) ? static_cast<int>(vk) : static_cast<int>(vk - 'A' + 'a');
  }
  if (ctrl) return 0;
  if (vk >= '0' && vk <= '9') {
    static const char shifted[] = ")!@#$%^&*(";
    // The string is indexed by the digit, so Shift+2 picks '@'. Caps Lock has no say here or in
    // the table below.
    return shift ? shifted[vk - '0'] : static_cast<int>(vk);
  }
  const KeyFacts* k = FindKey(vk);
  if (!k) return 0;
  return static_cast<unsigned char>(shift ? k->shifted : k->normal);
}

// The left and right modifier keys: messages carry the generic key, as on
// Win32, while each side keeps its own state and scan code.
UINT GenericKey(UINT vk) {
  switch (vk) {
    case VK_LSHIFT:
    case VK_RSHIFT:
      return VK_SHIFT;
    case VK_LCONTROL:
    case VK_RCONTROL:
      return VK_CONTROL;
    case VK_LMENU:
    case VK_RMENU:
      return VK_MENU;
    default:
      return vk;
  }
}

// Used to see whether the opposite modifier is still held; a key without sides is returned
// unchanged.
UINT OtherSide(UINT vk) {
  switch (vk) {
    case VK_LSHIFT:
      return VK_RSHIFT;
    case VK_RSHIFT:
      return VK_LSHIFT;
    case VK_LCONTROL:
      return VK_RCONTROL;
    case VK_RCONTROL:
      return VK_LCONTROL;
    case VK_LMENU:
      return VK_RMENU;
    case VK_RMENU:
      return VK_LMENU;
    default:
      return vk;
  }
}

// Reads the state at injection, not the state that goes with retrieved messages, so a button
// change must reach SetAsync before its message is built.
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

// Adds the frame to the window's corner: with the window at (100, 50) and insets of 4 and 23,
// client point (10, 5) lands at (114, 78). A menu bar enters into the insets, so adding one moves
// the result.
POINT ToScreen(HWND hwnd, int x, int y) {
  RECT wr{}, cr{};
  GetWindowRect(hwnd, &wr);
  GetClientRect(hwnd, &cr);
  Window* w = PeekWindow(hwnd);
  RECT in = w ? FrameInsets(w->style, w->exStyle, w->menu != nullptr) : RECT{};
  return POINT{wr.left + in.left + x, wr.top + in.top + y};
}

POINT ToClient(HWND hwnd, POINT screen) {
  // Client point (0, 0) on the screen is the offset to subtract, which keeps both conversions
  // exact inverses.
  POINT o = ToScreen(hwnd, 0, 0);
  return POINT{screen.x - o.x, screen.y - o.y};
}

void SetAsync(UINT vk, bool down) {
  BYTE& k = GetState().asyncKeyState[vk & 0xFF];
  // Bit 0x01 flips only when the key goes from up to down, so auto-repeat does not flip it. Bit
  // 0x80 says whether the key is down now.
  if (down && !(k & 0x80)) k ^= 0x01;
  k = static_cast<BYTE>(down ? (k | 0x80) : (k & ~0x80));
}

void LeaveMouseWindow(HWND next) {
  State& s = GetState();
  if (s.mouseWindow == next) return;
  // A leave request is good for one message: it is posted and then forgotten, and the window must
  // ask again.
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
  // Done before the cursor moves, so a WM_MOUSELEAVE carries the last position from before this
  // event.
  LeaveMouseWindow(hwnd);
  const POINT previous = s.cursorPos;
  s.cursorPos = ToScreen(hwnd, x, y);
  // DirectInput gets the movement as a difference in screen pixels, hence the saved old position.
  plDInput8::FeedMouseMotion(s.cursorPos.x - previous.x, s.cursorPos.y - previous.y);
  HWND target = hwnd;
  // The capture changes who receives the message, not which window counts as under the mouse. The
  // point is converted to the receiver's client area and may be negative there: -5 is packed as
  // 0xFFFB.
  if (s.capture && s.capture != hwnd && PeekWindow(s.capture)) {
    target = s.capture;
    POINT c = ToClient(target, s.cursorPos);
    x = c.x;
    y = c.y;
  }
  s.input.push_back(
      MakeMessage(target, message, MouseKeys() | extra, MAKELPARAM(static_cast<WORD>(x), static_cast<WORD>(y))));
}

// A click activates the top-level window it lands in, as on Win32, unless a
// window holds the capture or the window is disabled.
void ActivateOnClick(HWND hwnd) {
  State& s = GetState();
  // This must run before the event is queued, so that activation is finished when the click is
  // retrieved.
  if (s.capture || !PeekWindow(hwnd)) return;
  HWND top = hwnd;
  while (GetParent(top) && (GetWindowLongA(top, GWL_STYLE) & WS_CHILD)) top = GetParent(top);
  // A menu or a drop-down list is never active: the window that opened it
  // stays so, and has the keyboard again once it has gone.
  if (!IsWindowEnabled(top) || IsMenuWindow(top) || IsComboListWindow(top)) return;
  if (s.active != top) Activate(top);
}

}  // namespace

// Brings the key state up to date with one message as it leaves the input queue. Retrieve calls it
// for removed input only.
void OnInputRetrieved(const MSG& msg) {
  State& s = GetState();
  s.messageTime = msg.time;
  if (msg.message == WM_KEYDOWN || msg.message == WM_SYSKEYDOWN) {
    BYTE& k = s.keyState[msg.wParam & 0xFF];
    // The toggle bit flips on the first press alone; repeats arrive with 0x80 already set.
    if (!(k & 0x80)) k ^= 0x01;
    k |= 0x80;
  } else if (msg.message == WM_KEYUP || msg.message == WM_SYSKEYUP) {
    s.keyState[msg.wParam & 0xFF] &= static_cast<BYTE>(~0x80);
  } else if (IsMouseMessage(msg.message)) {
    // For the wheel the high word holds the distance, so only the low word has the key flags.
    WPARAM k = msg.message == WM_MOUSEWHEEL ? LOWORD(msg.wParam) : msg.wParam;
    auto set = [&](UINT vk, WPARAM bit) {
      s.keyState[vk] = static_cast<BYTE>((k & bit) ? (s.keyState[vk] | 0x80) : (s.keyState[vk] & ~0x80));
    };
    set(VK_LBUTTON, MK_LBUTTON);
    set(VK_RBUTTON, MK_RBUTTON);
    set(VK_MBUTTON, MK_MBUTTON);
    // A window holding the capture keeps the cursor it set.
    if (msg.message != WM_MOUSEWHEEL && !GetState().capture && PeekWindow(msg.hwnd)) {
      // Sent directly while the mouse message is still being fetched, so the window picks its
      // cursor before it sees that message.
      SendMessageA(msg.hwnd, WM_SETCURSOR, reinterpret_cast<WPARAM>(msg.hwnd),
                   MAKELPARAM(static_cast<WORD>(HTCLIENT), static_cast<WORD>(msg.message)));
    }
  }
}

// Updates the injected state, feeds DirectInput, offers a press to an open menu and only then
// queues a message. The first two steps happen even when the menu takes the key or no window can
// receive it.
void InjectKey(UINT key, bool down) {
  State& s = GetState();
  key &= 0xFF;
  const UINT virtualKey = GenericKey(key);
  // Read before SetAsync changes it, since it becomes the previous-state bit of the message.
  bool wasDown = (s.asyncKeyState[virtualKey] & 0x80) != 0;
  if (key != virtualKey) {
    SetAsync(key, down);
    // The generic key stays down while either side is held: releasing left Shift with right Shift
    // still down leaves VK_SHIFT set.
    SetAsync(virtualKey, down || (s.asyncKeyState[OtherSide(key)] & 0x80) != 0);
  } else {
    SetAsync(virtualKey, down);
  }
  // DirectInput's code has the extended flag in its top bit, so right Ctrl, 0x1D and extended, is
  // fed as 0x9D.
  if (const BYTE scan = ScanCode(key))
    plDInput8::FeedKey(static_cast<BYTE>(scan | (IsExtendedKey(key) ? 0x80 : 0)), down);
  // By the time Alt is released its down bit is already cleared, so the release is counted as Alt
  // by hand and still goes out as WM_SYSKEYUP.
  bool alt = (s.asyncKeyState[VK_MENU] & 0x80) != 0 || (virtualKey == VK_MENU && !down);
  bool ctrl = (s.asyncKeyState[VK_CONTROL] & 0x80) != 0;
  // An open menu takes the keys, as the menu's own loop does on Win32.
  if (down && MenuKey(virtualKey)) return;
  HWND target = s.focus ? s.focus : s.active;
  if (!target) return;
  // Alt alone makes a system key, but Ctrl+Alt does not. F10 always counts as one, and so does any
  // key when no window has the focus and the active window gets it instead.
  bool sys = (alt && !ctrl) || virtualKey == VK_F10 || !s.focus;
  UINT message = down ? (sys ? WM_SYSKEYDOWN : WM_KEYDOWN) : (sys ? WM_SYSKEYUP : WM_KEYUP);
  // Packs the repeat count, always 1, and the scan code in bits 16 to 23. F1 pressed gives
  // 0x003B0001; its release adds bits 30 and 31 and gives 0xC03B0001.
  DWORD lp = 1u | (static_cast<DWORD>(ScanCode(key)) << 16);
  if (IsExtendedKey(key)) lp |= 1u << 24;
  if (alt && !ctrl) lp |= 1u << 29;
  if (wasDown) lp |= 1u << 30;
  if (!down) lp |= 1u << 31;
  s.input.push_back(MakeMessage(target, message, virtualKey, static_cast<LPARAM>(lp)));
}

void InjectMouseMove(HWND hwnd, int x, int y) { PostMouse(hwnd, WM_MOUSEMOVE, x, y, 0); }

void InjectMouseButton(HWND hwnd, int button, bool down, int x, int y) {
  // The three tables share one index: 0 is left, 1 is middle and 2 is right.
  static const UINT vks[3] = {VK_LBUTTON, VK_MBUTTON, VK_RBUTTON};
  static const UINT downs[3] = {WM_LBUTTONDOWN, WM_MBUTTONDOWN, WM_RBUTTONDOWN};
  static const UINT ups[3] = {WM_LBUTTONUP, WM_MBUTTONUP, WM_RBUTTONUP};
  if (button < 0 || button > 2) return;
  // Set first, so that a press carries its own button flag in wParam and a release no longer does.
  SetAsync(vks[button], down);
  plDInput8::FeedMouseButton(button, down);
  if (down) ActivateOnClick(hwnd);
  PostMouse(hwnd, down ? downs[button] : ups[button], x, y, 0);
}

// Supplies only the second press of a double click; the first click and the final release have to
// be injected separately.
void InjectMouseDoubleClick(HWND hwnd, int button, int x, int y) {
  static const UINT vks[3] = {VK_LBUTTON, VK_MBUTTON, VK_RBUTTON};
  static const UINT downs[3] = {WM_LBUTTONDOWN, WM_MBUTTONDOWN, WM_RBUTTONDOWN};
  static const UINT doubles[3] = {WM_LBUTTONDBLCLK, WM_MBUTTONDBLCLK, WM_RBUTTONDBLCLK};
  Window* w = PeekWindow(hwnd);
  if (!w || button < 0 || button > 2) return;
  SetAsync(vks[button], true);
  plDInput8::FeedMouseButton(button, true);
  ActivateOnClick(hwnd);
  // A window whose class lacks CS_DBLCLKS gets an ordinary button press instead.
  PostMouse(hwnd, (w->cls->style & CS_DBLCLKS) ? doubles[button] : downs[button], x, y, 0);
}

void InjectMouseWheel(int delta) {
  State& s = GetState();
  InjectMouseWheelAt(s.focus ? s.focus : s.active, delta);
}

void InjectMouseWheelAt(HWND target, int delta) {
  State& s = GetState();
  // DirectInput hears of the wheel even when there is no window to take the message.
  plDInput8::FeedMouseWheel(delta);
  if (!target || !PeekWindow(target)) return;
  // The distance goes through short to keep its sign in the high word: -120 becomes 0xFF88.
  WPARAM w = MAKEWPARAM(static_cast<WORD>(MouseKeys()), static_cast<WORD>(static_cast<short>(delta)));
  // The wheel message carries screen coordinates, unlike the other mouse messages, and it is not
  // redirected to the capture.
  s.input.push_back(MakeMessage(target, WM_MOUSEWHEEL, w,
                                MAKELPARAM(static_cast<WORD>(s.cursorPos.x), static_cast<WORD>(s.cursorPos.y))));
}

void InjectMouseLeave() { LeaveMouseWindow(nullptr); }

HWND GetMouseWindow() { return GetState().mouseWindow; }

// Counts stored messages only; a pending quit, paint requests and due timers are not included.
size_t QueuedMessageCount() {
  State& s = GetState();
  return s.posted.size() + s.input.size();
}

bool IsQuitPending() { return GetState().quitPending; }

}  // namespace plUser32

using namespace plUser32;

BOOL PostMessageA(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  // A null window is allowed and queues a message that belongs to no window, which
  // DispatchMessageA later ignores.
  if (hwnd && !FindWindow(hwnd)) return FALSE;
  GetState().posted.push_back(MakeMessage(hwnd, msg, wParam, lParam));
  return TRUE;
}

void PostQuitMessage(int exitCode) {
  State& s = GetState();
  // The request is a flag and not a queued message, so posted messages and input still come first,
  // and a second call merely replaces the exit code.
  s.quitPending = true;
  s.quitCode = exitCode;
}

BOOL PeekMessageA(LPMSG msg, HWND hwnd, UINT filterMin, UINT filterMax, UINT removeFlags) {
  if (!msg) return FALSE;
  // Fresh display events are collected before the search, so a polling loop sees new input without
  // ever blocking.
  PumpDisplayEvents();
  return Retrieve(msg, hwnd, filterMin, filterMax, (removeFlags & PM_REMOVE) != 0) ? TRUE : FALSE;
}

BOOL GetMessageA(LPMSG msg, HWND hwnd, UINT filterMin, UINT filterMax) {
  if (!msg) return FALSE;
  // What is already waiting is served first; WaitForMessage is asked only when nothing matches,
  // and again after each wake that brought no match.
  bool got = Retrieve(msg, hwnd, filterMin, filterMax, true);
  // A real window or a test's hook may still bring something.
  while (!got && WaitForMessage()) got = Retrieve(msg, hwnd, filterMin, filterMax, true);
  if (!got) {
    // Nothing can arrive on a headless machine: end rather than wait forever.
    OutputDebugStringA("GetMessage: the queue is empty; answering WM_QUIT\n");
    *msg = MakeMessage(nullptr, WM_QUIT, 0, 0);
  }
  // The message is filled in even for WM_QUIT, so the caller can read the exit code from wParam.
  return msg->message == WM_QUIT ? FALSE : TRUE;
}

// Relies on the key state that retrieval has just updated, so it should run on a message before
// the next one is fetched.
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
    // Posted messages are retrieved before input, so the character arrives ahead of any key
    // pressed after it.
    GetState().posted.push_back(MakeMessage(msg->hwnd, m, static_cast<WPARAM>(c), msg->lParam));
  }
  return TRUE;
}

LRESULT DispatchMessageA(const MSG* msg) {
  if (!msg || !msg->hwnd) return 0;
  Window* w = FindWindow(msg->hwnd);
  if (!w || !w->proc) return 0;
  GetState().messageTime = msg->time;
  // A timer set with a callback calls it in place of the window procedure.
  if (msg->message == WM_TIMER && msg->lParam) {
    // The callback's address travels in lParam and the timer's id in wParam.
    reinterpret_cast<TIMERPROC>(msg->lParam)(msg->hwnd, WM_TIMER, msg->wParam, msg->time);
    return 0;
  }
  return w->proc(msg->hwnd, msg->message, msg->wParam, msg->lParam);
}

DWORD GetMessageTime() { return GetState().messageTime; }

SHORT GetKeyState(int virtualKey) {
  BYTE k = GetState().keyState[virtualKey & 0xFF];
  // The cast turns 0x8000 into a negative number, which is why callers test for less than zero. A
  // held key that is toggled on gives 0x8001, and bit 0 alone means toggled but up.
  return static_cast<SHORT>(((k & 0x80) ? 0x8000 : 0) | (k & 0x01));
}

SHORT GetAsyncKeyState(int virtualKey) {
  BYTE k = GetState().asyncKeyState[virtualKey & 0xFF];
  // Reports the state as injected, ahead of messages still in the queue, and without the toggle
  // bit.
  return static_cast<SHORT>((k & 0x80) ? 0x8000 : 0);
}

BOOL TrackMouseEvent(TRACKMOUSEEVENT* track) {
  if (!track || track->cbSize != sizeof(TRACKMOUSEEVENT)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  State& s = GetState();
  if (track->dwFlags & TME_CANCEL) {
    // Cancelling touches the request only if it belongs to this window, and reports success either
    // way.
    if ((track->dwFlags & TME_LEAVE) && s.trackLeave == track->hwndTrack) s.trackLeave = nullptr;
    return TRUE;
  }
  if (!FindWindow(track->hwndTrack)) return FALSE;
  if (track->dwFlags & TME_LEAVE) {
    if (s.mouseWindow != track->hwndTrack) {
      s.posted.push_back(MakeMessage(track->hwndTrack, WM_MOUSELEAVE, 0, 0));  // not over it
    } else {
      // There is room for one request, so a new one replaces the last. LeaveMouseWindow answers it
      // when the mouse moves on.
      s.trackLeave = track->hwndTrack;
    }
  }
  return TRUE;
}

HWND SetCapture(HWND hwnd) {
  State& s = GetState();
  HWND old = s.capture;
  // An unknown window leaves the capture where it was; the previous holder is returned in both
  // cases.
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

BOOL SetCursorPos(int x, int y) {
  State& s = GetState();
  // Stored at once, so GetCursorPos agrees straight away; no mouse message is queued here.
  s.cursorPos = POINT{x, y};
  plUser32::WarpDisplayPointer(s.cursorPos);
  return TRUE;
}

BOOL ClientToScreen(HWND hwnd, POINT* point) {
  if (!point || !PeekWindow(hwnd)) return FALSE;
  *point = plUser32::ToScreen(hwnd, point->x, point->y);
  return TRUE;
}

BOOL ScreenToClient(HWND hwnd, POINT* point) {
  if (!point || !PeekWindow(hwnd)) return FALSE;
  *point = plUser32::ToClient(hwnd, *point);
  return TRUE;
}
