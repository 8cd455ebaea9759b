/*
 * Keeps a scene node's bounding spheres and visibility flags up to date and uses them to cull,
 * sort, draw and pick. The spheres are derived lazily, together with the world matrix, so reading
 * one may recompute the matrices above it. CullCallback writes the visibility flags that the
 * priority, render, modifier, animate, debug-draw and pick callbacks read, so a cull has to run
 * before them. Draw passes node state to the sources of a shared drawing context, and
 * RenderCallback decides in which phase, and how often, Draw runs.
 */
#include "SceneGraph/sgGraphic.h"

#include "SceneGraph/sgDrawContext.h"
#include "SceneGraph/sgStatsDisplay.h"

namespace {

// The square root of the largest float: a drawable that never sets its
// bounds is in view everywhere.
constexpr f32 kUnboundedRadius = 1.8446744e19f;

f32 Dot(const kmPnt3<float>& a, const kmPnt3<float>& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }

kmPnt3<float> Sub(const kmPnt3<float>& a, const kmPnt3<float>& b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }

// The cast is unchecked: callers either test IsKindOf(sgTYPE_GRAPHIC) first or are callbacks that
// must be given graphic nodes.
sgGraphic* AsGraphic(sgNode* node) { return static_cast<sgGraphic*>(node); }

}  // namespace

sgGraphic::sgGraphic() : m_localSphere(kmPnt3<float>(), kUnboundedRadius) {}

// The dirty test is repeated here, ahead of the base's own, because the base clears the flag and
// gives no sign whether it recomputed. A clean node thus skips the sphere work too.
void sgGraphic::UpdateWorldMatrix() {
  if (!NeedsUpdate()) return;
  // This must come first. It leaves the node and its ancestors clean, so the GetWorldMatrix call
  // below, which comes back into this method, returns at once instead of recursing.
  sgNode::UpdateWorldMatrix();
  m_worldSphere = m_localSphere.Transform(sgNode::GetWorldMatrix());
  UpdateHierarchyBoundingSphere();
}

// Merging goes through direct children of graphic kind; a plain sgNode child is skipped together
// with whatever hangs below it.
void sgGraphic::UpdateHierarchyBoundingSphere() {
  m_hierarchySphere = m_worldSphere;
  const u32 n = GetChildCount();
  for (u32 i = 0; i < n; ++i) {
    sgNode* child = GetChild(i);
    if (child && child->IsKindOf(sgTYPE_GRAPHIC))
      m_hierarchySphere.Merge(AsGraphic(child)->GetHierarchyBoundingSphere());
  }
}

const kmSphere& sgGraphic::GetHierarchyBoundingSphere() {
  UpdateWorldMatrix();
  return m_hierarchySphere;
}

void sgGraphic::SetLocalBoundingSphere(const kmSphere& sphere) {
  m_localSphere.m_center = sphere.m_center;
  m_localSphere.m_radius = sphere.m_radius;
  // The world sphere is recomputed only when the node counts as dirty, so without this call the
  // new local sphere would have no effect until the node next moved.
  Invalidate();
}

const kmSphere& sgGraphic::GetWorldBoundingSphere() {
  UpdateWorldMatrix();
  return m_worldSphere;
}

// The negated comparison makes 0.5 itself hide the node, and a NaN as well; 0.51 shows it. Without
// a visibility track nothing is hidden.
bool sgGraphic::TrackHides() const { return m_visibilityTrack && !(m_visibilityTrack->GetValue() > 0.5f); }

void sgGraphic::SetTrack(const motControllerPtr& track) {
  if (track && track->GetKind() == motKIND_VISIBILITY) {
    if (auto visibility = std::dynamic_pointer_cast<motVisibilityController>(track))
      m_visibilityTrack = std::move(visibility);
    // A visibility controller stops here even if the cast failed, in which case the earlier track
    // stays. A null track goes on to sgNode, which ignores it, so ReleaseTrack is the way to drop
    // a track.
    return;
  }
  sgNode::SetTrack(track);
}

void sgGraphic::ApplyTrack() {
  sgNode::ApplyTrack();
  m_hiddenByTrack = TrackHides();
}

void sgGraphic::ReleaseTrack() {
  // The value is read before the track is dropped, so a node hidden at the end of its motion stays
  // hidden. Resetting first would make TrackHides answer false. A later ApplyTrack without a
  // visibility track clears the flag.
  m_hiddenByTrack = TrackHides();
  sgNode::ReleaseTrack();
  m_visibilityTrack.reset();
}

void sgGraphic::Draw(sgDrawContext& context) {
  if (dispPlugin* current = context.GetSource(dispPLUGIN_CURRENT_OBJECT))
    static_cast<dispCurrentObjectPlugin*>(current)->SetObject(this);
  if (dispPlugin* shadow = context.GetSource(dispPLUGIN_SHADOW_MAP)) {
    auto* source = static_cast<sgShadowMapSource*>(shadow);
    source->SetCastShadow(m_castShadow);
    source->SetReceiveShadow(m_receiveShadow);
  }
}

void sgGraphic::DrawDebug(sgDebugDrawContext& context) {
  if (context.m_phase != sgPHASE_OPAQUE || !context.m_pDrawer) return;
  if (context.m_drawOwnSpheres) context.m_pDrawer->DrawBoundingSphere(GetWorldBoundingSphere(), 0xFF202080u);
  if (context.m_drawHierarchySpheres) context.m_pDrawer->DrawBoundingSphere(GetHierarchyBoundingSphere(), 0xFFC02020u);
  if (context.m_drawMeshBoxes && IsKindOf(sgTYPE_MESH)) {
    kmPnt3<float> boxMin, boxMax;
    GetLocalBox(&boxMin, &boxMax);
    // The box is in local space and needs the world matrix beside it, while the spheres above are
    // already in world space.
    context.m_pDrawer->DrawBox(GetWorldMatrix(), boxMin, boxMax, 0xFF208020u);
  }
}

// The node's own flags are not tested, non-graphic ancestors are passed over, and a node without a
// parent gets true.
bool sgGraphic::AreAncestorsVisible() const {
  for (sgNode* n = GetParent(); n; n = n->GetParent()) {
    if (!n->IsKindOf(sgTYPE_GRAPHIC)) continue;
    if (!AsGraphic(n)->IsShown()) return false;
  }
  return true;
}

// ---------------------------------------------------------------------------
// Callbacks of type 4.

bool sgGraphic::UpdateCallback(sgNode* node, sgAction*) {
  AsGraphic(node)->InvalidateModifiers();
  return true;
}

bool sgGraphic::CullResetCallback(sgNode* node, sgAction*) {
  sgGraphic* g = AsGraphic(node);
  if (!g->m_visible) return false;
  g->m_visible = false;
  g->m_inView = false;
  return true;
}

bool sgGraphic::CullCallback(sgNode* node, const kmFrustum& viewVolume, sgAction*) {
  sgGraphic* g = AsGraphic(node);
  if (g->m_hidden || g->m_hiddenByTrack) {
    // m_inView keeps its old value here, so it means something only after IsShown has been tested.
    g->m_visible = false;
    return false;
  }
  const kmSphere& own = g->GetWorldBoundingSphere();
  // The node's own sphere decides m_inView, the merged sphere m_visible. A node outside the view
  // with a child inside it gets m_inView false and m_visible true, so it still counts as shown
  // while its own geometry can be left out.
  g->m_inView = viewVolume.IsSphereVisible(own.m_center, own.m_radius);
  const kmSphere& all = g->GetHierarchyBoundingSphere();
  g->m_visible = viewVolume.IsSphereVisible(all.m_center, all.m_radius);
  return g->m_visible;
}

bool sgGraphic::PriorityCallback(f32* out, sgNode* node, const kmPnt3<float>& eye, sgAction*) {
  sgGraphic* g = AsGraphic(node);
  if (!g->IsShown()) return false;
  // A drawable gets its distance from the eye: centre (3, 4, 0) seen from the origin gives 5.
  // Others get -1, which no distance can equal. For a node that is not shown, out is left
  // unwritten.
  if (g->IsDrawable()) {
    const kmPnt3<float> d = Sub(g->GetWorldBoundingSphere().m_center, eye);
    *out = d.Length();
  } else {
    *out = -1.f;
  }
  return true;
}

bool sgGraphic::RenderCallback(sgNode* node, std::uintptr_t context, sgAction*) {
  sgGraphic* g = AsGraphic(node);
  if (!g->IsShown() || !context) return false;
  auto& drawContext = *reinterpret_cast<sgDrawContext*>(context);
  if (!g->IsSeeThrough()) {
    g->Draw(drawContext);
    return true;
  }
  // A see-through node draws nothing among the opaque ones; in the blended
  // phase it draws its opaque passes, then its blended ones, over the
  // picture. Other phases (shadows, additive) see it as it is.
  const u32 phase = drawContext.m_phase;
  if (phase == sgPHASE_OPAQUE) return true;
  if (phase != sgPHASE_ALPHA) {
    g->Draw(drawContext);
    return true;
  }
  // The context is shared with the nodes drawn after this one, so both fields changed here are put
  // back below: the phase before the second Draw, the opacity after it.
  drawContext.m_opacity = g->m_opacity;
  drawContext.m_phase = sgPHASE_OPAQUE;
  g->Draw(drawContext);
  drawContext.m_phase = phase;
  g->Draw(drawContext);
  drawContext.m_opacity = 1.f;
  return true;
}

// The recursion also passes through non-graphic nodes, so drawables beneath a plain sgNode are
// reached. The null test covers empty child slots.
void sgGraphic::SetSubtreeOpacity(sgNode* node, f32 opacity) {
  if (!node) return;
  if (node->IsKindOf(sgTYPE_GRAPHIC)) AsGraphic(node)->SetOpacity(opacity);
  for (u32 i = 0; i < node->GetChildCount(); ++i) SetSubtreeOpacity(node->GetChild(i), opacity);
}

bool sgGraphic::ModifierCallback(sgNode* node, sgAction*) {
  sgGraphic* g = AsGraphic(node);
  if (!g->IsShown()) return false;
  g->UpdateModifiers();
  return true;
}

bool sgGraphic::AnimateCallback(sgNode* node, sgAction*) {
  sgGraphic* g = AsGraphic(node);
  if (!g->IsShown()) return false;
  g->Animate();
  return true;
}

// Invalidate marks nodes downwards, so a moved child does not make its parent dirty. This
// recomputes the merged sphere without asking the dirty flag.
bool sgGraphic::BoundsCallback(sgNode* node, sgAction*) {
  AsGraphic(node)->UpdateHierarchyBoundingSphere();
  return true;
}

bool sgGraphic::DebugDrawCallback(sgNode* node, std::uintptr_t context, sgAction*) {
  sgGraphic* g = AsGraphic(node);
  if (!g->IsShown() || !context) return false;
  g->DrawDebug(*reinterpret_cast<sgDebugDrawContext*>(context));
  return true;
}

// There is no visibility test, so hidden and culled nodes advance too.
bool sgGraphic::HookCallback(sgNode* node, std::uintptr_t value, sgAction*) {
  AsGraphic(node)->Advance(static_cast<u32>(value));
  return true;
}

bool sgGraphic::PickCallback(sgNode* node, const sgPickRay& ray, u8* hitFlags, sgAction*) {
  sgGraphic* g = AsGraphic(node);
  if (!g->m_visible) {
    *hitFlags = 0;
    return false;
  }
  const kmSphere& s = g->GetHierarchyBoundingSphere();
  const kmPnt3<float>& o = ray.m_origin;
  const kmPnt3<float>& d = ray.m_direction;
  const f32 dd = Dot(d, d);
  // Rejects a zero direction, which would divide by zero below, and a NaN one.
  if (!(dd > 0.f)) return false;
  // Finds the point of the ray's line nearest the centre; dividing by dd lets the direction have
  // any length. With origin 0, direction (0, 0, 2) and centre (1, 0, 10), dd is 4, t is 20 / 4 = 5
  // and p is (0, 0, 10), at distance 1. A radius of 1.5 hits; a radius of exactly 1 does not.
  const f32 t = Dot(Sub(s.m_center, o), d) / dd;
  const kmPnt3<float> p(o.x + t * d.x, o.y + t * d.y, o.z + t * d.z);
  if (s.m_radius > Sub(s.m_center, p).Length()) {
    *hitFlags = static_cast<u8>(*hitFlags + sgPICK_BOUNDS);
    return true;
  }
  return false;
}

bool sgGraphic::StatsCallback(sgNode* node, sgStatsDisplay* display, sgAction* action) {
  // The base reports first so that its entry becomes the node's line in the display; the entry
  // added below is then filed beneath it.
  sgNode::StatsCallback(node, display, action);
  if (!display) return true;
  sgGraphic* g = AsGraphic(node);
  krString text;
  text.Sprintf("Hidden: %d", (g->m_hidden || g->m_hiddenByTrack) ? 1 : 0);
  text.AppendText("\n");
  krString shadow;
  shadow.Sprintf("Shadow:\n\tCast:%d\n\tReceive:%d", g->m_castShadow ? 1 : 0, g->m_receiveShadow ? 1 : 0);
  text.Append(shadow);
  display->AddEntry(node, "Graphic", "data/texture/graphic.ico", text);
  return true;
}
