/*
 * Starts each particle at the emitter's position and sends it along a random direction in a cone
 * around the emitter's local Z axis. The base InitParticle must run first, as it sets age, size
 * and spin. The velocity is left as the gap between pos and prev.
 */
#include "Graph3D/Particle/sysSuperSprayMdl.h"

#include <cmath>

bool sysSuperSprayMdl::Serialize(krStreamIO* stream) {
  f32 values[4] = {m_coneAngle, m_coneSpread, m_rollAngle, m_rollSpread};
  if (!Transfer(stream, kKindVersion, values, 4)) return false;
  m_coneAngle = values[0];
  m_coneSpread = values[1];
  m_rollAngle = values[2];
  m_rollSpread = values[3];
  return true;
}

void sysSuperSprayMdl::InitParticle(u32 index) {
  sysSystemMdl::InitParticle(index);
  const sysSystemSettings& s = m_settings;
  sysParticle& p = m_particles[index];
  const kmMatrix4& m = m_emitterMatrix;
  p.pos = m_emitterPos;
  const f32 w = s.speed + R() * s.speedVar * s.speed;
  // Both angles go straight into sin and cos, so they are radians: angle 0 with spread 0.5 tilts
  // by -0.5 to 0.5.
  const f32 alpha = S() * m_coneSpread + m_coneAngle;
  const f32 beta = S() * m_rollSpread + m_rollAngle;
  const f32 z = std::cos(alpha);
  const f32 y = std::sin(alpha) * std::cos(beta);
  const f32 x = std::sin(alpha) * std::sin(beta);
  const kmPnt3<float> d(z * m[8] + y * m[4] + x * m[0], z * m[9] + y * m[5] + x * m[1],
                        z * m[10] + y * m[6] + x * m[2]);
  p.prev = kmPnt3<float>(p.pos.x - w * d.x, p.pos.y - w * d.y, p.pos.z - w * d.z);
  // Moving pos and prev by the same offset keeps the velocity but scatters births along the path
  // instead of bunching them at the emitter.
  const f32 offset = R() * s.speed;
  p.pos = kmPnt3<float>(p.pos.x + offset * d.x, p.pos.y + offset * d.y, p.pos.z + offset * d.z);
  p.prev = kmPnt3<float>(p.prev.x + offset * d.x, p.prev.y + offset * d.y, p.prev.z + offset * d.z);
}
