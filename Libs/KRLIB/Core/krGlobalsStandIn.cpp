// Weak stand-ins for the core globals, in force only until the real ones are
// linked in: no instance, so no search folders and no singleton list.
#include "Core/krGlobals.h"

__attribute__((weak)) krGlobals* krGlobals::Instance() { return nullptr; }
__attribute__((weak)) void krGlobals::AddSingleton(krSingleton*) {}
