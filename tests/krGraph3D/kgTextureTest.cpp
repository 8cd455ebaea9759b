/*
 * Tests textures from the pixel level up: surface filters, texture objects with their cube and
 * render-target kinds, the manager that names and shares them, and the cache of finished textures
 * on disk. The fixture starts the engine and hands each test its manager. Tests build tiny images
 * in memory or on disk, run one operation and read pixels, sizes, formats, names or log text back.
 * Several switch the cache off by setting an empty folder, because a load could otherwise be
 * answered from a cached file and not from the source image.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <utime.h>

#include <cmath>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "Core/krFileZipDir.h"
#include "Core/krHDFile.h"
#include "Core/krPath.h"
#include "Core/krStreamBin.h"
#include "D3DX9/plD3DX9Tex.h"
#include "Graph2D/kgImageClass.h"
#include "Graph3D/LowLevel/kgSurface.h"
#include "Graph3D/LowLevel/kgTextureCache.h"
#include "Graph3D/LowLevel/kgTextureCtrl.h"
#include "Graph3D/LowLevel/kgTextureDx.h"
#include "Graph3D/LowLevel/kgUtils.h"
#include "SmallDisk.h"
#include "TestSupport.h"
#include "krGraph3D/kgEngineFixture.h"

namespace {

// A 24-bit image file of the size whose pixel (x, y) is (r = x, g = y, b = 0x40).
void WriteImage(const std::string& file, i32 width, i32 height, i32 type = kgCT_R8G8B8) {
  // The picture is made in 32 bits, where a pixel lies in memory as blue, green, red, alpha, and
  // is then converted to the wanted type.
  kgImageClass image;
  ASSERT_TRUE(image.Create({width, height}, kgCT_A8R8G8B8));
  for (i32 y = 0; y < height; ++y)
    for (i32 x = 0; x < width; ++x) {
      u8* p = image.GetRow(static_cast<u32>(y)) + x * 4;
      p[0] = 0x40;
      p[1] = static_cast<u8>(y);
      p[2] = static_cast<u8>(x);
      p[3] = 0xFF;
    }
  kgImageClass typed;
  ASSERT_TRUE(typed.Convert(image, type));
  // A bare file name has an empty parent path, so "." stands in for it; create_directories is not
  // given an empty path.
  std::filesystem::create_directories(std::filesystem::path(file).parent_path().empty()
                                          ? std::filesystem::path(".")
                                          : std::filesystem::path(file).parent_path());
  ASSERT_TRUE(typed.Save(file.c_str()));
}

// The time is taken as local time, with -1 letting the C library work out daylight saving. The
// fields of tm count years from 1900 and months from 0, hence the two subtractions.
void SetFileTime(const std::string& file, int year, int month, int day, int hour, int minute, int second) {
  std::tm t{};
  t.tm_year = year - 1900;
  t.tm_mon = month - 1;
  t.tm_mday = day;
  t.tm_hour = hour;
  t.tm_min = minute;
  t.tm_sec = second;
  t.tm_isdst = -1;
  const time_t when = std::mktime(&t);
  utimbuf times{when, when};
  ASSERT_EQ(utime(file.c_str(), &times), 0);
}

// Locks and unlocks for each pixel, so the surface is free again for the next operation. A failed
// lock gives 0xDEADBEEF, which no expected value equals.
u32 PixelOf(const kgSurfacePtr& s, i32 x, i32 y) {
  if (!s->Lock()) return 0xDEADBEEF;
  const u32 p = s->GetPixel(x, y);
  s->Unlock();
  return p;
}

// The values are read row by row, so the list must hold at least width * height of them. A surface
// that cannot be made or locked gives null.
kgSurfacePtr Argb(u32 width, u32 height, const std::vector<u32>& pixels) {
  kgSurfacePtr s = kgSurface::Create(width, height, D3DFMT_A8R8G8B8);
  if (!s || !s->Lock()) return nullptr;
  for (u32 y = 0; y < height; ++y)
    for (u32 x = 0; x < width; ++x) s->SetPixel(static_cast<i32>(x), static_cast<i32>(y), pixels[y * width + x]);
  s->Unlock();
  return s;
}

// A file that cannot be opened reads as an empty string, so comparing with the expected text also
// covers a missing file.
std::string ReadText(const std::string& file) {
  std::ifstream in(file);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

}  // namespace

// Gives each test a started engine. A failed ASSERT in SetUp keeps the test body from running, so
// the tests use m_textures without checking it.
class kgTextureTest : public kgEngineFixture {
 protected:
  void SetUp() override {
    kgEngineFixture::SetUp();
    // The engine must be running before its texture manager is asked for.
    ASSERT_TRUE(Start());
    m_textures = m_engine->GetTextureCtrl();
  }
  // Borrowed from the engine; the tests do not release it.
  kgTextureCtrl* m_textures = nullptr;
};

TEST_F(kgTextureTest, SurfaceOperationsOnTinyImages) {
  // Resample and ToFormat give the same surface when nothing changes.
  kgSurfacePtr red = Argb(2, 2, {0xFFFF0000u, 0xFFFF0000u, 0xFFFF0000u, 0xFFFF0000u});
  ASSERT_TRUE(red);
  // Compares the pointers, not the pixels: when size or format already match, the caller gets its
  // own surface back and shares it, so a later change to one is seen through the other.
  EXPECT_EQ(kgSurface::Resample({2, 2}, red, D3DX_FILTER_TRIANGLE), red);
  EXPECT_EQ(kgSurface::ToFormat(D3DFMT_A8R8G8B8, red), red);
  // Grey from green of pure red: black, opaque.
  EXPECT_EQ(PixelOf(kgSurface::GreyFromGreen(red), 1, 1), 0xFF000000u);
  // A flat height field gives the straight-up normal.
  kgSurfacePtr flat = Argb(3, 3, std::vector<u32>(9, 0xFF505050u));
  // A normal's parts from -1 to 1 are stored in a byte each. No slope puts x and y at the middle,
  // 0x80, and z at the full 0xFF.
  EXPECT_EQ(PixelOf(kgSurface::NormalFromHeight(4.f, flat), 1, 1), 0xFF8080FFu);
  // Threshold: red 255 alone is 127, white is 253.
  kgSurfacePtr mask = kgSurface::ThresholdMask(Argb(2, 1, {0xFFFF0000u, 0xFFFFFFFFu}));
  EXPECT_EQ(PixelOf(mask, 0, 0), 0u);
  EXPECT_EQ(PixelOf(mask, 1, 0), 0xFFFFFFFFu);
  // Each colour byte becomes 255 minus itself, so FF 80 00 turns into 00 7F FF. The alpha is set
  // to opaque and not inverted.
  EXPECT_EQ(PixelOf(kgSurface::Invert(Argb(1, 1, {0x00FF8000u})), 0, 0), 0xFF007FFFu);
  // The red byte 0x20 moves into alpha and leaves 0 behind; green and blue stay as they were.
  EXPECT_EQ(PixelOf(kgSurface::SwizzleXToAlpha(Argb(1, 1, {0x10203040u})), 0, 0), 0x20003040u);
  // Mixing a 64 x 32 colour with the 4 x 4 white constant: 64 x 32, opaque.
  kgSurfacePtr colour = kgSurface::Create(64, 32, D3DFMT_A8R8G8B8);
  // The colour has an alpha of 0, so the opaque result further down can come from nothing but the
  // second surface.
  kgSurface::Fill(colour, 0x00123456u);
  kgSurfacePtr white = kgSurface::Constant(0xFFFFFFFFu);
  kgSurfacePtr mixed = kgSurface::MixRgbAlpha(colour, white);
  ASSERT_TRUE(mixed);
  EXPECT_EQ(mixed->GetWidth(), 64u);
  EXPECT_EQ(mixed->GetHeight(), 32u);
  // The smaller input has been brought to the common size in the caller's own variable, so `white`
  // is no longer 4 x 4 after the call.
  EXPECT_EQ(white->GetWidth(), 64u);
  EXPECT_EQ(PixelOf(mixed, 10, 10), 0xFF123456u);
}

TEST_F(kgTextureTest, KernelsBleedsAndBumpsWrapAtTheEdges) {
  // One bright pixel smoothed: 8/24 of it stays, 3/24 reaches the sides.
  std::vector<u32> dots(9, 0xFF000000u);
  dots[4] = 0xFFF0F0F0u;
  kgSurfacePtr smooth = kgSurface::Smooth3x3(Argb(3, 3, dots));
  // 240 * 8 / 24 is 80 and 240 * 3 / 24 is 30. The 0.5 rounds to the nearest whole number before
  // the cast cuts the fraction off.
  EXPECT_EQ(PixelOf(smooth, 1, 1) & 0xFF, static_cast<u32>(240.f * 8 / 24 + 0.5f));
  EXPECT_EQ(PixelOf(smooth, 0, 1) & 0xFF, static_cast<u32>(240.f * 3 / 24 + 0.5f));
  // A key pixel between coloured ones takes their average; one among keys
  // stays the key.
  const u32 key = 0xFFFF00FFu;
  kgSurfacePtr bled = kgSurface::FillKeyColour(Argb(3, 1, {0x80100000u, key, 0x80300000u}), key, true);
  // The average of red 0x10 and 0x30 is 0x20. The result is opaque although both neighbours have
  // an alpha of 0x80.
  EXPECT_EQ(PixelOf(bled, 1, 0), 0xFF200000u);
  kgSurfacePtr lonely = kgSurface::FillKeyColour(Argb(1, 1, {key}), key, true);
  EXPECT_EQ(PixelOf(lonely, 0, 0), key);
  // du/dv from the blue byte, wrapping: left - right, above - below.
  kgSurfacePtr bump = kgSurface::ToBumpDuDv(Argb(3, 1, {0x10, 0x20, 0x50}));
  ASSERT_TRUE(bump);
  EXPECT_EQ(bump->GetFormat(), D3DFMT_V8U8);
  D3DLOCKED_RECT locked{};
  ASSERT_EQ(bump->LockRect(&locked, nullptr, 0), D3D_OK);
  const u8* b = static_cast<const u8*>(locked.pBits);
  // A texel is two bytes, du then dv. The cast keeps the low byte, as the signed values of V8U8
  // are read here through an unsigned pointer.
  EXPECT_EQ(b[0], static_cast<u8>(0x50 - 0x20));  // column 0: left is column 2
  // Column 1 has 0x10 on its left and 0x50 on its right: the difference is -0x40, stored as 0xC0.
  EXPECT_EQ(b[2], static_cast<u8>(0x10 - 0x50));
  // The image has a single row, so the rows above and below wrap to that same row and dv is 0.
  EXPECT_EQ(b[3], 0);
  bump->Unlock();
  // Content bounds and the crop with its one-pixel border.
  std::vector<u32> page(16, 0u);
  // Indices 5, 6, 9 and 10 are the middle 2 x 2 of the 4 x 4 image, which leaves one empty pixel
  // around it for the border.
  page[5] = page[6] = page[9] = page[10] = 0xFFFFFFFFu;
  kgSurfacePtr content = Argb(4, 4, page);
  const kgSurfaceRect bounds = kgSurface::ContentBounds(content, 0u);
  EXPECT_EQ(bounds.x, 0);
  EXPECT_EQ(bounds.y, 0);
  // The content covers columns 1 and 2, and the border widens that to 0 and 3. The width is the
  // difference, 3 - 0, so column 3 has no column of its own in the crop.
  EXPECT_EQ(bounds.width, 3);
  EXPECT_EQ(bounds.height, 3);
  kgSurfacePtr cropped = kgSurface::Crop(content, bounds);
  ASSERT_TRUE(cropped);
  EXPECT_EQ(cropped->GetWidth(), 3u);
  // Source column 3 lands on column 0.
  EXPECT_EQ(PixelOf(cropped, 1, 1), 0xFFFFFFFFu);
  EXPECT_EQ(PixelOf(cropped, 0, 0), 0u);
}

// One texture object is created again and again, so each CreateEmpty must replace what the
// previous one left.
TEST_F(kgTextureTest, EmptyTexturesAreValidatedAndDescribed) {
  kgTexturePtr t = kgMakeTexture(KR_NEW(krMEMCAT_GRAPH_IMAGES, kgTextureDx));
  krString text;
  t->Describe(text);
  EXPECT_STREQ(text.GetText(), "Texture not allocated");
  t->CreateEmpty(0, 0, kgCT_A8R8G8B8, 1, false);
  EXPECT_EQ(t->GetSize().width, 1u);
  EXPECT_STREQ(t->GetName().GetText(), "***Dynamic***");
  // The size is cut to what the device allows, while the requested size keeps the 8000.
  t->CreateEmpty(8000, 16, kgCT_A8R8G8B8, 1, false);
  EXPECT_EQ(t->GetSize().width, m_engine->GetMaxTextureWidth());
  EXPECT_EQ(t->GetRequestedSize().width, 8000u);
  t->CreateEmpty(256, 128, kgCT_DXT5, 0, false);
  text = "";
  t->Describe(text);
  // A level count of 0 asks for the full chain: 256, 128 and so on down to 1 makes 9 levels. The
  // text gives the height before the width.
  EXPECT_STREQ(text.GetText(), "Size : 128x256 Format : D3DFMT_DXT5    9 Levels");
  // Every level locks with its pitch; a level that does not exist does not.
  void* bits = nullptr;
  i32 pitch = 0;
  D3DSURFACE_DESC desc{};
  ASSERT_TRUE(t->LockLevel(3, &bits, &pitch, &desc));
  EXPECT_EQ(desc.Width, 32u);
  // Level 3 is 256 / 8 = 32 pixels wide. DXT5 stores blocks of 4 x 4 pixels in 16 bytes, so a row
  // of blocks is 8 * 16 = 128 bytes.
  EXPECT_EQ(pitch, 8 * 16);
  t->Unlock();
  // The nine levels are numbered 0 to 8, so 9 is the first that does not exist.
  EXPECT_FALSE(t->LockLevel(9, &bits, &pitch, &desc));
}

TEST_F(kgTextureTest, TexturesFromImagesSurfacesAndDdsReloadTheSame) {
  kgImageClass image;
  ASSERT_TRUE(image.Create({4, 2}, kgCT_A8R8G8B8));
  // Pixels carry their own index, which makes a wrong row or column show up at once.
  for (u32 i = 0; i < 8; ++i) std::memcpy(image.GetData() + i * 4, &(const u32&)(0xFF000000u | i), 4);
  kgTexturePtr t = kgMakeTexture(KR_NEW(krMEMCAT_GRAPH_IMAGES, kgTextureDx));
  t->CreateFromImage(image, 0);
  void* bits = nullptr;
  i32 pitch = 0;
  ASSERT_TRUE(t->LockLevel(0, &bits, &pitch, nullptr));
  EXPECT_EQ(static_cast<u32*>(bits)[3], 0xFF000003u);
  // The second row is reached through the pitch and starts with index 4, as the image is 4 wide.
  EXPECT_EQ(reinterpret_cast<u32*>(static_cast<u8*>(bits) + pitch)[0], 0xFF000004u);
  t->Unlock();
  krStreamBin first;
  ASSERT_TRUE(t->SaveToStream(first));
  kgTexturePtr back = kgMakeTexture(KR_NEW(krMEMCAT_GRAPH_IMAGES, kgTextureDx));
  back->LoadFromStream(first, 0);
  krStreamBin second;
  back->SaveToStream(second);
  ASSERT_EQ(first.GetSize(), second.GetSize());
  // Saving, loading and saving again must give the same bytes, so neither the format nor the
  // pixels change on the way.
  EXPECT_EQ(std::memcmp(first.GetData(), second.GetData(), first.GetSize()), 0);
  // Compose: an entry with a prepared surface lands in its scaled rectangle.
  std::vector<kgComposeEntry> entries(1);
  // The 1 x 1 green surface is stretched over the 2 x 2 rectangle at (2, 0). Texel (3, 0)
  // therefore turns green, while (0, 0) lies outside and stays 0.
  entries[0].m_rect = {2, 0, 2, 2};
  entries[0].m_surface = Argb(1, 1, {0xFF00FF00u});
  kgTexturePtr page = kgMakeTexture(KR_NEW(krMEMCAT_GRAPH_IMAGES, kgTextureDx));
  page->Compose(4, 4, kgCT_A8R8G8B8, entries, 1);
  ASSERT_TRUE(page->LockLevel(0, &bits, &pitch, nullptr));
  EXPECT_EQ(static_cast<u32*>(bits)[3], 0xFF00FF00u);
  EXPECT_EQ(static_cast<u32*>(bits)[0], 0u);
  page->Unlock();
}

TEST_F(kgTextureTest, CubeFacesAndRenderTexturesPushAndPop) {
  for (const char* face : {"px.bmp", "nx.bmp", "py.bmp", "ny.bmp", "pz.bmp", "nz.bmp"}) WriteImage(face, 100, 80);
  krStringArray faces;
  for (const char* face : {"px.bmp", "nx.bmp", "py.bmp", "ny.bmp", "pz.bmp", "nz.bmp"}) faces.push_back(face);
  kgCubeTextureDx* cube = KR_NEW(krMEMCAT_GRAPH_IMAGES, kgCubeTextureDx);
  // The holder owns the object; `cube` is a plain pointer kept for the calls that the base type
  // lacks, and is valid as long as `held` is.
  kgTexturePtr held = kgMakeTexture(cube);
  ASSERT_TRUE(cube->Build(faces, 0.5f, 1));
  // 100 x 0.5 = 50, which a device that wants powers of two makes 64.
  D3DCAPS9 caps{};
  Device()->GetDeviceCaps(&caps);
  EXPECT_EQ(cube->GetSize().width, (caps.TextureCaps & D3DPTEXTURECAPS_CUBEMAP_POW2) ? 64u : 50u);
  cube->Bind(2);
  IDirect3DBaseTexture9* bound = nullptr;
  Device()->GetTexture(2, &bound);
  EXPECT_EQ(bound, cube->GetDeviceTexture());
  // Direct3D adds a reference for the caller in GetTexture, so it has to be given back. Clearing
  // the stage afterwards drops the device's own reference.
  if (bound) bound->Release();
  Device()->SetTexture(2, nullptr);

  kgRenderTextureDx* target = KR_NEW(krMEMCAT_GRAPH_IMAGES, kgRenderTextureDx);
  kgTexturePtr holder = kgMakeTexture(target);
  target->CreateRenderTarget(64, 32, kgEngineDx::kColorTypeNone, kgDT_D24S8);
  ASSERT_TRUE(target->GetColourSurface());
  // No colour type was asked for, so the target has to settle on a concrete one.
  EXPECT_EQ(target->GetColorType(), kgCT_X8R8G8B8);
  IDirect3DSurface9* before = nullptr;
  Device()->GetRenderTarget(0, &before);
  target->BeginRender(nullptr, false, false);
  // The same target is begun twice on purpose. Each BeginRender saves the target that was current,
  // and each EndRender restores the one saved last, so the calls must pair up.
  target->BeginRender(nullptr, false, false);
  EXPECT_EQ(target->GetSavedTargetCount(), 2u);
  EXPECT_TRUE(m_engine->IsFrameInProgress());
  target->EndRender();
  target->EndRender();
  EXPECT_EQ(target->GetSavedTargetCount(), 0u);
  IDirect3DSurface9* after = nullptr;
  Device()->GetRenderTarget(0, &after);
  // After the second EndRender the device must be back at the surface it had before the first
  // BeginRender. Both pointers came from GetRenderTarget with a reference, hence the two releases.
  EXPECT_EQ(before, after);
  before->Release();
  after->Release();
  // Lost and reset with the concrete colour type.
  target->OnLostDevice();
  EXPECT_FALSE(target->GetColourSurface());
  // A reset must make the surface again with the type chosen the first time, so that type has to
  // survive the loss.
  target->OnResetDevice();
  EXPECT_TRUE(target->GetColourSurface());
  EXPECT_EQ(target->GetColorType(), kgCT_X8R8G8B8);
  // A plain texture answers the render-only calls with the error.
  TestSupport::LogCapture log({krLOG_FAILED});
  kgTexturePtr plain = kgMakeTexture(KR_NEW(krMEMCAT_GRAPH_IMAGES, kgTextureDx));
  plain->BeginRender(nullptr, true, true);
  ASSERT_EQ(log.Count(), 1u);
  EXPECT_EQ(log.Reports()[0].message, "Invalid call for a texture, choose a render texture !");
}

TEST_F(kgTextureTest, ManagerKeysUniqueNamesAndSizes) {
  std::filesystem::create_directories("Data/Textures");
  std::filesystem::create_directories("Other");
  WriteImage("Data/Textures/grass.tga", 64, 64);
  WriteImage("Other/grass.tga", 32, 32);
  // Without a cache folder the loads below go to the image files.
  m_textures->SetCacheFolder(krString(""));
  const kgTexturePtr a = m_textures->Load(krString("Data/Textures/grass.tga"), 0, false);
  const kgTexturePtr b = m_textures->Load(krString("Data/Textures/grass.tga"), 0, false);
  const kgTexturePtr c = m_textures->Load(krString("Other/grass.dds"), 0, false);
  EXPECT_EQ(a, b);
  // The key is the file name without folder and extension. "Other/grass.dds" therefore gives the
  // 64 x 64 texture already loaded, and the other 32 x 32 image is not read.
  EXPECT_EQ(a, c);
  m_textures->CreateDynamic(4, 4, kgCT_A8R8G8B8, 1, false);
  m_textures->CreateDynamic(4, 4, kgCT_A8R8G8B8, 1, false);
  const kgTexturePtr unique = m_textures->Load(krString("Data/Textures/grass.tga"), 0, true);
  EXPECT_NE(unique, a);
  // Dynamic and unique textures draw from one counter. The two dynamic ones before used up two
  // numbers, so the unique load is named "grass3".
  EXPECT_EQ(m_textures->Find(krString("grass3")), unique);
  EXPECT_FALSE(m_textures->Find(krString("nothing")));

  D3DXIMAGE_INFO info{};
  info.Width = 257;
  info.Height = 255;
  info.Format = D3DFMT_DXT5;
  EXPECT_FALSE(m_textures->AdjustImageInfo(info));
  // Sizes go down to a power of two, not to the nearest one: 257 becomes 256, and 255 becomes 128.
  EXPECT_EQ(info.Width, 256u);
  EXPECT_EQ(info.Height, 128u);
  const struct {
    f32 scale;
    u32 w, h;
  } scales[] = {{1.f, 256, 64}, {0.5f, 128, 32}, {0.25f, 64, 32}};
  for (const auto& s : scales) {
    info.Width = 256;
    info.Height = 64;
    m_textures->SetSizeScale(s.scale);
    m_textures->AdjustImageInfo(info);
    EXPECT_EQ(info.Width, s.w) << s.scale;
    EXPECT_EQ(info.Height, s.h) << s.scale;
  }
  // Puts the scale back so that it does not act on the textures made below.
  m_textures->SetSizeScale(1.f);

  // ReleaseUnused keeps what someone else holds.
  const kgTexturePtr kept = m_textures->CreateDynamic(4, 4, kgCT_A8R8G8B8, 1, false);
  m_textures->ReleaseUnused();
  bool stillThere = false;
  // Searches by object, since the name given to a dynamic texture depends on the counter.
  m_textures->GetTextures().ForEach([&](const krString&, const kgTexturePtr& t) { stillThere |= t == kept; });
  EXPECT_TRUE(stillThere);
}

TEST_F(kgTextureTest, FormatModesAndMixedAlphaChooseTheFormats) {
  WriteImage("wall.tga", 64, 64);
  m_textures->SetCacheFolder(krString(""));
  const struct {
    i32 mode;
    i32 type;
  } modes[] = {{kgFORMAT_MODE_16BIT, kgCT_A4R4G4B4},
               {kgFORMAT_MODE_32BIT, kgCT_A8R8G8B8},
               {kgFORMAT_MODE_COMPRESSED, kgCT_DXT5}};
  for (const auto& m : modes) {
    // Push and pop around each mode keep one case's setting from reaching the next. The unique
    // load in between stops the manager from answering with the texture of the case before.
    m_textures->PushSettings();
    m_textures->SetFormatMode(m.mode);
    EXPECT_EQ(m_textures->Load(krString("wall.tga"), 0, true)->GetColorType(), m.type) << m.mode;
    m_textures->PopSettings();
  }
  // The second name is a constant colour and not a file. Its alpha of 255 needs no alpha channel,
  // so DXT1 is enough, while 128 below calls for DXT5.
  const kgTexturePtr opaque = m_textures->LoadRgbAlphaMixed(krString("wall.tga"), krString("@0 0 0 255"), 0, false);
  EXPECT_EQ(opaque->GetColorType(), kgCT_DXT1);
  // The key joins the two names, so the same picture with another alpha is a different texture.
  EXPECT_EQ(m_textures->Find(krString("wall@0 0 0 255")), opaque);
  EXPECT_EQ(m_textures->LoadRgbAlphaMixed(krString("wall.tga"), krString("@0 0 0 128"), 0, false)->GetColorType(),
            kgCT_DXT5);
  EXPECT_EQ(m_textures->LoadBumpMap(krString("wall.tga"), 1, false)->GetColorType(), kgCT_V8U8);
  EXPECT_TRUE(m_textures->Find(krString("wall_bmap")));
  EXPECT_EQ(m_textures->LoadCompressedNormalMap(krString("wall.tga"), 2.f, 1, false)->GetColorType(), kgCT_DXT5);
  EXPECT_EQ(m_textures->LoadLuminanceAlpha(krString("wall.tga"), 1, false)->GetColorType(), kgCT_A8R8G8B8);
  // A missing file still gives an object, without a device texture.
  const kgTexturePtr missing = m_textures->Load(krString("missing.tga"), 0, false);
  ASSERT_TRUE(missing);
  // Callers get an object to hold even when loading fails, so they have to look at the device
  // texture to learn whether there is a picture.
  EXPECT_FALSE(missing->GetDeviceTexture());
}

// The luminance texture's alpha is the image's green; where the image has
// an alpha of its own (a white flake drawn in its alpha), that alpha shapes
// it too, so the sprite is not drawn as a solid square.
TEST_F(kgTextureTest, LuminanceAlphaIsTheGreenShapedByTheImagesOwnAlpha) {
  // The expected alpha is the green multiplied by the image's alpha and divided by 255. For green
  // 0x40 and alpha 0x80 this is 64 * 128 / 255, about 32 or 0x20.
  struct Texel {
    u32 source;  // ARGB
    u32 alpha;   // expected
  };
  const Texel texels[4] = {{0xFF206440u, 0x64},       // opaque: the green
                           {0x80FFFFFFu, 0x80},       // white, half transparent: the alpha
                           {0x00FFFFFFu, 0x00},       // white, transparent: nothing
                           {0x80FF40FFu, 0x40 / 2}};  // both
  // Four 16 x 16 quadrants, one texel kind each (the device makes no side
  // below 32).
  constexpr u32 kSide = 32, kHalf = kSide / 2;
  kgImageClass image;
  ASSERT_TRUE(image.Create({kSide, kSide}, kgCT_A8R8G8B8));
  // The quadrant number is row * 2 + column. Pixel (20, 3) is in row 0, column 1, and so takes
  // texel 1.
  for (u32 y = 0; y < kSide; ++y)
    for (u32 x = 0; x < kSide; ++x)
      std::memcpy(image.GetRow(y) + x * 4, &texels[(y / kHalf) * 2 + x / kHalf].source, 4);
  ASSERT_TRUE(image.Save("flake.tga"));
  const kgTexturePtr texture = m_textures->LoadLuminanceAlpha(krString("flake.tga"), 1, true);
  ASSERT_TRUE(texture);
  auto* device = static_cast<IDirect3DTexture9*>(texture->GetDeviceTexture());
  ASSERT_NE(device, nullptr);
  D3DSURFACE_DESC desc{};
  ASSERT_EQ(device->GetLevelDesc(0, &desc), D3D_OK);
  ASSERT_EQ(desc.Width, kSide);
  D3DLOCKED_RECT locked{};
  ASSERT_EQ(device->LockRect(0, &locked, nullptr, D3DLOCK_READONLY), D3D_OK);
  for (u32 i = 0; i < 4; ++i) {
    // The middle of a quadrant is 8 pixels from its edges. For quadrant 3 both x and y are 16 + 8
    // = 24.
    const u32 x = (i % 2) * kHalf + kHalf / 2, y = (i / 2) * kHalf + kHalf / 2;  // the quadrant's middle
    u32 texel = 0;
    std::memcpy(&texel, static_cast<const u8*>(locked.pBits) + y * static_cast<u32>(locked.Pitch) + x * 4, 4);
    // One step of difference is allowed for rounding in the alpha, whereas the colour below must
    // come through unchanged.
    EXPECT_NEAR(static_cast<int>(texel >> 24), static_cast<int>(texels[i].alpha), 1) << i;
    EXPECT_EQ(texel & 0xFFFFFFu, texels[i].source & 0xFFFFFFu) << i;
  }
  device->UnlockRect(0);
}

TEST_F(kgTextureTest, SettingsStackNeverEmptiesAndTheLogHasTheLines) {
  EXPECT_EQ(m_textures->GetSettingsDepth(), 1u);
  // The last settings cannot be popped, so there is a current set at any depth.
  m_textures->PopSettings();
  EXPECT_EQ(m_textures->GetSettingsDepth(), 1u);
  m_textures->PushSettings();
  m_textures->SetMinSize(8);
  m_textures->PushSettings();
  // A push copies the current settings, so the 8 set one level below is seen here. Two pops lead
  // back to the starting value of 32.
  EXPECT_EQ(m_textures->GetSettings().m_minSize, 8);
  m_textures->PopSettings();
  m_textures->PopSettings();
  EXPECT_EQ(m_textures->GetSettings().m_minSize, 32);

  // 40 goes down to 32, while 24 would go down to 16 and is raised to the smallest side of 32.
  // That is the 32 x 32 in the log line.
  WriteImage("stone.tga", 40, 24);
  m_textures->SetFormatMode(kgFORMAT_MODE_COMPRESSED);
  m_textures->SetLogFile(krString("textures.log"));
  m_textures->Load(krString("stone.tga"), 0, false);
  EXPECT_EQ(ReadText("textures.log"),
            "Creating plain RGBA texture\nloading <stone.tga>(40 x 24)  -> (32 x 32 x D3DFMT_DXT5)\n\n"
            "saving dds <Data/TextureCache/stone.dds>\n\n");
  // A second manager's load comes from the cache.
  kgTextureCtrl other;
  // The second manager has none of the first one's textures in memory, so it must find the
  // finished file in the cache folder.
  other.SetLogFile(krString("second.log"));
  const kgTexturePtr cached = other.Load(krString("stone.tga"), 0, false);
  EXPECT_EQ(ReadText("second.log"),
            "loading dds version <Data/TextureCache/stone.dds> : -> (32 x 32 x D3DFMT_DXT5)\n\n");
  EXPECT_STREQ(cached->GetName().GetText(), "stone.dds");
  // Without a log file nothing is written.
  m_textures->SetLogFile(krString(""));
  // The old log is removed first, so a file found after the next load could only have been written
  // by that load.
  std::filesystem::remove("textures.log");
  m_textures->Load(krString("stone.tga"), 0, true);
  EXPECT_FALSE(std::filesystem::exists("textures.log"));
}

TEST_F(kgTextureTest, CacheEntriesFollowTheirSourceDates) {
  WriteImage("bark.tga", 16, 16);
  SetFileTime("bark.tga", 2020, 5, 6, 10, 0, 0);
  // Loading also stores the finished texture in the cache, stamped with the date of the source
  // file and not with the current time.
  kgTexturePtr made = m_textures->Load(krString("bark.tga"), 1, false);
  ASSERT_TRUE(made->GetDeviceTexture());
  kgTextureCacheManager* caches = m_textures->GetCacheManager();
  krDateTime date;
  ASSERT_TRUE(caches->GetDate(krString("Data/TextureCache/bark.dds"), date));
  EXPECT_EQ(date.GetHour(), 10u);
  EXPECT_EQ(date.GetSecond(), 0u);

  // A source one (odd) second newer still counts as up to date.
  SetFileTime("bark.tga", 2020, 5, 6, 10, 0, 1);
  kgTexturePtr t = kgMakeTexture(KR_NEW(krMEMCAT_GRAPH_IMAGES, kgTextureDx));
  EXPECT_TRUE(m_textures->LoadCachedDds(krString("bark.tga"), *t, krString("Data/TextureCache/bark.dds")));
  // Archive times go in steps of two seconds. A source at second 1 falls into the same step as the
  // cached 0, but second 2 is the next step and makes the cached entry out of date.
  SetFileTime("bark.tga", 2020, 5, 6, 10, 0, 2);
  EXPECT_FALSE(m_textures->LoadCachedDds(krString("bark.tga"), *t, krString("Data/TextureCache/bark.dds")));
  // With cache reading off only the cached file itself is read.
  SetFileTime("bark.tga", 2020, 5, 6, 9, 0, 0);
  m_textures->SetCacheRead(false);
  EXPECT_FALSE(m_textures->LoadCachedDds(krString("bark.tga"), *t, krString("Data/TextureCache/bark.dds")));
  EXPECT_TRUE(
      m_textures->LoadCachedDds(krString("data/texturecache/BARK.dds"), *t, krString("Data/TextureCache/bark.dds")));
  m_textures->SetCacheRead(true);
  // An empty folder turns the cache off.
  m_textures->SetCacheFolder(krString(""));
  EXPECT_FALSE(m_textures->LoadCachedDds(krString("bark.tga"), *t, krString("Data/TextureCache/bark.dds")));
}

TEST_F(kgTextureTest, CacheArchiveKeepsTheZipLayoutAndTheLastDuplicateWins) {
  kgTextureCache cache;
  cache.SetPath(krString("Data/TextureCache/Cache.pak"));
  kgTexturePtr small = kgMakeTexture(KR_NEW(krMEMCAT_GRAPH_IMAGES, kgTextureDx));
  small->CreateEmpty(4, 4, kgCT_A8R8G8B8, 1, false);
  kgTexturePtr large = kgMakeTexture(KR_NEW(krMEMCAT_GRAPH_IMAGES, kgTextureDx));
  large->CreateEmpty(8, 8, kgCT_A8R8G8B8, 1, false);
  krDateTime date;
  // The second is even because the archive keeps time in steps of two; 8 can be read back exactly.
  date.Set(2021, 3, 4, 5, 6, 8);
  ASSERT_TRUE(cache.Store(krString("x/a.dds"), *small, date));
  ASSERT_TRUE(cache.Store(krString("x/b.dds"), *small, date));
  // Stores the same name again with another size, so the width tells which of the two entries is
  // found.
  ASSERT_TRUE(cache.Store(krString("x/a.dds"), *large, date));
  kgTexturePtr back = kgMakeTexture(KR_NEW(krMEMCAT_GRAPH_IMAGES, kgTextureDx));
  // The entry went in as "x/a.dds" and is found as "a.dds": the index goes by the file name
  // without its folder.
  ASSERT_TRUE(cache.Load(krString("a.dds"), *back));
  EXPECT_EQ(back->GetSize().width, 8u);
  // The archive reader sees three stored entries, the last "a.dds" winning.
  krFileZipDir zip("Data/TextureCache/Cache.pak", "r");
  ASSERT_TRUE(zip.IsOpenForReading());
  // The second store of a.dds was added to the archive and did not replace the first, so the
  // catalog has 3 entries while the index further down counts 2 names.
  EXPECT_EQ(zip.ReadCatalog(), 3u);
  zip.IndexEntries();
  krStreamBin entry;
  ASSERT_TRUE(zip.ExtractFile("a.dds", &entry));
  krStreamBin expected;
  large->SaveToStream(expected);
  ASSERT_EQ(entry.GetSize(), expected.GetSize());
  // The entry holds exactly what SaveToStream writes, with nothing added.
  EXPECT_EQ(std::memcmp(entry.GetData(), expected.GetData(), entry.GetSize()), 0);
  EXPECT_EQ(zip.GetFileDateTime("b.dds").GetSecond(), 8u);
  // A fresh cache reads the same index from the file.
  kgTextureCache again;
  again.SetPath(krString("Data/TextureCache/Cache.pak"));
  EXPECT_EQ(again.GetEntryCount(), 2u);
  EXPECT_TRUE(again.Load(krString("a.dds"), *back));
  EXPECT_EQ(back->GetSize().width, 8u);
}

TEST_F(kgTextureTest, DamagedCacheArchiveIsReportedAndFindsNothing) {
  std::filesystem::create_directories("Data/TextureCache");
  // The stream is a temporary that closes at the end of the statement, so the text is in the file
  // before the cache opens it.
  std::ofstream("Data/TextureCache/Cache.pak") << "not an archive at all";
  TestSupport::LogCapture log({krLOG_FILE});
  kgTextureCache cache;
  cache.SetPath(krString("Data/TextureCache/Cache.pak"));
  ASSERT_GE(log.Count(), 1u);
  EXPECT_EQ(log.Reports()[0].message, "failed to open texture cache archive : <Data/TextureCache/Cache.pak>");
  EXPECT_FALSE(cache.Exists(krString("a.dds")));
  kgTexturePtr t = kgMakeTexture(KR_NEW(krMEMCAT_GRAPH_IMAGES, kgTextureDx));
  t->CreateEmpty(4, 4, kgCT_A8R8G8B8, 1, false);
  // A store must not write into an archive that could not be read. The file is compared afterwards
  // and has to be unchanged.
  cache.Store(krString("a.dds"), *t, krDateTime());
  EXPECT_EQ(ReadText("Data/TextureCache/Cache.pak"), "not an archive at all");
}

TEST_F(kgTextureTest, StoreOnAFullDiskKeepsThePreviousArchive) {
  std::filesystem::create_directories("disk");
  const std::string folder = std::filesystem::absolute("disk").string();
  SmallDisk::Run(folder, 64 << 10, [&] {
    const krString path((folder + "/Cache.pak").c_str());
    kgTexturePtr small = kgMakeTexture(KR_NEW(krMEMCAT_GRAPH_IMAGES, kgTextureDx));
    small->CreateEmpty(8, 8, kgCT_A8R8G8B8, 1, false);
    kgTexturePtr large = kgMakeTexture(KR_NEW(krMEMCAT_GRAPH_IMAGES, kgTextureDx));
    // The pixels take 256 * 256 * 4 = 262144 bytes, four times the 65536 passed to Run, while the
    // 8 x 8 texture needs just 256.
    large->CreateEmpty(256, 256, kgCT_A8R8G8B8, 1, false);
    krDateTime date;
    date.Set(2022, 1, 1, 0, 0, 0);
    kgTextureCache cache;
    cache.SetPath(path);
    cache.Store(krString("first.dds"), *small, date);
    // Taken after the first store has succeeded, as this is the archive that must survive.
    const auto before = std::filesystem::file_size(path.GetText());
    SmallDisk::Fill(folder);
    TestSupport::LogCapture log({krLOG_FILE});
    cache.Store(krString("second.dds"), *large, date);
    EXPECT_GE(log.Count(), 1u);
    EXPECT_EQ(std::filesystem::file_size(path.GetText()), before);
    // The cache in memory must not list the failed entry either, or a later load would look for
    // data that the file does not hold.
    EXPECT_FALSE(cache.Exists(krString("second.dds")));
    krFileZipDir zip(path.GetText(), "r");
    EXPECT_EQ(zip.ReadCatalog(), 1u);
    // A new cache reads the index from disk, which shows that the file itself is whole and not
    // merely the state in memory.
    kgTextureCache again;
    again.SetPath(path);
    EXPECT_EQ(again.GetEntryCount(), 1u);
    kgTexturePtr back = kgMakeTexture(KR_NEW(krMEMCAT_GRAPH_IMAGES, kgTextureDx));
    EXPECT_TRUE(again.Load(krString("first.dds"), *back));
    EXPECT_EQ(back->GetSize().width, 8u);
  });
}

TEST_F(kgTextureTest, ListTexturesSmallestFirstInMapOrder) {
  m_textures->GetOrCreateEmpty(krString("big"), 64, 64, kgCT_A8R8G8B8, 1, false);
  m_textures->GetOrCreateEmpty(krString("tall"), 32, 128, kgCT_DXT5, 1, false);
  m_textures->GetOrCreateEmpty(krString("tiny"), 16, 16, kgCT_A8R8G8B8, 1, false);
  // "big" and "tall" both cover 4096 pixels. Their order is that of the manager's map, so the test
  // reads it from the map instead of assuming one.
  std::vector<std::string> equalArea;
  m_textures->GetTextures().ForEach([&](const krString& k, const kgTexturePtr&) {
    if (std::string(k.GetText()) != "tiny") equalArea.push_back(k.GetText());
  });
  {
    krHDFile file;
    ASSERT_TRUE(file.Open("ListTexture.txt", "wt"));
    m_textures->ListTextures(&file);
  }
  const std::string lines = ReadText("ListTexture.txt");
  auto line = [](const std::string& name) {
    return name == "big" ? "(64x64)(D3DFMT_A8R8G8B8) <big> \n" : "(32x128)(D3DFMT_DXT5) <tall> \n";
  };
  EXPECT_EQ(lines, std::string("(16x16)(D3DFMT_A8R8G8B8) <tiny> \n") + line(equalArea[0]) + line(equalArea[1]));
}

TEST_F(kgTextureTest, CubeFacesTakeTheirTransforms) {
  // A red pixel at (3, 0) of every 4 x 4 face image.
  kgImageClass image;
  ASSERT_TRUE(image.Create({4, 4}, kgCT_A8R8G8B8));
  // 4 x 4 pixels of 4 bytes are 64 bytes, the whole image.
  std::memset(image.GetData(), 0, 64);
  const u32 red = 0xFFFF0000u;
  std::memcpy(image.GetRow(0) + 3 * 4, &red, 4);
  ASSERT_TRUE(image.Save("face.tga"));
  krStringArray faces;
  // One file serves all six faces, so differences between them can come from nothing but the
  // transform of each face.
  for (int i = 0; i < 6; ++i) faces.push_back("face.tga");
  kgCubeTextureDx cube;
  ASSERT_TRUE(cube.Build(faces, 1.f, 1));
  // Where the red pixel lands on each face: (y, x), (n-1-y, n-1-x),
  // (x, n-1-y), (n-1-x, y), (x, n-1-y), (n-1-x, y).
  const int expected[6][2] = {{0, 3}, {3, 0}, {3, 3}, {0, 0}, {3, 3}, {0, 0}};
  for (int face = 0; face < 6; ++face) {
    IDirect3DSurface9* level = nullptr;
    ASSERT_EQ(cube.GetCubeTexture()->GetCubeMapSurface(static_cast<D3DCUBEMAP_FACES>(face), 0, &level), D3D_OK);
    kgSurfacePtr argb = kgSurface::Create(4, 4, D3DFMT_A8R8G8B8);
    // Copied into a surface of known format, as PixelOf reads through kgSurface. No filter is
    // used, so each texel arrives where it was.
    ASSERT_EQ(
        D3DXLoadSurfaceFromSurface(argb->GetSurface(), nullptr, nullptr, level, nullptr, nullptr, D3DX_FILTER_NONE, 0),
        D3D_OK);
    level->Release();
    for (int y = 0; y < 4; ++y)
      for (int x = 0; x < 4; ++x) {
        // The expected pairs are column, then row. Face 0 swaps the two, sending the source pixel
        // (3, 0) to (0, 3); face 1 turns it to (3 - 0, 3 - 3), which is (3, 0).
        const bool hot = x == expected[face][0] && y == expected[face][1];
        EXPECT_EQ((PixelOf(argb, x, y) >> 16) & 0xFF, hot ? 0xFFu : 0u)
            << "face " << face << " (" << x << ", " << y << ")";
      }
  }
}
