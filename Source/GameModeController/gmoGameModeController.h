// The controller of the game's face toward the player: its fourteen
// modules (the front-end screens, the campaign, the options, the in-game
// screen, the victory and defeat screen, the key shortcuts and a small
// bookkeeping module), and the process-wide screen state that says which
// screen is shown or which mode is played. SwitchScreen enters the state.
#pragma once

#include <array>
#include <string>

#include "Core/krProcessInstance.h"
#include "FrameworkBase/wdControllerBase.h"

class wdModuleBase;
class gmoScreenModule;
class gmoInGameScreenModule;

class gmoGameModeController : public wdControllerBase, public krProcessInstance<gmoGameModeController> {
 public:
  // The module table, in creation order.
  enum Module : u32 {
    kArrangement,
    kMainScreen,
    kMoreScreen,
    kLoadGameScreen,
    kCampaignScreen,
    kFreeGameScreen,
    kEditorChoiceScreen,
    kInGameScreen,
    kWebScreen,
    kVideoScreen,
    kOptionsScreen,
    kCreditsScreen,
    kKeyShortcuts,
    kVictoryScreen,
    kModuleCount
  };

  gmoGameModeController();
  ~gmoGameModeController() override;

  // Makes the modules in table order (the options screen adopted), then
  // ignites each.
  void m_vIgnite(const char* name) override;
  bool m_bPostIgnite() override;
  // Kills and frees the modules, last first.
  void m_vKill() override;
  void m_vReset() override;
  // Every module's, but the video screen's.
  void m_vProcess() override;
  void m_vPrepareRender() override;
  // Every module's, but the video screen's; then a switch a requester left
  // pending.
  void m_vRender() override;
  bool m_bSaveSituation(krFileZipDir* archive) override;
  // The in-game screen's link alone.
  bool m_bLinkSituation() override;

  // Hides every shown screen, in the table's screen order.
  static void HideAllScreens();
  // Enters the state held by the screen state and clears the pending flag.
  static void SwitchScreen();
  // Play at once (the command line's "ingame"): the state only.
  static void StartInPlayState();
  // The second viewport aimed at the selected entity, when there is one,
  // and brought back (play, and the in-game interface shown again).
  static void RestoreSecondViewport();

  // The module of the table, null outside the controller's life.
  static wdModuleBase* GetModule(Module index);
  static gmoScreenModule* GetScreen(Module index);

  // The briefing file the last switch into the editor or play showed.
  static const std::string& GetShownBriefing();
  static void ClearShownBriefing();

 private:
  void DestroyModules();
  // The world's steps of this controller: the screens hidden and the
  // progress shown while a situation loads, the loading flag cleared after.
  void FillWorldHooks();
};

// The process-wide screen states of the game screens.
constexpr i32 gmoSCREEN_STATE_MAIN_MENU_HIDDEN = 0;
constexpr i32 gmoSCREEN_STATE_NOTHING = 1;
constexpr i32 gmoSCREEN_STATE_INTRO_VIDEO = 2;
constexpr i32 gmoSCREEN_STATE_LOAD_GAME = 3;
constexpr i32 gmoSCREEN_STATE_MAIN_MENU = 4;
constexpr i32 gmoSCREEN_STATE_CAMPAIGN = 5;
constexpr i32 gmoSCREEN_STATE_FREE_GAME = 6;
constexpr i32 gmoSCREEN_STATE_MORE = 7;
constexpr i32 gmoSCREEN_STATE_EXIT = 8;
constexpr i32 gmoSCREEN_STATE_VICTORY = 9;
constexpr i32 gmoSCREEN_STATE_EDITOR_CHOICE = 10;
constexpr i32 gmoSCREEN_STATE_WEB = 11;
constexpr i32 gmoSCREEN_STATE_CREDITS = 12;
constexpr i32 gmoSCREEN_STATE_OPTIONS = 13;
constexpr i32 gmoSCREEN_STATE_CUT_SCENE = 14;
constexpr i32 gmoSCREEN_STATE_LANDSCAPE_EDITOR = 15;
constexpr i32 gmoSCREEN_STATE_SCENARIO_EDITOR = 16;
constexpr i32 gmoSCREEN_STATE_UNIT_EDITOR = 17;
constexpr i32 gmoSCREEN_STATE_PLAY = 18;
i32 GetScreenState();
// Sets the state and the pending flag, nothing else.
void SetScreenState(i32 state);
bool IsScreenStateChanged();
// A request: the state, the pending flag and the switch at once.
void RequestScreenState(i32 state);
// Play at once (the command line's "ingame").
void SetScreenStatePlay();
// The state a situation load ends in: the landscape editor when the editor
// asked for the load, play otherwise.
void EnterLoadedSituation(bool forEditor);
// Whether no in-game box that takes the game's keys is shown.
bool NoInGameBoxShown();

// Shows the loading progress, clamped at 100.
void gmoShowLoadingProgress(f32 progress);

// The repair-anytime flag: the main menu's landscape editor sets it and
// loading a saved game (".ths") clears it. While it is set, a ruin may be
// repaired even on land an army general holds.
extern u8 gmoRepairAnytimeFlag;
