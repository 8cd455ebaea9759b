/*
 * Merges static meshes into one mesh group and draws that in their place. Build loads the
 * tri-meshes through the bank, adds each with its node's world matrix, sets the bounds, then
 * builds the group and its shader. The matrices are read at that moment, so a member moved later
 * needs another Build to show it. m_members keeps the nodes that went in, for hiding, showing and
 * picking; Build does not hide them, so the owner must call HideMembers. The light callbacks fill
 * the light set that Draw uses.
 */
#include "SceneObject/sgGroup.h"

#include <algorithm>

#include "Core/krFile.h"
#include "Core/krLogChannelManager.h"
#include "Core/krPath.h"
#include "Graph3D/LowLevel/kgEngineDx.h"
#include "Graph3D/Mesh/mshBank.h"
#include "Graph3D/Mesh/mshGroup.h"
#include "Graph3D/Mesh/mshTriMesh.h"
#include "Graph3D/Shader/shdStdmat.h"
#include "Math/kmSphere.h"
#include "SceneGraph/sgAction.h"
#include "SceneGraph/sgActionCtrl.h"
#include "SceneObject/sgMesh.h"

namespace {

constexpr const char* kGroupBadTexmap = "invalide texmap type used to build sgGroup texture page";

// The material of batch 0 of the tri-mesh, in the "Shaders" folder beside
// the member's file.
krString GroupMaterialPath(const krString& folder, const mshTriMesh& mesh) {
  // With folder "maps" and batch 0 named "brick" the path is "maps/Shaders/brick"; a mesh without
  // batches gives only the folder part, ending in the slash.
  krString path(folder);
  path.AppendText("/Shaders/");
  if (mesh.GetBatchCount() > 0) path.Append(mesh.GetBatchName(0));
  return path;
}

bool GroupReadMaterial(const krString& path, shdStdmat& material) {
  krFile file;
  if (!file.Open(path.GetText(), "rb")) return false;
  file.SetSerializeMode(krSERIALIZE_LOAD);
  material.Serialize(&file);
  return true;
}

bool GroupHasUsableMap(const shdStdmat& material) {
  return !material.GetPlainMapName(0).IsEmpty() || material.GetCompositeMap(0) != nullptr;
}

}  // namespace

sgGroup::sgGroup() : m_lightSet(std::make_shared<sgLightSet>()) {}

sgGroup::~sgGroup() {
  m_lightSet.reset();
  m_members.clear();
  m_groupMesh.reset();
  m_triMeshes.clear();
}

void sgGroup::HideMembers() {
  for (sgMesh* member : m_members) member->SetHidden(true);
}

void sgGroup::ShowMembers() {
  for (sgMesh* member : m_members) member->SetHidden(false);
}

// Takes the node off the list only: its geometry stays in the merged group and goes on being
// drawn, but picking and hiding through the group no longer reach it.
bool sgGroup::RemoveMember(sgMesh* node) {
  const auto it = std::find(m_members.begin(), m_members.end(), node);
  if (it == m_members.end()) return false;
  m_members.erase(it);
  return true;
}

void sgGroup::Build(const kgTexturePagePool& pool, const std::vector<sgGroupMember>& records) {
  // Old contents go first, so a call without an engine or mesh bank leaves the group empty, and
  // Draw then has no merged mesh to draw.
  m_triMeshes.clear();
  m_groupMesh.reset();
  m_members.clear();
  mshBank* bank = g_pEngine ? g_pEngine->GetMeshBank() : nullptr;
  if (!bank) return;

  // Tri-meshes are shared through the bank under their whole path: two
  // folders may hold meshes of the same file name.
  m_triMeshes.resize(records.size());
  std::vector<krString> folders(records.size());
  for (size_t i = 0; i < records.size(); ++i) {
    krString path(records[i].m_fileName);
    path.ToUpper();
    m_triMeshes[i] = bank->Load(path.GetText(), false);
    GetFolderOfPath(folders[i], records[i].m_fileName);
  }
  m_groupMesh = std::make_shared<mshGroup>();

  // This pass only reports: it reads each material to log the ones that fail and keeps nothing.
  // The merging pass below reads them again.
  for (size_t i = 0; i < records.size(); ++i) {
    if (!m_triMeshes[i]) continue;
    const krString path = GroupMaterialPath(folders[i], *m_triMeshes[i]);
    shdStdmat material;
    if (!GroupReadMaterial(path, material)) {
      KR_LOG(krLOG_FILE, "failed to open file <%s>", path.GetText());
    } else if (!GroupHasUsableMap(material)) {
      KR_LOG(krLOG_ASSERT, "%s", kGroupBadTexmap);
    }
  }

  // The merged bounds are in world space; the node keeps them in its own
  // space so that its world bounds match the geometry whatever its matrix.
  kmMatrix4 toGroup;
  if (!toGroup.SetInverse(GetWorldMatrix())) toGroup.SetIdentity();
  bool firstSphere = true;
  kmSphere bounds;
  for (size_t i = 0; i < records.size(); ++i) {
    sgMesh* node = records[i].m_pNode;
    if (!node || !m_triMeshes[i]) continue;
    const kmMatrix4& world = node->GetWorldMatrix();
    const kmSphere sphere = m_triMeshes[i]->GetBoundingSphere().Transform(world);
    if (firstSphere) {
      bounds = sphere;
      firstSphere = false;
    } else {
      bounds.Merge(sphere);
    }
    krString textures(folders[i]);
    textures.AppendText("/Textures/");
    shdStdmat material;
    // A material that does not open keeps the member out; one without a usable map is logged, but
    // its mesh is still merged.
    if (!GroupReadMaterial(GroupMaterialPath(folders[i], *m_triMeshes[i]), material)) continue;
    if (!GroupHasUsableMap(material)) KR_LOG(krLOG_ASSERT, "%s", kGroupBadTexmap);
    m_groupMesh->AddMesh(*m_triMeshes[i], world, pool, &material, textures);
    m_members.push_back(node);
  }
  if (!firstSphere) SetLocalBoundingSphere(bounds.Transform(toGroup));
  Invalidate();
  m_groupMesh->Build();
  m_groupMesh->CreateShader();
  // The tri-meshes were needed only for merging; clearing the list gives up the group's shares of
  // them.
  m_triMeshes.clear();
}

void sgGroup::Draw(sgDrawContext& context) {
  sgGraphic::Draw(context);
  if (!m_groupMesh) return;
  m_lightSet->UpdateRenderDevice(context, true);
  m_groupMesh->Draw(&context);
}

bool sgGroup::LightAssignCallback(sgNode* node, std::uintptr_t lights, sgAction*) {
  auto* group = static_cast<sgGroup*>(node);
  group->m_lightSet->Clear();
  // The integer carries a pointer to a node vector. With 0 the set stays as cleared above, so the
  // group has no lights.
  if (lights)
    group->m_lightSet->CollectLights(*reinterpret_cast<const sgNodeVector*>(lights), group->GetWorldBoundingSphere());
  return true;
}

bool sgGroup::LightClearCallback(sgNode* node, sgAction*) {
  static_cast<sgGroup*>(node)->m_lightSet->Clear();
  return true;
}

bool sgGroup::PickCallback(sgNode* node, const sgPickRay& ray, u8* hitFlags, sgAction* action) {
  auto* group = static_cast<sgGroup*>(node);
  *hitFlags = 0;
  if (!group->IsInView() || group->IsHidden() || group->IsHiddenByTrack()) return false;
  for (sgMesh* member : group->m_members) {
    if (!member->IsKindOf(sgTYPE_MESH)) continue;
    u8 flags = 0;
    sgMesh::PickGeometry(member, ray, &flags, action);
    if (flags & sgPICK_HIT) {
      // The hit is passed on with the squared distance from the ray's origin to the centre of the
      // member's sphere, not to its surface: an offset of (3, 0, 4) gives 25.
      const kmPnt3<float> d = member->GetWorldBoundingSphere().m_center - ray.m_origin;
      static_cast<sgPickAction*>(action)->AddHit(member, d.x * d.x + d.y * d.y + d.z * d.z);
    }
  }
  return true;
}

void sgGroup::RegisterCallbacks(sgActionCtrl& actions) {
  if (actions.m_pLightAssign) actions.m_pLightAssign->SetCallback(sgTYPE_GROUP, &sgGroup::LightAssignCallback);
  if (actions.m_pLightClear) actions.m_pLightClear->SetCallback(sgTYPE_GROUP, &sgGroup::LightClearCallback);
  if (actions.m_pPick) actions.m_pPick->SetCallback(sgTYPE_GROUP, &sgGroup::PickCallback);
}
