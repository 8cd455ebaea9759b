// Not built yet: fonts and the text cache.
// The font manager keeps the size of its text-cache textures and the text
// shader it registers in the shader bank.
#pragma once

#include <memory>

#include "Core/krTypes.h"

class shdBank;
class shdShader;

class kgFontManager {
 public:
  kgFontManager() = default;
  virtual ~kgFontManager() = default;
  kgFontManager(const kgFontManager&) = delete;
  kgFontManager& operator=(const kgFontManager&) = delete;

  // Each side is limited to the device's largest texture side.
  void SetCacheTextureSize(u32 width, u32 height);
  u32 GetCacheTextureWidth() const { return m_cacheWidth; }
  u32 GetCacheTextureHeight() const { return m_cacheHeight; }
  void SetCacheEnabled(bool enabled) { m_bCacheEnabled = enabled; }
  bool IsCacheEnabled() const { return m_bCacheEnabled; }

  // Registers the text shader in the shader bank.
  void CreateShader(shdBank* bank);
  const std::shared_ptr<shdShader>& GetTextShader() const { return m_textShader; }

  // Every font's used-vertex count returns to 0 (each begin-frame).
  void ResetVertexPools() {}
  // Frees the cached texts not used for more than 500 milliseconds.
  void PurgeTextCache() {}

 private:
  bool m_bCacheEnabled = true;
  u32 m_cacheWidth = 1024;
  u32 m_cacheHeight = 32;
  std::shared_ptr<shdShader> m_textShader;
};
