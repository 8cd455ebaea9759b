// The game-mode controller's screens: every state entered through
// SwitchScreen shows its one screen, the front end's buttons request their
// states, the exit ends the main loop, the maker's page goes to the "open
// URL" service with the language encoded, and a load's briefing is the
// situation's ".txt" before its ".ini", once.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "Core/krINI.h"
#include "Core/krStreamBin.h"
#include "EntityController/entBase.h"
#include "EntityController/entGameplayHooks.h"
#include "FrameworkBase/fwkFrameWnd.h"
#include "FrameworkBase/wdGlobalIni.h"
#include "FrameworkBase/wdWorldInstanceBase.h"
#include "GameModeController/GAMEKEYSHORTCUT_MODULE.h"
#include "GameModeController/gmoCampaignProgress.h"
#include "GameModeController/gmoFrontEndServices.h"
#include "GameModeController/gmoGameModeController.h"
#include "GameModeController/gmoInGameScreenModule.h"
#include "GameModeController/gmoMainScreenModule.h"
#include "GameModeController/gmoModuleArrangement.h"
#include "GameModeController/gmoScreenModule.h"
#include "GameModeController/gmoStartScenarioScreenModule.h"
#include "GameModeController/gmoVictoryEndModule.h"
#include "GeneralController/genModuleChrono.h"
#include "GeneralController/genModuleScript.h"
#include "OverlayWidgetController/ovw2ndViewportModule.h"
#include "OverlayWidgetController/ovwOverlayWidgetController.h"
#include "SimulationController/simCity.h"
#include "SimulationController/simCityServices.h"
#include "krOverlayWidget/koOverlayFixture.h"

namespace {

using gmo = gmoGameModeController;

struct ScreenRoot {
  gmo::Module module;
  const char* widget;  // null for a screen without one
};
constexpr ScreenRoot kRoots[] = {
    {gmo::kMainScreen, "MAINSCREEN"},       {gmo::kMoreScreen, "MORESCREEN"},
    {gmo::kLoadGameScreen, nullptr},        {gmo::kCampaignScreen, "PANEL_SELECTION_MISSION"},
    {gmo::kFreeGameScreen, nullptr},        {gmo::kEditorChoiceScreen, "MAINEDITORSCREEN"},
    {gmo::kInGameScreen, nullptr},          {gmo::kWebScreen, "WEBSCREEN"},
    {gmo::kVideoScreen, "VIDEOSCREEN"},     {gmo::kOptionsScreen, "OPTIONSSCREEN"},
    {gmo::kCreditsScreen, "CREDITSSCREEN"}, {gmo::kVictoryScreen, nullptr}};  // its panel shows with its scene

constexpr const char* kButtons[][2] = {{"PANEL_MISSION_VICTORYEND_BACK", "PANEL_MISSION_VICTORYEND"},
                                       {"MAINSCREEN_CAMPAIGN", "MAINSCREEN"},
                                       {"MAINSCREEN_LOAD", "MAINSCREEN"},
                                       {"MAINSCREEN_SCENAR", "MAINSCREEN"},
                                       {"MAINSCREEN_FREEGAME", "MAINSCREEN"},
                                       {"MAINSCREEN_EDITOR", "MAINSCREEN"},
                                       {"MAINSCREEN_OPTION", "MAINSCREEN"},
                                       {"MAINSCREEN_CREDITS", "MAINSCREEN"},
                                       {"MAINSCREEN_EXIT", "MAINSCREEN"},
                                       {"MAINSCREEN_VERSION", "MAINSCREEN"},
                                       {"MS_EDITOR", "MORESCREEN"},
                                       {"MS_WEBFELLOWSHIP", "MORESCREEN"},
                                       {"MS_CREDIT", "MORESCREEN"},
                                       {"MS_OPTION", "MORESCREEN"},
                                       {"MS_BACK", "MORESCREEN"},
                                       {"ME_LANDSCAPE_EDITOR", "MAINEDITORSCREEN"},
                                       {"ME_SCENARIO_EDITOR", "MAINEDITORSCREEN"},
                                       {"ME_UNIT_EDITOR", "MAINEDITORSCREEN"},
                                       {"ME_BACK_MS", "MAINEDITORSCREEN"},
                                       {"CR_BACK", "CREDITSSCREEN"},
                                       {"WEBSCREEN_BACK_MS", "WEBSCREEN"},
                                       {"OPTIONSSCREEN_BACK", "OPTIONSSCREEN"}};

class TestWorld : public wdWorldInstanceBase {
 public:
  ~TestWorld() override {
    if (GetInstance() == this) m_vKill();
  }
  const krString* GetCurrentSituationPath() const override { return &m_path; }
  // A new game's city, as the program's world gives it.
  void ResetGameWorld() override {
    ++m_resets;
    if (simCity* city = simCity::GetInstance()) city->SetMissionId(-1, -1);
  }
  krString m_path;
  i32 m_resets = 0;
};

class GameModeScreens : public koOverlayFixture {
 protected:
  void SetUp() override {
    koOverlayFixture::SetUp();
    if (HasFatalFailure()) return;
    std::string ini = "[#DEFAULT]\nVISIBLE = 1\nENABLE = 1\nTYPE = WIDGET\nPARENT = ROOT\nSIZE = 0 0 100 100\n";
    for (const ScreenRoot& root : kRoots)
      if (root.widget) ini += std::string("[") + root.widget + "]\n";
    ini += "[PANEL_MISSION_VICTORYEND]\nTYPE = RENDER\n";
    for (const char* box : {"MENUINGAME_BLACK", "BOX_OBJECTIVES_BLACK"})
      ini += std::string("[") + box + "]\nVISIBLE = 0\n";
    for (const auto& [button, parent] : kButtons)
      ini += std::string("[") + button + "]\nTYPE = BUTTON\nPARENT = " + parent + "\n";
    WriteText("screens.ini", ini);
    ASSERT_TRUE(m_manager->LoadWidgetFile("screens.ini", nullptr));
    m_world.m_vIgnite();
    m_controller.m_vIgnite("");
    fwkFrameWnd::FlushMessageStack();
  }
  void TearDown() override {
    m_controller.m_vKill();
    m_world.m_vKill();
    SetScreenState(gmoSCREEN_STATE_MAIN_MENU);
    gmoGameModeController::SwitchScreen();
    fwkFrameWnd::FlushMessageStack();
    koOverlayFixture::TearDown();
  }
  // The screens whose shown flag is set, each checked against its widget.
  std::vector<gmo::Module> Shown() {
    std::vector<gmo::Module> shown;
    for (const ScreenRoot& root : kRoots) {
      const bool flag = gmo::GetScreen(root.module)->IsShown();
      if (flag) shown.push_back(root.module);
      // The options screen shows the main menu's scene behind it.
      const bool behindOptions = root.module == gmo::kMainScreen && gmo::GetScreen(gmo::kOptionsScreen)->IsShown();
      if (root.widget) {
        EXPECT_EQ(m_manager->FindWidget(root.widget, nullptr)->IsVisible(), flag || behindOptions) << root.widget;
      }
    }
    return shown;
  }
  static void Click(koWidget* widget) {
    ASSERT_NE(widget, nullptr);
    ASSERT_NE(widget->GetCallbacks(), nullptr);
    ASSERT_NE(widget->GetCallbacks()->OnMouseUp, nullptr);
    EXPECT_TRUE(widget->GetCallbacks()->OnMouseUp(widget, 0, nullptr));
  }
  void Click(const char* name) { Click(m_manager->FindWidget(name, nullptr)); }

  genModuleChrono m_clock{nullptr};
  TestWorld m_world;
  gmoGameModeController m_controller;
};

TEST_F(GameModeScreens, EveryStateShowsItsOneScreen) {
  ASSERT_NE(gmo::GetModule(gmo::kOptionsScreen), nullptr);
  EXPECT_TRUE(Shown().empty()) << "no screen shows before the first switch";
  const std::vector<gmo::Module> none;
  const struct {
    i32 state;
    std::vector<gmo::Module> shown;
  } kCases[] = {{0, none},
                {1, none},
                {2, none},  // the video screen shows nothing
                {3, {gmo::kLoadGameScreen}},
                {4, {gmo::kMainScreen}},
                {5, {gmo::kCampaignScreen}},
                {6, {gmo::kFreeGameScreen}},
                {7, {gmo::kMoreScreen}},
                {8, none},
                {9, {gmo::kVictoryScreen}},
                {10, {gmo::kEditorChoiceScreen}},
                {11, {gmo::kWebScreen}},
                {12, {gmo::kCreditsScreen}},
                {13, {gmo::kOptionsScreen}},
                {14, {gmo::kInGameScreen}},
                {15, {gmo::kInGameScreen}},
                {16, none},
                {17, none},
                {18, {gmo::kInGameScreen}},
                {4, {gmo::kMainScreen}},
                {4, {gmo::kMainScreen}},  // the same state again shows it again
                {99, none}};
  for (const auto& c : kCases) {
    RequestScreenState(c.state);
    EXPECT_EQ(Shown(), c.shown) << "state " << c.state;
    EXPECT_EQ(GetScreenState(), c.state);
    EXPECT_FALSE(IsScreenStateChanged());
  }
}

// Entering play resumes the second viewport; every switch of screens
// suspends it first.
// The end boxes' buttons lead to the end screen with their outcome, the
// "next" buttons resetting the world and keeping the mission numbers, a
// won campaign mission recorded in the campaign's progress; without its
// scene file the screen's panel stays hidden; its back button returns to
// the main menu (the world reset again), then to the campaign map after a
// campaign mission.
TEST_F(GameModeScreens, TheEndScreenTakesTheOutcomeAndLeadsBack) {
  simCity* city = simCity::GetInstance();
  ASSERT_NE(city, nullptr);
  auto* end = static_cast<gmoVictoryEndModule*>(gmo::GetScreen(gmo::kVictoryScreen));
  gmoCampaignProgress& progress = gmoStartScenarioScreenModule::GetInstance()->GetProgress();
  progress.BuildFromProgression({{2, 2}, {3, 3}});
  struct Case {
    bool (*button)(koWidget*, i32, const koMouseState*);
    i32 mission;
    bool victory;
    i32 resets;
    i32 back;
  };
  const Case cases[] = {{gmoInGameScreenModule::OnVictoryNext, 3, true, 1, gmoSCREEN_STATE_CAMPAIGN},
                        {gmoInGameScreenModule::OnDefeatContinue, -1, false, 0, gmoSCREEN_STATE_MAIN_MENU},
                        {gmoInGameScreenModule::OnDefeatNext, 2, false, 1, gmoSCREEN_STATE_CAMPAIGN}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.mission);
    end->SetVictory(!c.victory);
    city->SetMissionId(c.mission, c.mission);
    m_world.m_resets = 0;
    EXPECT_TRUE(c.button(nullptr, 0, nullptr));
    EXPECT_EQ(GetScreenState(), gmoSCREEN_STATE_VICTORY);
    EXPECT_TRUE(end->IsShown());
    EXPECT_EQ(end->IsVictory(), c.victory);
    EXPECT_EQ(m_world.m_resets, c.resets);
    EXPECT_EQ(city->GetMissionId(0), c.mission);
    EXPECT_EQ(progress.IsCompleted(c.mission, c.mission), c.victory);
    EXPECT_FALSE(m_manager->FindWidget("PANEL_MISSION_VICTORYEND", nullptr)->IsVisible());
    Click("PANEL_MISSION_VICTORYEND_BACK");
    EXPECT_EQ(GetScreenState(), c.back);
    EXPECT_EQ(m_world.m_resets, c.resets + 1) << "the return to the main menu resets the world";
  }
  // A won game outside the campaign leaves the progress as it was.
  const std::vector<u8> before = progress.WriteBytes();
  city->SetMissionId(-1, -1);
  EXPECT_TRUE(gmoInGameScreenModule::OnVictoryContinue(nullptr, 0, nullptr));
  EXPECT_EQ(progress.WriteBytes(), before);
}

// The objectives key opens the box through the in-game menu, which
// remembers the running speed; the key again closes the box and the game
// runs at that speed again, not at the paused speed the box found. While
// the scripts block the interface the keys say so; the return to the main
// menu ends the blocking.
TEST_F(GameModeScreens, TheObjectivesKeyOpensTheBoxFromTheMenuAndClosesIt) {
  genModuleScript scripts(nullptr);
  scripts.SetObjective(1, krString("OBJECTIVE_1"));
  simCity::GetInstance()->SetKeyHistory(krString("HISTORY"));
  RequestScreenState(gmoSCREEN_STATE_PLAY);
  m_clock.SetSpeed(genModuleChrono::kFast, 1);
  const auto shown = [&](const char* name) { return m_manager->FindWidget(name, nullptr)->IsVisible(); };

  EXPECT_TRUE(GAMEKEYSHORTCUT_MODULE::OnToggleObjectives());
  EXPECT_TRUE(shown("BOX_OBJECTIVES_BLACK"));
  EXPECT_FALSE(shown("MENUINGAME_BLACK"));
  EXPECT_EQ(m_clock.GetSpeed(), genModuleChrono::kPause);
  EXPECT_TRUE(GAMEKEYSHORTCUT_MODULE::OnToggleObjectives());
  EXPECT_FALSE(shown("BOX_OBJECTIVES_BLACK"));
  EXPECT_FALSE(shown("MENUINGAME_BLACK"));
  EXPECT_EQ(m_clock.GetSpeed(), genModuleChrono::kFast);

  ovwOverlayWidgetController overlay;
  EXPECT_FALSE(GAMEKEYSHORTCUT_MODULE::ScriptsBlockInterface());
  overlay.AddModalWidget(m_manager->FindWidget("MAINSCREEN", nullptr));
  EXPECT_TRUE(GAMEKEYSHORTCUT_MODULE::ScriptsBlockInterface());
  gmoInGameScreenModule::ReturnToMainMenu();
  EXPECT_FALSE(GAMEKEYSHORTCUT_MODULE::ScriptsBlockInterface());
  scripts.ClearObjectives();
}

TEST_F(GameModeScreens, PlayResumesTheSecondViewportAndEverySwitchSuspendsIt) {
  ovw2ndViewportModule view(nullptr);
  ASSERT_TRUE(view.IsSuspended());
  RequestScreenState(gmoSCREEN_STATE_PLAY);
  EXPECT_FALSE(view.IsSuspended());
  EXPECT_EQ(view.GetTarget(), ovw2ndViewportModule::kSetupTarget);  // nothing selected
  RequestScreenState(gmoSCREEN_STATE_MAIN_MENU);
  EXPECT_TRUE(view.IsSuspended());

  // Play, and the in-game interface shown again, aim it at the selection.
  entBase selected;
  selected.EnsureSceneNode();
  selected.SetLocalPosition(kmPnt3<float>(300.f, 20.f, -40.f));
  gmoKeyShortcutServices::Get().selectedEntity.Set(this, [&] { return &selected; });
  RequestScreenState(gmoSCREEN_STATE_PLAY);
  EXPECT_EQ(view.GetTarget(), kmPnt3<float>(300.f, 20.f, -40.f));
  view.SetTarget(0.f, 0.f, 0.f);
  gmoInGameScreenModule::ShowInGameInterface();
  EXPECT_EQ(view.GetTarget(), kmPnt3<float>(300.f, 20.f, -40.f));
  gmoKeyShortcutServices::Get().selectedEntity.Clear();
}

TEST_F(GameModeScreens, ButtonsRequestTheirStates) {
  const struct {
    i32 from;
    const char* button;
    i32 to;
  } kCases[] = {{4, "MAINSCREEN_CAMPAIGN", 5},
                {4, "MAINSCREEN_OPTION", 13},
                {7, "MS_EDITOR", 10},
                {7, "MS_WEBFELLOWSHIP", 11},
                {7, "MS_CREDIT", 12},
                {7, "MS_OPTION", 13},
                {7, "MS_BACK", 4},
                {10, "ME_LANDSCAPE_EDITOR", 15},
                {10, "ME_SCENARIO_EDITOR", 16},
                {10, "ME_UNIT_EDITOR", 17},
                {10, "ME_BACK_MS", 7},
                {12, "CR_BACK", 7},
                {11, "WEBSCREEN_BACK_MS", 7},
                {13, "OPTIONSSCREEN_BACK", 4}};
  for (const auto& c : kCases) {
    RequestScreenState(c.from);
    Click(c.button);
    EXPECT_EQ(GetScreenState(), c.to) << c.button;
    EXPECT_FALSE(IsScreenStateChanged()) << c.button << " switched at once";
  }
  // The landscape editor from the main menu pauses the game clock.
  m_clock.SetSpeed(genModuleChrono::kFast, 1);
  RequestScreenState(gmoSCREEN_STATE_MAIN_MENU);
  gmoRepairAnytimeFlag = 0;
  Click("MAINSCREEN_EDITOR");
  EXPECT_EQ(GetScreenState(), gmoSCREEN_STATE_LANDSCAPE_EDITOR);
  EXPECT_EQ(m_clock.GetSpeed(), genModuleChrono::kPause);
  // The editor lets any ruin be repaired until a saved game is loaded; a
  // level's load keeps the flag.
  const entGameplayHooks& entities = entGameplayHooks::Get();
  EXPECT_TRUE(entities.repairAnytime());
  for (const char* path : {"level.scn", "save/game.ths"}) {
    m_world.m_path = krString(path);
    m_world.GetHooks().Run(wdWorldHook::EndLoading);
  }
  EXPECT_EQ(gmoRepairAnytimeFlag, 0);
  Click("MAINSCREEN_EDITOR");
  m_world.m_path = krString("level.scn");
  m_world.GetHooks().Run(wdWorldHook::EndLoading);
  EXPECT_TRUE(entities.repairAnytime());
  gmoRepairAnytimeFlag = 0;
  // The entities read raise the loading display by one step, up to 100.
  gmoShowLoadingProgress(98.5f);
  entities.raiseLoadingProgress();
  EXPECT_EQ(gmoInGameScreenModule::GetLoadProgress(), 99.5f);
  entities.raiseLoadingProgress();
  EXPECT_EQ(gmoInGameScreenModule::GetLoadProgress(), 100.f);
  gmoShowLoadingProgress(0.f);
}

TEST_F(GameModeScreens, ExitHidesEverythingAndEndsTheMainLoop) {
  RequestScreenState(gmoSCREEN_STATE_MAIN_MENU);
  Click("MAINSCREEN_EXIT");
  EXPECT_EQ(GetScreenState(), gmoSCREEN_STATE_EXIT);
  EXPECT_TRUE(Shown().empty());
  fwkFrameMessage message;
  ASSERT_TRUE(fwkFrameWnd::PopFrameMessage(message));
  EXPECT_EQ(message.m_id, fwkMSG_EXIT);
}

TEST_F(GameModeScreens, TheMakersPageGoesToTheServiceOnTheNextFrame) {
  krINI global;
  global.LoadFromText(krString("[DISPLAY_PARAM]\nLANGUAGE = FR&id_jeu=9 x\n"), true);
  krINI* oldGlobal = wdGlobalIni;
  wdGlobalIni = &global;
  std::vector<std::string> opened;
  gmoFrontEndServices::Get().openUrl.Set(this, [&](const char* address) {
    opened.emplace_back(address);
    return true;
  });
  RequestScreenState(gmoSCREEN_STATE_MAIN_MENU);
  Click("MAINSCREEN_FREEGAME");
  EXPECT_TRUE(opened.empty()) << "the page waits for the next frame";
  m_controller.m_vProcess();
  m_controller.m_vProcess();
  ASSERT_EQ(opened.size(), 1u);
  EXPECT_EQ(opened[0],
            std::string(gmoMainScreenModule::kWebAddress) + "?id_jeu=1&id_pays=fr%26id_jeu%3D9%20x&num_ver=100");
  // Without the key, "uk".
  wdGlobalIni = nullptr;
  Click("MAINSCREEN_FREEGAME");
  m_controller.m_vProcess();
  ASSERT_EQ(opened.size(), 2u);
  EXPECT_NE(opened[1].find("id_pays=uk&"), std::string::npos);
  wdEmptyServicesOf(this);
  wdGlobalIni = oldGlobal;
}

TEST_F(GameModeScreens, ALoadsBriefingIsItsTextBeforeItsIniOnce) {
  namespace fs = std::filesystem;
  fs::create_directories("briefing");
  WriteText("briefing/level.txt", "text");
  WriteText("briefing/level.ini", "[x]\n");
  WriteText("briefing/other.ini", "[x]\n");
  const auto loadAndPlay = [&](const char* path) {
    m_world.m_path = krString(path);
    gmo::ClearShownBriefing();
    m_world.GetHooks().Run(wdWorldHook::EndLoading);
    RequestScreenState(gmoSCREEN_STATE_PLAY);
    return gmo::GetShownBriefing();
  };
  EXPECT_EQ(loadAndPlay("briefing/level.ths"), "briefing/level.txt");
  gmo::ClearShownBriefing();
  RequestScreenState(gmoSCREEN_STATE_PLAY);
  EXPECT_EQ(gmo::GetShownBriefing(), "") << "a second switch without a load shows nothing";
  EXPECT_EQ(loadAndPlay("briefing/other.scn"), "briefing/other.ini");
  EXPECT_EQ(loadAndPlay("briefing/none.scn"), "");
  EXPECT_EQ(loadAndPlay("ab"), "");  // too short for an extension
  // The level being played, which a loaded city takes as its name, is the
  // situation file's title.
  m_world.m_path = krString("briefing/other.scn");
  EXPECT_STREQ(simCityServices::Get().currentLevelName(), "other");
}

// Only the arrangement module and the in-game screen keep entries: the
// arrangement writes a 32-bit zero and takes any value back.
TEST_F(GameModeScreens, TheArrangementWritesAZeroAndTakesAnyValue) {
  wdModuleBase* arrangement = gmo::GetModule(gmo::kArrangement);
  ASSERT_NE(arrangement, nullptr);
  EXPECT_EQ(gmoModuleArrangement::GetInstance(), arrangement);
  krStreamBin out;
  out.SetSerializeMode(krSERIALIZE_SAVE);
  ASSERT_TRUE(arrangement->m_bSerializeSituation(&out));
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(out.GetData()), out.GetSize()), std::string(4, '\0'));
  const char anyValue[4] = {7, 0, 0, 1};
  krStreamBin in;
  in.SetData(anyValue, 4);
  in.SetSerializeMode(krSERIALIZE_LOAD);
  EXPECT_TRUE(arrangement->m_bSerializeSituation(&in));
  krStreamBin screenOut;
  screenOut.SetSerializeMode(krSERIALIZE_SAVE);
  EXPECT_FALSE(gmo::GetScreen(gmo::kMainScreen)->m_bSerializeSituation(&screenOut));
}

}  // namespace
