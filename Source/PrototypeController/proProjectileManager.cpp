#include "PrototypeController/proProjectileManager.h"

namespace {

proProjectileManager* g_pInstance = nullptr;

}  // namespace

proProjectileManager::proProjectileManager() { g_pInstance = this; }

proProjectileManager::~proProjectileManager() {
  if (g_pInstance == this) g_pInstance = nullptr;
}

proProjectileManager* proProjectileManager::GetInstance() { return g_pInstance; }
