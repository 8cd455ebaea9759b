#pragma once

#include "Graph3D/Particle/sysSystemMdl.h"

// A cloud: particles are born inside a box, sphere or cylinder.
class sysPCloudMdl : public sysSystemMdl {
 public:
  static constexpr u32 kKindVersion = 100;

  bool Serialize(krStreamIO* stream) override;
  void InitParticle(u32 index) override;

  f32 m_width = 1.f;
  f32 m_height = 1.f;
  f32 m_depth = 1.f;
};
