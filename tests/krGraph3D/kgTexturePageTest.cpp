/*
 * Exercises the packing of many pictures into one texture page, from the grid that hands out free
 * cells up to a pool of loaded pages. Most tests write small image files whose pixels carry their
 * own coordinates, lay them out or compose them, then compare rectangles, texture coordinates or
 * single texels with hand-worked values. The stored form is checked against streams put together
 * value by value, so reading and writing are each held to fixed bytes instead of merely to each
 * other. Tests that need real textures call Start() first; those on layout, lookup and streams do
 * without it.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "Core/krHDFile.h"
#include "Core/krStreamBin.h"
#include "Graph2D/kgImageClass.h"
#include "Graph3D/LowLevel/kgTextureCtrl.h"
#include "Graph3D/LowLevel/kgTexturePacker.h"
#include "Graph3D/LowLevel/kgTexturePage.h"
#include "Graph3D/LowLevel/kgTexturePagePool.h"
#include "TestSupport.h"
#include "krGraph3D/kgEngineFixture.h"

namespace {

// An A8R8G8B8 image file whose pixel (x, y) is 0xFF000000 | tag << 16 | y << 8 | x.
void WriteImage(const std::string& file, i32 width, i32 height, u8 tag = 0) {
  // The ASSERT macros return from this helper alone, which is why it returns void. The calling
  // test carries on, and notices a failed write through its own later checks.
  kgImageClass image;
  ASSERT_TRUE(image.Create({width, height}, kgCT_A8R8G8B8));
  for (i32 y = 0; y < height; ++y)
    for (i32 x = 0; x < width; ++x) {
      // The coordinates are cut to a byte, so the pattern repeats every 256 pixels. Pixel (5, 9)
      // with tag 1 is 0xFF010905, which lets one texel tell both its source image and its
      // position.
      const u32 pixel = 0xFF000000u | u32{tag} << 16 | static_cast<u32>(y & 0xFF) << 8 | static_cast<u32>(x & 0xFF);
      std::memcpy(image.GetRow(static_cast<u32>(y)) + x * 4, &pixel, 4);
    }
  ASSERT_TRUE(image.Save(file.c_str()));
}

// A page stream written field by field, as the format lays it out.
struct Bytes {
  // The calls return the object itself, so a record reads as one chain in stream order.
  std::vector<u8> data;
  Bytes& U32(u32 v) {
    // Lowest byte first, whatever the host's own order: 0x00000102 is stored as 02 01 00 00.
    for (int i = 0; i < 4; ++i) data.push_back(static_cast<u8>(v >> (8 * i)));
    return *this;
  }
  Bytes& Name(const std::string& text) {
    // The count includes the closing zero. "x" becomes the count 2, then 'x' and 0; an empty name
    // is still the count 1 and one zero byte.
    U32(static_cast<u32>(text.size() + 1));
    data.insert(data.end(), text.begin(), text.end());
    data.push_back(0);
    return *this;
  }
  Bytes& Rect(u32 x, u32 y, u32 w, u32 h) { return U32(x).U32(y).U32(w).U32(h); }
};

// Uses EXPECT because gtest's ASSERT macros cannot stand in a function that returns a value. The
// result is a copy, so it outlives the local stream.
std::vector<u8> Saved(kgTexturePage& page) {
  krStreamBin s;
  s.SetSerializeMode(krSERIALIZE_SAVE);
  EXPECT_TRUE(page.Serialize(&s));
  return std::vector<u8>(s.GetData(), s.GetData() + s.GetSize());
}

// Hands back the result of Serialize without checking it, since the tests of bad streams expect a
// refusal.
bool Load(kgTexturePage& page, const std::vector<u8>& bytes) {
  krStreamBin s;
  s.SetData(bytes.data(), static_cast<u32>(bytes.size()));
  s.SetSerializeMode(krSERIALIZE_LOAD);
  return page.Serialize(&s);
}

// The generated comparison takes the name exactly as spelled, so a test also sees which upper and
// lower case letters an entry kept.
struct Placed {
  std::string name;
  i32 x, y, w, h;
  bool operator==(const Placed&) const = default;
};

// Follows the order of the page's own container. Expected lists must therefore be in name order
// without regard to case: "mid.tga" comes before "OLD.TGA".
std::vector<Placed> Entries(const kgTexturePage& page) {
  std::vector<Placed> out;
  for (const auto& [key, e] : page.GetEntries())
    out.push_back({e.m_name.GetText(), e.m_rect.x, e.m_rect.y, e.m_rect.width, e.m_rect.height});
  return out;
}

// Gives 0xDEADBEEF when there is no texture or the lock fails, a value none of the test pictures
// holds. Rows are stepped by the pitch, which may be larger than width * 4.
u32 TexelOf(const kgTexturePtr& texture, i32 x, i32 y) {
  void* bits = nullptr;
  i32 pitch = 0;
  if (!texture || !texture->LockLevel(0, &bits, &pitch, nullptr)) return 0xDEADBEEF;
  u32 texel = 0;
  std::memcpy(&texel, static_cast<u8*>(bits) + y * pitch + x * 4, 4);
  texture->Unlock();
  return texel;
}

using kgTexturePageTest = kgEngineFixture;

// A 16 x 8 page with cells of 4 pixels is a grid of 4 x 2. The steps build on each other, as every
// placed rectangle takes cells away from the next.
TEST(kgTexturePackerTest, GridDistancesFindPlaceAndOccupy) {
  kgTexturePacker p;
  ASSERT_TRUE(p.SetSize(16, 8, 4));
  ASSERT_EQ(p.GetColumns(), 4u);
  ASSERT_EQ(p.GetRows(), 2u);
  // Free distances are in pixels and run from the cell's own corner to the page edge. Cell (1, 1)
  // starts at pixel (4, 4), so 16 - 4 = 12 remain to the right and 8 - 4 = 4 below.
  EXPECT_EQ(p.GetCell(1, 1).freeWidth, 12);
  EXPECT_EQ(p.GetCell(1, 1).freeHeight, 4);
  kgTextureRect a{0, 0, 6, 4};  // two columns: its width is not a whole number of cells
  // FindPlace writes the position into the rectangle and also takes the cells; no Occupy call is
  // needed after it. The width of 6 uses up two whole columns, which is why the next rectangle
  // starts at x = 8.
  ASSERT_TRUE(p.FindPlace(a));
  EXPECT_EQ(a.x, 0);
  EXPECT_EQ(a.y, 0);
  kgTextureRect b{0, 0, 8, 8};
  ASSERT_TRUE(p.FindPlace(b));
  EXPECT_EQ(b.x, 8);
  EXPECT_EQ(b.y, 0);
  // Taken cells refuse, and a refused Occupy changes nothing.
  EXPECT_FALSE(p.Occupy({4, 4, 8, 4}));
  // The refused rectangle covers cells (1, 1) and (2, 1), and the second belongs to b. Cell (1, 1)
  // must still be free, so the check of the whole area has to come before the first cell is
  // marked.
  EXPECT_NE(p.GetCell(1, 1).freeWidth, 0);
  EXPECT_FALSE(p.Occupy({12, 0, 8, 4}));  // leaves the page
  // The two cells at the lower left are the last free ones: a took two, b four, and c takes these
  // two. With all eight gone, even a single cell is refused next.
  kgTextureRect c{0, 0, 8, 4};
  ASSERT_TRUE(p.FindPlace(c));
  EXPECT_EQ(c.x, 0);
  EXPECT_EQ(c.y, 4);
  kgTextureRect full{0, 0, 4, 4};
  EXPECT_FALSE(p.FindPlace(full));
  // A page without a full row of cells has none; a cell size of 0 is refused.
  EXPECT_TRUE(p.SetSize(64, 2, 4));
  // A height of 2 holds no whole cell of 4, so there are 16 columns but 0 rows. SetSize accepts
  // this, and the page simply has no room.
  EXPECT_EQ(p.GetColumns() * p.GetRows(), 0u);
  EXPECT_FALSE(p.FindPlace(full));
  TestSupport::LogCapture log({krLOG_FAILED});
  EXPECT_FALSE(p.SetSize(64, 64, 0));
  EXPECT_FALSE(p.FindPlace(full));
  EXPECT_TRUE(log.HasPart(krLOG_FAILED, "a cell size of 0"));
}

TEST_F(kgTexturePageTest, BuildGrowsThePageAndPlacesLargestFirst) {
  struct Case {
    const char* what;
    std::vector<std::pair<std::string, std::pair<i32, i32>>> images;
    u32 width, height, cell;
    std::vector<Placed> placed;  // in name order
  };
  // The page sides double until the pictures fit. Two squares of 64 fill 128 x 64, so the third
  // makes it 128 x 128; a height of 300 needs 512. The big picture alone fills 128 x 64, and the
  // small ones then push the page to 128 x 128.
  const std::vector<Case> cases = {
      // Equal areas are placed in reverse name order: c, b, a.
      {"three 64 x 64",
       {{"a.tga", {64, 64}}, {"b.tga", {64, 64}}, {"c.tga", {64, 64}}},
       128,
       128,
       4,
       {{"a.tga", 0, 64, 64, 64}, {"b.tga", 64, 0, 64, 64}, {"c.tga", 0, 0, 64, 64}}},
      {"a thin picture sets the cell", {{"thin.tga", {2, 300}}}, 2, 512, 2, {{"thin.tga", 0, 0, 2, 300}}},
      {"largest first",
       {{"big.tga", {128, 64}}, {"s1.tga", {32, 32}}, {"s2.tga", {32, 32}}},
       128,
       128,
       4,
       {{"big.tga", 0, 0, 128, 64}, {"s1.tga", 32, 64, 32, 32}, {"s2.tga", 0, 64, 32, 32}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    kgTexturePage page;
    for (const auto& [file, size] : c.images) {
      WriteImage(file, size.first, size.second);
      // The maximum of 1024 is larger than each picture here, so the rectangles keep the full
      // image sizes.
      ASSERT_TRUE(page.AddEntry(krString(file.c_str()), krString(""), 1024, 1024));
    }
    // With false, Build does the layout without making a texture. Null is the normal result here,
    // and success has to be read from the page size and the placed flags.
    EXPECT_EQ(page.Build(kgCT_A8R8G8B8, false), nullptr);
    EXPECT_EQ(page.GetWidth(), c.width);
    EXPECT_EQ(page.GetHeight(), c.height);
    EXPECT_EQ(page.GetCellSize(), c.cell);
    EXPECT_EQ(Entries(page), c.placed);
    for (const auto& [key, e] : page.GetEntries()) EXPECT_EQ(e.m_placed, 1);
  }
}

// The maximum of 10000 leaves the width of 9000 uncut, so it is Build that meets the limit of
// 8192. The entry stays in the page with its placed flag at 0.
TEST_F(kgTexturePageTest, BuildStopsAtTheLargestSide) {
  WriteImage("long.tga", 9000, 4);
  kgTexturePage page;
  ASSERT_TRUE(page.AddEntry(krString("long.tga"), krString(""), 10000, 10000));
  TestSupport::LogCapture log({krLOG_FAILED});
  EXPECT_EQ(page.Build(kgCT_A8R8G8B8, true), nullptr);
  EXPECT_TRUE(log.HasPart(krLOG_FAILED, "would grow past 8192 pixels for <long.tga>"));
  EXPECT_EQ(page.Find(krString("long.tga"))->m_placed, 0);
}

TEST_F(kgTexturePageTest, AddEntryCutsToTheMaximumAndRefusesNoSize) {
  WriteImage("wide.tga", 100, 50);
  kgTexturePage page;
  ASSERT_TRUE(page.AddEntry(krString("Wide.TGA"), krString("alpha.tga"), 64, 64));
  const kgTexturePageEntry* e = page.Find(krString("WIDE.tga"));
  ASSERT_NE(e, nullptr);
  // Each side is cut by itself, without keeping the proportions: 100 x 50 under a maximum of 64 x
  // 64 becomes 64 x 50.
  EXPECT_EQ(e->m_rect.width, 64);
  EXPECT_EQ(e->m_rect.height, 50);
  EXPECT_STREQ(e->m_name.GetText(), "Wide.TGA");
  EXPECT_STREQ(e->m_secondName.GetText(), "alpha.tga");
  // A maximum of 0 would make a cell size of 0; a missing file has no size.
  TestSupport::LogCapture log({krLOG_FAILED, krLOG_FILE});
  EXPECT_FALSE(page.AddEntry(krString("other.tga"), krString(""), 0, 64));
  // The picture exists from here on, so the next refusal can come from nothing but the maximum
  // height of 0.
  WriteImage("other.tga", 8, 8);
  EXPECT_FALSE(page.AddEntry(krString("other.tga"), krString(""), 8, 0));
  EXPECT_FALSE(page.AddEntry(krString("missing.tga"), krString(""), 8, 8));
  // The single entry left is the first one: a refused AddEntry must not leave a half-made entry
  // behind.
  EXPECT_EQ(page.GetEntries().size(), 1u);
  EXPECT_TRUE(log.HasPart(krLOG_FAILED, "<other.tga> has no size"));
  EXPECT_TRUE(log.HasPart(krLOG_FILE, "<missing.tga>"));
}

TEST_F(kgTexturePageTest, GetUVIsInPageUnitsWhateverTheCaseAndSeparators) {
  for (const char* f : {"a.tga", "b.tga", "c.tga"}) WriteImage(f, 64, 64);
  kgTexturePage page;
  for (const char* f : {"a.tga", "b.tga", "c.tga"}) ASSERT_TRUE(page.AddEntry(krString(f), krString(""), 64, 64));
  page.Build(kgCT_A8R8G8B8, false);
  f32 uv[4] = {};
  ASSERT_TRUE(page.GetUV(krString("B.TGA"), uv));
  // The four values are left, top, width and height as fractions of the page, not two corners.
  // b.tga lies at (64, 0) with a size of 64 x 64 on a 128 x 128 page, giving 0.5, 0, 0.5, 0.5.
  EXPECT_EQ(std::vector<f32>(uv, uv + 4), (std::vector<f32>{0.5f, 0.f, 0.5f, 0.5f}));
  ASSERT_TRUE(page.GetUV(krString("a.Tga"), uv));
  EXPECT_EQ(std::vector<f32>(uv, uv + 4), (std::vector<f32>{0.f, 0.5f, 0.5f, 0.5f}));
  EXPECT_FALSE(page.GetUV(krString("d.tga"), uv));
  // A path names its picture with either separator.
  WriteImage("e.tga", 64, 64);
  ASSERT_TRUE(page.AddEntry(krString("./e.tga"), krString(""), 64, 64));
  page.Build(kgCT_A8R8G8B8, false);
  EXPECT_TRUE(page.GetUV(krString(".\\E.tga"), uv));
  // A page without a size finds nothing rather than dividing by 0.
  kgTexturePage unsized;
  // Page version 100 has no trailer with the page size, so the entry is read while width and
  // height stay 0. Find still works, but GetUV must refuse.
  ASSERT_TRUE(Load(unsized, Bytes().U32(100).U32(1).U32(102).Name("x").Rect(0, 0, 4, 4).Name("").data));
  EXPECT_NE(unsized.Find(krString("x")), nullptr);
  EXPECT_FALSE(unsized.GetUV(krString("x"), uv));
}

// Start() is needed here because composing makes a real texture, unlike the layout tests above.
TEST_F(kgTexturePageTest, BuildComposesThePictures) {
  ASSERT_TRUE(Start());
  WriteImage("p1.tga", 64, 64, 1);
  WriteImage("p2.tga", 32, 64, 2);
  kgTexturePage page;
  ASSERT_TRUE(page.AddEntry(krString("p1.tga"), krString(""), 64, 64));
  ASSERT_TRUE(page.AddEntry(krString("p2.tga"), krString(""), 64, 64));
  const kgTexturePtr texture = page.Build(kgCT_A8R8G8B8, true);
  ASSERT_NE(texture, nullptr);
  EXPECT_EQ(page.GetTexture(), nullptr);  // not kept by the page
  EXPECT_EQ(texture->GetSize().width, page.GetWidth());
  EXPECT_EQ(texture->GetSize().height, page.GetHeight());
  for (const char* name : {"p1.tga", "p2.tga"}) {
    SCOPED_TRACE(name);
    const kgTexturePageEntry* e = page.Find(krString(name));
    ASSERT_NE(e, nullptr);
    const u32 tag = name[1] == '1' ? 1 : 2;
    // The first and last texels catch a picture that is shifted or scaled, the one at (5, 9) a
    // swap of x and y. Their expected values follow the pattern of WriteImage, counted from the
    // entry's own corner.
    for (auto [x, y] : {std::pair{0, 0}, std::pair{5, 9}, std::pair{e->m_rect.width - 1, e->m_rect.height - 1}})
      EXPECT_EQ(TexelOf(texture, e->m_rect.x + x, e->m_rect.y + y),
                0xFF000000u | tag << 16 | static_cast<u32>(y) << 8 | static_cast<u32>(x));
  }
}

// The stored form of a two-entry page as this program writes it, byte by byte.
Bytes StoredPage() {
  // The order is page version 101, entry count, the entries, then a trailer of its mark 100,
  // width, height and cell size. An entry is its version 102, the name, the rectangle and the
  // second name, which is empty but still present for rock.tga.
  Bytes b;
  b.U32(101).U32(2);
  b.U32(102).Name("Grass.tga").Rect(0, 0, 64, 32).Name("grass_a.tga");
  b.U32(102).Name("rock.tga").Rect(64, 0, 16, 16).Name("");
  b.U32(100).U32(128).U32(64).U32(4);
  return b;
}

TEST_F(kgTexturePageTest, StoredPagesReadAndWriteByteForByte) {
  kgTexturePage page;
  ASSERT_TRUE(Load(page, StoredPage().data));
  EXPECT_EQ(page.GetWidth(), 128u);
  EXPECT_EQ(page.GetHeight(), 64u);
  EXPECT_EQ(page.GetCellSize(), 4u);
  EXPECT_EQ(Entries(page), (std::vector<Placed>{{"Grass.tga", 0, 0, 64, 32}, {"rock.tga", 64, 0, 16, 16}}));
  const kgTexturePageEntry* grass = page.Find(krString("grass.TGA"));
  ASSERT_NE(grass, nullptr);
  EXPECT_STREQ(grass->m_secondName.GetText(), "grass_a.tga");
  // The placed flag is not part of the stream, so a loaded entry has 0 although its rectangle is
  // valid and GetUV accepts it.
  EXPECT_EQ(grass->m_placed, 0);
  f32 uv[4] = {};
  ASSERT_TRUE(page.GetUV(krString("rock.tga"), uv));
  // On the 128 x 64 page the rectangle (64, 0, 16, 16) gives 64/128, 0, 16/128 and 16/64. The
  // sides differ, so mixing up width and height would show.
  EXPECT_EQ(std::vector<f32>(uv, uv + 4), (std::vector<f32>{0.5f, 0.f, 0.125f, 0.25f}));
  EXPECT_EQ(Saved(page), StoredPage().data);

  // A built page round trips; its placed flags and texture are not stored.
  for (const char* f : {"a.tga", "b.tga", "c.tga"}) WriteImage(f, 64, 64);
  kgTexturePage built;
  for (const char* f : {"a.tga", "b.tga", "c.tga"}) ASSERT_TRUE(built.AddEntry(krString(f), krString(""), 64, 64));
  built.Build(kgCT_A8R8G8B8, false);
  kgTexturePage back;
  ASSERT_TRUE(Load(back, Saved(built)));
  EXPECT_EQ(Entries(back), Entries(built));
  EXPECT_EQ(back.GetWidth(), 128u);
  EXPECT_EQ(back.GetHeight(), 128u);
  EXPECT_EQ(back.GetCellSize(), built.GetCellSize());
  for (const auto& [key, e] : back.GetEntries()) EXPECT_EQ(e.m_placed, 0);
  EXPECT_EQ(back.GetTexture(), nullptr);
}

TEST_F(kgTexturePageTest, OlderEntryRecordsAndDuplicateNames) {
  Bytes b;
  // Three records are announced, but two entries remain, as old.tga and OLD.TGA are the same key.
  b.U32(101).U32(3);
  // Version 100: the legacy block, whose first two values are the size, and no second name.
  b.U32(100).Name("old.tga").U32(8).U32(16).U32(0).U32(0).U32(0).U32(0).U32(0).Rect(0, 0, 999, 999);
  // Version 101: the legacy block too, then the second name.
  b.U32(101).Name("mid.tga").U32(32).U32(8).U32(7).U32(7).U32(7).U32(7).U32(7).Rect(8, 0, 1, 1).Name("mid_a.tga");
  // The same name again replaces the first entry's rectangle and names.
  b.U32(102).Name("OLD.TGA").Rect(0, 16, 4, 4).Name("x.tga");
  // The page is 64 x 32, which the unused legacy sizes of 999 would overrun.
  b.U32(100).U32(64).U32(32).U32(2);
  kgTexturePage page;
  ASSERT_TRUE(Load(page, b.data));
  // For the legacy record the size comes from the block, 32 x 8, and the last rectangle gives just
  // its position (8, 0); its 1 x 1 is ignored. The repeated name also takes over the new spelling.
  EXPECT_EQ(Entries(page), (std::vector<Placed>{{"mid.tga", 8, 0, 32, 8}, {"OLD.TGA", 0, 16, 4, 4}}));
  EXPECT_STREQ(page.Find(krString("mid.tga"))->m_secondName.GetText(), "mid_a.tga");
  EXPECT_STREQ(page.Find(krString("old.tga"))->m_secondName.GetText(), "x.tga");
  EXPECT_EQ(page.GetCellSize(), 2u);
}

TEST_F(kgTexturePageTest, BadStreamsAreRefusedAndChangeNothing) {
  struct Case {
    const char* what;
    Bytes bytes;
  };
  auto header = [](u32 count) { return Bytes().U32(101).U32(count); };
  // Each case starts from the form that would load and spoils one thing. Loading adds to the
  // entries a page already holds, so the last two cases are bad solely for the page they are
  // loaded into: its Grass.tga is 32 high and does not fit a height of 16, and an entry 256 wide
  // exceeds its 128.
  const std::vector<Case> cases = {
      {"a page version from the future", Bytes().U32(102).U32(0).U32(100).U32(4).U32(4).U32(4)},
      {"an entry count past the data", header(0xFFFFFFFFu).U32(102).Name("a").Rect(0, 0, 4, 4)},
      {"an entry version from the future", header(1).U32(103).Name("a").Rect(0, 0, 4, 4).Name("")},
      {"a name count past the data", header(1).U32(102).U32(0x7FFFFFFFu).Rect(0, 0, 4, 4).U32(1).U32(0)},
      {"a name without its zero", header(1).U32(102).U32(2).U32(0x41414141u).Rect(0, 0, 4, 4).Name("")},
      {"an entry of no width", header(1).U32(102).Name("a").Rect(0, 0, 0, 4).Name("").U32(100).U32(8).U32(8).U32(4)},
      {"a legacy size of 0",
       header(1).U32(101).Name("a").U32(4).U32(0).U32(0).U32(0).U32(0).U32(0).U32(0).Rect(0, 0, 4, 4).Name("")},
      {"a rectangle past 32 bits",
       header(1).U32(102).Name("a").Rect(0xFFFFFFF0u, 0, 0x20, 4).Name("").U32(100).U32(8).U32(8).U32(4)},
      {"an entry outside the page",
       header(1).U32(102).Name("a").Rect(6, 0, 4, 4).Name("").U32(100).U32(8).U32(8).U32(4)},
      {"a trailer without its mark", header(0).U32(99).U32(8).U32(8).U32(4)},
      {"a cell size of 0", header(0).U32(100).U32(8).U32(8).U32(0)},
      // The page's own entries must still fit the size the stream gives.
      {"a page too small for what it holds", header(0).U32(100).U32(64).U32(16).U32(4)},
      {"no size, and an entry outside the page's",
       Bytes().U32(100).U32(1).U32(102).Name("a").Rect(0, 0, 256, 4).Name("")},
  };
  Bytes good = StoredPage();
  kgTexturePage page;
  ASSERT_TRUE(Load(page, good.data));
  const std::vector<u8> before = Saved(page);
  // Comparing the whole saved form shows whether a stream that fails late has already altered an
  // entry or the size. The log capture is made anew on each call, so an earlier message cannot
  // satisfy the check.
  auto refused = [&](const std::vector<u8>& bytes) {
    TestSupport::LogCapture log({krLOG_FILE});
    const bool loaded = Load(page, bytes);
    EXPECT_FALSE(loaded);
    EXPECT_EQ(Saved(page), before);
    EXPECT_TRUE(log.HasPart(krLOG_FILE, "Texture page refused: "));
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    refused(c.bytes.data);
  }
  // Every cut of a good stream.
  for (size_t n = 0; n < good.data.size(); ++n) {
    SCOPED_TRACE(n);
    refused(std::vector<u8>(good.data.begin(), good.data.begin() + static_cast<std::ptrdiff_t>(n)));
  }
}

TEST_F(kgTexturePageTest, InsertImageFillsThePageThenStartsAFreshTexture) {
  ASSERT_TRUE(Start());
  WriteImage("pic.tga", 32, 32, 7);
  kgTexturePage page;
  ASSERT_TRUE(page.InitDynamic(64, 64));
  // Holding this reference lets the test read the first texture after the page has gone on to
  // another one.
  const kgTexturePtr first = page.GetTexture();
  ASSERT_NE(first, nullptr);
  // Four pictures of 32 x 32 fill the 64 x 64 page exactly, from left to right and then down.
  const struct { i32 x, y; } places[] = {{0, 0}, {32, 0}, {0, 32}, {32, 32}};
  for (auto p : places) {
    kgTexturePtr texture;
    f32 uv[4] = {};
    ASSERT_TRUE(page.InsertImage(krString("pic.tga"), {0, 0, 32, 32}, texture, uv));
    EXPECT_EQ(texture, first);
    // The start is moved in by a tenth of a texel, 0.1/64, while the size stays the plain 32/64.
    EXPECT_FLOAT_EQ(uv[0], p.x / 64.f + 0.1f / 64.f);
    EXPECT_FLOAT_EQ(uv[1], p.y / 64.f + 0.1f / 64.f);
    EXPECT_FLOAT_EQ(uv[2], 0.5f);
    EXPECT_FLOAT_EQ(uv[3], 0.5f);
    EXPECT_EQ(TexelOf(first, p.x + 3, p.y + 5), 0xFF070503u);
  }
  // The page is full: a fresh texture, the first one kept for its pictures.
  kgTexturePtr texture;
  f32 uv[4] = {};
  ASSERT_TRUE(page.InsertImage(krString("pic.tga"), {0, 0, 16, 16}, texture, uv));
  EXPECT_NE(texture, first);
  EXPECT_EQ(texture, page.GetTexture());
  EXPECT_FLOAT_EQ(uv[0], 0.1f / 64.f);
  // (35, 37) is (3, 5) inside the picture placed at (32, 32), so the old texture still holds its
  // content.
  EXPECT_EQ(TexelOf(first, 35, 37), 0xFF070503u);
  // Larger than the page: cut to it, and placed on a fresh page.
  WriteImage("huge.tga", 100, 80, 9);
  ASSERT_TRUE(page.InsertImage(krString("huge.tga"), {0, 0, 100, 80}, texture, uv));
  EXPECT_FLOAT_EQ(uv[2], 1.f);
  EXPECT_FLOAT_EQ(uv[3], 1.f);
  // No size, no place.
  TestSupport::LogCapture log({krLOG_FAILED});
  EXPECT_FALSE(page.InsertImage(krString("pic.tga"), {0, 0, 0, 16}, texture, uv));
  // A page on which InitDynamic was not called has no size, and so no room for a picture.
  EXPECT_FALSE(kgTexturePage().InsertImage(krString("pic.tga"), {0, 0, 16, 16}, texture, uv));
  EXPECT_FALSE(kgTexturePage().InitDynamic(0, 64));
}

TEST_F(kgTexturePageTest, PoolLooksNamesUpInLoadOrder) {
  ASSERT_TRUE(Start());
  WriteImage("page1.tga", 16, 16, 1);
  WriteImage("page2.tga", 32, 32, 2);
  // The file is closed before the lambda returns, so the pool opens a completely written page.
  auto store = [](const char* file, const Bytes& b) {
    krHDFile f;
    ASSERT_TRUE(f.Open(file, "wb"));
    f.Write(b.data.data(), 1, static_cast<u32>(b.data.size()));
    f.Close();
  };
  store("one.page", Bytes()
                        .U32(101)
                        .U32(2)
                        .U32(102)
                        .Name("shared")
                        .Rect(0, 0, 8, 8)
                        .Name("")
                        .U32(102)
                        .Name("first")
                        .Rect(8, 0, 8, 8)
                        .Name("")
                        .U32(100)
                        .U32(16)
                        .U32(16)
                        .U32(4));
  store("two.page", Bytes()
                        .U32(101)
                        .U32(2)
                        .U32(102)
                        .Name("shared")
                        .Rect(16, 16, 16, 16)
                        .Name("")
                        .U32(102)
                        .Name("second")
                        .Rect(0, 16, 32, 16)
                        .Name("")
                        .U32(100)
                        .U32(32)
                        .U32(32)
                        .U32(4));
  kgTexturePagePool pool;
  pool.Load(krString("one.page"), krString("page1.tga"));
  TestSupport::LogCapture log({krLOG_FILE});
  pool.Load(krString("missing.page"), krString("page1.tga"));
  EXPECT_TRUE(log.Has(krLOG_FILE, "failed to open file <missing.page>"));
  pool.Load(krString("two.page"), krString("page2.tga"));
  // The page that could not be opened still takes up an item, which makes three. The front and
  // back items are therefore the two good pages.
  ASSERT_EQ(pool.GetItems().size(), 3u);
  const kgTexturePtr t1 = pool.GetItems().front().m_texture;
  const kgTexturePtr t2 = pool.GetItems().back().m_texture;
  ASSERT_NE(t1, nullptr);
  ASSERT_NE(t2, nullptr);
  EXPECT_NE(t1, t2);
  // "shared" is in both pages and must come from the first one loaded: 8/16 = 0.5 with t1.
  // "second" is in the later page alone, so the lookup has to go on past the first and the failed
  // item; its top is 16/32 = 0.5.
  const struct {
    const char* name;
    std::vector<f32> uv;
    kgTexturePtr texture;
  } cases[] = {
      {"SHARED", {0.f, 0.f, 0.5f, 0.5f}, t1},
      {"first", {0.5f, 0.f, 0.5f, 0.5f}, t1},
      {"Second", {0.f, 0.5f, 1.f, 0.5f}, t2},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    kgTexturePageUV found;
    ASSERT_TRUE(pool.GetUV(krString(c.name), found));
    EXPECT_EQ(std::vector<f32>(found.m_uv, found.m_uv + 4), c.uv);
    EXPECT_EQ(found.m_texture, c.texture);
  }
  kgTexturePageUV found;
  EXPECT_FALSE(pool.GetUV(krString("nowhere"), found));
  EXPECT_EQ(found.m_texture, nullptr);
}

}  // namespace
