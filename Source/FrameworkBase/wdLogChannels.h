// The editor's log channels, registered by the program's entry; the world
// framework reports on them.
#pragma once

#include "Core/krTypes.h"

constexpr i32 wdLOG_EDITOR_INFO = 0x10000002;     // "wt"
constexpr i32 wdLOG_EDITOR_ERROR = 0x10000003;    // "w$E"
constexpr i32 wdLOG_EDITOR_WARNING = 0x10000004;  // "w$W"
constexpr i32 wdLOG_EDITOR_TRACE = 0x10000005;    // "w$t"
