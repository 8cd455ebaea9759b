// Not built yet: the kind's actor built from its scene file and the 3D
// drawing of near puppets; every puppet is drawn as a crowd sprite.
//
// A puppet kind of "puppet.ini": the shared graphics of every puppet of the
// kind, its 25 animations and their crowd sprite motions.
#pragma once

#include <array>
#include <memory>

#include "Core/krStringBasic.h"
#include "Core/krTypes.h"

class motActorMotion;
class proPuppetIA;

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

class proPuppetGraphics {
 public:
  static constexpr i32 kTypeId = 42;

  proPuppetGraphics() = default;
  virtual ~proPuppetGraphics() = default;
  proPuppetGraphics(const proPuppetGraphics&) = delete;
  proPuppetGraphics& operator=(const proPuppetGraphics&) = delete;

  i32 GetTypeId() const { return kTypeId; }
  const char* GetClassName() const { return "proPuppetGraphics"; }
  // Loads the kind's animations on first use; answers the loaded flag.
  bool EnsureLoaded();
  bool HasAnimation(i32 n) const { return n >= 0 && n < static_cast<i32>(proPUPPET_ANIM_COUNT) && m_animations[n]; }
  const proPuppetMotion* GetAnimation(i32 n) const { return HasAnimation(n) ? m_animations[n].get() : nullptr; }
  // The crowd motion index of an animation; -1 outside the table.
  i32 GetCrowdMotion(i32 n) const {
    return n >= 0 && n < static_cast<i32>(proPUPPET_ANIM_COUNT) ? m_crowdMotions[n] : -1;
  }

  proPuppetIA* m_pCurrentPuppet = nullptr;
  std::array<std::shared_ptr<proPuppetMotion>, proPUPPET_ANIM_COUNT> m_animations{};
  std::array<i32, proPUPPET_ANIM_COUNT> m_crowdMotions{};
  u32 m_kindIndex = 0;
  u8 m_bLoaded = 0;
  i32 m_probability = 0;
  proPuppetGraphics* m_pGeneric = nullptr;
  i32 m_class = 0;
  krString m_name;
  krString m_sceneFile;
  u8 m_bVehicle = 0;
};
