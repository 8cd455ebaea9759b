// The timing raster: a row of alternating scale blocks and one bar per
// measured quantity, its length proportional to the time the quantity took
// in the last frame. Bar 0 is the frame's total time, measured between two
// Draw calls; the other bars are named by the general controller's profiler
// module, which writes their values before Draw.
#pragma once

#include <vector>

#include "Core/krChronoManager.h"
#include "Core/krTypes.h"

class proDrawSink;

// One horizontal bar of the raster.
class kgRasterBar {
 public:
  kgRasterBar(f32 x, f32 y, f32 width, f32 height);

  // Fill colour's red, green and blue (alpha unchanged).
  void SetColor(u8 red, u8 green, u8 blue);
  // The bar as long as length; with outline, first a rectangle one pixel
  // larger in the outline colour.
  void Draw(proDrawSink* sink, f32 length, i32 drawMode, bool outline);

  u64 m_value = 0;  // time-stamp ticks
  f32 m_x, m_y, m_width, m_height;
  u8 m_fill[4] = {255, 120, 120, 255};     // blue, green, red, alpha
  u8 m_outline[4] = {255, 255, 255, 255};  // blue, green, red, alpha
};

class kgRasterManager : public krChronoManager {
 public:
  static constexpr u32 kScaleColorA = 0xFF000064;
  static constexpr u32 kScaleColorB = 0xFF640000;

  // Chrono 0 "Total Time" with bar 0, started at once. The scale comes from
  // the calibrated time-stamp clock at the first Draw.
  explicit kgRasterManager(f32 x);
  ~kgRasterManager() override;

  // A new chrono and its bar; answers the index.
  f32 AddRaster(const char* name);
  void SetRasterColor(u32 index, u8 red, u8 green, u8 blue);
  // Every chrono and bar but number 0, from the last down.
  void RemoveRasters();
  // Once per frame: bar 0 takes the time since the last Draw; the scale and
  // every bar are drawn into the sink (nothing is drawn without one).
  void Draw(proDrawSink* sink);
  void DrawScale(proDrawSink* sink, f32 blocks);

  kgRasterBar* GetBar(u32 index) const { return index < m_bars.size() ? m_bars[index] : nullptr; }
  u32 GetBarCount() const { return static_cast<u32>(m_bars.size()); }
  // Pixels per time-stamp tick (calibrates the clock when no one did yet).
  f32 GetScale();
  void SetAutoScale(bool on) { m_bAutoScale = on ? 1 : 0; }
  // What the last Draw computed: the total bar's length, the blocks and the
  // pixels per tick of the other bars.
  f32 GetLastTotalLength() const { return m_lastTotalLength; }
  f32 GetLastBlocks() const { return m_lastBlocks; }
  f32 GetLastUnit() const { return m_lastUnit; }

 private:
  kgRasterBar* MakeBar(u32 index) const;

  f32 m_x;
  f32 m_width = 800.f;
  f32 m_rowHeight = 8.f;
  i32 m_drawMode = 0;
  f32 m_scale = 0.f;
  std::vector<kgRasterBar*> m_bars;
  u8 m_bAutoScale = 1;
  f32 m_fixedBlocks = 6.f;
  f32 m_lastTotalLength = 0.f;
  f32 m_lastBlocks = 0.f;
  f32 m_lastUnit = 0.f;
};
