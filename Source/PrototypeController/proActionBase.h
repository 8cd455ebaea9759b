// The base of every action a task runs: a step of a townsperson's errand or
// of a troop's plan (wait, march, fight, climb...). An action belongs to one
// task, answers a step result each frame and is made by id through the
// action factory.
#pragma once

#include "Core/krMem.h"
#include "Core/krStringBasic.h"
#include "Core/krTypes.h"

class krStreamIO;
class proActionTask;
class proActionWatcherList;
class proPuppetIA;
class proTaskChief;

// What an action's step answers; the action manager applies it.
enum proActionStep : i32 {
  proSTEP_FAILED = 0,      // the task ends with failure
  proSTEP_CONTINUE = 1,    // stepped again next frame
  proSTEP_DONE = 2,        // the task moves to its next action
  proSTEP_END = 3,         // the task ends
  proSTEP_END_DETACH = 4,  // the task ends and its owner is detached from it
  proSTEP_CALLBACK = 5,    // the task's completion callback runs; the action stays
  proSTEP_REMOVE = 6       // the action is removed; the next one takes its place
};

// The action ids, as saved in front of each action of a task record.
enum proActionId : i32 {
  proACTION_BASE = -1,
  proACTION_WAIT = 0,
  proACTION_WAIT_TIMER = 1,
  proACTION_GOTO = 2,
  proACTION_DEAD = 3,
  proACTION_SEARCH_PATH = 4,
  proACTION_PILLAGE = 5,
  proACTION_ATTACK = 6,
  proACTION_DEFENDER = 7,
  proACTION_PLACE_DEFENDER = 8,
  proACTION_BUILDING = 9,
  proACTION_FIND_OBJECTIFS = 10,
  proACTION_CLOSE = 11,
  proACTION_PLACE_ATTACK = 12,
  proACTION_PLACE_USE_LADDER = 13,
  proACTION_USE_BRIDGE = 14,
  proACTION_FIGHT = 15
};

class proActionBase {
 public:
  static constexpr u32 kVersion = 0;

  proActionBase() = default;
  virtual ~proActionBase();
  proActionBase(const proActionBase&) = delete;
  proActionBase& operator=(const proActionBase&) = delete;

  virtual i32 GetID() const { return proACTION_BASE; }
  virtual void GetClassName(krString* out) const;
  // Leaves the watcher lists the action joined; runs right before the
  // action is destroyed.
  virtual void ReleaseReferences() {}
  // A new default-constructed action of the same class; no field is copied.
  virtual proActionBase* Clone() const;
  virtual i32 Execute(f32 seconds);
  // The owner of the list goes away: true when the action pointed at it
  // (the pointer is then cleared).
  virtual bool ReleaseReference(proActionWatcherList* list);
  virtual void DrawDebug() {}
  // The puppet left the troop that runs the task.
  virtual void ReleaseMember(proPuppetIA* member);
  // The base record: version, the action's own address, the end result.
  virtual bool Serialize(krStreamIO* stream);
  virtual bool Link() { return true; }

  // The class registry files actions under their id.
  u32 GetClassID() const { return static_cast<u32>(GetID()); }

  void InsertSelfAtCurrent();
  void InsertSelfAfterCurrent();
  // Right after the given action of the same task; nothing when it is not
  // in the task.
  void InsertSelfAfter(proActionBase* action);
  // Out of its task, then destroyed: nothing may use the action afterwards.
  void RemoveSelf();
  proActionBase* GetNextAction() const;
  // The task's owner when it is a troop chief, else null.
  proTaskChief* GetTroopChief() const;

  proActionTask* GetTask() const { return m_pTask; }
  void SetTask(proActionTask* task) { m_pTask = task; }
  i32 GetEndResult() const { return m_endResult; }
  void SetEndResult(i32 code) { m_endResult = code; }

 protected:
  proActionTask* m_pTask = nullptr;
  i32 m_endResult = proSTEP_DONE;
};

// The id, class name and clone of a concrete action class.
template <class Derived, i32 Id>
class proActionOf : public proActionBase {
 public:
  static constexpr i32 kID = Id;
  i32 GetID() const override { return Id; }
  void GetClassName(krString* out) const override { out->Assign(Derived::kClassName); }
  proActionBase* Clone() const override;
};

template <class Derived, i32 Id>
proActionBase* proActionOf<Derived, Id>::Clone() const {
  return KR_NEW(krMEMCAT_DEFAULT, Derived);
}
