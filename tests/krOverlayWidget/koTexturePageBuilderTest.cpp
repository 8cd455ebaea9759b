// The texture-page builder: tiles of the used frames, the pages and the
// definitions file written at the first start and read at the second, and
// definitions files that do not fit.
#include <filesystem>

#include "Graph3D/LowLevel/kgTextureDx.h"
#include "OverlayWidget/koTexturePageBuilder.h"
#include "koOverlayFixture.h"

namespace {

constexpr const char* kDat = "pages/Overlay.dat";

class PageBuilderTest : public koOverlayFixture {
 protected:
  void SetUp() override {
    koOverlayFixture::SetUp();
    if (HasFatalFailure()) return;
    std::filesystem::create_directory("pages");
    // Each frame a colour of its own, exact in every texture format.
    WriteTga("strip.tga", 64, 32, [](int x, int) { return x < 16 ? 0xFFFF0000u : x < 32 ? 0xFF00FF00u : 0xFF0000FFu; });
    WriteTga("wide.tga", 128, 128, [](int, int) { return 0xFFFFFF00u; });
    WriteText("pages_graphics.ini",
              "[Strip]\nFILENAME = strip.tga\nSIZE = 0 0 16 16\nNB_OBJECTS = 4\nSKIP_LIST = 1\n"
              "[Wide]\nFILENAME = wide.tga\nSIZE = 0 0 64 64\nNB_OBJECTS = 3\n");
    ASSERT_TRUE(koWidgetManager::LoadGraphicsFile("pages_graphics.ini"));
    m_settings.m_path = kDat;
    m_settings.m_format = 10;
    m_settings.m_pageSize = 256;
  }

  void Show(const char* image) {
    koWidget* w = Widget(m_manager->CreateWidget(Root()));
    w->SetTexture(krString(image));
  }

  static std::vector<u8> Bytes(const char* path) {
    std::ifstream in(path, std::ios::binary);
    return std::vector<u8>(std::istreambuf_iterator<char>(in), {});
  }

  koTextureDefinitions Definitions() {
    const std::vector<u8> bytes = Bytes(kDat);
    koTextureDefinitions d;
    EXPECT_TRUE(d.Parse(bytes.data(), bytes.size(), kDat));
    return d;
  }

  koOverlayImage* Image(const char* name) {
    koGraphicCtrl* g = m_manager->GetGraphicCtrl();
    return g->GetImage(g->GetImageIndex(name));
  }

  koTexturePageSettings m_settings;
};

TEST_F(PageBuilderTest, ATreeWithoutImagesWritesEightZeroBytes) {
  koTexturePageBuilder builder;
  builder.Build(m_settings, Root());
  EXPECT_EQ(builder.GetTileCount(), 0u);
  EXPECT_EQ(Bytes(kDat), std::vector<u8>(8, 0));
}

// Used frames become tiles once per image, walking the image's rows.
TEST_F(PageBuilderTest, TilesFollowTheFramesOfEachImageOnce) {
  Show("STRIP");
  Show("wide");
  Show("Strip");
  koTexturePageBuilder builder;
  builder.CollectImageSets(Root());
  builder.MakeTiles();
  ASSERT_EQ(builder.GetImageSets().size(), 2u);
  const std::vector<koTexturePageBuilder::Tile>& t = builder.GetTiles();
  ASSERT_EQ(t.size(), 6u);
  struct Expected {
    i32 x, y, index;
  };
  const Expected expected[] = {{0, 0, 0}, {16, 0, 1}, {32, 0, 2}, {0, 0, 0}, {64, 0, 1}, {0, 64, 2}};
  for (size_t i = 0; i < t.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(t[i].x, expected[i].x);
    EXPECT_EQ(t[i].y, expected[i].y);
    EXPECT_EQ(t[i].index, expected[i].index);
  }
  EXPECT_EQ(Image("STRIP")->m_pageRects.size(), 3u);
}

TEST_F(PageBuilderTest, TheFirstStartPacksAndTheSecondReadsThePages) {
  Show("STRIP");
  Show("WIDE");
  std::vector<std::array<f32, 4>> first;
  {
    koTexturePageBuilder builder;
    builder.Build(m_settings, Root());
    EXPECT_TRUE(builder.HasPacked());
    ASSERT_EQ(builder.GetTileCount(), 6u);
    const koTextureDefinitions d = Definitions();
    ASSERT_EQ(d.names.size(), 2u);
    EXPECT_STREQ(d.names[0].GetText(), "pages/Overlay0__32bpp.dds");
    EXPECT_STREQ(d.names[1].GetText(), "pages/Overlay0__dxt3.dds");
    EXPECT_TRUE(std::filesystem::exists("pages/Overlay0__32bpp.dds"));
    EXPECT_TRUE(std::filesystem::exists("pages/Overlay0__dxt3.dds"));
    ASSERT_EQ(d.records.size(), 6u);
    for (const koTextureDefinitions::Record& r : d.records) EXPECT_EQ(r.page, 0);
    EXPECT_FLOAT_EQ(d.records[0].rect[2], 16.f / 256.f);
    first = Image("STRIP")->m_pageRects;
    const std::vector<u8> before = Bytes(kDat);
    // The second start: the same tree reads what the first wrote; with
    // format 10 the compressed pages are not needed.
    std::filesystem::remove("pages/Overlay0__dxt3.dds");
    for (koOverlayImage* image : {Image("STRIP"), Image("WIDE")}) {
      image->m_pageRects.clear();
      image->m_pageTextures.clear();
    }
    koTexturePageBuilder again;
    again.Build(m_settings, Root());
    EXPECT_FALSE(again.HasPacked());
    EXPECT_EQ(Image("STRIP")->m_pageRects, first);
    ASSERT_TRUE(Image("STRIP")->m_pageTextures[0]);
    EXPECT_EQ(Image("STRIP")->m_pageTextures[0]->GetSize().width, 256u) << "format 10 loads the 32-bit pages";
    EXPECT_EQ(Bytes(kDat), before);
  }
}

// Files that do not fit these widgets are refused and made again: forged
// page numbers, a short file, and a file of as many tiles of other sizes.
TEST_F(PageBuilderTest, DefinitionsThatDoNotFitAreMadeAgain) {
  Show("STRIP");
  { koTexturePageBuilder().Build(m_settings, Root()); }
  const std::vector<u8> good = Bytes(kDat);
  struct Case {
    const char* what;
    std::function<void(std::vector<u8>&)> spoil;
  };
  const size_t records = good.size() - 3 * 20;
  const Case cases[] = {
      {"page outside", [&](std::vector<u8>& b) { b[records] = 7; }},
      {"truncated", [](std::vector<u8>& b) { b.resize(b.size() - 3); }},
      {"count forged", [](std::vector<u8>& b) { b[0] = 0xFF, b[3] = 0x7F; }},
      {"other sizes",
       [&](std::vector<u8>& b) {
         const f32 half = 8.f / 256.f;
         std::memcpy(&b[records + 12], &half, 4);
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<u8> bad = good;
    c.spoil(bad);
    std::ofstream(kDat, std::ios::binary)
        .write(reinterpret_cast<const char*>(bad.data()), static_cast<std::streamsize>(bad.size()));
    koTexturePageBuilder builder;
    builder.Build(m_settings, Root());
    EXPECT_TRUE(builder.HasPacked());
    EXPECT_EQ(Bytes(kDat), good);
    EXPECT_TRUE(Image("STRIP")->m_pageTextures[2]);
  }
  EXPECT_TRUE(LogHas("Erase your definition file : 'pages/Overlay.dat'"));
}

// The manager packs after each definition file and sizes the batch by the
// tiles; the packed frames then share one draw call.
TEST_F(PageBuilderTest, PackedFramesShareADrawCall) {
  WriteText("screen.ini",
            "[#DEFAULT]\nTYPE = WIDGET\nPARENT = ROOT\nVISIBLE = 1\nENABLE = 1\n"
            "[A]\nSIZE = 0 0 16 16\nTEXTURE = STRIP\n"
            "[B]\nSIZE = 20 0 16 16\nTEXTURE = WIDE\n"
            "[C]\nSIZE = 40 0 16 16\nTEXTURE = STRIP\nTEXTURE_FRAME = 2\n");
  ASSERT_TRUE(m_manager->LoadWidgetFile("screen.ini", &m_settings));
  EXPECT_EQ(m_manager->GetTileCount(), 6u);
  m_manager->OnMouseMove(500, 500);
  const size_t before = Device()->FrameDrawCalls().size();
  Frame();
  EXPECT_EQ(Device()->FrameDrawCalls().size() - before, 1u);
  EXPECT_EQ(Pixel(8, 8), 0xFF0000u);
  EXPECT_EQ(Pixel(28, 8), 0xFFFF00u);
  EXPECT_EQ(Pixel(48, 8), 0x00FF00u) << "frame 2 follows frame 0: the skipped frame takes no place";
}

}  // namespace
