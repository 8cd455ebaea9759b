// The controls screen of the data folder drawn into the back buffer: each
// control's pixels compared with what its definition and state give.
#include <filesystem>

#include "OverlayWidget/Objects/koWidgetComboBox.h"
#include "OverlayWidget/Objects/koWidgetEditText.h"
#include "OverlayWidget/Objects/koWidgetGraphicCurve.h"
#include "OverlayWidget/Objects/koWidgetListBox.h"
#include "koOverlayFixture.h"

namespace {

constexpr DWORD kScreenMagenta = 0xFF00FF;

class ControlsScreen : public koOverlayFixture {
 protected:
  void SetUp() override {
    koOverlayFixture::SetUp();
    if (HasFatalFailure()) return;
    namespace fs = std::filesystem;
    fs::create_directories("Data/Interface");
    fs::create_directories("bin");
    fs::copy_file(fs::path(WENDREL_SAMPLE_DATA) / "Interface" / "ControlsScreen.ini",
                  "Data/Interface/ControlsScreen.ini");
    fs::copy_file(fs::path(WENDREL_SAMPLE_DATA) / "debug.fnt", "Data/debug.fnt");
    fs::current_path("bin");
    ASSERT_TRUE(m_manager->LoadWidgetFile("../Data/Interface/ControlsScreen.ini", nullptr));
    koWidgetEditText::RestartBlink();
    m_manager->OnMouseMove(790, 590);
  }
  koWidget* Find(const char* name) { return m_manager->FindWidget(name, nullptr); }
  void Click(i32 x, i32 y) {
    m_manager->OnMouseMove(x, y);
    m_manager->Process();
    m_manager->HoldButton(0);
    m_manager->ReleaseButton(0);
    m_manager->OnMouseMove(790, 590);
  }
  // Every pixel of the rectangle [x0, x1) x [y0, y1) is `colour`.
  int Others(int x0, int y0, int x1, int y1, DWORD colour) {
    int n = 0;
    for (int y = y0; y < y1; ++y)
      for (int x = x0; x < x1; ++x)
        if (Pixel(x, y) != colour) ++n;
    return n;
  }
};

TEST_F(ControlsScreen, EachControlShowsInTheBackBuffer) {
  kgFakeClock clock;
  auto* edit = static_cast<koWidgetEditText*>(Find("CTLEDIT"));
  auto* list = static_cast<koWidgetListBox*>(Find("CTLLIST"));
  auto* combo = static_cast<koWidgetComboBox*>(Find("CTLCOMBO"));
  auto* curve = static_cast<koWidgetGraphicCurve*>(Find("CTLCURVE"));
  koWidget* render = Find("CTLRENDER");
  ASSERT_TRUE(edit && list && combo && curve && render);
  for (int i = 0; i < 3; ++i) list->AddLine(0);
  list->SelectLine(1);
  curve->GetCurve().SetLastSample(0, 5);
  curve->GetCurve().Advance(0);  // samples 0, 5, 5: one segment from 0 to 5
  render->CreateCallbackTable()->OnProcessData = [](koWidget*, std::intptr_t) {
    g_pEngine->GetDevice()->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF000000u | kScreenMagenta, 1.f, 0);
  };
  Click(100, 30);  // input starts in the edit box
  ASSERT_TRUE(m_manager->IsTextInput());
  m_manager->OnChar('W');
  m_manager->OnChar('e');
  Frame();

  // Edit: its background inside a one-pixel rim, the white cursor after "We".
  i32 tw = 0, th = 0;
  const krWString typed = Wide("We");
  m_manager->GetFontList()->GetFont(0)->GetTextExtent(typed.GetText(), &tw, &th, 0);
  const int size = m_manager->GetFontList()->GetFont(0)->GetNominalSize();
  EXPECT_EQ(Pixel(200, 40), 0x000080u);
  EXPECT_EQ(Pixel(20 + tw, 20 + size / 2), 0xFFFFFFu);
  EXPECT_EQ(Pixel(20 + tw, 20 + size + 2), 0x000080u) << "below the cursor";

  // Progress: 60 of 200 fills 30 percent of 200 in orange.
  EXPECT_EQ(Others(20, 60, 80, 76, 0xFF7F00u), 0);
  EXPECT_EQ(Others(81, 60, 220, 76, 0u), 0);

  // Scroll bar: range 10 at position 9 puts the 125-unit thumb at 55.
  EXPECT_EQ(Others(20 + 55 + 1, 91, 20 + 55 + 125 - 1, 109, 0x00A000u), 0);
  EXPECT_EQ(Pixel(20 + 55 - 2, 100), 0u);

  // List: the cell of line 0, column 1 (x 80 to 200), and the selected
  // line 1 across the width left of the scroll bar, its outline closing
  // at y + h + 1 (rectangles are drawn corner to corner).
  EXPECT_EQ(Others(81, 131, 199, 149, 0xA00000u), 0);
  EXPECT_EQ(Others(21, 151, 20 + 200 - 16, 173, 0x0000FFu), 0);
  EXPECT_EQ(Others(21, 174, 200, 229, 0u), 0);

  // Combo: closed, only its deploy button (16 wide at the right) shows.
  EXPECT_EQ(Others(450 - 16 + 1, 21, 449, 39, 0xFFFF00u), 0);
  EXPECT_EQ(Others(250, 41, 450, 140, 0u), 0);

  // Curve: the red zero axis at mid height, the green segment rising from
  // (250, 180) to (350, 170).
  EXPECT_EQ(Pixel(300, 180), 0xFF0000u);
  int green = 0;
  for (int x = 252; x < 350; x += 8) {
    const int y = 180 - (x - 250) * 10 / 100;
    if (Pixel(x, y) == 0x00FF00u || Pixel(x, y - 1) == 0x00FF00u || Pixel(x, y + 1) == 0x00FF00u) ++green;
  }
  EXPECT_EQ(green, 13);

  // Render view: the 3D clear fills exactly its rectangle, its border lies
  // over it.
  EXPECT_EQ(Others(251, 221, 449, 319, kScreenMagenta), 0);
  EXPECT_EQ(Pixel(249, 250), 0u);
  EXPECT_EQ(Pixel(300, 321), 0u);
  EXPECT_EQ(Pixel(300, 220), 0xFFFFFFu);

  // Opening the combo box shows its list below the strip.
  Click(445, 30);
  ASSERT_TRUE(combo->IsOpen());
  Frame();
  EXPECT_EQ(Others(252, 42, 430, 138, 0x606060u), 0);
}

}  // namespace
