// The widget base class and its messages: the focus and active chains,
// moves, the common tail of every message and the common definition keys.
#include <map>

#include "Core/krINI.h"
#include "koOverlayFixture.h"

namespace {

// What the callbacks of the widgets under test saw.
struct Seen {
  std::vector<std::pair<i32, koMsgValue>> notes;
  std::vector<i32> events;
  int visible = 0, enable = 0, focus = 0;
  f32 movedX = 0.f;
};
std::map<const koWidget*, Seen> g_seen;

class WidgetTest : public koOverlayFixture {
 protected:
  void SetUp() override {
    koOverlayFixture::SetUp();
    g_seen.clear();
  }

  // A visible, enabled child of the parent at (x, y, w, h), z and priority,
  // watched by the callbacks above.
  koWidget* Child(koWidget* parent, f32 x, f32 y, f32 w, f32 h, f32 z = 0.5f, i32 priority = 0) {
    koWidget* w0 = Widget(m_manager->CreateWidget(parent));
    w0->Show(true);
    w0->SetSize(w, h);
    w0->SetScreenPosition(x, y, false);
    w0->SetZ(z);
    w0->SetPriority(priority);
    koWidgetCallbacks* c = w0->CreateCallbackTable();
    c->OnNotify = [](koWidget* w, i32 code, koMsgValue v) { g_seen[w].notes.push_back({code, v}); };
    c->OnEvent = [](koWidget* w, i32 id, koMsgValue, koMsgValue, koMsgValue, koMsgValue) {
      g_seen[w].events.push_back(id);
    };
    c->OnVisible = [](koWidget* w) { ++g_seen[w].visible; };
    c->OnEnable = [](koWidget* w) { ++g_seen[w].enable; };
    c->OnFocus = [](koWidget* w, i32) { ++g_seen[w].focus; };
    c->OnMove = [](koWidget* w, f32 x, f32) { g_seen[w].movedX = x; };
    g_seen.clear();
    return w0;
  }

  void MouseAt(i32 x, i32 y) {
    m_manager->OnMouseMove(x, y);
    m_manager->Process();
  }
};

TEST_F(WidgetTest, TheRootKeepsItsActiveFlag) {
  koWidget* root = Root();
  EXPECT_TRUE(root->HasFlag(koWidget::kActive));
  root->SetActive(false);
  root->ClearActive();
  EXPECT_TRUE(root->HasFlag(koWidget::kActive));
  EXPECT_STREQ(root->GetName().GetText(), "ROOT");
  EXPECT_EQ(root->GetZ(), 1.f);
}

// The nearest child under the mouse gets the focus, the later one on a tie;
// z above 1 never; invisible ones may; a press holds the focus.
TEST_F(WidgetTest, FocusGoesToTheNearestChildUnderTheMouse) {
  koWidget* a = Child(Root(), 0, 0, 100, 100, 0.5f);
  koWidget* b = Child(Root(), 0, 0, 100, 100, 0.5f);
  koWidget* far = Child(Root(), 0, 0, 100, 100, 0.6f, 9);
  koWidget* beyond = Child(Root(), 200, 0, 50, 50, 1.5f);
  koWidget* hidden = Child(Root(), 300, 0, 50, 50, 0.5f);
  hidden->SetVisible(false);
  MouseAt(10, 10);
  EXPECT_EQ(Root()->GetFocusedChild(), b);
  EXPECT_TRUE(b->HasFlag(koWidget::kFocus));
  EXPECT_TRUE(b->HasFlag(koWidget::kActive));
  EXPECT_FALSE(a->HasFlag(koWidget::kFocus));
  EXPECT_FALSE(far->HasFlag(koWidget::kFocus));
  EXPECT_EQ(m_manager->GetWidgetUnderMouse(), b);

  MouseAt(210, 10);
  EXPECT_EQ(Root()->GetFocusedChild(), nullptr);
  EXPECT_FALSE(b->HasFlag(koWidget::kFocus));
  EXPECT_EQ(m_manager->GetWidgetUnderMouse(), Root()) << "z 1.5 is not nearer than the root";

  MouseAt(310, 10);
  EXPECT_EQ(Root()->GetFocusedChild(), hidden);
  EXPECT_EQ(m_manager->GetWidgetUnderMouse(), Root());

  MouseAt(10, 10);
  m_manager->HoldButton(0);
  MouseAt(310, 10);
  EXPECT_EQ(Root()->GetFocusedChild(), b) << "a press holds the focus";
  m_manager->ReleaseButton(0);
  MouseAt(310, 10);
  EXPECT_EQ(Root()->GetFocusedChild(), hidden);
  (void)beyond;
}

// Deleting a child of the root clears the root's chains; the root keeps
// its own focus, so the widgets inside its children still get theirs.
TEST_F(WidgetTest, NestedFocusSurvivesADeletionUnderTheRoot) {
  koWidget* panel = Child(Root(), 0, 0, 100, 100, 0.5f);
  koWidget* inner = Child(panel, 10, 10, 20, 20, 0.4f);
  koWidget* doomed = Child(Root(), 200, 0, 10, 10, 0.5f);
  m_manager->DeleteWidget(doomed, true);
  EXPECT_TRUE(Root()->HasFlag(koWidget::kFocus));
  MouseAt(15, 15);
  EXPECT_EQ(panel->GetFocusedChild(), inner);
  EXPECT_TRUE(inner->HasFlag(koWidget::kFocus));
}

TEST_F(WidgetTest, AHintTargetNeedsVisibilityAndTheWalkSkipsHiddenSubtrees) {
  koWidget* parent = Child(Root(), 0, 0, 100, 100, 0.5f);
  koWidget* inner = Child(parent, 0, 0, 50, 50, 0.4f);
  koWidget* far = Child(Root(), 0, 0, 100, 100, 1.5f);
  MouseAt(10, 10);
  EXPECT_EQ(m_manager->GetWidgetUnderMouse(), inner);
  parent->SetVisible(false);
  MouseAt(10, 10);
  EXPECT_EQ(m_manager->GetWidgetUnderMouse(), Root());
  (void)far;
}

// Message 1 with the current state and an unassigned id run only the
// common tail; message 0 repeats its effect.
TEST_F(WidgetTest, EveryMessageEndsWithTheCommonTail) {
  koWidget* w = Child(Root(), 0, 0, 10, 10);
  w->SendEvent(koMsgVisible, 1);
  w->SendEvent(90, 7);
  w->SendEvent(koMsgEnable, 1);
  w->SendEvent(koMsgVisible, 2);  // the lowest bit: off
  const Seen& s = g_seen[w];
  EXPECT_EQ(s.visible, 1);
  EXPECT_EQ(s.enable, 1);
  EXPECT_FALSE(w->IsVisible());
  EXPECT_EQ(s.events, (std::vector<i32>{1, 90, 0, 1}));
  const std::vector<std::pair<i32, koMsgValue>> notes = {{14, 1}, {14, 90}, {14, 0}, {14, 1}};
  EXPECT_EQ(s.notes, notes);
}

// Each message of the base class and what it sets; values keep only the
// bits the message uses.
TEST_F(WidgetTest, MessagesSetTheirFields) {
  koWidget* w = Child(Root(), 0, 0, 10, 10);
  struct FlagCase {
    i32 id;
    u32 flag;
  };
  for (const FlagCase& c :
       {FlagCase{16, koWidget::kDragging}, FlagCase{17, koWidget::kUserMovable}, FlagCase{18, koWidget::kDragAndDrop},
        FlagCase{19, koWidget::kBorder}, FlagCase{20, koWidget::kBackground}, FlagCase{36, koWidget::kAlignLeft},
        FlagCase{37, koWidget::kAlignRight}, FlagCase{38, koWidget::kAlignUp}, FlagCase{39, koWidget::kAlignDown},
        FlagCase{40, koWidget::kAlignCenter}, FlagCase{41, koWidget::kAlignUserDefined},
        FlagCase{43, koWidget::kKeepInside}}) {
    SCOPED_TRACE(c.id);
    w->SendEvent(c.id, 3);
    EXPECT_TRUE(w->HasFlag(c.flag));
    w->SendEvent(c.id, 2);
    EXPECT_FALSE(w->HasFlag(c.flag));
  }
  w->SendEvent(koMsgBorderColor, 1, 2, 3, 4);
  w->SendEvent(koMsgBackColor, 0x105, 6, 7, 8);
  w->SendEvent(koMsgImageColor, 9, 10, 11, 12);
  w->SendEvent(koMsgTextColor, 13, 14, 15, 16);
  EXPECT_EQ(w->GetDrawAttr().GetBorderColor(), 0x04010203u);
  EXPECT_EQ(w->GetDrawAttr().GetBackColor(), 0x08050607u);
  EXPECT_EQ(w->GetDrawAttr().GetImageColor(), 0x0C090A0Bu);
  EXPECT_EQ(w->GetDrawAttr().GetTextColor(), 0x100D0E0Fu);
  w->SendEvent(koMsgPriority, 0x1FF);
  w->SendEvent(koMsgSecondPriority, 0x2AB);
  w->SendEvent(koMsgUserId, -9);
  w->SendEvent(koMsgFont, 0x102);
  w->SendEvent(koMsgTextHeight, 0x10C);
  w->SendEvent(koMsgJustify, 0xFF);
  w->SendEvent(koMsgFrame, 0x107);
  EXPECT_EQ(w->GetPriority(), 0xFFu);
  EXPECT_EQ(w->GetSecondPriority(), 0xABu);
  EXPECT_EQ(w->GetType(), koTYPE_WIDGET);
  EXPECT_EQ(w->GetUserId(), -9);
  EXPECT_EQ(w->GetDrawAttr().GetFont(), 2);
  EXPECT_EQ(w->GetDrawAttr().GetTextHeight(), 12);
  EXPECT_EQ(w->GetDrawAttr().GetJustify(), 0x7F);
  EXPECT_EQ(w->GetDrawAttr().GetFrame(), 7);
  // An image name the registry lacks gives no image.
  w->SetTexture(krString("NOSUCHIMAGE"));
  EXPECT_FALSE(w->GetDrawAttr().HasImage());
  // The event hook gives the result of every message.
  koGetWidgetHooks().event = [](koWidget*, i32 id, koMsgValue, koMsgValue, koMsgValue, koMsgValue) { return id + 1; };
  EXPECT_EQ(w->SendEvent(90), 91);
  koGetWidgetHooks().event = nullptr;
  EXPECT_EQ(w->SendEvent(90), 0);
}

TEST_F(WidgetTest, TextsAndHintsKeepTheirValueForAnEmptySource) {
  koWidget* w = Child(Root(), 0, 0, 10, 10);
  const krWString hello = Wide("hello"), empty;
  w->SetText(hello);
  w->SetText(empty);
  EXPECT_EQ(w->GetText()->GetLength(), 5u);
  w->ClearText();
  ASSERT_NE(w->GetText(), nullptr);
  EXPECT_TRUE(w->GetText()->IsEmpty());
  // CopyFrom keeps the own text when the other has none, and takes the type.
  koWidget* other = Child(Root(), 5, 5, 20, 20);
  w->SetText(hello);
  w->CopyFrom(*other);
  EXPECT_EQ(w->GetText()->GetLength(), 5u);
  EXPECT_EQ(w->GetWidth(), 20.f);
  // The name: an empty one or the widget's own leaves it.
  w->SetName(krString("FIRST"));
  w->SetName(krString());
  w->SetName(w->GetName());
  EXPECT_STREQ(w->GetName().GetText(), "FIRST");
}

TEST_F(WidgetTest, MovesClampToTheParentAndCarryTheSubtree) {
  koWidget* parent = Child(Root(), 100, 100, 200, 100);
  koWidget* wide = Child(parent, 100, 100, 210, 20);
  koWidget* inner = Child(wide, 110, 105, 5, 5);
  wide->SetScreenPosition(150, 120, true);
  EXPECT_EQ(wide->GetX(), 90.f) << "the right edge of the parent";
  EXPECT_EQ(wide->GetY(), 120.f);
  EXPECT_EQ(g_seen[wide].movedX, 150.f) << "OnMove reports the asked x";
  EXPECT_EQ(inner->GetX(), 100.f);
  EXPECT_EQ(inner->GetY(), 125.f);
  // Contains: the right and bottom edges are outside.
  EXPECT_TRUE(parent->Contains(100, 100));
  EXPECT_FALSE(parent->Contains(300, 150));
  koWidget* flat = Child(parent, 110, 110, 0, 10);
  EXPECT_FALSE(flat->ContainsRect(flat->GetRect()));
  EXPECT_TRUE(parent->ContainsRect({100, 100, 200, 100}));
  // Relative placement, and a point outside the parent refused.
  EXPECT_FALSE(inner->MoveInParent(250, 10));
  EXPECT_TRUE(inner->MoveInParent(10, 10));
  EXPECT_EQ(inner->GetX(), 100.f);
  EXPECT_EQ(inner->GetY(), 130.f);
  EXPECT_FALSE(inner->MoveInParent(10, 10)) << "already there";
}

TEST_F(WidgetTest, DraggingFollowsTheMouseAndStopsOnAFocusChange) {
  koWidget* panel = Child(Root(), 10, 10, 50, 50);
  panel->SetUserMovable(true);
  MouseAt(20, 20);
  m_manager->HoldButton(2);  // code 1, the dragging button
  EXPECT_TRUE(panel->HasFlag(koWidget::kDragging));
  m_manager->OnMouseMove(25, 27);
  EXPECT_EQ(panel->GetX(), 15.f);
  EXPECT_EQ(panel->GetY(), 17.f);
  panel->SetFocus(false);
  EXPECT_FALSE(panel->HasFlag(koWidget::kDragging));
}

// The common keys of a definition, read through the manager's loader.
TEST_F(WidgetTest, DefinitionKeysSetTheWidget) {
  WriteText("keys.ini",
            "[#DEFAULT]\nTYPE = WIDGET\nVISIBLE = 1\nENABLE = 1\n"
            "[Panel]\nPARENT = ROOT\nSIZE = 200 100 400 300\nPRIORITY = 3\nUSER_ID = 42\nBACK_COLOR = 10 20 30 40\n"
            "[Child]\nPARENT = PANEL\nSIZE = 10 20 100 30\nTEXT = nokey\nTEXT_JUSTIFY = X DOWN\n"
            "[Center]\nPARENT = PANEL\nTEXT_JUSTIFY = center left\nX = 1\nY = 2\nWIDTH = 3\n"
            "[Odd]\nPARENT = PANEL\nTEXT_JUSTIFY = LEFT middle\nVISIBLE = 2\nZPRIORITY = 0.25\n");
  ASSERT_TRUE(m_manager->LoadWidgetFile("keys.ini", nullptr));
  koWidget* panel = m_manager->FindWidget("PANEL", nullptr);
  koWidget* child = m_manager->FindWidget("CHILD", panel);
  ASSERT_NE(child, nullptr);
  EXPECT_EQ(m_manager->FindWidget("child", nullptr), nullptr) << "names compare with case";
  EXPECT_EQ(panel->GetPriority(), 3u);
  EXPECT_EQ(panel->GetUserId(), 42);
  EXPECT_TRUE(panel->HasFlag(koWidget::kBackground));
  EXPECT_EQ(panel->GetDrawAttr().GetBackColor(), 0x280A141Eu);
  EXPECT_EQ(child->GetX(), 210.f);
  EXPECT_EQ(child->GetY(), 120.f);
  EXPECT_EQ(child->GetWidth(), 100.f);
  EXPECT_EQ(child->GetDrawAttr().GetJustify(), 11);
  ASSERT_NE(child->GetText(), nullptr);
  EXPECT_EQ(child->GetText()->GetLength(), 10u) << "Empty TEXT";
  EXPECT_EQ(child->GetText()->GetText()[0], 'E');
  EXPECT_NEAR(child->GetZ(), 0.998f, 1e-6f) << "parent z - 0.001";
  koWidget* center = m_manager->FindWidget("CENTER", nullptr);
  EXPECT_EQ(center->GetDrawAttr().GetJustify(), 15);
  EXPECT_EQ(center->GetWidth(), -1.f) << "X, Y and WIDTH without HEIGHT";
  koWidget* odd = m_manager->FindWidget("ODD", nullptr);
  EXPECT_EQ(odd->GetDrawAttr().GetJustify(), 1);
  EXPECT_FALSE(odd->IsVisible());
  EXPECT_EQ(odd->GetZ(), 0.25f);
}

}  // namespace
