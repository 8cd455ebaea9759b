// mkfnt: renders a scalable font through FreeType into the engine's ".fnt"
// bitmap-font layout (see Graph3D/LowLevel/kgFontDx.h).
//
//   mkfnt FONT_FILE PIXEL_SIZE OUTPUT.fnt
//
// Every character of codes 32-126 and 160-255 that the font has becomes one
// glyph. A glyph's rectangle is its whole advance box (advance width x line
// height), so the engine's pen moves by the advance; the glyph's ink sits in
// the box at its bearing on a common baseline. The cell is the widest box by
// the line height. The nominal size is the pixel size and the second metric
// is the ascender (the baseline's distance from the top of the box). Texels
// are A4R4G4B4: ink is white (0xFFF) with its coverage in the top four bits,
// and a texel of coverage below 1/16 is 0.
//
// The build makes the sample data's "debug.fnt" with
//   mkfnt /usr/share/fonts/truetype/dejavu/DejaVuSansMono.ttf 12 debug.fnt
// (Debian fonts-dejavu-core; FreeType from libfreetype-dev).
#include <ft2build.h>
#include FT_FREETYPE_H

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <vector>

namespace {

struct Glyph {
  uint16_t code = 0;
  int advance = 0;
  int left = 0;  // bearing of the ink from the box's left edge
  int top = 0;   // bearing of the ink above the baseline
  int inkWidth = 0;
  int inkHeight = 0;
  std::vector<uint8_t> coverage;
  int x = 0, y = 0;  // box position in the bitmap
};

void Put32(std::vector<uint8_t>& out, uint32_t v) {
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<uint8_t>(v >> (8 * i)));
}

void Put16(std::vector<uint8_t>& out, uint16_t v) {
  out.push_back(static_cast<uint8_t>(v));
  out.push_back(static_cast<uint8_t>(v >> 8));
}

int Fail(const char* what) {
  std::fprintf(stderr, "mkfnt: %s\n", what);
  return 1;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 4) return Fail("usage: mkfnt FONT_FILE PIXEL_SIZE OUTPUT.fnt");
  const int pixels = std::atoi(argv[2]);
  if (pixels < 4 || pixels > 256) return Fail("pixel size out of 4-256");

  FT_Library library;
  FT_Face face;
  if (FT_Init_FreeType(&library)) return Fail("FreeType cannot start");
  if (FT_New_Face(library, argv[1], 0, &face)) return Fail("font file cannot be read");
  if (FT_Set_Pixel_Sizes(face, 0, static_cast<FT_UInt>(pixels))) return Fail("pixel size refused by the font");

  const int ascender = static_cast<int>((face->size->metrics.ascender + 63) >> 6);
  const int descender = static_cast<int>((-face->size->metrics.descender + 63) >> 6);
  const int lineHeight = ascender + descender;

  std::vector<Glyph> glyphs;
  for (unsigned code = 32; code <= 255; ++code) {
    if (code > 126 && code < 160) continue;
    const FT_UInt index = FT_Get_Char_Index(face, code);
    if (index == 0 && code != 32) continue;
    if (FT_Load_Glyph(face, index, FT_LOAD_RENDER | FT_LOAD_TARGET_NORMAL)) continue;
    const FT_GlyphSlot slot = face->glyph;
    Glyph g;
    g.code = static_cast<uint16_t>(code);
    g.advance = static_cast<int>((slot->advance.x + 32) >> 6);
    g.left = slot->bitmap_left;
    g.top = slot->bitmap_top;
    g.inkWidth = static_cast<int>(slot->bitmap.width);
    g.inkHeight = static_cast<int>(slot->bitmap.rows);
    g.coverage.resize(static_cast<size_t>(g.inkWidth) * g.inkHeight);
    for (int y = 0; y < g.inkHeight; ++y)
      for (int x = 0; x < g.inkWidth; ++x)
        g.coverage[static_cast<size_t>(y) * g.inkWidth + x] = slot->bitmap.buffer[y * slot->bitmap.pitch + x];
    if (g.advance <= 0) continue;
    glyphs.push_back(std::move(g));
  }
  if (glyphs.empty()) return Fail("no glyph rendered");

  int cellWidth = 0;
  for (const Glyph& g : glyphs) cellWidth = std::max(cellWidth, g.advance);
  // Sixteen boxes to a row.
  const int columns = 16;
  const int width = columns * cellWidth;
  const int rows = static_cast<int>((glyphs.size() + columns - 1) / columns);
  const int height = rows * lineHeight;
  std::vector<uint16_t> bitmap(static_cast<size_t>(width) * height, 0);
  for (size_t i = 0; i < glyphs.size(); ++i) {
    Glyph& g = glyphs[i];
    g.x = static_cast<int>(i % columns) * cellWidth;
    g.y = static_cast<int>(i / columns) * lineHeight;
    for (int y = 0; y < g.inkHeight; ++y) {
      const int by = ascender - g.top + y;
      if (by < 0 || by >= lineHeight) continue;
      for (int x = 0; x < g.inkWidth; ++x) {
        const int bx = g.left + x;
        if (bx < 0 || bx >= g.advance) continue;
        const unsigned nibble = g.coverage[static_cast<size_t>(y) * g.inkWidth + x] >> 4;
        if (nibble == 0) continue;
        bitmap[static_cast<size_t>(g.y + by) * width + g.x + bx] = static_cast<uint16_t>(nibble << 12 | 0xFFF);
      }
    }
  }

  std::vector<uint8_t> out;
  Put32(out, 1);
  Put32(out, static_cast<uint32_t>(width));
  Put32(out, static_cast<uint32_t>(height));
  Put32(out, static_cast<uint32_t>(pixels));
  Put32(out, static_cast<uint32_t>(ascender));
  Put32(out, static_cast<uint32_t>(cellWidth));
  Put32(out, static_cast<uint32_t>(lineHeight));
  Put32(out, static_cast<uint32_t>(glyphs.size()));
  for (const Glyph& g : glyphs) Put16(out, g.code);
  Put32(out, static_cast<uint32_t>(glyphs.size()));
  for (const Glyph& g : glyphs) {
    Put16(out, static_cast<uint16_t>(g.x));
    Put16(out, static_cast<uint16_t>(g.y));
    Put16(out, static_cast<uint16_t>(g.x + g.advance));
    Put16(out, static_cast<uint16_t>(g.y + lineHeight));
  }
  for (uint16_t t : bitmap) Put16(out, t);

  FT_Done_Face(face);
  FT_Done_FreeType(library);
  FILE* file = std::fopen(argv[3], "wb");
  if (!file) return Fail("output cannot be opened");
  const bool written = std::fwrite(out.data(), 1, out.size(), file) == out.size();
  if (std::fclose(file) != 0 || !written) return Fail("output not written");
  std::printf("mkfnt: %zu glyphs, cell %dx%d, bitmap %dx%d, %zu bytes\n", glyphs.size(), cellWidth, lineHeight, width,
              height, out.size());
  return 0;
}
