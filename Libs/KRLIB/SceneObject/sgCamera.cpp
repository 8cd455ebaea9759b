/*
 * Drives the engine camera from a scene node. Float tracks supply roll and field of view, which
 * ApplyTrack copies into the camera; Apply then fills in the world positions and activates it.
 */
#include "SceneObject/sgCamera.h"

#include "Core/krFile.h"
#include "Core/krLogChannelManager.h"

sgCamera::~sgCamera() {
  m_rollTrack.reset();
  m_fovTrack.reset();
}

void sgCamera::SetTrack(const motControllerPtr& track) {
  if (!track) return;
  const i32 kind = track->GetKind();
  if (kind == motKIND_FLOAT_A || kind == motKIND_FLOAT_B) {
    // A controller of these kinds that is not a float controller is dropped: the earlier track
    // stays and sgNode does not see it.
    if (auto value = std::dynamic_pointer_cast<motFloatController>(track))
      (kind == motKIND_FLOAT_A ? m_rollTrack : m_fovTrack) = std::move(value);
    return;
  }
  sgNode::SetTrack(track);
}

void sgCamera::ApplyTrack() {
  sgNode::ApplyTrack();
  if (m_fovTrack) m_camera.m_fov = m_fovTrack->GetValue();
  if (m_rollTrack) m_camera.m_roll = m_rollTrack->GetValue();
}

void sgCamera::ReleaseTrack() {
  sgNode::ReleaseTrack();
  m_rollTrack.reset();
  m_fovTrack.reset();
}

bool sgCamera::LoadCameraFile(const krString& path) {
  krFile file;
  if (!file.Open(path.GetText(), "rb")) {
    KR_LOG(krLOG_ASSERT, "krFile CameraFile(_Filename<%s>, \"rb\");", path.GetText());
    return false;
  }
  file.SetSerializeMode(krSERIALIZE_LOAD);
  const bool read = m_camera.Serialize(&file);
  file.Close();
  return read;
}

void sgCamera::Apply() {
  GetWorldPosition(&m_camera.m_position);
  // Without a target the camera keeps its last look-at point. The target is not owned, so it must
  // outlive its use here or be reset.
  if (m_pTarget) m_pTarget->GetWorldPosition(&m_camera.m_target);
  m_camera.Apply();
}
