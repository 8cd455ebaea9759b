/*
 * Keeps its times as readings of the caller's clock and steps between stopped, running and paused,
 * so the calls must all be given the same clock; a null clock reads as 0.
 */
#include "Core/krStopwatch.h"

#include "Core/krClock.h"

namespace {

i64 Now(krClockBase* clock) { return clock ? static_cast<i64>(clock->GetTime()) : 0; }

}  // namespace

void krStopwatch::Start(krClockBase* clock, i64 offset) {
  if (m_state == kPaused) {
    TogglePause(clock);
    return;
  }
  if (m_state != kStopped) return;
  const i64 now = Now(clock);
  m_start = now - offset;
  m_lastTick = now;
  m_state = kRunning;
}

void krStopwatch::Stop(krClockBase* clock) {
  if (m_state == kRunning) {
    m_lastTick = Now(clock);
    m_elapsed = m_lastTick - m_start;
    m_state = kStopped;
  } else if (m_state == kPaused) {
    m_state = kStopped;
  }
}

void krStopwatch::TogglePause(krClockBase* clock) {
  const i64 now = Now(clock);
  switch (m_state) {
    case kStopped:
      Start(clock, 0);
      break;
    case kRunning:
      m_pauseMoment = now;
      m_state = kPaused;
      break;
    case kPaused:
      m_lastTick = now;
      // Moving the start by the paused span keeps the pause out of the elapsed time: started at
      // 1000, paused at 1500 and resumed at 1800, the start becomes 1300, and a stop at 2000 gives
      // 700.
      m_start += now - m_pauseMoment;
      m_state = kRunning;
      break;
    default:
      break;
  }
}

void krStopwatch::Tick(krClockBase* clock) {
  if (m_state != kStopped && m_state != kRunning && m_state != kPaused) return;
  m_previousTick = m_lastTick;
  m_lastTick = Now(clock);
  m_tickDelta = m_lastTick - m_previousTick;
}
