/*
 * Turns a drawn polygon into a working farm plot and keeps it tied to its layer, the roads and a
 * granary. FieldCreateFieldInLayer runs the build in a fixed order: layer, outline, prototype,
 * flock, registration, carpet, crops, and at the end OnPlaced, which finds or lays a road and
 * connects workers and granary. The outline is the shared source from which area, bounds, places,
 * crops, flock and centre are derived. Hit points reaching or leaving zero hide or show the crops.
 * A loaded field restores its values in SerializeField and rebuilds its outside connections in
 * Link.
 */
#include "EntityController/entField.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "Core/krLogChannelManager.h"
#include "Core/krStreamIO.h"
#include "EntityController/entBuilder.h"
#include "EntityController/entClassRegistry.h"
#include "EntityController/entFixedField.h"
#include "EntityController/entFlockAnim.h"
#include "EntityController/entGranaryLink.h"
#include "EntityController/entGraphics.h"
#include "EntityController/entManager.h"
#include "EntityController/entPlaces.h"
#include "EntityController/entPosing.h"
#include "EntityController/entPrototypeData.h"
#include "EntityController/entWorkerPoolManager.h"
#include "Math/kmMatrix4.h"
#include "Math/kmPolygonFunc.h"
#include "SceneGraph/sgGraphic.h"
#include "SectorController/secCarpetLayer.h"
#include "SectorController/secCarpetPolygon.h"
#include "SimulationController/simCity.h"
#include "SimulationController/simModulePathFinding.h"
#include "SimulationController/simSurfaceModule.h"
#include "SimulationController/simTerritoryModule.h"
#include "TERRAINCONTROLLER/tcTerrainController.h"
#include "Win32/plCrt.h"

namespace {

constexpr f32 FieldkTwoPi = 6.28318530718f;
// Brings a Rand result of 0 to 32767 into the range from 0 up to, but not including, 1; 16384
// becomes 0.5.
constexpr f32 FieldkRandScale = 1.f / 32768.f;
constexpr f32 FieldkFullWeight = 1.f;
// Crops are built with two levels of detail.
constexpr u32 FieldkCropLevels = 2;
// The refresh limit of the path-finding road grid after a field is placed.
constexpr f32 FieldkRoadGridLimit = 0.f;

// Without a terrain controller the ground counts as flat at height 0, so the geometry here still
// gets a usable z.
f32 FieldTerrainHeight(f32 x, f32 y) {
  const tcTerrainController* terrain = GetTerrainController();
  return terrain ? terrain->GetHeight(x, y) : 0.f;
}

// Sums the horizontal lengths of the steps and ignores height. An empty path or a single point
// gives 0, which OnPlaced relies on to know that a long path has at least two points.
f32 FieldPathLength(const simPath& path) {
  f32 length = 0.f;
  for (size_t i = 1; i < path.size(); ++i) length += std::hypot(path[i].x - path[i - 1].x, path[i].y - path[i - 1].y);
  return length;
}

}  // namespace

// As a building's: the road graph and the granaries may be gone already.
entField::~entField() {
  if (m_pGranaryLink) KR_DELETE(m_pGranaryLink);
}

void entField::SetPrototype(const proPrototype* prototype, bool registerWorkers) {
  entGroup::SetPrototype(prototype, registerWorkers);
  // The link is made once: a second call with another prototype keeps the existing one. Kinds that
  // produce no food stay without it, so users of m_pGranaryLink must test for null.
  if (IsInWorld() && ProducesFood() && !m_pGranaryLink) {
    m_pGranaryLink = KR_NEW(krMEMCAT_DEFAULT, entGranaryLink);
    m_pGranaryLink->SetOwner(this);
  }
}

// Gives up the granary connection for good, after the group's own release. The link is cleared and
// detached from its granaries while they can still be reached, and the pointer is nulled so that
// neither the destructor nor a later call touches it again.
void entField::ReleaseWorkerPool() {
  entGroup::ReleaseWorkerPool();
  if (!IsInWorld() || !m_pGranaryLink) return;
  m_pGranaryLink->ClearGranaries();
  m_pGranaryLink->Detach();
  KR_DELETE(m_pGranaryLink);
  m_pGranaryLink = nullptr;
}

void entField::Repair(bool free) {
  entBase::Repair(free);
  SetCropsHidden(false);
  ClaimCells();
}

// The prototype's cost is a price per unit of area: an area of 200 at a construction cost of 3
// costs 600. Without prototype data the field costs nothing.
f32 entField::GetCost() const {
  const entPrototypeData* data = GetPrototypeData();
  return data ? data->constructionCost * m_area : 0.f;
}

// One worker for each started share of the area, up to the group's limit. With a worker area of
// 100 and a limit of 4, an area of 250 gives 2.5, rounded up to 3, while an area of 900 would want
// 9 and gets 4.
u32 entField::GetMaxWorkers() const {
  const u32 most = entGroup::GetMaxWorkers();
  const entPrototypeData* data = GetPrototypeData();
  const f32 share = data ? data->workerArea : 0.f;
  // The negated comparison also turns away a share that is not a number, so the division below has
  // a positive divisor.
  if (most == 0 || !(share > 0.f)) return 0;
  const f32 wanted = std::ceil(m_area / share);
  return wanted < static_cast<f32>(most) ? plCrt::ClampToInteger<u32>(wanted) : most;
}

// ---- the outline and the layer ---------------------------------------------------

void entField::SetPolygon(const kmPolygonContour& points) {
  // Everything derived from the outline is refreshed here together, so a change of shape must come
  // through this method. The contour is expected closed, its last point repeating the first, as
  // GetCentre and the flock drop that point.
  m_outline = points;
  m_area = kmPolygonArea(m_outline) * kAreaScale;
  if (m_outline.empty()) {
    std::fill(m_bounds, m_bounds + 4, 0.f);
  } else {
    // The bounds are kept as least x, least y, greatest x, greatest y. They start from a real
    // vertex, not from zero, so that a field far from the origin does not get a box stretching
    // back to it.
    m_bounds[0] = m_bounds[2] = m_outline[0].x;
    m_bounds[1] = m_bounds[3] = m_outline[0].y;
    for (const kmPnt2<float>& p : m_outline) {
      m_bounds[0] = std::min(m_bounds[0], p.x);
      m_bounds[1] = std::min(m_bounds[1], p.y);
      m_bounds[2] = std::max(m_bounds[2], p.x);
      m_bounds[3] = std::max(m_bounds[3], p.y);
    }
  }
  MakePlaces()->SetFromPolygon(m_outline);
}

void entField::GetSurfaceBounds(f32 out[4]) const { std::copy(m_bounds, m_bounds + 4, out); }

// Takes the field out of the world: first its carpet polygon, then its entry in the manager, then
// its visible nodes. Destroy repeats these steps itself when no layer removes the area.
void entField::OnDroppedFromSurface() {
  RemoveCarpetPolygon();
  if (entManager* manager = entManager::GetInstance()) manager->RemoveEntity(this);
  Hide();
}

void entField::AddToLayer() {
  if (m_pLayer) m_pLayer->AddArea(this);
}

void entField::AddCarpetPolygon() {
  secCarpetLayer* carpet = m_pLayer ? m_pLayer->GetCarpetLayer() : nullptr;
  // The id is kept because it is the one handle by which the polygon can later be removed or
  // changed in strength; -1 means there is none.
  if (carpet) m_carpetId = static_cast<i32>(carpet->AddOutline(m_outline, FieldkFullWeight));
}

void entField::RemoveCarpetPolygon() {
  secCarpetLayer* carpet = m_pLayer ? m_pLayer->GetCarpetLayer() : nullptr;
  if (carpet && m_carpetId >= 0) carpet->RemovePolygon(static_cast<u32>(m_carpetId));
  // Resetting the id makes a second removal do nothing.
  m_carpetId = -1;
}

// Lays the layer's repeating tile pattern over the bounding box and plants a crop in each filled
// cell whose whole square lies within the outline. It needs the layer and the outline set
// beforehand, and the flock created if animals are wanted, since it ends by placing them.
void entField::PlantCrops() {
  m_cropCount = 0;
  EnsureSceneNode();
  const f32 cx0 = (m_bounds[0] + m_bounds[2]) * 0.5f, cy0 = (m_bounds[1] + m_bounds[3]) * 0.5f;
  kmMatrix4 centre;
  centre.SetTranslationMatrix(kmPnt3<float>(cx0, cy0, FieldTerrainHeight(cx0, cy0)));
  // The group's node is moved to the middle of the bounding box, at ground height, before members
  // are added under it.
  SetLocalMatrix(centre);
  if (m_pLayer) {
    const u32 w = m_pLayer->GetTileWidth(), d = m_pLayer->GetTileDepth();
    const u32 nx = m_pLayer->GetDivWidth(), ny = m_pLayer->GetDivHeight();
    const f32 h = m_pLayer->GetBorderLimit();
    const std::vector<krString>& names = m_pLayer->GetObjects();
    // A tile or a cut of no size plants nothing (it would divide by 0).
    if (w && d && nx && ny && !names.empty()) {
      // The range of tiles that the bounding box touches, first and last included. Cells of these
      // tiles that fall outside the field are rejected below.
      const i64 tx0 = plCrt::ClampToInteger<i64>(m_bounds[0] / static_cast<f32>(w));
      const i64 tx1 = plCrt::ClampToInteger<i64>(m_bounds[2] / static_cast<f32>(w));
      const i64 ty0 = plCrt::ClampToInteger<i64>(m_bounds[1] / static_cast<f32>(d));
      const i64 ty1 = plCrt::ClampToInteger<i64>(m_bounds[3] / static_cast<f32>(d));
      for (i64 tx = tx0; tx <= tx1; ++tx) {
        for (i64 ty = ty0; ty <= ty1; ++ty) {
          for (u32 i = 0; i < nx; ++i) {
            for (u32 j = 0; j < ny; ++j) {
              if (!m_pLayer->GetFilling(i, j)) continue;
              // Unsigned arithmetic, as the pattern was laid out.
              const u32 ucx = w / (2 * nx) + static_cast<u32>(tx) * w + (w / nx) * i;
              // The centre of the cell in world units: half a cell, plus the tile's origin, plus
              // the cells before it. Across x, with a width of 400 cut in 4, tile 2 and cell 1
              // give 50 + 800 + 100 = 950. The divisions drop remainders, so a width of 100 cut in
              // 3 has centres at 16, 49 and 82.
              const u32 ucy = d / (2 * ny) + static_cast<u32>(ty) * d + (d / ny) * j;
              const f32 cx = static_cast<f32>(ucx), cy = static_cast<f32>(ucy);
              // The corners of a square reaching h to each side of the centre. Testing them, and
              // not just the centre, keeps crops from hanging over the field's edge.
              const kmPnt2<float> corners[4] = {{cx - h, cy - h}, {cx - h, cy + h}, {cx + h, cy + h}, {cx + h, cy - h}};
              bool inside = true;
              for (const kmPnt2<float>& c : corners) inside = inside && kmIsPointInPolygon(m_outline, c, true);
              if (!inside) continue;
              // A random draw scaled to the list: 16384 with 3 names gives 1.5 and so name 1. The
              // minimum taken below keeps the index on the last name if the product should reach
              // the list's size.
              const size_t pick = static_cast<size_t>(static_cast<f32>(plCrt::Rand()) * FieldkRandScale *
                                                      static_cast<f32>(names.size()));
              const proPrototype* crop = entFindPrototype(names[std::min(pick, names.size() - 1)].GetText());
              if (!crop) continue;
              sgGraphic* node = CreateMemberGraphic(crop, FieldkCropLevels);
              if (!node) continue;
              kmMatrix4 matrix;
              matrix.SetIdentity();
              // Random layers turn each crop by a random angle, a draw of 8192 being a quarter
              // turn. Other layers use no second draw and leave the crop unturned.
              if (m_pLayer->IsRandom())
                matrix.SetRotationZ(static_cast<f32>(plCrt::Rand()) * FieldkRandScale * FieldkTwoPi);
              matrix.SetTranslation(kmPnt3<float>(cx, cy, FieldTerrainHeight(cx, cy)));
              node->SetLocalMatrix(matrix);
              AddMember(node, crop);
              // Counts crops really added; cells whose prototype or graphic could not be had are
              // left out.
              ++m_cropCount;
            }
          }
        }
      }
    }
  }
  // These steps work on the finished set of members, so they come after the last crop is added.
  CollectMeshes();
  ApplyLighting();
  SetFlockPositions();
}

// Compares rectangles seen from above, each being a graphic's local box moved to its world
// position; rotation is not taken into account. Rectangles that merely touch count as overlapping.
// The node must be an sgGraphic, because the cast is unchecked.
bool entField::FitsAmongMembers(const sgNode* node) const {
  auto rectOf = [](const sgNode* n, f32 r[4]) {
    kmPnt3<float> at, lo, hi;
    const_cast<sgNode*>(n)->GetWorldPosition(&at);
    static_cast<const sgGraphic*>(n)->GetLocalBox(&lo, &hi);
    r[0] = at.x + lo.x;
    r[1] = at.y + lo.y;
    r[2] = at.x + hi.x;
    r[3] = at.y + hi.y;
  };
  f32 mine[4];
  rectOf(node, mine);
  for (u32 m = 0; m < GetMemberCount(); ++m) {
    const sgGraphic* other = GetMember(m);
    if (!other || other == node) continue;
    f32 r[4];
    rectOf(other, r);
    if (mine[0] <= r[2] && r[0] <= mine[2] && mine[1] <= r[3] && r[1] <= mine[3]) return false;
  }
  return true;
}

// Switches the crops, the carpet and the claimed cells together between standing and destroyed.
// Link calls it too, to bring a loaded field's look in line with its hit points.
void entField::SetCropsHidden(bool hidden) {
  // Hidden crops leave the doodad grid; shown ones are filed again.
  for (u32 m = 0; m < GetMemberCount(); ++m) {
    sgGraphic* member = GetMember(m);
    if (!member) continue;
    member->SetHidden(hidden);
    if (hidden) {
      entUnfileDoodad(member);
    } else if (!IsDetached()) {
      entFileDoodad(member, FindMemberPrototype(member));
    }
  }
  secCarpetLayer* carpet = m_pLayer ? m_pLayer->GetCarpetLayer() : nullptr;
  if (carpet && m_carpetId >= 0) {
    // The polygon is taken out, changed and added again, which gives it a new id. That id must be
    // stored, or later calls would address the wrong polygon.
    if (secCarpetPolygon* polygon = carpet->TakePolygon(static_cast<u32>(m_carpetId))) {
      polygon->SetStrength(hidden ? 0.f : FieldkFullWeight);
      m_carpetId = static_cast<i32>(carpet->AddPolygon(polygon));
    }
  }
  ClaimCells();
}

void entField::ClaimCells() {
  if (simTerritoryModule* territories = simTerritoryModule::GetInstance())
    territories->UpdateEntityCells(this, true, false);
}

void entField::SetFlockPositions() {
  entFlockAnim* flock = GetFlock();
  if (!flock) return;
  // The old animals go before the new area is set, since their rectangles belong to the old shape.
  // The area must in turn come before AddAnimal, which adds nothing while there are no rectangles.
  flock->Reset();
  flock->SetArea(m_outline);
  const entPrototypeData* data = GetPrototypeData();
  // A prototype with no worker area or no workers gives no animal count.
  if (!data || !(data->workerArea > 0.f) || data->maxWorker == 0) return;
  const proPrototype* animal = entFindPrototype(data->flockAnimal.GetText());
  // The share of a fully manned field, times the density. An area of 2000 with a worker area of
  // 100 wants 20 workers; with at most 10 allowed that is 2, and a density of 6 makes 12 animals.
  const i32 count = plCrt::ClampToInteger<i32>(m_area / data->workerArea / static_cast<f32>(data->maxWorker) *
                                               static_cast<f32>(data->flockDensity));
  for (i32 i = 0; animal && i < count; ++i) flock->AddAnimal(animal);
}

// ---- the road --------------------------------------------------------------------

kmPnt3<float> entField::GetCentre() const {
  // The mean of the corners, leaving out the closing point, which would otherwise weigh the first
  // corner twice. For (0,0), (400,0), (400,200), (0,200), (0,0) this gives (200,100) rather than
  // (160,80). An outline with fewer than two distinct entries gives the origin.
  const size_t n = m_outline.empty() ? 0 : m_outline.size() - 1;
  if (n < 2) return kmPnt3<float>(0.f, 0.f, FieldTerrainHeight(0.f, 0.f));
  f32 x = 0.f, y = 0.f;
  for (size_t i = 0; i < n; ++i) {
    x += m_outline[i].x;
    y += m_outline[i].y;
  }
  x /= static_cast<f32>(n);
  y /= static_cast<f32>(n);
  return kmPnt3<float>(x, y, FieldTerrainHeight(x, y));
}

f32 entField::GetOutlineRadius() const {
  const kmPnt3<float> centre = GetCentre();
  f32 radius = 0.f;
  for (const auto& vertex : m_outline) radius = std::max(radius, std::hypot(vertex.x - centre.x, vertex.y - centre.y));
  return radius;
}

// The link keeps its own list of entities, so the field is taken off it before the pointer is
// forgotten. Calling this without a link does nothing.
void entField::LeaveRoadLink() {
  if (m_roadLink.link) m_roadLink.link->RemoveEntity(this);
  m_roadLink.link = nullptr;
}

// Starts from an unconnected state with the point at the door, so that GetTargetPoint still has an
// answer when there are no roads or none is found.
void entField::ConnectToNearestRoad() {
  LeaveRoadLink();
  m_roadLink.state = entRoadLink::kNone;
  m_roadLink.point = m_door;
  simModuleRoadGraph* roads = simModuleRoadGraph::GetInstance();
  if (!roads) return;
  simRoadLink* link = nullptr;
  kmPnt3<f32> point;
  const f32 distance = roads->FindNearestRoad(link, point, m_door);
  if (!link) return;
  // A road at 6000 units or more leaves the state at kNone, yet its link and point are still
  // recorded and the field is still registered on it. Whether the field is connected must
  // therefore be read from the state, not from the pointer.
  m_roadLink.state = distance >= kConnectDistance ? entRoadLink::kNone : entRoadLink::kBeside;
  m_roadLink.link = link;
  m_roadLink.point = point;
  link->AddEntity(this);
}

void entField::ConnectToRoadLink(simRoadLink* link) {
  LeaveRoadLink();
  // The last argument is a squared distance: 4,000,000 stands for 2000 units.
  m_roadLink.Attach(link, this, m_door, kLinkDistanceSq);
}

void entField::OnRoadLinkRemoved(simRoadLink* link) {
  if (!link || link != m_roadLink.link) return;
  // Cleared before searching again, because ConnectToNearestRoad starts with LeaveRoadLink, which
  // would otherwise call back into the link being removed.
  m_roadLink.link = nullptr;
  ConnectToNearestRoad();
}

// Joins the finished field to the road network. Laying a road comes first, then the connection
// that can find it, then the path grid, and last the workers and the granary, which depend on the
// field being reachable.
void entField::OnPlaced() {
  m_door = GetCentre();
  simModuleRoadGraph* roads = simModuleRoadGraph::GetInstance();
  simModulePathFinding* paths = simModulePathFinding::GetInstance();
  simPath path;
  simRoadLink* reached = nullptr;
  if (roads && paths && paths->FindPathToRoad(path, m_door, reached) && !path.empty()) {
    // Cleaned as a placed building's path, it starts where it leaves the
    // outline.
    entThinRoadPath(path);
    // Drops leading points as long as the next one is still inside, so the road starts at the last
    // point within the outline and does not cross the crops.
    while (path.size() > 1 && kmIsPointInPolygon(m_outline, kmPnt2<float>(path[1].x, path[1].y), true))
      path.erase(path.begin());
    // Shorter paths lay no road and leave the door at the centre. A length above 1500 also
    // guarantees two points, which the indexing of the last pair needs.
    if (FieldPathLength(path) > kRoadPathLength) {
      simModuleRoadGraph::ExtendSegmentEnds(path[path.size() - 2], path[path.size() - 1], true);
      for (size_t i = 0; i + 1 < path.size(); ++i) roads->AddRoad(path[i], path[i + 1], 0, nullptr);
      // The door moves to where the new road begins, so the search for the nearest road below
      // starts from there.
      m_door = path.front();
    }
  }
  ConnectToNearestRoad();
  if (paths) paths->UpdateRoadGrid(FieldkRoadGridLimit);
  if (entWorkerPoolManager* workers = entWorkerPoolManager::GetInstance(); workers && GetWorkerPool())
    workers->FillEmployer(this);
  if (entBuilder* builder = entBuilder::GetInstance()) builder->LinkProducerToGranary(this);
  if (m_pGranaryLink) UpdateGranaryMarker();
}

void entField::GetTargetPoint(kmPnt3<float>* target) {
  if (target) *target = m_roadLink.point;
}

// ---- life ------------------------------------------------------------------------

void entField::Destroy() {
  LeaveRoadLink();
  // The layer is asked first. When there is none, or it does not hold this field, the steps of
  // OnDroppedFromSurface are done here.
  if (!m_pLayer || !m_pLayer->RemoveArea(this)) {
    // A field no layer holds leaves the world all the same.
    RemoveCarpetPolygon();
    if (entManager* manager = entManager::GetInstance()) manager->RemoveEntity(this);
    Hide();
  }
  MarkDestroyed();
  // Done last, once the field is marked destroyed, so that the city works out the bonus links from
  // the new situation.
  if (simCity* city = simCity::GetInstance()) city->UpdateFoodBonusLinks();
}

void entField::RemoveFromWorld() {
  entGroup::RemoveFromWorld();
  // The link is detached but kept; ReleaseWorkerPool or the destructor frees it.
  if (m_pGranaryLink) m_pGranaryLink->Detach();
}

void entField::OnHitPointsChanged(f32 oldValue, f32 newValue) {
  entGroup::OnHitPointsChanged(oldValue, newValue);
  // Acts on crossing zero and not on every change: 5 to 0 hides the crops, 0 to 5 shows them, and
  // 5 to 3 does no work. The exact comparison matches IsFieldDestroyed.
  if (oldValue > 0.f && newValue == 0.f) SetCropsHidden(true);
  if (oldValue == 0.f && newValue > 0.f) SetCropsHidden(false);
}

bool entField::CanDoAction(u32 action) { return entGroup::CanDoAction(action); }
bool entField::IsActionEnabled(u32 action) { return entGroup::IsActionEnabled(action); }
bool entField::DoAction(u32 action) { return entGroup::DoAction(action); }

// ---- food bonus ------------------------------------------------------------------

void entField::ClearFoodBonusEmitters() {
  // The count goes with the list, so a field without emitters does not keep an old bonus. The list
  // holds borrowed pointers that are followed later, so it must be cleared before a building in it
  // is deleted.
  SetFoodBonusCount(0);
  m_foodBonusEmitters.clear();
}

void entField::AddFoodBonusEmitter(entBase* building) {
  if (building) m_foodBonusEmitters.push_back(building);
}

// Collects the levels as bits, so several buildings giving the same level count once. Names are
// compared without regard to case, the first entry naming this field decides for that building,
// and levels outside 0 to 4 are ignored.
u32 entField::ReachedBonusLevels() const {
  const entPrototypeData* mine = GetPrototypeData();
  u32 levels = 0;
  if (!mine) return 0;
  for (const entBase* emitter : m_foodBonusEmitters) {
    const entPrototypeData* data = emitter->GetPrototypeData();
    if (!data) continue;
    for (size_t k = 0; k < data->foodBonusTargets.size() && k < data->foodBonusLevels.size(); ++k) {
      if (krString::StrICmp(data->foodBonusTargets[k].GetText(), mine->name.GetText()) != 0) continue;
      const i32 level = data->foodBonusLevels[k];
      if (level >= 0 && level < static_cast<i32>(kBonusLevels)) levels |= 1u << level;
      break;
    }
  }
  return levels;
}

// Adds what this field's own prototype grants for each level reached. With levels 0 and 2 set and
// grants of 10, 20 and 30 for the first three levels, the bonus is 10 + 30 = 40.
void entField::ComputeFoodBonus() {
  const entPrototypeData* data = GetPrototypeData();
  const u32 levels = ReachedBonusLevels();
  u32 bonus = 0;
  for (u32 n = 0; data && n < kBonusLevels; ++n)
    if (levels & (1u << n)) bonus += static_cast<u32>(data->foodBonusReceiverLevels[n]);
  SetFoodBonusCount(bonus);
}

// Appends one text and one value per giving building, always in pairs, without clearing the
// vectors. Two buildings at the same level make two entries, though ComputeFoodBonus counts that
// level once, so the values need not add up to the bonus.
void entField::GetFoodBonusTexts(std::vector<krWString>& texts, std::vector<i32>& values) const {
  const entPrototypeData* mine = GetPrototypeData();
  if (!mine) return;
  const u32 levels = ReachedBonusLevels();
  for (u32 n = 0; n < kBonusLevels; ++n) {
    if (!(levels & (1u << n))) continue;
    for (const entBase* emitter : m_foodBonusEmitters) {
      const entPrototypeData* data = emitter->GetPrototypeData();
      if (!data) continue;
      for (size_t k = 0; k < data->foodBonusTargets.size() && k < data->foodBonusLevels.size(); ++k) {
        if (data->foodBonusLevels[k] == static_cast<i32>(n) &&
            krString::StrICmp(data->foodBonusTargets[k].GetText(), mine->name.GetText()) == 0) {
          entPrototypeDisplayName(emitter->GetPrototype(), texts.emplace_back());
          values.push_back(mine->foodBonusReceiverLevels[n]);
          break;
        }
      }
    }
  }
}

// ---- debug -----------------------------------------------------------------------

void entField::AppendDebugText(std::vector<krStringBasic<char>>& lines) {
  entGroup::AppendDebugText(lines);
  // Asking for the text also draws the places as a side effect.
  if (entPlaces* places = GetPlaces()) places->Draw();
  if (!m_pGranaryLink) return;
  char text[64];
  std::snprintf(text, sizeof(text), "P- delta:%d Gr-At:%d", static_cast<i32>(m_pGranaryLink->GetProductionDelta()),
                static_cast<i32>(m_pGranaryLink->GetGranaries().size()));
  lines.emplace_back(text);
  lines.emplace_back(m_pGranaryLink->GetServingGranary() ? "Granary OK" : "Granary NO");
}

// ---- the record ------------------------------------------------------------------

bool entField::Serialize(krStreamIO* stream) {
  if (!entGroup::Serialize(stream)) return false;
  return SerializeField(stream);
}

bool entField::SerializeField(krStreamIO* stream) {
  // One routine both reads and writes, so the order of the moves is the format itself. A new value
  // needs a higher kVersion and its own version test, or older records would be read out of step.
  const bool loading = stream->GetSerializeMode() == krSERIALIZE_LOAD;
  u32 version = kVersion;
  if (!krStreamMove(stream, &version, 4)) return false;
  // A record newer than this code knows ends here with success, leaving the remaining members as
  // they were.
  if (loading && version > kVersion) return true;
  // Later additions stand nearer the front. A version 4 record, for example, starts with the rich
  // share and the area, has no door or crop count, and gets its door from the outline at the end.
  if (version >= 6 && !krStreamMove(stream, &m_door, 12)) return false;
  if (version >= 5 && !krStreamMove(stream, &m_cropCount, 4)) return false;
  if (version >= 4 && !krStreamMove(stream, &m_richShare, 4)) return false;
  if (version >= 3 && !krStreamMove(stream, &m_area, 4)) return false;
  if (version >= 2) {
    u8 present = m_pGranaryLink ? 1 : 0;
    if (!krStreamMove(stream, &present, 1)) return false;
    if (present) {
      if (loading && !krStreamHolds(stream, 8)) return false;
      // The link must exist before its own part of the record can be read into it.
      if (loading && !m_pGranaryLink) {
        m_pGranaryLink = KR_NEW(krMEMCAT_DEFAULT, entGranaryLink);
        m_pGranaryLink->SetOwner(this);
      }
      if (!m_pGranaryLink->Serialize(stream)) return false;
    }
  }
  if (version >= 1 && !m_roadLink.Serialize(stream)) return false;
  if (!krStreamMove(stream, &m_carpetId, 4) || !krStreamMove(stream, m_bounds, 16)) return false;
  u32 count = static_cast<u32>(m_outline.size());
  if (!krStreamMove(stream, &count, 4)) return false;
  if (loading) {
    // The count comes from the record, so it is held against the data left, at 8 bytes a point,
    // before memory is reserved for it.
    if (!krStreamFits(stream, count, 8)) {
      KR_LOG(krLOG_FAILED, "entfield: an outline of %u points does not fit in the record", count);
      return false;
    }
    m_outline.clear();
    m_outline.resize(count);
  }
  if (count && stream->Serialize(m_outline.data(), 8, count) != count) return false;
  // Older records lack these values. They are worked out here because both need the outline, which
  // has just been read.
  if (loading && version < 3) m_area = kmPolygonArea(m_outline) * kAreaScale;
  if (loading && version < 6) m_door = GetCentre();
  return true;
}

bool entField::Link() {
  // Rebuilds what the record does not hold: places, layer, the registration on the road link, and
  // the flock. The layer has to be found before SetCropsHidden, which reaches the carpet through
  // it, and the flock has to exist before it is given positions.
  MakePlaces()->SetFromPolygon(m_outline);
  entGroup::Link();
  if (m_pGranaryLink) m_pGranaryLink->Relink();
  m_pLayer = simSurfaceModule::FindLayer(GetPrototype());
  m_roadLink.LinkSituation();
  if (m_roadLink.link) m_roadLink.link->AddEntity(this);
  CreateFlock();
  SetFlockPositions();
  SetCropsHidden(IsFieldDestroyed());
  return true;
}

// ---- the fixed field -------------------------------------------------------------

bool entFixedField::Serialize(krStreamIO* stream) {
  // The fixed field's version word follows the complete field record and is counted separately
  // from kVersion.
  if (!entField::Serialize(stream)) return false;
  u32 version = kFixedVersion;
  if (!krStreamMove(stream, &version, 4)) return false;
  // Version 1 carried one more word, read and dropped.
  u32 unused = 0;
  return version != 1 || krStreamMove(stream, &unused, 4);
}

// ---- the surface layers' services ------------------------------------------------

namespace {

// Makes a field of the class the prototype names and takes it through every step of placing. It
// returns null, with the entity deleted, if that class is not a field.
simSurfaceArea* FieldCreateFieldInLayer(simSurfaceLayer& layer, const kmPolygonContour& polygon,
                                        const proPrototype* prototype, bool plant) {
  const entPrototypeData* data = entPrototypeDataOf(prototype);
  entBase* entity = data ? entCreateEntity(static_cast<u32>(data->classId)) : nullptr;
  auto* field = dynamic_cast<entField*>(entity);
  if (!field) {
    KR_LOG(krLOG_FAILED, "a field layer's prototype makes no field; no area is made");
    if (entity) KR_DELETE(entity);
    return nullptr;
  }
  if (const entPosing* posing = entPosing::GetInstance()) field->SetRichSoilShare(posing->GetSoilRatio());
  // The layer and the polygon come first, since the area, the carpet and the crops are worked out
  // from them.
  field->SetSurfaceLayer(&layer);
  field->SetPolygon(polygon);
  field->EnsureSceneNode();
  field->SetPrototype(prototype, true);
  // The flock must exist before PlantCrops, whose last step fills it with animals.
  field->CreateFlock();
  kmMatrix4 identity;
  identity.SetIdentity();
  field->SetLocalMatrix(identity);
  if (entManager* manager = entManager::GetInstance()) manager->AddEntity(field);
  layer.AddArea(field);
  field->AddCarpetPolygon();
  if (plant) {
    field->PlantCrops();
    entBuildFieldOutline(*field);
  }
  // Called when the field is registered and has its members, as it connects the field to roads,
  // workers and granaries.
  field->OnPlaced();
  return field;
}

}  // namespace

void entBuildFieldOutline(entField& field) {
  const simSurfaceLayer* layer = field.GetSurfaceLayer();
  entBuilder* builder = entBuilder::GetInstance();
  const kmPolygonContour& outline = field.GetSurfaceOutline();
  if (!layer || !builder || outline.size() < 2) return;
  // The sides are gathered before anything is built, so the loop that builds does not walk the
  // field's outline. A closed outline of 5 points gives 4 sides, each end lying at ground height.
  std::vector<std::pair<kmPnt3<float>, kmPnt3<float>>> segments;
  for (size_t i = 0; i + 1 < outline.size(); ++i) {
    const kmPnt2<float>& a = outline[i];
    const kmPnt2<float>& b = outline[i + 1];
    segments.emplace_back(kmPnt3<float>(a.x, a.y, FieldTerrainHeight(a.x, a.y)),
                          kmPnt3<float>(b.x, b.y, FieldTerrainHeight(b.x, b.y)));
  }
  for (const auto& segment : segments)
    builder->BuildOutlineGroup(&field, segment.first, segment.second, layer->GetOutlineElement().GetText());
}

void entFillSurfaceServices(const void* owner) {
  // The layers reach the entity code through this entry alone, and it is set under the owner given
  // here.
  simSurfaceServices::Get().createArea.Set(owner, &FieldCreateFieldInLayer);
}
