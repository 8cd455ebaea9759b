// The moves of the city's saved records: one routine both reads and writes,
// the stream's mode telling which.
#pragma once

#include "Core/krStreamIO.h"
#include "Core/krStringBasic.h"

// Bytes of the smallest string in its stream form (count and terminator).
constexpr u32 simMIN_STRING_BYTES = 5;
