// Files that are saved whole are written beside their target first and
// renamed over it when complete, so a failed save leaves the old file.
#pragma once

#include "Core/krStringBasic.h"

// The temporary path written before the target: the target followed by ".tmp".
krString wdTemporaryPathOf(const char* target);

// Renames source over target (replacing it at once). False, with a log line,
// when the rename fails; the target is then untouched.
bool wdReplaceFile(const char* source, const char* target);
