/*
 * Places each new particle at random inside a box, sphere or cylinder and gives it a starting
 * velocity, both worked out in the emitter's local frame and then carried into world space. The
 * base InitParticle runs first and sets age, size and spin. Velocity is not stored on its own:
 * prev is set one step behind pos, and the base simulation continues that motion.
 */
#include "Graph3D/Particle/sysPCloudMdl.h"

#include <cmath>

namespace {
constexpr f32 kDegrees = 3.14159265f / 180.f;
}  // namespace

bool sysPCloudMdl::Serialize(krStreamIO* stream) {
  f32 values[3] = {m_width, m_height, m_depth};
  if (!Transfer(stream, kKindVersion, values, 3)) return false;
  m_width = values[0];
  m_height = values[1];
  m_depth = values[2];
  return true;
}

void sysPCloudMdl::InitParticle(u32 index) {
  sysSystemMdl::InitParticle(index);
  const sysSystemSettings& s = m_settings;
  sysParticle& p = m_particles[index];
  kmPnt3<float> q;
  switch (s.shape) {
    case sysSHAPE_BOX: {
      q.x = S() * m_width * 0.5f;
      q.y = S() * m_height * 0.5f;
      q.z = S() * m_depth * 0.5f;
      break;
    }
    case sysSHAPE_SPHERE: {
      // Each axis takes its own random factor, yet the squares still sum to at most radius
      // squared, so the point stays inside the sphere.
      const f32 a = R() * 360.f * kDegrees;
      const f32 b = R() * 180.f * kDegrees;
      const f32 radius = m_height * 0.5f;
      q.x = R() * std::cos(a) * std::cos(b) * radius;
      q.y = R() * std::sin(a) * std::cos(b) * radius;
      q.z = S() * std::sin(b) * radius;
      break;
    }
    case sysSHAPE_CYLINDER: {
      const f32 a = R() * 360.f * kDegrees;
      const f32 r = R();
      // k runs from 0.5 at r = 0 down to 0 at r = 1, so m_height acts as the cylinder's diameter
      // and m_depth as its length.
      const f32 k = (1.f - r * r) * 0.5f;
      q.x = std::cos(a) * k * m_height;
      q.y = std::sin(a) * k * m_height;
      q.z = S() * m_depth * 0.5f;
      break;
    }
    default:
      break;
  }
  const kmMatrix4& m = m_emitterMatrix;
  p.pos = kmPnt3<float>(q.x * m[0] + q.y * m[4] + q.z * m[8] + m[12], q.x * m[1] + q.y * m[5] + q.z * m[9] + m[13],
                        q.x * m[2] + q.y * m[6] + q.z * m[10] + m[14]);
  p.prev = p.pos;
  const f32 w = s.speed + R() * s.speedVar * s.speed;
  kmPnt3<float> v;
  if (s.fixedDir) {
    v = kmPnt3<float>(w * s.dir.x, w * s.dir.y, w * s.dir.z);
  } else {
    v.x = S() * w;
    v.y = S() * w;
    v.z = S() * w;
  }
  // A velocity is a direction, so the translation m[12] to m[14] is left out here, unlike for the
  // position above.
  p.prev.x -= v.x * m[0] + v.y * m[4] + v.z * m[8];
  p.prev.y -= v.x * m[1] + v.y * m[5] + v.z * m[9];
  p.prev.z -= v.x * m[2] + v.y * m[6] + v.z * m[10];
}
