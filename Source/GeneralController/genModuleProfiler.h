// The general controller's timing module: named timers measured with the
// performance counter, and the loading report "RasterLoading.txt".
#pragma once

#include "Core/krMemSTL.h"
#include "Core/krStringBasic.h"
#include "FrameworkBase/wdModuleBase.h"

class kgRasterManager;

class genModuleProfiler : public wdModuleBase {
 public:
  explicit genModuleProfiler(wdControllerBase* controller);
  ~genModuleProfiler() override;

  const char* GetName() const override { return "genModuleProfiler"; }

  // Appends a timer of that name; answers its index.
  i32 AddTimer(const char* name);
  void StartTimer(const i32* index);
  // Adds the time since the start to the timer's total and counts a measure.
  void StopTimer(const i32* index);
  // One line "%s : %f ms %0.02f%%" per timer, then the total.
  void WriteLoadingReport();

  // A bar of the timing raster named so, its colour given as the bytes blue,
  // green, red, alpha; answers its index. The raster is made by the first bar.
  f32 CreateRaster(const char* name, const u8 color[4]);
  kgRasterManager* GetRasterManager() const { return m_pRaster; }

  u32 GetTimerCount() const { return static_cast<u32>(m_timers.size()); }
  u32 GetMeasureCount(i32 index) const;

 private:
  struct Timer {
    krString m_name;
    i64 m_start = 0;
    i64 m_total = 0;
    u32 m_measures = 0;
  };
  Timer* Find(const i32* index);

  krVector<Timer> m_timers;
  kgRasterManager* m_pRaster = nullptr;
};
