/*
 * Keeps the engine's fonts in a list and holds a fixed set of cache entries, each with a texture
 * showing one text in one font and colour. A lookup returns a matching entry, or measures the
 * text, takes a free entry and lets the font draw into its texture. A purge later frees entries by
 * the age of their last use, but a freed entry keeps its texture for the next text. The text
 * shader's pass has to be built from a shader bank before activating it has any effect.
 */
#include "Graph3D/LowLevel/kgFontManager.h"

#include <algorithm>
#include <cstring>

#include "Core/krClock.h"
#include "Core/krMem.h"
#include "Graph2D/kgColorTypeDx.h"
#include "Graph3D/LowLevel/kgDrawResources.h"
#include "Graph3D/LowLevel/kgEngineDx.h"
#include "Graph3D/LowLevel/kgFontDx.h"
#include "Graph3D/LowLevel/kgTextureCtrl.h"
#include "Graph3D/Shader/shdBank.h"
#include "Graph3D/Shader/shdPass.h"
#include "Graph3D/Shader/shdShader.h"

namespace {

struct RenderValue {
  D3DRENDERSTATETYPE state;
  u32 value;
};
struct StageValue {
  u32 stage;
  D3DTEXTURESTAGESTATETYPE type;
  u32 value;
};

// The text shader: glyph texels modulated by the vertex colour, texels of
// alpha 0 left out, point sampling.
constexpr RenderValue kTextRenderStates[] = {
    {D3DRS_ZWRITEENABLE, 1},
    {D3DRS_ALPHATESTENABLE, 1},
    {D3DRS_ALPHAREF, 1},
    {D3DRS_SRCBLEND, D3DBLEND_SRCALPHA},
    {D3DRS_DESTBLEND, D3DBLEND_INVSRCALPHA},
    {D3DRS_LIGHTING, 0},
    {D3DRS_CULLMODE, D3DCULL_NONE},
};
constexpr StageValue kTextStageStates[] = {
    {0, D3DTSS_COLOROP, D3DTOP_MODULATE}, {0, D3DTSS_COLORARG1, D3DTA_TEXTURE}, {0, D3DTSS_COLORARG2, D3DTA_DIFFUSE},
    {0, D3DTSS_ALPHAOP, D3DTOP_MODULATE}, {0, D3DTSS_ALPHAARG1, D3DTA_TEXTURE}, {0, D3DTSS_ALPHAARG2, D3DTA_DIFFUSE},
};
constexpr u32 kTextFilter = D3DTEXF_POINT;

// Gives 0 without an engine or clock; the purge then frees nothing, since no last use lies before
// 0.
u64 Now() {
  krClockQpc* clock = g_pEngine ? g_pEngine->GetClock() : nullptr;
  return clock ? clock->GetTime() : 0;
}

// The loop ends at the first terminator, so the last comparison is true only if both texts end
// together: "ab" against "abc" stops at i = 2 and compares 0 with 'c'.
bool SameText(const krWString& stored, const krWChar* text) {
  const krWChar* a = stored.GetText();
  u32 i = 0;
  for (; a[i] && text[i]; ++i)
    if (a[i] != text[i]) return false;
  return a[i] == text[i];
}

// Leaves the texture in place on purpose; kFree in lastUse is what marks the entry as available to
// FindCachedText.
void FreeEntry(kgFontTextCacheEntry& entry) {
  entry.font = nullptr;
  entry.colour = 0;
  entry.size = 0;
  entry.width = entry.height = 0;
  entry.lastUse = kgFontTextCacheEntry::kFree;
  entry.text = krWString();
}

}  // namespace

kgFontManager::kgFontManager() : m_cache(kCacheEntries) {}

kgFontManager::~kgFontManager() {
  // Set first, so that AddFont and RemoveFont leave the list and cache alone while the fonts are
  // being deleted.
  m_bDestroying = true;
  std::vector<kgFontDx*> fonts;
  fonts.swap(m_fonts);
  for (kgFontDx* font : fonts) {
    font->DetachFromManager();
    if (g_pDefaultFont == font) g_pDefaultFont = nullptr;
    KR_DELETE(font);
  }
  ClearCache();
  m_textShader.reset();
}

// Null only when the allocation fails: the result of LoadFile is ignored, so a file that is
// refused still yields a listed font, just without glyphs.
kgFontDx* kgFontManager::CreateFont(const char* fileName, u32 textureSize, i32 creationFlag, i32 maxTextures) {
  kgFontDx* font = KR_NEW(krMEMCAT_GRAPH_FONTS, kgFontDx, textureSize, creationFlag, maxTextures);
  if (!font) return nullptr;
  AddFont(font);
  font->LoadFile(fileName);
  return font;
}

void kgFontManager::AddFont(kgFontDx* font) {
  if (font && !m_bDestroying && std::find(m_fonts.begin(), m_fonts.end(), font) == m_fonts.end())
    m_fonts.push_back(font);
}

void kgFontManager::RemoveFont(kgFontDx* font) {
  if (m_bDestroying) return;
  m_fonts.erase(std::remove(m_fonts.begin(), m_fonts.end(), font), m_fonts.end());
  // Entries are matched by font address, so a later font allocated at the same address could
  // otherwise be given this font's old texts.
  for (kgFontTextCacheEntry& entry : m_cache)
    if (entry.font == font) FreeEntry(entry);
}

void kgFontManager::ResetVertexPools() {
  for (kgFontDx* font : m_fonts) font->GetVertexPool().Reset();
}

// Resets every entry, so an entry pointer obtained from FindCachedText must not be relied on
// afterwards.
void kgFontManager::ClearCache() {
  kgTextureCtrl* textures = g_pEngine ? g_pEngine->GetTextureCtrl() : nullptr;
  for (kgFontTextCacheEntry& entry : m_cache)
    if (textures && entry.texture) textures->Remove(entry.texture.get());
  m_cache.clear();
  m_cache.resize(kCacheEntries);
}

void kgFontManager::SetCacheTextureSize(u32 width, u32 height) {
  if (g_pEngine) {
    width = std::min(width, g_pEngine->GetMaxTextureWidth());
    height = std::min(height, g_pEngine->GetMaxTextureHeight());
  }
  // Compared after limiting: on a device with a largest side of 2048, asking for 4096 twice
  // empties the cache only once.
  if (width == m_cacheWidth && height == m_cacheHeight) return;
  m_cacheWidth = width;
  m_cacheHeight = height;
  ClearCache();
}

// A hit does not renew lastUse, so whoever draws the entry must do that or it is purged while
// still in use. The size is not compared, because 0 and the nominal size give the same texels and
// can share an entry.
kgFontTextCacheEntry* kgFontManager::FindCachedText(kgFontDx& font, u32 colour, const krWChar* text, i32 size) {
  if (!text || !*text) return nullptr;
  // Cached texts are copied texel for texel: only the font's own size.
  if (size != 0 && size != font.GetNominalSize()) return nullptr;
  kgFontTextCacheEntry* free = nullptr;
  for (kgFontTextCacheEntry& entry : m_cache) {
    if (entry.lastUse == kgFontTextCacheEntry::kFree) {
      // The scan goes on after the first free entry, since a match may still follow it.
      if (!free) free = &entry;
      continue;
    }
    if (entry.font == &font && entry.colour == colour && SameText(entry.text, text)) return &entry;
  }
  if (!free) return nullptr;
  i32 width = 0, height = 0;
  if (font.GetTextExtent(text, &width, &height, size) != S_OK || width <= 0 || height <= 0 ||
      static_cast<u32>(width) > m_cacheWidth || static_cast<u32>(height) > m_cacheHeight)
    return nullptr;
  if (!CreateCachedText(*free, font, colour, text, size, static_cast<u32>(width), static_cast<u32>(height)))
    return nullptr;
  return free;
}

bool kgFontManager::CreateCachedText(kgFontTextCacheEntry& entry, kgFontDx& font, u32 colour, const krWChar* text,
                                     i32 size, u32 width, u32 height) {
  kgTextureCtrl* textures = g_pEngine ? g_pEngine->GetTextureCtrl() : nullptr;
  // Until lastUse is set further down, a failure leaves the entry free and it can be tried again.
  if (!entry.texture) {
    if (!textures) return false;
    entry.texture = textures->CreateDynamic(m_cacheWidth, m_cacheHeight, kgCT_A8R8G8B8, 1, false);
    if (!entry.texture || !entry.texture->GetTexture()) {
      if (entry.texture) textures->Remove(entry.texture.get());
      entry.texture.reset();
      return false;
    }
  }
  // A texture given back by an earlier text still shows it: clear it first.
  void* bits = nullptr;
  i32 pitch = 0;
  D3DSURFACE_DESC desc{};
  if (!entry.texture->LockLevel(0, &bits, &pitch, &desc)) return false;
  // Cleared row by row because the pitch may be larger than the 4 bytes per texel of a row: 1024
  // texels take 4096 bytes, and the next row starts at the pitch.
  for (u32 row = 0; row < desc.Height && pitch > 0; ++row)
    std::memset(static_cast<u8*>(bits) + static_cast<u64>(row) * pitch, 0, 4ull * desc.Width);
  // Unlocked before DrawTxt, which writes to the same texture level itself.
  entry.texture->Unlock();

  entry.font = &font;
  entry.colour = colour;
  entry.size = size;
  entry.width = width;
  entry.height = height;
  entry.text = krWString(text);
  entry.lastUse = Now();
  font.DrawTxt(0, 0, colour, text, entry.texture.get(), 0, 0);
  return true;
}

void kgFontManager::PurgeTextCache() {
  const u64 now = Now();
  for (kgFontTextCacheEntry& entry : m_cache) {
    if (entry.lastUse == kgFontTextCacheEntry::kFree || entry.text.GetLength() == 0) continue;
    // The first test keeps the unsigned subtraction from wrapping. An entry last used at 1000 is
    // kept at 1500 and freed at 1501.
    if (now > entry.lastUse && now - entry.lastUse > kCacheKeepMs) FreeEntry(entry);
  }
}

// Without a bank or a shader this stops early, and ActivateTextPass then does nothing.
void kgFontManager::CreateShader(shdBank* bank) {
  if (!bank) return;
  m_textShader = kgMakeDrawShader(bank, krString("DefaultShaderObject"));
  if (!m_textShader) return;
  auto pass = std::make_shared<shdPass>(bank->GetStateCache());
  for (const StageValue& s : kTextStageStates) pass->SetTextureStageState(s.stage, s.type, s.value);
  pass->SetSamplerState(0, D3DSAMP_MAGFILTER, kTextFilter);
  pass->SetSamplerState(0, D3DSAMP_MINFILTER, kTextFilter);
  for (const RenderValue& r : kTextRenderStates) pass->SetRenderState(r.state, r.value);
  m_textShader->AddPass(pass);
}

void kgFontManager::ActivateTextPass() const {
  if (m_textShader && m_textShader->GetPassCount() > 0 && m_textShader->GetPass(0)) m_textShader->GetPass(0)->Apply();
}
