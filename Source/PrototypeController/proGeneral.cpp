#include "PrototypeController/proGeneral.h"

#include <algorithm>

#include "Core/krLogChannelManager.h"
#include "Core/krStreamIO.h"
#include "FrameworkBase/cLinkTable.h"
#include "PrototypeController/proGeneralArmy.h"
#include "PrototypeController/proGeneralManager.h"
#include "PrototypeController/proGeneralServices.h"
#include "PrototypeController/proTaskChief.h"

namespace {

constexpr u32 kWaypointBytes = 20;
constexpr u32 kRoutePointBytes = 12;
constexpr const char* kResetName = "None";

// A saved count of elements of the given size, checked against the stream.
bool MoveCount(krStreamIO* s, u32& count, u64 elementBytes) {
  if (!krStreamMove(s, &count, 4)) return false;
  return s->GetSerializeMode() != krSERIALIZE_LOAD || krStreamFits(s, count, elementBytes);
}

}  // namespace

// ---- routes --------------------------------------------------------------------------------

bool proRoute::Serialize(krStreamIO* s) {
  const bool loading = s->GetSerializeMode() == krSERIALIZE_LOAD;
  u32 version = kVersion;
  if (!krStreamMove(s, &version, 4)) return false;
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
  for (size_t i = 0; i < m_waypoints.size() && i < m_savedEntities.size(); ++i)
    m_waypoints[i].entity = g_pLinkTable ? g_pLinkTable->FindNewAddress<entBase>(m_savedEntities[i]) : nullptr;
}

void proRoute::ReversePoints() { std::reverse(m_points.begin(), m_points.end()); }

// ---- the general -----------------------------------------------------------------------------

proGeneral::proGeneral() { proGeneral::Reset(); }

proGeneral::~proGeneral() {
  cForgetLinked(this);
  for (proTaskChief* troop : m_troops)
    if (troop && troop->GetGroup() == this) troop->SetGroup(nullptr);
}

void proGeneral::Reset() {
  m_pOwner = nullptr;
  m_position = kmPnt3<float>(0.f, 0.f, 0.f);
  m_groupMode = kAttackAlongRoute;
  m_troops.clear();
  m_name.Assign(kResetName);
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
}

void proGeneral::SetName(const char* name) { m_name.Assign(name ? name : ""); }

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
    routes.emplace_back();
    if (!routes.back().Serialize(s)) return false;
  }
  return true;
}

bool proGeneral::Serialize(krStreamIO* s) {
  const bool loading = s->GetSerializeMode() == krSERIALIZE_LOAD;
  u32 version = kVersion;
  if (!krStreamMove(s, &version, 4) || !proSerializeAddress<proGeneral>(s, this)) return false;
  if (loading && version > kVersion) {
    KR_LOG(krLOG_FAILED, "proGeneral: record of version %u refused", version);
    return false;
  }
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
  if (!krStreamMove(s, &owner, 4) || !m_name.Serialize(*s) || !krStreamMove(s, &m_flag, 1)) return false;
  if (loading) m_savedOwner = owner;
  return true;
}

void proGeneral::Link() {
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
}

void proGeneral::RemoveTroop(proTaskChief* troop) {
  const auto found = std::find(m_troops.begin(), m_troops.end(), troop);
  if (found == m_troops.end()) return;
  m_troops.erase(found);
  if (troop && troop->GetGroup() == this) troop->SetGroup(nullptr);
}

void proGeneral::DrawDebug() {
  // Not built yet: the routes drawn as polylines with crosses at their
  // waypoints (nothing in the game calls it).
}

bool proGeneral::GetFirstTroopPosition(kmPnt3<float>& out) const {
  if (m_troops.empty() || !m_troops.front()) return false;
  out = m_troops.front()->GetPosition();
  return true;
}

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
  if (proGeneral* group = troop->GetGroup()) group->RemoveTroop(troop);
  m_troops.push_back(troop);
  troop->SetGroup(this);
}

void proGeneral::Disband() {
  m_groupState = kIdle;
  const std::vector<proTaskChief*> troops = std::move(m_troops);
  m_troops.clear();
  for (proTaskChief* troop : troops) {
    if (!troop) continue;
    troop->SetGroup(nullptr);
    proGeneralServices::Get().removeTroopEntity(troop);
  }
}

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
  return 100.f - static_cast<f32>(static_cast<i64>(total) - static_cast<i64>(alive)) * 100.f / static_cast<f32>(total);
}

bool proGeneral::GetFirstTroopFlag() const {
  return !m_troops.empty() && m_troops.front() && m_troops.front()->IsPlayer();
}

// ---- orders of a troop group -------------------------------------------------------------------

namespace {

proGeneralArmy* ArmyOf(proGeneral* general) {
  const u32 type = general ? general->GetType() : proGENERAL_BASE;
  return type >= proGENERAL_BRIGAND && type < proGENERAL_TYPE_COUNT ? static_cast<proGeneralArmy*>(general) : nullptr;
}

}  // namespace

void proGeneral::AddFirstTarget(entBase* entity) {
  m_groupMode = kAttackAlongRoute;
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

void proGeneral::Start(bool teleport) {
  (void)teleport;
  // Not built yet: the troops' orders (cleared, then the targets shared out
  // along the paths of the path-finding module, or the walls attacked
  // along the route); the chosen targets are the targets.
  m_chosenTargets = m_targets;
}

bool proGeneral::Launch(bool stagger) {
  (void)stagger;
  proGeneralManager::StartBattle();
  // Not built yet: each troop's order relaunched (enemy troops after the
  // first waiting 2 s more each, and up to 1.8 s at random).
  if (proGeneralArmy* owner = ArmyOf(m_pOwner))
    for (proTaskChief* troop : std::vector<proTaskChief*>(m_troops)) owner->RemoveTroopEverywhere(troop);
  m_groupState = kAttacking;
  return true;
}

void proGeneral::Halt() {
  for (proTaskChief* troop : m_troops)
    if (troop) troop->StopCurrentTask();
}

void proGeneral::AttackTarget(entBase* entity) {
  AddFirstTarget(entity);
  m_groupState = kAttacking;
  for (proTaskChief* troop : m_troops)
    if (troop) troop->StopCurrentTask();
  // Not built yet: each troop ordered to attack the entity and launched.
}

void proGeneral::SendTroopsToRallyPoints() {
  // Not built yet: each troop package's go-to order to its rally point.
}

void proGeneral::AddReinforcement(proTaskChief* troop, const kmPnt3<float>& rallyPoint) {
  (void)rallyPoint;
  if (m_troops.empty() || !troop) return;
  AddTroop(troop);
  // Not built yet: the troop's order (the first troop's target) relaunched.
  if (proGeneralArmy* owner = ArmyOf(m_pOwner)) owner->RemoveTroopEverywhere(troop);
}
