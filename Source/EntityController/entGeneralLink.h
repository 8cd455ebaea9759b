// The AI generals and the entities, the city and the path grids joined
// through their services (the entity controller fills them at ignition).
#pragma once

void entFillGeneralServices(const void* owner);
