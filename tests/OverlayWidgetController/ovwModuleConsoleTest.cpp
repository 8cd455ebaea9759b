// The console on a small interface of its own: the last 100 lines kept in
// order, line feeds as blanks, the cut at 580 pixels with its "...", the
// log channels shown and handed back, the selected line into the edit
// line, typed lines run as instructions, and the Ctrl+Alt+C toggle.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "Core/krInstruction.h"
#include "Core/krLogChannelManager.h"
#include "FrameworkBase/wdLogChannels.h"
#include "OverlayWidget/Objects/koWidgetListBox.h"
#include "OverlayWidget/koWidgetManager.h"
#include "OverlayWidgetController/ovwModuleConsole.h"
#include "TestSupport.h"

namespace {

std::string Narrow(const krWString& text) {
  std::string out;
  for (u32 i = 0; i < text.GetLength(); ++i) out += static_cast<char>(text.GetText()[i]);
  return out;
}

krWString Wide(const std::string& text) {
  krWString out;
  for (char c : text) out.AppendChar(static_cast<krWChar>(static_cast<unsigned char>(c)));
  return out;
}

std::string g_ran;
void Hello(krStringArray& words) { g_ran += std::string(words.size() > 1 ? words[1].GetText() : "") + ";"; }

class Console : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(m_widgets.Init());
    koWidget* root = m_widgets.GetRootWidget();
    Named(m_widgets.CreateWidget(root), "CONSOLEBORDER");
    Named(m_widgets.CreateEditBox(root), "CONSOLE");
    auto* list = static_cast<koWidgetListBox*>(Named(m_widgets.CreateListBox(root, 10), "LISTBOX1"));
    list->SetSize(600, 200);
    list->CreateChildren();
    list->SetLineHeight(14);
    list->SetColumnCount(1);
    if (!krInstruction::Instance()) m_decoder = std::make_unique<krInstruction>();
    krInstruction::Instance()->Register({"Hello", Hello, 0, krINSTRUCTION_NO_MAXIMUM, ""});
    g_ran.clear();
    m_console.m_vIgnite("");
  }
  void TearDown() override { m_console.m_vKill(); }

  koWidget* Named(i32 id, const char* name) {
    koWidget* w = m_widgets.GetWidget(id);
    w->SetName(krString(name));
    return w;
  }
  std::string Line(i32 i) const { return Narrow(m_console.GetLineText(i)); }

  koWidgetManager m_widgets;
  std::unique_ptr<krInstruction> m_decoder;
  ovwModuleConsole m_console{nullptr};
};

TEST_F(Console, KeepsTheLastHundredLinesInOrder) {
  ASSERT_EQ(m_console.GetListWidget()->GetLineCount(), 100) << "made once at ignite";
  for (int i = 1; i <= 101; ++i) ovwModuleConsole::Printf("line %d", i);
  EXPECT_EQ(m_console.GetUsedLines(), 100);
  EXPECT_EQ(Line(0), " line 2") << "the first line dropped";
  EXPECT_EQ(Line(99), " line 101");
  ovwModuleConsole::Printf("%s", "");
  EXPECT_EQ(Line(99), " line 101") << "an empty text adds nothing";
  ovwModuleConsole::Printf("two\nlines");
  EXPECT_EQ(Line(99), " two lines");
  // A text longer than the 512-byte buffer is cut, not overrun.
  const std::string longText(2000, 'x');
  ovwModuleConsole::Printf("%s", longText.c_str());
  EXPECT_EQ(Line(99).size(), 1u + 511u);
}

// A font 7 pixels a character: the halving finds what dropping one
// character at a time finds.
TEST(ConsoleCut, TheLongestFittingStartThenDots) {
  const auto measure = [](const char*, u32 count) { return static_cast<i32>(count) * 7; };
  const auto slow = [&measure](std::string text) {
    bool dropped = false;
    while (!text.empty() && measure(text.c_str(), static_cast<u32>(text.size())) > 580) {
      text.pop_back();
      dropped = true;
    }
    return dropped ? text + "..." : text;
  };
  for (size_t length : {0u, 1u, 82u, 83u, 84u, 85u, 200u, 511u}) {
    const std::string text(length, 'a');
    EXPECT_EQ(ovwModuleConsole::CutToWidth(text, 580, measure), slow(text)) << length;
  }
  EXPECT_EQ(ovwModuleConsole::CutToWidth(std::string(84, 'a'), 580, measure), std::string(82, 'a') + "...");
}

TEST_F(Console, ShowsTheLogChannelsAndHandsThemBack) {
  m_console.m_vKill();
  std::unique_ptr<TestSupport::LogCapture> capture;
  capture = std::make_unique<TestSupport::LogCapture>(std::initializer_list<i32>{wdLOG_EDITOR_ERROR});
  const TestSupport::LogCapture& log = *capture;
  m_console.m_vIgnite("");
  KR_LOG(wdLOG_EDITOR_ERROR, "broken %d", 7);
  EXPECT_EQ(Line(m_console.GetUsedLines() - 1), " w$E: broken 7");
  EXPECT_TRUE(log.Has(wdLOG_EDITOR_ERROR, "broken 7")) << "the previous handler still hears it";
  m_console.m_vKill();
  const i32 used = m_console.GetUsedLines();
  KR_LOG(wdLOG_EDITOR_ERROR, "after kill");
  EXPECT_EQ(m_console.GetUsedLines(), used) << "the handlers are handed back";
  EXPECT_TRUE(log.Has(wdLOG_EDITOR_ERROR, "after kill"));
  capture.reset();
  m_console.m_vIgnite("");
}

TEST_F(Console, RunsTypedLinesAndKeepsFailedOnesForCorrection) {
  m_console.SetOpen(true);
  koWidget* edit = m_console.GetEditWidget();
  edit->SetText(Wide("\x03Hello world"));  // the Ctrl+C of the toggle typed first
  edit->KeyDown(13, nullptr);
  EXPECT_EQ(g_ran, "world;");
  EXPECT_EQ(Line(m_console.GetUsedLines() - 1), " Hello world") << "echoed";
  EXPECT_EQ(Narrow(m_console.GetPendingLine()), "");
  edit->SetText(Wide("NoSuchInstruction 1"));
  edit->KeyDown(13, nullptr);
  EXPECT_EQ(Narrow(m_console.GetPendingLine()), "NoSuchInstruction 1") << "comes back at the next refresh";
  // A selected line goes into the edit line without its leading blank.
  ovwModuleConsole::Printf("picked");
  m_console.GetListWidget()->SendEvent(koMsgListSelect, m_console.GetUsedLines() - 1);
  EXPECT_EQ(Narrow(*edit->GetText()), "picked");
  m_console.SetOpen(false);
  EXPECT_FALSE(edit->IsVisible());
  EXPECT_TRUE(edit->GetText() == nullptr || edit->GetText()->IsEmpty()) << "closing clears the edit line";
}

// The close key's release closes the console where that key typed the
// close character (its only character: the line goes); where it typed a
// quote (a US keyboard), the quote stays and the console stays open, so a
// line with a text argument can be typed and run.
TEST_F(Console, CloseKeyClosesOnlyWhereItTypesTheCloseCharacter) {
  m_console.SetOpen(true);
  koWidget* edit = m_console.GetEditWidget();
  edit->SetText(Wide("Hello \""));
  edit->SendEvent(koMsgKeyUp, ovwModuleConsole::kCloseKey);
  EXPECT_TRUE(m_console.IsOpen());
  edit->SetText(Wide("Hello \"world\""));
  edit->KeyDown(13, nullptr);
  EXPECT_EQ(g_ran, "\"world\";");
  edit->SetText(Wide("Hello \xb2"));
  edit->SendEvent(koMsgKeyUp, ovwModuleConsole::kCloseKey);
  EXPECT_FALSE(m_console.IsOpen());
  EXPECT_TRUE(edit->GetText() == nullptr || edit->GetText()->IsEmpty());
}

TEST(ConsoleToggle, CtrlAltAndAFreshC) {
  u8 now[256] = {}, before[256] = {};
  now[0x1D] = now[0x38] = now[ovwModuleConsole::kScanC] = 1;
  EXPECT_TRUE(ovwModuleConsole::IsToggleKey(now, before));
  before[ovwModuleConsole::kScanC] = 1;
  EXPECT_FALSE(ovwModuleConsole::IsToggleKey(now, before)) << "held down: once";
  before[ovwModuleConsole::kScanC] = 0;
  now[0x1D] = 0;
  now[0x9D] = 1;  // the right Ctrl
  now[0x38] = 0;
  now[0xB8] = 1;  // the right Alt
  EXPECT_TRUE(ovwModuleConsole::IsToggleKey(now, before));
  now[0xB8] = 0;
  EXPECT_FALSE(ovwModuleConsole::IsToggleKey(now, before)) << "no Alt";
}

}  // namespace
