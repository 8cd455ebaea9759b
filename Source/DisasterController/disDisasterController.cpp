/*
 * Owns the invasion module through ignite, process, reset and kill, and fills the service tables
 * through which path searches and map commands reach the simulation's modules. Igniting creates
 * the module before the services are set. The callbacks that need a module look up its instance at
 * each call instead of holding a pointer, so they do nothing or answer a fallback while it does
 * not exist.
 */
#include "DisasterController/disDisasterController.h"

#include "Core/krLogChannelManager.h"
#include "Core/krMem.h"
#include "DisasterController/disInvasionModule.h"
#include "FrameworkBase/wdLogChannels.h"
#include "GeneralController/genModuleChrono.h"
#include "PrototypeController/proGeneralServices.h"
#include "PrototypeController/proPathServices.h"
#include "SimulationController/simMapServices.h"
#include "SimulationController/simModulePathFinding.h"
#include "SimulationController/simModuleRoadGraph.h"

disDisasterController::disDisasterController() : krProcessInstance<disDisasterController>(this) {}

disDisasterController::~disDisasterController() {
  // Covers a controller destroyed without a kill: an ignited module is still killed before it is
  // deleted. After m_vKill the pointer is null and this is skipped.
  if (m_pInvasion && m_pInvasion->IsIgnited() && !m_pInvasion->IsKilled()) m_pInvasion->m_vKill();
  KR_DELETE(m_pInvasion);
}

void disDisasterController::m_vIgnite(const char* name) {
  wdControllerBase::m_vIgnite(name);
  // A second ignite keeps the existing module and only ignites it again.
  if (!m_pInvasion) m_pInvasion = KR_NEW(krMEMCAT_DEFAULT, disInvasionModule, this);
  m_pInvasion->m_vIgnite(name);
  FillServices();
}

// The simulation's Tools command "ShowMapInvasion" switches the map; the
// troops' path searches reach the invasion grid, the path-finding grid and
// the road graph.
void disDisasterController::FillServices() {
  const void* owner = ServiceOwner();
  // The command carries no state of its own, so the opposite of the current static flag is passed.
  simMapServices::Get().toggleInvasionMap.Set(owner,
                                              [] { disInvasionModule::ToggleShowMap(!disInvasionModule::s_bShowMap); });
  proPathServices& paths = proPathServices::Get();
  paths.prepareInvasionGrid.Set(owner, [](const proPathCostRecord& record, u8 playerTroop) {
    if (disInvasionModule* invasion = disInvasionModule::GetInstance()) invasion->PrepareCostGrid(record, playerTroop);
  });
  // Width 0 stands for no grid: none built yet, a size refused as too large, or cleared by a load.
  paths.invasionGridReady.Set(owner, [] {
    const disInvasionModule* invasion = disInvasionModule::GetInstance();
    return invasion && invasion->GetGrid().GetWidth() > 0;
  });
  paths.invasionRoute.Set(owner,
                          [](std::vector<kmPnt3<float>>& out, const kmPnt3<float>& from, const kmPnt3<float>& to) {
                            // Cleared before the lookup, so without a module the caller gets an
                            // empty route and not its old points.
                            out.clear();
                            if (disInvasionModule* invasion = disInvasionModule::GetInstance())
                              invasion->FindRoute(out, from, to);
                          });
  paths.raiseInvasionCost.Set(owner, [](const std::vector<kmPnt3<float>>& path, i32 increment, i32 limit) {
    if (disInvasionModule* invasion = disInvasionModule::GetInstance())
      invasion->AddPathCostOwn(path, increment, limit);
  });
  // Unlike raiseInvasionCost, this writes to the general path-finding grid. It needs both modules,
  // because the invasion module turns the points into cells with its own cell size.
  paths.raiseGridCost.Set(owner, [](const std::vector<kmPnt3<float>>& path, i32 increment, i32 limit) {
    disInvasionModule* invasion = disInvasionModule::GetInstance();
    simModulePathFinding* grids = simModulePathFinding::GetInstance();
    if (invasion && grids) invasion->AddPathCost(grids->EditGeneralGrid(), path, increment, limit);
  });
  proGeneralServices::Get().resetInvasion.Set(owner, [] {
    if (disInvasionModule* invasion = disInvasionModule::GetInstance()) invasion->m_vReset();
  });
  paths.gridPath.Set(owner, [](std::vector<kmPnt3<float>>& out, const kmPnt3<float>& from, const kmPnt3<float>& to) {
    out.clear();
    if (simModulePathFinding* grids = simModulePathFinding::GetInstance())
      grids->FindPathOnGrid(grids->GetGeneralGrid(), out, from, to);
  });
  // Without the path-finding module the answer is the finder's blocked value, the same fallback
  // that the invasion module's default grid uses.
  paths.costFlag.Set(owner, [] {
    const simModulePathFinding* grids = simModulePathFinding::GetInstance();
    return grids ? grids->GetCostFlag() : disPathFinder::kBlocked;
  });
  // The four values are assigned by position, so their order must match the fields of
  // proPathRaise. Without the module the record's own defaults are returned.
  paths.raiseSteps.Set(owner, [] {
    proPathRaise steps;
    if (const simModulePathFinding* grids = simModulePathFinding::GetInstance()) {
      const simPathParams& p = grids->GetParams();
      steps = {p.AddTroopOnPath, p.AddTroopMaxOnPath, p.AddTroopOnPathSee, p.AddTroopMaxOnPathSee};
    }
    return steps;
  });
  // Asking leaves the flag as it is; it is lowered through clearGridChanged.
  paths.gridChanged.Set(owner, [] {
    const simModulePathFinding* grids = simModulePathFinding::GetInstance();
    return grids && grids->IsGridsOutdated();
  });
  paths.clearGridChanged.Set(owner, [] {
    if (simModulePathFinding* grids = simModulePathFinding::GetInstance()) grids->SetGridsOutdated(false);
  });
  paths.smoothPath.Set(owner, simModulePathFinding::SmoothPath);
  // The link that was found is dropped, and the caller gets the road type and the nearest point.
  // Without a graph the type is simROAD_NONE and the point is not written.
  paths.nearestRoad.Set(owner, [](const kmPnt3<float>& p, kmPnt3<float>& nearest) {
    const simModuleRoadGraph* graph = simModuleRoadGraph::GetInstance();
    simRoadLink* link = nullptr;
    return graph ? graph->FindNearestRoad(link, nearest, p) : simROAD_NONE;
  });
  paths.roadPath.Set(owner, [](std::vector<kmPnt3<float>>& out, const kmPnt3<float>& from, const kmPnt3<float>& to) {
    out.clear();
    if (simModuleRoadGraph* graph = simModuleRoadGraph::GetInstance()) graph->FindRoadPath(out, from, to);
  });
  paths.bridgeLinks.Set(owner, [](const entBase* bridge, std::vector<simRoadLink*>& out) {
    out.clear();
    if (const simModuleRoadGraph* graph = simModuleRoadGraph::GetInstance())
      graph->CollectDeckLinksOfOwner(bridge, out);
  });
  paths.linkOwner.Set(owner, [](const simRoadLink* link) -> const entBase* { return link ? link->owner : nullptr; });
}

void disDisasterController::m_vKill() {
  // The module goes before the base class is killed, and the pointer is cleared so that a second
  // kill or the destructor finds nothing left to do.
  if (m_pInvasion) {
    m_pInvasion->m_vKill();
    KR_DELETE(m_pInvasion);
    m_pInvasion = nullptr;
  }
  wdControllerBase::m_vKill();
}

void disDisasterController::m_vReset() {
  if (m_pInvasion) m_pInvasion->m_vReset();
}

void disDisasterController::m_vProcess() {
  // Outside the play screen the module stands still, and with it the periodic redraw of the
  // invasion map.
  if (m_pInvasion && genModuleChrono::IsScreenInPlay()) m_pInvasion->m_vProcess();
}

// The result is the base class's own; this override adds only the log line.
bool disDisasterController::m_bSaveSituation(krFileZipDir* archive) {
  KR_LOG(wdLOG_EDITOR_INFO, "[disDisasterController] Saving...");
  return wdControllerBase::m_bSaveSituation(archive);
}

void disDisasterController::m_vSetPaused(u8 flag) {
  if (m_pInvasion) m_pInvasion->m_vSetPaused(flag);
}
