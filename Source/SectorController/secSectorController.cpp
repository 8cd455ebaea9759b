/*
 * Owns the three sector modules and passes the controller's life-cycle calls on to them in slot
 * order. m_vIgnite creates the modules, starts them and, for the registered instance, publishes
 * the scene graph to the script module and the statistics hook; m_vKill undoes the script link
 * first and then tears the modules down. Beside them sits a map from sector key to quad-tree leaf,
 * filled by the tree while it is built and read through FindLeaf. The map borrows its leaves and
 * never deletes them.
 */
#include "SectorController/secSectorController.h"

#include <cstdio>

#include "Core/krLogChannelManager.h"
#include "Core/krMem.h"
#include "FrameworkBase/fwkFrameWnd.h"
#include "FrameworkBase/tbmDialogResources.h"
#include "FrameworkBase/wdLogChannels.h"
#include "FrameworkBase/wdWorldInstanceBase.h"
#include "GeneralController/genGeneralController.h"
#include "GeneralController/genModuleProfiler.h"
#include "GeneralController/genModuleScript.h"
#include "SceneGraph/sgGraphEngine.h"
#include "SectorController/secCarpetModule.h"
#include "SectorController/secModuleTemplate.h"
#include "User32/plSystemLibraries.h"

namespace {

constexpr u32 kRasterWhite = 0xFFFFFFFF;
constexpr u32 kInitialLeafRoom = 100;

}  // namespace

secSectorController* GetSectorController() { return secSectorController::GetInstance(); }

secGraphModule* GetSecGraphModule() {
  secSectorController* sectors = GetSectorController();
  return sectors ? sectors->GetGraphModule() : nullptr;
}

secSectorController::secSectorController() : krProcessInstance<secSectorController>(this) {
  // Room for 100 leaves up front spares the map rehashing while a tree of that size registers.
  m_leaves.reserve(kInitialLeafRoom);
}

// Also covers a controller that was never killed; after m_vKill the slots are null and this does
// nothing.
secSectorController::~secSectorController() { DestroyModules(); }

// Empty slots are skipped, so the forwarded calls do nothing before m_vIgnite and after
// DestroyModules.
template <class Op>
void secSectorController::ForEach(Op op) {
  for (wdModuleBase* module : m_modules)
    if (module) op(module);
}

void secSectorController::m_vIgnite(const char* name) {
  wdControllerBase::m_vIgnite(name);
  m_modules[kTemplate] = KR_NEW(krMEMCAT_DEFAULT, secModuleTemplate, this);
  m_modules[kCarpet] = KR_NEW(krMEMCAT_DEFAULT, secCarpetModule, this);
  // m_pGraph is a typed second pointer to the kGraph slot, not a second owner. It is set before
  // the ignite loop, so modules can already reach the graph module while they start.
  m_pGraph = KR_NEW(krMEMCAT_DEFAULT, secGraphModule, this);
  m_modules[kGraph] = m_pGraph;
  genModuleProfiler* profiler = genGeneralController::GetModuleProfiler();
  for (u32 i = 0; i < kModuleCount; ++i) {
    if (!m_modules[i]) continue;
    m_modules[i]->m_vIgnite(name);
    if (!profiler) continue;
    m_processRasters[i] = profiler->CreateModuleRaster("Process", *m_modules[i], kRasterWhite);
    m_renderRasters[i] = profiler->CreateModuleRaster("Render", *m_modules[i], kRasterWhite);
  }
  if (!IsRegistered()) return;
  // The callback captures nothing and looks the controller up on each call, so it yields null
  // rather than a stale engine once there is no controller.
  genModuleScript::SetSceneGraphSource([]() -> sgGraphEngine* {
    secGraphModule* graph = GetSecGraphModule();
    return graph ? graph->GetGraphEngine() : nullptr;
  });
  // An editor page's statistics command: the viewer of the sector scene,
  // owned by the main window.
  wdWorldInstanceBase::GetInstance()->SetHook(wdWorldHook::SceneStatistics, this, [this](const wdHookArgs&) {
    sgGraphEngine* engine = m_pGraph ? m_pGraph->GetGraphEngine() : nullptr;
    if (!engine || !engine->OpenStatistics(GetModuleHandleA(nullptr), fwkFrameWnd::GetMainWindow(), tbmIDD_SCENE_STATS,
                                           tbmIDC_SCENE_STATS_TREE, tbmIDC_SCENE_STATS_TEXT))
      return false;
    engine->FillStatistics();
    return true;
  });
}

// Modules still ignited are killed before deletion. The loop nulls the slots through a reference,
// which makes a second call harmless; m_pGraph must be cleared as well, since it points at the
// deleted graph module.
void secSectorController::DestroyModules() {
  for (wdModuleBase*& module : m_modules) {
    if (!module) continue;
    if (module->IsIgnited()) module->m_vKill();
    KR_DELETE(module);
    module = nullptr;
  }
  m_pGraph = nullptr;
  m_leaves.clear();
}

void secSectorController::m_vKill() {
  // Cut first, so that scripts cannot reach the scene graph while the modules go down.
  if (IsRegistered()) genModuleScript::SetSceneGraphSource(nullptr);
  ForEach([](wdModuleBase* m) { m->m_vKill(); });
  DestroyModules();
  wdControllerBase::m_vKill();
}

void secSectorController::m_vReset() {
  ForEach([](wdModuleBase* m) { m->m_vReset(); });
}

void secSectorController::m_vProcess() {
  ForEach([](wdModuleBase* m) { m->m_vProcess(); });
}

void secSectorController::m_vPrepareRender() {
  ForEach([](wdModuleBase* m) { m->m_vPrepareRender(); });
}

void secSectorController::m_vRender() {
  ForEach([](wdModuleBase* m) { m->m_vRender(); });
}

bool secSectorController::m_bLoadSituation(krFileZipDir* archive) {
  if (m_pGraph) m_pGraph->m_vReset();
  return wdControllerBase::m_bLoadSituation(archive);
}

// The base call's own result is not used; m_saveReport decides the answer.
bool secSectorController::m_bSaveSituation(krFileZipDir* archive) {
  wdControllerBase::m_bSaveSituation(archive);
  return m_saveReport.IsComplete();
}

bool secSectorController::m_bLinkSituation() {
  ForEach([](wdModuleBase* m) { m->m_bLinkSituation(); });
  return true;
}

void secSectorController::m_vOnMessage(u32 id, std::intptr_t, std::intptr_t) {
  if (id == secGraphModule::kRebuildMessage && m_pGraph) m_pGraph->OnMessage(id);
}

void secSectorController::m_vResetTime() {
  ForEach([](wdModuleBase* m) { m->m_vResetTime(); });
}

void secSectorController::m_vSetPaused(u8 flag) {
  ForEach([flag](wdModuleBase* m) { m->m_vSetPaused(flag); });
}

// emplace leaves an existing entry untouched, so when keys collide the leaf that Build reached
// first is the one FindLeaf returns.
bool secSectorController::RegisterLeaf(i32 key, secGraphQuadTree* leaf) {
  if (!m_leaves.emplace(key, leaf).second) {
    KR_LOG(wdLOG_EDITOR_INFO, "utClassRegisterByID : Element pour la Clef %d deja enrengistre.", key);
    return false;
  }
  return true;
}

secGraphQuadTree* secSectorController::FindLeaf(i32 key) const {
  const auto found = m_leaves.find(key);
  return found == m_leaves.end() ? nullptr : found->second;
}

// Must use the same extentY that Build gave SectorKey, or the key names another leaf.
i32 secSectorController::SectorKeyAt(const kmPnt3<f32>& point) const {
  return secGraphQuadTree::SectorKey(m_pGraph ? m_pGraph->GetExtentY() : 0.f, point.x, point.y);
}
