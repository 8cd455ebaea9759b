// List boxes and combo boxes: lines and cells, cells addressed by
// definitions, the scroll bar's range, click selection with the clicked
// column, word-wrapped text, removal, and a combo box that opens, chooses
// and closes.
#include "Core/krINI.h"
#include "OverlayWidget/Objects/koWidgetButton.h"
#include "OverlayWidget/Objects/koWidgetComboBox.h"
#include "OverlayWidget/Objects/koWidgetEditText.h"
#include "OverlayWidget/Objects/koWidgetListBox.h"
#include "OverlayWidget/Objects/koWidgetScrollBar.h"
#include "koOverlayFixture.h"

namespace {

// Columns reported by the lists, in the order of the clicks. The event callback captures nothing,
// so it stores them at file scope, and SetUp empties the vector before each test.
std::vector<i32> g_clickedColumns;

class ListTest : public koOverlayFixture {
 protected:
  void SetUp() override {
    koOverlayFixture::SetUp();
    if (HasFatalFailure()) return;
    ASSERT_EQ(m_manager->GetFontList()->GetFontIndex(WENDREL_SAMPLE_DATA "/debug.fnt", 256), 0);
    g_clickedColumns.clear();
  }

  // A list of 200 x 100 at (10, 10) with a scroll bar of 16 and lines of 20.
  koWidgetListBox* List(i32 columns = 2) {
    auto* list = static_cast<koWidgetListBox*>(Widget(m_manager->CreateListBox(Root(), 16)));
    list->Show(true);
    list->SetScreenPosition(10, 10, false);
    list->SetSize(200, 100);
    list->CreateChildren();
    list->SetLineHeight(20);
    list->SetColumnCount(columns);
    // The columns cover x from 10 to 70 and from 70 to 150. That leaves a strip with no column up
    // to 194, where the scroll bar begins, and the click tests aim at each of these areas. A list
    // with one column gets its width from the test.
    if (columns >= 2) {
      list->SetColumnWidth(0, 60);
      list->SetColumnWidth(1, 80);
    }
    list->CreateCallbackTable()->OnEvent = [](koWidget*, i32 id, koMsgValue v1, koMsgValue, koMsgValue, koMsgValue) {
      if (id == koMsgListClickedColumn) g_clickedColumns.push_back(static_cast<i32>(v1));
    };
    return list;
  }

  // As the manager handles the pointer's new position in Process, that call has to come before the
  // press, or the press could go to the widget that was pointed at before.
  void Click(i32 x, i32 y, u32 button = 0) {
    m_manager->OnMouseMove(x, y);
    m_manager->Process();
    m_manager->HoldButton(button);
    m_manager->ReleaseButton(button);
  }

  static std::u16string Text(const koWidget* w) {
    return w && w->GetText() ? std::u16string(reinterpret_cast<const char16_t*>(w->GetText()->GetText())) : u"<none>";
  }

  // Measures with font 0 at size 0, so that the wrapping tests can choose column widths relative
  // to a text instead of relying on the glyph sizes of the sample font.
  i32 Width(const char* text) {
    const krWString t = Wide(text);
    i32 w = 0, h = 0;
    m_manager->GetFontList()->GetFont(0)->GetTextExtent(t.GetText(), &w, &h, 0);
    return w;
  }
};

// A height of 100 with lines of 20 shows five lines. The range counts the possible first lines: 1
// while all lines fit, 8 - 5 + 1 = 4 for eight lines, and 5 for nine. Both the range and the first
// visible line are brought up to date in Process, so each change is followed by one before it is
// checked.
TEST_F(ListTest, TheScrollBarRangeFollowsTheLines) {
  koWidgetListBox* list = List();
  koWidgetScrollBar* bar = list->GetVScrollBar();
  ASSERT_NE(bar, nullptr);
  EXPECT_EQ(bar->GetWidth(), 16.f);
  EXPECT_EQ(bar->GetX(), 10.f + 200.f - 16.f);
  for (int i = 0; i < 3; ++i) list->AddLine(0);
  m_manager->Process();
  EXPECT_EQ(bar->GetRange(), 1);
  EXPECT_EQ(bar->GetPosition(), 0);
  EXPECT_EQ(list->GetFirstVisibleLine(), 0);
  EXPECT_EQ(list->GetVisibleLineCount(), 3);
  for (int i = 0; i < 5; ++i) list->AddLine(0);
  m_manager->Process();
  EXPECT_EQ(bar->GetRange(), 8 - 5 + 1);
  bar->SetPosition(2, bar->GetRange());
  m_manager->Process();
  EXPECT_EQ(list->GetFirstVisibleLine(), 2);
  // Line 2 now sits at the top, line 0 above the list.
  EXPECT_EQ(list->GetLine(2)->GetCell(0)->GetY(), 10.f);
  EXPECT_EQ(list->GetLine(3)->GetCell(1)->GetX(), 70.f);
  EXPECT_EQ(list->GetLine(3)->GetCell(1)->GetY(), 30.f);
  EXPECT_EQ(list->GetLine(3)->GetCell(1)->GetWidth(), 80.f);
  list->AddLine(0);
  m_manager->Process();
  EXPECT_EQ(bar->GetRange(), 5);
  EXPECT_EQ(bar->GetPosition(), 0) << "a new range sends the bar back to the top";
  // Cells are named by line and column and the container by line. Definitions use the same form to
  // address a cell.
  EXPECT_STREQ(list->GetLine(8)->GetCell(0)->GetName().GetText(), "L8i0");
  EXPECT_STREQ(list->GetLine(8)->GetContainer()->GetName().GetText(), "Cntr8");
}

TEST_F(ListTest, ClicksSelectTheLineAndReportTheColumn) {
  koWidgetListBox* list = List();
  for (int i = 0; i < 3; ++i) list->AddLine(0);
  m_manager->Process();
  // The line comes from the distance to the top of the list: (35 - 10) / 20 gives 1.
  Click(20, 35);  // line 1, column 0
  EXPECT_EQ(list->GetSelectedLine(), 1);
  Click(100, 55);  // line 2, column 1
  EXPECT_EQ(list->GetSelectedLine(), 2);
  // x = 180 lies past the end of column 1 at 150 but short of the scroll bar. The line is still
  // selected, and the last column is the one reported.
  Click(180, 15);  // right of the last column's end
  EXPECT_EQ(list->GetSelectedLine(), 0);
  Click(20, 85);  // below the last line
  EXPECT_EQ(list->GetSelectedLine(), 0);
  EXPECT_EQ(g_clickedColumns, (std::vector<i32>{0, 1, 1}));
  Click(20, 35, 2);  // the button of code 1 clears the selection
  EXPECT_EQ(list->GetSelectedLine(), -1);
  Click(200, 15);  // on the scroll bar
  EXPECT_EQ(list->GetSelectedLine(), -1);
  // With no columns there is nothing to name, so a click on a line reports -1.
  list->SetColumnCount(0);
  Click(20, 15);
  EXPECT_EQ(g_clickedColumns.back(), -1);
}

TEST_F(ListTest, RemovingLinesKeepsOrClearsTheSelection) {
  koWidgetListBox* list = List();
  for (int i = 0; i < 4; ++i) list->AddLine(0)->SetCellText(0, Wide(std::to_string(i).c_str()));
  list->SelectLine(2);
  list->RemoveLine(0);
  EXPECT_EQ(list->GetSelectedLine(), 2) << "the index stays and names the following line";
  EXPECT_EQ(Text(list->GetLine(2)->GetCell(0)), u"3");
  list->RemoveLine(2);
  EXPECT_EQ(list->GetSelectedLine(), -1);
  list->RemoveLine(17);  // no such line: nothing else changes
  EXPECT_EQ(list->GetLineCount(), 2);
  m_manager->Process();
  // Process must have finished with the widgets of the removed lines, leaving none waiting to be
  // deleted.
  EXPECT_EQ(m_manager->GetPendingDeletions().size(), 0u);
  list->ClearLines();
  EXPECT_EQ(list->GetLineCount(), 0);
  // Processes and draws the emptied list, so that anything still referring to a deleted line gets
  // the chance to show itself.
  m_manager->Process();
  Frame();
}

TEST_F(ListTest, CellsTakeTheirTypes) {
  koWidgetListBox* list = List(3);
  krIntList types;
  types.push_back(koTYPE_BUTTON);
  types.push_back(koTYPE_HSCROLL);
  types.push_back(koTYPE_RENDER);
  koWidgetListBoxLine* line = list->AddTypedLine(types);
  ASSERT_NE(line, nullptr);
  EXPECT_EQ(line->GetCell(0)->GetType(), koTYPE_BUTTON);
  // A button made as a cell starts in the up state, unlike one fresh from CreateButton, which has
  // none and would ignore presses.
  EXPECT_EQ(static_cast<koWidgetButton*>(line->GetCell(0))->GetState(), koWidgetButton::kUp);
  EXPECT_EQ(line->GetCell(1)->GetType(), koTYPE_WIDGET) << "a scroll bar type makes a plain cell";
  EXPECT_EQ(line->GetCell(2)->GetType(), koTYPE_RENDER);
  const i32 id = line->GetCell(1)->GetId();
  // Changing the type puts a different widget in the cell but keeps its id and name, so lookups by
  // either still work. A pointer taken from GetCell earlier must not be used after this; the test
  // fetches the cell again each time.
  line->SetCellType(1, koTYPE_EDIT);
  EXPECT_EQ(line->GetCell(1)->GetType(), koTYPE_EDIT);
  EXPECT_EQ(line->GetCell(1)->GetId(), id);
  EXPECT_STREQ(line->GetCell(1)->GetName().GetText(), "L0i1");
  m_manager->Process();
  // Three children for three columns: the cell that was replaced has left the container.
  EXPECT_EQ(line->GetContainer()->GetChildWidgets().size(), 3u);
}

// A definition of cell "L3i1" under a list of two lines adds lines 2 and 3
// and turns the cell into the section's type.
TEST_F(ListTest, DefinitionsAddressCellsByLineAndColumn) {
  WriteText("list.ini",
            "[#DEFAULT]\nVISIBLE = 1\nENABLE = 1\n"
            "[List1]\nTYPE = LIST\nPARENT = ROOT\nSIZE = 10 10 200 100\nLB_VSCROLL_WIDTH = 16\n"
            "LB_LINE_HEIGHT = 20\nLB_NB_COLUMNS = 2\nLB_COLUMN0_WIDTH = 60\nLB_COLUMN1_WIDTH = 80\n"
            "LB_LINE_SEPARATOR = 0\nLB_SELECTED_LINE_COLOR = 0 0 255 255\n"
            "[Cell]\nTYPE = BUTTON\nPARENT = LIST1\nEQUIVALENT = L3i1\n"
            "[Cell2]\nTYPE = WIDGET\nPARENT = LIST1\nEQUIVALENT = L1i0\n"
            "[Odd]\nTYPE = WIDGET\nPARENT = LIST1\nEQUIVALENT = L123i0\n"
            "[Wide]\nTYPE = LIST\nPARENT = ROOT\nSIZE = 0 0 100 100\nLB_NB_COLUMNS = 40\nLB_LINE_HEIGHT = 0\n");
  krINI ini;
  ASSERT_TRUE(ini.Load("list.ini", true));
  // The list has to be created before the cell sections, because they name it as their parent.
  ASSERT_TRUE(m_manager->CreateWidgetFromIni(ini, "List1"));
  auto* list = static_cast<koWidgetListBox*>(m_manager->FindWidget("LIST1", nullptr));
  ASSERT_NE(list, nullptr);
  EXPECT_EQ(list->GetVScrollBar()->GetWidth(), 16.f);
  EXPECT_TRUE(list->GetListFlags() & koWidgetListBox::kFirstSeparator) << "separators off turn the first-line one on";
  // The definition's order is red, green, blue, alpha, so 0 0 255 255 is an opaque blue, packed
  // with alpha on top.
  EXPECT_EQ(list->GetSelectedLineColor(), 0xFF0000FFu);
  list->AddLine(0);
  list->AddLine(0);
  ASSERT_TRUE(m_manager->CreateWidgetFromIni(ini, "Cell"));
  EXPECT_EQ(list->GetLineCount(), 4);
  koWidget* cell = list->GetLine(3)->GetCell(1);
  EXPECT_EQ(cell->GetType(), koTYPE_BUTTON);
  EXPECT_STREQ(cell->GetName().GetText(), "CELL");
  EXPECT_TRUE(cell->IsVisible());
  ASSERT_TRUE(m_manager->CreateWidgetFromIni(ini, "Cell2"));
  EXPECT_EQ(list->GetLineCount(), 4);
  EXPECT_STREQ(list->GetLine(1)->GetCell(0)->GetName().GetText(), "CELL2");
  // Three digits match no cell form: an ordinary name, found nowhere.
  EXPECT_TRUE(m_manager->CreateWidgetFromIni(ini, "Odd"));
  EXPECT_EQ(list->GetLineCount(), 4);
  // Forty columns are cut to the sixteen widths kept; a line height of 0
  // shows nothing and selects nothing, without dividing by it.
  ASSERT_TRUE(m_manager->CreateWidgetFromIni(ini, "Wide"));
  auto* wide = static_cast<koWidgetListBox*>(m_manager->FindWidget("WIDE", nullptr));
  EXPECT_EQ(wide->GetColumnCount(), koWidgetListBox::kMaxColumns);
  // Index 20 is outside the sixteen widths: setting it does nothing and reading it gives 0.
  wide->SetColumnWidth(20, 5);
  EXPECT_EQ(wide->GetColumnWidth(20), 0);
  wide->AddLine(0);
  // (5, 5) lies inside this list only, as the first one begins at (10, 10).
  Click(5, 5);
  Frame();
  EXPECT_EQ(wide->GetSelectedLine(), -1);
  EXPECT_EQ(wide->GetVisibleLineCount(), 0);
}

TEST_F(ListTest, AddTextWrapsWordsIntoTheColumn) {
  koWidgetListBox* list = List(1);
  // One pixel short of "a b" but still wide enough for "a ", which the next line makes sure of.
  // The blank therefore stays on the first line and only "b" wraps.
  list->SetColumnWidth(0, Width("a b") - 1);
  ASSERT_GT(Width("a b") - 1, Width("a "));
  list->AddTextEx(Wide("a b"), 0, 0, 0, 255, 255, 255, 255);
  ASSERT_EQ(list->GetLineCount(), 2);
  EXPECT_EQ(Text(list->GetLine(0)->GetCell(0)), u"a ");
  EXPECT_EQ(Text(list->GetLine(1)->GetCell(0)), u"b");
  EXPECT_TRUE(list->GetListFlags() & koWidgetListBox::kNoClickSelect);
  // 13 is 1 + 4 + 8: left, and centred vertically because the top and bottom bits are both set.
  EXPECT_EQ(list->GetLine(1)->GetCell(0)->GetDrawAttr().GetJustify(), 13);
  EXPECT_EQ(list->GetLine(1)->GetCell(0)->GetDrawAttr().GetTextColor(), 0xFFFFFFFFu);
  Click(20, 15);
  EXPECT_EQ(list->GetSelectedLine(), -1) << "text lists do not select on click";
  // A word wider than the column gets a line of its own, uncut.
  list->ClearLines();
  list->SetColumnWidth(0, Width("ab"));
  list->AddTextEx(Wide("abcdef ab ab"), 0, 0, 0, 0, 0, 0, 255);
  // A blank that does not fit starts a line of its own: "", "abcdef", "",
  // "ab", "", "ab".
  ASSERT_EQ(list->GetLineCount(), 6);
  EXPECT_EQ(Text(list->GetLine(0)->GetCell(0)), u"");
  EXPECT_EQ(Text(list->GetLine(1)->GetCell(0)), u"abcdef");
  EXPECT_EQ(Text(list->GetLine(3)->GetCell(0)), u"ab");
  struct Case {
    bool lineBreak;
    const char* text;
    i32 lines;
  };
  // With the manager's line break on, "\r\n" and "\n\n" each count as one break and give two
  // lines. With it off, both characters break, which leaves an empty line between x and y and
  // makes three. The flag is set before the text is added, since the splitting happens in AddText.
  for (const Case& c :
       {Case{true, "x\r\ny", 2}, Case{true, "x\n\ny", 2}, Case{false, "x\r\ny", 3}, Case{false, "x\n\ny", 3}}) {
    SCOPED_TRACE(c.text);
    m_manager->SetLineBreak(c.lineBreak);
    list->ClearLines();
    list->SetColumnWidth(0, 180);
    list->AddText(Wide(c.text), 0);
    EXPECT_EQ(list->GetLineCount(), c.lines);
    EXPECT_EQ(Text(list->GetLine(c.lines - 1)->GetCell(0)), u"y");
  }
}

// Widget ids leave the positive range after 32,768 creations; controls
// still find their parts by them.
TEST_F(ListTest, PartsAreFoundByIdsPastTheSignedRange) {
  i32 id = 0;
  // Creates widgets until the id turns negative. The limit of 70000 ends the loop if that never
  // happens, and the assertion then fails.
  for (int i = 0; i < 70000 && id >= 0; ++i) id = m_manager->CreateWidget(nullptr);
  ASSERT_LT(id, 0);
  koWidgetListBox* list = List();
  koWidgetListBoxLine* line = list->AddLine(0);
  ASSERT_NE(line, nullptr);
  // Compared with -1 rather than 0, so the container's id is negative without being -1 itself.
  ASSERT_LT(line->GetContainerId(), -1);
  EXPECT_NE(line->GetCell(1), nullptr);
  ASSERT_NE(list->GetVScrollBar(), nullptr);
  EXPECT_NE(list->GetVScrollBar()->GetThumb(), nullptr);
}

// Adds a combo box, loaded from a definition, to the font and helpers of ListTest. It is 20 high
// when closed and 120 when open, so the list below the field is 100 high. Seven lines of 20 are
// more than the five that fit, which gives its scroll bar something to scroll.
class ComboTest : public ListTest {
 protected:
  void SetUp() override {
    ListTest::SetUp();
    if (HasFatalFailure()) return;
    WriteText("combo.ini",
              "[Combo1]\nTYPE = COMBO\nPARENT = ROOT\nVISIBLE = 1\nENABLE = 1\nSIZE = 10 10 200 120\n"
              "CB_REDUCED_HEIGHT = 20\nCB_VSCROLL_WIDTH = 16\nCB_LB_LINE_HEIGHT = 20\n");
    ASSERT_TRUE(m_manager->LoadWidgetFile("combo.ini", nullptr));
    m_combo = static_cast<koWidgetComboBox*>(m_manager->FindWidget("COMBO1", nullptr));
    ASSERT_NE(m_combo, nullptr);
    ASSERT_NE(m_combo->GetList(), nullptr);
    for (const char* t : {"one", "two", "three", "four", "five", "six", "seven"})
      m_combo->GetList()->AddLine(0)->SetCellText(0, Wide(t));
  }
  koWidgetComboBox* m_combo = nullptr;
};

TEST_F(ComboTest, OpensChoosesAndCloses) {
  EXPECT_FALSE(m_combo->IsOpen());
  EXPECT_EQ(m_combo->GetHeight(), 20.f);
  EXPECT_EQ(m_combo->GetList()->GetLineHeight(), 20);
  // The deploy button is as wide as the scroll bar and sits at the right end, from 194 to 210. The
  // edit field gets the remaining 200 - 16 = 184.
  EXPECT_EQ(m_combo->GetDeployButton()->GetX(), 10.f + 200.f - 16.f);
  EXPECT_EQ(m_combo->GetEdit()->GetWidth(), 184.f);
  EXPECT_FALSE(m_combo->GetEdit()->IsEnabled());
  Click(200, 15);  // the deploy button
  EXPECT_TRUE(m_combo->IsOpen());
  EXPECT_EQ(m_combo->GetHeight(), 120.f);
  EXPECT_EQ(m_combo->GetWidth(), 200.f);
  Click(50, 30 + 20 + 5);  // the list's second line
  EXPECT_FALSE(m_combo->IsOpen());
  EXPECT_EQ(m_combo->GetHeight(), 20.f);
  EXPECT_EQ(Text(m_combo->GetEdit()), u"two");
  // Releasing on the list's scroll bar keeps it open.
  Click(200, 15);
  Click(200, 100);
  EXPECT_TRUE(m_combo->IsOpen());
  // A line whose first cell has no text closes and leaves the field.
  koWidgetListBox* list = m_combo->GetList();
  list->ClearLines();
  list->AddLine(0);
  list->AddLine(0)->SetCellText(0, Wide("x"));
  list->AddLine(0)->SetCellText(0, Wide("three"));
  // The lines were replaced while the list was open, so it is processed once before the click to
  // put the new ones in place.
  m_manager->Process();
  Click(50, 35);
  EXPECT_FALSE(m_combo->IsOpen());
  EXPECT_EQ(Text(m_combo->GetEdit()), u"two");
  // Select fills the field directly, without the list being opened. An index of -1 empties it, and
  // one past the last line leaves no text in it either.
  m_combo->Select(2);
  EXPECT_EQ(Text(m_combo->GetEdit()), u"three");
  m_combo->Select(-1);
  EXPECT_EQ(Text(m_combo->GetEdit()), u"");
  m_combo->Select(40);  // no such line
  EXPECT_EQ(Text(m_combo->GetEdit()), u"");
  // The field never takes keys.
  Click(50, 15);
  // The field is disabled, so the click just before starts no text input and the character has
  // nowhere to go.
  m_manager->OnChar('k');
  EXPECT_FALSE(m_manager->IsTextInput());
  EXPECT_EQ(Text(m_combo->GetEdit()), u"");
}

}  // namespace
