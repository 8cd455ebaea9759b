// The in-game panel tree: showing and hiding through the root widget, one
// sub-panel at a time with its button pressed, processing only while shown,
// the binding of the root's presses, and the destruction of the tree.
#include <gtest/gtest.h>

#include "Core/krMem.h"
#include "FrameworkBase/wdLogChannels.h"
#include "GameModeController/gmoInterfacePanel.h"
#include "OverlayWidget/Objects/koWidgetButton.h"
#include "TestSupport.h"
#include "krOverlayWidget/koOverlayFixture.h"

namespace {

i32 g_destroyed = 0;

// A panel whose parts the test sets, counting its steps.
class Probe : public gmoInterfacePanel {
 public:
  ~Probe() override { ++g_destroyed; }
  void Process() override {
    ++m_processed;
    gmoInterfacePanel::Process();
  }
  bool BuildInterface() override {
    ++m_built;
    return gmoInterfacePanel::BuildInterface();
  }
  Probe* Add() {
    Probe* sub = KR_NEW(krMEMCAT_DEFAULT, Probe);
    AddSubPanel(sub);
    return sub;
  }
  using gmoInterfacePanel::AddButton;
  using gmoInterfacePanel::SetRootWidget;
  i32 m_processed = 0;
  i32 m_built = 0;
};

class PanelTree : public koOverlayFixture {
 protected:
  void SetUp() override {
    koOverlayFixture::SetUp();
    if (HasFatalFailure()) return;
    WriteText("panels.ini",
              "[#DEFAULT]\nVISIBLE = 1\nENABLE = 1\n"
              "[P_ROOT]\nTYPE = WIDGET\nPARENT = ROOT\nSIZE = 0 0 100 100\n"
              "[P_B0]\nTYPE = BUTTON\nPARENT = P_ROOT\nSIZE = 0 0 10 10\n"
              "[P_B1]\nTYPE = BUTTON\nPARENT = P_ROOT\nSIZE = 10 0 10 10\n"
              "[P_B2]\nTYPE = BUTTON\nPARENT = P_ROOT\nSIZE = 20 0 10 10\n"
              "[P_PLAIN]\nTYPE = WIDGET\nPARENT = P_ROOT\nSIZE = 30 0 10 10\n");
    ASSERT_TRUE(m_manager->LoadWidgetFile("panels.ini", nullptr));
    for (const char* name : {"P_B0", "P_B1", "P_B2"}) {
      m_buttons.push_back(gmoInterfacePanel::FindButton(name));
      ASSERT_NE(m_buttons.back(), nullptr) << name;
      m_buttons.back()->SetState(gmoBUTTON_UP);
    }
  }
  koWidget* Root() const { return m_manager->FindWidget("P_ROOT", nullptr); }
  std::vector<koWidgetButton*> m_buttons;
};

TEST_F(PanelTree, OneSubPanelAtATimeWithItsButtonDown) {
  Probe panel;
  Probe* first = panel.Add();
  Probe* second = panel.Add();
  for (koWidgetButton* b : m_buttons) panel.AddButton(b);
  ASSERT_TRUE(panel.SetRootWidget("P_ROOT"));
  panel.Show();

  struct Step {
    u32 index;
    bool firstShown, secondShown;
    i32 states[3];
  };
  // More buttons than sub-panels: index 2 only presses its button.
  const Step steps[] = {{0, true, false, {2, 1, 1}}, {1, false, true, {1, 2, 1}}, {2, false, true, {1, 2, 2}}};
  for (const Step& s : steps) {
    panel.ShowSubPanel(s.index);
    EXPECT_EQ(first->IsShown(), s.firstShown) << s.index;
    EXPECT_EQ(second->IsShown(), s.secondShown) << s.index;
    for (u32 b = 0; b < 3; ++b) EXPECT_EQ(m_buttons[b]->GetState(), s.states[b]) << s.index << " button " << b;
  }
  // The toggle hides the shown one and releases its button.
  panel.ToggleSubPanel(1);
  EXPECT_FALSE(second->IsShown());
  EXPECT_EQ(m_buttons[1]->GetState(), gmoBUTTON_UP);
  panel.ToggleSubPanel(1);
  EXPECT_TRUE(second->IsShown());
  // Past both arrays nothing changes.
  panel.ShowSubPanel(7);
  panel.HideSubPanel(7);
  EXPECT_TRUE(second->IsShown());

  // A button in another state is never changed by the sub-panel operations.
  m_buttons[0]->SetState(3);
  panel.ShowSubPanel(0);
  EXPECT_EQ(m_buttons[0]->GetState(), 3);
  panel.HideAllSubPanels();
  EXPECT_EQ(m_buttons[0]->GetState(), 3);
}

TEST_F(PanelTree, ShowHideAndProcessFollowTheShownFlag) {
  Probe panel;
  Probe* sub = panel.Add();
  for (koWidgetButton* b : m_buttons) panel.AddButton(b);
  ASSERT_TRUE(panel.SetRootWidget("P_ROOT"));
  EXPECT_FALSE(panel.IsShown()) << "hidden from construction";
  // Show on a visible root sets only the flag.
  ASSERT_TRUE(Root()->IsVisible());
  panel.Show();
  EXPECT_TRUE(panel.IsShown());
  EXPECT_TRUE(Root()->IsVisible());
  panel.Process();
  EXPECT_EQ(sub->m_processed, 1);
  // Hide on a hidden root still hides the sub-panels and releases buttons.
  panel.ShowSubPanel(0);
  Root()->Show(false);
  panel.Hide();
  EXPECT_FALSE(panel.IsShown());
  EXPECT_FALSE(sub->IsShown());
  EXPECT_EQ(m_buttons[0]->GetState(), gmoBUTTON_UP);
  // A hidden panel does not reach its sub-panels, even a shown one.
  sub->Show();
  panel.Process();
  EXPECT_EQ(sub->m_processed, 1);
  panel.Show();
  EXPECT_TRUE(Root()->IsVisible());
}

TEST_F(PanelTree, BuildingBindsTheRootAndHidesTheTree) {
  Probe panel;
  Probe* sub = panel.Add();
  ASSERT_TRUE(panel.SetRootWidget("P_ROOT"));
  ASSERT_TRUE(panel.BuildInterface());
  EXPECT_EQ(sub->m_built, 1);
  EXPECT_FALSE(panel.IsShown());
  EXPECT_FALSE(Root()->IsVisible());
  // Presses and releases on the background are the interface's.
  const koWidgetCallbacks* callbacks = Root()->GetCallbacks();
  ASSERT_NE(callbacks, nullptr);
  ASSERT_NE(callbacks->OnMouseDown, nullptr);
  ASSERT_NE(callbacks->OnMouseUp, nullptr);
  EXPECT_TRUE(callbacks->OnMouseDown(Root(), 0, nullptr));
  EXPECT_TRUE(callbacks->OnMouseUp(Root(), 0, nullptr));
}

TEST_F(PanelTree, MissingWidgetsAreLoggedAndLeftOut) {
  TestSupport::LogCapture log({wdLOG_EDITOR_WARNING});
  EXPECT_EQ(gmoInterfacePanel::FindButton("P_NOWHERE"), nullptr);
  EXPECT_EQ(gmoInterfacePanel::FindButton("P_PLAIN"), nullptr) << "not a button";
  const std::vector<std::string> lines = log.On(wdLOG_EDITOR_WARNING);
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_NE(lines[0].find("P_NOWHERE"), std::string::npos);
  EXPECT_NE(lines[1].find("P_PLAIN"), std::string::npos);
  // A panel without its root still shows and hides.
  Probe panel;
  EXPECT_FALSE(panel.SetRootWidget("P_NOWHERE"));
  panel.Show();
  EXPECT_TRUE(panel.IsShown());
  panel.Hide();
  EXPECT_FALSE(panel.IsShown());
}

TEST(gmoInterfacePanelTree, DestroyingTheRootDestroysEveryDescendantOnce) {
  g_destroyed = 0;
  {
    Probe root;
    Probe* a = root.Add();
    a->Add();
    a->Add()->Add();
    root.Add();
    // A panel without sub-panels or buttons: showing index 0 changes nothing.
    Probe empty;
    empty.ShowSubPanel(0);
    EXPECT_FALSE(empty.IsShown());
  }
  EXPECT_EQ(g_destroyed, 7);  // the six of the tree and the empty one
}

}  // namespace
