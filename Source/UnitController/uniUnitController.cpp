#include "UnitController/uniUnitController.h"

uniUnitController::uniUnitController() = default;

uniUnitController::~uniUnitController() = default;
