/*
 * Lays the used frames of a widget tree's images onto shared page textures and records where each
 * one landed. Build walks the tree for its distinct images, cuts them into tiles, then either
 * reads the definitions file with its saved pages or packs the tiles and writes both. Tile order
 * ties the steps together: record i of the file belongs to tile i, so collecting, cutting, saving
 * and loading must keep one order. The results end up in the page rectangles and page textures of
 * the images themselves.
 */
#include "OverlayWidget/koTexturePageBuilder.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "Core/krFile.h"
#include "Core/krLogChannelManager.h"
#include "Core/krMem.h"
#include "Core/krPath.h"
#include "Core/krSafeFile.h"
#include "Graph3D/LowLevel/kgEngineDx.h"
#include "Graph3D/LowLevel/kgSurface.h"
#include "Graph3D/LowLevel/kgTextureCtrl.h"
#include "Graph3D/LowLevel/kgTexturePage.h"
#include "Graph3D/LowLevel/kgUtils.h"
#include "OverlayWidget/koGraphicCtrl.h"
#include "OverlayWidget/koWidget.h"
#include "OverlayWidget/koWidgetManager.h"

namespace {

constexpr u64 kRecordSize = 20;
constexpr u32 kBleedPasses = 4;
// Format modes of the texture loader.
constexpr i32 kMode16 = 0, kMode32 = 1, kModeCompressed = 2;
constexpr i32 kFormat32 = 10, kFormat16 = 7;

// A bounds-checked cursor over the file's bytes. m_at never passes m_size, so the subtraction in
// the checks cannot wrap, whereas m_at + n could for a huge n. A failed read leaves the position
// where it was.
class Reader {
 public:
  Reader(const u8* data, u64 size) : m_data(data), m_size(size) {}
  bool U32(u32& v) {
    if (m_size - m_at < 4) return false;
    std::memcpy(&v, m_data + m_at, 4);
    m_at += 4;
    return true;
  }
  // Hands out a pointer into the caller's buffer, not a copy, so it is good only as long as that
  // buffer.
  bool Bytes(const u8*& p, u64 n) {
    if (m_size - m_at < n) return false;
    p = m_data + m_at;
    m_at += n;
    return true;
  }
  u64 Left() const { return m_size - m_at; }

 private:
  const u8* m_data;
  u64 m_size;
  u64 m_at = 0;
};

void PutU32(std::vector<u8>& out, u32 v) {
  const u8* p = reinterpret_cast<const u8*>(&v);
  out.insert(out.end(), p, p + 4);
}

// A definitions file that does not fit is refused; the builder then packs
// the pages again and writes it anew.
bool Refuse(const char* path, const char* why) {
  KR_LOG(krLOG_FAILED, "Invalid overlay texture definitions.\nErase your definition file : '%s'", path);
  KR_LOG(krLOG_WARNING, "koTexturePageBuilder: %s: %s; the pages are made again", path, why);
  return false;
}

}  // namespace

// Works on local lists and fills the members only after the last check, so a refused file leaves
// both of them empty.
bool koTextureDefinitions::Parse(const u8* data, u64 size, const char* path) {
  names.clear();
  records.clear();
  Reader in(data, size);
  u32 n = 0, m = 0;
  if (!in.U32(n)) return Refuse(path, "no page count");
  // Each name takes at least 5 bytes: a count that cannot fit is forged.
  if (n % 2 != 0 || n > in.Left() / 5) return Refuse(path, "bad page count");
  krStringList readNames;
  for (u32 i = 0; i < n; ++i) {
    u32 length = 0;
    const u8* text = nullptr;
    if (!in.U32(length) || length == 0 || !in.Bytes(text, length)) return Refuse(path, "short name");
    // The string below is built from a bare pointer, so the NUL must lie inside the bytes just
    // read or the copy would run past them.
    if (text[length - 1] != 0) return Refuse(path, "name without its end");
    readNames.push_back(krString(reinterpret_cast<const char*>(text)));
  }
  // With 100 bytes left at most 5 records are accepted. This bound also means the reads in the
  // loop below cannot run short, which is why their results are not looked at.
  if (!in.U32(m) || m > in.Left() / kRecordSize) return Refuse(path, "bad tile count");
  std::vector<Record> readRecords(m);
  const i32 pages = static_cast<i32>(n / 2);
  for (Record& r : readRecords) {
    u32 page = 0;
    in.U32(page);
    r.page = static_cast<i32>(page);
    for (f32& v : r.rect) {
      u32 bits = 0;
      in.U32(bits);
      std::memcpy(&v, &bits, 4);
    }
    // Four names make two pages, so 0 and 1 are valid here, and -1 stands for a tile that got no
    // page.
    if (r.page < -1 || r.page >= pages) return Refuse(path, "page outside the file's pages");
  }
  if (in.Left() != 0) return Refuse(path, "bytes after the records");
  names = std::move(readNames);
  records = std::move(readRecords);
  return true;
}

// Writes what Parse reads, with the NUL counted in each name's length. Two names of 10 characters
// and 3 records give 4 + 2 * 15 + 4 + 3 * 20 = 98 bytes.
void koTextureDefinitions::Serialize(std::vector<u8>& out) const {
  out.clear();
  PutU32(out, static_cast<u32>(names.size()));
  for (const krString& name : names) {
    PutU32(out, name.GetLength() + 1);
    const u8* p = reinterpret_cast<const u8*>(name.GetText());
    out.insert(out.end(), p, p + name.GetLength() + 1);
  }
  PutU32(out, static_cast<u32>(records.size()));
  for (const Record& r : records) {
    PutU32(out, static_cast<u32>(r.page));
    for (f32 v : r.rect) {
      u32 bits = 0;
      std::memcpy(&bits, &v, 4);
      PutU32(out, bits);
    }
  }
}

// ---- the builder ------------------------------------------------------------------------

void koTexturePageBuilder::CollectImageSets(koWidget* root) {
  koWidgetManager* manager = koWidgetManager::GetInstance();
  koGraphicCtrl* graphics = manager ? manager->GetGraphicCtrl() : nullptr;
  if (!root || !graphics) return;
  // Depth first, parent before children, without recursion.
  std::vector<koWidget*> stack{root};
  while (!stack.empty()) {
    koWidget* w = stack.back();
    stack.pop_back();
    if (w->GetDrawAttr().HasImage()) {
      koOverlayImage* image = graphics->GetImage(w->GetDrawAttr().GetImage());
      // An image shown by many widgets is kept once, at the place where it was first met; that
      // place decides the order of its tiles and so of the file's records.
      if (image && std::find(m_images.begin(), m_images.end(), image) == m_images.end()) m_images.push_back(image);
    }
    const std::vector<koWidget*> children = w->GetChildWidgets();
    // Pushed in reverse so that the first child is popped first.
    for (auto it = children.rbegin(); it != children.rend(); ++it) stack.push_back(*it);
  }
}

// Steps through each image's frames from its start position, left to right, and goes to a new row
// at x = 0 when the next frame would cross the right edge. In a 256 wide image with 64 x 32 frames
// starting at 128, 0, the tiles lie at (128, 0), (192, 0) and (0, 32).
void koTexturePageBuilder::MakeTiles() {
  for (koOverlayImage* image : m_images) {
    D3DXIMAGE_INFO info{};
    // An image whose size cannot be read counts as 0 wide, so its frames after the first are taken
    // from one column at x = 0.
    const i32 imageWidth = kgUtils::GetImageInfo(image->m_fileName.GetText(), &info) ? static_cast<i32>(info.Width) : 0;
    i32 frames = image->m_frameCount;
    if (frames > kMaxFrames) {
      KR_LOG(krLOG_WARNING, "koTexturePageBuilder: %s: %d frames cut to %d", image->m_fileName.GetText(), frames,
             kMaxFrames);
      frames = kMaxFrames;
    }
    i32 x = image->m_x, y = image->m_y, k = 0;
    for (i32 c = 0; c < frames; ++c) {
      // An unused frame takes neither a number nor room in the picture: x stays, and k counts the
      // used frames only.
      if (!image->IsFrameUsed(c)) continue;
      m_tiles.push_back({x, y, image->m_width, image->m_height, image, k++});
      x += image->m_width;
      if (x + image->m_width > imageWidth) {
        x = 0;
        y += image->m_height;
      }
    }
    // One slot for each used frame, indexed by Tile::index. They are emptied here, so nothing from
    // an earlier Build remains if a tile gets no page.
    image->m_pageRects.assign(static_cast<size_t>(k), {0.f, 0.f, 0.f, 0.f});
    image->m_pageTextures.assign(static_cast<size_t>(k), kgTexturePtr());
  }
}

void koTexturePageBuilder::Build(const koTexturePageSettings& settings, koWidget* root) {
  m_images.clear();
  m_tiles.clear();
  m_bPacked = false;
  CollectImageSets(root);
  MakeTiles();
  if (FileExists(settings.m_path, true) && LoadDefinitions(settings)) return;
  PackAndSave(settings);
  // The pages are drawn as they were saved (compressed where the device
  // takes it), so that the first start shows what every later one does.
  if (FileExists(settings.m_path, true)) LoadDefinitions(settings);
}

// Touches the images only in its last loop, after every check has passed. When it fails after
// PackAndSave, the rectangles and textures set there therefore stay in use.
bool koTexturePageBuilder::LoadDefinitions(const koTexturePageSettings& settings) {
  const char* path = settings.m_path.GetText();
  krFile file(path, "rb");
  if (!file.IsOpen()) {
    KR_LOG(krLOG_FILE, "failed to open file <%s>", path);
    return false;
  }
  std::vector<u8> bytes(file.GetLength());
  if (!bytes.empty() && file.Read(bytes.data(), 1, static_cast<u32>(bytes.size())) != bytes.size()) {
    KR_LOG(krLOG_FILE, "failed to open file <%s>", path);
    return false;
  }
  koTextureDefinitions definitions;
  if (!definitions.Parse(bytes.data(), bytes.size(), path)) return false;
  // A file made for another tree: its tiles would show the wrong pictures.
  if (definitions.records.size() != m_tiles.size()) return Refuse(path, "its tiles are not those of the widgets");
  kgTextureCtrl* textures = g_pEngine ? g_pEngine->GetTextureCtrl() : nullptr;
  if (!textures) return false;
  const bool compressed = g_pEngine->SupportsCompressedTextures();
  // The settings changed below belong to the shared texture control. A failed page only clears ok
  // instead of returning at once, so that PopSettings is reached in every case.
  textures->PushSettings();
  textures->SetSizeScale(1.f);
  textures->SetCacheWrite(false);
  if (settings.m_format == kFormat32) {
    textures->SetFormatMode(kMode32);
  } else if (settings.m_format == kFormat16) {
    textures->SetFormatMode(kMode16);
  } else if (compressed) {
    textures->SetFormatMode(kModeCompressed);
  }
  std::vector<kgTexturePtr> pages;
  bool ok = true;
  for (u32 n = 0; n < definitions.names.size() / 2; ++n) {
    // Each page has two names, the 32-bit file at 2n and the compressed one at 2n + 1. Page 1 is
    // names[2] or names[3].
    const krString& name = definitions.names[(compressed && settings.m_format != kFormat32) ? 2 * n + 1 : 2 * n];
    pages.push_back(textures->Load(name, 0, false));
    if (!pages.back()) ok = false;
  }
  textures->PopSettings();
  if (!ok) return Refuse(path, "a page cannot be loaded");
  // A file left from other images with as many tiles: its rectangles do
  // not have the sizes of these tiles.
  for (size_t i = 0; i < m_tiles.size(); ++i) {
    const koTextureDefinitions::Record& r = definitions.records[i];
    // Parse lets -1 through, but here it would index in front of the first page.
    if (r.page < 0) return Refuse(path, "a tile without its page");
    const kgTextureSize size = pages[static_cast<size_t>(r.page)]->GetSize();
    // The record holds fractions of the page, so they are turned back into pixels: 0.0625 of a
    // 1024 page is 64, which fits a tile 64 wide. Half a pixel is left for rounding, and a tile
    // larger than the page is expected at the page's size.
    const f32 width = std::min(static_cast<f32>(m_tiles[i].width), static_cast<f32>(size.width));
    const f32 height = std::min(static_cast<f32>(m_tiles[i].height), static_cast<f32>(size.height));
    if (std::fabs(r.rect[2] * static_cast<f32>(size.width) - width) > 0.5f ||
        std::fabs(r.rect[3] * static_cast<f32>(size.height) - height) > 0.5f)
      return Refuse(path, "its tiles are not those of the widgets");
  }
  for (size_t i = 0; i < m_tiles.size(); ++i) {
    const Tile& tile = m_tiles[i];
    const koTextureDefinitions::Record& r = definitions.records[i];
    const size_t k = static_cast<size_t>(tile.index);
    tile.image->m_pageRects[k] = {r.rect[0], r.rect[1], r.rect[2], r.rect[3]};
    tile.image->m_pageTextures[k] = r.page >= 0 ? pages[static_cast<size_t>(r.page)] : kgTexturePtr();
  }
  return true;
}

// Inserts the tiles in order, saves each page when the next one begins, and writes the definitions
// last, after the page files they name.
void koTexturePageBuilder::PackAndSave(const koTexturePageSettings& settings) {
  m_bPacked = true;
  const char* path = settings.m_path.GetText();
  koTextureDefinitions definitions;
  std::vector<kgTexturePtr> saved;
  if (!m_tiles.empty()) {
    kgTexturePage page;
    const u32 side = static_cast<u32>(settings.m_pageSize);
    if (settings.m_pageSize <= 0 || !page.InitDynamic(side, side)) return;
    kgTexturePtr previous;
    for (const Tile& tile : m_tiles) {
      kgTexturePtr texture;
      f32 uv[4] = {};
      const kgTextureRect source{tile.x, tile.y, tile.width, tile.height};
      // A tile that cannot be inserted keeps its zero rectangle and empty texture, and is recorded
      // below with page -1.
      if (!page.InsertImage(tile.image->m_fileName, source, texture, uv)) continue;
      // A different texture means that a new page was begun, so the one before it is complete and
      // can be saved. The last page has no successor and is saved after the loop.
      if (previous && texture != previous) SavePage(settings, previous, definitions.names, saved);
      previous = texture;
      const size_t k = static_cast<size_t>(tile.index);
      tile.image->m_pageRects[k] = {uv[0], uv[1], uv[2], uv[3]};
      tile.image->m_pageTextures[k] = texture;
    }
    if (previous) SavePage(settings, previous, definitions.names, saved);
  }
  // A second pass, because a page gets its number only when it is saved. A tile whose texture is
  // saved[1] is recorded with page 1.
  for (const Tile& tile : m_tiles) {
    const size_t k = static_cast<size_t>(tile.index);
    koTextureDefinitions::Record r;
    const std::array<f32, 4>& rect = tile.image->m_pageRects[k];
    for (u32 i = 0; i < 4; ++i) r.rect[i] = rect[i];
    auto it = std::find(saved.begin(), saved.end(), tile.image->m_pageTextures[k]);
    r.page = it == saved.end() || !*it ? -1 : static_cast<i32>(it - saved.begin());
    definitions.records.push_back(r);
  }
  std::vector<u8> bytes;
  definitions.Serialize(bytes);
  krSafeFile out;
  if (!out.Begin(path)) {
    KR_LOG(krLOG_FILE, "failed to open file <%s>", path);
    return;
  }
  out.Write(bytes.data(), bytes.size());
  out.Commit();
}

void koTexturePageBuilder::SavePage(const koTexturePageSettings& settings, const kgTexturePtr& page,
                                    krStringList& names, std::vector<kgTexturePtr>& saved) {
  krString base;
  RemoveExtensionOfPath(base, settings.m_path);
  // The count before this page is added is both its number in the file names and its index in
  // saved. For "Overlay.txt" the first 32-bit file is "Overlay0__32bpp.dds".
  const u32 n = static_cast<u32>(saved.size());
  krString full, compressed;
  full.Sprintf("%s%u_%s.dds", base.GetText(), n, "_32bpp");
  compressed.Sprintf("%s%u_%s.dds", base.GetText(), n, "_dxt3");
  IDirect3DTexture9* texture = page ? page->GetTexture() : nullptr;
  IDirect3DSurface9* level = nullptr;
  kgSurfacePtr surface;
  if (texture && SUCCEEDED(texture->GetSurfaceLevel(0, &level)) && level) {
    surface = kgMakeSurface(KR_NEW(krMEMCAT_OVERLAY, kgSurface, level));
    // GetSurfaceLevel added a reference for the caller; it is given back here once the wrapper
    // exists.
    level->Release();
  }
  // Each pass works on the result of the one before, and a pass that yields nothing leaves the
  // last good surface. It must come before the conversion, so that both files hold the same filled
  // picture.
  for (u32 i = 0; i < kBleedPasses && surface; ++i) {
    kgSurfacePtr bled = kgSurface::FillKeyColour(surface, 0, true);
    if (bled) surface = bled;
  }
  kgSurfacePtr dxt = surface ? kgSurface::ToFormat(D3DFMT_DXT5, surface) : nullptr;
  if (!surface || !kgSurface::SaveDds(full.GetText(), surface, nullptr))
    KR_LOG(krLOG_FILE, "failed to open file <%s>", full.GetText());
  if (!dxt || !kgSurface::SaveDds(compressed.GetText(), dxt, nullptr))
    KR_LOG(krLOG_FILE, "failed to open file <%s>", compressed.GetText());
  // Both names are added even when a file could not be written, because LoadDefinitions counts on
  // exactly two names for each page.
  names.push_back(full);
  names.push_back(compressed);
  saved.push_back(page);
}
