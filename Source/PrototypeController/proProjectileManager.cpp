/*
 * Owns the live projectiles and takes them through the frame. Step updates them, a landing puts
 * its projectile on the delete queue, and PurgeDeleted later destroys what was queued. The queue
 * holds bare pointers into the owned list, so Clear empties both. After a load, Link has to run to
 * restore meshes and targets.
 */
#include "PrototypeController/proProjectileManager.h"

#include <algorithm>

#include "Core/krLogChannelManager.h"
#include "Core/krStreamIO.h"
#include "FrameworkBase/wdLogChannels.h"
#include "GeneralController/genGeneralController.h"
#include "GeneralController/genModuleChrono.h"
#include "PrototypeController/proPuppetModule.h"

namespace {

// The least bytes of a projectile record (its version).
constexpr u64 kLeastRecord = 4;
constexpr f32 kSecondsPerMillisecond = 0.001f;

}  // namespace

proProjectileManager::proProjectileManager() : krProcessInstance(this) {}

proProjectileManager::~proProjectileManager() { Clear(); }

std::unique_ptr<proProjectile> proProjectileManager::MakeProjectile() const {
  return std::make_unique<proProjectile>(m_arrowSprite);
}

void proProjectileManager::AddProjectile(std::unique_ptr<proProjectile> projectile) {
  if (projectile) m_live.push_back(std::move(projectile));
}

void proProjectileManager::QueueDelete(proProjectile* projectile) {
  if (projectile) m_deleteQueue.push_back(projectile);
}

void proProjectileManager::PurgeDeleted() {
  std::vector<proProjectile*> queue;
  // The queue is emptied before anything is destroyed. Entries are compared by address and not
  // dereferenced, so a projectile queued twice does no harm.
  queue.swap(m_deleteQueue);
  for (proProjectile* queued : queue)
    m_live.remove_if([queued](const std::unique_ptr<proProjectile>& live) { return live.get() == queued; });
}

void proProjectileManager::Clear() {
  m_live.clear();
  m_deleteQueue.clear();
}

void proProjectileManager::Process() {
  const genModuleChrono* chrono = genGeneralController::GetModuleChrono();
  // A frame of 20 ms becomes 0.02 s; without a clock the step is 0 and nothing moves.
  Step(chrono ? static_cast<f32>(chrono->GetGameFrameTime()) * kSecondsPerMillisecond : 0.f);
}

void proProjectileManager::Step(f32 seconds) {
  // Arrows add their ribbons during Update, so the updates must stay between BeginFrame and
  // EndFrame.
  m_ribbons.BeginFrame();
  // A landing queues its projectile; nothing leaves the list during the step.
  for (auto& projectile : m_live) projectile->Update(seconds);
  m_ribbons.EndFrame();
}

void proProjectileManager::RenderArrows() {
  proPuppetModule* puppets = proPuppetModule::GetInstance();
  if (!puppets) return;
  for (auto& projectile : m_live)
    if (projectile->IsArrow() && projectile->GetArrowSprite().m_motion >= 0)
      puppets->QueueCrowdEntry(&projectile->GetArrowSprite());
}

void proProjectileManager::ForgetPuppet(const proPuppetIA* puppet) {
  // Needed before a puppet is destroyed, because Orient and Impact use the target pointer.
  if (!puppet) return;
  for (auto& projectile : m_live)
    if (projectile->GetTargetPuppet() == puppet) projectile->ForgetTarget();
}

void proProjectileManager::LoadArrowSprite() {
  proPuppetModule* puppets = proPuppetModule::GetInstance();
  // MakeProjectile copies the index, so projectiles made earlier keep the one they had.
  m_arrowSprite = puppets ? puppets->RegisterCrowdMotion(kArrowScene, kArrowMotion) : -1;
}

bool proProjectileManager::Serialize(krStreamIO* stream) {
  if (!stream) return false;
  // Landed projectiles leave first, so they are neither counted nor saved.
  PurgeDeleted();
  u32 version = kVersion;
  if (stream->Serialize(&version, 4, 1) != 1) return false;
  if (stream->GetSerializeMode() != krSERIALIZE_LOAD) {
    u32 count = static_cast<u32>(m_live.size());
    if (stream->Serialize(&count, 4, 1) != 1) return false;
    for (auto& projectile : m_live)
      if (!projectile->Serialize(*stream)) return false;
    return true;
  }
  if (version != kVersion) return true;
  u32 count = 0;
  if (stream->Serialize(&count, 4, 1) != 1) {
    KR_LOG(krLOG_FAILED, "projectile.situation.auto: the entry ends before its count");
    return false;
  }
  m_ribbons.ClearSegments();
  KR_LOG(wdLOG_EDITOR_INFO, "PROJECTILE sizeProjectile to %d... ", count);
  // Checked before allocating: a count of 1000 needs at least 4000 bytes left in the stream.
  if (!krStreamFits(stream, count, kLeastRecord)) {
    KR_LOG(krLOG_FAILED, "projectile.situation.auto: %u projectiles do not fit in the entry", count);
    return false;
  }
  // Records gather in a local list, so an early return destroys them and leaves the live ones
  // alone.
  std::list<std::unique_ptr<proProjectile>> read;
  for (u32 i = 0; i < count; ++i) {
    read.push_back(MakeProjectile());
    if (!read.back()->Serialize(*stream)) {
      KR_LOG(krLOG_FAILED, "projectile.situation.auto: projectile %u of %u is cut short", i + 1, count);
      return false;
    }
  }
  // Splicing moves the list nodes, so the projectiles keep their addresses.
  m_live.splice(m_live.end(), read);
  return true;
}

void proProjectileManager::Link() {
  for (auto& projectile : m_live) projectile->Link();
}
