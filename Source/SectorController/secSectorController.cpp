#include "SectorController/secSectorController.h"

secSectorController::secSectorController() : krProcessInstance(this) {}

secSectorController::~secSectorController() = default;

secGraphModule* GetSecGraphModule() {
  secSectorController* controller = secSectorController::GetInstance();
  return controller ? controller->GetGraphModule() : nullptr;
}
