#include "TERRAINCONTROLLER/tcTerrainController.h"

tcTerrainController::tcTerrainController() = default;

tcTerrainController::~tcTerrainController() = default;
