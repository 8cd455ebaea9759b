/*
 * Turns a widget's packed style, image and colours into draw calls. Rectangles and lines go
 * straight to the engine's 2D drawer, while images and text go through the manager's graphic
 * control, and fonts come from the manager's font list. These are looked up again on each call,
 * and when one is absent the drawing is skipped. Text is first placed by its justification, then
 * queued.
 */
#include "OverlayWidget/koWidgetDrawAttr.h"

#include <cmath>

#include "Graph3D/LowLevel/kgDraw2D.h"
#include "Graph3D/LowLevel/kgEngineDx.h"
#include "Graph3D/LowLevel/kgFontDx.h"
#include "OverlayWidget/koWidgetManager.h"

namespace {

constexpr u32 kOpaqueBlack = 0xFF000000u;
constexpr u32 kOpaqueWhite = 0xFFFFFFFFu;

koGraphicCtrl* Graphics() {
  koWidgetManager* manager = koWidgetManager::GetInstance();
  return manager ? manager->GetGraphicCtrl() : nullptr;
}

kgFontDx* FontAt(u8 index) {
  koWidgetManager* manager = koWidgetManager::GetInstance();
  koFontList* fonts = manager ? manager->GetFontList() : nullptr;
  return fonts ? fonts->GetFont(index) : nullptr;
}

void DrawRect(const koRect& r, f32 z, const u32* outline, const u32* fill) {
  kgDraw2D* draw = g_pEngine ? g_pEngine->GetDraw2D() : nullptr;
  if (!draw) return;
  draw->DrawRectCornersEx(kgDraw2D::Point(r.x, r.y), kgDraw2D::Point(r.x + r.w, r.y + r.h), z, outline, fill);
}

}  // namespace

void koWidgetDrawAttr::Init() {
  // Text height and font become 0xFF and the justify byte 0x7F, the values the Has... tests treat
  // as unset; the mosaic bit stays clear.
  m_style = 0x007FFFFFu;
  // The low half 0xFFFF means no image; the frame half is filled with ones too.
  m_image = 0xFFFFFFFFu;
  m_borderColor = m_backColor = m_textColor = kOpaqueBlack;
  m_imageColor = kOpaqueWhite;
}

i32 koWidgetDrawAttr::GetFontSize() const {
  const kgFontDx* font = FontAt(GetFont());
  return font ? font->GetNominalSize() : -1;
}

bool koWidgetDrawAttr::IsFrameUsed(i32 image, i32 frame) const {
  koGraphicCtrl* graphics = Graphics();
  return graphics && graphics->IsFrameUsed(image, frame);
}

void koWidgetDrawAttr::DrawBackground(const koRect& r, f32 z) const {
  // Inset by one pixel on each side, so a border on the same rectangle stays uncovered: 100 by 20
  // at (10, 10) fills 98 by 18 at (11, 11).
  DrawRect({r.x + 1.f, r.y + 1.f, r.w - 2.f, r.h - 2.f}, z, &m_backColor, &m_backColor);
}

void koWidgetDrawAttr::DrawBorder(const koRect& r, f32 z) const {
  // Clearing the alpha byte keeps the inside transparent, so only the outline shows.
  const u32 fill = m_borderColor & 0x00FFFFFFu;
  DrawRect(r, z, &m_borderColor, &fill);
}

void koWidgetDrawAttr::DrawFrame(const koRect& r, f32 z, u32 colour, bool filled) const {
  const u32 fill = filled ? colour : (colour & 0x00FFFFFFu);
  DrawRect(r, z, &colour, &fill);
}

void koWidgetDrawAttr::DrawLine(f32 x0, f32 y0, f32 x1, f32 y1, f32 z, u32 colour) const {
  if (kgDraw2D* draw = g_pEngine ? g_pEngine->GetDraw2D() : nullptr)
    draw->DrawLine(kgDraw2D::Point(x0, y0), kgDraw2D::Point(x1, y1), z, colour);
}

void koWidgetDrawAttr::DrawImage(const koRect& rect, f32 z) const {
  if (koGraphicCtrl* graphics = Graphics())
    graphics->DrawImage(rect, z, GetImage(), GetMosaic(), m_imageColor, GetFrame() & 0xFF);
}

void koWidgetDrawAttr::DrawImagePart(const koRect& rect, f32 percentX, f32 percentY, f32 z, i32 image,
                                     i32 frame) const {
  if (koGraphicCtrl* graphics = Graphics())
    graphics->DrawImagePart(rect, percentX, percentY, z, image, frame, m_imageColor);
}

bool koWidgetDrawAttr::ComputeTextPosition(const krWString* text, const koRect& rect, f32& x, f32& y) const {
  const kgFontDx* font = FontAt(GetFont());
  if (!font) return false;
  const u8 j = GetJustify();
  const i32 size = GetTextHeight();
  // Null or empty text keeps width 0 and one text height, so it still gets a position.
  i32 width = 0, height = size;
  if (text && text->GetLength() > 0 && text->GetText()[0] != 0)
    font->GetTextExtent(text->GetText(), &width, &height, size);
  const f32 w = static_cast<f32>(width), h = static_cast<f32>(height);
  // Both bits together mean centred, so this test must precede the single-bit ones. Unset
  // justification (0x7F) also lands here. With x 100, width 200 and text width 50, x becomes 175.
  if ((j & 3) == 3) {
    x = rect.x + rect.w / 2.f - w / 2.f;
  } else if (j & kJustifyLeft) {
    x = rect.x;
  } else if (j & kJustifyRight) {
    x = rect.x + rect.w - w;
  } else {
    x = rect.x;
  }
  if ((j & 12) == 12) {
    // Vertical centring uses the font's scaled metric, not the measured height, so the text's
    // content doesn't shift it.
    const i32 halfLine = font->GetScaledMetric(size) / 2;
    y = rect.y + rect.h / 2.f - static_cast<f32>(halfLine);
  } else if (j & kJustifyUp) {
    y = rect.y;
  } else if (j & kJustifyDown) {
    y = rect.y + rect.h - h;
  } else {
    y = rect.y;
  }
  return true;
}

void koWidgetDrawAttr::DrawText(const krWString* text, const koRect& rect, f32 z) const {
  f32 x = 0.f, y = 0.f;
  if (!ComputeTextPosition(text, rect, x, y)) return;
  koGraphicCtrl* graphics = Graphics();
  if (!graphics) return;
  // Centring can give fractions; truncation puts the text on whole coordinates, 175.5 becoming
  // 175.
  graphics->QueueText(std::trunc(x), std::trunc(y), z, m_textColor, text, GetTextHeight(), FontAt(GetFont()));
}
