#include <gtest/gtest.h>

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

TEST(plWin32, DebugOutputCaptureAndRecursiveLock) {
  plWin32::BeginDebugOutputCapture();
  OutputDebugStringA("a");
  OutputDebugStringA("b\n");
  EXPECT_EQ(plWin32::EndDebugOutputCapture(), "ab\n");

  CRITICAL_SECTION cs;
  InitializeCriticalSection(&cs);
  EnterCriticalSection(&cs);
  EnterCriticalSection(&cs);  // re-entrant for the owner
  LeaveCriticalSection(&cs);
  LeaveCriticalSection(&cs);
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
