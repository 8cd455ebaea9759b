#include "EntityController/entManager.h"

namespace {

entManager* g_pInstance = nullptr;

}  // namespace

entManager::entManager() { g_pInstance = this; }

entManager::~entManager() {
  if (g_pInstance == this) g_pInstance = nullptr;
}

entManager* entManager::GetInstance() { return g_pInstance; }

void entManager::PostLoadSituation() {}
