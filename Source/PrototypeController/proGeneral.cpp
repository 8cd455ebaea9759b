/*
 * Leads a group of troops from the choice of targets to victory or defeat, and saves its state.
 * Start lays out routes and orders according to m_groupMode, Launch sets the troops going,
 * OnTroopTaskEnded queues those that finish, and Process gives them another target or settles the
 * outcome and tells the owning general. Loading takes two passes: Serialize keeps entities as
 * saved keys, and Link turns these into pointers. The general does not own its troops; m_troops
 * and each troop's group pointer have to change together.
 */
#include "PrototypeController/proGeneral.h"

#include <algorithm>

#include "Core/krLogChannelManager.h"
#include "Core/krStreamIO.h"
#include "FrameworkBase/cLinkTable.h"
#include "Graph3D/LowLevel/kgEngineDx.h"
#include "Graph3D/LowLevel/kgImmediateDraw.h"
#include "PrototypeController/proActionFactory.h"
#include "PrototypeController/proActionTask.h"
#include "PrototypeController/proActionWait.h"
#include "PrototypeController/proGeneralArmy.h"
#include "PrototypeController/proGeneralManager.h"
#include "PrototypeController/proGeneralSea.h"
#include "PrototypeController/proGeneralServices.h"
#include "PrototypeController/proPathServices.h"
#include "PrototypeController/proPuppetIA.h"
#include "PrototypeController/proTaskChief.h"
#include "TERRAINCONTROLLER/tcTerrainController.h"
#include "Win32/plCrt.h"

namespace {

// One key, three coordinates and a point index of 4 bytes each, 5 * 4 = 20. It must match what
// proRoute::Serialize moves for a waypoint.
constexpr u32 kWaypointBytes = 20;
constexpr u32 kRoutePointBytes = 12;
constexpr const char* kResetName = "None";

// A saved count of elements of the given size, checked against the stream.
bool MoveCount(krStreamIO* s, u32& count, u64 elementBytes) {
  // On loading, a count that the rest of the stream cannot hold is refused here, before the caller
  // sizes a list by it.
  if (!krStreamMove(s, &count, 4)) return false;
  return s->GetSerializeMode() != krSERIALIZE_LOAD || krStreamFits(s, count, elementBytes);
}

}  // namespace

// ---- routes --------------------------------------------------------------------------------

bool proRoute::Serialize(krStreamIO* s) {
  const bool loading = s->GetSerializeMode() == krSERIALIZE_LOAD;
  u32 version = kVersion;
  if (!krStreamMove(s, &version, 4)) return false;
  // A route of another version counts as read and leaves its lists as they were. Reading then goes
  // on right after the version word.
  if (version != kVersion) return true;
  u32 count = static_cast<u32>(m_points.size());
  if (!MoveCount(s, count, kRoutePointBytes)) return false;
  if (loading) m_points.resize(count);
  for (kmPnt3<float>& p : m_points) {
    f32 xyz[3] = {p.x, p.y, p.z};
    if (s->Serialize(xyz, 4, 3) != 3) return false;
    p = kmPnt3<float>(xyz[0], xyz[1], xyz[2]);
  }
  count = static_cast<u32>(m_waypoints.size());
  if (!MoveCount(s, count, kWaypointBytes)) return false;
  // The entities stay null until Link; m_savedEntities holds their keys at the same positions.
  if (loading) m_waypoints.assign(count, Waypoint()), m_savedEntities.assign(count, 0);
  for (size_t i = 0; i < m_waypoints.size(); ++i) {
    Waypoint& w = m_waypoints[i];
    u32 key = loading ? 0 : cLinkTable::SaveKeyOf(w.entity);
    if (!krStreamMove(s, &key, 4) || !krStreamMove(s, &w.x, 4) || !krStreamMove(s, &w.y, 4) ||
        !krStreamMove(s, &w.z, 4) || !krStreamMove(s, &w.pointIndex, 4))
      return false;
    if (loading) m_savedEntities[i] = key;
  }
  return true;
}

void proRoute::Link() {
  // Both sizes bound the loop because waypoints added in play have no saved key. Without a link
  // table the entities become null.
  for (size_t i = 0; i < m_waypoints.size() && i < m_savedEntities.size(); ++i)
    m_waypoints[i].entity = g_pLinkTable ? g_pLinkTable->FindNewAddress<entBase>(m_savedEntities[i]) : nullptr;
}

void proRoute::ReversePoints() { std::reverse(m_points.begin(), m_points.end()); }

// ---- the general -----------------------------------------------------------------------------

proGeneral::proGeneral() { proGeneral::Reset(); }

// The troops outlive the general, so their pointers back to it are cleared. A troop that names
// another group by now keeps that one.
proGeneral::~proGeneral() {
  cForgetLinked(this);
  for (proTaskChief* troop : m_troops)
    if (troop && troop->GetGroup() == this) troop->SetGroup(nullptr);
}

// Empties the troop list without touching the troops themselves. Release is the call that also
// clears their group pointers.
void proGeneral::Reset() {
  m_pOwner = nullptr;
  m_position = kmPnt3<float>(0.f, 0.f, 0.f);
  m_groupMode = kAttackAlongRoute;
  m_troops.clear();
  m_name.Assign(kResetName);
  // A negative limit means none: ShareOutTargets cuts the list only for 0 or more.
  m_targetLimit = -1;
  m_flag = 0;
  m_targets.clear();
  m_searchRoutes.clear();
  m_chosenTargets.clear();
  m_troopRoutes.clear();
  m_value = 0;
  m_neededCount = kResetNeededCount;
  m_arrivedCount = 0;
  m_groupState = kIdle;
  m_finishedTroops.clear();
  m_claims.clear();
  m_pOrder.reset();
}

void proGeneral::SetName(const char* name) { m_name.Assign(name ? name : ""); }

// Saves each pointer as a key. On loading, list gets nulls and saved gets the keys, position by
// position, until LinkEntities joins the two.
bool proGeneral::SerializeEntities(krStreamIO* s, std::vector<entBase*>& list, std::vector<u32>& saved) {
  const bool loading = s->GetSerializeMode() == krSERIALIZE_LOAD;
  u32 count = static_cast<u32>(list.size());
  if (!MoveCount(s, count, 4)) return false;
  if (loading) list.assign(count, nullptr), saved.assign(count, 0);
  for (u32 i = 0; i < count; ++i) {
    u32 key = loading ? 0 : cLinkTable::SaveKeyOf(list[i]);
    if (!krStreamMove(s, &key, 4)) return false;
    if (loading) saved[i] = key;
  }
  return true;
}

// The positions are kept, so the list can hold nulls afterwards. IsAlive counts a null as
// destroyed, which lets the target searches pass over it.
void proGeneral::LinkEntities(std::vector<entBase*>& list, const std::vector<u32>& saved) {
  for (size_t i = 0; i < list.size() && i < saved.size(); ++i)
    list[i] = g_pLinkTable ? g_pLinkTable->FindNewAddress<entBase>(saved[i]) : nullptr;
}

bool proGeneral::SerializeRoutes(krStreamIO* s, std::vector<proRoute>& routes) {
  const bool loading = s->GetSerializeMode() == krSERIALIZE_LOAD;
  u32 count = static_cast<u32>(routes.size());
  // A route holds at least its version word.
  if (!MoveCount(s, count, 4)) return false;
  if (!loading) {
    for (proRoute& route : routes)
      if (!route.Serialize(s)) return false;
    return true;
  }
  routes.clear();
  for (u32 i = 0; i < count; ++i) {
    // Each route is read into a fresh element, so one of an unknown version stays empty.
    routes.emplace_back();
    if (!routes.back().Serialize(s)) return false;
  }
  return true;
}

// Saving writes the blocks for kVersion; loading takes those the record's own version has. The
// troops, the claims and the queue of finished troops are not part of the record.
bool proGeneral::Serialize(krStreamIO* s) {
  const bool loading = s->GetSerializeMode() == krSERIALIZE_LOAD;
  u32 version = kVersion;
  if (!krStreamMove(s, &version, 4) || !proSerializeAddress<proGeneral>(s, this)) return false;
  if (loading && version > kVersion) {
    KR_LOG(krLOG_FAILED, "proGeneral: record of version %u refused", version);
    return false;
  }
  // The blocks run from the highest version down. A record of version 2 skips the two counts and
  // the target limit, which keep the values they had. A new field needs a higher version and a
  // block of its own, or older records would be read out of step.
  if (version >= 4 && (!krStreamMove(s, &m_neededCount, 4) || !krStreamMove(s, &m_arrivedCount, 4))) return false;
  if (version >= 3 && !krStreamMove(s, &m_targetLimit, 4)) return false;
  if (version >= 2) {
    f32 p[3] = {m_position.x, m_position.y, m_position.z};
    if (s->Serialize(p, 4, 3) != 3 || !m_name.Serialize(*s) || !krStreamMove(s, &m_groupState, 4) ||
        !krStreamMove(s, &m_value, 4) || !SerializeEntities(s, m_targets, m_savedTargets) ||
        !SerializeEntities(s, m_chosenTargets, m_savedChosen) || !SerializeRoutes(s, m_searchRoutes) ||
        !SerializeRoutes(s, m_troopRoutes))
      return false;
    m_position = kmPnt3<float>(p[0], p[1], p[2]);
  }
  if (version >= 1 && !krStreamMove(s, &m_groupMode, 4)) return false;
  u32 owner = loading ? 0 : cLinkTable::SaveKeyOf(m_pOwner);
  // From version 2 on the name is in the record twice, and this second one is what remains after
  // loading. Both have to be moved, or the fields after them shift.
  if (!krStreamMove(s, &owner, 4) || !m_name.Serialize(*s) || !krStreamMove(s, &m_flag, 1)) return false;
  if (loading) m_savedOwner = owner;
  return true;
}

void proGeneral::Link() {
  // The owner is itself a saved general that may be read after this one, so its key waits in
  // m_savedOwner until the second pass.
  m_pOwner = g_pLinkTable ? g_pLinkTable->FindNewAddress<proGeneral>(m_savedOwner) : nullptr;
  LinkEntities(m_targets, m_savedTargets);
  LinkEntities(m_chosenTargets, m_savedChosen);
  for (proRoute& route : m_searchRoutes) route.Link();
  for (proRoute& route : m_troopRoutes) route.Link();
}

void proGeneral::ForgetEntity(entBase* entity) {
  for (std::vector<entBase*>* list : {&m_targets, &m_chosenTargets}) {
    const auto found = std::find(list->begin(), list->end(), entity);
    if (found != list->end()) list->erase(found);
  }
  for (proRoute& route : m_troopRoutes)
    std::erase_if(route.m_waypoints, [entity](const proRoute::Waypoint& w) { return w.entity == entity; });
  // Claims are keyed by address. A later entity at the same address would otherwise start out with
  // the old claim.
  m_claims.erase(entity);
}

void proGeneral::RemoveTroop(proTaskChief* troop) {
  const auto found = std::find(m_troops.begin(), m_troops.end(), troop);
  // A troop that is not listed here keeps its group pointer, since it may belong to another
  // general.
  if (found == m_troops.end()) return;
  m_troops.erase(found);
  if (troop && troop->GetGroup() == this) troop->SetGroup(nullptr);
}

namespace {

constexpr u32 kSearchRouteColour = 0xFF0000FFu;
constexpr u32 kTroopRouteColour = 0xFFFF0000u;
constexpr u32 kRouteStartColour = 0xFF00FFFFu;
constexpr size_t kRouteStartPoints = 10;
constexpr f32 kCrossHalfSize = 500.f;
constexpr f32 kCrossRise = 100.f;

void DrawCross(kgImmediateDraw& draw, const proRoute::Waypoint& at, u32 colour) {
  const f32 z = at.z + kCrossRise;
  draw.DrawLine(kmPnt3<f32>(at.x - kCrossHalfSize, at.y - kCrossHalfSize, z),
                kmPnt3<f32>(at.x + kCrossHalfSize, at.y + kCrossHalfSize, z), colour);
  draw.DrawLine(kmPnt3<f32>(at.x + kCrossHalfSize, at.y - kCrossHalfSize, z),
                kmPnt3<f32>(at.x - kCrossHalfSize, at.y + kCrossHalfSize, z), colour);
}

}  // namespace

void proGeneral::DrawDebug() {
  kgImmediateDraw* draw = g_pEngine ? g_pEngine->GetImmediateDraw() : nullptr;
  if (!draw) return;
  for (const proRoute& route : m_searchRoutes) draw->DrawLineStrip(route.m_points, kSearchRouteColour);
  for (const proRoute& route : m_troopRoutes) {
    draw->DrawLineStrip(route.m_points, kTroopRouteColour);
    // The first ten points are drawn again in another colour, which shows at which end the route
    // starts. The size test keeps the end iterator inside the list.
    if (route.m_points.size() > kRouteStartPoints)
      draw->DrawLineStrip({route.m_points.begin(), route.m_points.begin() + kRouteStartPoints}, kRouteStartColour);
    for (size_t i = 0; i < route.m_waypoints.size(); ++i)
      DrawCross(*draw, route.m_waypoints[i], i == 0 ? kTroopRouteColour : kRouteStartColour);
  }
}

bool proGeneral::GetFirstTroopPosition(kmPnt3<float>& out) const {
  if (m_troops.empty() || !m_troops.front()) return false;
  out = m_troops.front()->GetPosition();
  return true;
}

// A group stands where its owner stands, and the question climbs the owners one by one. m_position
// counts only for a general without an owner.
void proGeneral::GetPosition(kmPnt3<float>& out) const {
  if (m_pOwner) {
    m_pOwner->GetPosition(out);
    return;
  }
  out = m_position;
}

f32 proGeneral::GetPathSearchLimit() const { return m_pOwner ? m_pOwner->GetPathSearchLimit() : kPathSearchLimit; }

void proGeneral::GetColour(u8 colour[4]) const { colour[0] = 0, colour[1] = 0, colour[2] = 255, colour[3] = 255; }

void proGeneral::AddTroop(proTaskChief* troop) {
  if (!troop) return;
  // Leaving the old group first keeps a troop in one list at a time. RemoveTroop clears the group
  // pointer, so SetGroup has to come after it. A troop added again to its own group moves to the
  // back and is not listed twice.
  if (proGeneral* group = troop->GetGroup()) group->RemoveTroop(troop);
  m_troops.push_back(troop);
  troop->SetGroup(this);
}

void proGeneral::Disband() {
  m_groupState = kIdle;
  // The list is taken out before the troops are removed, so a call that comes back to this general
  // meanwhile finds no troops and cannot disturb the loop.
  const std::vector<proTaskChief*> troops = std::move(m_troops);
  m_troops.clear();
  for (proTaskChief* troop : troops) {
    if (!troop) continue;
    troop->SetGroup(nullptr);
    proGeneralServices::Get().removeTroopEntity(troop);
  }
}

// Lets the troops go but, unlike Disband, leaves their entities in the world.
void proGeneral::Release() {
  m_groupState = kIdle;
  for (proTaskChief* troop : m_troops)
    if (troop && troop->GetGroup() == this) troop->SetGroup(nullptr);
  m_troops.clear();
}

f32 proGeneral::GetAlivePercent() const {
  u32 total = 0, alive = 0;
  for (const proTaskChief* troop : m_troops) {
    if (!troop) continue;
    total += troop->GetUnitCount();
    alive += static_cast<u32>(troop->GetMembers().size());
  }
  if (total == 0) return 0.f;
  // Takes the share of missing members from 100: with 30 members left of 40 units, 100 - 10 * 100
  // / 40 = 75. The signed difference keeps a troop with more members than units from wrapping
  // round; 44 of 40 gives 110.
  return 100.f - static_cast<f32>(static_cast<i64>(total) - static_cast<i64>(alive)) * 100.f / static_cast<f32>(total);
}

// The first troop answers for the side of the whole group; an empty group counts as not the
// player's.
bool proGeneral::GetFirstTroopFlag() const {
  return !m_troops.empty() && m_troops.front() && m_troops.front()->IsPlayer();
}

// ---- orders of a troop group -------------------------------------------------------------------

namespace {

// The type number stands in for a checked cast, so each type from proGENERAL_BRIGAND up to the
// count must derive from proGeneralArmy. A null general gives null.
proGeneralArmy* ArmyOf(proGeneral* general) {
  const u32 type = general ? general->GetType() : proGENERAL_BASE;
  return type >= proGENERAL_BRIGAND && type < proGENERAL_TYPE_COUNT ? static_cast<proGeneralArmy*>(general) : nullptr;
}

}  // namespace

void proGeneral::AddFirstTarget(entBase* entity) {
  m_groupMode = kAttackAlongRoute;
  // The front is the place that matters, because the route mode attacks m_targets.front(). Nothing
  // looks for duplicates: the same entity given twice is listed twice.
  m_targets.insert(m_targets.begin(), entity);
}

void proGeneral::SetTargets(const std::vector<entBase*>& targets) {
  m_groupMode = kShareTargets;
  m_targets = targets;
}

void proGeneral::SetRazziaTargets(const std::vector<entBase*>& targets) {
  m_groupMode = kRazzia;
  m_targets = targets;
}

void proGeneral::ClearTroopOrders() {
  // Only the task type is cleared; target and points stay until the next order overwrites them.
  for (proTaskChief* troop : m_troops)
    if (troop) troop->GetOrder().m_taskType = kTaskNone;
}

// Copies the order into each troop's own record, so that each counts its legs by itself. Nothing
// starts moving here, and a null order leaves the troops' records alone.
void proGeneral::SetOrder(std::unique_ptr<proTaskObjective> order) {
  m_pOrder = std::move(order);
  if (!m_pOrder) return;
  for (proTaskChief* troop : m_troops) {
    if (!troop) continue;
    proTaskObjective& own = troop->GetOrder();
    own.m_pTarget = m_pOrder->m_pTarget;
    own.m_taskType = m_pOrder->m_taskType;
    own.m_points = m_pOrder->m_points;
    own.m_legIndex = 0;
    own.m_destination = m_pOrder->m_destination;
    own.m_waitDuration = m_pOrder->m_waitDuration;
  }
}

bool proGeneral::IsAlive(const entBase* target) {
  return target && proGeneralServices::Get().hitPoints(target) >= kAliveHitPoints;
}

// Destruction is not stored but read from the hit points first, so an old claim on a fallen target
// no longer counts. A live target without an entry is free. The pointer is handed on to the hit
// point service, so entities that go must be taken out through ForgetEntity.
u8 proGeneral::GetClaim(const entBase* target) const {
  if (!IsAlive(target)) return kDestroyed;
  const auto found = m_claims.find(target);
  return found == m_claims.end() ? static_cast<u8>(kFree) : found->second;
}

bool proGeneral::AnyTargetAlive(const std::vector<entBase*>& targets) const {
  return std::any_of(targets.begin(), targets.end(), [this](const entBase* t) { return GetClaim(t) != kDestroyed; });
}

void proGeneral::SearchFrom(const kmPnt3<float>& point) {
  // The service keeps the result of the search. searchCost and traceRoute name no starting point
  // and rely on this one, so a search must come before them, and the next search replaces it.
  proGeneralServices::Get().searchFrom({point}, GetPathSearchLimit(), GetFirstTroopFlag());
}

void proGeneral::SearchFromFirstTarget() {
  kmPnt3<float> at(0.f, 0.f, 0.f);
  if (!m_targets.empty() && proGeneralServices::Get().entityPosition(m_targets.front(), at)) SearchFrom(at);
}

void proGeneral::SearchFromPosition() {
  kmPnt3<float> at(0.f, 0.f, 0.f);
  GetPosition(at);
  SearchFrom(at);
}

// Only a razzia whose owner is an army gets its task from that owner; the other cases are plain
// attacks.
i32 proGeneral::AttackTaskType() const {
  const proGeneralArmy* owner = ArmyOf(m_pOwner);
  return m_groupMode == kRazzia && owner ? owner->GetTargetTaskType() : kTaskAttack;
}

bool proGeneral::OwnerMayEndGroup() const {
  // A group without an army above it may always end.
  const proGeneralArmy* owner = ArmyOf(m_pOwner);
  return !owner || owner->MayEndGroup();
}

void proGeneral::RelaunchTroop(proTaskChief* troop) {
  troop->StopCurrentTask();
  proGeneralServices::Get().refreshTroop(troop);
  troop->LaunchOrder();
}

// Needs a search made from the starting point beforehand. The route is traced from the target back
// to that point, so it is reversed to begin where the troops set out. A missing target or position
// gives an empty route.
proRoute proGeneral::RouteTo(const entBase* target) const {
  proRoute route;
  kmPnt3<float> at(0.f, 0.f, 0.f);
  if (target && proGeneralServices::Get().entityPosition(target, at))
    proGeneralServices::Get().traceRoute(at, route.m_points);
  route.ReversePoints();
  return route;
}

void proGeneral::OrderAlongRoute(proTaskChief* troop, proRoute& route, bool teleport, size_t fewestPoints) {
  // fewestPoints must be at least 1, since front() is read below. The callers pass 1 or 3, so a
  // route too short for its caller moves no troop.
  if (teleport && route.m_points.size() >= fewestPoints) {
    f32 width = 0.f, height = 0.f;
    if (const tcTerrainController* terrain = tcTerrainController::GetInstance()) {
      const tcTerrainSize& size = terrain->GetSize();
      width = static_cast<f32>(size.Width) * size.CellSize;
      height = static_cast<f32>(size.Height) * size.CellSize;
    }
    // Snapping changes the route itself and has to come before the points are copied, so that the
    // order begins at the spot where the troop is put.
    proGeneralSea::SnapToMapBorder(route.m_points.front(), kBorderMargin, width, height);
    troop->SetPosition(route.m_points.front());
  }
  proTaskObjective& order = troop->GetOrder();
  order.m_points.clear();
  for (const kmPnt3<float>& p : route.m_points) order.m_points.push_back(p);
  order.m_legIndex = 0;
}

void proGeneral::Start(bool teleport) {
  // Comes first so that a troop which gets no target below is left with kTaskNone and not with its
  // former task.
  ClearTroopOrders();
  if (m_groupMode == kAttackAlongRoute)
    AttackAlongRoutes(teleport);
  else
    ShareOutTargets(teleport);
}

// Ranks the live targets by the cost of the way from the general's position and deals them out to
// the troops in turn. Targets already claimed by one troop are given again when there are more
// troops than targets.
void proGeneral::ShareOutTargets(bool teleport) {
  if (m_targets.empty()) return;
  const proGeneralServices& services = proGeneralServices::Get();
  SearchFromPosition();
  // Keeps the whole list, before the target limit cuts m_targets.
  m_chosenTargets = m_targets;
  struct Costed {
    entBase* target;
    f32 cost;
  };
  std::vector<Costed> ordered;
  for (entBase* target : m_targets) {
    if (!IsAlive(target)) continue;
    m_claims[target] = kFree;
    kmPnt3<float> at(0.f, 0.f, 0.f);
    f32 cost = kNoRouteCost;
    // A target without a position or a route is not dropped; it takes kNoRouteCost and is sorted
    // by that.
    if (!services.entityPosition(target, at) || !services.searchCost(at, cost)) cost = kNoRouteCost;
    ordered.push_back({target, cost});
  }
  // The sort is stable, so targets of equal cost keep the order they had in m_targets.
  std::stable_sort(ordered.begin(), ordered.end(), [](const Costed& a, const Costed& b) { return a.cost < b.cost; });
  // With a limit of 3 and five live targets, the three cheapest stay and m_targets is rewritten to
  // them. With two live targets nothing is cut.
  if (m_targetLimit >= 0 && static_cast<size_t>(m_targetLimit) < ordered.size()) {
    ordered.resize(static_cast<size_t>(m_targetLimit));
    m_targets.clear();
    for (const Costed& c : ordered) m_targets.push_back(c.target);
  }
  m_troopRoutes.assign(m_troops.size(), proRoute());
  // Without a live target the troops keep no order.
  for (size_t i = 0; i < m_troops.size() && !ordered.empty(); ++i) {
    proTaskChief* troop = m_troops[i];
    if (!troop) continue;
    // Wraps round when targets run out: five troops on two targets take 0, 1, 0, 1, 0.
    entBase* target = ordered[i % ordered.size()].target;
    m_troopRoutes[i] = RouteTo(target);
    m_claims[target] = kClaimed;
    proTaskObjective& order = troop->GetOrder();
    order.m_pTarget = target;
    order.m_taskType = AttackTaskType();
    OrderAlongRoute(troop, m_troopRoutes[i], teleport, 1);
  }
  // The raise comes after the orders have copied the points, so it changes only the routes kept
  // here for DrawDebug and not the way the troops walk.
  for (proRoute& route : m_troopRoutes)
    for (kmPnt3<float>& p : route.m_points) p.z += kRouteRaise;
}

namespace {

// Whether the point lies inside the quadrilateral (corners in order).
bool InsideQuad(const kmPnt3<float> corners[4], const kmPnt3<float>& p) {
  // Counts the edges that a ray from the point toward greater x crosses; an odd number means
  // inside. In the square from 0 to 10, the point (4, 5) crosses only the edge at x = 10 and is
  // inside, while (14, 5) crosses none.
  bool inside = false;
  for (u32 i = 0, j = 3; i < 4; j = i++) {
    const kmPnt3<float>& a = corners[i];
    const kmPnt3<float>& b = corners[j];
    // The first test passes only when the edge's ends lie on different sides of p.y, so b.y - a.y
    // is not zero in the division. Level edges are skipped by it.
    if ((a.y > p.y) != (b.y > p.y) && p.x < (b.x - a.x) * (p.y - a.y) / (b.y - a.y) + a.x) inside = !inside;
  }
  return inside;
}

}  // namespace

// Traces one route to the first target and looks for walls standing across it. If there are any,
// the troops are set on the wall's defences, otherwise all of them go for the first target. Each
// troop then gets its own route from the same search.
void proGeneral::AttackAlongRoutes(bool teleport) {
  SearchFromPosition();
  m_searchRoutes.assign(1, RouteTo(m_targets.empty() ? nullptr : m_targets.front()));
  std::vector<entBase*> walls;
  proGeneralServices::Get().walls(walls);
  for (proRoute& route : m_searchRoutes) {
    route.m_waypoints.clear();
    for (entBase* wall : walls) {
      kmPnt3<float> origin(0.f, 0.f, 0.f), axis(0.f, 0.f, 0.f), corners[4];
      if (!wall || !proPathServices::Get().entityFrame(wall, origin, axis, corners)) continue;
      for (size_t i = 0; i < route.m_points.size(); ++i) {
        const kmPnt3<float>& p = route.m_points[i];
        // Waypoints are filed wall by wall, and along the route within one wall. The first of
        // them, which decides the attack, thus belongs to the first crossed wall in the service's
        // list.
        if (InsideQuad(corners, p)) route.m_waypoints.push_back({wall, p.x, p.y, p.z, static_cast<u32>(i)});
      }
    }
  }
  if (!m_searchRoutes.front().m_waypoints.empty()) {
    AssignTargetsAlongRoute(m_searchRoutes.front().m_waypoints);
  } else {
    entBase* first = m_targets.empty() ? nullptr : m_targets.front();
    // One entry per troop, so that the routes below match the troops by index. Without a target
    // the list is empty and no routes are made.
    m_chosenTargets.assign(first ? m_troops.size() : 0, first);
    for (proTaskChief* troop : m_troops)
      if (troop) troop->GetOrder().m_pTarget = first, troop->GetOrder().m_taskType = first ? kTaskAttack : kTaskNone;
  }
  m_troopRoutes.assign(m_chosenTargets.size(), proRoute());
  for (size_t i = 0; i < m_troopRoutes.size() && i < m_troops.size(); ++i) {
    if (!m_troops[i]) continue;
    m_troopRoutes[i] = RouteTo(m_chosenTargets[i]);
    // The route must have at least three points before the troop is moved to its start; a shorter
    // one leaves the troop where it stands.
    OrderAlongRoute(m_troops[i], m_troopRoutes[i], teleport, 3);
  }
  for (proRoute& route : m_troopRoutes)
    for (kmPnt3<float>& p : route.m_points) p.z += kRouteRaise;
}

// Expects at least one waypoint. Entry i of m_chosenTargets belongs to troop i, and an empty slot
// in m_troops still uses up its entry.
void proGeneral::AssignTargetsAlongRoute(const std::vector<proRoute::Waypoint>& waypoints) {
  const proRoute::Waypoint& first = waypoints.front();
  std::vector<entBase*> candidates, second;
  proGeneralServices::Get().wallDefencePieces({first.x, first.y, first.z}, kWallDefenceReach,
                                              static_cast<u32>(m_troops.size()), candidates, second);
  // The second list goes behind the first, so its pieces are used only when the first has fewer
  // than there are troops.
  candidates.insert(candidates.end(), second.begin(), second.end());
  // Without a defence piece to climb every troop attacks the wall itself.
  if (candidates.empty()) candidates.assign(m_troops.size(), first.entity);
  // With five troops and three pieces, the first three troops attack and the other two are left
  // without a target or a task.
  const size_t served = std::min(candidates.size(), m_troops.size());
  m_chosenTargets.assign(candidates.begin(), candidates.begin() + static_cast<std::ptrdiff_t>(served));
  for (size_t i = 0; i < m_troops.size(); ++i) {
    if (!m_troops[i]) continue;
    proTaskObjective& order = m_troops[i]->GetOrder();
    order.m_pTarget = i < served ? m_chosenTargets[i] : nullptr;
    order.m_taskType = i < served ? kTaskAttack : kTaskNone;
  }
}

// Writes the move into the orders without launching them. The number needed is one of members and
// not of troops, since OnTroopTaskEnded adds up the members of each troop that arrives.
void proGeneral::GoToPoint(const kmPnt3<float>& point, u32 needed, bool far) {
  m_neededCount = needed;
  m_groupMode = kGoToPoint;
  m_arrivedCount = 0;
  m_groupState = kAttacking;
  ClearTroopOrders();
  for (proTaskChief* troop : m_troops) {
    if (!troop) continue;
    troop->StopCurrentTask();
    proTaskObjective& order = troop->GetOrder();
    order.m_pTarget = nullptr;
    order.ClearPath();
    order.m_destination = point;
    order.m_taskType = far ? kTaskGoFar : kTaskGoToPoint;
    order.m_waitDuration = far ? kFarOrderValue : 0;
  }
}

bool proGeneral::Launch(bool stagger) {
  constexpr f32 kStepSeconds = 0.2f, kSecondsPerTroop = 2.f, kLeastDelay = 0.01f;
  constexpr i32 kRandomSteps = 10;
  proGeneralManager::StartBattle();
  proGeneralServices::Get().resetInvasion();
  proGeneralArmy* owner = ArmyOf(m_pOwner);
  // A copy, because the calls in the loop reach the troops and the owner and may change m_troops.
  const std::vector<proTaskChief*> troops = m_troops;
  for (size_t i = 0; i < troops.size(); ++i) {
    proTaskChief* troop = troops[i];
    if (!troop) continue;
    RelaunchTroop(troop);
    if (owner) owner->RemoveTroopEverywhere(troop);
    // The first troop and the player's troops leave at once; only the others are held back.
    if (i == 0 || troop->IsPlayer() || !stagger) continue;
    // Two seconds for each place plus 0 to 1.8 at random: the troop at index 3 waits between 6 and
    // 7.8 seconds. The random part stays below two seconds, so a troop's delay is shorter than
    // that of the next one.
    const f32 delay =
        static_cast<f32>(plCrt::Rand() % kRandomSteps) * kStepSeconds + kSecondsPerTroop * static_cast<f32>(i);
    proActionTask* task = troop->GetTask();
    proActionFactory* factory = proActionFactory::GetInstance();
    // Without a task or a factory the troop simply leaves without a delay. The task is asked for
    // after RelaunchTroop, so the wait goes into the newly launched one.
    if (delay <= kLeastDelay || !task || !factory) continue;
    auto* wait = proActionCast<proActionWaitTimer>(factory->CreateAction(proACTION_WAIT_TIMER, task));
    if (!wait) continue;
    wait->SetDuration(delay);
    task->InsertAtCurrent(wait);
    troop->SetMembersAnimation(proActionWaitTimer::kWaitAnimation);
  }
  m_groupState = kAttacking;
  return true;
}

void proGeneral::Halt() {
  for (proTaskChief* troop : m_troops)
    if (troop) troop->StopCurrentTask();
}

void proGeneral::SendTroopsHome() {
  // Walks a copy, since a retreating troop may leave the group during the loop.
  for (proTaskChief* troop : std::vector<proTaskChief*>(m_troops))
    if (troop) troop->Retreat();
}

void proGeneral::AttackTarget(entBase* entity) {
  // Also sets the mode to kAttackAlongRoute, so that Process sends troops that finish later to
  // this same target.
  AddFirstTarget(entity);
  m_groupState = kAttacking;
  for (proTaskChief* troop : m_troops) {
    if (!troop) continue;
    troop->StopCurrentTask();
    proTaskObjective& order = troop->GetOrder();
    order.m_pTarget = entity;
    order.m_taskType = kTaskAttack;
    // The points of an earlier order would otherwise still be there when the new attack is
    // launched.
    order.ClearPath();
    troop->LaunchOrder();
  }
}

void proGeneral::SendTroopsToRallyPoints() {
  for (proTaskChief* troop : m_troops) {
    if (!troop || troop->GetMembers().empty()) continue;
    const kmPnt3<float>& rally = troop->GetRallyPoint();
    // A rally point at x and y zero counts as not set, whatever its height; the troop is then sent
    // to where it stands.
    const bool none = rally.x == 0.f && rally.y == 0.f;
    proGeneralServices::Get().sendPackageTo(troop, none ? troop->GetPosition() : rally);
  }
}

void proGeneral::AddReinforcement(proTaskChief* troop, const kmPnt3<float>& rallyPoint) {
  // A reinforcement copies the first troop's target, so an empty group has nothing to give it and
  // takes no troop.
  if (m_troops.empty() || !troop) return;
  proTaskChief* first = m_troops.front();
  proTaskObjective& order = troop->GetOrder();
  order.m_pTarget = first ? first->GetOrder().m_pTarget : nullptr;
  order.m_taskType = kTaskAttack;
  AddTroop(troop);
  troop->SetRallyPoint(rallyPoint);
  RelaunchTroop(troop);
  if (proGeneralArmy* owner = ArmyOf(m_pOwner)) owner->RemoveTroopEverywhere(troop);
}

// ---- the group step ------------------------------------------------------------------------

void proGeneral::OnTroopTaskEnded(proTaskChief* troop) {
  // Only records that the troop is done. New targets are given in Process, not from inside the
  // task that is just ending.
  if (!troop || troop->GetTroopState() != proTROOP_ATTACKING) return;
  if (m_groupMode != kGoToPoint) {
    // A troop that reports twice before the next step is queued once, so it gets one new order.
    if (std::find(m_finishedTroops.begin(), m_finishedTroops.end(), troop) == m_finishedTroops.end())
      m_finishedTroops.push_back(troop);
    return;
  }
  m_arrivedCount += static_cast<u32>(troop->GetMembers().size());
  troop->SetTask(nullptr);
}

// The state is set before the owner hears of it. Process goes on using this general after the
// call, so OnGroupWon must not destroy it.
void proGeneral::SetWon() {
  m_groupState = kWon;
  KR_LOG(krLOG_TRACE, "proGeneral: the group \"%s\" won", m_name.GetText());
  if (m_pOwner) m_pOwner->OnGroupWon(this);
}

void proGeneral::SetLost() {
  m_groupState = kLost;
  KR_LOG(krLOG_TRACE, "proGeneral: the group \"%s\" lost", m_name.GetText());
  if (m_pOwner) m_pOwner->OnGroupLost(this);
}

void proGeneral::Process() {
  if (m_groupMode == kGoToPoint) {
    CheckTroopsDone();
    return;
  }
  if (m_groupState == kAttacking && !AnyTargetAlive(m_targets)) {
    // The owner may refill the list in place. The group wins only if that brings no live target
    // and the owner allows it to end; otherwise it stays attacking.
    if (m_pOwner) m_pOwner->FindTargets(m_targets);
    if (!AnyTargetAlive(m_targets) && OwnerMayEndGroup()) {
      SetWon();
      m_finishedTroops.clear();
    }
  }
  // The queue is emptied before any order is launched, so a troop that finishes at once waits for
  // the next step and does not change the list being walked.
  const std::vector<proTaskChief*> finished = std::move(m_finishedTroops);
  m_finishedTroops.clear();
  for (proTaskChief* troop : finished) {
    // GiveFirstTarget can end the attack in the middle of the loop, and the remaining troops then
    // get no order.
    if (m_groupState != kAttacking) break;
    // A queued troop may have left the group since. The pointer is only compared here, before
    // anything is read through it.
    if (std::find(m_troops.begin(), m_troops.end(), troop) == m_troops.end()) continue;
    if (m_groupMode == kAttackAlongRoute)
      GiveFirstTarget(troop);
    else if (!GiveNearestTarget(troop) && !OwnerMayEndGroup())
      WaitBriefly(troop);
  }
  if (m_groupState != kAttacking) return;
  // Judged after the finished troops have had their new orders. The group is lost when no troop
  // with members left is still attacking, which includes a group without troops.
  const bool anyAttacking = std::any_of(m_troops.begin(), m_troops.end(), [](const proTaskChief* troop) {
    return troop && !troop->GetMembers().empty() && troop->GetOrderOutcome() == proOUTCOME_ATTACKING;
  });
  if (!anyAttacking) SetLost();
}

void proGeneral::CheckTroopsDone() {
  // A group reports the end of its move once.
  if (m_groupState != kAttacking) return;
  bool anyArrived = false;
  for (const proTaskChief* troop : m_troops) {
    if (!troop) continue;
    if (troop->GetTroopState() == proTROOP_ATTACKING) return;
    anyArrived = anyArrived || troop->GetTroopState() == proTROOP_AT_HOME;
  }
  // Twelve and nine arrived members meet a need of 20. The test for a troop at home matters when
  // none are needed: a group with no troop left would otherwise win.
  if (anyArrived && m_arrivedCount >= m_neededCount)
    SetWon();
  else
    SetLost();
}

void proGeneral::GiveFirstTarget(proTaskChief* troop) {
  entBase* first = m_targets.empty() ? nullptr : m_targets.front();
  // With the first target gone the group goes idle, which is neither won nor lost, and the owner
  // is not told.
  if (GetClaim(first) == kDestroyed) {
    m_groupState = kIdle;
    proGeneralManager::UnActiveDefense();
    return;
  }
  proTaskObjective& order = troop->GetOrder();
  order.m_pTarget = first;
  order.m_taskType = kTaskAttack;
  order.ClearPath();
  proGeneralServices::Get().resetInvasion();
  troop->LaunchOrder();
}

bool proGeneral::GiveNearestTarget(proTaskChief* troop) {
  const proGeneralServices& services = proGeneralServices::Get();
  const kmPnt3<float>& from = troop->GetPosition();
  entBase* nearest = nullptr;
  // Free targets come first, and claimed ones are considered only when no free one is left. A free
  // target 50 away is thus preferred to a claimed one 30 away.
  for (const bool freeOnly : {true, false}) {
    f32 best = 0.f;
    for (auto it = m_targets.rbegin(); it != m_targets.rend(); ++it) {
      const u8 claim = GetClaim(*it);
      if (claim == kDestroyed || (freeOnly && claim != kFree)) continue;
      kmPnt3<float> at(0.f, 0.f, 0.f);
      services.entityPosition(*it, at);
      const f32 dx = at.x - from.x, dy = at.y - from.y, dz = at.z - from.z;
      const f32 d = dx * dx + dy * dy + dz * dz;
      // Squared distances are enough for comparing. The list is walked backwards with a strict
      // comparison, so of two equally near targets the later one in m_targets is taken.
      if (!nearest || d < best) nearest = *it, best = d;
    }
    if (nearest) break;
  }
  if (!nearest) return false;
  // The claim is not given back when the troop moves on. It lasts until the target falls or is
  // forgotten, or the targets are shared out or reset.
  m_claims[nearest] = kClaimed;
  proTaskObjective& order = troop->GetOrder();
  order.m_pTarget = nearest;
  order.m_taskType = AttackTaskType();
  order.ClearPath();
  troop->LaunchOrder();
  return true;
}

// Keeps a troop busy when no target is left but the owner does not let the group end. When the
// wait is over, the troop can report again and ask for a target anew.
void proGeneral::WaitBriefly(proTaskChief* troop) {
  constexpr i64 kLeastMs = 500;
  constexpr i32 kRandomMs = 1000;
  for (proPuppetIA* member : troop->GetMembers())
    if (member) member->PlayRandomPhase(proActionWaitTimer::kWaitAnimation, true);
  troop->SetMembersAnimation(proActionWaitTimer::kWaitAnimation);
  proTaskObjective& order = troop->GetOrder();
  order.m_pTarget = nullptr;
  order.m_taskType = kTaskWait;
  // Between 500 and 1499 milliseconds, so troops left waiting together do not all come back in the
  // same step.
  order.m_waitDuration = kLeastMs + plCrt::Rand() % kRandomMs;
  order.ClearPath();
  troop->LaunchOrder();
}
