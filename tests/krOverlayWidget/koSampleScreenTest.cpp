// The sample screen of the data folder drawn into the back buffer: the
// panel, the buttons' frames by their state, their texts and the radio
// group's border, each pixel compared with what the definitions give.
#include <filesystem>

#include "OverlayWidget/Objects/koWidgetButton.h"
#include "koOverlayFixture.h"

namespace {

// The colour of each of the eight button frames, exact in every texture
// format: 0 disabled up ... 4 up, 5 up under the pointer, 6 down, 7 down
// under the pointer.
constexpr u32 kFrameColours[8] = {0x000000, 0x0000FF, 0x00FF00, 0x00FFFF, 0xFF0000, 0xFF00FF, 0xFFFF00, 0xFFFFFF};

class SampleScreen : public koOverlayFixture {
 protected:
  void SetUp() override {
    koOverlayFixture::SetUp();
    if (HasFatalFailure()) return;
    // The runtime layout: the program in bin/, the data beside it.
    namespace fs = std::filesystem;
    fs::create_directories("Data/Interface");
    fs::create_directories("bin");
    for (const char* f : {"SampleScreen.ini", "SampleScreen_graphics.ini", "SampleScreen.txt"})
      fs::copy_file(fs::path(WENDREL_SAMPLE_DATA) / "Interface" / f, fs::path("Data/Interface") / f);
    fs::copy_file(fs::path(WENDREL_SAMPLE_DATA) / "debug.fnt", "Data/debug.fnt");
    WriteTga("Data/Interface/SampleButton.tga", 128, 32,
             [](int x, int y) { return 0xFF000000u | kFrameColours[(y / 16) * 4 + x / 32]; });
    fs::current_path("bin");
    ASSERT_TRUE(koWidgetManager::LoadTextFile("../Data/Interface/SampleScreen.txt"));
    ASSERT_TRUE(koWidgetManager::LoadGraphicsFile("../Data/Interface/SampleScreen_graphics.ini"));
    koTexturePageSettings pages;
    pages.m_path = "../Data/OverlayTexturePage.dat";
    pages.m_format = 10;
    ASSERT_TRUE(m_manager->LoadWidgetFile("../Data/Interface/SampleScreen.ini", &pages));
    const koWidget* ok = m_manager->FindWidget("SAMPLEOK", nullptr);
    ASSERT_NE(ok, nullptr);
    ASSERT_NE(ok->GetText(), nullptr);
    EXPECT_EQ(std::u16string(reinterpret_cast<const char16_t*>(ok->GetText()->GetText())), u"OK");
    EXPECT_EQ(std::u16string(reinterpret_cast<const char16_t*>(ok->GetHint()->GetText())), u"Valide le choix");
  }

  koWidgetButton* Button(const char* name) {
    return static_cast<koWidgetButton*>(m_manager->FindWidget(name, nullptr));
  }

  // Pixels of a widget's rectangle that are not `colour`.
  int Others(const koWidget* w, u32 colour) {
    int n = 0;
    for (int y = static_cast<int>(w->GetY()); y < static_cast<int>(w->GetY() + w->GetHeight()); ++y)
      for (int x = static_cast<int>(w->GetX()); x < static_cast<int>(w->GetX() + w->GetWidth()); ++x)
        if (Pixel(x, y) != colour) ++n;
    return n;
  }

  // Whether the pixels outside the text's box all show the frame, and some
  // inside it show the text.
  void ExpectButton(const koWidget* w, u32 frameColour, const krWString* text) {
    const int x0 = static_cast<int>(w->GetX()), y0 = static_cast<int>(w->GetY());
    const int x1 = x0 + static_cast<int>(w->GetWidth()), y1 = y0 + static_cast<int>(w->GetHeight());
    int tx0 = x1, ty0 = y1, tx1 = x0, ty1 = y0;
    if (text) {
      kgFontDx* font = m_manager->GetFontList()->GetFont(0);
      i32 tw = 0, th = 0;
      font->GetTextExtent(text->GetText(), &tw, &th, 0);
      tx0 = x0 + static_cast<int>(w->GetWidth() / 2.f - static_cast<f32>(tw) / 2.f);
      ty0 = y0 + static_cast<int>(w->GetHeight() / 2.f) - font->GetScaledMetric(0) / 2;
      tx1 = tx0 + tw + 1;
      ty1 = ty0 + th;
    }
    int wrong = 0, ink = 0;
    for (int y = y0; y < y1; ++y)
      for (int x = x0; x < x1; ++x) {
        const bool inText = x >= tx0 && x < tx1 && y >= ty0 && y < ty1;
        const DWORD p = Pixel(x, y);
        if (!inText && p != frameColour) ++wrong;
        if (inText && p != frameColour) ++ink;
      }
    EXPECT_EQ(wrong, 0) << w->GetName().GetText();
    if (text) {
      EXPECT_GT(ink, 0) << w->GetName().GetText();
    }
  }
};

TEST_F(SampleScreen, ThePanelButtonsAndGroupShowInTheBackBuffer) {
  m_manager->OnMouseMove(700, 500);
  Frame();
  const koWidget* panel = m_manager->FindWidget("SAMPLEPANEL", nullptr);
  ASSERT_NE(panel, nullptr);
  EXPECT_EQ(panel->GetX(), 20.f);
  // The panel's background fills its rectangle inside a one-pixel rim.
  EXPECT_EQ(Pixel(25, 200), 0x000080u);
  EXPECT_EQ(Pixel(318, 218), 0x000080u);
  EXPECT_EQ(Pixel(5, 5), 0x000000u);
  ExpectButton(Button("SAMPLEOK"), kFrameColours[4], Button("SAMPLEOK")->GetText());
  ExpectButton(Button("SAMPLECANCEL"), kFrameColours[4], Button("SAMPLECANCEL")->GetText());
  ExpectButton(Button("SAMPLECHOICE1"), kFrameColours[6], nullptr);
  ExpectButton(Button("SAMPLECHOICE2"), kFrameColours[4], nullptr);
  // The group's border: its top line in yellow.
  const koWidget* group = m_manager->FindWidget("SAMPLECHOICES", nullptr);
  EXPECT_EQ(Pixel(static_cast<int>(group->GetX()) + 5, static_cast<int>(group->GetY())), 0xFFFF00u);
  EXPECT_EQ(Pixel(static_cast<int>(group->GetX()) + 5, static_cast<int>(group->GetY()) + 5), 0x000080u);
}

// A click on the second choice: it goes down (and shows the pointer frame),
// the first comes up; a press on the OK button shows it down until released.
TEST_F(SampleScreen, ClicksChangeTheFramesInTheBackBuffer) {
  koWidgetButton* second = Button("SAMPLECHOICE2");
  const int cx = static_cast<int>(second->GetX()) + 5, cy = static_cast<int>(second->GetY()) + 5;
  m_manager->OnMouseMove(cx, cy);
  Frame();
  ExpectButton(second, kFrameColours[5], nullptr);
  m_manager->HoldButton(0);
  m_manager->ReleaseButton(0);
  Frame();
  ExpectButton(second, kFrameColours[7], nullptr);
  ExpectButton(Button("SAMPLECHOICE1"), kFrameColours[4], nullptr);
  EXPECT_EQ(Others(Button("SAMPLECHOICE3"), kFrameColours[4]), 0);
  // The group keeps one choice: a second click leaves it down.
  m_manager->HoldButton(0);
  m_manager->ReleaseButton(0);
  Frame();
  ExpectButton(second, kFrameColours[7], nullptr);

  koWidgetButton* ok = Button("SAMPLEOK");
  // Under the pointer the OK button shows its hint box above the pointer.
  const int mx = static_cast<int>(ok->GetX()) + 20, my = static_cast<int>(ok->GetY()) + 20;
  m_manager->OnMouseMove(mx, my);
  Frame();
  i32 hw = 0, hh = 0;
  m_manager->GetFontList()->GetFont(0)->GetTextExtent(ok->GetHint()->GetText(), &hw, &hh, 0);
  EXPECT_EQ(Pixel(mx + 1, my - hh), 0x0000FFu) << "the hint box's top line";
  EXPECT_EQ(Pixel(mx + hw + 2, my - hh + 1), 0x0000FFu) << "its right line, at x + width";
  ok->ClearHint();  // its box would lie over the button
  m_manager->OnMouseMove(static_cast<int>(ok->GetX()) + 3, static_cast<int>(ok->GetY()) + 3);
  Frame();
  m_manager->HoldButton(0);
  Frame();
  ExpectButton(ok, kFrameColours[7], ok->GetText());
  m_manager->ReleaseButton(0);
  Frame();
  ExpectButton(ok, kFrameColours[5], ok->GetText());
}

}  // namespace
