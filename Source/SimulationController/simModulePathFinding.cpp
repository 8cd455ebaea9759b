#include "SimulationController/simModulePathFinding.h"

simModulePathFinding::simModulePathFinding(wdControllerBase* controller)
    : wdModuleBase(controller), krProcessInstance(this) {}

simModulePathFinding::~simModulePathFinding() = default;

void simModulePathFinding::m_vIgnite(const char* name) {
  wdModuleBase::m_vIgnite(name);
  m_bGridsOutdated = false;
}
