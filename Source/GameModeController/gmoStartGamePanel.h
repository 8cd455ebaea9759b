// Not built yet: the start-game box; the panel has no widgets yet.
#pragma once

#include "GameModeController/gmoInterfacePanel.h"

class gmoStartGamePanel : public gmoInterfacePanel {};
