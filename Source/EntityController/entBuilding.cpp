/*
 * Joins a building to the roads, the food supply, the terrain and, for bonus buildings, a paid
 * restoration. On placement an access road is laid first, so that the search for the nearest road
 * can find it, and the result is kept in m_roadLink, whose changes are reported to the manager.
 * UpdateRoadConnection then hands the building to the worker pools and to entBuilder, which fills
 * the food link that the building owns. A restoration begins when DoAction takes the gold;
 * recruits then walk in, and UpdateRestoration turns their work into hit points. Loading runs in
 * two steps: Serialize reads the fields, and Link ties them to the other objects.
 */
#include "EntityController/entBuilding.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>

#include "Core/krLogChannelManager.h"
#include "Core/krStreamIO.h"
#include "EntityController/entActionText.h"
#include "EntityController/entBuilder.h"
#include "EntityController/entConstruction.h"
#include "EntityController/entEnemy.h"
#include "EntityController/entGameplayHooks.h"
#include "EntityController/entGranary.h"
#include "EntityController/entGranaryLink.h"
#include "EntityController/entManager.h"
#include "EntityController/entPlayerActionModule.h"
#include "EntityController/entPosing.h"
#include "EntityController/entPrototypeData.h"
#include "EntityController/entSquare.h"
#include "EntityController/entTroopHooks.h"
#include "EntityController/entWorkerPool.h"
#include "EntityController/entWorkerPoolManager.h"
#include "GeneralController/genModuleChrono.h"
#include "Plateform/PlateformUtil.h"
#include "PrototypeController/proGeneralManager.h"
#include "PrototypeController/proTaskChief.h"
#include "PrototypeController/simTransmitter.h"
#include "SceneGraph/sgGraphic.h"
#include "SimulationController/simCity.h"
#include "SimulationController/simModulePathFinding.h"
#include "TERRAINCONTROLLER/tcTerrainController.h"

namespace {

constexpr u32 kPaidColour = 0xFFFFFFFFu;
// The road transfers of the info view: to the granary the food goes to,
// and to the other granaries within reach.
constexpr i32 kServingGranaryTransfer = 0;
constexpr i32 kOtherGranaryTransfer = 4;
constexpr f32 kDegreesPerRadian = 57.29577951308232f;
constexpr f32 kFrontLimit = 45.f;
constexpr f32 kSideLimit = 135.f;
// The access road's path is thinned out at these turn and distance limits.
constexpr f32 kAccessPathTurnDegrees = 10.f;
constexpr f32 kAccessPathMinDistance = 250.f;

// The square that owns a road link, or null.
entSquare* SquareOf(const simRoadLink* link) {
  entBase* owner = link ? link->owner : nullptr;
  // The kind is tested before the cast, since a link's owner may be something other than a square.
  return owner && owner->IsKindOf(entCLASS_SQUARE) ? static_cast<entSquare*>(owner) : nullptr;
}

bool BuildingInPlay() { return genModuleChrono::IsScreenInPlay(); }

}  // namespace

entBuilding::~entBuilding() {
  // No map keeps a departed building among its listeners.
  ListenToMaps(false);
  if (m_pGranaryLink) KR_DELETE(m_pGranaryLink);
}

void entBuilding::SetPrototype(const proPrototype* prototype, bool registerWorkers) {
  entBase::SetPrototype(prototype, registerWorkers);
  // A building that is not in the world neither listens to the maps nor gets a food link here.
  if (!IsInWorld()) return;
  ListenToMaps(true);
  MakeFoodLink();
}

void entBuilding::MakeFoodLink() {
  // Does nothing when a link exists, so both SetPrototype and Link may call it without replacing a
  // loaded one.
  if (m_pGranaryLink || !ProducesFood()) return;
  m_pGranaryLink = KR_NEW(krMEMCAT_DEFAULT, entGranaryLink);
  m_pGranaryLink->SetOwner(this);
}

void entBuilding::ReleaseWorkerPool() {
  entBase::ReleaseWorkerPool();
  if (!IsInWorld()) return;
  ListenToMaps(false);
  if (!m_pGranaryLink) return;
  // The link lets go of its granaries before it is freed. The pointer is then nulled, so that the
  // destructor does not delete it again and MakeFoodLink can build a new one.
  m_pGranaryLink->ClearGranaries();
  m_pGranaryLink->Detach();
  KR_DELETE(m_pGranaryLink);
  m_pGranaryLink = nullptr;
}

void entBuilding::AppendDebugText(std::vector<krStringBasic<char>>& lines) {
  entBase::AppendDebugText(lines);
  char text[96];
  if (m_pGranaryLink) {
    std::snprintf(text, sizeof(text), "P- delta:%d Gr-At:%d", static_cast<i32>(m_pGranaryLink->GetProductionDelta()),
                  static_cast<i32>(m_pGranaryLink->GetGranaries().size()));
    lines.emplace_back(text);
    lines.emplace_back(m_pGranaryLink->GetServingGranary() ? "Granary OK" : "Granary NO");
  }
  // Prints the low 32 bits of the link's address, enough to tell road links apart on screen:
  // 0x7f1234567890 shows as 0x34567890. A building off the road shows 0x0.
  std::snprintf(text, sizeof(text), "Seg ID:0x%x",
                static_cast<u32>(reinterpret_cast<std::uintptr_t>(m_roadLink.link) & 0xFFFFFFFFu));
  lines.emplace_back(text);
}

void entBuilding::ShowInfo() {
  entBase::ShowInfo();
  const entGameplayHooks& hooks = entGameplayHooks::Get();
  // Without a serving granary no transfer is drawn, even if other granaries are within reach.
  if (!m_pGranaryLink || !m_pGranaryLink->GetServingGranary()) return;
  hooks.addRoadTransfer(this, m_pGranaryLink->GetServingGranary(), kServingGranaryTransfer);
  for (entGranary* granary : m_pGranaryLink->GetGranaries())
    hooks.addRoadTransfer(this, granary, kOtherGranaryTransfer);
}

kmPnt3<float> entBuilding::GetDoorPosition() const {
  kmPnt3<float> door;
  if (sgNode* dummy = FindDummy("dummy_door")) {
    dummy->GetWorldPosition(&door);
    return door;
  }
  sgGraphic* node = GetSceneNode();
  if (!node) return door;
  node->GetWorldPosition(&door);
  const entPrototypeData* data = GetPrototypeData();
  // Without a door dummy, the door is taken to lie half the footprint's depth in front of the
  // node: a depth of 600 puts it 300 along the forward axis, held in world[4] to world[6]. Without
  // a prototype it falls on the node's own position.
  const f32 half = data ? data->footprintDepth * 0.5f : 0.f;
  const kmMatrix4& world = node->GetWorldMatrix();
  return kmPnt3<float>(door.x + world[4] * half, door.y + world[5] * half, door.z + world[6] * half);
}

namespace {

// The door dummy's offset from the node, along the node's side (x) and
// forward (y) axes; false without the dummy or the node.
bool DoorOffset(const entBuilding& building, f32& side, f32& forward) {
  sgNode* dummy = building.FindDummy("dummy_door");
  sgGraphic* node = building.GetSceneNode();
  if (!dummy || !node) return false;
  kmPnt3<float> door, centre;
  dummy->GetWorldPosition(&door);
  node->GetWorldPosition(&centre);
  const kmMatrix4& world = node->GetWorldMatrix();
  const f32 dx = door.x - centre.x, dy = door.y - centre.y, dz = door.z - centre.z;
  // Dot products with the node's axes turn the world offset into the building's own frame. If the
  // forward axis points along world x, a door 300 farther along x gives forward 300 and side 0.
  // The results are in world units as long as the axes have unit length.
  side = dx * world[0] + dy * world[1] + dz * world[2];
  forward = dx * world[4] + dy * world[5] + dz * world[6];
  return true;
}

}  // namespace

kmPnt3<float> entBuilding::GetDoorOnFootprint() const {
  f32 side = 0.f, forward = 0.f;
  const entPrototypeData* data = GetPrototypeData();
  if (!data || !DoorOffset(*this, side, forward)) return GetDoorPosition();
  const f32 halfSide = data->footprintWidth * 0.5f, halfForward = data->footprintDepth * 0.5f;
  // Moves the door out to the edge it is nearest to in proportion. With a footprint 400 wide and
  // 600 deep, a door at side 100 and forward 270 has ratios 0.5 and 0.9, so forward becomes 300
  // and side stays 100. A tie goes to the front or back, and a zero size counts as ratio 0 so that
  // nothing is divided by it.
  const f32 sideRatio = halfSide > 0.f ? std::fabs(side) / halfSide : 0.f;
  const f32 forwardRatio = halfForward > 0.f ? std::fabs(forward) / halfForward : 0.f;
  if (forwardRatio >= sideRatio)
    forward = std::copysign(halfForward, forward);
  else
    side = std::copysign(halfSide, side);
  kmPnt3<float> at;
  // The node needs no null test, since DoorOffset has already succeeded with it.
  sgGraphic* node = GetSceneNode();
  node->GetWorldPosition(&at);
  const kmMatrix4& world = node->GetWorldMatrix();
  at.x += side * world[0] + forward * world[4];
  at.y += side * world[1] + forward * world[5];
  // Only x and y were moved, so the height comes from the terrain at the new spot. Without a
  // terrain it stays at the node's height.
  if (const tcTerrainController* terrain = tcTerrainController::GetInstance()) terrain->GetPositionHeight(at);
  return at;
}

i32 entBuilding::GetDoorSide() const {
  f32 side = 0.f, forward = 0.f;
  if (!DoorOffset(*this, side, forward)) return 0;
  // The angle is 0 straight ahead and grows towards the positive side axis. A door at side 100,
  // forward 0 is at 90 degrees and gives -1, side -100 gives 1, and one straight behind is at 180
  // and gives 2. A building without a door dummy answers 0, the same as a front door.
  const f32 angle = std::atan2(side, forward) * kDegreesPerRadian;
  if (angle >= -kFrontLimit && angle <= kFrontLimit) return 0;
  if (angle >= -kSideLimit && angle < -kFrontLimit) return 1;
  if (angle > kFrontLimit && angle <= kSideLimit) return -1;
  return 2;
}

void entBuilding::OnPlaced() {
  if (!IsKindOf(entCLASS_SOLDIER)) LayAccessRoad();
  ConnectToNearestRoad();
  RefreshGroundCarpet();
  LevelTerrain();
}

void entBuilding::LayAccessRoad() {
  const kmPnt3<float> door = GetDoorPosition();
  simModuleRoadGraph* roads = simModuleRoadGraph::GetInstance();
  if (roads) {
    simRoadLink* nearest = nullptr;
    kmPnt3<f32> point;
    const f32 distance = roads->FindNearestRoad(nearest, point, door);
    // The path finder is fetched only when the nearest road is farther than kAccessRoadDistance. A
    // nearer road leaves paths null, and no road is laid.
    simModulePathFinding* paths = distance > kAccessRoadDistance ? simModulePathFinding::GetInstance() : nullptr;
    simPath path;
    simRoadLink* reached = nullptr;
    if (paths && paths->FindPathToRoad(path, door, reached) && !path.empty()) {
      // The path bends round what it crosses, is thinned out and laid as a
      // plain road, with gates where it passes defences.
      if (entPosing* posing = entPosing::GetInstance()) posing->RouteAroundObstacles(path);
      SimplifyPolyline(path, kAccessPathTurnDegrees, kAccessPathMinDistance);
      // Thinning can leave a single point, which makes no road segment. The nearest road point
      // found above then serves as the other end.
      if (path.size() == 1) path.push_back(point);
      if (entBuilder* builder = entBuilder::GetInstance())
        builder->AddRoadsThroughDefences(path, simROAD_PLAIN);
      else
        for (std::size_t i = 0; i + 1 < path.size(); ++i) roads->AddRoad(path[i], path[i + 1], simROAD_PLAIN, nullptr);
    }
  }
}

void entBuilding::LeaveSquare() {
  // Reads both the state and the link, so it has to run before either is reset.
  if (m_roadLink.state != entRoadLink::kSquare) return;
  if (entSquare* square = SquareOf(m_roadLink.link)) square->ClearEntity(this);
}

void entBuilding::DetachFromRoad() {
  // A building on a square also leaves its cell, and it leaves the link in
  // every state: the link must not keep a building that went.
  LeaveSquare();
  if (m_roadLink.link) m_roadLink.link->RemoveEntity(this);
  m_roadLink.link = nullptr;
  m_roadLink.state = entRoadLink::kNone;
  NoteRoadConnectionChange();
}

void entBuilding::NoteRoadConnectionChange() {
  if (entManager* manager = entManager::GetInstance()) manager->NoteRoadConnectionChange();
}

entRoadLink& entBuilding::RoadLink() {
  // Handing out a writable link counts as a change, because the caller may alter it. The notice
  // goes out before the write, so a reference kept for later use gives no further notice.
  NoteRoadConnectionChange();
  return m_roadLink;
}

void entBuilding::ConnectToNearestRoad() {
  // The old link and cell are given up first, so that the building is not listed on two roads at
  // once.
  DetachFromRoad();
  const kmPnt3<float> door = GetDoorPosition();
  // The door stands in as the connection point until a road is found, and remains so if none is
  // near enough.
  m_roadLink.point = door;
  simModuleRoadGraph* roads = simModuleRoadGraph::GetInstance();
  if (!roads) return;
  simRoadLink* link = nullptr;
  kmPnt3<f32> point;
  const f32 distance = roads->FindNearestRoad(link, point, door);
  // The limit itself is too far: a road at exactly kConnectDistance does not connect.
  if (!link || distance >= kConnectDistance) return;
  // On a square, the building takes the cell under its own position.
  entSquare* square = SquareOf(link);
  kmPnt3<float> at;
  if (square && GetSceneNode()) GetSceneNode()->GetWorldPosition(&at);
  // The square may refuse the cell. The building is then linked as standing beside the road, and
  // LeaveSquare will later have no cell to clear.
  m_roadLink.state =
      square && GetSceneNode() && square->SetCellEntity(at, this) ? entRoadLink::kSquare : entRoadLink::kBeside;
  m_roadLink.link = link;
  m_roadLink.point = point;
  link->AddEntity(this);
  NoteRoadConnectionChange();
}

void entBuilding::ConnectAndFlagRoad(u32 mask) {
  // The qualified name calls this class's own version, even where a derived class overrides it.
  entBuilding::ConnectToNearestRoad();
  if (m_roadLink.IsLinked() && m_roadLink.link) m_roadLink.link->SetFlags(mask, true);
}

void entBuilding::ConnectToRoadLink(simRoadLink* link) {
  // The caller chooses the link here instead of the nearest road, but the old one must be left
  // first all the same.
  DetachFromRoad();
  m_roadLink.Attach(link, this, GetDoorPosition(), kNewRoadDistanceSq);
  NoteRoadConnectionChange();
}

void entBuilding::OnRoadLinkRemoved(simRoadLink* link) {
  if (!link || link != m_roadLink.link) return;
  // The link is going and drops its list itself; the square keeps no cell
  // for the building until it connects again.
  LeaveSquare();
  // Nulled without RemoveEntity, and before reconnecting: the DetachFromRoad inside
  // ConnectToNearestRoad then finds no link and does not touch the one that is going.
  m_roadLink.link = nullptr;
  m_roadLink.state = entRoadLink::kNone;
  NoteRoadConnectionChange();
  ConnectToNearestRoad();
}

void entBuilding::UpdateRoadConnection() {
  if (entWorkerPoolManager* workers = entWorkerPoolManager::GetInstance(); workers && GetWorkerPool())
    workers->FillEmployer(this);
  if (entBuilder* builder = entBuilder::GetInstance(); builder && m_pGranaryLink) {
    // The two searches cannot share their distances, as each resets the field to its own radius.
    // The marker is updated after both, when the food link is current.
    builder->LinkProducerToGranary(this);
    builder->CollectReachableGranaries(m_pGranaryLink);
  }
  if (m_pGranaryLink) UpdateGranaryMarker();
  if (entConstruction* construction = entConstruction::GetInstance(); construction && IsBonusBuilding())
    construction->AddBonusBuilding(this);
}

void entBuilding::Destroy() {
  entTroopHooks::Get().clearSelection();
  RemoveGroundCarpet();
  RestoreTerrain();
  DetachFromRoad();
  if (entConstruction* construction = entConstruction::GetInstance()) construction->RemoveBonusBuilding(this);
  DisbandTroops();
  entBase::Destroy();
  // Comes last, when the building has left the road and the base class has finished with it, so
  // the city renews its links without it.
  if (simCity* city = simCity::GetInstance()) city->UpdateFoodBonusLinks();
}

bool entBuilding::Serialize(krStreamIO* stream) {
  if (!entBase::Serialize(stream)) return false;
  const bool loading = stream->GetSerializeMode() == krSERIALIZE_LOAD;
  // Saving writes kVersion and therefore all blocks below, while loading replaces it with the
  // record's number. A version 3 record holds the ground quality, the food link and the carpet
  // detail, but no recruits or restoration, and those members keep the values they had.
  u32 version = kVersion;
  if (!krStreamMove(stream, &version, 4)) return false;
  // A newer record leaves the building's own fields as they are.
  if (loading && version > kVersion) return true;
  if (version >= 5) {
    u32 count = static_cast<u32>(m_recruitsWalking.size());
    if (!krStreamMove(stream, &count, 4)) return false;
    if (loading) {
      // The count is checked against the stream before the list is sized by it, so a damaged
      // record cannot ask for a huge allocation.
      if (!krStreamFits(stream, count, 4)) {
        KR_LOG(krLOG_FAILED, "entbuilding: %u recruits do not fit in the record", count);
        return false;
      }
      m_recruitsWalking.assign(count, 0.f);
    }
    if (count && stream->Serialize(m_recruitsWalking.data(), 4, count) != count) return false;
  }
  if (version >= 4) {
    // Two unused words keep their place in the record, so the fields after them stay at the same
    // offset.
    u32 unused[2] = {0, 0};
    if (!krStreamMove(stream, &m_recruitsAtWork, 4) || stream->Serialize(unused, 4, 2) != 2 ||
        !krStreamMove(stream, &m_restoration, 4) || !krStreamMove(stream, &m_bRestorationPaid, 1))
      return false;
  }
  if (version >= 3 && !krStreamMove(stream, &m_groundQuality, 4)) return false;
  if (version >= 2) {
    // The flag tells a loader whether a link record follows. When it reads 0, a link the building
    // already has is left alone.
    u8 present = m_pGranaryLink ? 1 : 0;
    if (!krStreamMove(stream, &present, 1)) return false;
    if (present) {
      // The link's own record: the granary's key and the road distance.
      if (loading && !krStreamHolds(stream, 8)) return false;
      if (loading && !m_pGranaryLink) m_pGranaryLink = KR_NEW(krMEMCAT_DEFAULT, entGranaryLink);
      if (!m_pGranaryLink->Serialize(stream)) return false;
      m_pGranaryLink->SetOwner(this);
    }
  }
  if (version >= 1 && !krStreamMove(stream, &m_carpetLod, 4)) return false;
  // This tail belongs to all versions handled here. The order of the spare bytes, 1, 0, 2, 3, is
  // part of the format and must not be tidied.
  const bool done = krStreamMove(stream, &m_spare[1], 1) && krStreamMove(stream, &m_spare[0], 1) &&
                    krStreamMove(stream, &m_spare[2], 1) && krStreamMove(stream, &m_spare[3], 1) &&
                    m_roadLink.Serialize(stream) && krStreamMove(stream, &m_carpetId, 4);
  // Reported even when the tail failed, because the road link may have been partly read by then.
  if (loading) NoteRoadConnectionChange();
  return done;
}

bool entBuilding::Link() {
  entBase::Link();
  if (m_pGranaryLink) m_pGranaryLink->Relink();
  // A producer saved without its food link (written by a tool that knew no
  // monthly table) makes it now, or its food would never reach a granary.
  if (!m_pGranaryLink) MakeFoodLink();
  // Must run before the link is used below. The building is then put on the road's list, as
  // ConnectToNearestRoad does for a newly placed one.
  m_roadLink.LinkSituation();
  if (m_roadLink.link) m_roadLink.link->AddEntity(this);
  NoteRoadConnectionChange();
  if (entConstruction* construction = entConstruction::GetInstance(); construction && IsBonusBuilding())
    construction->AddBonusBuilding(this);
  return true;
}

void entBuilding::RemoveFromWorld() {
  entBase::RemoveFromWorld();
  // Drops the granaries in reach but keeps the link object, which ReleaseWorkerPool or the
  // destructor frees.
  if (m_pGranaryLink) m_pGranaryLink->ClearGranaries();
}

void entBuilding::GetTargetPoint(kmPnt3<float>* target) {
  if (!target) return;
  *target = m_roadLink.IsLinked() ? m_roadLink.point : GetDoorPosition();
}

bool entBuilding::IsBonusBuilding() const {
  const entPrototypeData* data = GetPrototypeData();
  return data && data->bonusBuilding;
}

bool entBuilding::CanDoAction(u32 action) {
  // During play a bonus building offers nothing but its repair, and that only until it is paid;
  // the base class's rules are not consulted.
  if (IsBonusBuilding() && BuildingInPlay()) return action == entACTION_REPAIR && !m_bRestorationPaid;
  return entBase::CanDoAction(action);
}

bool entBuilding::IsActionEnabled(u32 action) {
  if (IsBonusBuilding() && BuildingInPlay()) return action == entACTION_REPAIR && !m_bRestorationPaid;
  return entBase::IsActionEnabled(action);
}

bool entBuilding::DoAction(u32 action) {
  if (!IsBonusBuilding() || !BuildingInPlay()) return entBase::DoAction(action);
  if (action != entACTION_REPAIR || m_bRestorationPaid) return false;
  const entGameplayHooks& hooks = entGameplayHooks::Get();
  // The prototype data cannot be null here, since IsBonusBuilding has just found its flag there.
  const f32 cost = static_cast<f32>(GetPrototypeData()->bonusCost);
  // Gold equal to the cost does not buy it; the action is consumed anyway.
  if (simCity::CanAfford(std::nextafter(cost, std::numeric_limits<f32>::infinity()))) {
    simCity::ChangeGold(-cost);
    if (GetSceneNode()) {
      kmPnt3<float> at;
      GetSceneNode()->GetWorldPosition(&at);
      hooks.showFloatingNumber(cost, at, kPaidColour);
    }
    // From here on the repair action is refused, so the cost is not taken twice, and
    // UpdateRestoration keeps the workers that arrive.
    m_bRestorationPaid = 1;
  }
  return true;
}

namespace {

// The transmitter's value of each impact kind shown on the influence maps,
// and whether only a positive value counts as emitting.
struct entImpactKey {
  u32 kind;
  const char* key;
};
constexpr entImpactKey kImpactKeys[] = {
    {0, "FaithImpact"}, {1, "SafetyImpact"}, {5, "LeisureImpact"}, {8, "WaterImpact"}, {9, "HealthImpact"},
};

const entImpactKey* FindImpactKey(u32 kind) {
  for (const entImpactKey& entry : kImpactKeys)
    if (entry.kind == kind) return &entry;
  return nullptr;
}

}  // namespace

f32 entBuilding::GetImpactValue(u32 kind) const {
  const entPrototypeData* data = GetPrototypeData();
  const entImpactKey* entry = FindImpactKey(kind);
  // A kind without an entry in kImpactKeys yields 0. Kind 7 is such a case: HasImpact knows its
  // flag, but no value is read for it.
  return data && data->transmitter && entry ? data->transmitter->GetReal(entry->key) : 0.f;
}

bool entBuilding::HasImpact(u32 kind) const {
  const entPrototypeData* data = GetPrototypeData();
  const simTransmitter* t = data ? data->transmitter : nullptr;
  if (!t) return false;
  // The transmitter's emit flags: faith, safety (with troops too), leisure,
  // food, water and health.
  switch (kind) {
    case 0:
      return t->m_bEmitsFaith != 0;
    case 1:
      return t->m_bEmitsSafety != 0;
    case 5:
      return t->m_bEmitsLeisure != 0;
    case 7:
      return t->m_bProducesFood != 0;
    case 8:
      return t->m_bEmitsWater != 0;
    case 9:
      return t->m_bEmitsHealth != 0;
    default:
      return false;
  }
}

bool entBuilding::IsRecruitingFull() const {
  const entPrototypeData* data = GetPrototypeData();
  const i32 needed = data ? data->bonusWorkers : 0;
  // Counts recruits on the way together with those at work: 4 walking and 6 working fill a need of
  // 10. Without prototype data the need is 0, which counts as full.
  return static_cast<i32>(m_recruitsWalking.size()) + m_recruitsAtWork >= needed;
}

bool entBuilding::CanRecruit() const {
  const entWorkerPool* pool = GetWorkerPool();
  // Measures against the members of the pool, where IsRecruitingFull measures against the
  // prototype's need.
  return pool && static_cast<i32>(m_recruitsWalking.size()) + m_recruitsAtWork < pool->GetMemberCount();
}

void entBuilding::AddRecruit() {
  const entWorkerPool* pool = GetWorkerPool();
  if (!pool || IsRecruitingFull() || static_cast<i32>(m_recruitsWalking.size()) >= pool->GetMemberCount()) return;
  // A recruit enters at the back with progress 0, and all recruits advance by the same amount, so
  // the front one is the farthest along. UpdateRestoration relies on this order.
  m_recruitsWalking.push_back(0.f);
}

void entBuilding::RemoveRecruit() {
  // Takes the front recruit, the one closest to arriving.
  if (!m_recruitsWalking.empty()) m_recruitsWalking.erase(m_recruitsWalking.begin());
}

void entBuilding::FireRecruit() { m_recruitsAtWork = std::max(m_recruitsAtWork - 1, 0); }

namespace {

// How near an enemy troop stops the restoration while an army is out.
constexpr f32 kRestorationThreatDistance = 20000.f;

bool EnemyTroopWithin(const kmPnt3<float>& point, f32 radius) {
  const entManager* manager = entManager::GetInstance();
  if (!manager) return false;
  for (const entBase* entity : manager->GetList(entLIST_ENEMIES)) {
    if (!entity->IsKindOf(entCLASS_ENEMY) || entity->IsRemoved()) continue;
    const proTaskChief* chief = static_cast<const entEnemy*>(entity)->GetChief();
    // Troops led by the player, or without a chief, do not count as a threat.
    if (!chief || chief->IsPlayer()) continue;
    const kmPnt3<float>& at = chief->GetPosition();
    const f32 dx = at.x - point.x, dy = at.y - point.y, dz = at.z - point.z;
    // Squares are compared to spare the root. A troop at exactly the radius is not within it.
    if (dx * dx + dy * dy + dz * dz < radius * radius) return true;
  }
  return false;
}

}  // namespace

void entBuilding::UpdateRestoration(u32 elapsedMs) {
  const proGeneralManager* generals = proGeneralManager::GetInstance();
  if (generals && generals->IsAnyArmyActive()) {
    kmPnt3<float> at(0.f, 0.f, 0.f);
    if (sgGraphic* node = GetSceneNode()) node->GetWorldPosition(&at);
    // While the threat lasts the whole step is skipped: recruits do not advance, nothing is
    // repaired and the head counts stay as they are.
    if (EnemyTroopWithin(at, kRestorationThreatDistance)) return;
  }
  const entWorkerPool* pool = GetWorkerPool();
  const entPrototypeData* data = GetPrototypeData();
  if (!pool || !data) return;
  simCity* city = simCity::GetInstance();
  const f32 recruitMs = city ? static_cast<f32>(city->GetParams()->TimeRecruit) : kDefaultTimeRecruitMs;
  const f32 elapsed = static_cast<f32>(elapsedMs);
  // A recruit time of 0 would divide by zero, so recruits then stay where they are.
  if (recruitMs != 0.f && !m_recruitsWalking.empty()) {
    // Each step adds its share of the recruit time: 500 ms of 2000 adds 0.25, so a recruit arrives
    // on the fourth such step.
    for (f32& progress : m_recruitsWalking) progress = std::min(progress + elapsed / recruitMs, 1.f);
    // At most one recruit arrives in a call. Others that have also reached 1 wait at the front and
    // follow in the next calls.
    if (m_recruitsWalking.front() >= 1.f) {
      m_recruitsWalking.erase(m_recruitsWalking.begin());
      ++m_recruitsAtWork;
    }
  }
  if (m_recruitsAtWork > 0) {
    const f32 max = GetDamagePoints();
    // Progress is worked out from the present hit points, so damage taken meanwhile sets the
    // restoration back. A building without damage points counts as whole.
    const f32 base = max > 0.f ? GetHitPoints() / max : 1.f;
    const f32 workers = data->bonusWorkers > 0 ? static_cast<f32>(m_recruitsAtWork) / data->bonusWorkers : 1.f;
    const f32 time = data->bonusTimeMs > 0 ? elapsed / static_cast<f32>(data->bonusTimeMs) : 1.f;
    // With 400 of 1000 hit points, 5 of 10 workers and 1000 of 10000 ms, the step adds 0.5 * 0.1
    // to 0.4, which gives 0.45 and 450 hit points. A missing need or time counts as a factor of 1,
    // and the cap keeps the hit points from passing the maximum.
    m_restoration = std::min(base + workers * time, 1.f);
    SetHitPoints(max * m_restoration);
    if (m_restoration >= 1.f) Repair(true);
    UpdateDamageLOD(false);
  }
  const i32 members = pool->GetMemberCount();
  if (!m_bRestorationPaid) {
    m_recruitsAtWork = 0;
  } else if (m_restoration >= 1.f) {
    // Once the building is whole, all members of the pool count as being at work.
    m_recruitsAtWork = members;
  } else {
    // The pool may have shrunk, so workers on site are kept first and walkers are dropped until
    // the sum fits. With 5 members, 4 at work and 3 walking, two walkers go.
    m_recruitsAtWork = std::min(m_recruitsAtWork, members);
    while (!m_recruitsWalking.empty() && static_cast<i32>(m_recruitsWalking.size()) + m_recruitsAtWork > members)
      m_recruitsWalking.erase(m_recruitsWalking.begin());
  }
}

bool entBuilding::GetActionText(u32 action, krWString* text, krWString* hint) {
  // The restoration texts give way to the base class's once the building is whole.
  if (!IsBonusBuilding() || !BuildingInPlay() || m_restoration >= 1.f)
    return entBase::GetActionText(action, text, hint);
  if (action != entACTION_REPAIR || !text || !hint) return false;
  const krWString name = entActionKeyText(action);
  const krWString profit = entLocalText("GAMEPLAYACTION_TEXT_PROFIT");
  // The text is passed as an argument, not as the format, so a percent sign in a translation is
  // printed as it stands.
  entFormatWide(*text, "%ls", name.GetText());
  // The cost follows the label without decimals, so 500 is shown as 500.
  entFormatWide(*hint, "%ls %0.f", profit.GetText(), static_cast<f64>(GetPrototypeData()->bonusCost));
  return true;
}
