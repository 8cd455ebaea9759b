#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <limits>
#include <thread>

#include "Win32/plCrt.h"
#include "Win32/plWin32Kernel.h"
#include "Win32/plWin32MessageBox.h"
#include "Win32/plWin32System.h"

TEST(plCrt, RandFollowsTheWindowsGenerator) {
  plCrt::Srand(1);
  // First values of the Windows generator seeded with 1.
  EXPECT_EQ(plCrt::Rand(), 41);
  EXPECT_EQ(plCrt::Rand(), 18467);
  EXPECT_EQ(plCrt::Rand(), 6334);
  plCrt::Srand(1);
  EXPECT_EQ(plCrt::Rand(), 41);
}

TEST(plCrt, ReadNumbersBecomeIntegersWithinTheirType) {
  const double inf = std::numeric_limits<double>::infinity();
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const struct {
    double v;
    int asInt;
    unsigned char asByte;
    long long asI64;
  } cases[] = {
      {2.9, 2, 2, 2},
      {-2.9, -2, 0, -2},
      {2147483647.9, 2147483647, 255, 2147483647},
      {2147483648.0, 2147483647, 255, 2147483648LL},
      {-2147483648.9, -2147483647 - 1, 0, -2147483648LL},
      {-2147483649.0, -2147483647 - 1, 0, -2147483649LL},
      {255.5, 255, 255, 255},
      {256.0, 256, 255, 256},
      {9.3e18, 2147483647, 255, 9223372036854775807LL},
      {-9.3e18, -2147483647 - 1, 0, -9223372036854775807LL - 1},
      {inf, 2147483647, 255, 9223372036854775807LL},
      {-inf, -2147483647 - 1, 0, -9223372036854775807LL - 1},
      {nan, 0, 0, 0},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(plCrt::ClampToInteger<int>(c.v), c.asInt) << c.v;
    EXPECT_EQ(plCrt::ClampToInteger<unsigned char>(c.v), c.asByte) << c.v;
    EXPECT_EQ(plCrt::ClampToInteger<long long>(c.v), c.asI64) << c.v;
  }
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

namespace {

// Sets WENDREL_FIXED_STEP_MS for one test and reads it again; the test's
// end restores the machine's clocks.
struct FixedStepSetting {
  explicit FixedStepSetting(const char* value) {
    if (value) {
      setenv("WENDREL_FIXED_STEP_MS", value, 1);
    } else {
      unsetenv("WENDREL_FIXED_STEP_MS");
    }
    plWin32::SetFixedStepForTest(-1);
  }
  ~FixedStepSetting() {
    unsetenv("WENDREL_FIXED_STEP_MS");
    plWin32::SetFixedStepForTest(-1);
  }
};

LONGLONG CounterMs() {
  LARGE_INTEGER frequency{}, counter{};
  QueryPerformanceFrequency(&frequency);
  QueryPerformanceCounter(&counter);
  return counter.QuadPart / (frequency.QuadPart / 1000);
}

}  // namespace

// Under the fixed step every clock stands still through a real sleep and
// moves by exactly one step a frame, from a fixed noon.
TEST(plWin32, FixedStepMovesEveryClockOneStepAFrame) {
  FixedStepSetting setting("33");
  ASSERT_EQ(plWin32::GetFixedStepMs(), 33u);
  const DWORD tick = GetTickCount();
  const ULONGLONG stamp = plWin32::ReadTimeStampCounter();
  EXPECT_EQ(CounterMs(), 0);
  Sleep(20);
  EXPECT_EQ(GetTickCount(), tick);
  for (int frame = 1; frame <= 40; ++frame) {
    plWin32::AdvanceFixedStep();
    EXPECT_EQ(CounterMs(), 33 * frame);
  }
  EXPECT_EQ(GetTickCount() - tick, 33u * 40);
  EXPECT_EQ(plWin32::ReadTimeStampCounter() - stamp, 33ull * 40 * plWin32::kTimeStampTicksPerSecond / 1000);
  SYSTEMTIME now{};
  GetLocalTime(&now);
  // 1,320 ms after noon on Friday 15 June 2001.
  EXPECT_EQ(now.wYear, 2001);
  EXPECT_EQ(now.wMonth, 6);
  EXPECT_EQ(now.wDay, 15);
  EXPECT_EQ(now.wDayOfWeek, 5);
  EXPECT_EQ(now.wHour, 12);
  EXPECT_EQ(now.wMinute, 0);
  EXPECT_EQ(now.wSecond, 1);
  EXPECT_EQ(now.wMilliseconds, 320);
  EXPECT_EQ(plWin32::CurrentCalendarTime(), 992606400 + 1);
}

// Without the setting, or with a value out of range, the machine's clocks
// run; a test's own time source comes before the fixed step.
TEST(plWin32, FixedStepOnlyWithAValidSettingAndAfterATestsSource) {
  for (const char* bad : {static_cast<const char*>(nullptr), "", "0", "-5", "1001", "33ms", "abc"}) {
    FixedStepSetting setting(bad);
    EXPECT_EQ(plWin32::GetFixedStepMs(), 0u) << (bad ? bad : "(unset)");
    const LONGLONG before = CounterMs();
    Sleep(5);
    EXPECT_GE(CounterMs() - before, 5) << (bad ? bad : "(unset)");
  }
  struct Frozen : plWin32::TimeSource {
    bool PerformanceFrequency(LONGLONG* f) override {
      *f = 1000;
      return true;
    }
    LONGLONG PerformanceCounter() override { return 777; }
    ULONGLONG TimeStampCounter() override { return 0; }
    void Sleep(DWORD) override {}
    void LocalTime(SYSTEMTIME* out) override { *out = SYSTEMTIME{}; }
  } frozen;
  FixedStepSetting setting("10");
  plWin32::SetTimeSource(&frozen);
  plWin32::AdvanceFixedStep();
  EXPECT_EQ(CounterMs(), 777);
  plWin32::SetTimeSource(nullptr);
  EXPECT_EQ(CounterMs(), 10);
}
