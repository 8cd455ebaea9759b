// Edit boxes: keys applied to the text and cursor, the limits, starting and
// ending input, and the cursor that every edit box blinks in step.
#include <utility>
#include <vector>

#include "OverlayWidget/Objects/koWidgetEditText.h"
#include "koOverlayFixture.h"

namespace {

constexpr u32 kVkEnd = 0x23, kVkHome = 0x24, kVkLeft = 0x25, kVkRight = 0x27, kVkInsert = 0x2D, kVkDelete = 0x2E;

class EditTest : public koOverlayFixture {
 protected:
  void SetUp() override {
    koOverlayFixture::SetUp();
    if (HasFatalFailure()) return;
    ASSERT_EQ(m_manager->GetFontList()->GetFontIndex(WENDREL_SAMPLE_DATA "/debug.fnt", 256), 0);
    koWidgetEditText::RestartBlink();
  }

  koWidgetEditText* Edit(f32 x, f32 y) {
    auto* e = static_cast<koWidgetEditText*>(Widget(m_manager->CreateEditBox(Root())));
    e->Show(true);
    e->SetSize(200, 30);
    e->SetScreenPosition(x, y, false);
    e->SetFont(0);
    e->SetTextHeight(0);
    e->SetTextJustify(1 | 4);
    return e;
  }

  static std::u16string Text(const koWidget* w) {
    return w->GetText() ? std::u16string(reinterpret_cast<const char16_t*>(w->GetText()->GetText())) : u"<none>";
  }

  // Characters as typed, '\b' backspace, '\r' enter; a '{' starts a
  // virtual key given by the next character: E end, H home, L left,
  // R right, I insert, D delete.
  void Type(const char* keys) {
    for (const char* p = keys; *p; ++p) {
      if (*p != '{') {
        m_manager->OnChar(static_cast<u8>(*p == '\b' ? 8 : *p == '\r' ? 13 : *p));
        continue;
      }
      ++p;
      const u32 vk = *p == 'E'   ? kVkEnd
                     : *p == 'H' ? kVkHome
                     : *p == 'L' ? kVkLeft
                     : *p == 'R' ? kVkRight
                     : *p == 'I' ? kVkInsert
                                 : kVkDelete;
      m_manager->OnKeyDown(vk);
    }
  }
};

TEST_F(EditTest, KeysEditTheTextAtTheCursor) {
  struct Case {
    const char* keys;
    i32 maxLength;
    const char16_t* text;
    i32 cursor;
  };
  const Case cases[] = {
      {"abc", -1, u"abc", 3},         {"abc{L{Lx", -1, u"axbc", 2},
      {"abc{Hx", -1, u"xabc", 1},     {"abc{I{Lx", -1, u"abx", 3},       // overwrite on the last character replaces it
      {"ab{Icd", -1, u"abcd", 4},                                        // at the end overwrite appends
      {"abc{I{I{Lx", -1, u"abxc", 3},                                    // insert toggles back
      {"abc{H{D{E", -1, u"bc", 2},    {"abc{D{R{R{R{R", -1, u"abc", 3},  // delete and right stop at the end
      {"abc{L\b", -1, u"ac", 1},      {"{L\b{D", -1, u"", 0},
      {"abcd", 3, u"abc", 3},         {"abc{H{Ix", 3, u"abc", 0},  // full: not even overwrite
      {"ab\rcd", -1, u"ab", 2},                                    // enter ends input without a character
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.keys);
    m_manager->SetTextInput(nullptr, false);
    koWidgetEditText* e = Edit(0, 0);
    e->SetMaxLength(c.maxLength);
    e->SetEditing(true);
    ASSERT_TRUE(e->IsEditing());
    Type(c.keys);
    EXPECT_EQ(Text(e), c.text);
    EXPECT_EQ(e->GetCursorPos(), c.cursor);
  }
}

TEST_F(EditTest, InputStartsAndEndsAsTheUserExpects) {
  koWidgetEditText* e = Edit(10, 10);
  EXPECT_EQ(e->GetText(), nullptr);
  // A key that arrives while not editing still creates the empty text.
  e->KeyDown('q', nullptr);
  ASSERT_NE(e->GetText(), nullptr);
  EXPECT_EQ(Text(e), u"");
  e->SetText(Wide("hello"));
  EXPECT_EQ(e->GetCursorPos(), 0);
  // A press on the box starts input with the cursor at the end.
  m_manager->OnMouseMove(20, 20);
  m_manager->Process();
  m_manager->HoldButton(0);
  m_manager->ReleaseButton(0);
  EXPECT_TRUE(m_manager->IsTextInput());
  EXPECT_TRUE(e->IsEditing());
  EXPECT_EQ(e->GetCursorPos(), 5);
  Type("!\r");
  EXPECT_EQ(Text(e), u"hello!");
  EXPECT_FALSE(e->IsEditing());
  EXPECT_FALSE(m_manager->IsTextInput());
  Type("x");
  EXPECT_EQ(Text(e), u"hello!") << "keys after enter go nowhere";
  // A second box taking input ends the first one's.
  koWidgetEditText* other = Edit(10, 100);
  e->SetEditing(true);
  other->SetEditing(true);
  EXPECT_FALSE(e->IsEditing());
  EXPECT_TRUE(other->IsEditing());
  Type("z");
  EXPECT_EQ(Text(other), u"z");
  // Message 53 is ignored without a text and may put the cursor past the
  // end; backspace then brings it back first.
  koWidgetEditText* fresh = Edit(300, 300);
  fresh->SetCursorPos(4);
  EXPECT_EQ(fresh->GetCursorPos(), 0);
  other->SetCursorPos(9);
  Type("\b");
  EXPECT_EQ(Text(other), u"");
  EXPECT_EQ(other->GetCursorPos(), 0);
}

// Text input switched by the manager sets the box's editing mode, and a box
// in editing mode keeps the active state when the mouse leaves it even
// with the manager's flag off.
TEST_F(EditTest, TextInputSetsEditingAndAnEditingBoxStaysActive) {
  koWidgetEditText* e = Edit(10, 10);
  koWidgetEditText* other = Edit(10, 100);
  m_manager->SetTextInput(e, true);
  EXPECT_TRUE(m_manager->IsTextInput());
  EXPECT_TRUE(e->IsEditing());
  EXPECT_EQ(Root()->GetActiveChild(), e);
  m_manager->SetTextInput(e, false);
  EXPECT_FALSE(e->IsEditing());
  EXPECT_FALSE(m_manager->IsTextInput());

  Root()->SetActiveChild(e, true);
  e->SetEditMode(true);
  ASSERT_FALSE(m_manager->IsTextInput());
  m_manager->OnMouseMove(20, 110);
  m_manager->Process();
  EXPECT_EQ(Root()->GetFocusedChild(), other);
  EXPECT_EQ(Root()->GetActiveChild(), e);
  EXPECT_TRUE(e->IsEditing());
  Type("k");
  EXPECT_EQ(Text(e), u"k");
  // Out of editing mode, the focused box becomes active at the next frame.
  e->SetEditMode(false);
  m_manager->Process();
  EXPECT_EQ(Root()->GetActiveChild(), other);
}

TEST_F(EditTest, DefinitionKeysSetTypeLimitAndCase) {
  WriteText("edit.ini",
            "[Name]\nTYPE = EDIT\nPARENT = ROOT\nVISIBLE = 1\nENABLE = 1\nSIZE = 0 0 100 20\n"
            "EDIT_MAX_LENGTH = 8\nEDIT_TO_UPPER = 1\nEDIT_TYPE = alphanum\n"
            "[Other]\nTYPE = EDIT\nPARENT = ROOT\nEDIT_TYPE = hex\n");
  ASSERT_TRUE(m_manager->LoadWidgetFile("edit.ini", nullptr));
  auto* e = static_cast<koWidgetEditText*>(m_manager->FindWidget("NAME", nullptr));
  ASSERT_NE(e, nullptr);
  EXPECT_EQ(e->GetMaxLength(), 8);
  EXPECT_TRUE(e->IsToUpper());
  EXPECT_FALSE(e->IsToLower());
  EXPECT_EQ(e->GetInputType(), koWidgetEditText::kAlphaNum);
  auto* other = static_cast<koWidgetEditText*>(m_manager->FindWidget("OTHER", nullptr));
  EXPECT_EQ(other->GetInputType(), koWidgetEditText::kAny);
  EXPECT_EQ(other->GetMaxLength(), -1);
}

// The cursor: white, at the text's end, shown for 500 ms then hidden, the
// same phase in both boxes.
TEST_F(EditTest, TwoBoxesBlinkInStepOnTheClock) {
  kgFakeClock clock;
  koWidgetEditText* a = Edit(100, 100);
  koWidgetEditText* b = Edit(100, 200);
  a->SetText(Wide("ab"));
  b->SetText(Wide("abcd"));
  a->SetEditing(true);
  a->SetEditMode(true);
  b->SetEditMode(true);  // drawn as editing without being the input target
  b->SetCursorPos(4);
  kgFontDx* font = m_manager->GetFontList()->GetFont(0);
  auto cursorX = [&](const char* head) {
    const krWString t = Wide(head);
    i32 w = 0, h = 0;
    font->GetTextExtent(t.GetText(), &w, &h, 0);
    return 100 + w;
  };
  const int ax = cursorX("ab"), bx = cursorX("abcd");
  const int mid = font->GetNominalSize() / 2;
  struct Step {
    LONGLONG ms;
    bool shown;
  };
  for (const Step& s : {Step{0, true}, Step{500, true}, Step{501, false}, Step{1001, false}, Step{1002, true}}) {
    SCOPED_TRACE(s.ms);
    clock.SetTime(s.ms);
    Frame();
    EXPECT_EQ(koWidgetEditText::IsCursorPhaseVisible(), s.shown);
    const DWORD expected = s.shown ? 0xFFFFFFu : 0u;
    EXPECT_EQ(Pixel(ax, 100 + mid), expected);
    EXPECT_EQ(Pixel(bx, 200 + mid), expected);
  }
}

}  // namespace

namespace {

// A key sent by code carries the synthetic-key flag for its press and its
// release, and only then: a handler tells it from the player's keys.
TEST_F(EditTest, KeysSentByCodeAreMarkedSyntheticForTheirTwoEvents) {
  static std::vector<std::pair<i32, bool>> seen;
  seen.clear();
  koWidgetEditText* e = Edit(0, 0);
  e->CreateCallbackTable()->OnEvent = [](koWidget*, i32 id, koMsgValue, koMsgValue, koMsgValue, koMsgValue) {
    if (id == koMsgKeyDown || id == koMsgKeyUp) seen.emplace_back(id, koWidget::IsSyntheticKey());
  };
  e->SendSyntheticKey(13, nullptr);
  EXPECT_FALSE(koWidget::IsSyntheticKey());
  e->KeyDown(13, nullptr);
  const std::vector<std::pair<i32, bool>> expected = {{koMsgKeyDown, true}, {koMsgKeyUp, true}, {koMsgKeyDown, false}};
  EXPECT_EQ(seen, expected);
}

}  // namespace
