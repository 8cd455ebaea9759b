// Snapping of the placement: after every cursor move the cursor is pulled
// onto what it should meet (the first point of a field, the map's edge, a
// tower, a river bank) or held to the allowed length, and the snap record of
// the current point says what it met.
#include <algorithm>
#include <cmath>

#include "EntityController/entBase.h"
#include "EntityController/entBuilder.h"
#include "EntityController/entClassIds.h"
#include "EntityController/entManager.h"
#include "EntityController/entPosing.h"
#include "EntityController/entPrototypeData.h"
#include "EntityController/entSquare.h"
#include "EntityController/entWallDefense.h"
#include "EntityController/entWorkerPoolManager.h"
#include "SceneGraph/sgGraphic.h"
#include "SimulationController/simModuleRoadGraph.h"
#include "SimulationController/simTerritoryModule.h"
#include "TERRAINCONTROLLER/tcTerrainController.h"

namespace {

constexpr f32 kFieldReach = 5000.f;       // a field edge at most this long
constexpr f32 kCloseDistance = 400.f;     // a point this near the first closes
constexpr u32 kFieldMaxPoints = 9;        // a field of nine points closes
constexpr u32 kPolygonMaxPoints = 29;     // a free polygon of 29 points closes
constexpr f32 kPolygonEdgeSnap = 800.f;   // a polygon point this near the map's edge goes onto it
constexpr f32 kWallSnapDefault = 1000.f;  // the tower reach of a wall without end prototype
constexpr f32 kFieldRoadSnap = 800.f;     // a field point this near a road goes onto it
constexpr f32 kBankSearch = 2000.f;       // the water edge is searched this far
constexpr f32 kBankSetBack = 1000.f;      // and the bridge end is set this far from it
constexpr u32 kWaterDirections = 32;
constexpr u32 kWaterHalvings = 10;
constexpr f32 kFullTurn = 6.2831853f;
constexpr f32 kNoLength = 0.01f;
constexpr f32 kQuarterTurn = 1.5707963f;
// The side of the sample models that holds the door: local +y, a quarter
// turn short of facing along +x.
constexpr i32 kDoorSide = 3;
// The slide of a building along its road: the walk's reach each way, a
// road point's own end, the step kept short of the neighbour, and the gap
// at which two buildings touch.
constexpr f32 kSlideReach = 10000.f;
constexpr f32 kSameRoadPoint = 0.001f;
constexpr f32 kSlideShort = 0.0001f;
constexpr f32 kTouching = 1.f;

f32 PlanarDistance(const kmPnt3<float>& a, const kmPnt3<float>& b) { return std::hypot(a.x - b.x, a.y - b.y); }

// The point at the given distance from the origin towards the target (along
// +x when the two are too near to tell a direction).
kmPnt3<float> AtDistance(const kmPnt3<float>& origin, const kmPnt3<float>& target, f32 distance) {
  f32 dx = target.x - origin.x, dy = target.y - origin.y;
  const f32 length = std::hypot(dx, dy);
  if (length < kNoLength) {
    dx = 1.f;
    dy = 0.f;
  } else {
    dx /= length;
    dy /= length;
  }
  return kmPnt3<float>(origin.x + dx * distance, origin.y + dy * distance, target.z);
}

}  // namespace

f32 entPosing::GroundHeight(f32 x, f32 y) const {
  if (m_pTerrain) {
    const f32 cell = m_pTerrain->CellSize();
    if (!std::isfinite(x) || !std::isfinite(y) || cell <= 0.f) return 0.f;
    const i32 i = std::clamp(static_cast<i32>(std::lround(x / cell)), 0, m_pTerrain->Columns() - 1);
    const i32 j = std::clamp(static_cast<i32>(std::lround(y / cell)), 0, m_pTerrain->Rows() - 1);
    return static_cast<f32>(m_pTerrain->Height(i, j)) * m_pTerrain->HeightScale();
  }
  const tcTerrainController* terrain = tcTerrainController::GetInstance();
  return terrain ? terrain->GetHeight(x, y) : 0.f;
}

f32 entPosing::WaterHeight() const {
  if (m_pTerrain) return static_cast<f32>(m_pTerrain->WaterLevel()) * m_pTerrain->HeightScale();
  const tcTerrainController* terrain = tcTerrainController::GetInstance();
  return terrain ? terrain->GetWaterLevel() : 0.f;
}

void entPosing::SnapRoad() {
  const simModuleRoadGraph* graph = simModuleRoadGraph::GetInstance();
  if (!graph) return;
  PosingSnap& snap = m_aSnaps[m_nPoints];
  simRoadPoint* point = nullptr;
  kmPnt3<float> end;
  f32 a = graph->FindNearestPoint(point, end, m_vCursor, true);
  // A junction takes no new road end.
  if (point && point->links.size() >= 2) a = simROAD_NONE;
  // The door of a building that waits for a road.
  kmPnt3<float> door;
  const entBuilder* builder = entBuilder::GetInstance();
  const f32 b = builder ? builder->FindNearestDoorApproach(door, m_vCursor) : simROAD_NONE;
  simRoadLink* link = nullptr;
  kmPnt3<float> on;
  if (b < m_params.snapRoadPoint && !(a < b)) {
    m_vCursor = door;
    snap.active = 1;
    snap.point = door;
    snap.link = point && a < m_params.snapRoadPoint && !point->links.empty() ? point->links.front() : nullptr;
    return;
  }
  if (!(a < m_params.snapRoadPoint)) {
    const f32 d = graph->FindNearestLinkOfTypes(link, on, m_vCursor, 0, simROAD_NEAREST_END);
    if (!link || !(d < m_params.snapRoadSegment)) return;
    snap.active = 1;
    snap.second = 0;
    snap.point = on;
    snap.link = link;
    m_vCursor = on;
    return;
  }
  m_vCursor = end;
  snap.active = 1;
  snap.point = end;
  snap.link = point->links.empty() ? nullptr : point->links.front();
}

void entPosing::SnapBorder() {
  const simTerritoryModule* territories = simTerritoryModule::GetInstance();
  if (!territories) return;
  PosingSnap& snap = m_aSnaps[m_nPoints];
  kmPnt3<float> at;
  simTerritoryPoint* point = nullptr;
  if (territories->NearestPoint(m_vCursor, at, point) < m_params.snapRoadPoint && point) {
    m_vCursor = at;
    snap.active = 1;
    snap.point = at;
    return;
  }
  simTerritorySegment* segment = nullptr;
  if (territories->NearestSegment(m_vCursor, at, segment) < m_params.snapRoadSegment && segment) {
    m_vCursor = at;
    snap.active = 1;
    snap.second = 0;
    snap.point = at;
  }
}

void entPosing::SnapFieldPoint() {
  PosingSnap& snap = m_aSnaps[m_nPoints];
  if (!m_bUseFirstPoint && m_nPoints > 0) {
    const kmPnt3<float>& last = m_aPoints[m_nPoints - 1];
    if (PlanarDistance(last, m_vCursor) > kFieldReach) {
      m_vCursor = AtDistance(last, m_vCursor, kFieldReach);
      m_vCursor.z = GroundHeight(m_vCursor.x, m_vCursor.y);
    }
    if (const simModuleRoadGraph* graph = simModuleRoadGraph::GetInstance()) {
      simRoadLink* link = nullptr;
      kmPnt3<float> on;
      if (graph->FindNearestRoad(link, on, m_vCursor) < kFieldRoadSnap && link) {
        m_vCursor = on;
        snap.active = 1;
        snap.point = on;
        snap.link = link;
      }
    }
  }
  if (m_nPoints >= 2 && (m_nPoints >= kFieldMaxPoints || PlanarDistance(m_vCursor, m_aPoints[0]) < kCloseDistance)) {
    m_vCursor = m_aPoints[0];
    snap.active = 1;
    snap.point = m_vCursor;
    m_work.fieldClosed = 1;
  }
}

void entPosing::SnapPolygonPoint() {
  PosingSnap& snap = m_aSnaps[m_nPoints];
  const FootprintTerrain* terrain = m_pTerrain ? m_pTerrain : GetWorldFootprintTerrain();
  if (terrain) {
    const f32 c = terrain->CellSize();
    const f32 maxX = static_cast<f32>(terrain->Columns() - 1) * c, maxY = static_cast<f32>(terrain->Rows() - 1) * c;
    const auto edge = [&](f32& v, f32 limit) {
      if (v < kPolygonEdgeSnap) {
        v = 0.f;
      } else if (v > limit - kPolygonEdgeSnap) {
        v = limit;
      } else {
        return;
      }
      snap.active = 1;
    };
    edge(m_vCursor.x, maxX);
    edge(m_vCursor.y, maxY);
    if (snap.active) snap.point = m_vCursor;
  }
  if (m_nPoints >= 2 && (m_nPoints >= kPolygonMaxPoints || PlanarDistance(m_vCursor, m_aPoints[0]) < kCloseDistance)) {
    m_vCursor = m_aPoints[0];
    snap.active = 1;
    snap.point = m_vCursor;
    m_work.fieldClosed = 1;
  }
}

void entPosing::SnapWall() {
  PosingSnap& snap = m_aSnaps[m_nPoints];
  const entPrototypeData* end = entPrototypeDataOf(m_pEndPrototype);
  const f32 reach = end ? std::max(end->footprintWidth, end->footprintDepth) * 0.5f : kWallSnapDefault;
  // The first tower within reach (a waiting tower is no end for a wall),
  // else the wall element where a chain passes nearest within reach.
  entBase* tower = nullptr;
  kmPnt3<float> found = m_vCursor;
  if (const entBuilder* builder = entBuilder::GetInstance();
      builder && !builder->FindTowerOrElementNear(m_vCursor, found, reach, &tower, nullptr)) {
    tower = nullptr;
    found = m_vCursor;
  }
  if (m_nPoints == 0) {
    if (!tower) return;
    m_vCursor = found;
    snap.active = 1;
    snap.point = found;
    snap.entity = tower;
    return;
  }
  const entPrototypeData* wall = entPrototypeDataOf(m_pPrototype);
  const f32 minLength = wall ? wall->minLinearLength : 0.f, maxLength = wall ? wall->maxLinearLength : 0.f;
  const kmPnt3<float>& first = m_aPoints[0];
  const f32 length = PlanarDistance(first, found);
  if (wall && length > maxLength) {
    m_vCursor = AtDistance(first, found, maxLength);
    m_vCursor.z = GroundHeight(m_vCursor.x, m_vCursor.y);
    snap.active = 0;
  } else if (wall && length < minLength) {
    snap = m_aSnaps[0];
    m_vCursor = first;
  } else {
    m_vCursor = found;
    snap.active = tower ? 1 : 0;
    snap.point = found;
    snap.entity = tower;
  }
}

void entPosing::SnapBridge() {
  PosingSnap& snap = m_aSnaps[m_nPoints];
  kmPnt3<float> edge, direction;
  if (FindWaterEdge(m_vCursor, kBankSearch, edge, direction)) {
    m_vCursor = AtDistance(edge, m_vCursor, kBankSetBack);
    m_vCursor.z = GroundHeight(m_vCursor.x, m_vCursor.y);
    snap.active = 1;
    snap.second = 1;
    snap.point = m_vCursor;
    snap.angle = std::atan2(direction.y, direction.x);
  }
  if (m_nPoints == 0) return;
  const entPrototypeData* bridge = entPrototypeDataOf(m_pPrototype);
  if (!bridge) return;
  m_work.bridgeTooLong = 0;
  const kmPnt3<float>& first = m_aPoints[0];
  const f32 length = PlanarDistance(first, m_vCursor);
  if (length > bridge->maxLinearLength) {
    m_vCursor = AtDistance(first, m_vCursor, bridge->maxLinearLength);
    if (snap.active) {
      snap.active = 0;
      m_work.bridgeTooLong = 1;
    }
  } else if (length < bridge->minLinearLength) {
    m_vCursor = AtDistance(first, m_vCursor, bridge->minLinearLength);
    snap.active = 0;
  } else {
    return;
  }
  m_vCursor.z = std::max(GroundHeight(m_vCursor.x, m_vCursor.y), WaterHeight());
}

bool entPosing::FindWaterEdge(const kmPnt3<float>& point, f32 radius, kmPnt3<float>& edge,
                              kmPnt3<float>& direction) const {
  const f32 water = WaterHeight();
  if (!std::isfinite(point.x) || !std::isfinite(point.y) || GroundHeight(point.x, point.y) < water) return false;
  bool found = false;
  f32 best = 0.f;
  for (u32 k = 0; k < kWaterDirections; ++k) {
    const f32 angle = static_cast<f32>(k) * kFullTurn / static_cast<f32>(kWaterDirections);
    const f32 c = std::cos(angle), s = std::sin(angle);
    // Dry at distance lo, under water at distance hi.
    f32 lo = 0.f, hi = radius;
    if (!(GroundHeight(point.x + c * hi, point.y + s * hi) < water)) continue;
    for (u32 h = 0; h < kWaterHalvings; ++h) {
      const f32 mid = (lo + hi) * 0.5f;
      if (GroundHeight(point.x + c * mid, point.y + s * mid) < water) {
        hi = mid;
      } else {
        lo = mid;
      }
    }
    if (!found || hi < best) {
      found = true;
      best = hi;
      edge = kmPnt3<float>(point.x + c * hi, point.y + s * hi, water);
      direction = kmPnt3<float>(c, s, 0.f);
    }
  }
  return found;
}

void entPosing::SnapToRoadside(bool doorSide) {
  entBase* entity = m_pPlacingEntity;
  const entPrototypeData* data = entPrototypeDataOf(m_pPrototype);
  const simModuleRoadGraph* graph = simModuleRoadGraph::GetInstance();
  if (!entity || !entity->GetSceneNode() || !data || !graph || m_nPoints >= kPointSlots) return;
  simRoadLink* link = nullptr;
  kmPnt3<float> road;
  const f32 distance = graph->FindNearestRoad(link, road, m_vCursor);
  if (!link) return;
  PosingSnap& snap = m_aSnaps[m_nPoints];
  if (doorSide && link->owner && link->owner->IsKindOf(entCLASS_SQUARE) && link->owner->GetSceneNode()) {
    // On a square's edge the building takes the square's turn at the grid
    // point the square gives.
    kmPnt3<float> at;
    if (static_cast<const entSquare*>(link->owner)->SnapToGrid(m_vCursor, at)) {
      kmMatrix4 matrix = link->owner->GetSceneNode()->GetWorldMatrix();
      at.z = GroundHeight(at.x, at.y);
      matrix.SetTranslation(at);
      entity->SetLocalMatrix(matrix);
      m_work.roadLink = link;
      m_work.roadLinkKind = PosingWork::kOnSquare;
      snap.active = 1;
      snap.point = road;
      return;
    }
  }
  if (!PlaceBesideRoad(m_vCursor, distance, link, road, doorSide)) return;
  m_work.roadLink = link;
  m_work.roadLinkKind = PosingWork::kBesideRoad;
  if (doorSide && SlideBuildingAlongRoad(link, road, doorSide)) return;
  snap.active = 1;
  snap.point = road;
  snap.link = link;
}

bool entPosing::PlaceBesideRoad(const kmPnt3<float>& from, f32 distance, simRoadLink* link, const kmPnt3<float>& road,
                                bool doorSide) {
  entBase* entity = m_pPlacingEntity;
  const entPrototypeData* data = entPrototypeDataOf(m_pPrototype);
  const simModuleRoadGraph* graph = simModuleRoadGraph::GetInstance();
  if (!entity || !data || !graph || !link) return false;
  const simRoadType* type = graph->GetRoadType(link->type);
  const f32 halfRoad = 0.5f * (link->width > 0.f ? link->width : type ? type->roadWidth : 0.f);
  const f32 halfWidth = data->footprintWidth * 0.5f, halfDepth = data->footprintDepth * 0.5f;
  if (!(distance < (doorSide ? std::max(halfWidth, halfDepth) : halfWidth) + halfRoad)) return false;
  f32 dx = from.x - road.x, dy = from.y - road.y;
  const f32 length = std::hypot(dx, dy);
  if (length < kNoLength) {
    // On the road's line: the building goes to the link's left.
    const kmPnt3<float>& a = link->a->position;
    const kmPnt3<float>& b = link->b->position;
    const f32 along = std::hypot(b.x - a.x, b.y - a.y);
    if (along < kNoLength) return false;
    dx = -(b.y - a.y) / along;
    dy = (b.x - a.x) / along;
  } else {
    dx /= length;
    dy /= length;
  }
  const i32 side = doorSide ? kDoorSide : 0;
  const f32 angle = std::atan2(-dy, -dx) + static_cast<f32>(side) * kQuarterTurn;
  const f32 offset = (side % 2 == 0 ? halfWidth : halfDepth) + halfRoad;
  kmPnt3<float> at(road.x + dx * offset, road.y + dy * offset, 0.f);
  at.z = GroundHeight(at.x, at.y);
  kmMatrix4 matrix;
  matrix.SetRotationZ(angle);
  matrix.SetTranslation(at);
  entity->SetLocalMatrix(matrix);
  return true;
}

namespace {

kmPnt3<float> PositionOf(const entBase* entity) {
  kmPnt3<float> p;
  if (entity->GetSceneNode()) entity->GetSceneNode()->GetWorldMatrix().GetTranslation(&p);
  return p;
}

// Where an entity meets its road: its road link's point, else where it stands.
kmPnt3<float> RoadPointOf(entBase* entity) {
  if (const entRoadLink* link = entWorkerPoolManager::RoadLinkOf(entity); link && link->IsLinked()) return link->point;
  return PositionOf(entity);
}

// The first entity on the side of the road, walking from the point along
// the link towards its end `toward` and on through the junctions (the link
// turning most towards that side), within the reach.
entBase* NextAlongRoad(const simRoadLink* link, kmPnt3<float> from, u32 toward, const kmPnt3<float>& beside,
                       const entBase* self) {
  const bool side = link->IsOnPositiveSide(toward ^ 1u, beside);
  std::vector<const simRoadLink*> taken{link};
  f32 travelled = 0.f;
  while (link && travelled < kSlideReach) {
    const u32 origin = toward ^ 1u;
    const f32 start = link->ProjectParameter(origin, from);
    entBase* nearest = nullptr;
    f32 nearestAlong = 0.f;
    if (link->entities) {
      for (entBase* e : *link->entities) {
        if (e == self) continue;
        // Along the road by its road point; its side by where it stands (its
        // road point lies on the road).
        const f32 along = link->ProjectParameter(origin, RoadPointOf(e));
        if (along < start || link->IsOnPositiveSide(origin, PositionOf(e)) != side) continue;
        if (!nearest || along < nearestAlong) {
          nearest = e;
          nearestAlong = along;
        }
      }
    }
    if (nearest) return nearest->IsKindOf(entCLASS_BUILDING) ? nearest : nullptr;
    travelled += link->length - start;
    const simRoadPoint* end = link->End(toward);
    const kmPnt3<float> heading = end->position - link->End(origin)->position;
    const simRoadLink* next = nullptr;
    f32 bestTurn = 0.f;
    for (const simRoadLink* candidate : end->links) {
      if (std::find(taken.begin(), taken.end(), candidate) != taken.end()) continue;
      const kmPnt3<float> onward = candidate->Other(end)->position - end->position;
      const f32 norm = std::hypot(onward.x, onward.y) * std::hypot(heading.x, heading.y);
      if (!(norm > 0.f)) continue;
      // Towards the positive side is a turn to the left.
      f32 turn = (heading.x * onward.y - heading.y * onward.x) / norm;
      if (!side) turn = -turn;
      if (!next || turn > bestTurn) {
        next = candidate;
        bestTurn = turn;
      }
    }
    if (!next) return nullptr;
    taken.push_back(next);
    toward = next->a == end ? 1u : 0u;
    from = end->position;
    link = next;
  }
  return nullptr;
}

}  // namespace

bool entPosing::SlideBuildingAlongRoad(simRoadLink* link, const kmPnt3<float>& road, bool doorSide) {
  entBase* entity = m_pPlacingEntity;
  const simModuleRoadGraph* graph = simModuleRoadGraph::GetInstance();
  FootprintRect mine;
  if (!graph || !GetEntityFootprint(entity, 0.f, mine)) return false;
  // At the dead end of a road there is nothing to slide along.
  for (u32 e = 0; e < 2; ++e) {
    const simRoadPoint* end = link->End(e);
    if (end && end->links.size() == 1 && PlanarDistance(end->position, road) < kSameRoadPoint) return false;
  }
  kmPnt3<float> at;
  entity->GetSceneNode()->GetWorldMatrix().GetTranslation(&at);
  entBase* neighbour = nullptr;
  FootprintRect other;
  f32 best = 0.f;
  for (u32 toward = 0; toward < 2; ++toward) {
    entBase* found = NextAlongRoad(link, road, toward, at, entity);
    FootprintRect print;
    if (!found || !GetEntityFootprint(found, 0.f, print)) continue;
    const f32 separation = std::fabs(mine.GetSeparation(print));
    if (!neighbour || separation < best) {
      neighbour = found;
      other = print;
      best = separation;
    }
  }
  if (!neighbour || best > m_params.snapBuilding) return false;
  const kmPnt2<float> target = other.GetCenter();
  for (i32 k = 0; k < m_params.nbSnapTestLocation; ++k) {
    const f32 separation = mine.GetSeparation(other);
    const kmPnt2<float> centre = mine.GetCenter();
    const f32 dx = target.x - centre.x, dy = target.y - centre.y, length = std::hypot(dx, dy);
    if (!(length > 0.f) || !std::isfinite(separation)) return false;
    const f32 step = separation - std::copysign(kSlideShort, separation);
    entity->GetSceneNode()->GetWorldMatrix().GetTranslation(&at);
    const kmPnt3<float> moved(at.x + dx / length * step, at.y + dy / length * step, at.z);
    simRoadLink* nearLink = nullptr;
    kmPnt3<float> nearRoad;
    graph->FindNearestRoad(nearLink, nearRoad, moved);
    // The building's centre stands at the very edge of the reach: it is put
    // against the road whatever its distance.
    if (!PlaceBesideRoad(moved, 0.f, nearLink, nearRoad, doorSide) || !GetEntityFootprint(entity, 0.f, mine))
      return false;
    if (std::fabs(mine.GetSeparation(other)) < kTouching) {
      PosingSnap& snap = m_aSnaps[m_nPoints];
      snap.active = 1;
      snap.point = nearRoad;
      snap.link = nearLink;
      snap.entity = neighbour;
      m_work.roadLink = nearLink;
      return true;
    }
  }
  return false;
}

void entPosing::SnapTower() {
  entBase* tower = m_pPlacingEntity;
  const entPrototypeData* data = entPrototypeDataOf(m_pPrototype);
  const entManager* manager = entManager::GetInstance();
  if (!tower || !tower->GetSceneNode() || !data || !manager || m_nPoints >= kPointSlots) return;
  const entBuilder* builder = entBuilder::GetInstance();
  if (!builder) return;
  const f32 reach = std::max(data->footprintWidth, data->footprintDepth) * 0.5f;
  kmPnt3<float> nearest;
  const bool found = builder->NearestPointOnDefences(m_vCursor, nearest) < reach;
  if (!found) return;
  nearest.z = GroundHeight(nearest.x, nearest.y);
  tower->SetLocalPosition(nearest);
  PosingSnap& snap = m_aSnaps[m_nPoints];
  snap.active = 1;
  snap.point = nearest;
}
