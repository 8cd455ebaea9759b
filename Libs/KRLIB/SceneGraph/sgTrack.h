// What a scene node reads of the motion track that drives it. The track's
// owner evaluates it before nodes read it; the node keeps it by shared
// pointer.
#pragma once

#include "Core/krTypes.h"
#include "Math/kmMatrix4.h"

enum : i32 {
  sgTRACK_TRANSFORM = 0,
  sgTRACK_VISIBILITY = 6,
};

class sgTrack {
 public:
  virtual ~sgTrack() = default;
  // Fixed by the track's class: 0 transform, 1 roll, 2 field of view,
  // 3 light, 4 morph weights, 5 UV transform, 6 visibility, 7 texture frame.
  virtual i32 GetKind() const = 0;
  // Transform track: scale, then rotation, then translation of the current frame.
  virtual void GetTransform(kmMatrix4* out) const = 0;
  // Visibility track: the current value (1.0 at construction).
  virtual f32 GetValue() const = 0;
};
