/*
 * Turns two hardware counters into elapsed milliseconds: the distance from a process-wide start
 * count times a cached tick length. The first clock of a kind sets up the shared values and later
 * ones return early, so all instances of a kind read the same time line. The time-stamp counter's
 * rate is measured against the performance counter over a sleep, so the performance tick has to be
 * known first.
 */
#include "Core/krClock.h"

#include "Core/krLogChannelManager.h"
#include "Win32/plWin32Kernel.h"

namespace {

// Shared by both clocks.
f32 g_performanceTickMs = 0.f;

// krClockQpc
u64 g_qpcStart = 0;
bool g_qpcInitialised = false;

// krClock
u64 g_tscStart = 0;
f32 g_tscTickMs = 0.f;
bool g_tscCalibrated = false;

// An expected rate this close to the measured one is trusted.
constexpr u64 kCalibrationTolerance = 20000;

u64 ReadPerformanceCounter() {
  LARGE_INTEGER counter;
  counter.QuadPart = 0;
  QueryPerformanceCounter(&counter);
  return static_cast<u64>(counter.QuadPart);
}

// Time-stamp ticks per millisecond over a sleep; also takes a new start count.
// Gives 0 when the performance counter did not move or is missing.
u64 MeasureTicksPerMs(u32 sleepMs) {
  // Fetched before the counts are taken, so a first query of the frequency does not fall into the
  // measured interval.
  const f32 tickMs = GetPerformanceTickMs();
  const u64 qpc0 = ReadPerformanceCounter();
  const u64 tsc0 = plWin32::ReadTimeStampCounter();
  g_tscStart = tsc0;
  Sleep(sleepMs);
  const u64 tsc1 = plWin32::ReadTimeStampCounter();
  const u64 qpc1 = ReadPerformanceCounter();
  const f64 elapsedMs = static_cast<f64>(qpc1 - qpc0) * tickMs;
  if (elapsedMs <= 0.0) return 0;
  // For example, 300,000,000 ticks over 100 ms give 3,000,000 per millisecond.
  return static_cast<u64>(static_cast<f64>(tsc1 - tsc0) / elapsedMs);
}

void CalibrateTimeStampClock(u64 expectedFrequency) {
  const u64 expected = static_cast<u64>(static_cast<f64>(expectedFrequency) * 0.001);
  u64 ticksPerMs = 0;
  if (GetPerformanceTickMs() == 0.f) {
    // Nothing to measure against: the clock stays at 0.
    g_tscStart = plWin32::ReadTimeStampCounter();
  } else if (expected >= kCalibrationTolerance) {
    // The lower bound on expected keeps the unsigned subtraction below from wrapping. With
    // 3,000,000 expected, 2,980,000 to 3,020,000 passes; any other result costs a second, longer
    // sleep, whose answer stands unchecked.
    ticksPerMs = MeasureTicksPerMs(100);
    KR_LOG(krLOG_TRACE, "RDTSC : frequency in ms found fast was %u", static_cast<unsigned>(ticksPerMs));
    if (ticksPerMs < expected - kCalibrationTolerance || ticksPerMs > expected + kCalibrationTolerance) {
      ticksPerMs = MeasureTicksPerMs(1000);
    }
  } else {
    // A frequency of 0, the constructor's default, ends here and blocks the caller for a full
    // second.
    ticksPerMs = MeasureTicksPerMs(1000);
  }
  // A failed measurement leaves the tick at 0, so GetTime answers 0 instead of this line dividing
  // by zero.
  g_tscTickMs = ticksPerMs ? static_cast<f32>(1.0 / static_cast<f64>(ticksPerMs)) : 0.f;
  KR_LOG(krLOG_TRACE, "RDTSC : frequency in ms found is %u", static_cast<unsigned>(ticksPerMs));
  g_tscCalibrated = true;
}

}  // namespace

f32 GetTimeStampTickMs() { return g_tscTickMs; }

f32 GetPerformanceTickMs() {
  // Zero stands for "not known yet", so a failure is not cached: the next call queries and logs
  // again.
  if (g_performanceTickMs != 0.f) return g_performanceTickMs;
  LARGE_INTEGER frequency;
  frequency.QuadPart = 0;
  if (!QueryPerformanceFrequency(&frequency) || frequency.QuadPart <= 0) {
    KR_LOG(krLOG_CLOCK, "Query Performance frequency failed");
    return 0.f;
  }
  const u64 ticksPerSecond = (static_cast<u64>(static_cast<u32>(frequency.u.HighPart)) << 32) + frequency.u.LowPart;
  g_performanceTickMs = static_cast<f32>(1000.0 / static_cast<f64>(ticksPerSecond));
  return g_performanceTickMs;
}

krClockQpc::krClockQpc() {
  if (g_qpcInitialised) return;
  const f32 tickMs = GetPerformanceTickMs();
  KR_LOG(krLOG_TRACE, "QueryPerformanceCounter : frequency in ms found %f",
         tickMs != 0.f ? 1.0 / static_cast<f64>(tickMs) : 0.0);
  g_qpcStart = ReadPerformanceCounter();
  g_qpcInitialised = true;
}

u64 krClockQpc::GetTime() {
  m_lastCounter = ReadPerformanceCounter();
  return static_cast<u64>(static_cast<f64>(m_lastCounter - g_qpcStart) * g_performanceTickMs);
}

krClock::krClock(u64 expectedFrequency) {
  if (g_tscCalibrated) return;
  CalibrateTimeStampClock(expectedFrequency);
}

u64 krClock::GetTime() {
  m_lastCounter = plWin32::ReadTimeStampCounter();
  return static_cast<u64>(static_cast<f64>(m_lastCounter - g_tscStart) * g_tscTickMs);
}

void ResetClocksForTest() {
  g_performanceTickMs = 0.f;
  g_qpcStart = 0;
  g_qpcInitialised = false;
  g_tscStart = 0;
  g_tscTickMs = 0.f;
  g_tscCalibrated = false;
}
