// Something animated whose current frame a puppet may follow in place of its
// own clock: an entity's animated instance.
#pragma once

#include "Core/krTypes.h"

class proFrameSource {
 public:
  virtual f32 GetCurrentFrame() const = 0;

 protected:
  proFrameSource() = default;
  ~proFrameSource() = default;
};
