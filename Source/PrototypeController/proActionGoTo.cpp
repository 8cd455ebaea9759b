/*
 * Walks a troop or a lone puppet along the points of a path search and lets a troop break off for
 * what it meets. A step looks ahead without moving, asks for reactions (enemy troop, wall,
 * shooting building, building in reach), and commits the new position when none of them ends the
 * step. A reaction builds further actions, inserts them at the task's current place and leaves
 * this march to go on later. Reactions that lead the troop off its path set the replan flag, so
 * the march then searches again from the chief's position. The path and its crossings belong to
 * the search action, which must outlive their use here. After a load, Serialize leaves saved keys
 * that Link turns back into pointers.
 */
#include "PrototypeController/proActionGoTo.h"

#include <algorithm>
#include <cmath>
#include <initializer_list>
#include <vector>

#include "Core/krLogChannelManager.h"
#include "Core/krStreamIO.h"
#include "FrameworkBase/cLinkTable.h"
#include "Math/kmPnt2.h"
#include "Plateform/FootprintRect.h"
#include "PrototypeController/proActionFactory.h"
#include "PrototypeController/proActionFight.h"
#include "PrototypeController/proActionTask.h"
#include "PrototypeController/proActionUseBridge.h"
#include "PrototypeController/proActionWait.h"
#include "PrototypeController/proEngineServices.h"
#include "PrototypeController/proGeneral.h"
#include "PrototypeController/proGeneralServices.h"
#include "PrototypeController/proPathServices.h"
#include "PrototypeController/proPuppetGraphics.h"
#include "PrototypeController/proPuppetIA.h"
#include "PrototypeController/proTaskChief.h"
#include "TERRAINCONTROLLER/tcTerrainController.h"

namespace {

// Added to the direction of travel to get the model's heading: a walk along +x has direction 0 and
// heading pi/2, one along +y has heading pi.
constexpr f32 kHalfPi = 3.14159265358979f * 0.5f;

f32 Distance3(const kmPnt3<float>& a, const kmPnt3<float>& b) {
  const f32 dx = b.x - a.x, dy = b.y - a.y, dz = b.z - a.z;
  return std::sqrt(dx * dx + dy * dy + dz * dz);
}

// The kind decides which type the subject pointer is cast to, so Serialize refuses a record whose
// kind is none of these three.
bool IsKnownSubjectKind(i32 kind) {
  return kind == proActionTask::kNoSubject || kind == proActionTask::kSubjectPuppet ||
         kind == proActionTask::kSubjectChief;
}

// Each member (or a lone puppet) walks beside the march at its own offset.
void PlaceWalker(proPuppetIA* puppet, const kmPnt3<float>& at, f32 heading) {
  // The ground is sampled at the walker's own spot, not at the centre of the march, so members on
  // a slope stand at different heights. The offset's z therefore counts only when there is no
  // terrain.
  kmPnt3<float> p(at.x + puppet->m_lateralOffset[0], at.y + puppet->m_lateralOffset[1],
                  at.z + puppet->m_lateralOffset[2]);
  p.z = proGroundHeight(p);
  // The old position must be copied before the next line overwrites it.
  for (int k = 0; k < 3; ++k) puppet->m_previousPosition[k] = puppet->m_position[k];
  puppet->m_position[0] = p.x, puppet->m_position[1] = p.y, puppet->m_position[2] = p.z;
  puppet->m_heading = heading;
  puppet->Play(proPUPPET_ANIM_WALK, true);
}

}  // namespace

// Without a terrain the point keeps the height it came with, so callers need no check of their
// own.
f32 proGroundHeight(const kmPnt3<float>& p) {
  const tcTerrainController* terrain = tcTerrainController::GetInstance();
  return terrain ? terrain->GetHeight(p.x, p.y) : p.z;
}

// Keeps the addresses of the search's own lists, not copies: when RecomputePath runs the same
// search again, the new points are seen here at once. Passing null clears all three pointers
// together.
void proActionGoTo::SetSearchPath(proActionSearchPath* search) {
  m_pSearchPath = search;
  m_pPath = search ? &search->GetPath() : nullptr;
  m_pCrossings = search ? &search->GetCrossings() : nullptr;
}

// ---- moving along the path ---------------------------------------------------------------

bool proActionGoTo::StepTowardsNextPoint(u32& index, kmPnt3<float>& position, f32& distance) const {
  // Needs a path that is not empty and an index before the last point, since the next point is
  // read without a check. AdvanceAlongPath ensures both.
  const std::vector<kmPnt3<float>>& path = *m_pPath;
  const u32 last = static_cast<u32>(path.size() - 1);
  const kmPnt3<float>& next = path[index + 1];
  const f32 gap = Distance3(position, next);
  // The step ends inside this segment. As the gap is larger than a distance of zero or more, the
  // division is never by zero; two equal points in a row have a gap of 0 and are simply stepped
  // over below.
  if (gap > distance) {
    const f32 t = distance / gap;
    position = kmPnt3<float>(position.x + (next.x - position.x) * t, position.y + (next.y - position.y) * t,
                             position.z + (next.z - position.z) * t);
    return false;
  }
  // The point is reached: the position snaps to it and the rest of the distance is carried into
  // the next segment. With points at x = 0, 100 and 250, a walker at 40 moving 100 uses 60 to
  // reach 100, then 40 more, and ends at 140 with index 1.
  position = next;
  ++index;
  distance -= gap;
  return index != last;
}

// Works on copies and changes no member, so Execute can look ahead and still drop the step, and
// PredictPosition can ask about the future. The answer is true when the end of the path is reached
// or there is no path.
bool proActionGoTo::AdvanceAlongPath(u32 index, const kmPnt3<float>& position, f32 distance, u32* newIndex,
                                     kmPnt3<float>* newPosition) const {
  const size_t count = PointCount();
  if (count == 0) {
    *newIndex = index;
    *newPosition = position;
    return true;
  }
  const u32 last = static_cast<u32>(count - 1);
  // At or past the last point there is no next segment; the result is pinned to the end, whatever
  // position was given.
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

// The index found on the way is dropped; the march itself does not move.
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
  // A path may pass close to its end before the landing point, so nearness does not count until
  // the index is beyond the landing index. With a landing index of 0 the first segment must be
  // finished too, except on a path of a single point.
  if (m_currentIndex <= m_landingIndex && m_currentIndex < last) return false;
  const kmPnt3<float>& end = (*m_pPath)[last];
  // Height is ignored and squares are compared, so the arrival radius has to be stored squared.
  const f32 dx = m_position.x - end.x, dy = m_position.y - end.y;
  return dx * dx + dy * dy <= m_arrivalRadiusSq;
}

// Takes the first match in list order, which is the nearest crossing as long as the list follows
// the path. A negative first index is skipped before the cast, which would turn it into a huge
// number.
const proBridgeCrossing* proActionGoTo::FindCrossingAhead(u32 index) const {
  if (!m_pCrossings) return nullptr;
  for (const proBridgeCrossing& c : *m_pCrossings)
    if (c.first >= 0 && static_cast<u32>(c.first) >= index) return &c;
  return nullptr;
}

i32 proActionGoTo::RecomputePath() {
  if (!m_pSearchPath) return proSTEP_FAILED;
  proGeneralServices::Get().resetInvasion();
  // The search starts from where the troop stands now, not from where the march once began.
  if (const proTaskChief* chief = GetTroopChief()) m_pSearchPath->SetOrigin(chief->GetPosition());
  m_pSearchPath->SetSearchMode(proActionSearchPath::kModeInvasionGrid);
  const i32 answer = m_pSearchPath->Execute(0.f);
  // A finished search answers "done" to the march only when it is set to defend for want of a
  // path; otherwise the march continues along the points found. Other answers pass through
  // unchanged.
  if (answer == proSTEP_DONE) return m_pSearchPath->GetDefendWhenNoPath() ? proSTEP_DONE : proSTEP_CONTINUE;
  return answer;
}

// ---- one step ----------------------------------------------------------------------------

i32 proActionGoTo::Execute(f32 seconds) {
  // The subject can be left unset when the action is made; it is then taken from the task at the
  // first step.
  if (!m_pSubject && m_pTask) SetSubject(m_pTask->GetSubject(), m_pTask->GetSubjectKind());
  proTaskChief* chief = GetTroopChief();
  const f32 speed = chief && chief->IsBoarded() ? static_cast<f32>(chief->GetObjective().boatSpeed) : m_speed;

  // The flag is cleared before the search, so one request gives one search. The indices go back to
  // 0 because they counted points of the old path. A search that continues or is done uses up this
  // step; with any other answer the step goes on, and fails below if there are no points.
  if (m_bReplan) {
    if (chief) m_position = chief->GetPosition();
    m_currentIndex = 0;
    m_bReplan = 0;
    const i32 answer = RecomputePath();
    m_landingIndex = 0;
    if (answer == proSTEP_CONTINUE || answer == proSTEP_DONE) return answer;
  }
  if (chief) Board(*chief);
  // Also catches an empty path, where the count is 0.
  if (m_currentIndex >= PointCount()) return proSTEP_FAILED;

  u32 index = m_currentIndex;
  kmPnt3<float> next = m_position;
  AdvanceAlongPath(m_currentIndex, m_position, speed * seconds, &index, &next);

  // The order is the priority: an enemy troop in bowshot, then a wall across the way, a shooting
  // building worth a detour, and a building in reach. Position and index are still the old ones
  // here, so a reaction leaves the march at the point where it stood. A refused interception falls
  // through to the next test.
  if (chief && ReactsOnTheWay(*chief)) {
    if (proTaskChief* enemy = FindTroopToShoot(*chief)) return Attack(enemy, nullptr);
    entBase* defence = nullptr;
    if (entBase* piece = FindWallObstacle(*chief, next, &defence)) return MeetWall(*chief, piece, defence, speed);
    if (entBase* shooter = CanDetect(*chief) ? FindNearestEnemyShooter(*chief) : nullptr;
        shooter && Intercept(*chief, shooter)) {
      m_landingIndex = 0;
      return proSTEP_CONTINUE;
    }
    if (entBase* building = FindBuildingInReach(*chief)) return Attack(nullptr, building);
    if (m_bStopWhenClear) return proSTEP_DONE;
  }

  const kmPnt3<float> previous = m_position;
  const f32 heading = std::atan2(next.y - previous.y, next.x - previous.x) + kHalfPi;
  // From here on the step is committed. Land and TakeCrossingAhead below read the new index, so
  // they must come after this.
  m_position = next;
  m_currentIndex = index;

  if (chief) {
    Land(*chief);
    // The carriage is made once, at the first committed step of a troop with artillery, and set on
    // the ground.
    if (chief->HasArtillery() && !chief->IsWarCarriageMade()) {
      kmPnt3<float> at = m_position;
      at.z = proGroundHeight(at);
      chief->CreateWarCarriage(at);
    }
  }
  // When a bridge action takes over, the subject is not moved by this step; the bridge action is
  // inserted first and handles it.
  if (TakeCrossingAhead(chief)) return proSTEP_CONTINUE;
  MoveSubject(heading);
  return IsArrived() ? m_endResult : proSTEP_CONTINUE;
}

// ---- bridges and fords --------------------------------------------------------------------

namespace {

// How many points ahead a crossing is looked at, for a troop and a puppet;
// a puppet takes the bridge this far around its deck.
constexpr u32 kTroopCrossingAhead = 8;
// Example: at index 10 a troop considers a crossing that starts at point 18 but not 19, a puppet
// one at 12 but not 13.
constexpr u32 kPuppetCrossingAhead = 2;
constexpr f32 kPuppetDeckMargin = 800.f;

}  // namespace

bool proActionGoTo::TakeCrossingAhead(const proTaskChief* chief) {
  const proBridgeCrossing* crossing = FindCrossingAhead(m_currentIndex);
  const proPuppetIA* puppet =
      m_subjectKind == proActionTask::kSubjectPuppet ? static_cast<const proPuppetIA*>(m_pSubject) : nullptr;
  // A crossing without a bridge needs no action of its own and is walked like the rest of the
  // path.
  if (!crossing || !crossing->bridge || (!chief && !puppet)) return false;
  const u32 ahead = chief ? kTroopCrossingAhead : kPuppetCrossingAhead;
  // The subtraction cannot wrap below zero, since FindCrossingAhead returns crossings that start
  // at or after the current index.
  if (static_cast<u32>(crossing->first) - m_currentIndex > ahead) return false;
  const proPathServices& paths = proPathServices::Get();
  kmPnt3<float> e0, e1;
  if (!paths.bridgeDeck(crossing->bridge, e0, e1)) return false;
  const f32 width = paths.bridgeWidth(crossing->bridge);
  const kmPnt2<float> a(e0.x, e0.y), b(e1.x, e1.y);
  FootprintRect deck;
  if (chief) {
    // A troop has a footprint with a size of its own and is tested against the bare deck. A puppet
    // is a single point, so its deck is widened by the margin instead.
    deck.SetFromSegment(a, b, 0.f, width);
    if (!deck.Overlaps(chief->GetFootprint())) return false;
  } else {
    deck.SetFromSegment(a, b, kPuppetDeckMargin, width + kPuppetDeckMargin);
    if (!deck.Contains(kmPnt2<float>(puppet->m_position[0], puppet->m_position[1]))) return false;
  }
  const proActionFactory* factory = proActionFactory::GetInstance();
  auto* use =
      factory ? proActionCast<proActionUseBridge>(factory->CreateAction(proACTION_USE_BRIDGE, m_pTask)) : nullptr;
  // Without the action the march just walks on along its path.
  if (!use) return false;
  use->Setup(m_pSearchPath, m_pPath, crossing);
  use->SetSpeed(m_speed);
  use->InsertSelfAtCurrent();
  return true;
}

// ---- reactions on the way ---------------------------------------------------------------

bool proActionGoTo::ReactsOnTheWay(const proTaskChief& chief) const {
  // On the boat, with no members, or with a first member still at x = 0 and y = 0, the troop walks
  // on without looking around.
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

// The callers give either a troop or a building and null for the other. The march keeps its path
// and needs no replanning, as the troop attacks from where it stands.
i32 proActionGoTo::Attack(proTaskChief* enemy, entBase* building) {
  const proActionFactory* factory = proActionFactory::GetInstance();
  auto* attack = factory ? proActionCast<proActionAttack>(factory->CreateAction(proACTION_ATTACK, m_pTask)) : nullptr;
  if (!attack) return proSTEP_CONTINUE;
  if (enemy) attack->SetTargetChief(enemy);
  if (building) attack->SetTarget(building);
  attack->InsertSelfAtCurrent();
  return proSTEP_CONTINUE;
}

// ---- enemy shooting buildings -----------------------------------------------------------

namespace {

// Each point of an interception route counts for this much of the detour.
constexpr f32 kInterceptStepLength = 400.f;

f32 FlatDistanceSq(const kmPnt3<float>& a, const kmPnt3<float>& b) {
  const f32 dx = b.x - a.x, dy = b.y - a.y;
  return dx * dx + dy * dy;
}

}  // namespace

// Intercept sets the approaching flag, so a troop already turning aside to one shooter does not
// turn to a second.
bool proActionGoTo::CanDetect(const proTaskChief& chief) const { return !chief.IsApproaching(); }

entBase* proActionGoTo::FindNearestEnemyShooter(const proTaskChief& chief) const {
  const f32 range = chief.GetObjective().detectArtilleryRange;
  f32 limit = range * range;
  // A shooter farther off than the end of the march is not worth a detour. With a range of 3000
  // and the end 2000 away the limit is 4,000,000, so a shooter at 2500 (6,250,000) is left alone.
  // The comparison below is strict: of two equally near, the first in the list stays.
  if (PointCount() > 1) limit = std::min(limit, FlatDistanceSq(m_position, m_pPath->back()));
  std::vector<std::pair<entBase*, kmPnt3<float>>> shooters;
  proCombatServices::Get().shootersToIntercept(chief.IsPlayer(), shooters);
  entBase* nearest = nullptr;
  for (const auto& [building, at] : shooters) {
    const f32 d = FlatDistanceSq(chief.GetPosition(), at);
    if (d < limit) nearest = building, limit = d;
  }
  return nearest;
}

bool proActionGoTo::Intercept(proTaskChief& chief, entBase* building) {
  const proPathServices& paths = proPathServices::Get();
  proCombatServices& combat = proCombatServices::Get();
  // The route below is read from the invasion grid, so the costs must be set first if the grid is
  // not ready.
  if (!paths.invasionGridReady()) SetPathCosts(&chief, true);
  kmPnt3<float> target(0.f, 0.f, 0.f);
  proGeneralServices::Get().entityPosition(building, target);
  std::vector<kmPnt3<float>> route;
  paths.invasionRoute(route, chief.GetPosition(), target);
  // The detour is estimated from the number of points, not measured: 12 points count as 4800.
  const f32 detour = static_cast<f32>(route.size()) * kInterceptStepLength;
  const proActionFactory* factory = proActionFactory::GetInstance();
  if (route.empty() || detour > chief.GetObjective().detectArtilleryMove || !factory) {
    // Marked so that the building is not offered and searched for again at the next step.
    combat.markUnreachable(building);
    return false;
  }
  for (kmPnt3<float>& p : route) p.z = proGroundHeight(p);
  auto* search = proActionCast<proActionSearchPath>(factory->CreateAction(proACTION_SEARCH_PATH, m_pTask));
  auto* march = proActionCast<proActionGoTo>(factory->CreateAction(proACTION_GOTO, m_pTask));
  auto* place = proActionCast<proActionPlaceAttack>(factory->CreateAction(proACTION_PLACE_ATTACK, m_pTask));
  auto* attack = proActionCast<proActionAttack>(factory->CreateAction(proACTION_ATTACK, m_pTask));
  // The four actions are needed together. If one is missing the others are deleted, and as the
  // claim and the flags come later, neither the building nor the chief has been changed.
  if (!search || !march || !place || !attack) {
    for (proActionBase* made : std::initializer_list<proActionBase*>{search, march, place, attack}) KR_DELETE(made);
    return false;
  }
  // The claim keeps other troops from choosing the same building, as claimed ones are not listed
  // for them.
  combat.claim(building, &chief);
  chief.SetApproaching(true);
  // The detour will take the troop off this march's path, so its old points no longer fit when it
  // resumes.
  m_bReplan = 1;
  search->SetDestination(target);
  search->SetOrigin(chief.GetPosition());
  search->SetPath(route);
  march->SetSubject(m_pSubject, m_subjectKind);
  march->SetSearchPath(search);
  march->SetPosition(chief.GetPosition());
  march->SetMode(kModeTroop);
  march->SetSpeed(m_speed);
  place->SetTarget(building);
  place->SetOtherSide(false);
  place->SetSpeed(m_speed);
  attack->SetTarget(building);
  // The chain must stand in this order before the present march: search, walk there, take places,
  // attack.
  search->InsertSelfAtCurrent();
  march->InsertSelfAfter(search);
  place->InsertSelfAfter(march);
  attack->InsertSelfAfter(place);
  return true;
}

// ---- walls and the boat -----------------------------------------------------------------

namespace {

// A piece almost down opens the way.
constexpr f32 kOpenHitFraction = 0.1f;
// Start value of the nearest-piece search; a piece has to be closer than this to be chosen.
constexpr f32 kFarAway = 4294967296.f;
// The ram stands this far before the piece, on the troop's side.
constexpr f32 kRamStandOff = 300.f;
// The prototype whose damage to buildings becomes the fixed damage of a ram attack.
constexpr const char* kRamPrototype = "belier";

}  // namespace

// Runs over the pieces twice: first to see whether the way is open or has a gate, then, for a
// troop without a ram, to choose the nearest piece its footprint meets. Destroyed pieces and those
// of the troop's own side are ignored.
entBase* proActionGoTo::FindWallObstacle(const proTaskChief& chief, const kmPnt3<float>& to, entBase** defence) const {
  kmPnt3<float> from = m_position;
  from.z = proGroundHeight(from);
  std::vector<proWallPiece> pieces;
  proCombatServices::Get().wallPieces(from, to, chief.GetFormationRadiusStored(), chief.GetFootprint(), pieces);
  const auto passedBy = [&chief](const proWallPiece& p) { return p.destroyed || p.playerSide == chief.IsPlayer(); };
  const proWallPiece* gate = nullptr;
  for (const proWallPiece& p : pieces) {
    if (passedBy(p)) continue;
    // One such piece is enough to let the troop through, even if a gate was already seen. A
    // fraction of 0.08 opens the way, exactly 0.1 still blocks it.
    if ((p.defence && p.defence == chief.GetLadderWall()) || p.hitFraction < kOpenHitFraction) return nullptr;
    if (p.gate) gate = &p;
  }
  const proWallPiece* found = gate;
  // A troop with a ram goes for gates alone; with no gate near, it meets no obstacle here.
  if (!found && !(chief.GetObjective().capabilities & proHAS_RAM)) {
    const proWallPiece *middle = nullptr, *end = nullptr;
    f32 bestMiddle = kFarAway, bestEnd = kFarAway;
    for (const proWallPiece& p : pieces) {
      if (passedBy(p) || !p.meetsTroop) continue;
      const kmPnt3<float> d = p.at - m_position;
      const f32 distance = std::sqrt(d.x * d.x + d.y * d.y + d.z * d.z);
      const proWallPiece*& best = p.chainEnd ? end : middle;
      f32& bestDistance = p.chainEnd ? bestEnd : bestMiddle;
      if (distance < bestDistance) best = &p, bestDistance = distance;
    }
    // A piece inside the chain is preferred to an end piece even when farther: a middle piece at
    // 600 wins over an end at 200.
    found = middle ? middle : end;
  }
  if (!found) return nullptr;
  if (defence) *defence = found->defence;
  return found->piece;
}

i32 proActionGoTo::MeetWall(proTaskChief& chief, entBase* piece, entBase* defence, f32 speed) {
  const proActionFactory* factory = proActionFactory::GetInstance();
  if (!factory) return proSTEP_CONTINUE;
  // Climbing or breaking through moves the troop and may change the grid, so the march searches
  // again afterwards.
  m_bReplan = 1;
  if (chief.GetObjective().capabilities & proCAN_USE_LADDER) {
    if (auto* climb =
            proActionCast<proActionPlaceUseLadder>(factory->CreateAction(proACTION_PLACE_USE_LADDER, m_pTask))) {
      climb->SetWall(piece);
      // Remembering the wall makes FindWallObstacle let the troop pass it from now on; otherwise
      // the resumed march would stop at the same wall again.
      chief.SetLadderWall(defence);
      climb->InsertSelfAtCurrent();
    }
    return proSTEP_CONTINUE;
  }
  auto* place = proActionCast<proActionPlaceAttack>(factory->CreateAction(proACTION_PLACE_ATTACK, m_pTask));
  auto* attack = proActionCast<proActionAttack>(factory->CreateAction(proACTION_ATTACK, m_pTask));
  if (!place || !attack) {
    KR_DELETE(place);
    KR_DELETE(attack);
    return proSTEP_CONTINUE;
  }
  place->SetTarget(piece);
  place->SetOtherSide(false);
  place->SetSpeed(speed);
  attack->SetTarget(piece);
  kmPnt3<float> at(0.f, 0.f, 0.f);
  // The ram is optional: if the piece has no known position or the ram cannot be made, the members
  // take places in rows and strike with their own damage.
  if (chief.HasRam() && proGeneralServices::Get().entityPosition(piece, at)) {
    kmPnt3<float> d = chief.GetPosition() - at;
    const f32 length = std::sqrt(d.x * d.x + d.y * d.y + d.z * d.z);
    // Makes a unit vector from the piece towards the troop. With the piece at (1000, 0, 0) and the
    // chief at (1000, 800, 0) it is (0, 1, 0), and the ram stands at (1000, 300, 0). At zero
    // distance the vector stays zero, which avoids a division by zero.
    if (length > 0.f) d = d * (1.f / length);
    if (chief.CreateBelier(at + d * kRamStandOff)) {
      place->SetUseRam(true);
      // Negative damage is raised to 0 first, because converting a negative float to an unsigned
      // integer is undefined.
      attack->SetFixedDamage(static_cast<u32>(std::max(proEngineServices::Get().buildingDamage(kRamPrototype), 0.f)));
      attack->SetReleaseRam(true);
    }
  }
  place->InsertSelfAtCurrent();
  attack->InsertSelfAfter(place);
  return proSTEP_CONTINUE;
}

void proActionGoTo::Board(proTaskChief& chief) {
  // On a sea route the boat is taken at any index, otherwise only before the landing point: with a
  // landing index of 5 the troop boards at 3 but not at 5.
  if (chief.HasBoat() && !chief.IsBoarded() && (m_mode == kModeSeaRoute || m_currentIndex < m_landingIndex))
    chief.SetBoarded(true);
}

void proActionGoTo::Land(proTaskChief& chief) {
  // A landing index of 0 means that the path has no landing point.
  if (m_landingIndex > 0 && m_currentIndex >= m_landingIndex && chief.IsBoarded()) chief.SetBoarded(false);
}

void proActionGoTo::MoveSubject(f32 heading) {
  if (!m_pSubject) return;
  // The kind tells the real type behind the subject pointer, so the two must be set together.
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
  // Afloat, the chief keeps the height of the path, not of the ground below, and the members are
  // not walked.
  if (chief->IsBoarded()) {
    chief->SetPosition(m_position);
    return;
  }
  kmPnt3<float> at = m_position;
  at.z = proGroundHeight(at);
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
  // Version 1 added the landing index and version 2 the stop flag; older records leave them at 0.
  // A record stores both before the older fields, so the order of the moves below must not change.
  u8 stop = version >= 2 ? m_bStopWhenClear : 0;
  u32 landing = version >= 1 ? m_landingIndex : 0;
  i32 mode = m_mode, kind = m_subjectKind;
  kmPnt3<float> position = m_position;
  f32 speed = m_speed, arrival = m_arrivalRadiusSq;
  u32 index = m_currentIndex, savedSearch = 0, savedSubject = 0;
  u8 replan = m_bReplan, flag = m_flag;
  if (version >= 2 && !krStreamMove(s, stop)) return false;
  if (version >= 1 && !krStreamMove(s, landing)) return false;
  // Values are moved through locals, so a record that breaks off or is refused leaves this class's
  // own fields as they were.
  if (!krStreamMove(s, mode) || !proMovePoint(s, position) || !krStreamMove(s, speed) || !krStreamMove(s, arrival) ||
      !krStreamMove(s, index) || !krStreamMove(s, replan) || !krStreamMove(s, flag) ||
      !proMovePointer(s, m_pSearchPath, &savedSearch) || !proMovePointer(s, m_pSubject, &savedSubject) ||
      !krStreamMove(s, kind))
    return false;
  // When saving, the locals held the members' values and there is nothing to store back.
  if (!loading) return true;
  if (!IsKnownSubjectKind(kind)) {
    KR_LOG(krLOG_FAILED, "proActionGoTo: subject of kind %d refused", kind);
    return false;
  }
  m_bStopWhenClear = stop, m_landingIndex = landing, m_mode = mode, m_position = position;
  m_speed = speed, m_arrivalRadiusSq = arrival, m_currentIndex = index, m_bReplan = replan, m_flag = flag;
  m_subjectKind = kind;
  // Only keys are known at this point; Link resolves them once the objects exist.
  m_savedSearchPath = savedSearch;
  m_savedSubject = savedSubject;
  return true;
}

bool proActionGoTo::Link() {
  const u32 savedSearch = m_savedSearchPath, savedSubject = m_savedSubject;
  // The keys are cleared at once, so they serve for a single Link.
  m_savedSearchPath = m_savedSubject = 0;
  if (m_subjectKind == proActionTask::kSubjectPuppet)
    m_pSubject = g_pLinkTable ? g_pLinkTable->FindNewPuppet<proPuppetIA>(savedSubject) : nullptr;
  else if (m_subjectKind == proActionTask::kSubjectChief)
    m_pSubject = proLinkObject<proTaskChiefBase>(savedSubject);
  else
    m_pSubject = nullptr;
  // Cleared first so that each refusal below leaves the march without a path.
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
  // The landing index must name a point of the path: with 5 points the highest is 4. The search's
  // points must therefore be loaded before this Link runs. A landing index of 0 passes even with
  // an empty path.
  if (m_landingIndex > 0 && m_landingIndex >= count) {
    KR_LOG(krLOG_FAILED, "proActionGoTo: landing index %u past a path of %u points", m_landingIndex,
           static_cast<u32>(count));
    return false;
  }
  SetSearchPath(static_cast<proActionSearchPath*>(action));
  return true;
}
