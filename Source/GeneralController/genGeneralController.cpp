#include "GeneralController/genGeneralController.h"

#include "Core/krMem.h"
#include "FrameworkBase/wdWorldInstanceBase.h"
#include "GeneralController/genModuleEvent.h"
#include "GeneralController/genModuleOptionGraph.h"
#include "GeneralController/genModuleProfiler.h"
#include "GeneralController/genModuleScript.h"
#include "GeneralController/genModuleSound.h"

namespace {

genModuleProfiler* g_pModuleProfiler = nullptr;
genModuleSound* g_pModuleSound = nullptr;
genModuleOptionGraph* g_pModuleOptionGraph = nullptr;
genModuleEvent* g_pModuleEvent = nullptr;
genModuleScript* g_pModuleScript = nullptr;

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
  if (!g_pModuleEvent) g_pModuleEvent = KR_NEW(krMEMCAT_DEFAULT, genModuleEvent, this);
  if (!g_pModuleScript) g_pModuleScript = KR_NEW(krMEMCAT_DEFAULT, genModuleScript, this);
  if (g_pModuleEvent) g_pModuleEvent->m_vIgnite("");
  if (g_pModuleScript) g_pModuleScript->m_vIgnite("");
  if (IsRegistered()) FillWorldHooks();
}

void genGeneralController::FillWorldHooks() {
  wdWorldInstanceBase* world = wdWorldInstanceBase::GetInstance();
  world->SetHook(wdWorldHook::PostIgniteBegin, this, [this](const wdHookArgs&) {
    if (!g_pModuleProfiler) return false;
    m_loadingScope = g_pModuleProfiler->AddTimer("wdWorldInstanceBase::m_vPostIgnite");
    g_pModuleProfiler->StartTimer(&m_loadingScope);
    return true;
  });
  world->SetHook(wdWorldHook::PostIgniteEnd, this, [this](const wdHookArgs&) {
    if (!g_pModuleProfiler) return false;
    g_pModuleProfiler->StopTimer(&m_loadingScope);
    g_pModuleProfiler->WriteLoadingReport();
    return true;
  });
  world->SetHook(wdWorldHook::StartMusic, this, [](const wdHookArgs&) {
    if (!g_pModuleSound) return false;
    g_pModuleSound->PlayMusicCategory(1001);
    g_pModuleSound->SetSoundActive(1);
    return true;
  });
  world->SetHook(wdWorldHook::RefreshOptionGraph, this, [](const wdHookArgs&) {
    if (!g_pModuleOptionGraph) return false;
    g_pModuleOptionGraph->SetFrameCounter(-1);
    g_pModuleOptionGraph->m_vPrepareRender();
    return true;
  });
  world->SetHook(wdWorldHook::ClearSounds, this, [](const wdHookArgs&) {
    if (!g_pModuleSound) return false;
    g_pModuleSound->ClearAllSounds();
    return true;
  });
}

void genGeneralController::m_vKill() {
  DestroyModules();
  wdControllerBase::m_vKill();
}

void genGeneralController::DestroyModules() {
  DestroyModule(g_pModuleScript);
  DestroyModule(g_pModuleEvent);
  DestroyModule(g_pModuleOptionGraph);
  DestroyModule(g_pModuleSound);
  DestroyModule(g_pModuleProfiler);
}

genModuleProfiler* genGeneralController::GetModuleProfiler() { return g_pModuleProfiler; }

genModuleSound* genGeneralController::GetModuleSound() { return g_pModuleSound; }

genModuleOptionGraph* genGeneralController::GetModuleOptionGraph() { return g_pModuleOptionGraph; }

genModuleEvent* genGeneralController::GetModuleEvent() { return g_pModuleEvent; }

genModuleScript* genGeneralController::GetModuleScript() { return g_pModuleScript; }
