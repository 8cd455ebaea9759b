#include "PrototypeController/proActionManager.h"

namespace {

proActionManager* g_pInstance = nullptr;

}  // namespace

proActionManager::proActionManager() { g_pInstance = this; }

proActionManager::~proActionManager() {
  if (g_pInstance == this) g_pInstance = nullptr;
}

proActionManager* proActionManager::GetInstance() { return g_pInstance; }
