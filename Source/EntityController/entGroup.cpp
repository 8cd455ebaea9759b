/*
 * Keeps a group entity's scene nodes and the prototypes they came from in two lists that run in
 * step: an index means the same member in both. CreateMemberGraphic makes a member, AddMember or
 * loading files it, and FreeMemberNode frees it with its owner record. Refresh gathers the meshes,
 * lights them and then links the nodes to the world. The stream holds a version, a member count
 * and three counted arrays (class ids, prototype names, local matrices), from which loading builds
 * the nodes anew.
 */
#include "EntityController/entGroup.h"

#include <vector>

#include "Core/krLogChannelManager.h"
#include "Core/krStreamIO.h"
#include "EntityController/entGraphics.h"
#include "EntityController/entManager.h"
#include "EntityController/entPrototypeData.h"
#include "Math/kmMatrix4.h"
#include "SceneGraph/sgGraphic.h"
#include "SectorController/secGraphModule.h"
#include "SectorController/secSectorController.h"
#include "SimulationController/simCity.h"
#include "SimulationController/simModuleRoad.h"
#include "SimulationController/simModuleRoadGraph.h"

namespace {

constexpr u32 kGroupMatrixBytes = 64;
constexpr u32 kGroupMatrixFloats = 16;
// A prototype name longer than this is not one our writer wrote.
constexpr u32 kGroupMaxNameBytes = 4096;

// A u32 count of elements of at least `elementBytes` each; reading, a count
// the stream cannot hold is refused with a log line.
bool SerializeGroupCount(krStreamIO* stream, u32& count, u32 elementBytes, bool loading, const char* what) {
  if (!krStreamMove(stream, &count, 4)) return false;
  // The product is taken in 64 bits: 67108864 matrices of 64 bytes make 2^32, which would wrap to
  // 0 in 32 bits and pass the check.
  if (loading && !krStreamHolds(stream, static_cast<u64>(count) * elementBytes)) {
    KR_LOG(krLOG_FAILED, "group record: %u %s with %llu bytes left", count, what,
           static_cast<unsigned long long>(krStreamBytesLeft(*stream)));
    return false;
  }
  return true;
}

// u32 length with the terminating zero, then the bytes.
bool SerializeGroupName(krStreamIO* stream, krStringBasic<char>& name, bool loading) {
  if (!loading) {
    // The terminator is counted, so "abc" goes out as length 4 followed by four bytes.
    u32 n = name.GetLength() + 1;
    return krStreamMove(stream, &n, 4) && stream->Serialize(const_cast<char*>(name.GetText()), 1, n) == n;
  }
  u32 n = 0;
  if (!krStreamMove(stream, &n, 4)) return false;
  if (n == 0 || n > kGroupMaxNameBytes || !krStreamHolds(stream, n)) {
    KR_LOG(krLOG_FAILED, "group record: a prototype name of %u bytes", n);
    return false;
  }
  // One zeroed byte more than is read, so the text ends even when the stream's bytes carry no
  // terminator.
  std::vector<char> buffer(n + 1, '\0');
  if (stream->Serialize(buffer.data(), 1, n) != n) return false;
  name.Assign(buffer.data());
  return true;
}

void CollectGroupMeshes(sgNode* node, std::vector<sgNode*>& out) {
  if (!node) return;
  if (node->GetTypeId() == sgTYPE_MESH) out.push_back(node);
  for (u32 i = 0; i < node->GetChildCount(); ++i) CollectGroupMeshes(node->GetChild(i), out);
}

}  // namespace

entGroup::~entGroup() { ReleaseMembers(); }

// Undoes CreateMemberGraphic and the filing. The node leaves the doodad grid while its owner
// record is still attached; the record is then unhooked before it is deleted, so the node does not
// point at freed memory.
void entGroup::FreeMemberNode(sgGraphic* node) {
  if (!node) return;
  entUnfileDoodad(node);
  if (auto* owner = static_cast<entNodeOwner*>(node->GetOwner())) {
    node->SetOwner(nullptr);
    KR_DELETE(owner);
  }
  node->SetParent(nullptr);
  KR_DELETE(node);
}

void entGroup::ReleaseMembers() {
  for (sgGraphic* node : m_members) FreeMemberNode(node);
  m_members.clear();
  m_memberPrototypes.clear();
}

// An index past the end is ignored. Both lists are cut at the same place, so removing member 1 of
// 4 turns the old members 2 and 3 into 1 and 2.
void entGroup::RemoveMemberAt(u32 index) {
  if (index >= m_members.size()) return;
  FreeMemberNode(m_members[index]);
  m_members.erase(m_members.begin() + index);
  m_memberPrototypes.erase(m_memberPrototypes.begin() + index);
}

// The new node is not in the member lists yet: until the caller files it, the group's destructor
// will not free it.
sgGraphic* entGroup::CreateMemberGraphic(const proPrototype* prototype, u32 levels) {
  const entPrototypeData* data = entPrototypeDataOf(prototype);
  sgGraphic* node = data ? CreatePrototypeGraphic(*data, levels) : nullptr;
  if (!node) return nullptr;
  entNodeOwner* owner = KR_NEW(krMEMCAT_DEFAULT, entNodeOwner);
  owner->m_pEntity = this;
  owner->m_kind = entOWNER_ENTITY;
  node->SetOwner(owner);
  return node;
}

void entGroup::AddMember(sgGraphic* node, const proPrototype* prototype) {
  if (!node) return;
  m_members.push_back(node);
  m_memberPrototypes.push_back(prototype);
  if (secGraphModule* graph = GetSecGraphModule()) graph->InsertInQuadTree(node);
  if (!IsDetached()) entFileDoodad(node, prototype);
}

const proPrototype* entGroup::FindMemberPrototype(const sgNode* node) const {
  for (size_t i = 0; i < m_members.size(); ++i)
    if (m_members[i] == node) return m_memberPrototypes[i];
  return nullptr;
}

// Stores the state index without building or swapping a member, and the force flag changes
// nothing. The food bonus receivers are dropped before the city is asked to update its links.
bool entGroup::SetLOD(u32 stateIndex, bool force) {
  (void)force;
  SetStateIndexOnly(stateIndex);
  ClearFoodBonusReceivers();
  if (simCity* city = simCity::GetInstance()) city->UpdateFoodBonusLinks();
  return true;
}

void entGroup::RefreshWorldLinks() {
  if (!IsInWorld()) return;
  if (secGraphModule* graph = GetSecGraphModule()) {
    if (sgGraphic* own = GetSceneNode()) graph->InsertInQuadTree(own);
    for (sgGraphic* node : m_members) graph->InsertInQuadTree(node);
  }
  // The members are filed; the group's own node carries no model.
  if (IsDetached()) return;
  for (size_t i = 0; i < m_members.size(); ++i) entFileDoodad(m_members[i], m_memberPrototypes[i]);
}

void entGroup::CollectMeshes() {
  std::vector<sgNode*> meshes;
  CollectGroupMeshes(GetSceneNode(), meshes);
  // AddMember does not parent members to the group's own node, so walking that node alone would
  // miss them.
  for (sgGraphic* node : m_members) CollectGroupMeshes(node, meshes);
  SetMeshes(meshes);
}

void entGroup::ApplyLighting() {
  for (sgNode* node : GetMeshes()) {
    LightMeshLikeScene(node);
    sgGraphic* mesh = static_cast<sgGraphic*>(node);
    mesh->SetCastShadow(true);
    mesh->SetReceiveShadow(false);
  }
}

void entGroup::Destroy() {
  if (simModuleRoadGraph* roads = simModuleRoad::GetRunningGraph()) roads->RemoveLinksOfOwner(this);
  entBase::Destroy();
}

bool entGroup::RebuildAt(const kmMatrix4& matrix) {
  EnsureSceneNode();
  if (sgGraphic* node = GetSceneNode()) node->SetLocalMatrix(matrix);
  return true;
}

void entGroup::Refresh() {
  // Lighting walks the mesh list, so the list has to be rebuilt first.
  CollectMeshes();
  ApplyLighting();
  RefreshWorldLinks();
}

bool entGroup::Serialize(krStreamIO* stream) {
  if (!entBase::Serialize(stream)) return false;
  return SerializeGroup(stream);
}

bool entGroup::SerializeGroup(krStreamIO* stream) {
  const bool loading = stream->GetSerializeMode() == krSERIALIZE_LOAD;
  u32 version = kGroupVersion;
  if (!krStreamMove(stream, &version, 4)) return false;
  // A record of another version ends here as a success, with no members made from it.
  if (loading && version != kGroupVersion) return true;
  const u32 have = static_cast<u32>(m_members.size());
  u32 n = have;
  if (!krStreamMove(stream, &n, 4)) return false;

  std::vector<u32> classIds;
  std::vector<krStringBasic<char>> names;
  std::vector<kmMatrix4> matrices;
  if (!loading) {
    for (u32 i = 0; i < have; ++i) {
      const entPrototypeData* data = entPrototypeDataOf(m_memberPrototypes[i]);
      // A member without prototype data still takes a slot, with id 0 and an empty name, so the
      // three arrays keep the same length.
      classIds.push_back(data ? static_cast<u32>(data->classId) : 0);
      krStringBasic<char> name;
      if (data) name.AssignString(data->name);
      names.push_back(name);
      matrices.push_back(m_members[i]->GetLocalMatrix());
    }
  }
  u32 count = static_cast<u32>(classIds.size());
  if (!SerializeGroupCount(stream, count, 4, loading, "class ids")) return false;
  if (loading) classIds.assign(count, 0);
  if (count && stream->Serialize(classIds.data(), 4, count) != count) return false;

  count = static_cast<u32>(names.size());
  // Five bytes is the least a name takes: its 4-byte length and a terminator.
  if (!SerializeGroupCount(stream, count, 5, loading, "prototype names")) return false;
  if (loading) names.assign(count, krStringBasic<char>());
  for (u32 i = 0; i < count; ++i)
    if (!SerializeGroupName(stream, names[i], loading)) return false;

  count = static_cast<u32>(matrices.size());
  if (!SerializeGroupCount(stream, count, kGroupMatrixBytes, loading, "matrices")) return false;
  if (loading) matrices.assign(count, kmMatrix4());
  for (u32 i = 0; i < count; ++i)
    if (stream->Serialize(&matrices[i][0], 4, kGroupMatrixFloats) != kGroupMatrixFloats) return false;
  if (!loading) return true;

  // Members are rebuilt only where the names and matrices reach.
  const size_t rebuilt = std::min<size_t>({n, names.size(), matrices.size()});
  for (size_t i = 0; i < rebuilt; ++i) {
    const proPrototype* prototype = entFindPrototype(names[i].GetText());
    if (!prototype) {
      KR_LOG(krLOG_FAILED, "Error loading prototype:%s", names[i].GetText());
      // The index still moves on, so later names keep their own matrices although the member lists
      // end up shorter than the arrays.
      continue;
    }
    sgGraphic* node = CreateMemberGraphic(prototype);
    if (!node) continue;
    node->SetLocalMatrix(matrices[i]);
    // Filed directly, without AddMember: the quad-tree and the doodad grid get the node through
    // RefreshWorldLinks.
    m_members.push_back(node);
    m_memberPrototypes.push_back(prototype);
  }
  return true;
}
