/*
 * Connects the entity lists to the road graph and to the path code, which ask through service
 * slots instead of knowing the entity classes. entFillRoadServices puts the functions into the
 * slots; they look up the manager, builder or keep when called, so the answers follow the current
 * state. The collectors append to the caller's vector and do not clear it.
 * entCollectRoadConnection wraps entities in views for the marking of the connection to the main
 * keep. entMakeRoadDistances bundles the graph's distance calls, where the point distances have to
 * be set to a limit before a search spreads from an entity and its results are read.
 */
#include "EntityController/entRoadServices.h"

#include <algorithm>
#include <bit>
#include <memory>

#include "EntityController/entBridge.h"
#include "EntityController/entBuilding.h"
#include "EntityController/entDungeon.h"
#include "EntityController/entField.h"
#include "EntityController/entManager.h"
#include "EntityController/entPrototypeData.h"
#include "EntityController/entRoadLinkIndex.h"
#include "EntityController/entSoldier.h"
#include "EntityController/entSquare.h"
#include "EntityController/entStanding.h"
#include "EntityController/entWaterFord.h"
#include "Math/kmPolygon.h"
#include "PrototypeController/proGeneralManager.h"
#include "PrototypeController/proPathServices.h"
#include "PrototypeController/proPrototype.h"
#include "PrototypeController/simTransmitter.h"
#include "SceneGraph/sgGraphic.h"
#include "SimulationController/simCityFunc.h"
#include "SimulationController/simRoadServices.h"

namespace {

constexpr const char* kChainPrototype = "Chain";
constexpr const char* kTowerBridgePrototype = "Stone_Bridge2_tower";

// Null for an entity that is no building, so callers can loop over mixed lists.
entBuilding* RoadBuildingOf(entBase* entity) { return dynamic_cast<entBuilding*>(entity); }

// The graph link and point of a building's connection; false when it hangs
// on no road.
bool RoadConnectionOf(entBase* entity, simRoadLink*& link, kmPnt3<f32>& point) {
  const entBuilding* building = RoadBuildingOf(entity);
  if (!building) return false;
  const entRoadLink& road = building->GetRoadLink();
  // Both the state and the pointer must agree before a link is handed out. On false, link and
  // point stay as the caller set them.
  if (!road.IsLinked() || !road.link) return false;
  link = road.link;
  point = road.point;
  return true;
}

void CollectRoadHouses(std::vector<simRoadHouse>& out) {
  entForEachCityHouse([&out](entStanding& house) {
    simRoadHouse record;
    house.GetTargetPoint(&record.position);
    // A negative level is raised to 0 first, since -1 cast to unsigned would read as 4294967295.
    record.level = static_cast<u32>(std::max(house.GetHouseLevel(), 0));
    out.push_back(record);
  });
}

// An entity as the road connection to the main keep sees it: buildings and
// fields hang on a road, defences only share territory cells.
class RoadConnectedEntity final : public simRoadConnected {
 public:
  // The view keeps a plain pointer and owns nothing, so it must not be used after its entity is
  // gone.
  explicit RoadConnectedEntity(entBase* entity) : m_pEntity(entity) {}
  bool IsRoadActive() const override { return m_pEntity->IsActive(); }
  void SetRoadActive(bool active) override { m_pEntity->SetActive(active); }
  const entRoadLink* GetRoadConnection() const override {
    // The address points into the entity itself, so later changes to its connection show through
    // it. Null tells the caller that the entity takes part by its cells alone.
    if (const entBuilding* building = RoadBuildingOf(m_pEntity)) return &building->GetRoadLink();
    if (const auto* field = dynamic_cast<const entField*>(m_pEntity)) return &field->GetRoadLink();
    return nullptr;
  }
  const std::vector<void*>& GetCells() const override { return m_pEntity->GetTerritoryCells(); }
  bool IsHeldByEnemy() const override {
    const proGeneralManager* generals = proGeneralManager::GetInstance();
    // Without the generals' manager no territory counts as held by an enemy.
    if (!generals) return false;
    std::vector<simTerritoryCell*> cells;
    // Entities keep their cells as untyped pointers, so a typed copy is made on each call for the
    // generals' test.
    for (void* cell : m_pEntity->GetTerritoryCells()) cells.push_back(static_cast<simTerritoryCell*>(cell));
    return generals->IsInActiveEnemyTerritory(cells);
  }

 private:
  entBase* m_pEntity;
};

// Towers are left out here because entCollectRoadConnection adds them among the defences; taking
// them here too could give one entity two views.
bool IsRoadCandidate(const entBase* entity) {
  const u32 id = entity->GetClassID();
  return !entity->IsRemoved() && id != entCLASS_TOWER && id != entCLASS_DECOR;
}

bool IsGarrisonBarracks(const entBase* entity) { return entSoldier::IsLeadersBarracks(entity); }

// The result only says whether a main keep exists. A keep that hangs on no road still gives true,
// with a null link and an unchanged point, so a caller has to test the link as well.
bool MainKeepRoad(simRoadLink*& link, kmPnt3<f32>& point) {
  entDungeon* keep = entDungeon::GetMainKeep();
  if (!keep) return false;
  link = nullptr;
  if (!RoadConnectionOf(keep, link, point)) link = nullptr;
  return true;
}

// Standing: not removed, with the hit points of an operating entity.
bool IsStanding(const entBase* entity) {
  return !entity->IsRemoved() && entity->GetHitPoints() >= entBase::kMinOperatingHitPoints;
}

const entManager::EntityList& ListOf(entList list) {
  // The shared empty list lets callers loop without testing for a manager. The answer is a
  // reference to the manager's own list, not a copy, so a loop over it must not add or remove
  // entities.
  static const entManager::EntityList kNone;
  const entManager* manager = entManager::GetInstance();
  return manager ? manager->GetList(list) : kNone;
}

// The entity's footprint grown by the margin on each side, as four corners.
bool FootprintQuad(entBase* entity, f32 margin, simGridQuad& quad) {
  kmPolygonContour polygon;
  entity->AddFootprintToPolygon(polygon, margin, margin);
  // A footprint with fewer than four corners gives no quad. Only the corners are written, at
  // height 0; quad.value is left alone, which CollectDefences relies on because it sets the value
  // first.
  if (polygon.size() < 4) return false;
  for (u32 k = 0; k < 4; ++k) quad.corners[k] = kmPnt3<f32>(polygon[k].x, polygon[k].y, 0.f);
  return true;
}

const simTransmitter* TransmitterOf(const entBase* entity) {
  // The prototype is tested before its data is asked for, so an entity without one simply yields
  // no transmitter.
  const entPrototypeData* data = entity->GetPrototype() ? entity->GetPrototypeData() : nullptr;
  return data ? data->transmitter : nullptr;
}

// Every building with hit points and a prototype, its footprint grown by
// half a path cell on each side.
void CollectBuildingFootprints(std::vector<simGridQuad>& out) {
  constexpr f32 kHalfPathCell = 200.f;
  for (entBase* entity : ListOf(entLIST_BUILDINGS)) {
    simGridQuad quad;
    // FootprintQuad comes last because it does the work and fills the quad; the cheaper tests rule
    // out entities first.
    if (IsStanding(entity) && entity->GetPrototype() && FootprintQuad(entity, kHalfPathCell, quad)) out.push_back(quad);
  }
}

void CollectSquares(std::vector<simRoadSquare>& out) {
  for (entBase* entity : ListOf(entLIST_SQUARES)) {
    auto* square = dynamic_cast<entSquare*>(entity);
    // A square needs at least two points to be reported.
    if (!square || square->IsRemoved() || square->GetPointCount() < 2) continue;
    simRoadSquare record;
    // The entity travels with the record so that the road side can name the square again when it
    // calls SetSquareCarpetKey.
    record.entity = square;
    record.frame = square->GetFrame();
    const kmPnt2<float> centre = square->GetCentre();
    // The centre is a 2D point, so its height is taken from the origin of the square's frame.
    record.centre = kmPnt3<f32>(centre.x, centre.y, record.frame.origin.z);
    record.carpetKey = square->GetCarpetKey();
    out.push_back(record);
  }
}

void SetSquareCarpetKey(entBase* entity, i32 key) {
  if (auto* square = dynamic_cast<entSquare*>(entity)) square->SetCarpetKey(key);
}

void CollectFieldPolygons(std::vector<std::vector<kmPnt3<f32>>>& out) {
  for (entBase* entity : ListOf(entLIST_FIELDS)) {
    const auto* field = dynamic_cast<const entField*>(entity);
    if (!field || !IsStanding(field)) continue;
    std::vector<kmPnt3<f32>> polygon;
    for (const kmPnt2<float>& p : field->GetSurfaceOutline()) polygon.emplace_back(p.x, p.y, 0.f);
    // An outline of fewer than three points encloses no area and is dropped.
    if (polygon.size() >= 3) out.push_back(std::move(polygon));
  }
}

// Walls and towers with an obstacle value, gates with any: their footprints
// grown as the grids need them, with "DefensiveObstacleImpact" truncated to
// a byte.
void CollectDefences(std::vector<simGridQuad>& walls, std::vector<simGridQuad>& towers,
                     std::vector<simGridQuad>& gates) {
  constexpr f32 kWallMargin = 200.f, kTowerMargin = 400.f;
  // One routine serves the three lists; they differ in margin and in whether an obstacle value of
  // 0 still counts.
  const auto collect = [](entList list, f32 margin, bool keepZero, std::vector<simGridQuad>& out) {
    for (entBase* entity : ListOf(list)) {
      if (!IsStanding(entity)) continue;
      const simTransmitter* transmitter = TransmitterOf(entity);
      simGridQuad quad;
      // The value passes through a signed integer because a direct cast of a real beyond 255 to a
      // byte is undefined. 0.9 becomes 0, so a wall with it is left out, while 300 wraps to 44. An
      // entity without a transmitter gets 0.
      quad.value =
          static_cast<u8>(static_cast<i32>(transmitter ? transmitter->GetReal("DefensiveObstacleImpact") : 0.f));
      if ((quad.value || keepZero) && FootprintQuad(entity, margin, quad)) out.push_back(quad);
    }
  };
  collect(entLIST_WALLS, kWallMargin, false, walls);
  collect(entLIST_TOWERS, kTowerMargin, false, towers);
  // Gates are kept at value 0, so a gate without a transmitter is still reported.
  collect(entLIST_DOORS, kWallMargin, true, gates);
}

// Gives the world position of the scene node, not one stored in the entity. Without an entity or a
// node it returns false and leaves position untouched.
bool ScenePosition(entBase* entity, kmPnt3<f32>& position) {
  sgGraphic* node = entity ? entity->GetSceneNode() : nullptr;
  if (!node) return false;
  kmPnt3<float> at;
  node->GetWorldPosition(&at);
  position = at;
  return true;
}

// The towers with a prototype: their reach and shooting as their danger.
void CollectTowers(std::vector<simGridTower>& out) {
  for (entBase* entity : ListOf(entLIST_TOWERS)) {
    const simTransmitter* transmitter = TransmitterOf(entity);
    simGridTower tower;
    // A tower with no scene node is skipped, since its range would have no centre.
    if (!transmitter || !ScenePosition(entity, tower.position)) continue;
    tower.rangeMax = transmitter->GetReal("DefensiveFireRangeMax");
    tower.efficacity = static_cast<f32>(transmitter->GetWhole("EfficacityShoot"));
    // Inactive towers are reported too, with the flag at 0, so the reader must look at it before
    // counting their danger.
    tower.active = entity->IsActive() ? 1 : 0;
    out.push_back(tower);
  }
}

// The harbour chain and the standing tower bridges close the water to ships.
void CollectShipBarriers(std::vector<std::pair<kmPnt3<f32>, kmPnt3<f32>>>& out) {
  const entBuilder* builder = entBuilder::GetInstance();
  const proPrototype* chain = entFindPrototype(kChainPrototype);
  if (builder && chain) {
    kmPnt3<float> begin, end;
    // The chain adds a barrier only when GetChainEnds reports both ends.
    if (entBuilder::GetChainEnds(begin, end, builder->FindDecorOfPrototype(chain))) out.emplace_back(begin, end);
  }
  for (entBase* entity : ListOf(entLIST_BRIDGES)) {
    const auto* bridge = dynamic_cast<const entBridge*>(entity);
    // The prototype is tested before its data is read for the name, and the name is compared
    // without regard to case. Other bridges add no barrier.
    if (!bridge || !IsStanding(bridge) || !bridge->GetPrototype() ||
        krString::StrICmp(bridge->GetPrototypeData()->name.GetText(), kTowerBridgePrototype) != 0)
      continue;
    // The segment is six floats: the start point's x, y and z, then the end point's.
    const f32* s = bridge->GetSegment();
    out.emplace_back(kmPnt3<f32>(s[0], s[1], s[2]), kmPnt3<f32>(s[3], s[4], s[5]));
  }
}

f32 OwnerLinkWidth(entBase* owner) {
  const entPrototypeData* data = owner ? owner->GetPrototypeData() : nullptr;
  // An owner that is null or has no data gets the width of a default-constructed entPrototypeData,
  // so such links still have one.
  return data ? data->linearCollisionWidth : entPrototypeData().linearCollisionWidth;
}

}  // namespace

void entNotifyRoadAdded(simRoadLink* link) {
  const entManager* manager = entManager::GetInstance();
  if (!manager || !link) return;
  for (entBase* entity : manager->GetList(entLIST_BUILDINGS)) {
    entBuilding* building = RoadBuildingOf(entity);
    // Only the state kNone is tried. An entity that already has a connection keeps it, even if the
    // new road lies nearer.
    if (building && !building->IsRemoved() && building->GetRoadLink().state == entRoadLink::kNone)
      building->ConnectToRoadLink(link);
  }
  for (entBase* entity : manager->GetList(entLIST_FIELDS)) {
    auto* field = dynamic_cast<entField*>(entity);
    if (field && !field->IsRemoved() && field->GetRoadLink().state == entRoadLink::kNone)
      field->ConnectToRoadLink(link);
  }
}

// The same owner goes with each slot, so the caller must pass one pointer that identifies it for
// as long as it runs. Most slots take a function from above; the path slots take small lambdas
// that capture nothing.
void entFillRoadServices(const void* owner) {
  simRoadServices& roads = simRoadServices::Get();
  roads.roadAdded.Set(owner, entNotifyRoadAdded);
  roads.houses.Set(owner, CollectRoadHouses);
  roads.mainKeepRoad.Set(owner, MainKeepRoad);
  roads.ownerLinkWidth.Set(owner, OwnerLinkWidth);
  roads.buildingFootprints.Set(owner, CollectBuildingFootprints);
  roads.entityPosition.Set(owner, ScenePosition);
  roads.squares.Set(owner, CollectSquares);
  roads.setSquareCarpetKey.Set(owner, SetSquareCarpetKey);
  roads.fieldPolygons.Set(owner, CollectFieldPolygons);
  roads.defences.Set(owner, CollectDefences);
  roads.towers.Set(owner, CollectTowers);
  roads.shipBarriers.Set(owner, CollectShipBarriers);
  // The bridges a troop's path crosses, and their decks.
  proPathServices& paths = proPathServices::Get();
  paths.bridgeAt.Set(owner, [](const kmPnt3<float>& p, f32 landMargin, f32 waterMargin) -> entBase* {
    // The builder is looked up on each call, so the slot stays usable when there is none and then
    // answers with no bridge.
    const entBuilder* builder = entBuilder::GetInstance();
    return builder ? builder->FindBridgeAt(p, landMargin, waterMargin) : nullptr;
  });
  paths.bridgeDeck.Set(owner, [](const entBase* entity, kmPnt3<float>& start, kmPnt3<float>& end) {
    const f32* s = nullptr;
    // The class test makes the static cast valid; a ford is recognised by its type instead. For
    // anything else s stays null, the result is false and the two ends are not written.
    if (entity && entity->IsKindOf(entCLASS_BRIDGE))
      s = static_cast<const entBridge*>(entity)->GetSegment();
    else if (const auto* ford = dynamic_cast<const entWaterFord*>(entity))
      s = ford->GetSegment();
    if (!s) return false;
    start = kmPnt3<float>(s[0], s[1], s[2]);
    end = kmPnt3<float>(s[3], s[4], s[5]);
    return true;
  });
  paths.bridgeWidth.Set(owner, [](const entBase* entity) {
    const entPrototypeData* data = entity ? entPrototypeDataOf(entity->GetPrototype()) : nullptr;
    // A width of 0 stands for a missing entity or prototype data.
    return data ? data->footprintWidth : 0.f;
  });
  // Tests for the bridge class alone, whereas bridgeDeck also answers for a water ford.
  paths.isBridge.Set(owner, [](const entBase* entity) { return entity && entity->IsKindOf(entCLASS_BRIDGE); });
  paths.linkEnds.Set(owner, [](const simRoadLink* link, kmPnt3<float>& start, kmPnt3<float>& end) {
    // A link lacking either end point has no usable line, so nothing is written.
    if (!link || !link->a || !link->b) return false;
    start = link->a->position;
    end = link->b->position;
    return true;
  });
  // The faces a troop lines up in front of.
  paths.entityFrame.Set(
      owner, [](const entBase* entity, kmPnt3<float>& origin, kmPnt3<float>& yAxis, kmPnt3<float> corners[4]) {
        // The service passes entities read-only, but the calls for the node and the box corners
        // need a mutable pointer.
        auto* e = const_cast<entBase*>(entity);
        sgGraphic* node = e ? e->GetSceneNode() : nullptr;
        if (!node) return false;
        const kmMatrix4& w = node->GetWorldMatrix();
        // Elements 12 to 14 of the world matrix hold the position and 4 to 6 the direction of the
        // local y axis, which keeps any scale the matrix has.
        origin = kmPnt3<float>(w[12], w[13], w[14]);
        yAxis = kmPnt3<float>(w[4], w[5], w[6]);
        e->GetWorldBoxCorners(corners, 0.f, 0.f);
        return true;
      });
  paths.entityBox.Set(owner, [](const entBase* entity, f32 box[6]) {
    return entity && const_cast<entBase*>(entity)->GetBoundingBox(box);
  });
}

// On false neither output is touched. On success keepRoad points into the keep itself and so lasts
// no longer than the keep. The set receives views, not entities, in the order in which the lists
// are walked.
bool entCollectRoadConnection(const entRoadLink*& keepRoad, simRoadConnectionSet& set) {
  entDungeon* keep = entDungeon::GetMainKeep();
  if (!keep) return false;
  keepRoad = &keep->GetRoadLink();
  // The views are shared so that the set can keep them alive after this function returns.
  auto views = std::make_shared<std::vector<RoadConnectedEntity>>();
  std::vector<entBase*> candidates, defences;
  for (entBase* entity : ListOf(entLIST_WORKPLACES))
    if (IsRoadCandidate(entity)) candidates.push_back(entity);
  for (entList list : {entLIST_WALL_DEFENCES, entLIST_TOWERS})
    for (entBase* entity : ListOf(list))
      if (!entity->IsRemoved()) defences.push_back(entity);
  // Barracks made by a troop leader are no defence of the city's own and are passed over.
  for (entBase* entity : ListOf(entLIST_SOLDIERS))
    if (!entity->IsRemoved() && !IsGarrisonBarracks(entity)) defences.push_back(entity);
  // The set stores addresses of the vector's elements, so the vector must not grow while it is
  // filled. With 3 candidates and 5 defences, 8 places are reserved and exactly 8 used; adding
  // another group of views means enlarging this sum.
  views->reserve(candidates.size() + defences.size());
  for (entBase* entity : candidates) set.candidates.push_back(&views->emplace_back(entity));
  for (entBase* entity : defences) set.defences.push_back(&views->emplace_back(entity));
  // Without this the views would be freed on return and the pointers in the set would dangle.
  set.owner = views;
  return true;
}

void entCollectChainLines(std::vector<std::pair<kmPnt3<f32>, kmPnt3<f32>>>& out) { CollectShipBarriers(out); }

// The functions look up the graph on each call, so the bundle may be made before the graph exists.
// Without a graph the setters do nothing and the queries answer null or false.
entRoadDistances entMakeRoadDistances() {
  entRoadDistances d;
  d.setAllPointDistances = [](f32 limit) {
    if (simModuleRoadGraph* graph = simModuleRoadGraph::GetInstance()) graph->SetAllPointDistances(limit);
  };
  d.propagateFrom = [](entBase* entity) {
    simModuleRoadGraph* graph = simModuleRoadGraph::GetInstance();
    simRoadLink* link = nullptr;
    kmPnt3<f32> point;
    // An entity on no road starts no search, and the point distances stay as they were.
    if (graph && RoadConnectionOf(entity, link, point)) graph->ComputeDistancesFrom(link, point);
  };
  // The link goes out as an untyped pointer, which the caller can compare or pass back to
  // setLinkFlags. Null means no road connection.
  d.linkOf = [](entBase* entity) -> const void* {
    simRoadLink* link = nullptr;
    kmPnt3<f32> point;
    return RoadConnectionOf(entity, link, point) ? link : nullptr;
  };
  d.findFlaggedLinkDownhill = [](entBase* entity, u32 mask, f32 limit) -> const void* {
    const simModuleRoadGraph* graph = simModuleRoadGraph::GetInstance();
    simRoadLink* link = nullptr;
    kmPnt3<f32> point;
    return graph && RoadConnectionOf(entity, link, point) ? graph->FindFlaggedLinkDownhill(link, mask, limit) : nullptr;
  };
  d.setLinkFlags = [](const void* link, u32 mask, bool raised) {
    // The links answered by linkOf are the graph's own, handed out read-only.
    if (link) static_cast<simRoadLink*>(const_cast<void*>(link))->SetFlags(mask, raised);
  };
  d.roadDistance = [](entBase* entity, f32& distance) {
    const simModuleRoadGraph* graph = simModuleRoadGraph::GetInstance();
    simRoadLink* link = nullptr;
    kmPnt3<f32> point;
    // False means that there is no distance to read, which differs from a distance of 0; the
    // output is then unchanged.
    if (!graph || !RoadConnectionOf(entity, link, point)) return false;
    distance = graph->GetRoadDistance(link, point);
    return true;
  };
  // One index for each entity list, made on first use. Copies of the function share them through
  // the shared pointer, which also keeps the lambda copyable although the unique pointers are not.
  auto indexes = std::make_shared<std::vector<std::unique_ptr<entRoadLinkIndex>>>(entLIST_COUNT);
  // Null means that the shortcut does not apply and the caller has to go through the whole list;
  // an empty vector means that nothing was reached. The vector belongs to the index and changes
  // with the next call for the same list.
  d.reachedIn = [indexes](entList list, f32 limit) -> const std::vector<entBase*>* {
    const simModuleRoadGraph* graph = simModuleRoadGraph::GetInstance();
    const entManager* manager = entManager::GetInstance();
    const std::vector<simRoadPoint*>* lowered = graph ? graph->GetLoweredPoints() : nullptr;
    // An entity on no reached link is at the limit or beyond, unless both
    // its ends read as unreached (then its distance is 0): with limits
    // below kFastLimit that needs a connection point far from both ends,
    // and the index always gives those.
    constexpr f32 kFastLimit = 5e7f;
    // The lowered points are usable only if the distances were set to this very limit, hence the
    // comparison of bits: with a base of 1200, a question for 1000 gets null. The negated test
    // also refuses a limit that is not a number. The list is checked here because it indexes the
    // vector below.
    if (!lowered || !manager || list >= entLIST_COUNT || !(limit < kFastLimit) ||
        std::bit_cast<u32>(graph->GetDistanceBase()) != std::bit_cast<u32>(limit))
      return nullptr;
    std::unique_ptr<entRoadLinkIndex>& index = (*indexes)[list];
    if (!index) index = std::make_unique<entRoadLinkIndex>(list);
    return &index->CollectOnLinksOf(*manager, *lowered);
  };
  return d;
}
