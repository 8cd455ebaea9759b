// The statistics display: the engine's figures drawn as text lines with the
// default font over the top-left corner of the frame, chosen by an item mask.
// The frame-rate line (bit 1) is drawn; the other items of the mask are kept
// for the blocks that are not drawn yet.
#pragma once

#include "Core/krStringBasic.h"
#include "Core/krTypes.h"

class kgStats {
 public:
  static constexpr u32 kFrameRateItem = 1;
  static constexpr u32 kShadowColour = 0xFF000000u;
  static constexpr u32 kTextColour = 0xFFFFFFFFu;

  kgStats() = default;
  virtual ~kgStats() = default;
  kgStats(const kgStats&) = delete;
  kgStats& operator=(const kgStats&) = delete;

  // Sets (flag true) or clears the mask bits.
  void SetItemMask(u32 mask, bool flag);
  u32 GetItemMask() const { return m_itemMask; }

  // Builds the text of the items on and draws it at (5, 0) in white over a
  // black copy one pixel lower and to the right.
  void Draw();
  void InvalidateDeviceObjects();
  void RestoreDeviceObjects();

  u32 GetDrawCount() const { return m_drawCount; }
  bool HasDeviceObjects() const { return m_bDeviceObjects; }
  // The text of the last Draw.
  const krString& GetText() const { return m_text; }

 private:
  u32 m_itemMask = 0;
  u32 m_drawCount = 0;
  bool m_bDeviceObjects = false;
  krString m_text;
};
