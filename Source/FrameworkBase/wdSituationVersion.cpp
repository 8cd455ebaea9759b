/*
 * Holds the process-wide situation version, which starts at the current one.
 */
#include "FrameworkBase/wdSituationVersion.h"

u32 wdSituationVersion = wdCURRENT_SITUATION_VERSION;
