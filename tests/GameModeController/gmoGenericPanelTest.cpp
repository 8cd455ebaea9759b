// The generic text panel shows a level's text: an INI file's title and
// description (their "missing" defaults, in any case, shown as nothing), a
// plain file's bytes under a blank title, and the unreadable-file text for
// a file that cannot be opened; texts shown one after another (an empty
// one as an empty line) stay in the list in order, and the close button hides the panel.
#include <gtest/gtest.h>

#include <fstream>
#include <string>

#include "GameModeController/gmoGenericPanel.h"
#include "OverlayWidget/Objects/koWidgetListBox.h"
#include "TestSupport.h"
#include "krOverlayWidget/koOverlayFixture.h"

namespace {

class GenericPanel : public koOverlayFixture {
 protected:
  void SetUp() override {
    koOverlayFixture::SetUp();
    if (HasFatalFailure()) return;
    WriteText("panel.ini",
              "[#DEFAULT]\nVISIBLE = 1\nENABLE = 1\nTYPE = WIDGET\n"
              "[WID_GENERICPANEL]\nPARENT = ROOT\nSIZE = 0 0 400 300\nVISIBLE = 0\nENABLE = 0\n"
              "[WID_GP_TITLE]\nPARENT = WID_GENERICPANEL\nSIZE = 0 0 400 20\n"
              "[LB_GP_TEXT]\nTYPE = LIST\nPARENT = WID_GENERICPANEL\nSIZE = 0 20 400 240\nLB_NB_COLUMNS = 1\n"
              "LB_COLUMN0_WIDTH = 4000\n"
              "[BUT_GP_CLOSE]\nTYPE = BUTTON\nPARENT = WID_GENERICPANEL\nSIZE = 0 270 40 20\n");
    ASSERT_TRUE(m_manager->LoadWidgetFile("panel.ini", nullptr));
  }
  koWidget* Named(const char* name) { return m_manager->FindWidget(name, nullptr); }
  std::string Title() {
    const krWString* text = Named(gmoGenericPanel::kTitle)->GetText();
    return text ? UnicodeToString(*text).GetText() : "";
  }
  std::string Lines() {
    auto* list = static_cast<koWidgetListBox*>(Named(gmoGenericPanel::kText));
    std::string lines;
    for (i32 i = 0; i < list->GetLineCount(); ++i) {
      const koWidget* cell = list->GetLine(i)->GetCell(0);
      const krWString* text = cell ? cell->GetText() : nullptr;
      lines += std::string(text ? UnicodeToString(*text).GetText() : "") + "|";
    }
    return lines;
  }
  TestSupport::TempFolder m_folder;
};

TEST_F(GenericPanel, ShowsTheFilesTitleAndTextOneAfterAnother) {
  struct Case {
    const char* file;
    const char* content;  // null: no file
    const char* title;
    const char* line;
  };
  const Case cases[] = {
      {"brief.ini", "[TEXT]\nTITRE = The valley\nDESCRIPTION = Hold the ford.\n", "The valley", "Hold the ford."},
      {"none.ini", "[TEXT]\nTITRE = nO tItRe\n", "", ""},
      {"empty.txt", "", " ", ""},
      {"plain.txt", "Build a granary.", " ", "Build a granary."},
      {"missing.ini", nullptr, " ", gmoGenericPanel::kUnreadable},
      {"missing.txt", nullptr, " ", gmoGenericPanel::kUnreadable},
  };
  std::string expected;
  for (const Case& c : cases) {
    const std::string path = m_folder / c.file;
    if (c.content) std::ofstream(path) << c.content;
    gmoGenericPanel panel;
    gmoGenericPanel::ShowFile(path.c_str());
    EXPECT_TRUE(Named(gmoGenericPanel::kPanel)->IsVisible()) << c.file;
    EXPECT_EQ(Title(), c.title) << c.file;
    expected += std::string(c.line) + "|";
    EXPECT_EQ(Lines(), expected) << c.file;
  }
  Named(gmoGenericPanel::kClose)->GetCallbacks()->OnMouseDown(Named(gmoGenericPanel::kClose), 0, nullptr);
  EXPECT_FALSE(Named(gmoGenericPanel::kPanel)->IsVisible());
}

}  // namespace
