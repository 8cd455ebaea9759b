#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "Win32/plCrt.h"
#include "Win32/plWin32Kernel.h"
#include "Win32/plWin32MessageBox.h"

TEST(plCrt, RandFollowsTheWindowsGenerator) {
  plCrt::Srand(1);
  // First values of the Windows generator seeded with 1.
  EXPECT_EQ(plCrt::Rand(), 41);
  EXPECT_EQ(plCrt::Rand(), 18467);
  EXPECT_EQ(plCrt::Rand(), 6334);
  plCrt::Srand(1);
  EXPECT_EQ(plCrt::Rand(), 41);
}

TEST(plWin32, MessageBoxAnswersFromQueueThenDefault) {
  plWin32::ClearMessageBoxHistory();
  plWin32::PushMessageBoxAnswer(IDYES);
  EXPECT_EQ(MessageBoxA(nullptr, "t1", "c1", MB_YESNOCANCEL), IDYES);
  EXPECT_EQ(MessageBoxA(nullptr, "t2", "c2", MB_ABORTRETRYIGNORE | MB_ICONERROR), IDIGNORE);
  EXPECT_EQ(MessageBoxA(nullptr, "t3", "c3", MB_YESNO), IDNO);
  auto h = plWin32::MessageBoxHistory();
  ASSERT_EQ(h.size(), 3u);
  EXPECT_EQ(h[0].caption, "c1");
  EXPECT_EQ(h[1].text, "t2");
  EXPECT_EQ(h[2].answer, IDNO);
}

TEST(plWin32, DebugOutputCapture) {
  plWin32::BeginDebugOutputCapture();
  OutputDebugStringA("a");
  OutputDebugStringA("b\n");
  EXPECT_EQ(plWin32::EndDebugOutputCapture(), "ab\n");
}

// The owner enters twice; a second thread that tries the section gets in
// only once the owner has left it as often as it entered, and the two never
// hold it together.
TEST(plWin32, CriticalSectionIsRecursiveForItsOwnerAndExcludesOthers) {
  CRITICAL_SECTION cs;
  InitializeCriticalSection(&cs);
  EnterCriticalSection(&cs);
  EnterCriticalSection(&cs);
  std::atomic<bool> started{false}, entered{false};
  std::thread other([&] {
    started = true;
    EnterCriticalSection(&cs);
    entered = true;
    LeaveCriticalSection(&cs);
  });
  while (!started) std::this_thread::yield();
  LeaveCriticalSection(&cs);
  // Still held once: a section that let the other thread in would show it
  // here; a working one never does, however long the wait.
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  EXPECT_FALSE(entered);
  LeaveCriticalSection(&cs);
  other.join();
  EXPECT_TRUE(entered);

  // Plain counting under the section from two threads loses no step.
  constexpr int kSteps = 100000;
  int count = 0;
  auto add = [&] {
    for (int i = 0; i < kSteps; ++i) {
      EnterCriticalSection(&cs);
      count = count + 1;
      LeaveCriticalSection(&cs);
    }
  };
  std::thread second(add);
  add();
  second.join();
  EXPECT_EQ(count, 2 * kSteps);
  DeleteCriticalSection(&cs);
}

TEST(plWin32, Cp1252ToUtf8) {
  EXPECT_EQ(plWin32::Cp1252ToUtf8("Erreur \xE9t\xE9 \x80"), "Erreur \xC3\xA9t\xC3\xA9 \xE2\x82\xAC");
}

TEST(plWin32, ModuleFileNameIsTruncatedToTheBuffer) {
  char buf[8];
  DWORD n = GetModuleFileNameA(nullptr, buf, sizeof(buf));
  EXPECT_EQ(n, 7u);
  EXPECT_EQ(buf[7], '\0');
}
