// Draw attributes: the packed fields with their "not set" values, and where
// a text starts in its rectangle by the justification.
#include "koOverlayFixture.h"

namespace {

// Loads the sample font at index 0, the index that the tests pass to SetFont. Expected positions
// are worked out from the font's own measure, so they hold whatever the size of its glyphs.
class DrawAttrTest : public koOverlayFixture {
 protected:
  void SetUp() override {
    koOverlayFixture::SetUp();
    // A fatal failure in the base SetUp returns only from that function. Without this check the
    // next line would go on to use a manager that may not have been set up.
    if (HasFatalFailure()) return;
    ASSERT_EQ(m_manager->GetFontList()->GetFontIndex(WENDREL_SAMPLE_DATA "/debug.fnt", 256), 0);
    m_font = m_manager->GetFontList()->GetFont(0);
  }

  // The font's own measure of a text at a size.
  std::pair<i32, i32> Extent(const krWString& text, i32 size) {
    i32 w = 0, h = 0;
    m_font->GetTextExtent(text.GetText(), &w, &h, size);
    return {w, h};
  }

  kgFontDx* m_font = nullptr;
};

TEST_F(DrawAttrTest, InitialValuesAreNotSet) {
  koWidgetDrawAttr a;
  EXPECT_FALSE(a.HasFont());
  EXPECT_FALSE(a.HasTextHeight());
  EXPECT_FALSE(a.HasJustify());
  EXPECT_FALSE(a.HasImage());
  EXPECT_EQ(a.GetFrame(), 0xFFFF);
  EXPECT_EQ(a.GetTextColor(), 0xFF000000u);
  EXPECT_EQ(a.GetImageColor(), 0xFFFFFFFFu);
  EXPECT_EQ(a.GetFontSize(), -1) << "no font at index 255";
  // Only seven bits are kept, so 0xFF reads back as 0x7F. Zero is a real justification and counts
  // as set.
  a.SetJustify(0xFF);
  EXPECT_EQ(a.GetJustify(), 0x7F);
  a.SetJustify(0);
  EXPECT_TRUE(a.HasJustify());
  a.SetFont(0);
  EXPECT_EQ(a.GetFontSize(), m_font->GetNominalSize());
  a.SetMosaic(true);
  EXPECT_TRUE(a.GetMosaic());
  EXPECT_EQ(a.GetJustify(), 0) << "the mosaic bit lies outside the justification";
}

TEST_F(DrawAttrTest, TextPlacementFollowsTheJustification) {
  const krWString one = Wide("Wendrel"), two = Wide("ab\ncd"), controls = Wide("\x01\x02\x03");
  const auto [w, h] = Extent(one, 0);
  const i32 line = m_font->GetScaledMetric(0);
  const auto [w2, h2] = Extent(two, 0);
  struct Case {
    const krWString* text;
    u32 justify;
    f32 x, y;
  };
  const koRect r{10, 10, 100, 20};
  // Bit 1 is left, 2 right, 4 top and 8 bottom; both bits of an axis centre it, and neither acts
  // as left or top. For 15 the centre is (60, 20): a width of 35 gives x = 42.5, while a line of
  // 13 is halved as an integer and gives y = 14. Control characters have no width, so
  // right-justified they start on the edge at 110.
  const Case cases[] = {
      {&one, 15, 60.f - static_cast<f32>(w) / 2.f, 20.f - static_cast<f32>(line / 2)},
      {&one, 0, 10, 10},
      {&one, 2 | 4, 110.f - static_cast<f32>(w), 10},
      {&two, 1 | 8, 10, 30.f - static_cast<f32>(h2)},
      {&controls, 2 | 8, 110, 30.f - static_cast<f32>(Extent(controls, 0).second)},
  };
  EXPECT_EQ(h2, 2 * h) << "two lines";
  EXPECT_EQ(Extent(controls, 0).first, 0);
  EXPECT_EQ(Extent(controls, 0).second, h) << "one line advance";
  koWidgetDrawAttr a;
  a.SetFont(0);
  a.SetTextHeight(0);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.justify);
    a.SetJustify(c.justify);
    f32 x = 0.f, y = 0.f;
    ASSERT_TRUE(a.ComputeTextPosition(c.text, r, x, y));
    EXPECT_FLOAT_EQ(x, c.x);
    EXPECT_FLOAT_EQ(y, c.y);
  }
  // A text height never set measures at 255.
  koWidgetDrawAttr unset;
  unset.SetFont(0);
  unset.SetJustify(2);
  f32 x = 0.f, y = 0.f;
  ASSERT_TRUE(unset.ComputeTextPosition(&one, r, x, y));
  EXPECT_FLOAT_EQ(x, 110.f - static_cast<f32>(Extent(one, 255).first));
}

// The text is queued only with a font, at whole pixels.
TEST_F(DrawAttrTest, TextsAreQueuedOnlyWithAFont) {
  koGraphicCtrl* graphics = m_manager->GetGraphicCtrl();
  const krWString text = Wide("x");
  koWidgetDrawAttr a;
  a.DrawText(&text, {0, 0, 10, 10}, 0.f);
  // An index without a loaded font must act like no font at all: the count below is still 0 after
  // both calls.
  a.SetFont(7);
  a.DrawText(&text, {0, 0, 10, 10}, 0.f);
  EXPECT_EQ(graphics->GetQueuedTextCount(), 0u);
  a.SetFont(0);
  // The font alone decides: text height and justification are still unset here, and the text is
  // queued all the same.
  a.DrawText(&text, {0.7f, 0.7f, 10, 10}, 0.f);
  EXPECT_EQ(graphics->GetQueuedTextCount(), 1u);
  graphics->Flush();
  EXPECT_EQ(graphics->GetQueuedTextCount(), 0u);
}

}  // namespace
