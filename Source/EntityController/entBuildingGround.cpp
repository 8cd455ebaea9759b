// The ground under a working building: the simulation maps it listens to,
// its ground carpet and the levelling of its footprint.
#include <algorithm>
#include <vector>

#include "EntityController/entBuilding.h"
#include "EntityController/entManager.h"
#include "EntityController/entPosing.h"
#include "Math/kmPolygon.h"
#include "Plateform/FootprintRect.h"
#include "SceneGraph/sgGraphic.h"
#include "SectorController/secCarpetModule.h"
#include "SimulationController/simCity.h"
#include "SimulationController/simMapManagerModule.h"

namespace {

// The footprint is levelled with this margin around the model's box.
constexpr f32 kLevelMargin = 400.f;
// Neighbours this much farther than the footprint level their ground again.
constexpr f32 kNeighbourReach = 3200.f;
// Without the placement's settings.
constexpr f32 kDefaultSmoothMargin = 600.f;
constexpr f32 kDefaultSmoothStrength = 0.3f;

// A negative type, which is how CarpetTypeForLod says that no step fits, gives null before the
// carpet module is asked for. A missing module gives null too, so callers need a single test.
secCarpetLayer* CarpetLayer(i32 type) {
  secCarpetModule* carpets = type >= 0 ? GetSecCarpetModule() : nullptr;
  return carpets ? carpets->GetLayer(static_cast<u32>(type)) : nullptr;
}

// The defaults are written first, so both outputs are set even when there is no posing instance.
void SmoothSettings(f32& margin, f32& strength) {
  margin = kDefaultSmoothMargin;
  strength = kDefaultSmoothStrength;
  if (const entPosing* posing = entPosing::GetInstance()) {
    margin = posing->GetParams().terrainLevelBoxExt;
    strength = posing->GetParams().levelSmoothStrength;
  }
}

// Returns false and leaves rect as it was when the entity has no scene node or its box has no
// extent along one of the first two axes; the third axis is not tested.
bool FootprintOf(entBase& entity, f32 margin, FootprintRect& rect) {
  f32 box[6];
  sgGraphic* node = entity.GetSceneNode();
  if (!node) return false;
  // Without a model yet, the box kept from the prototype's footprint.
  if (!entity.GetBoundingBox(box)) std::copy(entity.GetStoredBox(), entity.GetStoredBox() + 6, box);
  if (box[3] <= box[0] || box[4] <= box[1]) return false;
  rect.SetFromBox(box, box + 3, node->GetWorldMatrix(), margin);
  return true;
}

bool FlattensGround(const entBase& entity) {
  const entPrototypeData* data = entity.GetPrototypeData();
  return data && data->largeFlatten;
}

}  // namespace

void entBuilding::ListenToMaps(bool listen) {
  simMapManagerModule* maps = simMapManagerModule::GetInstance();
  if (!maps) return;
  // The maps' IDs are the impact slots. Leaving asks nothing of the
  // prototype, which may be gone when a building is deleted.
  for (u32 kind = 0; kind < simCity::kImpactSlots; ++kind) {
    // Joining picks the maps whose kind the building emits. Leaving tries the map of every slot,
    // so RemoveListener also reaches maps this building may not have joined.
    simRawSimulationMap* map = !listen || HasImpact(kind) ? maps->FindByID(static_cast<i32>(kind)) : nullptr;
    if (!map) continue;
    if (listen)
      map->AddListener(this);
    else
      map->RemoveListener(this);
  }
}

// The walk from the back stops at the first step not above the LOD, so the table must be sorted by
// rising lod. With steps at 0, 2 and 4, LOD 3 takes the step at 2; with a first step at 2, LOD 1
// gives -1.
i32 entBuilding::CarpetTypeForLod(const std::vector<entCarpetStep>& carpets, i32 lod) {
  for (auto it = carpets.rbegin(); it != carpets.rend(); ++it)
    if (it->lod <= lod) return it->type;
  return -1;
}

void entBuilding::RefreshGroundCarpet() {
  const entPrototypeData* data = GetPrototypeData();
  if (m_roadLink.state == entRoadLink::kSquare || !data || data->carpets.empty()) return;
  const i32 lod = static_cast<i32>(GetStateIndex());
  const i32 type = CarpetTypeForLod(data->carpets, lod);
  // Types are compared, not LODs: with steps at 0 and 3, going from LOD 1 to 2 keeps the quad.
  // m_carpetLod then stays 1, which still leads to the right layer.
  if (m_carpetId != -1 && CarpetTypeForLod(data->carpets, m_carpetLod) == type) return;
  // The old quad must go before the new id and LOD overwrite the pair that finds it. If the new
  // type has no layer, the building is left without a carpet.
  RemoveGroundCarpet();
  secCarpetLayer* layer = CarpetLayer(type);
  if (!layer) return;
  kmPolygonContour polygon;
  AddFootprintToPolygon(polygon, data->carpetExtraWidth, data->carpetExtraWidth);
  m_carpetId = static_cast<i32>(layer->AddYardQuad(this, polygon));
  m_carpetLod = lod;
}

// The layer is not stored but worked out again from m_carpetLod and the prototype's table, so this
// must run while the building still has the prototype its carpet was laid with.
void entBuilding::RemoveGroundCarpet() {
  if (m_carpetId != -1) {
    const entPrototypeData* data = GetPrototypeData();
    if (secCarpetLayer* layer = data ? CarpetLayer(CarpetTypeForLod(data->carpets, m_carpetLod)) : nullptr)
      layer->RemovePolygon(static_cast<u32>(m_carpetId));
  }
  m_carpetId = -1;
  m_carpetLod = -1;
}

bool entBuilding::LevelUnder(bool keepGround) {
  FootprintTerrain* terrain = GetWorldFootprintTerrain();
  FootprintRect rect;
  if (!terrain || !FlattensGround(*this) || !FootprintOf(*this, kLevelMargin, rect)) return false;
  f32 margin = 0.f, strength = 0.f;
  SmoothSettings(margin, strength);
  // The heights are saved before the levelling, and just while none are kept; a second levelling
  // would otherwise save levelled ground as the original.
  if (keepGround && m_groundBefore.IsEmpty()) SaveHeightsUnderFootprint(rect, margin, *terrain, m_groundBefore);
  LevelTerrainUnderFootprint(rect, margin, strength, -1.f, *terrain);
  return true;
}

bool entBuilding::LevelTerrain() { return LevelUnder(true); }

void entBuilding::RestoreTerrain() {
  FootprintTerrain* terrain = GetWorldFootprintTerrain();
  FootprintRect rect;
  if (!terrain || !FlattensGround(*this) || !FootprintOf(*this, kLevelMargin, rect)) return;
  RestoreSavedHeights(m_groundBefore, *terrain);
  // Emptied so that the next LevelTerrain saves the ground afresh.
  m_groundBefore = FootprintHeights();
  entManager* manager = entManager::GetInstance();
  if (!manager) return;
  FootprintRect reach;
  // rect already includes the 400 margin, so the 3200 comes on top of it.
  reach.SetGrown(rect, kNeighbourReach, kNeighbourReach);
  // The heights put back can cover ground that a neighbour had levelled for itself, so overlapping
  // neighbours level theirs once more.
  for (entBase* other : manager->GetEntities()) {
    auto* building = dynamic_cast<entBuilding*>(other);
    FootprintRect theirs;
    if (!building || building == this || building->IsDestroyed() || !FlattensGround(*building) ||
        !FootprintOf(*building, 0.f, theirs) || !reach.Overlaps(theirs))
      continue;
    // With false, a neighbour that holds no saved heights, as after a load, does not take the
    // present ground for its original.
    building->LevelUnder(false);
  }
}
