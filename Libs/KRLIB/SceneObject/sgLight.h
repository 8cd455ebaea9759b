// A light placed in a scene graph: the node holds a shared light of the
// light bank, writes its world position (and a directional light's
// direction) into it, aims it at a target node, lets motion controllers
// animate its range, cone, colour and roll, and says how strongly the light
// reaches a bounding sphere, so that each drawable gets its strongest lights.
#pragma once

#include <cstdint>
#include <memory>

#include "Graph3D/Light/lgtLight.h"
#include "Math/kmSphere.h"
#include "Motion/motController.h"
#include "SceneGraph/sgNode.h"

class sgAction;
class sgActionCtrl;
class sgDebugDrawContext;

class sgLight : public sgNode {
 public:
  // Debug-draw colours (ARGB).
  static constexpr u32 kLightColour = 0xFF64105Au;
  static constexpr u32 kTargetColour = 0xFFFAFA40u;
  static constexpr u32 kRangeColour = 0xFFC8B410u;

  // The node's own anonymous light, entered in the engine's light bank
  // under "DefaultBankObject<n>" (n from the light nodes' counter).
  sgLight();
  ~sgLight() override;

  i32 GetTypeId() const override { return sgTYPE_LIGHT; }
  void GetClassName(krString* out) const override { out->Assign("sgLight"); }
  bool IsKindOf(i32 typeId) const override { return typeId == sgTYPE_LIGHT || sgNode::IsKindOf(typeId); }
  // Only when this node itself is dirty: a light whose parent moved without
  // invalidating it keeps its world matrix.
  void UpdateWorldMatrix() override;
  // Kind 1 becomes the roll track, kind 3 the light track; others go to sgNode.
  void SetTrack(const motControllerPtr& track) override;
  void ApplyTrack() override;
  void ReleaseTrack() override;

  void SetLightType(i32 kind) { m_light->SetType(kind); }
  void SetDiffuse(const lgtColour& c) { m_light->SetDiffuse(c); }
  void SetSpecular(const lgtColour& c) { m_light->SetSpecular(c); }
  void SetAmbient(const lgtColour& c) { m_light->SetAmbient(c); }
  void SetAttenuation(bool flag) { m_light->SetAttenuation(flag); }
  const krString& GetTargetName() const { return m_light->GetTargetName(); }
  bool HasTargetName() const { return !m_light->GetTargetName().IsEmpty(); }
  void SetTargetNode(sgNode* node) { m_pTarget = node; }
  sgNode* GetTargetNode() const { return m_pTarget; }

  // The light of a light file from the bank, keyed by the upper-cased name:
  // shared with every node that named the same file, or (unique) a copy of
  // its own under a key made unique with the nodes' counter.
  bool SetLightFile(const krString& fileName, bool unique);

  // How strongly the light reaches the sphere: its luminance x cone factor
  // x distance factor + the bias. Writes the node's place into the light first.
  f32 ComputeInfluence(const kmSphere& sphere);
  // In phase 1 with the context's light flag: the light, its target or its
  // range, with the engine's immediate drawer.
  void DrawDebug(const sgDebugDrawContext& context);

  const std::shared_ptr<lgtLight>& GetLight() const { return m_light; }
  // The node stands for a light that another owner keeps and places.
  void ShareLight(const std::shared_ptr<lgtLight>& light) {
    if (light) m_light = light;
  }
  bool IsEnabled() const { return m_enabled; }
  void SetEnabled(bool flag) { m_enabled = flag; }
  const kmPnt3<float>& GetLocalDirection() const { return m_localDirection; }
  void SetLocalDirection(const kmPnt3<float>& direction) { m_localDirection = direction; }
  f32 GetInfluenceBias() const { return m_influenceBias; }
  void SetInfluenceBias(f32 bias) { m_influenceBias = bias; }
  const std::shared_ptr<motLightController>& GetLightTrack() const { return m_lightTrack; }
  const std::shared_ptr<motFloatController>& GetRollTrack() const { return m_rollTrack; }

  // The debug-draw callback of light nodes.
  static bool DebugDrawCallback(sgNode* node, std::uintptr_t context, sgAction* action);
  static void RegisterCallbacks(sgActionCtrl& actions);
  // The next value of the light nodes' counter (the tree controller's sun
  // light takes its bank name from it too).
  static i32 NextUniqueNumber();

 private:
  std::shared_ptr<lgtLight> m_light;
  bool m_enabled = true;
  sgNode* m_pTarget = nullptr;
  std::shared_ptr<motLightController> m_lightTrack;
  std::shared_ptr<motFloatController> m_rollTrack;
  kmPnt3<float> m_localDirection{0.f, 0.f, 1.f};
  f32 m_influenceBias = 0.f;
};
