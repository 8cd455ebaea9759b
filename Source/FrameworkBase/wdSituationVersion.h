// The situation version: the one being written, or the one of the last
// situation entry read. Serialisers branch on it to read older layouts.
#pragma once

#include "Core/krTypes.h"

constexpr u32 wdCURRENT_SITUATION_VERSION = 24;

extern u32 wdSituationVersion;
