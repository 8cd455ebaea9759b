/*
 * Loads bitmap font files and draws their text as textured quads or straight into another
 * texture's texels. Loading reads only the tables of a file and keeps it open; a glyph's texels
 * are copied into a cell of a glyph texture when it is first drawn, by LoadChar through
 * FindFreeCell and CopyGlyph. The glyph map, the list of textures and the next-cell counter are
 * shared by all these steps, so a glyph's page pointer tells whether its texels are in place. When
 * no more textures can be made, glyphs left undrawn for long enough lose their cells and are read
 * from the file again later. A file must be loaded before drawing, since it sets the cell size and
 * defines the characters.
 */
#include "Graph3D/LowLevel/kgFontDx.h"

#include <algorithm>
#include <cstring>

#include "Core/krClock.h"
#include "Core/krFile.h"
#include "Core/krLogChannelManager.h"
#include "Core/krMem.h"
#include "Graph2D/kgColorTypeDx.h"
#include "Graph3D/LowLevel/kgDraw2D.h"
#include "Graph3D/LowLevel/kgDrawResources.h"
#include "Graph3D/LowLevel/kgEngineDx.h"
#include "Graph3D/LowLevel/kgFontManager.h"
#include "Graph3D/LowLevel/kgGraphError.h"
#include "Graph3D/LowLevel/kgTextureCtrl.h"
#include "Graph3D/LowLevel/kgVertexDx.h"

kgFontDx* g_pDefaultFont = nullptr;

namespace {

// Seven 32-bit fields and the 32-bit character count: 7 * 4 + 4 = 32.
constexpr u64 kHeaderBytes = 32;
// The bit of DrawTxt's flags that centres the text in the target, in both directions.
constexpr u32 kCentreFlag = 4;

// One vertex of the pool's format.
struct FontVertex {
  f32 x, y, z, rhw;
  u32 diffuse;
  f32 u, v;
};
// 4 * 4 + 4 + 2 * 4 = 28 with no padding. DrawGlyphs writes this struct straight into the locked
// buffer and compares its size with the buffer's stride first.
static_assert(sizeof(FontVertex) == 28);

// Without an engine or a clock the time stays 0, so no glyph ever grows old enough to be evicted.
u64 Now() {
  krClockQpc* clock = g_pEngine ? g_pEngine->GetClock() : nullptr;
  return clock ? clock->GetTime() : 0;
}

// Looked up on each use and not stored, so that code running while g_pEngine is null, the font's
// destructor included, gets null and skips the manager.
kgFontManager* Manager() { return g_pEngine ? g_pEngine->GetFontManager() : nullptr; }

// Takes the bytes as they lie in the file, so the value has the machine's byte order. A short read
// gives false.
template <class T>
bool ReadValue(krStreamIO& file, T& value) {
  return file.Read(&value, sizeof(T), 1) == 1;
}

// An 8-bit character goes through u8 first: where char is signed, byte 0xE9 would otherwise extend
// to 0xFFE9 and miss glyph 233.
template <class Char>
u16 CodeOf(Char c) {
  if constexpr (sizeof(Char) == 1) {
    return static_cast<u8>(c);
  } else {
    return static_cast<u16>(c);
  }
}

template <class Char>
u32 LengthOf(const Char* text) {
  u32 n = 0;
  while (text[n]) ++n;
  return n;
}

// Each of the two codes is a break by itself, so a CR LF pair moves down two lines, in drawing and
// in measuring alike.
bool IsLineBreak(u16 code) { return code == 10 || code == 13; }

}  // namespace

// --- file reading -------------------------------------------------------------------

kgFontFileStatus kgReadFontFile(krStreamIO& file, u64 length, kgFontFileInfo& out, const char*& reason) {
  // Stays null on success and names the failed check otherwise. On failure the output may already
  // be partly filled, so it is usable only with kOk.
  reason = nullptr;
  // CopyGlyph seeks with a 32-bit signed offset; this limit keeps every texel offset within it.
  if (length > 0x7FFFFFFFull) {
    reason = "file larger than 2 GiB";
    return kgFontFileStatus::kBad;
  }
  if (length < kHeaderBytes) {
    reason = "file shorter than its header";
    return kgFontFileStatus::kBad;
  }
  i32 header[7];
  u32 count = 0;
  if (file.Seek(0, SEEK_SET) != 0 || file.Read(header, sizeof(i32), 7) != 7 || !ReadValue(file, count)) {
    reason = "header cannot be read";
    return kgFontFileStatus::kBad;
  }
  if (header[0] != 1) {
    reason = "version";
    return kgFontFileStatus::kBadVersion;
  }
  out.bitmapWidth = header[1];
  out.bitmapHeight = header[2];
  out.nominalSize = header[3];
  out.metric = header[4];
  out.cellWidth = header[5];
  out.cellHeight = header[6];
  if (out.bitmapWidth <= 0 || out.bitmapWidth > 65536 || out.bitmapHeight < 0 || out.bitmapHeight > 65536) {
    reason = "bitmap size out of range";
    return kgFontFileStatus::kBad;
  }
  // Scale and GetScaledMetric divide by this size.
  if (out.nominalSize <= 0) {
    reason = "nominal size not positive";
    return kgFontFileStatus::kBad;
  }
  // LoadFile divides the texture size by the cell size, so zero must not get through.
  if (out.cellWidth <= 0 || out.cellWidth > 65535 || out.cellHeight <= 0 || out.cellHeight > 65535) {
    reason = "cell size out of range";
    return kgFontFileStatus::kBad;
  }
  // The bytes not yet accounted for. Each table is checked against them before its array is
  // resized, so a damaged count cannot ask for a huge allocation.
  u64 left = length - kHeaderBytes;
  const u64 codeBytes = 2ull * count;
  // The 4 is the second count, which follows the codes. A 100-byte file leaves 68 after the
  // header; a count of 40 needs 80 + 4 and is refused. The 64-bit product cannot wrap for any
  // 32-bit count.
  if (codeBytes + 4 > left) {
    reason = "character count larger than the file";
    return kgFontFileStatus::kBad;
  }
  out.codes.resize(count);
  if (count && file.Read(out.codes.data(), 2, count) != count) {
    reason = "codes cannot be read";
    return kgFontFileStatus::kBad;
  }
  left -= codeBytes;
  u32 glyphCount = 0;
  if (!ReadValue(file, glyphCount)) {
    reason = "glyph count cannot be read";
    return kgFontFileStatus::kBad;
  }
  left -= 4;
  if (glyphCount != count) {
    reason = "glyph count differs from the character count";
    return kgFontFileStatus::kBad;
  }
  const u64 rectBytes = 8ull * count;
  if (rectBytes > left) {
    reason = "glyph rectangles larger than the file";
    return kgFontFileStatus::kBad;
  }
  out.rects.resize(count);
  // Read in 2-byte units, four per rectangle, so the expected result is 4 * count and not the
  // number of rectangles.
  if (count && file.Read(out.rects.data(), 2, 4ull * count) != 4ull * count) {
    reason = "glyph rectangles cannot be read";
    return kgFontFileStatus::kBad;
  }
  left -= rectBytes;
  // Needs 64 bits: at the largest sizes allowed above this is 2 * 65536 * 65536, or 8 GiB. The
  // bitmap is only checked to fit here, not read, and bytes after it are accepted.
  const u64 bitmapBytes = 2ull * static_cast<u64>(out.bitmapWidth) * static_cast<u64>(out.bitmapHeight);
  if (bitmapBytes > left) {
    reason = "bitmap larger than the rest of the file";
    return kgFontFileStatus::kBad;
  }
  // The right and bottom edges are exclusive, so they may equal the bitmap's size, and empty
  // glyphs pass. Together with the size check above this places every glyph row inside the file.
  for (const kgFontFileInfo::Rect& r : out.rects) {
    if (r.x0 > r.x1 || r.y0 > r.y1 || r.x1 > out.bitmapWidth || r.y1 > out.bitmapHeight) {
      reason = "glyph rectangle outside the bitmap";
      return kgFontFileStatus::kBad;
    }
    // CopyGlyph relies on this to stay inside one cell when it writes a glyph's rows.
    if (r.x1 - r.x0 > out.cellWidth || r.y1 - r.y0 > out.cellHeight) {
      reason = "glyph rectangle larger than a cell";
      return kgFontFileStatus::kBad;
    }
  }
  // With 100 characters the texels start at 32 + 200 + 4 + 800 = 1036.
  out.bitmapOffset = kHeaderBytes + codeBytes + 4 + rectBytes;
  return kgFontFileStatus::kOk;
}

// --- vertex pool ----------------------------------------------------------------------

kgFontVertexPool::~kgFontVertexPool() {
  for (std::shared_ptr<kgVertexDx>& buffer : m_buffers) kgReleaseDrawBuffer(buffer);
}

// Finds room for count vertices in one buffer. m_used counts through all buffers as if they lay
// end to end; it is not advanced for the run itself, which the caller does with AddUsed once it
// knows how many vertices it wrote.
kgVertexDx* kgFontVertexPool::Reserve(u32 count, u32& first) {
  if (count == 0 || count > kVertices) return nullptr;
  // The buffer in which the run's last vertex would fall. If that is a later buffer than the
  // current one, the run would straddle two, so it starts at the later one instead. Were kVertices
  // 1000, 24 vertices at 990 would give d = 1013 / 1000 = 1, move m_used to 1000 and return first
  // = 0.
  const u32 d = (m_used + count - 1) / kVertices;
  if (d > m_used / kVertices) m_used = d * kVertices;
  while (m_buffers.size() <= d) {
    std::shared_ptr<kgVertexDx> buffer = kgMakeDrawBuffer(kVertices, kFormat, D3DPT_TRIANGLELIST);
    if (!buffer) return nullptr;
    m_buffers.push_back(std::move(buffer));
  }
  first = m_used % kVertices;
  return m_buffers[d].get();
}

// --- font -------------------------------------------------------------------------------

kgFontDx::kgFontDx(u32 textureSize, i32 creationFlag, i32 maxTextures)
    : m_creationFlag(creationFlag),
      m_textureWidth(textureSize),
      m_textureHeight(textureSize),
      m_maxTextures(maxTextures > 0 ? static_cast<u32>(maxTextures) : 0) {
  // m_bListed remembers that the manager knows this font, so the destructor takes it out only if
  // it was put in.
  if (kgFontManager* manager = Manager()) {
    manager->AddFont(this);
    m_bListed = true;
  }
}

kgFontDx::~kgFontDx() {
  if (m_bListed) {
    if (kgFontManager* manager = Manager()) manager->RemoveFont(this);
  }
  kgTextureCtrl* textures = g_pEngine ? g_pEngine->GetTextureCtrl() : nullptr;
  // The texture controller is told to drop each texture while the page still holds it.
  for (std::unique_ptr<kgFontPage>& page : m_pages) {
    if (textures && page->texture) textures->Remove(page->texture.get());
  }
  // Glyphs hold plain pointers to pages and sources, so they go before their owners.
  m_glyphs.clear();
  m_pages.clear();
  m_sources.clear();
}

// Can be called several times to add characters to one font; a code already present takes the
// glyph of the later file. Every check comes before the first change to a member, so a failed load
// leaves the font as it was.
bool kgFontDx::LoadFile(const char* fileName) {
  const char* name = fileName ? fileName : "";
  auto file = std::make_unique<krFile>();
  if (!file->Open(name, "rb")) {
    KR_LOG(kgERR_FONT_OPEN_FILE, "can't open file %s", name);
    return false;
  }
  kgFontFileInfo info;
  const char* reason = nullptr;
  switch (kgReadFontFile(*file, file->GetLength(), info, reason)) {
    case kgFontFileStatus::kOk:
      break;
    case kgFontFileStatus::kBadVersion:
      KR_LOG(kgERR_FONT_OPEN_FILE, "Incorrect font version, (%s)", name);
      return false;
    case kgFontFileStatus::kBad:
      KR_LOG(kgERR_FONT_OPEN_FILE, "Bad font file, (%s): %s", name, reason);
      return false;
  }
  // The cell width grows to the widest file, but the height stays that of the first, being also
  // the line step. A 20x30 file added to a 16x24 font gives 20x24 cells.
  const u32 cellWidth = std::max(m_cellWidth, static_cast<u32>(info.cellWidth));
  const u32 cellHeight = m_cellHeight ? m_cellHeight : static_cast<u32>(info.cellHeight);
  if (cellWidth > m_textureWidth || cellHeight > m_textureHeight) {
    KR_LOG(kgERR_FONT_OPEN_FILE, "Bad font file, (%s): cell of %ux%u larger than a glyph texture of %ux%u", name,
           cellWidth, cellHeight, m_textureWidth, m_textureHeight);
    return false;
  }
  // Only the height needs this check: the width was already held to the file's own cell, which is
  // no wider than the new one.
  for (const kgFontFileInfo::Rect& r : info.rects) {
    if (static_cast<u32>(r.y1 - r.y0) > cellHeight) {
      KR_LOG(kgERR_FONT_OPEN_FILE, "Bad font file, (%s): glyph taller than the font's cell height %u", name,
             cellHeight);
      return false;
    }
  }

  // The cells change shape: the glyphs already placed are copied again when
  // next drawn, from the first cell of the first texture.
  if ((cellWidth != m_cellWidth || cellHeight != m_cellHeight) && !m_pages.empty()) {
    for (auto& [code, glyph] : m_glyphs) glyph.page = nullptr;
    m_pCurrentPage = m_pages.front().get();
    m_nextCell = 0;
  }
  // The last file's nominal size and metric apply to the whole font, also to glyphs from earlier
  // files.
  m_nominalSize = info.nominalSize;
  m_metric = info.metric;
  m_cellWidth = cellWidth;
  m_cellHeight = cellHeight;
  // Whole cells only: a 256x256 texture with 20x24 cells holds 12 * 10 = 120. The checks above
  // keep this at 1 or more.
  m_cellsPerTexture = (m_textureWidth / m_cellWidth) * (m_textureHeight / m_cellHeight);

  auto source = std::make_unique<kgFontSource>();
  source->file = std::move(file);
  source->bitmapWidth = static_cast<u32>(info.bitmapWidth);
  source->bitmapOffset = info.bitmapOffset;
  const u64 now = Now();
  for (size_t i = 0; i < info.codes.size(); ++i) {
    kgFontGlyph glyph;
    const kgFontFileInfo::Rect& r = info.rects[i];
    glyph.x0 = r.x0;
    glyph.y0 = r.y0;
    glyph.x1 = r.x1;
    glyph.y1 = r.y1;
    glyph.lastUse = now;
    // Stays valid when the owning pointer is moved into m_sources below, because the object itself
    // does not move.
    glyph.source = source.get();
    m_glyphs[info.codes[i]] = glyph;
  }
  m_sources.push_back(std::move(source));
  return true;
}

// Answers whether or not the glyph's texels are in a texture yet, so the page of the result may be
// null.
const kgFontGlyph* kgFontDx::FindGlyph(u16 code) const {
  auto it = m_glyphs.find(code);
  return it == m_glyphs.end() ? nullptr : &it->second;
}

std::unique_ptr<kgFontPage> kgFontDx::CreateTexture() {
  kgTextureCtrl* textures = g_pEngine ? g_pEngine->GetTextureCtrl() : nullptr;
  if (!textures) return nullptr;
  u32 width = m_textureWidth;
  const u32 maxWidth = g_pEngine->GetMaxTextureWidth();
  // A maximum of 0 sets no limit.
  if (maxWidth && maxWidth < width) {
    KR_LOG(kgERR_FONT_INIT, "kgFontDx::CreateTexture() ERROR, Texture size too big");
    if (m_cellWidth > maxWidth || m_cellHeight > maxWidth) return nullptr;
    // Every glyph texture takes the device's size and the cells are counted
    // in it; glyphs are still copied texel for texel.
    width = maxWidth;
    m_textureWidth = m_textureHeight = width;
    if (m_cellWidth && m_cellHeight) m_cellsPerTexture = (width / m_cellWidth) * (width / m_cellHeight);
  }
  auto page = std::make_unique<kgFontPage>();
  page->width = width;
  page->height = width;
  page->texelScale = m_texelScale;
  // 16 bits per texel, the same as in the file, which lets CopyGlyph read rows straight into the
  // texture.
  page->texture = textures->CreateDynamic(width, width, kgCT_A4R4G4B4, 1, false);
  if (!page->texture || !page->texture->GetTexture()) {
    if (page->texture) textures->Remove(page->texture.get());
    return nullptr;
  }
  return page;
}

// Tries the next unused cell of the current texture, then a new texture, then the cell of a glyph
// idle for too long. The page and cell are set only when it returns true.
bool kgFontDx::FindFreeCell(u64 now, kgFontPage*& page, u32& cell) {
  if (m_pCurrentPage && m_nextCell < m_cellsPerTexture) {
    page = m_pCurrentPage;
    cell = m_nextCell++;
    return true;
  }
  if (m_pages.size() < m_maxTextures) {
    std::unique_ptr<kgFontPage> made = CreateTexture();
    if (made) {
      m_pages.push_back(std::move(made));
      m_pCurrentPage = m_pages.back().get();
      m_nextCell = 0;
      if (m_cellsPerTexture == 0) return false;
      page = m_pCurrentPage;
      cell = m_nextCell++;
      return true;
    }
    KR_LOG(kgERR_FONT_INIT, "kgFontDx::CreateTexture() ERROR, glyph texture of %ux%u not made", m_textureWidth,
           m_textureHeight);
  }
  // Every texture exists: glyphs not drawn for a while give their cells up.
  for (auto& [code, glyph] : m_glyphs) {
    // The test for a later time comes first because the difference is unsigned: 5 - 8 would wrap
    // to a huge age. Glyphs used earlier in the same draw call have a fresh time, which protects
    // cells that quads not yet drawn still refer to.
    if (glyph.page && glyph.lastUse != kgFontGlyph::kEvictable && now > glyph.lastUse &&
        now - glyph.lastUse > kEvictAfterMs)
      glyph.lastUse = kgFontGlyph::kEvictable;
  }
  const u32 columns = m_cellWidth ? m_textureWidth / m_cellWidth : 0;
  for (auto& [code, glyph] : m_glyphs) {
    if (glyph.page && glyph.lastUse == kgFontGlyph::kEvictable && columns) {
      page = glyph.page;
      // The reverse of CopyGlyph's arithmetic: with 12 columns of 20x24 cells, position 60,48 is
      // (48 / 24) * 12 + 60 / 20 = 27.
      cell = (glyph.cellY / m_cellHeight) * columns + glyph.cellX / m_cellWidth;
      // The evicted glyph stays in the map; without a page it is copied again when next drawn.
      glyph.page = nullptr;
      glyph.cellX = glyph.cellY = 0;
      m_pCurrentPage = page;
      // The texture counts as full: the next new glyph evicts again.
      m_nextCell = m_cellsPerTexture;
      return true;
    }
  }
  KR_LOG(kgERR_FONT_DRAW, "kgFontDx::LoadChar -> unable to find a free position in any texture");
  return false;
}

bool kgFontDx::CopyGlyph(kgFontGlyph& glyph, kgFontPage& page, u32 cell) {
  const u32 columns = m_textureWidth / m_cellWidth;
  // Cells run left to right, then down: with 12 columns of 20x24 cells, cell 27 is column 3, row
  // 2, at 60,48.
  const u32 cellX = (cell % columns) * m_cellWidth;
  const u32 cellY = (cell / columns) * m_cellHeight;
  void* bits = nullptr;
  i32 pitch = 0;
  D3DSURFACE_DESC desc{};
  if (!page.texture->LockLevel(0, &bits, &pitch, &desc)) return false;
  // The cell must lie inside the real surface before anything is written. Pitch is multiplied as
  // an unsigned value below, so a negative one is refused.
  if (cellX + m_cellWidth > desc.Width || cellY + m_cellHeight > desc.Height || pitch < 0) {
    page.texture->Unlock();
    return false;
  }
  u8* base = static_cast<u8*>(bits);
  // Clears the whole cell, since the new glyph may be smaller than the one that was there and
  // would leave its edges showing.
  for (u32 row = 0; row < m_cellHeight; ++row)
    std::memset(base + static_cast<u64>(cellY + row) * pitch + 2ull * cellX, 0, 2ull * m_cellWidth);
  const u32 w = glyph.x1 - glyph.x0;
  const kgFontSource& source = *glyph.source;
  bool ok = true;
  for (u32 y = glyph.y0; y < glyph.y1 && ok; ++y) {
    // Rows are those of the whole bitmap. With texels from 1036, a bitmap 512 wide and x0 = 10,
    // row 3 starts at 1036 + 2 * (3 * 512 + 10) = 4128.
    const u64 offset = source.bitmapOffset + 2ull * (static_cast<u64>(y) * source.bitmapWidth + glyph.x0);
    u8* row = base + static_cast<u64>(cellY + (y - glyph.y0)) * pitch + 2ull * cellX;
    ok = source.file->Seek(static_cast<i32>(offset), SEEK_SET) == 0 && (w == 0 || source.file->Read(row, 2, w) == w);
  }
  page.texture->Unlock();
  if (!ok) {
    KR_LOG(kgERR_FONT_DRAW, "kgFontDx::LoadChar -> glyph texels cannot be read");
    return false;
  }
  // Set only once all rows are read, so a glyph whose read failed keeps no page and is not drawn.
  glyph.cellX = static_cast<u16>(cellX);
  glyph.cellY = static_cast<u16>(cellY);
  glyph.page = &page;
  return true;
}

// Gives the glyph a cell with its texels if it has none. The drawing methods call it before they
// use the page; on false they leave the character out and the pen stays where it is.
bool kgFontDx::LoadChar(u16 code) {
  auto it = m_glyphs.find(code);
  if (it == m_glyphs.end()) return false;
  kgFontGlyph& glyph = it->second;
  if (glyph.page) return true;
  const u64 now = Now();
  kgFontPage* page = nullptr;
  u32 cell = 0;
  if (!FindFreeCell(now, page, cell)) return false;
  glyph.lastUse = now;
  return CopyGlyph(glyph, *page, cell);
}

f32 kgFontDx::Scale(i32 size) const {
  // No height (0, or the -1 of callers that mean "the font's own") draws at
  // the native size: a negative scale would turn every glyph inside out.
  if (size <= 0 || size == m_nominalSize || m_nominalSize == 0) return 1.f;
  // Size 24 with a nominal size of 16 gives 1.5.
  return static_cast<f32>(size) / static_cast<f32>(m_nominalSize);
}

i32 kgFontDx::GetScaledMetric(i32 size) const {
  if (size <= 0 || m_nominalSize == 0) return m_metric;
  // The cast drops the fraction: a metric of 5 at size 24 with nominal 16 is 7.5 and gives 7.
  return static_cast<i32>(static_cast<f32>(m_metric) * (static_cast<f32>(size) / static_cast<f32>(m_nominalSize)));
}

// Draws in pieces of at most kCharsPerCall characters: fills six vertices per visible glyph under
// one lock, then draws them in runs that share a texture.
template <class Char>
void kgFontDx::DrawGlyphs(f32 x, f32 y, f32 z, u32 colour, const Char* text, u32 length, i32 size) {
  kgFontManager* manager = Manager();
  IDirect3DDevice9* device = kgEngineDevice();
  if (!manager || !device) return;
  const f32 scale = Scale(size);
  const u64 now = Now();
  // Kept outside the loop so that a line continues across pieces.
  f32 penX = x, penY = y;
  // Start and count are in vertices, counted from the start of the piece's reserved range.
  struct Batch {
    kgFontPage* page;
    u32 start;
    u32 count;
  };
  std::vector<Batch> batches;
  for (u32 start = 0; start < length; start += kCharsPerCall) {
    const u32 n = std::min(kCharsPerCall, length - start);
    u32 first = 0;
    kgVertexDx* buffer = m_pool.Reserve(6 * n, first);
    if (!buffer || buffer->GetStride() != sizeof(FontVertex)) return;
    auto* out = static_cast<FontVertex*>(buffer->LockRange(first, 6 * n));
    if (!out) return;
    batches.clear();
    u32 written = 0;
    for (u32 i = start; i < start + n; ++i) {
      const u16 code = CodeOf(text[i]);
      if (IsLineBreak(code)) {
        penX = x;
        penY += static_cast<f32>(m_cellHeight);
        continue;
      }
      // Control codes draw nothing and take no width.
      if (code < 32) continue;
      auto it = m_glyphs.find(code);
      if (it == m_glyphs.end()) continue;
      kgFontGlyph& glyph = it->second;
      if (!glyph.page && !LoadChar(code)) continue;
      // Also lifts a kEvictable mark, so a glyph drawn again in time keeps its cell.
      glyph.lastUse = now;
      kgFontPage& page = *glyph.page;
      // Text order is kept, so pages A A B A give three runs of 12, 6 and 6 vertices.
      if (batches.empty() || batches.back().page != &page) batches.push_back({&page, written, 0});
      const f32 gw = static_cast<f32>(glyph.x1 - glyph.x0) / page.texelScale;
      const f32 gh = static_cast<f32>(glyph.y1 - glyph.y0) / page.texelScale;
      const f32 w = gw * scale, h = gh * scale;
      const f32 tw = static_cast<f32>(page.width), th = static_cast<f32>(page.height);
      // Texture coordinates use the unscaled glyph size; only the quad grows with the requested
      // size.
      const f32 s0 = glyph.cellX / tw, t0 = glyph.cellY / th;
      const f32 s1 = (gw + glyph.cellX) / tw, t1 = (gh + glyph.cellY) / th;
      // Direct3D 9 puts pixel centres on whole coordinates, so the half-pixel shift lines texels
      // up with pixels and keeps unscaled text sharp.
      const f32 left = penX - 0.5f, right = penX + w - 0.5f, top = penY - 0.5f, bottom = penY + h - 0.5f;
      FontVertex* v = out + written;
      // Two triangles, both clockwise on screen: left-bottom, left-top, right-bottom, then
      // right-top, right-bottom, left-top.
      v[0] = {left, bottom, z, 1.f, colour, s0, t1};
      v[1] = {left, top, z, 1.f, colour, s0, t0};
      v[2] = {right, bottom, z, 1.f, colour, s1, t1};
      v[3] = {right, top, z, 1.f, colour, s1, t0};
      v[4] = {right, bottom, z, 1.f, colour, s1, t1};
      v[5] = {left, top, z, 1.f, colour, s0, t0};
      written += 6;
      batches.back().count += 6;
      penX += w;
    }
    buffer->Unlock();
    // Only the vertices written are counted; the reserve was for six per character, and skipped
    // characters give their share back.
    m_pool.AddUsed(written);
    if (!written) continue;
    manager->ActivateTextPass();
    buffer->SetStreamSource(0);
    device->SetFVF(buffer->GetFVF());
    for (const Batch& batch : batches) {
      device->SetTexture(0, batch.page->texture->GetTexture());
      // Three vertices make one triangle, so a run of 12 vertices draws 4.
      buffer->Draw(first + batch.start, batch.count / 3);
    }
  }
}

void kgFontDx::DrawString(f32 x, f32 y, f32 z, u32 colour, const char* text, i32 size) {
  if (!text || !*text) return;
  DrawGlyphs(x, y, z, colour, text, LengthOf(text), size);
}

void kgFontDx::DrawStringW(f32 x, f32 y, f32 z, u32 colour, const krWChar* text, i32 size) {
  if (!text || !*text) return;
  kgFontManager* manager = Manager();
  kgDraw2D* draw = g_pEngine ? g_pEngine->GetDraw2D() : nullptr;
  if (manager && draw && manager->IsCacheEnabled()) {
    if (kgFontTextCacheEntry* entry = manager->FindCachedText(*this, colour, text, size)) {
      // Renews the entry's time of use whenever it is drawn.
      entry->lastUse = Now();
      const f32 w = static_cast<f32>(entry->width), h = static_cast<f32>(entry->height);
      // Source and destination have the same size, so the cached text is shown texel for pixel;
      // colour and size were already part of the lookup.
      draw->DrawTexturedRectUV({0.f, 0.f, w, h}, {x, y, w, h}, z, entry->texture->GetTexture(), nullptr);
      return;
    }
  }
  DrawGlyphs(x, y, z, colour, text, LengthOf(text), size);
}

void kgFontDx::DrawTxt(i32 x, i32 y, u32 colour, const krWChar* text, kgTextureDx* target, i32 size, u32 flags) {
  if (!text || !target || !target->GetTexture()) return;
  // A glyph texture cannot be its own target: it would be locked twice and its cells overwritten.
  for (const std::unique_ptr<kgFontPage>& page : m_pages)
    if (page->texture.get() == target) return;
  const kgTextureSize targetSize = target->GetSize();
  if (flags & kCentreFlag) {
    i32 w = 0, h = 0;
    GetTextExtent(text, &w, &h, size);
    // Text wider than the target gives a negative start: 300 in 256 starts at -22, and the bounds
    // test below drops the first 22 columns.
    x = (static_cast<i32>(targetSize.width) - w) / 2;
    y = (static_cast<i32>(targetSize.height) - h) / 2;
  }
  const f32 scale = Scale(size);
  const u64 now = Now();
  f32 penX = static_cast<f32>(x), penY = static_cast<f32>(y);
  for (const krWChar* p = text; *p; ++p) {
    const u16 code = *p;
    if (IsLineBreak(code)) {
      penX = static_cast<f32>(x);
      penY += static_cast<f32>(m_cellHeight);
      continue;
    }
    if (code < 32) continue;
    auto it = m_glyphs.find(code);
    if (it == m_glyphs.end()) {
      KR_LOG(krLOG_ASSERT, "Error in kgFontDx::DrawTxt -> Unknown character, Unicode value = %d", code);
      continue;
    }
    kgFontGlyph& glyph = it->second;
    // Comes before the locks below, because CopyGlyph locks the glyph texture itself.
    if (!glyph.page && !LoadChar(code)) continue;
    glyph.lastUse = now;
    kgFontPage& page = *glyph.page;
    void* targetBits = nullptr;
    void* glyphBits = nullptr;
    i32 targetPitch = 0, glyphPitch = 0;
    D3DSURFACE_DESC targetDesc{}, glyphDesc{};
    if (!target->LockLevel(0, &targetBits, &targetPitch, &targetDesc)) return;
    if (!page.texture->LockLevel(0, &glyphBits, &glyphPitch, &glyphDesc)) {
      target->Unlock();
      return;
    }
    // Other target formats get no texels, but the pen still moves on.
    const bool wide = targetDesc.Format == D3DFMT_A8R8G8B8 || targetDesc.Format == D3DFMT_X8R8G8B8;
    const bool narrow = targetDesc.Format == D3DFMT_A4R4G4B4 || targetDesc.Format == D3DFMT_X4R4G4B4 ||
                        targetDesc.Format == D3DFMT_A1R5G5B5 || targetDesc.Format == D3DFMT_R5G6B5;
    const i32 ox = static_cast<i32>(penX), oy = static_cast<i32>(penY);
    const u32 w = glyph.x1 - glyph.x0, h = glyph.y1 - glyph.y0;
    // The top four bits of red, green and blue: 0xFF336699 gives 0x369.
    const u16 nibbles = static_cast<u16>(((colour >> 12) & 0xF00) | ((colour >> 8) & 0xF0) | ((colour >> 4) & 0xF));
    for (u32 row = 0; row < h && (wide || narrow); ++row) {
      // Widened to 64 bits so that adding the row cannot overflow; rows and columns off the target
      // are skipped.
      const i64 ty = static_cast<i64>(oy) + row;
      if (ty < 0 || ty >= static_cast<i64>(targetDesc.Height)) continue;
      const u8* src =
          static_cast<const u8*>(glyphBits) + static_cast<u64>(glyph.cellY + row) * glyphPitch + 2ull * glyph.cellX;
      u8* dst = static_cast<u8*>(targetBits) + static_cast<u64>(ty) * targetPitch;
      for (u32 col = 0; col < w; ++col) {
        const i64 tx = static_cast<i64>(ox) + col;
        if (tx < 0 || tx >= static_cast<i64>(targetDesc.Width)) continue;
        u16 t;
        std::memcpy(&t, src + 2ull * col, 2);
        // The glyph's colour bits only say whether a texel is inked; the colour comes from the
        // caller and the alpha from the glyph.
        const bool ink = (t & 0xFFF) != 0;
        if (wide) {
          // Replaces the target texel without blending. With colour 0xFF336699, texel 0x8FFF
          // becomes 0x80336699 and 0x8000 becomes 0x80000000.
          const u32 value = (static_cast<u32>(t >> 12) << 28) | (ink ? (colour & 0xFFFFFF) : 0);
          std::memcpy(dst + 4ull * tx, &value, 4);
        } else {
          const u16 value = ink ? static_cast<u16>((t & 0xF000) | nibbles) : t;
          std::memcpy(dst + 2ull * tx, &value, 2);
        }
      }
    }
    page.texture->Unlock();
    target->Unlock();
    penX += static_cast<f32>(w) / page.texelScale * scale;
  }
}

// Walks the text by the same rules as the drawing methods but needs no textures, as it uses only
// the glyph rectangles. The width is that of the widest line, the height one unscaled cell per
// line; empty text measures 0 wide and one cell high.
template <class Char>
HRESULT kgFontDx::Extent(const Char* text, i32* width, i32* height, i32 size, u32 maxCount) const {
  if (!text || !width || !height) return E_FAIL;
  const f32 scale = Scale(size);
  f32 line = 0.f, widest = 0.f;
  u32 lines = 1;
  for (u32 i = 0; i < maxCount && text[i]; ++i) {
    const u16 code = CodeOf(text[i]);
    if (IsLineBreak(code)) {
      line = 0.f;
      ++lines;
      continue;
    }
    if (code < 32) continue;
    // The 8-bit measure counts the printable ASCII characters only.
    if (sizeof(Char) == 1 && static_cast<u8>(text[i]) >= 128) continue;
    auto it = m_glyphs.find(code);
    // A character without a glyph adds no width, just as it moves no pen when drawn.
    if (it == m_glyphs.end()) continue;
    line += scale * (static_cast<f32>(it->second.x1 - it->second.x0) / m_texelScale);
    widest = std::max(widest, line);
  }
  *width = static_cast<i32>(widest);
  *height = static_cast<i32>(static_cast<u64>(m_cellHeight) * lines);
  return S_OK;
}

HRESULT kgFontDx::GetTextExtent(const krWChar* text, i32* width, i32* height, i32 size, u32 maxCount) const {
  return Extent(text, width, height, size, maxCount);
}

HRESULT kgFontDx::GetTextExtentA(const char* text, i32* width, i32* height, i32 size, u32 maxCount) const {
  return Extent(text, width, height, size, maxCount);
}
