// The [SCENE] section of a prototype: the puppets standing at its model's
// people dummies and the animations they play.
#pragma once

#include <vector>

#include "Core/krMemSTL.h"
#include "Core/krStringBasic.h"
#include "Core/krTypes.h"

class krINI;
class krStreamIO;

class proSceneDef {
 public:
  virtual ~proSceneDef() = default;
  void ReadIni(krINI& ini);
  // The cache record: version, the animations, the puppet name and the four
  // flags; false when it was not read whole.
  bool Serialize(krStreamIO& stream);

  krVector<i32> m_animations;
  krString m_puppet;
  u8 m_bMovable = 0;
  u8 m_bMilitary = 0;
  u8 m_bAlwaysAnimation = 0;
  u8 m_bUseVirtualDummy = 0;
};

// Not built yet: the scenes of the entities (their puppets, timers and
// drawing) and their manager; this form keeps the phase timers.
class proScene {
 public:
  // Idle 6 to 15 seconds, then play 10 to 19; later idles 10 to 39.
  proScene();
  void UpdateTimer(f32 dt);
  // A scene picks a random animation of its definition for each puppet;
  // -1 when the definition has none.
  static i32 PickAnimation(const proSceneDef& definition);

  u8 m_bAnimating = 0;
  u8 m_bAlwaysAnimated = 0;
  f32 m_idleElapsed = 0.f;
  f32 m_playElapsed = 0.f;
  f32 m_idleDuration = 0.f;
  f32 m_playDuration = 0.f;
};
