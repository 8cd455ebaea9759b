// The entity side of the road graph: buildings connect to a road laid near
// them, the graph learns the houses' levels, the owners' link widths and the
// main keep's connection, and the supply links walk the graph's distances.
#pragma once

#include <utility>
#include <vector>

#include "EntityController/entBuilder.h"
#include "Math/kmPnt3.h"

struct entRoadLink;
struct simRoadConnectionSet;
struct simRoadLink;

// A road without owner was laid: every unconnected building tries it.
void entNotifyRoadAdded(simRoadLink* link);
// The services the entity controller fills while it runs; it empties them
// when it stops.
void entFillRoadServices(const void* owner);
// The main keep's road connection and the entities the road connection to
// it marks: the workplaces but towers and decors, then the wall defences,
// the towers and the barracks no troop leader made; false without a main
// keep.
bool entCollectRoadConnection(const entRoadLink*& keepRoad, simRoadConnectionSet& set);
// The builder's view of the road graph's distances.
entRoadDistances entMakeRoadDistances();
// The lines that close the water to ships and the ground to the security
// flood: the harbour chain between its two dummies, then each standing
// stone bridge tower's span.
void entCollectChainLines(std::vector<std::pair<kmPnt3<f32>, kmPnt3<f32>>>& out);
