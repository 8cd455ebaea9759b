// The engine utilities: colour texts, image descriptions with their side
// files, the border mask, screen shots read back through the image library
// and clipped copies into the back buffer.
#include <FreeImage.h>

#include <climits>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "BackBuffer.h"
#include "Core/krLogChannelManager.h"
#include "D3D9/plD3D9Surface.h"
#include "Graph2D/kgImageClass.h"
#include "Graph3D/Disp/dispDev.h"
#include "Graph3D/LowLevel/kgTextureCtrl.h"
#include "Graph3D/LowLevel/kgUtils.h"
#include "TestSupport.h"
#include "kgEngineFixture.h"

namespace {

// Turns a krString into a std::string, so that EXPECT_EQ compares characters and not pointers.
std::string Text(const krString& s) { return s.GetText(); }

TEST(kgUtilsColorText, WrittenAndParsed) {
  krString text;
  // A packed colour holds alpha in its top byte, but the text puts alpha last. 0x80102030 has
  // alpha 0x80, red 0x10, green 0x20 and blue 0x30, which gives "@ 16 32 48 128".
  kgUtils::ColorToText(0xFFFFFFFFu, text);
  EXPECT_EQ(Text(text), "@ 255 255 255 255");
  kgUtils::ColorToText(0x80102030u, text);
  EXPECT_EQ(Text(text), "@ 16 32 48 128");
  // Each channel is clamped to 0..1, multiplied by 255 and cut down, not rounded: 0.5 gives 127.5
  // and so 127, 0.999 gives 254.7 and so 254, while 2 ends at 255 and -1 at 0.
  const struct {
    f32 r, g, b, a;
    const char* expected;
  } floats[] = {
      {2.f, 0.5f, 0.f, 1.f, "@ 255 127 0 255"},
      {-1.f, 0.999f, 1.f, 0.f, "@ 0 254 255 0"},
  };
  for (const auto& c : floats) {
    kgUtils::FloatColorToText(c.r, c.g, c.b, c.a, text);
    EXPECT_EQ(Text(text), c.expected);
  }
  // What ColorToText writes parses back to the colour.
  u32 colour = 0;
  kgUtils::ColorToText(0x7F0A0B0Cu, text);
  kgUtils::ParseColorText(colour, text);
  EXPECT_EQ(colour, 0x7F0A0B0Cu);
  // Missing numbers leave their bytes; extra digits keep the low byte.
  colour = 0x11223344u;
  // Only red and green are given, so alpha 0x11 and blue 0x44 stay from the old colour. The text
  // also shows that no space is needed after the @.
  kgUtils::ParseColorText(colour, krString("@1 2"));
  EXPECT_EQ(colour, 0x11010244u);
  // 256 is 0x100, whose low byte is 0, so red becomes 0 and does not spill into alpha.
  kgUtils::ParseColorText(colour, krString("@ 256 0 0 255"));
  EXPECT_EQ(colour, 0xFF000000u);

  // The first character alone decides: a lone "@" is enough, and an "@" further on does not count.
  EXPECT_FALSE(kgUtils::IsColorText(krString("")));
  EXPECT_FALSE(kgUtils::IsColorText(krString("a@ 1 2 3 4")));
  EXPECT_TRUE(kgUtils::IsColorText(krString("@")));

  const D3DCOLORVALUE f = kgColorToFloat4(0x80FF0033u);
  EXPECT_FLOAT_EQ(f.r, 1.f);
  EXPECT_FLOAT_EQ(f.g, 0.f);
  EXPECT_FLOAT_EQ(f.b, 0x33 / 255.f);
  EXPECT_FLOAT_EQ(f.a, 128 / 255.f);
}

TEST(kgUtilsFileFormat, ByExtensionWithoutCase) {
  // The numbers are D3DXIMAGE_FILEFORMAT values: 4 is DDS, 3 is PNG and 8 is PFM. An extension
  // that is not known, or none at all, gives 0x7FFFFFFF, the enum's FORCE_DWORD value.
  EXPECT_EQ(kgUtils::GetImageFileFormat(krString("a/b/Tex.DDS")), 4u);
  EXPECT_EQ(kgUtils::GetImageFileFormat(krString("x.Png")), 3u);
  EXPECT_EQ(kgUtils::GetImageFileFormat(krString("x.pfm")), 8u);
  EXPECT_EQ(kgUtils::GetImageFileFormat(krString("x.gif")), 0x7FFFFFFFu);
  EXPECT_EQ(kgUtils::GetImageFileFormat(krString("noextension")), 0x7FFFFFFFu);
}

// A 6 x 4 PNG and its side files in a folder of the test's own.
class kgUtilsImageInfo : public ::testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp writes the final name over the X's, so this must be a writable array and not a
    // pointer to a literal.
    char dirTemplate[] = "/tmp/kgUtilsInfoXXXXXX";
    ASSERT_NE(mkdtemp(dirTemplate), nullptr);
    m_dir = dirTemplate;
    m_image = m_dir + "/picture.png";
    kgImageClass image;
    ASSERT_TRUE(image.Create(kgImageSize{6, 4}, kgCT_A8R8G8B8));
    ASSERT_TRUE(image.Save(m_image.c_str()));
  }
  void TearDown() override { std::filesystem::remove_all(m_dir); }

  // The side file's name is the image's whole name plus ".info", so picture.png.info. Truncating
  // drops what an earlier case wrote, and a size of 0 leaves an empty file.
  void WriteSide(const void* data, size_t size) {
    std::ofstream out(m_image + ".info", std::ios::binary | std::ios::trunc);
    out.write(static_cast<const char*>(data), static_cast<std::streamsize>(size));
  }

  std::string m_dir;
  std::string m_image;
};

TEST_F(kgUtilsImageInfo, SideFileAnswersForTheImage) {
  // There is no side file yet, so this answer comes from the PNG itself.
  D3DXIMAGE_INFO info{};
  ASSERT_TRUE(kgUtils::GetImageInfo(m_image.c_str(), &info));
  EXPECT_EQ(info.Width, 6u);
  EXPECT_EQ(info.Height, 4u);
  EXPECT_EQ(info.ImageFileFormat, D3DXIFF_PNG);

  // Seven 32-bit values, 28 bytes, in the order of D3DXIMAGE_INFO's members. Size and file format
  // differ from those of the 6 x 4 PNG, so the checks show which of the two answered.
  const u32 fields[7] = {64, 32, 1, 7, D3DFMT_DXT5, D3DRTYPE_TEXTURE, D3DXIFF_DDS};
  WriteSide(fields, sizeof(fields));
  TestSupport::LogCapture log({krLOG_FILE});
  ASSERT_TRUE(kgUtils::GetImageInfo(m_image.c_str(), &info));
  EXPECT_EQ(info.Width, 64u);
  EXPECT_EQ(info.Height, 32u);
  EXPECT_EQ(info.Depth, 1u);
  EXPECT_EQ(info.MipLevels, 7u);
  EXPECT_EQ(info.Format, D3DFMT_DXT5);
  EXPECT_EQ(info.ResourceType, D3DRTYPE_TEXTURE);
  EXPECT_EQ(info.ImageFileFormat, D3DXIFF_DDS);
  EXPECT_FALSE(log.HasOn(krLOG_FILE));
}

// A side file that is cut short, too long or describes no image is refused
// with a log line, and the image itself answers.
TEST_F(kgUtilsImageInfo, BadSideFileIsRefused) {
  // The eighth value is there only for the "too long" case; a valid side file ends after seven.
  const u32 good[8] = {64, 32, 1, 7, D3DFMT_DXT5, D3DRTYPE_TEXTURE, D3DXIFF_DDS, 0};
  // Copies the seven good values and spoils one, so each such case can be refused for that field
  // alone. Field 6 is the file format, and 9 is one past the last known one, PFM with 8.
  const auto with = [&](int field, u32 value) {
    std::vector<u32> f(good, good + 7);
    f[static_cast<size_t>(field)] = value;
    return f;
  };
  const struct {
    const char* what;
    std::vector<u32> fields;
    // Kept apart from the vector's size so that a file can end inside a value: 27 is one byte
    // short of 28. It must not exceed the vector's bytes, or WriteSide would read past its end.
    size_t bytes;
  } cases[] = {
      {"truncated", std::vector<u32>(good, good + 7), 27},
      {"empty", std::vector<u32>(good, good + 7), 0},
      {"too long", std::vector<u32>(good, good + 8), 32},
      {"no width", with(0, 0), 28},
      {"no height", with(1, 0), 28},
      {"no levels", with(3, 0), 28},
      {"unknown file format", with(6, 9), 28},
  };
  for (const auto& c : cases) {
    WriteSide(c.fields.data(), c.bytes);
    // A new capture for each case, so the count below is that of one call: exactly one line for
    // each refusal.
    TestSupport::LogCapture log({krLOG_FILE});
    D3DXIMAGE_INFO info{};
    ASSERT_TRUE(kgUtils::GetImageInfo(m_image.c_str(), &info)) << c.what;
    EXPECT_EQ(info.Width, 6u) << c.what;
    EXPECT_EQ(info.Height, 4u) << c.what;
    EXPECT_EQ(log.On(krLOG_FILE).size(), 1u) << c.what;
  }
  // A side "file" that is a folder cannot be read either.
  std::filesystem::remove(m_image + ".info");
  std::filesystem::create_directory(m_image + ".info");
  {
    TestSupport::LogCapture log({krLOG_FILE});
    D3DXIMAGE_INFO info{};
    EXPECT_TRUE(kgUtils::GetImageInfo(m_image.c_str(), &info));
    EXPECT_EQ(info.Width, 6u);
    EXPECT_EQ(log.On(krLOG_FILE).size(), 1u);
  }
  // Without the image too there is no answer.
  std::filesystem::remove(m_image);
  D3DXIMAGE_INFO info{};
  TestSupport::LogCapture log({krLOG_FILE});
  // The side folder is still in place, so both sources fail here, one unreadable and the other
  // gone.
  EXPECT_FALSE(kgUtils::GetImageInfo(m_image.c_str(), &info));
}

// For tests that need a running engine; each one calls Start() before it touches the device.
class kgUtilsEngine : public kgEngineFixture {
 protected:
  // Gives 0xRRGGBB without alpha, so expected values have a zero top byte.
  u32 Pixel(int x, int y) { return TestSupport::BackBufferRgb(m_engine->GetDevice(), x, y); }
  // The right and bottom edges of the rectangle are exclusive. An ASSERT in a helper leaves only
  // the helper, so the calling test goes on after a failed clear.
  void Fill(const D3DRECT& r, u32 colour) {
    ASSERT_EQ(m_engine->GetDevice()->Clear(1, &r, D3DCLEAR_TARGET, colour, 1.f, 0), D3D_OK);
  }
};

TEST_F(kgUtilsEngine, BorderMaskRingAndReuse) {
  ASSERT_TRUE(Start());
  const u32 inner = 0x80112233u, border = 0xFF445566u;
  kgTexturePtr mask = kgUtils::GetShadowMapBorderMask(4, inner, border);
  ASSERT_TRUE(mask);
  // The mask is registered under a name made of its size and both colours in hex. That is why
  // equal arguments return the same texture below and another border colour gives a new one.
  EXPECT_EQ(m_engine->GetTextureCtrl()->Find(krString("ShadowMapBorderMask_4_80112233_ff445566")), mask);
  void* bits = nullptr;
  i32 pitch = 0;
  D3DSURFACE_DESC desc{};
  ASSERT_TRUE(mask->LockLevel(0, &bits, &pitch, &desc));
  EXPECT_EQ(desc.Width, 4u);
  EXPECT_EQ(desc.Height, 4u);
  for (int y = 0; y < 4; ++y)
    for (int x = 0; x < 4; ++x) {
      u32 c;
      // Rows lie pitch bytes apart, which may be more than the 16 bytes of four texels, so the row
      // offset must use pitch and not the width.
      std::memcpy(&c, static_cast<const u8*>(bits) + y * pitch + x * 4, 4);
      // For size 4 the inner part is the 2 x 2 block in the middle, and the ring of 12 texels
      // around it is border.
      const bool inside = x >= 1 && x <= 2 && y >= 1 && y <= 2;
      EXPECT_EQ(c, inside ? inner : border) << x << "," << y;
    }
  mask->Unlock();
  EXPECT_EQ(kgUtils::GetShadowMapBorderMask(4, inner, border), mask);
  EXPECT_NE(kgUtils::GetShadowMapBorderMask(4, inner, 0xFF000000u), mask);
  EXPECT_FALSE(kgUtils::GetShadowMapBorderMask(0, inner, border));
}

// A screen shot of a rectangle of the back buffer, read back from the file.
TEST_F(kgUtilsEngine, ScreenShotIsTheBackBufferInRgb) {
  ASSERT_TRUE(Start());
  m_engine->BeginFrame();
  Fill(D3DRECT{0, 0, 800, 600}, 0xFF102030u);
  Fill(D3DRECT{20, 30, 30, 35}, 0xFFC08040u);
  // The last rectangle reaches past the 800 x 600 screen and is clipped: 780 to 800 leaves 20
  // columns and 590 to 600 leaves 10 rows.
  const struct {
    const char* file;
    RECT rect;
    bool whole;
    int width, height;
  } shots[] = {
      {"part.png", RECT{10, 20, 50, 60}, false, 40, 40},
      {"whole.bmp", RECT{}, true, 800, 600},
      {"edge.png", RECT{780, 590, 900, 700}, false, 20, 10},
  };
  for (const auto& s : shots) {
    // The request only sets the mode; the file is written by EndFrame, which also sets the mode
    // back to 0. A null rectangle stands for the whole back buffer.
    m_engine->RequestScreenShot(s.file, s.whole ? nullptr : &s.rect, 1);
    EXPECT_EQ(m_engine->GetScreenShotMode(), 1);
    m_engine->EndFrame();
    EXPECT_EQ(m_engine->GetScreenShotMode(), 0);
    FIBITMAP* bitmap = FreeImage_Load(FreeImage_GetFIFFromFilename(s.file), s.file, 0);
    ASSERT_NE(bitmap, nullptr) << s.file;
    EXPECT_EQ(FreeImage_GetBPP(bitmap), 24u) << s.file;
    EXPECT_EQ(static_cast<int>(FreeImage_GetWidth(bitmap)), s.width) << s.file;
    EXPECT_EQ(static_cast<int>(FreeImage_GetHeight(bitmap)), s.height) << s.file;
    // Clipping cuts only the right and bottom here, so the picture's first pixel is still the
    // rectangle's own corner.
    const int left = s.whole ? 0 : static_cast<int>(s.rect.left), top = s.whole ? 0 : static_cast<int>(s.rect.top);
    // Every pixel is the back buffer's (the file's rows go bottom-up).
    int mismatches = 0;
    for (int y = 0; y < s.height; ++y) {
      const BYTE* row = FreeImage_GetScanLine(bitmap, s.height - 1 - y);
      for (int x = 0; x < s.width; ++x) {
        // The bytes lie in the order blue, green, red, so the first goes lowest and the result
        // compares directly with Pixel().
        const u32 c = row[x * 3] | (row[x * 3 + 1] << 8) | (row[x * 3 + 2] << 16);
        // The back buffer is read after EndFrame, so its content has to outlast that call.
        // Mismatches are counted because a check for each pixel could print 480000 failures for
        // the whole screen.
        if (c != Pixel(left + x, top + y)) ++mismatches;
      }
    }
    EXPECT_EQ(mismatches, 0) << s.file;
    FreeImage_Unload(bitmap);
    m_engine->BeginFrame();
  }
  // The marked block is in the part's picture where it is on the screen.
  EXPECT_EQ(Pixel(25, 32), 0xC08040u);
}

TEST_F(kgUtilsEngine, ScreenShotThatCannotBeSavedIsReported) {
  ASSERT_TRUE(Start());
  TestSupport::LogCapture log({krLOG_FILE});
  // Here the request comes before BeginFrame, so it must stay pending until the frame ends.
  m_engine->RequestScreenShot("no/such/folder/shot.png", nullptr, 1);
  m_engine->BeginFrame();
  m_engine->EndFrame();
  // A failed save clears the mode as well, so the request is not tried again in the next frame.
  EXPECT_EQ(m_engine->GetScreenShotMode(), 0);
  EXPECT_TRUE(log.HasOn(krLOG_FILE));
  EXPECT_FALSE(std::filesystem::exists("no/such/folder/shot.png"));
}

// Copies at every edge: the back buffer holds the image's visible part and
// the canary everywhere else.
TEST_F(kgUtilsEngine, BackBufferCopyIsClipped) {
  ASSERT_TRUE(Start());
  const i32 type = m_engine->GetBackBufferColorType();
  kgImageClass image;
  const int w = 5, h = 3;
  ASSERT_TRUE(image.Create(kgImageSize{w, h}, type));
  // The offsets of x * 4 below need four bytes a pixel and no padding between them.
  ASSERT_EQ(image.GetRowBytes(), static_cast<u32>(w * 4));
  // Red holds the column and green the row, both from 1, so each pixel is unique: (0,0) is
  // 0x01017F and (4,2) is 0x05037F. A shifted copy therefore shows up.
  const auto value = [](int x, int y) { return 0x00010000u * static_cast<u32>(x + 1) + 0x100u * (y + 1) + 0x7F; };
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      const u32 v = value(x, y);
      std::memcpy(image.GetRow(static_cast<u32>(y)) + x * 4, &v, 4);
    }
  // Its blue is 0xEF while each image pixel has 0x7F, so the two cannot be confused.
  const u32 canary = 0x00ABCDEFu;
  // At (-2,-1) a 3 x 2 part starting at image pixel (2,1) stays visible, at (-4,0) one column, and
  // at (-5,0) or (800,0) nothing. The INT_MIN and INT_MAX places would overflow a plain 32-bit sum
  // such as x + width.
  const struct {
    i32 x, y;
  } places[] = {{10, 10}, {-2, -1},     {797, 598},   {-4, 0},      {-5, 0},   {0, -3},   {799, 10},         {800, 0},
                {0, 600}, {INT_MIN, 0}, {0, INT_MIN}, {INT_MAX, 0}, {-2, 598}, {797, -2}, {INT_MIN, INT_MIN}};
  for (const auto& p : places) {
    Fill(D3DRECT{0, 0, 800, 600}, 0xFF000000u | canary);
    m_engine->CopyImageToBackBuffer(image, p.x, p.y);
    int wrong = 0;
    for (int y = 0; y < 600; ++y)
      for (int x = 0; x < 800; ++x) {
        // Needs 64 bits: for a place at INT_MIN, 0 - INT_MIN is 2147483648, one more than an i32
        // can hold.
        const i64 ix = static_cast<i64>(x) - p.x, iy = static_cast<i64>(y) - p.y;
        const bool inside = ix >= 0 && ix < w && iy >= 0 && iy < h;
        const u32 expected = inside ? value(static_cast<int>(ix), static_cast<int>(iy)) : canary;
        if (Pixel(x, y) != expected) ++wrong;
      }
    EXPECT_EQ(wrong, 0) << "at " << p.x << "," << p.y;
  }
}

TEST_F(kgUtilsEngine, BackBufferCopyRefusedDuringAFrameOrForAnotherType) {
  ASSERT_TRUE(Start());
  const i32 type = m_engine->GetBackBufferColorType();
  // Picks a type that differs from the back buffer's, whichever that is.
  const i32 other = type == kgCT_A8R8G8B8 ? kgCT_R5G6B5 : kgCT_A8R8G8B8;
  kgImageClass same, different;
  ASSERT_TRUE(same.Create(kgImageSize{4, 4}, type));
  ASSERT_TRUE(different.Create(kgImageSize{4, 4}, other));
  std::memset(same.GetData(), 0x5A, same.GetRowBytes() * 4);
  std::memset(different.GetData(), 0x5A, different.GetRowBytes() * 4);
  Fill(D3DRECT{0, 0, 800, 600}, 0xFF000000u);
  m_engine->CopyImageToBackBuffer(different, 0, 0);
  // Still black: an image of another type is refused and not converted on the way.
  EXPECT_EQ(Pixel(1, 1), 0u);
  m_engine->BeginFrame();
  m_engine->CopyImageToBackBuffer(same, 0, 0);
  EXPECT_EQ(Pixel(1, 1), 0u);
  m_engine->EndFrame();
  // The same call that was refused inside the frame now works, so the open frame was the reason.
  m_engine->CopyImageToBackBuffer(same, 0, 0);
  EXPECT_EQ(Pixel(1, 1), 0x5A5A5Au);

  // Converted to the back buffer's type, the other image copies too.
  EXPECT_TRUE(m_engine->ConvertToBackBufferFormat(different));
  EXPECT_EQ(different.GetColorType(), type);
}

// Preloading draws each small loaded texture once; render and dynamic
// textures and larger ones are left alone.
TEST_F(kgUtilsEngine, PreloadDrawsSmallLoadedTextures) {
  ASSERT_TRUE(Start());
  // The sides 8 and 128 lie on either side of the limit of 64 used in the first preload.
  for (const auto& [name, side] : {std::pair<const char*, int>{"small.png", 8}, {"large.png", 128}}) {
    kgImageClass image;
    ASSERT_TRUE(image.Create(kgImageSize{side, side}, kgCT_A8R8G8B8));
    ASSERT_TRUE(image.Save(name));
  }
  kgTextureCtrl* textures = m_engine->GetTextureCtrl();
  const kgTexturePtr small = textures->Load(krString("small.png"), 1, false);
  const kgTexturePtr large = textures->Load(krString("large.png"), 1, false);
  // At 8 x 8 it would pass the size limit, so only its being dynamic keeps it out.
  const kgTexturePtr dynamic = textures->CreateDynamic(8, 8, kgCT_A8R8G8B8, 1, false);
  ASSERT_TRUE(small && small->GetTexture() && large && large->GetTexture() && dynamic && dynamic->GetTexture());

  m_engine->BeginFrame();
  m_engine->PreloadTextures(64, 64, false);
  const auto& calls = Device()->FrameDrawCalls();
  ASSERT_EQ(calls.size(), 1u);
  IDirect3DBaseTexture9* bound = nullptr;
  // The drawn texture is still bound to stage 0, which tells which one the single draw call used.
  Device()->GetTexture(0, &bound);
  EXPECT_EQ(bound, small->GetTexture());
  m_engine->EndFrame();

  // With presenting: a scene of its own, then two presented frames.
  const UINT presents = Device()->PresentCount();
  // Called outside a frame, since with presenting it opens and closes its own scene.
  m_engine->PreloadTextures(128, 128, true);
  EXPECT_EQ(Device()->PresentCount(), presents + 2);
  // The presented frame that the device reports has no draw calls, so the preloading draws do not
  // stay in it.
  EXPECT_EQ(Device()->PresentedDrawCalls().size(), 0u);
  EXPECT_FALSE(m_engine->GetStateCache()->IsSceneOpen());
}

}  // namespace
