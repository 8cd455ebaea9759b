// The task machinery: the step results as the manager applies them, the
// purge one frame later, townspeople frozen during a battle, encounters
// between troops, the bridge re-plan, the action factory and its checked
// casts, the troop chief's orders and states, and the records of the entry
// "action.situation.auto" and of the troop chief.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstring>
#include <deque>
#include <string>
#include <vector>

#include "Core/krLogChannelManager.h"
#include "Core/krStreamBin.h"
#include "ForkChild.h"
#include "FrameworkBase/cLinkTable.h"
#include "FrameworkBase/wdLogChannels.h"
#include "FrameworkBase/wdSituationVersion.h"
#include "PrototypeController/proActionDefender.h"
#include "PrototypeController/proActionFactory.h"
#include "PrototypeController/proActionFight.h"
#include "PrototypeController/proActionGoTo.h"
#include "PrototypeController/proActionManager.h"
#include "PrototypeController/proActionPillage.h"
#include "PrototypeController/proActionTask.h"
#include "PrototypeController/proActionUseBridge.h"
#include "PrototypeController/proActionWait.h"
#include "PrototypeController/proActionWatcherList.h"
#include "PrototypeController/proDefineTask.h"
#include "PrototypeController/proGeneralManager.h"
#include "PrototypeController/proPathServices.h"
#include "PrototypeController/proPuppetChief.h"
#include "PrototypeController/proPuppetIA.h"
#include "PrototypeController/proPuppetManager.h"
#include "PrototypeController/proTaskChief.h"
#include "TestSupport.h"

namespace proActionManagerTestLocal {

// An action that answers the results it was given, then 1.
class Scripted : public proActionBase {
 public:
  // The script is taken by value and moved in, since Execute eats it from the front. For {5, 5, 1}
  // three calls answer 5, 5 and 1, and each later call finds the queue empty and answers
  // proSTEP_CONTINUE, so the action never ends by itself once its script has run out.
  explicit Scripted(std::deque<i32> results) : m_results(std::move(results)) {}
  i32 Execute(f32) override {
    ++steps;
    if (m_results.empty()) return proSTEP_CONTINUE;
    const i32 r = m_results.front();
    m_results.pop_front();
    return r;
  }
  void ReleaseReferences() override { ++*released; }
  int steps = 0;
  // Counts the ReleaseReferences calls. By default it points at the action's own counter. A test
  // that must read the count after the action has been freed points it at a local variable that
  // outlives the action.
  int* released = &m_ownReleased;

 private:
  std::deque<i32> m_results;
  int m_ownReleased = 0;
};

// A chief that counts what the task runner tells it.
class Listener : public proTaskChiefBase {
 public:
  // Both handlers only count, so a test can tell a task that ended from one that failed, and can
  // see when the runner told the owner nothing at all. The task itself is not touched here.
  void OnTaskEnded(proActionTask*) override { ++ended; }
  void OnTaskFailed(proActionTask*) override { ++failed; }
  int ended = 0;
  int failed = 0;
};

// Gives each test a small world: a link table, a puppet manager, an action manager and the troops
// it creates. The link table pointer and the situation version are globals, so the constructor
// puts its own values in and the destructor puts the old ones back. Task() builds a task from
// scripted answers, and Troop() builds a real troop that is already on the march. Tests then call
// Step, CheckEncounters and PurgeFinishedTasks themselves, so nothing advances between two checks.
class proActionManagerTest : public ::testing::Test {
 protected:
  proActionManagerTest() : m_oldTable(g_pLinkTable) {
    g_pLinkTable = &m_table;
    m_table.BeginSave();
    // The old version has to be read before the next line overwrites it. Tests may lower
    // wdSituationVersion as they like, because the destructor restores this copy.
    m_oldVersion = wdSituationVersion;
    wdSituationVersion = wdCURRENT_SITUATION_VERSION;
    // The invasion grid leads straight to a point far to the north: the
    // troops march for the whole test.
    proPathServices::Get().invasionRoute.Set(
        &m_grid, [](std::vector<kmPnt3<float>>& out, const kmPnt3<float>& from, const kmPnt3<float>&) {
          out = {from, kmPnt3<float>(from.x, from.y + 1e6f, from.z)};
        });
  }
  ~proActionManagerTest() override {
    // The path services outlive the fixture, so what was set under m_grid is emptied here. That
    // covers the bridge lookup one of the tests adds as well, since it is set with the same owner.
    wdEmptyServicesOf(&m_grid);
    m_manager.Clear();
    g_pLinkTable = m_oldTable;
    wdSituationVersion = m_oldVersion;
  }

  // A troop task of scripted actions owned (and moved) by the chief.
  proActionTask* Task(proTaskChiefBase* owner, std::vector<std::deque<i32>> scripts) {
    // The task is allocated with KR_NEW and handed to the manager, which frees it at a purge or in
    // Clear. The pointer returned to the test is only borrowed and must not be used after either
    // of them.
    auto* task = KR_NEW(krMEMCAT_DEFAULT, proActionTask);
    for (auto& script : scripts) task->AddAction(KR_NEW(krMEMCAT_DEFAULT, Scripted, std::move(script)));
    task->SetSubject(owner, proActionTask::kSubjectChief);
    // Besides naming the owner in the task, this makes the task the owner's current one. The
    // "owner idle" case relies on that: it sets the owner's task back to null and leaves the
    // task's own owner in place.
    task->SetOwner(owner);
    m_manager.AddTask(task);
    return task;
  }

  // A troop of n members at x on a side, marching (its task's current
  // action a go-to) with a footprint around x.
  proTaskChief* Troop(bool player, f32 x, u32 members = 2) {
    auto* chief = new proTaskChief;
    // The fixture owns the chief from here on, in order of creation, so a test can destroy the
    // second troop with m_troops[1].reset(). The slot stays behind as null and the other indices
    // do not move.
    m_troops.emplace_back(chief);
    chief->SetPlayer(player);
    // The members stand at x, 200 to either side: the formation's
    // footprint, which follows the chief, is 400 wide (a lone member's 100).
    for (u32 i = 0; i < members; ++i) {
      proPuppetIA* member = m_puppets.CreatePuppet(nullptr);
      member->m_position[0] = x;
      // Even members stand at -200 and odd ones at +200, so any troop of two or more is equally
      // wide: five members give -200, 200, -200, 200, -200. A lone member stands in the middle.
      const f32 side = members == 1 ? 0.f : i % 2 ? 200.f : -200.f;
      member->m_lateralOffset[0] = member->m_lateralOffset[1] = side;
      chief->AddMember(member);
    }
    chief->UpdateFormation();
    chief->SetPosition({x, 0.f, 0.f});
    // An order of type 16 yields a task of two actions, the path search at index 0 and the march
    // at index 1. Several tests below rely on these two indices.
    chief->GetOrder().m_taskType = 16;
    chief->LaunchOrder();
    // The path search passes on: the march is current.
    m_manager.Step(0.f);
    return chief;
  }

  wdServiceOwner m_grid;
  cLinkTable m_table;
  cLinkTable* m_oldTable;
  u32 m_oldVersion = 0;
  proPuppetManager m_puppets;
  proActionManager m_manager;
  std::vector<std::unique_ptr<proTaskChief>> m_troops;
};

TEST_F(proActionManagerTest, EveryStepResultIsAppliedAsTheTableSays) {
  struct Case {
    const char* name;
    std::vector<std::deque<i32>> actions;
    bool ownerIdleFirst;  // the owner's current task is already null
    i32 index;            // the current index after one step
    bool finished;
    bool owned;  // the task still has its owner
    int ended, failed, callbacks;
    size_t actionsLeft;
  };
  // Each inner list is the script of one action, and its number is the step result under test: 0
  // fails, 1 goes on, 2 is done, 3 ends, 4 ends and detaches, 5 calls back, 6 removes the action.
  // For "done, last" the index moves from 0 to 1, past the only action, and that finishes the
  // task. For "removed, next" the index stays 0, because the second action moves up into the freed
  // place.
  const Case cases[] = {
      {"goes on", {{1}, {}}, false, 0, false, true, 0, 0, 0, 2},
      {"done, next", {{2}, {}}, false, 1, false, true, 0, 0, 0, 2},
      {"done, last", {{2}}, false, 1, true, true, 1, 0, 0, 1},
      {"ends", {{3}, {}}, false, 0, true, true, 1, 0, 0, 2},
      {"ends, owner idle", {{3}}, true, 0, true, false, 0, 0, 0, 1},
      {"ends and detaches", {{4}}, false, 0, true, false, 1, 0, 0, 1},
      {"fails", {{0}}, false, 0, true, true, 0, 1, 0, 1},
      {"callback", {{5}}, false, 0, false, true, 0, 0, 1, 1},
      {"removed, last", {{6}}, false, 0, false, true, 1, 0, 0, 0},
      {"removed, next", {{6}, {}}, false, 0, false, true, 0, 0, 0, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The owner and the counter are declared before the task that refers to them, and Clear at the
    // end of the loop body frees the task while both still exist. The callback holds the counter
    // by reference.
    Listener owner;
    int callbacks = 0;
    proActionTask* task = Task(&owner, c.actions);
    task->SetCompletionCallback([&](proActionTask*) { ++callbacks; });
    // The task still names its owner, but the owner no longer has it as current. Result 3 then
    // drops the owner without telling it, which is why this case expects no ended call and no
    // owner left.
    if (c.ownerIdleFirst) owner.SetTask(nullptr);
    m_manager.Step(0.1f);
    EXPECT_EQ(task->GetCurrentIndex(), c.index);
    EXPECT_EQ(task->IsFinished(), c.finished);
    EXPECT_EQ(task->GetOwner() != nullptr, c.owned);
    EXPECT_EQ(owner.ended, c.ended);
    EXPECT_EQ(owner.failed, c.failed);
    EXPECT_EQ(callbacks, c.callbacks);
    EXPECT_EQ(task->GetActions().size(), c.actionsLeft);
    // A finished task stays listed, unstepped, until the next purge.
    m_manager.Step(0.1f);
    // The second step must not report the end twice. Finished tasks are passed over, and in the
    // others the scripts have run out and answer "goes on", so the sum of both counters stays as
    // it was.
    EXPECT_EQ(owner.ended + owner.failed, c.ended + c.failed);
    ASSERT_EQ(m_manager.GetTasks().size(), 1u);
    m_manager.PurgeFinishedTasks();
    EXPECT_EQ(m_manager.GetTasks().size(), c.finished ? 0u : 1u);
    m_manager.Clear();
  }
}

TEST_F(proActionManagerTest, ACallbackActionStaysAndAnEmptiedTaskIsSkipped) {
  Listener owner;
  int callbacks = 0;
  proActionTask* repeat = Task(&owner, {{5, 5, 1}});
  repeat->SetCompletionCallback([&](proActionTask*) { ++callbacks; });
  proActionTask* emptied = Task(&owner, {{6}});
  // Taken before the first step, so the later check proves that this same action was stepped three
  // times: two callbacks did not advance or replace it. The third answer is 1, hence two callbacks
  // for three steps.
  auto* last = static_cast<Scripted*>(repeat->GetCurrentAction());
  for (int i = 0; i < 3; ++i) m_manager.Step(0.1f);
  EXPECT_EQ(callbacks, 2);
  EXPECT_EQ(last->steps, 3);
  // The emptied task is neither finished nor stepped, and stays listed.
  EXPECT_FALSE(emptied->IsFinished());
  EXPECT_EQ(emptied->GetCurrentAction(), nullptr);
  m_manager.PurgeFinishedTasks();
  EXPECT_EQ(m_manager.GetTasks().size(), 2u);
}

TEST_F(proActionManagerTest, TownspeopleStandStillWhileABattleRuns) {
  // This object is never handed to the action manager, yet its battle state decides whether puppet
  // tasks are stepped. It has to exist before the first step of the test.
  proGeneralManager generals;
  auto* task = KR_NEW(krMEMCAT_DEFAULT, proActionTask);
  auto* walk = KR_NEW(krMEMCAT_DEFAULT, Scripted, std::deque<i32>{});
  task->AddAction(walk);
  task->SetSubject(m_puppets.CreatePuppet(nullptr), proActionTask::kSubjectPuppet);
  // Puppet tasks enter by their own call. The troop's task below goes through AddTask, and it is
  // stepped during the battle while the puppet's is held back: walk stays at 0 steps and march
  // reaches 1.
  m_manager.AddPuppetTask(task);
  Listener troopOwner;
  auto* march = static_cast<Scripted*>(Task(&troopOwner, {{}})->GetCurrentAction());
  generals.StartBattleMusic();
  m_manager.Step(0.1f);
  EXPECT_EQ(walk->steps, 0);
  EXPECT_EQ(march->steps, 1);
  generals.StopBattleMusic();
  m_manager.Step(0.1f);
  EXPECT_EQ(walk->steps, 1);
}

TEST_F(proActionManagerTest, ClearEmptiesBothQueuesAndAChiefThatGoesLeavesNoTaskPointingAtIt) {
  auto* puppetTask = KR_NEW(krMEMCAT_DEFAULT, proActionTask);
  puppetTask->AddAction(KR_NEW(krMEMCAT_DEFAULT, Scripted, std::deque<i32>{3}));
  puppetTask->SetSubject(m_puppets.CreatePuppet(nullptr), proActionTask::kSubjectPuppet);
  m_manager.AddPuppetTask(puppetTask);
  m_manager.Step(0.1f);
  // The puppet task still counts as queued after a step, although its only action is scripted to
  // end it. Only Clear brings the count to zero here.
  EXPECT_EQ(m_manager.GetQueuedCount(), 1u);
  m_manager.Clear();
  EXPECT_EQ(m_manager.GetQueuedCount(), 0u);

  // The owner goes while its task runs: the task forgets it and goes at the
  // next purge.
  int released = 0;
  proActionTask* task = nullptr;
  {
    Listener owner;
    task = Task(&owner, {{}});
    static_cast<Scripted*>(task->GetCurrentAction())->released = &released;
    m_manager.AddUpdatedChief(&owner);
    // A null chief is ignored, so the list holds one entry after both calls.
    m_manager.AddUpdatedChief(nullptr);
    EXPECT_EQ(m_manager.GetUpdatedChiefs().size(), 1u);
  }
  EXPECT_TRUE(m_manager.GetUpdatedChiefs().empty());
  EXPECT_EQ(task->GetOwner(), nullptr);
  EXPECT_EQ(task->GetSubject(), nullptr);
  // The action was still going on, as its script is empty. It is the owner's destruction alone
  // that finishes the task, and also takes the chief out of the updated list. Without that, the
  // manager would keep a pointer to an object that has left its scope.
  EXPECT_TRUE(task->IsFinished());
  m_manager.PurgeFinishedTasks();
  EXPECT_TRUE(m_manager.GetTasks().empty());
  // One release in all, whether it came when the owner went or at the purge. The counter is a
  // local of the test because the action is gone by now.
  EXPECT_EQ(released, 1);
}

TEST_F(proActionManagerTest, EnemyTroopsThatMeetFightAndTheFightEndsWithTheEnemy) {
  TestSupport::LogCapture log({wdLOG_EDITOR_INFO});
  // The footprints are 400 wide: the raiders cover -200 to 200, the guards 100 to 500 and the
  // allies 400 to 800. The raiders overlap the guards but not the allies, and the allies overlap
  // only troops of their own side.
  proTaskChief* raiders = Troop(false, 0.f);
  proTaskChief* guards = Troop(true, 300.f);  // each step tries the encounters
  proTaskChief* allies = Troop(true, 600.f);  // meets the guards only: same side
  Troop(false, 5000.f);                       // too far
  m_manager.CheckEncounters();
  auto* fight = proActionCast<proActionFight>(raiders->GetTask()->GetCurrentAction());
  // An encounter puts a fight into both tasks, each seen from its own troop: what is chief in one
  // is enemy in the other. The fight goes in before the march, giving search, fight, march.
  EXPECT_EQ(fight->GetChief(), raiders);
  EXPECT_EQ(fight->GetEnemy(), guards);
  auto* back = proActionCast<proActionFight>(guards->GetTask()->GetCurrentAction());
  EXPECT_EQ(back->GetEnemy(), raiders);
  EXPECT_EQ(back->GetChief(), guards);
  EXPECT_EQ(fight->GetNextAction()->GetID(), proACTION_GOTO);  // the march resumes after
  EXPECT_EQ(raiders->GetTask()->GetActions().size(), 3u);      // one fight, though tried twice
  EXPECT_EQ(allies->GetTask()->GetCurrentAction()->GetID(), proACTION_GOTO);
  EXPECT_FALSE(m_manager.Engage(raiders, guards));  // already fighting
  EXPECT_TRUE(log.HasPart(wdLOG_EDITOR_INFO, "encounter"));

  // The guards go: the raiders' fight is released, then removed.
  m_troops[1].reset();
  // Destroying a chief clears the enemy pointer in the fights that watch it. The action itself
  // lives on until the next step removes it, so fight must not be read after that step.
  EXPECT_EQ(fight->GetEnemy(), nullptr);
  m_manager.Step(0.1f);
  EXPECT_EQ(raiders->GetTask()->GetCurrentAction()->GetID(), proACTION_GOTO);
  EXPECT_EQ(raiders->GetTask()->GetActions().size(), 2u);
}

TEST_F(proActionManagerTest, FightingTroopsStrikeOnceASecondByTheirAttackFactors) {
  proTaskChief* raiders = Troop(false, 0.f, 5);
  proTaskChief* guards = Troop(true, 300.f, 3);
  proObjective objective;
  objective.attackFactor = 2;
  // The factors are set before a full second has passed, hence before the first blow. A factor is
  // the number of members the other side loses per strike.
  raiders->SetObjective(objective);
  objective.attackFactor = 1;
  guards->SetObjective(objective);
  m_manager.CheckEncounters();
  auto* fight = proActionCast<proActionFight>(raiders->GetTask()->GetCurrentAction());
  m_manager.Step(0.6f);
  EXPECT_EQ(guards->GetMembers().size(), 3u);  // not a second yet
  m_manager.Step(0.6f);
  // The two steps add up to 1.2 seconds, which is one strike. Three guards less the raiders'
  // factor 2 leave 1, and five raiders less the guards' factor 1 leave 4.
  EXPECT_EQ(guards->GetMembers().size(), 1u);
  EXPECT_EQ(raiders->GetMembers().size(), 4u);
  m_manager.Step(1.1f);
  // The guards' last member falls: they are dead, but had fewer than two,
  // so the raiders' fight goes on until the guards go.
  EXPECT_TRUE(guards->GetMembers().empty());
  EXPECT_TRUE(guards->IsDone());
  // Both sides strike in the same exchange: the last guard falls, but the raiders still lose one
  // member, from 4 to 3. Losses never go below an empty troop, although the factor 2 is more than
  // the one guard left.
  EXPECT_EQ(raiders->GetMembers().size(), 3u);
  EXPECT_EQ(raiders->GetTask()->GetCurrentAction(), fight);
  // Fallen members leave the troop at once, but their puppets stay with the puppet manager until
  // this flush. Of the 8 created, 3 guards and 2 raiders have fallen, which leaves 3.
  m_puppets.FlushRemovals();
  EXPECT_EQ(m_puppets.GetAll().size(), 3u);

  // A troop of exactly the attack factor ends the fight at the first strike.
  struct Case {
    u32 members;
    bool ends;
  };
  for (const Case c : {Case{2, true}, Case{3, false}}) {
    SCOPED_TRACE(c.members);
    // The multiplier keeps each pair clear of the others: x is 30000 for two victims and 40000 for
    // three. The victims stand 200 further on, near enough to meet the single attacker.
    proTaskChief* attackers = Troop(false, 10000.f * (c.members + 1), 1);
    proTaskChief* victims = Troop(true, 10000.f * (c.members + 1) + 200.f, c.members);
    objective.attackFactor = 2;
    attackers->SetObjective(objective);
    // With factor 0 the victims do no harm, so the lone attacker survives and the outcome depends
    // only on the number of victims.
    objective.attackFactor = 0;
    victims->SetObjective(objective);
    m_manager.CheckEncounters();
    m_manager.Step(1.01f);
    EXPECT_EQ(victims->GetMembers().size(), c.members - 2);
    EXPECT_EQ(attackers->GetTask()->GetCurrentAction()->GetID(), c.ends ? proACTION_GOTO : proACTION_FIGHT);
  }
}

TEST_F(proActionManagerTest, ADestroyedBridgeSinksTheTroopsOnItAndReroutesThoseThatCrossIt) {
  const auto* bridge = reinterpret_cast<const entBase*>(&m_manager);  // only its address counts
  proTaskChief* onIt = Troop(false, 0.f);
  proTaskChief* crossing = Troop(false, 3000.f);
  proTaskChief* elsewhere = Troop(false, 6000.f);
  proActionTask* route = crossing->GetTask();
  auto* search = proActionCast<proActionSearchPath>(route->GetActions()[0]);
  // Its path runs over the bridge at its first two points.
  proPathServices::Get().bridgeAt.Set(&m_grid, [bridge](const kmPnt3<float>& p, f32, f32) {
    return p.x < 1000.f ? const_cast<entBase*>(bridge) : nullptr;
  });
  search->SetPath({{0.f, 0.f, 0.f}, {500.f, 0.f, 0.f}, {2000.f, 0.f, 0.f}});
  search->FindBridgeCrossings();
  ASSERT_TRUE(search->CrossesBridge(bridge));
  auto* use = proActionCast<proActionUseBridge>(m_manager.GetFactory().CreateAction(proACTION_USE_BRIDGE, nullptr));
  // The crossing found by the other troop's search serves to tie this action to the bridge. The
  // troop also stands at x 0, where the lookup answers the same bridge.
  use->Setup(nullptr, nullptr, &search->GetCrossings().front());
  onIt->GetTask()->AddAction(use);
  // The troop is moved away from its starting point, 3000, so that the origin checked below shows
  // that the new search starts from where the chief stands now.
  crossing->SetPosition({3100.f, 50.f, 0.f});

  m_manager.OnBridgeDestroyed(bridge);
  EXPECT_TRUE(onIt->GetTask() == nullptr || onIt->GetTask()->IsFinished());
  EXPECT_EQ(m_puppets.GetRemovalCount(), 2u);  // the members on it are taken out of play
  auto* march = proActionCast<proActionGoTo>(route->GetActions()[1]);
  // The route is kept and not rebuilt: the march is flagged for a new plan and the search in front
  // of it gets a new origin. The troop at 6000, whose path never touched the bridge, must not
  // carry the flag.
  EXPECT_TRUE(march->GetReplan());
  EXPECT_FLOAT_EQ(search->GetOrigin().x, 3100.f);
  EXPECT_EQ(search->GetSearchMode(), proActionSearchPath::kModeInvasionGrid);
  EXPECT_FALSE(search->GetDefendWhenNoPath());  // the search stands before the current march
  EXPECT_FALSE(proActionCast<proActionGoTo>(elsewhere->GetTask()->GetCurrentAction())->GetReplan());
  m_manager.PurgeFinishedTasks();
  EXPECT_EQ(m_manager.GetTasks().size(), 2u);
}

TEST_F(proActionManagerTest, TheFactoryMakesEveryIdAndRefusesOthers) {
  // The index in this table is the action id. The comparison is exact, so the mixed upper and
  // lower case is part of what GetClassName must return.
  const char* names[] = {
      "proActionWait",          "proActionWaitTimer",      "proActionGoTo",          "proactiondead",
      "proActionSearchPath",    "proactionpillage",        "proActionAttack",        "proactiondefender",
      "proactionplacedefender", "proactionbuilding",       "proactionfindobjectifs", "proactionclose",
      "proactionplaceattack",   "proactionplaceuseladder", "proactionusebridge",     "proactionfight"};
  proActionTask task;
  for (i32 id = 0; id < 16; ++id) {
    proActionBase* a = m_manager.GetFactory().CreateAction(id, &task);
    // Made twice to show that every call gives a new object and not a shared one. Neither is added
    // to a task, although both name one, so the test has to delete them itself.
    proActionBase* b = m_manager.GetFactory().CreateAction(id, &task);
    ASSERT_NE(a, nullptr) << id;
    EXPECT_NE(a, b);
    EXPECT_EQ(a->GetID(), id);
    EXPECT_EQ(a->GetTask(), &task);
    EXPECT_EQ(a->GetEndResult(), proSTEP_DONE);
    krString name;
    a->GetClassName(&name);
    EXPECT_STREQ(name.GetText(), names[id]);
    KR_DELETE(a);
    KR_DELETE(b);
  }
  TestSupport::LogCapture log({krLOG_FAILED});
  // The ids just outside the valid range 0 to 15. Each gives null and one log line. The cast of a
  // null pointer below gives null without logging, so the count stays at two.
  EXPECT_EQ(m_manager.GetFactory().CreateAction(-1, &task), nullptr);
  EXPECT_EQ(m_manager.GetFactory().CreateAction(16, &task), nullptr);
  EXPECT_TRUE(log.Has(krLOG_FAILED, "Can't create action -1"));
  EXPECT_TRUE(log.Has(krLOG_FAILED, "Can't create action 16"));
  EXPECT_EQ(proActionCast<proActionFight>(nullptr), nullptr);
  EXPECT_EQ(log.Count(), 2u);
}

TEST_F(proActionManagerTest, ACastToTheWrongClassEndsTheProcessWithMinusOne) {
  // A wrong cast ends the whole process, so it is done in a forked child. An exit code of -1 keeps
  // only its low eight bits, which the parent reads as 255. WIFEXITED shows that the child left by
  // exit and not by a signal.
  const ForkChildResult child = RunInForkedChild([&](int fd) {
    dup2(fd, 2);
    proActionBase* march = m_manager.GetFactory().CreateAction(proACTION_GOTO, nullptr);
    proActionCast<proActionFight>(march);
  });
  ASSERT_TRUE(WIFEXITED(child.status));
  EXPECT_EQ(WEXITSTATUS(child.status), 255);
}

TEST_F(proActionManagerTest, TheTroopChiefLaunchesRetreatsAndCountsItsLosses) {
  TestSupport::LogCapture log({krLOG_FAILED});
  proTaskChief chief;
  // Two types LaunchOrder does not know. The order is logged and no task is made, but the troop
  // state and the order outcome still change to attacking.
  for (i32 type : {9, 14}) {
    chief.GetOrder().m_taskType = type;
    chief.LaunchOrder();
    EXPECT_TRUE(log.Has(krLOG_FAILED, "Objectif inconnu: tasttype = " + std::to_string(type)));
    EXPECT_EQ(chief.GetTask(), nullptr);
    EXPECT_EQ(chief.GetTroopState(), proTROOP_ATTACKING);
    EXPECT_EQ(chief.GetOrderOutcome(), proOUTCOME_ATTACKING);
  }
  chief.GetOrder().m_taskType = 19;
  chief.LaunchOrder();
  ASSERT_NE(chief.GetTask(), nullptr);
  EXPECT_EQ(chief.GetTask()->GetCurrentAction()->GetID(), proACTION_WAIT_TIMER);
  proActionTask* wait = chief.GetTask();
  // Retreat finishes the running task before it gives the troop the one that leads home. Called
  // again while escaping it does nothing: the same task stays current and is not finished.
  chief.Retreat();
  EXPECT_TRUE(wait->IsFinished());
  proActionTask* home = chief.GetTask();
  ASSERT_NE(home, nullptr);
  EXPECT_EQ(home->GetType(), proTASK_GO_HOME);
  EXPECT_EQ(chief.GetTroopState(), proTROOP_ESCAPING);
  chief.Retreat();
  EXPECT_EQ(chief.GetTask(), home);
  EXPECT_FALSE(home->IsFinished());

  // A troop formed without soldiers loses nothing and drops its task.
  chief.Process(0.1f);
  EXPECT_FLOAT_EQ(chief.GetLosses(), 0.f);
  EXPECT_EQ(chief.GetTask(), nullptr);
  EXPECT_EQ(chief.GetTroopState(), proTROOP_AT_HOME);
  EXPECT_EQ(chief.GetLastTaskType(), proTASK_GO_HOME);

  krString name("kept");
  // States without a name leave the caller's string as it was, so "kept" survives both calls.
  GetEnemyStateName(&name, 0);
  GetEnemyStateName(&name, 5);
  EXPECT_STREQ(name.GetText(), "kept");
  GetEnemyStateName(&name, proTROOP_ESCAPING);
  EXPECT_STREQ(name.GetText(), "eState_IsEscaping");
}

TEST_F(proActionManagerTest, ATownspersonChoosesItsNextErrand) {
  proPuppetIA* puppet = m_puppets.CreatePuppet(nullptr);
  puppet->CreateChief();
  puppet->m_ownerType = proPuppetIA::kOwnerEntity;
  proPuppetChief& chief = *puppet->GetTaskChief();
  const struct {
    i32 last;
    bool workplace;
    i32 next;
  } cases[] = {{1, false, 3}, {2, true, 3}, {3, true, 2}, {-1, true, 2}, {3, false, -1}, {-1, false, -1}};
  // Only the address of this variable matters, as a workplace that is not null. The last case has
  // no workplace, so the puppet does not keep a pointer to it when the test ends.
  int owner = 0;
  for (const auto& c : cases) {
    // The answer depends on the last task type and on whether there is a workplace. With one, last
    // type 3 or none gives 2, and 2 gives 3. Without one, 3 or none gives -1, meaning no next
    // task.
    chief.SetLastTaskType(c.last);
    puppet->m_pOwner = c.workplace ? &owner : nullptr;
    EXPECT_EQ(chief.GetNextTaskType(), c.next) << c.last << " " << c.workplace;
  }
  EXPECT_EQ(chief.GetKind(), proCHIEF_PUPPET);
}

// ---- records ------------------------------------------------------------------------

TEST_F(proActionManagerTest, TheChiefRecordRoundTripsAndReadsItsOlderForms) {
  proTaskChief chief;
  chief.SetPosition({10.f, 20.f, 30.f});
  chief.SetPlayer(false);
  chief.SetSpeed(250.f);
  chief.SetUnitCount(12);
  chief.SetTypeName("GERMAN");
  chief.SetHoldFire(true);
  chief.SetAngle(1.5f);
  chief.SetTroopState(proTROOP_ESCAPING);
  chief.GetOrder().m_taskType = 16;
  chief.GetFootprint().SetFromCenter(kmPnt2<float>(5.f, 6.f), 100.f, 50.f);
  const std::string bytes = TestSupport::SaveRecord(chief);
  EXPECT_EQ(TestSupport::Get32(bytes, 0), 9u);

  m_table.Reset();
  proTaskChief back;
  ASSERT_TRUE(TestSupport::LoadRecord(back, bytes));
  // A new save pass is begun before the loaded chief is saved, so that its record is written from
  // a fresh table as the first one was. Without this the keys in the two byte strings might
  // differ.
  m_table.BeginSave();
  EXPECT_EQ(TestSupport::SaveRecord(back), bytes);
  EXPECT_EQ(back.GetTroopState(), proTROOP_ESCAPING);
  EXPECT_STREQ(back.GetTypeName().GetText(), "GERMAN");
  EXPECT_TRUE(back.IsHoldFire());
  EXPECT_FALSE(back.IsPlayer());

  // Version 0 holds only the last block: position ... troop state.
  const size_t lastBlock = 12 + 12 + 4 * 4 + 1 + 4 + 1 + 4 + 1 + 4 * 3;
  // The last block is 63 bytes long and stands at the end of the current record. With four zero
  // bytes in front as the version, it forms a complete version 0 record of 67 bytes.
  std::string v0 = bytes.substr(bytes.size() - lastBlock);
  v0.insert(0, std::string(4, '\0'));
  proTaskChief old;
  ASSERT_TRUE(TestSupport::LoadRecord(old, v0));
  EXPECT_FLOAT_EQ(old.GetPosition().y, 20.f);
  EXPECT_EQ(old.GetTroopState(), proTROOP_ESCAPING);
  // The flag and the type name were set in the saved chief, but they are stored outside the last
  // block. An old record cannot supply them, so they keep their defaults.
  EXPECT_FALSE(old.IsHoldFire());
  EXPECT_STREQ(old.GetTypeName().GetText(), "");

  // An unknown version and every cut are refused.
  std::string v10 = bytes;
  TestSupport::Set32(v10, 0, 10);
  proTaskChief refused;
  EXPECT_FALSE(TestSupport::LoadRecord(refused, v10));
  // Cuts at every third byte, the empty input included. A new chief is used each time, so nothing
  // left by an earlier refusal can affect the next one.
  for (size_t cut = 0; cut < bytes.size(); cut += 3) {
    proTaskChief cutShort;
    EXPECT_FALSE(TestSupport::LoadRecord(cutShort, bytes.substr(0, cut))) << cut;
  }
}

// Saves a small world as bytes and reads it back into new objects. The chiefs and the manager's
// entry refer to each other by keys of the same link table, so both are saved in one pass and
// loaded after one reset. Only Link turns the keys into pointers, which is why the chiefs must be
// read before it runs. Tests alter the bytes between SaveWorld and LoadWorld to see what is
// refused.
class proActionEntryTest : public proActionManagerTest {
 protected:
  // Two troops and three tasks: two owned by the troops (one of them in a
  // fight), one without owner, which is not saved.
  std::string SaveWorld() {
    proTaskChief* a = Troop(false, 0.f);
    proTaskChief* b = Troop(true, 300.f);
    m_manager.CheckEncounters();
    auto* loose = KR_NEW(krMEMCAT_DEFAULT, proActionTask);
    loose->AddAction(m_manager.GetFactory().CreateAction(proACTION_WAIT, loose));
    m_manager.AddTask(loose);
    // One save pass covers all three records. Beginning another between them would break the
    // agreement between the keys in m_chiefBytes and those in the entry.
    m_table.BeginSave();
    m_chiefBytes = TestSupport::SaveRecord(*a) + TestSupport::SaveRecord(*b);
    return TestSupport::SaveRecord(m_manager);
  }

  // A fresh world reads the chiefs' and the entry's bytes, then links.
  bool LoadWorld(proActionManager& manager, const std::string& entry) {
    // Keys of an earlier load must be gone before new objects register under the same numbers. The
    // chiefs of that load are dropped next, before the new ones are read.
    m_table.Reset();
    m_loaded.clear();
    krStreamBin in;
    in.SetData(m_chiefBytes.data(), static_cast<u32>(m_chiefBytes.size()));
    in.SetSerializeMode(krSERIALIZE_LOAD);
    for (int i = 0; i < 2; ++i) {
      m_loaded.push_back(std::make_unique<proTaskChief>());
      EXPECT_TRUE(m_loaded.back()->Serialize(&in));
    }
    // A refused entry is not linked, so callers can check that the manager holds just what it had
    // before.
    if (!TestSupport::LoadRecord(manager, entry)) return false;
    manager.Link();
    manager.AfterLoad();
    return true;
  }

  std::string m_chiefBytes;
  // The loaded chiefs belong to this class, so they are destroyed before the base destructor
  // clears m_manager. Their tasks let go of them then, as they do whenever an owner goes.
  std::vector<std::unique_ptr<proTaskChief>> m_loaded;
};

TEST_F(proActionEntryTest, TheEntryRoundTripsByteForByte) {
  const std::string entry = SaveWorld();
  EXPECT_EQ(TestSupport::Get32(entry, 0), 1u);
  EXPECT_EQ(TestSupport::Get32(entry, 4), 2u);  // the task without owner is left out
  // The saved world is emptied first, troops and then tasks, so that whatever is found after the
  // load can only come from the bytes.
  m_troops.clear();
  m_manager.Clear();
  ASSERT_TRUE(LoadWorld(m_manager, entry));
  ASSERT_EQ(m_manager.GetTasks().size(), 2u);
  for (auto& chief : m_loaded) {
    ASSERT_NE(chief->GetTask(), nullptr);
    auto* fight = proActionCast<proActionFight>(chief->GetTask()->GetCurrentAction());
    EXPECT_NE(fight->GetEnemy(), nullptr);
    // The two fights must be linked crosswise: each chief's enemy is the other one and never
    // itself.
    EXPECT_NE(fight->GetEnemy(), chief.get());
  }
  m_table.BeginSave();
  const std::string chiefs = TestSupport::SaveRecord(*m_loaded[0]) + TestSupport::SaveRecord(*m_loaded[1]);
  EXPECT_EQ(chiefs, m_chiefBytes);
  EXPECT_EQ(TestSupport::SaveRecord(m_manager), entry);
}

TEST_F(proActionEntryTest, AForgedEntryIsRefusedAndKeepsTheTasks) {
  const std::string entry = SaveWorld();
  m_troops.clear();
  m_manager.Clear();
  // Where the first task's first action id stands: version, count, the
  // first global chief's tag and byte, the task's version and count.
  const size_t firstId = 4 + 4 + 5 + 4 + 4;
  // firstId comes to 21, and the four bytes before it, at 17, hold the first task's action count.
  // The id 42 lies outside the factory's 0 to 15, and both forged counts ask for far more than the
  // bytes can hold.
  std::string version2 = entry, unknownId = entry, hugeCount = entry, hugeActions = entry;
  TestSupport::Set32(version2, 0, 2);
  TestSupport::Set32(unknownId, firstId, 42);
  TestSupport::Set32(hugeCount, 4, 0x7FFFFFFF);
  TestSupport::Set32(hugeActions, firstId - 4, 0x10000000);
  const struct {
    const char* name;
    std::string bytes;
    bool loads;
  } cases[] = {{"good", entry, true},
               {"version 2", version2, false},
               {"unknown action id", unknownId, false},
               {"task count past the end", hugeCount, false},
               {"action count past the end", hugeActions, false},
               {"cut", entry.substr(0, entry.size() - 1), false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TestSupport::LogCapture log({krLOG_FAILED});
    proActionManager manager;
    auto* own = KR_NEW(krMEMCAT_DEFAULT, proActionTask);
    // The manager already holds one task before the load. A good entry adds its two, giving 3,
    // while a refused one must leave exactly this one, even if it fails after some tasks were
    // read.
    manager.AddTask(own);
    EXPECT_EQ(LoadWorld(manager, c.bytes), c.loads);
    EXPECT_EQ(manager.GetTasks().size(), c.loads ? 3u : 1u);
    EXPECT_EQ(log.HasOn(krLOG_FAILED), !c.loads);
    manager.Clear();
    m_manager.Clear();
  }
  // Every cut is refused.
  for (size_t cut = 4; cut < entry.size(); cut += 7) {
    proActionManager manager;
    EXPECT_FALSE(LoadWorld(manager, entry.substr(0, cut))) << cut;
    EXPECT_TRUE(manager.GetTasks().empty());
  }
}

TEST_F(proActionEntryTest, ALinkToAnotherClassAndAnOldSituationLeaveNoTask) {
  const std::string entry = SaveWorld();
  m_troops.clear();
  m_manager.Clear();
  // The first task's owner key names an action: the link finds no chief.
  proActionManager manager;
  std::string forged = entry;
  const u32 ownerAt = static_cast<u32>(entry.size()) - 4;  // the last task's owner
  // This offset is 29, eight bytes past the first task's first action id, and holds that action's
  // key. It is a valid key in the table but belongs to an object that is no chief.
  const u32 actionKey = TestSupport::Get32(entry, 4 + 4 + 5 + 4 + 4 + 4 + 4);
  TestSupport::Set32(forged, ownerAt, actionKey);
  ASSERT_TRUE(LoadWorld(manager, forged));
  EXPECT_EQ(manager.GetTasks().back()->GetOwner(), nullptr);
  manager.Clear();

  // For situations older than the first linked one the load still succeeds but yields no tasks.
  // That is different from a refusal, where LoadWorld answers false.
  wdSituationVersion = proActionManager::kFirstLinkedSituation - 1;
  proActionManager old;
  EXPECT_TRUE(LoadWorld(old, entry));
  EXPECT_TRUE(old.GetTasks().empty());

  // A version-0 entry: the count, then the tasks, no global chief block.
  wdSituationVersion = wdCURRENT_SITUATION_VERSION;
  std::string v0 = entry;
  TestSupport::Set32(v0, 0, 0);
  // Removes the five bytes after the version and the count, the first global chief's tag and byte.
  // The tasks then start at offset 8, directly behind the count.
  v0.erase(8, 5);
  proActionManager zero;
  ASSERT_TRUE(LoadWorld(zero, v0));
  EXPECT_EQ(zero.GetTasks().size(), 2u);
}

TEST_F(proActionEntryTest, ThePlansOfTheBuildersRoundTripByteForByte) {
  // A troop that defends and enters a building, and a raid's pillage with
  // a building set up before it.
  auto* a = new proTaskChief;
  auto* b = new proTaskChief;
  m_troops.emplace_back(a);
  m_troops.emplace_back(b);
  a->SetPosition({500.f, 700.f, 0.f});
  proDefineTask::DefendOrder order;
  order.startPoint = kmPnt3<float>(100.f, 100.f, 0.f);
  order.enter = true;
  order.enterTower = true;
  // This plan has four actions. The building is at index 2 and the placing of the defenders at
  // index 3, where the checks after the load look for them.
  m_manager.AddTask(proDefineTask::GoDefend(14, a, order));
  auto* raid = KR_NEW(krMEMCAT_DEFAULT, proActionTask);
  raid->SetType(22);
  raid->SetOwner(b);
  raid->SetSubject(b, proActionTask::kSubjectChief);
  auto* camp = proActionCast<proActionBuilding>(m_manager.GetFactory().CreateAction(proACTION_BUILDING, raid));
  camp->Set(nullptr, 1.f, 2.f, 3.f);
  camp->SetJoinCamp(true);
  raid->AddAction(camp);
  auto* pillage = proActionCast<proActionPillage>(m_manager.GetFactory().CreateAction(proACTION_PILLAGE, raid));
  pillage->SetPillageType(22);
  pillage->SetFoodWanted(40.f);
  // Differs from the proSTEP_DONE a new action starts with, so the byte comparison at the end also
  // covers this field.
  pillage->SetEndResult(proSTEP_END_DETACH);
  raid->AddAction(pillage);
  m_manager.AddTask(raid);
  m_table.BeginSave();
  m_chiefBytes = TestSupport::SaveRecord(*a) + TestSupport::SaveRecord(*b);
  const std::string entry = TestSupport::SaveRecord(m_manager);

  m_troops.clear();
  m_manager.Clear();
  ASSERT_TRUE(LoadWorld(m_manager, entry));
  ASSERT_EQ(m_manager.GetTasks().size(), 2u);
  const proActionTask* defend = m_loaded[0]->GetTask();
  ASSERT_NE(defend, nullptr);
  ASSERT_EQ(defend->GetActions().size(), 4u);
  EXPECT_TRUE(proActionCast<proActionBuilding>(defend->GetActions()[2])->IsEnterTower());
  EXPECT_TRUE(proActionCast<proActionPlaceDefender>(defend->GetActions()[3])->IsAssignPending());
  const proActionTask* loaded = m_loaded[1]->GetTask();
  ASSERT_NE(loaded, nullptr);
  EXPECT_FLOAT_EQ(proActionCast<proActionPillage>(loaded->GetActions()[1])->GetFoodWanted(), 40.f);
  m_table.BeginSave();
  EXPECT_EQ(TestSupport::SaveRecord(*m_loaded[0]) + TestSupport::SaveRecord(*m_loaded[1]), m_chiefBytes);
  EXPECT_EQ(TestSupport::SaveRecord(m_manager), entry);
}

TEST_F(proActionEntryTest, AForgedWatcherListKeepsNoPointerThatOutlivesItsAction) {
  const std::string entry = SaveWorld();
  // The first troop's list: its owner, then the second troop's fight (the
  // one against the first). Forged, it names the first troop's own fight,
  // or the second troop as its owner.
  proTaskChief* first = m_troops[0].get();
  proTaskChief* second = m_troops[1].get();
  // The keys must be read now, while the troops still exist and the table still holds the numbers
  // SaveWorld gave out. The reset in LoadWorld ends that.
  const u32 firstKey = m_table.GetSaveKey(first);
  const u32 secondKey = m_table.GetSaveKey(second);
  const u32 ownFight = m_table.GetSaveKey(first->GetTask()->GetCurrentAction());
  const u32 watching = m_table.GetSaveKey(second->GetTask()->GetCurrentAction());
  std::string list(12, '\0');
  // Twelve bytes as they stand in the chief's record: the owner's key, the count 1 and the key of
  // the one watching fight. Searching for all three together finds the list without knowing the
  // rest of the layout.
  TestSupport::Set32(list, 0, firstKey);
  TestSupport::Set32(list, 4, 1);
  TestSupport::Set32(list, 8, watching);
  const size_t at = m_chiefBytes.find(list);
  ASSERT_NE(at, std::string::npos);
  const std::string chiefBytes = m_chiefBytes;
  m_troops.clear();
  m_manager.Clear();

  const struct {
    const char* name;
    size_t offset;
    u32 key;
  } forgeries[] = {{"an action that does not watch the owner", 8, ownFight}, {"another owner", 0, secondKey}};
  for (const auto& forged : forgeries) {
    SCOPED_TRACE(forged.name);
    m_chiefBytes = chiefBytes;
    // Each round starts from the untouched bytes and changes a single key: offset 8 replaces the
    // watching action, offset 0 the owner. The load still succeeds, and it is the list that must
    // drop or correct what does not fit.
    TestSupport::Set32(m_chiefBytes, at + forged.offset, forged.key);
    ASSERT_TRUE(LoadWorld(m_manager, entry));
    for (auto& chief : m_loaded) {
      EXPECT_EQ(chief->GetWatchers()->GetOwnerChief(), chief.get());
      for (proActionBase* action : chief->GetWatchers()->GetActions())
        EXPECT_EQ(proActionCast<proActionFight>(action)->GetEnemy(), chief.get());
    }
    // The second troop goes, the first one's fight is removed, then the
    // first troop goes: nothing reaches the removed fight or a gone troop.
    m_loaded[1].reset();
    m_manager.Step(0.1f);
    m_manager.PurgeFinishedTasks();
    m_loaded[0].reset();
    m_manager.Clear();
  }
}

TEST_F(proActionManagerTest, AWatcherListRecordRoundTripsAndRefusesForgedCounts) {
  proActionWatcherList list;
  Listener owner;
  proActionTask kept;
  kept.SetOwner(&owner);
  proActionFight first, second, loose;
  first.SetTask(&kept);
  second.SetTask(&kept);
  list.AddAction(&first);
  list.AddAction(&second);
  // Adding the same action again changes nothing, so the four calls leave three entries.
  list.AddAction(&first);
  list.AddAction(&loose);  // in no task the situation keeps: not named
  EXPECT_EQ(list.GetActions().size(), 3u);
  const std::string bytes = TestSupport::SaveRecord(list);
  // Four numbers of four bytes and two keys make 24 bytes. The loose fight is in the list but adds
  // no key.
  EXPECT_EQ(bytes.size(), 4u * 4 + 8);
  std::string forged = bytes;
  // The number at offset 12 is the count. It now claims 1000 keys where only two follow, so the
  // load must fail instead of reading past the end.
  TestSupport::Set32(forged, 12, 1000);
  proActionWatcherList back;
  EXPECT_FALSE(TestSupport::LoadRecord(back, forged));
  std::string version1 = bytes;
  TestSupport::Set32(version1, 0, 1);
  EXPECT_FALSE(TestSupport::LoadRecord(back, version1));
  // The same list object has just refused two records. It must still accept a good one, so a
  // refusal leaves it usable.
  EXPECT_TRUE(TestSupport::LoadRecord(back, bytes));
}

}  // namespace proActionManagerTestLocal
