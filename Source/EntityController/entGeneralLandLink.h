// What the razzias, the territories' growth, the taken keeps and the
// landings by sea ask of the path grids, the road graph, the keeps and the
// territories (the entity controller fills it at ignition).

#pragma once

void entFillGeneralLandServices(const void* owner);
