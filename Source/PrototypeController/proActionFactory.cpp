/*
 * Fills the action registry with one prototype per class and makes new actions from it by id.
 * RegisterActionPrototypes must run before CreateAction can find any of these classes. It also
 * ends the process when an action is cast to the wrong class.
 */
#include "PrototypeController/proActionFactory.h"

#include <cstdlib>

#include "Core/krLogChannelManager.h"
#include "PrototypeController/proActionDefender.h"
#include "PrototypeController/proActionFight.h"
#include "PrototypeController/proActionGoTo.h"
#include "PrototypeController/proActionPillage.h"
#include "PrototypeController/proActionUseBridge.h"
#include "PrototypeController/proActionWait.h"

namespace {

// The editor's channel "wt".
constexpr i32 kEditorChannel = 0x10000002;
constexpr int kBadCastExit = -1;

// The registry owns a prototype only once it accepts it. A refused one, whose id is already taken,
// is destroyed here, so registering twice keeps the first prototype.
template <class C>
void RegisterOne(proActionFactory& factory) {
  proActionBase* prototype = KR_NEW(krMEMCAT_DEFAULT, C);
  if (!factory.Register(prototype)) KR_DELETE(prototype);
}

}  // namespace

void proActionFactory::RegisterActionPrototypes() {
  RegisterOne<proActionDead>(*this);
  RegisterOne<proActionGoTo>(*this);
  RegisterOne<proActionSearchPath>(*this);
  RegisterOne<proActionWait>(*this);
  RegisterOne<proActionWaitTimer>(*this);
  RegisterOne<proActionPillage>(*this);
  RegisterOne<proActionAttack>(*this);
  RegisterOne<proActionDefender>(*this);
  RegisterOne<proActionPlaceDefender>(*this);
  RegisterOne<proActionBuilding>(*this);
  RegisterOne<proActionFindObjectifs>(*this);
  RegisterOne<proActionClose>(*this);
  RegisterOne<proActionPlaceAttack>(*this);
  RegisterOne<proActionPlaceUseLadder>(*this);
  RegisterOne<proActionUseBridge>(*this);
  RegisterOne<proActionFight>(*this);
}

proActionBase* proActionFactory::CreateAction(i32 id, proActionTask* task) const {
  const proActionBase* prototype = m_registry.Find(static_cast<u32>(id));
  if (!prototype) {
    KR_LOG(krLOG_FAILED, "Can't create action %d", id);
    return nullptr;
  }
  // The clone carries no fields over from the prototype. It is bound to the task but not inserted
  // in it; the caller does that or destroys it.
  proActionBase* action = prototype->Clone();
  action->SetTask(task);
  return action;
}

// The name comes from the action's own virtual call, so the action must not be null.
void proActionBadCast(const proActionBase* action, i32 expectedId) {
  krString name;
  action->GetClassName(&name);
  KR_LOG(kEditorChannel, "Bad action cast: %s is not the action of id %d", name.GetText(), expectedId);
  KR_LOG(krLOG_FAILED, "Bad action cast: %s is not the action of id %d", name.GetText(), expectedId);
  std::exit(kBadCastExit);
}
