/*
 * Checks kgImageClass: pixel conversion, resizing, and loading and saving of picture files,
 * together with the format tables of kgColorTypeDx. Fill puts known bytes into an image and Bytes
 * takes the result out, so the comparisons are exact to the byte. Conversions are tried into a
 * second image and in place. The file tests write their input into a TempFolder, through the
 * image's own Save, the image library, the DDS writer or as raw bytes, and then check what Load
 * makes of it.
 */
#include <FreeImage.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "Core/krLogChannelManager.h"
#include "D3DX9/plD3DX9Dds.h"
#include "D3DX9/plD3DX9Tex.h"
#include "Graph2D/kgColorTypeDx.h"
#include "Graph2D/kgImageClass.h"
#include "TestSupport.h"

namespace {

// An image of the type with the given pixel bytes, row after row.
void Fill(kgImageClass& image, i32 type, i32 width, i32 height, const std::vector<u8>& bytes) {
  // A failed ASSERT leaves only this helper, not the test that called it. The size check comes
  // before the copy because memcpy relies on the caller's bytes matching the image exactly, rows
  // being packed without padding.
  ASSERT_TRUE(image.Create({width, height}, type));
  ASSERT_EQ(static_cast<size_t>(image.GetRowBytes()) * image.GetRowCount(), bytes.size());
  std::memcpy(image.GetData(), bytes.data(), bytes.size());
}

// Copies the pixels out, so the result stays valid when the image is converted or reloaded
// afterwards.
std::vector<u8> Bytes(const kgImageClass& image) {
  return std::vector<u8>(image.GetData(),
                         image.GetData() + static_cast<size_t>(image.GetRowBytes()) * image.GetRowCount());
}

class TempFolder {
 public:
  TempFolder() {
    // mkdtemp writes the final name over the X characters, so this has to be a writable array and
    // not a pointer to a literal.
    char name[] = "/tmp/kgImageXXXXXX";
    m_path = mkdtemp(name);
  }
  ~TempFolder() { std::filesystem::remove_all(m_path); }
  std::string File(const char* name) const { return m_path + "/" + name; }

 private:
  std::string m_path;
};

// A bitmap written by the image library itself, for the load rules.
void WriteWithLibrary(const std::string& file, FREE_IMAGE_FORMAT fif, int bpp, unsigned r, unsigned g, unsigned b,
                      int colours, const std::vector<u8>& bottomUpRows, int width, int height) {
  FreeImage_Initialise(FALSE);
  FIBITMAP* bitmap = FreeImage_Allocate(width, height, bpp, r, g, b);
  ASSERT_NE(bitmap, nullptr);
  if (colours) {
    RGBQUAD* palette = FreeImage_GetPalette(bitmap);
    // RGBQUAD starts with blue, then green and red: entry i is blue i, green 255 - i, red 7.
    for (int i = 0; i < colours; ++i) palette[i] = {static_cast<BYTE>(i), static_cast<BYTE>(255 - i), 7, 0};
  }
  // The row length is worked out from the data, so callers must pad each row to the 4-byte
  // boundary of the library's scan lines.
  const size_t row = bottomUpRows.size() / static_cast<size_t>(height);
  for (int y = 0; y < height; ++y) std::memcpy(FreeImage_GetScanLine(bitmap, y), bottomUpRows.data() + y * row, row);
  ASSERT_TRUE(FreeImage_Save(fif, bitmap, file.c_str(), 0));
  FreeImage_Unload(bitmap);
}

}  // namespace

TEST(kgColorTypeDx, FormatFamiliesAndTableValues) {
  // A format with alpha maps to a family member with alpha (DXT5, A4R4G4B4, A8R8G8B8), one without
  // to DXT1, R5G6B5 or X8R8G8B8. L8 has no compressed partner and gives 0.
  EXPECT_EQ(kgCompressedFormatFor(D3DFMT_A8R8G8B8), D3DFMT_DXT5);
  EXPECT_EQ(kgCompressedFormatFor(D3DFMT_R5G6B5), D3DFMT_DXT1);
  EXPECT_EQ(kgCompressedFormatFor(D3DFMT_L8), 0);
  EXPECT_EQ(kg16BitFormatFor(D3DFMT_DXT5), D3DFMT_A4R4G4B4);
  EXPECT_EQ(kg16BitFormatFor(D3DFMT_DXT1), D3DFMT_R5G6B5);
  EXPECT_EQ(kg32BitFormatFor(D3DFMT_R5G6B5), D3DFMT_X8R8G8B8);
  EXPECT_EQ(kg32BitFormatFor(D3DFMT_A4R4G4B4), D3DFMT_A8R8G8B8);
  EXPECT_TRUE(kgIsCompressedFormat(D3DFMT_DXT3));
  EXPECT_TRUE(kgIs16BitFormat(D3DFMT_X4R4G4B4));
  // A8L8 takes 16 bits a pixel but isn't counted in the 16-bit family.
  EXPECT_FALSE(kgIs16BitFormat(D3DFMT_A8L8));
  EXPECT_TRUE(kgIs32BitFormat(D3DFMT_X8R8G8B8));
  EXPECT_EQ(kgBitsPerPixel(kgCT_R8G8B8), 24u);
  // Block-compressed data has no whole pixel size here, so code that divides by this value must
  // rule out 0 first.
  EXPECT_EQ(kgBitsPerPixel(kgCT_DXT1), 0u);
  TestSupport::LogCapture log({krLOG_FAILED});
  // An unknown colour type still gets a usable format, but is reported.
  EXPECT_EQ(kgD3DFormatFromColorType(19), D3DFMT_A8R8G8B8);
  ASSERT_EQ(log.Count(), 1u);
  EXPECT_EQ(log.Reports()[0].message, "Wrong Format : 19");
}

// Each source type's pixel to A8R8G8B8, computed from the table by hand.
TEST(kgImageClass, ConvertsEveryTypeToA8R8G8B8) {
  // Pixels are given low byte first and channels widen by shifting, with zeros below. For
  // A4R4G4B4, {0x21, 0x43} is 0x4321: a 4, r 3, g 2, b 1 become 0x40302010. For X1R5G5B5, {0x00,
  // 0x03} is 0x0300, green 24, and 24 << 3 = 0xC0. Types without alpha come out opaque; A8 comes
  // out black.
  const struct {
    i32 type;
    std::vector<u8> pixel;
    u32 argb;  // as bytes b, g, r, a
  } cases[] = {
      {kgCT_A8, {0x7F}, 0x7F000000u},
      {kgCT_L8, {0x33}, 0xFF333333u},
      {kgCT_A8L8, {0x33, 0x44}, 0x44333333u},
      {kgCT_A4L4, {0x5A}, 0x50A0A0A0u},
      // v = 0xFFFF: b0 << 3 = 0xF8, (v >> 3) & 0xFC = 0xFC, b1 & 0xF8 = 0xF8
      {kgCT_R5G6B5, {0xFF, 0xFF}, 0xFFF8FCF8u},
      {kgCT_A1R5G5B5, {0x1F, 0x80}, 0xFF0000F8u},
      {kgCT_A1R5G5B5, {0x00, 0x7C}, 0x00F80000u},
      {kgCT_X1R5G5B5, {0x00, 0x03}, 0xFF00C000u},
      {kgCT_A4R4G4B4, {0x21, 0x43}, 0x40302010u},
      {kgCT_X4R4G4B4, {0x21, 0x43}, 0xFF302010u},
      {kgCT_R8G8B8, {1, 2, 3}, 0xFF030201u},
      {kgCT_X8R8G8B8, {1, 2, 3, 0}, 0xFF030201u},
      {kgCT_A8R8G8B8, {1, 2, 3, 4}, 0x04030201u},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.type);
    kgImageClass source, target;
    Fill(source, c.type, 1, 1, c.pixel);
    ASSERT_TRUE(target.Convert(source, kgCT_A8R8G8B8));
    u32 argb;
    std::memcpy(&argb, target.GetData(), 4);
    EXPECT_EQ(argb, c.argb);
    // In place as well.
    ASSERT_TRUE(source.ToA8R8G8B8(source));
    std::memcpy(&argb, source.GetData(), 4);
    EXPECT_EQ(argb, c.argb);
  }
}

TEST(kgImageClass, ConvertsA8R8G8B8ToEveryTypeTruncating) {
  const u8 b = 0xF8, g = 0x84, r = 0x47, a = 0x81;  // L = (248 + 132 + 71) / 3 = 150
  // Low bits are cut off, not rounded. For A4R4G4B4 the top nibbles a 8, r 4, g 8, b 15 make
  // 0x848F, stored as 0x8F, 0x84. A4L4 keeps 150 >> 4 = 9 under alpha 8, giving 0x89. An unused X
  // channel is written as 0.
  const struct {
    i32 type;
    std::vector<u8> expected;
  } cases[] = {
      {kgCT_A8, {a}},
      {kgCT_L8, {150}},
      {kgCT_A8L8, {150, a}},
      {kgCT_A4L4, {0x80 | (150 >> 4)}},
      {kgCT_R5G6B5, {0x3F, 0x44}},    // (8 << 11) | (33 << 5) | 31 = 0x443F
      {kgCT_A1R5G5B5, {0x1F, 0xA2}},  // 0x8000 | (8 << 10) | (16 << 5) | 31
      {kgCT_X1R5G5B5, {0x1F, 0x22}},
      {kgCT_A4R4G4B4, {0x8F, 0x84}},
      {kgCT_X4R4G4B4, {0x8F, 0x04}},
      {kgCT_R8G8B8, {b, g, r}},
      {kgCT_X8R8G8B8, {b, g, r, 0}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.type);
    kgImageClass source, target;
    Fill(source, kgCT_A8R8G8B8, 1, 1, {b, g, r, a});
    ASSERT_TRUE(target.Convert(source, c.type));
    EXPECT_EQ(target.GetColorType(), c.type);
    EXPECT_EQ(Bytes(target), c.expected);
    // Source and target are the same object here, so the size and pixels must be used before they
    // are replaced.
    ASSERT_TRUE(source.ChangeFromColorA8R8G8B8(source, c.type));
    EXPECT_EQ(Bytes(source), c.expected);
    EXPECT_EQ(source.GetWidth(), 1);
  }
}

TEST(kgImageClass, AlphaThresholdOfOneBitAlphaAndPaletteConversions) {
  kgImageClass source, target;
  // Two black pixels on either side of the threshold: alpha 128 gives a clear bit, 129 a set one.
  Fill(source, kgCT_A8R8G8B8, 2, 1, {0, 0, 0, 128, 0, 0, 0, 129});
  ASSERT_TRUE(target.Convert(source, kgCT_A1R5G5B5));
  EXPECT_EQ(Bytes(target), (std::vector<u8>{0, 0x00, 0, 0x80}));

  // P8 goes through A8R8G8B8 to R5G6B5; nothing converts to P8.
  kgImageClass paletted;
  Fill(paletted, kgCT_P8, 2, 1, {0, 1});
  // Entries are laid out as 0xAARRGGBB: pure red becomes 0xF800 and pure blue 0x001F in R5G6B5,
  // each stored low byte first.
  const u32 palette[2] = {0x00FF0000u, 0x000000FFu};
  paletted.SetPalette(palette, 2);
  ASSERT_TRUE(target.Convert(paletted, kgCT_R5G6B5));
  EXPECT_EQ(Bytes(target), (std::vector<u8>{0x00, 0xF8, 0x1F, 0x00}));
  TestSupport::LogCapture log({krLOG_WARNING});
  // Refused with false and a single warning.
  EXPECT_FALSE(target.Convert(source, kgCT_P8));
  ASSERT_EQ(log.Count(), 1u);
  EXPECT_EQ(log.Reports()[0].message, "Indexed format are not implemented");
}

// Conversions between two formats other than A8R8G8B8 widen into the
// target's own storage and narrow there: the same pixels as through a
// separate 32-bit image, whatever the target held before.
TEST(kgImageClass, ConversionThroughThirtyTwoBitsInPlaceMatchesTheTwoStepOne) {
  kgImageClass source;
  Fill(source, kgCT_R8G8B8, 3, 2, {0, 1, 2, 250, 128, 7, 99, 200, 31, 64, 65, 66, 255, 0, 255, 17, 34, 51});
  for (i32 type : {kgCT_X8R8G8B8, kgCT_R5G6B5, kgCT_L8, kgCT_A8L8, kgCT_A4R4G4B4, kgCT_X1R5G5B5}) {
    SCOPED_TRACE(type);
    kgImageClass wide, exact, target;
    ASSERT_TRUE(wide.ToA8R8G8B8(source));
    // The reference result, made through a separate 32-bit image.
    ASSERT_TRUE(exact.ChangeFromColorA8R8G8B8(wide, type));
    // The target begins larger than the result and full of 0xAB, so a stale size or leftover bytes
    // would show in the comparison.
    Fill(target, kgCT_A8R8G8B8, 5, 4, std::vector<u8>(80, 0xAB));
    ASSERT_TRUE(target.Convert(source, type));
    EXPECT_EQ(target.GetColorType(), type);
    EXPECT_EQ(target.GetWidth(), 3);
    EXPECT_EQ(target.GetHeight(), 2);
    EXPECT_EQ(Bytes(target), Bytes(exact));
  }
}

TEST(kgImageClass, ResizeHalvesByBoxAndResamplesBilinearIn16Dot16) {
  // 4 x 4 to 2 x 2: pure box.
  kgImageClass source, target;
  std::vector<u8> pixels;
  // Blue holds the pixel's index times 10, so row 0 reads 0, 10, 20, 30 and row 1 reads 40, 50,
  // 60, 70.
  for (int i = 0; i < 16; ++i) pixels.insert(pixels.end(), {static_cast<u8>(i * 10), 0, 0, 255});
  Fill(source, kgCT_A8R8G8B8, 4, 4, pixels);
  ASSERT_TRUE(target.Resize(source, {2, 2}));
  // Top-left: rows (0, 10) -> 5, (40, 50) -> 45, then (5 + 45) >> 1 = 25.
  EXPECT_EQ(target.GetData()[0], 25);
  // The second pixel starts at byte 4: (20, 30) -> 25, (60, 70) -> 65, then (25 + 65) >> 1 = 45.
  EXPECT_EQ(target.GetData()[4], 45);

  // 4 x 4 to 2 x 3: width halves, height is bilinear from 4 rows to 3.
  ASSERT_TRUE(target.Resize(source, {2, 3}));
  ASSERT_EQ(target.GetWidth(), 2);
  ASSERT_EQ(target.GetHeight(), 3);
  // After the halving, column 0 holds rows 5, 45, 85, 125. Step y = 4 x 65536 / 3.
  const u64 stepY = 4ull * 65536 / 3;
  const u8 column[4] = {5, 45, 85, 125};
  for (u32 j = 0; j < 3; ++j) {
    // The step is 87381. Row 1 starts at y0 = 1 with wy = 21845, mixing 45 and 85 into 58; row 2
    // starts at y0 = 2 with wy = 43690, mixing 85 and 125 into 112. y1 is held at the last source
    // row.
    const u64 fy = j * stepY, y0 = fy >> 16, y1 = y0 + 1 < 4 ? y0 + 1 : y0, wy = fy & 0xFFFF;
    // The leading 65536 is a full horizontal weight, as the width already fits. Adding 0x8000
    // before the shift rounds to nearest.
    const u64 sum = column[y0] * ((65536 * (65536 - wy)) >> 16) + column[y1] * ((65536 * wy) >> 16);
    EXPECT_EQ(target.GetRow(j)[0], static_cast<u8>((sum + 0x8000) >> 16)) << j;
  }
  // Same size: a copy of the pixels.
  ASSERT_TRUE(target.Resize(source, {4, 4}));
  EXPECT_EQ(Bytes(target), pixels);
}

// A 24-bit picture scaled up and shown in X8R8G8B8: widening it to 32 bits
// while it is small, then narrowing the scaled one in place, gives the bytes
// of scaling it in 24 bits and converting the result.
TEST(kgImageClass, WideningBeforeAnUpscaleKeepsThePicture) {
  kgImageClass source;
  std::vector<u8> pixels;
  // 45 bytes with an odd step, so no value repeats and a mixed-up pixel or channel can't go
  // unnoticed.
  for (int i = 0; i < 5 * 3 * 3; ++i) pixels.push_back(static_cast<u8>(i * 37 + 11));
  Fill(source, kgCT_R8G8B8, 5, 3, pixels);
  // Neither 17 / 5 nor 11 / 3 is whole, so the scaling has to interpolate in both directions.
  const kgImageSize size{17, 11};
  kgImageClass scaled, expected;
  ASSERT_TRUE(scaled.Resize(source, size));
  ASSERT_TRUE(expected.Convert(scaled, kgCT_X8R8G8B8));

  kgImageClass wide, picture;
  ASSERT_TRUE(wide.Convert(source, kgCT_A8R8G8B8));
  ASSERT_TRUE(picture.Resize(wide, size));
  // Resize keeps the type of its source; the narrowing happens only in the Convert that follows.
  ASSERT_EQ(picture.GetColorType(), kgCT_A8R8G8B8);
  ASSERT_TRUE(picture.Convert(picture, kgCT_X8R8G8B8));
  EXPECT_EQ(picture.GetColorType(), kgCT_X8R8G8B8);
  EXPECT_EQ(picture.GetWidth(), 17);
  // The comparison includes the unused fourth byte, so both paths must write it alike.
  EXPECT_EQ(Bytes(picture), Bytes(expected));
}

TEST(kgImageClass, SavesAndLoadsRowsInOrder) {
  TempFolder folder;
  for (i32 type : {kgCT_R8G8B8, kgCT_A8R8G8B8}) {
    SCOPED_TRACE(type);
    kgImageClass image;
    std::vector<u8> bytes;
    const u32 step = kgBitsPerPixel(type) / 8;
    // The values stay below 256 (at most 23 * 11 + 1 = 254) and differ from each other, so flipped
    // rows or swapped channels would be seen.
    for (u32 i = 0; i < 3 * 2 * step; ++i) bytes.push_back(static_cast<u8>(i * 11 + 1));
    Fill(image, type, 3, 2, bytes);
    // The file name's extension picks the format: 24-bit pixels go to BMP and 32-bit ones to TGA,
    // and each must come back in its own type.
    const std::string file = folder.File(type == kgCT_R8G8B8 ? "rgb.bmp" : "argb.tga");
    ASSERT_TRUE(image.Save(file.c_str()));
    kgImageClass back;
    ASSERT_TRUE(back.Load(file.c_str()));
    EXPECT_EQ(back.GetColorType(), type);
    EXPECT_EQ(back.GetWidth(), 3);
    EXPECT_EQ(Bytes(back), bytes);
  }
}

TEST(kgImageClass, LoadRulesFollowDepthsMasksAndPalettes) {
  TempFolder folder;
  const std::string f555 = folder.File("a.bmp"), f565 = folder.File("b.bmp"), f8 = folder.File("c.bmp"),
                    f1 = folder.File("d.bmp"), f4 = folder.File("e.bmp");
  // Two pixels of 16 bits fill the 4-byte row exactly. This file and the next hold the same pixel
  // bytes and differ only in their masks, which alone must decide between X1R5G5B5 and R5G6B5.
  WriteWithLibrary(f555, FIF_BMP, 16, FI16_555_RED_MASK, FI16_555_GREEN_MASK, FI16_555_BLUE_MASK, 0, {1, 2, 3, 4}, 2,
                   1);
  WriteWithLibrary(f565, FIF_BMP, 16, FI16_565_RED_MASK, FI16_565_GREEN_MASK, FI16_565_BLUE_MASK, 0, {1, 2, 3, 4}, 2,
                   1);
  // Two rows of two indices, each padded to 4 bytes; the row with 9 is the bottom one.
  WriteWithLibrary(f8, FIF_BMP, 8, 0, 0, 0, 256, {9, 0, 0, 0, 5, 0, 0, 0}, 2, 2);
  WriteWithLibrary(f1, FIF_BMP, 1, 0, 0, 0, 2, {0x80, 0, 0, 0}, 2, 1);
  WriteWithLibrary(f4, FIF_BMP, 4, 0, 0, 0, 16, {0x12, 0, 0, 0}, 2, 1);
  kgImageClass image;
  ASSERT_TRUE(image.Load(f555.c_str()));
  EXPECT_EQ(image.GetColorType(), kgCT_X1R5G5B5);
  ASSERT_TRUE(image.Load(f565.c_str()));
  EXPECT_EQ(image.GetColorType(), kgCT_R5G6B5);
  EXPECT_EQ(Bytes(image), (std::vector<u8>{1, 2, 3, 4}));
  ASSERT_TRUE(image.Load(f8.c_str()));
  EXPECT_EQ(image.GetColorType(), kgCT_P8);
  EXPECT_EQ(image.GetPalette().GetCount(), 256u);
  // Entry 9 as written above: red 7, green 255 - 9 = 0xF6, blue 9. The mask leaves out the top
  // byte, which isn't checked.
  EXPECT_EQ(image.GetPalette()[9] & 0xFFFFFF, 0x07F609u);
  // Bottom-up in the file: the top row is the file's last.
  EXPECT_EQ(image.GetRow(0)[0], 5);
  EXPECT_EQ(image.GetRow(1)[0], 9);
  // Palettes of 1 and 4 bits a pixel are refused, although the image library wrote these files
  // itself.
  EXPECT_FALSE(image.Load(f1.c_str()));
  EXPECT_FALSE(image.Load(f4.c_str()));
  EXPECT_FALSE(image.Load(folder.File("missing.png").c_str()));
}

namespace {

void WriteBytes(const std::string& file, const std::vector<u8>& bytes) {
  FILE* f = std::fopen(file.c_str(), "wb");
  ASSERT_NE(f, nullptr);
  std::fwrite(bytes.data(), 1, bytes.size(), f);
  std::fclose(f);
}

// A DDS file of A8R8G8B8 pixels (bytes blue, green, red, alpha).
std::vector<u8> DdsFile(UINT width, UINT height, const std::vector<u8>& pixels) {
  plD3DX9Dds::Image image;
  image.format = D3DFMT_A8R8G8B8;
  image.width = width;
  image.height = height;
  image.levels = 1;
  image.data.assign(pixels.begin(), pixels.end());
  std::vector<BYTE> file;
  // An EXPECT, because an ASSERT can't be used in a function that returns a value.
  EXPECT_TRUE(plD3DX9Dds::Write(image, &file));
  return std::vector<u8>(file.begin(), file.end());
}

}  // namespace

// DDS files, by name or by content, go through the engine's own reader: its
// pixels as they are stored, and a file whose header promises more than it
// holds is refused.
TEST(kgImageClass, DdsFilesGoThroughTheEnginesOwnReader) {
  TempFolder folder;
  std::vector<u8> pixels;
  for (u8 i = 0; i < 3 * 2 * 4; ++i) pixels.push_back(static_cast<u8>(i * 9 + 3));
  const std::vector<u8> dds = DdsFile(3, 2, pixels);
  // An extension in either case leads to the DDS reader, and so does DDS content under the name of
  // another format.
  for (const char* name : {"a.dds", "b.DDS", "c.tga"}) {
    SCOPED_TRACE(name);
    WriteBytes(folder.File(name), dds);
    kgImageClass image;
    ASSERT_TRUE(image.Load(folder.File(name).c_str()));
    EXPECT_EQ(image.GetColorType(), kgCT_A8R8G8B8);
    EXPECT_EQ(image.GetWidth(), 3);
    EXPECT_EQ(image.GetHeight(), 2);
    EXPECT_EQ(Bytes(image), pixels);
  }
  // The header of a 64 x 64 image over 406 bytes, and a file that is no DDS
  // under a ".dds" name.
  std::vector<u8> forged = DdsFile(64, 64, std::vector<u8>(64 * 64 * 4, 0x55));
  // The header still promises 64 * 64 * 4 = 16384 bytes of pixels, far more than the whole
  // shortened file.
  forged.resize(406);
  WriteBytes(folder.File("forged.dds"), forged);
  kgImageClass image;
  EXPECT_FALSE(image.Load(folder.File("forged.dds").c_str()));
  kgImageClass picture;
  Fill(picture, kgCT_R8G8B8, 1, 1, {1, 2, 3});
  ASSERT_TRUE(picture.Save(folder.File("real.bmp").c_str()));
  // The same bytes that are a valid bitmap under ".bmp" must fail here: the ".dds" name settles
  // the reader, with no second try as a bitmap.
  std::filesystem::copy_file(folder.File("real.bmp"), folder.File("bitmap.dds"));
  EXPECT_FALSE(image.Load(folder.File("bitmap.dds").c_str()));
}

// The image library reads the formats the data comes in and no others.
TEST(kgImageClass, OnlyTheFormatsOfTheDataReachTheImageLibrary) {
  TempFolder folder;
  // A complete picture of two pixels, so it is refused for its format and not for being damaged.
  const std::string ppm = "P6\n2 1\n255\n\x01\x02\x03\x04\x05\x06";
  WriteBytes(folder.File("a.ppm"), std::vector<u8>(ppm.begin(), ppm.end()));
  kgImageClass image;
  EXPECT_FALSE(image.Load(folder.File("a.ppm").c_str()));
  D3DXIMAGE_INFO info{};
  // The D3DX entry point has to hold to the same list of formats as Load.
  EXPECT_EQ(D3DXGetImageInfoFromFileInMemory(ppm.data(), static_cast<UINT>(ppm.size()), &info), D3DXERR_INVALIDDATA);
  for (const char* name : {"b.bmp", "c.tga", "d.png", "e.jpg"}) {
    SCOPED_TRACE(name);
    kgImageClass picture;
    Fill(picture, kgCT_R8G8B8, 2, 2, std::vector<u8>(12, 0x80));
    ASSERT_TRUE(picture.Save(folder.File(name).c_str()));
    EXPECT_TRUE(image.Load(folder.File(name).c_str()));
    // Only the size is compared, since JPEG doesn't keep pixel values exactly.
    EXPECT_EQ(image.GetWidth(), 2);
  }
}
