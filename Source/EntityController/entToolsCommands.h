// The simulation's editor "Tools" commands that act on entities and troops:
// the entity controller fills their slots (simToolsServices) while it lives.
#pragma once

#include "SimulationController/simToolsServices.h"

class TroopsPackage;

void entFillToolsServices(const void* owner);

// A troop of five units of the type, made for the editor and put under the
// mouse; its package, or null when no package or no puppet manager could
// be had.
TroopsPackage* entTroopsToMouse(simTroopCheat kind);
