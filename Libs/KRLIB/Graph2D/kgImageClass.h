// The engine's plain 2-D image in memory: a colour type, a palette and rows
// of pixels, top row first, without gaps between rows. Image files are read
// and written through the image library, but for DDS files, which the
// engine's own checked reader reads (their top level, as A8R8G8B8); every
// conversion between colour types goes through 32-bit A8R8G8B8.
#pragma once

#include "Core/krTypes.h"
#include "Graph2D/kgColorTypeDx.h"
#include "Math/kmArray2.h"
#include "Math/krArray1.h"

class krFile;

struct kgImageSize {
  i32 width = 0;
  i32 height = 0;
};

class kgImageClass {
 public:
  kgImageClass() = default;
  ~kgImageClass() { Free(); }
  kgImageClass(const kgImageClass&) = delete;
  kgImageClass& operator=(const kgImageClass&) = delete;

  void Free();
  bool Create(const kgImageSize& size, i32 colorType);
  bool Load(const char* fileName);
  bool Save(const char* fileName) const;
  // This image becomes a copy of the source in the type; the source may be
  // this image.
  bool Convert(const kgImageClass& source, i32 colorType);
  // Takes the other image's type, pixels, palette and further field without
  // copying them; the other image is left empty.
  void TakeFrom(kgImageClass& other);
  bool ToA8R8G8B8(const kgImageClass& source);
  // Fills A8R8G8B8 pixels [destination, end) from pixels of another type.
  static bool ChangeToColorA8R8G8B8(u8* destination, u8* end, const u8* source, const u32* palette, i32 sourceType);
  // This image becomes the A8R8G8B8 source in the type.
  bool ChangeFromColorA8R8G8B8(const kgImageClass& source, i32 colorType);
  bool Resize(const kgImageClass& source, const kgImageSize& size);

  i32 GetColorType() const { return m_colorType; }
  u32 GetRowBytes() const { return m_pixels.GetWidth(); }
  u32 GetRowCount() const { return m_pixels.GetHeight(); }
  // Row bytes x 8 / bits per pixel; 0 for types without pixels.
  i32 GetWidth() const;
  i32 GetHeight() const { return static_cast<i32>(m_pixels.GetHeight()); }
  u8* GetRow(u32 row) const { return m_pixels.GetPtr(0, row); }
  u8* GetData() const { return m_pixels.GetData(); }
  const krArray1<u32>& GetPalette() const { return m_palette; }
  bool SetPalette(const u32* entries, u32 count);
  u32 GetExtra() const { return m_extra; }
  void SetExtra(u32 value) { m_extra = value; }

 private:
  // Copies type, pixels and, with the palette flag, the palette and the
  // further field.
  bool CopyFrom(const kgImageClass& source, bool palette);
  bool LoadDds(krFile& file);

  i32 m_colorType = kgCT_A8R8G8B8;
  krArray1<u32> m_palette;
  kmArray2<u8> m_pixels;
  u32 m_extra = 0;
};
