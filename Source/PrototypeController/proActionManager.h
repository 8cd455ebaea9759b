// Not built yet: the puppets' actions and tasks and the first global chief;
// the manager holds no task.
//
// The owner of the puppets' actions and tasks and of the defence chief.
#pragma once

#include "Core/krProcessInstance.h"
#include "Core/krTypes.h"
#include "PrototypeController/proGlobalChiefB.h"

class krStreamIO;

class proActionManager : public krProcessInstance<proActionManager> {
 public:
  proActionManager();
  virtual ~proActionManager();
  proActionManager(const proActionManager&) = delete;
  proActionManager& operator=(const proActionManager&) = delete;

  virtual void Reset() {}
  // One frame of a running clock: the chiefs run by the game time of the
  // last frame.
  virtual void Process();
  // The content of "action.situation.auto".
  virtual bool Serialize(krStreamIO*) { return true; }

  // Re-links the saved pointers of the live actions and tasks.
  virtual void Link() {}
  // After the link: one step on every live task.
  void PostLink() {}

  // The step with a given time in seconds.
  void Step(f32 seconds) { m_defence.Process(seconds); }

  proGlobalChiefB& GetGlobalChiefB() { return m_defence; }

 private:
  proGlobalChiefB m_defence;
};
