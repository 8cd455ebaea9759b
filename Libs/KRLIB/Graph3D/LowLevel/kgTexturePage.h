// Texture pages: many small pictures gathered into one texture, each found
// by its name as normalised coordinates in that texture. A page is either
// packed (AddEntry for every picture, one Build, then look-ups and maybe a
// stored copy through Serialize) or dynamic (InitDynamic, then InsertImage
// for each picture, copied into the first free place).
#pragma once

#include <string>

#include "Core/krMemSTL.h"
#include "Core/krStreamIO.h"
#include "Core/krStringBasic.h"
#include "Core/krTypes.h"
#include "Graph3D/LowLevel/kgSurface.h"
#include "Graph3D/LowLevel/kgTextureDx.h"
#include "Graph3D/LowLevel/kgTexturePacker.h"

class kgTexturePageEntry {
 public:
  virtual ~kgTexturePageEntry() = default;

  // The image file of the picture and the separate alpha image composed with it.
  krString m_name;
  krString m_secondName;
  // The place in the page, in pixels.
  kgTextureRect m_rect;
  // Copied by the composition in place of the image files when present.
  kgSurfacePtr m_prepared;
  u8 m_placed = 0;
};

class kgTexturePage {
 public:
  // The map from lower-cased name (either separator taken as "/") to entry;
  // it iterates in name order.
  typedef krMap<std::string, kgTexturePageEntry> EntryMap;

  static constexpr u32 kVersion = 101;
  static constexpr u32 kEntryVersion = 102;
  // The largest side a packed page grows to.
  static constexpr u32 kMaxSide = 8192;

  kgTexturePage() = default;
  virtual ~kgTexturePage() = default;

  // An entry of the image file's size, cut to the maximum; a picture of no
  // size (or a maximum of 0) is refused, as is a file without a description.
  bool AddEntry(const krString& name, const krString& secondName, u32 maxWidth, u32 maxHeight);
  // Places every entry, growing the page until all fit; with the compose
  // flag, the page texture composed of the pictures (not kept by the page).
  // Empty when the page would grow past kMaxSide.
  kgTexturePtr Build(i32 colorType, bool compose);
  // (x, y, width, height) of the entry in page units; false when the name
  // is unknown or the page has no size.
  bool GetUV(const krString& name, f32 uv[4]) const;

  // An empty page texture of that size for InsertImage.
  bool InitDynamic(u32 width, u32 height);
  // Copies the source rectangle of the image file into a free place of the
  // page texture (a fresh texture when the page is full) and gives that
  // texture and the place. False when nothing could be placed or copied.
  bool InsertImage(const krString& fileName, const kgTextureRect& source, kgTexturePtr& texture, f32 uv[4]);

  // The stored form. A stream that is short or inconsistent is refused
  // (logged) and leaves the page as it was.
  bool Serialize(krStreamIO* stream);

  const kgTexturePageEntry* Find(const krString& name) const;
  const EntryMap& GetEntries() const { return m_entries; }
  u32 GetWidth() const { return m_packer.GetWidth(); }
  u32 GetHeight() const { return m_packer.GetHeight(); }
  u32 GetCellSize() const { return m_cellSize; }
  i32 GetColorType() const { return m_colorType; }
  const kgTexturePacker& GetPacker() const { return m_packer; }
  const kgTexturePtr& GetTexture() const { return m_texture; }

 private:
  static std::string KeyOf(const krString& name);
  bool Load(krStreamIO* stream);
  void Save(krStreamIO* stream);
  // A new empty texture of the dynamic size in the page.
  void NewDynamicTexture();

  i32 m_colorType = kgCT_A8R8G8B8;
  u32 m_cellSize = 4;
  kgTexturePacker m_packer;
  kgTexturePtr m_texture;
  u32 m_dynamicWidth = 0;
  u32 m_dynamicHeight = 0;
  EntryMap m_entries;
};
