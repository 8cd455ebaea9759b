// A stopwatch on a millisecond clock its owner gives: start, stop, pause,
// and a tick that measures the time between two ticks (a stopped stopwatch
// ticks too).
#pragma once

#include "Core/krTypes.h"

class krClockBase;

struct krStopwatch {
  enum State : i32 { kStopped = 0, kRunning = 1, kPaused = 2 };

  i32 m_state = kStopped;
  i64 m_start = 0;
  i64 m_pauseMoment = 0;
  i64 m_previousTick = 0;
  i64 m_lastTick = 0;
  i64 m_elapsed = 0;
  i64 m_tickDelta = 0;

  // Stopped: runs as if started offset milliseconds ago. Paused: resumes.
  void Start(krClockBase* clock, i64 offset);
  void Stop(krClockBase* clock);
  void TogglePause(krClockBase* clock);
  void Tick(krClockBase* clock);
  i64 GetTickDelta() const { return m_tickDelta; }
  f32 GetTickSeconds() const { return static_cast<f32>(m_tickDelta) * 0.001f; }
};
