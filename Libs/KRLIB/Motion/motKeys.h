// The three plain key types of motion key tracks. Their times are in ticks
// (160 ticks per animation frame); their bytes are the file's, so pools and
// key lists move as whole blocks.
#pragma once

#include "Core/krTypes.h"
#include "Math/kmQuaternion.h"

struct motFloatKey {
  f32 time = 0.f;
  f32 value = 0.f;  // a 32-bit value, read as a float by every track
};

struct motVec3Key {
  f32 time = 0.f;
  f32 x = 0.f;  // a position, a scale or a colour r, g, b
  f32 y = 0.f;
  f32 z = 0.f;
};

struct motQuatKey {
  f32 time = 0.f;
  kmQuaternion rotation;  // x, y, z, w
};

static_assert(sizeof(motFloatKey) == 8, "a float key is 8 bytes on disk");
static_assert(sizeof(motVec3Key) == 16, "a vector key is 16 bytes on disk");
static_assert(sizeof(motQuatKey) == 20, "a rotation key is 20 bytes on disk");
