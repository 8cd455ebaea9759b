#include "SimulationController/simSimulationController.h"

#include "Core/krMem.h"
#include "FrameworkBase/wdWorldInstanceBase.h"
#include "SimulationController/simCity.h"
#include "SimulationController/simModulePathFinding.h"

simSimulationController::simSimulationController() = default;

simSimulationController::~simSimulationController() { DestroyModules(); }

void simSimulationController::m_vIgnite(const char* name) {
  wdControllerBase::m_vIgnite(name);
  if (!m_pPathFinding) m_pPathFinding = KR_NEW(krMEMCAT_DEFAULT, simModulePathFinding, this);
  if (m_pPathFinding) m_pPathFinding->m_vIgnite("");
  if (IsRegistered()) FillWorldHooks();
}

void simSimulationController::FillWorldHooks() {
  wdWorldInstanceBase* world = wdWorldInstanceBase::GetInstance();
  world->SetHook(wdWorldHook::FixOldSituation, this, [](const wdHookArgs&) {
    FixOldSituation();
    return true;
  });
  world->SetHook(wdWorldHook::OutdatePathFinding, this, [](const wdHookArgs&) {
    simModulePathFinding* pathFinding = simModulePathFinding::GetInstance();
    if (pathFinding) pathFinding->SetGridsOutdated(true);
    return pathFinding != nullptr;
  });
  world->SetHook(wdWorldHook::RecountCity, this, [](const wdHookArgs&) {
    simCity* city = simCity::GetInstance();
    if (!city) return false;
    city->RecountTotals();
    city->UpdateFoodBonusLinks();
    city->UpdateRoadConnection();
    return true;
  });
}

void simSimulationController::m_vKill() {
  DestroyModules();
  wdControllerBase::m_vKill();
}

void simSimulationController::DestroyModules() {
  if (!m_pPathFinding) return;
  m_pPathFinding->m_vKill();
  KR_DELETE(m_pPathFinding);
  m_pPathFinding = nullptr;
}

void simSimulationController::FixOldSituation() {
  if (simCity* city = simCity::GetInstance()) city->FixOldSituation();
}
