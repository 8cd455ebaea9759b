/*
 * Keeps two versions of a camera's position and target: a desired pair that callers set and a
 * displayed pair that UpdateInertia moves toward it. ApplyToEngineCamera hands only the displayed
 * pair to the engine camera, so the inertia step belongs before it in a frame. The lens values
 * live both in m_params and in the engine camera; SetParam writes both, while a full record fills
 * m_params alone until ApplyParams runs. ClassifyBox tests against the planes that
 * BuildFrustumPlanes last stored, so they must be rebuilt after the camera changes.
 */
#include "GeneralController/genCameraNode.h"

#include <cmath>

#include "Core/krLogChannelManager.h"
#include "Core/krStreamIO.h"
#include "FrameworkBase/wdGlobalIni.h"
#include "FrameworkBase/wdLogChannels.h"

namespace {

// Pi / 3 radians, which is 60 degrees.
constexpr f32 kDefaultFov = 1.0471976f;
constexpr f32 kDefaultAspect = 1.3333334f;
constexpr f32 kDefaultNear = 100.f;
constexpr f32 kDefaultFar = 110000.f;
constexpr f32 kDefaultSpeed = 10000.f;
constexpr f32 kDefaultRotation = 2.f;
constexpr f32 kDefaultUnused = 200.f;
constexpr f32 kDefaultTargetDistance = 100.f;
// 1 / ln 2, so that exp2(x * kLog2E) equals e to the power x.
constexpr f32 kLog2E = 1.44269504f;

bool AllFinite(const f32* values, u32 count) {
  for (u32 i = 0; i < count; ++i)
    if (!std::isfinite(values[i])) return false;
  return true;
}

}  // namespace

bool genCameraNodeBase::Serialize(krStreamIO* stream) {
  if (!stream || !sgNode::Serialize(stream)) return false;
  return krStreamMove(stream, &m_flag, 1);
}

// During construction the virtual call runs this class's ResetDefaults, even when a derived camera
// is being built.
genCameraNode::genCameraNode() { ResetDefaults(); }

f32 genCameraNode::SettingsSmoothing() {
  return wdGlobalIni ? wdGlobalIni->GetFloat("CAMERA_SETTINGS", "STOP_INERTIE", kDefaultSmoothing) : kDefaultSmoothing;
}

void genCameraNode::ResetDefaults() {
  // The values stand in Param order, so a new parameter must go in at the same place in both. The
  // far plane appears twice because ApplyParams takes it from kStoredFar.
  const f32 defaults[kParamCount] = {kDefaultFov,         kDefaultAspect,         kDefaultNear,     kDefaultFar,
                                     kDefaultSpeed,       kDefaultSpeed,          kDefaultRotation, kDefaultUnused,
                                     SettingsSmoothing(), kDefaultTargetDistance, kDefaultFar};
  for (i32 i = 0; i < kParamCount; ++i) m_params[i] = defaults[i];
  m_camera.m_fov = kDefaultFov;
  m_camera.m_aspect = kDefaultAspect;
  m_camera.m_near = kDefaultNear;
  m_camera.m_far = kDefaultFar;
  m_camera.m_up = kmPnt3<float>(0.f, 0.f, 1.f);
  m_currentPosition = m_desiredPosition = m_currentTarget = m_desiredTarget = kmPnt3<float>();
  m_bCurrent = 0;
}

void genCameraNode::SetPosition(const kmPnt3<float>& point, u8 snap) {
  m_desiredPosition = point;
  // Only the value 1 snaps; with any other flag the displayed point glides there through
  // UpdateInertia.
  if (snap == 1) m_currentPosition = point;
}

void genCameraNode::SetTarget(const kmPnt3<float>& point, u8 snap) {
  m_desiredTarget = point;
  if (snap == 1) m_currentTarget = point;
}

void genCameraNode::SetTargetDirection(const kmPnt3<float>& direction, u8 snap) {
  const f32 length = direction.Length();
  // A zero direction has no unit vector and puts the target at the origin. With a target distance
  // of 100, direction (0, 3, 4) gives the target (0, 60, 80).
  const kmPnt3<float> unit = length > 0.f ? direction * (1.f / length) : kmPnt3<float>();
  SetTarget(unit * m_params[kTargetDistance], snap);
}

void genCameraNode::ScreenToRay(kgRay& out, const f32 screen[2], const f32 viewport[4]) const {
  m_camera.GetPickRay(screen, viewport, out);
}

void genCameraNode::UpdateInertia(f32 dt) {
  if (dt == 0.f) return;
  // The share of the remaining gap covered in dt is 1 - e^(-dt * rate), so two steps of 0.05 land
  // where one of 0.1 does. At rate 7 and dt 0.1 it is about 0.50, and a gap of 200 shrinks to
  // about 99.
  const f32 f = 1.f - std::exp2(-dt * m_params[kSmoothing] * kLog2E);
  auto glide = [f](kmPnt3<float>& current, const kmPnt3<float>& desired) {
    current.x += (desired.x - current.x) * f;
    current.y += (desired.y - current.y) * f;
    current.z += (desired.z - current.z) * f;
  };
  glide(m_currentPosition, m_desiredPosition);
  glide(m_currentTarget, m_desiredTarget);
}

void genCameraNode::ApplyToEngineCamera() {
  m_camera.m_position = m_currentPosition;
  m_camera.m_target = m_currentTarget;
  m_camera.Apply();
}

f32 genCameraNode::SetParam(i32 index, f32 value) {
  if (index < 0 || index >= kStoredFar) return 0.f;
  const f32 previous = m_params[index];
  m_params[index] = value;
  // Only the four lens values have a copy in the engine camera; the other parameters stay in
  // m_params.
  switch (index) {
    case kFov:
      m_camera.m_fov = value;
      break;
    case kAspect:
      m_camera.m_aspect = value;
      break;
    case kNear:
      m_camera.m_near = value;
      break;
    case kFar:
      m_camera.m_far = value;
      break;
    default:
      break;
  }
  return previous;
}

f32 genCameraNode::GetParam(i32 index) const { return index >= 0 && index < kStoredFar ? m_params[index] : 0.f; }

void genCameraNode::ApplyParams() {
  // This also overwrites m_params[kFar] with the stored far plane, dropping a far value set
  // through SetParam.
  for (i32 i = 0; i < kStoredFar; ++i) SetParam(i, i == kFar ? m_params[kStoredFar] : m_params[i]);
  m_camera.m_up = kmPnt3<float>(0.f, 0.f, 1.f);
}

void genCameraNode::BuildFrustumPlanes() {
  m_camera.UpdateMatrices();
  kmMatrix4 m;
  // SetProduct(a, b) is b x a: this is view x projection.
  m.SetProduct(m_camera.m_projection, m_camera.m_view);
  // Column j of the row-vector matrix: elements j, 4 + j, 8 + j, 12 + j.
  auto column = [&m](i32 j, i32 row) { return m.m[row * 4 + j]; };
  for (i32 row = 0; row < 4; ++row) {
    for (i32 axis = 0; axis < 3; ++axis) {
      // A visible point has x, y and z between -w and w. Even planes are positive above w and odd
      // ones below -w, so positive means outside; the planes are not normalised, and only the sign
      // counts.
      m_planes[axis * 2][row] = column(axis, row) - column(3, row);
      m_planes[axis * 2 + 1][row] = -(column(axis, row) + column(3, row));
    }
  }
}

i32 genCameraNode::ClassifyBox(const kmPnt3<float>& min, const kmPnt3<float>& max) const {
  bool straddles = false;
  for (const f32* plane : m_planes) {
    // low is the corner least far along the plane's normal, high the furthest. For plane (1, 0, 0,
    // -10), x from 12 to 15 is outside, 5 to 15 straddles (-5 and 5) and 5 to 8 is inside.
    const kmPnt3<float> low(plane[0] < 0.f ? max.x : min.x, plane[1] < 0.f ? max.y : min.y,
                            plane[2] < 0.f ? max.z : min.z);
    const kmPnt3<float> high(plane[0] < 0.f ? min.x : max.x, plane[1] < 0.f ? min.y : max.y,
                             plane[2] < 0.f ? min.z : max.z);
    // One such plane settles the answer, even after an earlier one was straddled. A box outside
    // the frustum but not wholly beyond a single plane still answers kStraddling.
    if (plane[0] * low.x + plane[1] * low.y + plane[2] * low.z + plane[3] > 0.f) return kOutside;
    if (plane[0] * high.x + plane[1] * high.y + plane[2] * high.z + plane[3] >= 0.f) straddles = true;
  }
  return straddles ? kStraddling : kInside;
}

bool genCameraNode::SerializeHead(krStreamIO* stream) {
  if (!genCameraNodeBase::Serialize(stream)) return false;
  // Loading goes through local copies, so a short read or a NaN leaves the node's own points
  // untouched.
  kmPnt3<float> points[4] = {m_currentPosition, m_desiredPosition, m_currentTarget, m_desiredTarget};
  for (kmPnt3<float>& p : points)
    if (!krStreamMove(stream, &p, sizeof(p))) return false;
  if (stream->GetSerializeMode() == krSERIALIZE_LOAD) {
    if (!AllFinite(&points[0].x, 12)) {
      KR_LOG(wdLOG_EDITOR_WARNING, "[genCameraNode] %s: camera points are no finite numbers", GetName().GetText());
      return false;
    }
    m_currentPosition = points[0];
    m_desiredPosition = points[1];
    m_currentTarget = points[2];
    m_desiredTarget = points[3];
  }
  return m_camera.Serialize(stream);
}

bool genCameraNode::Serialize(krStreamIO* stream) {
  if (!SerializeHead(stream)) return false;
  return krStreamMove(stream, &m_bCurrent, 1);
}

bool genCameraNode::SerializeWithParams(krStreamIO* stream) {
  if (!SerializeHead(stream)) return false;
  // This is the record's order, not Param order: kStoredFar takes the far plane's place and kFar
  // is not written. Reordering it would misread existing records.
  static constexpr i32 kStored[] = {kFov,         kAspect,        kNear,   kStoredFar, kMoveSpeed,
                                    kStrafeSpeed, kRotationSpeed, kUnused, kSmoothing, kTargetDistance};
  f32 values[std::size(kStored)];
  for (size_t i = 0; i < std::size(kStored); ++i) values[i] = m_params[kStored[i]];
  u8 current = m_bCurrent;
  if (stream->Serialize(values, 4, std::size(kStored)) != std::size(kStored) || !krStreamMove(stream, &current, 1))
    return false;
  const bool loading = stream->GetSerializeMode() == krSERIALIZE_LOAD;
  if (loading) {
    if (!AllFinite(values, std::size(kStored))) {
      KR_LOG(wdLOG_EDITOR_WARNING, "[genCameraNode] %s: camera parameters are no finite numbers", GetName().GetText());
      return false;
    }
    for (size_t i = 0; i < std::size(kStored); ++i) m_params[kStored[i]] = values[i];
    m_bCurrent = current;
    m_params[kFar] = m_params[kStoredFar];
  }
  // Runs after a save as well, so the live rate follows the settings from then on.
  m_params[kSmoothing] = SettingsSmoothing();
  return true;
}
