// The natives through which a mission talks to the player and ends, run
// from a level's scripts over a small interface: the text replacements,
// the yes/no answer, the objectives and the countdown, the victory box, the
// timed calls by kind, battle and screen state, and hostile input.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "Core/krStreamBin.h"
#include "FrameworkBase/wdLogChannels.h"
#include "GameModeController/gmoInGameScreenModule.h"
#include "GameModeController/gmoStartScenarioScreenModule.h"
#include "GeneralController/genFunctionsScript.h"
#include "GeneralController/genModuleChrono.h"
#include "GeneralController/genModuleScript.h"
#include "OverlayWidget/Objects/koWidgetButton.h"
#include "OverlayWidget/Objects/koWidgetListBox.h"
#include "OverlayWidget/koWidgetManager.h"
#include "OverlayWidgetController/ovwYesNoBoxModule.h"
#include "ScriptModuleFixture.h"
#include "script/kscEngine.h"

namespace {

std::u16string Wide(const krWString& text) { return std::u16string(text.GetText(), text.GetText() + text.GetLength()); }

std::u16string TextOf(const koWidget* widget) { return widget->GetText() ? Wide(*widget->GetText()) : u""; }

bool g_bigBattle = false;
bool BigBattle() { return g_bigBattle; }

// The script module with the library's natives, a widget manager whose
// texts hold the keys below, and the boxes the natives fill.
class MessageNatives : public ScriptModuleFixture {
 protected:
  static constexpr const char16_t* kTexts =
      u"\uFEFF#FILE_VERSION 3\r\n"
      u"#FIELD_ID TWICE\r\nGold: <g> and <g>\r\n"
      u"#FIELD_ID PH_G\r\n<g>\r\n"
      u"#FIELD_ID ABC\r\nabc\r\n"
      u"#FIELD_ID PH_AB\r\nab\r\n"
      u"#FIELD_ID PH_BC\r\nbc\r\n"
      u"#FIELD_ID SELF\r\nx<s>y\r\n"
      u"#FIELD_ID PH_S\r\n<s>\r\n"
      u"#FIELD_ID WORD\r\nwheat\r\n"
      u"#FIELD_ID FORMATS\r\n%n%s <g> %d\r\n"
      u"#FIELD_ID OBJ_A\r\nBuild a farm\r\n"
      u"#FIELD_ID OBJ_B\r\nFeed the town\r\n"
      u"#FIELD_ID WON\r\nYou won, <g>\r\n";

  void SetUp() override {
    ScriptModuleFixture::SetUp();
    g_bigBattle = false;
    genModuleScript::SetBigBattleSource(BigBattle);
    RegisterScriptFunctions(m_engine->m_functions);
    std::string bytes;
    for (const char16_t* p = kTexts; *p; ++p)
      bytes += static_cast<char>(*p & 0xFF), bytes += static_cast<char>(*p >> 8);
    const std::string path = (std::filesystem::path(m_root.Path()) / "texts.txt").string();
    std::ofstream(path, std::ios::binary) << bytes;
    ASSERT_TRUE(m_widgets.Init());
    ASSERT_TRUE(koWidgetManager::LoadTextFile(path.c_str()));
    koWidget* root = m_widgets.GetRootWidget();
    for (i32 n = 1; n <= 5; ++n) {
      List(root, ("BOX_OBJECTIVES_TEXT_IMPACT" + std::to_string(n)).c_str());
      Named(m_widgets.GetWidget(m_widgets.CreateButton(root)),
            ("BOX_OBJECTIVES_VALIDATE_" + std::to_string(n)).c_str());
    }
    Named(m_widgets.GetWidget(m_widgets.CreateWidget(root)), "BOX_OBJECTIVES_CHRONO")->Show(false);
    Named(m_widgets.GetWidget(m_widgets.CreateWidget(root)), "BOX_USERMESSAGE_VICTORY_BLACK")->Show(false);
    List(root, "USERMESSAGE_VICTORY_LISTBOX1");
    koWidget* question = Named(m_widgets.GetWidget(m_widgets.CreateWidget(root)), "MS_BOXYESNO_BACK");
    question->Show(false);
    List(question, "MS_BOXYESNO_LISTBOX2");
    Named(m_widgets.GetWidget(m_widgets.CreateButton(question)), "MS_BOXYESNO_BUTTON_YES");
    Named(m_widgets.GetWidget(m_widgets.CreateButton(question)), "MS_BOXYESNO_BUTTON_NO");
    m_yesNo = std::make_unique<ovwYesNoBoxModule>(nullptr);
    m_yesNo->m_vIgnite("");
    m_screen = std::make_unique<gmoInGameScreenModule>(nullptr);
  }
  void TearDown() override {
    m_screen.reset();
    m_yesNo.reset();
    genModuleScript::SetBigBattleSource(nullptr);
    ScriptModuleFixture::TearDown();
  }

  static koWidget* Named(koWidget* widget, const char* name) {
    widget->SetName(krString(name));
    return widget;
  }
  koWidgetListBox* List(koWidget* parent, const char* name) {
    auto* list = static_cast<koWidgetListBox*>(Named(m_widgets.GetWidget(m_widgets.CreateListBox(parent, 10)), name));
    list->CreateChildren();
    // Wide enough for each text on one line.
    list->SetSize(2000.f, 400.f);
    list->SetColumnWidth(0, 2000);
    return list;
  }
  koWidget* Find(const char* name) { return m_widgets.FindWidget(name, nullptr); }
  i32 Lines(const char* name) { return koWidgetListBox::From(Find(name))->GetLineCount(); }
  i32 ButtonState(i32 n) {
    return static_cast<koWidgetButton*>(Find(("BOX_OBJECTIVES_VALIDATE_" + std::to_string(n)).c_str()))->GetState();
  }
  // Runs the statements as one script function, to its end.
  void Run(const std::string& statements) {
    ASSERT_TRUE(Compile(std::string(kCounters) + "s32 r1; s32 r2; s32 r3; s32 r4; s32 big; s32 small;\n" +
                        "void Run() { " + statements + " }\n"));
    ASSERT_TRUE(m_module->CallFunctionNow(krString("Run")));
  }

  koWidgetManager m_widgets;
  std::unique_ptr<ovwYesNoBoxModule> m_yesNo;
  std::unique_ptr<gmoInGameScreenModule> m_screen;
};

// Replacements are made in the order they were asked for, each over the
// result of the ones before, an inserted text never searched again; the
// value is an integer, a float with two decimals or a localised text. The
// templates and the values are texts, never formats.
TEST_F(MessageNatives, ReplacementsFillTheNextMessageInOrder) {
  struct Case {
    const char* replacements;
    const char* key;
    std::u16string expected;
  };
  const Case cases[] = {
      {"ReplaceTxtInNextMsg(\"PH_G\", 12);", "TWICE", u"Gold: 12 and 12"},
      {"ReplaceTxtInNextMsg(\"PH_G\", 2.5);", "TWICE", u"Gold: 2.50 and 2.50"},
      {"ReplaceTxtInNextMsg(\"PH_G\", -7);", "TWICE", u"Gold: -7 and -7"},
      {"ReplaceTxtInNextMsg(\"PH_G\", \"WORD\");", "TWICE", u"Gold: wheat and wheat"},
      {"ReplaceTxtInNextMsg(\"PH_G\", \"NO_SUCH_KEY\");", "TWICE", u"Gold:  and "},
      {"ReplaceTxtInNextMsg(\"PH_AB\", \"PH_BC\"); ReplaceTxtInNextMsg(\"PH_BC\", 1);", "ABC", u"1c"},
      {"ReplaceTxtInNextMsg(\"PH_BC\", 1); ReplaceTxtInNextMsg(\"PH_AB\", 2);", "ABC", u"a1"},
      {"ReplaceTxtInNextMsg(\"PH_S\", \"SELF\");", "SELF", u"xx<s>yy"},
      {"ReplaceTxtInNextMsg(\"PH_G\", \"FORMATS\");", "FORMATS", u"%n%s %n%s <g> %d %d"},
      {"ReplaceTxtInNextMsg(\"NO_SUCH_KEY\", 5);", "TWICE", u"Gold: <g> and <g>"},
      {"", "NO_SUCH_KEY", u""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.replacements);
    m_module->ClearTextSubstitutions();
    Run(c.replacements);
    EXPECT_EQ(Wide(m_module->PrepareMessage(krString(c.key))), c.expected);
  }
}

// A consuming message empties the replacements; a question leaves them for
// the next message.
TEST_F(MessageNatives, MessagesConsumeTheReplacementsAndQuestionsKeepThem) {
  Run("ReplaceTxtInNextMsg(\"PH_G\", 12); ShowPlayerYesNo(\"TWICE\");");
  EXPECT_EQ(m_module->GetTextSubstitutionCount(), 1u);
  EXPECT_TRUE(Find("MS_BOXYESNO_BACK")->IsVisible());
  Run("MessageUserPause(\"TWICE\");");
  EXPECT_EQ(m_module->GetTextSubstitutionCount(), 0u);
  EXPECT_EQ(m_module->GetPauseQueueSize(), 1u);
}

// The answer is told once; the answer itself stays readable. A question
// asked twice before the answer is answered once.
TEST_F(MessageNatives, TheYesNoAnswerIsToldOnce) {
  Run("ShowPlayerYesNo(\"TWICE\"); ShowPlayerYesNo(\"TWICE\"); r1 = IsPlayerHasAnsweredYesNo();");
  EXPECT_EQ(Global("r1"), 0);
  ovwYesNoBoxModule::OnScriptYes(nullptr, 0, nullptr);
  Run("r1 = IsPlayerHasAnsweredYesNo(); r2 = IsPlayerHasAnsweredYesNo(); r3 = GetPlayerYesNoAnswer();"
      " r4 = GetPlayerYesNoAnswer();");
  EXPECT_EQ(Global("r1"), 1);
  EXPECT_EQ(Global("r2"), 0);
  EXPECT_EQ(Global("r3"), 1);
  EXPECT_EQ(Global("r4"), 1);
  EXPECT_FALSE(Find("MS_BOXYESNO_BACK")->IsVisible());
}

// Objectives add lines, their states move the validate buttons, a save and
// a load show each objective's last text alone; numbers outside 1 to 5 do
// nothing.
TEST_F(MessageNatives, ObjectivesAndTheirStatesSurviveALoad) {
  Run("SetObjective(1, \"OBJ_A\"); SetObjective(1, \"OBJ_B\"); SetObjective(2, \"OBJ_A\");"
      " SetObjectiveSucceed(1); SetObjectiveFailed(1); r1 = IsObjectiveSucceed(1);"
      " SetObjectiveSucceed(2); r2 = IsObjectiveSucceed(2);"
      " SetObjective(0, \"OBJ_A\"); SetObjective(6, \"OBJ_A\"); SetObjectiveSucceed(-1); r3 = IsObjectiveSucceed(9);");
  EXPECT_EQ(Global("r1"), 0);
  EXPECT_EQ(Global("r2"), 1);
  EXPECT_EQ(Global("r3"), 0);
  EXPECT_EQ(Lines("BOX_OBJECTIVES_TEXT_IMPACT1"), 2);
  EXPECT_EQ(ButtonState(1), 1);
  EXPECT_EQ(ButtonState(2), 2);
  EXPECT_EQ(m_module->GetObjectiveCount(), 2u);

  krStreamBin saved;
  saved.SetSerializeMode(krSERIALIZE_SAVE);
  ASSERT_TRUE(m_module->m_bSerializeSituation(&saved));
  Run("ClearObjectives();");
  EXPECT_EQ(Lines("BOX_OBJECTIVES_TEXT_IMPACT1"), 0);
  EXPECT_EQ(ButtonState(2), 1);
  krStreamBin load;
  load.SetData(saved.GetData(), saved.GetSize());
  load.SetSerializeMode(krSERIALIZE_LOAD);
  ASSERT_TRUE(m_module->m_bSerializeSituation(&load));
  EXPECT_EQ(Lines("BOX_OBJECTIVES_TEXT_IMPACT1"), 1);
  EXPECT_EQ(Lines("BOX_OBJECTIVES_TEXT_IMPACT2"), 1);
  EXPECT_EQ(ButtonState(1), 1);
  EXPECT_EQ(ButtonState(2), 2);
  EXPECT_TRUE(m_module->IsObjectiveFailed(1));
}

TEST_F(MessageNatives, TheCountdownNeverGoesBelowZero) {
  koWidget* chrono = Find("BOX_OBJECTIVES_CHRONO");
  Run("SetChrono(-5); UpdateChrono();");
  EXPECT_EQ(m_module->GetChrono(), 0);
  EXPECT_TRUE(chrono->IsVisible());
  EXPECT_EQ(TextOf(chrono), u"0");
  Run("SetChrono(60);");
  EXPECT_EQ(TextOf(chrono), u"0");  // the old text until the first update
  Run("UpdateChrono();");
  EXPECT_EQ(TextOf(chrono), u"59");
  Run("StopChrono();");
  EXPECT_FALSE(chrono->IsVisible());
  EXPECT_EQ(TextOf(chrono), u"");
}

// The victory box shows its prepared text, pauses the game, ends the timed
// calls and lets a script waiting for a pause message go on; the script
// itself runs to its end.
TEST_F(MessageNatives, VictoryEndsTheTimedCallsAndPauses) {
  Run("ShowWaitMessageUserPause(\"TWICE\");");
  EXPECT_EQ(m_module->IsWaitMessageAnswered(), 0);
  m_clock->SetSpeed(genModuleChrono::kFast, 1);
  Run("ExecEverySec(\"A\", 1); ExecEveryFrames(\"B\", 1); ReplaceTxtInNextMsg(\"PH_G\", 3);"
      " PlayerVictory(\"WON\"); r1 = 1;");
  EXPECT_EQ(Global("r1"), 1);
  EXPECT_TRUE(m_module->GetTimedCalls().empty());
  EXPECT_TRUE(Find("BOX_USERMESSAGE_VICTORY_BLACK")->IsVisible());
  EXPECT_EQ(m_module->IsWaitMessageAnswered(), 1);
  EXPECT_EQ(Lines("USERMESSAGE_VICTORY_LISTBOX1"), 1);
  EXPECT_EQ(m_module->GetTextSubstitutionCount(), 0u);
  EXPECT_EQ(m_clock->GetSpeed(), genModuleChrono::kPause);
  EXPECT_EQ(m_screen->GetSpeedBeforeBox(), genModuleChrono::kFast);
}

// Timed calls by kind, battle and screen state over frames one game second
// apart: the passes that start the function (a started function runs at
// the next frame's script step).
TEST_F(MessageNatives, TimedCallsFireByKindBattleAndState) {
  struct Case {
    const char* call;
    bool battle;
    i32 state;
    std::vector<i32> passes;
  };
  const Case cases[] = {
      {"ExecInFewSec(\"A\", 2);", false, 18, {2}},
      {"ExecInFewSec(\"A\", 2);", true, 18, {2}},
      {"ExecInFewSecNoBattle(\"A\", 2);", false, 18, {2}},
      {"ExecInFewSecNoBattle(\"A\", 2);", true, 18, {}},
      {"ExecEverySec(\"A\", 2);", false, 14, {2, 4}},
      {"ExecEverySecNoBattle(\"A\", 1);", true, 18, {}},
      {"ExecEverySec(\"A\", 1);", false, 5, {}},
      {"ExecEverySecAfterDelay(\"A\", 2, 1);", true, 18, {1, 3, 5}},
      {"ExecEveryFrames(\"A\", 2);", true, 18, {1, 3, 5}},
      {"ExecAtTime(\"A\", 3);", false, 18, {3}},
      {"ExecInFewSec(\"A\", -40);", false, 18, {1}},
      {"ExecInFewSec(\"A\", 2147483647);", false, 18, {}},
      {"ExecInFewSec(\"NoSuchFunction\", 1);", false, 18, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.call);
    // The last case's started function runs out first.
    m_module->StopAllTimedCalls();
    SetScreenState(18);
    Frame(m_clock->GetGameTime());
    m_clock->SetGameTime(0);
    g_bigBattle = false;
    Run(std::string("Zero(); ") + c.call);
    SetScreenState(c.state);
    g_bigBattle = c.battle;
    std::vector<i32> passes;
    for (i32 frame = 0; frame <= 6; ++frame) {
      const i32 before = Global("a");
      Frame(frame * 1000);
      if (Global("a") > before) passes.push_back(frame - 1);
    }
    EXPECT_EQ(passes, c.passes);
  }
}

// The hand-over to another situation: the save screen in its load mode,
// the campaign asked to play the name's saved game, which it cannot find
// here: the current game goes on.
TEST_F(MessageNatives, TheHandOverAsksTheCampaignForTheNamedGame) {
  koWidget* root = m_widgets.GetRootWidget();
  for (const char* name : {"SAUVEGARDE_ECRAN", "LOAD_SAVE_TXT_CHARGEMENT"})
    Named(m_widgets.GetWidget(m_widgets.CreateWidget(root)), name)->Show(false);
  Named(m_widgets.GetWidget(m_widgets.CreateWidget(root)), "LOAD_SAVE_TXT_SAUVEGARDE")->Show(true);
  gmoStartScenarioScreenModule campaign(nullptr);
  TestSupport::LogCapture log({wdLOG_EDITOR_WARNING});
  Run("EndCurSituationLoadSavedGame(\"Next\"); r1 = 1;");
  EXPECT_EQ(Global("r1"), 1);
  EXPECT_TRUE(Find("SAUVEGARDE_ECRAN")->IsVisible());
  EXPECT_FALSE(Find("LOAD_SAVE_TXT_SAUVEGARDE")->IsVisible());
  EXPECT_FALSE(Find("LOAD_SAVE_TXT_CHARGEMENT")->IsVisible()) << "shown for the load, hidden after it";
  EXPECT_TRUE(log.Mentions("Next.ths")) << "the campaign looked for it";
  EXPECT_TRUE(gmoInGameScreenModule::GetCurrentSavePath().IsEmpty()) << "the load took the path";
}

// Hostile input: queued messages are bounded, unknown functions start
// nothing, a volume outside 0 to 100 and speeds outside 0 to 3 are refused
// or kept within bounds, and the game goes on.
TEST_F(MessageNatives, HostileInputIsBoundedAndTheGameGoesOn) {
  Run("big = 0; while (big < 10000) { MessageUserPause(\"TWICE\"); big = big + 1; }");
  EXPECT_EQ(m_module->GetPauseQueueSize(), genModuleScript::kMaxQueuedPauseMessages);
  m_clock->SetSpeed(genModuleChrono::kNormal, 1);
  Run("SetGameSpeed(-1); SetGameSpeed(7);");
  EXPECT_EQ(m_clock->GetSpeed(), genModuleChrono::kNormal);
  Run("SetGameSpeed(2);");
  EXPECT_EQ(m_clock->GetSpeed(), genModuleChrono::kFast);
  Run("CallFuncIfPlayerZoom(\"NoSuch\"); CallFuncOnClicWidget(\"NoSuch\", \"NOWHERE\"); StopFunction(\"\");"
      " LightMessageGotoBrigand(\"TWICE\", \"\", \"nobody\", -5, 2147483647); EndCurSituationLoadSavedGame(\"../x\");"
      " SetVolumeRatioMusic(300); ActivateMusic(1); SelectMusicTitle(\"\"); r1 = 1;");
  EXPECT_EQ(Global("r1"), 1);
  m_module->OnCameraAction(genModuleScript::kZoomHook);
  m_module->OnWidgetClicked(krString("nowhere"));
}

}  // namespace
