// Chart data and the two widgets that draw more than a flat image: the
// curve widget's keys and lines, and the render view's viewport.
#include "Graph3D/LowLevel/kgViewPort.h"
#include "OverlayWidget/Objects/koWidgetGraphicCurve.h"
#include "OverlayWidget/Objects/koWidgetRenderView.h"
#include "koOverlayFixture.h"

namespace {

// Checks when Advance moves the samples along. A chart starts with 1000 already elapsed; each call
// adds its step, and from 1000 on it shifts once and takes 1000 off. A step of 3500 makes 4500,
// which lasts for four shifts, one in each call, and leaves 500, too little for a fifth.
TEST(koGraphicCurveData, ShiftsFollowTheUpdateTime) {
  struct Case {
    std::vector<f32> steps;
    std::vector<bool> shifts;
  };
  const Case cases[] = {
      {{500, 500, 500, 500, 500}, {true, true, false, true, false}},  // elapsed 1500, 1000, 500, 1000, 500
      {{3500, 0, 0, 0, 0}, {true, true, true, true, false}},
  };
  for (const Case& c : cases) {
    koGraphicCurve chart;
    chart.AddCurves(1);
    chart.SetSamplesPerCurve(3);
    for (size_t i = 0; i < c.steps.size(); ++i) {
      SCOPED_TRACE(i);
      chart.SetLastSample(0, static_cast<i32>(i) + 1);
      // Index 2 is the newest of the three samples. A shift copies it down to index 1, and as each
      // round stores a new value, i + 1, finding it there proves that the shift took place.
      const i32 newest = chart.GetCurve(0).GetSample(2);
      chart.Advance(c.steps[i]);
      EXPECT_EQ(chart.GetCurve(0).GetSample(1) == newest, c.shifts[i]);
    }
  }
}

TEST(koGraphicCurveData, RangesAndScales) {
  koGraphicCurve chart;
  chart.AddCurves(2);
  chart.SetSamplesPerCurve(2);
  chart.SetLastSample(0, 1);
  EXPECT_EQ(chart.GetCurve(0).GetMinimum(), 0);
  EXPECT_EQ(chart.GetCurve(0).GetMaximum(), 1);
  chart.SetMinScale(-5);
  chart.SetMaxScale(5);
  // Even a step of 0 shifts here, because a new chart begins with a full update time elapsed. The
  // newest sample is repeated, so (0, 1) becomes (1, 1).
  chart.Advance(0);
  EXPECT_EQ(chart.GetCurve(0).GetSample(0), 1);
  EXPECT_EQ(chart.GetCurve(0).GetSample(1), 1);
  EXPECT_EQ(chart.GetCurve(0).GetMinimum(), 0) << "kept until the next SetLastSample";
  EXPECT_EQ(chart.GetMinScale(), -5) << "auto scale off keeps the configured range";
  EXPECT_EQ(chart.GetMaxScale(), 5);
  // Equal extremes give a range of one, also at the largest integer.
  koGraphicCurve flat;
  flat.AddCurves(1);
  flat.SetSamplesPerCurve(1);
  flat.SetAutoScale(true);
  flat.SetLastSample(0, 7);
  // Auto scale takes the range from the samples. The only one is 7, so the range is widened to 7
  // to 8 and also becomes the chart's scale.
  flat.Advance(0);
  EXPECT_EQ(flat.GetOverallMinimum(), 7);
  EXPECT_EQ(flat.GetOverallMaximum(), 8);
  EXPECT_EQ(flat.GetMaxScale(), 8);
  flat.SetLastSample(0, 2147483647);
  // The first Advance used up the time a new chart starts with, so a whole 1000 is passed for the
  // next update. One more than this sample does not fit in 32 bits, so only the order of the two
  // ends is checked, not their values.
  flat.Advance(1000);
  EXPECT_LT(flat.GetOverallMinimum(), flat.GetOverallMaximum());
  // A length of 0 leaves the arrays as they are.
  flat.SetSamplesPerCurve(0);
  EXPECT_EQ(flat.GetCurve(0).GetCount(), 1);
}

class CurveWidgetTest : public koOverlayFixture {};

// Loads a chart from its definition, then copies it. The copy takes the settings and the curves'
// visibility but has sample arrays of its own, so the sample written to the source reads 0 in the
// copy and is still 9 in the source.
TEST_F(CurveWidgetTest, KeysConfigureTheChartAndCopiesOwnTheirSamples) {
  WriteText("curve.ini",
            "[Chart]\nTYPE = CURVE\nPARENT = ROOT\nVISIBLE = 1\nENABLE = 1\nSIZE = 0 0 101 21\n"
            "GC_MIN_SCALE = -10\nGC_MAX_SCALE = 10\nGC_NB_CURVES = 3\nGC_SAMPLES_PER_CURVE = 5\n"
            "GC_UPDATE_TIME = 250\nGC_CURVE0_VISIBLE = 1\nGC_CURVE0_COLOR = 0 255 0 7\n"
            "GC_CURVE1_COLOR = 255 0 0 255\nGC_CURVE2_VISIBLE = 0\n"
            "[Hostile]\nTYPE = CURVE\nPARENT = ROOT\nGC_NB_CURVES = 2000000000\nGC_SAMPLES_PER_CURVE = 2000000000\n"
            "GC_MIN_SCALE = 4\nGC_MAX_SCALE = 4\n");
  ASSERT_TRUE(m_manager->LoadWidgetFile("curve.ini", nullptr));
  auto* w = static_cast<koWidgetGraphicCurve*>(m_manager->FindWidget("CHART", nullptr));
  ASSERT_NE(w, nullptr);
  const koGraphicCurve& c = w->GetCurve();
  EXPECT_EQ(c.GetMinScale(), -10);
  EXPECT_EQ(c.GetMaxScale(), 10);
  EXPECT_EQ(c.GetCurveCount(), 3);
  EXPECT_EQ(c.GetSamplesPerCurve(), 5);
  EXPECT_EQ(c.GetUpdateTime(), 250.f);
  EXPECT_TRUE(c.GetCurve(0).IsVisible());
  // The definition lists red, green, blue, alpha, and the value is packed with alpha on top: 0 255
  // 0 7 becomes 0x0700FF00.
  EXPECT_EQ(c.GetCurve(0).GetColour(), 0x0700FF00u);
  EXPECT_FALSE(c.GetCurve(1).IsVisible());
  EXPECT_EQ(c.GetCurve(1).GetColour(), 0u) << "the colour is read only after a visible key";
  // Absurd counts are refused; the widget stays and draws its background.
  auto* hostile = static_cast<koWidgetGraphicCurve*>(m_manager->FindWidget("HOSTILE", nullptr));
  ASSERT_NE(hostile, nullptr);
  EXPECT_EQ(hostile->GetCurve().GetCurveCount(), 0);
  EXPECT_EQ(hostile->GetCurve().GetSamplesPerCurve(), 0);
  w->GetCurve().SetLastSample(0, 9);
  auto* copy = static_cast<koWidgetGraphicCurve*>(Widget(m_manager->CreateCurve(Root())));
  copy->CopyFrom(*w);
  EXPECT_EQ(copy->GetCurve().GetCurveCount(), 3);
  EXPECT_EQ(copy->GetCurve().GetCurve(0).GetSample(4), 0) << "samples are not copied";
  EXPECT_TRUE(copy->GetCurve().GetCurve(0).IsVisible());
  EXPECT_EQ(w->GetCurve().GetCurve(0).GetSample(4), 9);
}

// A flat scale (maximum = minimum) draws the widget without its lines.
TEST_F(CurveWidgetTest, AnEmptyScaleDrawsNoLine) {
  auto* w = static_cast<koWidgetGraphicCurve*>(Widget(m_manager->CreateCurve(Root())));
  w->Show(true);
  w->SetScreenPosition(0, 0, false);
  w->SetSize(50, 50);
  w->GetCurve().AddCurves(1);
  w->GetCurve().SetSamplesPerCurve(4);
  w->GetCurve().SetCurveVisible(0, true);
  w->GetCurve().SetMinScale(3);
  w->GetCurve().SetMaxScale(3);
  // The curve is visible and has four samples, so nothing but the flat scale of 3 to 3 can hold
  // its lines back. The widget has no image or text either, hence a count that does not change at
  // all.
  const size_t before = DrawCalls();
  Frame();
  EXPECT_EQ(DrawCalls(), before);
}

// The viewport in force while the view processes its data, stored by a callback that captures
// nothing.
kgViewPort g_seen;

TEST_F(CurveWidgetTest, TheRenderViewSetsItsViewportWhileItProcesses) {
  WriteText("view.ini",
            "[View]\nTYPE = RENDER\nPARENT = ROOT\nVISIBLE = 1\nENABLE = 1\nSIZE = 30 40 200 100\n"
            "RV_SCENEGRAPH = menu\n[Deep]\nTYPE = RENDER\nPARENT = ROOT\nRV_ZMIN = 0.25\nRV_ZMAX = 0.5\n");
  ASSERT_TRUE(m_manager->LoadWidgetFile("view.ini", nullptr));
  auto* view = static_cast<koWidgetRenderView*>(m_manager->FindWidget("VIEW", nullptr));
  auto* deep = static_cast<koWidgetRenderView*>(m_manager->FindWidget("DEEP", nullptr));
  ASSERT_TRUE(view && deep);
  // Without the depth keys the view covers the full range from 0 to 1.
  EXPECT_EQ(view->GetDepthMin(), 0.f);
  EXPECT_EQ(view->GetDepthMax(), 1.f);
  EXPECT_EQ(deep->GetDepthMin(), 0.25f);
  EXPECT_EQ(deep->GetDepthMax(), 0.5f);
  EXPECT_STREQ(view->GetSceneGraphName().GetText(), "menu");
  EXPECT_EQ(view->FindSceneGraph(), nullptr) << "the registry holds no entry of that name";
  // The state cache has to be read from inside the callback: by the time Frame returns, the
  // earlier viewport is back in place, as the comparison of before and after shows.
  view->CreateCallbackTable()->OnProcessData = [](koWidget*, std::intptr_t) {
    g_pEngine->GetStateCache()->GetViewport(&g_seen);
  };
  kgViewPort before;
  m_engine->GetStateCache()->GetViewport(&before);
  Frame();
  EXPECT_EQ(g_seen.X, 30u);
  EXPECT_EQ(g_seen.Y, 40u);
  EXPECT_EQ(g_seen.Width, 200u);
  EXPECT_EQ(g_seen.Height, 100u);
  kgViewPort after;
  m_engine->GetStateCache()->GetViewport(&after);
  EXPECT_EQ(after.X, before.X);
  EXPECT_EQ(after.Width, before.Width);
  EXPECT_EQ(after.Height, before.Height);
  // Moving the widget moves the viewport.
  view->SetPosition(60, 10, false);
  Frame();
  EXPECT_EQ(g_seen.X, 60u);
  EXPECT_EQ(g_seen.Y, 10u);
}

}  // namespace
