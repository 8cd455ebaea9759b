// A camera placed in a scene graph: the engine camera it drives from the
// node's world position, the node it looks at, and the motion controllers of
// its roll (kind 1) and field of view (kind 2).
#pragma once

#include <memory>

#include "Graph3D/LowLevel/kgCamera.h"
#include "Motion/motController.h"
#include "SceneGraph/sgNode.h"

class sgCamera : public sgNode {
 public:
  sgCamera() = default;
  ~sgCamera() override;

  i32 GetTypeId() const override { return sgTYPE_CAMERA; }
  void GetClassName(krString* out) const override { out->Assign("sgCamera"); }
  bool IsKindOf(i32 typeId) const override { return typeId == sgTYPE_CAMERA || sgNode::IsKindOf(typeId); }
  // Kind 1 becomes the roll track, kind 2 the field-of-view track; others go to sgNode.
  void SetTrack(const motControllerPtr& track) override;
  void ApplyTrack() override;
  void ReleaseTrack() override;

  // Fills the camera from a camera file; false, with a log line, when the
  // file does not open or its record is refused (the camera unchanged).
  bool LoadCameraFile(const krString& path);
  // The camera at the node's world position, looking at the target's when
  // there is one, made the engine's current camera.
  void Apply();
  void SetTarget(sgNode* node) { m_pTarget = node; }
  sgNode* GetTarget() const { return m_pTarget; }

  kgCamera& GetCamera() { return m_camera; }
  const std::shared_ptr<motFloatController>& GetRollTrack() const { return m_rollTrack; }
  const std::shared_ptr<motFloatController>& GetFovTrack() const { return m_fovTrack; }

 private:
  kgCamera m_camera;
  sgNode* m_pTarget = nullptr;
  std::shared_ptr<motFloatController> m_rollTrack;
  std::shared_ptr<motFloatController> m_fovTrack;
};
