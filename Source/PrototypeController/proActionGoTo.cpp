#include "PrototypeController/proActionGoTo.h"

#include <cmath>

#include "Core/krLogChannelManager.h"
#include "Core/krStreamIO.h"
#include "FrameworkBase/cLinkTable.h"
#include "PrototypeController/proActionFactory.h"
#include "PrototypeController/proActionFight.h"
#include "PrototypeController/proActionTask.h"
#include "PrototypeController/proActionWait.h"
#include "PrototypeController/proGeneral.h"
#include "PrototypeController/proGeneralServices.h"
#include "PrototypeController/proPuppetGraphics.h"
#include "PrototypeController/proPuppetIA.h"
#include "PrototypeController/proTaskChief.h"
#include "TERRAINCONTROLLER/tcTerrainController.h"

namespace {

constexpr f32 kHalfPi = 3.14159265358979f * 0.5f;

f32 Distance3(const kmPnt3<float>& a, const kmPnt3<float>& b) {
  const f32 dx = b.x - a.x, dy = b.y - a.y, dz = b.z - a.z;
  return std::sqrt(dx * dx + dy * dy + dz * dz);
}

// The terrain's height at the point; the point's own without a terrain.
f32 GroundHeight(const kmPnt3<float>& p) {
  const tcTerrainController* terrain = tcTerrainController::GetInstance();
  return terrain ? terrain->GetHeight(p.x, p.y) : p.z;
}

bool IsKnownSubjectKind(i32 kind) {
  return kind == proActionTask::kNoSubject || kind == proActionTask::kSubjectPuppet ||
         kind == proActionTask::kSubjectChief;
}

// Each member (or a lone puppet) walks beside the march at its own offset.
void PlaceWalker(proPuppetIA* puppet, const kmPnt3<float>& at, f32 heading) {
  kmPnt3<float> p(at.x + puppet->m_lateralOffset[0], at.y + puppet->m_lateralOffset[1],
                  at.z + puppet->m_lateralOffset[2]);
  p.z = GroundHeight(p);
  for (int k = 0; k < 3; ++k) puppet->m_previousPosition[k] = puppet->m_position[k];
  puppet->m_position[0] = p.x, puppet->m_position[1] = p.y, puppet->m_position[2] = p.z;
  puppet->m_heading = heading;
  puppet->Play(proPUPPET_ANIM_WALK, true);
}

}  // namespace

void proActionGoTo::SetSearchPath(proActionSearchPath* search) {
  m_pSearchPath = search;
  m_pPath = search ? &search->GetPath() : nullptr;
  m_pCrossings = search ? &search->GetCrossings() : nullptr;
}

// ---- moving along the path ---------------------------------------------------------------

bool proActionGoTo::StepTowardsNextPoint(u32& index, kmPnt3<float>& position, f32& distance) const {
  const std::vector<kmPnt3<float>>& path = *m_pPath;
  const u32 last = static_cast<u32>(path.size() - 1);
  const kmPnt3<float>& next = path[index + 1];
  const f32 gap = Distance3(position, next);
  if (gap > distance) {
    const f32 t = distance / gap;
    position = kmPnt3<float>(position.x + (next.x - position.x) * t, position.y + (next.y - position.y) * t,
                             position.z + (next.z - position.z) * t);
    return false;
  }
  position = next;
  ++index;
  distance -= gap;
  return index != last;
}

bool proActionGoTo::AdvanceAlongPath(u32 index, const kmPnt3<float>& position, f32 distance, u32* newIndex,
                                     kmPnt3<float>* newPosition) const {
  const size_t count = PointCount();
  if (count == 0) {
    *newIndex = index;
    *newPosition = position;
    return true;
  }
  const u32 last = static_cast<u32>(count - 1);
  if (index >= last) {
    *newIndex = last;
    *newPosition = (*m_pPath)[last];
    return true;
  }
  u32 at = index;
  kmPnt3<float> p = position;
  while (StepTowardsNextPoint(at, p, distance)) {
  }
  *newIndex = at;
  *newPosition = p;
  return at == last;
}

kmPnt3<float> proActionGoTo::PredictPosition(f32 seconds) const {
  u32 index = 0;
  kmPnt3<float> p = m_position;
  AdvanceAlongPath(m_currentIndex, m_position, m_speed * seconds, &index, &p);
  return p;
}

bool proActionGoTo::IsArrived() const {
  const size_t count = PointCount();
  if (count == 0) return true;
  const u32 last = static_cast<u32>(count - 1);
  if (m_currentIndex <= m_landingIndex && m_currentIndex < last) return false;
  const kmPnt3<float>& end = (*m_pPath)[last];
  const f32 dx = m_position.x - end.x, dy = m_position.y - end.y;
  return dx * dx + dy * dy <= m_arrivalRadiusSq;
}

const proBridgeCrossing* proActionGoTo::FindCrossingAhead(u32 index) const {
  if (!m_pCrossings) return nullptr;
  for (const proBridgeCrossing& c : *m_pCrossings)
    if (c.first >= 0 && static_cast<u32>(c.first) >= index) return &c;
  return nullptr;
}

i32 proActionGoTo::RecomputePath() {
  if (!m_pSearchPath) return proSTEP_FAILED;
  proGeneralServices::Get().resetInvasion();
  if (const proTaskChief* chief = GetTroopChief()) m_pSearchPath->SetOrigin(chief->GetPosition());
  m_pSearchPath->SetSearchMode(proActionSearchPath::kModeInvasionGrid);
  const i32 answer = m_pSearchPath->Execute(0.f);
  if (answer == proSTEP_DONE) return m_pSearchPath->GetDefendWhenNoPath() ? proSTEP_DONE : proSTEP_CONTINUE;
  return answer;
}

// ---- one step ----------------------------------------------------------------------------

i32 proActionGoTo::Execute(f32 seconds) {
  if (!m_pSubject && m_pTask) SetSubject(m_pTask->GetSubject(), m_pTask->GetSubjectKind());
  proTaskChief* chief = GetTroopChief();
  const f32 speed = chief && chief->IsBoarded() ? static_cast<f32>(chief->GetObjective().boatSpeed) : m_speed;

  if (m_bReplan) {
    if (chief) m_position = chief->GetPosition();
    m_currentIndex = 0;
    m_bReplan = 0;
    const i32 answer = RecomputePath();
    m_landingIndex = 0;
    if (answer == proSTEP_CONTINUE || answer == proSTEP_DONE) return answer;
  }
  // Not built yet: boarding the troop's boat on a sea route or before the
  // landing index (the chief's SetBoarded, troop leadership).
  if (m_currentIndex >= PointCount()) return proSTEP_FAILED;

  u32 index = m_currentIndex;
  kmPnt3<float> next = m_position;
  AdvanceAlongPath(m_currentIndex, m_position, speed * seconds, &index, &next);

  if (chief && ReactsOnTheWay(*chief)) {
    // Not built yet: walls and gates across the step and enemy shooting
    // buildings intercepted (the entity builder's wall query, the ladder
    // climb and the ram, the invasion module's route).
    if (proTaskChief* enemy = FindTroopToShoot(*chief)) return Attack(enemy, nullptr);
    if (entBase* building = FindBuildingInReach(*chief)) return Attack(nullptr, building);
    if (m_bStopWhenClear) return proSTEP_DONE;
  }

  const kmPnt3<float> previous = m_position;
  const f32 heading = std::atan2(next.y - previous.y, next.x - previous.x) + kHalfPi;
  m_position = next;
  m_currentIndex = index;

  // Not built yet: landing from the boat, the war carriage made on the way
  // (troop leadership) and the use-bridge action inserted ahead of a
  // crossing (the bridge crossing action).
  MoveSubject(heading);
  return IsArrived() ? m_endResult : proSTEP_CONTINUE;
}

// ---- reactions on the way ---------------------------------------------------------------

bool proActionGoTo::ReactsOnTheWay(const proTaskChief& chief) const {
  if (m_mode != kModeTroop || chief.IsBoarded() || chief.GetMembers().empty()) return false;
  const proPuppetIA* first = chief.GetMembers().front();
  return first && (first->m_position[0] != 0.f || first->m_position[1] != 0.f);
}

proTaskChief* proActionGoTo::FindTroopToShoot(const proTaskChief& chief) const {
  if (!(chief.GetObjective().capabilities & proHAS_BOWMEN)) return nullptr;
  return proCombatServices::Get().troopInReach(chief);
}

entBase* proActionGoTo::FindBuildingInReach(const proTaskChief& chief) const {
  if (chief.GetObjective().aggressiveness <= 0) return nullptr;
  return proCombatServices::Get().buildingInReach(m_position, chief.GetFormationRadiusStored(), chief.IsPlayer());
}

i32 proActionGoTo::Attack(proTaskChief* enemy, entBase* building) {
  const proActionFactory* factory = proActionFactory::GetInstance();
  auto* attack = factory ? proActionCast<proActionAttack>(factory->CreateAction(proACTION_ATTACK, m_pTask)) : nullptr;
  if (!attack) return proSTEP_CONTINUE;
  if (enemy) attack->SetTargetChief(enemy);
  if (building) attack->SetTarget(building);
  attack->InsertSelfAtCurrent();
  return proSTEP_CONTINUE;
}

void proActionGoTo::MoveSubject(f32 heading) {
  if (!m_pSubject) return;
  if (m_subjectKind == proActionTask::kSubjectPuppet) {
    PlaceWalker(static_cast<proPuppetIA*>(m_pSubject), m_position, heading);
    return;
  }
  if (m_subjectKind != proActionTask::kSubjectChief) return;
  // A chief that leads no troop has nothing to walk with: it stays.
  auto* base = static_cast<proTaskChiefBase*>(m_pSubject);
  if (base->GetKind() != proCHIEF_TROOP) return;
  auto* chief = static_cast<proTaskChief*>(base);
  chief->SetAngle(heading);
  if (chief->IsBoarded()) {
    chief->SetPosition(m_position);
    return;
  }
  kmPnt3<float> at = m_position;
  at.z = GroundHeight(at);
  chief->SetPosition(at);
  for (proPuppetIA* member : chief->GetMembers())
    if (member) PlaceWalker(member, m_position, heading);
}

// ---- the record --------------------------------------------------------------------------

bool proActionGoTo::Serialize(krStreamIO* s) {
  if (!proActionBase::Serialize(s)) return false;
  const bool loading = s->GetSerializeMode() == krSERIALIZE_LOAD;
  u32 version = kRecordVersion;
  if (!krStreamMove(s, version)) return false;
  if (loading && version > kRecordVersion) {
    KR_LOG(krLOG_FAILED, "proActionGoTo: record of version %u refused", version);
    return false;
  }
  u8 stop = version >= 2 ? m_bStopWhenClear : 0;
  u32 landing = version >= 1 ? m_landingIndex : 0;
  i32 mode = m_mode, kind = m_subjectKind;
  kmPnt3<float> position = m_position;
  f32 speed = m_speed, arrival = m_arrivalRadiusSq;
  u32 index = m_currentIndex, savedSearch = 0, savedSubject = 0;
  u8 replan = m_bReplan, flag = m_flag;
  if (version >= 2 && !krStreamMove(s, stop)) return false;
  if (version >= 1 && !krStreamMove(s, landing)) return false;
  if (!krStreamMove(s, mode) || !proMovePoint(s, position) || !krStreamMove(s, speed) || !krStreamMove(s, arrival) ||
      !krStreamMove(s, index) || !krStreamMove(s, replan) || !krStreamMove(s, flag) ||
      !proMovePointer(s, m_pSearchPath, &savedSearch) || !proMovePointer(s, m_pSubject, &savedSubject) ||
      !krStreamMove(s, kind))
    return false;
  if (!loading) return true;
  if (!IsKnownSubjectKind(kind)) {
    KR_LOG(krLOG_FAILED, "proActionGoTo: subject of kind %d refused", kind);
    return false;
  }
  m_bStopWhenClear = stop, m_landingIndex = landing, m_mode = mode, m_position = position;
  m_speed = speed, m_arrivalRadiusSq = arrival, m_currentIndex = index, m_bReplan = replan, m_flag = flag;
  m_subjectKind = kind;
  m_savedSearchPath = savedSearch;
  m_savedSubject = savedSubject;
  return true;
}

bool proActionGoTo::Link() {
  const u32 savedSearch = m_savedSearchPath, savedSubject = m_savedSubject;
  m_savedSearchPath = m_savedSubject = 0;
  if (m_subjectKind == proActionTask::kSubjectPuppet)
    m_pSubject = g_pLinkTable ? g_pLinkTable->FindNewPuppet<proPuppetIA>(savedSubject) : nullptr;
  else if (m_subjectKind == proActionTask::kSubjectChief)
    m_pSubject = proLinkObject<proTaskChiefBase>(savedSubject);
  else
    m_pSubject = nullptr;
  SetSearchPath(nullptr);
  if (!savedSearch) return true;
  // The search path must be a path search: any other action recorded under
  // the key is refused. A refused march follows no path: it fails at its
  // first step.
  proActionBase* action = proLinkObject<proActionBase>(savedSearch);
  if (!action || action->GetID() != proACTION_SEARCH_PATH) {
    KR_LOG(krLOG_FAILED, "proActionGoTo: its path search (key %u) is not a path search", savedSearch);
    return false;
  }
  const size_t count = static_cast<proActionSearchPath*>(action)->GetPath().size();
  if (m_landingIndex > 0 && m_landingIndex >= count) {
    KR_LOG(krLOG_FAILED, "proActionGoTo: landing index %u past a path of %u points", m_landingIndex,
           static_cast<u32>(count));
    return false;
  }
  SetSearchPath(static_cast<proActionSearchPath*>(action));
  return true;
}
