#include "GameModeController/gmoGameModeController.h"

#include "Core/krMem.h"
#include "GameModeController/gmoInGameScreenModule.h"

gmoGameModeController::gmoGameModeController() = default;

gmoGameModeController::~gmoGameModeController() { DestroyModules(); }

void gmoGameModeController::m_vIgnite(const char* name) {
  wdControllerBase::m_vIgnite(name);
  if (!m_pInGameScreen) m_pInGameScreen = KR_NEW(krMEMCAT_DEFAULT, gmoInGameScreenModule, this);
  if (m_pInGameScreen) m_pInGameScreen->m_vIgnite("");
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

void gmoShowLoadingProgress(f32 progress) {
  gmoInGameScreenModule::SetLoadProgress(progress > 100.f ? 100.f : progress);
}
