// What the building prototypes ask of the construction menu, which sits in
// the game screens above them: a building whose [MENU] PanelID names an
// entry gets its button there, a bonus building its button of the bonus
// bar, and the menu orders its columns once the prototypes are read. The
// construction panel fills the slots while it lives; an empty slot leaves
// the prototype out of the menu.
#pragma once

#include <functional>

#include "Core/krStringBasic.h"

class gmoConstructionNode;
class proPrototype;

struct proConstructionMenuHooks {
  // The node of the new button, null when no entry has that name.
  std::function<gmoConstructionNode*(const krString& entry, proPrototype* prototype)> attach;
  std::function<void(proPrototype* prototype)> addBonusButton;
  // The columns ordered and the buttons re-evaluated after a read.
  std::function<void()> arrange;
  // The cheat under which every technology requirement counts as met.
  std::function<bool()> freeTechno;

  static proConstructionMenuHooks& Get() {
    static proConstructionMenuHooks hooks;
    return hooks;
  }
};
