// The builder's defence searches, the layout of linear pieces, squares,
// chains between buildings and the crossing of water by bridges.
#include <algorithm>
#include <cmath>

#include "Core/krLogChannelManager.h"
#include "EntityController/FootprintRect.h"
#include "EntityController/entBridge.h"
#include "EntityController/entBuilder.h"
#include "EntityController/entClassRegistry.h"
#include "EntityController/entGraphics.h"
#include "EntityController/entGroup.h"
#include "EntityController/entManager.h"
#include "EntityController/entPrototypeData.h"
#include "EntityController/entSquare.h"
#include "SceneGraph/sgGraphic.h"
#include "SectorController/secGraphModule.h"
#include "SectorController/secSectorController.h"
#include "SimulationController/simCity.h"
#include "SimulationController/simModuleRoad.h"
#include "SimulationController/simModuleRoadGraph.h"
#include "TERRAINCONTROLLER/tcTerrainController.h"

namespace {

constexpr f32 kBridgeHalfWidth = 350.f;
constexpr f32 kLayoutHalfTurn = 3.14159265f;
constexpr f32 kLayoutQuarterTurn = 1.57079633f;
// The editor's channel for the outline walls' debug line.
constexpr i32 kOutlineChannel = 0x10000004;

const entManager::EntityList& LayoutList(entList list) {
  static const entManager::EntityList empty;
  const entManager* manager = entManager::GetInstance();
  return manager ? manager->GetList(list) : empty;
}

kmPnt3<float> LayoutPosition(const entBase* entity) {
  kmPnt3<float> p;
  if (sgGraphic* node = entity ? entity->GetSceneNode() : nullptr) node->GetWorldPosition(&p);
  return p;
}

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

f32 LayoutLength(const kmPnt3<float>& d) { return std::sqrt(d.x * d.x + d.y * d.y + d.z * d.z); }

bool DummyWorldPosition(const entBase* entity, const char* name, kmPnt3<float>& out) {
  sgNode* dummy = entity ? entity->FindDummy(name) : nullptr;
  if (!dummy) return false;
  dummy->GetWorldPosition(&out);
  return true;
}

}  // namespace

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
  const f32 waterLine = LayoutWaterLevel() - kWaterLineDrop;
  const f32 margin = LayoutTerrainHeight(point.x, point.y, point.z) < waterLine ? waterMargin : landMargin;
  for (entBase* entity : LayoutList(entLIST_BRIDGES)) {
    if (!entity->IsKindOf(entCLASS_BRIDGE)) continue;
    auto* bridge = static_cast<entBridge*>(entity);
    const kmPnt3<float> p = LayoutPosition(bridge);
    if (std::fabs(p.x - point.x) > kBridgeSearchBox || std::fabs(p.y - point.y) > kBridgeSearchBox) continue;
    const f32* s = bridge->GetSegment();
    const entPrototypeData* data = bridge->GetPrototypeData();
    const f32 halfWidth = data ? data->linearCollisionWidth : kBridgeHalfWidth;
    FootprintRect rect;
    rect.SetFromSegment(kmPnt2<float>(s[0], s[1]), kmPnt2<float>(s[3], s[4]), 0.f, halfWidth + margin);
    if (rect.Contains(kmPnt2<float>(point.x, point.y))) return bridge;
  }
  return nullptr;
}

void entBuilder::CollectBuildingsInSphere(const kmPnt3<float>& centre, f32 radius, std::vector<entBase*>& out) const {
  for (entBase* entity : LayoutList(entLIST_BUILDINGS)) {
    sgGraphic* node = entity->GetSceneNode();
    if (entity->IsDestroyed() || !node) continue;
    const kmSphere sphere = node->GetWorldBoundingSphere();
    const f32 dx = sphere.m_center.x - centre.x, dy = sphere.m_center.y - centre.y, dz = sphere.m_center.z - centre.z;
    const f32 reach = sphere.m_radius + radius;
    if (dx * dx + dy * dy + dz * dz <= reach * reach) out.push_back(entity);
  }
}

bool entBuilder::DamageDefencesInRadius(const kmPnt3<float>& centre, f32 radius, f32 damage, bool side) {
  bool hit = false;
  for (entBase* tower : LayoutList(entLIST_TOWERS)) {
    if (tower->IsActive() == side) continue;
    const kmPnt3<float> p = LayoutPosition(tower);
    const f32 dx = p.x - centre.x, dy = p.y - centre.y, dz = p.z - centre.z;
    if (std::fabs(dx) > radius || std::fabs(dy) > radius || dx * dx + dy * dy + dz * dz >= radius * radius) continue;
    tower->ModifyHitPoints(-damage, true);
    // Not built yet: the troop package of a fallen tower, whose members die.
    hit = true;
  }
  // Not built yet: the elements of the wall defences within the radius.
  RequestDamageRefresh();
  return hit;
}

f32 entBuilder::ElementLength(const proPrototype* prototype) {
  const entPrototypeData* data = entPrototypeDataOf(prototype);
  if (!data) return 0.f;
  return data->wallLength != 0.f ? data->wallLength : data->drawInLineStartingLength;
}

f32 entBuilder::ComputeElementHeight(kmPnt3<float>& position, bool followTerrain, const kmPnt3<float>& s0,
                                     const kmPnt3<float>& s1, u32 i, u32 n, f32 heightOffset) {
  if (!followTerrain || n == 0) {
    position.z = (s0.z + s1.z) * 0.5f + heightOffset;
    return 0.f;
  }
  const kmPnt3<float> a = LayoutLerp(s0, s1, static_cast<f32>(i) / static_cast<f32>(n));
  const kmPnt3<float> b = LayoutLerp(s0, s1, static_cast<f32>(i + 1) / static_cast<f32>(n));
  const f32 ha = LayoutTerrainHeight(a.x, a.y, a.z), hb = LayoutTerrainHeight(b.x, b.y, b.z);
  position.z = (ha + hb) * 0.5f;
  return ha - hb;
}

kmMatrix4 entBuilder::ElementMatrix(f32 preTurn, f32 scale, f32 heading, const kmPnt3<float>& position, f32 slope) {
  // Row vectors: turn(preTurn), then scale along X, then turn(heading).
  const f32 c0 = std::cos(preTurn), s0 = std::sin(preTurn), c = std::cos(heading), s = std::sin(heading);
  kmMatrix4 m;
  m[0] = scale * c0 * c - s0 * s;
  m[1] = scale * c0 * s + s0 * c;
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
  if (!data || data->constructionCost <= 0.f) return;
  if (simCity* city = simCity::GetInstance()) city->AddGold(-data->constructionCost);
  // Not built yet: the floating number of the cost at the position.
  (void)position;
}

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
  u32 n = static_cast<u32>(length / element + 0.5f);
  KR_LOG(kOutlineChannel, "Wall NbElement %i Length = %f _length = %f", static_cast<i32>(n),
         static_cast<double>(length), static_cast<double>(element));
  n = std::max(n, 1u);
  const f32 scale = length / element / static_cast<f32>(n);
  const f32 heading = std::atan2(d.y, d.x);
  for (u32 i = 0; i < n; ++i) {
    kmPnt3<float> position = LayoutLerp(s0, s1, (static_cast<f32>(i) + 0.5f) / static_cast<f32>(n));
    const f32 dh = ComputeElementHeight(position, data->zPerSection, s0, s1, i, n, data->decalZ);
    sgGraphic* node = group->CreateMemberGraphic(prototype, entGroup::kMemberLevels);
    if (!node) continue;
    node->SetLocalMatrix(ElementMatrix(kLayoutHalfTurn, scale, heading, position, dh * scale / element));
    group->AddMember(node, prototype);
    PayElementCost(position, prototype);
  }
  group->CollectMeshes();
  group->ApplyLighting();
}

void entBuilder::GetDummyPosition(kmPnt3<float>& out, sgNode* object, const char* dummy) {
  if (!object) return;
  sgNode* found = FindNodeByName(object, dummy);
  (found ? found : object)->GetWorldPosition(&out);
}

u32 entBuilder::LayoutPreview(const proPrototype* prototype, const kmPnt3<float>& start, const kmPnt3<float>& end,
                              const std::vector<sgGraphic*>& objects, std::vector<kmPnt3<float>>& anchors) {
  const entPrototypeData* data = entPrototypeDataOf(prototype);
  const f32 element = ElementLength(prototype);
  if (!data || objects.empty() || !(element > 0.f)) return 0;
  const kmPnt3<float> d(end.x - start.x, end.y - start.y, end.z - start.z);
  const f32 units = LayoutLength(d) / element;
  const u32 k = static_cast<u32>(objects.size());
  const u32 n = std::clamp(static_cast<u32>(units + 0.5f), 1u, k);
  const f32 scale = units / static_cast<f32>(n);
  const f32 heading = std::atan2(d.y, d.x);
  secGraphModule* graph = GetSecGraphModule();
  // Not built yet: the first and last objects' level switch held at level
  // 0 while their dummies are read.
  for (u32 i = 0; i < n; ++i) {
    sgGraphic* object = i + 1 == n ? objects[k - 1] : objects[i];
    kmPnt3<float> position = LayoutLerp(start, end, (static_cast<f32>(i) + 0.5f) / static_cast<f32>(n));
    ComputeElementHeight(position, data->zPerSection, start, end, i, n, data->decalZ);
    object->SetLocalMatrix(
        ElementMatrix(kLayoutQuarterTurn, scale, heading + (i == 0 ? kLayoutHalfTurn : 0.f), position, 0.f));
    SetNodeTreeVisible(object, true);
    if (graph) object->SetParent(graph->GetSceneRoot());
  }
  for (u32 i = n - 1; i + 1 < k; ++i) SetNodeTreeVisible(objects[i], false);
  static const char* const kAnchors[3] = {"dummy_door", "dummy_road0", "dummy_road1"};
  anchors.assign(6, kmPnt3<float>());
  for (u32 a = 0; a < 3; ++a) {
    GetDummyPosition(anchors[a], objects[0], kAnchors[a]);
    GetDummyPosition(anchors[5 - a], objects[k - 1], kAnchors[a]);
  }
  return n;
}

u32 entBuilder::LayoutPreviewInner(const proPrototype* prototype, const kmPnt3<float>& start, const kmPnt3<float>& end,
                                   const std::vector<sgGraphic*>& objects) {
  const entPrototypeData* data = entPrototypeDataOf(prototype);
  const f32 element = ElementLength(prototype);
  const u32 k = static_cast<u32>(objects.size());
  if (!data || k < 3 || !(element > 0.f)) return 0;
  for (u32 i = 1; i + 1 < k; ++i) SetNodeTreeVisible(objects[i], false);
  const kmPnt3<float> d(end.x - start.x, end.y - start.y, end.z - start.z);
  const f32 units = LayoutLength(d) / element;
  const u32 n = std::clamp(static_cast<u32>(units + 0.5f), 1u, k - 2);
  const f32 scale = units / static_cast<f32>(n);
  const bool walkable = false;  // Not built yet: [DEFENSE] "Walkable" of the prototype.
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
    if (made) KR_DELETE(made);
    return nullptr;
  }
  auto* square = static_cast<entSquare*>(made);
  square->EnsureSceneNode();
  square->SetInWorld(false);
  square->SetPrototype(prototype, true);
  kmPnt3<float> x(direction.x + direction.y, direction.y - direction.x, 0.f);
  const f32 length = std::sqrt(x.x * x.x + x.y * x.y);
  x = length > 0.f ? kmPnt3<float>(x.x / length, x.y / length, 0.f) : kmPnt3<float>(1.f, 0.f, 0.f);
  kmMatrix4 m;
  m.SetAxes(x, kmPnt3<float>(-x.y, x.x, 0.f), kmPnt3<float>(0.f, 0.f, 1.f), position);
  square->SetLocalMatrix(m);
  simModuleRoadGraph* roads = simModuleRoad::GetRunningGraph();
  const simRoadType* ground = roads ? roads->GetRoadType(0) : nullptr;
  const entPrototypeData* data = entPrototypeDataOf(prototype);
  square->SetGrid(gridSize, ground ? ground->roadWidth : 0.f, data ? data->userId : 0);
  if (entManager* manager = entManager::GetInstance()) manager->AddEntity(square);
  return square;
}

entBase* entBuilder::AttachChain(const proPrototype* a, const proPrototype* b, const proPrototype* chain) {
  entBase* first = nullptr;
  entBase* second = nullptr;
  for (entBase* entity : LayoutList(entLIST_WORKERS)) {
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
  const bool outer = sq(b1, a0) >= sq(b0, a1);
  const kmPnt3<float> t0 = outer ? a1 : a0, t1 = outer ? b0 : b1;
  const entPrototypeData* data = entPrototypeDataOf(chain);
  entBase* entity = data ? entCreateEntity(static_cast<u32>(data->classId)) : nullptr;
  if (!entity) return nullptr;
  entity->SetInWorld(true);
  entity->SetPrototype(chain, false);
  entity->RebuildGraphic();
  entity->SetLocalMatrix(kmMatrix4());
  kmPnt3<float> m0, m1;
  const bool ends = DummyWorldPosition(entity, "dummy_begin", m0) && DummyWorldPosition(entity, "dummy_end", m1);
  const f32 model =
      ends ? LayoutLength(kmPnt3<float>((m1.x - m0.x) * 0.5f, (m1.y - m0.y) * 0.5f, (m1.z - m0.z) * 0.5f)) : 0.f;
  if (!(model > 0.f)) {
    // A chain model whose two ends coincide cannot be stretched.
    if (ends) KR_LOG(krLOG_FAILED, "chain <%s>: its dummies dummy_begin and dummy_end coincide", data->name.GetText());
    KR_DELETE(entity);
    return nullptr;
  }
  const kmPnt3<float> x((t1.x - t0.x) * 0.5f / model, (t1.y - t0.y) * 0.5f / model, (t1.z - t0.z) * 0.5f / model);
  const f32 across = std::sqrt(x.x * x.x + x.y * x.y);
  const kmPnt3<float> y = across > 0.f ? kmPnt3<float>(-x.y / across, x.x / across, 0.f) : kmPnt3<float>(0.f, 1.f, 0.f);
  kmMatrix4 m;
  m.SetAxes(x, y, kmPnt3<float>(0.f, 0.f, 1.f),
            kmPnt3<float>((t0.x + t1.x) * 0.5f, (t0.y + t1.y) * 0.5f, (t0.z + t1.z) * 0.5f - (m0.z + m1.z) * 0.5f));
  entity->SetLocalMatrix(m);
  entity->ApplyLighting();
  if (entManager* manager = entManager::GetInstance()) manager->AddEntity(entity);
  return entity;
}

entBase* entBuilder::FindDecorOfPrototype(const proPrototype* prototype) const {
  for (entBase* entity : LayoutList(entLIST_DECORS))
    if (entity->GetPrototype() == prototype) return entity;
  return nullptr;
}

void entBuilder::DetachChain(const proPrototype* chain) {
  if (entBase* entity = FindDecorOfPrototype(chain)) entity->Destroy();
}

bool entBuilder::GetChainEnds(kmPnt3<float>& begin, kmPnt3<float>& end, const entBase* entity) {
  return entity && DummyWorldPosition(entity, "dummy_begin", begin) && DummyWorldPosition(entity, "dummy_end", end);
}

void entBuilder::SplitPathAtWater(const std::vector<kmPnt3<float>>& path,
                                  std::vector<std::vector<kmPnt3<float>>>& pieces) {
  const f32 waterLine = LayoutWaterLevel();
  pieces.assign(1, {});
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

bool entBuilder::FindBridgeForCrossing(const std::vector<kmPnt3<float>>& path, u32 first, u32 last,
                                       kmPnt3<float>& entry, kmPnt3<float>& exit) const {
  std::vector<entBridge*> bridges;
  for (entBase* entity : LayoutList(entLIST_BRIDGES))
    if (entity->IsKindOf(entCLASS_BRIDGE)) bridges.push_back(static_cast<entBridge*>(entity));
  std::vector<u32> votes(bridges.size(), 0);
  for (u32 i = first; i < last && i < path.size(); ++i) {
    const kmPnt3<float>& p = path[i];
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
  for (size_t b = 0; b < votes.size(); ++b)
    if (votes[b] > most) most = votes[b], winner = static_cast<i32>(b);
  simModuleRoadGraph* roads = simModuleRoad::GetRunningGraph();
  if (winner < 0 || !roads || first >= path.size()) return false;
  std::vector<simRoadLink*> links;
  roads->CollectLinksOfOwner(bridges[static_cast<size_t>(winner)], links);
  if (links.empty()) return false;
  const kmPnt3<float> a = links.front()->a->position, b = links.back()->b->position;
  const kmPnt3<float>& start = path[first];
  const auto sq = [&](const kmPnt3<float>& q) {
    return (q.x - start.x) * (q.x - start.x) + (q.y - start.y) * (q.y - start.y) + (q.z - start.z) * (q.z - start.z);
  };
  const bool aFirst = sq(a) < sq(b);
  entry = aFirst ? a : b;
  exit = aFirst ? b : a;
  return true;
}
