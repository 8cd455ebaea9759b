// The entity side of the territories' services, filled when the entity
// controller ignites.
#pragma once

void entFillTerritoryServices(const void* owner);
