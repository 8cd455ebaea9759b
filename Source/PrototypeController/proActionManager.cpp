#include "PrototypeController/proActionManager.h"

#include "GeneralController/genGeneralController.h"
#include "GeneralController/genModuleChrono.h"

namespace {

constexpr f32 kSecondsPerMillisecond = 0.001f;

}  // namespace

proActionManager::proActionManager() : krProcessInstance(this) {}

proActionManager::~proActionManager() = default;

void proActionManager::Process() {
  const genModuleChrono* chrono = genGeneralController::GetModuleChrono();
  if (!chrono || chrono->IsPaused()) return;
  Step(static_cast<f32>(chrono->GetGameFrameTime()) * kSecondsPerMillisecond);
}
