#include "PrototypeController/proPrototypeController.h"

#include "FrameworkBase/wdWorldInstanceBase.h"
#include "PrototypeController/proActionManager.h"
#include "PrototypeController/proProjectileManager.h"
#include "PrototypeController/proPuppetManager.h"
#include "User32/plSystemLibraries.h"
#include "window/kwPropertyList.h"

proPrototypeController::proPrototypeController() = default;

proPrototypeController::~proPrototypeController() = default;

void proPrototypeController::m_vIgnite(const char* name) {
  wdControllerBase::m_vIgnite(name);
  // The editor panels' dialogs hold property lists. The building module
  // registers their window class once it exists; until then the controller
  // does it in its place.
  kwRegisterPropertyList(GetModuleHandleA(nullptr));
  if (IsRegistered()) FillWorldHooks();
}

void proPrototypeController::FillWorldHooks() {
  wdWorldInstanceBase* world = wdWorldInstanceBase::GetInstance();
  world->SetHook(wdWorldHook::LoadPuppets, this, [](const wdHookArgs& args) {
    proPuppetManager* puppets = proPuppetManager::GetInstance();
    return puppets && puppets->LoadSituation(args.m_archive);
  });
  world->SetHook(wdWorldHook::PostLoadPuppets, this, [](const wdHookArgs&) {
    proPuppetManager* puppets = proPuppetManager::GetInstance();
    if (puppets) puppets->PostLoadSituation();
    return puppets != nullptr;
  });
  world->SetHook(wdWorldHook::LinkProjectiles, this, [](const wdHookArgs&) {
    proProjectileManager* projectiles = proProjectileManager::GetInstance();
    if (projectiles) projectiles->Link();
    return projectiles != nullptr;
  });
  world->SetHook(wdWorldHook::LinkActions, this, [](const wdHookArgs&) {
    proActionManager* actions = proActionManager::GetInstance();
    if (!actions) return false;
    actions->Link();
    actions->PostLink();
    return true;
  });
  world->SetHook(wdWorldHook::SavePuppets, this, [](const wdHookArgs& args) {
    proPuppetManager* puppets = proPuppetManager::GetInstance();
    if (!puppets) return false;
    // A lost entry is a failed write.
    const bool saved = puppets->SaveSituation(args.m_archive);
    if (args.m_report) ++(saved ? args.m_report->m_entriesWritten : args.m_report->m_writeFailures);
    return saved;
  });
}
