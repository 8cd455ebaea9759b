// Not built yet: the profiler panel and its Tools-menu command "Profiler"; the panel has no widgets yet.
#pragma once

#include "GameModeController/gmoInterfacePanel.h"

class gmoProfilerPanel : public gmoInterfacePanel {};
