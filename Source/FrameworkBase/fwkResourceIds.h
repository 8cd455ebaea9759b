// The resource and command ids of the program's executable. The framework
// loads the main menu, the accelerators and the icon by these ids and keeps
// the selection's commands up to date; the program registers the resources
// and handles the commands.
#pragma once

#include "Core/krTypes.h"

// Resources.
constexpr u32 fwkIDR_MAINMENU = 102;
constexpr u32 fwkIDR_ACCELERATORS = 104;
constexpr u32 fwkIDI_PROGRAM = 10103;

// Commands of the main menu and the accelerators.
constexpr u32 fwkID_FILE_EXIT = 40006;
constexpr u32 fwkID_IGNORED = 40020;  // taken and ignored by the editor frame
constexpr u32 fwkID_VIEW_SCRIPTEDITOR = 40021;
constexpr u32 fwkID_SCENE_STATS = 40034;             // Ctrl+W
constexpr u32 fwkID_SCENE_STATS_UNSELECTED = 40035;  // Ctrl+X

// Commands enabled while units are selected, and the one enabled while the
// selection's scene node holds a child; the subsystems that add them to the
// menu handle them.
constexpr u32 fwkID_SELECTION_COMMANDS[] = {40022, 40023, 40012};
constexpr u32 fwkID_SELECTION_NODE = 40025;
