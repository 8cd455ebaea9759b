// Millisecond clocks. krClockQpc runs on the performance counter and is the
// main clock; krClock runs on the processor's time-stamp counter, calibrated
// against the performance counter once per process. Every instance of a kind
// counts from the same process-wide start.
#pragma once

#include "Core/krTypes.h"

class krClockBase {
 public:
  virtual ~krClockBase() = default;
  virtual u64 GetTime() = 0;
};

class krClockQpc : public krClockBase {
 public:
  krClockQpc();
  ~krClockQpc() override = default;
  u64 GetTime() override;

 private:
  u64 m_lastCounter = 0;
};

class krClock : public krClockBase {
 public:
  // Calibrates the process's time-stamp clock when no instance did yet.
  explicit krClock(u64 expectedFrequency = 0);
  ~krClock() override = default;
  u64 GetTime() override;

 private:
  u64 m_lastCounter = 0;
};

// Milliseconds per performance-counter tick, computed once; 0 without a
// performance counter.
f32 GetPerformanceTickMs();

// Milliseconds per time-stamp tick as the last krClock calibration found
// it; 0 before any krClock was made.
f32 GetTimeStampTickMs();

// Test hook: forgets the process-wide starts, the calibration and the cached
// tick length, as in a fresh process.
void ResetClocksForTest();
