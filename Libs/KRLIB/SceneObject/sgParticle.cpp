/*
 * Runs a particle system inside a scene node. Load builds the system and its bounds, AddForce ties
 * force nodes to it, Advance steps it with the frame time and the node's world matrix, and Draw
 * renders it under a separate draw matrix. Without a system these steps do nothing to it, so a
 * failed load leaves a node that draws no particles.
 */
#include "SceneObject/sgParticle.h"

#include "Core/krFile.h"
#include "Core/krLogChannelManager.h"
#include "Core/krMem.h"
#include "Core/krPath.h"
#include "Game/Profiler/proProfiler.h"
#include "Graph3D/LowLevel/kgEngineDx.h"
#include "Graph3D/Particle/sysGravityMdl.h"
#include "Graph3D/Particle/sysPCloudMdl.h"
#include "Graph3D/Particle/sysSuperSprayMdl.h"
#include "SceneGraph/sgDrawContext.h"
#include "SceneObject/sgForceField.h"

namespace {

template <class T>
std::shared_ptr<sysSystemMdl> NewSystem() {
  T* system = KR_NEW(krMEMCAT_GRAPH, T);
  if (!system) return nullptr;
  // The deleter pairs KR_DELETE with the KR_NEW above; the default one would use plain delete.
  return std::shared_ptr<sysSystemMdl>(system, [](sysSystemMdl* s) { KR_DELETE(s); });
}

}  // namespace

sgParticle::sgParticle() { m_drawMatrix.SetIdentity(); }

sgParticle::~sgParticle() {
  m_forceNodes.clear();
  m_system.reset();
}

// Load reaches this from the class's own constructor too, where an override in a further derived
// class would not yet be in effect.
std::shared_ptr<sysSystemMdl> sgPCloud::CreateSystem() const { return NewSystem<sysPCloudMdl>(); }

std::shared_ptr<sysSystemMdl> sgSuperSpray::CreateSystem() const { return NewSystem<sysSuperSprayMdl>(); }

void sgParticle::Load(const char* path) {
  // The old system is replaced before the file is opened, so a failed load does not bring it back.
  m_system = CreateSystem();
  krFile file;
  if (!path || !file.Open(path, "rb")) {
    KR_LOG(krLOG_FILE, "failed to open file <%s>", path ? path : "");
    m_system.reset();
    return;
  }
  if (!m_system) return;
  file.SetSerializeMode(krSERIALIZE_LOAD);
  if (!m_system->Serialize(&file)) {
    m_system.reset();
    return;
  }
  krString folder;
  GetFolderOfPath(folder, krString(path));
  m_system->Create(folder);
  m_system->ComputeBounds();
  SetLocalBoundingSphere(m_system->GetBounds());
  file.Close();
}

void sgParticle::AddForce(sgForceField* forceNode) {
  if (!forceNode) return;
  // Load has to come first: without a system only the node is listed, and a later load does not
  // add its force.
  if (m_system) m_system->GetForces().push_back(forceNode->GetForce());
  m_forceNodes.push_back(forceNode);
}

void sgParticle::UpdateForceNodes() {
  // Done before the system updates, so that it steps with the forces' current places.
  for (sgForceField* node : m_forceNodes) node->UpdateWorldMatrix();
}

void sgParticle::RecomputeBounds() {
  if (!m_system) return;
  m_system->ComputeBounds();
  SetLocalBoundingSphere(m_system->GetBounds());
}

void sgParticle::Start(f32 cycleTime) {
  if (m_system) m_system->Start(cycleTime);
}

u32 sgParticle::GetForceNameCount() const {
  return m_system ? static_cast<u32>(m_system->Settings().forceNames.size()) : 0;
}

krString sgParticle::GetForceName(u32 index) const {
  if (!m_system || index >= m_system->Settings().forceNames.size()) return krString();
  return m_system->Settings().forceNames[index];
}

void sgParticle::Advance(u32 frameMs) {
  if (!m_system) return;
  const bool visible = !IsHidden() && !IsHiddenByTrack() && IsVisible() && AreAncestorsVisible();
  // A skipped frame's time is not made up later: the system resumes from where it stopped.
  if (!m_system->Settings().alwaysUpdate && !visible) return;
  UpdateForceNodes();
  m_system->Update(static_cast<f32>(frameMs), GetWorldMatrix());
}

void sgParticle::Draw(sgDrawContext& context) {
  proScope scope("sgParticle:Draw");
  if (!IsInView()) return;
  sgGraphic::Draw(context);
  if (!m_system) return;
  // The node's world matrix already went into Update, so it is not applied here; the draw matrix
  // is identity unless set.
  if (g_pEngine) g_pEngine->SetWorldMatrix(m_drawMatrix, true);
  m_system->Render(context.m_phase);
}
