/*
 * Moves a particle by a fixed step along a direction and streams the force's settings. Serialize
 * works on local copies through TransferGravity and stores them only once the whole record has
 * passed. The direction is not part of the record.
 */
#include "Graph3D/Particle/sysGravityMdl.h"

#include <cmath>

#include "Core/krStreamIO.h"
#include "Graph3D/Shader/shdTexmap.h"

void sysGravityMdl::Apply(kmPnt3<float>& position, const kmPnt3<float>&) {
  // No time step enters: the default strength 1 and direction (0, 0, -1) lower z by 1 per call.
  position.x += m_strength * m_direction.x;
  position.y += m_strength * m_direction.y;
  position.z += m_strength * m_direction.z;
}

void sysGravityMdl::TransferGravity(shdStdmatIO& io, f32& strength, u32& reserved) {
  // Written as it stands; reading replaces it with the stored version.
  u32 version = kVersion;
  if (!io.U32(version)) return;
  // Older values are read the same way; a later one is no file of ours.
  if (io.IsReading() && version > kVersion) {
    io.Fail("gravity version %u is newer than %u", version, kVersion);
    return;
  }
  io.U32(reserved);
  io.F32(strength);
  if (io.IsReading() && io.IsOk() && !std::isfinite(strength)) io.Fail("a gravity strength that is no number");
}

bool sysGravityMdl::Serialize(krStreamIO* stream) {
  if (!stream) return false;
  shdStdmatIO io(stream, "sysGravityMdl::Serialize");
  f32 strength = m_strength;
  u32 reserved = m_reserved;
  TransferGravity(io, strength, reserved);
  if (!io.IsOk()) return false;
  m_strength = strength;
  m_reserved = reserved;
  return true;
}
