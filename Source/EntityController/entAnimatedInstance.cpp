/*
 * Plays one table animation at a time on the actor below a scene node and sounds the events tied
 * to its frames. SetAnimation looks up the entry and queues its motion; Advance then moves the
 * actor by the application clock and passes the current frame to PlayFrameSounds. The sound flags
 * run parallel to the entry's events, so they are resized whenever the entry changes.
 */
#include "EntityController/entAnimatedInstance.h"

#include <cmath>
#include <limits>

#include "EntityController/entAnimationManager.h"
#include "GeneralController/genModuleChrono.h"
#include "Math/kmFrustum.h"
#include "Motion/motActorMotion.h"
#include "PrototypeController/proAnimation.h"
#include "PrototypeController/proPrototype.h"
#include "SceneObject/sgActor.h"
#include "Win32/plCrt.h"

namespace {

constexpr i32 kChannel = 0;
constexpr i32 kWrapOnce = 0;
constexpr i32 kWrapRepeat = 1;

f32 ApplicationMilliseconds() { return static_cast<f32>(genModuleChrono::GetApplicationTime()); }

const motActorMotionPtr* CurrentMotion(sgActor* actor) {
  // Null covers a missing actor, a missing playlist and an empty motion alike, so callers need one
  // test.
  if (!actor || !actor->GetPlaylist()) return nullptr;
  const motActorMotionPtr& motion = actor->GetPlaylist()->GetCurrentMotion();
  return motion ? &motion : nullptr;
}

}  // namespace

sgActor* entAnimatedInstance::GetActor() const {
  // The actor is looked for only as the node's first child; a first child of another type gives
  // null.
  if (!m_pNode || m_pNode->GetChildCount() == 0) return nullptr;
  sgNode* child = m_pNode->GetChild(0);
  return child && child->IsKindOf(sgTYPE_ACTOR) ? static_cast<sgActor*>(child) : nullptr;
}

void entAnimatedInstance::SetAnimation(i32 index, bool loop) {
  if (index == m_currentIndex) return;
  m_soundPlayed.clear();
  m_currentIndex = index;
  // The table may hold fewer positions than the names: an index past it
  // finds no entry.
  const proAnimation* table = m_pPrototype ? m_pPrototype->m_pAnimation : nullptr;
  // The index is already stored at this point, so repeating a request without an entry returns at
  // the top.
  const proAnimationEntry* entry = table ? table->GetEntry(index) : nullptr;
  m_pCurrentEntry = entry;
  if (!entry) return;
  m_soundPlayed.assign(entry->GetEventCount(), 0);
  if (!m_pNode) {
    m_bPlaying = 0;
    return;
  }
  sgActor* actor = GetActor();
  entAnimationManager* manager = entAnimationManager::GetInstance();
  motActorMotionPtr motion = manager ? manager->FindMotion(entry->m_file) : motActorMotionPtr();
  if (motion) motion->SetFramesPerSecond(kFramesPerSecond);
  if (actor) {
    actor->SetTime(ApplicationMilliseconds());
    actor->StopMotion(kChannel, std::numeric_limits<f32>::max());
    actor->QueueMotion(kChannel, motion, 0.f, loop ? kWrapRepeat : kWrapOnce, 0.f);
    // Only loops get a random start: an end frame of 40 gives a start from 0 to 39. A motion
    // played once is left at its beginning.
    const motActorMotionPtr* current = loop ? CurrentMotion(actor) : nullptr;
    if (current) {
      // A motion whose end frame is below 1 has no later frame to start on:
      // it starts on its first.
      const i32 end = static_cast<i32>((*current)->GetEndFrame());
      (*current)->SetFrame(end > 0 ? static_cast<f32>(plCrt::Rand() % end) : 0.f);
      // Taking the end frame as the last one heard makes the lower starting frame look like a
      // wrap, so the sound flags are cleared on the first pass.
      m_soundFrame = (*current)->GetEndFrame();
    }
  }
  m_bPlaying = 1;
}

u32 entAnimatedInstance::Advance() {
  if (!m_bPlaying || !m_pNode || m_bFrozen || !m_pNode->IsDrawable() || !m_pNode->IsVisible()) return 0;
  const entAnimationManager* manager = entAnimationManager::GetInstance();
  const kmFrustum* volume = manager ? manager->GetViewVolume() : nullptr;
  // Without a view volume nothing is culled; with one, an instance outside it neither moves nor
  // sounds and is not counted.
  if (volume) {
    const kmSphere& sphere = m_pNode->GetWorldBoundingSphere();
    if (!volume->IsSphereVisible(sphere.m_center, sphere.m_radius)) return 0;
  }
  sgActor* actor = GetActor();
  if (actor) {
    actor->SetTime(ApplicationMilliseconds());
    actor->ApplyMotion();
  }
  // When the motion has run out the index falls back to 0, so asking again for a finished
  // animation with another index is not ignored as already current.
  if (!CurrentMotion(actor)) m_currentIndex = 0;
  kmPnt3<float> position;
  m_pNode->GetWorldPosition(&position);
  PlayFrameSounds(GetCurrentFrame(), position);
  return 1;
}

void entAnimatedInstance::PlayFrameSounds(f32 frame, const kmPnt3<float>& position) {
  const proAnimationEntry* entry = m_pCurrentEntry;
  if (!entry || entry->GetEventCount() == 0) return;
  // A frame lower than the last one means the motion has wrapped, so its events may sound again.
  if (frame < m_soundFrame) m_soundPlayed.assign(m_soundPlayed.size(), 0);
  m_soundFrame = frame;
  const i64 first = static_cast<i64>(std::trunc(frame));
  const entAnimationManager* manager = entAnimationManager::GetInstance();
  for (u32 i = 0; i < entry->GetEventCount() && i < m_soundPlayed.size(); ++i) {
    const i64 at = entry->m_frames[i];
    // At frame 12.7, first is 12, so events on frames 12 to 16 sound now, some a little early. The
    // flag stops them from repeating on the following frames.
    if (m_soundPlayed[i] || at < first || at >= first + kSoundWindow) continue;
    if (manager) manager->PlaySound(entry->m_soundNames[i].GetText(), entry->m_categories[i], position);
    m_soundPlayed[i] = 1;
  }
}

f32 entAnimatedInstance::GetCurrentFrame() const {
  if (!m_bPlaying) return 0.f;
  const motActorMotionPtr* current = CurrentMotion(GetActor());
  return current ? (*current)->GetCurrentFrame() : 0.f;
}

void entAnimatedInstance::FreezeOnLastFrame() {
  if (!m_bPlaying) return;
  sgActor* actor = GetActor();
  const motActorMotionPtr* current = CurrentMotion(actor);
  if (!current) return;
  actor->SetTime(ApplicationMilliseconds());
  (*current)->SetFrame((*current)->GetLastFrame());
  // The tracks are applied here because Advance does nothing once m_bPlaying is cleared, and the
  // pose would otherwise not reach the last frame.
  actor->ApplyTracks();
  m_bPlaying = 0;
}

void entAnimatedInstance::ClearActorHiddenFlag() {
  if (sgActor* actor = GetActor()) actor->SetHidden(false);
}
