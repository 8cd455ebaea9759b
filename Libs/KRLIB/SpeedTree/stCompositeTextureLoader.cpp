/*
 * Builds tree textures from image files and keeps them for reuse in the texture manager's map and
 * on disk. Load copies the mips that lie side by side in one image into the levels of an
 * uncompressed work texture and then compresses level by level. LoadSized instead runs one image
 * through a chain of surface steps to get a mask. Both return null when there is no engine or the
 * image can't be read or converted.
 */
#include "SpeedTree/stCompositeTextureLoader.h"

#include <string>

#include "Core/krMem.h"
#include "Core/krPath.h"
#include "D3DX9/plD3DX9Tex.h"
#include "Graph2D/kgColorTypeDx.h"
#include "Graph3D/LowLevel/kgEngineDx.h"
#include "Graph3D/LowLevel/kgSurface.h"
#include "Graph3D/LowLevel/kgTextureCtrl.h"
#include "Graph3D/LowLevel/kgTextureUtils.h"

namespace {

// Larger masks than this are refused: they would only cost memory.
constexpr i32 kMaxMaskSide = 4096;

kgTextureCtrl* Textures() { return g_pEngine ? g_pEngine->GetTextureCtrl() : nullptr; }

kgTexturePtr NewTexture() { return kgMakeTexture(KR_NEW(krMEMCAT_GRAPH_IMAGES, kgTextureDx)); }

krString Title(const krString& fileName) {
  krString title;
  GetFileTitleOfPath(title, fileName);
  return title;
}

}  // namespace

// A height of 256 gives 8 and 257 gives 9. With 8 levels a texture 256 high ends at a level 2
// high, not 1. The 64-bit shift stays defined up to the limit of 32.
u32 stCompositeTextureLoader::LevelCount(u32 height) {
  if (height <= 1) return 0;
  u32 levels = 1;
  while (levels < 32 && (1ull << levels) < height) ++levels;
  return levels;
}

// Backslashes become slashes, so both spellings of a path find the same entry: "trees\oak.tga" and
// "trees/oak.tga" share one key.
krString stCompositeTextureLoader::MapKey(const krString& fileName) {
  krString folder;
  GetFolderOfPath(folder, fileName);
  krString key;
  if (!folder.IsEmpty()) {
    key = folder;
    MakeFolderPath(key);
  }
  key.Append(Title(fileName).GetText());
  std::string text(key.GetText() ? key.GetText() : "");
  for (char& c : text)
    if (c == '\\') c = '/';
  return krString(text.c_str());
}

kgTexturePtr stCompositeTextureLoader::Load(const krString& fileName) {
  kgTextureCtrl* textures = Textures();
  if (!textures) return nullptr;
  const krString key = MapKey(fileName);
  if (const kgTexturePtr& hit = textures->Find(key)) return hit;
  krString cacheName = Title(fileName);
  ChangeExtensionOfPath(cacheName, krString("dds"));
  kgTexturePtr cached = NewTexture();
  if (textures->LoadCachedDds(fileName, *cached, cacheName)) {
    // A texture read from the disk cache is entered in the map too, so the next request stops at
    // the lookup above.
    textures->Set(key, cached);
    return cached;
  }
  cached.reset();

  kgSurfacePtr image = kgTextureUtils::LoadSurfaceFromFile(fileName.GetText());
  if (!image) return nullptr;
  const f32 scale = textures->GetSettings().m_sizeScale;
  kgSurfaceSize size;
  size.width = static_cast<u32>(static_cast<f32>(image->GetWidth()) * scale);
  size.height = static_cast<u32>(static_cast<f32>(image->GetHeight()) * scale);
  // Half the width becomes the texture's width, so anything under 2 would leave a texture without
  // columns.
  if (size.width < 2 || size.height < 1) return nullptr;
  if (size.width != image->GetWidth() || size.height != image->GetHeight())
    image = kgSurface::Resample(size, image, D3DX_FILTER_POINT);
  if (!image) return nullptr;
  // GetPixel values are written straight into 32-bit texels below, so the image must have that
  // layout first.
  image = kgSurface::ToFormat(D3DFMT_A8R8G8B8, image);
  if (!image || !image->Lock()) return nullptr;

  const u32 imageWidth = image->GetWidth(), imageHeight = image->GetHeight();
  // The left half holds the full-size picture. For a 512 x 256 image this gives 256 x 256 and 8
  // levels: level 0 from columns 0 to 255, level 1 from 256 to 383, level 2 from 384 to 447.
  const u32 w0 = imageWidth / 2, h0 = imageHeight, levels = LevelCount(h0);
  // Uncompressed, because DXT5 stores blocks of 4 x 4 texels and can't be written one texel at a
  // time.
  kgTexturePtr work = textures->CreateDynamic(w0, h0, kgCT_A8R8G8B8, levels, false);
  if (!work) {
    image->Unlock();
    return nullptr;
  }
  u32 across = 0;
  for (u32 j = 0; j < levels; ++j) {
    void* bits = nullptr;
    i32 pitch = 0;
    D3DSURFACE_DESC desc{};
    if (!work->LockLevel(j, &bits, &pitch, &desc)) continue;
    for (u32 y = 0; y < desc.Height; ++y) {
      // The pitch is in bytes and may exceed the row's texels, so rows are found through it and
      // not through the width.
      u32* row = reinterpret_cast<u32*>(static_cast<u8*>(bits) + static_cast<size_t>(y) * static_cast<u32>(pitch));
      for (u32 x = 0; x < desc.Width; ++x)
        row[x] = image->GetPixel(static_cast<i32>((across + x) % imageWidth), static_cast<i32>(y % imageHeight));
    }
    work->Unlock();
    // Moves on to the next mip, which begins where this one ends.
    across += desc.Width;
  }
  image->Unlock();

  kgTexturePtr result = textures->GetOrCreateEmpty(key, w0, h0, kgCT_DXT5, levels, false);
  if (result && result->GetTexture() && work->GetTexture()) {
    for (u32 j = 0; j < levels; ++j) {
      IDirect3DSurface9* to = nullptr;
      IDirect3DSurface9* from = nullptr;
      result->GetTexture()->GetSurfaceLevel(j, &to);
      work->GetTexture()->GetSurfaceLevel(j, &from);
      // Both levels have the same size, so this step only compresses.
      if (to && from) D3DXLoadSurfaceFromSurface(to, nullptr, nullptr, from, nullptr, nullptr, D3DX_FILTER_TRIANGLE, 0);
      // GetSurfaceLevel adds a reference to each surface; without these releases the textures
      // could never be freed.
      if (to) to->Release();
      if (from) from->Release();
    }
  }
  // The work texture is only a stepping stone and leaves the manager once its levels are copied.
  textures->Remove(work.get());
  if (result) textures->SaveCachedDds(cacheName, *result, fileName);
  return result;
}

kgTexturePtr stCompositeTextureLoader::LoadSized(const krString& fileName, i32 width, i32 height) {
  kgTextureCtrl* textures = Textures();
  if (!textures || width <= 0 || height <= 0 || width > kMaxMaskSide || height > kMaxMaskSide) return nullptr;
  const krString key = MapKey(fileName);
  if (const kgTexturePtr& hit = textures->Find(key)) return hit;
  krString cacheName;
  // The size is part of the cache name, so masks of different sizes don't overwrite each other:
  // oak at 128 x 64 becomes "oak_128x64.dds".
  cacheName.Sprintf("%s_%dx%d.dds", Title(fileName).GetText(), width, height);
  kgTexturePtr texture = NewTexture();
  if (textures->LoadCachedDds(fileName, *texture, cacheName)) {
    textures->Set(key, texture);
    return texture;
  }
  kgSurfacePtr s = kgTextureUtils::LoadSurfaceFromFile(fileName.GetText());
  if (s) s = kgSurface::ToFormat(D3DFMT_A8R8G8B8, s);
  if (!s) return nullptr;
  const kgSurfaceRect content = kgSurface::ContentBounds(s, kgSurface::FirstPixel(s));
  // An image of a single colour has no content, and is then kept whole instead of being cropped to
  // nothing.
  if (content.width > 0 && content.height > 0) s = kgSurface::Crop(s, content);
  if (s) s = kgSurface::ThresholdMask(s);
  if (s) s = kgSurface::Invert(s);
  kgSurfaceSize size;
  size.width = static_cast<u32>(width);
  size.height = static_cast<u32>(height);
  // Scaling follows the threshold, so the filter can soften the hard mask edges. Compression comes
  // last because the earlier steps work on plain 32-bit pixels.
  if (s) s = kgSurface::Resample(size, s, D3DX_FILTER_TRIANGLE);
  if (s) s = kgSurface::ToFormat(D3DFMT_DXT1, s);
  if (!s) return nullptr;
  textures->Set(key, texture);
  texture->CreateFromSurface(s, 0);
  textures->SaveCachedDds(cacheName, *texture, fileName);
  return texture;
}
