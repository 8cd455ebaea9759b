/*
 * Loads particle effects from files found by name, hangs them in the scene and advances them until
 * they are deleted. An entry whose life has run out only queues itself; the manager deletes it
 * after its walk over the live list. Entry and owner point at each other, so removal also clears
 * the owner's link when it still names that entry.
 */
#include "EntityController/linkParticle.h"

#include <algorithm>
#include <cstdio>

#include "Core/krLogChannelManager.h"
#include "Core/krMem.h"
#include "Core/krPath.h"
#include "EntityController/entBase.h"
#include "FrameworkBase/cVirtualTable.h"
#include "SceneObject/sgForceField.h"
#include "SceneObject/sgParticle.h"
#include "SectorController/secGraphModule.h"
#include "SectorController/secSectorController.h"

namespace {

const krString* FindEffectFile(const char* name) { return g_pVirtualTable ? g_pVirtualTable->Lookup(name) : nullptr; }

// Detaches the node before deleting it; null is accepted, so callers pass their pointer unchecked.
void DeleteEffectNode(sgNode* node) {
  if (!node) return;
  node->SetParent(nullptr);
  KR_DELETE(node);
}

}  // namespace

sgNode* linkParticle::SceneRoot() {
  secGraphModule* graph = GetSecGraphModule();
  return graph ? graph->GetSceneRoot() : nullptr;
}

linkParticleEntry::~linkParticleEntry() {
  // An owner that has since been given another entry keeps that link.
  if (m_pOwner && m_pOwner->GetParticleLink() == this) m_pOwner->SetParticleLink(nullptr);
  DeleteEffectNode(m_pSystem);
}

// The file and its format are checked before the old system is deleted, so a failed start changes
// no field of the entry.
bool linkParticleEntry::Start(const char* fileName, const kmPnt3<float>& position, f32 life) {
  const char* name = fileName ? fileName : "";
  const krString* path = FindEffectFile(name);
  if (!path) {
    KR_LOG(krLOG_FAILED, "\tPartile  :%s", name);
    return false;
  }
  krString extension;
  GetExtensionOfPath(extension, krString(name));
  sgParticle* system = nullptr;
  if (krString::StrICmp(extension.GetText(), "SSPRAY") == 0) {
    system = KR_NEW(krMEMCAT_DEFAULT, sgSuperSpray);
  } else if (krString::StrICmp(extension.GetText(), "PCLOUD") == 0) {
    system = KR_NEW(krMEMCAT_DEFAULT, sgPCloud);
  } else {
    KR_LOG(krLOG_FAILED, "\tPartile format unknow :%s", name);
    return false;
  }
  DeleteEffectNode(m_pSystem);
  m_pSystem = system;
  m_pSystem->Load(path->GetText());
  krString title;
  GetFileTitleOfPath(title, krString(name));
  char gravityName[300];
  // An effect titled smoke looks for gravity_smoke.gravity; a longer name is cut to 299 characters
  // and the terminator.
  std::snprintf(gravityName, sizeof(gravityName), "gravity_%s.gravity", title.GetText());
  if (const krString* gravityPath = FindEffectFile(gravityName)) {
    auto* gravity = KR_NEW(krMEMCAT_DEFAULT, sgGravity, true);
    gravity->Load(gravityPath->GetText());
    kmMatrix4 turn;
    turn.SetRotationY(kGravityTurn);
    gravity->SetLocalMatrix(turn);
    // The force hangs under its system, which deletes it with itself; only
    // its direction counts, so the system's position does not change it.
    gravity->SetParent(m_pSystem);
    m_pSystem->AddForce(gravity);
  }
  m_pSystem->SetLocalPosition(position);
  m_pSystem->Start(0.f);
  // Without a scene root the system is still started, but has no parent.
  m_pSystem->SetParent(linkParticle::SceneRoot());
  m_pSystem->SetHidden(false);
  m_life = life;
  m_elapsed = 0.f;
  return true;
}

void linkParticleEntry::Update(u32 milliseconds) {
  if (m_pSystem) m_pSystem->Advance(milliseconds);
  m_elapsed += static_cast<f32>(milliseconds);
  // With a life of 1000 and steps of 16, the 63rd update reaches 1008 and queues the entry; a life
  // of 0 ends at the first update. Time also counts while the entry is kept, so dropping the flag
  // late ends it at the next update.
  if (m_life > kEndless && m_elapsed >= m_life && !m_bKeep) {
    if (linkParticle* manager = linkParticle::GetInstance()) manager->QueueRemove(this);
  }
}

void linkParticleEntry::SetPosition(const kmPnt3<float>& position) {
  if (m_pSystem) m_pSystem->SetLocalPosition(position);
}

void linkParticleEntry::Show() {
  if (m_pSystem) m_pSystem->SetHidden(false);
}

void linkParticleEntry::Hide() {
  if (m_pSystem) m_pSystem->SetHidden(true);
}

linkParticle::~linkParticle() {
  Reset();
  DeleteEffectNode(m_pGravity);
}

linkParticleEntry* linkParticle::AddEntry() {
  m_live.push_back(std::make_unique<linkParticleEntry>());
  return m_live.back().get();
}

void linkParticle::QueueRemove(linkParticleEntry* entry) {
  if (!entry) return;
  // Capacity grows 1, 2, 4, 8 and so on.
  if (m_pending.size() == m_pending.capacity()) m_pending.reserve(std::max<std::size_t>(1, 2 * m_pending.size()));
  m_pending.push_back(entry);
}

void linkParticle::Update(u32 milliseconds) {
  for (auto& entry : m_live) entry->Update(milliseconds);
  // Queued pointers are compared by address and not read, since an earlier pass may have deleted
  // the entry.
  for (linkParticleEntry* queued : m_pending) {
    // Later queuings of an entry already deleted find nothing.
    m_live.remove_if([queued](const std::unique_ptr<linkParticleEntry>& live) { return live.get() == queued; });
  }
  m_pending.clear();
}

void linkParticle::LoadDefaultGravity() {
  // A second call reuses the node and loads into it again.
  if (!m_pGravity) m_pGravity = KR_NEW(krMEMCAT_DEFAULT, sgGravity, true);
  const krString* path = FindEffectFile(kDefaultGravity);
  if (!path) return;
  m_pGravity->Load(path->GetText());
  kmMatrix4 turn;
  turn.SetRotationY(linkParticleEntry::kGravityTurn);
  m_pGravity->SetLocalMatrix(turn);
  m_pGravity->SetParent(SceneRoot());
}

void linkParticle::Reset() {
  // The owners still alive forget their entries before these go.
  for (auto& entry : m_live) {
    // The owner is read here, so it must be null or a living entity.
    if (entBase* owner = entry->GetOwner(); owner && owner->GetParticleLink() == entry.get())
      owner->SetParticleLink(nullptr);
    entry->SetOwner(nullptr);
  }
  m_live.clear();
  m_pending.clear();
}
