// The base of every node that can be seen: bounding volumes kept in step
// with the world matrix, the visibility flags of the last cull, the hide
// flags, the shadow flags, the draw protocol, debug drawing and the
// callbacks through which the graph actions reach every drawable.
#pragma once

#include "Math/kmFrustum.h"
#include "Math/kmSphere.h"
#include "SceneGraph/sgAction.h"
#include "SceneGraph/sgNode.h"

class sgDrawContext;
class sgDebugDrawContext;

class sgGraphic : public sgNode {
 public:
  sgGraphic();
  ~sgGraphic() override = default;

  i32 GetTypeId() const override { return sgTYPE_GRAPHIC; }
  void GetClassName(krString* out) const override { out->Assign("sgGraphic"); }
  bool IsKindOf(i32 typeId) const override { return typeId == sgTYPE_GRAPHIC || sgNode::IsKindOf(typeId); }
  // The node's world matrix, then its world sphere and hierarchy sphere.
  void UpdateWorldMatrix() override;
  // A visibility track (kind 6) is kept here; other kinds go to sgNode.
  void SetTrack(const motControllerPtr& track) override;
  void ApplyTrack() override;
  void ReleaseTrack() override;

  // False: the node draws nothing of its own.
  virtual bool IsDrawable() const { return false; }
  virtual const kmSphere& GetHierarchyBoundingSphere();
  virtual void SetLocalBoundingSphere(const kmSphere& sphere);
  virtual const kmSphere& GetLocalBoundingSphere() const { return m_localSphere; }
  virtual const kmSphere& GetWorldBoundingSphere();
  virtual void GetLocalBox(kmPnt3<float>* boxMin, kmPnt3<float>* boxMax) const {
    *boxMin = m_boxMin;
    *boxMax = m_boxMax;
  }
  virtual void SetShaderEffect(void*) {}
  virtual void InvalidateModifiers() {}
  virtual void UpdateModifiers() {}
  virtual void Animate() {}
  // Records the node in the context's current-object source and hands its
  // shadow flags to the shadow-map source. A derived class calls this first
  // and draws only when the in-view flag is set.
  virtual void Draw(sgDrawContext& context);
  // In phase 1 only: the spheres and (for meshes) the box the context asks for.
  virtual void DrawDebug(sgDebugDrawContext& context);
  virtual void Advance(u32) {}
  // The world sphere grown to enclose the hierarchy spheres of the drawable children.
  virtual void UpdateHierarchyBoundingSphere();

  void SetLocalBox(const kmPnt3<float>& boxMin, const kmPnt3<float>& boxMax) {
    m_boxMin = boxMin;
    m_boxMax = boxMax;
  }
  void SetCastShadow(bool flag) { m_castShadow = flag; }
  void SetReceiveShadow(bool flag) { m_receiveShadow = flag; }
  bool GetCastShadow() const { return m_castShadow; }
  bool GetReceiveShadow() const { return m_receiveShadow; }
  // See-through drawing: below 1 the node waits for the blended phase (far
  // to near, after everything opaque) and is drawn there with all its passes
  // blended over the picture at this opacity; 1 is opaque.
  void SetOpacity(f32 opacity) { m_opacity = opacity; }
  f32 GetOpacity() const { return m_opacity; }
  bool IsSeeThrough() const { return m_opacity < 1.f; }
  // The same opacity for the node and every drawable under it.
  static void SetSubtreeOpacity(sgNode* node, f32 opacity);
  // Every drawable ancestor is visible and not hidden.
  bool AreAncestorsVisible() const;

  bool IsVisible() const { return m_visible; }
  void SetVisible(bool flag) { m_visible = flag; }
  bool IsInView() const { return m_inView; }
  void SetInView(bool flag) { m_inView = flag; }
  bool IsHidden() const { return m_hidden; }
  void SetHidden(bool flag) { m_hidden = flag; }
  bool IsHiddenByTrack() const { return m_hiddenByTrack; }
  // Visible in the last cull and hidden by neither flag.
  bool IsShown() const { return m_visible && !m_hidden && !m_hiddenByTrack; }

  // Graph-action callbacks of type 4.
  static bool UpdateCallback(sgNode* node, sgAction* action);
  static bool CullResetCallback(sgNode* node, sgAction* action);
  static bool CullCallback(sgNode* node, const kmFrustum& viewVolume, sgAction* action);
  static bool PriorityCallback(f32* out, sgNode* node, const kmPnt3<float>& eye, sgAction* action);
  static bool RenderCallback(sgNode* node, std::uintptr_t context, sgAction* action);
  static bool ModifierCallback(sgNode* node, sgAction* action);
  static bool AnimateCallback(sgNode* node, sgAction* action);
  static bool BoundsCallback(sgNode* node, sgAction* action);
  static bool DebugDrawCallback(sgNode* node, std::uintptr_t context, sgAction* action);
  static bool HookCallback(sgNode* node, std::uintptr_t value, sgAction* action);
  static bool PickCallback(sgNode* node, const sgPickRay& ray, u8* hitFlags, sgAction* action);
  static bool StatsCallback(sgNode* node, sgStatsDisplay* display, sgAction* action);

 private:
  bool TrackHides() const;

  bool m_visible = false;
  bool m_inView = false;
  bool m_hidden = false;
  bool m_hiddenByTrack = false;
  kmSphere m_localSphere;
  kmSphere m_worldSphere;
  kmSphere m_hierarchySphere;
  kmPnt3<float> m_boxMin;
  kmPnt3<float> m_boxMax;
  std::shared_ptr<motVisibilityController> m_visibilityTrack;
  bool m_castShadow = true;
  bool m_receiveShadow = true;
  f32 m_opacity = 1.f;
};
