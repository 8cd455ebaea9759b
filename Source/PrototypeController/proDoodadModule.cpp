/*
 * Files small scene objects into a grid of square cells laid over the terrain, so that they can be
 * drawn in groups and found by area. The module picks the cell from an object's position, and the
 * cell hands the object to the first of its groups that accepts it, or makes a new one. Three
 * records must agree: the cell's own list, its groups, and the pointer to the cell kept by the
 * object's owner. A rebuild collects what was filed, frees the cells, lays a new grid and files
 * everything again. Groups are updated just before rendering.
 */
#include "PrototypeController/proDoodadModule.h"

#include <algorithm>

#include "Core/krMem.h"
#include "Core/krPath.h"
#include "GeneralController/genGeneralController.h"
#include "GeneralController/genModuleOptionGraph.h"
#include "Graph3D/LowLevel/kgTexturePagePool.h"
#include "PrototypeController/crwRender.h"
#include "PrototypeController/proGroup.h"
#include "PrototypeController/proGroupBillboard.h"
#include "SceneGraph/sgNode.h"
#include "SectorController/secGraphModule.h"
#include "SectorController/secSectorController.h"
#include "TERRAINCONTROLLER/tcTerrainController.h"

namespace {

constexpr const char* kPagesFolder = "/../data/Pages";

// A kind without a case of its own falls back to the low LOD group.
proGroup* NewDoodadGroup(u32 kind) {
  switch (kind) {
    case proGROUP_HIGH_LOD:
      return KR_NEW(krMEMCAT_GRAPH, proGroupHighLod);
    case proGROUP_BILLBOARD:
      return KR_NEW(krMEMCAT_GRAPH, proGroupBillboard);
    case proGROUP_ACTOR:
      return KR_NEW(krMEMCAT_GRAPH, proGroupActor);
    default:
      return KR_NEW(krMEMCAT_GRAPH, proGroupLowLod);
  }
}

}  // namespace

// ---- the cell -----------------------------------------------------------------------

proDoodadQuad::proDoodadQuad() { SetName(krString("proDoodadQuad")); }

proDoodadQuad::~proDoodadQuad() {
  // The objects are not touched: at the scene's end they may be gone already.
  for (proGroup* group : m_groups) KR_DELETE(group);
  m_groups.clear();
  // The scene may delete a cell without going through DropGrid; the module then has to empty its
  // slot, or the grid would keep a dangling pointer.
  if (proDoodadModule* doodads = proDoodadModule::GetInstance()) doodads->ForgetQuad(this);
}

// Does not look for an earlier filing of the node, which would be listed twice. UpdateObject is
// the way in: it refreshes or removes the old filing first.
void proDoodadQuad::AddObject(sgNode* node, bool batchHighLod, bool billboard) {
  proDoodadOwner owner;
  if (!proDoodadModule::QueryOwner(node, &owner) || owner.m_bDetached) return;
  const bool actor = owner.m_bActor;
  // Actors are never batched as high LOD. The flag is cleared before it is stored, so a rebuild
  // files the actor with the same choice. For other objects, billboard counts only together with
  // batchHighLod.
  if (actor) batchHighLod = false;
  u32 kind = proGROUP_LOW_LOD;
  if (actor)
    kind = proGROUP_ACTOR;
  else if (batchHighLod)
    kind = billboard ? proGROUP_BILLBOARD : proGROUP_HIGH_LOD;
  const kmMatrix4& local = node->GetLocalMatrix();
  m_filed.push_back(Filed{node, batchHighLod, billboard, local.m[12], local.m[13]});
  if (owner.m_ppQuad) *owner.m_ppQuad = this;
  for (proGroup* group : m_groups)
    if (group->TryAdd(node, batchHighLod, billboard, actor)) return;
  proGroup* group = NewDoodadGroup(kind);
  if (!group) return;
  // The group must know its cell before it receives its first object.
  group->SetQuad(this);
  group->TryAdd(node, batchHighLod, billboard, actor);
  m_groups.push_back(group);
}

i32 proDoodadQuad::RemoveObject(sgNode* node) {
  proDoodadOwner owner;
  if (!proDoodadModule::QueryOwner(node, &owner) || owner.m_bDetached) return 0;
  // Every group is asked, since the cell does not record which one took the node. A group left
  // empty stays for later objects.
  for (proGroup* group : m_groups) group->Remove(node);
  m_filed.erase(std::remove_if(m_filed.begin(), m_filed.end(), [&](const Filed& f) { return f.m_pNode == node; }),
                m_filed.end());
  if (owner.m_ppQuad) *owner.m_ppQuad = nullptr;
  return 1;
}

void proDoodadQuad::RefreshObject(sgNode* node) {
  proDoodadOwner owner;
  if (!proDoodadModule::QueryOwner(node, &owner) || owner.m_bDetached) return;
  const kmMatrix4& local = node->GetLocalMatrix();
  // The position is a copy taken when the node was filed; CollectFiledInBox tests this copy, so it
  // has to follow each move.
  for (Filed& filed : m_filed)
    if (filed.m_pNode == node) filed.m_x = local.m[12], filed.m_y = local.m[13];
  for (proGroup* group : m_groups) group->Refresh(node);
}

void proDoodadQuad::UpdateGroups() {
  for (proGroup* group : m_groups) group->Update();
}

void proDoodadQuad::CollectObjects(std::vector<sgNode*>& out) const {
  for (const proGroup* group : m_groups) out.insert(out.end(), group->GetObjects().begin(), group->GetObjects().end());
}

// The box is minimum x, minimum y, maximum x, maximum y, edges included. It reads the filed
// records, whereas CollectObjects reads the groups.
void proDoodadQuad::CollectFiledInBox(std::vector<sgNode*>& out, const f32 box[4]) const {
  for (const Filed& filed : m_filed)
    if (filed.m_x >= box[0] && filed.m_x <= box[2] && filed.m_y >= box[1] && filed.m_y <= box[3])
      out.push_back(filed.m_pNode);
}

void proDoodadQuad::ReleaseObjects(std::vector<Filed>& out) {
  for (proGroup* group : m_groups) group->ReleaseObjects();
  for (const Filed& filed : m_filed) {
    proDoodadOwner owner;
    // The owner's pointer is cleared only if it still names this cell, so a filing made elsewhere
    // in the meantime survives.
    if (proDoodadModule::QueryOwner(filed.m_pNode, &owner) && owner.m_ppQuad && *owner.m_ppQuad == this)
      *owner.m_ppQuad = nullptr;
    out.push_back(filed);
  }
  m_filed.clear();
}

// ---- the module ---------------------------------------------------------------------

proDoodadModule::proDoodadModule(wdControllerBase* controller) : wdModuleBase(controller), krProcessInstance(this) {
  s_bDoodadsVisible = true;
  // The pages load with the module, but the grid waits for m_vIgnite.
  LoadTexturePages();
}

proDoodadModule::~proDoodadModule() {
  // Null means that nothing is collected, as no grid will follow to file the objects again.
  DropGrid(nullptr);
  m_crowd.reset();
  m_pages.reset();
}

void proDoodadModule::m_vIgnite(const char* name) {
  wdModuleBase::m_vIgnite(name);
  BuildGrid();
}

void proDoodadModule::LoadTexturePages() {
  // The pool is created before the folder is looked up, so it exists, if empty, even when the
  // lookup fails.
  m_pages = std::make_shared<kgTexturePagePool>();
  krString folder;
  if (!GetCurrentFolder(folder)) return;
  folder.Append(kPagesFolder);
  krStringArray files;
  FindFiles(files, folder, krString("*.dds"), false, true);
  for (const krString& texture : files) {
    // Each texture is paired with a page file of the same name: grass.dds goes with grass.page.
    krString page(texture);
    ChangeExtensionOfPath(page, krString("page"));
    m_pages->Load(page, texture);
  }
}

void proDoodadModule::DropGrid(std::vector<proDoodadQuad::Filed>* filed) {
  // The cells leave the scene with their groups and batches; what they
  // held forgets them, so nothing points at a freed cell or draws twice.
  for (proDoodadQuad*& slot : m_grid) {
    proDoodadQuad* quad = slot;
    if (!quad) continue;
    // Must come before the delete: the records live in the cell, and the owners' pointers are
    // cleared here.
    if (filed) quad->ReleaseObjects(*filed);
    // The slot is emptied first, so the ForgetQuad call from the cell's destructor finds nothing
    // left to clear.
    slot = nullptr;
    quad->SetParent(nullptr);
    KR_DELETE(quad);
  }
  m_grid.clear();
  m_width = m_height = 0;
}

void proDoodadModule::ForgetQuad(const proDoodadQuad* quad) {
  for (proDoodadQuad*& slot : m_grid)
    if (slot == quad) slot = nullptr;
}

// Compares addresses without following the pointer, so it can be asked about a cell that has
// already been freed.
bool proDoodadModule::IsLiveQuad(const void* quad) const {
  return quad && std::find(m_grid.begin(), m_grid.end(), quad) != m_grid.end();
}

void proDoodadModule::BuildGrid() {
  std::vector<proDoodadQuad::Filed> filed;
  DropGrid(&filed);
  const tcTerrainController* terrain = tcTerrainController::GetInstance();
  secGraphModule* graph = GetSecGraphModule();
  if (terrain) {
    const tcTerrainSize& size = terrain->GetSize();
    // A cell spans two terrain blocks each way. With an odd count the last block has no cell of
    // its own: 9 blocks give 4 cells, and Cell() places objects beyond them in the last one.
    m_width = size.BlocksX / 2;
    m_height = size.BlocksY / 2;
    m_mapWidth = static_cast<f32>(size.Width) * size.CellSize;
    m_mapHeight = static_cast<f32>(size.Height) * size.CellSize;
    m_quadWidth = m_quadHeight = 2.f * static_cast<f32>(size.BlockSize) * size.CellSize;
    m_inverseWidth = m_quadWidth > 0.f ? 1.f / m_quadWidth : 0.f;
    m_inverseHeight = m_quadHeight > 0.f ? 1.f / m_quadHeight : 0.f;
  }
  // Without a terrain the sizes are still the zeros left by DropGrid, so the grid is empty and
  // lookups return null.
  m_grid.assign(static_cast<size_t>(m_width) * m_height, nullptr);
  for (u32 r = 0; r < m_height && terrain; ++r) {
    for (u32 c = 0; c < m_width; ++c) {
      proDoodadQuad* quad = KR_NEW(krMEMCAT_GRAPH, proDoodadQuad);
      if (!quad) continue;
      m_grid[c + r * m_width] = quad;
      const f32 x = (static_cast<f32>(c) + 0.5f) * m_quadWidth, y = (static_cast<f32>(r) + 0.5f) * m_quadHeight;
      kmSphere sphere;
      // The sphere is centred on the middle of the cell at terrain height; with cells of 100,
      // column 2 has its centre at x = 250. It is set before the cell enters the graph's quadtree.
      sphere.m_center = kmPnt3<float>(x, y, terrain->GetHeight(x, y));
      sphere.m_radius = m_quadWidth * kQuadRadius;
      quad->SetSphere(sphere);
      if (graph) {
        if (sgRoot* root = graph->GetSceneRoot()) quad->SetParent(root);
        graph->InsertInQuadTree(quad);
      }
    }
  }
  // New cells do not know the current setting, so it is applied to them after every rebuild.
  SetQuadsVisible();
  // What the previous cells held is filed again where it stands.
  for (const proDoodadQuad::Filed& f : filed) UpdateObject(f.m_pNode, f.m_bBatchHighLod, f.m_bBillboard);
}

void proDoodadModule::SetQuadsVisible() {
  for (proDoodadQuad* quad : m_grid)
    if (quad) quad->SetHidden(!s_bDoodadsVisible);
}

void proDoodadModule::OnMessage(u32 id, std::intptr_t, std::intptr_t) {
  if (id == secGraphModule::kRebuildMessage) BuildGrid();
}

u32 proDoodadModule::Cell(f32 coordinate, f32 inverseSize, u32 count) {
  // Written as a negated comparison so that NaN, like a negative coordinate, ends in cell 0.
  if (count == 0 || !(coordinate >= 0.f)) return 0;
  const f32 cell = coordinate * inverseSize;
  // Clamped before the conversion to an integer, so a huge value cannot overflow. With cells of
  // 100 and a count of 4, 250 gives 2, while 390 and 5000 both give 3.
  return cell >= static_cast<f32>(count - 1) ? count - 1 : static_cast<u32>(cell);
}

proDoodadQuad* proDoodadModule::GetQuadAt(f32 x, f32 y) const {
  if (m_grid.empty()) return nullptr;
  return m_grid[Cell(x, m_inverseWidth, m_width) + Cell(y, m_inverseHeight, m_height) * m_width];
}

void proDoodadModule::CollectQuads(std::vector<proDoodadQuad*>& out, const f32 box[6]) const {
  out.clear();
  if (m_grid.empty()) return;
  // The box has three axes: x sits at 0 and 3, y at 1 and 4, and the height is ignored. Both ends
  // are clamped, so a box outside the map still returns the border cells.
  const u32 c0 = Cell(box[0], m_inverseWidth, m_width), c1 = Cell(box[3], m_inverseWidth, m_width);
  const u32 r0 = Cell(box[1], m_inverseHeight, m_height), r1 = Cell(box[4], m_inverseHeight, m_height);
  for (u32 c = c0; c <= c1; ++c)
    for (u32 r = r0; r <= r1; ++r)
      if (proDoodadQuad* quad = m_grid[c + r * m_width]) out.push_back(quad);
}

void proDoodadModule::UpdateObject(sgNode* node, bool batchHighLod, bool billboard) {
  proDoodadOwner owner;
  if (!QueryOwner(node, &owner)) return;
  const kmMatrix4& local = node->GetLocalMatrix();
  proDoodadQuad* quad = GetQuadAt(local.m[12], local.m[13]);
  if (!quad) return;
  // A pointer to a freed cell is cleared first; the steps below would otherwise call into it.
  if (owner.m_ppQuad && *owner.m_ppQuad && !IsLiveQuad(*owner.m_ppQuad)) *owner.m_ppQuad = nullptr;
  if (owner.m_ppQuad && *owner.m_ppQuad) {
    // A move within the cell only refreshes the groups; crossing a border removes the object from
    // the old cell before the new one takes it.
    if (*owner.m_ppQuad == quad) {
      quad->RefreshObject(node);
      return;
    }
    RemoveObject(node);
  }
  quad->AddObject(node, batchHighLod, billboard);
}

i32 proDoodadModule::RemoveObject(sgNode* node) {
  proDoodadOwner owner;
  if (!QueryOwner(node, &owner) || !owner.m_ppQuad || !*owner.m_ppQuad || owner.m_bDetached) return 0;
  // A record naming a cell the scene already freed is only cleared.
  if (!IsLiveQuad(*owner.m_ppQuad)) {
    *owner.m_ppQuad = nullptr;
    return 0;
  }
  return static_cast<proDoodadQuad*>(*owner.m_ppQuad)->RemoveObject(node);
}

void proDoodadModule::m_vPrepareRender() {
  const genModuleOptionGraph* options = genGeneralController::GetModuleOptionGraph();
  // Groups are updated only on frames where the counter is 0, or on every call when there is no
  // options module.
  if (!options || options->GetFrameCounter() == 0) UpdateGroups();
}

void proDoodadModule::UpdateGroups() {
  for (u32 c = 0; c < m_width; ++c)
    for (u32 r = 0; r < m_height; ++r)
      if (proDoodadQuad* quad = m_grid[c + r * m_width]) quad->UpdateGroups();
}
