#include "PrototypeController/proProjectileManager.h"

proProjectileManager::proProjectileManager() : krProcessInstance(this) {}

proProjectileManager::~proProjectileManager() = default;
