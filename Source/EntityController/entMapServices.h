// The entity side of the city's map rebuilds and main keep: fills the
// simulation's services when the entity controller starts and empties them
// when it stops.
#pragma once

#include "SimulationController/simMapServices.h"

class entBase;

// What a rebuild reads of one entity and its prototype's transmitter.
simMapEntity entDescribeForMaps(entBase& entity);
void entFillMapServices(const void* owner);
// Links the transmitters of the catastrophes' prototypes to the city's
// catastrophe states, once the prototypes are loaded. A link reads the
// state of the city of the moment: none without a city.
void entLinkCatastrophes();
