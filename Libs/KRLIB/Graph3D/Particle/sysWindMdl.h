// Wind: gravity's displacement plus a turbulence drawn from gradient noise
// that drifts with the time the force has seen. The noise is sampled around
// the origin the wind node gives (its world position).
#pragma once

#include <memory>

#include "Graph3D/Particle/sysGravityMdl.h"
#include "Graph3D/Particle/sysNoise3.h"

class sysWindMdl : public sysGravityMdl {
 public:
  static constexpr u32 kWindVersion = 101;
  // Elapsed milliseconds become noise time through these factors.
  static constexpr f32 kTimeScale = 160.f;
  static constexpr f32 kFrequencyScale = 0.001f;

  // Gravity's defaults, then this wind's own noise tables (drawn with
  // rand()), turbulence 0.02, frequency 0.12, scale 0.1.
  sysWindMdl();
  ~sysWindMdl() override = default;

  // position += strength x direction + turbulence x (nx, ny, nz), each
  // component noise taken with time standing in for its own axis.
  void Apply(kmPnt3<float>& position, const kmPnt3<float>& previous) override;
  // The gravity record, then version 101, strength and reserved again (the
  // later values win), turbulence, frequency and scale.
  bool Serialize(krStreamIO* stream) override;

  // The displacement Apply adds at a position.
  kmPnt3<float> Displacement(const kmPnt3<float>& position) const;

  f32 GetTurbulence() const { return m_turbulence; }
  void SetTurbulence(f32 v) { m_turbulence = v; }
  f32 GetFrequency() const { return m_frequency; }
  void SetFrequency(f32 v) { m_frequency = v; }
  f32 GetScale() const { return m_scale; }
  void SetScale(f32 v) { m_scale = v; }
  const kmPnt3<float>& GetNoiseOrigin() const { return m_noiseOrigin; }
  void SetNoiseOrigin(const kmPnt3<float>& origin) { m_noiseOrigin = origin; }
  const sysNoise3& GetNoise() const { return *m_noise; }

 private:
  f32 m_turbulence = 0.02f;
  f32 m_frequency = 0.12f;
  f32 m_scale = 0.1f;
  kmPnt3<float> m_noiseOrigin;
  std::unique_ptr<sysNoise3> m_noise;
};
