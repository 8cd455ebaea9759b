// The table of fuzz targets linked into the check program; the build writes
// it (wendrel_add_fuzz_checks) from the files of fuzz/.
#pragma once

#include <cstddef>
#include <cstdint>

struct FuzzCheckTarget {
  const char* name;
  int (*initialize)(int*, char***);  // null when the target has none
  int (*testOneInput)(const uint8_t*, size_t);
};

extern const FuzzCheckTarget g_fuzzCheckTargets[];
extern const size_t g_fuzzCheckTargetCount;
