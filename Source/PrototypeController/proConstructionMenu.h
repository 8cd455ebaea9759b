// What the building prototypes ask of the construction menu, which sits in
// the game screens above them: a building whose [MENU] PanelID names an
// entry gets its button there, a bonus building its button of the bonus
// bar, and the menu orders its columns once the prototypes are read. The
// construction panel fills the slots while it lives; an empty slot leaves
// the prototype out of the menu.
#pragma once

#include "Core/krStringBasic.h"
#include "FrameworkBase/wdServiceSlot.h"

class gmoConstructionNode;
class proPrototype;

struct proConstructionMenuHooks {
  // The node of the new button, null when no entry has that name.
  wdServiceSlot<gmoConstructionNode*(const krString& entry, proPrototype* prototype)> attach;
  wdServiceSlot<void(proPrototype* prototype)> addBonusButton;
  // The columns ordered and the buttons re-evaluated after a read.
  wdServiceSlot<void()> arrange;
  // The cheat under which every technology requirement counts as met.
  wdServiceSlot<bool()> freeTechno;

  static proConstructionMenuHooks& Get() {
    static proConstructionMenuHooks hooks;
    return hooks;
  }
};
