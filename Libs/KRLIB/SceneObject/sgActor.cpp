/*
 * Builds an actor's node tree, binds a motion's tracks to the nodes by name and poses them. Build
 * fills the name index that bone binding, bounds, track binding and track release all go through,
 * so it has to come first. SetTime moves the playlist, applies the mixer's blends and rebinds when
 * the base motion changed. ApplyMotion comes after it: it fires the sequence events of the span
 * just passed, updates the controllers and writes the results to the nodes.
 */
#include "SceneObject/sgActor.h"

#include <algorithm>

#include "Core/krLogChannelManager.h"
#include "Core/krMem.h"
#include "Core/krPath.h"
#include "Graph3D/Mesh/mshModifier.h"
#include "Graph3D/Mesh/mshTriMeshData.h"
#include "Motion/motSequence.h"
#include "SceneGraph/sgGraphEngine.h"
#include "SceneObject/sgGraphBuilder.h"
#include "SceneObject/sgMesh.h"

namespace {

// Set by FireSequenceEvents before it plays a sequence and left set afterwards, which is why the
// destructor has to clear it.
sgActor* g_pCurrentActor = nullptr;

}  // namespace

sgActor* sgActor::GetCurrentActor() { return g_pCurrentActor; }

sgActor::sgActor() = default;

sgActor::sgActor(const krString& sceneFile, sgGraphEngine* engine, sgNode* parent, const sgBuildOptions* options) {
  krString title;
  GetFileTitleOfPath(title, sceneFile);
  SetName(title);
  Build(sceneFile, engine, parent, options);
  FindRootNode();
}

sgActor::~sgActor() {
  if (g_pCurrentActor == this) g_pCurrentActor = nullptr;
  KR_DELETE(m_pPlaylist);
  m_pPlaylist = nullptr;
  m_attachments.clear();
  m_index.Clear();
  m_rootController.reset();
  m_motion.reset();
  m_defaultMotion.reset();
}

void sgActor::Rebuild(const krString& sceneFile, sgGraphEngine* engine, sgNode* parent, const sgBuildOptions* options) {
  Build(sceneFile, engine, parent, options);
  FindRootNode();
}

void sgActor::Build(const krString& sceneFile, sgGraphEngine* engine, sgNode* parent, const sgBuildOptions* options) {
  if (!engine) {
    KR_LOG(krLOG_FAILED, "sgActor : no scene graph to build <%s> in", sceneFile.GetText());
    return;
  }
  sgNode* holder = parent ? parent : engine->GetRoot();
  // Walks from the new parent up to the top. If the actor itself is met, for example when Rebuild
  // is given one of its own nodes, SetParent would close a ring and upward walks like this one
  // would not end.
  for (sgNode* up = holder; up; up = up->GetParent()) {
    if (up == this) {
      KR_LOG(krLOG_FAILED, "sgActor : <%s> cannot be placed under itself", GetName().GetText());
      return;
    }
  }
  SetParent(holder);
  sgGraphBuilder builder;
  builder.Build(sceneFile, this, engine, options);
  // The index is refilled after the builder has run, so that it holds the new nodes; BindBones and
  // ComputeBounds read it and must follow.
  m_index.Clear();
  engine->BuildNameIndex(&m_index, this);
  BindBones();
  ComputeBounds();
}

// Connects each skinned mesh's bones to the indexed nodes of the same names. A bone without such a
// node is left as it was.
void sgActor::BindBones() {
  ForEachIndexed([this](sgNode* node) {
    if (node->GetTypeId() != sgTYPE_MESH) return;
    auto* mesh = static_cast<sgMesh*>(node);
    if (!mesh->HasSkin()) return;
    for (u32 j = 0; j < mesh->GetBoneCount(); ++j)
      if (sgNode* bone = FindIndexedNode(mesh->GetBone(j).m_name)) mesh->SetBone(j, bone);
  });
}

// The first drawable replaces the actor's old bounds and later ones widen them. Own box
// (0,0,0)-(3,1,1) with a drawable's (-1,0,0)-(1,2,1) gives (-1,0,0)-(3,2,1). Without a drawable
// the bounds stay as they were.
void sgActor::ComputeBounds() {
  bool first = true;
  ForEachIndexed([&](sgNode* node) {
    if (node == this || !node->IsKindOf(sgTYPE_GRAPHIC)) return;
    auto* drawable = static_cast<sgGraphic*>(node);
    kmPnt3<float> lo, hi, ownLo, ownHi;
    drawable->GetLocalBox(&lo, &hi);
    if (first) {
      SetLocalBoundingSphere(drawable->GetWorldBoundingSphere());
      SetLocalBox(lo, hi);
      first = false;
      return;
    }
    kmSphere sphere = GetLocalBoundingSphere();
    sphere.Merge(drawable->GetWorldBoundingSphere());
    SetLocalBoundingSphere(sphere);
    GetLocalBox(&ownLo, &ownHi);
    const bool zero =
        ownLo.x == 0.f && ownLo.y == 0.f && ownLo.z == 0.f && ownHi.x == 0.f && ownHi.y == 0.f && ownHi.z == 0.f;
    // An all-zero box counts as no box yet; merging with it would pull the origin into the result.
    if (zero) {
      SetLocalBox(lo, hi);
    } else {
      SetLocalBox(kmPnt3<float>(std::min(lo.x, ownLo.x), std::min(lo.y, ownLo.y), std::min(lo.z, ownLo.z)),
                  kmPnt3<float>(std::max(hi.x, ownHi.x), std::max(hi.y, ownHi.y), std::max(hi.z, ownHi.z)));
    }
  });
  Invalidate();
  UpdateWorldMatrix();
}

// Takes the direct child that has the most children itself. The strict comparison lets the first
// win a tie and passes over childless ones: counts 0, 3, 3 choose the second child, and all zero
// leaves the root null.
void sgActor::FindRootNode() {
  m_pRootNode = nullptr;
  u32 most = 0;
  for (u32 i = 0; i < GetChildCount(); ++i) {
    sgNode* child = GetChild(i);
    if (child->GetChildCount() > most) {
      most = child->GetChildCount();
      m_pRootNode = child;
    }
  }
}

sgNode* sgActor::FindIndexedNode(const krString& name) const {
  sgNode* const* entry = m_index.Find(name);
  return entry ? *entry : nullptr;
}

void sgActor::ReleaseTrack() {
  ForEachIndexed([this](sgNode* node) {
    // The actor is skipped because calling it here would enter this same override again without
    // end.
    if (node != this) node->ReleaseTrack();
  });
}

void sgActor::SetMotion(const motActorMotionPtr& motion) {
  // The old tracks go first, since a node that the new motion has no controller for would
  // otherwise keep following the old one.
  if (m_motion || motion) ReleaseTrack();
  m_rootController.reset();
  m_motion = motion;
  if (!m_motion) return;
  m_rootMotion = m_motion->HasRootMotion() ? 1 : 0;
  if (m_pRootNode) m_rootRest = m_pRootNode->GetLocalMatrix();
  for (u32 i = 0; i < m_motion->GetControllerCount(); ++i) {
    const motControllerPtr& controller = m_motion->GetController(i);
    sgNode* node = FindIndexedNode(controller->GetName());
    if (!node) continue;
    node->SetTrack(controller);
    // Only the transform controller is remembered, as ApplyMotion later clears the blends on this
    // one.
    if (node == m_pRootNode && controller->GetKind() == motKIND_TRANSFORM) m_rootController = controller;
  }
  if (m_pRootNode) m_rootRest = m_pRootNode->GetLocalMatrix();
}

void sgActor::SetTime(f32 milliseconds) {
  m_time = milliseconds;
  if (!m_pPlaylist) return;
  // Read before Update moves the playlist on; ApplyMotion uses it as the start of the event span.
  m_previousTime = m_pPlaylist->GetTime();
  m_pPlaylist->Update(milliseconds);
  if (!m_pPlaylist->GetCurrentMotion()) {
    if (m_motion != m_defaultMotion) SetMotion(m_defaultMotion);
    return;
  }
  m_pPlaylist->GetMixer().Apply();
  const motActorMotionPtr& base = m_pPlaylist->GetMixer().GetBaseMotion();
  // Rebinding releases and looks up every track again, so it is done only when the base motion is
  // another one.
  if (base != m_motion) SetMotion(base);
}

// The playlist moved to the time in SetTime already: a second update at the
// same time would empty the blends the mixer just applied.
void sgActor::Advance(f32 milliseconds) { SetTime(milliseconds); }

void sgActor::QueueMotion(i32 channel, const motActorMotionPtr& motion, f32 blendIn, i32 wrapMode, f32 reserved) {
  if (!motion || motion->GetControllerCount() == 0) return;
  // A playlist made late starts at the actor's present time, not at zero.
  if (!m_pPlaylist) m_pPlaylist = KR_NEW(krMEMCAT_DEFAULT, motPlaylist, m_time);
  if (m_pPlaylist) m_pPlaylist->Queue(channel, motPlaylistEntry{motion, blendIn, wrapMode, reserved});
}

void sgActor::StopMotion(i32 channel, f32 delay) {
  if (m_pPlaylist) m_pPlaylist->Stop(channel, delay);
}

void sgActor::SetPlaylistMode(i32 mode) {
  if (!m_pPlaylist) m_pPlaylist = KR_NEW(krMEMCAT_DEFAULT, motPlaylist, 0.f);
  if (m_pPlaylist) m_pPlaylist->SetLoopMode(mode);
}

const motActorMotionPtr& sgActor::GetCurrentMotion() {
  // An existing playlist's answer is returned even when it is empty; the default motion stands in
  // only while there is no playlist.
  return m_pPlaylist ? m_pPlaylist->GetCurrentMotion() : m_defaultMotion;
}

void sgActor::ApplyMotion() {
  if (m_pPlaylist) {
    FireSequenceEvents(m_previousTime, m_pPlaylist->GetTime());
    if (m_motion) {
      const motMixer& mixer = m_pPlaylist->GetMixer();
      bool rootMotion = m_rootMotion != 0;
      // Root motion in either of the first two mixer slots is enough to take the blends off the
      // root controller. This must happen before Update evaluates the controllers.
      for (i32 i = 0; i < mixer.GetSlotCount() && i < 2; ++i)
        if (mixer.GetSlot(i).motion && mixer.GetSlot(i).motion->HasRootMotion()) rootMotion = true;
      if (rootMotion && m_pRootNode && m_rootController) m_rootController->ClearBlends();
      m_motion->Update();
      if (m_pRootNode) {
        m_pRootNode->ApplyTrack();
        // The root's full pose is copied and its first two translation components zeroed, so (30,
        // 5, 90) becomes (0, 0, 90). The copy is kept in either case, but written back to the node
        // only when the bound motion has root motion.
        m_rootMatrix = m_pRootNode->GetLocalMatrix();
        m_rootMatrix.m[12] = 0.f;
        m_rootMatrix.m[13] = 0.f;
        if (m_rootMotion) m_pRootNode->SetLocalMatrix(m_rootMatrix);
      }
    }
  }
  if (!m_motion) return;
  ApplyTracks();
}

void sgActor::ApplyTracks() {
  ForEachIndexed([this](sgNode* node) {
    // ApplyMotion has posed the root already; applying its track again would bring back the
    // translation removed there.
    if (m_rootMotion && node == m_pRootNode) return;
    node->ApplyTrack();
  });
}

void sgActor::FireRange(const motActorMotionPtr& motion, f32 from, f32 to) { motion->PlaySequences(this, from, to); }

void sgActor::FireSequenceEvents(f32 from, f32 to) {
  if (!m_sequenceEvents) return;
  // The manager is shared by all motions, so the link-constraint switch is set to this actor's
  // choice before each firing.
  if (motSeqManager* manager = motActorMotion::GetSequenceManager()) {
    if (m_linkConstraints)
      manager->EnableLinkConstraint();
    else
      manager->DisableLinkConstraint();
  }
  g_pCurrentActor = this;
  // Local shares keep both motions alive while the sequence handlers run.
  const motActorMotionPtr q = m_motion;
  const motActorMotionPtr r = m_pPlaylist ? m_pPlaylist->GetCurrentMotion() : m_empty;
  if (r == q) {
    if (!r) return;
    // A time that went backwards means the motion wrapped: from 900 to 100 with a duration of 1000
    // fires 900 to 1000, then 0 to 100.
    if (from <= to) {
      FireRange(r, from, to);
    } else {
      FireRange(r, from, r->GetDuration());
      FireRange(r, 0.f, to);
    }
    return;
  }
  // With two different motions, the bound one fires what is left of it and the playlist's one
  // fires from its start. From 950 to 40, with a bound duration of 1000, gives 950 to 1000 of the
  // first and 0 to 40 of the second.
  if (q && from != 0.f) FireRange(q, from, q->GetDuration());
  if (r) FireRange(r, 0.f, to);
}
