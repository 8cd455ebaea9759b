#include "GeneralController/genGeneralController.h"

#include "Core/krMem.h"
#include "GeneralController/genModuleOptionGraph.h"
#include "GeneralController/genModuleProfiler.h"
#include "GeneralController/genModuleSound.h"

namespace {

genModuleProfiler* g_pModuleProfiler = nullptr;
genModuleSound* g_pModuleSound = nullptr;
genModuleOptionGraph* g_pModuleOptionGraph = nullptr;

template <class T>
void DestroyModule(T*& module) {
  if (!module) return;
  module->m_vKill();
  KR_DELETE(module);
  module = nullptr;
}

}  // namespace

genGeneralController::genGeneralController() = default;

genGeneralController::~genGeneralController() { DestroyModules(); }

void genGeneralController::m_vIgnite(const char* name) {
  wdControllerBase::m_vIgnite(name);
  if (!g_pModuleProfiler) g_pModuleProfiler = KR_NEW(krMEMCAT_DEFAULT, genModuleProfiler, this);
  if (!g_pModuleSound) g_pModuleSound = KR_NEW(krMEMCAT_DEFAULT, genModuleSound, this);
  if (!g_pModuleOptionGraph) g_pModuleOptionGraph = KR_NEW(krMEMCAT_DEFAULT, genModuleOptionGraph, this);
  if (g_pModuleProfiler) g_pModuleProfiler->m_vIgnite("");
  if (g_pModuleSound) g_pModuleSound->m_vIgnite("");
  if (g_pModuleOptionGraph) g_pModuleOptionGraph->m_vIgnite("");
}

void genGeneralController::m_vKill() {
  DestroyModules();
  wdControllerBase::m_vKill();
}

void genGeneralController::DestroyModules() {
  DestroyModule(g_pModuleOptionGraph);
  DestroyModule(g_pModuleSound);
  DestroyModule(g_pModuleProfiler);
}

genModuleProfiler* genGeneralController::GetModuleProfiler() { return g_pModuleProfiler; }

genModuleSound* genGeneralController::GetModuleSound() { return g_pModuleSound; }

genModuleOptionGraph* genGeneralController::GetModuleOptionGraph() { return g_pModuleOptionGraph; }
