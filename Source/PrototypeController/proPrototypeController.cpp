#include "PrototypeController/proPrototypeController.h"

proPrototypeController::proPrototypeController() = default;

proPrototypeController::~proPrototypeController() = default;
