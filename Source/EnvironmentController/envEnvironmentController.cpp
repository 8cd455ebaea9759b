#include "EnvironmentController/envEnvironmentController.h"

envEnvironmentController::envEnvironmentController() = default;

envEnvironmentController::~envEnvironmentController() = default;
