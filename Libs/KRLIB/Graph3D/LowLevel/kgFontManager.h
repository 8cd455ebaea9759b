// The font manager, owned by the engine: it makes the fonts and keeps their
// list, owns the cache of pre-rendered wide texts and the text shader whose
// states every font draws with.
#pragma once

#include <memory>
#include <vector>

#include "Core/krStringBasic.h"
#include "Core/krTypes.h"
#include "Graph3D/LowLevel/kgTextureDx.h"

class kgFontDx;
class shdBank;
class shdShader;

// One pre-rendered text: its texture is kept for reuse once the entry is
// free again.
struct kgFontTextCacheEntry {
  static constexpr u64 kFree = ~0ull;

  const kgFontDx* font = nullptr;
  u32 colour = 0;
  i32 size = 0;
  kgTexturePtr texture;
  u32 width = 0;
  u32 height = 0;
  u64 lastUse = kFree;
  krWString text;
};

class kgFontManager {
 public:
  static constexpr u32 kCacheEntries = 16;
  static constexpr u64 kCacheKeepMs = 500;

  kgFontManager();
  virtual ~kgFontManager();
  kgFontManager(const kgFontManager&) = delete;
  kgFontManager& operator=(const kgFontManager&) = delete;

  // A new font with the file loaded (glyph textures of textureSize texels a
  // side, at most maxTextures of them). The manager owns it.
  kgFontDx* CreateFont(const char* fileName, u32 textureSize, i32 creationFlag, i32 maxTextures);
  // Fonts enter the list when made and leave it when destroyed.
  void AddFont(kgFontDx* font);
  void RemoveFont(kgFontDx* font);
  const std::vector<kgFontDx*>& GetFonts() const { return m_fonts; }

  // Every font's vertex pool starts again (each begin-frame).
  void ResetVertexPools();

  // Each side is limited to the device's largest texture side; a new size
  // empties the cache.
  void SetCacheTextureSize(u32 width, u32 height);
  u32 GetCacheTextureWidth() const { return m_cacheWidth; }
  u32 GetCacheTextureHeight() const { return m_cacheHeight; }
  void SetCacheEnabled(bool enabled) { m_bCacheEnabled = enabled; }
  bool IsCacheEnabled() const { return m_bCacheEnabled; }
  // The entry holding the text drawn by the font in that colour and size,
  // rendering it into a free entry when there is none; null when the text
  // is not cached (no free entry, too large for a cache texture, or a size
  // other than the font's own).
  kgFontTextCacheEntry* FindCachedText(kgFontDx& font, u32 colour, const krWChar* text, i32 size);
  // Frees the entries not used for more than kCacheKeepMs.
  void PurgeTextCache();
  const kgFontTextCacheEntry& GetCacheEntry(u32 i) const { return m_cache[i]; }

  // Registers the text shader in the shader bank.
  void CreateShader(shdBank* bank);
  const std::shared_ptr<shdShader>& GetTextShader() const { return m_textShader; }
  // Pass 0 of the text shader, through the state cache.
  void ActivateTextPass() const;

 private:
  bool CreateCachedText(kgFontTextCacheEntry& entry, kgFontDx& font, u32 colour, const krWChar* text, i32 size,
                        u32 width, u32 height);
  void ClearCache();

  std::vector<kgFontDx*> m_fonts;
  std::vector<kgFontTextCacheEntry> m_cache;
  bool m_bCacheEnabled = true;
  u32 m_cacheWidth = 1024;
  u32 m_cacheHeight = 32;
  bool m_bDestroying = false;
  std::shared_ptr<shdShader> m_textShader;
};
