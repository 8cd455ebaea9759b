/*
 * Steps the tasks of troops and townspeople and turns the result of the current action into a
 * change of its task: the next action, a callback, a removal or an end. An ended task is only
 * flagged and queued; PurgeFinishedTasks deletes it later, so code still holding it during the
 * step finds it intact. While m_walking is above zero, removals blank slots instead of shifting
 * them. Encounters insert fights into marching tasks, and a lost bridge marks marches for a new
 * search. A load reads pointers as saved values, so Link has to follow Serialize before the tasks
 * can reach their chiefs.
 */
#include "PrototypeController/proActionManager.h"

#include <algorithm>

#include "Core/krLogChannelManager.h"
#include "Core/krStreamIO.h"
#include "FrameworkBase/wdLogChannels.h"
#include "FrameworkBase/wdSituationVersion.h"
#include "GeneralController/genGeneralController.h"
#include "GeneralController/genModuleChrono.h"
#include "PrototypeController/proActionBase.h"
#include "PrototypeController/proActionFactory.h"
#include "PrototypeController/proActionFight.h"
#include "PrototypeController/proActionGoTo.h"
#include "PrototypeController/proActionTask.h"
#include "PrototypeController/proActionWait.h"
#include "PrototypeController/proGeneral.h"
#include "PrototypeController/proGeneralManager.h"
#include "PrototypeController/proPuppetChief.h"
#include "PrototypeController/proPuppetIA.h"
#include "PrototypeController/proPuppetManager.h"
#include "PrototypeController/proTaskChief.h"

namespace {

// The chrono counts in milliseconds while Execute and the chiefs take seconds: a frame of 40
// becomes 0.04.
constexpr f32 kSecondsPerMillisecond = 0.001f;
// The smallest task record: version, action count, subject pair, index,
// type and owner.
constexpr u64 kMinTaskBytes = 4 + 4 + 8 + 4 + 4 + 4;

// Null counts as no march, so callers may pass a task's current action unchecked.
bool IsMarch(const proActionBase* action) { return action && action->GetID() == proACTION_GOTO; }
bool IsMarchOrCrossing(const proActionBase* action) {
  return action && (action->GetID() == proACTION_GOTO || action->GetID() == proACTION_USE_BRIDGE);
}

}  // namespace

// The prototypes are registered here, before anything can ask the factory for an action through
// this manager.
proActionManager::proActionManager() : krProcessInstance(this), m_pFactory(std::make_unique<proActionFactory>()) {
  m_pFactory->RegisterActionPrototypes();
  m_pChiefA = std::make_unique<proGlobalChiefA>();
  m_pChiefB = std::make_unique<proGlobalChiefB>();
}

// Clear comes first because it resets both global chiefs and destroys tasks whose actions may
// still look at the manager's parts. Resetting the pointers earlier would make Clear call through
// null.
proActionManager::~proActionManager() {
  Clear();
  m_pFactory.reset();
  m_pChiefA.reset();
  m_pChiefB.reset();
  // The troop chiefs that outlive the manager no longer name it.
  m_troopChiefs.clear();
}

// ---- the lists ---------------------------------------------------------------------------

void proActionManager::EraseFrom(std::vector<proActionTask*>& tasks, const proActionTask* task) {
  // Blanking keeps the length and the positions, so the index held by ProcessTaskList still points
  // at the same slot. An erase here would shift the next task into the current slot and the walk
  // would skip it.
  if (m_walking) {
    std::replace(tasks.begin(), tasks.end(), const_cast<proActionTask*>(task), static_cast<proActionTask*>(nullptr));
    return;
  }
  tasks.erase(std::remove(tasks.begin(), tasks.end(), task), tasks.end());
}

// Drops the slots blanked during a walk and keeps the order of the remaining tasks.
void proActionManager::Compact(std::vector<proActionTask*>& tasks) {
  tasks.erase(std::remove(tasks.begin(), tasks.end(), nullptr), tasks.end());
}

void proActionManager::AddTask(proActionTask* task) {
  if (task) m_tasks.push_back(task);
}

void proActionManager::AddPuppetTask(proActionTask* task) {
  if (task) m_puppetTasks.push_back(task);
}

// The caller owns the task afterwards. It leaves the delete queue as well as the list, so a task
// finished earlier is not destroyed by the next purge.
void proActionManager::RemovePuppetTask(proActionTask* task) {
  EraseFrom(m_puppetTasks, task);
  // A queued entry would name whatever task is made at the same address.
  m_puppetDeleteQueue.erase(std::remove(m_puppetDeleteQueue.begin(), m_puppetDeleteQueue.end(), task),
                            m_puppetDeleteQueue.end());
}

void proActionManager::FinishTask(proActionTask* task) {
  // The finished flag keeps a task from being queued twice; PurgeFinishedTasks deletes every entry
  // of the main queue without looking for duplicates, so a second entry would be a double delete.
  if (!task || task->IsFinished()) return;
  if (task->GetSubjectKind() == proActionTask::kSubjectPuppet) {
    m_puppetDeleteQueue.push_back(task);
  } else {
    // An owner that no longer has any task is dropped at once, so the step results that read the
    // owner after this call do not notify it.
    m_deleteQueue.push_back(task);
    if (task->GetOwner() && !task->GetOwner()->GetTask()) task->ClearOwner();
  }
  task->SetFinished();
}

void proActionManager::AddUpdatedChief(proTaskChiefBase* chief) {
  // The list is walked every frame: it holds no null entry.
  if (chief) m_updatedChiefs.push_back(chief);
}

// Walks the queues as well as the lists, since a task waiting for the purge still reads its owner
// and subject in its destructor. The chief must be alive during the call.
void proActionManager::RemoveChief(proTaskChiefBase* chief) {
  m_updatedChiefs.erase(std::remove(m_updatedChiefs.begin(), m_updatedChiefs.end(), chief), m_updatedChiefs.end());
  // No task keeps a pointer to the chief; the tasks it owned are finished
  // and go at the next purge.
  for (std::vector<proActionTask*>* list : {&m_tasks, &m_puppetTasks, &m_deleteQueue, &m_puppetDeleteQueue})
    for (proActionTask* task : *list) {
      if (!task) continue;
      if (task->GetSubject() == chief && task->GetSubjectKind() == proActionTask::kSubjectChief)
        task->SetSubject(nullptr, proActionTask::kNoSubject);
      if (task->GetOwner() != chief) continue;
      task->ClearOwner();
      // FinishTask appends to a delete queue. Calling it only while m_tasks is walked keeps the
      // loop's iterators valid; doing so while walking the queue itself could reallocate it under
      // the loop.
      if (list == &m_tasks) FinishTask(task);
    }
}

void proActionManager::AddTroopChief(proTaskChief* chief) {
  if (chief) m_troopChiefs.push_back(chief);
}

void proActionManager::RemoveTroopChief(proTaskChief* chief) {
  m_troopChiefs.erase(std::remove(m_troopChiefs.begin(), m_troopChiefs.end(), chief), m_troopChiefs.end());
}

// ---- the frame ---------------------------------------------------------------------------

void proActionManager::Process() {
  const genModuleChrono* chrono = genGeneralController::GetModuleChrono();
  if (!chrono || chrono->IsPaused()) return;
  // Nothing moves while the clock is missing or paused, encounters included.
  Step(static_cast<f32>(chrono->GetGameFrameTime()) * kSecondsPerMillisecond);
}

// Encounters come after the walk, so no action of these lists is executing when Engage inserts a
// fight in front of it, and the footprints tested are those after this step's moves.
void proActionManager::Step(f32 seconds) {
  ProcessTasks(seconds);
  CheckEncounters();
}

void proActionManager::ProcessTasks(f32 seconds) {
  ProcessTaskList(m_tasks, seconds);
  // Townspeople stand still while a battle runs.
  const proGeneralManager* generals = proGeneralManager::GetInstance();
  if (!generals || !generals->IsBattleMusicOn()) ProcessTaskList(m_puppetTasks, seconds);
  m_pChiefB->Process(seconds);
  m_pChiefA->Process(seconds);
  // A chief may leave the list while the list is stepped.
  const std::vector<proTaskChiefBase*> chiefs = m_updatedChiefs;
  for (proTaskChiefBase* chief : chiefs)
    if (std::find(m_updatedChiefs.begin(), m_updatedChiefs.end(), chief) != m_updatedChiefs.end())
      chief->Process(seconds);
}

// Executes the current action of each live task once and applies its answer. Finished and blanked
// entries are skipped, so a task ended by an earlier one in the same walk no longer acts.
void proActionManager::ProcessTaskList(std::vector<proActionTask*>& tasks, f32 seconds) {
  // A counter rather than a flag, so that a walk started inside another leaves the blanked slots
  // alone until the outermost one ends.
  ++m_walking;
  // Tasks added during the walk are stepped too, as they come.
  for (std::size_t i = 0; i < tasks.size(); ++i) {
    // The pointer is fetched by index on each round because a task added by Execute may reallocate
    // the vector and would invalidate an iterator.
    proActionTask* task = tasks[i];
    if (!task || task->IsFinished()) continue;
    proActionBase* action = task->GetCurrentAction();
    if (!action) continue;
    i32 result = action->Execute(seconds);
    switch (result) {
      case proSTEP_REMOVE:
        // RemoveAction releases the action's references before it goes.
        task->RemoveAction(action);
        // The removal leaves the current index as it is, so the following action slides into its
        // place and runs next frame. Only when none follows is the owner told that the task ended.
        if (!task->GetCurrentAction() && task->GetOwner()) task->GetOwner()->OnTaskEnded(task);
        continue;
      // The callback gets the task itself and may change it, so the walk goes on without touching
      // the task again.
      case proSTEP_CALLBACK:
        task->CallCompletionCallback();
        continue;
      case proSTEP_DONE:
        // Advance answers either to continue or, past the last action, to end; that answer then
        // goes through the same branches below as one given by the action itself.
        result = task->Advance();
        break;
      default:
        break;
    }
    if (result == proSTEP_END_DETACH) {
      // The owner hears of the end while it is still attached, and is detached before FinishTask.
      // In the plain end below, the task is flagged first, so an owner that looks at it sees it
      // finished.
      if (proTaskChiefBase* owner = task->GetOwner()) owner->OnTaskEnded(task);
      task->ClearOwner();
      FinishTask(task);
    } else if (result == proSTEP_END) {
      FinishTask(task);
      // The owner is read again after FinishTask, which may have cleared it.
      if (proTaskChiefBase* owner = task->GetOwner()) owner->OnTaskEnded(task);
    } else if (result == proSTEP_FAILED) {
      FinishTask(task);
      if (proTaskChiefBase* owner = task->GetOwner()) owner->OnTaskFailed(task);
    }
  }
  // Both lists are compacted, since an action of one list may have removed tasks from the other.
  if (--m_walking == 0) {
    Compact(m_tasks);
    Compact(m_puppetTasks);
  }
}

// Must not run during a walk of the tasks, because it destroys what the walk may still hold.
void proActionManager::PurgeFinishedTasks() {
  std::vector<proActionTask*> queue;
  // The queue is swapped out so that tasks finished by a destructor land in the fresh member queue
  // and wait for the next purge instead of growing the vector being walked.
  queue.swap(m_deleteQueue);
  for (proActionTask* task : queue) {
    EraseFrom(m_tasks, task);
    KR_DELETE(task);
  }
  queue.clear();
  queue.swap(m_puppetDeleteQueue);
  for (proActionTask* task : queue) {
    // RemovePuppetTask cannot reach the swapped-out queue. A task it took away during this loop is
    // recognised by its absence from the list, and the pointer is compared but not followed.
    const auto found = std::find(m_puppetTasks.begin(), m_puppetTasks.end(), task);
    if (found == m_puppetTasks.end()) continue;
    m_puppetTasks.erase(found);
    KR_DELETE(task);
  }
}

void proActionManager::DrawDebug() {
  for (proActionTask* task : m_tasks)
    if (proActionBase* action = task ? task->GetCurrentAction() : nullptr) action->DrawDebug();
  for (proTaskChief* chief : m_troopChiefs) chief->DrawDebug();
  m_pChiefB->DrawDebug();
  m_pChiefA->DrawDebug();
}

void proActionManager::Clear() {
  std::vector<proActionTask*> tasks;
  // With the member list already empty, a destructor that calls back into the manager finds no
  // half-destroyed tasks there.
  tasks.swap(m_tasks);
  for (proActionTask* task : tasks) KR_DELETE(task);
  tasks.clear();
  tasks.swap(m_puppetTasks);
  for (proActionTask* task : tasks) {
    // The townsperson's chief forgets the task before it goes.
    if (proTaskChiefBase* owner = task->GetOwner(); owner && owner->GetTask() == task) owner->SetTask(nullptr);
    // Without an owner the task's destructor skips its owner steps, so the chief does not get this
    // task's type as its last one.
    task->SetOwner(nullptr);
    KR_DELETE(task);
  }
  m_deleteQueue.clear();
  // The puppet queue goes too: its entries would name tasks made later at
  // the same addresses.
  m_puppetDeleteQueue.clear();
  m_updatedChiefs.clear();
  // The global chiefs are reset after the tasks are gone. The list of troop chiefs is left alone
  // here; those chiefs leave it through RemoveTroopChief.
  m_pChiefA->Reset();
  m_pChiefB->Reset();
}

// ---- encounters --------------------------------------------------------------------------

void proActionManager::CheckEncounters() {
  // Each pair comes up twice, as (a, b) and (b, a). Once the first meeting has started a fight,
  // the current actions are no longer marches, so Engage turns the second down.
  const std::vector<proTaskChief*> chiefs = m_troopChiefs;
  for (proTaskChief* a : chiefs)
    for (proTaskChief* b : chiefs)
      if (a != b && a->GetFootprint().Overlaps(b->GetFootprint())) Engage(a, b);
}

bool proActionManager::Engage(proTaskChief* a, proTaskChief* b) {
  if (a->IsPlayer() == b->IsPlayer() || a->GetMembers().empty() || b->GetMembers().empty()) return false;
  proActionTask* taskA = a->GetTask();
  proActionTask* taskB = b->GetTask();
  if (!taskA || !taskB) return false;
  proActionBase* actionA = taskA->GetCurrentAction();
  proActionBase* actionB = taskB->GetCurrentAction();
  if (!actionA || !actionB) return false;
  // At least one side must be marching; the other may march or be on a crossing. Two troops that
  // are both on crossings do not engage.
  if (!(IsMarch(actionA) && IsMarchOrCrossing(actionB)) && !(IsMarch(actionB) && IsMarchOrCrossing(actionA)))
    return false;
  const std::pair<proTaskChief*, proTaskChief*> sides[2] = {{a, b}, {b, a}};
  for (const auto& [chief, enemy] : sides) {
    proActionTask* task = chief->GetTask()->GetCurrentAction()->GetTask();
    auto* fight = proActionCast<proActionFight>(m_pFactory->CreateAction(proACTION_FIGHT, task));
    fight->SetEnemy(enemy);
    fight->SetChief(chief);
    // The fight takes the current position and the interrupted action moves one back. With
    // [search, march] at index 1 the list becomes [search, fight, march], still at index 1; when
    // the fight is done, Advance reaches the march again.
    task->InsertAtCurrent(fight);
  }
  const proTaskChief* player = a->IsPlayer() ? a : b;
  const proTaskChief* enemy = a->IsPlayer() ? b : a;
  KR_LOG(wdLOG_EDITOR_INFO, "[proActionManager] encounter at (%.0f, %.0f): the player's troop %s fights the troop %s",
         static_cast<double>(player->GetPosition().x), static_cast<double>(player->GetPosition().y),
         player->GetTypeName().GetText(), enemy->GetTypeName().GetText());
  return true;
}

// ---- bridges -----------------------------------------------------------------------------

void proActionManager::OnBridgeDestroyed(const entBase* bridge) {
  ReplanTasksOverBridge(m_tasks, bridge);
  ReplanTasksOverBridge(m_puppetTasks, bridge);
}

// Sorts the affected tasks first and acts afterwards, because removing puppets or finishing tasks
// may change the very list being walked.
void proActionManager::ReplanTasksOverBridge(std::vector<proActionTask*>& tasks, const entBase* bridge) {
  struct Reroute {
    proActionTask* task;
    proActionSearchPath* search;
    bool defend;
  };
  std::vector<proActionTask*> sunk, puppets;
  std::vector<Reroute> reroutes;
  for (proActionTask* task : tasks) {
    if (!task || task->IsFinished()) continue;
    bool onBridge = false, crosses = false;
    proActionSearchPath* search = nullptr;
    task->FindPathActionThrough(bridge, &onBridge, &crosses, &search);
    const i32 kind = task->GetSubjectKind();
    // A chief's task with a crossing action for this bridge is lost even if a path of it also uses
    // the bridge; one whose path merely crosses it is rerouted. Puppets drop their plan in either
    // case.
    if (onBridge || crosses) {
      if (kind == proActionTask::kSubjectPuppet)
        puppets.push_back(task);
      else if (kind == proActionTask::kSubjectChief && onBridge)
        sunk.push_back(task);
      else if (kind == proActionTask::kSubjectChief)
        reroutes.push_back({task, search, task->IsNotBefore(search)});
    }
  }
  for (proActionTask* task : sunk) {
    auto* chief = static_cast<proTaskChief*>(task->GetSubjectChief());
    if (chief && chief->GetKind() == proCHIEF_TROOP) {
      // A copy, since removing a puppet may take it out of the chief's own member list.
      const std::vector<proPuppetIA*> members = chief->GetMembers();
      if (proPuppetManager* manager = proPuppetManager::GetInstance())
        for (proPuppetIA* member : members) manager->RemovePuppet(member);
    }
    task->ClearOwner();
    FinishTask(task);
  }
  for (const Reroute& reroute : reroutes) {
    const std::vector<proActionBase*> actions = reroute.task->GetActions();
    // The first march of the task is the one replanned. A task without a march has nothing to
    // replan and is left as it is.
    const auto march = std::find_if(actions.begin(), actions.end(), IsMarch);
    if (march == actions.end()) continue;
    auto* goTo = static_cast<proActionGoTo*>(*march);
    goTo->SetReplan(true);
    proActionSearchPath* search = goTo->GetSearchPath();
    const proTaskChiefBase* subject = reroute.task->GetSubjectChief();
    if (!search || !subject || subject->GetKind() != proCHIEF_TROOP) continue;
    // The new search starts where the troop stands now, not where the old path began. Its defend
    // option is set when the search through the bridge was current or still ahead in the task.
    search->SetOrigin(static_cast<const proTaskChief*>(subject)->GetPosition());
    search->SetSearchMode(proActionSearchPath::kModeInvasionGrid);
    search->SetDefendWhenNoPath(reroute.defend);
  }
  for (proActionTask* task : puppets)
    if (auto* puppet = static_cast<proPuppetIA*>(task->GetSubject())) puppet->DropPlan();
}

// ---- the saved entry ---------------------------------------------------------------------

bool proActionManager::Serialize(krStreamIO* s) {
  if (s->GetSerializeMode() == krSERIALIZE_LOAD) {
    // Saves of this program made before it kept tasks hold nothing here.
    if (krStreamBytesLeft(*s) == 0) return true;
    u32 version = 0;
    if (!krStreamMove(s, &version, 4)) {
      KR_LOG(krLOG_FAILED, "action.situation.auto: no version to read");
      return false;
    }
    return ReadTasks(s, version);
  }
  u32 version = kVersion;
  // The count is written ahead of the records, so this test and the one in the writing loop must
  // stay the same; otherwise a load would read too many or too few tasks.
  u32 count = 0;
  for (const proActionTask* task : m_tasks)
    if (task && task->IsKeptInSaves()) ++count;
  if (!krStreamMove(s, &version, 4) || !krStreamMove(s, &count, 4) || !m_pChiefA->Serialize(s)) return false;
  for (proActionTask* task : m_tasks)
    if (task && task->IsKeptInSaves() && !task->Serialize(s)) return false;
  return true;
}

// Reads into locals and commits at the end, so a refused entry changes neither the task list nor
// the first global chief.
bool proActionManager::ReadTasks(krStreamIO* s, u32 version) {
  if (version > kVersion) {
    KR_LOG(krLOG_FAILED, "action.situation.auto: version %u, this program reads up to %u", version, kVersion);
    return false;
  }
  u32 count = 0;
  if (!krStreamMove(s, &count, 4)) {
    KR_LOG(krLOG_FAILED, "action.situation.auto: no task count to read");
    return false;
  }
  // A count too large for the entry is refused before memory is reserved for it. At 28 bytes each,
  // 10 tasks need at least 280; the 64-bit product cannot overflow for any 32-bit count.
  if (!krStreamHolds(s, static_cast<u64>(count) * kMinTaskBytes)) {
    KR_LOG(krLOG_FAILED, "action.situation.auto: %u tasks cannot fit in what remains of the entry", count);
    return false;
  }
  proGlobalChiefA chiefA;
  if (version >= 1 && !chiefA.Serialize(s)) {
    KR_LOG(krLOG_FAILED, "action.situation.auto: the first global chief's record is cut short or forged");
    return false;
  }
  std::vector<proActionTask*> read;
  read.reserve(count);
  for (u32 i = 0; i < count; ++i) {
    auto* task = KR_NEW(krMEMCAT_DEFAULT, proActionTask);
    read.push_back(task);
    if (task->Serialize(s)) continue;
    KR_LOG(krLOG_FAILED, "action.situation.auto: task %u of %u is cut short or forged", i + 1, count);
    // Nothing read is kept: the tasks are not linked, so they name no chief.
    for (proActionTask* done : read) KR_DELETE(done);
    return false;
  }
  if (wdSituationVersion < kFirstLinkedSituation) {
    // Such a situation is loaded without the action link step: its tasks
    // would never find their chiefs.
    KR_LOG(krLOG_WARNING, "action.situation.auto: the %u tasks of a situation of version %u are dropped", count,
           wdSituationVersion);
    for (proActionTask* task : read) KR_DELETE(task);
    // Dropping the tasks counts as success, so the load goes on; the chief's record is dropped
    // with them.
    return true;
  }
  // The tasks join those already in the list; nothing is replaced.
  m_tasks.insert(m_tasks.end(), read.begin(), read.end());
  if (version >= 1) m_pChiefA->TakeRecord(chiefA);
  return true;
}

bool proActionManager::Link() {
  bool ok = true;
  // Link stands before ok in the expression, so one failure does not stop the rest from being
  // linked.
  for (proActionTask* task : m_tasks)
    if (task) ok = task->Link() && ok;
  for (proTaskChief* chief : m_troopChiefs) ok = chief->Link() && ok;
  return ok;
}

void proActionManager::AfterLoad() {
  for (proTaskChief* chief : m_troopChiefs) chief->AfterLoad();
}
