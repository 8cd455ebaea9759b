/*
 * Drives a list of controllers and runs hooks at fixed points between their steps. Frame steps,
 * resets and messages simply walk the list. A save gathers the controllers' answers and reports,
 * and the file is committed only when the summed report is complete. A load goes through the load,
 * link and post-link phases and then the fixed steps, carrying one progress value through them
 * all. The world pointer and flags are shared by the whole process, so the static functions act on
 * the world ignited last.
 */
#include "FrameworkBase/wdWorldInstanceBase.h"

#include "Core/krHDFile.h"
#include "Core/krLogChannelManager.h"
#include "FrameworkBase/cLevelPackage.h"
#include "FrameworkBase/cLinkTable.h"
#include "FrameworkBase/fwkFrameWnd.h"
#include "FrameworkBase/wdGlobalIni.h"
#include "FrameworkBase/wdLogChannels.h"
#include "FrameworkBase/wdMemberList.h"
#include "FrameworkBase/wdSituationVersion.h"
#include "FrameworkBase/wdSituationWriter.h"
#include "Graph3D/LowLevel/kgEngineDx.h"
#include "Graph3D/LowLevel/kgTextureCtrl.h"

u8 g_bDeveloperMode = 0;

namespace {

wdWorldInstanceBase* g_pWorld = nullptr;
bool g_bShowLoadingTime = false;
bool g_bSituationJustLoaded = false;
bool g_bWorldHidden = true;

// Progress weights of a load.
constexpr u32 kLoadWeights[] = {2, 26, 1, 1, 3, 3, 3, 2, 1, 2, 2, 0, 0, 0, 0};
// The phase tables are indexed by a controller's place in the list, so registration order decides
// which weight it adds.
constexpr u32 kLinkWeights[] = {2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 0, 0, 0, 0};
constexpr u32 kPostLinkWeights[] = {1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 2, 0, 0, 0, 0};
// Indexed by a step that continues from the post-link phase. With 11 controllers that phase ends
// at step 11, one more is skipped, and the fixed steps start at index 12 with 4, 8 and 6. The load
// then totals 46 + 22 + 12 + 18 = 98.
constexpr u32 kFixedWeights[] = {2, 2, 2, 2, 2, 0, 2, 2, 0, 2, 0, 0, 4, 8, 6, 0, 0, 0, 0, 0, 0, 0};

// Takes the array by reference, so passing a mere pointer does not compile.
template <std::size_t N>
constexpr u32 CountOf(const u32 (&)[N]) {
  return static_cast<u32>(N);
}

constexpr u32 kFirstProjectileVersion = 11;
// Both limits are inclusive: versions 8 to 10 get neither the old-situation fix nor the projectile
// and action links.
constexpr u32 kLastOldVersion = 7;

}  // namespace

wdWorldInstanceBase::wdWorldInstanceBase() = default;

wdWorldInstanceBase::~wdWorldInstanceBase() {
  // The test keeps a dying world from clearing the pointer of another one ignited since.
  if (g_pWorld == this) g_pWorld = nullptr;
}

wdWorldInstanceBase* wdWorldInstanceBase::GetInstance() { return g_pWorld; }

bool wdWorldInstanceBase::GetShowLoadingTime() { return g_bShowLoadingTime; }

void wdWorldInstanceBase::SetShowLoadingTime(bool on) { g_bShowLoadingTime = on; }

bool wdWorldInstanceBase::IsSituationJustLoaded() { return g_bSituationJustLoaded; }

void wdWorldInstanceBase::SetSituationJustLoaded(bool on) { g_bSituationJustLoaded = on; }

bool wdWorldInstanceBase::IsWorldHidden() { return g_bWorldHidden; }

void wdWorldInstanceBase::SetWorldHidden(bool hidden) { g_bWorldHidden = hidden; }

bool wdWorldInstanceBase::m_bRegisterController(wdControllerBase* controller) {
  return wdRegisterMember(m_controllers, controller, "[wdWorldInstanceBase] controller already registered");
}

bool wdWorldInstanceBase::m_bUnregisterController(wdControllerBase* controller) {
  // The hooks are cleared only for a controller that really was in the list.
  if (!wdUnregisterMember(m_controllers, controller)) return false;
  m_hooks.ClearOwner(controller);
  return true;
}

void wdWorldInstanceBase::SetHook(wdWorldHook slot, const wdControllerBase* owner, wdHook hook) {
  m_hooks.Set(slot, owner, std::move(hook));
}

bool wdWorldInstanceBase::SetWorldHook(wdWorldHook slot, const wdControllerBase* owner, wdHook hook) {
  if (!g_pWorld) return false;
  g_pWorld->SetHook(slot, owner, std::move(hook));
  return true;
}

// ---- life cycle -------------------------------------------------------------

void wdWorldInstanceBase::m_vIgnite() {
  g_pWorld = this;
  g_bShowLoadingTime = wdGlobalIni ? wdGlobalIni->GetBool("DEBUG_GLOBAL", "ShowLoadingTime", false) : false;
}

void wdWorldInstanceBase::m_vPostIgnite() {
  m_hooks.Run(wdWorldHook::PostIgniteBegin);
  for (wdControllerBase* controller : m_controllers) controller->m_bPostIgnite();
  m_hooks.Run(wdWorldHook::PostIgniteEnd);
  // The textures loaded during start-up, smallest first.
  krHDFile textures;
  if (textures.Open("ListTexture.txt", "wt")) {
    // The engine may be absent, in which case nothing is listed.
    if (kgTextureCtrl* ctrl = g_pEngine ? g_pEngine->GetTextureCtrl() : nullptr) ctrl->ListTextures(&textures);
    textures.Close();
  }
  m_hooks.Run(wdWorldHook::StartMusic);
}

void wdWorldInstanceBase::m_vKill() {
  if (!m_controllers.empty()) {
    const u32 count = static_cast<u32>(m_controllers.size());
    KR_LOG(wdLOG_EDITOR_WARNING, "[wdWorldInstanceBase] controller list not empty (%d controller%sleft)",
           static_cast<i32>(count), count == 1 ? " " : "s ");
  }
  while (!m_controllers.empty()) {
    // Taking the front anew each time keeps no iterator across m_vKill, which may remove
    // controllers from the list.
    wdControllerBase* first = m_controllers.front();
    first->m_vKill();
    // A controller that did not leave the list (it unregisters from the
    // process-wide world) is taken out here, so the loop ends.
    if (!m_controllers.empty() && m_controllers.front() == first) m_controllers.pop_front();
  }
  // Also drops the hooks of controllers popped above, which did not pass through
  // m_bUnregisterController.
  m_hooks = wdWorldHooks();
  g_pWorld = nullptr;
}

// ---- frame and messages --------------------------------------------------------

void wdWorldInstanceBase::m_vProcess() {
  // A controller must not leave the list from inside its own step, since the loop still needs its
  // node to advance. The other walks below have the same rule.
  for (wdControllerBase* controller : m_controllers) controller->m_vProcess();
}

void wdWorldInstanceBase::m_vPrepareRender() {
  for (wdControllerBase* controller : m_controllers) controller->m_vPrepareRender();
}

void wdWorldInstanceBase::m_vRender() {
  for (wdControllerBase* controller : m_controllers) controller->m_vRender();
}

void wdWorldInstanceBase::m_vReset() {
  for (wdControllerBase* controller : m_controllers) controller->m_vReset();
}

void wdWorldInstanceBase::m_vSendMessage(u32 id, std::intptr_t param1, std::intptr_t param2) {
  for (wdControllerBase* controller : m_controllers) controller->m_vOnMessage(id, param1, param2);
}

void wdWorldInstanceBase::RefreshAfterLoad() {
  if (!g_pWorld) return;
  g_pWorld->m_hooks.Run(wdWorldHook::ClearSounds);
  // The reset comes before the recount, so the totals are taken from the state the controllers'
  // resets leave.
  g_pWorld->m_vReset();
  g_pWorld->m_hooks.Run(wdWorldHook::RecountCity);
}

// ---- saving ------------------------------------------------------------------------

bool wdWorldInstanceBase::m_bSaveSituation(krFileZipDir* archive) {
  m_saveReport = wdSaveReport();
  // BeginSave and EndSave enclose both the controllers and the puppets, so the link table covers
  // the pointers of either.
  if (g_pLinkTable) g_pLinkTable->BeginSave();
  bool result = true;
  for (wdControllerBase* controller : m_controllers) {
    // The call stands left of the &&, so one failure does not stop the remaining controllers from
    // being saved.
    result = controller->m_bSaveSituation(archive) && result;
    m_saveReport.Add(controller->GetSaveReport());
  }
  // The puppets' answer is not part of the result; their entry counts in
  // the report.
  wdHookArgs args;
  args.m_archive = archive;
  args.m_report = &m_saveReport;
  m_hooks.Run(wdWorldHook::SavePuppets, args);
  if (g_pLinkTable) g_pLinkTable->EndSave();
  return result;
}

bool wdWorldInstanceBase::SaveSituationFile(const char* path, const char* mode) {
  wdSituationWriter writer;
  if (!writer.Open(path, mode)) {
    // Starts a fresh report, so a failed open does not show the counts of an earlier save.
    m_saveReport = wdSaveReport();
    ++m_saveReport.m_writeFailures;
    return false;
  }
  // The answer is not used here: the report decides, because it also counts the puppets' entry.
  m_bSaveSituation(writer.GetArchive());
  if (!m_saveReport.IsComplete()) {
    KR_LOG(krLOG_FILE, "situation <%s> not saved (%u serialiser failures, %u entries not written)", path,
           m_saveReport.m_serializerFailures, m_saveReport.m_writeFailures);
    // Leaving destroys the writer, which abandons the temporary archive.
    return false;
  }
  if (!writer.Commit()) {
    ++m_saveReport.m_writeFailures;
    return false;
  }
  return true;
}

// ---- loading -----------------------------------------------------------------------

void wdWorldInstanceBase::ShowProgressStep(const u32* table, u32 size, u32& step, f32& progress) {
  // Steps beyond the table add 0, so extra controllers still redraw the display without moving the
  // progress.
  progress += static_cast<f32>(step < size ? table[step] : 0);
  ++step;
  ShowProgress(progress);
  m_vRefreshLoadingScreen();
}

void wdWorldInstanceBase::ShowProgress(f32 progress) {
  wdHookArgs args;
  args.m_progress = progress;
  m_hooks.Run(wdWorldHook::ShowProgress, args);
}

bool wdWorldInstanceBase::m_bLoadSituation(krFileZipDir* archive) {
  bool result = true;
  f32 progress = 0.f;
  u32 step = 0;
  m_hooks.Run(wdWorldHook::HideScreens);
  // The link table is emptied before any controller loads and must then stay filled until the link
  // phases and entity hooks are done.
  if (g_pLinkTable) g_pLinkTable->Reset();
  if (g_pLevelPackage) {
    g_pLevelPackage->Clear();
    if (!g_bDeveloperMode) {
      g_pLevelPackage->SetArchive(archive);
      // A failed extraction makes the result false, but the controllers are still loaded.
      if (!g_pLevelPackage->Extract()) result = false;
    }
  }
  for (wdControllerBase* controller : m_controllers) {
    result = controller->m_bLoadSituation(archive) && result;
    ShowProgressStep(kLoadWeights, CountOf(kLoadWeights), step, progress);
  }
  f32 extra = 0.f;
  SF_WIBLoadSituation(result, step, progress, extra, archive);
  if (g_pLevelPackage) g_pLevelPackage->Clear();
  fwkFrameWnd::FreeSplashImage();
  return result;
}

void wdWorldInstanceBase::SF_WIBLoadSituation(bool& result, u32& step, f32& progress, f32& extra,
                                              krFileZipDir* archive) {
  step = 0;
  // Linking waits until every controller has loaded, so a link may refer to something another
  // controller brought in.
  for (wdControllerBase* controller : m_controllers) {
    result = controller->m_bLinkSituation() && result;
    ShowProgressStep(kLinkWeights, CountOf(kLinkWeights), step, progress);
  }
  step = 0;
  for (wdControllerBase* controller : m_controllers) {
    result = controller->m_bPostLinkSituation() && result;
    ShowProgressStep(kPostLinkWeights, CountOf(kPostLinkWeights), step, progress);
  }
  ++step;
  wdHookArgs args;
  args.m_archive = archive;
  // The version comes from the entries read by the controllers, so this test is meaningful only
  // after the load phase.
  if (wdSituationVersion <= kLastOldVersion) m_hooks.Run(wdWorldHook::FixOldSituation);
  ShowProgressStep(kFixedWeights, CountOf(kFixedWeights), step, progress);
  m_hooks.Run(wdWorldHook::LoadPuppets, args);
  ShowProgressStep(kFixedWeights, CountOf(kFixedWeights), step, progress);
  m_hooks.Run(wdWorldHook::PostLoadPuppets);
  if (wdSituationVersion >= kFirstProjectileVersion) {
    ShowProgressStep(kFixedWeights, CountOf(kFixedWeights), step, progress);
    m_hooks.Run(wdWorldHook::LinkProjectiles);
    ShowProgressStep(kFixedWeights, CountOf(kFixedWeights), step, progress);
    m_hooks.Run(wdWorldHook::LinkActions);
  }
  m_hooks.Run(wdWorldHook::PostLoadEntities);
  // Cleared only now, after the last hook that follows the re-linking of saved pointers.
  if (g_pLinkTable) g_pLinkTable->Clear();
  m_hooks.Run(wdWorldHook::OutdatePathFinding);
  progress += extra;
  ShowProgress(progress);
  m_hooks.Run(wdWorldHook::RefreshOptionGraph);
  // Adds a weight as ShowProgressStep does, but without its redraw, which here has to wait until
  // EndLoading has run.
  progress += static_cast<f32>(step < CountOf(kFixedWeights) ? kFixedWeights[step] : 0);
  ++step;
  ShowProgress(progress);
  m_hooks.Run(wdWorldHook::EndLoading);
  m_vRefreshLoadingScreen();
  m_vEndLoadingScreen();
  // Set whatever the result, so the flag tells that a load ended and not that it succeeded.
  g_bSituationJustLoaded = true;
}
