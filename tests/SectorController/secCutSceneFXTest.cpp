// The cut-scene effect: timers, bands, fade, subtitle fade and wrapping,
// the screen-state switch, and the bands as drawn.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "BackBuffer.h"
#include "GeneralController/genModuleChrono.h"
#include "SectorController/secCutSceneFX.h"
#include "TestSupport.h"
#include "krGraph3D/kgEngineFixture.h"

namespace {

// Every character 10 pixels wide, lines 20 high.
class FixedFont : public secCutSceneFX {
 protected:
  // A character 10 ends a line and adds no width, and a character 0 ends the text before count is
  // reached. "ab", 10, "cde" measures 30 by 40. Empty text has width 0 but still counts as one
  // line, 20 high.
  void Measure(const krWChar* text, u32 count, f32& width, f32& height) const override {
    u32 line = 0, widest = 0, lines = 1;
    for (u32 i = 0; i < count && text[i]; ++i) {
      if (text[i] == 10) {
        ++lines, line = 0;
        continue;
      }
      widest = std::max(widest, ++line);
    }
    width = 10.f * static_cast<f32>(widest);
    height = 20.f * static_cast<f32>(lines);
  }
};

krWString W(const char16_t* text) { return krWString(TestSupport::W(text).data()); }

std::vector<std::u16string> Lines(const secCutSceneFX& fx) {
  std::vector<std::u16string> out;
  for (const krWString& l : fx.GetLines()) out.push_back(TestSupport::U(l));
  return out;
}

// The border timer runs down from 1.5 seconds, and the height follows the share of that time
// already gone. After half a second the timer reads 1 and the bands stand at a third of their full
// height, which is 0.16 of the screen: 122.88 of 768.
TEST(CutSceneFX, BandsSlideInAndOutOverTheirTime) {
  FixedFont fx;
  fx.ReadIni();
  EXPECT_EQ(fx.GetBandHeight(768.f), 0.f);
  fx.SetBlackBorders(true);
  EXPECT_EQ(fx.GetBandHeight(768.f), 0.f);
  EXPECT_EQ(fx.GetBandAlpha(), 0u);
  fx.Advance(2.f);  // one frame counts half a second at most
  EXPECT_FLOAT_EQ(fx.GetBorderTimer(), 1.f);
  EXPECT_FLOAT_EQ(fx.GetBandHeight(768.f), 768.f * 0.16f / 3.f);
  EXPECT_EQ(fx.GetBandAlpha(), 84u);  // 84.99, truncated
  fx.Advance(0.5f);
  fx.Advance(0.5f);
  EXPECT_FLOAT_EQ(fx.GetBandHeight(768.f), 122.88f);
  EXPECT_EQ(fx.GetBandAlpha(), 255u);
  fx.Advance(0.5f);  // fully in: they stay
  EXPECT_TRUE(fx.AreBordersActive());
  EXPECT_FLOAT_EQ(fx.GetBandHeight(768.f), 122.88f);
  // Sliding out starts from the full height, so the switch itself causes no jump.
  fx.SetBlackBorders(false);
  EXPECT_FLOAT_EQ(fx.GetBandHeight(768.f), 122.88f);
  // Two half seconds leave 0.5 of 1.5, hence a third of the height; the third step reaches 0 and
  // ends the effect.
  for (int i = 0; i < 2; ++i) fx.Advance(0.5f);
  EXPECT_TRUE(fx.AreBordersActive());
  EXPECT_FLOAT_EQ(fx.GetBandHeight(768.f), 122.88f / 3.f);
  fx.Advance(0.5f);
  EXPECT_FALSE(fx.AreBordersActive());
}

// An alpha of -1 means that no fade is active, which keeps it apart from 0, a fade that is fully
// transparent.
TEST(CutSceneFX, FadeInStaysBlackAndFadeOutSwitchesOff) {
  FixedFont fx;
  fx.ReadIni();
  EXPECT_EQ(fx.GetFadeAlpha(), -1);
  fx.SetBlackFade(true);
  // Five seconds is well past the fade time, so this shows that a finished fade-in holds its black
  // and does not end by itself.
  for (int i = 0; i < 10; ++i) fx.Advance(0.5f);
  EXPECT_TRUE(fx.IsFadeActive());
  EXPECT_EQ(fx.GetFadeAlpha(), 255);
  fx.SetBlackFade(false);
  EXPECT_EQ(fx.GetFadeAlpha(), 255);
  // The step is cut to 0.5, which leaves 1 of 1.5 seconds: 255 * 2 / 3 = 170.
  fx.Advance(0.75f);  // half a second
  EXPECT_EQ(fx.GetFadeAlpha(), 170);
  fx.Advance(0.5f);
  fx.Advance(0.5f);
  // Landing on 0 exactly ends the fade-out as well.
  EXPECT_FALSE(fx.IsFadeActive());
  EXPECT_EQ(fx.GetFadeAlpha(), -1);
}

TEST(CutSceneFX, SubtitleFadesOverAThirdOfAShortDuration) {
  FixedFont fx;
  fx.ReadIni();
  struct Step {
    f32 advance;
    u32 alpha;
  };
  // 0.3 s: a text fade of 0.1 s, not 0.2.
  fx.SetScreenText(W(u"Hello"), 0.3f);
  EXPECT_EQ(fx.GetTextAlpha(), 0u);
  // The steps add up to 0.05, 0.1, 0.2, 0.25 and 0.35 seconds: half in, fully in, the last moment
  // before fading out, half out, and past the end. The tolerance of 1 absorbs rounding in the
  // summed times.
  for (const Step& s : {Step{0.05f, 127}, Step{0.05f, 255}, Step{0.1f, 255}, Step{0.05f, 127}, Step{0.1f, 0}}) {
    fx.Advance(s.advance);
    EXPECT_NEAR(static_cast<f32>(fx.GetTextAlpha()), static_cast<f32>(s.alpha), 1.f) << fx.GetTextTimeLeft();
  }
  // The last step overshoots the 0.3 seconds by 0.05, yet the time left stops at 0 and does not go
  // negative.
  EXPECT_EQ(fx.GetTextTimeLeft(), 0.f);
  fx.SetScreenText(W(u"Long"), 5.f);
  fx.Advance(0.1f);
  EXPECT_EQ(fx.GetTextAlpha(), 127u);  // 0.1 of the default 0.2
}

TEST(CutSceneFX, WrapKeepsFittingTextWholeAndBreaksAtWords) {
  FixedFont fx;
  struct Case {
    const char16_t* text;
    f32 width;
    std::vector<std::u16string> lines;
  };
  // At 90 pixels "one two" takes 70 and adding " three" would make 130, so the line breaks there
  // and the blank moves to the next line. A single word wider than the limit stays whole. A tab
  // comes out as a blank, double blanks are kept, and empty text still gives one line.
  for (const Case& c : {
           Case{u"one two three", 200.f, {u"one two three"}},
           Case{u"one two three", 90.f, {u"one two", u" three"}},
           Case{u"extraordinarily", 50.f, {u"extraordinarily"}},
           Case{u"  ab\tcd  ef", 50.f, {u"  ab", u" cd", u"  ef"}},
           Case{u"", 50.f, {u""}},
       }) {
    fx.WrapText(W(c.text), c.width);
    EXPECT_EQ(Lines(fx), c.lines) << std::string(c.text, c.text + std::char_traits<char16_t>::length(c.text));
  }
  EXPECT_EQ(fx.GetLineHeight(), 20.f);
  // Blanks, tabs and the character 10 separate words. The end index is one past the word, so "ab"
  // is 2 to 4, and the next search can resume from it.
  const krWChar text[] = {32, 9, 'a', 'b', 10, 'c', 0, 'd'};
  u32 p = 0, e = 0;
  ASSERT_TRUE(secCutSceneFX::FindNextWord(text, 8, p, e));
  EXPECT_EQ(p, 2u);
  EXPECT_EQ(e, 4u);
  p = e;
  ASSERT_TRUE(secCutSceneFX::FindNextWord(text, 8, p, e));
  EXPECT_EQ(p, 5u);
  EXPECT_EQ(e, 6u);
  p = e;
  EXPECT_FALSE(secCutSceneFX::FindNextWord(text, 8, p, e));  // a character 0 ends the text
}

// Being globals, these can be reached by the hooks without captures. The start value differs from
// the cut-scene state 14, so both the change and the return to 18 are visible.
i32 g_state = 18;
u32 g_switches = 0;

TEST(CutSceneFX, ModeSwitchesTheScreenState) {
  secCutSceneScreenHooks hooks;
  genModuleChrono::SetScreenStateSource([] { return g_state; });
  hooks.setState = [](i32 s) { g_state = s; };
  hooks.switchScreen = [] { ++g_switches; };
  secCutSceneFX::SetScreenHooks(hooks);
  FixedFont fx;
  fx.SetCutsceneMode(true);
  EXPECT_EQ(g_state, 14);
  EXPECT_TRUE(secCutSceneFX::IsCutsceneRunning());
  fx.SetCutsceneMode(false);
  EXPECT_EQ(g_state, 18);
  EXPECT_FALSE(secCutSceneFX::IsCutsceneRunning());
  EXPECT_EQ(g_switches, 2u);
  // The hooks and the state source are static and would outlive this test, so both are cleared for
  // the tests that follow.
  secCutSceneFX::SetScreenHooks({});
  genModuleChrono::SetScreenStateSource(nullptr);
}

class CutSceneDraw : public kgEngineFixture {};

// Bands fully in on an 800 x 600 white screen: 96 rows black at the top
// and at the bottom.
TEST_F(CutSceneDraw, BandsCoverTheirRows) {
  ASSERT_TRUE(Start());
  FixedFont fx;
  fx.ReadIni();
  fx.SetBlackBorders(true);
  // Three half seconds make up the whole slide of 1.5 seconds.
  for (int i = 0; i < 3; ++i) fx.Advance(0.5f);
  IDirect3DDevice9* device = m_engine->GetDevice();
  ASSERT_EQ(device->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xFFFFFFFF, 1.f, 0), D3D_OK);
  device->BeginScene();
  fx.Render();
  device->EndScene();
  const TestSupport::BackBufferImage image = TestSupport::ReadBackBuffer(device);
  ASSERT_EQ(image.height, 600u);
  auto at = [&](u32 x, u32 y) { return image.RgbAt(x, y); };
  const f32 band = 600.f * 0.16f;
  for (u32 y = 0; y < 600; y += 1)
    for (u32 x : {0u, 400u, 799u}) {
      SCOPED_TRACE(testing::Message() << x << "," << y);
      // Rows are judged by their pixel centres, and those within half a pixel of a band's edge are
      // left unchecked because rounding may colour them either way. With a band of 96 these are
      // rows 95, 96, 503 and 504.
      const f32 centre = static_cast<f32>(y) + 0.5f;
      if (centre < band - 0.5f || centre > 600.f - band + 0.5f) {
        EXPECT_EQ(at(x, y), 0u);
      } else if (centre > band + 0.5f && centre < 600.f - band - 0.5f) {
        EXPECT_EQ(at(x, y), 0xFFFFFFu);
      }
    }
}

}  // namespace
