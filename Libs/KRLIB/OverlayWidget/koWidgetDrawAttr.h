// What a widget draws with: its font, text height and justification, its
// image and frame, and its four colours; and the operations that turn a
// widget rectangle into rectangles, quads and queued texts.
#pragma once

#include "Core/krStringBasic.h"
#include "Core/krTypes.h"
#include "OverlayWidget/koGraphicCtrl.h"

class koWidgetDrawAttr {
 public:
  // Justification bits.
  enum : u8 { kJustifyLeft = 1, kJustifyRight = 2, kJustifyUp = 4, kJustifyDown = 8 };
  static constexpr u8 kUnsetByte = 0xFF;
  static constexpr u8 kUnsetJustify = 0x7F;
  static constexpr u16 kNoImage = 0xFFFF;

  koWidgetDrawAttr() { Init(); }

  void Init();

  u8 GetTextHeight() const { return static_cast<u8>(m_style & 0xFF); }
  u8 GetFont() const { return static_cast<u8>((m_style >> 8) & 0xFF); }
  u8 GetJustify() const { return static_cast<u8>((m_style >> 16) & 0x7F); }
  bool HasTextHeight() const { return GetTextHeight() != kUnsetByte; }
  bool HasFont() const { return GetFont() != kUnsetByte; }
  bool HasJustify() const { return ((m_style >> 16) & 0xFF) != kUnsetJustify; }
  bool GetMosaic() const { return (m_style & (1u << 24)) != 0; }
  u16 GetImage() const { return static_cast<u16>(m_image & 0xFFFF); }
  u16 GetFrame() const { return static_cast<u16>(m_image >> 16); }
  bool HasImage() const { return GetImage() != kNoImage; }

  void SetTextHeight(u32 value) { m_style = (m_style & ~0xFFu) | (value & 0xFF); }
  void SetFont(u32 index) { m_style = (m_style & ~0xFF00u) | ((index & 0xFF) << 8); }
  void SetJustify(u32 flags) { m_style = (m_style & ~0x7F0000u) | ((flags & 0x7F) << 16); }
  void SetMosaic(bool on) { m_style = on ? (m_style | (1u << 24)) : (m_style & ~(1u << 24)); }
  void SetImage(u32 index) { m_image = (m_image & 0xFFFF0000u) | (index & 0xFFFF); }
  void SetFrame(u32 frame) { m_image = (m_image & 0xFFFFu) | ((frame & 0xFFFF) << 16); }

  // Colours as A8R8G8B8 words (blue in the lowest byte).
  static u32 MakeColor(u32 r, u32 g, u32 b, u32 a) {
    return ((a & 0xFF) << 24) | ((r & 0xFF) << 16) | ((g & 0xFF) << 8) | (b & 0xFF);
  }
  void SetBorderColor(u32 r, u32 g, u32 b, u32 a) { m_borderColor = MakeColor(r, g, b, a); }
  void SetBackColor(u32 r, u32 g, u32 b, u32 a) { m_backColor = MakeColor(r, g, b, a); }
  void SetTextColor(u32 r, u32 g, u32 b, u32 a) { m_textColor = MakeColor(r, g, b, a); }
  void SetImageColor(u32 r, u32 g, u32 b, u32 a) { m_imageColor = MakeColor(r, g, b, a); }
  u32 GetBorderColor() const { return m_borderColor; }
  u32 GetBackColor() const { return m_backColor; }
  u32 GetTextColor() const { return m_textColor; }
  u32 GetImageColor() const { return m_imageColor; }

  // The native size of the font, -1 when the font list has none there.
  i32 GetFontSize() const;
  bool IsFrameUsed(i32 image, i32 frame) const;

  void DrawBackground(const koRect& rect, f32 z) const;
  void DrawBorder(const koRect& rect, f32 z) const;
  void DrawFrame(const koRect& rect, f32 z, u32 colour, bool filled) const;
  void DrawLine(f32 x0, f32 y0, f32 x1, f32 y1, f32 z, u32 colour) const;
  void DrawImage(const koRect& rect, f32 z) const;
  void DrawImagePart(const koRect& rect, f32 percentX, f32 percentY, f32 z, i32 image, i32 frame) const;
  void DrawText(const krWString* text, const koRect& rect, f32 z) const;

  // Where the text starts in the rectangle by the justification; false
  // without a font at the font index.
  bool ComputeTextPosition(const krWString* text, const koRect& rect, f32& x, f32& y) const;

 private:
  u32 m_style = 0;
  u32 m_image = 0;
  u32 m_borderColor = 0;
  u32 m_backColor = 0;
  u32 m_textColor = 0;
  u32 m_imageColor = 0;
};
