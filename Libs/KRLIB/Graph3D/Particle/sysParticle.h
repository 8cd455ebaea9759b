// One particle of a system's pool, in world space. Velocity is the
// difference between the position and the position one step earlier.
#pragma once

#include "Core/krTypes.h"
#include "Math/kmMatrix4.h"
#include "Math/kmPnt3.h"

// A particle is dead once its age reaches this value (ages are capped at it).
constexpr f32 sysPARTICLE_DEAD_AGE = 0.99f;

struct sysParticle {
  kmPnt3<float> pos;
  kmPnt3<float> prev;
  f32 age = 1.f;
  f32 ageStep = 0.f;
  f32 angle = 0.f;
  f32 spinStep = 0.f;
  f32 fullSize = 0.f;
  f32 curSize = 0.f;
  f32 growFrac = 0.f;
  f32 fadeFrac = 0.f;
  u8 mirrored = 0;

  bool IsAlive() const { return age < sysPARTICLE_DEAD_AGE; }
};

// What a system hands its renderer for a refill: the mirror flag and the
// inverse view matrix (row 0 the camera's right, row 1 its up, in world space).
struct sysDrawSetup {
  u8 mirror = 0;
  kmMatrix4 inverseView;
};
