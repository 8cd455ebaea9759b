// Scroll bars and progress bars: the thumb's geometry, clicks, drags, the
// wheel and the arrow repeat; the fill and colour of a progress bar.
#include "OverlayWidget/Objects/koWidgetProgressBar.h"
#include "OverlayWidget/Objects/koWidgetScrollBar.h"
#include "koOverlayFixture.h"

namespace {

class ScrollTest : public koOverlayFixture {
 protected:
  // A horizontal bar 200 x 20 at (0, 0): arrows of 20.
  koWidgetScrollBar* Bar(i32 type = koTYPE_HSCROLL, f32 length = 200.f) {
    // The cast holds only for the two scroll types, so type must be koTYPE_HSCROLL or
    // koTYPE_VSCROLL.
    auto* bar = static_cast<koWidgetScrollBar*>(Widget(m_manager->CreateTyped(Root(), type)));
    bar->Show(true);
    bar->SetScreenPosition(0, 0, false);
    if (type == koTYPE_HSCROLL)
      bar->SetSize(length, 20);
    else
      bar->SetSize(20, length);
    // Called after the bar is placed and sized, since the arrows and the thumb are laid out within
    // that rectangle.
    bar->CreateChildren();
    return bar;
  }
  // Process has to run between the move and the press, because the focus passes to the part under
  // the mouse there. The button stays down, so the caller must release it.
  void Press(i32 x, i32 y) {
    m_manager->OnMouseMove(x, y);
    m_manager->Process();
    m_manager->HoldButton(0);
  }
};

TEST_F(ScrollTest, TheThumbFollowsRangeAndPosition) {
  koWidgetScrollBar* bar = Bar();
  EXPECT_EQ(bar->GetRange(), 1);
  // 200 less two arrows of 20 leaves 160. With a range of 1 there is nowhere to move, hence a
  // track of 0.
  EXPECT_EQ(bar->GetThumb()->GetWidth(), 160.f) << "a fresh bar's thumb fills the space between the arrows";
  EXPECT_EQ(bar->GetThumb()->GetX(), 20.f);
  EXPECT_EQ(bar->GetSecondArrow()->GetX(), 180.f);
  EXPECT_EQ(bar->GetTrackLength(), 0);
  struct Case {
    i32 position, range;
    i32 expectPosition;
    f32 thumb, track, thumbX;
  };
  // Thumb and track always add up to 160. The thumb sits at 20 + track * position / (range - 1) in
  // whole numbers, so position 9 of 10 gives 20 + 35 = 55 and 50 of 100 gives 20 + 78 = 98.
  // Positions are held to 0 up to range - 1, which turns -4 into 0 and 10 into 9. At a range of
  // 100 the thumb is down to 5 units.
  const Case cases[] = {
      {9, 10, 9, 125, 35, 55},
      {0, 10, 0, 125, 35, 20},
      {-4, 10, 0, 125, 35, 20},
      {10, 10, 9, 125, 35, 55},
      {50, 100, 50, 5, 155, 20 + 155 * 50 / 99},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.position);
    bar->SetPosition(c.position, c.range);
    EXPECT_EQ(bar->GetPosition(), c.expectPosition);
    EXPECT_EQ(bar->GetThumb()->GetWidth(), c.thumb);
    EXPECT_EQ(bar->GetTrackLength(), c.track);
    EXPECT_EQ(bar->GetThumb()->GetX(), c.thumbX);
  }
  // The vertical bar works alike along y.
  koWidgetScrollBar* v = Bar(koTYPE_VSCROLL);
  v->SetPosition(9, 10);
  EXPECT_EQ(v->GetThumb()->GetHeight(), 125.f);
  EXPECT_EQ(v->GetThumb()->GetY(), 55.f);
  // Only the length along the bar follows the range; across it the thumb keeps the full 20.
  EXPECT_EQ(v->GetThumb()->GetWidth(), 20.f);
}

TEST_F(ScrollTest, ClicksDragsAndTheWheelMoveThePosition) {
  koWidgetScrollBar* bar = Bar();
  bar->SetPosition(5, 10);  // thumb at 20 + 35 * 5 / 9 = 39
  Press(30, 10);            // the track left of the thumb
  m_manager->ReleaseButton(0);
  // A click on the track moves by 3 positions at this range, while an arrow moves by 1.
  EXPECT_EQ(bar->GetPosition(), 2);
  Press(190, 10);  // the right arrow
  m_manager->ReleaseButton(0);
  EXPECT_EQ(bar->GetPosition(), 3);
  Press(5, 10);
  m_manager->ReleaseButton(0);
  EXPECT_EQ(bar->GetPosition(), 2);
  Press(170, 10);  // the track right of the thumb (27 to 152)
  m_manager->ReleaseButton(0);
  EXPECT_EQ(bar->GetPosition(), 5);
  // The mouse is put over the bar first so that the wheel reaches it.
  m_manager->OnMouseMove(100, 10);
  m_manager->Process();
  m_manager->OnMouseWheel(-120);
  EXPECT_EQ(bar->GetPosition(), 6) << "a notch towards the user moves one position forward";
  // 240 is two notches, so 6 goes back to 4.
  m_manager->OnMouseWheel(240);
  EXPECT_EQ(bar->GetPosition(), 4);
  // Dragging the thumb: position = (x - 20) * range / track.
  const i32 thumbX = static_cast<i32>(bar->GetThumb()->GetX()) + 3;
  Press(thumbX, 10);
  EXPECT_TRUE(bar->IsDragging());
  m_manager->OnMouseMove(20 + 28, 10);
  // The pointer's own x counts, not where the thumb was grabbed: 28 * 10 / 35 = 8.
  EXPECT_EQ(bar->GetPosition(), 28 * 10 / 35);
  // The drag goes on outside the bar, and the result of 480 * 10 / 35 = 137 is held to 9.
  m_manager->OnMouseMove(500, 10);
  EXPECT_EQ(bar->GetPosition(), 9);
  m_manager->ReleaseButton(0);
  EXPECT_FALSE(bar->IsDragging());
  m_manager->OnMouseMove(20, 10);
  EXPECT_EQ(bar->GetPosition(), 9) << "released: moving does nothing";
}

// A bar too short for its arrows and a 5-unit thumb has a track of 0 or
// less: dragging along it leaves the position alone.
TEST_F(ScrollTest, ABarTooShortForItsThumbCannotBeDragged) {
  // The arrows alone need 40 of the 30 units. The drag formula divides by the track length, so a
  // track of 0 would divide by zero and a negative one would turn the direction round.
  koWidgetScrollBar* bar = Bar(koTYPE_HSCROLL, 30.f);
  bar->SetPosition(4, 10);
  EXPECT_LE(bar->GetTrackLength(), 0);
  Press(static_cast<i32>(bar->GetThumb()->GetX()) + 1, 10);
  m_manager->OnMouseMove(25, 10);
  m_manager->OnMouseMove(0, 10);
  EXPECT_EQ(bar->GetPosition(), 4);
  m_manager->ReleaseButton(0);
}

TEST_F(ScrollTest, AHeldArrowRepeatsEveryPeriod) {
  // Frame times come from this clock, so it has to exist before the first Process.
  kgFakeClock clock;
  koWidgetScrollBar* bar = Bar();
  bar->SetPosition(0, 10);
  m_manager->Process();  // the frame time starts from the fake clock's 0
  Press(190, 10);
  // Sets the repeat timer to a known start after the press, which has itself already moved the bar
  // by one.
  m_manager->SetRepeatTimer(0);
  EXPECT_EQ(bar->GetPosition(), 1);
  i32 expected = 1;
  // The timer reads 60, 120, 80, 140 and 100 over these frames. The last value is exactly 100 and
  // does not repeat, because the timer has to exceed the period.
  for (LONGLONG t : {60, 120, 180, 240, 300}) {
    clock.SetTime(t);
    m_manager->Process();
  }
  // 60 ms per frame: the timer passes 100 at 120 (-> 20), 240 (-> 40) ... twice.
  expected += 2;
  EXPECT_EQ(bar->GetPosition(), expected);
  m_manager->ReleaseButton(0);
}

TEST_F(ScrollTest, DefinitionKeysSetPositionAndRange) {
  // Keys under #DEFAULT apply to the sections after it. Position and range take effect only as a
  // pair: H1 has both and its 12 is held to 9, while H2 and V1 each lack one.
  WriteText("bars.ini",
            "[#DEFAULT]\nPARENT = ROOT\nVISIBLE = 1\nENABLE = 1\n"
            "[H1]\nTYPE = HSCROLL\nSIZE = 0 0 200 20\nHS_POSITION = 12\nHS_RANGE = 10\n"
            "[H2]\nTYPE = HSCROLL\nSIZE = 0 30 200 20\nHS_RANGE = 10\n"
            "[V1]\nTYPE = VSCROLL\nSIZE = 0 60 20 200\nVS_POSITION = 3\n");
  ASSERT_TRUE(m_manager->LoadWidgetFile("bars.ini", nullptr));
  auto* h1 = static_cast<koWidgetScrollBar*>(m_manager->FindWidget("H1", nullptr));
  auto* h2 = static_cast<koWidgetScrollBar*>(m_manager->FindWidget("H2", nullptr));
  auto* v1 = static_cast<koWidgetScrollBar*>(m_manager->FindWidget("V1", nullptr));
  ASSERT_TRUE(h1 && h2 && v1);
  EXPECT_EQ(h1->GetPosition(), 9);
  EXPECT_EQ(h1->GetRange(), 10);
  EXPECT_EQ(h2->GetRange(), 1) << "one key missing: the constructed state stays";
  EXPECT_EQ(v1->GetPosition(), 0);
  EXPECT_EQ(v1->GetRange(), 1);
  // The loader builds the arrows and the thumb itself. Their names keep mixed case, unlike section
  // names, and the search is case-sensitive.
  EXPECT_NE(m_manager->FindWidget("HsBtnThmb", h1), nullptr);
  EXPECT_NE(m_manager->FindWidget("VsBtnUp", v1), nullptr);
}

TEST_F(ScrollTest, ProgressFillAndColourFollowTheValue) {
  auto* bar = static_cast<koWidgetProgressBar*>(Widget(m_manager->CreateProgressBar(Root())));
  bar->Show(true);
  bar->SetScreenPosition(10, 20, false);
  bar->SetSize(100, 10);
  // The colour depends on where the value lies between minimum and maximum: 0.25 is still red, 0.3
  // and 0.5 are orange, 0.7 and 0.75 yellow, 1 and above green.
  const u32 red = 0xFFFF0000u, orange = 0xFFFF7F00u, yellow = 0xFFFFFF00u, green = 0xFF00FF00u;
  struct Case {
    f32 value, minimum, maximum;
    bool vertical, zeroCentred;
    u32 colour;
    koRect fill;
  };
  // The fill is the value's share of the range times the bar's length: 60 of 200 gives 30 of 100
  // units. It is not cut at the end, so 300 of 200 gives 150. A vertical bar fills from the
  // bottom, so half of it starts at y 25. Zero centred, the fill runs from the middle at x 60 to
  // the value and is at least 1 wide, even for 0.
  const Case cases[] = {
      {60, 0, 200, false, false, orange, {10, 20, 30, 10}},    {50, 0, 200, false, false, red, {10, 20, 25, 10}},
      {140, 0, 200, false, false, yellow, {10, 20, 70, 10}},   {200, 0, 200, false, false, green, {10, 20, 100, 10}},
      {300, 0, 200, false, false, green, {10, 20, 150, 10}},  // above the last stop
      {5, 0, 10, true, false, orange, {10, 25, 100, 5}},       {0, -50, 50, false, true, orange, {60, 20, 1, 10}},
      {25, -50, 50, false, true, yellow, {60, 20, 25, 10}},    {-25, -50, 50, false, true, red, {35, 20, 25, 10}},
      {-25, -50, 50, true, true, red, {10, 22.5f, 100, 2.5f}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.value);
    bar->SetValueAndRange(c.value, c.minimum, c.maximum);
    bar->SetVertical(c.vertical);
    bar->SetZeroCentred(c.zeroCentred);
    EXPECT_EQ(bar->GetFillColour(), c.colour);
    koRect r{};
    ASSERT_TRUE(bar->GetFillRect(r));
    EXPECT_FLOAT_EQ(r.x, c.fill.x);
    EXPECT_FLOAT_EQ(r.y, c.fill.y);
    EXPECT_FLOAT_EQ(r.w, c.fill.w);
    EXPECT_FLOAT_EQ(r.h, c.fill.h);
  }
  // An empty range has no fill and draws nothing.
  bar->SetValueAndRange(3, 7, 7);
  koRect r{};
  EXPECT_FALSE(bar->GetFillRect(r));
  Frame();
  // The pixel lies within the bar, which starts at (10, 20), and keeps the background.
  EXPECT_EQ(Pixel(12, 22), 0u);
}

}  // namespace
