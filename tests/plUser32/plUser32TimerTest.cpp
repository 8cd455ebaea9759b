// Timers of the message queue.

#include <gtest/gtest.h>

#include "User32/plUser32.h"
#include "User32/plUser32Timer.h"
#include "Win32/plWin32Kernel.h"
#include "krCore/FakeTimeSource.h"

namespace {

TEST(plUser32Timers, DueTimersAreRetrievedWhenTheQueueIsEmpty) {
  plUser32::Reset();
  // Time stands still unless the test moves the counter, so due times are exact.
  FakeTimeSource clock;  // a tick a millisecond
  clock.frequency = 1000;
  clock.counter = 1000;
  HWND w = CreateWindowExA(0, "Static", "", 0, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr);
  ASSERT_EQ(SetTimer(w, 7, 100, nullptr), 7u);
  MSG msg{};
  // Set at 1000 with a period of 100, the timer is not due before 1100.
  EXPECT_FALSE(PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE));
  clock.counter += 100;
  // Posted after the timer fell due, yet retrieved before it.
  PostMessageA(w, WM_USER, 0, 0);
  ASSERT_TRUE(PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE));
  EXPECT_EQ(msg.message, static_cast<UINT>(WM_USER));  // posted messages first
  ASSERT_TRUE(PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE));
  EXPECT_EQ(msg.message, static_cast<UINT>(WM_TIMER));
  EXPECT_EQ(msg.wParam, 7u);
  EXPECT_FALSE(PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE));  // the next period starts now
  EXPECT_TRUE(KillTimer(w, 7));
  // Ten periods pass, but a killed timer yields no more messages.
  clock.counter += 1000;
  EXPECT_FALSE(PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE));
  plUser32::Reset();
}

}  // namespace
