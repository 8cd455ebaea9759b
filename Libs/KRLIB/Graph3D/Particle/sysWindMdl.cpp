/*
 * Pushes particles by a steady displacement along a direction plus noise that varies with place
 * and elapsed time. Apply adds the result of Displacement directly to the position. As the
 * particle simulation takes velocity from successive positions, each call also changes the
 * particle's speed.
 */
#include "Graph3D/Particle/sysWindMdl.h"

#include <cmath>

#include "Core/krStreamIO.h"
#include "Graph3D/Shader/shdTexmap.h"

sysWindMdl::sysWindMdl() : m_noise(std::make_unique<sysNoise3>()) {}

kmPnt3<float> sysWindMdl::Displacement(const kmPnt3<float>& position) const {
  kmPnt3<float> d(m_strength * m_direction.x, m_strength * m_direction.y, m_strength * m_direction.z);
  if (m_turbulence != 0.f) {
    // With 1000 ms elapsed and a frequency of 0.12, time is 1000 x 160 x 0.00012 = 19.2. A scale
    // of 0.1 then makes tk 1.92, so the scale affects drift as well as spatial detail.
    const f32 time = m_elapsed * kTimeScale * (m_frequency * kFrequencyScale);
    const f32 k = m_scale;
    const f32 px = (position.x - m_noiseOrigin.x) * k;
    const f32 py = (position.y - m_noiseOrigin.y) * k;
    const f32 pz = (position.z - m_noiseOrigin.z) * k;
    const f32 tk = time * k;
    const sysNoise3& noise = *m_noise;
    d.x += m_turbulence * noise(tk, py, pz);
    d.y += m_turbulence * noise(px, tk, pz);
    d.z += m_turbulence * noise(px, py, tk);
  }
  return d;
}

void sysWindMdl::Apply(kmPnt3<float>& position, const kmPnt3<float>&) {
  const kmPnt3<float> d = Displacement(position);
  position.x += d.x;
  position.y += d.y;
  position.z += d.z;
}

bool sysWindMdl::Serialize(krStreamIO* stream) {
  if (!stream) return false;
  shdStdmatIO io(stream, "sysWindMdl::Serialize");
  // The values pass through locals and reach the members only after the transfers and checks
  // succeed.
  f32 strength = m_strength;
  u32 reserved = m_reserved;
  f32 values[3] = {m_turbulence, m_frequency, m_scale};
  TransferGravity(io, strength, reserved);
  u32 version = kWindVersion;
  if (io.U32(version) && io.IsReading() && version > kWindVersion)
    io.Fail("wind version %u is newer than %u", version, kWindVersion);
  io.F32(strength);
  io.U32(reserved);
  for (f32& v : values) io.F32(v);
  if (io.IsReading() && io.IsOk()) {
    bool finite = std::isfinite(strength);
    for (f32 v : values) finite = finite && std::isfinite(v);
    if (!finite) io.Fail("a wind value that is no number");
  }
  if (!io.IsOk()) return false;
  m_strength = strength;
  m_reserved = reserved;
  m_turbulence = values[0];
  m_frequency = values[1];
  m_scale = values[2];
  return true;
}
