// The editor's resources of the executable: the main menu, its accelerators
// and the program icon.
#pragma once

#include "Core/krTypes.h"

constexpr u32 wkIDR_MAINMENU = 102;
constexpr u32 wkIDR_ACCELERATORS = 104;
constexpr u32 wkIDI_PROGRAM = 10103;

constexpr u32 wkID_FILE_EXIT = 40006;
constexpr u32 wkID_VIEW_SCRIPTEDITOR = 40021;
constexpr u32 wkID_SCENE_STATS = 40034;
constexpr u32 wkID_SCENE_STATS_UNSELECTED = 40035;

// Makes the resources known to the window layer (before the windows are made).
void wkRegisterResources();
