// A task: the ordered actions one mover carries out, one step per frame,
// with its current index, its owner (the chief that runs it), its subject
// (the puppet or chief it moves), its type and its completion callback.
// The task owns its actions; the action manager owns the task.
#pragma once

#include <functional>
#include <vector>

#include "Core/krTypes.h"

class entBase;
class krStreamIO;
class proActionBase;
class proActionSearchPath;
class proTaskChiefBase;

class proActionTask {
 public:
  static constexpr u32 kVersion = 0;
  // What the subject is; it decides the list the task lives in.
  enum SubjectKind : i32 { kNoSubject = -1, kSubjectPuppet = 1, kSubjectChief = 2 };

  proActionTask() = default;
  // The subject chief and the owner forget the task; every action leaves
  // its watcher lists and is destroyed.
  virtual ~proActionTask();
  proActionTask(const proActionTask&) = delete;
  proActionTask& operator=(const proActionTask&) = delete;

  // The task record; reading fills an empty task. False on a cut record,
  // an unknown version or an action id without a class.
  virtual bool Serialize(krStreamIO* stream);
  // The owner, the subject and every action's saved pointers.
  virtual bool Link();

  proActionBase* GetCurrentAction() const;
  void AddAction(proActionBase* action);
  // The new action becomes current; the former current one follows it.
  void InsertAtCurrent(proActionBase* action);
  void InsertAfterCurrent(proActionBase* action);
  // Right after an existing action; nothing when it is absent.
  void InsertAfter(proActionBase* action, const proActionBase* existing);
  // Out of the task, references released, destroyed; the index stays.
  void RemoveAction(proActionBase* action);
  // Keeps the actions of these ids in their order; every other one is
  // released and destroyed. The index stays.
  void KeepActionsOfIds(const std::vector<i32>& ids);
  void CollectActionsOfId(std::vector<proActionBase*>& out, i32 id) const;
  proActionBase* GetNextAction(const proActionBase* action) const;
  // False when the action stands below the current index.
  bool IsNotBefore(const proActionBase* action) const;
  // Whether a bridge crossing runs over the bridge (on the bridge), whether
  // a path search crosses it, and the last such search.
  void FindPathActionThrough(const entBase* bridge, bool* onBridge, bool* pathCrosses,
                             proActionSearchPath** lastSearch) const;
  // The index moves on: 1 while it points at an action, else 3.
  i32 Advance();

  // Stores the owner and, when not null, hands the task to it.
  void SetOwner(proTaskChiefBase* owner);
  void ClearOwner() { m_pOwner = nullptr; }
  proTaskChiefBase* GetOwner() const { return m_pOwner; }
  // A situation keeps only the tasks a chief owns: one without owner would
  // find no one to run it again.
  bool IsKeptInSaves() const { return m_pOwner != nullptr; }
  void SetSubject(void* subject, i32 kind) {
    m_pSubject = subject;
    m_subjectKind = kind;
  }
  void* GetSubject() const { return m_pSubject; }
  i32 GetSubjectKind() const { return m_subjectKind; }
  // The subject when it is a chief, else null.
  proTaskChiefBase* GetSubjectChief() const;
  bool IsFinished() const { return m_bFinished != 0; }
  void SetFinished() { m_bFinished = 1; }
  void SetCompletionCallback(std::function<void(proActionTask*)> callback) { m_callback = std::move(callback); }
  void CallCompletionCallback();

  i32 GetType() const { return m_type; }
  void SetType(i32 type) { m_type = type; }
  i32 GetCurrentIndex() const { return m_current; }
  void SetCurrentIndex(i32 index) { m_current = index; }
  const std::vector<proActionBase*>& GetActions() const { return m_actions; }

 private:
  i32 IndexOf(const proActionBase* action) const;
  void Insert(i32 index, proActionBase* action);

  std::vector<proActionBase*> m_actions;
  i32 m_current = 0;
  i32 m_type = -1;
  void* m_pSubject = nullptr;
  i32 m_subjectKind = kNoSubject;
  proTaskChiefBase* m_pOwner = nullptr;
  u8 m_bFinished = 0;
  std::function<void(proActionTask*)> m_callback;
  u32 m_savedSubject = 0;
  u32 m_savedOwner = 0;
};
