// The territories' names written over the view while the entities' debug
// switch is on: in the territory's colour, at the projected centre of its
// main cell.
#include <gtest/gtest.h>

#include <string>

#include "BackBuffer.h"
#include "FrameworkBase/cLinkTable.h"
#include "FrameworkBase/wdServiceSlot.h"
#include "Graph3D/LowLevel/kgCamera.h"
#include "Graph3D/LowLevel/kgFontDx.h"
#include "Graph3D/LowLevel/kgFontManager.h"
#include "SimulationController/simTerritory.h"
#include "SimulationController/simTerritoryModule.h"
#include "SimulationController/simTerritoryServices.h"
#include "TestSupport.h"
#include "krGraph3D/kgEngineFixture.h"
#include "krGraph3D/kgFontImage.h"

namespace {

// Every glyph a solid block of kGlyphW x kGlyphH texels.
constexpr int kGlyphW = 3, kGlyphH = 5;
constexpr u16 kInk = 0xFFFF;

// Each letter gets a glyph entry with the same bitmap origin (0, 0), so one inked block in the
// corner serves the whole font and a glyph's shape can't depend on its letter.
TestSupport::FontImage BlockFont(const char* letters) {
  TestSupport::FontImage f;
  for (const char* c = letters; *c; ++c) f.glyphs.push_back({static_cast<u16>(*c), 0, 0, kGlyphW, kGlyphH});
  f.bitmap.assign(static_cast<size_t>(f.width) * f.height, 0);
  for (int y = 0; y < kGlyphH; ++y)
    for (int x = 0; x < kGlyphW; ++x) f.bitmap[static_cast<size_t>(y) * f.width + x] = kInk;
  return f;
}

// Gives each test its own link table and empty service slots on top of the engine fixture.
class TerritoryNames : public kgEngineFixture {
 protected:
  void SetUp() override {
    kgEngineFixture::SetUp();
    m_oldTable = g_pLinkTable;
    // The global points into this fixture object, so TearDown must put the old pointer back before
    // the object dies.
    g_pLinkTable = &m_table;
    wdEmptyServicesOf(&TestSupport::kServiceOwner);
  }
  void TearDown() override {
    // The test body registers a lambda that refers to one of its locals; emptying the slots here
    // keeps later code from calling it.
    wdEmptyServicesOf(&TestSupport::kServiceOwner);
    g_pLinkTable = m_oldTable;
    kgEngineFixture::TearDown();
  }
  DWORD Pixel(int x, int y) { return TestSupport::BackBufferRgb(m_engine->GetDevice(), x, y); }

  cLinkTable m_table;
  cLinkTable* m_oldTable = nullptr;
};

TEST_F(TerritoryNames, TheNameStandsAtTheProjectedCentreInItsColour) {
  ASSERT_TRUE(Start());
  kgFontManager* fonts = m_engine->GetFontManager();
  fonts->SetCacheEnabled(false);
  TestSupport::WriteFile("names.fnt", BlockFont("*PLAYER").Bytes());
  kgFontDx* font = fonts->CreateFont("names.fnt", 64, 0, 3);
  ASSERT_NE(font, nullptr);
  m_engine->SetDefaultFont(font);

  // The view is the world scaled to a thousandth: a point (x, y) lands at
  // ((x / 1000 + 1) / 2 * 800, (1 - y / 1000) / 2 * 600).
  kgCamera camera;
  camera.m_view = kmMatrix4();
  camera.m_projection = kmMatrix4();
  camera.m_projection.m[0] = camera.m_projection.m[5] = camera.m_projection.m[10] = 0.001f;
  m_engine->SetCamera(camera);

  simTerritoryModule module(nullptr);
  // Nine grid points 100 apart span (9 - 1) * 100 = 800 units. The frame is set first because the
  // reset builds the default cell from it.
  module.SetMapFrame(9, 9, 100.f);
  module.m_vReset();
  simTerritory* player = module.GetPlayerTerritory();
  ASSERT_NE(player, nullptr);
  ASSERT_STREQ(player->name.GetText(), "*PLAYER*");
  // The name stands over the mean of the main cell's outline points, the
  // one cell from (0, 0) to (800, 800).
  ASSERT_EQ(module.Cells().size(), 1u);
  const simTerritoryCell* cell = module.Cells()[0];
  player->SetMainCell(module.Cells()[0]);
  f32 cx = 0.f, cy = 0.f;
  for (const auto& p : cell->polygon) cx += p.x, cy += p.y;
  cx /= static_cast<f32>(cell->polygon.size()), cy /= static_cast<f32>(cell->polygon.size());
  // For a mean of (400, 400) on an 800 x 600 view this gives left = 1.4 * 0.5 * 800 = 560 and top
  // = 0.6 * 0.5 * 600 = 180.
  const int left = static_cast<int>((cx / 1000.f + 1.f) * 0.5f * kClientWidth);
  const int top = static_cast<int>((1.f - cy / 1000.f) * 0.5f * kClientHeight);
  // Eight characters, since "*PLAYER*" draws the star glyph twice.
  const int right = left + 8 * kGlyphW, bottom = top + kGlyphH;

  bool shown = false;
  // Captured by reference, so flipping the local switches the names without registering again.
  simTerritoryServices::Get().showDebugInfo.Set(&TestSupport::kServiceOwner, [&shown] { return shown; });
  auto frame = [&] {
    m_engine->ClearBackground();
    m_engine->ClearZBuffer(1.f);
    m_engine->BeginFrame();
    module.m_vRender();
  };
  frame();
  const DWORD background = Pixel(kClientWidth - 1, kClientHeight - 1);
  // Baseline of the text box plus a 10 pixel margin, 44 x 25 pixels, stored row by row.
  std::vector<DWORD> without;
  for (int y = top - 10; y < bottom + 10; ++y)
    for (int x = left - 10; x < right + 10; ++x) without.push_back(Pixel(x, y));

  shown = true;
  frame();
  int ink = 0, stray = 0;
  size_t i = 0;
  // Same scan order as the baseline, so i names the same pixel in both frames.
  for (int y = top - 10; y < bottom + 10; ++y)
    for (int x = left - 10; x < right + 10; ++x, ++i) {
      const DWORD p = Pixel(x, y);
      const bool inside = x >= left && x < right && y >= top && y < bottom;
      if (inside) {
        ink += p == 0x00FF00u;
      } else if (p != without[i]) {
        ++stray;
      }
    }
  // The blocks are solid and adjoin, so all 8 * 3 * 5 = 120 pixels must be pure green.
  EXPECT_EQ(ink, 8 * kGlyphW * kGlyphH);
  EXPECT_EQ(stray, 0);
  // Were the background green too, the ink count would prove nothing.
  EXPECT_NE(background, 0x00FF00u);

  // Switched off, the name goes.
  shown = false;
  frame();
  EXPECT_NE(Pixel(left, top), 0x00FF00u);
}

}  // namespace
