// The placement's yes/no question in the running editor: a message box with
// Yes and No asks it (its text, or the question's key when the texts have
// none), and the answer runs the matching call once.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "EntityController/entPosing.h"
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

// Reads every refusal's text and the question's in the world's first frame.
class TextsFrame : public wkEditorFrameWnd {
 public:
  void m_vOnIdle() override {
    if (GetWorld() && ++frames == 1) {
      const auto& lookup = entPosingServices::Get().lookupText;
      std::vector<const char*> keys(entPosing::kErrorKeys, entPosing::kErrorKeys + entPOSERR_COUNT);
      keys.push_back("POSINGWARNING_RESOURCETOBEDESTROYED");
      for (const char* key : keys) {
        krStringBasic<unsigned short> text;
        if (lookup) lookup(key, text);
        if (text.GetLength() == 0) missing += std::string(key) + " ";
      }
      looked = static_cast<bool>(lookup);
    }
    wkEditorFrameWnd::m_vOnIdle();
  }
  int frames = 0;
  bool looked = false;
  std::string missing;
};

class PosingTexts : public wkTest::SampleInterfaceWorldTest {};

// A refused spot tells why in the sample's own words, and the question is
// a sentence, not its key.
TEST_F(PosingTexts, EveryRefusalAndTheQuestionHaveTheirSampleText) {
  TextsFrame frame;
  plUser32::SetIdleFrameLimit(3);
  ASSERT_EQ(fwkFrameWnd::RunFrame(&frame), 0);
  ASSERT_TRUE(frame.looked) << "the running editor fills the placement's texts";
  EXPECT_EQ(frame.missing, "");
}

}  // namespace
