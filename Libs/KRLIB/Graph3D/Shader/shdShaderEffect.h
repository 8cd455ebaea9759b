// The effect records a mesh hands to each of its shaders for the length of
// a call. Only the translucency effect (kind 2) changes anything.
#pragma once

#include "Core/krTypes.h"

enum : i32 { shdEFFECT_TRANSLUCENCY = 2 };

struct shdShaderEffect {
  explicit shdShaderEffect(i32 kind) : m_kind(kind) {}
  virtual ~shdShaderEffect() = default;
  i32 m_kind;
};

// Draws the object see-through: 1.0 is opaque.
struct shdTranslucencyEffect : shdShaderEffect {
  shdTranslucencyEffect() : shdShaderEffect(shdEFFECT_TRANSLUCENCY) {}
  u8 m_twoSided = 1;
  u8 m_depthWrite = 0;
  f32 m_translucency = 0.5f;
};
