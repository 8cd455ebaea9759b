// The statistics display: the engine's figures drawn as text lines chosen by
// an item mask (bit 1: the frame-rate line). Drawing comes with the fonts; so
// far it keeps its mask and follows the device.
#pragma once

#include "Core/krTypes.h"

class kgStats {
 public:
  static constexpr u32 kFrameRateItem = 1;

  kgStats() = default;
  virtual ~kgStats() = default;
  kgStats(const kgStats&) = delete;
  kgStats& operator=(const kgStats&) = delete;

  // Sets (flag true) or clears the mask bits.
  void SetItemMask(u32 mask, bool flag);
  u32 GetItemMask() const { return m_itemMask; }

  void Draw();
  void InvalidateDeviceObjects();
  void RestoreDeviceObjects();

  u32 GetDrawCount() const { return m_drawCount; }
  bool HasDeviceObjects() const { return m_bDeviceObjects; }

 private:
  u32 m_itemMask = 0;
  u32 m_drawCount = 0;
  bool m_bDeviceObjects = false;
};
