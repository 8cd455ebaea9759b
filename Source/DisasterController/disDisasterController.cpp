#include "DisasterController/disDisasterController.h"

disDisasterController::disDisasterController() = default;

disDisasterController::~disDisasterController() = default;
