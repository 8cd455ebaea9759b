// Window timers, the menu bar, class look-ups and the wait of GetMessageA.
// Timers run on GetTickCount, which follows the performance counter and so a
// test's time source: a due timer posts nothing, it is retrieved as WM_TIMER
// when the queue holds nothing else, as on Win32.
#pragma once

#include <functional>

#include "User32/plUser32Types.h"

typedef void (*TIMERPROC)(HWND, UINT, UINT_PTR, DWORD);

UINT_PTR SetTimer(HWND hwnd, UINT_PTR id, UINT elapse, TIMERPROC proc);
BOOL KillTimer(HWND hwnd, UINT_PTR id);
// An empty menu for a window's menu bar.
HMENU CreateMenu();
BOOL GetClassInfoExA(HINSTANCE instance, LPCSTR className, WNDCLASSEXA* out);

namespace plUser32 {

// Called by GetMessageA while its queue is empty (tests drive nested message
// loops through it): answering true looks at the queue again, false lets
// GetMessageA end the wait as it would without a hook. Null removes it.
typedef std::function<bool()> MessageWaitHook;
void SetMessageWaitHook(MessageWaitHook hook);

// Timers still set (windows that are gone included until their next turn).
int LiveTimerCount();

// The queue's part: a due timer of a window that matches the filter.
bool TakeDueTimer(LPMSG out, HWND filter, UINT first, UINT last, bool remove);
// Milliseconds until the next timer is due; -1 without timers.
long NextTimerDelay();
void ResetTimers();
// GetMessageA's wait when its queue is empty: true when something may have
// arrived.
bool WaitForMessage();

}  // namespace plUser32
