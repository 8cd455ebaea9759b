#include "EntityController/entController.h"

#include "Core/krMem.h"
#include "FrameworkBase/wdWorldInstanceBase.h"
#include "EntityController/entManager.h"

entController::entController() = default;

entController::~entController() { DestroyManager(); }

void entController::m_vIgnite(const char* name) {
  wdControllerBase::m_vIgnite(name);
  if (!entManager::GetInstance()) KR_NEW(krMEMCAT_DEFAULT, entManager);
  if (IsRegistered()) FillWorldHooks();
}

void entController::FillWorldHooks() {
  wdWorldInstanceBase::GetInstance()->SetHook(wdWorldHook::PostLoadEntities, this, [](const wdHookArgs&) {
    entManager* entities = entManager::GetInstance();
    if (entities) entities->PostLoadSituation();
    return entities != nullptr;
  });
}

void entController::m_vKill() {
  DestroyManager();
  wdControllerBase::m_vKill();
}

void entController::DestroyManager() {
  entManager* manager = entManager::GetInstance();
  KR_DELETE(manager);
}
