// Bridges and walls placed as chains of elements between two points, and
// fords as one entity between two points: the preview of the elements while
// the user drags, and the entities a second click makes of them.
#include <algorithm>
#include <cmath>
#include <string>

#include "Core/krLogChannelManager.h"
#include "Core/krMem.h"
#include "EntityController/entBase.h"
#include "EntityController/entBridge.h"
#include "EntityController/entBuilder.h"
#include "EntityController/entClassIds.h"
#include "EntityController/entClassRegistry.h"
#include "EntityController/entGraphics.h"
#include "EntityController/entGroup.h"
#include "EntityController/entManager.h"
#include "EntityController/entPosing.h"
#include "EntityController/entPrototypeData.h"
#include "EntityController/entWall.h"
#include "EntityController/entWallDefense.h"
#include "EntityController/entWaterFord.h"
#include "SceneGraph/sgGraphic.h"
#include "SectorController/secGraphModule.h"
#include "SimulationController/simModuleRoadGraph.h"

namespace {

// A bridge's end pieces are the prototype of this prefix and its name.
constexpr const char* kBridgeEndPrefix = "begin_";
// The ramps of a bridge are levelled with this many level margins.
constexpr f32 kRampMarginFactor = 3.f;
// A ford lies this far below the water line.
constexpr f32 kFordBelowWater = 5.f;
// The six road points of a bridge: the ramps run 0-1 and 4-5.
constexpr u32 kBridgePoints = 6;

// Interpolates each coordinate, height included. t is not clamped, so a value outside 0 to 1 would
// land beyond the segment; t = 0.5 gives the midpoint that bridges and wall runs take as their
// local position.
kmPnt3<float> Lerp(const kmPnt3<float>& a, const kmPnt3<float>& b, f32 t) {
  return kmPnt3<float>(a.x + t * (b.x - a.x), a.y + t * (b.y - a.y), a.z + t * (b.z - a.z));
}

// Goes down the tree depth first, lighting a mesh before its children. Nodes of other kinds are
// still descended, so a mesh below a plain group node is reached too, and a null child just ends
// its branch.
void LightLikeScene(sgNode* node) {
  if (!node) return;
  if (node->IsKindOf(sgTYPE_MESH)) LightMeshLikeScene(node);
  for (u32 i = 0; i < node->GetChildCount(); ++i) LightLikeScene(node->GetChild(i));
}

// Takes the slot by reference and leaves it null, so a second call on it does nothing. The node
// leaves its parent before it is deleted; otherwise the parent would still hold a deleted child.
void FreePreviewObject(sgGraphic*& node) {
  if (!node) return;
  node->SetParent(nullptr);
  KR_DELETE(node);
  node = nullptr;
}

// An element turned to the heading and standing at the position.
kmMatrix4 StandingMatrix(const kmPnt3<float>& at, f32 heading) {
  kmMatrix4 m;
  m.SetRotationZ(heading);
  m.SetTranslation(at);
  return m;
}

}  // namespace

// Lengthens the segment by the margin at both ends, along its own direction, and returns the box
// of the result as min x, min y, max x, max y. From (0,0) to (3,4) with margin 5 the direction is
// (0.6, 0.8), the ends move to (-3,-4) and (6,8), and out is {-3, -4, 6, 8}.
void entPosing::SegmentBoundsExtended(const kmPnt3<float>& p0, const kmPnt3<float>& p1, f32 margin, f32 out[4]) {
  f32 dx = p1.x - p0.x, dy = p1.y - p0.y;
  const f32 length = std::sqrt(dx * dx + dy * dy);
  // Two equal points have no direction: dx and dy stay 0, the margin then has no effect and the
  // box shrinks to the point.
  if (length != 0.f) dx /= length, dy /= length;
  const f32 x0 = p0.x - margin * dx, x1 = p1.x + margin * dx;
  const f32 y0 = p0.y - margin * dy, y1 = p1.y + margin * dy;
  out[0] = std::min(x0, x1);
  out[1] = std::min(y0, y1);
  out[2] = std::max(x0, x1);
  out[3] = std::max(y0, y1);
}

// Frees the graphics and empties the list as well, because LayChainElements reads the list's size
// to decide whether there is a preview to lay out.
void entPosing::DeleteChainPreview() {
  for (sgGraphic*& node : m_work.previewObjects) FreePreviewObject(node);
  m_work.previewObjects.clear();
}

// Keeps the graphics for the next drag. Slots can be null where no graphic could be made, hence
// the test.
void entPosing::HideChainPreview() {
  for (sgGraphic* node : m_work.previewObjects)
    if (node) SetNodeTreeVisible(node, false);
}

// The end prototype has to be found before SF_PrepareLinearBuilding runs, which reads it to make
// the end pieces. It is reset first so that a new prototype without ends does not inherit those of
// the previous one.
void entPosing::PrepareChainPreview() {
  DeleteChainPreview();
  m_pEndPrototype = nullptr;
  const entPrototypeData* data = entPrototypeDataOf(m_pPrototype);
  if (!data) return;
  if (m_iType == entPOSE_BRIDGE) {
    // The end prototype is found by name alone: a bridge named "stone" looks for "begin_stone".
    const std::string name = std::string(kBridgeEndPrefix) + data->name.GetText();
    m_pEndPrototype = entFindPrototype(name.c_str());
  } else if (m_iType == entPOSE_WALL && !data->defenseTower.IsEmpty()) {
    m_pEndPrototype = entFindPrototype(data->defenseTower.GetText());
  }
  SF_PrepareLinearBuilding();
}

// Makes hidden graphics for the longest chain the prototype allows, whatever the current drag is.
// Slots whose graphic cannot be made stay null, and the callers must allow for that.
void entPosing::SF_PrepareLinearBuilding() {
  DeleteChainPreview();
  const entPrototypeData* data = entPrototypeDataOf(m_pPrototype);
  const f32 element = entBuilder::ElementLength(m_pPrototype);
  // The negated comparison also catches a NaN element length. A length that is not finite must not
  // reach the cast to an integer below.
  if (!data || !(element > 0.f) || !std::isfinite(data->maxLinearLength)) return;
  // Rounds to the nearest whole element and keeps at least one: a longest length of 1100 with
  // elements of 300 gives 3.67, so 4, while 1000 gives 3.
  const f32 count =
      std::clamp(std::floor(data->maxLinearLength / element + 0.5f), 1.f, static_cast<f32>(kMaxChainElements));
  const u32 n = static_cast<u32>(count);
  // A bridge without its end prototype shows its own pieces at the ends.
  const entPrototypeData* ends = entPrototypeDataOf(m_pEndPrototype);
  const auto make = [](const entPrototypeData* from) {
    sgGraphic* node = from ? CreatePrototypeGraphic(*from, entGroup::kMemberLevels) : nullptr;
    if (node) {
      LightLikeScene(node);
      SetNodeTreeVisible(node, false);
    }
    return node;
  };
  std::vector<sgGraphic*>& objects = m_work.previewObjects;
  if (m_iType == entPOSE_BRIDGE) {
    objects.resize(n, nullptr);
    // The ends are part of a bridge's n elements, not added to them. With n = 1 the single piece
    // is an end piece.
    for (u32 i = 0; i < n; ++i) objects[i] = make((i == 0 || i + 1 == n) && ends ? ends : data);
  } else if (m_iType == entPOSE_WALL) {
    // A wall has two slots more than elements: 0 and n + 1 hold the end pieces, 1 to n the
    // elements. With n = 4 the towers are in slots 0 and 5, and element i of the chain is in slot
    // i + 1.
    objects.resize(n + 2, nullptr);
    for (u32 i = 1; i <= n; ++i) objects[i] = make(data);
    objects[0] = make(ends);
    objects[n + 1] = make(ends);
  }
}

// Lays the preview between the first point and the cursor and leaves the element count, a bridge's
// six road points and its two end rectangles in the work data. The later checks and the Build
// methods read these, so it must run before them. The count is at least 1.
u32 entPosing::LayChainElements() {
  PosingWork& w = m_work;
  const kmPnt3<float>& first = m_aPoints[0];
  const bool bridge = m_iType == entPOSE_BRIDGE;
  std::vector<sgGraphic*>& objects = w.previewObjects;
  // The builder lays the preview objects when every one it moves exists.
  const size_t from = bridge ? 0 : 1, to = bridge ? objects.size() : (objects.size() > 1 ? objects.size() - 1 : 0);
  // A wall's range leaves out its two end slots, so it takes three slots to have one element to
  // lay. One null slot in the range rules out the builder's layout.
  bool complete = to > from && (bridge || objects.size() >= 3);
  for (size_t i = from; complete && i < to; ++i) complete = objects[i] != nullptr;
  entBuilder* builder = entBuilder::GetInstance();
  u32 n = 0;
  w.chainPoints.clear();
  if (builder && complete) {
    n = bridge ? builder->LayoutPreview(m_pPrototype, first, m_vCursor, objects, w.chainPoints)
               : builder->LayoutPreviewInner(m_pPrototype, first, m_vCursor, objects);
  }
  const f32 length = std::hypot(m_vCursor.x - first.x, m_vCursor.y - first.y);
  if (n == 0) {
    const f32 element = entBuilder::ElementLength(m_pPrototype);
    // Without the builder's layout the count comes from the length, rounded to the nearest
    // element. A bad element length or a length that is not finite counts as one element.
    const f32 units = element > 0.f && std::isfinite(length) ? std::floor(length / element + 0.5f) : 1.f;
    n = static_cast<u32>(std::clamp(units, 1.f, static_cast<f32>(kMaxChainElements)));
  }
  w.chainCount = n;
  if (bridge && w.chainPoints.size() != kBridgePoints) {
    w.chainPoints.clear();
    for (u32 k = 0; k < kBridgePoints; ++k)
      w.chainPoints.push_back(Lerp(first, m_vCursor, static_cast<f32>(k) / static_cast<f32>(kBridgePoints - 1)));
  }
  if (bridge) {
    // The end pieces stand over the first and the last element.
    const f32 step = 1.f / static_cast<f32>(n);
    const entPrototypeData* data = entPrototypeDataOf(m_pPrototype);
    const f32 width = data ? data->linearCollisionWidth : 0.f;
    // With four elements the step is 0.25, so the rectangles cover the first and the last quarter.
    // With one element both cover the whole bridge.
    w.chainEnds[0].SetFromSegment(Flat(first), Flat(Lerp(first, m_vCursor, step)), 0.f, width);
    w.chainEnds[1].SetFromSegment(Flat(Lerp(first, m_vCursor, 1.f - step)), Flat(m_vCursor), 0.f, width);
  }
  return n;
}

// Tests an end piece standing at the point and returns the first error found. The rectangle is
// written before the tests, so the caller has it even after a refusal; without an end prototype it
// is left as it was and there is no error.
i32 entPosing::CheckChainEnd(FootprintRect& end, const kmPnt3<float>& point, f32 heading) {
  const entPrototypeData* data = entPrototypeDataOf(m_pEndPrototype);
  if (!data) return entPOSERR_NONE;
  const kmPnt2<float> axis(std::cos(heading), std::sin(heading));
  // The piece is centred on the point: a width of 400 at heading 0 around x = 1000 reaches from
  // 800 to 1200.
  const f32 half = data->footprintWidth * 0.5f;
  end.SetFromSegment(kmPnt2<float>(point.x - axis.x * half, point.y - axis.y * half),
                     kmPnt2<float>(point.x + axis.x * half, point.y + axis.y * half), 0.f, data->footprintDepth * 0.5f);
  SelectTreesUnder(end, m_params.bboxCollisionDoodadExt);
  kmPnt2<float> corners[4];
  end.GetCorners(corners);
  i32 error = CheckTerritories(corners, true);
  // Wall runs are left out here, because a new wall may join one. CheckWallCollisions tests them
  // with the snapped ends in mind.
  if (error == entPOSERR_NONE) error = CheckCollisions(end, false, m_work.extraCosts1);
  if (error == entPOSERR_NONE) error = CheckMapBorder(corners);
  if (error != entPOSERR_NONE) return error;
  FootprintRect grown;
  grown.SetGrown(end, m_params.roadWidthCollision, m_params.roadWidthCollision);
  for (const simRoadLink* link : RoadLinksNear(end)) {
    if (link->type != simROAD_NEAREST_END && grown.IntersectsSegment(Flat(link->a->position), Flat(link->b->position)))
      return entPOSERR_NOROOM;
  }
  return CheckEndGround(end, *data);
}

// Makes the bridge from what the last check left in the work data: element count, preview
// matrices, road points, end rectangles, snaps and road probes. CheckBridge must therefore have
// run for the same cursor. Returns null when nothing could be made.
entBase* entPosing::BuildBridge() {
  const entPrototypeData* data = entPrototypeDataOf(m_pPrototype);
  entManager* manager = entManager::GetInstance();
  if (!data || !manager || m_nPoints == 0) return nullptr;
  entBase* made = entCreateEntity(static_cast<u32>(data->classId));
  // The class comes from prototype data, so it is tested before the cast. A wrong object has not
  // reached the manager yet and is deleted here.
  if (!made || !made->IsKindOf(entCLASS_BRIDGE)) {
    KR_LOG(krLOG_FAILED, "[entPosing] the bridge prototype <%s> names no bridge class", data->name.GetText());
    if (made) KR_DELETE(made);
    return nullptr;
  }
  auto* bridge = static_cast<entBridge*>(made);
  kmPnt3<float> p0 = m_aPoints[0], p1 = m_vCursor;
  // Both ends are put on the ground, whatever height the points had while dragging.
  p0.z = GroundHeight(p0.x, p0.y);
  p1.z = GroundHeight(p1.x, p1.y);
  const f32 segment[6] = {p0.x, p0.y, p0.z, p1.x, p1.y, p1.z};
  bridge->SetSegment(segment);
  bridge->EnsureSceneNode();
  bridge->SetPrototype(m_pPrototype, false);
  bridge->SetLocalPosition(Lerp(p0, p1, 0.5f));
  manager->AddEntity(bridge);

  PosingWork& w = m_work;
  const u32 n = w.chainCount;
  const f32 heading = std::atan2(p1.y - p0.y, p1.x - p0.x);
  for (u32 i = 0; i < n; ++i) {
    const bool end = i == 0 || i + 1 == n;
    const proPrototype* piece = end && m_pEndPrototype ? m_pEndPrototype : m_pPrototype;
    sgGraphic* node = bridge->CreateMemberGraphic(piece);
    if (!node) continue;
    // The preview can hold more pieces than this chain uses, and the end piece is always in its
    // last slot. With 3 elements and 8 slots, slots 0, 1 and 7 are read.
    const size_t slot = i + 1 == n ? w.previewObjects.size() - 1 : i;
    const sgGraphic* shown = slot < w.previewObjects.size() ? w.previewObjects[slot] : nullptr;
    // Copying the preview's matrix puts each piece where the user saw it. Without one it stands at
    // the middle of its share of the line: the first of four at 0.125.
    node->SetLocalMatrix(
        shown ? shown->GetLocalMatrix()
              : StandingMatrix(Lerp(p0, p1, (static_cast<f32>(i) + 0.5f) / static_cast<f32>(n)), heading));
    bridge->AddMember(node, piece);
  }
  bridge->CollectMeshes();
  bridge->ApplyLighting();

  const std::vector<kmPnt3<float>>& points = w.chainPoints;
  simModuleRoadGraph* graph = simModuleRoadGraph::GetInstance();
  if (graph && points.size() == kBridgePoints) {
    const auto lay = [&](kmPnt3<float> a, kmPnt3<float> b, u32 type, entBase* owner) {
      if (std::hypot(b.x - a.x, b.y - a.y) <= simROAD_SAME_POINT) return;
      // Roads without an owner may have their ends extended; the bridge's own pieces keep the
      // exact points, so they stay joined to each other.
      if (!owner) simModuleRoadGraph::ExtendSegmentEnds(a, b, false);
      graph->AddRoad(a, b, type, owner);
    };
    // The banks' roads: to the road a bank snapped to, else along its probe.
    for (u32 k = 0; k < 2; ++k) {
      const kmPnt3<float>& bank = points[k == 0 ? 0 : kBridgePoints - 1];
      Path& probe = m_aRoadTests[k];
      // The probe may have begun elsewhere, so its first point is moved onto the bank, where the
      // ramp starts.
      if (!probe.empty()) probe.front() = bank;
      const PosingSnap& snap = m_aSnaps[k];
      if (snap.active && !snap.second) {
        lay(snap.point, bank, simROAD_PLAIN, nullptr);
      } else if (probe.size() >= 2) {
        for (size_t s = 0; s + 1 < probe.size(); ++s) lay(probe[s], probe[s + 1], simROAD_PLAIN, nullptr);
      }
    }
    for (u32 s = 0; s + 1 < kBridgePoints; ++s) {
      // Of the five pieces, 0 and 4 are the ramps with plain road and 1 to 3 are deck. The bridge
      // owns all five.
      const bool ramp = s == 0 || s + 2 == kBridgePoints;
      lay(points[s], points[s + 1], ramp ? simROAD_PLAIN : simROAD_DECK, bridge);
    }
  }
  // Each bank is levelled to the height of its ramp's inner point, points 1 and 4, using the end
  // rectangles from LayChainElements.
  if (FootprintTerrain* terrain = m_pTerrain ? m_pTerrain : GetWorldFootprintTerrain(); terrain && points.size() == 6) {
    const f32 margin = kRampMarginFactor * m_params.terrainLevelBoxExt;
    LevelTerrainUnderFootprint(w.chainEnds[0], margin, m_params.levelSmoothStrengthBridge, points[1].z, *terrain);
    LevelTerrainUnderFootprint(w.chainEnds[1], margin, m_params.levelSmoothStrengthBridge, points[4].z, *terrain);
  }
  return bridge;
}

// A drag makes a run with towers and elements and returns the run; a click without a drag makes at
// most one tower and returns that. The result is null when nothing new was made, as for a click on
// an existing tower.
entBase* entPosing::BuildWall() {
  const entPrototypeData* data = entPrototypeDataOf(m_pPrototype);
  entManager* manager = entManager::GetInstance();
  if (!data || !manager || m_nPoints == 0) return nullptr;
  PosingWork& w = m_work;
  const kmPnt3<float> p0 = m_aPoints[0], p1 = m_vCursor;
  const bool extended = std::fabs(p1.x - p0.x) >= kWallExtendDelta || std::fabs(p1.y - p0.y) >= kWallExtendDelta;
  const f32 heading = std::atan2(p1.y - p0.y, p1.x - p0.x);
  entWallDefense* run = nullptr;
  if (extended) {
    entBase* made = entCreateEntity(entCLASS_WALL_DEFENSE);
    // If no run could be made, the towers below are still built, but they are linked to nothing
    // and no elements follow.
    run = made && made->IsKindOf(entCLASS_WALL_DEFENSE) ? static_cast<entWallDefense*>(made) : nullptr;
    if (!run && made) KR_DELETE(made);
    if (run) {
      run->EnsureSceneNode();
      run->SetInWorld(false);
      run->SetLocalPosition(Lerp(p0, p1, 0.5f));
      run->SetSegment(p0, p1);
      manager->AddEntity(run);
    }
  }
  // The slot of a preview object, or null.
  const auto preview = [&](size_t slot) -> const sgGraphic* {
    // The bounds test also covers an empty list, where size() - 1 wraps round to a huge slot
    // number.
    return slot < w.previewObjects.size() ? w.previewObjects[slot] : nullptr;
  };
  const auto place = [&](entBase* entity, const proPrototype* prototype, const sgGraphic* shown,
                         const kmPnt3<float>& at) {
    entity->SetPrototype(prototype, true);
    entity->BuildGraphic();
    entity->SetLocalMatrix(shown ? shown->GetLocalMatrix() : StandingMatrix(at, heading));
    manager->AddEntity(entity);
  };
  entBase* lastTower = nullptr;
  if (m_pEndPrototype) {
    for (u32 i = 0; i < (extended ? 2u : 1u); ++i) {
      const PosingSnap& snap = m_aSnaps[i];
      // A tower the end has snapped to is shared: it is linked with the new run in both
      // directions, and no second tower is made on the spot.
      if (snap.active && snap.entity && snap.entity->IsKindOf(entCLASS_TOWER)) {
        if (run) {
          auto* tower = static_cast<entWall*>(snap.entity);
          run->AddTower(tower);
          tower->AddDefence(run);
        }
        continue;
      }
      entBase* made = entCreateEntity(entCLASS_TOWER);
      if (!made) continue;
      auto* tower = static_cast<entWall*>(made);
      place(tower, m_pEndPrototype, preview(i == 0 ? 0 : w.previewObjects.size() - 1), i == 0 ? p0 : p1);
      if (run) {
        run->AddTower(tower);
        tower->AddDefence(run);
      }
      tower->StartConstruction();
      lastTower = tower;
    }
  }
  if (run) {
    const proPrototype* gate = data->defenseDoor.IsEmpty() ? nullptr : entFindPrototype(data->defenseDoor.GetText());
    const u32 n = w.chainCount;
    for (u32 i = 0; i < n; ++i) {
      // The gate indices come from CheckWallRoads, one for each element a road passes through.
      // Without a door prototype the element is an ordinary wall.
      const bool isGate = gate && std::find(w.gateIndices.begin(), w.gateIndices.end(), i) != w.gateIndices.end();
      entBase* made = entCreateEntity(isGate ? entCLASS_DOOR : entCLASS_WALL);
      if (!made) continue;
      auto* element = static_cast<entWall*>(made);
      place(element, isGate ? gate : m_pPrototype, preview(i + 1),
            Lerp(p0, p1, (static_cast<f32>(i) + 0.5f) / static_cast<f32>(n)));
      run->AddElement(element);
      element->AddDefence(run);
    }
    if (simModuleRoadGraph* graph = simModuleRoadGraph::GetInstance()) {
      simWallFootprint f;
      f.origin = kmPnt3<float>(w.footprint.m_origin.x, w.footprint.m_origin.y, 0.f);
      f.axisU = kmPnt3<float>(w.footprint.m_axis1.x, w.footprint.m_axis1.y, 0.f);
      f.axisV = kmPnt3<float>(w.footprint.m_axis2.x, w.footprint.m_axis2.y, 0.f);
      f.extentU = w.footprint.m_extent1;
      f.extentV = w.footprint.m_extent2;
      // Roads are cut after all elements are in the run, along the links that CheckWallRoads found
      // crossing it. The rectangle is passed on flat, with z = 0.
      graph->CutRoadsUnderWall(run, f, w.wallRoadLinks);
    }
  }
  if (run) return run;
  return lastTower;
}

// Levels the ground first, so that the heights read for the segment below are those of the
// finished bed. The rectangle is the one CheckFord left in the work data.
entBase* entPosing::BuildFord() {
  entManager* manager = entManager::GetInstance();
  if (!m_pPrototype || !manager || m_nPoints == 0) return nullptr;
  if (FootprintTerrain* terrain = m_pTerrain ? m_pTerrain : GetWorldFootprintTerrain())
    LevelTerrainUnderFootprint(m_work.footprint, 0.f, m_params.levelSmoothStrengthFord, WaterHeight() - kFordBelowWater,
                               *terrain);
  entBase* made = entCreateEntity(entCLASS_WATER_FORD);
  if (!made) return nullptr;
  auto* ford = static_cast<entWaterFord*>(made);
  kmPnt3<float> p0 = m_aPoints[0], p1 = m_vCursor;
  p0.z = GroundHeight(p0.x, p0.y);
  p1.z = GroundHeight(p1.x, p1.y);
  const f32 segment[6] = {p0.x, p0.y, p0.z, p1.x, p1.y, p1.z};
  ford->SetSegment(segment);
  ford->SetPrototype(m_pPrototype, false);
  ford->BuildGraphic();
  // A ford is positioned at its first point, unlike a bridge or a wall run, which take the middle.
  ford->SetLocalPosition(p0);
  manager->AddEntity(ford);
  return ford;
}
