#include "SimulationController/simModulePathFinding.h"

namespace {

simModulePathFinding* g_pInstance = nullptr;

}  // namespace

simModulePathFinding::simModulePathFinding(wdControllerBase* controller) : wdModuleBase(controller) {
  g_pInstance = this;
}

simModulePathFinding::~simModulePathFinding() {
  if (g_pInstance == this) g_pInstance = nullptr;
}

void simModulePathFinding::m_vIgnite(const char* name) {
  wdModuleBase::m_vIgnite(name);
  m_bGridsOutdated = false;
}

simModulePathFinding* simModulePathFinding::GetInstance() { return g_pInstance; }
