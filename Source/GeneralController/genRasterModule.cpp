/*
 * Drives two stopwatches from one clock that lives from ignition to kill, so the per-frame tick
 * belongs between those two calls.
 */
#include "GeneralController/genRasterModule.h"

#include "Win32/plWin32Kernel.h"

namespace {

// Milliseconds since local midnight.
i64 TimeOfDayMs() {
  SYSTEMTIME local{};
  GetLocalTime(&local);
  // Whole seconds are scaled up and the milliseconds dropped: 13:02:05 gives (5 + 120 + 46800) *
  // 1000 = 46925000.
  return (static_cast<i64>(local.wSecond) + 60 * local.wMinute + 3600 * static_cast<i64>(local.wHour)) * 1000;
}

}  // namespace

genRasterModule::~genRasterModule() = default;

void genRasterModule::m_vIgnite(const char* name) {
  wdModuleBase::m_vIgnite(name);
  m_pClock = std::make_unique<krClockQpc>();
  m_timers[1].Start(m_pClock.get(), TimeOfDayMs());
  m_timers[2].Start(m_pClock.get(), 0);
}

void genRasterModule::m_vKill() {
  // The stopwatches are stopped while the clock they are given still exists.
  m_timers[1].Stop(m_pClock.get());
  m_timers[2].Stop(m_pClock.get());
  m_pClock.reset();
  wdModuleBase::m_vKill();
}

void genRasterModule::m_vProcess() {
  m_timers[1].Tick(m_pClock.get());
  m_timers[2].Tick(m_pClock.get());
}

krStopwatch* genRasterModule::GetTimer(i32 id) { return &m_timers[id >= 0 && id < kTimerCount ? id : 0]; }
