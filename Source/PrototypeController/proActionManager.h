// Not built yet: the owner of the puppets' actions and tasks; it holds none.
#pragma once

#include "Core/krProcessInstance.h"
#include "Core/krTypes.h"

class krStreamIO;

class proActionManager : public krProcessInstance<proActionManager> {
 public:
  proActionManager();
  virtual ~proActionManager();

  virtual void Reset() {}
  virtual void Process() {}
  // The content of "action.situation.auto".
  virtual bool Serialize(krStreamIO*) { return true; }

  // Re-links the saved pointers of the live actions and tasks.
  virtual void Link() {}
  // After the link: one step on every live task.
  void PostLink() {}
};
