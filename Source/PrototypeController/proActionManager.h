// The one manager of every live task: it steps them each frame, applies
// the step results, destroys finished tasks one frame later, keeps the lists
// of task chiefs, starts fights between troops that meet, re-plans the tasks
// that cross a destroyed bridge, and saves the troop tasks as the situation
// entry "action.situation.auto". It owns the action factory and the two
// global chiefs.
#pragma once

#include <memory>
#include <vector>

#include "Core/krProcessInstance.h"
#include "Core/krTypes.h"
#include "PrototypeController/proGlobalChiefA.h"
#include "PrototypeController/proGlobalChiefB.h"

class entBase;
class krStreamIO;
class proActionFactory;
class proActionTask;
class proTaskChief;
class proTaskChiefBase;

class proActionManager : public krProcessInstance<proActionManager> {
 public:
  // The entry's version: 1 carries the first global chief's record.
  static constexpr u32 kVersion = 1;
  // The first situation version whose tasks are linked after a load.
  static constexpr u32 kFirstLinkedSituation = 11;

  proActionManager();
  virtual ~proActionManager();
  proActionManager(const proActionManager&) = delete;
  proActionManager& operator=(const proActionManager&) = delete;

  // The entry "action.situation.auto" after the situation version. Reading
  // refuses a cut or forged entry with a log line and keeps the tasks as
  // they were.
  virtual bool Serialize(krStreamIO* stream);
  // Every troop task's links, then every troop chief's.
  virtual bool Link();
  // Every troop chief's after-load step.
  void AfterLoad();

  // The prototype controller's reset.
  void Reset() { Clear(); }
  // One frame of a running clock: Step with the game time of the last frame.
  void Process();
  // One frame of the given game seconds: ProcessTasks, then the encounters.
  void Step(f32 seconds);
  // The tasks (the townspeople's unless a battle runs), the global chiefs,
  // then the updated chiefs.
  void ProcessTasks(f32 seconds);
  // Destroys the tasks finished in the previous frame.
  void PurgeFinishedTasks();
  void DrawDebug();
  // Every task destroyed, every list emptied, the global chiefs reset.
  void Clear();

  void AddTask(proActionTask* task);
  void AddPuppetTask(proActionTask* task);
  // Out of the puppet list; not destroyed.
  void RemovePuppetTask(proActionTask* task);
  // Flags the task and queues it for the next purge.
  void FinishTask(proActionTask* task);
  void AddUpdatedChief(proTaskChiefBase* chief);
  // The chief goes away: out of the updated chiefs; the tasks it owns or
  // moves forget it, and those it owns are finished.
  void RemoveChief(proTaskChiefBase* chief);
  void AddTroopChief(proTaskChief* chief);
  void RemoveTroopChief(proTaskChief* chief);

  // Two chiefs of opposite sides whose footprints overlap start a fight.
  void CheckEncounters();
  // A fight for each of two marching troops of opposite sides; false when
  // they do not engage.
  bool Engage(proTaskChief* a, proTaskChief* b);
  // The tasks that cross the bridge are planned again.
  void OnBridgeDestroyed(const entBase* bridge);

  proGlobalChiefA& GetGlobalChiefA() { return *m_pChiefA; }
  proGlobalChiefB& GetGlobalChiefB() { return *m_pChiefB; }
  proActionFactory& GetFactory() { return *m_pFactory; }
  const std::vector<proActionTask*>& GetTasks() const { return m_tasks; }
  const std::vector<proActionTask*>& GetPuppetTasks() const { return m_puppetTasks; }
  const std::vector<proTaskChief*>& GetTroopChiefs() const { return m_troopChiefs; }
  const std::vector<proTaskChiefBase*>& GetUpdatedChiefs() const { return m_updatedChiefs; }
  // The tasks of the lists that the next purge destroys.
  u32 GetQueuedCount() const { return static_cast<u32>(m_deleteQueue.size() + m_puppetDeleteQueue.size()); }

 private:
  void ProcessTaskList(std::vector<proActionTask*>& tasks, f32 seconds);
  void ReplanTasksOverBridge(std::vector<proActionTask*>& tasks, const entBase* bridge);
  // Takes the entries out of a list; while a list is walked they become
  // null and the walk compacts it.
  void EraseFrom(std::vector<proActionTask*>& tasks, const proActionTask* task);
  static void Compact(std::vector<proActionTask*>& tasks);
  bool ReadTasks(krStreamIO* stream, u32 version);

  std::vector<proActionTask*> m_tasks;
  std::vector<proActionTask*> m_deleteQueue;
  std::vector<proActionTask*> m_puppetTasks;
  std::vector<proActionTask*> m_puppetDeleteQueue;
  std::vector<proTaskChiefBase*> m_updatedChiefs;
  std::vector<proTaskChief*> m_troopChiefs;
  std::unique_ptr<proActionFactory> m_pFactory;
  std::unique_ptr<proGlobalChiefA> m_pChiefA;
  std::unique_ptr<proGlobalChiefB> m_pChiefB;
  u32 m_walking = 0;
};
