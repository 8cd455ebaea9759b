/*
 * Draws a mesh file at its node's world place, with skinning, lighting and picking. Load builds
 * the drawable and takes its bounds, after which SetBone ties bones to nodes. UpdateModifiers
 * copies the bone nodes' world matrices into one array that the skin reads by pointer, and Draw
 * hands over that same array, so it must stay in place while the mesh uses it. The light set is
 * refilled by the light-assign callback and reaches the device through SetUpDevice. Picking
 * narrows from bounding spheres to triangles in mesh space.
 */
#include "SceneObject/sgMesh.h"

#include "Game/Profiler/proProfiler.h"
#include "Graph3D/Disp/dispDev.h"
#include "Graph3D/LowLevel/kgEngineDx.h"
#include "Graph3D/Mesh/mshTriMesh.h"
#include "SceneGraph/sgActionCtrl.h"
#include "SceneGraph/sgDrawContext.h"
#include "SceneGraph/sgStatsDisplay.h"

namespace {

kmPnt3<float> Sub(const kmPnt3<float>& a, const kmPnt3<float>& b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
f32 Dot(const kmPnt3<float>& a, const kmPnt3<float>& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }

// Whether the line (o, d) passes closer than the radius to the centre.
bool LineCrosses(const kmSphere& s, const kmPnt3<float>& o, const kmPnt3<float>& d) {
  const f32 dd = Dot(d, d);
  if (!(dd > 0.f)) return false;
  // The nearest point may lie at a negative t, so the whole line is tested, not just the part
  // ahead of o. With o at zero, d (0,0,2) and centre (0,3,5), t is 10/4 = 2.5 and p is (0,0,5), at
  // distance 3: a radius of 4 is crossed, a radius of 3 is not.
  const f32 t = Dot(Sub(s.m_center, o), d) / dd;
  const kmPnt3<float> p(o.x + t * d.x, o.y + t * d.y, o.z + t * d.z);
  return Sub(s.m_center, p).Length() < s.m_radius;
}

}  // namespace

// The light set is made with the node and lives until its destructor, so the methods use it
// without a null test.
sgMesh::sgMesh() : m_lightSet(std::make_shared<sgLightSet>()) {}

sgMesh::~sgMesh() {
  // A shared tri-mesh outlives the node: its skin must not read our bones.
  if (m_mesh && !m_boneMatrices.empty()) m_mesh->ForgetBoneWorld(m_boneMatrices.data());
  m_lightSet.reset();
  m_boneMatrices.clear();
  m_boneNodes.clear();
  m_mesh.reset();
}

shdLoaderSettings& sgMesh::GetDefaultSettings() {
  static shdLoaderSettings settings;
  return settings;
}

void sgMesh::Load(const krString& fileName) { Load(fileName, GetDefaultSettings()); }

void sgMesh::Load(const krString& fileName, shdLoaderSettings& settings) {
  SetName(fileName);
  // The old mesh may still be held elsewhere, and its skin points into the array emptied below.
  if (m_mesh && !m_boneMatrices.empty()) m_mesh->ForgetBoneWorld(m_boneMatrices.data());
  m_mesh = std::make_shared<mshMesh>(fileName.GetText(), g_pEngine ? g_pEngine->GetShaderBank() : nullptr, settings);
  // Emptied so that the next SetBone sizes both lists for the new mesh's bone count.
  m_boneNodes.clear();
  m_boneMatrices.clear();
  SetLocalBoundingSphere(m_mesh->GetBoundingSphere());
  kmPnt3<float> boxMin, boxMax;
  m_mesh->GetBox(&boxMin, &boxMax);
  SetLocalBox(boxMin, boxMax);
}

void sgMesh::SetTrack(const motControllerPtr& track) {
  sgGraphic::SetTrack(track);
  if (m_mesh) m_mesh->BindMotion(track);
}

void sgMesh::ApplyTrack() {
  sgGraphic::ApplyTrack();
  if (m_mesh) m_mesh->UpdateMotion();
}

void sgMesh::ReleaseTrack() {
  sgGraphic::ReleaseTrack();
  if (m_mesh) m_mesh->ClearMotion();
}

void sgMesh::SetShaderEffect(void* record) {
  if (m_mesh) m_mesh->SetShaderEffect(static_cast<const shdShaderEffect*>(record));
}

void sgMesh::InvalidateModifiers() {
  if (m_mesh) m_mesh->InvalidateModifiers();
}

void sgMesh::SetBone(u32 index, sgNode* node) {
  // Both lists are sized once, on the first call after a load, so the matrix array does not move
  // under the skin. Without a mesh or bones they stay empty and the index is ignored.
  if (m_boneNodes.empty()) {
    m_boneNodes.assign(GetBoneCount(), nullptr);
    m_boneMatrices.assign(m_boneNodes.size(), kmMatrix4());
  }
  if (index < m_boneNodes.size()) m_boneNodes[index] = node;
}

void sgMesh::GatherBones() {
  if (!m_mesh) return;
  // Set ahead of the bone test because modifiers on a mesh without bones need the world matrix
  // too.
  m_mesh->SetMatrix(GetWorldMatrix());
  if (m_boneMatrices.empty()) return;
  // A bone with no node keeps the matrix it already has.
  for (size_t i = 0; i < m_boneNodes.size(); ++i)
    if (m_boneNodes[i]) m_boneMatrices[i] = m_boneNodes[i]->GetWorldMatrix();
  m_mesh->SetBoneWorld(m_boneMatrices.data());
}

void sgMesh::UpdateModifiers() {
  if (!IsInView() || !m_mesh) return;
  // Once per frame: the pose may have changed since the last drawing.
  if (m_mesh->HasModifiers()) m_mesh->InvalidateModifiers();
  if (m_mesh->HasModifiers() || m_mesh->HasSkin()) GatherBones();
}

void sgMesh::SetUpDevice(const sgDrawContext& context) {
  // The one flag decides both whether hardware lights are switched at once and how the world
  // matrix is set.
  const bool transform = m_mesh && m_mesh->NeedsWorldTransform();
  m_lightSet->UpdateRenderDevice(context, transform);
  if (g_pEngine) g_pEngine->SetWorldMatrix(GetWorldMatrix(), transform);
}

void sgMesh::Draw(sgDrawContext& context) {
  proScope scope("sgMesh::Draw");
  sgGraphic::Draw(context);
  if (!IsInView() || !m_mesh) return;
  SetUpDevice(context);
  // These are the matrices last gathered by UpdateModifiers; a bone node moved since then does not
  // show in this drawing.
  if (!m_boneMatrices.empty()) {
    m_mesh->SetMatrix(GetWorldMatrix());
    m_mesh->SetBoneWorld(m_boneMatrices.data());
  }
  // The cache is touched only for a translucent draw, and opacity goes back to 1 afterwards so
  // that later drawables do not inherit it.
  dispDev* cache = context.m_opacity < 1.f && g_pEngine ? g_pEngine->GetStateCache() : nullptr;
  if (cache) cache->SetObjectOpacity(context.m_opacity);
  m_mesh->Draw(context);
  if (cache) cache->SetObjectOpacity(1.f);
}

void sgMesh::DrawDebug(sgDebugDrawContext& context) {
  sgGraphic::DrawDebug(context);
  if (IsInView()) SetUpDevice(context);
}

bool sgMesh::LightAssignCallback(sgNode* node, std::uintptr_t lights, sgAction*) {
  auto* mesh = static_cast<sgMesh*>(node);
  // Cleared even when no list is given, which leaves the mesh unlit.
  mesh->m_lightSet->Clear();
  if (lights)
    mesh->m_lightSet->CollectLights(*reinterpret_cast<const sgNodeVector*>(lights), mesh->GetWorldBoundingSphere());
  return true;
}

bool sgMesh::LightClearCallback(sgNode* node, sgAction*) {
  static_cast<sgMesh*>(node)->m_lightSet->Clear();
  return true;
}

bool sgMesh::PickCallback(sgNode* node, const sgPickRay& ray, u8* hitFlags, sgAction* action) {
  auto* mesh = static_cast<sgMesh*>(node);
  if (!mesh->IsInView() || mesh->IsHidden() || mesh->IsHiddenByTrack()) {
    *hitFlags = 0;
    return false;
  }
  return PickGeometry(mesh, ray, hitFlags, action);
}

bool sgMesh::PickGeometry(sgMesh* mesh, const sgPickRay& ray, u8* hitFlags, sgAction* action) {
  const kmPnt3<float>& o = ray.m_origin;
  const kmPnt3<float>& d = ray.m_direction;
  bool answer = false;
  // This sphere takes in the hierarchy and decides the bounds answer; the mesh's own sphere below
  // only gates the triangle test.
  if (LineCrosses(mesh->GetHierarchyBoundingSphere(), o, d)) {
    *hitFlags = static_cast<u8>(*hitFlags + sgPICK_BOUNDS);
    answer = true;
  }
  if (!LineCrosses(mesh->GetWorldBoundingSphere(), o, d) || !mesh->m_mesh || !mesh->m_mesh->GetTriMesh()) return answer;
  kmMatrix4 inverse;
  // A world matrix without an inverse, such as one with zero scale, skips the triangles and keeps
  // the bounds answer.
  if (!inverse.SetInverse(mesh->GetWorldMatrix())) return answer;
  f32 line[6];
  // Points are row vectors, so the translation sits in elements 12 to 14. The direction below
  // leaves it out, since moving a mesh does not turn a line.
  const kmPnt3<float> localOrigin(o.x * inverse[0] + o.y * inverse[4] + o.z * inverse[8] + inverse[12],
                                  o.x * inverse[1] + o.y * inverse[5] + o.z * inverse[9] + inverse[13],
                                  o.x * inverse[2] + o.y * inverse[6] + o.z * inverse[10] + inverse[14]);
  kmPnt3<float> localDirection(d.x * inverse[0] + d.y * inverse[4] + d.z * inverse[8],
                               d.x * inverse[1] + d.y * inverse[5] + d.z * inverse[9],
                               d.x * inverse[2] + d.y * inverse[6] + d.z * inverse[10]);
  // Scale changes the length: under a scale of 2 a unit direction comes back as 0.5 and is
  // stretched to 1 again. A zero direction is left alone.
  const f32 length = localDirection.Length();
  if (length > 0.f) localDirection = localDirection * (1.f / length);
  line[0] = localOrigin.x;
  line[1] = localOrigin.y;
  line[2] = localOrigin.z;
  line[3] = localDirection.x;
  line[4] = localDirection.y;
  line[5] = localDirection.z;
  kmPnt3<float> at;
  if (!mesh->m_mesh->GetTriMesh()->IntersectSegment(&at, line, true, nullptr)) return answer;
  // Both points are in mesh space, not world space. The cast is unchecked, so the action must be a
  // sgPickAction.
  static_cast<sgPickAction*>(action)->AddHitRecords(localOrigin, at);
  *hitFlags = static_cast<u8>(*hitFlags + sgPICK_HIT);
  return true;
}

bool sgMesh::StatsCallback(sgNode* node, sgStatsDisplay* display, sgAction* action) {
  sgGraphic::StatsCallback(node, display, action);
  if (!display) return true;
  auto* mesh = static_cast<sgMesh*>(node);
  const sgStatsNodePtr entry = display->AddEntry(node, "Mesh", "data/texture/mesh.ico", krString());
  if (!mesh->m_mesh) return true;
  krString vertex;
  mesh->m_mesh->Dump(vertex);
  display->AddChildEntry(entry, "Vertex", "data/texture/mesh.ico", vertex);
  krStringList shaders;
  mesh->m_mesh->DumpShaders(shaders);
  for (const krString& text : shaders) display->AddChildEntry(entry, "Shader", "data/texture/mesh.ico", text);
  return true;
}

// The callbacks cast their node to sgMesh without a check, which is why they are entered under the
// mesh type.
void sgMesh::RegisterCallbacks(sgActionCtrl& actions) {
  if (actions.m_pLightAssign) actions.m_pLightAssign->SetCallback(sgTYPE_MESH, &sgMesh::LightAssignCallback);
  if (actions.m_pLightClear) actions.m_pLightClear->SetCallback(sgTYPE_MESH, &sgMesh::LightClearCallback);
  if (actions.m_pPick) actions.m_pPick->SetCallback(sgTYPE_MESH, &sgMesh::PickCallback);
  if (actions.m_pStats) actions.m_pStats->SetCallback(sgTYPE_MESH, &sgMesh::StatsCallback);
}

void sgMesh::LightAllBelow(sgNode* node, std::initializer_list<sgLight*> lights) {
  if (!node) return;
  for (u32 i = 0; i < node->GetChildCount(); ++i) {
    sgNode* child = node->GetChild(i);
    // An exact type match: a node with another type id is not relit, but its children are still
    // visited.
    if (child->GetTypeId() == sgTYPE_MESH) {
      auto* mesh = static_cast<sgMesh*>(child);
      mesh->ClearLights();
      for (sgLight* light : lights)
        if (light) mesh->AddLight(1.f, light);
      mesh->SetCastShadow(false);
      mesh->SetReceiveShadow(false);
    }
    LightAllBelow(child, lights);
  }
}
