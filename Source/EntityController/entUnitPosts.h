// Where a troop's units stand at the building that holds them: six to a
// wall element or gate along its walk, spread over the elements of a wall
// run nearest its position, on the member places of a tower or a keep (the
// others wait inside, at its flag), or inside at the building's position.
#pragma once

#include <vector>

#include "Core/krTypes.h"

class entBase;
class entWallDefense;
class proPuppetIA;
class TroopsPackage;

// The units a wall element takes beyond its first.
constexpr u32 entWALL_POST_LAST = 5;
// A run asks for one element per this many units (integer division).
constexpr u32 entWALL_POSTS_PER_ELEMENT = 5;
// The first post stands this far along the walk from its first end.
constexpr f32 entWALL_POST_INSET = 100.f;

// Posts units[index], units[index + 1], ... on the wall's walk until the one
// at post `last` (true, index left on it) or the end of the list (false).
// False without a bounding box.
bool entPostOnWall(const std::vector<proPuppetIA*>& units, size_t& index, u32 last, entBase& wall);
// Posts the units from index on the building's free member places, each
// facing away from its place's direction, until places or units run out.
void entPostOnPlaces(const std::vector<proPuppetIA*>& units, size_t& index, entBase& building);
// Posts the units from index on the building's free member places, and the
// rest inside at its flag; without a flag every unit waits inside at the
// building's position. False for an empty list.
bool entPostInBuilding(const std::vector<proPuppetIA*>& units, size_t& index, entBase& building);
// Posts the units from index over up to one element of the run per five
// units, starting at the element nearest the run's middle (within its
// "DefensiveFireRangeMax") and going outwards; each element takes up to six
// and the next element starts with the next unit. Fewer than five units
// post nobody. Answers the elements manned.
u32 entPostOnRun(const std::vector<proPuppetIA*>& units, size_t& index, entWallDefense& run);
// The troop's units at the entity that holds them, by its kind.
void entPostUnits(TroopsPackage* package, entBase* around);
