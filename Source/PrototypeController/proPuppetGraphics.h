// A puppet kind of "puppet.ini": the shared graphics of every puppet of the
// kind, its 25 animations and their crowd sprite motions. The kind is one
// actor built from its scene file, never drawn on its own: each near puppet
// poses it at its place, with its animation and frame, and draws it.
#pragma once

#include <array>
#include <memory>

#include "Core/krStringBasic.h"
#include "Core/krTypes.h"
#include "SceneObject/sgActor.h"

class kmFrustum;
class motActorMotion;
class proPuppetAnimState;
class proPuppetIA;
class sgDrawContext;
class sgGraphEngine;
class sgLight;

// The puppet animations, numbered as the kinds' sections name them.
enum proPuppetAnim : i32 {
  proPUPPET_ANIM_NONE = -1,
  proPUPPET_ANIM_WALK = 0,
  proPUPPET_ANIM_WAIT = 1,
  proPUPPET_ANIM_ATTACK = 2,
  proPUPPET_ANIM_DEAD = 3,
  proPUPPET_ANIM_WORKER = 4,
  proPUPPET_ANIM_ATTACKBELIER = 5,
  proPUPPET_ANIM_CLIMB = 6,
  proPUPPET_ANIM_ATTACKBOW = 7,
  proPUPPET_ANIM_WALKBANNER = 8,
  proPUPPET_ANIM_WAITBANNER = 9,
  proPUPPET_ANIM_BURN = 10,
  proPUPPET_ANIM_APPLAUSE1 = 11,
  proPUPPET_ANIM_APPLAUSE4 = 14,
  proPUPPET_ANIM_DANCE = 15,
  proPUPPET_ANIM_DRINK = 16,
  proPUPPET_ANIM_ACTION1 = 17,
  proPUPPET_ANIM_ACTION6 = 22,
  proPUPPET_ANIM_WALKCARRYBAG = 23,
  proPUPPET_ANIM_WALKCARRYWATER = 24,
};
constexpr u32 proPUPPET_ANIM_COUNT = 25;
// The animation names in number order.
extern const char* const proPUPPET_ANIM_NAMES[proPUPPET_ANIM_COUNT];

// One animation of a kind: its motion's first and last key frames.
struct proPuppetMotion {
  std::shared_ptr<motActorMotion> m_motion;
  f32 m_firstFrame = 0.f;
  f32 m_lastFrame = 0.f;
};

class proPuppetGraphics : public sgActor {
 public:
  static constexpr i32 kTypeId = 42;

  proPuppetGraphics();
  ~proPuppetGraphics() override = default;

  i32 GetTypeId() const override { return kTypeId; }
  void GetClassName(krString* out) const override { out->Assign("proPuppetGraphics"); }
  bool IsKindOf(i32 typeId) const override { return typeId == kTypeId || sgActor::IsKindOf(typeId); }
  // Loads the kind's animations on first use; answers the loaded flag.
  bool EnsureLoaded();
  bool HasAnimation(i32 n) const { return n >= 0 && n < static_cast<i32>(proPUPPET_ANIM_COUNT) && m_animations[n]; }
  const proPuppetMotion* GetAnimation(i32 n) const { return HasAnimation(n) ? m_animations[n].get() : nullptr; }
  // The crowd motion index of an animation; -1 outside the table.
  i32 GetCrowdMotion(i32 n) const {
    return n >= 0 && n < static_cast<i32>(proPUPPET_ANIM_COUNT) ? m_crowdMotions[n] : -1;
  }

  // Builds the kind's nodes from the resolved scene file for the engine,
  // named after the file's title and hung nowhere; false when the scene
  // built no node (the kind's puppets are then drawn as sprites).
  bool BuildActor(const krString& scenePath, sgGraphEngine* engine);
  bool HasActor() const { return GetChildCount() > 0; }
  // The actor's local matrix: turned about z by the current puppet's
  // heading, at its position, pre-scaled by the scale.
  void PlaceForPuppet(f32 scale = 1.f);
  // Poses the actor with the state's played animation at its frame (or its
  // time source's).
  void ApplyAnimation(const proPuppetAnimState& state);
  // The actor at the time (milliseconds of application time) with its
  // motion applied, its nodes updated by the engine when there is one.
  void UpdateClock(f32 time, sgGraphEngine* engine);
  // The second drawable flag of the actor, both flags of every drawable
  // node below it.
  void SetDrawableTree(bool flag);
  // The meshes' lights: the environment's and the sector's main light, each
  // of weight 1; no shadows cast or received.
  void LightMeshes(sgLight* environment, sgLight* main);
  // Draws the posed actor with the engine in the context; the number of
  // nodes drawn.
  u32 Draw3D(sgGraphEngine* engine, sgDrawContext& context);
  // The culling of scene nodes of this type: the node's sphere against the
  // frustum, kept in its first drawable flag.
  static bool CullCallback(sgNode* node, const kmFrustum& frustum);
  // The animation's motion when the kind has one; null otherwise.
  const std::shared_ptr<motActorMotion>* GetMotionOf(i32 n) const {
    const proPuppetMotion* animation = GetAnimation(n);
    return animation && animation->m_motion ? &animation->m_motion : nullptr;
  }
  const std::shared_ptr<motActorMotion>& GetAppliedMotion() const { return m_appliedMotion; }

  proPuppetIA* m_pCurrentPuppet = nullptr;
  std::array<std::shared_ptr<proPuppetMotion>, proPUPPET_ANIM_COUNT> m_animations{};
  std::array<i32, proPUPPET_ANIM_COUNT> m_crowdMotions{};
  u32 m_kindIndex = 0;
  std::shared_ptr<motActorMotion> m_appliedMotion;
  u8 m_bLoaded = 0;
  i32 m_probability = 0;
  proPuppetGraphics* m_pGeneric = nullptr;
  i32 m_class = 0;
  krString m_name;
  krString m_sceneFile;
  u8 m_bVehicle = 0;
};
