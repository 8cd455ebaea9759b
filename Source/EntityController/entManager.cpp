#include "EntityController/entManager.h"

entManager::entManager() : krProcessInstance(this) {}

entManager::~entManager() = default;

void entManager::PostLoadSituation() {}
