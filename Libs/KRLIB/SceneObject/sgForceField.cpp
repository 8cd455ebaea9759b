/*
 * Gives nodes a force that follows them: Load reads it from a file, and UpdateWorldMatrix turns it
 * along the node's world Z axis through AimForce. The node owns the force and deletes it. NewForce
 * picks the force's class, and sgWind's cast to sysWindMdl relies on that, so a wind node must
 * start without a gravity force.
 */
#include "SceneObject/sgForceField.h"

#include "Core/krFile.h"
#include "Core/krLogChannelManager.h"
#include "Core/krMem.h"
#include "Graph3D/Particle/sysWindMdl.h"

sgForceField::~sgForceField() { KR_DELETE(m_pForce); }

sgGravity::sgGravity(bool createForce) {
  if (createForce) m_pForce = NewForce();
}

sgGravity::sgGravity(const char* path) { Load(path); }

sysGravityMdl* sgGravity::NewForce() const { return KR_NEW(krMEMCAT_GRAPH, sysGravityMdl); }

bool sgGravity::Load(const char* path) {
  krFile file;
  if (!path || !file.Open(path, "rb")) {
    KR_LOG(krLOG_ASSERT, "file to open file <%s>", path ? path : "");
    return false;
  }
  if (!m_pForce) m_pForce = NewForce();
  file.SetSerializeMode(krSERIALIZE_LOAD);
  m_pForce->Serialize(&file);
  file.Close();
  return true;
}

void sgGravity::AimForce() {
  // Reading the world matrix runs UpdateWorldMatrix again, which aims.
  if (!m_pForce || m_aiming) return;
  m_aiming = true;
  const kmMatrix4& world = GetWorldMatrix();
  m_aiming = false;
  kmPnt3<float> z(world[8], world[9], world[10]);
  const f32 length = z.Length();
  // An axis (0, 0, 2) has length 2 and becomes (0, 0, 1.6); a zero axis is passed on unchanged,
  // which avoids dividing by 0.
  if (length > 0.f) z = z * (kAimFactor / length);
  m_pForce->SetDirection(z);
}

void sgGravity::UpdateWorldMatrix() {
  if (NeedsUpdate()) sgNode::UpdateWorldMatrix();
  AimForce();
}

sgWind::sgWind(const char* path) : sgGravity(NoForce{}) { Load(path); }

sysGravityMdl* sgWind::NewForce() const { return KR_NEW(krMEMCAT_GRAPH, sysWindMdl); }

void sgWind::UpdateWorldMatrix() {
  if (!NeedsUpdate()) return;
  sgGravity::UpdateWorldMatrix();
  AimForce();
  if (m_pForce) {
    kmPnt3<float> position;
    GetWorldPosition(&position);
    static_cast<sysWindMdl*>(m_pForce)->SetNoiseOrigin(position);
  }
}
