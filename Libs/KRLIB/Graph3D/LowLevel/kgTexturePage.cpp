/*
 * Lays out named pictures on one texture page and answers where each of them lies. For a fixed
 * page, AddEntry records sizes, Build places the entries and can compose the texture, and GetUV
 * turns a place into texture coordinates. A dynamic page instead starts with InitDynamic and takes
 * pictures through InsertImage, which does not record them as entries. Both ways share the packer,
 * so its size and grid belong to whichever ran last. Serialize stores the entries and the page
 * size but no pixels, and Load merges them into the entries already held.
 */
#include "Graph3D/LowLevel/kgTexturePage.h"

#include <algorithm>
#include <limits>
#include <unordered_set>
#include <vector>

#include "Core/krLogChannelManager.h"
#include "Core/krStreamIO.h"
#include "D3DX9/plD3DX9Tex.h"
#include "Graph3D/LowLevel/kgEngineDx.h"
#include "Graph3D/LowLevel/kgTextureCtrl.h"
#include "Graph3D/LowLevel/kgUtils.h"
#include "Graph3D/LowLevel/kgVBDeclaration.h"

namespace {

// Written ahead of the page size and checked on loading, so that misaligned data is noticed before
// the size is used.
constexpr u32 kTrailerMark = 100;
// Size of an extra block that entries before version 102 carry between the name and the rectangle.
constexpr u32 kLegacyBytes = 28;
// The smallest entry record: its version, a one-byte name and the rectangle.
constexpr u64 kSmallestEntry = 4 + 4 + 1 + 16;
// Rectangles hold signed values, so sizes and edges are kept within this limit before they are
// cast.
constexpr u64 kLargestCoordinate = std::numeric_limits<i32>::max();

// Null while there is no engine; Build and NewDynamicTexture both handle that case.
kgTextureCtrl* Textures() { return g_pEngine ? g_pEngine->GetTextureCtrl() : nullptr; }

// Returns false whatever it logs, so that a loading step can report and leave in one statement.
bool Refuse(const char* why, const char* name = "") {
  KR_LOG(krLOG_FILE, "Texture page refused: %s%s", why, name);
  return false;
}

// An exact power stays as it is and 0 gives 1; 256 + 100 = 356 gives 512.
u64 NextPowerOfTwo(u64 value) {
  u64 p = 1;
  while (p < value) p <<= 1;
  return p;
}

// Does not report a short read, so callers check with krStreamHolds first that the bytes are
// there.
u32 ReadU32(krStreamIO* stream) {
  u32 value = 0;
  stream->Read(&value, 4, 1);
  return value;
}

// The write comes before the test of ok, so later fields are still written after a failure, while
// ok stays false once it is false.
void WriteU32(krStreamIO* stream, u32 value, bool& ok) { ok = stream->Write(&value, 4, 1) == 1 && ok; }

// The engine string form: u32 count = length + 1, then the bytes and a zero.
bool ReadName(krStreamIO* stream, krString& name) {
  if (!krStreamHolds(stream, 4)) return false;
  const u32 count = ReadU32(stream);
  if (count == 0) {
    name = "";
    return true;
  }
  // Checked before the buffer is allocated, so a damaged count cannot ask for more memory than the
  // stream has bytes.
  if (!krStreamHolds(stream, count)) return false;
  std::vector<char> text(count);
  stream->Read(text.data(), 1, count);
  // The assignment below reads up to a zero, so the buffer must end in one.
  if (text.back() != 0) return false;
  name = text.data();
  return true;
}

void WriteName(krStreamIO* stream, const krString& name, bool& ok) {
  // An empty name is written as a count of 1 and a single zero; ReadName also accepts a count of 0
  // for it.
  WriteU32(stream, name.GetLength() + 1, ok);
  ok = stream->Write(name.GetText(), 1, name.GetLength() + 1) == name.GetLength() + 1 && ok;
}

}  // namespace

// Makes lookups ignore case and separator style: "Art\Rock.BMP" becomes "art/rock.bmp". Every
// access to m_entries by name has to use this key.
std::string kgTexturePage::KeyOf(const krString& name) {
  krString lower(name);
  lower.ToLower();
  // A picture's path names the same file with either separator.
  std::string key = lower.GetText();
  std::replace(key.begin(), key.end(), '\\', '/');
  return key;
}

const kgTexturePageEntry* kgTexturePage::Find(const krString& name) const {
  auto it = m_entries.find(KeyOf(name));
  return it == m_entries.end() ? nullptr : &it->second;
}

// Takes the size from the image description, cut to the given maximum: a picture 2048 wide with a
// maxWidth of 512 gets 512. The position stays (0, 0) until Build places the entry.
bool kgTexturePage::AddEntry(const krString& name, const krString& secondName, u32 maxWidth, u32 maxHeight) {
  D3DXIMAGE_INFO info{};
  if (!kgUtils::GetImageInfo(name.GetText(), &info)) {
    KR_LOG(krLOG_FILE, "kgTexturePage::AddEntry: no image description for <%s>", name.GetText());
    return false;
  }
  const u64 width = std::min<u64>({info.Width, maxWidth, kLargestCoordinate});
  const u64 height = std::min<u64>({info.Height, maxHeight, kLargestCoordinate});
  if (width == 0 || height == 0) {
    KR_LOG(krLOG_FAILED, "kgTexturePage::AddEntry: <%s> has no size (%llu x %llu)", name.GetText(),
           static_cast<unsigned long long>(width), static_cast<unsigned long long>(height));
    return false;
  }
  kgTexturePageEntry entry;
  entry.m_name = name;
  entry.m_secondName = secondName;
  entry.m_rect = {0, 0, static_cast<i32>(width), static_cast<i32>(height)};
  // A name with the same key replaces the earlier entry, whatever its case or separators.
  m_entries[KeyOf(name)] = entry;
  return true;
}

kgTexturePtr kgTexturePage::Build(i32 colorType, bool compose) {
  u32 cell = 4;
  std::vector<kgTexturePageEntry*> order;
  for (auto& [key, entry] : m_entries) {
    // The cell is the smallest side of any entry, but at most 4 pixels, so a picture 3 pixels wide
    // brings it down to 3.
    cell = std::min({cell, static_cast<u32>(entry.m_rect.width), static_cast<u32>(entry.m_rect.height)});
    order.push_back(&entry);
  }
  if (cell == 0) {
    KR_LOG(krLOG_FAILED, "kgTexturePage::Build: an entry of no size");
    return {};
  }
  m_cellSize = cell;
  auto area = [](const kgTexturePageEntry* e) { return static_cast<u64>(e->m_rect.width) * e->m_rect.height; };
  // Sorted by rising area but walked from the back, so the largest pictures are placed first and
  // small ones fill the gaps.
  std::stable_sort(order.begin(), order.end(), [&](auto* a, auto* b) { return area(a) < area(b); });

  u64 width = m_packer.GetWidth();
  u64 height = m_packer.GetHeight();
  for (size_t next = order.size(); next > 0;) {
    kgTexturePageEntry& entry = *order[next - 1];
    if (!entry.m_placed) {
      kgTextureRect place = entry.m_rect;
      if (!m_packer.FindPlace(place)) {
        // Grows the shorter side, or the height when both are equal. From 0 x 0, a 100 x 60
        // picture first gives 0 x 64, which has no cells, and then 128 x 64, where it fits.
        // FindPlace leaves place unchanged on failure, so its size can be used here.
        if (width < height)
          width = NextPowerOfTwo(width + static_cast<u64>(place.width));
        else
          height = NextPowerOfTwo(height + static_cast<u64>(place.height));
        // Each retry makes one side larger, so this limit also guarantees that the loop ends.
        if (width > kMaxSide || height > kMaxSide) {
          KR_LOG(krLOG_FAILED, "kgTexturePage::Build: the page would grow past %u pixels for <%s>", kMaxSide,
                 entry.m_name.GetText());
          return {};
        }
        if (!m_packer.SetSize(static_cast<u32>(width), static_cast<u32>(height), cell)) return {};
        // SetSize has emptied the grid, so earlier places no longer count and the walk starts
        // again with the largest entry.
        for (kgTexturePageEntry* e : order) e->m_placed = 0;
        next = order.size();
        continue;
      }
      entry.m_rect = place;
      entry.m_placed = 1;
    }
    --next;
  }
  // The layout is finished and kept in the entries, so an empty pointer is the normal result here.
  // No texture manager is needed for this case.
  if (!compose) return {};
  kgTextureCtrl* textures = Textures();
  if (!textures) {
    KR_LOG(krLOG_FAILED, "kgTexturePage::Build: no texture manager to compose the page");
    return {};
  }
  std::vector<kgComposeEntry> pictures;
  pictures.reserve(m_entries.size());
  for (const auto& [key, entry] : m_entries)
    pictures.push_back({entry.m_rect, entry.m_name, entry.m_secondName, entry.m_prepared});
  return textures->CreateComposite(GetWidth(), GetHeight(), colorType, pictures, 1);
}

// Gives left, top, width and height as fractions of the page, not the right and bottom edges. A 64
// x 32 picture at (128, 0) on a 256 x 256 page gives 0.5, 0, 0.25, 0.125. On false, uv is left
// untouched.
bool kgTexturePage::GetUV(const krString& name, f32 uv[4]) const {
  const kgTexturePageEntry* entry = Find(name);
  const f32 width = static_cast<f32>(GetWidth());
  const f32 height = static_cast<f32>(GetHeight());
  if (!entry || GetWidth() == 0 || GetHeight() == 0) return false;
  uv[0] = static_cast<f32>(entry->m_rect.x) / width;
  uv[1] = static_cast<f32>(entry->m_rect.y) / height;
  uv[2] = static_cast<f32>(entry->m_rect.width) / width;
  uv[3] = static_cast<f32>(entry->m_rect.height) / height;
  return true;
}

// Drops only the page's own reference to the previous texture; it becomes empty when there is no
// texture manager.
void kgTexturePage::NewDynamicTexture() {
  kgTextureCtrl* textures = Textures();
  m_texture =
      textures ? textures->CreateDynamic(m_dynamicWidth, m_dynamicHeight, kgCT_A8R8G8B8, 1, false) : kgTexturePtr();
}

bool kgTexturePage::InitDynamic(u32 width, u32 height) {
  if (width == 0 || height == 0 || width > kMaxSide || height > kMaxSide) {
    KR_LOG(krLOG_FAILED, "kgTexturePage::InitDynamic: a page of %u x %u refused", width, height);
    return false;
  }
  m_dynamicWidth = width;
  m_dynamicHeight = height;
  NewDynamicTexture();
  // The grid is set up even when no texture could be created, but the call then still returns
  // false.
  return m_packer.SetSize(width, height, 4) && m_texture;
}

bool kgTexturePage::InsertImage(const krString& fileName, const kgTextureRect& source, kgTexturePtr& texture,
                                f32 uv[4]) {
  // A source larger than the page gets a destination cut to the page size, so it can fit on an
  // empty page.
  kgTextureRect place{0, 0, std::min<i32>(source.width, static_cast<i32>(m_dynamicWidth)),
                      std::min<i32>(source.height, static_cast<i32>(m_dynamicHeight))};
  if (place.width <= 0 || place.height <= 0) {
    KR_LOG(krLOG_FAILED, "kgTexturePage::InsertImage: <%s> of no size on a %u x %u page", fileName.GetText(),
           m_dynamicWidth, m_dynamicHeight);
    return false;
  }
  if (!m_packer.FindPlace(place)) {
    // The texture already handed out lives on with the pictures it holds.
    NewDynamicTexture();
    // The grid must be emptied together with the texture change, as its taken cells describe the
    // old one. This second search can still fail on a page under 4 pixels on a side, which has no
    // cells.
    if (!m_packer.SetSize(m_dynamicWidth, m_dynamicHeight, 4) || !m_packer.FindPlace(place)) return false;
  }
  const f32 width = static_cast<f32>(m_dynamicWidth);
  const f32 height = static_cast<f32>(m_dynamicHeight);
  // The start lies a tenth of a pixel inside the place, while width and height stay whole: x = 64
  // on a page 256 wide gives 64.1 / 256, about 0.2504.
  uv[0] = static_cast<f32>(place.x) / width + 0.1f / width;
  uv[1] = static_cast<f32>(place.y) / height + 0.1f / height;
  uv[2] = static_cast<f32>(place.width) / width;
  uv[3] = static_cast<f32>(place.height) / height;
  // The texture and uv are set before the picture is loaded, so the caller must go by the return
  // value.
  texture = m_texture;
  return m_texture && m_texture->LoadFileRect(fileName.GetText(), source, place);
}

bool kgTexturePage::Serialize(krStreamIO* stream) {
  if (!stream) return false;
  if (stream->GetSerializeMode() == krSERIALIZE_LOAD) return Load(stream);
  bool ok = true;
  WriteU32(stream, kVersion, ok);
  WriteU32(stream, static_cast<u32>(m_entries.size()), ok);
  for (const auto& [key, entry] : m_entries) {
    WriteU32(stream, kEntryVersion, ok);
    WriteName(stream, entry.m_name, ok);
    for (i32 v : {entry.m_rect.x, entry.m_rect.y, entry.m_rect.width, entry.m_rect.height})
      WriteU32(stream, static_cast<u32>(v), ok);
    WriteName(stream, entry.m_secondName, ok);
  }
  // Load reads these four values back by position, so their order must not change.
  for (u32 v : {kTrailerMark, GetWidth(), GetHeight(), m_cellSize}) WriteU32(stream, v, ok);
  return ok;
}

// Reads everything into a local list and merges it only after the last check, so a refused stream
// leaves the page's entries and size as they were, though the stream has moved on.
bool kgTexturePage::Load(krStreamIO* stream) {
  if (!krStreamHolds(stream, 8)) return Refuse("shorter than its header");
  const u32 version = ReadU32(stream);
  const u32 count = ReadU32(stream);
  if (version > kVersion) return Refuse("a version this program does not know");
  // The product is 64-bit and cannot wrap; 100 entries need at least 2500 bytes. It bounds the
  // allocation below.
  if (!krStreamHolds(stream, count * kSmallestEntry)) return Refuse("fewer bytes than its entry count asks");
  std::vector<kgTexturePageEntry> read(count);
  for (kgTexturePageEntry& entry : read) {
    if (!krStreamHolds(stream, 4)) return Refuse("an entry cut short");
    const u32 entryVersion = ReadU32(stream);
    if (entryVersion > kEntryVersion) return Refuse("an entry of a version this program does not know");
    if (!ReadName(stream, entry.m_name)) return Refuse("a name cut short or without its ending zero");
    u32 legacy[kLegacyBytes / 4] = {};
    if (entryVersion < 102) {
      if (!krStreamHolds(stream, kLegacyBytes)) return Refuse("an entry cut short: ", entry.m_name.GetText());
      stream->Read(legacy, 4, kLegacyBytes / 4);
    }
    if (!krStreamHolds(stream, 16)) return Refuse("an entry cut short: ", entry.m_name.GetText());
    u32 rect[4];
    stream->Read(rect, 4, 4);
    // In these older entries the size comes from the first two values of the extra block, and only
    // x and y are taken from the rectangle.
    if (entryVersion < 102) {
      rect[2] = legacy[0];
      rect[3] = legacy[1];
    }
    if (entryVersion > 100 && !ReadName(stream, entry.m_secondName))
      return Refuse("a second name cut short or without its ending zero: ", entry.m_name.GetText());
    if (rect[2] == 0 || rect[3] == 0) return Refuse("an entry of no size: ", entry.m_name.GetText());
    // Added in 64 bits, since two u32 values could wrap round and pass as a small edge.
    if (static_cast<u64>(rect[0]) + rect[2] > kLargestCoordinate ||
        static_cast<u64>(rect[1]) + rect[3] > kLargestCoordinate)
      return Refuse("an entry out of range: ", entry.m_name.GetText());
    entry.m_rect = {static_cast<i32>(rect[0]), static_cast<i32>(rect[1]), static_cast<i32>(rect[2]),
                    static_cast<i32>(rect[3])};
  }
  const bool sized = version >= 101;
  // Streams before version 101 carry no page size, so the current one stands in and the new
  // entries are checked against it.
  u32 trailer[4] = {kTrailerMark, GetWidth(), GetHeight(), m_cellSize};
  if (sized) {
    if (!krStreamHolds(stream, 16)) return Refuse("the page size is missing");
    stream->Read(trailer, 4, 4);
    if (trailer[0] != kTrailerMark) return Refuse("the page size lacks its mark");
    if (trailer[3] == 0) return Refuse("a cell size of 0");
  }
  // Every entry the page will hold lies inside it, once it has a size.
  auto outside = [&](const kgTexturePageEntry& entry) {
    // Touching the edge is allowed: x = 192 with a width of 64 fits a page 256 wide.
    return static_cast<u64>(entry.m_rect.x) + static_cast<u64>(entry.m_rect.width) > trailer[1] ||
           static_cast<u64>(entry.m_rect.y) + static_cast<u64>(entry.m_rect.height) > trailer[2];
  };
  if (trailer[1] != 0 && trailer[2] != 0) {
    std::unordered_set<std::string> replaced;
    for (const kgTexturePageEntry& entry : read) {
      if (outside(entry)) return Refuse("an entry outside the page: ", entry.m_name.GetText());
      replaced.insert(KeyOf(entry.m_name));
    }
    // Entries already held must fit the new size too, except those the stream replaces, whose old
    // rectangles are about to go.
    for (const auto& [key, entry] : m_entries)
      if (!replaced.count(key) && outside(entry))
        return Refuse("the page too small for its entry: ", entry.m_name.GetText());
  }
  for (kgTexturePageEntry& entry : read) {
    // The key is taken before the move, which may empty the name. When a name occurs twice in the
    // stream, the later entry wins.
    const std::string key = KeyOf(entry.m_name);
    m_entries[key] = std::move(entry);
  }
  if (sized) {
    // Enough for coordinates to be worked out, but the grid is now empty, so a new place needs a
    // fresh SetSize.
    m_packer.SetLookupSize(trailer[1], trailer[2], trailer[3]);
    m_cellSize = trailer[3];
  }
  return true;
}
