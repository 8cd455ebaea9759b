// The validity tests of the placement: where an entity may stand, and why
// not (an index of the error table).
#include <algorithm>
#include <cmath>

#include "EntityController/entBase.h"
#include "EntityController/entBuilder.h"
#include "EntityController/entClassIds.h"
#include "EntityController/entDungeon.h"
#include "EntityController/entField.h"
#include "EntityController/entForest.h"
#include "EntityController/entGraphics.h"
#include "EntityController/entManager.h"
#include "EntityController/entPosing.h"
#include "EntityController/entPosingServices.h"
#include "EntityController/entPrototypeData.h"
#include "EntityController/entStanding.h"
#include "EntityController/entWall.h"
#include "EntityController/entWallDefense.h"
#include "EntityController/entWorkerPoolManager.h"
#include "Math/kmPolygonFunc.h"
#include "Plateform/PlateformUtil.h"
#include "PrototypeController/proGeneralManager.h"
#include "PrototypeController/proUnitPrototype.h"
#include "SceneGraph/sgGraphic.h"
#include "SceneGraph/sgNode.h"
#include "SimulationController/simModuleRoadGraph.h"
#include "SimulationController/simTerritoryModule.h"

namespace {

// A price shown above what it pays for.
constexpr f32 kPriceHeight = 1000.f;
// The walkable-slope test looks this far inside the footprint.
constexpr f32 kWalkableMargin = -200.f;
// Soil minimums of a building that stands on a shore: ordinary and river
// cells, for a fishing building and for any other.
constexpr i32 kShoreFishOrdinary = 5, kShoreFishRiver = 3;
// CheckEntityGround passes one such pair to the soil test. A building that needs no shore passes
// -1 for both instead.
constexpr i32 kShoreOrdinary = 3, kShoreRiver = 2;
// A shore building may carry a node of this name. The ground below it must not be higher than the
// water level.
constexpr const char* kWaterDummy = "dummy_water";
// The road type a tower lets through (the walk along a wall).
constexpr i32 kWallRoadType = 7;

// Without a scene node the result is a default-made point and not a real place, so callers that
// depend on the position should test the node first.
kmPnt3<float> WorldPositionOf(const entBase* entity) {
  kmPnt3<float> p;
  if (entity->GetSceneNode()) entity->GetSceneNode()->GetWorldMatrix().GetTranslation(&p);
  return p;
}

// Heights are left out, so two things at different altitudes are as far apart as they are on the
// map.
f32 GroundDistance(const kmPnt3<float>& a, const kmPnt3<float>& b) { return std::hypot(a.x - b.x, a.y - b.y); }

// A road or border segment whose end has the same x or y as its start is
// refused without a message.
constexpr f32 kAlignedSegment = 0.000001f;

// Whether a building of the manager already works the resource.
bool ResourceTaken(const entBase* resource) {
  const entManager* manager = entManager::GetInstance();
  if (!manager) return false;
  // The link is kept on the building and not on the resource, so this is a pass over all entities.
  // FindEntityPartner therefore asks last, after its cheaper tests of kind and distance.
  for (const entBase* e : manager->GetEntities()) {
    if (e->GetLinkedResource() == resource) return true;
  }
  return false;
}

// The strip of a wall run: its line, as wide as its first element allows.
FootprintRect WallStripOf(const entBase* chain) {
  // The cast is not checked: the entity must be a wall run, as the ones in the walls list of
  // CollectNeighbours are taken to be.
  const auto* defence = static_cast<const entWallDefense*>(chain);
  const entWall* first = defence->GetElements().empty() ? nullptr : defence->GetElements().front();
  const entPrototypeData* data = first ? entPrototypeDataOf(first->GetPrototype()) : nullptr;
  // A run without elements, or whose first element has no data, gets the width of a default
  // prototype, so it still blocks the ground.
  FootprintRect strip;
  strip.SetFromSegment(entPosing::Flat(defence->GetBegin()), entPosing::Flat(defence->GetEnd()), 0.f,
                       data ? data->linearCollisionWidth : entPrototypeData().linearCollisionWidth);
  return strip;
}

}  // namespace

// Marks an entity to be removed if the placement goes through, and records its price once. Several
// rectangles of one placement can touch the same entity, such as a wall and its end pieces;
// without the search it would be charged each time.
void entPosing::TakeForDestruction(entBase* entity, std::vector<PosingExtraCost>& prices) {
  if (std::find(m_work.entitiesToDestroy.begin(), m_work.entitiesToDestroy.end(), entity) !=
      m_work.entitiesToDestroy.end())
    return;
  m_work.entitiesToDestroy.push_back(entity);
  PosingExtraCost price;
  price.amount = entity->GetDestructionCost();
  price.where = WorldPositionOf(entity);
  price.where.z += kPriceHeight;
  prices.push_back(price);
}

// The edges count as on the map. With 257 columns and cells of 100, x may run from 0 to 25600.
// Without any terrain MapContains decides.
bool entPosing::IsCursorOnMap() const {
  if (!std::isfinite(m_vCursor.x) || !std::isfinite(m_vCursor.y)) return false;
  const FootprintTerrain* terrain = m_pTerrain ? m_pTerrain : GetWorldFootprintTerrain();
  if (!terrain) return MapContains(m_vCursor);
  const f32 c = terrain->CellSize();
  return m_vCursor.x >= 0.f && m_vCursor.y >= 0.f && m_vCursor.x <= static_cast<f32>(terrain->Columns() - 1) * c &&
         m_vCursor.y <= static_cast<f32>(terrain->Rows() - 1) * c;
}

// Returns false and leaves out untouched when the entity has no scene node or no box; the
// collision loops then treat it as not in the way. A negative margin shrinks the rectangle, which
// lets neighbours stand slightly closer than their boxes.
bool entPosing::GetEntityFootprint(entBase* entity, f32 margin, FootprintRect& out) {
  f32 box[6];
  if (!entity || !entity->GetSceneNode() || !entity->GetBoundingBox(box)) return false;
  out.SetFromBox(box, box + 3, entity->GetSceneNode()->GetWorldMatrix(), margin);
  return true;
}

// Keeps all four corners one cell away from the rim, with the upper limit excluded. With 257
// columns and cells of 100, x must be at least 100 and below 25500.
i32 entPosing::CheckMapBorder(const kmPnt2<float> corners[4]) const {
  const FootprintTerrain* terrain = m_pTerrain ? m_pTerrain : GetWorldFootprintTerrain();
  if (!terrain) return entPOSERR_NONE;
  const f32 c = terrain->CellSize();
  const f32 maxX = static_cast<f32>(terrain->Columns() - 1) * c - c;
  const f32 maxY = static_cast<f32>(terrain->Rows() - 1) * c - c;
  for (u32 k = 0; k < 4; ++k) {
    // A NaN corner fails every comparison: it is refused too.
    if (!(corners[k].x >= c && corners[k].x < maxX && corners[k].y >= c && corners[k].y < maxY)) {
      return entPOSERR_NOROOM;
    }
  }
  return entPOSERR_NONE;
}

// Sorts what lies under the rectangle into things to clear and things that refuse it. Resources
// are cleared, solids and fields only when they are clearable ruins, and wall runs refuse if they
// are asked for. What was marked before a refusal stays in the work data, prices included.
i32 entPosing::CheckCollisions(const FootprintRect& footprint, bool wallChains, std::vector<PosingExtraCost>& prices) {
  const f32 tolerance = m_params.buildingCollisionTolerance;
  f32 bounds[4];
  footprint.GetBounds(bounds, m_params.bboxCollisionExt);
  EntityList solids, fields, groups, walls, resources;
  CollectNeighbours(bounds, solids, fields, groups, walls, resources);
  const auto destroy = [&](entBase* entity) { TakeForDestruction(entity, prices); };
  FootprintRect other;
  for (entBase* resource : resources) {
    if (resource != m_pPlacingEntity && GetEntityFootprint(resource, -tolerance, other) && other.Overlaps(footprint))
      destroy(resource);
  }
  for (entBase* solid : solids) {
    // The entity being placed may itself be among the neighbours and must not collide with itself.
    if (solid == m_pPlacingEntity || !GetEntityFootprint(solid, -tolerance, other) || !other.Overlaps(footprint))
      continue;
    // A troop order does not clear ruins: there even a ruin is an obstacle.
    if (!solid->IsClearableRuin() || m_iType == entPOSE_TROOP_ORDER) return entPOSERR_NOROOM;
    destroy(solid);
  }
  kmPnt2<float> corners[4];
  footprint.GetCorners(corners);
  for (entBase* field : fields) {
    if (field == m_pPlacingEntity) continue;
    const kmPolygonContour& outline = static_cast<const entField*>(field)->GetSurfaceOutline();
    // Fields are compared by their real outline, since a box would also cover ground outside a
    // slanted field. The tolerance is not used for them.
    if (!QuadIntersectsPolygon2D(outline, corners[0], corners[1], corners[2], corners[3])) continue;
    if (!field->IsClearableRuin()) return entPOSERR_NOROOM;
    destroy(field);
  }
  if (wallChains) {
    for (entBase* chain : walls) {
      if (WallStripOf(chain).Overlaps(footprint)) return entPOSERR_NOROOM;
    }
  }
  return entPOSERR_NONE;
}

// Tells whether anything built touches the spot, a square with sides of twice the radius and not a
// circle. It marks nothing for destruction, ruins count as built, and resources and trees do not
// count.
bool entPosing::IsGroundBuilt(f32 x, f32 y, f32 radius) {
  FootprintRect spot;
  spot.SetFromCenter(kmPnt2<float>(x, y), 2.f * radius, 2.f * radius);
  f32 bounds[4];
  spot.GetBounds(bounds, m_params.bboxCollisionExt);
  EntityList solids, fields, groups, walls, resources;
  CollectNeighbours(bounds, solids, fields, groups, walls, resources);
  FootprintRect other;
  for (entBase* solid : solids)
    if (GetEntityFootprint(solid, 0.f, other) && other.Overlaps(spot)) return true;
  kmPnt2<float> corners[4];
  spot.GetCorners(corners);
  for (const entBase* field : fields)
    if (QuadIntersectsPolygon2D(static_cast<const entField*>(field)->GetSurfaceOutline(), corners[0], corners[1],
                                corners[2], corners[3]))
      return true;
  for (const entBase* chain : walls)
    if (WallStripOf(chain).Overlaps(spot)) return true;
  const simModuleRoadGraph* graph = simModuleRoadGraph::GetInstance();
  for (const simRoadLink* link : RoadLinksNear(spot)) {
    FootprintRect road;
    // The graph needs no null test here: without one RoadLinksNear returns an empty list and the
    // loop does not run.
    road.SetFromSegment(Flat(link->a->position), Flat(link->b->position), 0.f, 0.5f * graph->GetLinkWidth(link));
    if (road.Overlaps(spot)) return true;
  }
  return false;
}

// Raises m_bValid but never lowers it, so the flag has to be cleared before each check. The error
// is written in both cases.
void entPosing::CheckEntity() {
  m_iError = EvaluateEntity();
  if (m_iError == entPOSERR_NONE) m_bValid = 1;
}

// Runs the tests in a fixed order and returns the first error, so the order decides which reason
// the user is shown. Trees, road segments, partners and prices are gathered in the work data on
// the way, and an early refusal leaves the later ones out.
i32 entPosing::EvaluateEntity() {
  const entPrototypeData* data = entPrototypeDataOf(m_pPrototype);
  entBase* entity = m_pPlacingEntity;
  if (!entity || !data || !entity->GetSceneNode()) return entPOSERR_NOROOM;
  const u32 classId = entity->GetClassID();
  const bool military = classId == entCLASS_SOLDIER || classId == entCLASS_TOWER;
  FootprintRect& footprint = m_work.footprint;
  if (!GetEntityFootprint(entity, 0.f, footprint))
    footprint.SetFromCenter(kmPnt2<float>(m_vCursor.x, m_vCursor.y), data->footprintWidth, data->footprintDepth);
  // Only the collision test uses this smaller rectangle. Neighbours are shrunk by the same
  // tolerance, so with a tolerance of 20 two boxes side by side may overlap by up to 40.
  FootprintRect collision;
  collision.SetGrown(footprint, -m_params.buildingCollisionTolerance, -m_params.buildingCollisionTolerance);
  SelectTreesUnder(footprint, m_params.bboxCollisionDoodadExt);
  kmPnt2<float> corners[4];
  footprint.GetCorners(corners);
  if (const i32 refused = CheckTerritories(corners, military); refused != entPOSERR_NONE) return refused;
  if (const i32 ground = CheckEntityGround(*entity, *data, footprint); ground != entPOSERR_NONE) return ground;
  if (const i32 access = CheckEntityRoadAccess(military); access != entPOSERR_NONE) return access;
  // Must follow the road access test, because it starts from the end of the path found there and
  // subtracts that path's length.
  CollectRoadInfluence();
  if (const i32 collided = CheckCollisions(collision, classId != entCLASS_TOWER, m_work.extraCosts1);
      collided != entPOSERR_NONE)
    return collided;
  if (CheckMapBorder(corners) != entPOSERR_NONE) return entPOSERR_NOROOM;
  if (const i32 partner = FindEntityPartner(*entity, *data, footprint); partner != entPOSERR_NONE) return partner;
  return CheckEntityRoadClearance(*entity, *data, footprint);
}

// Tests water at the cursor first, then the soil, the shore, the slope and the walkable slope
// under the rectangle. With no terrain at all everything passes.
i32 entPosing::CheckEntityGround(entBase& entity, const entPrototypeData& data, FootprintRect& footprint) {
  const FootprintTerrain* terrain = m_pTerrain ? m_pTerrain : GetWorldFootprintTerrain();
  if (!terrain) return entPOSERR_NONE;
  // Only what stands at sea level may stand in the water.
  const f32 scale = terrain->HeightScale(), cell = terrain->CellSize();
  const auto heightAt = [&](f32 x, f32 y) {
    // Rounds to the nearest grid corner and clamps to the grid: x = 260 with cells of 100 reads
    // corner 3. The cursor is tested for finite values before this is called, since rounding a NaN
    // to an integer has no defined result.
    const i32 i = std::clamp(static_cast<i32>(std::lround(x / cell)), 0, terrain->Columns() - 1);
    const i32 j = std::clamp(static_cast<i32>(std::lround(y / cell)), 0, terrain->Rows() - 1);
    return static_cast<f32>(terrain->Height(i, j)) * scale;
  };
  const f32 water = static_cast<f32>(terrain->WaterLevel()) * scale;
  if (data.posingType != entPOSING_SEA && std::isfinite(m_vCursor.x) && std::isfinite(m_vCursor.y) &&
      heightAt(m_vCursor.x, m_vCursor.y) < water)
    return entPOSERR_INVALIDTERRAINTYPE;
  // The value -1 means that no amount of shore soil is required.
  i32 minOrdinary = -1, minRiver = -1;
  if (data.borderWater) {
    const bool fish = data.posingSpecific == entSPECIFIC_FISH;
    minOrdinary = fish ? kShoreFishOrdinary : kShoreOrdinary;
    minRiver = fish ? kShoreFishRiver : kShoreRiver;
  }
  bool dry = false;
  // The soil test reports through dry whether dry soil was the reason, which has its own message.
  // It also fills in the soil ratio.
  if (!footprint.CheckSoil(data.invalidSoils, m_params.terrainTypeBoxExt, minOrdinary, minRiver, &m_work.soilRatio,
                           &dry, *terrain))
    return dry ? entPOSERR_DRYTERRAINTYPE : entPOSERR_INVALIDTERRAINTYPE;
  if (data.borderWater) {
    // A model without this node skips the test.
    if (sgNode* dummy = entity.FindDummy(kWaterDummy)) {
      kmPnt3<float> at;
      dummy->GetWorldMatrix().GetTranslation(&at);
      if (heightAt(at.x, at.y) > water) return entPOSERR_INVALIDPOSINGDUMMYWATER;
    }
  }
  if (!footprint.CheckSlope(data.slopeTolerance, m_params.terrainTypeBoxExt, *terrain)) return entPOSERR_SLOPETOOHIGH;
  if (!footprint.CheckWalkableSlope(kWalkableMargin, *terrain)) return entPOSERR_INVALIDTERRAINTYPE;
  return entPOSERR_NONE;
}

// Anything but military needs a path to a road, and each piece of that path is recorded, cut at
// walls and cleared of trees. Military entities only need the road to be in reach and record no
// segments. Nothing is asked while the panel holds the prototype.
i32 entPosing::CheckEntityRoadAccess(bool military) {
  const entPosingServices& services = entPosingServices::Get();
  if (services.panelHoldsPrototype()) return entPOSERR_NONE;
  if (!TestRoadDistance(0, false, nullptr)) return military ? entPOSERR_NOACCESS : entPOSERR_ROADSTOOFAR;
  if (military) return entPOSERR_NONE;
  const Path& access = GetRoadTest(0);
  // A path of fewer than two points has no pieces, so a building right beside its road passes with
  // nothing to lay.
  for (size_t k = 0; k + 1 < access.size(); ++k) {
    m_work.roadSegments.push_back({access[k], access[k + 1]});
    if (!BuildRoadSegment(access[k], access[k + 1])) return entPOSERR_NOROOM;
    SelectTreesUnder(RoadStrip(access[k], access[k + 1]), m_params.bboxCollisionDoodadExt);
  }
  return entPOSERR_NONE;
}

// Lays nothing: it asks whether the segment can pass the walls in its way and adds the price of
// each gate needed to extraCosts2. The pieces are dropped. Without a builder the segment passes at
// no cost.
bool entPosing::BuildRoadSegment(const kmPnt3<float>& from, const kmPnt3<float>& to) {
  entBuilder* builder = entBuilder::GetInstance();
  if (!builder) return true;
  std::vector<std::pair<kmPnt3<float>, kmPnt3<float>>> pieces;
  std::vector<entBuilder::GatePrice> gates;
  if (!builder->CutSegmentAtDefences(from, to, pieces, gates, nullptr)) return false;
  for (const entBuilder::GatePrice& gate : gates) m_work.extraCosts2.push_back({gate.cost, gate.position});
  return true;
}

// The rectangle of a road piece. A half width of 150 gives a road width of 300, so 300 is passed
// as the allowance along the segment and 150 as the one across it.
FootprintRect entPosing::RoadStrip(const kmPnt3<float>& from, const kmPnt3<float>& to) const {
  const f32 roadWidth = 2.f * GetHalfRoadWidth();
  FootprintRect strip;
  strip.SetFromSegment(Flat(from), Flat(to), roadWidth, 0.5f * roadWidth);
  return strip;
}

// Finds what the building must work with: the nearest free resource for fishing and hunting, the
// nearest free house for a farm. The choice is stored in the work data, and other buildings pass
// without a partner.
i32 entPosing::FindEntityPartner(entBase& entity, const entPrototypeData& data, const FootprintRect& footprint) {
  const kmPnt3<float> here = WorldPositionOf(&entity);
  const entManager* manager = entManager::GetInstance();
  if ((data.posingSpecific == entSPECIFIC_FISH || data.posingSpecific == entSPECIFIC_HUNT) && manager) {
    const i32 kind = data.posingSpecific == entSPECIFIC_FISH ? 0 : 1;
    entBase* nearest = nullptr;
    // The search starts at the greatest distance allowed and narrows with each hit. The comparison
    // includes equality, so a resource exactly at the limit counts, and of two equally near the
    // later in the list wins.
    f32 best = data.specificDistance;
    for (entBase* resource : manager->GetList(entLIST_RESOURCES)) {
      const entPrototypeData* r = entPrototypeDataOf(resource->GetPrototype());
      const f32 d = GroundDistance(here, WorldPositionOf(resource));
      if (r && r->resourceType == kind && d <= best && !ResourceTaken(resource)) {
        nearest = resource;
        best = d;
      }
    }
    if (!nearest) return entPOSERR_RESOURCETOOFAR;
    m_work.linkedResource = nearest;
  } else if (data.posingSpecific == entSPECIFIC_FARM) {
    f32 bounds[4];
    footprint.GetBounds(bounds, m_params.bboxCollisionExt);
    EntityList solids, fields, groups, walls, resources;
    // Only houses close enough to be collected around the footprint are candidates, so the search
    // box limits a farm as well as its specific distance does.
    CollectNeighbours(bounds, solids, fields, groups, walls, resources);
    entBase* nearest = nullptr;
    f32 best = data.specificDistance;
    for (entBase* house : solids) {
      const f32 d = GroundDistance(here, WorldPositionOf(house));
      // The solids are of mixed classes, so the cast may give null. A house that already has a
      // linked entity is passed over.
      const auto* standing = dynamic_cast<const entStanding*>(house);
      if (standing && house->GetClassID() == entCLASS_STANDING && !standing->GetLinkedEntity() && d <= best) {
        nearest = house;
        best = d;
      }
    }
    if (!nearest) return entPOSERR_STANDINGTOOFAR;
    m_work.linkedHouse = nearest;
  }
  return entPOSERR_NONE;
}

// On a square the road distance is not tested; there the prototype alone decides. Elsewhere no
// road line may pass through the grown footprint.
i32 entPosing::CheckEntityRoadClearance(entBase& entity, const entPrototypeData& data, const FootprintRect& footprint) {
  const bool squareSide = (entity.IsKindOf(entCLASS_BUILDING) || entity.IsKindOf(entCLASS_FIELD)) &&
                          m_work.roadLinkKind == PosingWork::kOnSquare;
  if (squareSide) return data.canBeOnSquare ? entPOSERR_NONE : entPOSERR_INVALIDPOSINGONSQUARE;
  FootprintRect clear;
  // Roads are tested as lines, so their width is added to the building instead: with 150 for the
  // road and a tolerance of 20 the footprint grows by 130.
  const f32 margin = m_params.roadWidthCollision - m_params.buildingCollisionTolerance;
  clear.SetGrown(footprint, margin, margin);
  const bool tower = entity.GetClassID() == entCLASS_TOWER;
  for (const simRoadLink* link : RoadLinksNear(footprint)) {
    if (tower && link->type == kWallRoadType) continue;
    if (clear.IntersectsSegment(Flat(link->a->position), Flat(link->b->position))) return entPOSERR_NOROOM;
  }
  return entPOSERR_NONE;
}

namespace {

// The error of a kind of AI land.
i32 AiLandError(i32 kind) {
  // Kinds other than these three are no obstacle, so a service that finds no AI land can return
  // any other number.
  switch (kind) {
    case 0:
      return entPOSERR_NOCIVILINENEMYTERRITORY;
    case 1:
      return entPOSERR_BRIGAND;
    case 2:
      return entPOSERR_ONLYATTACKHERE;
    default:
      return entPOSERR_NONE;
  }
}

}  // namespace

// Asks about brigand camps, then AI land, then the territory cells, and returns the first refusal.
// Without a territory module the first two still apply.
i32 entPosing::CheckTerritories(const kmPnt2<float> corners[4], bool military) {
  const entPosingServices& services = entPosingServices::Get();
  if (const void* general = services.brigandCampNear(corners, 4)) {
    // What the camp search returned is kept beside the refusal for later use.
    m_work.testWord = general;
    return entPOSERR_NEARBRIGANDCAMP;
  }
  if (const i32 error = AiLandError(services.aiTerritoryKind(corners, 4, military)); error != entPOSERR_NONE)
    return error;
  const simTerritoryModule* territories = simTerritoryModule::GetInstance();
  if (!territories) return entPOSERR_NONE;
  if (!territories->IsFootprintOnBlockedCell(corners)) return entPOSERR_TERRITORYCELLBLOCKED;
  // Applies only while there is no main keep; once one stands, the starting rule no longer
  // matters.
  if (!entDungeon::GetMainKeep()) {
    // Before the first keep the city starts on land no one else holds.
    std::vector<simTerritoryCell*> cells;
    if (!territories->CollectCellsUnderFootprint(corners, cells)) return entPOSERR_TERRITORYATSTART;
  }
  return entPOSERR_NONE;
}

// The shorter territory test for fields: it asks only for AI land, and always as civil. An empty
// polygon is accepted without asking.
i32 entPosing::CheckPolygonTerritories(const std::vector<kmPnt2<float>>& polygon) {
  const entPosingServices& services = entPosingServices::Get();
  if (!polygon.empty()) {
    const i32 error = AiLandError(services.aiTerritoryKind(polygon.data(), static_cast<u32>(polygon.size()), false));
    if (error != entPOSERR_NONE) return error;
  }
  return entPOSERR_NONE;
}

// The usual soil and slope test, followed by the walkable slope that an end piece needs as well.
i32 entPosing::CheckEndGround(const FootprintRect& end, const entPrototypeData& data) {
  const i32 error = CheckGroundUnder(end, data.invalidSoils, data.slopeTolerance);
  if (error != entPOSERR_NONE) return error;
  const FootprintTerrain* terrain = m_pTerrain ? m_pTerrain : GetWorldFootprintTerrain();
  if (terrain && !end.CheckWalkableSlope(kWalkableMargin, *terrain)) return entPOSERR_INVALIDTERRAINTYPE;
  return entPOSERR_NONE;
}

// Returns a list that every call reuses. A loop over the result must not call this again, directly
// or through another method, or the list changes under it; a caller that needs the links for
// longer has to copy them.
const std::vector<simRoadLink*>& entPosing::RoadLinksNear(const FootprintRect& footprint) {
  m_nearLinks.clear();
  f32 bounds[4];
  footprint.GetBounds(bounds, m_params.bboxCollisionRoadExt);
  if (const simModuleRoadGraph* graph = simModuleRoadGraph::GetInstance())
    graph->CollectLinksInRect(bounds[0], bounds[1], bounds[2], bounds[3], m_nearLinks);
  return m_nearLinks;
}

// Appends the trees under the rectangle, grown by the margin, to those already chosen, so one
// placement can call this for several areas.
void entPosing::SelectTreesUnder(const FootprintRect& footprint, f32 margin) {
  entForestModule* forests = entForestModule::GetInstance();
  if (!forests) return;
  FootprintRect grown;
  grown.SetGrown(footprint, margin, margin);
  entForest::ClearingList clearings;
  forests->GetGrid().VisitFootprint(grown, [&](entForest* forest) {
    // The count before and after shows whether this forest gave any trees. Only then is it
    // recorded, and it can appear again when a later area takes more trees from it.
    const size_t before = m_work.treesToRemove.size();
    forest->SelectTreesInFootprint(grown, m_work.treesToRemove, clearings, true);
    if (m_work.treesToRemove.size() > before) m_work.treeForests.push_back(forest);
  });
  // The clearings are local to this call, so each is priced once even though the tree list keeps
  // growing.
  PriceTreeClearings(clearings);
}

// The same selection for a field's outline. The grid takes the points as a vector while the forest
// takes a contour, hence the copy.
void entPosing::SelectTreesInPolygon(const std::vector<kmPnt2<float>>& polygon) {
  entForestModule* forests = entForestModule::GetInstance();
  if (!forests || polygon.empty()) return;
  kmPolygonContour contour;
  for (const kmPnt2<float>& p : polygon) contour.push_back(p);
  entForest::ClearingList clearings;
  forests->GetGrid().VisitPolygon(polygon, [&](entForest* forest) {
    const size_t before = m_work.treesToRemove.size();
    forest->SelectTreesInPolygon(contour, m_work.treesToRemove, clearings, true);
    if (m_work.treesToRemove.size() > before) m_work.treeForests.push_back(forest);
  });
  PriceTreeClearings(clearings);
}

// Selects trees beside each piece of the path. An empty path or a single point selects nothing.
void entPosing::SelectTreesAlongPath(const std::vector<kmPnt3<float>>& path) {
  entForestModule* forests = entForestModule::GetInstance();
  if (!forests) return;
  // With a half road width of 150 and an extension of 50, trees up to 200 from the centre line are
  // taken.
  const f32 halfWidth = GetHalfRoadWidth() + m_params.bboxCollisionDoodadExt;
  entForest::ClearingList clearings;
  for (size_t k = 0; k + 1 < path.size(); ++k) {
    forests->GetGrid().VisitSegment(Flat(path[k]), Flat(path[k + 1]), halfWidth, [&](entForest* forest) {
      const size_t before = m_work.treesToRemove.size();
      forest->SelectTreesAlongSegment(path[k], path[k + 1], halfWidth, m_work.treesToRemove, clearings, true);
      if (m_work.treesToRemove.size() > before) m_work.treeForests.push_back(forest);
    });
  }
  PriceTreeClearings(clearings);
}

// Puts tree prices in the same list as the prices of entities to destroy. Each stands at its tree
// and is not raised.
void entPosing::PriceTreeClearings(const std::vector<entTreeClearing>& clearings) {
  for (const entTreeClearing& tree : clearings) {
    PosingExtraCost price;
    price.amount = tree.cost;
    price.where = kmPnt3<float>(tree.x, tree.y, tree.z);
    m_work.extraCosts1.push_back(price);
  }
}

// A square is spanned by the first point and the cursor, so without a first point it is refused.
// Territory, map border and roads are not tested here.
void entPosing::CheckSquare() {
  const entPrototypeData* data = entPrototypeDataOf(m_pPrototype);
  if (!data || m_nPoints == 0) {
    m_iError = entPOSERR_NOROOM;
    return;
  }
  FootprintRect& footprint = m_work.footprint;
  // The two points are opposite corners, and the order in which they were clicked is not checked
  // here.
  footprint.SetFromDiagonal(Flat(m_aPoints[0]), Flat(m_vCursor));
  SelectTreesUnder(footprint, m_params.bboxCollisionDoodadExt);
  const i32 collided = CheckCollisions(footprint, true, m_work.extraCosts1);
  if (collided != entPOSERR_NONE) {
    m_iError = collided;
    return;
  }
  m_iError = CheckGroundUnder(footprint, data->invalidSoils, data->slopeTolerance);
  if (m_iError == entPOSERR_NONE) m_bValid = 1;
}

// Soil comes before slope, so ground that fails both reports its soil. The two -1 values ask for
// no shore soil, and without a terrain everything passes.
i32 entPosing::CheckGroundUnder(const FootprintRect& footprint, const std::vector<i32>& invalidSoils,
                                f32 slopeTolerance) {
  const FootprintTerrain* terrain = m_pTerrain ? m_pTerrain : GetWorldFootprintTerrain();
  if (!terrain) return entPOSERR_NONE;
  if (!footprint.CheckSoil(invalidSoils, m_params.terrainTypeBoxExt, -1, -1, nullptr, nullptr, *terrain))
    return entPOSERR_INVALIDTERRAINTYPE;
  if (!footprint.CheckSlope(slopeTolerance, m_params.terrainTypeBoxExt, *terrain)) return entPOSERR_SLOPETOOHIGH;
  return entPOSERR_NONE;
}

// Only the ground height at the cursor can refuse the entity here. The footprint is stored for
// later steps but is not tested for collisions.
void entPosing::CheckPlacedEntity() {
  const entPrototypeData* data = entPrototypeDataOf(m_pPrototype);
  if (!m_pPlacingEntity || !data) {
    m_iError = entPOSERR_NOROOM;
    return;
  }
  m_work.footprint.SetFromCenter(Flat(m_vCursor), data->footprintWidth, data->footprintDepth);
  // Only what stands at sea level may stand in the water.
  if (data->posingType != entPOSING_SEA && GroundHeight(m_vCursor.x, m_vCursor.y) < WaterHeight()) {
    m_iError = entPOSERR_INVALIDTERRAINTYPE;
    return;
  }
  m_bValid = 1;
}

// The first point is accepted anywhere. For the second, a refusal sets the error to none and
// leaves m_bValid alone, so the border is not valid and no message appears.
void entPosing::CheckBorder() {
  if (m_nPoints == 0) {
    m_bValid = 1;
    return;
  }
  if (std::fabs(m_vCursor.x - m_aPoints[0].x) < kAlignedSegment ||
      std::fabs(m_vCursor.y - m_aPoints[0].y) < kAlignedSegment) {
    m_iError = entPOSERR_NONE;
    return;
  }
  // A border joins the borders there are at one end at least; with no
  // territory module there is none to join.
  if (simTerritoryModule::GetInstance() && !m_aSnaps[0].active && !m_aSnaps[1].active) {
    m_iError = entPOSERR_NONE;
    return;
  }
  m_bValid = 1;
}

// Tests only the map border, the soil and the slope; collisions, territory and roads play no part.
// Trees below the group are still selected and priced.
void entPosing::CheckEnemyGroup() {
  const entPrototypeData* data = entPrototypeDataOf(m_pPrototype);
  entBase* entity = m_pPlacingEntity;
  if (!entity || !data || !entity->GetSceneNode()) {
    m_iError = entPOSERR_NOROOM;
    return;
  }
  FootprintRect& footprint = m_work.footprint;
  // An entity that has no box yet is given the size from its prototype, centred on the cursor.
  if (!GetEntityFootprint(entity, 0.f, footprint))
    footprint.SetFromCenter(Flat(m_vCursor), data->footprintWidth, data->footprintDepth);
  SelectTreesUnder(footprint, m_params.bboxCollisionDoodadExt);
  kmPnt2<float> corners[4];
  footprint.GetCorners(corners);
  if (CheckMapBorder(corners) != entPOSERR_NONE) {
    m_iError = entPOSERR_NOROOM;
    return;
  }
  m_iError = CheckGroundUnder(footprint, data->invalidSoils, data->slopeTolerance);
  if (m_iError == entPOSERR_NONE) m_bValid = 1;
}

// Refuses nothing. Its work is to store the rectangle that BuildFord levels, which exists only
// once the first point is set.
void entPosing::CheckFord() {
  if (m_nPoints > 0) {
    const entPrototypeData* data = entPrototypeDataOf(m_pPrototype);
    m_work.footprint.SetFromSegment(Flat(m_aPoints[0]), Flat(m_vCursor), 0.f,
                                    data ? data->linearCollisionWidth : entPrototypeData().linearCollisionWidth);
  }
  m_bValid = 1;
}

// ---------------------------------------------------------------------------
// Roads, bridges, walls and fields

namespace {

// The ground under a road or field edge is sampled this often.
constexpr f32 kSegmentStep = 500.f;
// Below this much under the water level the ground counts as water.
constexpr f32 kWaterMargin = 20.f;
// No line is sampled at more points than this.
constexpr f32 kMaxSamples = 100000.f;
// A road distance at or above this is unreached.
constexpr f32 kUnreached = 1000000.f;
// A road removal takes the road element within this distance.
constexpr f32 kRemovalReach = 500.f;
// A wall end within this distance of a tower is the tower's.
constexpr f32 kTowerEnd = 0.1f;
// A wall of fewer elements cannot take a gate.
constexpr u32 kMinWallElements = 3;
// A gate's price is shown this high above its element.
constexpr f32 kGatePriceHeight = 1500.f;
// A bridge's deck is its length less this much at each end, when half of
// it is at least kLongDeck; the deck must stay this far under the water.
constexpr f32 kDeckEndCut = 1800.f, kLongDeck = 1850.f, kDeckAboveWater = 50.f;
// A field's soil may hold this many dry corners at most.
constexpr i32 kMaxDryCorners = 10;
constexpr f32 kMaxDryShare = 0.5f;
// A field's area is counted in units of this many square units.
constexpr f32 kFieldAreaUnit = 10000.f;
// A bridge started on a bank reaches this far over the water.
constexpr f32 kBankProbe = 400.f;
// The ground of a bridge's end pieces is read this far around them.
constexpr f32 kEndGroundMargin = 200.f;
// Two headings that differ by this much lie on the same undirected line, which is how
// CheckWallCollisions compares walls.
constexpr f32 kPi = 3.1415927f;

// Positive when b lies to the left of the line from o to a, negative to the right, zero on it. For
// o (0,0), a (1,0) and b (0,1) it is 1.
f32 Cross(const kmPnt2<float>& o, const kmPnt2<float>& a, const kmPnt2<float>& b) {
  return (a.x - o.x) * (b.y - o.y) - (a.y - o.y) * (b.x - o.x);
}

// Whether the two closed segments meet (touching counts).
bool SegmentsMeet(const kmPnt2<float>& p0, const kmPnt2<float>& p1, const kmPnt2<float>& q0, const kmPnt2<float>& q1) {
  // d1 and d2 tell on which sides of q the ends of p lie, d3 and d4 the reverse. Two segments meet
  // when each pair has opposite signs or a zero. Segments on one common line give only zeros and
  // are not counted as meeting.
  const f32 d1 = Cross(q0, q1, p0), d2 = Cross(q0, q1, p1), d3 = Cross(p0, p1, q0), d4 = Cross(p0, p1, q1);
  return ((d1 <= 0.f && d2 >= 0.f) || (d1 >= 0.f && d2 <= 0.f)) &&
         ((d3 <= 0.f && d4 >= 0.f) || (d3 >= 0.f && d4 <= 0.f)) && !(d1 == 0.f && d2 == 0.f && d3 == 0.f);
}

// The order of the points is kept, and with it the winding.
kmPolygonContour ContourOf(const std::vector<kmPnt2<float>>& points) {
  kmPolygonContour contour;
  for (const kmPnt2<float>& p : points) contour.push_back(p);
  return contour;
}

// Means something only after the graph's distances were reset to kUnreached and computed from the
// keep. One near end is enough, so a link that is only partly in reach counts.
bool Reached(const simRoadLink* link) {
  return link && (link->a->distance < kUnreached || link->b->distance < kUnreached);
}

}  // namespace

// Walks from a to b in steps and tests water, rock and steepness. It writes m_iError itself on a
// refusal, so callers can simply return.
bool entPosing::CheckSegmentGround(const kmPnt3<float>& a, const kmPnt3<float>& b, f32 step) {
  const entPrototypeData* data = entPrototypeDataOf(m_pPrototype);
  // Ground slightly below the water still counts as dry: with the water at 100, only ground under
  // 80 is refused.
  const f32 water = WaterHeight() - kWaterMargin;
  // Turns the tolerated angle into height per unit of distance. An angle of 0.3 gives about 0.31,
  // so two samples 500 apart may differ by about 155. Without prototype data no difference is
  // allowed.
  const f32 rise = std::tan(data ? data->slopeTolerance : 0.f);
  const FootprintTerrain* terrain = m_pTerrain ? m_pTerrain : GetWorldFootprintTerrain();
  const auto badCell = [&](f32 x, f32 y) {
    if (!terrain || !(terrain->CellSize() > 0.f)) return false;
    const f32 c = terrain->CellSize();
    // Reads the nearest grid corner, clamped to the grid. Its caller has already refused segments
    // whose length is not finite.
    const i32 i = std::clamp(static_cast<i32>(std::lround(x / c)), 0, terrain->Columns() - 1);
    const i32 j = std::clamp(static_cast<i32>(std::lround(y / c)), 0, terrain->Rows() - 1);
    return GetSoilKind(*terrain, i, j) == entSOIL_ROCK || terrain->Slope(i, j) > terrain->WalkableSlopeMax();
  };
  const auto fail = [&](i32 error) {
    m_iError = error;
    return false;
  };
  // The start is tested for water only; soil and slope begin with the first sample.
  f32 previous = GroundHeight(a.x, a.y);
  if (previous < water) return fail(entPOSERR_INVALIDTERRAINTYPE);
  const f32 length = GroundDistance(a, b);
  // A segment too long to sample lies far off any map.
  if (!std::isfinite(length) || !(step > 0.f) || length / step > kMaxSamples) return fail(entPOSERR_NOROOM);
  // Two equal points have no direction, and the zero avoids a division by the length.
  const f32 ux = length > 0.f ? (b.x - a.x) / length : 0.f, uy = length > 0.f ? (b.y - a.y) / length : 0.f;
  f32 lastX = a.x, lastY = a.y;
  // Goes on until a sample reaches or passes b. A length of 1200 with steps of 500 is sampled at
  // 500, 1000 and 1500, the last lying 300 beyond b.
  for (u32 n = 1; static_cast<f32>(n - 1) * step < length; ++n) {
    const f32 travelled = static_cast<f32>(n) * step;
    const f32 x = a.x + ux * travelled, y = a.y + uy * travelled;
    const f32 h = GroundHeight(x, y);
    if (h < water || badCell(x, y)) return fail(entPOSERR_INVALIDTERRAINTYPE);
    if (std::fabs(h - previous) > rise * step) return fail(entPOSERR_SLOPETOOHIGH);
    previous = h;
    lastX = x;
    lastY = y;
  }
  const f32 hb = GroundHeight(b.x, b.y);
  if (hb < water) return fail(entPOSERR_INVALIDTERRAINTYPE);
  // The slope at b is measured against the last sample over the true distance between them, 300 in
  // that case. When a sample falls exactly on b the distance is 0 and there is nothing to divide
  // by.
  const f32 run = std::hypot(b.x - lastX, b.y - lastY);
  if (run > 0.f && std::fabs(hb - previous) / run > rise) return fail(entPOSERR_SLOPETOOHIGH);
  return true;
}

// Tests the segments in the work data for enemy land, obstacles, ground and connection to the
// keep, and sets m_iError at the first failure. It reads the snaps of both ends, so these have to
// be up to date.
bool entPosing::CheckRoadSegments(f32 margin) {
  simModuleRoadGraph* graph = simModuleRoadGraph::GetInstance();
  if (const proGeneralManager* generals = proGeneralManager::GetInstance()) {
    for (const PosingWork::RoadSegment& segment : m_work.roadSegments) {
      if (generals->CrossesEnemyTerritory(segment.from, segment.to)) {
        m_iError = entPOSERR_NOROADINENEMYTERRITORY;
        return false;
      }
    }
  }
  // Starts as connected: without a main keep that is linked to a road there is nothing to connect
  // to, and the requirement falls away.
  bool connected = true;
  entDungeon* keep = entDungeon::GetMainKeep();
  const entRoadLink* keepLink = keep ? entWorkerPoolManager::RoadLinkOf(keep) : nullptr;
  if (graph && keepLink && keepLink->IsLinked() && keepLink->link) {
    // The distances live in the graph's points and are shared with other users, such as
    // CollectRoadInfluence, which leaves other values there. They are reset before each
    // computation; otherwise an old distance could pass for a connection.
    graph->SetAllPointDistances(kUnreached);
    graph->ComputeDistancesFrom(keepLink->link, keepLink->point);
    connected = false;
    for (u32 k = 0; k < 2 && k < m_aSnaps.size(); ++k) {
      const PosingSnap& snap = m_aSnaps[k];
      // One end snapped to a road that the keep reaches is enough.
      if (snap.active && Reached(snap.link)) connected = true;
    }
  }
  const f32 tolerance = m_params.buildingCollisionTolerance;
  for (const PosingWork::RoadSegment& segment : m_work.roadSegments) {
    const FootprintRect strip = RoadStrip(segment.from, segment.to);
    SelectTreesUnder(strip, m_params.bboxCollisionDoodadExt);
    f32 bounds[4];
    strip.GetBounds(bounds, 0.f);
    EntityList solids, fields, groups, walls, resources;
    CollectNeighbours(bounds, solids, fields, groups, walls, resources);
    FootprintRect other;
    for (entBase* solid : solids) {
      // The obstacle is widened and the road is tested as a line: a margin of 150 less a tolerance
      // of 20 grows each box by 130. Ruins are not exempt here.
      if (GetEntityFootprint(solid, margin - tolerance, other) && other.IntersectsSegment3D(segment.from, segment.to)) {
        m_iError = entPOSERR_NOROOM;
        return false;
      }
    }
    for (entBase* field : fields) {
      if (SegmentIntersectsPolygon2D(static_cast<const entField*>(field)->GetSurfaceOutline(), Flat(segment.from),
                                     Flat(segment.to))) {
        m_iError = entPOSERR_NOROOM;
        return false;
      }
    }
    if (!CheckSegmentGround(segment.from, segment.to, kSegmentStep)) return false;
    // Once connected, the remaining segments need no search for crossings. Until then a segment
    // that crosses or touches a reached road connects them all.
    if (connected) continue;
    for (const simRoadLink* link : RoadLinksNear(strip)) {
      if (Reached(link) &&
          SegmentsMeet(Flat(link->a->position), Flat(link->b->position), Flat(segment.from), Flat(segment.to))) {
        connected = true;
        break;
      }
    }
  }
  // Comes after all other tests, so an obstacle or bad ground is reported before a missing
  // connection.
  if (!connected) {
    m_iError = entPOSERR_UNCONNECTEDROAD;
    return false;
  }
  return true;
}

// Tests only the piece from the last point set to the cursor, since earlier pieces were tested
// when their points were. The first point is accepted anywhere.
void entPosing::CheckRoad() {
  if (m_nPoints == 0) {
    m_bValid = 1;
    return;
  }
  const kmPnt3<float>& first = m_aPoints[m_nPoints - 1];
  if (std::fabs(m_vCursor.x - first.x) < kAlignedSegment || std::fabs(m_vCursor.y - first.y) < kAlignedSegment) {
    m_iError = entPOSERR_NONE;
    return;
  }
  // The segment is recorded before the test for walls, so it is in the work data even when that
  // test refuses it.
  m_work.roadSegments.push_back({first, m_vCursor});
  if (!BuildRoadSegment(first, m_vCursor)) {
    m_iError = entPOSERR_NOROOM;
    return;
  }
  if (CheckRoadSegments(m_params.roadWidthCollision)) m_bValid = 1;
}

// Picks the road nearest to the cursor as the one to remove. With none in reach there is no
// message and no valid state.
void entPosing::CheckRoadRemoval() {
  const simModuleRoadGraph* graph = simModuleRoadGraph::GetInstance();
  simRoadLink* link = nullptr;
  kmPnt3<float> at;
  const f32 d = graph ? graph->FindNearestRoad(link, at, m_vCursor) : simROAD_NONE;
  // Written as a negation so that a distance that is no number is refused as well.
  if (!link || !(d <= kRemovalReach)) {
    m_iError = entPOSERR_NONE;
    return;
  }
  m_work.destroyTarget = link;
  // Gates standing on the chosen road are priced too, in extraCosts2 with the other gates.
  if (entBuilder* builder = entBuilder::GetInstance()) {
    std::vector<entBuilder::GatePrice> gates;
    builder->FindGateOnSegment(link->a->position, link->b->position, gates);
    for (const entBuilder::GatePrice& gate : gates) m_work.extraCosts2.push_back({gate.cost, gate.position});
  }
  m_bValid = 1;
}

// Stricter than CheckCollisions: boxes are not shrunk and ruins are not cleared, only resources
// are. In return, the entities both ends are snapped to, and the runs they belong to, are allowed
// to touch the wall.
i32 entPosing::CheckWallCollisions(const FootprintRect& footprint) {
  f32 bounds[4];
  footprint.GetBounds(bounds, m_params.bboxCollisionExt);
  EntityList solids, fields, groups, walls, resources;
  CollectNeighbours(bounds, solids, fields, groups, walls, resources);
  // Inactive snaps become null. A null end is equal to no solid and is skipped in the loop over
  // the runs.
  const entBase* ends[2] = {m_aSnaps[0].active ? m_aSnaps[0].entity : nullptr,
                            m_aSnaps[1].active ? m_aSnaps[1].entity : nullptr};
  FootprintRect other;
  for (entBase* resource : resources) {
    if (GetEntityFootprint(resource, 0.f, other) && other.Overlaps(footprint))
      TakeForDestruction(resource, m_work.extraCosts1);
  }
  for (entBase* solid : solids) {
    if (solid == ends[0] || solid == ends[1]) continue;
    if (GetEntityFootprint(solid, 0.f, other) && other.Overlaps(footprint)) return entPOSERR_NOROOM;
  }
  kmPnt2<float> corners[4];
  footprint.GetCorners(corners);
  for (entBase* field : fields) {
    if (QuadIntersectsPolygon2D(static_cast<const entField*>(field)->GetSurfaceOutline(), corners[0], corners[1],
                                corners[2], corners[3]))
      return entPOSERR_NOROOM;
  }
  const kmPnt2<float> a = Flat(m_aPoints[0]), b = Flat(m_vCursor);
  const f32 heading = std::atan2(b.y - a.y, b.x - a.x);
  for (entBase* chain : walls) {
    const auto* defence = static_cast<const entWallDefense*>(chain);
    const kmPnt2<float> c0 = Flat(defence->GetBegin()), c1 = Flat(defence->GetEnd());
    // A run is joined when a snapped end is the run itself, one of its elements or a tower
    // standing at one of its ends. The tower is matched by position, within kTowerEnd.
    bool joined = false;
    for (const entBase* end : ends) {
      if (!end) continue;
      if (end == chain) joined = true;
      const auto& elements = defence->GetElements();
      if (std::find(elements.begin(), elements.end(), end) != elements.end()) joined = true;
      // A tower at either end of the run joins it too.
      if (end->IsKindOf(entCLASS_TOWER)) {
        const kmPnt3<float> at = WorldPositionOf(end);
        if (std::hypot(at.x - c0.x, at.y - c0.y) < kTowerEnd || std::hypot(at.x - c1.x, at.y - c1.y) < kTowerEnd)
          joined = true;
      }
    }
    if (joined) {
      // The angle between the two lines, the smaller of their orientations.
      f32 angle = std::fabs(std::remainder(heading - std::atan2(c1.y - c0.y, c1.x - c0.x), kPi));
      if (angle < m_params.minWallAngle) return entPOSERR_TIGHTWALLANGLE;
      // A joined run overlaps the new wall at the joint, so the overlap test below must be skipped
      // for it.
      continue;
    }
    if (WallStripOf(chain).Overlaps(footprint)) return entPOSERR_NOROOM;
  }
  return entPOSERR_NONE;
}

// Finds the roads the wall crosses, chooses the element that becomes a gate for each and prices
// the gates. It needs the element count from LayChainElements, and what it stores is used by
// BuildWall to place the gates and cut the roads.
i32 entPosing::CheckWallRoads() {
  if (m_work.chainCount < kMinWallElements) return entPOSERR_NOROOM;
  const kmPnt2<float> a = Flat(m_aPoints[0]), b = Flat(m_vCursor);
  const f32 length = std::hypot(b.x - a.x, b.y - a.y);
  for (simRoadLink* link : RoadLinksNear(m_work.footprint)) {
    kmPnt2<float> cross;
    if (!SegmentsIntersect2D(cross, a, b, Flat(link->a->position), Flat(link->b->position))) continue;
    // Only the road types up to this one can pass a gate. Any higher type refuses the whole wall.
    if (link->type > simROAD_UPGRADED_2) return entPOSERR_NOROOM;
    m_work.wallRoadLinks.push_back(link);
    const f32 t = length > 0.f ? std::hypot(cross.x - a.x, cross.y - a.y) / length : 0.f;
    // The crossing's share of the wall's length picks the element. The cap at 0.9999 keeps a
    // crossing at the very end inside the chain: with 10 elements it gives 9, not 10.
    u32 index = static_cast<u32>(std::min(t, 0.9999f) * static_cast<f32>(m_work.chainCount));
    // A gate never takes the first or the last element, so it has wall on both sides. Index 0
    // becomes 1 and, with 10 elements, 9 becomes 8. With three elements the gate is always the
    // middle one.
    if (index == 0) index = 1;
    if (index + 1 == m_work.chainCount) --index;
    // Two roads through the same element share one gate and one price, though both links are kept
    // for cutting.
    if (std::find(m_work.gateIndices.begin(), m_work.gateIndices.end(), index) == m_work.gateIndices.end())
      m_work.gateIndices.push_back(index);
  }
  const entPrototypeData* wall = entPrototypeDataOf(m_pPrototype);
  const proPrototype* gate =
      wall && !wall->defenseDoor.IsEmpty() ? entFindPrototype(wall->defenseDoor.GetText()) : nullptr;
  // Without a door prototype there is nothing to price, and BuildWall then uses ordinary elements.
  if (const entPrototypeData* door = entPrototypeDataOf(gate)) {
    for (const u32 index : m_work.gateIndices) {
      PosingExtraCost price;
      price.amount = door->constructionCost;
      // Preview slot 0 holds the first end piece, so element 2 is shown by slot 3.
      const sgGraphic* shown = index + 1 < m_work.previewObjects.size() ? m_work.previewObjects[index + 1] : nullptr;
      if (shown) {
        shown->GetLocalMatrix().GetTranslation(&price.where);
      } else {
        const f32 t = (static_cast<f32>(index) + 0.5f) / static_cast<f32>(m_work.chainCount);
        price.where = kmPnt3<float>(a.x + t * (b.x - a.x), a.y + t * (b.y - a.y), m_vCursor.z);
      }
      price.where.z += kGatePriceHeight;
      m_work.extraCosts2.push_back(price);
    }
  }
  return entPOSERR_NONE;
}

// Handles two cases: a single end piece under the cursor, before the drag is long enough, and a
// whole wall with both ends. The wall case lays the preview and then stops testing at the first
// error.
void entPosing::CheckWall() {
  const entPrototypeData* data = entPrototypeDataOf(m_pPrototype);
  if (!data) {
    m_iError = entPOSERR_NOROOM;
    return;
  }
  // The links found by the previous check are dropped at once, so that BuildWall cannot cut roads
  // the wall no longer crosses.
  m_work.wallRoadLinks.clear();
  const bool extended = m_nPoints > 0 && (std::fabs(m_vCursor.x - m_aPoints[0].x) > kWallExtendDelta ||
                                          std::fabs(m_vCursor.y - m_aPoints[0].y) > kWallExtendDelta);
  std::vector<sgGraphic*>& objects = m_work.previewObjects;
  // The end piece at an end: a snapped tower stands in for it; otherwise the
  // piece is shown there, turned along the wall, and tested with its road.
  const auto endError = [&](u32 end, const kmPnt3<float>& point, f32 heading, i32& road) {
    road = entPOSERR_NONE;
    sgGraphic* piece = objects.empty() ? nullptr : objects[end == 0 ? 0 : objects.size() - 1];
    const PosingSnap& snap = m_aSnaps[std::min(end, kPointSlots - 1)];
    if (snap.active && snap.entity && snap.entity->IsKindOf(entCLASS_TOWER)) {
      if (piece) SetNodeTreeVisible(piece, false);
      // The snapped tower's own rectangle is stored for this end, in place of the one
      // CheckChainEnd would have written.
      GetEntityFootprint(snap.entity, 0.f, m_work.chainEnds[end]);
      return static_cast<i32>(entPOSERR_NONE);
    }
    const i32 error = CheckChainEnd(m_work.chainEnds[end], point, heading);
    if (piece) {
      kmMatrix4 m;
      m.SetRotationZ(heading);
      m.SetTranslation(kmPnt3<float>(point.x, point.y, GroundHeight(point.x, point.y)));
      piece->SetLocalMatrix(m);
      SetNodeTreeVisible(piece, true);
    }
    // The road result goes out separately because the caller ranks it behind the errors of both
    // end pieces.
    if (!TestRoadDistance(0, true, &point)) road = entPOSERR_NOACCESS;
    return error;
  };
  if (!extended) {
    HideChainPreview();
    if (m_pEndPrototype) {
      i32 road = entPOSERR_NONE;
      // Before the drag the piece stands under the cursor at heading 0. Once the first point is
      // set it is the second end that is tested, with that end's snap.
      const i32 error = endError(m_nPoints > 0 ? 1 : 0, m_vCursor, 0.f, road);
      if (error != entPOSERR_NONE || road != entPOSERR_NONE) {
        m_iError = error != entPOSERR_NONE ? error : road;
        return;
      }
    }
    m_bValid = 1;
    return;
  }
  const kmPnt3<float>& first = m_aPoints[0];
  // Has to come first: CheckWallRoads below divides the wall by the count set here and reads the
  // positions of the pieces laid here.
  LayChainElements();
  FootprintRect& footprint = m_work.footprint;
  footprint.SetFromSegment(Flat(first), Flat(m_vCursor), 0.f, data->linearCollisionWidth);
  SelectTreesUnder(footprint, m_params.bboxCollisionDoodadExt);
  i32 ends[2] = {entPOSERR_NONE, entPOSERR_NONE}, roads[2] = {entPOSERR_NONE, entPOSERR_NONE};
  if (m_pEndPrototype) {
    const f32 heading = std::atan2(m_vCursor.y - first.y, m_vCursor.x - first.x);
    ends[0] = endError(0, first, heading, roads[0]);
    ends[1] = endError(1, m_vCursor, heading, roads[1]);
  }
  kmPnt2<float> corners[4];
  footprint.GetCorners(corners);
  i32 error = CheckTerritories(corners, true);
  // The errors of both pieces come before either missing road, and all four come after the
  // territory.
  for (const i32 e : {ends[0], ends[1], roads[0], roads[1]})
    if (error == entPOSERR_NONE) error = e;
  if (error == entPOSERR_NONE) error = CheckWallCollisions(footprint);
  if (error == entPOSERR_NONE) error = CheckMapBorder(corners);
  if (error == entPOSERR_NONE) error = CheckGroundUnder(footprint, data->invalidSoils, data->slopeTolerance);
  const FootprintTerrain* terrain = m_pTerrain ? m_pTerrain : GetWorldFootprintTerrain();
  if (error == entPOSERR_NONE && terrain && !footprint.CheckWalkableSlope(kWalkableMargin, *terrain))
    error = entPOSERR_INVALIDTERRAINTYPE;
  // Runs last because it adds gates and their prices, which are wanted only for a wall that is
  // otherwise allowed.
  if (error == entPOSERR_NONE) error = CheckWallRoads();
  m_iError = error;
  if (error == entPOSERR_NONE) m_bValid = 1;
}

// Without a first point it tests the bank under the cursor; with one it tests the whole bridge. In
// the second case the roads of the banks are gathered before the first refusal, so they are in the
// work data even when the bridge is refused.
void entPosing::CheckBridge() {
  const entPrototypeData* data = entPrototypeDataOf(m_pPrototype);
  if (!data) {
    m_iError = entPOSERR_NOROOM;
    return;
  }
  const f32 width = data->linearCollisionWidth;
  FootprintRect& footprint = m_work.footprint;
  if (m_nPoints == 0) {
    if (!TestRoadDistance(0, false, nullptr)) {
      m_iError = entPOSERR_ROADSTOOFAR;
      return;
    }
    const Path& access = GetRoadTest(0);
    // The access path is recorded even if the bank turns out to be wrong just below.
    for (size_t k = 0; k + 1 < access.size(); ++k) m_work.roadSegments.push_back({access[k], access[k + 1]});
    if (!m_aSnaps[0].active) {
      m_iError = entPOSERR_PLACEBRIDGEALONGRIVER;
      return;
    }
    const f32 angle = m_aSnaps[0].angle;
    const kmPnt2<float> from = Flat(m_vCursor);
    // The snap's angle gives the direction from the bank. At angle 0 the tested strip runs 400
    // along x from the cursor.
    const kmPnt2<float> to(from.x + std::cos(angle) * kBankProbe, from.y + std::sin(angle) * kBankProbe);
    footprint.SetFromSegment(from, to, 0.f, width);
    m_iError = CheckCollisions(footprint, true, m_work.extraCosts1);
    if (m_iError == entPOSERR_NONE) m_bValid = 1;
    return;
  }
  const kmPnt3<float>& first = m_aPoints[0];
  // Gives the element count, the road points and the two end rectangles; the ground test of the
  // ends further down relies on the latter.
  LayChainElements();
  footprint.SetFromSegment(Flat(first), Flat(m_vCursor), 0.f, width);
  SelectTreesUnder(footprint, m_params.bboxCollisionDoodadExt);
  // The roads of the two banks: the second counts only when it stays dry.
  if (TestRoadDistance(0, false, &first)) {
    const bool far = TestRoadDistance(1, false, &m_vCursor);
    Path& second = m_aRoadTests[1];
    const bool dry = std::all_of(second.begin(), second.end(),
                                 [&](const kmPnt3<float>& p) { return GroundHeight(p.x, p.y) >= WaterHeight(); });
    // BuildBridge lays a probe only if it has two points or more, so emptying it here also keeps
    // that road from being built.
    if (!far || !dry) second.clear();
    for (const Path* row : {&m_aRoadTests[0], &m_aRoadTests[1]})
      for (size_t k = 0; k + 1 < row->size(); ++k) m_work.roadSegments.push_back({(*row)[k], (*row)[k + 1]});
  }
  if (!m_aSnaps[0].active || !m_aSnaps[1].active) {
    m_iError = m_work.bridgeTooLong ? entPOSERR_BRIDGETOOSHORT : entPOSERR_PLACEBRIDGEALONGRIVER;
    return;
  }
  // Uses the heights the two points carry, not a fresh reading of the ground.
  if (std::fabs(m_vCursor.z - first.z) > m_params.maxBridgeDelta) {
    m_iError = entPOSERR_DELTAALTITUDETOOHIGH;
    return;
  }
  // The deck: the middle of the bridge, without its ramps.
  const f32 length = GroundDistance(first, m_vCursor);
  // A length of 4000 has a half of 2000, so 1800 is cut at each end and 400 of deck remain. At
  // 3000 the half is 1500, all of it is cut, and only the middle point is tested.
  const f32 cut = 0.5f * length >= kLongDeck ? kDeckEndCut : 0.5f * length;
  // Must precede the divisions by the length below.
  if (!(length > 0.f)) {
    m_iError = entPOSERR_BRIDGETOOSHORT;
    return;
  }
  const f32 ux = (m_vCursor.x - first.x) / length, uy = (m_vCursor.y - first.y) / length;
  const f32 water = WaterHeight() + kDeckAboveWater;
  // The loop below advances by the width, so a width of 0 would never end it, and an extreme
  // length would make it run far too long.
  if (!std::isfinite(length) || !(width > 0.f) || (length - 2.f * cut) / width > kMaxSamples) {
    m_iError = entPOSERR_NOROOM;
    return;
  }
  for (u32 k = 0; cut + static_cast<f32>(k) * width <= length - cut; ++k) {
    const f32 s = cut + static_cast<f32>(k) * width;
    // The ground along the deck may rise above the water level by no more than kDeckAboveWater;
    // one sample over that refuses the bridge.
    if (GroundHeight(first.x + ux * s, first.y + uy * s) > water) {
      m_iError = entPOSERR_BRIDGEMUSTCROSSWATER;
      return;
    }
  }
  for (const FootprintRect& end : m_work.chainEnds) {
    const FootprintTerrain* terrain = m_pTerrain ? m_pTerrain : GetWorldFootprintTerrain();
    if (terrain && (!end.CheckSoil(data->invalidSoils, kEndGroundMargin, -1, -1, nullptr, nullptr, *terrain) ||
                    !end.CheckWalkableSlope(kEndGroundMargin, *terrain))) {
      m_iError = entPOSERR_INVALIDTERRAINTYPE;
      return;
    }
  }
  // Left until the cheaper tests have passed, because it also marks entities for destruction and
  // adds their prices.
  m_iError = CheckCollisions(footprint, true, m_work.extraCosts1);
  if (m_iError != entPOSERR_NONE) return;
  FootprintRect crossing;
  // The negative allowance draws the rectangle in at the ends, so that roads meeting the bridge at
  // its banks do not count as crossing it.
  crossing.SetFromSegment(Flat(first), Flat(m_vCursor), -2.f * m_params.roadWidthCollision,
                          m_params.roadWidthCollision + width);
  for (const simRoadLink* link : RoadLinksNear(footprint)) {
    if (crossing.IntersectsSegment(Flat(link->a->position), Flat(link->b->position))) {
      m_iError = entPOSERR_NOROOM;
      return;
    }
  }
  m_bValid = 1;
}

// Joins the points and the cursor to an outline and derives its area and workers. Fewer than two
// points give no area, so the polygon stays empty, which CheckField takes as the sign of a field
// just begun.
void entPosing::BuildFieldPolygon() {
  std::vector<kmPnt2<float>>& polygon = m_work.polygon;
  polygon.clear();
  m_work.fieldArea = m_work.fieldWorkers = 0.f;
  if (m_nPoints < 2) return;
  for (u32 k = 0; k < m_nPoints; ++k) polygon.push_back(Flat(m_aPoints[k]));
  polygon.push_back(Flat(m_vCursor));
  // The outline always ends with its closing corner. In a closed field the cursor's corner is
  // taken as that one, otherwise the first is repeated; the edge loops rely on this and need no
  // wrap-around.
  if (!m_work.fieldClosed) polygon.push_back(polygon.front());
  f32 twice = 0.f;
  for (size_t k = 0; k + 1 < polygon.size(); ++k)
    twice += polygon[k].x * polygon[k + 1].y - polygon[k + 1].x * polygon[k].y;
  // Twice the signed area is summed over the edges, and the absolute value makes the drawing
  // direction irrelevant. A square of 1000 by 1000 sums to 2,000,000, which is 100 units.
  m_work.fieldArea = std::fabs(twice) * 0.5f / kFieldAreaUnit;
  const entPrototypeData* data = entPrototypeDataOf(m_pPrototype);
  // Kept as a fraction: 100 units at 40 per worker are 2.5. CheckField does the rounding. A
  // prototype without a worker area gives 0.
  m_work.fieldWorkers = data && data->workerArea > 0.f ? m_work.fieldArea / data->workerArea : 0.f;
}

// Tests one edge as a line against solids, fields, walls, roads and the ground. CheckField uses it
// while there is only a first point and no area yet to test.
bool entPosing::CheckFieldEdge(const kmPnt3<float>& a, const kmPnt3<float>& b) {
  FootprintRect strip;
  strip.SetFromSegment(Flat(a), Flat(b), 0.f, 0.f);
  f32 bounds[4];
  strip.GetBounds(bounds, 0.f);
  EntityList solids, fields, groups, walls, resources;
  CollectNeighbours(bounds, solids, fields, groups, walls, resources);
  const auto blocked = [&] {
    m_iError = entPOSERR_NOROOM;
    return false;
  };
  FootprintRect other;
  for (entBase* solid : solids) {
    // Ruins that can be cleared do not stop an edge, since the full field test will mark them for
    // destruction.
    if (!solid->IsClearableRuin() && GetEntityFootprint(solid, -m_params.buildingCollisionTolerance, other) &&
        other.IntersectsSegment(Flat(a), Flat(b)))
      return blocked();
  }
  for (entBase* field : fields) {
    if (field->IsClearableRuin()) continue;
    kmPolygonContour shrunk;
    // The neighbour's outline is shrunk first, so a new field may run along its border without
    // counting as crossing it.
    OffsetPolygon2D(static_cast<const entField*>(field)->GetSurfaceOutline(), -m_params.fieldCollisionTolerance,
                    shrunk);
    if (SegmentIntersectsPolygon2D(shrunk, Flat(a), Flat(b))) return blocked();
  }
  for (entBase* chain : walls) {
    if (WallStripOf(chain).IntersectsSegment(Flat(a), Flat(b))) return blocked();
  }
  for (const simRoadLink* link : RoadLinksNear(strip)) {
    if (SegmentsMeet(Flat(link->a->position), Flat(link->b->position), Flat(a), Flat(b))) return blocked();
  }
  return CheckSegmentGround(a, b, kSegmentStep);
}

// Counts the grid corners inside the field's outline, grown by the soil margin, and stores the
// share of rich soil. The ratio is reset first, so a refusal leaves it at 0.
i32 entPosing::CheckFieldSoil() {
  const entPrototypeData* data = entPrototypeDataOf(m_pPrototype);
  const FootprintTerrain* terrain = m_pTerrain ? m_pTerrain : GetWorldFootprintTerrain();
  m_work.soilRatio = 0.f;
  if (!data || !terrain || !(terrain->CellSize() > 0.f)) return entPOSERR_NONE;
  kmPolygonContour grown;
  OffsetPolygon2D(ContourOf(m_work.polygon), m_params.terrainTypeBoxExt, grown);
  if (grown.empty()) return entPOSERR_NONE;
  plfBounds2D box;
  GetPolygonBounds2D(grown, box, 0.f);
  const f32 c = terrain->CellSize();
  if (!std::isfinite(box.minX) || !std::isfinite(box.minY) || !std::isfinite(box.maxX) || !std::isfinite(box.maxY))
    return entPOSERR_NOROOM;
  // The box is widened to whole corners and clamped to the grid: 250 to 730 with cells of 100
  // gives corners 2 to 8. Values that are not finite were refused just before, as the casts could
  // not take them.
  const i32 i0 = static_cast<i32>(std::clamp(std::floor(box.minX / c), 0.f, static_cast<f32>(terrain->Columns() - 1)));
  const i32 j0 = static_cast<i32>(std::clamp(std::floor(box.minY / c), 0.f, static_cast<f32>(terrain->Rows() - 1)));
  const i32 i1 = static_cast<i32>(std::clamp(std::ceil(box.maxX / c), 0.f, static_cast<f32>(terrain->Columns() - 1)));
  const i32 j1 = static_cast<i32>(std::clamp(std::ceil(box.maxY / c), 0.f, static_cast<f32>(terrain->Rows() - 1)));
  i32 all = 0, dry = 0, rich = 0;
  for (i32 j = j0; j <= j1; ++j) {
    for (i32 i = i0; i <= i1; ++i) {
      const kmPnt2<float> corner(static_cast<f32>(i) * c, static_cast<f32>(j) * c);
      if (!kmIsPointInPolygon(grown, corner, true)) continue;
      ++all;
      const i32 kind = GetSoilKind(*terrain, i, j);
      if (kind == entSOIL_RICH) ++rich;
      // Dry soil is counted against the field only if the prototype lists it as invalid. Any other
      // listed kind refuses the field at once.
      if (std::find(data->invalidSoils.begin(), data->invalidSoils.end(), kind) == data->invalidSoils.end()) continue;
      if (kind != entSOIL_DRY) return entPOSERR_INVALIDTERRAINTYPE;
      // The count is raised before the comparison, so nine dry corners pass and the tenth refuses.
      if (++dry >= kMaxDryCorners) return entPOSERR_DRYTERRAINTYPE;
    }
  }
  // This share catches small fields that never reach ten dry corners: 3 dry out of 6 is refused.
  // The test of all keeps an outline without any corner from dividing by zero.
  if (all > 0 && static_cast<f32>(dry) / static_cast<f32>(all) >= kMaxDryShare) return entPOSERR_DRYTERRAINTYPE;
  m_work.soilRatio = all > 0 ? static_cast<f32>(rich) / static_cast<f32>(all) : 0.f;
  return entPOSERR_NONE;
}

// Tests a growing or closed field. Until there is an outline only its first edge is checked; after
// that come territory, road access, self-crossing, obstacles, soil and workers, stopping at the
// first failure. Trees, resources and ruins in the way are gathered as it goes.
void entPosing::CheckField() {
  const entPrototypeData* data = entPrototypeDataOf(m_pPrototype);
  BuildFieldPolygon();
  if (m_work.polygon.empty()) {
    // With no point set yet, the cursor is accepted as a start anywhere. CheckFieldEdge has
    // already set the error when it refuses.
    if (m_nPoints > 0 && !CheckFieldEdge(m_aPoints[0], m_vCursor)) return;
    m_bValid = 1;
    return;
  }
  const std::vector<kmPnt2<float>>& polygon = m_work.polygon;
  kmPolygonContour contour = ContourOf(polygon);
  SelectTreesInPolygon(polygon);
  const i32 land = CheckPolygonTerritories(polygon);
  if (land != entPOSERR_NONE) {
    m_iError = land;
    return;
  }
  if (!TestRoadDistance(0, false, nullptr)) {
    m_iError = entPOSERR_ROADSTOOFAR;
    return;
  }
  const Path& access = GetRoadTest(0);
  for (size_t k = 0; k + 1 < access.size(); ++k) m_work.roadSegments.push_back({access[k], access[k + 1]});
  SelectTreesAlongPath(access);
  // The last corner repeats the first, so there is one edge less than there are entries.
  const size_t edges = polygon.size() - 1;
  for (size_t i = 0; i < edges; ++i) {
    for (size_t j = i + 2; j < edges; ++j) {
      // Neighbouring edges share a corner and would always meet. The inner loop skips the next
      // edge, and this line skips the first and last, which meet at the closing corner. A square
      // leaves just the pairs 0-2 and 1-3.
      if (i == 0 && j + 1 == edges) continue;
      kmPnt2<float> at;
      if (SegmentsIntersect2D(at, polygon[i], polygon[i + 1], polygon[j], polygon[j + 1])) {
        m_iError = entPOSERR_FIELDSELFINTERSECTION;
        return;
      }
    }
  }
  // The box is extended for the neighbour search, and the same extended box serves for finding
  // roads further down.
  plfBounds2D box;
  GetPolygonBounds2D(contour, box, m_params.bboxCollisionExt);
  const f32 bounds[4] = {box.minX, box.minY, box.maxX, box.maxY};
  EntityList solids, fields, groups, walls, resources;
  CollectNeighbours(bounds, solids, fields, groups, walls, resources);
  const f32 tolerance = m_params.buildingCollisionTolerance;
  const auto take = [&](entBase* entity) { TakeForDestruction(entity, m_work.extraCosts1); };
  const auto touches = [&](entBase* entity) {
    FootprintRect other;
    // An entity without a box touches nothing. The others are shrunk by the tolerance, while the
    // field keeps its full outline.
    if (!GetEntityFootprint(entity, -tolerance, other)) return false;
    kmPnt2<float> c[4];
    other.GetCorners(c);
    return QuadIntersectsPolygon2D(contour, c[0], c[1], c[2], c[3]);
  };
  const auto refuse = [&] { m_iError = entPOSERR_NOROOM; };
  for (entBase* resource : resources)
    if (touches(resource)) take(resource);
  for (entBase* solid : solids) {
    if (!touches(solid)) continue;
    if (!solid->IsClearableRuin()) return refuse();
    take(solid);
  }
  kmPolygonContour shrunk;
  // Only the new field is shrunk here, by enough to let two fields share a border. The overlap is
  // then taken as a polygon, so a field lying wholly inside another is found even though no edges
  // cross.
  OffsetPolygon2D(contour, -m_params.fieldCollisionTolerance, shrunk);
  for (entBase* field : fields) {
    kmPolygon common;
    kmPolygonIntersection(common, shrunk, static_cast<const entField*>(field)->GetSurfaceOutline());
    if (common.empty()) continue;
    if (!field->IsClearableRuin()) return refuse();
    take(field);
  }
  for (entBase* chain : walls) {
    kmPnt2<float> c[4];
    WallStripOf(chain).GetCorners(c);
    // Walls are held against the full outline, without a tolerance, and a road line is treated the
    // same way below.
    if (QuadIntersectsPolygon2D(contour, c[0], c[1], c[2], c[3])) return refuse();
  }
  FootprintRect outline;
  outline.SetFromDiagonal(kmPnt2<float>(box.minX, box.minY), kmPnt2<float>(box.maxX, box.maxY));
  for (const simRoadLink* link : RoadLinksNear(outline)) {
    if (SegmentIntersectsPolygon2D(contour, Flat(link->a->position), Flat(link->b->position))) return refuse();
  }
  const i32 soil = CheckFieldSoil();
  if (soil != entPOSERR_NONE) {
    m_iError = soil;
    return;
  }
  // Rounds to whole workers: 2.5 becomes 3, while 0.4 becomes 0 and is too few.
  const i32 workers = static_cast<i32>(std::lround(m_work.fieldWorkers));
  if (data && workers > static_cast<i32>(data->maxWorker)) {
    m_iError = entPOSERR_TOOMANYWORKERS;
    m_bWorkerCountBad = 1;
  } else if (workers == 0) {
    m_iError = entPOSERR_NOTENOUGHWORKERS;
    m_bWorkerCountBad = 1;
  }
  // A wrong number of workers refuses only a closed field. While it is still being drawn the
  // message is shown but the next point is allowed, since the area can still change.
  if (!m_work.fieldClosed || !m_bWorkerCountBad) m_bValid = 1;
}

// Collects the roads a building influences through the road network. The list is emptied before
// anything can return, so the roads of an earlier position do not remain. It reads the path and
// length left by the road access test, which must come first.
void entPosing::CollectRoadInfluence() {
  m_aReachedRoadLinks.clear();
  const entPrototypeData* data = entPrototypeDataOf(m_pPrototype);
  simModuleRoadGraph* graph = simModuleRoadGraph::GetInstance();
  if (!data || data->influenceType != proINFLUENCE_BY_ROAD || !graph) return;
  // Where the roads are met: the end of the access path on the nearest
  // road, else the road the point is snapped beside.
  simRoadLink* link = nullptr;
  kmPnt3<float> at;
  f32 range = data->influenceRange;
  const Path& access = m_aRoadTests[0];
  if (!access.empty()) {
    graph->FindNearestRoadside(link, at, access.back());
    // The way to the road uses up part of the range: a range of 3000 after a path of 400 leaves
    // 2600 along the roads.
    range -= m_fChainLength;
  } else if (m_nPoints < kPointSlots && m_aSnaps[m_nPoints].active && m_aSnaps[m_nPoints].link) {
    link = m_aSnaps[m_nPoints].link;
    at = m_aSnaps[m_nPoints].point;
  } else if (m_work.roadLink && m_work.roadLinkKind == PosingWork::kBesideRoad) {
    link = m_work.roadLink;
    at = m_vCursor;
  }
  // Nothing is reached when no road was met or the path alone used up the range.
  if (!link || !(range > 0.f)) return;
  // Distances along the roads from there; the points beyond the range keep
  // the range itself, so a link is reached when either end is nearer.
  graph->SetAllPointDistances(range);
  graph->ComputeDistancesFrom(link, at);
  // The list holds plain pointers to links the graph owns, so it must be collected again once
  // roads have changed.
  for (const auto& l : graph->GetLinks())
    if (l && l->a && l->b && (l->a->distance < range || l->b->distance < range)) m_aReachedRoadLinks.push_back(l.get());
}
