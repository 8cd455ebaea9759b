// The widget manager: ids, input into the root, deferred deletion, z order
// and definition files, the hint box, and definitions that are wrong.
#include "Graph3D/LowLevel/kgFontDx.h"
#include "koOverlayFixture.h"

namespace {

// Ids are pushed in the order of destruction, which is what the deletion tests compare. The list
// outlives every single test, so SetUp has to clear it.
std::vector<i32> g_destroyed;

// A widget that notes its id when it is destroyed.
class NotedWidget : public koWidget {
 public:
  // GetId() still works here because the derived destructor runs before the base part is torn
  // down.
  ~NotedWidget() override { g_destroyed.push_back(GetId()); }
};

// The code starts at -1 so that a press that never arrived differs from the two codes the tests
// expect, 0 and 1.
struct Heard {
  koMouseState mouse;
  i32 code = -1;
  std::vector<std::pair<i32, koMsgValue>> events;
};
Heard g_heard;

class ManagerTest : public koOverlayFixture {
 protected:
  void SetUp() override {
    koOverlayFixture::SetUp();
    g_destroyed.clear();
    g_heard = Heard{};
  }

  // Records root input in g_heard. The mouse state is copied and only the latest one is kept,
  // while events pile up in order until SetUp resets them. Only the first of an event's four
  // values is stored.
  void ListenOnRoot() {
    koWidgetCallbacks* c = Root()->CreateCallbackTable();
    c->OnMouseMove = [](koWidget*, const koMouseState* m) { g_heard.mouse = *m; };
    c->OnMouseDown = [](koWidget*, i32 code, const koMouseState*) {
      g_heard.code = code;
      return true;
    };
    c->OnEvent = [](koWidget*, i32 id, koMsgValue v, koMsgValue, koMsgValue, koMsgValue) {
      g_heard.events.push_back({id, v});
    };
  }

  // The manager destroys the widget later, so tests hold on to the id and look the pointer up
  // again when they need it.
  i32 Noted(koWidget* parent) { return m_manager->AddWidget(parent, KR_NEW(krMEMCAT_OVERLAY, NotedWidget)); }
};

TEST_F(ManagerTest, IdsCarryTheCreationCounterAboveTheRunningCount) {
  const i32 a = m_manager->CreateWidget(Root());
  const i32 b = m_manager->CreateButton(Root());
  EXPECT_EQ(a & 0xFFFF, m_manager->GetCounter() - 1);
  // Both 16-bit halves of an id go up by one per widget, so 0x00030003 would be followed by
  // 0x00040004.
  EXPECT_EQ(b - a, 0x10001);
  EXPECT_EQ(Widget(b)->GetType(), koTYPE_BUTTON);
  // A new child starts 0.001 nearer than its parent, since a smaller z is nearer.
  EXPECT_EQ(Widget(a)->GetZ(), Root()->GetZ() - 0.001f);
  EXPECT_EQ(m_manager->GetWidget(12345), nullptr);
}

TEST_F(ManagerTest, MouseAndKeysReachTheRoot) {
  ListenOnRoot();
  m_manager->OnMouseMove(50, 60);
  EXPECT_EQ(g_heard.mouse.dx, 0) << "the first move has no motion";
  m_manager->OnMouseMove(53, 56);
  // Motion is the difference from the previous move: 53 - 50 = 3 and 56 - 60 = -4.
  EXPECT_EQ(g_heard.mouse.dx, 3);
  EXPECT_EQ(g_heard.mouse.dy, -4);
  m_manager->OnMouseWheel(-120);
  // The wheel arrives through the same OnMouseMove callback as a move, with its motion set to
  // zero.
  EXPECT_EQ(g_heard.mouse.wheel, -120);
  EXPECT_EQ(g_heard.mouse.dx, 0);
  // The wheel value lasts for one message only; the stored state is back at 0 once it has been
  // delivered.
  EXPECT_EQ(m_manager->GetMouseState().wheel, 0);
  // With the default codes only index 2 is the dragging button.
  for (u32 index = 0; index < 8; ++index) {
    m_manager->PressButton(index);
    EXPECT_EQ(g_heard.code, index == 2 ? 1 : 0) << index;
    m_manager->ReleaseButton(index);
  }
  m_manager->OnKeyDown(0x25);
  m_manager->OnKeyUp(0x25);
  m_manager->OnChar('a');
  // A key event has 0xFFFF above the key code, a character has zero there. Both use koMsgKeyDown,
  // so the upper half is what tells key 0x25 from a typed character. The exact comparison also
  // shows that the mouse input above raised no events.
  const std::vector<std::pair<i32, koMsgValue>> keys = {
      {koMsgKeyDown, 0xFFFF0025}, {koMsgKeyUp, 0xFFFF0025}, {koMsgKeyDown, 'a'}};
  EXPECT_EQ(g_heard.events, keys);
}

TEST_F(ManagerTest, DeletionWaitsForTheNextProcessAndTakesChildrenFirst) {
  const i32 parent = Noted(Root());
  const i32 first = Noted(Widget(parent));
  const i32 second = Noted(Widget(parent));
  const i32 grandchild = Noted(Widget(first));
  m_manager->DeleteWidget(Widget(parent), true);
  // The queue is filled depth first with each parent ahead of its children. Destruction walks it
  // backwards, so no child outlives its parent.
  EXPECT_EQ(m_manager->GetPendingDeletions(), (std::vector<i32>{parent, first, grandchild, second}));
  EXPECT_NE(Widget(parent), nullptr) << "alive until the next Process";
  // The widget leaves its parent's child list at once, although its id still resolves until the
  // queue is processed.
  EXPECT_TRUE(Root()->GetChildWidgets().empty());
  m_manager->DeleteWidget(Widget(parent), true);  // queued twice: destroyed once
  m_manager->Process();
  EXPECT_EQ(g_destroyed, (std::vector<i32>{second, grandchild, first, parent}));
  for (i32 id : {parent, first, second, grandchild}) EXPECT_EQ(Widget(id), nullptr);
  // The result tells whether anything was destroyed; here the queue is already empty.
  EXPECT_FALSE(m_manager->ProcessDeletions());

  // Only the children: the widget stays in its place.
  const i32 box = Noted(Root());
  const i32 item = Noted(Widget(box));
  // With false the widget itself is not queued, only what is below it.
  m_manager->DeleteWidget(Widget(box), false);
  EXPECT_TRUE(m_manager->ProcessDeletions());
  EXPECT_EQ(Widget(item), nullptr);
  ASSERT_NE(Widget(box), nullptr);
  EXPECT_EQ(Root()->GetChildWidgets(), std::vector<koWidget*>{Widget(box)});
}

TEST_F(ManagerTest, AReplacementTakesThePlaceAndTheId) {
  const i32 a = m_manager->CreateWidget(Root());
  const i32 old = Noted(Root());
  const i32 c = m_manager->CreateWidget(Root());
  const i32 fresh = m_manager->CreateButton(Root());
  const i32 orphan = Noted(Widget(old));
  // The pointer is fetched before the swap because the id in fresh stops resolving afterwards.
  koWidget* replacement = Widget(fresh);
  m_manager->ReplaceWidget(Widget(old), replacement);
  // Unlike DeleteWidget, the replacement destroys the old widget immediately. Its child is only
  // queued and goes with the next Process.
  EXPECT_EQ(g_destroyed, std::vector<i32>{old});
  // The old widget's children do not outlive it.
  m_manager->Process();
  EXPECT_EQ(g_destroyed, (std::vector<i32>{old, orphan}));
  EXPECT_EQ(Widget(orphan), nullptr);
  EXPECT_EQ(Widget(old), replacement);
  EXPECT_EQ(Widget(fresh), nullptr);
  // The replacement was the last child and has moved into the second slot, between a and c.
  EXPECT_EQ(Root()->GetChildWidgets(), (std::vector<koWidget*>{Widget(a), replacement, Widget(c)}));
}

TEST_F(ManagerTest, DefinitionsAreSortedNearestLastAndEquivalentsReload) {
  // The expected order is by falling z: Group has no ZPRIORITY and takes 0.999 from the root's 1,
  // then come 0.8 and the two at 0.5, which keep their file order. Section names end up in upper
  // case, and TYPE is accepted in either case.
  WriteText("order.ini",
            "[Near]\nTYPE = WIDGET\nPARENT = ROOT\nZPRIORITY = 0.5\n"
            "[Far]\nTYPE = widget\nPARENT = ROOT\nZPRIORITY = 0.8\n"
            "[Tie1]\nTYPE = WIDGET\nPARENT = ROOT\nZPRIORITY = 0.5\n"
            "[Group]\nTYPE = GROUP\nPARENT = ROOT\nVISIBLE = 1\nENABLE = 1\n");
  ASSERT_TRUE(m_manager->LoadWidgetFile("order.ini", nullptr));
  std::vector<std::string> names;
  for (koWidget* w : Root()->GetChildWidgets()) names.push_back(w->GetName().GetText());
  EXPECT_EQ(names, (std::vector<std::string>{"GROUP", "FAR", "NEAR", "TIE1"}));

  koWidget* group = m_manager->FindWidget("GROUP", Root());
  // EQUIVALENT makes the loader reuse the named widget instead of creating one, so the pointer
  // stays the same while name and keys change. Keys left out here fall back to their defaults
  // rather than keeping the first file's values.
  WriteText("again.ini", "[Renamed]\nTYPE = GROUP\nPARENT = ROOT\nEQUIVALENT = GROUP\nUSER_ID = 7\n");
  ASSERT_TRUE(m_manager->LoadWidgetFile("again.ini", nullptr));
  EXPECT_EQ(m_manager->FindWidget("RENAMED", Root()), group);
  EXPECT_EQ(group->GetUserId(), 7);
  EXPECT_FALSE(group->IsVisible()) << "VISIBLE defaults to off";
  EXPECT_EQ(Root()->GetChildWidgets().size(), 4u);
}

// Unknown types, missing parents, an include loop and absurd sizes: each
// is reported or skipped, and the rest of the screen still comes up.
TEST_F(ManagerTest, BrokenDefinitionsLeaveTheRestOfTheScreen) {
  // The two files include each other, so the chain from broken.ini comes back to loop_a.ini and
  // has to be cut there.
  WriteText("loop_a.ini", "[#INCLUDE]\nFILE0 = loop_b.ini\n[FromA]\nTYPE = WIDGET\nPARENT = ROOT\n");
  WriteText("loop_b.ini", "[#INCLUDE]\nFILE0 = loop_a.ini\n[FromB]\nTYPE = WIDGET\nPARENT = ROOT\n");
  // In SIZE, 1e39 is beyond the float range while 1e38 still fits, and nan compares false with
  // everything. Huge is visible and enabled, so these values also go through the mouse and drawing
  // code below.
  WriteText("broken.ini",
            "[#INCLUDE]\nFILE0 = loop_a.ini\n"
            "[Strange]\nTYPE = SPINNER\nPARENT = ROOT\n"
            "[Untyped]\nPARENT = ROOT\n"
            "[NotBuilt]\nTYPE = LIST\nPARENT = ROOT\n"
            "[Orphan]\nTYPE = BUTTON\nPARENT = NOBODY\n"
            "[Huge]\nTYPE = WIDGET\nPARENT = ROOT\nVISIBLE = 1\nENABLE = 1\nSIZE = -1e30 1e38 1e39 nan\n"
            "BACK_COLOR = 255 0 0 255\nTEXT_HEIGHT = 99999\nPRIORITY = -5\n"
            "[Fine]\nTYPE = BUTTON\nPARENT = ROOT\nVISIBLE = 1\nENABLE = 1\nSIZE = 10 10 40 20\n"
            "BACK_COLOR = 0 255 0 255\n");
  // Faulty sections do not make the load fail; a file that cannot be found does, as the last check
  // shows.
  ASSERT_TRUE(m_manager->LoadWidgetFile("broken.ini", nullptr));
  EXPECT_EQ(m_manager->FindWidget("STRANGE", nullptr), nullptr);
  EXPECT_EQ(m_manager->FindWidget("UNTYPED", nullptr), nullptr);
  EXPECT_EQ(m_manager->FindWidget("NOTBUILT", nullptr), nullptr);
  EXPECT_NE(m_manager->FindWidget("FROMA", Root()), nullptr) << "the included file's widgets";
  EXPECT_TRUE(LogHas("already in the heritage chain"));
  koWidget* orphan = m_manager->FindWidget("ORPHAN", nullptr);
  ASSERT_NE(orphan, nullptr);
  // An unknown parent does not stop the widget from being created. It belongs to no tree and is
  // found only by a search without a starting widget.
  EXPECT_EQ(orphan->GetParent(), nullptr);
  ASSERT_NE(m_manager->FindWidget("FINE", Root()), nullptr);
  EXPECT_TRUE(LogHas("TYPE SPINNER is no widget type"));
  EXPECT_TRUE(LogHas("PARENT NOBODY names no widget"));
  // The point lies inside Fine, which covers 10 to 50 across and 10 to 30 down. A red pixel would
  // mean that Huge had been drawn over it.
  m_manager->OnMouseMove(20, 20);
  Frame();
  EXPECT_EQ(Pixel(20, 20), 0x00FF00u) << "the fine button is drawn";
  EXPECT_FALSE(m_manager->LoadWidgetFile("missing.ini", nullptr));
}

// The hint box keeps inside the screen at its right edge.
TEST_F(ManagerTest, TheHintBoxStaysOnTheScreen) {
  koFontList* fonts = m_manager->GetFontList();
  // The font has to land at index 0, because the text is measured with GetFont(0) below.
  ASSERT_EQ(fonts->GetFontIndex(WENDREL_SAMPLE_DATA "/debug.fnt", 256), 0);
  koWidget* w = Widget(m_manager->CreateWidget(Root()));
  w->Show(true);
  w->SetSize(800, 600);
  w->SetScreenPosition(0, 0, false);
  const krWString hint = Wide("A hint near the edge");
  w->SetHint(hint);
  m_manager->OnMouseMove(795, 300);
  Frame();
  i32 width = 0, height = 0;
  fonts->GetFont(0)->GetTextExtent(hint.GetText(), &width, &height, 0);
  // The box is the text width plus 2 and is pushed left until it ends at x 800. Its top lies one
  // text height above the mouse.
  const int left = 800 - (width + 2), top = 300 - height;
  // Guards the test itself: the sampled pixel must lie left of the mouse, or a box that was never
  // moved could cover it too.
  ASSERT_LT(left + 1, 795);
  EXPECT_EQ(Pixel(left + 1, top), 0x0000FFu) << "the border's top line, moved left";
  // Just outside the left border the screen is still black, so the box was not moved further than
  // needed.
  EXPECT_EQ(Pixel(left - 2, top), 0x000000u);
}

}  // namespace
