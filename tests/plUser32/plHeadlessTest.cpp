/*
 * Checks the idle frame counter that ends a headless run. The limit is set directly or read from
 * WENDREL_FRAMES, CountIdleFrame advances the count, and reaching the limit queues one WM_CLOSE
 * for the main window. Limit, count and windows outlive a single test, so the fixture resets them.
 */
#include <gtest/gtest.h>

#include <cstdlib>

#include "User32/plHeadless.h"
#include "User32/plUser32.h"

namespace {

class plHeadlessTest : public ::testing::Test {
 protected:
  void SetUp() override {
    plUser32::Reset();
    plUser32::ResetIdleFrameCount();
  }
  void TearDown() override {
    unsetenv("WENDREL_FRAMES");
    // A limit of -1 makes the next GetIdleFrameLimit read the environment again.
    plUser32::SetIdleFrameLimit(-1);
    plUser32::ResetIdleFrameCount();
    plUser32::Reset();
  }
  static HWND Make(HWND parent) {
    return CreateWindowExA(0, WC_STATICA, "w", parent ? WS_CHILD : WS_POPUP, 0, 0, 10, 10, parent, nullptr,
                           reinterpret_cast<HINSTANCE>(0x400000), nullptr);
  }
};

TEST_F(plHeadlessTest, TheLimitComesFromTheEnvironment) {
  struct Case {
    const char* value;
    int limit;
  };
  // The whole value must be a positive number: "3x" gives 0 rather than 3, and 0 means no limit.
  for (const Case& c : {Case{"5", 5}, Case{"", 0}, Case{"abc", 0}, Case{"-2", 0}, Case{"0", 0}, Case{"3x", 0}}) {
    setenv("WENDREL_FRAMES", c.value, 1);
    plUser32::SetIdleFrameLimit(-1);
    EXPECT_EQ(plUser32::GetIdleFrameLimit(), c.limit) << c.value;
  }
  unsetenv("WENDREL_FRAMES");
  plUser32::SetIdleFrameLimit(-1);
  EXPECT_EQ(plUser32::GetIdleFrameLimit(), 0);
}

TEST_F(plHeadlessTest, TheMainWindowIsClosedOnceAfterTheLastFrame) {
  HWND closed = Make(nullptr);
  HWND main = Make(nullptr);
  Make(main);
  DestroyWindow(closed);  // the first top-level window still open is the main one
  plUser32::SetIdleFrameLimit(2);
  plUser32::CountIdleFrame();
  EXPECT_EQ(plUser32::QueuedMessageCount(), 0u);
  plUser32::CountIdleFrame();
  MSG msg;
  ASSERT_TRUE(PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE));
  EXPECT_EQ(msg.hwnd, main);
  EXPECT_EQ(msg.message, static_cast<UINT>(WM_CLOSE));
  // A third frame passes the limit of 2: it is still counted but queues no second WM_CLOSE.
  plUser32::CountIdleFrame();
  EXPECT_EQ(plUser32::QueuedMessageCount(), 0u);
  EXPECT_EQ(plUser32::GetIdleFrameCount(), 3);
}

TEST_F(plHeadlessTest, WithoutALimitNothingIsClosed) {
  Make(nullptr);
  plUser32::SetIdleFrameLimit(0);
  for (int i = 0; i < 10; ++i) plUser32::CountIdleFrame();
  EXPECT_EQ(plUser32::QueuedMessageCount(), 0u);
}

}  // namespace
