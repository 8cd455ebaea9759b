#include "GameModeController/gmoInGameScreenModule.h"

namespace {

f32 g_loadProgress = 0.f;

}  // namespace

gmoInGameScreenModule::gmoInGameScreenModule(wdControllerBase* controller)
    : wdModuleBase(controller), krProcessInstance(this) {}

gmoInGameScreenModule::~gmoInGameScreenModule() = default;

void gmoInGameScreenModule::SetLoadProgress(f32 percent) { g_loadProgress = percent > 100.f ? 100.f : percent; }

f32 gmoInGameScreenModule::GetLoadProgress() { return g_loadProgress; }
