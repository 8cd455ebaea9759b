// The draw sink of the running program: rectangles through the graphics
// engine's 2D drawer, text through its debug font. Nothing is drawn while
// there is no engine, no drawer or no font.
#pragma once

#include "Game/Profiler/proDrawSink.h"

class proEngineDrawSink : public proDrawSink {
 public:
  void FillRect(f32 x, f32 y, f32 width, f32 height, u32 argb, i32 drawMode) override;
  void DrawText(f32 x, f32 y, u32 argb, const char* text) override;

  // The one sink the frame hands to the profiler.
  static proEngineDrawSink& Get();
};
