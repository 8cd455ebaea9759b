#include "PrototypeController/proActionManager.h"

proActionManager::proActionManager() : krProcessInstance(this) {}

proActionManager::~proActionManager() = default;
