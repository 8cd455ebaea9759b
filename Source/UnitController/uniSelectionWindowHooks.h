// What the selection window asks of the game screens above it: whether the
// game has been started, the construction menu's category of a prototype
// name (its title's colour), and the in-game panels it closes, resets or
// opens.
// Empty, the game counts as started, no name has a category and no panel
// moves.
#pragma once

#include "Core/krTypes.h"
#include "FrameworkBase/wdServiceSlot.h"

struct uniSelectionWindowHooks {
  wdServiceSlot<bool()> gameStarted{[] { return true; }};
  // 0 to 8, or -1 for a name in no category.
  wdServiceSlot<i32(const char* name)> constructionCategory{[](const char*) { return -1; }};
  // The information panels hidden when an entity is selected.
  wdServiceSlot<void()> hideInfoPanels;
  // Another entity is selected: the population panel's view goes off.
  wdServiceSlot<void()> resetPopulationPanel;
  // An entity is selected: the technology tree closes when shown.
  wdServiceSlot<void()> closeTechnoTree;
  // The panel shown is closed and the city panel opened, as the city
  // button does.
  wdServiceSlot<void()> openCityPanel;

  static uniSelectionWindowHooks& Get() {
    static uniSelectionWindowHooks hooks;
    return hooks;
  }
};
