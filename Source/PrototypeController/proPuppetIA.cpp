/*
 * Runs one puppet: its animation clock, errands, shooting, drawing and saved record. The puppet
 * owns its animation state, its crowd render entry and its task chief, but shares the actor of its
 * kind with other puppets. UpdateActive asks the chief for an errand when none is running; Advance
 * turns frame time into a frame number, which the draw methods show either as a posed actor or as
 * a crowd sprite. A load leaves the owner and troop package as 32-bit keys, and Relink looks the
 * owner up only for a puppet that has no package by then.
 */
#include "PrototypeController/proPuppetIA.h"

#include <algorithm>
#include <cmath>
#include <memory>

#include "Core/krMem.h"
#include "Core/krStreamIO.h"
#include "FrameworkBase/cLinkTable.h"
#include "GeneralController/genGeneralController.h"
#include "PrototypeController/proActionFactory.h"
#include "PrototypeController/proActionManager.h"
#include "PrototypeController/proActionTask.h"
#include "PrototypeController/proActionWait.h"
#include "PrototypeController/proDefineTask.h"
#include "PrototypeController/proGeneralServices.h"
#include "PrototypeController/proPathServices.h"
#include "PrototypeController/proProjectile.h"
#include "PrototypeController/proProjectileManager.h"
#include "PrototypeController/proPuppetChief.h"
#include "PrototypeController/proPuppetGraphics.h"
#include "PrototypeController/proPuppetManager.h"
#include "PrototypeController/proPuppetModule.h"
#include "PrototypeController/proPuppetShadow.h"
#include "PrototypeController/proTaskChief.h"
#include "Win32/plCrt.h"

namespace {

// A pointer field as its 32-bit key: written from the object, read into saved.
bool SerializeKey(krStreamIO& stream, const void* object, u32* saved) {
  // Without a link table a save writes 0 and a load still consumes four bytes, so the record keeps
  // its layout.
  if (g_pLinkTable) return g_pLinkTable->SerializePointer(&stream, object, saved);
  if (stream.GetSerializeMode() != krSERIALIZE_LOAD) *saved = 0;
  return krStreamMove(&stream, saved, 4);
}

}  // namespace

// ---- the animation state ----------------------------------------------------------

void proPuppetAnimState::Play(i32 animation, i32 played, bool loop) {
  // Restarting also forgets the queued and return animations, so a caller that wants one sets it
  // after this call. The first and last frames are not touched here: the puppet sets them
  // beforehand.
  m_frame = 0.f;
  m_elapsed = 0.f;
  m_playedAnimation = played;
  m_currentAnimation = animation;
  m_returnAnimation = -1;
  m_queuedAnimation = -1;
  m_bLoop = loop ? 1 : 0;
  m_bPlaying = 1;
  if (proPuppetManager* manager = proPuppetManager::GetInstance())
    m_pPuppet->m_shadow = manager->GetShadowOf(animation);
}

void proPuppetAnimState::PlayRandomPhase(i32 animation, i32 played, bool loop) {
  Play(animation, played, loop);
  const u32 frames = static_cast<u32>(m_lastFrame + 1.f);
  // Guards the modulo below against a zero divisor; the animation then starts at its beginning.
  if (frames == 0) return;
  // A random frame is turned back into milliseconds: with last frame 29 and a rate of 30, a draw
  // of 15 gives 15 / 0.03 = 500 ms, which the next Advance turns into frame 15 or a little later.
  m_elapsed = static_cast<f32>(static_cast<u32>(plCrt::Rand()) % frames) / (m_frameRate * 0.001f);
}

f32 proPuppetAnimState::Progress() const {
  // Both ends count: frames 0 to 29 span 30, so frame 15 is a progress of 0.5.
  const f32 span = m_lastFrame - m_firstFrame + 1.f;
  return span != 0.f ? (m_frame - m_firstFrame) / span : 0.f;
}

void proPuppetAnimState::SetLastFrame() {
  m_bPlaying = 0;
  // The pose held is one frame short of the last, the same one Advance leaves when an animation
  // runs out.
  m_frame = m_lastFrame - 1.f;
}

f32 proPuppetAnimState::ShownFrame() const {
  if (m_pTimeSource) return m_pTimeSource->GetCurrentFrame();
  // This comes back to m_frame itself, except for a zero span, which shows the first frame.
  return m_firstFrame + Progress() * (m_lastFrame - m_firstFrame + 1.f);
}

void proPuppetAnimState::Advance(f32 frameTime) {
  // A time source replaces the puppet's own clock: queue, loop and return handling are all passed
  // over while it is set.
  if (m_pTimeSource) {
    m_frame = m_pTimeSource->GetCurrentFrame();
    return;
  }
  if (m_queuedAnimation != -1 && m_queueDelay > 0.f) {
    // The delay is counted in seconds, the frame time in milliseconds.
    m_queueDelay -= frameTime * 0.001f;
    if (m_queueDelay < 0.f) {
      // Play clears the return animation, so it is carried across the switch to the queued one.
      const i32 kept = m_returnAnimation;
      Play(m_queuedAnimation, m_queuedAnimation, m_bLoop != 0);
      m_returnAnimation = kept;
      m_queuedAnimation = -1;
    }
  }
  if (!m_bPlaying) return;
  m_elapsed += frameTime;
  // The frame is worked out anew from the total elapsed time: 500 ms at a rate of 30 is frame 15.
  m_frame = m_elapsed * m_frameRate * 0.001f;
  if (m_frame < m_lastFrame) return;
  // Time beyond the end is dropped, so a loop begins again from zero elapsed time.
  m_elapsed = 0.f;
  if (m_bLoop) return;
  m_bPlaying = 0;
  m_frame = m_lastFrame - 1.f;
  // A queued animation takes precedence: the return animation waits as long as one is pending.
  if (m_queuedAnimation == -1 && m_returnAnimation != -1) {
    m_pAttachedProjectile = nullptr;
    // Copied because a successful Play resets the field.
    const i32 following = m_returnAnimation;
    // The puppet plays the return animation (through its banner table).
    m_pPuppet->Play(following, true);
    // Play returns early when the kind lacks the motion, which would leave the field set.
    m_returnAnimation = -1;
  }
}

// ---- the puppet -------------------------------------------------------------------------

proPuppetIA::proPuppetIA() {
  m_pRenderEntry = KR_NEW(krMEMCAT_PUPPET, crwRenderEntry);
  m_pAnimState = KR_NEW(krMEMCAT_PUPPET, proPuppetAnimState, this);
}

proPuppetIA::~proPuppetIA() {
  cForgetLinked(this);
  // A unit that goes leaves its chief, whoever destroys it.
  if (auto* chief = static_cast<proTaskChief*>(m_pChief)) chief->RemoveMember(this);
  DestroyChief();
  KR_DELETE(m_pAnimState);
  KR_DELETE(m_pRenderEntry);
}

void proPuppetIA::CreateChief() {
  if (!m_pTaskChief) m_pTaskChief = KR_NEW(krMEMCAT_PUPPET, proPuppetChief, this);
}

void proPuppetIA::DestroyChief() {
  proPuppetChief* chief = m_pTaskChief;
  // Cleared before the chief is destroyed, so that GetTask and HasRunningTask find no task while
  // it is torn down.
  m_pTaskChief = nullptr;
  // Its task goes with it.
  if (chief) KR_DELETE(chief);
}

void proPuppetIA::DetachTask() {
  proActionManager* manager = proActionManager::GetInstance();
  // Only the manager lets go of the task; the chief still owns it, and DestroyChief or DeleteTask
  // frees it.
  if (manager && m_pTaskChief && m_pTaskChief->GetTask()) manager->RemovePuppetTask(m_pTaskChief->GetTask());
}

void proPuppetIA::DropPlan() {
  DetachTask();
  DestroyChief();
  // With the chief gone, Reevaluate answers false until CreateChief makes another.
  m_bNewBehaviour = 1;
}

proActionTask* proPuppetIA::GetTask() const { return m_pTaskChief ? m_pTaskChief->GetTask() : nullptr; }

bool proPuppetIA::HasRunningTask() const {
  const proActionTask* task = GetTask();
  return task && !task->IsFinished();
}

bool proPuppetIA::Reevaluate() {
  // A true answer means that the chief was asked, not that an errand began: ChooseTask can still
  // find no destination.
  if (!m_pTaskChief || m_presence != kShown || IsOutOfPlay()) return false;
  ChooseTask(m_pTaskChief->GetNextTaskType());
  return true;
}

void proPuppetIA::ChooseTask(i32 type) {
  proActionManager* actions = proActionManager::GetInstance();
  // A running errand is not interrupted; a new one is made only once the old one is finished or
  // gone.
  if (!m_pTaskChief || !actions || HasRunningTask()) return;
  auto* home = static_cast<entBase*>(m_pHome);
  entBase* destination = nullptr;
  if (type == proDefineTask::kErrandWork && HasWorkplace())
    destination = static_cast<entBase*>(m_pOwner);
  else if (type == proDefineTask::kErrandHome)
    destination = home;
  // Type -1, a missing home and a missing workplace all end here, leaving the chief's finished
  // task as it was.
  if (!destination) return;
  // A resident goes to work from its house and comes back there.
  kmPnt3<float> from(m_position[0], m_position[1], m_position[2]);
  if (type == proDefineTask::kErrandWork && home) proGeneralServices::Get().entityPosition(home, from);
  // The finished task is removed from the manager and freed before its successor is made.
  m_pTaskChief->DeleteTask();
  if (proActionTask* task = proDefineTask::Errand(type, this, from, destination, nullptr)) actions->AddPuppetTask(task);
}

void proPuppetIA::UpdateActive(f32 frameTime) {
  if (!HasRunningTask()) Reevaluate();
  if (m_presence != kHiddenForAWhile) return;
  m_countdown -= frameTime;
  if (m_countdown >= 0.f) return;
  // Shown has to be set first, because Reevaluate refuses a puppet in any other presence.
  m_presence = kShown;
  Reevaluate();
}

bool proPuppetIA::IsBusy() const { return IsOutOfPlay() || m_presence != kShown; }

void proPuppetIA::RetryTaskAction() {
  proActionTask* task = GetTask();
  if (!task) return;
  // Repeats the task's first path search on a copy, so the outcome can be tested while the task's
  // own actions stay unchanged.
  const auto& actions = task->GetActions();
  const auto first = std::find_if(actions.begin(), actions.end(),
                                  [](const proActionBase* a) { return a->GetID() == proACTION_SEARCH_PATH; });
  if (first == actions.end()) return;
  const auto* search = proActionCast<proActionSearchPath>(*first);
  auto* trial = proActionCast<proActionSearchPath>(search->Clone());
  if (!trial) return;
  trial->SetTask(task);
  trial->SetOrigin(search->GetOrigin());
  trial->SetDestination(search->GetDestination());
  trial->SetSearchMode(search->GetSearchMode());
  const i32 answer = trial->Execute(0.f);
  KR_DELETE(trial);
  // A search that is done leaves the task running. Any other answer takes the task from the
  // manager and hides the puppet; as kHidden is not kHiddenForAWhile, the countdown in
  // UpdateActive does not bring it back.
  if (answer == proSTEP_DONE) return;
  DetachTask();
  m_presence = kHidden;
}

void proPuppetIA::SetKind(proPuppetGraphics* kind) {
  m_pKind = kind;
  // The animations are needed from here on: Play does nothing for one the kind does not hold.
  if (kind) kind->EnsureLoaded();
}

void proPuppetIA::SetCrowdMode() {
  proPuppetManager* manager = proPuppetManager::GetInstance();
  // The puppet leaves the active list before it enters the crowd list, so that it is not in both.
  // A repeated call adds nothing, and without a manager only the mode changes.
  if (m_mode == kModeActive && manager) manager->RemoveFromActiveList(this);
  if (m_mode == kModeCrowd) return;
  m_mode = kModeCrowd;
  if (manager) manager->AddToCrowdList(this);
}

void proPuppetIA::SetActiveMode() {
  proPuppetManager* manager = proPuppetManager::GetInstance();
  if (m_mode == kModeCrowd && manager) manager->RemoveFromCrowdList(this);
  if (m_mode == kModeActive) return;
  m_mode = kModeActive;
  if (manager) manager->AddToActiveList(this);
}

void proPuppetIA::Play(i32 animation, bool loop) {
  // The comparison uses the animation asked for, not its banner variant. Asking again for the
  // current one neither restarts it nor changes its loop flag.
  if (m_bRemoved || !m_pAnimState || animation == m_pAnimState->m_currentAnimation) return;
  const proPuppetManager* manager = proPuppetManager::GetInstance();
  const i32 played = m_bBanner && manager ? manager->GetBannerOf(animation) : animation;
  const proPuppetMotion* motion = m_pKind ? m_pKind->GetAnimation(played) : nullptr;
  // A kind without the motion leaves the puppet playing what it had.
  if (!motion) return;
  m_pAnimState->m_firstFrame = motion->m_firstFrame;
  m_pAnimState->m_lastFrame = motion->m_lastFrame;
  m_pAnimState->ClearTimeSource();
  m_pAnimState->Play(animation, played, loop);
}

void proPuppetIA::PlayRandomPhase(i32 animation, bool loop) {
  if (m_bRemoved || !m_pAnimState || animation == m_pAnimState->m_currentAnimation) return;
  const proPuppetManager* manager = proPuppetManager::GetInstance();
  const i32 played = m_bBanner && manager ? manager->GetBannerOf(animation) : animation;
  const proPuppetMotion* motion = m_pKind ? m_pKind->GetAnimation(played) : nullptr;
  if (!motion) return;
  // The frame range has to be in place before the state is started, since the random phase is
  // drawn from the last frame.
  m_pAnimState->m_firstFrame = motion->m_firstFrame;
  m_pAnimState->m_lastFrame = motion->m_lastFrame;
  m_pAnimState->ClearTimeSource();
  m_pAnimState->PlayRandomPhase(animation, played, loop);
}

void proPuppetIA::TakeBanner(i32 animation) {
  m_bBanner = 1;
  if (!m_pAnimState) return;
  // The banner changes what the animation shows: it starts again. A kind
  // without the banner's motion keeps what it plays, so that what is saved
  // next is what was read.
  const i32 playing = m_pAnimState->m_currentAnimation;
  // Without this reset, PlayRandomPhase would return at once when asked for the animation already
  // current, and the banner variant would not be chosen.
  m_pAnimState->m_currentAnimation = proPUPPET_ANIM_NONE;
  PlayRandomPhase(animation, true);
  if (m_pAnimState->m_currentAnimation == proPUPPET_ANIM_NONE) m_pAnimState->m_currentAnimation = playing;
}

void proPuppetIA::PlayOnceThen(i32 animation, i32 following) {
  if (m_bRemoved) return;
  Play(animation, false);
  // Set after Play, which clears it.
  m_pAnimState->SetReturnAnimation(following);
}

bool proPuppetIA::IsVisible(const f32 cameraPosition[3], const f32 cameraDirection[3], f32 skipDistance,
                            bool (*sphereVisible)(const f32[3], f32, const void*), const void* view) {
  // The depth is measured along the view direction, not as a straight distance: from a camera at
  // the origin looking along x, a puppet at (300, 400, 0) has depth 300. A puppet behind the
  // camera gets a negative depth and passes the distance test, which leaves it to the sphere test.
  // The value is kept, as DrawNear and DrawFar choose by it.
  m_viewDepth = 0.f;
  for (int i = 0; i < 3; ++i) m_viewDepth += (m_position[i] - cameraPosition[i]) * cameraDirection[i];
  if (m_viewDepth > skipDistance) return false;
  return !sphereVisible || sphereVisible(m_position, kVisibleRadius, view);
}

bool proPuppetIA::InRange(f32 range, const f32 target[3]) const {
  if (genGeneralController::IsGameStopped()) return false;
  f32 d2 = 0.f;
  for (int i = 0; i < 3; ++i) d2 += (m_position[i] - target[i]) * (m_position[i] - target[i]);
  // Squares are compared, which saves the root; a target at exactly the range counts as within it.
  return d2 <= range * range;
}

void proPuppetIA::AddTargeted() {
  if (proPuppetManager* manager = proPuppetManager::GetInstance()) manager->AddTargeted(this);
  m_bTargeted = 1;
}

// ---- shooting ----------------------------------------------------------------------

namespace {

// Arrows leave the bow this high above the archer's feet.
constexpr f32 kBowHeight = 200.f;
// Added to a direction's angle to make a heading, because the figure faces its local -y axis. A
// target straight along +x has angle 0 and gives a heading of a quarter turn, which the draw
// matrix uses to turn -y towards +x.
constexpr f32 kQuarterTurn = 3.14159265358979f * 0.5f;

kmPnt3<float> PointOf(const f32 p[3]) { return kmPnt3<float>(p[0], p[1], p[2]); }

}  // namespace

bool proPuppetIA::CanShootAt(const proPuppetIA& target) const {
  // The same start point as in ShootAt, so the test and the launch agree.
  const kmPnt3<float> start(m_position[0], m_position[1], m_position[2] + kBowHeight);
  return proProjectile::IsInRange(start, PointOf(target.m_position), true);
}

void proPuppetIA::FaceEntity(const entBase* entity) {
  kmPnt3<float> origin, yAxis, corners[4];
  if (!entity || !proPathServices::Get().entityFrame(entity, origin, yAxis, corners)) return;
  // The puppet squares up to the entity's y axis instead of aiming at its origin. With the entity
  // 10 units away along +x and its y axis also along +x, the product below is -10, and the half
  // turn makes the puppet look along +x.
  f32 angle = std::atan2(-yAxis.y, -yAxis.x);
  // Looking the face's way from behind it would look away from it.
  const f32 towards = (origin.x - m_position[0]) * -yAxis.x + (origin.y - m_position[1]) * -yAxis.y;
  if (towards < 0.f) angle += 2.f * kQuarterTurn;
  m_heading = angle + kQuarterTurn;
}

bool proPuppetIA::ShootAt(f32 damage, proPuppetIA* target, f32) {
  if (!target) return false;
  // The puppet turns to its target even when no arrow leaves.
  m_heading = std::atan2(target->m_position[1] - m_position[1], target->m_position[0] - m_position[0]) + kQuarterTurn;
  proProjectileManager* projectiles = proProjectileManager::GetInstance();
  // A soldier's chief is a troop chief: its side is the arrow's.
  auto* chief = static_cast<proTaskChief*>(m_pChief);
  bool shot = false;
  if (projectiles) {
    std::unique_ptr<proProjectile> arrow = projectiles->MakeProjectile();
    // A missing arrow sprite draws the first one.
    const u32 sprite = static_cast<u32>(std::max(projectiles->GetArrowSprite(), 0));
    const kmPnt3<float> start(m_position[0], m_position[1], m_position[2] + kBowHeight);
    // The damage loses its fraction in the conversion: 12.9 is launched as 12.
    shot = arrow->Launch(sprite, static_cast<i32>(damage), start, PointOf(target->m_position), target, 0.f, 0.f, 0.f,
                         chief && chief->IsPlayer() ? 1 : 0, 0.f);
    // Ownership passes to the manager only for a launched arrow; a failed one is freed at the end
    // of this block.
    if (shot) projectiles->AddProjectile(std::move(arrow));
  }
  if (!shot) {
    Play(proPUPPET_ANIM_WAIT, true);
    return false;
  }
  Play(proPUPPET_ANIM_ATTACKBOW, false);
  // The volley counts only shots of a puppet owned by a chief, not those of one owned by a camp.
  if (m_ownerType == kOwnerChief && chief) chief->AddVolleyShot();
  return true;
}

bool proPuppetIA::Serialize(krStreamIO& stream) {
  const bool reading = stream.GetSerializeMode() == krSERIALIZE_LOAD;
  u32 version = kVersion;
  if (!krStreamMove(&stream, &version, 4)) return false;
  // A record of a later version has an unknown layout and is refused.
  if (version > kVersion) return false;
  // Starts from the value already held, so a record too old to carry the key leaves it as it is.
  u32 owner = m_savedOwner;
  if (version >= 3 && (!SerializeKey(stream, m_pOwner, &owner) || !krStreamMove(&stream, &m_ownerType, 4)))
    return false;
  if (version >= 2) {
    // The puppet's own key, recorded against it when read.
    if (g_pLinkTable && (!reading || g_pLinkTable->HasMaps())) {
      // The result of the table's call is not used here, so the stream position tells whether the
      // four bytes were moved.
      const u32 at = stream.Tell();
      g_pLinkTable->SerializePuppetAddress(&stream, this);
      if (stream.Tell() != at + 4) return false;
    } else {
      u32 self = 0;
      if (!krStreamMove(&stream, &self, 4)) return false;
    }
    // From version 3 on the record carries the owner key twice, and the value read last is the one
    // kept.
    if (!SerializeKey(stream, m_pOwner, &owner)) return false;
  }
  u32 package = m_savedPackage;
  if (version >= 1 && !SerializeKey(stream, m_pTroopPackage, &package)) return false;
  u32 reserved = 0;
  i32 animation = m_pAnimState ? m_pAnimState->m_currentAnimation : -1;
  // The order and sizes are the file format, 70 bytes in all. The chain stops at the first failed
  // move, and fields read up to then keep their new values.
  const bool ok = krStreamMove(&stream, m_position, 12) && krStreamMove(&stream, m_previousPosition, 12) &&
                  krStreamMove(&stream, m_lateralOffset, 12) && krStreamMove(&stream, &m_viewDepth, 4) &&
                  krStreamMove(&stream, &m_kindIndex, 4) && krStreamMove(&stream, &m_countdown, 4) &&
                  krStreamMove(&stream, &m_heading, 4) && krStreamMove(&stream, &reserved, 4) &&
                  krStreamMove(&stream, &m_taskValue, 4) && krStreamMove(&stream, &m_shadow, 1) &&
                  krStreamMove(&stream, &m_mode, 1) && krStreamMove(&stream, &m_taskBytes[0], 1) &&
                  krStreamMove(&stream, &m_taskBytes[1], 1) && krStreamMove(&stream, &m_presence, 1) &&
                  krStreamMove(&stream, &m_taskByte, 1) && krStreamMove(&stream, &animation, 4);
  if (!ok || !reading) return ok;
  m_savedOwner = owner;
  m_savedPackage = package;
  proPuppetManager* manager = proPuppetManager::GetInstance();
  u32 index = m_kindIndex;
  // The kind has to be known before the animation is restored, since Play looks the motion up in
  // it.
  SetKind(manager ? manager->GetKind(index) : nullptr);
  m_kindIndex = index;
  // The record's shadow and mode are the manager's to set again: the mode
  // follows the list the loader puts the puppet in.
  m_mode = kModeNone;
  if (animation == proPUPPET_ANIM_DEAD) {
    Play(proPUPPET_ANIM_DEAD, false);
    // A dead puppet is shown lying at once instead of falling again after each load.
    m_pAnimState->SetLastFrame();
    if (proActionManager* actions = proActionManager::GetInstance()) actions->GetGlobalChiefA().AddToFirstList(this);
  } else if (animation >= 0 && animation < static_cast<i32>(proPUPPET_ANIM_COUNT)) {
    // The record holds the animation but no frame or loop flag, so it resumes looping at a random
    // phase.
    PlayRandomPhase(animation, true);
  }
  return true;
}

void proPuppetIA::JoinSavedPackage() {
  // A package the link table does not know leaves the unit without one.
  if (const proPuppetHooks& hooks = proGetPuppetHooks(); m_savedPackage && hooks.m_pJoinSavedPackage)
    hooks.m_pJoinSavedPackage(this, m_savedPackage);
}

void proPuppetIA::Relink() {
  if (!m_pTroopPackage) {
    const proPuppetHooks& hooks = proGetPuppetHooks();
    void* owner = hooks.m_pFindEntity ? hooks.m_pFindEntity(m_savedOwner) : nullptr;
    // A saved camp owner stays a camp. Any other type becomes a chief as soon as the owner is
    // found, unless the hook recognises a training camp.
    if (m_ownerType != kOwnerCamp && owner) {
      m_ownerType = kOwnerChief;
      if (hooks.m_pIsTrainingCamp && hooks.m_pIsTrainingCamp(owner)) m_ownerType = kOwnerCamp;
      // A troop's chief takes the unit back among its members.
      if (proTaskChief* chief = hooks.m_pChiefOf ? hooks.m_pChiefOf(owner) : nullptr; chief && !m_bRemoved)
        chief->AddMember(this);
    }
    // An owner that was not found leaves a null pointer here.
    m_pOwner = owner;
  }
  m_savedOwner = 0;
}

namespace {

// Past this view depth a far puppet's sprite takes the manager's scale.
constexpr f32 kFarScaleDepth = 20000.f;

// A shadow under a puppet whose animation casts one.
void AddPuppetShadow(const proPuppetIA& puppet) {
  proPuppetModule* module = proPuppetModule::GetInstance();
  if (puppet.m_shadow >= 0 && module && module->GetShadows()) module->GetShadows()->AddShadow(puppet.m_position);
}

}  // namespace

// Chooses a sprite over the 3D actor: at depth 8000 a puppet is a sprite with the camera flag set
// and an actor without it. A motion of -1 has no sprite, so the actor is tried at any depth.
bool proPuppetNearAsSprite(bool cameraFlag, i32 crowdMotion, f32 viewDepth) {
  constexpr f32 kSpriteDepthWithFlag = 5000.f;
  constexpr f32 kSpriteDepth = 20000.f;
  return crowdMotion != -1 && viewDepth >= (cameraFlag ? kSpriteDepthWithFlag : kSpriteDepth);
}

void proPuppetIA::DrawNear() {
  if (!m_pKind || !m_pAnimState) return;
  // The actor is shared, so it has to point at this puppet before PlaceForPuppet reads heading and
  // position from it.
  m_pKind->m_pCurrentPuppet = this;
  m_pKind->PlaceForPuppet();
  if (m_pAnimState->m_playedAnimation == -1) return;
  AddPuppetShadow(*this);
  proPuppetManager* manager = proPuppetManager::GetInstance();
  const bool flag = manager && manager->GetCameraFlag();
  const f32 scale = flag ? manager->GetScale()[0] : 1.f;
  if (proPuppetNearAsSprite(flag, m_pKind->GetCrowdMotion(m_pAnimState->m_playedAnimation), m_viewDepth)) {
    DrawSprite(scale);
    return;
  }
  m_pKind->ApplyAnimation(*m_pAnimState);
  // Placed a second time because the first placement used scale 1, while the actor is drawn at the
  // camera's scale.
  m_pKind->PlaceForPuppet(scale);
  // A kind whose scene built nothing keeps its sprite.
  if (!manager || !manager->DrawKind3D(m_pKind)) DrawSprite(scale);
}

void proPuppetIA::DrawFar() {
  if (!m_pKind || !m_pAnimState) return;
  // Vehicles and animations without a sprite are handed to DrawNear, which adds the shadow itself;
  // returning right after keeps it to one shadow.
  if (m_pKind->m_bVehicle || m_pKind->GetCrowdMotion(m_pAnimState->m_playedAnimation) < 0) {
    DrawNear();
    return;
  }
  if (m_pAnimState->m_playedAnimation == -1) return;
  AddPuppetShadow(*this);
  const proPuppetManager* manager = proPuppetManager::GetInstance();
  // A depth of exactly 20000, or a clear camera flag, keeps the sprite at scale 1.
  const bool scaled = manager && manager->GetCameraFlag() && m_viewDepth > kFarScaleDepth;
  DrawSprite(scaled ? manager->GetScale()[0] : 1.f);
}

void proPuppetIA::DrawSprite(f32 scale) {
  if (!m_pKind || !m_pAnimState || !m_pRenderEntry) return;
  const i32 motion = m_pKind->GetCrowdMotion(m_pAnimState->m_playedAnimation);
  proPuppetModule* module = proPuppetModule::GetInstance();
  if (motion < 0 || !module) return;
  crwRenderEntry& entry = *m_pRenderEntry;
  entry.m_motion = motion;
  // The same matrix as in PlaceForPuppet; the two have to change together, or a puppet would jump
  // or turn when it switches between sprite and actor.
  const f32 c = std::cos(m_heading) * scale, s = std::sin(m_heading) * scale;
  kmMatrix4& m = entry.m_world;
  m.SetIdentity();
  m.m[0] = c;
  m.m[1] = s;
  m.m[4] = -s;
  m.m[5] = c;
  m.m[10] = scale;
  m.m[12] = m_position[0];
  m.m[13] = m_position[1];
  m.m[14] = m_position[2];
  // The sprite takes the fraction of the animation played, not a frame number: frame 15 of 0 to 29
  // gives 0.5.
  entry.m_phase = m_pAnimState->Progress();
  // The module receives the address of the puppet's own entry, which the next DrawSprite call
  // fills again and the destructor frees.
  module->QueueCrowdEntry(&entry);
}
