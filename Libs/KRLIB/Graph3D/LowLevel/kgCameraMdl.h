// The camera description: where the camera stands and looks, its lens and
// the matrices built from them; the record of camera files and of every
// stream that stores a camera.
#pragma once

#include "Core/krStringBasic.h"
#include "Core/krTypes.h"
#include "Math/kmMatrix4.h"
#include "Math/kmPnt3.h"

class krStreamIO;

class kgCameraMdl {
 public:
  static constexpr u32 kOldestVersion = 100;
  static constexpr u32 kVersionWritten = 102;

  kgCameraMdl() = default;
  virtual ~kgCameraMdl() = default;

  // Reads or writes the record as the stream's mode says; writing gives
  // version 102. Version 100 has no roll, 101 no orthographic fields: those
  // keep their values. A record cut short, of a version outside 100 to 102,
  // with a name count beyond the data or a value that is no finite number is
  // reported on the file channel and changes nothing (false).
  bool Serialize(krStreamIO* stream);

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
