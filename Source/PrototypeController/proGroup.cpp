/*
 * Merges the meshes of a cell's objects into batch nodes and decides each update whether the batch
 * or the objects are drawn. TryAdd claims an object by its flags and resolves its meshes into
 * items; adding or dropping items raises a dirty flag, and Update rebuilds the batch from the
 * items before choosing what to show. The low group replaces its objects only when they are at
 * their last level, the high group has a batch for each end of the range, and the actor group just
 * keeps a list. Objects and meshes are borrowed pointers, while the batches belong to the group.
 */
#include "PrototypeController/proGroup.h"

#include <algorithm>

#include "Core/krLogChannelManager.h"
#include "Core/krMem.h"
#include "FrameworkBase/cVirtualTable.h"
#include "Graph3D/LowLevel/kgTexturePagePool.h"
#include "Graph3D/Mesh/mshGroup.h"
#include "PrototypeController/proDoodadModule.h"
#include "SceneObject/sgGroup.h"
#include "SceneObject/sgLight.h"
#include "SceneObject/sgMesh.h"
#include "SceneObject/sgSwitch.h"
#include "SectorController/secGraphModule.h"
#include "SectorController/secSectorController.h"

namespace {

// The level-of-detail node of an object: its only child is the state
// switch, whose attached option is the level-of-detail node (or an actor
// over one).
sgLod* GroupLodOf(const sgNode* node) {
  if (!node || node->GetChildCount() != 1) return nullptr;
  sgNode* child = node->GetChild(0);
  if (!child || child->GetTypeId() != sgTYPE_SWITCH) return nullptr;
  sgNode* option = static_cast<sgSwitch*>(child)->GetActiveNode();
  if (option && option->GetTypeId() == sgTYPE_ACTOR) option = option->GetChild(0);
  return option && option->GetTypeId() == sgTYPE_LOD ? static_cast<sgLod*>(option) : nullptr;
}

// Every mesh under the node, depth-first, every option of the switches met.
void CollectGroupMeshes(sgNode* node, std::vector<sgNode*>& out) {
  if (!node) return;
  if (node->GetTypeId() == sgTYPE_MESH) out.push_back(node);
  const i32 type = node->GetTypeId();
  if (type == sgTYPE_SWITCH || type == sgTYPE_LOD) {
    const sgSwitch* sw = static_cast<const sgSwitch*>(node);
    // The active option is skipped here because it is attached as a child and the loop below
    // reaches it; taking it twice would list its meshes twice.
    for (i32 i = 0; i < sw->GetOptionCount(); ++i)
      if (sw->GetOption(i) != sw->GetActiveNode()) CollectGroupMeshes(sw->GetOption(i), out);
  }
  for (u32 i = 0; i < node->GetChildCount(); ++i) CollectGroupMeshes(node->GetChild(i), out);
}

bool GroupOwnerOf(sgNode* node, proDoodadOwner* owner) { return proDoodadModule::QueryOwner(node, owner); }

const kgTexturePagePool& GroupPagePool() {
  // Stands in when there is no module or no pool, so callers can test for an empty pool instead of
  // null.
  static const kgTexturePagePool kNone;
  const proDoodadModule* doodads = proDoodadModule::GetInstance();
  return doodads && doodads->GetPagePool() ? *doodads->GetPagePool() : kNone;
}

}  // namespace

void GetLowerLod(sgNode* node, std::vector<sgNode*>& meshes, i32 level) {
  sgLod* lod = GroupLodOf(node);
  if (!lod) {
    KR_LOG(krLOG_FAILED, "GetLowerLod() error");
    return;
  }
  const i32 count = lod->GetLevelCount();
  // With three levels, -1 becomes 2. With no levels it stays -1 and is refused below.
  if (level == -1) level = count - 1;
  if (count == 0 || level < 0 || level >= count) {
    KR_LOG(krLOG_FAILED, "GetLowerLod() error");
    return;
  }
  // The vector may already hold meshes from an earlier call; only those appended from here on are
  // brought up to date.
  const size_t first = meshes.size();
  CollectGroupMeshes(lod->GetOption(level), meshes);
  const i32 active = lod->GetActiveIndex();
  // The active level is already attached, so its matrices need no detour.
  if (active == level) return;
  // The level's meshes hang under the object while their matrices are brought up to date.
  lod->SetActive(level);
  // Called for its effect on the mesh, not for the result; the former level is put back right
  // after.
  for (size_t i = first; i < meshes.size(); ++i) meshes[i]->GetWorldMatrix();
  lod->SetActive(active);
}

// ---- the group base ------------------------------------------------------------

bool proGroup::TryAdd(sgNode*, bool, bool, bool) { return false; }
bool proGroup::Remove(sgNode*) { return false; }
bool proGroup::Refresh(sgNode*) { return false; }

bool proGroup::Contains(sgNode* node) const {
  return std::find(m_objects.begin(), m_objects.end(), node) != m_objects.end();
}

void proGroup::Unlist(sgNode* node) {
  const auto it = std::find(m_objects.begin(), m_objects.end(), node);
  if (it == m_objects.end()) return;
  m_objects.erase(it);
  // An object leaving the group is drawn by itself again.
  if (m_bObjectsHidden && node->IsKindOf(sgTYPE_GRAPHIC)) static_cast<sgGraphic*>(node)->SetHidden(false);
}

void proGroup::ReleaseObjects() {
  // Must come before the list is emptied, since it walks the list to find what to show.
  ShowObjects();
  m_objects.clear();
}

bool proGroup::AllAtLowestLod() const {
  for (sgNode* node : m_objects) {
    const sgLod* lod = GroupLodOf(node);
    // An object without a level-of-detail node does not hold the others back, and an empty list
    // counts as at its lowest.
    if (!lod) continue;
    // Unsigned: a node with no active level counts as at its lowest.
    if (static_cast<u32>(lod->GetActiveIndex()) < static_cast<u32>(lod->GetLevelCount() - 1)) return false;
  }
  return true;
}

void proGroup::ShowObjects() {
  // Only what the group hid: a node hidden for another reason (a building
  // site) stays hidden.
  if (!m_bObjectsHidden) return;
  m_bObjectsHidden = false;
  for (sgNode* node : m_objects)
    if (node->IsKindOf(sgTYPE_GRAPHIC)) static_cast<sgGraphic*>(node)->SetHidden(false);
}

void proGroup::HideObjects() {
  // There is no early return as in ShowObjects: an object listed after the group was hidden is
  // caught by the next call.
  m_bObjectsHidden = true;
  for (sgNode* node : m_objects)
    if (node->IsKindOf(sgTYPE_GRAPHIC)) static_cast<sgGraphic*>(node)->SetHidden(true);
}

bool proGroup::LoadItems(const std::vector<sgNode*>& meshes, std::vector<Item>& items, bool* dirty,
                         const char* message) {
  bool loaded = false;
  for (sgNode* mesh : meshes) {
    krString name(mesh->GetName());
    name.Append(".mesh");
    // Without the virtual table no mesh resolves, and each one is logged and left out.
    const krString* path = g_pVirtualTable ? g_pVirtualTable->Lookup(name.GetText()) : nullptr;
    if (!path) {
      // The message is the format string and must take exactly one string, the mesh name.
      KR_LOG(krLOG_FAILED, message, mesh->GetName().GetText());
      continue;
    }
    items.push_back(Item{*path, mesh});
    *dirty = true;
    loaded = true;
  }
  return loaded;
}

void proGroup::RemoveItems(const std::vector<sgNode*>& meshes, std::vector<Item>& items, sgGroup* batch, bool* dirty) {
  for (sgNode* mesh : meshes) {
    const auto end = std::remove_if(items.begin(), items.end(), [&](const Item& i) { return i.m_pMesh == mesh; });
    // A mesh that was never loaded leaves the dirty flag alone, so it causes no rebuild.
    if (end == items.end()) continue;
    items.erase(end, items.end());
    *dirty = true;
    // The batch lets go of the mesh at once instead of waiting for the rebuild, as the node may
    // not live that long.
    if (batch && mesh->IsKindOf(sgTYPE_MESH)) batch->RemoveMember(static_cast<sgMesh*>(mesh));
  }
}

void proGroup::RebuildBatch(sgGroup*& batch, const std::vector<Item>& items, bool* dirty) {
  // Without texture pages no mesh can be merged: the objects are drawn one by one.
  if (GroupPagePool().GetItems().empty()) {
    *dirty = false;
    // The flag is lowered here too, so the attempt is not repeated each update; the next change to
    // the items raises it again.
    return;
  }
  if (!batch) {
    batch = KR_NEW(krMEMCAT_GRAPH, sgGroup);
    // The dirty flag stays set, so the next update tries the allocation again.
    if (!batch) return;
    // The lights are attached only when the batch is created; later rebuilds reuse the node and
    // its lights.
    const secGraphModule* graph = GetSecGraphModule();
    if (sgLight* weather = graph ? graph->GetWeatherLightNode() : nullptr)
      batch->AddLight(proGROUP_LIGHT_WEIGHT, weather);
    if (sgLight* own = graph ? graph->GetLightNode() : nullptr) batch->AddLight(proGROUP_LIGHT_WEIGHT, own);
  }
  std::vector<sgGroupMember> members;
  members.reserve(items.size());
  for (const Item& item : items)
    if (item.m_pMesh->IsKindOf(sgTYPE_MESH))
      members.emplace_back(item.m_path.GetText(), static_cast<sgMesh*>(item.m_pMesh));
  batch->Build(GroupPagePool(), members);
  // Hung under the cell once; a rebuild under the same cell leaves the parent as it is.
  if (m_pQuad && batch->GetParent() != m_pQuad) batch->SetParent(m_pQuad);
  *dirty = false;
}

// Order counts. Refreshing the first of two objects turns the items A, B into B, A, because the
// reloaded ones go to the end, and that compares as a change.
bool proGroup::SameItems(const std::vector<Item>& a, const std::vector<Item>& b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (a[i].m_pMesh != b[i].m_pMesh || !a[i].m_path.EqualsNoCase(b[i].m_path.GetText())) return false;
  return true;
}

bool proGroup::HoldsMeshes(const sgGroup* batch) {
  // A batch can exist and still have merged nothing; only one with buckets may take the place of
  // the objects.
  return batch && batch->GetGroupMesh() && !batch->GetGroupMesh()->GetBuckets().empty();
}

void proGroup::SetBatchHidden(sgGroup* batch, bool hidden) {
  if (batch) batch->SetHidden(hidden);
}

void proGroup::FreeBatch(sgGroup*& batch) {
  if (!batch) return;
  // Taken out of the scene before it is deleted, so the parent keeps no pointer to it. The
  // caller's pointer is nulled through the reference.
  batch->SetParent(nullptr);
  KR_DELETE(batch);
  batch = nullptr;
}

// ---- low level of detail --------------------------------------------------------

proGroupLowLod::~proGroupLowLod() { FreeBatch(m_pBatch); }

bool proGroupLowLod::TryAdd(sgNode* node, bool batchHighLod, bool billboard, bool actor) {
  proDoodadOwner owner;
  if (batchHighLod || billboard || actor || !GroupOwnerOf(node, &owner)) return false;
  // An object with no resolvable mesh is still claimed, so the caller sees success, but it is not
  // listed. The group then never hides it, and it goes on being drawn by itself.
  if (LoadMeshes(node)) m_objects.push_back(node);
  return true;
}

bool proGroupLowLod::LoadMeshes(sgNode* node) {
  std::vector<sgNode*> meshes;
  GetLowerLod(node, meshes, -1);
  return LoadItems(meshes, m_items, &m_bDirty, "cannot find <%s.mesh>");
}

void proGroupLowLod::RemoveMeshes(sgNode* node) {
  proDoodadOwner owner;
  std::vector<sgNode*> meshes;
  if (GroupOwnerOf(node, &owner) && owner.m_pMeshes) meshes = *owner.m_pMeshes;
  // A member of a group entity also drops the meshes of its own node.
  CollectGroupMeshes(node, meshes);
  RemoveItems(meshes, m_items, m_pBatch, &m_bDirty);
}

bool proGroupLowLod::Remove(sgNode* node) {
  if (!Contains(node)) return false;
  Unlist(node);
  RemoveMeshes(node);
  return true;
}

bool proGroupLowLod::Refresh(sgNode* node) {
  if (!Contains(node)) return false;
  const std::vector<Item> before = m_items;
  // Remembered so that a rebuild already due before the refresh is not cancelled when the meshes
  // turn out the same.
  const bool dirty = m_bDirty;
  RemoveMeshes(node);
  LoadMeshes(node);
  // The same meshes again: the batch is not built anew.
  if (SameItems(before, m_items)) m_bDirty = dirty;
  return true;
}

void proGroupLowLod::Update() {
  // Done first, because the choice below depends on whether the fresh batch holds meshes.
  if (m_bDirty) RebuildBatch(m_pBatch, m_items, &m_bDirty);
  // A batch that merged nothing (its meshes had no texture page) does not
  // stand in for the objects: they stay drawn.
  const bool lowest = HoldsMeshes(m_pBatch) && AllAtLowestLod();
  if (lowest) {
    HideObjects();
  } else {
    ShowObjects();
  }
  // The batch is shown exactly when the objects are hidden, so nothing is drawn twice.
  SetBatchHidden(m_pBatch, !lowest);
}

// ---- high level of detail -------------------------------------------------------

proGroupHighLod::~proGroupHighLod() {
  FreeBatch(m_pLowBatch);
  FreeBatch(m_pHighBatch);
}

bool proGroupHighLod::TryAdd(sgNode* node, bool batchHighLod, bool billboard, bool actor) {
  proDoodadOwner owner;
  if (!batchHighLod || billboard || actor || !GroupOwnerOf(node, &owner)) return false;
  if (LoadMeshes(node)) m_objects.push_back(node);
  return true;
}

bool proGroupHighLod::LoadMeshes(sgNode* node) {
  std::vector<sgNode*> high, low;
  // Level 0 feeds the high batch and the last level the low one; an object with a single level
  // puts the same meshes in both.
  GetLowerLod(node, high, 0);
  GetLowerLod(node, low, -1);
  for (sgNode* mesh : low) mesh->Invalidate();
  const bool lowLoaded = LoadItems(low, m_lowItems, &m_bLowDirty, "cannot found <%s.mesh>");
  const bool highLoaded = LoadItems(high, m_highItems, &m_bHighDirty, "cannot found <%s.mesh>");
  // Both loads have run by now, whatever the first returned; joining the calls themselves with ||
  // would skip the high items whenever a low one was found.
  return lowLoaded || highLoaded;
}

void proGroupHighLod::RemoveMeshes(sgNode* node) {
  std::vector<sgNode*> meshes;
  // The walk covers the options of the switches, active or not, so one list serves both levels and
  // each batch drops what it holds.
  CollectGroupMeshes(node, meshes);
  RemoveItems(meshes, m_lowItems, m_pLowBatch, &m_bLowDirty);
  RemoveItems(meshes, m_highItems, m_pHighBatch, &m_bHighDirty);
}

bool proGroupHighLod::Remove(sgNode* node) {
  if (!Contains(node)) return false;
  Unlist(node);
  RemoveMeshes(node);
  return true;
}

bool proGroupHighLod::Refresh(sgNode* node) {
  if (!Contains(node)) return false;
  // The two levels are compared separately, so a change in one does not force the other batch to
  // be rebuilt.
  const std::vector<Item> low = m_lowItems, high = m_highItems;
  const bool lowDirty = m_bLowDirty, highDirty = m_bHighDirty;
  RemoveMeshes(node);
  LoadMeshes(node);
  if (SameItems(low, m_lowItems)) m_bLowDirty = lowDirty;
  if (SameItems(high, m_highItems)) m_bHighDirty = highDirty;
  return true;
}

void proGroupHighLod::Update() {
  if (m_bLowDirty) RebuildBatch(m_pLowBatch, m_lowItems, &m_bLowDirty);
  if (m_bHighDirty) RebuildBatch(m_pHighBatch, m_highItems, &m_bHighDirty);
  // Both batches are needed, since the objects would be hidden at either level; if one is empty,
  // both are hidden and the objects are drawn.
  if (!HoldsMeshes(m_pLowBatch) || !HoldsMeshes(m_pHighBatch)) {
    ShowObjects();
    SetBatchHidden(m_pLowBatch, true);
    SetBatchHidden(m_pHighBatch, true);
    return;
  }
  HideObjects();
  // Hidden objects still have their active level read. One object above its last level is enough
  // to show the high batch for the whole group.
  const bool lowest = AllAtLowestLod();
  SetBatchHidden(m_pHighBatch, lowest);
  SetBatchHidden(m_pLowBatch, !lowest);
}

// ---- animated objects -----------------------------------------------------------

bool proGroupActor::TryAdd(sgNode* node, bool batchHighLod, bool billboard, bool actor) {
  proDoodadOwner owner;
  if (batchHighLod || billboard || !actor || !GroupOwnerOf(node, &owner)) return false;
  // No meshes are loaded and no batch is made, so animated objects go on being drawn by
  // themselves.
  m_objects.push_back(node);
  return true;
}

bool proGroupActor::Remove(sgNode* node) {
  if (!Contains(node)) return false;
  Unlist(node);
  return true;
}
