// The frame timers: three stopwatches on a clock of the module's own,
// ticked once per frame. Stopwatch 1 reads the time of day, stopwatch 2 the
// time since start-up; stopwatch 0 is never started.
#pragma once

#include <memory>

#include "Core/krClock.h"
#include "Core/krStopwatch.h"
#include "FrameworkBase/wdModuleBase.h"

class genRasterModule : public wdModuleBase {
 public:
  static constexpr i32 kTimerCount = 3;

  using wdModuleBase::wdModuleBase;
  ~genRasterModule() override;

  void m_vIgnite(const char* name) override;
  void m_vKill() override;
  void m_vProcess() override;
  const char* GetName() const override { return "genRasterModule"; }

  // Ids 0, 1 and 2; any other gives stopwatch 0.
  krStopwatch* GetTimer(i32 id);
  krClockQpc* GetClock() const { return m_pClock.get(); }

 private:
  krStopwatch m_timers[kTimerCount];
  std::unique_ptr<krClockQpc> m_pClock;
};
