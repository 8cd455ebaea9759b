#include "SectorController/secSectorController.h"

namespace {

secSectorController* g_pSectorController = nullptr;

}  // namespace

secSectorController::secSectorController() { g_pSectorController = this; }

secSectorController::~secSectorController() {
  if (g_pSectorController == this) g_pSectorController = nullptr;
}

secGraphModule* GetSecGraphModule() { return g_pSectorController ? g_pSectorController->GetGraphModule() : nullptr; }
