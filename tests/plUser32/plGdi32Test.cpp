/*
 * Draws through the GDI calls into memory bitmaps and checks the result pixel by pixel. The
 * fixture selects a white 40x30 bitmap into a memory DC before each of its tests, which then draw
 * through dc_ and read back with GetPixel or Ink. A test that needs another canvas calls TearDown
 * and then Make, which replaces the handles and the size together. The image test stands apart: it
 * writes a picture with FreeImage, loads it with LoadImageA and reads it through a DC of its own.
 */
#include <FreeImage.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "User32/plGdi32.h"
#include "User32/plUser32.h"

namespace {

// A COLORREF keeps red in its low byte, so kRed is 0x0000FF, while the 32-bit bitmap words used
// further down keep red in the high colour byte.
constexpr COLORREF kRed = RGB(255, 0, 0);
constexpr COLORREF kBlue = RGB(0, 0, 255);
constexpr COLORREF kWhite = RGB(255, 255, 255);
constexpr COLORREF kBlack = RGB(0, 0, 0);

bool HaveFont() { return std::filesystem::exists("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf"); }

// A memory DC over a white bitmap of the given size.
class plGdi32Test : public ::testing::Test {
 protected:
  // Overwrites the handles without freeing them, so a second call in a test must follow TearDown.
  // The bitmap is selected before the fill because FillRect reaches only the surface selected into
  // the DC.
  void Make(int w, int h) {
    dc_ = CreateCompatibleDC(nullptr);
    bitmap_ = CreateCompatibleBitmap(dc_, w, h);
    SelectObject(dc_, bitmap_);
    RECT all{0, 0, w, h};
    HBRUSH white = static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH));
    FillRect(dc_, &all, white);
    w_ = w;
    h_ = h;
  }
  void SetUp() override { Make(40, 30); }
  // The DC goes first, so the bitmap is no longer selected anywhere when it is deleted. The white
  // brush is a stock object and needs no deletion.
  void TearDown() override {
    DeleteDC(dc_);
    DeleteObject(bitmap_);
  }
  // The bounding box of the pixels that differ from white.
  RECT Ink() const {
    // Starts inverted so that the first inked pixel sets all four sides. On a blank bitmap it
    // comes back as {w_, h_, -1, -1}.
    RECT r{w_, h_, -1, -1};
    for (int y = 0; y < h_; ++y) {
      for (int x = 0; x < w_; ++x) {
        if (GetPixel(dc_, x, y) == kWhite) continue;
        r.left = std::min<LONG>(r.left, x);
        r.top = std::min<LONG>(r.top, y);
        // Right and bottom are exclusive: a single inked pixel at (3, 4) gives {3, 4, 4, 5}.
        r.right = std::max<LONG>(r.right, x + 1);
        r.bottom = std::max<LONG>(r.bottom, y + 1);
      }
    }
    return r;
  }
  HDC dc_ = nullptr;
  HBITMAP bitmap_ = nullptr;
  int w_ = 0, h_ = 0;
};

TEST_F(plGdi32Test, ShapesUseThePenForEdgesAndTheBrushInside) {
  HPEN pen = CreatePen(PS_SOLID, 1, kRed);
  HBRUSH brush = CreateSolidBrush(kBlue);
  SelectObject(dc_, pen);
  SelectObject(dc_, brush);
  // Covers columns 2 to 11 and rows 3 to 8.
  ASSERT_TRUE(Rectangle(dc_, 2, 3, 12, 9));
  EXPECT_EQ(GetPixel(dc_, 2, 3), kRed);     // top-left corner
  EXPECT_EQ(GetPixel(dc_, 11, 8), kRed);    // the bottom-right edge is inside
  EXPECT_EQ(GetPixel(dc_, 12, 9), kWhite);  // and the right/bottom bound outside
  EXPECT_EQ(GetPixel(dc_, 6, 6), kBlue);
  EXPECT_EQ(GetPixel(dc_, 1, 3), kWhite);

  ASSERT_TRUE(Ellipse(dc_, 20, 0, 40, 20));
  EXPECT_EQ(GetPixel(dc_, 30, 10), kBlue);  // centre
  EXPECT_EQ(GetPixel(dc_, 20, 0), kWhite);  // the bounding box's corner
  EXPECT_EQ(GetPixel(dc_, 39, 19), kWhite);
  EXPECT_EQ(GetPixel(dc_, 30, 0), kRed);  // the top of the outline

  // A line leaves out its end point; the current position moves to it.
  MoveToEx(dc_, 0, 25, nullptr);
  LineTo(dc_, 10, 25);
  EXPECT_EQ(GetPixel(dc_, 0, 25), kRed);
  EXPECT_EQ(GetPixel(dc_, 9, 25), kRed);
  EXPECT_EQ(GetPixel(dc_, 10, 25), kWhite);
  POINT at{};
  // MoveToEx hands back the position it replaces, which shows where LineTo left it.
  MoveToEx(dc_, 0, 0, &at);
  EXPECT_EQ(at.x, 10);

  // The null brush leaves the inside alone.
  SelectObject(dc_, GetStockObject(NULL_BRUSH));
  // This area is still untouched white, so a fill by the previous blue brush would show at (4,
  // 14).
  Rectangle(dc_, 0, 10, 8, 18);
  EXPECT_EQ(GetPixel(dc_, 4, 14), kWhite);
  EXPECT_EQ(GetPixel(dc_, 0, 14), kRed);
  // Selecting stock objects releases the pen and the brush from the DC, so that they can be
  // deleted.
  SelectObject(dc_, GetStockObject(BLACK_PEN));
  SelectObject(dc_, GetStockObject(WHITE_BRUSH));
  EXPECT_TRUE(DeleteObject(pen));
  EXPECT_TRUE(DeleteObject(brush));
  // The handle died with the first deletion, so a second one has to report failure.
  EXPECT_FALSE(DeleteObject(brush));
}

TEST_F(plGdi32Test, DrawingOutsideTheBitmapIsClipped) {
  // The bottom bound is exclusive: rows 0 to 4 turn red and row 5 stays white.
  RECT huge{-1000, -1000, 100000, 5};
  HBRUSH brush = CreateSolidBrush(kRed);
  EXPECT_EQ(FillRect(dc_, &huge, brush), 1);
  EXPECT_EQ(GetPixel(dc_, 0, 4), kRed);
  EXPECT_EQ(GetPixel(dc_, 39, 4), kRed);
  EXPECT_EQ(GetPixel(dc_, 0, 5), kWhite);
  EXPECT_EQ(GetPixel(dc_, 40, 0), CLR_INVALID);
  SetPixel(dc_, -5, -5, kBlue);
  MoveToEx(dc_, -100, 20, nullptr);
  LineTo(dc_, 1000, 20);
  // No pen was selected in this test, so the line comes out in the DC's default black.
  EXPECT_EQ(GetPixel(dc_, 39, 20), kBlack);
  DeleteObject(brush);
  // Absurd bitmaps are refused rather than allocated.
  EXPECT_EQ(CreateBitmap(1 << 20, 1 << 20, 1, 32, nullptr), nullptr);
  EXPECT_EQ(CreateBitmap(0, 10, 1, 32, nullptr), nullptr);
  EXPECT_EQ(GetPixel(reinterpret_cast<HDC>(0x1234), 0, 0), CLR_INVALID);
}

TEST_F(plGdi32Test, BlitsCopyAndScale) {
  // A 2x2 source of four colours.
  const std::uint32_t bits[4] = {0xFF0000, 0x00FF00, 0x0000FF, 0xFFFFFF};
  // The words are 0x00RRGGBB with the top row first: red and green above, blue and white below.
  HBITMAP src = CreateBitmap(2, 2, 1, 32, bits);
  ASSERT_NE(src, nullptr);
  HDC sdc = CreateCompatibleDC(dc_);
  SelectObject(sdc, src);
  ASSERT_TRUE(BitBlt(dc_, 5, 5, 2, 2, sdc, 0, 0, SRCCOPY));
  EXPECT_EQ(GetPixel(dc_, 5, 5), kRed);
  EXPECT_EQ(GetPixel(dc_, 6, 5), RGB(0, 255, 0));
  EXPECT_EQ(GetPixel(dc_, 5, 6), kBlue);
  ASSERT_TRUE(StretchBlt(dc_, 10, 10, 8, 8, sdc, 0, 0, 2, 2, SRCCOPY));
  for (int y = 0; y < 8; ++y) {
    for (int x = 0; x < 8; ++x) {
      // Each source pixel becomes a 4x4 block: x = 5, y = 2 gives (2 / 4) * 2 + 5 / 4 = 1, the
      // green one.
      const std::uint32_t want = bits[(y / 4) * 2 + x / 4];
      EXPECT_EQ(GetPixel(dc_, 10 + x, 10 + y), plGdi::ToColor(want)) << x << "," << y;
    }
  }
  // A blit within one surface reads the source before writing.
  ASSERT_TRUE(BitBlt(dc_, 11, 10, 8, 8, dc_, 10, 10, SRCCOPY));
  // Red filled columns 10 to 13 and moves to 11 to 14. Copying in place from left to right would
  // smear column 10 over the row and leave column 15 red.
  EXPECT_EQ(GetPixel(dc_, 14, 10), kRed);
  EXPECT_EQ(GetPixel(dc_, 15, 10), RGB(0, 255, 0));
  DeleteDC(sdc);
  DeleteObject(src);
}

TEST_F(plGdi32Test, TextIsMeasuredAndDrawnWhereItsMetricsSay) {
  if (!HaveFont()) GTEST_SKIP() << "DejaVu Sans is not installed";
  // Frees the 40x30 pair before Make replaces it; the framework's own TearDown later frees the new
  // one.
  TearDown();
  Make(200, 40);
  SIZE a{}, b{}, ab{};
  ASSERT_TRUE(GetTextExtentPoint32A(dc_, "W", 1, &a));
  ASSERT_TRUE(GetTextExtentPoint32A(dc_, "i", 1, &b));
  ASSERT_TRUE(GetTextExtentPoint32A(dc_, "Wi", 2, &ab));
  EXPECT_GT(a.cx, b.cx);  // proportional
  // Widths simply add up, with no kerning between the two letters.
  EXPECT_EQ(ab.cx, a.cx + b.cx);
  TEXTMETRICA tm{};
  ASSERT_TRUE(GetTextMetricsA(dc_, &tm));
  EXPECT_EQ(tm.tmHeight, ab.cy);
  EXPECT_EQ(tm.tmAscent + tm.tmDescent, tm.tmHeight);

  // Transparent text inks only inside its cell.
  SetBkMode(dc_, TRANSPARENT);
  SetTextColor(dc_, kBlack);
  SIZE size{};
  GetTextExtentPoint32A(dc_, "Hello", 5, &size);
  ASSERT_TRUE(TextOutA(dc_, 10, 5, "Hello", 5));
  RECT ink = Ink();
  EXPECT_GE(ink.left, 10);
  EXPECT_LE(ink.right, 10 + size.cx);
  EXPECT_GE(ink.top, 5);
  EXPECT_LE(ink.bottom, 5 + size.cy);
  // Guards against a few stray pixels passing the bounds checks above.
  EXPECT_GT(ink.right - ink.left, size.cx / 2);

  // Centred in a rectangle: the ink's middle is the rectangle's middle.
  TearDown();
  // Ink scans the whole bitmap, so the earlier text has to be gone. The new DC also starts with
  // default settings, hence the repeated SetBkMode.
  Make(200, 40);
  SetBkMode(dc_, TRANSPARENT);
  RECT box{0, 0, 200, 40};
  DrawTextA(dc_, "OO", -1, &box, DT_CENTER | DT_VCENTER | DT_SINGLELINE);
  ink = Ink();
  // The tolerances allow for the gap between a glyph's ink and the cell that is actually centred.
  EXPECT_NEAR((ink.left + ink.right) / 2.0, 100.0, 2.0);
  EXPECT_NEAR((ink.top + ink.bottom) / 2.0, 20.0, 3.0);
  // DT_CALCRECT measures without drawing; word breaks make lines.
  RECT calc{0, 0, 30, 0};
  // Only one word fits into 30 pixels, so the three words take three lines.
  const int h = DrawTextA(dc_, "aaa bbb ccc", -1, &calc, DT_CALCRECT | DT_WORDBREAK);
  EXPECT_EQ(h, 3 * tm.tmHeight);
  EXPECT_LE(calc.right, 30);
  // Opaque text fills its cell with the background colour.
  SetBkMode(dc_, OPAQUE);
  SetBkColor(dc_, kBlue);
  TextOutA(dc_, 0, 0, "i", 1);
  EXPECT_EQ(GetPixel(dc_, 0, 0), kBlue);
  // The cell is b.cx wide, so column b.cx is the first one outside it.
  EXPECT_EQ(GetPixel(dc_, b.cx, 0), kWhite);
}

TEST(plGdi32Images, LoadImageReadsBitmapFilesThroughFreeImage) {
  const std::string path = testing::TempDir() + "gdi_picture.bmp";
  FIBITMAP* image = FreeImage_Allocate(3, 2, 24);
  // RGBQUAD lists blue, green, red, so 255 in the third place is red.
  RGBQUAD red{0, 0, 255, 0}, green{0, 255, 0, 0};
  for (unsigned x = 0; x < 3; ++x) {
    FreeImage_SetPixelColor(image, x, 1, &red);  // FreeImage's row 1 is the top row
    FreeImage_SetPixelColor(image, x, 0, &green);
  }
  ASSERT_TRUE(FreeImage_Save(FIF_BMP, image, path.c_str(), 0));
  FreeImage_Unload(image);
  // Zero width and height without LR_DEFAULTSIZE keep the picture's own size, here 3x2.
  HBITMAP bitmap = static_cast<HBITMAP>(LoadImageA(nullptr, path.c_str(), IMAGE_BITMAP, 0, 0, LR_LOADFROMFILE));
  ASSERT_NE(bitmap, nullptr);
  const plGdi::Surface* s = plGdi::BitmapSurface(bitmap);
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(s->width, 3);
  EXPECT_EQ(s->height, 2);
  HDC dc = CreateCompatibleDC(nullptr);
  SelectObject(dc, bitmap);
  EXPECT_EQ(GetPixel(dc, 1, 0), RGB(255, 0, 0));
  EXPECT_EQ(GetPixel(dc, 1, 1), RGB(0, 255, 0));
  DeleteDC(dc);
  EXPECT_TRUE(DeleteObject(bitmap));
  // A file that only starts like a bitmap is refused.
  std::FILE* f = std::fopen(path.c_str(), "wb");
  std::fputs("BM broken", f);
  std::fclose(f);
  EXPECT_EQ(LoadImageA(nullptr, path.c_str(), IMAGE_BITMAP, 0, 0, LR_LOADFROMFILE), nullptr);
  std::remove(path.c_str());
}

}  // namespace
