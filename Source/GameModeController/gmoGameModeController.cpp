#include "GameModeController/gmoGameModeController.h"

#include "Core/krMem.h"
#include "FrameworkBase/wdWorldInstanceBase.h"
#include "GameModeController/gmoInGameScreenModule.h"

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

void gmoGameModeController::HideAllScreens() {}

namespace {

struct ScreenStates {
  i32 current = 0;
  i32 applied = 0;
};

ScreenStates& Screens() {
  static ScreenStates states;
  return states;
}

}  // namespace

bool gmoGameModeController::SwitchScreen() {
  ScreenStates& s = Screens();
  const bool starts = s.current != s.applied && s.current == gmoSCREEN_STATE_PLAY;
  s.applied = s.current;
  return starts;
}

i32 GetScreenState() { return Screens().current; }

void SetScreenState(i32 state) { Screens().current = state; }

void SetScreenStatePlay() { SetScreenState(gmoSCREEN_STATE_PLAY); }

bool NoInGameBoxShown() { return true; }

void gmoShowLoadingProgress(f32 progress) {
  gmoInGameScreenModule::SetLoadProgress(progress > 100.f ? 100.f : progress);
}
