// The global INI "../Data/DefaultGlobal.INI", loaded by the frame window's
// start-up and read program-wide; null while it is not loaded.
#pragma once

#include "Core/krINI.h"

extern krINI* wdGlobalIni;
