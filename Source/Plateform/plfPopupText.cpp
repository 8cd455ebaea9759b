/*
 * Sizes and places a text block over a world point. The point is projected first, then the widest
 * line is measured with the drawing font, and the block's left edge goes half that width left of
 * the projected x.
 */
#include "Plateform/plfPopupText.h"

#include <algorithm>
#include <vector>

#include "FrameworkBase/fwkFrameWnd.h"
#include "Graph3D/LowLevel/kgEngineDx.h"
#include "Graph3D/LowLevel/kgFontDx.h"
#include "Plateform/PlateformUtil.h"

namespace {

constexpr f32 kPopupDepth = 0.01f;
constexpr krWChar kFirstPrintable = 32;

bool EndsLine(krWChar c) { return c == '\n' || c == '\r'; }

}  // namespace

f32 plfWidestLine(const krWString& text, const std::function<f32(const krWChar* line, u32 count)>& measure) {
  f32 widest = 0.f;
  std::vector<krWChar> line;
  const auto close = [&] {
    if (!line.empty()) widest = std::max(widest, measure(line.data(), static_cast<u32>(line.size())));
    // Skipping empty lines means the pair "\r\n" closes twice but measures once.
    line.clear();
  };
  for (u32 i = 0; i < text.GetLength(); ++i) {
    const krWChar c = text[i];
    if (EndsLine(c))
      close();
    else if (c >= kFirstPrintable)
      line.push_back(c);
  }
  // The last line has no line end of its own, so it is measured here.
  close();
  return widest;
}

void plfDrawPopupText(const kmPnt3<float>& point, const krWString& text, u32 colour, kgFontDx* font) {
  kgEngineDx* engine = fwkFrameWnd::GetEngine();
  if (!font && engine) font = engine->GetDefaultFont();
  if (!engine || !font || text.IsEmpty()) return;
  plfProjectedPoint p;
  const f32 at[4] = {point.x, point.y, point.z, 1.f};
  ProjectWorldToScreen(p, engine->GetProjectionMatrix(), engine->GetViewMatrix(), at);
  // Behind the camera: nothing drawn.
  if (p.w <= 0.f) return;
  const f32 width = plfWidestLine(text, [font](const krWChar* line, u32 count) {
    i32 w = 0, h = 0;
    // The measured line carries no terminator, and GetTextExtent receives no count, so a
    // terminated copy is passed.
    std::vector<krWChar> copy(line, line + count);
    copy.push_back(0);
    return font->GetTextExtent(copy.data(), &w, &h, -1) == 0 ? static_cast<f32>(w) : 0.f;
  });
  font->DrawStringW(p.x - width * 0.5f, p.y, kPopupDepth, colour, text.GetText(), -1);
}
