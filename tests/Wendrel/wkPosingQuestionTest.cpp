// The placement's yes/no question in the running editor: the overlay's
// yes/no box asks it (its text, or the question's text when it brings
// none), pausing the game, and the button clicked runs the matching call
// once. Without a box to ask in, the question is answered no at once.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "EntityController/entPosing.h"
#include "EntityController/entPosingServices.h"
#include "GeneralController/genGeneralController.h"
#include "GeneralController/genModuleChrono.h"
#include "OverlayWidget/koWidget.h"
#include "OverlayWidgetController/ovwYesNoBoxModule.h"
#include "Wendrel/wkEditorFrameWnd.h"
#include "wkWorldFixture.h"

namespace {

std::string g_answers;
void Yes() { g_answers += "yes "; }
void No() { g_answers += "no "; }

krStringBasic<unsigned short> Wide(const char* text) {
  krStringBasic<unsigned short> out;
  for (const char* c = text; *c; ++c) out.AppendChar(static_cast<unsigned short>(*c));
  return out;
}

// The click (press and release) of a widget by name.
void Click(const char* name) {
  koWidget* button = koWidgetManager::GetInstance()->FindWidget(name, nullptr);
  ASSERT_NE(button, nullptr) << name;
  const koWidgetCallbacks* callbacks = button->GetCallbacks();
  ASSERT_TRUE(callbacks && callbacks->OnMouseDown && callbacks->OnMouseUp) << name;
  EXPECT_TRUE(callbacks->OnMouseDown(button, 0, nullptr));
  EXPECT_TRUE(callbacks->OnMouseUp(button, 0, nullptr));
}

// Asks in the world's first frame at the fast speed; the player answers
// yes, then a second question is answered no.
class QuestionFrame : public wkEditorFrameWnd {
 public:
  void m_vOnIdle() override {
    if (GetWorld() && ++frames == 1) {
      const auto& ask = entPosingServices::Get().askYesNo;
      asked = static_cast<bool>(ask);
      genModuleChrono* clock = genGeneralController::GetModuleChrono();
      ovwYesNoBoxModule* box = ovwYesNoBoxModule::GetInstance();
      if (ask && clock && box) {
        clock->SetSpeed(genModuleChrono::kFast, 1);
        ask(Wide("Detruire ?"), Yes, No);
        pausedWhileAsked = clock->GetSpeed() == genModuleChrono::kPause && box->GetBack()->IsVisible();
        answersBefore = g_answers;
        Click("MS_BOXYESNO_BUTTON_YES");
        speedAfterYes = clock->GetSpeed();
        ask(krStringBasic<unsigned short>(), Yes, No);
        Click("MS_BOXYESNO_BUTTON_NO");
        hiddenAfter = !box->GetBack()->IsVisible();
      }
    }
    wkEditorFrameWnd::m_vOnIdle();
  }
  int frames = 0;
  bool asked = false;
  bool pausedWhileAsked = false;
  bool hiddenAfter = false;
  u32 speedAfterYes = 0;
  std::string answersBefore;
};

class PosingQuestion : public wkTest::SampleInterfaceWorldTest {};

TEST_F(PosingQuestion, IsTheYesNoBoxWhoseAnswerRunsOnce) {
  g_answers.clear();
  QuestionFrame frame;
  plUser32::SetIdleFrameLimit(3);
  ASSERT_EQ(fwkFrameWnd::RunFrame(&frame), 0);
  ASSERT_TRUE(frame.asked) << "the running editor fills the placement's question";
  EXPECT_TRUE(frame.pausedWhileAsked) << "the box shows and the game pauses";
  EXPECT_EQ(frame.answersBefore, "") << "nothing runs before the answer";
  EXPECT_EQ(frame.speedAfterYes, static_cast<u32>(genModuleChrono::kFast)) << "the answer gives the speed back";
  EXPECT_EQ(g_answers, "yes no ");
  EXPECT_TRUE(frame.hiddenAfter);
  EXPECT_FALSE(entPosingServices::Get().askYesNo) << "the world's end empties the service";
}

// Without the interface nobody can answer: the question is answered no.
class UnansweredFrame : public wkEditorFrameWnd {
 public:
  void m_vOnIdle() override {
    if (GetWorld() && ++frames == 1) {
      const genModuleChrono* clock = genGeneralController::GetModuleChrono();
      before = clock ? clock->GetSpeed() : 99;
      if (const auto& ask = entPosingServices::Get().askYesNo) ask(Wide("Detruire ?"), Yes, No);
      after = clock ? clock->GetSpeed() : 99;
    }
    wkEditorFrameWnd::m_vOnIdle();
  }
  int frames = 0;
  u32 before = 0;
  u32 after = 1;
};

class PosingQuestionWithoutBox : public wkTest::EditorWorldTest {};

TEST_F(PosingQuestionWithoutBox, IsAnsweredNoAndPausesNothing) {
  g_answers.clear();
  UnansweredFrame frame;
  plUser32::SetIdleFrameLimit(3);
  ASSERT_EQ(fwkFrameWnd::RunFrame(&frame), 0);
  EXPECT_EQ(g_answers, "no ");
  EXPECT_EQ(frame.after, frame.before) << "the clock keeps its speed";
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
