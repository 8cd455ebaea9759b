// Buttons and group boxes: clicks, switches, radio groups and the frame
// an image shows.
#include "OverlayWidget/Objects/koWidgetButton.h"
#include "OverlayWidget/Objects/koWidgetGroupBox.h"
#include "koOverlayFixture.h"

namespace {

// Clicks are counted at file scope because the callback that Button installs captures nothing. The
// fixture's SetUp sets the count back to zero, since a global would otherwise carry the clicks of
// one test into the next.
int g_clicks = 0;

class ButtonTest : public koOverlayFixture {
 protected:
  void SetUp() override {
    koOverlayFixture::SetUp();
    g_clicks = 0;
  }

  // Gives a visible 20 x 20 button at (x, 0). Both the start state and the current state are set,
  // because a button left without a state stays at -1 and ignores presses.
  koWidgetButton* Button(koWidget* parent, f32 x, i32 subType, i32 start = koWidgetButton::kUp) {
    auto* b = static_cast<koWidgetButton*>(Widget(m_manager->CreateButton(parent)));
    b->Show(true);
    b->SetSize(20, 20);
    b->SetScreenPosition(x, 0, false);
    b->SetSubType(subType);
    b->SetStartState(start);
    b->SetState(start);
    b->CreateCallbackTable()->OnMouseUp = [](koWidget*, i32, const koMouseState*) {
      ++g_clicks;
      return true;
    };
    return b;
  }

  // Process runs between the move and the press, so the widget under the new pointer position has
  // the focus before the button goes down. The height is fixed at 5, inside the 20 pixel buttons:
  // x = 65 hits the one at 60.
  void Click(i32 x) {
    m_manager->OnMouseMove(x, 5);
    m_manager->Process();
    m_manager->HoldButton(0);
    m_manager->ReleaseButton(0);
  }
};

TEST_F(ButtonTest, ANormalButtonClicksOnceAndSpringsBack) {
  koWidgetButton* b = Button(Root(), 0, koWidgetButton::kNormal);
  m_manager->OnMouseMove(5, 5);
  m_manager->Process();
  m_manager->HoldButton(0);
  EXPECT_EQ(b->GetState(), koWidgetButton::kDown);
  m_manager->ReleaseButton(0);
  EXPECT_EQ(b->GetState(), koWidgetButton::kUp);
  EXPECT_EQ(g_clicks, 1);
  // Pressed, then the pointer leaves: the focus loss brings it back.
  m_manager->HoldButton(0);
  // Button 1 is released, not the held button 0, so the press is not ended by its own release
  // before the focus goes.
  m_manager->ReleaseButton(1);
  b->SetFocus(false);
  EXPECT_EQ(b->GetState(), koWidgetButton::kUp);
  // A button without a state ignores presses.
  koWidgetButton* blank = static_cast<koWidgetButton*>(Widget(m_manager->CreateButton(Root())));
  // Called on the widget directly: the blank button was given no position or size, so a press
  // through the manager need not reach it.
  blank->OnMouseDown(0, &m_manager->GetMouseState());
  EXPECT_EQ(blank->GetState(), -1);
}

TEST_F(ButtonTest, RadioGroupsReleaseTheOtherButtons) {
  auto* group = static_cast<koWidgetGroupBox*>(Widget(m_manager->CreateTyped(Root(), koTYPE_GROUP)));
  group->Show(true);
  group->SetSize(200, 20);
  group->SetScreenPosition(0, 0, false);
  koWidgetButton* a = Button(group, 0, koWidgetButton::kSwitch);
  koWidgetButton* b = Button(group, 30, koWidgetButton::kNormal, koWidgetButton::kDown);
  koWidgetButton* c = Button(group, 60, koWidgetButton::kSwitch);
  Click(5);
  EXPECT_EQ(a->GetState(), koWidgetButton::kDown);
  EXPECT_EQ(b->GetState(), koWidgetButton::kUp) << "released whatever its sub type";
  EXPECT_EQ(c->GetState(), koWidgetButton::kUp);
  Click(65);
  EXPECT_EQ(a->GetState(), koWidgetButton::kUp);
  EXPECT_EQ(c->GetState(), koWidgetButton::kDown);
  Click(65);
  EXPECT_EQ(c->GetState(), koWidgetButton::kUp) << "the group may be left empty";
  group->SetNoEmptySelection(true);
  // The button is up at this point. The first click presses it, and the second, which emptied the
  // group before the flag was set, must now leave it down.
  Click(65);
  Click(65);
  EXPECT_EQ(c->GetState(), koWidgetButton::kDown) << "no empty selection";
  // The flag is not copied.
  auto* copy = static_cast<koWidgetGroupBox*>(Widget(m_manager->CreateTyped(Root(), koTYPE_GROUP)));
  copy->CopyFrom(*group);
  EXPECT_FALSE(copy->IsNoEmptySelection());
}

// Frames 0-7: disabled or enabled, up or down, under the pointer unless the
// skip list names the pointer frames.
TEST_F(ButtonTest, TheImageFrameFollowsTheState) {
  // 128 x 64 texels hold exactly the eight frames of 32 x 32 that the definitions ask for, four
  // across and two down.
  WriteTga("button.tga", 128, 64, [](int, int) { return 0xFFFFFFFFu; });
  WriteText("buttons_graphics.ini",
            "[Eight]\nFILENAME = button.tga\nSIZE = 0 0 32 32\nNB_OBJECTS = 8\n"
            "[NoHover]\nFILENAME = button.tga\nSIZE = 0 0 32 32\nNB_OBJECTS = 8\nSKIP_LIST = 1 3 5 7\n");
  ASSERT_TRUE(koWidgetManager::LoadGraphicsFile("buttons_graphics.ini"));
  koWidgetButton* b = Button(Root(), 0, koWidgetButton::kNormal);
  b->SetTexture(krString("eight"));
  // The expected frame is 4 if enabled, plus 2 if down, plus 1 under the pointer: enabled, down
  // and pointed at gives 7. NOHOVER skips the odd frames, so the same state falls back to 6.
  struct Case {
    bool enabled, down, pointer;
    const char* image;
    u16 frame;
  };
  for (const Case& c :
       {Case{false, false, false, "EIGHT", 0}, Case{false, true, false, "EIGHT", 2},
        Case{true, false, false, "EIGHT", 4}, Case{true, true, false, "EIGHT", 6}, Case{true, false, true, "EIGHT", 5},
        Case{true, true, true, "EIGHT", 7}, Case{true, true, true, "NOHOVER", 6}}) {
    SCOPED_TRACE(c.frame);
    b->SetTexture(krString(c.image));
    b->SetEnable(c.enabled);
    b->SetState(c.down ? koWidgetButton::kDown : koWidgetButton::kUp);
    m_manager->OnMouseMove(c.pointer ? 5 : 500, c.pointer ? 5 : 500);
    Frame();
    // The comma keeps both calls under the condition. The first Frame lets the button notice the
    // pointer; setting the state again and drawing once more means that the frame is read with the
    // wanted state, whatever the pointer's arrival did to it.
    if (c.pointer) b->SetState(c.down ? koWidgetButton::kDown : koWidgetButton::kUp), Frame();
    EXPECT_EQ(b->GetDrawAttr().GetFrame(), c.frame);
  }
}

}  // namespace
