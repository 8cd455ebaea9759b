// Packs the frames of every image the widget tree shows into large shared
// page textures, so the overlay draws many widgets with few texture
// changes. The first run saves the pages as DDS files and writes the
// texture definitions file (each tile's page and rectangle); later runs load
// the saved pages and the recorded rectangles instead of packing again.
//
// Definitions file (little-endian, no header):
//   u32 N, then N names (u32 length + 1, the characters, a NUL): per page
//   its 32-bit file and its compressed file;
//   u32 M, then M tile records of 20 bytes: i32 page, f32 left, top,
//   width, height (texture coordinates on the page).
#pragma once

#include <vector>

#include "Core/krStringArray.h"
#include "Core/krStringBasic.h"
#include "Core/krTypes.h"
#include "Graph3D/LowLevel/kgTextureDx.h"

class koOverlayImage;
class koWidget;

struct koTexturePageSettings {
  krString m_path;
  i32 m_format = 10;  // 10: 32-bit pages, 7: 16-bit, others compressed where the device can
  i32 m_pageSize = 1024;
};

// What a definitions file holds.
struct koTextureDefinitions {
  struct Record {
    i32 page = -1;
    f32 rect[4] = {};
  };
  krStringList names;
  std::vector<Record> records;

  // False for data that is short, long or inconsistent (logged with the
  // path; nothing is kept then).
  bool Parse(const u8* data, u64 size, const char* path);
  void Serialize(std::vector<u8>& out) const;
};

class koTexturePageBuilder {
 public:
  struct Tile {
    i32 x = 0, y = 0, width = 0, height = 0;
    koOverlayImage* image = nullptr;
    i32 index = 0;
  };

  // Frames an image may have at most; a larger count is cut (logged).
  static constexpr i32 kMaxFrames = 4096;

  koTexturePageBuilder() = default;
  virtual ~koTexturePageBuilder() = default;
  koTexturePageBuilder(const koTexturePageBuilder&) = delete;
  koTexturePageBuilder& operator=(const koTexturePageBuilder&) = delete;

  void Build(const koTexturePageSettings& settings, koWidget* root);
  u32 GetTileCount() const { return static_cast<u32>(m_tiles.size()); }
  const std::vector<Tile>& GetTiles() const { return m_tiles; }
  const std::vector<koOverlayImage*>& GetImageSets() const { return m_images; }
  // Whether the last Build packed the pages (else it read the file).
  bool HasPacked() const { return m_bPacked; }

  void CollectImageSets(koWidget* widget);
  void MakeTiles();

 private:
  bool LoadDefinitions(const koTexturePageSettings& settings);
  void PackAndSave(const koTexturePageSettings& settings);
  void SavePage(const koTexturePageSettings& settings, const kgTexturePtr& page, krStringList& names,
                std::vector<kgTexturePtr>& saved);

  std::vector<koOverlayImage*> m_images;
  std::vector<Tile> m_tiles;
  bool m_bPacked = false;
};
