/*
 * Poses and draws the one actor that the puppets of a kind share. A puppet sets itself as
 * m_pCurrentPuppet, then the actor is placed from it, given the frame of its animation state and
 * drawn; the pose lasts until the next puppet of the kind takes its turn. Placement has to follow
 * the change of current puppet, because the matrix is built from that pointer.
 */
#include "PrototypeController/proPuppetGraphics.h"

#include <cmath>

#include "Core/krPath.h"
#include "Math/kmFrustum.h"
#include "Math/kmMatrix4.h"
#include "Motion/motActorMotion.h"
#include "PrototypeController/proPuppetIA.h"
#include "PrototypeController/proPuppetManager.h"
#include "SceneGraph/sgGraphEngine.h"
#include "SceneObject/sgGraphBuilder.h"
#include "SceneObject/sgLight.h"
#include "SceneObject/sgMesh.h"

// A name's position is its proPuppetAnim number, so walkcarrybag has to stay at 23; inserting a
// name midway would shift those after it.
const char* const proPUPPET_ANIM_NAMES[proPUPPET_ANIM_COUNT] = {
    "walk",      "wait",       "attack",       "dead",          "worker",    "attackbelier", "climb",
    "attackbow", "walkbanner", "waitbanner",   "burn",          "applause1", "applause2",    "applause3",
    "applause4", "dance",      "drink",        "action1",       "action2",   "action3",      "action4",
    "action5",   "action6",    "walkcarrybag", "walkcarrywater"};

namespace {

// Every drawable node below the node, depth first.
template <class F>
void ForEachGraphicBelow(sgNode* node, F&& f) {
  for (u32 i = 0; i < node->GetChildCount(); ++i) {
    sgNode* child = node->GetChild(i);
    if (child->IsKindOf(sgTYPE_GRAPHIC)) f(static_cast<sgGraphic*>(child));
    // The descent continues under nodes that are not drawable too, since drawable ones can hang
    // below them.
    ForEachGraphicBelow(child, f);
  }
}

}  // namespace

proPuppetGraphics::proPuppetGraphics() {
  SetInView(true);
  SetVisible(true);
}

bool proPuppetGraphics::EnsureLoaded() {
  // A load that leaves the flag clear is tried again at the next call.
  if (!m_bLoaded)
    if (proPuppetManager* manager = proPuppetManager::GetInstance()) manager->LoadKindGraphics(this);
  return m_bLoaded != 0;
}

bool proPuppetGraphics::BuildActor(const krString& scenePath, sgGraphEngine* engine) {
  if (!engine || scenePath.IsEmpty()) return false;
  // The file is tested first: the scene reader's report of a missing file
  // stops the editor with a message box. A kind without a model is no
  // fault (its puppets are drawn as sprites).
  if (!FileExists(scenePath, true)) return false;
  krString title;
  GetFileTitleOfPath(title, scenePath);
  SetName(title);
  // A skinned mesh of the kind gets its own tri-mesh and shaders.
  sgBuildOptions options;
  options.m_meshSettings.m_uniqueWhenSkinned = 1;
  options.m_meshSettings.m_uniqueShaders = 0;
  Rebuild(scenePath, engine, nullptr, &options);
  SetParent(nullptr);
  return HasActor();
}

void proPuppetGraphics::PlaceForPuppet(f32 scale) {
  if (!m_pCurrentPuppet) return;
  // The first two rows are the scaled images of the x and y axes: a heading of a quarter turn at
  // scale 2 gives c 0 and s 2, so local x points along world y at double length.
  const f32 c = std::cos(m_pCurrentPuppet->m_heading) * scale, s = std::sin(m_pCurrentPuppet->m_heading) * scale;
  kmMatrix4 m;
  m.SetIdentity();
  m.m[0] = c;
  m.m[1] = s;
  m.m[4] = -s;
  m.m[5] = c;
  m.m[10] = scale;
  m.m[12] = m_pCurrentPuppet->m_position[0];
  m.m[13] = m_pCurrentPuppet->m_position[1];
  m.m[14] = m_pCurrentPuppet->m_position[2];
  SetLocalMatrix(m);
}

void proPuppetGraphics::ApplyAnimation(const proPuppetAnimState& state) {
  if (state.m_currentAnimation == -1) return;
  // The motion comes from the played animation, which can be the banner variant of the current
  // one.
  const std::shared_ptr<motActorMotion>* motion = GetMotionOf(state.m_playedAnimation);
  if (!motion) return;
  const f32 t = state.ShownFrame();
  if (GetBoundMotion() != *motion) SetMotion(*motion);
  (*motion)->SetFrame(t);
  (*motion)->Update();
  ApplyTracks();
  m_appliedMotion = *motion;
}

void proPuppetGraphics::UpdateClock(f32 time, sgGraphEngine* engine) {
  SetTime(time);
  ApplyMotion();
  if (engine) engine->Update(this);
}

void proPuppetGraphics::SetDrawableTree(bool flag) {
  SetVisible(flag);
  ForEachGraphicBelow(this, [flag](sgGraphic* g) {
    g->SetVisible(flag);
    g->SetInView(flag);
  });
}

void proPuppetGraphics::LightMeshes(sgLight* environment, sgLight* main) {
  sgMesh::LightAllBelow(this, {environment, main});
}

u32 proPuppetGraphics::Draw3D(sgGraphEngine* engine, sgDrawContext& context) {
  if (!engine || !HasActor()) return 0;
  // Sets again any flag an earlier cull cleared, so the whole actor is drawn.
  SetDrawableTree(true);
  engine->Update(this);
  return engine->RenderDefault(context, this);
}

bool proPuppetGraphics::CullCallback(sgNode* node, const kmFrustum& frustum) {
  if (!node || !node->IsKindOf(sgTYPE_GRAPHIC)) return false;
  auto* g = static_cast<sgGraphic*>(node);
  kmPnt3<float> p;
  node->GetWorldPosition(&p);
  const bool seen = frustum.IsSphereVisible(p, g->GetWorldBoundingSphere().m_radius);
  g->SetInView(seen);
  return seen;
}
