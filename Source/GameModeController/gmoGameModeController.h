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

 private:
  void DestroyModules();
  // The world's steps of this controller: the screens hidden and the
  // progress shown while a situation loads, the loading flag cleared after.
  void FillWorldHooks();

  gmoInGameScreenModule* m_pInGameScreen = nullptr;
};

// Shows the loading progress, clamped at 100.
void gmoShowLoadingProgress(f32 progress);
