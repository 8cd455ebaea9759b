#include "GeneralController/genRasterModule.h"

#include <ctime>

namespace {

// Milliseconds since local midnight.
i64 TimeOfDayMs() {
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  if (!localtime_r(&now, &local)) return 0;
  return (static_cast<i64>(local.tm_sec) + 60 * local.tm_min + 3600 * static_cast<i64>(local.tm_hour)) * 1000;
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
