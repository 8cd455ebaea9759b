// The city's food step and grids read the entity kinds through these
// services: the granaries, producers, houses and markets, and the houses,
// walls and towers the grids draw.
#pragma once

struct simCityServices;

void entFillFoodServices(simCityServices& services, const void* owner);
