// A texture-coordinate transform: offsets, scales and a rotation about the
// texture's centre, for 2-D coordinates with row vectors.
#pragma once

#include "Core/krTypes.h"
#include "Math/kmMatrix4.h"

class krStreamIO;

class shdUVXForm {
 public:
  shdUVXForm() = default;
  virtual ~shdUVXForm() = default;
  shdUVXForm(const shdUVXForm&) = default;
  shdUVXForm& operator=(const shdUVXForm&) = default;

  // Offsets 0, scales exactly 1 and no rotation.
  bool IsIdentity() const;
  // Translation by (-0.5, -0.5), rotation about Z by minus the rotation,
  // translation by (0.5, 0.5), then by the offsets, then the scales; the
  // third row carries the translation.
  void BuildMatrix(kmMatrix4* out) const;
  // Version 100 (the value read is ignored), the value, u and v offsets,
  // u and v scales, rotation: 28 bytes. Always true.
  bool Serialize(krStreamIO* stream);

  u32 m_value = 1;
  f32 m_uOffset = 0.f;
  f32 m_vOffset = 0.f;
  f32 m_uScale = 1.f;
  f32 m_vScale = 1.f;
  f32 m_rotation = 0.f;
};
