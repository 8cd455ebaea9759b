#include "SimulationController/simModuleRoad.h"

#include "Core/krLogChannelManager.h"
#include "Core/krStreamIO.h"
#include "FrameworkBase/wdGlobalIni.h"
#include "GeneralController/genModuleChrono.h"
#include "SimulationController/simRecordIO.h"
#include "TERRAINCONTROLLER/tcTerrainController.h"
#include "TERRAINCONTROLLER/tcTerrainModule.h"

simModuleRoad::simModuleRoad(wdControllerBase* controller)
    : wdModuleBase(controller), krProcessInstance(this), m_pGraph(std::make_unique<simModuleRoadGraph>(wdGlobalIni)) {}

simModuleRoad::~simModuleRoad() = default;

// Not built yet: the "Sim" popup of the View menu and the debug drawing of
// points, links and their entities.
void simModuleRoad::m_vIgnite(const char* name) {
  wdModuleBase::m_vIgnite(name);
  s_bShowRoad = !wdGlobalIni || (wdGlobalIni->GetInt("ROAD_DEBUG", "ShowRoad", 1) & 1) != 0;
}

bool simModuleRoad::m_bPostIgnite() {
  m_pGraph->RefreshTypeLayers();
  return true;
}

void simModuleRoad::m_vReset() { m_pGraph->Clear(); }

void simModuleRoad::m_vProcess() {
  const genModuleChrono* clock = genModuleChrono::GetInstance();
  if (clock) AdvanceUpgrade(static_cast<f32>(clock->GetFrameTime() * 0.001));
}

void simModuleRoad::AdvanceUpgrade(f32 seconds) {
  m_upgradeTimer += seconds;
  if (m_upgradeTimer <= kUpgradePeriod) return;
  const u32 batch = std::max<u32>(1, static_cast<u32>(m_pGraph->GetLinks().size()) / 5);
  m_pGraph->UpgradeRoadTypes(m_upgradeCursor, batch);
  m_upgradeTimer = 0.f;
}

bool simModuleRoad::m_bSerializeSituation(krStreamIO* stream) {
  if (!stream) return false;
  u32 version = kVersion;
  if (!simMove(stream, version)) return false;
  if (version != kVersion) {
    KR_LOG(krLOG_WARNING_FILE, "[simModuleRoad] situation version %u refused", version);
    return false;
  }
  return m_pGraph->Serialize(stream);
}

bool simModuleRoad::m_bLinkSituation() { return m_pGraph->LinkSituation(); }

void simModuleRoad::DeleteRoadAtScreen(i32 x, i32 y) {
  const tcTerrainController* terrain = tcTerrainController::GetInstance();
  const tcTerrainModule* module = terrain ? terrain->GetTerrainModule() : nullptr;
  kmPnt3<f32> ground;
  if (module && module->PickFromScreen(x, y, ground)) DeleteRoadAt(ground);
}

void simModuleRoad::DeleteRoadAt(const kmPnt3<f32>& position) {
  simRoadPoint* point = nullptr;
  kmPnt3<f32> where;
  if (m_pGraph->FindNearestPoint(point, where, position, false) < kDemolishRadius && point)
    m_pGraph->RemoveOwnerlessLinksAt(point);
}
