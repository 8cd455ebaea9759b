/*
 * Owns the road graph and connects it to the simulation's life cycle, leaving the graph work
 * itself to m_pGraph. Each processed frame feeds elapsed game time into a timer that now and then
 * upgrades one batch of links, while rendering reads the same graph to draw the debug views that
 * are switched on. Saving and loading put a version number ahead of the graph's own data. Deleting
 * by screen position first finds the ground under the cursor, then goes through the same path as
 * deleting by world position.
 */
#include "SimulationController/simModuleRoad.h"

#include <algorithm>

#include "Core/krLogChannelManager.h"
#include "Core/krStreamIO.h"
#include "FrameworkBase/wdGlobalIni.h"
#include "GeneralController/genModuleChrono.h"
#include "Graph3D/LowLevel/kgEngineDx.h"
#include "Graph3D/LowLevel/kgImmediateDraw.h"
#include "SimulationController/simRecordIO.h"
#include "SimulationController/simRoadServices.h"
#include "TERRAINCONTROLLER/tcTerrainController.h"
#include "TERRAINCONTROLLER/tcTerrainModule.h"

namespace {

// A colour from its four bytes in memory order.
constexpr u32 RoadDebugColour(u32 b0, u32 b1, u32 b2, u32 b3) { return b0 | (b1 << 8) | (b2 << 16) | (b3 << 24); }

constexpr u32 kLinkColour = RoadDebugColour(0, 0, 255, 255);
constexpr u32 kLinkEntityColour = RoadDebugColour(255, 0, 0, 255);
// Both point tables are indexed by a point's link count, capped at 3, so entry 0 is an isolated
// point and a crossing of five links uses entry 3.
constexpr u32 kPointOutline[4] = {RoadDebugColour(255, 0, 0, 255), RoadDebugColour(0, 0, 255, 255),
                                  RoadDebugColour(255, 0, 0, 255), RoadDebugColour(255, 255, 255, 255)};
constexpr u32 kPointFill[4] = {RoadDebugColour(255, 128, 128, 128), RoadDebugColour(0, 0, 0, 0),
                               RoadDebugColour(255, 128, 128, 128), RoadDebugColour(255, 255, 255, 128)};
constexpr f32 kLinkRaise = 10.f;
constexpr f32 kPointCubeEdge = 100.f;

kmPnt3<f32> RoadRaised(const kmPnt3<f32>& p, f32 dz) { return kmPnt3<f32>(p.x, p.y, p.z + dz); }

// Null without an engine, so each drawing method tests the result before using it.
kgImmediateDraw* RoadDebugDraw() { return g_pEngine ? g_pEngine->GetImmediateDraw() : nullptr; }

}  // namespace

// The graph exists from construction on, which is why the other methods use m_pGraph without a
// null test.
simModuleRoad::simModuleRoad(wdControllerBase* controller)
    : wdModuleBase(controller), krProcessInstance(this), m_pGraph(std::make_unique<simModuleRoadGraph>(wdGlobalIni)) {}

simModuleRoad::~simModuleRoad() = default;

// The editor's frame adds the View menu's "Sim" popup with the two debug
// switches (the menus live above the modules).
void simModuleRoad::m_vIgnite(const char* name) {
  wdModuleBase::m_vIgnite(name);
  // Only the lowest bit of the setting counts: 2 reads as off, 3 as on. A missing ini means on.
  s_bShowRoad = !wdGlobalIni || (wdGlobalIni->GetInt("ROAD_DEBUG", "ShowRoad", 1) & 1) != 0;
}

bool simModuleRoad::m_bPostIgnite() {
  m_pGraph->RefreshTypeLayers();
  return true;
}

void simModuleRoad::m_vReset() { m_pGraph->Clear(); }

void simModuleRoad::m_vProcess() {
  const genModuleChrono* clock = genModuleChrono::GetInstance();
  // The factor 0.001 gives the seconds AdvanceUpgrade counts in. Without a clock the upgrade timer
  // stands still.
  if (clock) AdvanceUpgrade(static_cast<f32>(clock->GetFrameTime() * 0.001));
}

void simModuleRoad::m_vRender() {
  if (s_bShowPointsAndSegments) {
    DrawLinks();
    DrawPoints();
  }
  if (s_bShowLinkEntities) DrawLinkEntities();
}

u32 simModuleRoad::PointOutlineColour(size_t links) { return kPointOutline[std::min<size_t>(links, 3)]; }

u32 simModuleRoad::PointFillColour(size_t links) { return kPointFill[std::min<size_t>(links, 3)]; }

void simModuleRoad::DrawLinks() const {
  kgImmediateDraw* draw = RoadDebugDraw();
  if (!draw) return;
  for (const auto& link : m_pGraph->GetLinks())
    if (link->a && link->b)
      draw->DrawLine(RoadRaised(link->a->position, kLinkRaise), RoadRaised(link->b->position, kLinkRaise), kLinkColour);
}

void simModuleRoad::DrawPoints() const {
  kgImmediateDraw* draw = RoadDebugDraw();
  if (!draw) return;
  for (const auto& point : m_pGraph->GetPoints())
    draw->DrawCube(point->position, kPointCubeEdge, PointOutlineColour(point->links.size()),
                   PointFillColour(point->links.size()));
}

void simModuleRoad::DrawLinkEntities() const {
  kgImmediateDraw* draw = RoadDebugDraw();
  const auto& positionOf = simRoadServices::Get().entityPosition;
  if (!draw) return;
  for (const auto& link : m_pGraph->GetLinks()) {
    if (!link->entities || !link->a || !link->b) continue;
    const kmPnt3<f32> middle = (link->a->position + link->b->position) * 0.5f;
    f32 k = 1.f;
    for (entBase* entity : *link->entities) {
      kmPnt3<f32> at;
      if (positionOf(entity, at))
        draw->DrawLine(RoadRaised(middle, kLinkRaise * k), RoadRaised(at, kLinkRaise * k), kLinkEntityColour);
      // Counted even when the entity has no position, so each line's height follows its place in
      // the list: 10 above both ends for the first, 20 for the second.
      k += 1.f;
    }
  }
}

void simModuleRoad::AdvanceUpgrade(f32 seconds) {
  m_upgradeTimer += seconds;
  if (m_upgradeTimer <= kUpgradePeriod) return;
  // A fifth of the links per batch, rounded down but at least one: 12 links give 2, and 3 links
  // give 1 instead of 0.
  const u32 batch = std::max<u32>(1, static_cast<u32>(m_pGraph->GetLinks().size()) / 5);
  m_pGraph->UpgradeRoadTypes(m_upgradeCursor, batch);
  // The overshoot is dropped, so even a very long frame runs a single batch.
  m_upgradeTimer = 0.f;
}

bool simModuleRoad::m_bSerializeSituation(krStreamIO* stream) {
  if (!stream) return false;
  u32 version = kVersion;
  if (!krStreamMove(stream, version)) return false;
  // The version starts as kVersion, so this fails only when the stream supplied another one; the
  // graph is then left untouched.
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
  // The search must stay left of the null test, because it is what fills in the point.
  if (m_pGraph->FindNearestPoint(point, where, position, false) < kDemolishRadius && point)
    m_pGraph->RemoveOwnerlessLinksAt(point);
}
