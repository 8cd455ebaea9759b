// A bitmap font read from ".fnt" files. A file holds the glyph rectangles of
// one large A4R4G4B4 bitmap; a glyph is copied into a fixed-size cell of one
// of a few glyph textures the first time it is drawn, and the cells of
// glyphs not drawn for a while are reused. Text is drawn as screen-space
// textured quads through the font's pool of dynamic vertex buffers, or, for
// wide texts at the font's own size, from the font manager's cache of whole
// pre-rendered texts.
//
// File layout (little-endian): i32 version (1), bitmap width W, bitmap
// height H, nominal size, second metric, cell width, cell height; u32 count
// n; n u16 codes; u32 glyph count (n); n rectangles of four u16 (x0, y0, x1,
// y1, x1 and y1 exclusive); then the W x H bitmap of 16-bit texels, row by
// row. A texel whose low twelve bits are non-zero is ink; its top four bits
// are its coverage.
#pragma once

#include <map>
#include <memory>
#include <vector>

#include "Core/krTypes.h"
#include "D3D9/plD3D9.h"
#include "Graph3D/LowLevel/kgTextureDx.h"

class krFile;
class krStreamIO;
class kgVertexDx;

// One glyph texture.
struct kgFontPage {
  kgTexturePtr texture;
  u32 width = 0;
  u32 height = 0;
  f32 texelScale = 1.f;
};

// The header and tables of a ".fnt" file, checked against one another and
// against the file's length.
struct kgFontFileInfo {
  struct Rect {
    u16 x0, y0, x1, y1;
  };
  i32 bitmapWidth = 0;
  i32 bitmapHeight = 0;
  i32 nominalSize = 0;
  i32 metric = 0;
  i32 cellWidth = 0;
  i32 cellHeight = 0;
  std::vector<u16> codes;
  std::vector<Rect> rects;
  // Byte offset of the bitmap's first texel.
  u64 bitmapOffset = 0;
};

enum class kgFontFileStatus { kOk, kBadVersion, kBad };
// Reads and checks a whole font file of `length` bytes from its start. On a
// refusal `reason` says what is wrong and `out` is not to be used.
kgFontFileStatus kgReadFontFile(krStreamIO& file, u64 length, kgFontFileInfo& out, const char*& reason);

// An open font file and what the glyphs read from it need.
struct kgFontSource {
  std::unique_ptr<krFile> file;
  u32 bitmapWidth = 0;
  u64 bitmapOffset = 0;
};

struct kgFontGlyph {
  static constexpr u64 kEvictable = ~0ull;

  u16 x0 = 0, y0 = 0, x1 = 0, y1 = 0;
  // Texel position of the glyph's cell in its glyph texture.
  u16 cellX = 0, cellY = 0;
  // Milliseconds of the main clock; kEvictable once the cell may be reused.
  u64 lastUse = 0;
  kgFontSource* source = nullptr;
  // Null while the glyph is in no glyph texture.
  kgFontPage* page = nullptr;
};

// Dynamic vertex buffers of kVertices vertices each, filled one after the
// other during a frame; the used count restarts at 0 each frame.
class kgFontVertexPool {
 public:
  static constexpr u32 kVertices = 3072;
  // Pre-transformed position, diffuse colour, one set of two coordinates.
  static constexpr u32 kFormat = 0x10120;

  kgFontVertexPool() = default;
  ~kgFontVertexPool();
  kgFontVertexPool(const kgFontVertexPool&) = delete;
  kgFontVertexPool& operator=(const kgFontVertexPool&) = delete;

  // Room for `count` (at most kVertices) consecutive vertices in one buffer:
  // the rest of the current buffer when they fit, else the start of the next
  // one (made when missing). Null when no buffer could be made.
  kgVertexDx* Reserve(u32 count, u32& first);
  // The caller adds the vertices it wrote.
  void AddUsed(u32 count) { m_used += count; }
  void Reset() { m_used = 0; }
  u32 GetUsed() const { return m_used; }
  u32 GetBufferCount() const { return static_cast<u32>(m_buffers.size()); }

 private:
  std::vector<std::shared_ptr<kgVertexDx>> m_buffers;
  u32 m_used = 0;
};

class kgFontDx {
 public:
  static constexpr u64 kEvictAfterMs = 5000;
  // Characters one reservation of the vertex pool holds.
  static constexpr u32 kCharsPerCall = kgFontVertexPool::kVertices / 6;

  // Glyph textures of textureSize x textureSize texels, at most maxTextures
  // of them. The font enters the engine's font manager's list.
  kgFontDx(u32 textureSize, i32 creationFlag, i32 maxTextures);
  virtual ~kgFontDx();
  kgFontDx(const kgFontDx&) = delete;
  kgFontDx& operator=(const kgFontDx&) = delete;

  // Adds the glyphs of a ".fnt" file; a glyph of a code already known
  // replaces it. A file that cannot be opened or does not check out is
  // reported and adds nothing.
  bool LoadFile(const char* fileName);
  // Makes sure the glyph of the code is in a glyph texture; false when the
  // font has no such glyph or no cell could be found for it.
  bool LoadChar(u16 code);

  // Size 0 is the nominal size. Each byte of the 8-bit text is its own code.
  void DrawString(f32 x, f32 y, f32 z, u32 colour, const char* text, i32 size);
  void DrawStringW(f32 x, f32 y, f32 z, u32 colour, const krWChar* text, i32 size);
  // Copies the text's glyph texels into the texture's first level (A8R8G8B8
  // or 16-bit) at (x, y); flags bit 2 centres the text in the texture.
  void DrawTxt(i32 x, i32 y, u32 colour, const krWChar* text, kgTextureDx* target, i32 size, u32 flags);
  // Widest line and line count x cell height, over at most maxCount code
  // units; E_FAIL for a null text or output.
  HRESULT GetTextExtent(const krWChar* text, i32* width, i32* height, i32 size, u32 maxCount = ~0u) const;
  HRESULT GetTextExtentA(const char* text, i32* width, i32* height, i32 size, u32 maxCount = ~0u) const;
  i32 GetScaledMetric(i32 size) const;

  i32 GetNominalSize() const { return m_nominalSize; }
  i32 GetCreationFlag() const { return m_creationFlag; }
  u32 GetCellWidth() const { return m_cellWidth; }
  u32 GetCellHeight() const { return m_cellHeight; }
  u32 GetCellsPerTexture() const { return m_cellsPerTexture; }
  u32 GetPageCount() const { return static_cast<u32>(m_pages.size()); }
  const kgFontPage* GetPage(u32 i) const { return i < m_pages.size() ? m_pages[i].get() : nullptr; }
  const kgFontGlyph* FindGlyph(u16 code) const;
  u32 GetGlyphCount() const { return static_cast<u32>(m_glyphs.size()); }
  kgFontVertexPool& GetVertexPool() { return m_pool; }

  // The font manager is going away and keeps its list to itself.
  void DetachFromManager() { m_bListed = false; }

 private:
  // A glyph texture of the font's size (the device's largest when smaller).
  std::unique_ptr<kgFontPage> CreateTexture();
  // The cell for a new glyph; false when every cell is taken by a glyph
  // drawn within kEvictAfterMs.
  bool FindFreeCell(u64 now, kgFontPage*& page, u32& cell);
  bool CopyGlyph(kgFontGlyph& glyph, kgFontPage& page, u32 cell);
  // Draws a text of code units through the vertex pool, kCharsPerCall
  // characters per reservation.
  template <class Char>
  void DrawGlyphs(f32 x, f32 y, f32 z, u32 colour, const Char* text, u32 length, i32 size);
  template <class Char>
  HRESULT Extent(const Char* text, i32* width, i32* height, i32 size, u32 maxCount) const;
  f32 Scale(i32 size) const;

  i32 m_nominalSize = 0;
  i32 m_creationFlag = 0;
  u32 m_cellWidth = 0;
  u32 m_cellHeight = 0;
  i32 m_metric = 0;
  kgFontPage* m_pCurrentPage = nullptr;
  u32 m_nextCell = 0;
  u32 m_cellsPerTexture = 0;
  u32 m_textureWidth = 0;
  u32 m_textureHeight = 0;
  f32 m_texelScale = 1.f;
  u32 m_maxTextures = 0;
  std::map<u16, kgFontGlyph> m_glyphs;
  std::vector<std::unique_ptr<kgFontPage>> m_pages;
  kgFontVertexPool m_pool;
  std::vector<std::unique_ptr<kgFontSource>> m_sources;
  bool m_bListed = false;
};

// The process-wide default font (the engine's debug font), or null.
extern kgFontDx* g_pDefaultFont;
