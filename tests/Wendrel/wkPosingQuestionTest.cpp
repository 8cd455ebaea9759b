// The placement's yes/no question in the running editor: a message box with
// Yes and No asks it (its text, or the question's key when the texts have
// none), and the answer runs the matching call once.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "EntityController/entPosingServices.h"
#include "Wendrel/wkEditorFrameWnd.h"
#include "Win32/plWin32MessageBox.h"
#include "wkWorldFixture.h"

namespace {

std::string g_answers;
void Yes() { g_answers += "yes "; }
void No() { g_answers += "no "; }

// Asks twice in the world's first frame: Yes to a text, No to none.
class QuestionFrame : public wkEditorFrameWnd {
 public:
  void m_vOnIdle() override {
    if (GetWorld() && ++frames == 1) {
      const auto& ask = entPosingServices::Get().askYesNo;
      asked = static_cast<bool>(ask);
      if (ask) {
        krStringBasic<unsigned short> text;
        for (const char* c = "Detruire ?"; *c; ++c) text.AppendChar(static_cast<unsigned short>(*c));
        plWin32::PushMessageBoxAnswer(IDYES);
        ask(text, Yes, No);
        plWin32::PushMessageBoxAnswer(IDNO);
        ask(krStringBasic<unsigned short>(), Yes, No);
      }
    }
    wkEditorFrameWnd::m_vOnIdle();
  }
  int frames = 0;
  bool asked = false;
};

class PosingQuestion : public wkTest::EditorWorldTest {};

TEST_F(PosingQuestion, IsAMessageBoxWhoseAnswerRunsOnce) {
  g_answers.clear();
  plWin32::ClearMessageBoxHistory();
  QuestionFrame frame;
  plUser32::SetIdleFrameLimit(3);
  ASSERT_EQ(fwkFrameWnd::RunFrame(&frame), 0);
  ASSERT_TRUE(frame.asked) << "the running editor fills the placement's question";
  EXPECT_EQ(g_answers, "yes no ");
  std::vector<plWin32::MessageBoxRecord> boxes;
  for (const plWin32::MessageBoxRecord& box : plWin32::MessageBoxHistory())
    if (box.caption == "Posing") boxes.push_back(box);
  ASSERT_EQ(boxes.size(), 2u);
  EXPECT_EQ(boxes[0].text, "Detruire ?");
  EXPECT_EQ(boxes[0].type & MB_TYPEMASK, static_cast<UINT>(MB_YESNO));
  EXPECT_EQ(boxes[1].text, "POSINGWARNING_RESOURCETOBEDESTROYED");
  EXPECT_FALSE(entPosingServices::Get().askYesNo) << "the world's end empties the service";
}

}  // namespace
