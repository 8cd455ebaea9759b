/*
 * Owns the general modules and drives them as one group. Ignition makes all of them and publishes
 * them in a file-level table before it ignites the first, so a module's own ignition can already
 * reach the others through the static accessors. Process, render, reset and pause calls then walk
 * the module array in index order. A registered controller also sets hooks on the world, which
 * look up their module at each call. Killing runs in two passes, first every module's m_vKill,
 * then deletion with the table cleared.
 */
#include "GeneralController/genGeneralController.h"

#include "Core/krMem.h"
#include "FrameworkBase/tbmTabManager.h"
#include "FrameworkBase/wdWorldInstanceBase.h"
#include "GeneralController/genCameraModule.h"
#include "GeneralController/genModuleChrono.h"
#include "GeneralController/genModuleEvent.h"
#include "GeneralController/genModuleInfo.h"
#include "GeneralController/genModuleMacro.h"
#include "GeneralController/genModuleOptionGraph.h"
#include "GeneralController/genModuleProfiler.h"
#include "GeneralController/genModuleScenario.h"
#include "GeneralController/genModuleScript.h"
#include "GeneralController/genModuleSound.h"
#include "GeneralController/genRasterModule.h"

namespace {

// The modules of the live controller, in array order.
wdModuleBase* g_modules[genGeneralController::kModuleCount] = {};

// The slot is cast without a check, so each accessor must pair its type with the index at which
// kFactories makes that type. An empty slot gives null.
template <class T>
T* Published(genGeneralController::Module index) {
  return static_cast<T*>(g_modules[index]);
}

// Gives all module constructors one signature, so that they fit in a single factory table.
template <class T>
wdModuleBase* Make(genGeneralController* owner) {
  return KR_NEW(krMEMCAT_DEFAULT, T, owner);
}

}  // namespace

genGeneralController::genGeneralController() = default;

// Covers a controller destroyed without m_vKill. After a kill the slots are already null and the
// loop does nothing.
genGeneralController::~genGeneralController() { DestroyModules(); }

// Empty slots are skipped, so a broadcast before ignition or after the kill does nothing.
template <class Op>
void genGeneralController::ForEach(Op op) {
  for (wdModuleBase* module : m_modules)
    if (module) op(module);
}

void genGeneralController::m_vIgnite(const char* name) {
  wdControllerBase::m_vIgnite(name);
  // The camera module adds its page to this tab.
  tbmTabManager::AddTab("General");
  typedef wdModuleBase* (*Factory)(genGeneralController*);
  // The order must match the Module enum: kCamera is 3 and the fourth entry makes genCameraModule.
  // A module added to one list only would shift the later ones and make the accessors cast to the
  // wrong type.
  static constexpr Factory kFactories[kModuleCount] = {
      Make<genModuleChrono>,   Make<genModuleOptionGraph>, Make<genModuleEvent>,   Make<genCameraModule>,
      Make<genModuleScript>,   Make<genModuleMacro>,       Make<genRasterModule>,  Make<genModuleSound>,
      Make<genModuleProfiler>, Make<genModuleInfo>,        Make<genModuleScenario>};
  for (u32 i = 0; i < kModuleCount; ++i) {
    // A module that already exists is kept, so a second ignition creates no duplicates.
    if (!m_modules[i]) m_modules[i] = kFactories[i](this);
    g_modules[i] = m_modules[i];
  }
  // The profiler is itself one of the modules just made, so it can be fetched only now, and it
  // must take raster calls before its own m_vIgnite has run.
  genModuleProfiler* profiler = GetModuleProfiler();
  const i32 raster = profiler ? profiler->CreateLoadingRaster("genGeneralController") : 0;
  if (profiler) profiler->BeginLoadingRaster(raster);
  ForEach([name](wdModuleBase* m) { m->m_vIgnite(name); });
  if (profiler) profiler->EndLoadingRaster(raster);
  if (IsRegistered()) FillWorldHooks();
}

void genGeneralController::FillWorldHooks() {
  wdWorldInstanceBase* world = wdWorldInstanceBase::GetInstance();
  world->SetHook(wdWorldHook::PostIgniteBegin, this, [this](const wdHookArgs&) {
    genModuleProfiler* profiler = GetModuleProfiler();
    if (!profiler) return false;
    // Kept in a member because the PostIgniteEnd hook, a separate call, needs the same raster to
    // close it.
    m_postIgniteRaster = profiler->CreateLoadingRaster("wdWorldInstanceBase::m_vPostIgnite");
    profiler->BeginLoadingRaster(m_postIgniteRaster);
    return true;
  });
  world->SetHook(wdWorldHook::PostIgniteEnd, this, [this](const wdHookArgs&) {
    genModuleProfiler* profiler = GetModuleProfiler();
    if (!profiler) return false;
    profiler->EndLoadingRaster(m_postIgniteRaster);
    profiler->WriteLoadingReport();
    return true;
  });
  world->SetHook(wdWorldHook::StartMusic, this, [](const wdHookArgs&) {
    genModuleSound* sound = GetModuleSound();
    if (!sound) return false;
    sound->PlayMusicCategory(1001);
    sound->SetSoundActive(1);
    return true;
  });
  world->SetHook(wdWorldHook::RefreshOptionGraph, this, [](const wdHookArgs&) {
    genModuleOptionGraph* options = GetModuleOptionGraph();
    if (!options) return false;
    options->SetFrameCounter(-1);
    // Called directly, so the options are prepared at once and not at the next m_vPrepareRender of
    // the controller.
    options->m_vPrepareRender();
    return true;
  });
  world->SetHook(wdWorldHook::ClearSounds, this, [](const wdHookArgs&) {
    genModuleSound* sound = GetModuleSound();
    if (!sound) return false;
    sound->ClearAllSounds();
    return true;
  });
}

bool genGeneralController::m_bPostIgnite() {
  if (genModuleScript* script = GetModuleScript()) {
    script->PostIgnite();
    script->CompileStandardScripts();
  }
  if (genModuleMacro* macro = GetModuleMacro()) macro->PostIgnite();
  return true;
}

// All modules are killed while every one still exists and is published, so one module's kill can
// still use another. IsKilled then tells DestroyModules not to kill them again.
void genGeneralController::m_vKill() {
  ForEach([](wdModuleBase* m) { m->m_vKill(); });
  DestroyModules();
  wdControllerBase::m_vKill();
}

void genGeneralController::DestroyModules() {
  for (u32 i = 0; i < kModuleCount; ++i) {
    if (!m_modules[i]) continue;
    // Matters when the destructor comes without a kill: an ignited module is killed first, one
    // that never ignited is just deleted.
    if (!m_modules[i]->IsKilled() && m_modules[i]->IsIgnited()) m_modules[i]->m_vKill();
    // Cleared only if the slot still holds this controller's module, since a controller ignited
    // later may have published its own there.
    if (g_modules[i] == m_modules[i]) g_modules[i] = nullptr;
    KR_DELETE(m_modules[i]);
    m_modules[i] = nullptr;
  }
}

void genGeneralController::m_vReset() {
  ForEach([](wdModuleBase* m) { m->m_vReset(); });
}

// The clock sits in slot 0, so the modules after it already see this frame's game time.
void genGeneralController::m_vProcess() {
  ForEach([](wdModuleBase* m) { m->m_vProcess(); });
}

void genGeneralController::m_vPrepareRender() {
  // Not the array order: the profiler (8) goes first, then the camera (3), then the graphic
  // options (1).
  for (u32 index : {kProfiler, kCamera, kOptionGraph})
    if (m_modules[index]) m_modules[index]->m_vPrepareRender();
}

void genGeneralController::m_vRender() {
  ForEach([](wdModuleBase* m) { m->m_vRender(); });
}

bool genGeneralController::m_bSaveSituation(krFileZipDir* archive) {
  wdControllerBase::m_bSaveSituation(archive);
  // The report is read after the base call, whose own return value is not used.
  return m_saveReport.IsComplete();
}

void genGeneralController::m_vResetTime() {
  ForEach([](wdModuleBase* m) { m->m_vResetTime(); });
}

void genGeneralController::m_vSetPaused(u8 flag) {
  ForEach([flag](wdModuleBase* m) { m->m_vSetPaused(flag); });
}

// kInfo and kScenario have no static accessor; GetModule reaches them on an instance.
genModuleChrono* genGeneralController::GetModuleChrono() { return Published<genModuleChrono>(kChrono); }
genModuleOptionGraph* genGeneralController::GetModuleOptionGraph() {
  return Published<genModuleOptionGraph>(kOptionGraph);
}
genModuleEvent* genGeneralController::GetModuleEvent() { return Published<genModuleEvent>(kEvent); }
genCameraModule* genGeneralController::GetCameraModule() { return Published<genCameraModule>(kCamera); }
genModuleScript* genGeneralController::GetModuleScript() { return Published<genModuleScript>(kScript); }
genModuleMacro* genGeneralController::GetModuleMacro() { return Published<genModuleMacro>(kMacro); }
genRasterModule* genGeneralController::GetRasterModule() { return Published<genRasterModule>(kRaster); }
genModuleSound* genGeneralController::GetModuleSound() { return Published<genModuleSound>(kSound); }
genModuleProfiler* genGeneralController::GetModuleProfiler() { return Published<genModuleProfiler>(kProfiler); }
