/*
 * Keeps trees in forests, one forest per cell of the module's grid, and handles their clearing,
 * saving and relinking. Clearing takes two stages: the Select functions note tree indices in the
 * forest's own selection and report a clearing for each, and a later removal takes those trees out
 * and tells the terrain which cells changed. The indices are valid only while the member list
 * stays as it was, so nothing may add or remove members in between. Saving stores a key per grid
 * cell; loading reads the keys first, and m_bLinkSituation turns them into forests afterwards.
 * While the module runs, it also answers the soil map's forest queries.
 */
#include "EntityController/entForest.h"

#include <algorithm>
#include <cmath>

#include "Core/krLogChannelManager.h"
#include "Core/krStreamIO.h"
#include "EntityController/entClassRegistry.h"
#include "EntityController/entManager.h"
#include "EntityController/entPrototypeData.h"
#include "FrameworkBase/cLinkTable.h"
#include "Math/kmPolygonFunc.h"
#include "Plateform/FootprintRect.h"
#include "SceneGraph/sgGraphEngine.h"
#include "SceneGraph/sgGraphic.h"
#include "SectorController/secGraphModule.h"
#include "SectorController/secSectorController.h"
#include "SimulationController/simModuleRoadGraph.h"
#include "TERRAINCONTROLLER/tcSoilMap.h"
#include "TERRAINCONTROLLER/tcTerrainController.h"

namespace {

constexpr f32 kForestDefaultTreeWidth = 2000.f;

f32 ForestTreeWidth(const proPrototype* prototype) {
  const entPrototypeData* data = entPrototypeDataOf(prototype);
  return data ? data->footprintWidth : kForestDefaultTreeWidth;
}

// A tree without prototype data counts as having humus.
bool ForestTreeHasHumus(const proPrototype* prototype) {
  const entPrototypeData* data = entPrototypeDataOf(prototype);
  return data ? data->hasHumus : true;
}

// Square pre-test, then the strict circle test.
bool ForestStrictlyWithin(const kmPnt3<float>& p, const kmPnt3<float>& q, f32 c) {
  // Heights are ignored. With c = 5 and an offset of (3, 4), 25 > 25 fails, so a point exactly on
  // the circle is not within.
  const f32 dx = p.x - q.x, dy = p.y - q.y;
  if (std::fabs(dx) > c || std::fabs(dy) > c) return false;
  return c * c > dx * dx + dy * dy;
}

// Without a terrain the water level is taken as 0, and the margin is still added.
f32 ForestWaterThreshold() {
  const tcTerrainController* terrain = tcTerrainController::GetInstance();
  return (terrain ? terrain->GetWaterLevel() : 0.f) + entForest::kWaterMargin;
}

// Whether some node of the tree run time lies under the node.
bool ForestHoldsSpeedTree(sgNode* node) {
  // The graph engine does the search when there is one; otherwise the code walks the children
  // itself, counting the node as well as everything under it.
  if (secGraphModule* graph = GetSecGraphModule(); graph && graph->GetGraphEngine()) {
    sgNodeVector found;
    graph->GetGraphEngine()->CollectNodes(sgTYPE_SPEED_TREE, &found, node);
    return !found.empty();
  }
  if (!node) return false;
  if (node->GetTypeId() == sgTYPE_SPEED_TREE) return true;
  for (u32 i = 0; i < node->GetChildCount(); ++i)
    if (ForestHoldsSpeedTree(node->GetChild(i))) return true;
  return false;
}

// A plain function, so that it can be handed to the soil map; it finds the module at each call and
// answers false when there is none.
bool ForestFloorQuery(f32 x, f32 y, f32 radius) {
  const entForestModule* forests = entForestModule::GetInstance();
  return forests && forests->HasGroundCoverNear(x, y, radius);
}

}  // namespace

// The forest owns its selection, and the selection points back to it. Callers' lists hold the bare
// pointer, so they must not outlive the forest.
entForest::entForest() : m_selection(std::make_unique<entForestSelection>()) { m_selection->m_pForest = this; }

entForest::~entForest() = default;

// The box is minimum x, y, z, then maximum x, y, z. It is kept both on the scene node, if there is
// one, and in the entity; the removal functions read the entity's copy.
void entForest::SetCellBox(const f32 box[6]) {
  if (sgGraphic* node = GetSceneNode())
    node->SetLocalBox(kmPnt3<float>(box[0], box[1], box[2]), kmPnt3<float>(box[3], box[4], box[5]));
  SetStoredBox(box);
}

kmPnt3<float> entForest::MemberPosition(u32 index) const {
  kmPnt3<float> p;
  if (sgGraphic* node = GetMember(index)) node->GetLocalPosition(&p);
  return p;
}

// Two trees need the sum of their half widths between them. For a half width of 1000 next to a
// tree of the default width 2000, c is 1000 + 1000 = 2000, and a distance of exactly 2000 is
// enough. An empty forest has room everywhere.
bool entForest::HasRoomFor(const kmPnt3<float>& point, f32 halfWidth) const {
  for (u32 i = 0; i < GetMemberCount(); ++i) {
    const f32 c = halfWidth + 0.5f * ForestTreeWidth(GetMemberPrototype(i));
    if (ForestStrictlyWithin(MemberPosition(i), point, c)) return false;
  }
  return true;
}

// True when no tree with humus stands strictly within the radius; trees without humus are passed
// over. HasGroundCoverNear uses the negated answer.
bool entForest::HasNoHumusTreeNear(const kmPnt3<float>& point, f32 radius) const {
  for (u32 i = 0; i < GetMemberCount(); ++i)
    if (ForestTreeHasHumus(GetMemberPrototype(i)) && ForestStrictlyWithin(MemberPosition(i), point, radius))
      return false;
  return true;
}

// The shared body of the four Select functions, which differ only in their shape test. It removes
// nothing: it adds to the forest's selection and to the caller's lists.
template <class Test>
void entForest::SelectTrees(const Test& inside, bool aboveWater, SelectionList& selections, ClearingList& clearings) {
  const f32 water = aboveWater ? ForestWaterThreshold() : 0.f;
  // The selection carries over from call to call until a removal clears it, so a tree covered by
  // two overlapping shapes is chosen once and yields one clearing.
  std::vector<u32>& chosen = m_selection->m_indices;
  bool took = false;
  for (u32 i = 0; i < GetMemberCount(); ++i) {
    const kmPnt3<float> p = MemberPosition(i);
    if (!inside(p)) continue;
    if (std::find(chosen.begin(), chosen.end(), i) != chosen.end()) continue;
    // A tree exactly at the threshold is still taken.
    if (aboveWater && p.z < water) continue;
    chosen.push_back(i);
    const entPrototypeData* data = entPrototypeDataOf(GetMemberPrototype(i));
    clearings.push_back(entTreeClearing{data ? data->destructionCost : 0.f, p.x, p.y, p.z + kClearingRaise});
    took = true;
  }
  // The forest enters the list at most once, however many shapes touch it, so a caller walking the
  // list handles each forest a single time.
  if (took && std::find(selections.begin(), selections.end(), m_selection.get()) == selections.end())
    selections.push_back(m_selection.get());
}

void entForest::SelectTreesAlongSegment(const kmPnt3<float>& s0, const kmPnt3<float>& s1, f32 radius,
                                        SelectionList& selections, ClearingList& clearings, bool aboveWater) {
  // Comparing squares spares a square root; a tree exactly at the radius is included.
  const auto inside = [&](const kmPnt3<float>& p) {
    f32 t = 0.f;
    return SquaredDistanceToSegment2D(p, s0, s1, t) <= radius * radius;
  };
  SelectTrees(inside, aboveWater, selections, clearings);
}

void entForest::SelectTreesInFootprint(const FootprintRect& rect, SelectionList& selections, ClearingList& clearings,
                                       bool aboveWater) {
  const auto inside = [&](const kmPnt3<float>& p) { return rect.Contains(kmPnt2<float>(p.x, p.y)); };
  SelectTrees(inside, aboveWater, selections, clearings);
}

// Takes no water option: trees under water are selected as well. The circle's edge is included,
// unlike in HasRoomFor.
void entForest::SelectTreesInCircle(const kmPnt3<float>& centre, f32 radius, SelectionList& selections,
                                    ClearingList& clearings) {
  const auto inside = [&](const kmPnt3<float>& p) {
    const f32 dx = p.x - centre.x, dy = p.y - centre.y;
    return std::fabs(dx) <= radius && std::fabs(dy) <= radius && dx * dx + dy * dy <= radius * radius;
  };
  SelectTrees(inside, false, selections, clearings);
}

void entForest::SelectTreesInPolygon(const kmPolygonContour& polygon, SelectionList& selections,
                                     ClearingList& clearings, bool aboveWater) {
  const auto inside = [&](const kmPnt3<float>& p) {
    return kmIsPointInPolygon(polygon, kmPnt2<float>(p.x, p.y), true);
  };
  SelectTrees(inside, aboveWater, selections, clearings);
}

// Removes the chosen members and empties the selection, whose indices mean nothing once the
// members have moved.
void entForest::RemoveSelectedTrees(entForestSelection& selection) {
  std::vector<u32> indices = selection.m_indices;
  // The shift by k below is right only for ascending indices without repeats. Chosen 7, 2, 4
  // become 2, 4, 7 and are removed at 2, 3 and 5. A repeated 2 would be removed at 2 and then at
  // 1, taking a tree nobody chose.
  std::sort(indices.begin(), indices.end());
  indices.erase(std::unique(indices.begin(), indices.end()), indices.end());
  // Each earlier removal moved the later members down by one.
  for (u32 k = 0; k < indices.size(); ++k) RemoveMemberAt(indices[k] - k);
  selection.m_indices.clear();
}

void RemoveCellTrees(entForestSelection& removal, FootprintTerrain* terrain) {
  entForest* forest = removal.m_pForest;
  if (!forest) return;
  // The trees go first, so they are removed even when no usable terrain is found and the function
  // returns early.
  forest->RemoveSelectedTrees(removal);
  if (!terrain) terrain = GetWorldFootprintTerrain();
  if (!terrain || terrain->CellSize() <= 0.f || terrain->Columns() <= 0 || terrain->Rows() <= 0) return;
  const f32* box = forest->GetStoredBox();
  const f32 size = terrain->CellSize();
  // Both corners are held to the map, and the upper one is inclusive. With cells of 100 and ten
  // columns, a box from 250 to 1000 gives columns 2 to 10, held to 9. The whole box is reported,
  // not just the cells around the removed trees.
  const i32 lower[2] = {std::clamp(static_cast<i32>(box[0] / size), 0, terrain->Columns() - 1),
                        std::clamp(static_cast<i32>(box[1] / size), 0, terrain->Rows() - 1)};
  const i32 upper[2] = {std::clamp(static_cast<i32>(box[3] / size), 0, terrain->Columns() - 1),
                        std::clamp(static_cast<i32>(box[4] / size), 0, terrain->Rows() - 1)};
  terrain->OnHeightsChanged(lower, upper);
}

void entForest::RemoveSpeedTreeMembers() {
  // The index moves on only when the member stays, because a removal brings the next member down
  // to the same index.
  for (u32 i = 0; i < GetMemberCount();) {
    if (ForestHoldsSpeedTree(GetMember(i))) {
      RemoveMemberAt(i);
    } else {
      ++i;
    }
  }
  // Indices chosen earlier may now point at other trees, so the selection is dropped.
  m_selection->m_indices.clear();
}

// With a module, the removal goes through it so that the grid cell is emptied too and keeps no
// pointer to this forest. MarkDestroyed comes last and still uses the object, which must therefore
// outlive its removal from the manager.
void entForest::Destroy() {
  if (entForestModule* forests = entForestModule::GetInstance()) {
    forests->RemoveForest(this);
  } else if (entManager* manager = entManager::GetInstance()) {
    manager->RemoveEntity(this);
  }
  MarkDestroyed();
}

bool entForest::Serialize(krStreamIO* stream) {
  if (!entGroup::Serialize(stream)) return false;
  // Four bytes follow the group's record, written as 0 and ignored on loading. They must still be
  // read, or whatever comes next in the stream would be misaligned.
  u32 spare = 0;
  return stream->Serialize(&spare, 4, 1) == 1;
}

bool entForest::Link() {
  // The flag is raised just for the base class's Link, and is false afterwards whatever it was
  // before.
  SetInWorld(true);
  entBase::Link();
  SetInWorld(false);
  return true;
}

void entForestModule::InitGrid() {
  const tcTerrainController* terrain = tcTerrainController::GetInstance();
  if (!terrain) {
    InitGrid(0, 0, 0.f);
    return;
  }
  const tcTerrainSize& size = terrain->GetSize();
  InitGrid(size.Width, size.Height, size.CellSize);
}

// Resizes to the terrain while keeping the grid's current cell factor; the overload above passes
// zeros when there is no terrain.
void entForestModule::InitGrid(u32 terrainCellsX, u32 terrainCellsY, f32 terrainCellSize) {
  m_grid.Resize(terrainCellsX, terrainCellsY, terrainCellSize, m_grid.GetCellFactor());
}

// Cells are emptied even when there is no manager to remove the forests from.
void entForestModule::RemoveAllForests() {
  entManager* manager = entManager::GetInstance();
  for (size_t i = 0; i < m_grid.GetCellCount(); ++i) {
    if (entForest* forest = m_grid.GetCell(i); forest && manager) manager->RemoveEntity(forest);
    m_grid.SetCell(i, nullptr);
  }
}

void entForestModule::RemoveForest(entForest* forest) {
  if (!forest) return;
  entManager* manager = entManager::GetInstance();
  for (size_t i = 0; i < m_grid.GetCellCount(); ++i) {
    if (m_grid.GetCell(i) != forest) continue;
    if (manager) manager->RemoveEntity(forest);
    m_grid.SetCell(i, nullptr);
  }
}

void entForestModule::DestroySpeedTreeObjects() {
  for (size_t i = 0; i < m_grid.GetCellCount(); ++i)
    if (entForest* forest = m_grid.GetCell(i)) forest->RemoveSpeedTreeMembers();
  if (tcTerrainController* terrain = tcTerrainController::GetInstance()) {
    const tcTerrainSize& size = terrain->GetSize();
    // The last row and column are inclusive, hence the -1: a width of 512 reports cells 0 to 511.
    terrain->OnForestChanged(0, 0, static_cast<i32>(size.Width) - 1, static_cast<i32>(size.Height) - 1);
  }
}

void entForestModule::m_vIgnite(const char* name) {
  wdModuleBase::m_vIgnite(name);
  tcSoilMap::SetForestQuery(ForestFloorQuery);
}

void entForestModule::m_vKill() {
  // The query is withdrawn before the base class shuts down, in the reverse order of m_vIgnite, so
  // the soil map no longer calls into the module.
  tcSoilMap::SetForestQuery(nullptr);
  wdModuleBase::m_vKill();
}

bool entForestModule::HasGroundCoverNear(f32 x, f32 y, f32 radius) const {
  bool found = false;
  const kmPnt3<float> point(x, y, 0.f);
  m_grid.VisitCircle(kmPnt2<float>(x, y), radius,
                     [&](entForest* forest) { found = found || !forest->HasNoHumusTreeNear(point, radius); });
  return found;
}

void entForestModule::RemoveSelectedTrees(entForestSelection& selection) {
  entForest* forest = selection.m_pForest;
  if (!forest) return;
  forest->RemoveSelectedTrees(selection);
  tcTerrainController* terrain = tcTerrainController::GetInstance();
  const f32 cell = terrain ? terrain->GetSize().CellSize : 0.f;
  // Written as a negation so that a NaN cell size returns here too. The trees are already gone by
  // then; only the report to the terrain is skipped.
  if (!(cell > 0.f)) return;
  // The forest's square in terrain cells, held to the map.
  const f32* box = forest->GetStoredBox();
  const tcTerrainSize& size = terrain->GetSize();
  // With cells of 250 and a count of 4, 1000 gives 4 and is held to 3, while -10 gives -1 and is
  // held to 0. A count of 0 gives 0. Clamping before the cast keeps far-off values within integer
  // range.
  const auto toCell = [cell](f32 v, u32 count) {
    const f32 c = std::floor(v / cell);
    return static_cast<i32>(std::clamp(c, 0.f, static_cast<f32>(count > 0 ? count - 1 : 0)));
  };
  terrain->OnForestChanged(toCell(box[0], size.Width), toCell(box[1], size.Height), toCell(box[3], size.Width),
                           toCell(box[4], size.Height));
}

// Version, cell factor, cell world size, width, height, then one saved
// address per cell (x fastest).
bool entForestModule::m_bSerializeSituation(krStreamIO* stream) {
  if (!stream) return false;
  const bool loading = stream->GetSerializeMode() == krSERIALIZE_LOAD;
  u32 head[2] = {kVersion, m_grid.GetCellFactor()};
  f32 cellSize = m_grid.GetCellSize();
  u32 counts[2] = {m_grid.GetWidth(), m_grid.GetHeight()};
  if (stream->Serialize(head, 4, 2) != 2 || stream->Serialize(&cellSize, 4, 1) != 1 ||
      stream->Serialize(counts, 4, 2) != 2) {
    if (loading) KR_LOG(krLOG_FAILED, "%s: the grid's header is cut short", GetName());
    return !loading;
  }
  if (!loading) {
    for (size_t i = 0; i < m_grid.GetCellCount(); ++i) {
      // Only a key for the forest goes into the stream, not its trees; m_bLinkSituation looks the
      // key up again.
      u32 key = cLinkTable::SaveKeyOf(m_grid.GetCell(i));
      if (stream->Serialize(&key, 4, 1) != 1) return false;
    }
    return true;
  }
  // Multiplied in 64 bits, since 65536 x 65536 would wrap to 0 in 32 bits and pass as an empty
  // grid.
  const u64 cells = static_cast<u64>(counts[0]) * counts[1];
  const bool sized = cells == 0 || (head[1] != 0 && std::isfinite(cellSize) && cellSize > 0.f);
  // The size is checked against the bytes left before any memory is taken for it, so a damaged
  // count cannot cause a huge allocation. A refused grid is replaced by an empty one fitted to the
  // terrain, and loading goes on.
  if (!sized || !krStreamFits(stream, cells, 4)) {
    KR_LOG(krLOG_FAILED, "%s: a grid of %u x %u cells of %u (%g units) with %llu bytes left; the forests are dropped",
           GetName(), counts[0], counts[1], head[1], static_cast<double>(cellSize),
           static_cast<unsigned long long>(krStreamBytesLeft(*stream)));
    m_savedCells.clear();
    InitGrid();
    return true;
  }
  m_savedCells.assign(static_cast<size_t>(cells), 0);
  if (cells && stream->Serialize(m_savedCells.data(), 4, static_cast<u32>(cells)) != cells) {
    m_savedCells.clear();
    InitGrid();
    return true;
  }
  // A factor of 0 can get this far only with an empty grid, and the default replaces it. The cells
  // themselves are filled in m_bLinkSituation.
  m_grid.ResizeStored(head[1] ? head[1] : entForestGrid::kDefaultCellFactor, cellSize, counts[0], counts[1]);
  return true;
}

bool entForestModule::m_bLinkSituation() {
  // The keys fit only the grid they were read with. After a dropped load there are none, and the
  // new grid keeps its empty cells.
  if (m_savedCells.size() != m_grid.GetCellCount()) {
    m_savedCells.clear();
    return true;
  }
  for (size_t i = 0; i < m_savedCells.size(); ++i) {
    entForest* forest = nullptr;
    // A key of 0 stands for an empty cell. A key that finds no forest leaves its cell empty as
    // well.
    if (m_savedCells[i] && g_pLinkTable) {
      forest = static_cast<entForest*>(entFindLinked(m_savedCells[i], entCLASS_FOREST));
    }
    m_grid.SetCell(i, forest);
    if (!forest) continue;
    // The box is the cell's square, which the entity record does not keep.
    const f32 s = m_grid.GetCellSize();
    // Cells run along x first. In a grid 8 wide, cell 19 is column 3, row 2; with cells of 1000
    // its box spans 3000 to 4000 in x and 2000 to 3000 in y.
    const f32 column = static_cast<f32>(i % m_grid.GetWidth()), row = static_cast<f32>(i / m_grid.GetWidth());
    const f32 box[6] = {column * s, row * s, 0.f, (column + 1.f) * s, (row + 1.f) * s, 0.f};
    forest->SetCellBox(box);
  }
  m_savedCells.clear();
  return true;
}
