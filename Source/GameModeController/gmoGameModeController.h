// Not built yet: the game-mode controller, with the in-game screen and the
// loading progress but without the front-end screens; it runs the world's
// steps of the screens and the loading display.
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

  // Hides every front-end screen that is shown: there is none yet.
  static void HideAllScreens();
  // Applies a pending change of the screen state; true when play starts (the
  // world then shows its 3D scene).
  static bool SwitchScreen();

 private:
  void DestroyModules();
  // The world's steps of this controller: the screens hidden and the
  // progress shown while a situation loads, the loading flag cleared after.
  void FillWorldHooks();

  gmoInGameScreenModule* m_pInGameScreen = nullptr;
};

// The process-wide screen state of the game screens.
constexpr i32 gmoSCREEN_STATE_INTRO_VIDEO = 2;
constexpr i32 gmoSCREEN_STATE_PLAY = 18;
i32 GetScreenState();
void SetScreenState(i32 state);
// Play at once (the command line's "ingame").
void SetScreenStatePlay();
// Whether no in-game box is shown: there is none yet.
bool NoInGameBoxShown();

// Shows the loading progress, clamped at 100.
void gmoShowLoadingProgress(f32 progress);
