/*
 * Treats a chain of wall elements and its towers as one entity. The shared measure is the
 * parameter along the segment from m_begin to m_end, 0 at the start and 1 at the end: it sorts the
 * elements, picks the one at a road crossing and leads a walker to the next. The segment must
 * therefore be set before elements are attached or sorted, and index lookups count on m_elements
 * being in that order. Costs, hit points and durations are gathered from the members on each call.
 * Serialize stores the members as keys, and Link turns them back into pointers.
 */
#include "EntityController/entWallDefense.h"

#include <algorithm>
#include <cmath>

#include "Core/krLogChannelManager.h"
#include "Core/krStreamIO.h"
#include "EntityController/entClassRegistry.h"
#include "EntityController/entManager.h"
#include "EntityController/entPosing.h"
#include "EntityController/entPrototypeData.h"
#include "EntityController/entTroopHooks.h"
#include "EntityController/entUnitPosts.h"
#include "EntityController/entWall.h"
#include "FrameworkBase/cLinkTable.h"
#include "PrototypeController/proPuppetManager.h"
#include "SceneGraph/sgGraphic.h"
#include "SimulationController/simModuleRoadGraph.h"

namespace {

constexpr u32 kGateRoadType = 0;
// A walker's candidates lie nearer than this along the run.
constexpr f32 kFarAlong = 1e8f;

// The keys of a list of wall elements, in the stream's direction.
bool MoveWallList(krStreamIO* s, bool loading, const std::vector<entWall*>& live, std::vector<u32>& keys) {
  if (!loading) {
    keys.clear();
    for (entWall* wall : live) keys.push_back(cLinkTable::SaveKeyOf(wall));
  }
  const bool moved = krSerializeCountedList(s, keys, 4, "entWallDefense", "saved pointers");
  // While saving, the keys are only scratch. Emptying them lets a Link after a save keep the live
  // list.
  if (!loading) keys.clear();
  return moved;
}

void LinkWallList(std::vector<entWall*>& live, std::vector<u32>& keys, const char* what) {
  // Nothing saved: the run keeps what it holds (a link without a load).
  if (keys.empty()) return;
  // The live list is rebuilt in the saved order. A dropped key leaves no gap, so the elements
  // after it move down by one index.
  live.clear();
  for (u32 key : keys) {
    entBase* found = entFindLinked(key, entCLASS_WALL);
    if (found)
      live.push_back(static_cast<entWall*>(found));
    else
      KR_LOG(krLOG_FAILED, "entWallDefense: a saved %s is not a wall element; dropped", what);
  }
  keys.clear();
}

// The member pointer chooses which prototype field to read. An entity without prototype data
// counts as 0, so the sums below need no check of their own.
f32 PrototypeValue(const entBase* entity, f32 entPrototypeData::*field) {
  const entPrototypeData* data = entity ? entity->GetPrototypeData() : nullptr;
  return data ? data->*field : 0.f;
}

// The data names its matching gate and tower prototypes as text. An empty name means that there is
// none and gives null.
const proPrototype* DefencePrototype(const entPrototypeData* data, bool gate) {
  if (!data) return nullptr;
  const krString& name = gate ? data->defenseDoor : data->defenseTower;
  return name.IsEmpty() ? nullptr : entFindPrototype(name.GetText());
}

void ClearUnitSelection() { entTroopHooks::Get().clearSelection(); }

}  // namespace

// ---- the run's elements ------------------------------------------------------------------

void entWallDefense::AddElement(entWall* element) {
  // Appends without looking for duplicates or sorting, unlike AddTower, which takes a tower once.
  if (element) m_elements.push_back(element);
}

void entWallDefense::SetHostileWithElements(bool flag) {
  // The towers are not touched; only the run and its elements take the flag.
  SetHostile(flag);
  for (entWall* element : m_elements)
    if (element) element->SetHostile(flag);
}

void entWallDefense::AddTower(entWall* tower) {
  if (tower && std::find(m_towers.begin(), m_towers.end(), tower) == m_towers.end()) m_towers.push_back(tower);
}

// The elements keep the parameters worked out from the former segment until their
// UpdateDefenceParameters runs again.
void entWallDefense::SetSegment(const kmPnt3<float>& begin, const kmPnt3<float>& end) {
  m_begin = begin;
  m_end = end;
}

// Projects the point onto the segment in the ground plane; height plays no part. From (0, 0) to
// (1000, 0), the point (250, 80) gives 250 * 1000 / 1000000 = 0.25. Points beyond the ends give
// values below 0 or above 1, and a segment without length gives 0.
f32 entWallDefense::ParameterOf(const kmPnt3<float>& p) const {
  const f32 dx = m_end.x - m_begin.x, dy = m_end.y - m_begin.y;
  const f32 length2 = dx * dx + dy * dy;
  if (length2 <= 0.f) return 0.f;
  return ((p.x - m_begin.x) * dx + (p.y - m_begin.y) * dy) / length2;
}

void entWallDefense::SortElementsAlongSegment() {
  const auto along = [this](const entWall* element) {
    kmPnt3<float> p;
    if (element->GetSceneNode()) element->GetSceneNode()->GetWorldPosition(&p);
    return ParameterOf(p);
  };
  // Compares the scene positions as they are now, not the cached parameters. Being stable, it
  // keeps elements at equal parameters in their present order.
  std::stable_sort(m_elements.begin(), m_elements.end(),
                   [&](const entWall* a, const entWall* b) { return along(a) < along(b); });
}

u32 entWallDefense::ElementIndexAt(f32 t) const {
  // Below 0 (or not a number, from a forged position) is the first element.
  const f32 clamped = t > 0.f ? std::min(t, kLastParameter) : 0.f;
  // Takes the elements as equal shares of the segment: with ten elements, 0.37 gives 3.7 and so
  // index 3. An empty run also gives 0, which is no valid index, so callers test for that first.
  return static_cast<u32>(clamped * static_cast<f32>(m_elements.size()));
}

entWall* entWallDefense::ElementAt(f32 t) const { return m_elements.empty() ? nullptr : m_elements[ElementIndexAt(t)]; }

bool entWallDefense::IsWalkable() const {
  // The first element speaks for the whole run here, as it does for the prototype and the box top.
  const entPrototypeData* data = m_elements.empty() ? nullptr : m_elements.front()->GetPrototypeData();
  return data && data->walkable;
}

const proPrototype* entWallDefense::GetPrototype() const {
  return m_elements.empty() ? nullptr : m_elements.front()->GetPrototype();
}

// ---- gates -------------------------------------------------------------------------------

bool entWallDefense::GateIndexAt(const kmPnt3<float>& c, u32* k) const {
  const u32 n = static_cast<u32>(m_elements.size());
  if (n < kMinElementsForGate) return false;
  const f32 t = ParameterOf(c);
  // Written as a negation so that a parameter that is not a number is refused too.
  if (!(t >= 0.f && t <= 1.f)) return false;
  // The first and the last element never become gates.
  u32 index = ElementIndexAt(t);
  // With ten elements, a crossing on index 0 moves to 1 and one on index 9 moves to 8.
  if (index == 0) index = 1;
  if (index == n - 1) --index;
  *k = index;
  return true;
}

void entWallDefense::GateRoadEnds(const entWall* gate, const kmPnt3<float>& p, const kmPnt3<float>& q, kmPnt3<float>* a,
                                  kmPnt3<float>* b) const {
  // This is the segment's direction turned by a quarter, so the road crosses the wall at a right
  // angle whatever the angle of the line from p to q.
  f32 nx = -(m_end.y - m_begin.y), ny = m_end.x - m_begin.x;
  const f32 length = std::sqrt(nx * nx + ny * ny);
  if (length > 0.f) nx /= length, ny /= length;
  // Turns the normal against the way from p to q, so that a lies on p's side of the wall and b on
  // q's. For a run along +x crossed from south to north, the normal (0, 1) becomes (0, -1) and a
  // lies to the south.
  if (nx * (q.x - p.x) + ny * (q.y - p.y) > 0.f) nx = -nx, ny = -ny;
  const kmPnt3<float> g = gate->GetWorldPosition();
  if (a) *a = kmPnt3<float>(g.x + kGateRoadReach * nx, g.y + kGateRoadReach * ny, g.z);
  if (b) *b = kmPnt3<float>(g.x - kGateRoadReach * nx, g.y - kGateRoadReach * ny, g.z);
}

// Puts a new element of another class in the slot of the old one. The index is not checked, so it
// must come from a valid lookup. On null the old element is still in place; on success pointers to
// it must be dropped, since it has been removed or deleted.
entWall* entWallDefense::ReplaceElement(u32 k, u32 classId, const proPrototype* prototype) {
  entWall* old = m_elements[k];
  entBase* made = entCreateEntity(classId);
  if (!made) return nullptr;
  entWall* element = static_cast<entWall*>(made);
  element->SetPrototype(prototype, true);
  element->BuildGraphic();
  // The new element takes over the old one's matrix before AddDefence below, which works out its
  // parameter from where it stands.
  if (sgGraphic* node = old->GetSceneNode()) {
    element->EnsureSceneNode();
    element->SetLocalMatrix(node->GetLocalMatrix());
  }
  element->ApplyLighting();
  entManager* manager = entManager::GetInstance();
  if (manager) manager->AddEntity(element);
  element->Activate();
  m_elements[k] = element;
  element->AddDefence(this);
  // The stationed troops must move over before the old element disbands what it has, or they would
  // be lost with it.
  TransferTroops(old, element);
  old->DisbandTroops();
  old->RemoveDefence(this);
  if (manager)
    manager->RemoveEntity(old);
  else
    KR_DELETE(old);
  // The old element is still used after RemoveEntity, so this relies on the manager keeping the
  // object alive until here. Without a manager it has just been deleted and must not be touched.
  if (manager) old->Hide();
  return element;
}

bool entWallDefense::MakeGateAt(const kmPnt3<float>& p, const kmPnt3<float>& q, const kmPnt3<float>& c,
                                kmPnt3<float>* a, kmPnt3<float>* b) {
  u32 k = 0;
  if (!GateIndexAt(c, &k)) return false;
  entWall* gate = m_elements[k];
  // An element that is already a gate is kept, and only the road's ends are worked out. Otherwise
  // the gate prototype comes from the one named by the element's own data.
  if (!gate->IsKindOf(entCLASS_DOOR)) {
    const proPrototype* prototype = DefencePrototype(gate->GetPrototypeData(), true);
    if (!prototype) return false;
    gate = ReplaceElement(k, entCLASS_DOOR, prototype);
    if (!gate) return false;
  }
  GateRoadEnds(gate, p, q, a, b);
  return true;
}

bool entWallDefense::RemoveGateAt(const kmPnt3<float>& p, const kmPnt3<float>& q, const kmPnt3<float>& c) {
  (void)p, (void)q;
  if (m_elements.empty()) return false;
  const f32 t = ParameterOf(c);
  if (!(t >= 0.f && t <= 1.f)) return false;
  // Unlike in MakeGateAt, the index is not moved away from the ends of the run.
  const u32 k = ElementIndexAt(t);
  // The first element gives the wall prototype, since MakeGateAt does not turn an end into a gate.
  // The answer is true for a crossing on the run even if no gate stood there.
  if (m_elements[k]->IsKindOf(entCLASS_DOOR))
    if (const proPrototype* prototype = m_elements.front()->GetPrototype()) ReplaceElement(k, entCLASS_WALL, prototype);
  return true;
}

// Picks the same element and road ends as MakeGateAt but changes nothing, so a caller can look
// before it builds.
bool entWallDefense::GetElementAtCrossing(const kmPnt3<float>& p, const kmPnt3<float>& q, const kmPnt3<float>& c,
                                          kmPnt3<float>* a, kmPnt3<float>* b, entWall** element) const {
  u32 k = 0;
  if (!GateIndexAt(c, &k)) return false;
  if (element) *element = m_elements[k];
  GateRoadEnds(m_elements[k], p, q, a, b);
  return true;
}

bool entWallDefense::GetGateAtCrossing(const kmPnt3<float>& p, const kmPnt3<float>& q, const kmPnt3<float>& c,
                                       entWall** gate) const {
  (void)p, (void)q;
  if (m_elements.empty()) return false;
  const f32 t = ParameterOf(c);
  if (!(t >= 0.f && t <= 1.f)) return false;
  entWall* element = ElementAt(t);
  // Looks at the very element under the crossing. On false, *gate keeps its value.
  if (!element->IsKindOf(entCLASS_DOOR)) return false;
  if (gate) *gate = element;
  return true;
}

void entWallDefense::AddGateRoads() {
  simModuleRoadGraph* graph = simModuleRoadGraph::GetInstance();
  if (!graph) return;
  // The same normal as in GateRoadEnds, but without a crossing road there is no side to prefer, so
  // its sign follows the segment's direction.
  f32 nx = -(m_end.y - m_begin.y), ny = m_end.x - m_begin.x;
  const f32 length = std::sqrt(nx * nx + ny * ny);
  if (length > 0.f) nx /= length, ny /= length;
  for (entWall* element : m_elements) {
    if (!element->IsKindOf(entCLASS_DOOR)) continue;
    const kmPnt3<float> g = element->GetWorldPosition();
    graph->AddRoad(kmPnt3<float>(g.x + kGateRoadReach * nx, g.y + kGateRoadReach * ny, 0.f),
                   kmPnt3<float>(g.x - kGateRoadReach * nx, g.y - kGateRoadReach * ny, 0.f), kGateRoadType, nullptr);
  }
}

// ---- walking along the run ---------------------------------------------------------------

bool entWallDefense::FindNextAlong(Walker* walker) {
  if (!walker || !walker->defence || !walker->current) return false;
  const entWallDefense* run = walker->defence;
  // The walk goes by the parameters cached in the elements, so these must be up to date for this
  // run.
  const f32 e = walker->current->GetDefenceParameter(run);
  const bool up = walker->direction == kUp;
  entWall* candidate = nullptr;
  f32 best = kFarAlong;
  // Positive means ahead in the walking direction, so the current element, at 0, is not found
  // again.
  const auto distance = [&](const entWall* wall) {
    const f32 p = wall->GetDefenceParameter(run);
    return up ? p - e : e - p;
  };
  const auto consider = [&](entWall* wall) {
    const f32 d = distance(wall);
    if (d > 0.f && d < best) candidate = wall, best = d;
  };
  // The first element beyond the current one in walking order.
  if (up) {
    // The elements are sorted along the run, so the first one ahead is also the nearest and the
    // search can stop there. Walking down reads the list from its end for the same reason.
    for (entWall* element : run->m_elements)
      if (distance(element) > 0.f && distance(element) < kFarAlong) {
        consider(element);
        break;
      }
  } else {
    for (auto it = run->m_elements.rbegin(); it != run->m_elements.rend(); ++it)
      if (distance(*it) > 0.f && distance(*it) < kFarAlong) {
        consider(*it);
        break;
      }
  }
  // A nearer tower takes its place.
  for (entWall* tower : run->m_towers) consider(tower);
  // Nothing lies ahead: the walker keeps its current element, and false marks the end of the run.
  if (!candidate) return false;
  walker->current = candidate;
  return true;
}

void entWallDefense::TransferTroops(entWall* from, entWall* to) {
  if (!from || !to) return;
  TroopsPackage* package = from->GetTroopPackage();
  if (!package) return;
  // The release takes the banner and the unit places from the old holder before the new one takes
  // the package in. The units are posted last, because their posts are read from the new holder's
  // geometry.
  from->ReleaseTroopPackage(package);
  to->SetTroopPackage(package);
  entPostUnits(package, to);
}

// ---- the run as one entity ---------------------------------------------------------------

f32 entWallDefense::GetUpgradeCost(const proPrototype* prototype) const {
  const entPrototypeData* data = entPrototypeDataOf(prototype);
  const proPrototype* towerPrototype = DefencePrototype(data, false);
  const proPrototype* gatePrototype = DefencePrototype(data, true);
  // The same missing prototypes make ChangePrototype refuse, so a cost of 0 here can also mean
  // that no upgrade is possible.
  if (!data || !towerPrototype || !gatePrototype) return 0.f;
  const f32 gateCost = entPrototypeDataOf(gatePrototype)->constructionCost;
  const f32 towerCost = entPrototypeDataOf(towerPrototype)->constructionCost;
  f32 cost = 0.f;
  // Each element is charged, but a tower only if its prototype would change. Eight walls at 100,
  // one gate at 300 and a tower that is already up to date come to 1100.
  for (const entWall* element : m_elements)
    cost += element->IsKindOf(entCLASS_DOOR) ? gateCost : data->constructionCost;
  for (const entWall* tower : m_towers)
    if (tower->GetPrototype() != towerPrototype) cost += towerCost;
  return cost;
}

void entWallDefense::SetSixthFlag(bool value) {
  SetExtraFlag(value);
  for (entWall* tower : m_towers) tower->SetExtraFlag(value);
  for (entWall* element : m_elements) element->SetExtraFlag(value);
}

void entWallDefense::SetTerritoryCells(const std::vector<void*>& cells) {
  entBase::SetTerritoryCells(cells);
  for (entWall* tower : m_towers) tower->SetTerritoryCells(cells);
  for (entWall* element : m_elements) element->SetTerritoryCells(cells);
}

bool entWallDefense::ChangePrototype(const proPrototype* prototype) {
  const entPrototypeData* data = entPrototypeDataOf(prototype);
  const proPrototype* towerPrototype = DefencePrototype(data, false);
  const proPrototype* gatePrototype = DefencePrototype(data, true);
  // All three prototypes are looked up before the first element changes, so a missing one cannot
  // leave the run half converted.
  if (!prototype || !towerPrototype || !gatePrototype) return false;
  for (entWall* element : m_elements)
    element->ReplacePrototype(element->IsKindOf(entCLASS_DOOR) ? gatePrototype : prototype);
  for (entWall* tower : m_towers) tower->ReplacePrototype(towerPrototype);
  return true;
}

void entWallDefense::Repair(bool free) {
  (void)free;
  for (entWall* element : m_elements) element->RepairElement();
  for (entWall* tower : m_towers) tower->RepairElement();
  if (entPosing* posing = entPosing::GetInstance()) posing->OnEntityPlaced(this);
}

f32 entWallDefense::GetRepairCost() {
  // -1 tells that there is nothing to repair: the run has no elements with hit points, or its
  // summed hit points reach the summed damage points.
  if (!(GetMaxHitPoints() > 0.f) || !(GetHitPoints() < GetDamagePoints())) return -1.f;
  f32 cost = 0.f;
  const auto add = [&cost](entWall* wall) {
    const f32 c = wall->GetRepairCost();
    // Members that answer -1 are left out instead of lowering the sum: 40, -1 and 60 make 100.
    if (c > 0.f) cost += c;
  };
  for (entWall* element : m_elements) add(element);
  for (entWall* tower : m_towers) add(tower);
  return cost;
}

f32 entWallDefense::GetCost() const {
  f32 cost = 0.f;
  for (const entWall* element : m_elements) cost += element->GetCost();
  for (const entWall* tower : m_towers) cost += tower->GetCost();
  return cost;
}

void entWallDefense::Destroy() {
  ClearUnitSelection();
  if (simModuleRoadGraph* graph = simModuleRoadGraph::GetInstance()) graph->RemoveLinksOfOwner(this);
  entManager* manager = entManager::GetInstance();
  // Each element is still used after RemoveEntity, so the manager must keep it alive at least
  // until Hide returns. The list is emptied right after, so the run holds no pointers to removed
  // elements.
  for (entWall* element : m_elements) {
    element->DisbandTroops();
    if (manager) manager->RemoveEntity(element);
    element->Hide();
  }
  m_elements.clear();
  // Towers are not removed with the run: they only forget it, since a tower can belong to other
  // runs as well.
  for (entWall* tower : m_towers) tower->RemoveDefence(this);
  m_towers.clear();
  DisbandTroops();
  entBase::Destroy();
  Show();
}

bool entWallDefense::RebuildAt(const kmMatrix4& matrix) {
  EnsureSceneNode();
  SetInWorld(false);
  if (sgGraphic* node = GetSceneNode()) node->SetLocalMatrix(matrix);
  return true;
}

f32 entWallDefense::GetMaxHitPoints() const { return m_elements.empty() ? 0.f : m_elements.front()->GetMaxHitPoints(); }

// Sets each element's look from its hit points and tells whether a look changed. With fractions of
// 0.5 and 0 and 200 damage points, 150 is intact, 80 damaged and 0 destroyed.
bool entWallDefense::UpdateDamageLOD(bool force) {
  (void)force;
  const f32 damaged = entWallDamagedFraction(), destroyed = entWallDestroyedFraction();
  bool changed = false;
  for (size_t i = 0; i < m_elements.size(); ++i) {
    entWall* element = m_elements[i];
    const f32 max = element->GetDamagePoints(), h = element->GetHitPoints();
    // An element at full points is passed over, whatever its look; the return to the intact look
    // after a repair is made by RepairElement.
    if (h == max) continue;
    if (h > max * damaged) {
      changed |= element->GetStateIndex() != entWALL_LOOK_INTACT && element->SetLOD(entWALL_LOOK_INTACT, false);
      continue;
    }
    if (h > max * destroyed) {
      changed |= element->GetStateIndex() != entWALL_LOOK_DAMAGED && element->SetLOD(entWALL_LOOK_DAMAGED, false);
      continue;
    }
    // A missing neighbour (at either end of the run) counts as standing.
    const bool previousDown = i > 0 && m_elements[i - 1]->IsBelowDestroyedThreshold();
    const bool nextDown = i + 1 < m_elements.size() && m_elements[i + 1]->IsBelowDestroyedThreshold();
    // A standing previous and a fallen next neighbour give look 6, the reverse gives 10.
    const u32 look = previousDown ? (nextDown ? entWALL_LOOK_BOTH_DOWN : entWALL_LOOK_PREVIOUS_DOWN)
                                  : (nextDown ? entWALL_LOOK_NEXT_DOWN : entWALL_LOOK_DESTROYED);
    // The state is read again after SetLOD, so the puppets are removed only if the look was really
    // taken. A change from one destroyed look to another comes through here too.
    if (element->GetStateIndex() != look && element->SetLOD(look, false) && element->GetStateIndex() == look) {
      changed = true;
      if (proPuppetManager* puppets = proPuppetManager::GetInstance()) puppets->RemovePuppetsOfOwner(element);
    }
  }
  return changed;
}

bool entWallDefense::CanDoAction(u32 action) {
  // Opening and closing are refused for the run as a whole, whatever gates it contains.
  if (!IsAvailable() || m_elements.empty() || action == entTROOP_ACTION_CLOSE || action == entTROOP_ACTION_OPEN)
    return false;
  return entBase::CanDoAction(action);
}

bool entWallDefense::IsActionEnabled(u32 action) {
  if (!IsAvailable() || m_elements.empty() || action == entTROOP_ACTION_CLOSE || action == entTROOP_ACTION_OPEN)
    return false;
  return entBase::IsActionEnabled(action);
}

void entWallDefense::DrawSpotList() {
  for (entWall* element : m_elements) element->DrawSpotList();
}

f32 entWallDefense::GetDamagePoints() const {
  // Counts the same members as GetHitPoints, so that GetRepairCost can compare the two sums.
  f32 sum = 0.f;
  for (const entWall* element : m_elements) sum += PrototypeValue(element, &entPrototypeData::damagePoints);
  for (const entWall* tower : m_towers) sum += PrototypeValue(tower, &entPrototypeData::damagePoints);
  return sum;
}

f32 entWallDefense::GetConstructionDuration() const {
  // Only the elements add up here; the towers take no share in the run's building time.
  f32 sum = 0.f;
  for (const entWall* element : m_elements) sum += PrototypeValue(element, &entPrototypeData::constructionDuration);
  return sum;
}

f32 entWallDefense::GetDestructionDuration() const {
  const size_t n = m_elements.size() + m_towers.size();
  if (n == 0) return 0.f;
  f32 sum = 0.f;
  for (const entWall* element : m_elements) sum += PrototypeValue(element, &entPrototypeData::destructionDuration);
  for (const entWall* tower : m_towers) sum += PrototypeValue(tower, &entPrototypeData::destructionDuration);
  // This is a mean, not a sum like the building time: two elements at 10 and a tower at 40 give 60
  // / 3 = 20. The early return keeps an empty run from dividing by zero.
  return sum / static_cast<f32>(n);
}

f32 entWallDefense::GetDestructionCost() const {
  const size_t n = m_elements.size() + m_towers.size();
  if (n == 0) return 0.f;
  f32 sum = 0.f;
  for (const entWall* element : m_elements) sum += PrototypeValue(element, &entPrototypeData::destructionCost);
  for (const entWall* tower : m_towers) sum += PrototypeValue(tower, &entPrototypeData::destructionCost);
  return sum / static_cast<f32>(n);
}

f32 entWallDefense::GetHitPoints() const {
  f32 sum = 0.f;
  for (const entWall* element : m_elements) sum += element->GetHitPoints();
  for (const entWall* tower : m_towers) sum += tower->GetHitPoints();
  return sum;
}

TroopsPackage* entWallDefense::GetTroopPackage() {
  // The towers come first, and the first package found is the answer even if other members hold
  // one too.
  for (entWall* tower : m_towers)
    if (TroopsPackage* package = tower->GetTroopPackage()) return package;
  for (entWall* element : m_elements)
    if (TroopsPackage* package = element->GetTroopPackage()) return package;
  return nullptr;
}

entBase* entWallDefense::FindEntityUnder(const char* dummyName) {
  // Only the first tower and the first element are asked, in that order.
  if (!m_towers.empty() && m_towers.front()->FindDummy(dummyName)) return m_towers.front();
  if (!m_elements.empty() && m_elements.front()->FindDummy(dummyName)) return m_elements.front();
  return nullptr;
}

f32 entWallDefense::GetBoxTop() { return m_elements.empty() ? 0.f : m_elements.front()->GetBoxTop(); }

void entWallDefense::CreatePeopleSpots() {
  for (entWall* tower : m_towers)
    if (!tower->HasPeopleSpots()) tower->CreatePeopleSpots();
}

void entWallDefense::SetActive(bool flag) {
  entBase::SetActive(flag);
  for (entWall* tower : m_towers) tower->SetActive(flag);
  for (entWall* element : m_elements) element->SetActive(flag);
}

// ---- the record --------------------------------------------------------------------------

bool entWallDefense::Serialize(krStreamIO* s) {
  if (!entBase::Serialize(s)) return false;
  const bool loading = s->GetSerializeMode() == krSERIALIZE_LOAD;
  u32 version = kVersion;
  if (!krStreamMove(s, &version, 4)) return false;
  if (version != kVersion) return true;
  if (loading) {
    // Emptied here because Link leaves a list alone when no keys were saved; a record without
    // towers would otherwise keep the old ones. The lists then stay empty until Link.
    m_elements.clear();
    m_towers.clear();
  }
  if (!MoveWallList(s, loading, m_elements, m_savedElements) || !MoveWallList(s, loading, m_towers, m_savedTowers))
    return false;
  // One array serves both directions: saving writes the segment from it, and loading overwrites it
  // before it is copied back.
  f32 points[6] = {m_begin.x, m_begin.y, m_begin.z, m_end.x, m_end.y, m_end.z};
  if (s->Serialize(points, 4, 6) != 6) return false;
  if (loading) {
    m_begin = kmPnt3<float>(points[0], points[1], points[2]);
    m_end = kmPnt3<float>(points[3], points[4], points[5]);
  }
  return true;
}

bool entWallDefense::Link() {
  // No parameters are worked out here, since each element brings its own from its record.
  entBase::Link();
  LinkWallList(m_elements, m_savedElements, "element");
  LinkWallList(m_towers, m_savedTowers, "tower");
  return true;
}
