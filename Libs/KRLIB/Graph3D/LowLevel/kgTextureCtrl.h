// Not built yet: textures, their loading and the texture cache.
// The texture manager keeps the top loading settings that the engine start-up
// sets and follows the device.
#pragma once

#include "Core/krSingleton.h"
#include "Core/krTypes.h"

class kgTextureCtrl : public krSingleton {
 public:
  kgTextureCtrl() = default;
  ~kgTextureCtrl() override = default;
  kgTextureCtrl(const kgTextureCtrl&) = delete;
  kgTextureCtrl& operator=(const kgTextureCtrl&) = delete;

  // 0 = 16-bit formats, 1 = 32-bit formats, 2 = compressed formats.
  void SetFormatMode(i32 mode) { m_formatMode = mode; }
  i32 GetFormatMode() const { return m_formatMode; }
  void SetCacheWrite(bool write) { m_bCacheWrite = write; }
  bool GetCacheWrite() const { return m_bCacheWrite; }

  void ReleaseUnused() {}
  void InvalidateDeviceObjects() {}
  void RestoreDeviceObjects() {}

 private:
  i32 m_formatMode = 2;
  bool m_bCacheWrite = true;
};
