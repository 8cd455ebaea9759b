// The general controller's profiler: named timing rasters counted in
// time-stamp ticks, frame rasters reset after each display and loading
// rasters that time the start-up, with their reports "Raster.txt" and
// "RasterLoading.txt".
#pragma once

#include <deque>
#include <vector>

#include "Core/krProcessInstance.h"
#include "Core/krStringBasic.h"
#include "FrameworkBase/wdModuleBase.h"

class kgRasterManager;
class proDrawSink;

class genModuleProfiler : public wdModuleBase, public krProcessInstance<genModuleProfiler> {
 public:
  explicit genModuleProfiler(wdControllerBase* controller);
  ~genModuleProfiler() override;

  void m_vIgnite(const char* name) override;
  void m_vKill() override;
  // Counts down to the frame report, then resets the frame rasters.
  void m_vRender() override;
  bool m_bSerializeSituation(krStreamIO*) override { return false; }
  const char* GetName() const override { return "genModuleProfiler"; }
  virtual void WriteRasterReport();

  // A frame raster with its bar's colour (ARGB; alpha unused); its index,
  // 0 without a frame manager.
  i32 CreateRaster(const char* name, u32 argb);
  // A controller's raster of one of its modules: "<phase> : <module name>".
  i32 CreateModuleRaster(const char* phase, const wdModuleBase& module, u32 argb);
  void BeginRaster(i32 index);
  void EndRaster(i32 index);
  i32 CreateLoadingRaster(const char* name);
  void BeginLoadingRaster(i32 index);
  void EndLoadingRaster(i32 index);
  // Frame rasters 1 and up: the bar keeps the total, then total, start and
  // count go back to 0.
  void ResetRasters();
  void WriteLoadingReport();
  void AppendFrameRateInfo(krString& text);

  // Milliseconds a raster has accumulated; the call count.
  f32 GetRasterMs(i32 index) const;
  u32 GetRasterCalls(i32 index) const;
  f32 GetLoadingRasterMs(i32 index) const;
  kgRasterManager* GetRasterManager() const { return m_pFrameRasters; }
  kgRasterManager* GetLoadingRasterManager() const { return m_pLoadingRasters; }
  // Where the bars and the statistics text go; null: the engine's.
  void SetDrawSink(proDrawSink* sink) { m_pDrawSink = sink; }

  u32 ReportCountdown = 0;
  u8 ShowBars = 0;
  u8 ShowText = 0;
  std::vector<krString> InfoLines;
  // The frame figures of the statistics (frame rate and time: the engine's
  // when there is one); nothing keeps the counts current yet.
  f32 FrameRate = 0.f;
  f32 FrameTimeMs = 0.f;
  i32 Triangles = 0;
  i32 Primitives = 0;

 private:
  // The statistics text: yellow, in 10-pixel lines from (800, 30).
  static constexpr f32 kTextX = 800.f;
  static constexpr f32 kTextTop = 30.f;
  static constexpr f32 kTextStep = 10.f;
  static constexpr u32 kTextColour = 0xFFFFFF00;
  void DrawStatistics(proDrawSink& sink) const;

  proDrawSink* m_pDrawSink = nullptr;
  kgRasterManager* m_pFrameRasters = nullptr;
  kgRasterManager* m_pLoadingRasters = nullptr;
  // Stable storage: the managers keep the names' addresses.
  std::deque<krString> m_frameNames;
  std::deque<krString> m_loadingNames;
};

// The string's characters into the file, mode "wt"; false when the file
// cannot be opened or not every character was written.
bool WriteStringToFile(const krString& text, const char* path);
