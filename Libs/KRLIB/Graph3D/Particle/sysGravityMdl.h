// Forces that push the particles of a particle system once per simulation
// step: gravity, a constant displacement along a direction. The force node
// that owns a force aims it; systems only point at the forces acting on
// them, in attachment order.
#pragma once

#include "Core/krTypes.h"
#include "Math/kmPnt3.h"

class krStreamIO;
class shdStdmatIO;

class sysGravityMdl {
 public:
  static constexpr u32 kVersion = 100;

  sysGravityMdl() = default;

  // position += strength x direction. The previous position is left alone,
  // so the force acts as an acceleration in the Verlet step.
  virtual void Apply(kmPnt3<float>& position, const kmPnt3<float>& previous);
  // Version 100, reserved, strength. Reading checks the record as a whole
  // (length, a version above the one written, values that are no finite
  // number), reports a bad one on the file channel and keeps the force as
  // it was; the answer is false then.
  virtual bool Serialize(krStreamIO* stream);
  // Virtual so that the owning node frees a wind through its base pointer.
  virtual ~sysGravityMdl() = default;

  f32 GetElapsed() const { return m_elapsed; }
  void AddElapsed(f32 ms) { m_elapsed += ms; }
  f32 GetStrength() const { return m_strength; }
  void SetStrength(f32 strength) { m_strength = strength; }
  const kmPnt3<float>& GetDirection() const { return m_direction; }
  void SetDirection(const kmPnt3<float>& direction) { m_direction = direction; }
  u32 GetReserved() const { return m_reserved; }

 protected:
  // The gravity record through the material stream helper (both directions).
  void TransferGravity(shdStdmatIO& io, f32& strength, u32& reserved);

  f32 m_elapsed = 0.f;
  f32 m_strength = 1.f;
  u32 m_reserved = 0;
  kmPnt3<float> m_direction{0.f, 0.f, -1.f};
};
