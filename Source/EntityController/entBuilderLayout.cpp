// The builder's defence searches and damage, roads through walls, the
// layout of linear pieces and wall runs, squares, chains between buildings
// and the crossing of water by bridges.
#include <algorithm>
#include <cmath>
#include <vector>

#include "Core/krLogChannelManager.h"
#include "EntityController/TroopsPackage.h"
#include "EntityController/TroopsPackageManager.h"
#include "EntityController/entBridge.h"
#include "EntityController/entBuilder.h"
#include "EntityController/entBuilding.h"
#include "EntityController/entClassRegistry.h"
#include "EntityController/entDefenceHooks.h"
#include "EntityController/entEnemy.h"
#include "EntityController/entGameplayHooks.h"
#include "EntityController/entGraphics.h"
#include "EntityController/entGroup.h"
#include "EntityController/entManager.h"
#include "EntityController/entPrototypeData.h"
#include "EntityController/entSoldier.h"
#include "EntityController/entSquare.h"
#include "EntityController/entWall.h"
#include "EntityController/entWallDefense.h"
#include "Plateform/FootprintRect.h"
#include "Plateform/PlateformUtil.h"
#include "PrototypeController/proActionManager.h"
#include "PrototypeController/proPuppetIA.h"
#include "PrototypeController/proPuppetManager.h"
#include "PrototypeController/proTaskChief.h"
#include "SceneGraph/sgGraphic.h"
#include "SceneObject/sgSwitch.h"
#include "SectorController/secGraphModule.h"
#include "SectorController/secSectorController.h"
#include "SimulationController/simCity.h"
#include "SimulationController/simModuleRoad.h"
#include "SimulationController/simModuleRoadGraph.h"
#include "TERRAINCONTROLLER/tcTerrainController.h"
#include "Win32/plCrt.h"

namespace {

// Half width taken for a bridge without prototype data, before FindBridgeAt adds its margin.
constexpr f32 kBridgeHalfWidth = 350.f;
// In radians, as ElementMatrix takes its angles. Added to a heading, it turns a piece end for end
// without moving its middle.
constexpr f32 kLayoutHalfTurn = 3.14159265f;
constexpr f32 kLayoutQuarterTurn = 1.57079633f;
// The editor's channel for the outline walls' debug line.
constexpr i32 kOutlineChannel = 0x10000004;
// The paid cost floats up in opaque white.
constexpr u32 kCostColour = 0xFFFFFFFFu;

// Hands back a reference and not a copy, or an empty list when there is no manager, so callers can
// loop without a check. A caller whose loop may change the list has to copy it first, as
// DamageEnemiesInSphere does.
const entManager::EntityList& LayoutList(entList list) {
  static const entManager::EntityList empty;
  const entManager* manager = entManager::GetInstance();
  return manager ? manager->GetList(list) : empty;
}

// A null entity or one without a scene node gives the default-constructed point, so callers that
// need to tell the two apart must check the node themselves.
kmPnt3<float> LayoutPosition(const entBase* entity) {
  kmPnt3<float> p;
  if (sgGraphic* node = entity ? entity->GetSceneNode() : nullptr) node->GetWorldPosition(&p);
  return p;
}

// The fallback is placed in z before the query, so without a terrain controller the caller gets
// that height back unchanged.
f32 LayoutTerrainHeight(f32 x, f32 y, f32 otherwise) {
  kmPnt3<float> p(x, y, otherwise);
  if (const tcTerrainController* terrain = tcTerrainController::GetInstance()) terrain->GetPositionHeight(p);
  return p.z;
}

f32 LayoutWaterLevel() {
  const tcTerrainController* terrain = tcTerrainController::GetInstance();
  return terrain ? terrain->GetWaterLevel() : 0.f;
}

// The box test on x and y, then strictly inside the circle.
entBase* FirstEntityNear(entList list, const kmPnt3<float>& point, f32 radius, bool (*skip)(const entBase*)) {
  // List order decides, not distance: the first entity that passes is returned even if a later one
  // is nearer. Height is ignored, and an entity exactly at the radius is not found, so a radius of
  // 0 finds nothing.
  for (entBase* entity : LayoutList(list)) {
    if (skip && skip(entity)) continue;
    const kmPnt3<float> p = LayoutPosition(entity);
    const f32 dx = p.x - point.x, dy = p.y - point.y;
    if (std::fabs(dx) > radius || std::fabs(dy) > radius) continue;
    if (dx * dx + dy * dy < radius * radius) return entity;
  }
  return nullptr;
}

kmPnt3<float> LayoutLerp(const kmPnt3<float>& a, const kmPnt3<float>& b, f32 t) {
  return kmPnt3<float>(a.x + (b.x - a.x) * t, a.y + (b.y - a.y) * t, a.z + (b.z - a.z) * t);
}

// The length is in 3D, so a run that climbs counts as longer than its ground plan and may get more
// elements.
f32 LayoutLength(const kmPnt3<float>& d) { return std::sqrt(d.x * d.x + d.y * d.y + d.z * d.z); }

// On false the output point is left as it was; only a dummy that was found writes it.
bool DummyWorldPosition(const entBase* entity, const char* name, kmPnt3<float>& out) {
  sgNode* dummy = entity ? entity->FindDummy(name) : nullptr;
  if (!dummy) return false;
  dummy->GetWorldPosition(&out);
  return true;
}

// Hit points below this: the defence has fallen and its troop dies.
constexpr f32 kFallenHitPoints = 0.1f;
// A tower stands on a run when its 2D squared distance to the segment is
// at most this, strictly inside it.
constexpr f32 kOnRunDistanceSq = 0.0001f;
// The limits are fractions of the run, not distances: on a run 1000 units long, a tower has to
// stand at least 1 unit from either end to count as being on it.
constexpr f32 kOnRunMinParameter = 0.001f;
constexpr f32 kOnRunMaxParameter = 0.999f;
// Two gate prices this close in x and y are the same gate.
constexpr f32 kSameGateDistance = 1.f;

// The 2D parameter of the point on the segment, unclamped (0 for a
// segment of no length).
f32 SegmentParameter2D(const kmPnt3<float>& point, const kmPnt3<float>& a, const kmPnt3<float>& b) {
  // The length here is the squared length, which makes the division give a fraction directly. For
  // a segment from (0,0) to (10,0) and the point (5,3), the dot product is 50 and the squared
  // length 100, so the result is 0.5.
  const f32 dx = b.x - a.x, dy = b.y - a.y, length = dx * dx + dy * dy;
  return length > 0.f ? ((point.x - a.x) * dx + (point.y - a.y) * dy) / length : 0.f;
}

// The 2D squared distance of the point to the segment, and the clamped
// parameter of the nearest point.
f32 SegmentDistanceSq2D(const kmPnt3<float>& point, const kmPnt3<float>& a, const kmPnt3<float>& b, f32* t) {
  // The clamp makes points beyond an end measure to that end. With a segment from (0,0) to (10,0)
  // and the point (13,4), the raw parameter 1.3 becomes 1 and the squared distance is 9 + 16 = 25.
  const f32 u = std::clamp(SegmentParameter2D(point, a, b), 0.f, 1.f);
  if (t) *t = u;
  const f32 ex = a.x + (b.x - a.x) * u - point.x, ey = a.y + (b.y - a.y) * u - point.y;
  return ex * ex + ey * ey;
}

// Null stands for both a null entity and one of another class, so the loops over the wall defence
// list need a single test before they use the run.
entWallDefense* AsDefence(entBase* entity) {
  return entity && entity->IsKindOf(entCLASS_WALL_DEFENSE) ? static_cast<entWallDefense*>(entity) : nullptr;
}

// Where the road P-Q crosses the run in 2D, with the road's height there.
bool DefenceCrossing(const entWallDefense& defence, const kmPnt3<float>& p, const kmPnt3<float>& q,
                     kmPnt3<float>& crossing) {
  kmPnt2<float> at;
  const kmPnt3<float>&b = defence.GetBegin(), &e = defence.GetEnd();
  if (!SegmentsIntersect2D(at, kmPnt2<float>(p.x, p.y), kmPnt2<float>(q.x, q.y), kmPnt2<float>(b.x, b.y),
                           kmPnt2<float>(e.x, e.y)))
    return false;
  // The height is interpolated along the road and not along the wall. A road rising from 0 to 10
  // that is crossed a quarter of the way along gives a crossing at height 2.5; a road of no 2D
  // length takes the height of P.
  const f32 road = std::hypot(q.x - p.x, q.y - p.y);
  const f32 t = road > 0.f ? std::hypot(at.x - p.x, at.y - p.y) / road : 0.f;
  crossing = kmPnt3<float>(at.x, at.y, p.z + (q.z - p.z) * t);
  return true;
}

// Inside the box of the radius on x and y, then strictly inside the sphere.
bool InBoxAndSphere(const kmPnt3<float>& p, const kmPnt3<float>& centre, f32 radius) {
  const f32 dx = p.x - centre.x, dy = p.y - centre.y, dz = p.z - centre.z;
  return std::fabs(dx) <= radius && std::fabs(dy) <= radius && dx * dx + dy * dy + dz * dz < radius * radius;
}

// An entity without prototype data counts as not waiting.
bool IsWaitingTowerEntity(const entBase* entity) {
  const entPrototypeData* data = entity ? entity->GetPrototypeData() : nullptr;
  return data && data->waitingTower;
}

// Every member of the troop the entity holds dies.
// The chief of the troop a building holds: a barracks' troop leader, else
// the chief of its troop package.
proTaskChief* HeldChief(entBase* entity) {
  // The class ID is compared for equality, not with IsKindOf, and the static cast to entSoldier
  // rests on that. The entity must not be null; the result may be.
  if (entity->GetClassID() == entCLASS_SOLDIER)
    return static_cast<proTaskChief*>(static_cast<entSoldier*>(entity)->GetTroopLeader());
  TroopsPackage* package = entity->GetTroopPackage();
  return package ? package->GetChief() : nullptr;
}

void KillHeldTroop(entBase* entity) {
  // Asks for as many deaths as the chief has members at this moment. An entity that holds no chief
  // is left alone.
  if (proTaskChief* chief = HeldChief(entity)) chief->KillMembers(static_cast<u32>(chief->GetMembers().size()));
}

// A fallen building sinks into the ground with the first global chief;
// without one it takes its destroyed look at once.
void OnBuildingDestroyed(entBase* building) {
  if (proActionManager* actions = proActionManager::GetInstance())
    actions->GetGlobalChiefA().AddFallingEntity(building);
  else
    entBeginFall(building);
}

// Spheres that just touch count as meeting: radii 100 and 50 meet at a distance of exactly 150.
// Squares are compared to spare the root.
bool SpheresMeet(const kmPnt3<float>& a, f32 ra, const kmPnt3<float>& b, f32 rb) {
  const f32 dx = a.x - b.x, dy = a.y - b.y, dz = a.z - b.z;
  return dx * dx + dy * dy + dz * dz <= (ra + rb) * (ra + rb);
}

// Holds a preview object's level-of-detail node at level 0 and gives it its
// level back when it goes.
class FinestLevelHold {
 public:
  // The level in use is read before level 0 is set, so the initialiser list has to run ahead of
  // the body. An object without a level-of-detail node gives an empty hold that does nothing.
  explicit FinestLevelHold(const sgGraphic* object)
      : m_pLod(FindGraphicLod(object)), m_previous(m_pLod ? m_pLod->GetActiveIndex() : -1) {
    if (m_pLod) m_pLod->SetActive(0);
  }
  // When two holds cover the same object, as with a one-object pool in LayoutPreview, the second
  // remembers the level the first has set. Locals are destroyed in reverse order, so the first
  // hold restores last and the original level comes back.
  ~FinestLevelHold() {
    if (m_pLod) m_pLod->SetActive(m_previous);
  }
  // Copying is barred because a copy would restore the level a second time, possibly while the
  // other hold still needs level 0.
  FinestLevelHold(const FinestLevelHold&) = delete;
  FinestLevelHold& operator=(const FinestLevelHold&) = delete;

 private:
  sgLod* m_pLod;
  // The level found at construction, or -1 when there is no node; in that case it is never handed
  // to SetActive.
  i32 m_previous;
};

// The ends are taken by value, so ExtendSegmentEnds works on local copies and the caller's points
// keep their place for the neighbouring roads. Without a running road graph the call does nothing,
// and its callers are not told.
void AddExtendedRoad(kmPnt3<float> start, kmPnt3<float> end, u32 roadType) {
  simModuleRoadGraph* roads = simModuleRoad::GetRunningGraph();
  if (!roads) return;
  simModuleRoadGraph::ExtendSegmentEnds(start, end, true);
  roads->AddRoad(start, end, roadType, nullptr);
}

}  // namespace

bool entBeginFall(entBase* entity) {
  // The ruined look is set first, then the held chief's task is stopped; its members are not
  // killed here, which is left to KillHeldTroop. The result tells whether the entity has a scene
  // node.
  entity->SetLOD(entSTATE_RUINED, true);
  if (proTaskChief* chief = HeldChief(entity)) chief->StopCurrentTask();
  return entity->GetSceneNode() != nullptr;
}

// No tower is passed over here, not even a destroyed or a waiting one. FindTowerOrElementNear and
// FindDefenceTargetNear do that filtering on the result.
entBase* entBuilder::FindTowerNear(const kmPnt3<float>& point, f32 radius) const {
  return FirstEntityNear(entLIST_TOWERS, point, radius, nullptr);
}

entBase* entBuilder::FindKeepNear(const kmPnt3<float>& point, f32 radius) const {
  return FirstEntityNear(entLIST_KEEPS, point, radius, nullptr);
}

entBase* entBuilder::FindSoldierNear(const kmPnt3<float>& point, f32 radius) const {
  // Barracks of the side whose flag is set are passed over.
  return FirstEntityNear(entLIST_SOLDIERS, point, radius, [](const entBase* e) { return e->IsActive(); });
}

entBridge* entBuilder::FindBridgeAt(const kmPnt3<float>& point, f32 landMargin, f32 waterMargin) const {
  // Ground counts as water only when it lies below the water level less kWaterLineDrop.
  // SplitPathAtWater uses the plain level instead, so the two can judge the same shore point
  // differently.
  const f32 waterLine = LayoutWaterLevel() - kWaterLineDrop;
  // The terrain under the point chooses the margin, not the point's own height; that height is
  // used only when there is no terrain controller.
  const f32 margin = LayoutTerrainHeight(point.x, point.y, point.z) < waterLine ? waterMargin : landMargin;
  for (entBase* entity : LayoutList(entLIST_BRIDGES)) {
    if (!entity->IsKindOf(entCLASS_BRIDGE)) continue;
    auto* bridge = static_cast<entBridge*>(entity);
    const kmPnt3<float> p = LayoutPosition(bridge);
    // The box is centred on the bridge's own position, so it also limits how far from there the
    // footprint test below can match.
    if (std::fabs(p.x - point.x) > kBridgeSearchBox || std::fabs(p.y - point.y) > kBridgeSearchBox) continue;
    // The segment is six floats, x, y and z of one end and then of the other. The footprint is
    // flat and takes only indices 0, 1, 3 and 4.
    const f32* s = bridge->GetSegment();
    const entPrototypeData* data = bridge->GetPrototypeData();
    // The prototype's collision width is used as a half width: a value of 200 with a margin of 50
    // makes a rectangle reaching 250 to each side of the segment.
    const f32 halfWidth = data ? data->linearCollisionWidth : kBridgeHalfWidth;
    FootprintRect rect;
    rect.SetFromSegment(kmPnt2<float>(s[0], s[1]), kmPnt2<float>(s[3], s[4]), 0.f, halfWidth + margin);
    if (rect.Contains(kmPnt2<float>(point.x, point.y))) return bridge;
  }
  return nullptr;
}

// Results are appended and the vector is not cleared, so a caller can gather several spheres into
// one list, but must then expect duplicates where they overlap.
void entBuilder::CollectBuildingsInSphere(const kmPnt3<float>& centre, f32 radius, std::vector<entBase*>& out) const {
  for (entBase* entity : LayoutList(entLIST_BUILDINGS)) {
    sgGraphic* node = entity->GetSceneNode();
    if (entity->IsDestroyed() || !node) continue;
    const kmSphere sphere = node->GetWorldBoundingSphere();
    const f32 dx = sphere.m_center.x - centre.x, dy = sphere.m_center.y - centre.y, dz = sphere.m_center.z - centre.z;
    // The test is against the building's bounding sphere and not its origin. A building of radius
    // 100 is caught by a search of radius 50 up to 150 units between the centres, the limit
    // included.
    const f32 reach = sphere.m_radius + radius;
    if (dx * dx + dy * dy + dz * dz <= reach * reach) out.push_back(entity);
  }
}

// Towers are tested by their position, wall elements through the run they belong to. The result
// speaks of towers only: elements that lose hit points do not set it. Entities whose active flag
// equals the given side are spared.
bool entBuilder::DamageDefencesInRadius(const kmPnt3<float>& centre, f32 radius, f32 damage, bool side) {
  bool hit = false;
  for (entBase* tower : LayoutList(entLIST_TOWERS)) {
    if (tower->IsActive() == side) continue;
    const kmPnt3<float> p = LayoutPosition(tower);
    const f32 dx = p.x - centre.x, dy = p.y - centre.y, dz = p.z - centre.z;
    if (std::fabs(dx) > radius || std::fabs(dy) > radius || dx * dx + dy * dy + dz * dz >= radius * radius) continue;
    // The damage has to come before the reading of the hit points, since the troop dies only if
    // this blow brings the tower below the fallen limit.
    tower->ModifyHitPoints(-damage, true);
    if (tower->GetHitPoints() < kFallenHitPoints) KillHeldTroop(tower);
    hit = true;
  }
  for (entBase* entity : LayoutList(entLIST_WALL_DEFENCES)) {
    entWallDefense* defence = AsDefence(entity);
    if (!defence || defence->IsActive() == side) continue;
    // Drops whole runs early with a 2D distance. Height comes in only with the sphere test on each
    // element, so a run that passes here may still lose no element.
    if (SegmentDistanceSq2D(centre, defence->GetBegin(), defence->GetEnd(), nullptr) > radius * radius) continue;
    for (entWall* element : defence->GetElements())
      if (InBoxAndSphere(LayoutPosition(element), centre, radius)) element->ModifyHitPoints(-damage, true);
  }
  // Asked for on every call, whether or not something was struck.
  RequestDamageRefresh();
  return hit;
}

f32 entBuilder::ElementLength(const proPrototype* prototype) {
  // The wall length wins and the line's starting length stands in only when it is exactly 0. The
  // result is 0 without data, and the layout methods refuse to work unless it is positive, because
  // they divide by it.
  const entPrototypeData* data = entPrototypeDataOf(prototype);
  if (!data) return 0.f;
  return data->wallLength != 0.f ? data->wallLength : data->drawInLineStartingLength;
}

f32 entBuilder::ComputeElementHeight(kmPnt3<float>& position, bool followTerrain, const kmPnt3<float>& s0,
                                     const kmPnt3<float>& s1, u32 i, u32 n, f32 heightOffset) {
  // The flat case puts every element at the mean height of the two ends, plus the offset, and
  // reports no slope. The offset has no effect on elements that follow the terrain. A count of 0
  // also lands here, which keeps the divisions below valid.
  if (!followTerrain || n == 0) {
    position.z = (s0.z + s1.z) * 0.5f + heightOffset;
    return 0.f;
  }
  // These are the borders of element i itself, not of the run. With n = 4 and i = 1 they lie at
  // 0.25 and 0.5; ground heights of 10 and 14 there give a position height of 12 and a return
  // value of -4.
  const kmPnt3<float> a = LayoutLerp(s0, s1, static_cast<f32>(i) / static_cast<f32>(n));
  const kmPnt3<float> b = LayoutLerp(s0, s1, static_cast<f32>(i + 1) / static_cast<f32>(n));
  const f32 ha = LayoutTerrainHeight(a.x, a.y, a.z), hb = LayoutTerrainHeight(b.x, b.y, b.z);
  position.z = (ha + hb) * 0.5f;
  // Positive when the ground falls from the start of the run towards its end. The slope signs in
  // the callers depend on this direction.
  return ha - hb;
}

kmMatrix4 entBuilder::ElementMatrix(f32 preTurn, f32 scale, f32 heading, const kmPnt3<float>& position, f32 slope) {
  // Row vectors: turn(preTurn), then scale along X, then turn(heading).
  const f32 c0 = std::cos(preTurn), s0 = std::sin(preTurn), c = std::cos(heading), s = std::sin(heading);
  // With a preTurn of half a turn the model's X axis comes out as (-scale·c, -scale·s), so it lies
  // along the run and points back to its start. With a quarter turn the model's Y axis takes that
  // place and the stretch.
  kmMatrix4 m;
  m[0] = scale * c0 * c - s0 * s;
  m[1] = scale * c0 * s + s0 * c;
  // The slope goes into the height of the X axis alone while the Z axis stays upright, so a piece
  // on a hillside is sheared and its posts remain vertical instead of leaning.
  m[2] = slope;
  m[4] = -scale * s0 * c - c0 * s;
  m[5] = -scale * s0 * s + c0 * c;
  m[6] = 0.f;
  m[8] = 0.f, m[9] = 0.f, m[10] = 1.f;
  m[12] = position.x, m[13] = position.y, m[14] = position.z;
  return m;
}

void entBuilder::PayElementCost(const kmPnt3<float>& position, const proPrototype* prototype) {
  const entPrototypeData* data = entPrototypeDataOf(prototype);
  // A prototype without data or without a positive price changes no gold and shows no number.
  if (!data || data->constructionCost <= 0.f) return;
  simCity::ChangeGold(-data->constructionCost);
  entGameplayHooks::Get().showFloatingNumber(data->constructionCost, position, kCostColour);
}

// Fits a whole number of elements between the two points by rounding and then stretches them all
// alike, so the wall ends exactly at both points. Each element placed is paid for separately.
void entBuilder::BuildOutlineGroup(entGroup* group, const kmPnt3<float>& s0, const kmPnt3<float>& s1,
                                   const char* name) {
  const proPrototype* prototype = name ? entFindPrototype(name) : nullptr;
  const entPrototypeData* data = entPrototypeDataOf(prototype);
  if (!group || !data) return;
  const f32 element = ElementLength(prototype);
  const kmPnt3<float> d(s1.x - s0.x, s1.y - s0.y, s1.z - s0.z);
  const f32 length = LayoutLength(d);
  if (!(element > 0.f)) {
    // An element of no length would give an endless wall.
    KR_LOG(krLOG_FAILED, "outline wall <%s>: its elements have no length", name);
    return;
  }
  // Adding 0.5 before the cut rounds to the nearest count: a length of 1000 with elements of 300
  // gives 3.33, so n = 3, and the scale below becomes 1.11.
  u32 n = static_cast<u32>(length / element + 0.5f);
  KR_LOG(kOutlineChannel, "Wall NbElement %i Length = %f _length = %f", static_cast<i32>(n),
         static_cast<double>(length), static_cast<double>(element));
  // A run shorter than half an element would round to 0, and the scale would divide by it. One
  // squeezed element is used instead: a length of 100 with an element of 300 gives a scale of
  // 0.33.
  n = std::max(n, 1u);
  const f32 scale = length / element / static_cast<f32>(n);
  const f32 heading = std::atan2(d.y, d.x);
  for (u32 i = 0; i < n; ++i) {
    // The half step places each element at the middle of its own stretch: with n = 4 the
    // parameters are 0.125, 0.375, 0.625 and 0.875.
    kmPnt3<float> position = LayoutLerp(s0, s1, (static_cast<f32>(i) + 0.5f) / static_cast<f32>(n));
    const f32 dh = ComputeElementHeight(position, data->zPerSection, s0, s1, i, n, data->decalZ);
    sgGraphic* node = group->CreateMemberGraphic(prototype, entGroup::kMemberLevels);
    // An element whose graphic cannot be made leaves its stretch empty and is not paid for; the
    // others keep their places.
    if (!node) continue;
    node->SetLocalMatrix(ElementMatrix(kLayoutHalfTurn, scale, heading, position, dh * scale / element));
    group->AddMember(node, prototype);
    PayElementCost(position, prototype);
  }
  // Both calls work on the group as a whole, so they come once, after the last member has been
  // added.
  group->CollectMeshes();
  group->ApplyLighting();
}

// When the dummy is missing, the object's own position serves instead. A null object leaves the
// output untouched, so callers should set it beforehand.
void entBuilder::GetDummyPosition(kmPnt3<float>& out, sgNode* object, const char* dummy) {
  if (!object) return;
  sgNode* found = FindNodeByName(object, dummy);
  (found ? found : object)->GetWorldPosition(&out);
}

// Lays a fixed pool of preview objects along the line, shows the ones it needs and hides the rest,
// so no object is created while the line is dragged. The two ends of the pool are the end pieces
// and supply the six anchors. Returns the number of pieces shown, or 0 if nothing could be laid.
u32 entBuilder::LayoutPreview(const proPrototype* prototype, const kmPnt3<float>& start, const kmPnt3<float>& end,
                              const std::vector<sgGraphic*>& objects, std::vector<kmPnt3<float>>& anchors) {
  const entPrototypeData* data = entPrototypeDataOf(prototype);
  const f32 element = ElementLength(prototype);
  if (!data || objects.empty() || !(element > 0.f)) return 0;
  const kmPnt3<float> d(end.x - start.x, end.y - start.y, end.z - start.z);
  const f32 units = LayoutLength(d) / element;
  const u32 k = static_cast<u32>(objects.size());
  // The pool size caps the count, and beyond it the pieces stretch: 12.4 units with 10 objects
  // give n = 10 and a scale of 1.24. The empty pool was refused above, so the lower bound never
  // exceeds the upper.
  const u32 n = std::clamp(static_cast<u32>(units + 0.5f), 1u, k);
  const f32 scale = units / static_cast<f32>(n);
  const f32 heading = std::atan2(d.y, d.x);
  secGraphModule* graph = GetSecGraphModule();
  // The end pieces' dummies are in their finest level.
  const FinestLevelHold firstHeld(objects[0]), lastHeld(objects[k - 1]);
  for (u32 i = 0; i < n; ++i) {
    // The last piece is always drawn by the last object of the pool, however few are in use. With
    // 5 objects and n = 3, the pieces are objects 0, 1 and 4.
    sgGraphic* object = i + 1 == n ? objects[k - 1] : objects[i];
    kmPnt3<float> position = LayoutLerp(start, end, (static_cast<f32>(i) + 0.5f) / static_cast<f32>(n));
    // Only the height is wanted here. The returned slope is dropped and the matrix gets 0, so
    // these pieces stay level even over sloping ground.
    ComputeElementHeight(position, data->zPerSection, start, end, i, n, data->decalZ);
    object->SetLocalMatrix(
        ElementMatrix(kLayoutQuarterTurn, scale, heading + (i == 0 ? kLayoutHalfTurn : 0.f), position, 0.f));
    SetNodeTreeVisible(object, true);
    if (graph) object->SetParent(graph->GetSceneRoot());
  }
  // Hides the unused middle of the pool: with 5 objects and n = 3 these are 2 and 3. The last
  // object is never hidden, as it is always a piece.
  for (u32 i = n - 1; i + 1 < k; ++i) SetNodeTreeVisible(objects[i], false);
  static const char* const kAnchors[3] = {"dummy_door", "dummy_road0", "dummy_road1"};
  // The second half is filled in mirrored order, which gives door, road0, road1 of the first
  // object and then road1, road0, door of the last. Read from 0 to 5, the anchors run from one
  // door to the other.
  anchors.assign(6, kmPnt3<float>());
  for (u32 a = 0; a < 3; ++a) {
    GetDummyPosition(anchors[a], objects[0], kAnchors[a]);
    GetDummyPosition(anchors[5 - a], objects[k - 1], kAnchors[a]);
  }
  return n;
}

// Fills the stretch between two end pieces with objects 1 to k - 2 of the pool. The first and last
// objects are neither moved nor hidden, so it can share a pool whose ends are handled elsewhere.
u32 entBuilder::LayoutPreviewInner(const proPrototype* prototype, const kmPnt3<float>& start, const kmPnt3<float>& end,
                                   const std::vector<sgGraphic*>& objects) {
  const entPrototypeData* data = entPrototypeDataOf(prototype);
  const f32 element = ElementLength(prototype);
  const u32 k = static_cast<u32>(objects.size());
  // Fewer than three objects leave no inner one. The check also keeps the upper bound k - 2 of the
  // clamp below at 1 or more.
  if (!data || k < 3 || !(element > 0.f)) return 0;
  // All inner objects are hidden first and the needed ones shown again in the loop, so pieces left
  // over from a longer line disappear.
  for (u32 i = 1; i + 1 < k; ++i) SetNodeTreeVisible(objects[i], false);
  const kmPnt3<float> d(end.x - start.x, end.y - start.y, end.z - start.z);
  const f32 units = LayoutLength(d) / element;
  const u32 n = std::clamp(static_cast<u32>(units + 0.5f), 1u, k - 2);
  const f32 scale = units / static_cast<f32>(n);
  const bool walkable = data->walkable;
  // Pieces that are not walkable are turned end for end. Their X axis then points towards the end
  // of the run instead of its start, which is why the slope below changes sign with the same flag:
  // either way the higher end of the piece lies on the higher ground.
  const f32 heading = std::atan2(d.y, d.x) + (walkable ? 0.f : kLayoutHalfTurn);
  secGraphModule* graph = GetSecGraphModule();
  for (u32 i = 0; i < n; ++i) {
    kmPnt3<float> position = LayoutLerp(start, end, (static_cast<f32>(i) + 0.5f) / static_cast<f32>(n));
    const f32 dh = ComputeElementHeight(position, data->zPerSection, start, end, i, n, data->decalZ);
    const f32 slope = (walkable ? 1.f : -1.f) * dh * scale / element;
    sgGraphic* object = objects[i + 1];
    object->SetLocalMatrix(ElementMatrix(kLayoutHalfTurn, scale, heading, position, slope));
    SetNodeTreeVisible(object, true);
    if (graph) object->SetParent(graph->GetSceneRoot());
  }
  return n;
}

entSquare* entBuilder::CreateSquare(const proPrototype* prototype, const kmPnt3<float>& position, u32 gridSize,
                                    const kmPnt3<float>& direction) {
  entBase* made = entCreateEntity(entCLASS_SQUARE);
  if (!made || !made->IsKindOf(entCLASS_SQUARE)) {
    // An entity of the wrong class has not been handed to the manager yet, so it is deleted here.
    if (made) KR_DELETE(made);
    return nullptr;
  }
  auto* square = static_cast<entSquare*>(made);
  square->EnsureSceneNode();
  square->SetInWorld(false);
  square->SetPrototype(prototype, true);
  // Turns the direction by minus 45 degrees, so that it becomes the diagonal of the square and not
  // one of its sides. A direction of (1,0) gives (1,-1), hence an X axis of (0.71,-0.71) and a Y
  // axis of (0.71,0.71), whose sum points along (1,0) again.
  kmPnt3<float> x(direction.x + direction.y, direction.y - direction.x, 0.f);
  const f32 length = std::sqrt(x.x * x.x + x.y * x.y);
  // The turned vector is longer than the direction by a factor of about 1.41 and has to be brought
  // to length 1, or the square would be scaled. A zero direction falls back to the world's X axis.
  x = length > 0.f ? kmPnt3<float>(x.x / length, x.y / length, 0.f) : kmPnt3<float>(1.f, 0.f, 0.f);
  kmMatrix4 m;
  m.SetAxes(x, kmPnt3<float>(-x.y, x.x, 0.f), kmPnt3<float>(0.f, 0.f, 1.f), position);
  square->SetLocalMatrix(m);
  simModuleRoadGraph* roads = simModuleRoad::GetRunningGraph();
  // The width of road type 0 goes into the grid; without a running road graph it is 0.
  const simRoadType* ground = roads ? roads->GetRoadType(0) : nullptr;
  const entPrototypeData* data = entPrototypeDataOf(prototype);
  square->SetGrid(gridSize, ground ? ground->roadWidth : 0.f, data ? data->userId : 0);
  // The square joins the manager last, when its prototype, matrix and grid are set. Without a
  // manager it is still returned, and nothing here keeps track of it.
  if (entManager* manager = entManager::GetInstance()) manager->AddEntity(square);
  return square;
}

// Stretches one chain model between two workers found by their prototypes. The model is measured
// first at its default place, then scaled along its length to fit the gap. Null comes back if a
// worker, a dummy or the chain's data is missing, and no entity is left behind in those cases.
entBase* entBuilder::AttachChain(const proPrototype* a, const proPrototype* b, const proPrototype* chain) {
  entBase* first = nullptr;
  entBase* second = nullptr;
  for (entBase* entity : LayoutList(entLIST_WORKERS)) {
    // The loop does not stop at a match, so with several workers of one prototype the last in the
    // list is used.
    if (entity->GetPrototype() == a) first = entity;
    if (entity->GetPrototype() == b) second = entity;
  }
  kmPnt3<float> a0, a1, b0, b1;
  if (!first || !second || !DummyWorldPosition(first, "dummy_chain0", a0) ||
      !DummyWorldPosition(first, "dummy_chain1", a1) || !DummyWorldPosition(second, "dummy_chain0", b0) ||
      !DummyWorldPosition(second, "dummy_chain1", b1))
    return nullptr;
  const auto sq = [](const kmPnt3<float>& p, const kmPnt3<float>& q) {
    return (p.x - q.x) * (p.x - q.x) + (p.y - q.y) * (p.y - q.y) + (p.z - q.z) * (p.z - q.z);
  };
  // Chooses the shorter of the two spans. With a0 = 0, a1 = 2, b0 = 10 and b1 = 12 on one line,
  // the squares are 144 and 64, so the chain runs from a1 to b0, across the gap between the
  // workers.
  const bool outer = sq(b1, a0) >= sq(b0, a1);
  const kmPnt3<float> t0 = outer ? a1 : a0, t1 = outer ? b0 : b1;
  const entPrototypeData* data = entPrototypeDataOf(chain);
  entBase* entity = data ? entCreateEntity(static_cast<u32>(data->classId)) : nullptr;
  if (!entity) return nullptr;
  entity->SetInWorld(true);
  entity->SetPrototype(chain, false);
  // The graphic has to exist before the dummies can be looked up in it below.
  entity->RebuildGraphic();
  // The default matrix keeps any earlier placement out of the measurement, so the dummies' world
  // positions describe the model itself.
  entity->SetLocalMatrix(kmMatrix4());
  kmPnt3<float> m0, m1;
  const bool ends = DummyWorldPosition(entity, "dummy_begin", m0) && DummyWorldPosition(entity, "dummy_end", m1);
  // Half the distance between the model's two dummies. It stays 0 when one is missing, which leads
  // to the same refusal as coinciding dummies but without the log line.
  const f32 model =
      ends ? LayoutLength(kmPnt3<float>((m1.x - m0.x) * 0.5f, (m1.y - m0.y) * 0.5f, (m1.z - m0.z) * 0.5f)) : 0.f;
  if (!(model > 0.f)) {
    // A chain model whose two ends coincide cannot be stretched.
    if (ends) KR_LOG(krLOG_FAILED, "chain <%s>: its dummies dummy_begin and dummy_end coincide", data->name.GetText());
    KR_DELETE(entity);
    return nullptr;
  }
  // Half the gap over half the model length gives the stretch, already multiplied into the
  // direction. A model 4 long over a gap of 10 along X yields 5 / 2 = 2.5.
  const kmPnt3<float> x((t1.x - t0.x) * 0.5f / model, (t1.y - t0.y) * 0.5f / model, (t1.z - t0.z) * 0.5f / model);
  const f32 across = std::sqrt(x.x * x.x + x.y * x.y);
  // The sideways axis is kept horizontal and at length 1, so the chain is stretched only along its
  // length. A chain that hangs straight down has no horizontal direction and takes the world's Y
  // axis.
  const kmPnt3<float> y = across > 0.f ? kmPnt3<float>(-x.y / across, x.x / across, 0.f) : kmPnt3<float>(0.f, 1.f, 0.f);
  // The origin goes to the middle of the gap, less the mean height of the model's dummies, so a
  // model drawn above its origin still meets both ends. Only height is corrected: in x and y the
  // model has to be centred between its dummies.
  kmMatrix4 m;
  m.SetAxes(x, y, kmPnt3<float>(0.f, 0.f, 1.f),
            kmPnt3<float>((t0.x + t1.x) * 0.5f, (t0.y + t1.y) * 0.5f, (t0.z + t1.z) * 0.5f - (m0.z + m1.z) * 0.5f));
  entity->SetLocalMatrix(m);
  entity->ApplyLighting();
  if (entManager* manager = entManager::GetInstance()) manager->AddEntity(entity);
  return entity;
}

// Prototypes are compared by pointer, and the first match in the list is returned.
entBase* entBuilder::FindDecorOfPrototype(const proPrototype* prototype) const {
  for (entBase* entity : LayoutList(entLIST_DECORS))
    if (entity->GetPrototype() == prototype) return entity;
  return nullptr;
}

void entBuilder::DetachChain(const proPrototype* chain) {
  // One call removes at most one chain. With several chains of the same prototype, the first in
  // the decor list goes.
  if (entBase* entity = FindDecorOfPrototype(chain)) entity->Destroy();
}

bool entBuilder::GetChainEnds(kmPnt3<float>& begin, kmPnt3<float>& end, const entBase* entity) {
  // The ends are fetched in turn, so false may be returned with the begin already written. Use the
  // points only after true.
  return entity && DummyWorldPosition(entity, "dummy_begin", begin) && DummyWorldPosition(entity, "dummy_end", end);
}

// Walks the path once and gathers each stretch below the water level until the first dry point
// after it. If a bridge serves the stretch, the current piece ends at the bridge's entry and a new
// one starts at its exit; otherwise the wet points stay in the piece.
void entBuilder::SplitPathAtWater(const std::vector<kmPnt3<float>>& path,
                                  std::vector<std::vector<kmPnt3<float>>>& pieces) {
  const f32 waterLine = LayoutWaterLevel();
  // Earlier contents are thrown away. There is always at least one piece, which may be empty.
  pieces.assign(1, {});
  // Set after a bridge so that the next dry point is left out as well, because the new piece
  // already starts at the bridge's exit.
  bool skip = false;
  bool open = false;
  u32 runStart = 0;
  for (u32 i = 0; i < path.size(); ++i) {
    const kmPnt3<float>& p = path[i];
    if (p.z < waterLine) {
      skip = false;
      if (!open) open = true, runStart = i;
      continue;
    }
    if (open) {
      kmPnt3<float> entry, exit;
      std::vector<kmPnt3<float>>& piece = pieces.back();
      if (FindBridgeForCrossing(path, runStart, i, entry, exit)) {
        // The last points before the shore are dropped so the path can head for the bridge. With
        // dry points 0 to 3, wet points 4 and 5 and dry points from 6 on, the piece keeps 0 and 1
        // and gets the entry; the next one starts with the exit and goes on at 8. A piece of one
        // or two points keeps its first.
        piece.resize(piece.size() > 2 ? piece.size() - 2 : (piece.size() == 2 ? 1 : piece.size()));
        piece.push_back(entry);
        pieces.push_back({exit});
        skip = true;
      } else {
        piece.insert(piece.end(), path.begin() + runStart, path.begin() + i);
      }
      open = false;
      continue;
    }
    if (!skip) pieces.back().push_back(p);
    skip = false;
  }
}

// Each wet point votes for the nearest bridge within reach, and the bridge with the most votes
// wins, so one stray point close to another bridge does not decide. Entry and exit are written
// only when true is returned.
bool entBuilder::FindBridgeForCrossing(const std::vector<kmPnt3<float>>& path, u32 first, u32 last,
                                       kmPnt3<float>& entry, kmPnt3<float>& exit) const {
  std::vector<entBridge*> bridges;
  for (entBase* entity : LayoutList(entLIST_BRIDGES))
    if (entity->IsKindOf(entCLASS_BRIDGE)) bridges.push_back(static_cast<entBridge*>(entity));
  // Runs parallel to the bridges vector: the same index means the same bridge.
  std::vector<u32> votes(bridges.size(), 0);
  for (u32 i = first; i < last && i < path.size(); ++i) {
    const kmPnt3<float>& p = path[i];
    // Starts at the limit, so a bridge at or beyond that squared distance gets no vote, and a
    // point with no bridge in reach votes for none.
    f32 best = kCrossingVoteDistanceSq;
    i32 chosen = -1;
    for (size_t b = 0; b < bridges.size(); ++b) {
      const kmPnt3<float> q = LayoutPosition(bridges[b]);
      if (std::fabs(q.x - p.x) > kBridgeSearchBox || std::fabs(q.y - p.y) > kBridgeSearchBox) continue;
      const f32* s = bridges[b]->GetSegment();
      f32 t = 0.f;
      const f32 d = SquaredDistanceToSegment2D(p, kmPnt3<float>(s[0], s[1], s[2]), kmPnt3<float>(s[3], s[4], s[5]), t);
      if (d < best) best = d, chosen = static_cast<i32>(b);
    }
    if (chosen >= 0) ++votes[static_cast<size_t>(chosen)];
  }
  i32 winner = -1;
  u32 most = 0;
  // The strict comparison lets the earlier bridge in the list win a tie, and leaves no winner when
  // no vote was cast.
  for (size_t b = 0; b < votes.size(); ++b)
    if (votes[b] > most) most = votes[b], winner = static_cast<i32>(b);
  simModuleRoadGraph* roads = simModuleRoad::GetRunningGraph();
  if (winner < 0 || !roads || first >= path.size()) return false;
  std::vector<simRoadLink*> links;
  roads->CollectLinksOfOwner(bridges[static_cast<size_t>(winner)], links);
  if (links.empty()) return false;
  // Takes the outer ends of the bridge's own road links, so the path joins the road graph there.
  // This relies on the links coming in order along the bridge.
  const kmPnt3<float> a = links.front()->a->position, b = links.back()->b->position;
  const kmPnt3<float>& start = path[first];
  const auto sq = [&](const kmPnt3<float>& q) {
    return (q.x - start.x) * (q.x - start.x) + (q.y - start.y) * (q.y - start.y) + (q.z - start.z) * (q.z - start.z);
  };
  // The end nearer to the first wet point is the entry, so the result follows the direction of the
  // path, whichever way the bridge was built.
  const bool aFirst = sq(a) < sq(b);
  entry = aFirst ? a : b;
  exit = aFirst ? b : a;
  return true;
}

// ---- wall defences --------------------------------------------------------------------------

entBase* entBuilder::FindBarrackGhostNear(const kmPnt3<float>& point, f32 radius) const {
  return FirstEntityNear(entLIST_BARRACK_GHOSTS, point, radius, nullptr);
}

// Links the tower to the first run it stands on and stops there. A tower at the very end of a run
// is not linked by this method.
void entBuilder::AttachTowerToDefence(entWall* tower) const {
  if (!tower) return;
  const kmPnt3<float> at = LayoutPosition(tower);
  for (entBase* entity : LayoutList(entLIST_WALL_DEFENCES)) {
    entWallDefense* defence = AsDefence(entity);
    if (!defence) continue;
    const f32 t = SegmentParameter2D(at, defence->GetBegin(), defence->GetEnd());
    // The unclamped parameter is needed here: the clamped one would turn a tower beyond an end
    // into one at the end.
    if (t < kOnRunMinParameter || t > kOnRunMaxParameter) continue;
    if (SegmentDistanceSq2D(at, defence->GetBegin(), defence->GetEnd(), nullptr) > kOnRunDistanceSq) continue;
    // The link is kept on both sides, and the two calls belong together: CollectDefenceTargets
    // reaches other runs through the tower's own list of defences.
    defence->AddTower(tower);
    tower->AddDefence(defence);
    return;
  }
}

f32 entBuilder::NearestPointOnDefences(const kmPnt3<float>& point, kmPnt3<float>& out) const {
  // A negative value means no run has been seen, which a squared distance can never be. It becomes
  // kNoDefenceDistance at the end, with the output point untouched.
  f32 best = -1.f;
  for (entBase* entity : LayoutList(entLIST_WALL_DEFENCES)) {
    entWallDefense* defence = AsDefence(entity);
    if (!defence) continue;
    f32 t = 0.f;
    const f32 distance = SegmentDistanceSq2D(point, defence->GetBegin(), defence->GetEnd(), &t);
    if (best >= 0.f && distance >= best) continue;
    best = distance;
    out = LayoutLerp(defence->GetBegin(), defence->GetEnd(), t);
    // The interpolated height of the run's ends is only the fallback; where there is terrain, the
    // point is set on the ground. The returned distance is 2D and is not affected.
    out.z = LayoutTerrainHeight(out.x, out.y, out.z);
  }
  return best < 0.f ? kNoDefenceDistance : std::sqrt(best);
}

void entBuilder::RebuildWallDefenceChain(entWallDefense& defence) const {
  // Sorting comes first so that the elements stand in order along the run before each wall is
  // given its link back to it.
  defence.SortElementsAlongSegment();
  for (const std::vector<entWall*>* list : {&defence.GetElements(), &defence.GetTowers()})
    for (entWall* wall : *list)
      if (wall) wall->AddDefence(&defence);
}

f32 entBuilder::FindNearestDoorApproach(kmPnt3<float>& out, const kmPnt3<float>& point) const {
  f32 best = -1.f;
  for (entList list : {entLIST_BUILDINGS, entLIST_SOLDIERS}) {
    for (entBase* entity : LayoutList(list)) {
      const auto* building = dynamic_cast<const entBuilding*>(entity);
      // Buildings that already have a road link are left out, so the result is the nearest door
      // still waiting for a road.
      if (!building || building->IsRemoved() || building->GetRoadLink().IsLinked()) continue;
      const kmPnt3<float> door = building->GetDoorOnFootprint();
      const f32 dx = door.x - point.x, dy = door.y - point.y, distance = dx * dx + dy * dy;
      if (best >= 0.f && distance >= best) continue;
      best = distance;
      out = door;
    }
  }
  return best < 0.f ? kNoDefenceDistance : std::sqrt(best);
}

// A tower within the radius is preferred even when a wall element is nearer. Both output pointers
// are optional; when a tower is found, the defence is set to null.
bool entBuilder::FindTowerOrElementNear(const kmPnt3<float>& point, kmPnt3<float>& position, f32 radius,
                                        entBase** element, entWallDefense** defence) const {
  entBase* found = nullptr;
  entWallDefense* run = nullptr;
  entBase* tower = FindTowerNear(point, radius);
  if (tower && !IsWaitingTowerEntity(tower)) {
    found = tower;
    position = LayoutPosition(tower);
  } else {
    // Starting at the squared radius makes the radius itself the limit, and each hit lowers it, so
    // the nearest run remains.
    f32 best = radius * radius;
    for (entBase* entity : LayoutList(entLIST_WALL_DEFENCES)) {
      entWallDefense* candidate = AsDefence(entity);
      // A run without elements must not take part, or it could displace a further run that has one
      // to offer.
      if (!candidate || candidate->GetElements().empty()) continue;
      f32 t = 0.f;
      const f32 distance = SegmentDistanceSq2D(point, candidate->GetBegin(), candidate->GetEnd(), &t);
      if (distance >= best) continue;
      best = distance;
      run = candidate;
      found = candidate->ElementAt(t);
      if (found) position = LayoutPosition(found);
    }
  }
  if (element) *element = found;
  if (defence) *defence = run;
  return found != nullptr;
}

bool entBuilder::FindDefenceTargetNear(const kmPnt3<float>& point, kmPnt3<float>& position, f32 radius,
                                       DefenceTarget& target) const {
  // The ghost and the position are left as they were.
  target.keep = target.element = target.barracks = nullptr;
  target.defence = nullptr;
  // The order is the priority: tower, keep, barracks, ghost. All four searches run before the
  // loop, and the first usable result fills its own field and ends the method.
  const std::pair<entBase*, entBase**> kinds[] = {{FindTowerNear(point, radius), &target.element},
                                                  {FindKeepNear(point, radius), &target.keep},
                                                  {FindSoldierNear(point, radius), &target.barracks},
                                                  {FindBarrackGhostNear(point, radius), &target.ghost}};
  for (const auto& [found, out] : kinds) {
    if (!found || found->IsDestroyed()) continue;
    *out = found;
    position = LayoutPosition(found);
    return true;
  }
  f32 best = radius * radius;
  for (entBase* entity : LayoutList(entLIST_WALL_DEFENCES)) {
    entWallDefense* defence = AsDefence(entity);
    // Only runs that can be walked on are a target here, and they are tried only after the four
    // kinds above gave nothing.
    if (!defence || !defence->IsWalkable()) continue;
    f32 t = 0.f;
    const f32 distance = SegmentDistanceSq2D(point, defence->GetBegin(), defence->GetEnd(), &t);
    if (distance >= best) continue;
    best = distance;
    target.defence = defence;
    entWall* element = defence->ElementAt(t);
    target.element = element && !element->IsDestroyed() ? element : nullptr;
    if (target.element) position = LayoutPosition(element);
  }
  return target.element != nullptr;
}

// Gathers up to the wanted number of standing towers and elements, spreading from the run nearest
// to the point. The count is lowered for each one taken, so on false the caller can read how many
// are still lacking; what was found stays in the vectors.
bool entBuilder::CollectDefenceTargets(const kmPnt3<float>& point, f32 maxDistance, u32& wanted, bool walkableOnly,
                                       std::vector<entBase*>& towers, std::vector<entBase*>& elements) const {
  constexpr f32 kNoRunYet = 1e16f;
  constexpr f32 kTowerTurnParameter = 0.5f;
  if (wanted == 0) return true;
  entWallDefense* nearest = nullptr;
  f32 best = kNoRunYet, bestT = 0.f;
  for (entBase* entity : LayoutList(entLIST_WALL_DEFENCES)) {
    entWallDefense* defence = AsDefence(entity);
    if (!defence || (walkableOnly && !defence->IsWalkable())) continue;
    f32 t = 0.f;
    const f32 distance = SegmentDistanceSq2D(point, defence->GetBegin(), defence->GetEnd(), &t);
    // The last of equally near runs wins.
    if (distance > best) continue;
    best = distance, bestT = t, nearest = defence;
  }
  if (!nearest || std::sqrt(best) > maxDistance) return false;
  entWall* start = nearest->ElementAt(bestT);
  if (!start) return false;
  const auto take = [&](entWall* found) {
    // A destroyed piece is not counted, but the walk still passes over it to the ones behind.
    if (found->IsDestroyed()) return;
    (found->IsKindOf(entCLASS_TOWER) ? towers : elements).push_back(found);
    // The count is unsigned and must not drop below 0. Each call of this helper therefore follows
    // a check that something is still wanted.
    --wanted;
  };
  take(start);
  // Two walkers leave the starting element in opposite directions. In each round every walker
  // takes one step, so the pieces are gathered outwards on both sides instead of one side being
  // used up first.
  std::vector<entWallDefense::Walker> walkers = {{nearest, start, entWallDefense::kUp},
                                                 {nearest, start, entWallDefense::kDown}};
  // A run is entered once only. Without this, runs joined in a ring by their towers would be
  // walked without end.
  std::vector<const entWallDefense*> visited = {nearest};
  while (wanted > 0 && !walkers.empty()) {
    std::vector<entWallDefense::Walker> next;
    for (entWallDefense::Walker walker : walkers) {
      if (wanted == 0) break;
      if (entWallDefense::FindNextAlong(&walker)) {
        take(walker.current);
        next.push_back(walker);
        continue;
      }
      // At a tower the walk goes on along every other run it stands on.
      if (!walker.current->IsKindOf(entCLASS_TOWER)) continue;
      for (entWallDefense* other : walker.current->GetDefences()) {
        if (std::find(visited.begin(), visited.end(), other) != visited.end()) continue;
        visited.push_back(other);
        // A tower in the first half of the other run sends the walk up, one in the second half
        // sends it down, so it heads into the longer part: a parameter of 0.1 goes up, 0.9 goes
        // down.
        const bool up = walker.current->GetDefenceParameter(other) <= kTowerTurnParameter;
        next.push_back({other, walker.current, up ? entWallDefense::kUp : entWallDefense::kDown});
      }
    }
    walkers = std::move(next);
  }
  return wanted == 0;
}

bool entBuilder::DamageSoldiersInSphere(const kmPnt3<float>& centre, f32 radius, f32 damage, bool side) {
  bool hit = false;
  for (entBase* barracks : LayoutList(entLIST_SOLDIERS)) {
    sgGraphic* node = barracks->GetSceneNode();
    if (barracks->IsRemoved() || barracks->IsDestroyed() || !node || barracks->IsActive() == side) continue;
    const kmSphere sphere = node->GetWorldBoundingSphere();
    const f32 dx = sphere.m_center.x - centre.x, dy = sphere.m_center.y - centre.y, dz = sphere.m_center.z - centre.z;
    const f32 reach = sphere.m_radius + radius;
    if (dx * dx + dy * dy + dz * dz > reach * reach) continue;
    // The fall is started before the troop is killed, and the hit points are read again for the
    // second step, since the call in between works on the same building.
    barracks->ModifyHitPoints(-damage, true);
    if (barracks->GetHitPoints() < kFallenHitPoints) OnBuildingDestroyed(barracks);
    if (barracks->GetHitPoints() < kFallenHitPoints) KillHeldTroop(barracks);
    hit = true;
  }
  return hit;
}

void entBuilder::DamageEnemiesInSphere(const kmPnt3<float>& centre, f32 radius, f32 damage) {
  // The blow is moved to the ground below its centre, so the height at which it went off does not
  // count against troops on the terrain.
  kmPnt3<float> ground = centre;
  ground.z = LayoutTerrainHeight(centre.x, centre.y, centre.z);
  // The list may lose a troop whose last unit falls: walk a copy.
  const entManager::EntityList troops = LayoutList(entLIST_ENEMIES);
  for (entBase* entity : troops) {
    // Because a copy is walked, a troop removed by an earlier strike can still turn up here and
    // has to be passed over.
    if (entity->IsRemoved() || !entity->IsKindOf(entCLASS_ENEMY)) continue;
    proTaskChief* chief = static_cast<entEnemy*>(entity)->GetChief();
    if (!chief || chief->GetMembers().empty()) continue;
    // The troop's formation circle is only a first test for the whole troop; StrikeArea gets the
    // same centre and radius to deal the damage.
    if (!SpheresMeet(chief->GetPosition(), chief->GetFormationRadius(), ground, radius)) continue;
    if (proActionManager* actions = proActionManager::GetInstance())
      actions->GetGlobalChiefA().StrikeArea(*chief, true, ground, radius, damage);
  }
}

bool entBuilder::AddRoadsThroughDefences(const std::vector<kmPnt3<float>>& polyline, u32 roadType) {
  // Starts at the second point, so a path of fewer than two points adds nothing and still returns
  // true.
  for (size_t i = 1; i < polyline.size(); ++i) {
    const kmPnt3<float>&p = polyline[i - 1], &q = polyline[i];
    bool gated = false;
    for (entBase* entity : LayoutList(entLIST_WALL_DEFENCES)) {
      entWallDefense* defence = AsDefence(entity);
      kmPnt3<float> crossing, a, b;
      if (!defence || !DefenceCrossing(*defence, p, q, crossing) || !defence->MakeGateAt(p, q, crossing, &a, &b))
        continue;
      // One segment becomes three roads: up to the gate, away from it, and through it. The gate's
      // two points are shared, which keeps the pieces connected.
      AddExtendedRoad(p, a, roadType);
      AddExtendedRoad(b, q, roadType);
      AddExtendedRoad(a, b, roadType);
      gated = true;
      // At most one run is gated for each segment. AddRoadCuttingDefences is the one that goes on
      // to cut the remaining halves.
      break;
    }
    if (!gated) AddExtendedRoad(p, q, roadType);
  }
  return true;
}

// Cuts the road at the first run that yields a gate and treats both halves the same way. A road
// across two walls ends up as five roads: three outside the gates and one through each.
bool entBuilder::AddRoadCuttingDefences(const kmPnt3<float>& p, const kmPnt3<float>& q, u32 roadType,
                                        const entWallDefense* skip) {
  for (entBase* entity : LayoutList(entLIST_WALL_DEFENCES)) {
    entWallDefense* defence = AsDefence(entity);
    kmPnt3<float> crossing, a, b;
    if (!defence || defence == skip || !DefenceCrossing(*defence, p, q, crossing) ||
        !defence->MakeGateAt(p, q, crossing, &a, &b))
      continue;
    // The run just cut is passed as the one to skip. The halves end at its gate and could be found
    // crossing it again, and the recursion would not end.
    AddRoadCuttingDefences(p, a, roadType, defence);
    AddRoadCuttingDefences(b, q, roadType, defence);
    AddExtendedRoad(a, b, roadType);
    return true;
  }
  AddExtendedRoad(p, q, roadType);
  return true;
}

bool entBuilder::RemoveGateOnSegment(const kmPnt3<float>& p, const kmPnt3<float>& q) {
  for (entBase* entity : LayoutList(entLIST_WALL_DEFENCES)) {
    entWallDefense* defence = AsDefence(entity);
    kmPnt3<float> crossing;
    // The first run crossed decides, and its answer is returned as it is; later runs are not
    // tried.
    if (defence && DefenceCrossing(*defence, p, q, crossing)) return defence->RemoveGateAt(p, q, crossing);
  }
  return false;
}

// Plans a road without building it: collects the stretches outside the walls and the prices of the
// gates it would need. The stretch through a gate is not among the segments.
bool entBuilder::CutSegmentAtDefences(const kmPnt3<float>& p, const kmPnt3<float>& q,
                                      std::vector<std::pair<kmPnt3<float>, kmPnt3<float>>>& segments,
                                      std::vector<GatePrice>& gates, const entWallDefense* skip) {
  for (entBase* entity : LayoutList(entLIST_WALL_DEFENCES)) {
    entWallDefense* defence = AsDefence(entity);
    kmPnt3<float> crossing, a, b;
    if (!defence || defence == skip || !DefenceCrossing(*defence, p, q, crossing)) continue;
    entWall* element = nullptr;
    if (!defence->GetElementAtCrossing(p, q, crossing, &a, &b, &element) || !element) return false;
    const entPrototypeData* data = element->GetPrototypeData();
    // A crossing at an existing door costs nothing, so a price is listed only for an element that
    // would have to be replaced by its gate prototype.
    if (!element->IsKindOf(entCLASS_DOOR) && data && !data->defenseDoor.IsEmpty()) {
      if (const entPrototypeData* gate = entPrototypeDataOf(entFindPrototype(data->defenseDoor.GetText()))) {
        kmPnt3<float> at = LayoutPosition(element);
        at.z += kGateCostHeight;
        gates.push_back({gate->constructionCost, at});
      }
    }
    // Both halves are worked out before the results are joined. Written as a single expression, a
    // true first half would keep the second from running, and its segments and prices would be
    // lost.
    const bool before = CutSegmentAtDefences(p, a, segments, gates, defence);
    const bool after = CutSegmentAtDefences(b, q, segments, gates, defence);
    return before || after;
  }
  segments.emplace_back(p, q);
  return true;
}

bool entBuilder::FindGateOnSegment(const kmPnt3<float>& p, const kmPnt3<float>& q, std::vector<GatePrice>& gates) {
  for (entBase* entity : LayoutList(entLIST_WALL_DEFENCES)) {
    entWallDefense* defence = AsDefence(entity);
    kmPnt3<float> crossing;
    entWall* gate = nullptr;
    if (!defence || !DefenceCrossing(*defence, p, q, crossing) || !defence->GetGateAtCrossing(p, q, crossing, &gate) ||
        !gate)
      continue;
    kmPnt3<float> at = LayoutPosition(gate);
    at.z += kGateCostHeight;
    // Several segments may pass the same gate. It is listed once, judged by x and y alone, but the
    // method still returns true for it.
    const bool listed = std::any_of(gates.begin(), gates.end(), [&](const GatePrice& g) {
      return std::fabs(g.position.x - at.x) <= kSameGateDistance && std::fabs(g.position.y - at.y) <= kSameGateDistance;
    });
    const entPrototypeData* data = gate->GetPrototypeData();
    if (!listed) gates.push_back({data ? data->constructionCost : 0.f, at});
    return true;
  }
  return false;
}

// Lays the existing elements out again between the run's ends. Their number stays as it is, so
// only scale, height and slope are worked out anew, with the first element's prototype as the
// measure for all.
bool entBuilder::RelayoutDefence(entWallDefense* defence) {
  if (!defence || defence->GetElements().empty()) return false;
  const std::vector<entWall*>& elements = defence->GetElements();
  const proPrototype* prototype = elements.front()->GetPrototype();
  const entPrototypeData* data = entPrototypeDataOf(prototype);
  const f32 element = ElementLength(prototype);
  if (!data || !(element > 0.f)) return false;
  const kmPnt3<float>&s0 = defence->GetBegin(), &s1 = defence->GetEnd();
  const kmPnt3<float> d(s1.x - s0.x, s1.y - s0.y, s1.z - s0.z);
  // Not zero, because a run without elements was refused at the top; the divisions below rely on
  // it.
  const u32 n = static_cast<u32>(elements.size());
  const f32 scale = LayoutLength(d) / element / static_cast<f32>(n);
  const f32 heading = std::atan2(d.y, d.x) + (data->walkable ? 0.f : kLayoutHalfTurn);
  for (u32 i = 0; i < n; ++i) {
    kmPnt3<float> position = LayoutLerp(s0, s1, (static_cast<f32>(i) + 0.5f) / static_cast<f32>(n));
    const f32 dh = ComputeElementHeight(position, data->zPerSection, s0, s1, i, n, data->decalZ);
    // The sign goes with the half turn in the heading above, as in LayoutPreviewInner; changing
    // one without the other would tilt the elements against the ground.
    const f32 slope = (data->walkable ? 1.f : -1.f) * dh * scale / element;
    elements[i]->SetLocalMatrix(ElementMatrix(kLayoutHalfTurn, scale, heading, position, slope));
  }
  return true;
}

void entBuilder::RelayoutDefencesInRect(f32 xMin, f32 yMin, f32 xMax, f32 yMax) {
  // The rectangle is widened so that runs just outside it, whose elements may rest on changed
  // ground, are included.
  xMin -= kRelayoutMargin, yMin -= kRelayoutMargin, xMax += kRelayoutMargin, yMax += kRelayoutMargin;
  for (entBase* entity : LayoutList(entLIST_WALL_DEFENCES)) {
    entWallDefense* defence = AsDefence(entity);
    if (!defence || defence->GetElements().empty()) continue;
    const entPrototypeData* data = defence->GetElements().front()->GetPrototypeData();
    const f32 half = data ? data->linearCollisionWidth : 0.f;
    const kmPnt3<float>&b = defence->GetBegin(), &e = defence->GetEnd();
    // Compares bounding boxes, so a diagonal run may be laid out again although it only passes
    // near the rectangle. That costs time but changes nothing wrongly, while a run inside is never
    // missed.
    if (std::min(b.x, e.x) - half > xMax || std::max(b.x, e.x) + half < xMin || std::min(b.y, e.y) - half > yMax ||
        std::max(b.y, e.y) + half < yMin)
      continue;
    RelayoutDefence(defence);
  }
}

bool entBuilder::FindTroopPlacementTarget(const kmPnt3<float>& point, kmPnt3<float>& position,
                                          DefenceTarget& target) const {
  // Has to be cleared first, because FindDefenceTargetNear leaves this field alone and an old
  // ghost would otherwise be taken for a new find.
  target.ghost = nullptr;
  if (!FindDefenceTargetNear(point, position, kTroopPlacementRadius, target)) return false;
  if (!target.ghost) return true;
  const TroopsPackageManager* troops = TroopsPackageManager::GetInstance();
  if (troops && troops->CanJoinGhost(target.ghost)) return true;
  // A ghost the troop cannot join is withdrawn from the target, so the caller does not see it. The
  // position has already been set to the ghost's and stays so; it is meaningful only after true.
  target.ghost = nullptr;
  return false;
}
