// printf over 16-bit units, for the wide strings' formatting. In a wide
// format "%s" and "%c" take wide arguments, "%hs", "%S", "%hc" and "%C"
// narrow ones, "%ls", "%ws" and "%lc" wide ones, as on the platform the
// engine text comes from. Numbers are formatted by the C library and
// widened; "%n" writes nothing; field widths and precisions are capped.
#pragma once

#include <cstdarg>

#include "Core/krTypes.h"

// Writes at most size - 1 units and a terminating zero (nothing without a
// buffer); answers the units the whole result has.
i32 krFormatWide(unsigned short* buffer, u32 size, const unsigned short* format, va_list& args);
