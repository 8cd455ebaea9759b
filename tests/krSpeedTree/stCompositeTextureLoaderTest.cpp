// Tree textures: the composite map cut from its side-by-side mips into a
// DXT5 texture, its size scaling, the name map and the cache names, and the
// DXT1 self-shadow mask.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <vector>

#include "../tools/SampleTga.h"
#include "Graph3D/LowLevel/kgTextureCache.h"
#include "Graph3D/LowLevel/kgTextureCtrl.h"
#include "SpeedTree/stCompositeTextureLoader.h"
#include "krGraph3D/kgEngineFixture.h"

namespace {

// An uncompressed 32-bit TGA, top row first, from ARGB pixels.
void WriteTga(const std::filesystem::path& path, int width, int height, const std::vector<u32>& argb) {
  if (path.has_parent_path()) std::filesystem::create_directories(path.parent_path());
  ASSERT_TRUE(WriteTga32(path.string(), width, height, argb));
}

// Level j's columns of a 512-wide composite get colour j.
const u32 kLevelColours[8] = {0xFFFF0000, 0xFF00FF00, 0xFF0000FF, 0xFFFFFF00,
                              0xFFFF00FF, 0xFF00FFFF, 0xFF808080, 0xFFFFFFFF};

void WriteComposite(const std::filesystem::path& path) {
  std::vector<u32> pixels(512 * 256, 0xFF000000);
  int across = 0;
  for (int j = 0, w = 256; j < 8; ++j, w /= 2) {
    for (int y = 0; y < 256; ++y)
      for (int x = across; x < across + w; ++x)
        pixels[static_cast<size_t>(y) * 512 + static_cast<size_t>(x)] = kLevelColours[j];
    across += w;
  }
  WriteTga(path, 512, 256, pixels);
}

// The first colour endpoint of the first block of a DXT5 level, as 8-bit RGB.
u32 FirstBlockColour(IDirect3DTexture9* texture, u32 level) {
  D3DLOCKED_RECT locked{};
  if (texture->LockRect(level, &locked, nullptr, D3DLOCK_READONLY) != D3D_OK) return 0;
  const u8* block = static_cast<const u8*>(locked.pBits);
  const u32 c = static_cast<u32>(block[8] | block[9] << 8);
  texture->UnlockRect(level);
  const u32 r = (c >> 11) * 255 / 31, g = ((c >> 5) & 63) * 255 / 63, b = (c & 31) * 255 / 31;
  return r << 16 | g << 8 | b;
}

using CompositeTexture = kgEngineFixture;

}  // namespace

TEST_F(CompositeTexture, CutsSideBySideMipsIntoDxt5) {
  ASSERT_TRUE(Start());
  WriteComposite("Trees/T.tga");
  kgTexturePtr texture = stCompositeTextureLoader::Load(krString("Trees/T.tga"));
  ASSERT_TRUE(texture);
  IDirect3DTexture9* t = texture->GetTexture();
  ASSERT_NE(t, nullptr);
  EXPECT_EQ(t->GetLevelCount(), 8u);
  D3DSURFACE_DESC desc{};
  t->GetLevelDesc(0, &desc);
  EXPECT_EQ(desc.Format, D3DFMT_DXT5);
  EXPECT_EQ(desc.Width, 256u);
  EXPECT_EQ(desc.Height, 256u);
  t->GetLevelDesc(7, &desc);
  EXPECT_EQ(desc.Width, 2u);
  for (u32 level = 0; level < 3; ++level)
    EXPECT_EQ(FirstBlockColour(t, level), kLevelColours[level] & 0xFFFFFF) << level;
  kgTextureCtrl* textures = m_engine->GetTextureCtrl();
  EXPECT_TRUE(textures->GetCacheManager()->Exists(krString("T.dds")));
  // The name map answers the second request; the same title in another
  // folder is another image.
  EXPECT_EQ(stCompositeTextureLoader::Load(krString("Trees/T.tga")), texture);
  WriteComposite("Other/T.tga");
  kgTexturePtr other = stCompositeTextureLoader::Load(krString("Other/T.tga"));
  EXPECT_NE(other, texture);
}

TEST_F(CompositeTexture, SizeScaleHalvesTheImageFirst) {
  ASSERT_TRUE(Start());
  WriteComposite("T.tga");
  m_engine->GetTextureCtrl()->SetSizeScale(0.5f);
  kgTexturePtr texture = stCompositeTextureLoader::Load(krString("T.tga"));
  ASSERT_TRUE(texture && texture->GetTexture());
  EXPECT_EQ(texture->GetTexture()->GetLevelCount(), 7u);
  D3DSURFACE_DESC desc{};
  texture->GetTexture()->GetLevelDesc(0, &desc);
  EXPECT_EQ(desc.Width, 128u);
  EXPECT_EQ(desc.Height, 128u);
  EXPECT_EQ(stCompositeTextureLoader::LevelCount(1), 0u);
  EXPECT_EQ(stCompositeTextureLoader::LevelCount(2), 1u);
  EXPECT_EQ(stCompositeTextureLoader::LevelCount(300), 9u);
}

// A dark disc on white: the mask is opaque white where the disc was.
TEST_F(CompositeTexture, SelfShadowMaskIsDxt1OfTheSilhouette) {
  ASSERT_TRUE(Start());
  std::vector<u32> pixels(64 * 64, 0xFFFFFFFF);
  for (int y = 0; y < 64; ++y)
    for (int x = 0; x < 64; ++x)
      if ((x - 32) * (x - 32) + (y - 32) * (y - 32) < 20 * 20)
        pixels[static_cast<size_t>(y) * 64 + static_cast<size_t>(x)] = 0xFF204010;
  WriteTga("Trees/T_SelfMap.tga", 64, 64, pixels);
  kgTexturePtr mask = stCompositeTextureLoader::LoadSized(krString("Trees/T_SelfMap.tga"), 128, 64);
  ASSERT_TRUE(mask && mask->GetTexture());
  D3DSURFACE_DESC desc{};
  mask->GetTexture()->GetLevelDesc(0, &desc);
  EXPECT_EQ(desc.Format, D3DFMT_DXT1);
  EXPECT_EQ(desc.Width, 128u);
  EXPECT_EQ(desc.Height, 64u);
  EXPECT_TRUE(m_engine->GetTextureCtrl()->GetCacheManager()->Exists(krString("T_SelfMap_128x64.dds")));
  EXPECT_EQ(stCompositeTextureLoader::LoadSized(krString("Trees/T_SelfMap.tga"), 128, 64), mask);
  EXPECT_FALSE(stCompositeTextureLoader::LoadSized(krString("Trees/T_SelfMap.tga"), 0, 64));
  EXPECT_FALSE(stCompositeTextureLoader::LoadSized(krString("Trees/T_SelfMap.tga"), 1 << 20, 64));
}

// A level that runs past the image's right edge wraps to its left columns:
// in a 4 x 16 image the levels are 2, 1, 1 and 1 wide from column 0, so the
// fourth starts at column 4, which is column 0 again.
TEST_F(CompositeTexture, LevelsPastTheEdgeWrapAround) {
  ASSERT_TRUE(Start());
  std::vector<u32> pixels(4 * 16);
  for (int y = 0; y < 16; ++y)
    for (int x = 0; x < 4; ++x) pixels[static_cast<size_t>(y) * 4 + static_cast<size_t>(x)] = kLevelColours[x];
  WriteTga("W.tga", 4, 16, pixels);
  kgTexturePtr texture = stCompositeTextureLoader::Load(krString("W.tga"));
  ASSERT_TRUE(texture && texture->GetTexture());
  ASSERT_EQ(texture->GetTexture()->GetLevelCount(), 4u);
  EXPECT_EQ(FirstBlockColour(texture->GetTexture(), 1), kLevelColours[2] & 0xFFFFFF);
  EXPECT_EQ(FirstBlockColour(texture->GetTexture(), 2), kLevelColours[3] & 0xFFFFFF);
  EXPECT_EQ(FirstBlockColour(texture->GetTexture(), 3), kLevelColours[0] & 0xFFFFFF);
}

namespace {

// Every level's bytes, row by row of blocks.
std::vector<std::vector<u8>> LevelBytes(IDirect3DTexture9* texture) {
  std::vector<std::vector<u8>> levels;
  for (u32 level = 0; level < texture->GetLevelCount(); ++level) {
    D3DSURFACE_DESC desc{};
    D3DLOCKED_RECT locked{};
    texture->GetLevelDesc(level, &desc);
    if (texture->LockRect(level, &locked, nullptr, D3DLOCK_READONLY) != D3D_OK) return levels;
    const size_t bytes = static_cast<size_t>(locked.Pitch) * ((desc.Height + 3) / 4);
    const u8* bits = static_cast<const u8*>(locked.pBits);
    levels.emplace_back(bits, bits + bytes);
    texture->UnlockRect(level);
  }
  return levels;
}

}  // namespace

// The composite map read back from the texture cache is the texture that was
// converted: its own eight levels, not a longer chain made on loading.
TEST_F(CompositeTexture, ReadBackFromTheCacheIsTheTextureConverted) {
  ASSERT_TRUE(Start());
  WriteComposite("Trees/T.tga");
  kgTexturePtr made = stCompositeTextureLoader::Load(krString("Trees/T.tga"));
  ASSERT_TRUE(made && made->GetTexture());
  const std::vector<std::vector<u8>> converted = LevelBytes(made->GetTexture());
  ASSERT_EQ(converted.size(), 8u);
  kgTextureCtrl* textures = m_engine->GetTextureCtrl();
  textures->Remove(made.get());
  made.reset();
  kgTexturePtr cached = stCompositeTextureLoader::Load(krString("Trees/T.tga"));
  ASSERT_TRUE(cached && cached->GetTexture());
  EXPECT_TRUE(textures->GetCacheManager()->Exists(krString("T.dds")));
  const std::vector<std::vector<u8>> read = LevelBytes(cached->GetTexture());
  ASSERT_EQ(read.size(), converted.size());
  for (size_t level = 0; level < read.size(); ++level) EXPECT_TRUE(read[level] == converted[level]) << level;
}
