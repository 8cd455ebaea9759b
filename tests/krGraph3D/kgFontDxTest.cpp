// Bitmap fonts on a started engine: ".fnt" files checked before anything is
// taken, glyph cells filled on demand and reused, text drawn into the back
// buffer, the vertex pool and the text cache.
#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "BackBuffer.h"
#include "D3D9/plD3D9Surface.h"
#include "Graph3D/Disp/kgStats.h"
#include "Graph3D/LowLevel/kgFontDx.h"
#include "Graph3D/LowLevel/kgFontManager.h"
#include "Graph3D/LowLevel/kgGraphError.h"
#include "Graph3D/LowLevel/kgTextureCtrl.h"
#include "Graph3D/Shader/shdStateSet.h"
#include "TestSupport.h"
#include "kgEngineFixture.h"
#include "kgFontImage.h"

namespace {

using TestSupport::FontImage;

constexpr u16 kInk = 0xFFFF;

// 'A' a solid 3 x 5 block at (0, 0), 'B' a solid 2 x 4 block at (4, 0), 'C'
// a 3 x 3 checkerboard at (8, 0) whose corners are ink, and code 0xC9 a
// solid 1 x 1 at (12, 0). Cells of 4 x 8, nominal size 10.
FontImage SmallFont() {
  FontImage f;
  f.glyphs = {{'A', 0, 0, 3, 5}, {'B', 4, 0, 6, 4}, {'C', 8, 0, 11, 3}, {0xC9, 12, 0, 13, 1}};
  f.bitmap.assign(static_cast<size_t>(f.width) * f.height, 0);
  auto set = [&](int x, int y, u16 v) { f.bitmap[static_cast<size_t>(y) * f.width + x] = v; };
  for (int y = 0; y < 5; ++y)
    for (int x = 0; x < 3; ++x) set(x, y, kInk);
  for (int y = 0; y < 4; ++y)
    for (int x = 4; x < 6; ++x) set(x, y, kInk);
  for (int y = 0; y < 3; ++y)
    for (int x = 0; x < 3; ++x)
      if ((x + y) % 2 == 0) set(8 + x, y, kInk);
  set(12, 0, kInk);
  return f;
}

// n glyphs of 2 x 2 texels (codes from 0x100), cells of 16 x 16.
FontImage ManyGlyphs(int n) {
  FontImage f;
  f.width = 64;
  f.height = 2 * ((n + 31) / 32);
  f.cellWidth = f.cellHeight = 16;
  for (int i = 0; i < n; ++i) {
    const u16 x = static_cast<u16>(2 * (i % 32)), y = static_cast<u16>(2 * (i / 32));
    f.glyphs.push_back({static_cast<u16>(0x100 + i), x, y, static_cast<u16>(x + 2), static_cast<u16>(y + 2)});
  }
  f.bitmap.assign(static_cast<size_t>(f.width) * f.height, kInk);
  return f;
}

class Font : public kgEngineFixture {
 protected:
  void Begin() {
    ASSERT_TRUE(Start());
    m_engine->ClearBackground();
    m_engine->ClearZBuffer(1.f);
    m_engine->BeginFrame();
    m_background = Pixel(799, 599);
    Fonts()->SetCacheEnabled(false);
  }

  kgFontManager* Fonts() const { return m_engine->GetFontManager(); }

  kgFontDx* Make(const FontImage& image, const char* name = "test.fnt", u32 textureSize = 64, i32 maxTextures = 3) {
    TestSupport::WriteFile(name, image.Bytes());
    return Fonts()->CreateFont(name, textureSize, 0, maxTextures);
  }

  DWORD Pixel(int x, int y) { return TestSupport::BackBufferRgb(m_engine->GetDevice(), x, y); }

  // The pixels of the area (x, y, w, h) that are not background, as a
  // picture of '#' and '.' rows.
  std::string Picture(int x, int y, int w, int h) {
    std::string out;
    for (int j = y; j < y + h; ++j) {
      for (int i = x; i < x + w; ++i) out += Pixel(i, j) == m_background ? '.' : '#';
      out += '\n';
    }
    return out;
  }

  // The same picture drawn from rectangles of ink.
  struct Box {
    int x, y, w, h;
  };
  static std::string Boxes(int x, int y, int w, int h, const std::vector<Box>& boxes) {
    std::string out;
    for (int j = y; j < y + h; ++j) {
      for (int i = x; i < x + w; ++i) {
        bool ink = false;
        for (const Box& b : boxes) ink |= i >= b.x && i < b.x + b.w && j >= b.y && j < b.y + b.h;
        out += ink ? '#' : '.';
      }
      out += '\n';
    }
    return out;
  }

  // Texel (x, y) of a texture's first level.
  static u32 Texel(kgTextureDx& texture, u32 x, u32 y) {
    void* bits = nullptr;
    i32 pitch = 0;
    D3DSURFACE_DESC desc{};
    EXPECT_TRUE(texture.LockLevel(0, &bits, &pitch, &desc));
    const u8* at = static_cast<const u8*>(bits) + static_cast<size_t>(y) * pitch;
    u32 v = 0;
    if (desc.Format == D3DFMT_A8R8G8B8)
      std::memcpy(&v, at + 4 * x, 4);
    else
      std::memcpy(&v, at + 2 * x, 2);
    texture.Unlock();
    return v;
  }

  DWORD m_background = 0;
};

// Each bad file is refused with its reason on "Font open file" and adds no
// glyph, even to a font that already holds some.
TEST_F(Font, BadFilesAreRefused) {
  Begin();
  struct Case {
    const char* what;
    std::string bytes;
    const char* message;
  };
  auto spoilt = [](auto change) {
    FontImage f = SmallFont();
    change(f);
    return f.Bytes();
  };
  const std::string good = SmallFont().Bytes();
  const std::vector<Case> cases = {
      {"version 2", spoilt([](FontImage& f) { f.version = 2; }), "Incorrect font version, (bad.fnt)"},
      {"short header", good.substr(0, 20), "Bad font file, (bad.fnt): file shorter than its header"},
      {"count past the end", good.substr(0, 40), "Bad font file, (bad.fnt): character count larger than the file"},
      {"glyph count differs", spoilt([](FontImage& f) { f.glyphCountDelta = 1; }),
       "Bad font file, (bad.fnt): glyph count differs from the character count"},
      {"rectangles cut", good.substr(0, 32 + 2 * 4 + 4 + 8 * 2),
       "Bad font file, (bad.fnt): glyph rectangles larger than the file"},
      {"bitmap cut", good.substr(0, good.size() - 2),
       "Bad font file, (bad.fnt): bitmap larger than the rest of the file"},
      {"rectangle past the bitmap", spoilt([](FontImage& f) { f.glyphs[1].x1 = 17; }),
       "Bad font file, (bad.fnt): glyph rectangle outside the bitmap"},
      {"rectangle upside down", spoilt([](FontImage& f) { f.glyphs[1].y0 = 5; }),
       "Bad font file, (bad.fnt): glyph rectangle outside the bitmap"},
      {"rectangle wider than a cell", spoilt([](FontImage& f) { f.glyphs[0].x1 = 5; }),
       "Bad font file, (bad.fnt): glyph rectangle larger than a cell"},
      {"cell larger than the texture", spoilt([](FontImage& f) { f.cellWidth = 65; }),
       "Bad font file, (bad.fnt): cell of 65x8 larger than a glyph texture of 64x64"},
      {"nominal size 0", spoilt([](FontImage& f) { f.nominal = 0; }),
       "Bad font file, (bad.fnt): nominal size not positive"},
      {"negative bitmap width", spoilt([](FontImage& f) { f.width = -16; }),
       "Bad font file, (bad.fnt): bitmap size out of range"},
      {"huge count",
       [&] {
         std::string s = good;
         TestSupport::Set32(s, 28, 0x80000000u);
         return s;
       }(),
       "Bad font file, (bad.fnt): character count larger than the file"},
  };
  kgFontDx* font = Make(SmallFont());
  ASSERT_EQ(font->GetGlyphCount(), 4u);
  for (const Case& c : cases) {
    TestSupport::WriteFile("bad.fnt", c.bytes);
    TestSupport::LogCapture log({kgERR_FONT_OPEN_FILE});
    EXPECT_FALSE(font->LoadFile("bad.fnt")) << c.what;
    EXPECT_EQ(log.On(kgERR_FONT_OPEN_FILE), std::vector<std::string>{c.message}) << c.what;
    EXPECT_EQ(font->GetGlyphCount(), 4u) << c.what;
    EXPECT_EQ(font->GetCellWidth(), 4u) << c.what;
  }
  TestSupport::LogCapture log({kgERR_FONT_OPEN_FILE});
  EXPECT_FALSE(font->LoadFile("missing.fnt"));
  EXPECT_EQ(log.On(kgERR_FONT_OPEN_FILE), std::vector<std::string>{"can't open file missing.fnt"});
}

// A glyph is copied into the next cell the first time it is drawn, once.
TEST_F(Font, CellsFilledOnDemand) {
  kgFakeClock clock;
  Begin();
  kgFontDx* font = Make(SmallFont());
  EXPECT_EQ(font->GetPageCount(), 0u);
  EXPECT_EQ(font->GetCellsPerTexture(), 16u * 8u);  // 64 / 4 x 64 / 8
  clock.SetTime(100);
  font->DrawString(10.f, 10.f, 0.5f, 0xFFFFFFFF, "AA", 0);
  ASSERT_EQ(font->GetPageCount(), 1u);
  const kgFontGlyph* a = font->FindGlyph('A');
  ASSERT_NE(a->page, nullptr);
  EXPECT_EQ(a->lastUse, 100u);
  EXPECT_EQ(font->FindGlyph('B')->page, nullptr);
  clock.SetTime(200);
  font->DrawString(10.f, 10.f, 0.5f, 0xFFFFFFFF, "CA", 0);
  EXPECT_EQ(a->lastUse, 200u);
  EXPECT_EQ(a->cellX, 0u);
  // C took the second cell; the checkerboard is in it, the rest of the cell
  // is clear.
  const kgFontGlyph* c = font->FindGlyph('C');
  EXPECT_EQ(c->cellX, 4u);
  EXPECT_EQ(c->cellY, 0u);
  kgTextureDx& page = *font->GetPage(0)->texture;
  EXPECT_EQ(Texel(page, 4, 0), kInk);
  EXPECT_EQ(Texel(page, 5, 0), 0u);
  EXPECT_EQ(Texel(page, 6, 2), kInk);
  EXPECT_EQ(Texel(page, 7, 0), 0u);
  EXPECT_EQ(Texel(page, 4, 3), 0u);
  // A's block.
  EXPECT_EQ(Texel(page, 2, 4), kInk);
  EXPECT_EQ(Texel(page, 3, 4), 0u);
  EXPECT_EQ(Texel(page, 0, 5), 0u);
}

// 3 textures of 256 with cells of 16: 768 cells. The 769th glyph within 5
// seconds finds none; after 5 seconds it takes the cell of the first glyph
// in code order, and the next new glyph evicts again.
TEST_F(Font, The769thGlyphWaitsForAnOldCell) {
  kgFakeClock clock;
  Begin();
  kgFontDx* font = Make(ManyGlyphs(770), "many.fnt", 256, 3);
  ASSERT_EQ(font->GetCellsPerTexture(), 256u);
  clock.SetTime(1000);
  for (u16 i = 0; i < 768; ++i) ASSERT_TRUE(font->LoadChar(static_cast<u16>(0x100 + i))) << i;
  EXPECT_EQ(font->GetPageCount(), 3u);
  TestSupport::LogCapture log({kgERR_FONT_DRAW});
  clock.SetTime(6000);
  EXPECT_FALSE(font->LoadChar(0x100 + 768));
  EXPECT_EQ(log.On(kgERR_FONT_DRAW),
            std::vector<std::string>{"kgFontDx::LoadChar -> unable to find a free position in any texture"});
  // Drawn again, the first glyph stays; the others are older than 5 s.
  const krWChar first[] = {0x100, 0};
  font->DrawStringW(0.f, 0.f, 0.5f, 0xFFFFFFFF, first, 0);
  clock.SetTime(6001);
  const kgFontGlyph* second = font->FindGlyph(0x101);
  const u16 cellX = second->cellX, cellY = second->cellY;
  const kgFontPage* page = second->page;
  EXPECT_TRUE(font->LoadChar(0x100 + 768));
  EXPECT_EQ(font->FindGlyph(0x100 + 768)->page, page);
  EXPECT_EQ(font->FindGlyph(0x100 + 768)->cellX, cellX);
  EXPECT_EQ(font->FindGlyph(0x100 + 768)->cellY, cellY);
  EXPECT_EQ(second->page, nullptr);
  EXPECT_NE(font->FindGlyph(0x100)->page, nullptr);
  EXPECT_TRUE(font->LoadChar(0x100 + 769));
  EXPECT_EQ(font->FindGlyph(0x102)->page, nullptr);
  EXPECT_EQ(font->GetPageCount(), 3u);
}

// Glyph textures larger than the device takes are made at the device's
// largest size, and the cells are counted in it.
TEST_F(Font, GlyphTexturesClampedToTheDevice) {
  for (auto& device : plD3D9::Machine().adapters[0].devices) {
    device.caps.MaxTextureWidth = 32;
    device.caps.MaxTextureHeight = 32;
  }
  Begin();
  kgFontDx* font = Make(SmallFont());
  TestSupport::LogCapture log({kgERR_FONT_INIT});
  font->DrawString(10.f, 20.f, 0.5f, 0xFF00FF00, "AB", 0);
  EXPECT_EQ(log.On(kgERR_FONT_INIT), std::vector<std::string>{"kgFontDx::CreateTexture() ERROR, Texture size too big"});
  ASSERT_EQ(font->GetPageCount(), 1u);
  EXPECT_EQ(font->GetPage(0)->width, 32u);
  EXPECT_EQ(font->GetPage(0)->texture->GetSize().width, 32u);
  EXPECT_EQ(font->GetCellsPerTexture(), 8u * 4u);
  EXPECT_EQ(Picture(5, 15, 20, 20), Boxes(5, 15, 20, 20, {{10, 20, 3, 5}, {13, 20, 2, 4}}));
}

// A second file joins the glyph map; its wider cells reshape the textures'
// cells, and the glyphs placed before are copied again into the new shape.
TEST_F(Font, SecondFileWithWiderCells) {
  Begin();
  kgFontDx* font = Make(SmallFont());
  font->DrawString(10.f, 20.f, 0.5f, 0xFF00FF00, "CB", 0);
  FontImage wide;
  wide.width = 8;
  wide.cellWidth = 6;
  wide.cellHeight = 5;
  wide.glyphs = {{'D', 0, 0, 6, 5}};
  wide.bitmap.assign(64, kInk);
  TestSupport::WriteFile("wide.fnt", wide.Bytes());
  ASSERT_TRUE(font->LoadFile("wide.fnt"));
  EXPECT_EQ(font->GetGlyphCount(), 5u);
  EXPECT_EQ(font->GetCellWidth(), 6u);
  EXPECT_EQ(font->GetCellHeight(), 8u);  // the first file's
  EXPECT_EQ(font->GetCellsPerTexture(), 10u * 8u);
  EXPECT_EQ(font->FindGlyph('C')->page, nullptr);
  m_engine->ClearBackground();
  font->DrawString(10.f, 20.f, 0.5f, 0xFF00FF00, "DBC", 0);
  EXPECT_EQ(font->FindGlyph('B')->cellX, 6u);
  EXPECT_EQ(font->FindGlyph('C')->cellX, 12u);
  EXPECT_EQ(Picture(5, 15, 30, 20), Boxes(5, 15, 30, 20,
                                          {{10, 20, 6, 5},
                                           {16, 20, 2, 4},
                                           {18, 20, 1, 1},
                                           {20, 20, 1, 1},
                                           {19, 21, 1, 1},
                                           {18, 22, 1, 1},
                                           {20, 22, 1, 1}}));
}

// Where the glyphs land: line feed and carriage return go back to x and one
// cell height down each, codes below 32 are skipped, a size of twice the
// nominal size doubles boxes and advance but not the line advance, and only
// ink texels are drawn.
TEST_F(Font, TextLandsInTheBackBuffer) {
  Begin();
  kgFontDx* font = Make(SmallFont());
  struct Case {
    const char* text;
    i32 size;
    std::vector<Box> boxes;
  };
  const std::vector<Case> cases = {
      {"AB", 0, {{10, 20, 3, 5}, {13, 20, 2, 4}}},
      {"A\nB", 0, {{10, 20, 3, 5}, {10, 28, 2, 4}}},
      {"A\r\nB", 10, {{10, 20, 3, 5}, {10, 36, 2, 4}}},
      {"A\x01"
       "B",
       0,
       {{10, 20, 3, 5}, {13, 20, 2, 4}}},
      {"AB", 20, {{10, 20, 6, 10}, {16, 20, 4, 8}}},
      {"AB", -1, {{10, 20, 3, 5}, {13, 20, 2, 4}}},
      {"A\nB", 20, {{10, 20, 6, 10}, {10, 28, 4, 8}}},
      {"C", 0, {{10, 20, 1, 1}, {12, 20, 1, 1}, {11, 21, 1, 1}, {10, 22, 1, 1}, {12, 22, 1, 1}}},
  };
  for (const Case& c : cases) {
    m_engine->ClearBackground();
    font->DrawString(10.f, 20.f, 0.5f, 0xFF00FF00, c.text, c.size);
    EXPECT_EQ(Picture(5, 15, 20, 30), Boxes(5, 15, 20, 30, c.boxes)) << c.text << " size " << c.size;
    EXPECT_EQ(Pixel(10, 20), 0x00FF00u) << c.text;
  }
}

// Text sets its states through the state cache: the device holds what the
// cache believes, so a default pass afterwards puts culling and lighting back.
TEST_F(Font, StatesGoThroughTheStateCache) {
  Begin();
  kgFontDx* font = Make(SmallFont());
  font->DrawString(10.f, 20.f, 0.5f, 0xFF00FF00, "AB", 0);
  ExpectDeviceMatchesStateCache();
  EXPECT_EQ(Render(D3DRS_CULLMODE), static_cast<DWORD>(D3DCULL_NONE));
  EXPECT_EQ(Render(D3DRS_LIGHTING), 0u);
  dispDev* cache = m_engine->GetStateCache();
  cache->ApplyStateSet(shdStateSet(cache));
  ExpectDeviceMatchesStateCache();
  EXPECT_EQ(Render(D3DRS_CULLMODE), cache->GetDefaultRenderState(D3DRS_CULLMODE));
  EXPECT_EQ(Render(D3DRS_LIGHTING), cache->GetDefaultRenderState(D3DRS_LIGHTING));
  EXPECT_EQ(Render(D3DRS_ALPHATESTENABLE), cache->GetDefaultRenderState(D3DRS_ALPHATESTENABLE));
}

TEST_F(Font, TextExtents) {
  Begin();
  kgFontDx* font = Make(SmallFont());
  struct Case {
    const char* text;
    i32 size;
    u32 maxCount;
    i32 width, height;
  };
  const std::vector<Case> cases = {
      {"AB", 0, ~0u, 5, 8},
      {"AB", 0, 1, 3, 8},
      {"A\nBB", 0, ~0u, 4, 16},
      {"A\r\nB", 0, ~0u, 3, 24},
      {"AB", 20, ~0u, 10, 8},
      {"AB", -1, ~0u, 5, 8},
      {"A?B", 0, ~0u, 5, 8},
      {"", 0, ~0u, 0, 8},
      // The 8-bit measure skips bytes of 128 and more, glyph or not.
      {"A\xC9", 0, ~0u, 3, 8},
  };
  for (const Case& c : cases) {
    i32 w = -1, h = -1;
    EXPECT_EQ(font->GetTextExtentA(c.text, &w, &h, c.size, c.maxCount), S_OK) << c.text;
    EXPECT_EQ(w, c.width) << c.text << " size " << c.size;
    EXPECT_EQ(h, c.height) << c.text << " size " << c.size;
  }
  const krWChar wide[] = {'A', 'B', 0};
  i32 w = 0, h = 0;
  EXPECT_EQ(font->GetTextExtent(wide, &w, &h, 0, 1), S_OK);
  EXPECT_EQ(w, 3);
  EXPECT_EQ(font->GetTextExtent(nullptr, &w, &h, 0), E_FAIL);
  EXPECT_EQ(font->GetTextExtent(wide, nullptr, &h, 0), E_FAIL);
  EXPECT_EQ(font->GetTextExtentA(nullptr, &w, &h, 0), E_FAIL);
  EXPECT_EQ(font->GetScaledMetric(0), 7);
  EXPECT_EQ(font->GetScaledMetric(20), 14);
  EXPECT_EQ(font->GetScaledMetric(-1), 7);
}

// Requests of the vertex pool: the rest of the current buffer when they fit
// (to its last vertex), else the start of the next; never more than a buffer.
TEST_F(Font, VertexPoolReservations) {
  Begin();
  kgFontVertexPool pool;
  struct Step {
    u32 count;
    u32 buffer;
    u32 first;
  };
  const std::vector<Step> steps = {{6, 0, 0}, {3066, 0, 6}, {6, 1, 0}, {3000, 1, 6}, {100, 2, 0}, {3072, 3, 0}};
  std::vector<kgVertexDx*> buffers;
  for (const Step& s : steps) {
    u32 first = ~0u;
    kgVertexDx* buffer = pool.Reserve(s.count, first);
    ASSERT_NE(buffer, nullptr) << s.count;
    if (buffers.size() <= s.buffer) buffers.push_back(buffer);
    EXPECT_EQ(buffer, buffers[s.buffer]) << s.count;
    EXPECT_EQ(first, s.first) << s.count;
    pool.AddUsed(s.count);
  }
  u32 first = 0;
  EXPECT_EQ(pool.Reserve(3073, first), nullptr);
  EXPECT_EQ(pool.GetBufferCount(), 4u);
  pool.Reset();
  EXPECT_EQ(pool.Reserve(6, first), buffers[0]);
  EXPECT_EQ(first, 0u);
}

// A text longer than one buffer is drawn in several calls, each inside its
// buffer, and every character is drawn.
TEST_F(Font, LongTextSplitAcrossBuffers) {
  Begin();
  kgFontDx* font = Make(SmallFont());
  std::string text(1100, 'B');
  text[1099] = 'A';
  const size_t before = Device()->FrameDrawCalls().size();
  font->DrawString(0.f, 0.f, 0.5f, 0xFFFFFFFF, text.c_str(), 0);
  const std::vector<plD3D9DrawCall>& calls = Device()->FrameDrawCalls();
  ASSERT_EQ(calls.size() - before, 3u);
  u32 triangles = 0;
  for (size_t i = before; i < calls.size(); ++i) {
    EXPECT_EQ(calls[i].start, 0u);
    EXPECT_LE(calls[i].start + 3 * calls[i].primitiveCount, kgFontVertexPool::kVertices);
    triangles += calls[i].primitiveCount;
  }
  EXPECT_EQ(triangles, 2u * 1100u);
  EXPECT_EQ(font->GetVertexPool().GetBufferCount(), 3u);
  EXPECT_EQ(font->GetVertexPool().GetUsed(), 2u * 3072u + 6u * 76u);
  // The 1100th character ends on the first line at 1099 x 2 pixels: past
  // the screen. A second line shows the split keeps the pen.
  m_engine->ClearBackground();
  std::string lines(600, 'B');
  lines += "\nA";
  font->DrawString(0.f, 0.f, 0.5f, 0xFF00FF00, lines.c_str(), 0);
  EXPECT_EQ(Picture(0, 8, 4, 6), Boxes(0, 8, 4, 6, {{0, 8, 3, 5}}));
}

// Copying text texel for texel into textures: ink takes the colour, the
// coverage nibble becomes the alpha; bit 2 centres the text.
TEST_F(Font, DrawTxtWritesTexels) {
  Begin();
  FontImage image = SmallFont();
  image.bitmap[0] = 0x7123;  // A's top-left texel: coverage 7, ink
  image.bitmap[1] = 0x5000;  // coverage without colour: no ink
  kgFontDx* font = Make(image);
  kgTextureCtrl* textures = m_engine->GetTextureCtrl();
  kgTexturePtr wide = textures->CreateDynamic(16, 16, kgCT_A8R8G8B8, 1, false);
  kgTexturePtr narrow = textures->CreateDynamic(16, 16, kgCT_A4R4G4B4, 1, false);
  const krWChar text[] = {'A', 0};
  font->DrawTxt(2, 3, 0xFF336699, text, wide.get(), 0, 0);
  EXPECT_EQ(Texel(*wide, 2, 3), 0x70336699u);
  EXPECT_EQ(Texel(*wide, 3, 3), 0x50000000u);
  EXPECT_EQ(Texel(*wide, 4, 7), 0xF0336699u);
  EXPECT_EQ(Texel(*wide, 5, 3), 0u);
  font->DrawTxt(0, 0, 0xFF336699, text, narrow.get(), 0, 4);
  // Centred: ((16 - 3) / 2, (16 - 8) / 2).
  EXPECT_EQ(Texel(*narrow, 6, 4), 0x7369u);
  EXPECT_EQ(Texel(*narrow, 7, 4), 0x5000u);
  EXPECT_EQ(Texel(*narrow, 8, 8), 0xF369u);
  // A text past the texture's edge is cut, not written beyond it.
  font->DrawTxt(14, 14, 0xFF336699, text, wide.get(), 0, 0);
  EXPECT_EQ(Texel(*wide, 15, 15), 0xF0336699u);
}

// Wide texts at the font's own size are rendered once into a cache entry
// and drawn from it while used; the key holds the font, the colour and the
// exact text; entries unused for 500 ms are freed and their textures reused
// clean.
TEST_F(Font, TextCache) {
  kgFakeClock clock;
  Begin();
  kgFontManager* fonts = Fonts();
  fonts->SetCacheEnabled(true);
  kgFontDx* font = Make(SmallFont());
  kgFontDx* other = Make(SmallFont(), "other.fnt");
  const krWChar ab[] = {'A', 'B', 0};
  const krWChar b[] = {'B', 0};
  clock.SetTime(100);
  m_engine->ClearBackground();
  font->DrawStringW(10.f, 20.f, 0.5f, 0xFF00FF00, ab, 0);
  const kgFontTextCacheEntry& entry = fonts->GetCacheEntry(0);
  EXPECT_EQ(entry.lastUse, 100u);
  EXPECT_EQ(entry.width, 5u);
  EXPECT_EQ(entry.height, 8u);
  ASSERT_NE(entry.texture, nullptr);
  EXPECT_EQ(Texel(*entry.texture, 0, 0) >> 24, 0xF0u);
  EXPECT_EQ(Picture(5, 15, 20, 20), Boxes(5, 15, 20, 20, {{10, 20, 3, 5}, {13, 20, 2, 4}}));

  clock.SetTime(300);
  font->DrawStringW(10.f, 20.f, 0.5f, 0xFF00FF00, ab, 10);
  EXPECT_EQ(entry.lastUse, 300u);
  EXPECT_EQ(fonts->GetCacheEntry(1).lastUse, kgFontTextCacheEntry::kFree);
  // Another colour, another font: entries of their own. Another size: no
  // entry, drawn glyph by glyph.
  font->DrawStringW(10.f, 20.f, 0.5f, 0xFFFF0000, ab, 0);
  other->DrawStringW(10.f, 20.f, 0.5f, 0xFF00FF00, ab, 0);
  EXPECT_EQ(fonts->GetCacheEntry(1).font, font);
  EXPECT_EQ(fonts->GetCacheEntry(2).font, other);
  font->DrawStringW(10.f, 20.f, 0.5f, 0xFF00FF00, ab, 20);
  EXPECT_EQ(fonts->GetCacheEntry(3).lastUse, kgFontTextCacheEntry::kFree);
  // A destroyed font's entries are freed.
  KR_DELETE(other);
  EXPECT_EQ(fonts->GetCacheEntry(2).lastUse, kgFontTextCacheEntry::kFree);
  EXPECT_EQ(fonts->GetCacheEntry(1).font, font);

  clock.SetTime(801);
  fonts->PurgeTextCache();
  EXPECT_EQ(entry.lastUse, kgFontTextCacheEntry::kFree);
  EXPECT_EQ(entry.text.GetLength(), 0u);
  ASSERT_NE(entry.texture, nullptr);
  const kgTextureDx* kept = entry.texture.get();
  font->DrawStringW(10.f, 20.f, 0.5f, 0xFF00FF00, b, 0);
  EXPECT_EQ(entry.texture.get(), kept);
  EXPECT_EQ(Texel(*entry.texture, 0, 0) >> 24, 0xF0u);
  EXPECT_EQ(Texel(*entry.texture, 2, 0), 0u);  // A's column, cleared
}

// The statistics display draws its frame-rate line with the default font
// while the item is on, and nothing while it is off.
TEST_F(Font, StatsFrameRateLine) {
  Begin();
  kgFontDx* font = Fonts()->CreateFont(WENDREL_SAMPLE_DATA "/debug.fnt", 256, 1, 3);
  ASSERT_GT(font->GetGlyphCount(), 90u);
  m_engine->SetDefaultFont(font);
  kgStats* stats = m_engine->GetStats();
  stats->SetShowBits(~0u, false);
  stats->Draw();
  EXPECT_EQ(Picture(0, 0, 80, 16).find('#'), std::string::npos);
  m_engine->SetFrameRateDisplay(true);
  stats->Draw();
  EXPECT_EQ(std::string(stats->GetText().GetText()), " 0.0 fps   0.00 ms\n");
  const std::string picture = Picture(0, 0, 130, 16);
  EXPECT_NE(picture.find('#'), std::string::npos);
  EXPECT_EQ(Picture(140, 0, 40, 16).find('#'), std::string::npos);
  // White text over its black shadow: both colours are there.
  bool white = false, black = false;
  for (int y = 0; y < 16; ++y)
    for (int x = 0; x < 130; ++x) {
      white |= Pixel(x, y) == 0xFFFFFFu;
      black |= Pixel(x, y) == 0u;
    }
  EXPECT_TRUE(white);
  EXPECT_TRUE(black);
}

}  // namespace
