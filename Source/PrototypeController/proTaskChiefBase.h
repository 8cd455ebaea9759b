// The leader that owns the current task of a mover and answers the task
// runner's notifications: the base of the per-townsperson chief, the troop
// chief and the two global chiefs.
#pragma once

#include "Core/krTypes.h"

class krStreamIO;
class proActionTask;

// The chief kinds.
enum proTaskChiefKind : i32 {
  proCHIEF_BASE = 0,
  proCHIEF_PUPPET = 1,
  proCHIEF_TROOP = 2,
  proCHIEF_GLOBAL_A = 4,
  proCHIEF_GLOBAL_B = 5
};

class proTaskChiefBase {
 public:
  static constexpr u32 kBaseTag = 0;

  proTaskChiefBase();
  // Leaves the action manager: its lists and the tasks that name the chief.
  virtual ~proTaskChiefBase();
  proTaskChiefBase(const proTaskChiefBase&) = delete;
  proTaskChiefBase& operator=(const proTaskChiefBase&) = delete;

  virtual i32 GetNextTaskType() { return -1; }
  virtual void Release() {}
  virtual i32 GetKind() const { return proCHIEF_BASE; }
  // When the task is the current one: its type is kept, its subject is
  // cleared, the manager finishes it and the chief is idle.
  virtual void CancelTask(proActionTask* task);
  virtual void SetTask(proActionTask* task) { m_pTask = task; }
  virtual void DrawDebug() {}
  virtual void Process(f32) {}
  virtual void Reset() {}
  virtual void OnTaskEnded(proActionTask*) {}
  virtual void OnTaskFailed(proActionTask*) {}
  // Whether the chief is a live chief (registered and not yet destroyed).
  virtual bool IsValid() const;
  // The base record: a tag word, the chief's own address, then (tag 0) the
  // current task's address, the owner's address and the last task type.
  virtual bool Serialize(krStreamIO* stream);
  virtual bool Link() { return true; }

  // Whether the address is a live chief: the registry of chiefs that stands
  // in for a test of the memory.
  static bool IsLive(const proTaskChiefBase* chief);

  proActionTask* GetTask() const { return m_pTask; }
  i32 GetLastTaskType() const { return m_lastTaskType; }
  void SetLastTaskType(i32 type) { m_lastTaskType = type; }
  // The townsperson behaviour or the enemy entity the chief serves.
  void* GetOwner() const { return m_pOwner; }
  void SetOwner(void* owner) { m_pOwner = owner; }

 protected:
  proActionTask* m_pTask = nullptr;
  i32 m_lastTaskType = -1;
  void* m_pOwner = nullptr;
};
