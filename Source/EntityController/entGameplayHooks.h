// What the gameplay actions of an entity ask of the layers above the entity
// core: the city's treasury, the floating numbers and sounds of the unit
// display, the game screen and the army generals. Each is empty until its
// subsystem fills it; an empty one answers as a world without that
// subsystem would: no gold, nothing shown, not in play, no general attacking.
#pragma once

#include "Core/krStringBasic.h"
#include "Core/krTypes.h"
#include "FrameworkBase/wdServiceSlot.h"
#include "Math/kmPnt3.h"

class entBase;

struct entGameplayHooks {
  wdServiceSlot<void(f32 amount, const kmPnt3<float>& position, u32 colour)> showFloatingNumber;
  wdServiceSlot<void(const char* name)> playSound;
  wdServiceSlot<bool()> generalAttacking;
  // The game screens' repair-anytime flag: while it is set, a ruin may be
  // repaired even in a territory an army general holds.
  wdServiceSlot<bool()> repairAnytime;
  // The loading display: its progress raised by one and drawn again.
  wdServiceSlot<void()> raiseLoadingProgress;
  // The game clock's time, milliseconds.
  wdServiceSlot<u64()> gameTime;
  // The city's whole multiplier of demolition refunds (1 when empty).
  wdServiceSlot<i32()> demolitionCostFactor{1};
  // The sound module's 3D sounds of an entity: stopped, and attached again
  // from its prototype.
  wdServiceSlot<void(entBase* entity)> stopEntitySounds;
  wdServiceSlot<void(entBase* entity)> attachEntitySound;
  // The unit display's info view: reset with the entity as its current
  // one, and a road transfer drawn between two entities (its kind picks the
  // look). Its floating icons are those of entGarrisonServices.
  wdServiceSlot<void(entBase* entity)> resetShowInfo;
  wdServiceSlot<void(entBase* from, entBase* to, i32 kind)> addRoadTransfer;
  // An entity that goes is no longer shown nor led to.
  wdServiceSlot<void(const entBase* entity)> forgetShownEntity;
  // An entity that leaves the game is no longer selected (nor the second,
  // the placed or the debug entity of the selection).
  wdServiceSlot<void(const entBase* entity)> forgetSelectedEntity;
  // The information-map labels of the unit display: a text pinned at a
  // world position until the labels are cleared.
  wdServiceSlot<void(const krWString& text, const kmPnt3<float>& position, u32 colour)> addInfoLabel;
  wdServiceSlot<void()> clearInfoLabels;
  // The adviser shows the message of a text key.
  wdServiceSlot<void(const char* key)> advisorMessage;
  // The adviser's city hint, shown while the tutorial's "ShowMessageSim" is on.
  wdServiceSlot<void(const char* key)> advisorMessageSim;

  static entGameplayHooks& Get() {
    static entGameplayHooks hooks;
    return hooks;
  }
};
