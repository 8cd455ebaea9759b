#include "SectorController/secSectorController.h"

#include "FrameworkBase/fwkFrameWnd.h"
#include "FrameworkBase/tbmDialogResources.h"
#include "FrameworkBase/wdWorldInstanceBase.h"
#include "User32/plSystemLibraries.h"

namespace {

secSectorController* g_pSectorController = nullptr;

}  // namespace

secSectorController::secSectorController() { g_pSectorController = this; }

secSectorController::~secSectorController() {
  if (g_pSectorController == this) g_pSectorController = nullptr;
}

void secSectorController::m_vIgnite(const char* name) {
  wdControllerBase::m_vIgnite(name);
  if (!IsRegistered()) return;
  // An editor page's statistics command: the viewer of the sector scene,
  // owned by the main window.
  wdWorldInstanceBase::GetInstance()->SetHook(wdWorldHook::SceneStatistics, this, [this](const wdHookArgs&) {
    sgGraphEngine* engine = m_graphModule.GetGraphEngine();
    if (!engine->OpenStatistics(GetModuleHandleA(nullptr), fwkFrameWnd::GetMainWindow(), tbmIDD_SCENE_STATS,
                                tbmIDC_SCENE_STATS_TREE, tbmIDC_SCENE_STATS_TEXT))
      return false;
    engine->FillStatistics();
    return true;
  });
}

secGraphModule* GetSecGraphModule() { return g_pSectorController ? g_pSectorController->GetGraphModule() : nullptr; }
