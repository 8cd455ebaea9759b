/*
 * Keeps the window timers in one list and hands them out on request instead of posting messages.
 * The message queue asks for a due timer, gets a WM_TIMER built on the spot, and the timer's next
 * due time is set when that message is removed. The wait for an empty queue either calls a hook or
 * pumps display events and sleeps briefly, bounded by the next timer. Menu creation and class
 * look-up are separate helpers that share none of this state.
 */
#include "User32/plUser32Timer.h"

#include <strings.h>

#include <chrono>
#include <thread>
#include <vector>

#include "User32/plDisplay.h"
#include "User32/plUser32Internal.h"

namespace plUser32 {

namespace {

// Window and id together identify a timer; due is a GetTickCount value and wraps with it.
struct WindowTimer {
  HWND hwnd = nullptr;
  UINT_PTR id = 0;
  UINT elapse = 0;
  DWORD due = 0;
  TIMERPROC proc = nullptr;
};

std::vector<WindowTimer>& Timers() {
  // Allocated once and never freed, so the list still exists while other static objects are
  // destroyed at exit.
  static auto* timers = new std::vector<WindowTimer>;
  return *timers;
}

MessageWaitHook& WaitHook() {
  static auto* hook = new MessageWaitHook;
  return *hook;
}

// Tick counts wrap: a timer is due when no more than half the range lies
// between it and now.
bool TimerIsDue(DWORD due, DWORD now) { return static_cast<int32_t>(now - due) >= 0; }

bool TimerMatches(const WindowTimer& t, HWND filter, UINT first, UINT last) {
  // A filter of -1 asks for messages that belong to no window, and each timer here has one.
  if (filter == reinterpret_cast<HWND>(-1)) return false;
  if (filter && !IsDescendant(filter, t.hwnd)) return false;
  // Zero for both ends means no range filter, as in GetMessageA.
  if (first == 0 && last == 0) return true;
  return WM_TIMER >= first && WM_TIMER <= last;
}

}  // namespace

void SetMessageWaitHook(MessageWaitHook hook) { WaitHook() = std::move(hook); }

int LiveTimerCount() { return static_cast<int>(Timers().size()); }

bool TakeDueTimer(LPMSG out, HWND filter, UINT first, UINT last, bool remove) {
  auto& timers = Timers();
  const DWORD now = GetTickCount();
  for (size_t i = 0; i < timers.size(); ++i) {
    WindowTimer& t = timers[i];
    // Timers of destroyed windows are dropped here. The erase leaves t invalid, hence the
    // immediate continue; at index 0 the decrement wraps and the loop's increment brings it back
    // to 0.
    if (!PeekWindow(t.hwnd)) {
      timers.erase(timers.begin() + static_cast<std::ptrdiff_t>(i));
      --i;
      continue;
    }
    if (!TimerIsDue(t.due, now) || !TimerMatches(t, filter, first, last)) continue;
    MSG m{};
    m.hwnd = t.hwnd;
    m.message = WM_TIMER;
    m.wParam = t.id;
    m.lParam = reinterpret_cast<LPARAM>(t.proc);
    m.time = now;
    m.pt = GetState().cursorPos;
    *out = m;
    // Missed periods are not made up: the next one starts now.
    if (remove) t.due = now + t.elapse;
    return true;
  }
  return false;
}

long NextTimerDelay() {
  long best = -1;
  const DWORD now = GetTickCount();
  for (const WindowTimer& t : Timers()) {
    // The unsigned difference holds across the wrap: due 5 at now 0xFFFFFFF0 gives 21
    // milliseconds.
    long d = TimerIsDue(t.due, now) ? 0 : static_cast<long>(t.due - now);
    if (best < 0 || d < best) best = d;
  }
  return best;
}

void ResetTimers() { Timers().clear(); }

bool WaitForMessage() {
  if (WaitHook()) return WaitHook()();
  if (!DisplayWanted()) return false;
  // A real window: wait for its events or the next timer.
  PumpDisplayEvents();
  // Pumping may have queued input, which should be handled without a sleep first.
  if (QueuedMessageCount() > 0 || IsQuitPending()) return true;
  long delay = NextTimerDelay();
  // The sleep is not cut short by display events, so 10 ms bounds how late they are noticed. No
  // timers (-1) gives the same 10.
  if (delay < 0 || delay > 10) delay = 10;
  std::this_thread::sleep_for(std::chrono::milliseconds(delay));
  return true;
}

}  // namespace plUser32

using namespace plUser32;

UINT_PTR SetTimer(HWND hwnd, UINT_PTR id, UINT elapse, TIMERPROC proc) {
  // Windowless timers are not used by the program.
  if (!hwnd || !FindWindow(hwnd)) return 0;
  elapse = std::max<UINT>(elapse, 10);  // USER_TIMER_MINIMUM
  for (WindowTimer& t : Timers()) {
    // Setting an existing timer again restarts its period and replaces its callback rather than
    // adding a second one.
    if (t.hwnd == hwnd && t.id == id) {
      t.elapse = elapse;
      t.due = GetTickCount() + elapse;
      t.proc = proc;
      return id ? id : 1;
    }
  }
  Timers().push_back(WindowTimer{hwnd, id, elapse, GetTickCount() + elapse, proc});
  // Zero would read as failure, so id 0 reports 1; the entry itself keeps id 0, and its WM_TIMER
  // carries that.
  return id ? id : 1;
}

BOOL KillTimer(HWND hwnd, UINT_PTR id) {
  auto& timers = Timers();
  for (auto it = timers.begin(); it != timers.end(); ++it) {
    if (it->hwnd == hwnd && it->id == id) {
      timers.erase(it);
      return TRUE;
    }
  }
  return FALSE;
}

HMENU CreateMenu() { return CreatePopupMenu(); }

BOOL GetClassInfoExA(HINSTANCE instance, LPCSTR className, WNDCLASSEXA* out) {
  if (!className || !out) return FALSE;
  WindowClass* c = FindClass(className, instance);
  if (!c) {
    SetLastError(ERROR_CLASS_DOES_NOT_EXIST);
    return FALSE;
  }
  out->style = c->style;
  out->lpfnWndProc = c->proc;
  out->cbClsExtra = c->clsExtra;
  out->cbWndExtra = c->wndExtra;
  out->hInstance = c->instance;
  out->hIcon = c->icon;
  out->hCursor = c->cursor;
  out->hbrBackground = c->background;
  out->lpszMenuName = nullptr;
  // This is the caller's own pointer, valid only as long as the caller's string. cbSize is left as
  // the caller set it.
  out->lpszClassName = className;
  out->hIconSm = c->iconSmall;
  return TRUE;
}
