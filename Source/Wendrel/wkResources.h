// The editor's resources of the executable: the main menu, its accelerators
// and the program icon, under the ids of FrameworkBase/fwkResourceIds.h.
#pragma once

#include "FrameworkBase/fwkResourceIds.h"

// Makes the resources known to the window layer (before the windows are made).
void wkRegisterResources();
