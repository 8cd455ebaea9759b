// A time source for tests: nothing sleeps; each Sleep advances the counters.
#pragma once

#include <deque>
#include <vector>

#include "Win32/plWin32Kernel.h"

struct FakeTimeSource : plWin32::TimeSource {
  bool frequencyWorks = true;
  LONGLONG frequency = 1024000;  // 1/1024 ms per tick, exact in a float
  LONGLONG counter = 5000;
  ULONGLONG stamp = 77777;
  ULONGLONG stampPerMs = 3000000;
  std::deque<ULONGLONG> stampPerMsBySleep;  // used one by one, then stampPerMs
  std::vector<DWORD> sleeps;
  SYSTEMTIME localTime = {2007, 3, 0, 4, 5, 6, 7, 0};

  FakeTimeSource() { plWin32::SetTimeSource(this); }
  ~FakeTimeSource() override { plWin32::SetTimeSource(nullptr); }

  bool PerformanceFrequency(LONGLONG* ticksPerSecond) override {
    if (!frequencyWorks) return false;
    *ticksPerSecond = frequency;
    return true;
  }
  LONGLONG PerformanceCounter() override { return counter; }
  ULONGLONG TimeStampCounter() override { return stamp; }
  void Sleep(DWORD ms) override {
    sleeps.push_back(ms);
    ULONGLONG rate = stampPerMs;
    if (!stampPerMsBySleep.empty()) {
      rate = stampPerMsBySleep.front();
      stampPerMsBySleep.pop_front();
    }
    Advance(ms, rate);
  }
  void LocalTime(SYSTEMTIME* out) override { *out = localTime; }

  void Advance(DWORD ms, ULONGLONG rate) {
    counter += frequency * ms / 1000;
    stamp += rate * ms;
  }
};
