#include "GameModeController/gmoGameModeController.h"

#include "Core/krMem.h"
#include "EntityController/entPosingRender.h"
#include "FrameworkBase/wdWorldInstanceBase.h"
#include "GameModeController/gmoInGameScreenModule.h"
#include "GameModeController/gmoMainPanel.h"
#include "GeneralController/genModuleChrono.h"

gmoGameModeController::gmoGameModeController() = default;

gmoGameModeController::~gmoGameModeController() { DestroyModules(); }

void gmoGameModeController::m_vIgnite(const char* name) {
  wdControllerBase::m_vIgnite(name);
  if (!m_pInGameScreen) m_pInGameScreen = KR_NEW(krMEMCAT_DEFAULT, gmoInGameScreenModule, this);
  if (m_pInGameScreen) m_pInGameScreen->m_vIgnite("");
  if (IsRegistered()) FillWorldHooks();
}

void gmoGameModeController::FillWorldHooks() {
  wdWorldInstanceBase* world = wdWorldInstanceBase::GetInstance();
  world->SetHook(wdWorldHook::HideScreens, this, [](const wdHookArgs&) {
    HideAllScreens();
    return true;
  });
  world->SetHook(wdWorldHook::ShowProgress, this, [](const wdHookArgs& args) {
    gmoShowLoadingProgress(args.m_progress);
    return true;
  });
  world->SetHook(wdWorldHook::EndLoading, this, [](const wdHookArgs&) {
    gmoInGameScreenModule* inGame = gmoInGameScreenModule::GetInstance();
    if (inGame) inGame->SetLoadingFlag(false);
    return inGame != nullptr;
  });
}

void gmoGameModeController::m_vKill() {
  DestroyModules();
  wdControllerBase::m_vKill();
}

void gmoGameModeController::DestroyModules() {
  if (!m_pInGameScreen) return;
  m_pInGameScreen->m_vKill();
  KR_DELETE(m_pInGameScreen);
  m_pInGameScreen = nullptr;
}

void gmoGameModeController::m_vProcess() {
  if (m_pInGameScreen) m_pInGameScreen->m_vProcess();
}

void gmoGameModeController::m_vRender() {
  if (IsScreenStateChanged()) SwitchScreen();
}

void gmoGameModeController::HideAllScreens() {}

namespace {

struct gmoScreenStates {
  i32 state = gmoSCREEN_STATE_MAIN_MENU;
  bool changed = false;
};

gmoScreenStates& gmoScreens() {
  static gmoScreenStates states;
  return states;
}

// A level opens as its clock stands: the clock is made paused, and a level
// saved without a running clock keeps it so. Its speed state then says
// so too, so that the pause button is the one down and the play button
// starts the game.
void AlignClockSpeed() {
  genModuleChrono* clock = genModuleChrono::GetInstance();
  if (!clock) return;
  clock->SetSpeed(clock->IsPaused() ? static_cast<u32>(genModuleChrono::kPause) : clock->GetSpeed(), 1);
  if (gmoMainPanel* panel = gmoMainPanel::GetInstance()) panel->SyncTimeButtons();
}

}  // namespace

void gmoGameModeController::SwitchScreen() {
  HideAllScreens();
  const i32 state = gmoScreens().state;
  // Not built yet: the front-end screens and the briefing of the two states
  // below; entering them shows the world and its panels.
  if (state == gmoSCREEN_STATE_LANDSCAPE_EDITOR || state == gmoSCREEN_STATE_PLAY)
    wdWorldInstanceBase::SetWorldHidden(false);
  if (state == gmoSCREEN_STATE_LANDSCAPE_EDITOR || state == gmoSCREEN_STATE_PLAY) AlignClockSpeed();
  if (gmoMainPanel* panel = gmoMainPanel::GetInstance()) {
    if (state == gmoSCREEN_STATE_LANDSCAPE_EDITOR || state == gmoSCREEN_STATE_PLAY) panel->Show();
    if (state == gmoSCREEN_STATE_LANDSCAPE_EDITOR) {
      panel->HideConstructionPanel();
      panel->ShowEditorPanel();
    } else if (state == gmoSCREEN_STATE_PLAY) {
      panel->HideEditorPanel();
      panel->ShowConstructionPanel();
    } else {
      // Outside the world the in-game interface is hidden.
      panel->Hide();
      SetInGameInterfaceHidden(true);
    }
  }
  entPosingRender::ShowFordsForScreen(state);
  gmoScreens().changed = false;
}

void gmoGameModeController::StartInPlayState() { gmoScreens().state = gmoSCREEN_STATE_PLAY; }

i32 GetScreenState() { return gmoScreens().state; }

void SetScreenState(i32 state) {
  gmoScreens().state = state;
  gmoScreens().changed = true;
}

bool IsScreenStateChanged() { return gmoScreens().changed; }

void RequestScreenState(i32 state) {
  SetScreenState(state);
  gmoGameModeController::SwitchScreen();
}

void SetScreenStatePlay() { gmoGameModeController::StartInPlayState(); }

void EnterLoadedSituation(bool forEditor) {
  RequestScreenState(forEditor ? gmoSCREEN_STATE_LANDSCAPE_EDITOR : gmoSCREEN_STATE_PLAY);
}

bool NoInGameBoxShown() { return true; }

void gmoShowLoadingProgress(f32 progress) {
  gmoInGameScreenModule::SetLoadProgress(progress > 100.f ? 100.f : progress);
}
