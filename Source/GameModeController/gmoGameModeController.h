// Not built yet: the game-mode controller, with the in-game screen and the
// loading progress but without the front-end screens; it runs the world's
// steps of the screens and the loading display, and the screen switch as
// far as entering the landscape editor or play.
#pragma once

#include "FrameworkBase/wdControllerBase.h"

class gmoInGameScreenModule;

class gmoGameModeController : public wdControllerBase {
 public:
  gmoGameModeController();
  ~gmoGameModeController() override;

  // Creates and ignites the in-game screen.
  void m_vIgnite(const char* name) override;
  void m_vKill() override;
  // The in-game screen's step.
  void m_vProcess() override;
  // Runs a screen switch that a requester left pending.
  void m_vRender() override;

  // Hides every front-end screen that is shown: there is none yet.
  static void HideAllScreens();
  // Enters the state held by the screen state and clears the pending flag.
  // Entering the landscape editor or play shows the world.
  static void SwitchScreen();
  // Play at once (the command line's "ingame"): the state only.
  static void StartInPlayState();

 private:
  void DestroyModules();
  // The world's steps of this controller: the screens hidden and the
  // progress shown while a situation loads, the loading flag cleared after.
  void FillWorldHooks();

  gmoInGameScreenModule* m_pInGameScreen = nullptr;
};

// The process-wide screen state of the game screens.
constexpr i32 gmoSCREEN_STATE_INTRO_VIDEO = 2;
constexpr i32 gmoSCREEN_STATE_MAIN_MENU = 4;
constexpr i32 gmoSCREEN_STATE_LANDSCAPE_EDITOR = 15;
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
// Whether no in-game box is shown: there is none yet.
bool NoInGameBoxShown();

// Shows the loading progress, clamped at 100.
void gmoShowLoadingProgress(f32 progress);
