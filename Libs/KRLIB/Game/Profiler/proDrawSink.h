// Where the profiler's report and the timing raster draw: filled rectangles
// through the engine's 2D drawer and lines of text through its debug font.
// Colours are ARGB words.
#pragma once

#include "Core/krTypes.h"

class proDrawSink {
 public:
  virtual ~proDrawSink() = default;
  virtual void FillRect(f32 x, f32 y, f32 width, f32 height, u32 argb, i32 drawMode) = 0;
  virtual void DrawText(f32 x, f32 y, u32 argb, const char* text) = 0;
};
