/*
 * Defines the program-wide INI pointer, which starts out null.
 */
#include "FrameworkBase/wdGlobalIni.h"

krINI* wdGlobalIni = nullptr;
