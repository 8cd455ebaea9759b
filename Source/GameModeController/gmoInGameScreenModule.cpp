#include "GameModeController/gmoInGameScreenModule.h"

namespace {

gmoInGameScreenModule* g_pInstance = nullptr;
f32 g_loadProgress = 0.f;

}  // namespace

gmoInGameScreenModule::gmoInGameScreenModule(wdControllerBase* controller) : wdModuleBase(controller) {
  g_pInstance = this;
}

gmoInGameScreenModule::~gmoInGameScreenModule() {
  if (g_pInstance == this) g_pInstance = nullptr;
}

gmoInGameScreenModule* gmoInGameScreenModule::GetInstance() { return g_pInstance; }

void gmoInGameScreenModule::SetLoadProgress(f32 percent) { g_loadProgress = percent > 100.f ? 100.f : percent; }

f32 gmoInGameScreenModule::GetLoadProgress() { return g_loadProgress; }
