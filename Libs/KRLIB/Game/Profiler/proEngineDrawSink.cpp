/*
 * Passes rectangles and text on to the graphics engine, fetching its drawer or font anew on each
 * call, so the sink holds no state and a call made while g_pEngine is null simply draws nothing.
 */
#include "Game/Profiler/proEngineDrawSink.h"

#include "Graph3D/LowLevel/kgDraw2D.h"
#include "Graph3D/LowLevel/kgEngineDx.h"
#include "Graph3D/LowLevel/kgFontDx.h"

void proEngineDrawSink::FillRect(f32 x, f32 y, f32 width, f32 height, u32 argb, i32 drawMode) {
  (void)drawMode;  // every caller fills
  kgDraw2D* draw = g_pEngine ? g_pEngine->GetDraw2D() : nullptr;
  if (!draw || width <= 0.f || height <= 0.f) return;
  draw->DrawRect(kgDraw2D::Rect{x, y, width, height}, 0.f, argb, true);
}

void proEngineDrawSink::DrawText(f32 x, f32 y, u32 argb, const char* text) {
  kgFontDx* font = g_pEngine ? g_pEngine->GetDefaultFont() : nullptr;
  if (!font || !text) return;
  font->DrawString(x, y, 0.f, argb, text, 0);
}

proEngineDrawSink& proEngineDrawSink::Get() {
  static proEngineDrawSink sink;
  return sink;
}
