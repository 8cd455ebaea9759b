#pragma once

#include "Graph3D/Particle/sysSystemMdl.h"

// A spray: particles leave one point into a cone around the emitter's Z axis.
class sysSuperSprayMdl : public sysSystemMdl {
 public:
  static constexpr u32 kKindVersion = 101;

  bool Serialize(krStreamIO* stream) override;
  void InitParticle(u32 index) override;

  f32 m_coneAngle = 0.f;
  f32 m_coneSpread = 0.f;
  f32 m_rollAngle = 0.f;
  f32 m_rollSpread = 0.f;
};
