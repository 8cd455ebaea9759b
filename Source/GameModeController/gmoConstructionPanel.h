// Not built yet: the construction menu of the play screen, its buildings' buttons and their placement; the panel has no
// widgets yet.
#pragma once

#include "GameModeController/gmoInterfacePanel.h"

class gmoConstructionPanel : public gmoInterfacePanel {};
