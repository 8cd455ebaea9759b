// The registry that makes actions by id: one prototype per action class,
// cloned for each new action and bound to its task. With it, the checked
// conversions of an action pointer to one class.
#pragma once

#include "Core/krProcessInstance.h"
#include "Core/krTypes.h"
#include "FrameworkBase/ClassRegisterByID.h"
#include "PrototypeController/proActionBase.h"

class proActionFactory : public krProcessInstance<proActionFactory> {
 public:
  // Owns its prototypes; a second prototype for an id stays with its caller.
  proActionFactory() : krProcessInstance(this), m_registry(true, false) {}

  // Files the prototype under its id; false when the id already has one.
  bool Register(proActionBase* prototype) { return m_registry.Register(prototype); }
  // One prototype of each action class, in the registration order.
  void RegisterActionPrototypes();
  // A new action of the id bound to the task; null (with "Can't create
  // action %d") for an id without a class.
  proActionBase* CreateAction(i32 id, proActionTask* task) const;

 private:
  ClassRegisterByID<proActionBase> m_registry;
};

// A conversion met an action of another class: the two reports, then the
// process ends with -1.
[[noreturn]] void proActionBadCast(const proActionBase* action, i32 expectedId);

// The action as class C, tested by its id; null gives null.
template <class C>
C* proActionCast(proActionBase* action) {
  if (!action) return nullptr;
  if (action->GetID() != C::kID) proActionBadCast(action, C::kID);
  return static_cast<C*>(action);
}
