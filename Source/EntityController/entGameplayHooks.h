// What the gameplay actions of an entity ask of the layers above the entity
// core: the city's treasury, the floating numbers and sounds of the unit
// display, the game screen and the army generals. Each is empty until its
// subsystem fills it; an empty one answers as a world without that
// subsystem would: no gold, nothing shown, not in play, no general attacking.
#pragma once

#include <functional>

#include "Core/krTypes.h"
#include "Math/kmPnt3.h"

class entBase;

struct entGameplayHooks {
  std::function<f32()> cityGold;
  // Adds the amount (negative: pays it).
  std::function<void(f32 amount)> changeCityGold;
  std::function<void(f32 amount, const kmPnt3<float>& position, u32 colour)> showFloatingNumber;
  std::function<void(const char* name)> playSound;
  // The game screen is in play (not the landscape editor nor a menu).
  std::function<bool()> screenInPlay;
  std::function<bool()> generalAttacking;
  // The game clock's time, milliseconds.
  std::function<u64()> gameTime;
  // The city's whole multiplier of demolition refunds (1 when empty).
  std::function<i32()> demolitionCostFactor;
  // The sound module's 3D sounds of an entity: stopped, and attached again
  // from its prototype.
  std::function<void(entBase* entity)> stopEntitySounds;
  std::function<void(entBase* entity)> attachEntitySound;
  // The unit display's info view: reset with the entity as its current
  // one, and a road transfer drawn between two entities (its kind picks the
  // look). Its floating icons are those of entGarrisonServices.
  std::function<void(entBase* entity)> resetShowInfo;
  std::function<void(entBase* from, entBase* to, i32 kind)> addRoadTransfer;
  // An entity that goes is no longer shown nor led to.
  std::function<void(const entBase* entity)> forgetShownEntity;
  // The game-mode screen's state (15 the landscape editor, 18 in play);
  // -1 without screens.
  std::function<i32()> screenState;
  // The adviser shows the message of a text key.
  std::function<void(const char* key)> advisorMessage;
  // The adviser's city hint, shown while the tutorial's "ShowMessageSim" is on.
  std::function<void(const char* key)> advisorMessageSim;

  static entGameplayHooks& Get() {
    static entGameplayHooks hooks;
    return hooks;
  }
};
