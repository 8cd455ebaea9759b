// A live puppet: one animated townsman, worker or soldier, owned by the
// puppet manager; and its animation state.
#pragma once

#include <memory>

#include "Core/krTypes.h"
#include "PrototypeController/crwPageContent.h"
#include "PrototypeController/proFrameSource.h"

class entBase;
class krStreamIO;
class proActionTask;
class proPuppetChief;
class proPuppetGraphics;
class proPuppetIA;

class proPuppetAnimState {
 public:
  static constexpr f32 kFrameRate = 30.f;

  explicit proPuppetAnimState(proPuppetIA* puppet) : m_pPuppet(puppet) {}
  virtual ~proPuppetAnimState() = default;

  void Play(i32 animation, i32 played, bool loop);
  // As Play, starting at a random whole frame.
  void PlayRandomPhase(i32 animation, i32 played, bool loop);
  f32 Progress() const;
  // Frame time in milliseconds.
  void Advance(f32 frameTime);
  void SetLastFrame();
  void SetReturnAnimation(i32 n) { m_returnAnimation = n; }
  // The frame follows the source (null: the state's own clock again).
  void SetTimeSource(const proFrameSource* source) { m_pTimeSource = source; }
  void ClearTimeSource() { m_pTimeSource = nullptr; }
  // The frame to show: the time source's, or the clock's place in the
  // motion's frames.
  f32 ShownFrame() const;
  void SetQueuedAnimation(i32 n, f32 delaySeconds) {
    m_queuedAnimation = n;
    m_queueDelay = delaySeconds;
  }

  void* m_pAttachedProjectile = nullptr;
  proPuppetIA* m_pPuppet;
  const proFrameSource* m_pTimeSource = nullptr;
  i32 m_currentAnimation = -1;
  i32 m_playedAnimation = -1;
  i32 m_returnAnimation = -1;
  i32 m_queuedAnimation = -1;
  f32 m_firstFrame = 0.f;
  f32 m_lastFrame = 0.f;
  f32 m_frame = 0.f;
  f32 m_elapsed = 0.f;
  f32 m_queueDelay = 0.f;
  u8 m_bLoop = 0;
  u8 m_bPlaying = 1;
  f32 m_frameRate = kFrameRate;
};

class proPuppetIA {
 public:
  enum OwnerType : i32 { kOwnerNone = 0, kOwnerEntity = 1, kOwnerChief = 2, kOwnerCamp = 3, kOwnerDead = 255 };
  enum Mode : u8 { kModeNone = 0, kModeCrowd = 1, kModeActive = 2 };
  // The presence byte: shown, hidden (inside a building, aboard), or
  // hidden until the countdown runs out.
  enum Presence : u8 { kShown = 0, kHidden = 1, kHiddenForAWhile = 2 };
  static constexpr u32 kVersion = 3;
  static constexpr f32 kVisibleRadius = 200.f;

  proPuppetIA();
  virtual ~proPuppetIA();
  proPuppetIA(const proPuppetIA&) = delete;
  proPuppetIA& operator=(const proPuppetIA&) = delete;

  void SetKind(proPuppetGraphics* kind);
  void SetCrowdMode();
  void SetActiveMode();

  // Nothing for a removed puppet or the animation already current.
  void Play(i32 animation, bool loop);
  void PlayRandomPhase(i32 animation, bool loop);
  void PlayOnceThen(i32 animation, i32 following);

  // The view depth (kept) and the sphere test against the camera; false
  // beyond the skip distance.
  bool IsVisible(const f32 cameraPosition[3], const f32 cameraDirection[3], f32 skipDistance,
                 bool (*sphereVisible)(const f32 centre[3], f32 radius, const void* view), const void* view);
  bool InRange(f32 range, const f32 target[3]) const;
  void AddTargeted();
  bool IsTargeted() const { return m_bTargeted != 0; }
  // Removed from play or lying dead.
  bool IsOutOfPlay() const { return m_bRemoved != 0 || m_ownerType == kOwnerDead; }
  // Whether an arrow loosed 200 above the puppet could reach the other one.
  bool CanShootAt(const proPuppetIA& target) const;
  // Turns towards the target and looses an arrow at it, whose damage is
  // its chance in a hundred to kill: the bow animation and, for a led
  // soldier, the shot counted in its chief's volley; the wait animation
  // when the arrow cannot reach. The delay is not read. Whether it flew.
  bool ShootAt(f32 damage, proPuppetIA* target, f32 delay);
  // Turns towards the entity's face (the way its negated Y axis points,
  // turned round when the puppet stands behind it); nothing for an entity
  // without a frame.
  void FaceEntity(const entBase* entity);
  // Carries its troop's banner: the animation plays again from a random
  // frame in its banner form; a kind without that form plays on unchanged.
  void TakeBanner(i32 animation);

  // The townsperson's own chief, made with the puppet; null for a soldier.
  void CreateChief();
  proPuppetChief* GetTaskChief() const { return m_pTaskChief; }
  // The chief and its task are destroyed.
  void DestroyChief();
  // The task of the puppet's chief leaves the action manager's puppet list;
  // it is not destroyed.
  void DetachTask();
  // The puppet drops its plan and chooses a new behaviour.
  void DropPlan();
  // The chief's current task, null without one.
  proActionTask* GetTask() const;
  // The chief has a current task that is not finished.
  bool HasRunningTask() const;
  // A shown townsperson with a chief takes the errand its chief proposes;
  // false for one without a chief, hidden, or out of play.
  bool Reevaluate();
  // The errand of the type (work: to the workplace, from home when it has
  // one; home: to the home) built and handed to the action manager; nothing
  // without the destination or the manager. An earlier task of the chief
  // that no longer runs is dropped first.
  void ChooseTask(i32 type);
  // The active puppet's frame (milliseconds): a townsperson without a
  // running task re-evaluates; one hidden for a while comes back when its
  // countdown runs out.
  void UpdateActive(f32 frameTime);
  // Whether its house leaves it alone: it is out of play or not shown (at
  // work, at home, aboard).
  bool IsBusy() const;
  // Its errand's route is searched again from the task's first search; when
  // none is found any more the task stops running (it stays the chief's)
  // and the townsperson stays hidden where it is.
  void RetryTaskAction();
  // Whether the townsperson works somewhere (an entity owns it).
  bool HasWorkplace() const { return m_pOwner && m_ownerType == kOwnerEntity; }

  // One record of "proPuppetManager.situation". Reading refuses versions
  // above 3 (false): the record's length is unknown.
  bool Serialize(krStreamIO& stream);
  // Once the whole entry is read: a unit joins the troop package of its
  // saved key.
  void JoinSavedPackage();
  // After a load: the owner's saved key becomes its live object.
  void Relink();

  // Near puppets: a shadow under the puppet, then the kind's actor posed as
  // the puppet and drawn in 3D (scaled by the manager's scale under the
  // camera's flag), or its sprite from 5000 (flag) or 20000 on. A kind
  // without an actor draws the sprite.
  void DrawNear();
  // Far puppets: a shadow and a sprite, scaled under the camera's flag past
  // 20000; a vehicle, or an animation without sprites, is drawn near.
  void DrawFar();
  // Drawing as a crowd sprite of the kind's motion for the played animation.
  void DrawSprite(f32 scale);

  crwRenderEntry* m_pRenderEntry = nullptr;
  proPuppetAnimState* m_pAnimState = nullptr;
  proPuppetGraphics* m_pKind = nullptr;
  void* m_pChief = nullptr;
  void* m_pOwner = nullptr;
  i32 m_ownerType = kOwnerNone;
  void* m_pTarget = nullptr;
  f32 m_position[3] = {0.f, 0.f, 0.f};
  f32 m_previousPosition[3] = {0.f, 0.f, 0.f};
  f32 m_viewDepth = 0.f;
  u32 m_kindIndex = 0;
  f32 m_countdown = 0.f;
  f32 m_lateralOffset[3] = {0.f, 0.f, 0.f};
  f32 m_heading = 0.f;
  void* m_pLeader = nullptr;
  i32 m_taskValue = 0;
  i8 m_shadow = 0;
  u8 m_mode = kModeNone;
  u8 m_taskBytes[2] = {0, 0};
  u8 m_presence = 0;
  u8 m_taskByte = 0;
  void* m_pHome = nullptr;
  u8 m_bTargeted = 0;
  void* m_pTroopPackage = nullptr;
  u8 m_bRemoved = 0;
  u8 m_bBanner = 0;
  i32 m_walkStyle = 0;
  proPuppetChief* m_pTaskChief = nullptr;  // owned
  // Set when the puppet must choose a new behaviour.
  u8 m_bNewBehaviour = 0;
  // The keys read with the record, until Relink.
  u32 m_savedOwner = 0;
  u32 m_savedPackage = 0;
};

// Whether a near puppet is drawn as a sprite: its animation has a crowd
// motion and it stands at least 5000 deep with the camera's flag, 20000
// without.
bool proPuppetNearAsSprite(bool cameraFlag, i32 crowdMotion, f32 viewDepth);
