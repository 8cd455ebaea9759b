#include "GeneralController/genModuleOptionGraph.h"

genModuleOptionGraph::genModuleOptionGraph(wdControllerBase* controller) : wdModuleBase(controller) {}

genModuleOptionGraph::~genModuleOptionGraph() = default;

void genModuleOptionGraph::m_vPrepareRender() {
  m_frameCounter = (m_frameCounter + 1) % 4;
  if (m_frameCounter == 0) UpdatePeriodic();
}

void genModuleOptionGraph::UpdatePeriodic() { ++m_updates; }
