// Not built yet: reading and writing camera descriptions (camera files).
// The camera description: where the camera stands and looks, its lens and
// the matrices built from them.
#pragma once

#include "Core/krStringBasic.h"
#include "Core/krTypes.h"
#include "Math/kmMatrix4.h"
#include "Math/kmPnt3.h"

class kgCameraMdl {
 public:
  kgCameraMdl() = default;
  virtual ~kgCameraMdl() = default;

  krString m_name;
  kmPnt3<float> m_position;
  kmPnt3<float> m_target;
  kmPnt3<float> m_up;
  f32 m_roll = 0.f;  // radians
  kmMatrix4 m_view;
  kmMatrix4 m_projection;
  f32 m_fov = 0.f;  // radians
  f32 m_aspect = 0.f;
  f32 m_near = 0.f;
  f32 m_far = 0.f;
  bool m_bOrthographic = false;
  f32 m_orthoSize = 1.f;  // height of the orthographic view volume
};
