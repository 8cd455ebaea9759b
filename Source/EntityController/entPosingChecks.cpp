// The validity tests of the placement: where an entity may stand, and why
// not (an index of the error table).
#include <algorithm>
#include <cmath>

#include "EntityController/entBase.h"
#include "EntityController/entClassIds.h"
#include "EntityController/entForest.h"
#include "EntityController/entManager.h"
#include "EntityController/entPosing.h"
#include "EntityController/entPosingServices.h"
#include "EntityController/entPrototypeData.h"
#include "EntityController/entWall.h"
#include "EntityController/entWallDefense.h"
#include "SceneGraph/sgNode.h"

namespace {

// A price shown above what it pays for.
constexpr f32 kPriceHeight = 1000.f;
// The walkable-slope test looks this far inside the footprint.
constexpr f32 kWalkableMargin = -200.f;
// Soil minimums of a building that stands on a shore: ordinary and river
// cells, for a fishing building and for any other.
constexpr i32 kShoreFishOrdinary = 5, kShoreFishRiver = 3;
constexpr i32 kShoreOrdinary = 3, kShoreRiver = 2;
constexpr const char* kWaterDummy = "dummy_water";

enum PosingSpecific : i32 { kSpecificFish = 1, kSpecificHunt = 2, kSpecificFarm = 3 };

kmPnt3<float> WorldPositionOf(const entBase* entity) {
  kmPnt3<float> p;
  if (entity->GetSceneNode()) entity->GetSceneNode()->GetWorldMatrix().GetTranslation(&p);
  return p;
}

f32 GroundDistance(const kmPnt3<float>& a, const kmPnt3<float>& b) { return std::hypot(a.x - b.x, a.y - b.y); }

// The entity's model box under its world matrix, grown by the margin.
bool FootprintOf(entBase* entity, f32 margin, FootprintRect& out) {
  f32 box[6];
  if (!entity->GetSceneNode() || !entity->GetBoundingBox(box)) return false;
  out.SetFromBox(box, box + 3, entity->GetSceneNode()->GetWorldMatrix(), margin);
  return true;
}

// A road or border segment whose end has the same x or y as its start is
// refused without a message.
constexpr f32 kAlignedSegment = 0.000001f;

kmPnt2<float> Flat(const kmPnt3<float>& p) { return kmPnt2<float>(p.x, p.y); }

// Whether a building of the manager already works the resource.
bool ResourceTaken(const entBase* resource) {
  const entManager* manager = entManager::GetInstance();
  if (!manager) return false;
  for (const entBase* e : manager->GetEntities()) {
    if (e->GetLinkedResource() == resource) return true;
  }
  return false;
}

}  // namespace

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

i32 entPosing::CheckCollisions(const FootprintRect& footprint, bool wallChains, std::vector<PosingExtraCost>& prices) {
  const f32 tolerance = m_params.buildingCollisionTolerance;
  f32 bounds[4];
  footprint.GetBounds(bounds, m_params.bboxCollisionExt);
  EntityList solids, fields, groups, walls, resources;
  CollectNeighbours(bounds, solids, fields, groups, walls, resources);
  const auto destroy = [&](entBase* entity) {
    if (std::find(m_work.entitiesToDestroy.begin(), m_work.entitiesToDestroy.end(), entity) !=
        m_work.entitiesToDestroy.end())
      return;
    m_work.entitiesToDestroy.push_back(entity);
    PosingExtraCost price;
    price.amount = entity->GetDestructionCost();
    price.where = WorldPositionOf(entity);
    price.where.z += kPriceHeight;
    prices.push_back(price);
  };
  FootprintRect other;
  for (entBase* resource : resources) {
    if (resource != m_pPlacingEntity && FootprintOf(resource, -tolerance, other) && other.Overlaps(footprint))
      destroy(resource);
  }
  for (entBase* solid : solids) {
    if (solid == m_pPlacingEntity || !FootprintOf(solid, -tolerance, other) || !other.Overlaps(footprint)) continue;
    if (!solid->IsClearableRuin() || m_iType == entPOSE_TROOP_ORDER) return entPOSERR_NOROOM;
    destroy(solid);
  }
  // Not built yet: the fields' polygons, which the surface module keeps.
  if (wallChains) {
    for (entBase* chain : walls) {
      const auto* defence = static_cast<const entWallDefense*>(chain);
      const entWall* first = defence->GetElements().empty() ? nullptr : defence->GetElements().front();
      const entPrototypeData* data = first ? entPrototypeDataOf(first->GetPrototype()) : nullptr;
      FootprintRect strip;
      strip.SetFromSegment(Flat(defence->GetBegin()), Flat(defence->GetEnd()), 0.f,
                           data ? data->linearCollisionWidth : entPrototypeData().linearCollisionWidth);
      if (strip.Overlaps(footprint)) return entPOSERR_NOROOM;
    }
  }
  return entPOSERR_NONE;
}

void entPosing::CheckEntity() {
  m_iError = entPOSERR_NONE;
  const entPrototypeData* data = entPrototypeDataOf(m_pPrototype);
  entBase* entity = m_pPlacingEntity;
  if (!entity || !data || !entity->GetSceneNode()) {
    m_iError = entPOSERR_NOROOM;
    return;
  }
  const u32 classId = entity->GetClassID();
  const bool military = classId == entCLASS_SOLDIER || classId == entCLASS_TOWER;
  FootprintRect& footprint = m_work.footprint;
  if (!FootprintOf(entity, 0.f, footprint))
    footprint.SetFromCenter(kmPnt2<float>(m_vCursor.x, m_vCursor.y), data->footprintWidth, data->footprintDepth);
  FootprintRect collision;
  collision.SetGrown(footprint, -m_params.buildingCollisionTolerance, -m_params.buildingCollisionTolerance);
  SelectTreesUnder(footprint, m_params.bboxCollisionDoodadExt);
  // Not built yet: the brigand camps, AI territories, blocked territory
  // cells and the start territory.

  const FootprintTerrain* terrain = m_pTerrain ? m_pTerrain : GetWorldFootprintTerrain();
  if (terrain) {
    // Only what stands at sea level may stand in the water.
    const f32 scale = terrain->HeightScale(), cell = terrain->CellSize();
    const auto heightAt = [&](f32 x, f32 y) {
      const i32 i = std::clamp(static_cast<i32>(std::lround(x / cell)), 0, terrain->Columns() - 1);
      const i32 j = std::clamp(static_cast<i32>(std::lround(y / cell)), 0, terrain->Rows() - 1);
      return static_cast<f32>(terrain->Height(i, j)) * scale;
    };
    const f32 water = static_cast<f32>(terrain->WaterLevel()) * scale;
    if (data->posingType != entPOSING_SEA && std::isfinite(m_vCursor.x) && std::isfinite(m_vCursor.y) &&
        heightAt(m_vCursor.x, m_vCursor.y) < water) {
      m_iError = entPOSERR_INVALIDTERRAINTYPE;
      return;
    }
    i32 minOrdinary = -1, minRiver = -1;
    if (data->borderWater) {
      const bool fish = data->posingSpecific == kSpecificFish;
      minOrdinary = fish ? kShoreFishOrdinary : kShoreOrdinary;
      minRiver = fish ? kShoreFishRiver : kShoreRiver;
    }
    bool dry = false;
    if (!footprint.CheckSoil(data->invalidSoils, m_params.terrainTypeBoxExt, minOrdinary, minRiver, &m_work.soilRatio,
                             &dry, *terrain)) {
      m_iError = dry ? entPOSERR_DRYTERRAINTYPE : entPOSERR_INVALIDTERRAINTYPE;
      return;
    }
    if (data->borderWater) {
      if (sgNode* dummy = entity->FindDummy(kWaterDummy)) {
        kmPnt3<float> at;
        dummy->GetWorldMatrix().GetTranslation(&at);
        if (heightAt(at.x, at.y) > water) {
          m_iError = entPOSERR_INVALIDPOSINGDUMMYWATER;
          return;
        }
      }
    }
    if (!footprint.CheckSlope(data->slopeTolerance, m_params.terrainTypeBoxExt, *terrain)) {
      m_iError = entPOSERR_SLOPETOOHIGH;
      return;
    }
    if (!footprint.CheckWalkableSlope(kWalkableMargin, *terrain)) {
      m_iError = entPOSERR_INVALIDTERRAINTYPE;
      return;
    }
  }
  const entPosingServices& services = entPosingServices::Get();
  if (!(services.panelHoldsPrototype && services.panelHoldsPrototype())) {
    if (!TestRoadDistance(0, false, nullptr)) {
      m_iError = military ? entPOSERR_NOACCESS : entPOSERR_ROADSTOOFAR;
      return;
    }
    // Not built yet: the road builder lays (and prices) the access road and
    // the trees along it are cleared; the influence by road.
    const Path& access = GetRoadTest(0);
    for (size_t k = 0; !military && k + 1 < access.size(); ++k)
      m_work.roadSegments.push_back({access[k], access[k + 1]});
  }

  const i32 collided = CheckCollisions(collision, classId != entCLASS_TOWER, m_work.extraCosts1);
  if (collided != entPOSERR_NONE) {
    m_iError = collided;
    return;
  }
  kmPnt2<float> corners[4];
  footprint.GetCorners(corners);
  if (CheckMapBorder(corners) != entPOSERR_NONE) {
    m_iError = entPOSERR_NOROOM;
    return;
  }

  const kmPnt3<float> here = WorldPositionOf(entity);
  const entManager* manager = entManager::GetInstance();
  if ((data->posingSpecific == kSpecificFish || data->posingSpecific == kSpecificHunt) && manager) {
    const i32 kind = data->posingSpecific == kSpecificFish ? 0 : 1;
    entBase* nearest = nullptr;
    f32 best = data->specificDistance;
    for (entBase* resource : manager->GetList(entLIST_RESOURCES)) {
      const entPrototypeData* r = entPrototypeDataOf(resource->GetPrototype());
      const f32 d = GroundDistance(here, WorldPositionOf(resource));
      if (r && r->resourceType == kind && d <= best && !ResourceTaken(resource)) {
        nearest = resource;
        best = d;
      }
    }
    if (!nearest) {
      m_iError = entPOSERR_RESOURCETOOFAR;
      return;
    }
    m_work.linkedResource = nearest;
  } else if (data->posingSpecific == kSpecificFarm) {
    // Not built yet: a house already tied to a farm is still offered.
    f32 bounds[4];
    footprint.GetBounds(bounds, m_params.bboxCollisionExt);
    EntityList solids, fields, groups, walls, resources;
    CollectNeighbours(bounds, solids, fields, groups, walls, resources);
    entBase* nearest = nullptr;
    f32 best = data->specificDistance;
    for (entBase* house : solids) {
      const f32 d = GroundDistance(here, WorldPositionOf(house));
      if (house->GetClassID() == entCLASS_STANDING && d <= best) {
        nearest = house;
        best = d;
      }
    }
    if (!nearest) {
      m_iError = entPOSERR_STANDINGTOOFAR;
      return;
    }
    m_work.linkedHouse = nearest;
  }
  // Not built yet: the square rule (7) and the road links crossing the
  // footprint, through the road graph.
  m_bValid = 1;
}

void entPosing::SelectTreesUnder(const FootprintRect& footprint, f32 margin) {
  entForestModule* forests = entForestModule::GetInstance();
  if (!forests) return;
  FootprintRect grown;
  grown.SetGrown(footprint, margin, margin);
  entForest::ClearingList clearings;
  forests->GetGrid().VisitFootprint(grown, [&](entForest* forest) {
    const size_t before = m_work.treesToRemove.size();
    forest->SelectTreesInFootprint(grown, m_work.treesToRemove, clearings, true);
    if (m_work.treesToRemove.size() > before) m_work.treeForests.push_back(forest);
  });
  for (const entTreeClearing& tree : clearings) {
    PosingExtraCost price;
    price.amount = tree.cost;
    price.where = kmPnt3<float>(tree.x, tree.y, tree.z);
    m_work.extraCosts1.push_back(price);
  }
}

void entPosing::CheckSquare() {
  const entPrototypeData* data = entPrototypeDataOf(m_pPrototype);
  if (!data || m_nPoints == 0) {
    m_iError = entPOSERR_NOROOM;
    return;
  }
  FootprintRect& footprint = m_work.footprint;
  footprint.SetFromDiagonal(Flat(m_aPoints[0]), Flat(m_vCursor));
  SelectTreesUnder(footprint, m_params.bboxCollisionDoodadExt);
  const i32 collided = CheckCollisions(footprint, true, m_work.extraCosts1);
  if (collided != entPOSERR_NONE) {
    m_iError = collided;
    return;
  }
  if (const FootprintTerrain* terrain = m_pTerrain ? m_pTerrain : GetWorldFootprintTerrain()) {
    if (!footprint.CheckSoil(data->invalidSoils, m_params.terrainTypeBoxExt, -1, -1, nullptr, nullptr, *terrain)) {
      m_iError = entPOSERR_INVALIDTERRAINTYPE;
      return;
    }
    if (!footprint.CheckSlope(data->slopeTolerance, m_params.terrainTypeBoxExt, *terrain)) {
      m_iError = entPOSERR_SLOPETOOHIGH;
      return;
    }
  }
  m_bValid = 1;
}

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
  // Not built yet: the territory module's border snap, which makes a
  // segment that snaps to no border at either end invalid (no message).
  m_bValid = 1;
}

void entPosing::CheckEnemyGroup() {
  const entPrototypeData* data = entPrototypeDataOf(m_pPrototype);
  entBase* entity = m_pPlacingEntity;
  if (!entity || !data || !entity->GetSceneNode()) {
    m_iError = entPOSERR_NOROOM;
    return;
  }
  FootprintRect& footprint = m_work.footprint;
  if (!FootprintOf(entity, 0.f, footprint))
    footprint.SetFromCenter(Flat(m_vCursor), data->footprintWidth, data->footprintDepth);
  SelectTreesUnder(footprint, m_params.bboxCollisionDoodadExt);
  kmPnt2<float> corners[4];
  footprint.GetCorners(corners);
  if (CheckMapBorder(corners) != entPOSERR_NONE) {
    m_iError = entPOSERR_NOROOM;
    return;
  }
  if (const FootprintTerrain* terrain = m_pTerrain ? m_pTerrain : GetWorldFootprintTerrain()) {
    if (!footprint.CheckSoil(data->invalidSoils, m_params.terrainTypeBoxExt, -1, -1, nullptr, nullptr, *terrain)) {
      m_iError = entPOSERR_INVALIDTERRAINTYPE;
      return;
    }
    if (!footprint.CheckSlope(data->slopeTolerance, m_params.terrainTypeBoxExt, *terrain)) {
      m_iError = entPOSERR_SLOPETOOHIGH;
      return;
    }
  }
  m_bValid = 1;
}

void entPosing::CheckFord() {
  if (m_nPoints > 0) {
    const entPrototypeData* data = entPrototypeDataOf(m_pPrototype);
    m_work.footprint.SetFromSegment(Flat(m_aPoints[0]), Flat(m_vCursor), 0.f,
                                    data ? data->linearCollisionWidth : entPrototypeData().linearCollisionWidth);
  }
  m_bValid = 1;
}
