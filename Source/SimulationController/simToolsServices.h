// What the simulation's editor "Tools" commands and debug switches ask of
// the layers above it: the entity manager's switches and the troops put
// under the mouse (filled by the entity controller), the game screens'
// free-technology cheat, the script library's enemy-camp display and the
// console (filled by the program). An empty slot does nothing.
#pragma once

#include "Core/krTypes.h"
#include "FrameworkBase/wdServiceSlot.h"

// The troops a Tools command puts under the mouse: bowmen of the first
// active keep, enemies without a home, or cavalry of a keep drawn at random.
enum class simTroopCheat : u32 { kBowmen, kEnemies, kCavalry };

struct simToolsServices {
  // The players' constructions switched on or off (off: the history reset,
  // shortage markers hidden and the main keep's crown taken away).
  wdServiceSlot<void(bool active)> setPlayerConstructionsActive;
  // No enemy troop waits for its appearance date any more.
  wdServiceSlot<void()> releaseWaitingEnemies;
  // Every entity back to its prototype's hit points.
  wdServiceSlot<void()> restoreHitPoints;
  // The construction sites' instant-construction switch flipped.
  wdServiceSlot<void()> toggleInstantConstruction;
  wdServiceSlot<void(simTroopCheat kind)> troopsToMouse;
  // The troop-package manager's editor-troops mode.
  wdServiceSlot<void(bool on)> setEditorTroopsMode;
  // The free-technology cheat switched on when it is off.
  wdServiceSlot<void()> enableFreeTechnology;
  wdServiceSlot<void()> showEnemyCamp;
  // A line of the console.
  wdServiceSlot<void(const char* text)> consoleMessage;

  static simToolsServices& Get() {
    static simToolsServices services;
    return services;
  }
};
