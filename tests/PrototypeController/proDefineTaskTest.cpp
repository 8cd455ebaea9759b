// The task builders: every task type the troop chief launches gives the
// action list of its plan; the errand turns back after its wait; the path
// test leaves a running task alone; and the records of the actions the
// builders fill (pillage, building, defender placement) round-trip.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Core/krLogChannelManager.h"
#include "FrameworkBase/cLinkTable.h"
#include "PrototypeController/proActionDefender.h"
#include "PrototypeController/proActionFactory.h"
#include "PrototypeController/proActionFight.h"
#include "PrototypeController/proActionGoTo.h"
#include "PrototypeController/proActionManager.h"
#include "PrototypeController/proActionPillage.h"
#include "PrototypeController/proActionTask.h"
#include "PrototypeController/proActionWait.h"
#include "PrototypeController/proDefineTask.h"
#include "PrototypeController/proGeneralServices.h"
#include "PrototypeController/proPathServices.h"
#include "PrototypeController/proPuppetChief.h"
#include "PrototypeController/proPuppetIA.h"
#include "PrototypeController/proPuppetManager.h"
#include "PrototypeController/proTaskChief.h"
#include "TestSupport.h"

namespace {

namespace define = proDefineTask;

// A stand-in entity: where it stands and whether it has a road link.
struct Spot {
  kmPnt3<float> at{0.f, 0.f, 0.f};
  bool roadLink = true;
};
// The cast only disguises a Spot so that it can travel through interfaces taking entBase. It has
// to be read back through SpotOf, as the service lambdas of the fixture do; touching a member of
// entBase through this pointer would read the wrong memory.
entBase* SpotEntity(Spot& spot) { return reinterpret_cast<entBase*>(&spot); }
const Spot* SpotOf(const void* entity) { return static_cast<const Spot*>(entity); }

// A null task gives an empty list, so an order that builds nothing compares equal to an empty plan
// and needs no separate check.
std::vector<i32> ActionIdsOf(const proActionTask* task) {
  std::vector<i32> ids;
  if (task)
    for (const proActionBase* action : task->GetActions()) ids.push_back(action->GetID());
  return ids;
}

// A saved action's bytes but its own key, which every save hands out anew.
std::string ButOwnKey(const std::string& bytes) { return bytes.size() > 8 ? bytes.substr(8) : std::string(); }

// The shared setting of the tests: services registered under one owner, an objective, and a troop
// chief standing at (1000, 2000). The numbers differ on purpose between sources, for example speed
// 250 in the objective and 180 in the chief, so that an expected value shows which source a
// builder took it from.
class proDefineTaskTest : public ::testing::Test {
 protected:
  proDefineTaskTest() {
    // The global points at a member of this fixture, so the destructor has to reset it before the
    // table goes.
    g_pLinkTable = &m_table;
    proTaskServices& s = proTaskServices::Get();
    const void* owner = &TestSupport::kServiceOwner;
    // This mean is the arrival radius that the pillage rows expect, compared there as 300 * 300.
    s.footprintMean.Set(owner, [](const entBase*) { return 300.f; });
    // The point is written even for a spot without a road link, so a caller can learn of the
    // missing link only from the return value. The 50 added to y tells a road point apart from the
    // entity's own position.
    s.roadLinkPoint.Set(owner, [](const entBase* e, kmPnt3<float>& out) {
      out = SpotOf(e)->at + kmPnt3<float>(0.f, 50.f, 0.f);
      return SpotOf(e)->roadLink;
    });
    proGeneralServices::Get().entityPosition.Set(owner, [](const entBase* e, kmPnt3<float>& out) {
      out = SpotOf(e)->at;
      return true;
    });
    m_objective.speed = 250.f;
    m_objective.escape = 40.f;
    m_objective.value = 75.f;
    m_chief.SetObjective(m_objective);
    m_chief.SetPosition(kmPnt3<float>(1000.f, 2000.f, 0.f));
    m_chief.SetSpeed(180.f);
  }
  // The body runs while all members still exist. The actions are cleared first, with the services
  // and the link table still in place, then the services of this owner are emptied and the global
  // pointer is dropped.
  ~proDefineTaskTest() override {
    m_actions.Clear();
    wdEmptyServicesOf(&TestSupport::kServiceOwner);
    g_pLinkTable = nullptr;
  }

  // Members are destroyed in reverse order of declaration: the chief goes before the action
  // manager, and the link table outlasts them all. Keep this order when adding members.
  cLinkTable m_table;
  proPuppetManager m_puppets;
  proActionManager m_actions;
  proObjective m_objective;
  proTaskChief m_chief;
  Spot m_target{{5000.f, 6000.f, 0.f}};
};

// Runs the chief through a table of order types and compares each task with its row: first the
// list of action ids, then the end results, the path settings and the fields of the last action.
TEST_F(proDefineTaskTest, EveryOrderTypeLaunchesThePlanOfItsType) {
  TestSupport::LogCapture log({krLOG_FAILED});
  const std::vector<i32> pillage = {proACTION_SEARCH_PATH, proACTION_GOTO, proACTION_PLACE_ATTACK, proACTION_PILLAGE};
  const std::vector<i32> attack = {proACTION_SEARCH_PATH, proACTION_GOTO, proACTION_PLACE_ATTACK, proACTION_ATTACK};
  const std::vector<i32> march = {proACTION_SEARCH_PATH, proACTION_GOTO};
  const std::vector<i32> wait = {proACTION_WAIT_TIMER};
  const std::vector<i32> none;
  struct Case {
    i32 type;
    std::vector<i32> ids;
    i32 mode;  // the march's mode, or the wait's seconds
  };
  // Types 9 and 14 give nothing here although the next test passes these numbers to GoHome and
  // GoDefend: those plans are built by direct calls, not by LaunchOrder. Of the waits, only type
  // 20 reads the order's duration, 12000 giving 12 seconds; 18 and 19 keep 500000 and 5 whatever
  // the order says.
  const Case cases[] = {
      {4, pillage, 1},  {5, pillage, 1},  {6, pillage, 1},    {21, pillage, 1},
      {22, pillage, 1}, {23, pillage, 1}, {24, pillage, 1},   {8, attack, 1},
      {10, attack, 1},  {11, attack, 1},  {15, march, 1},     {16, march, 1},
      {17, march, 1},   {25, march, 3},   {18, wait, 500000}, {19, wait, 5},
      {20, wait, 12},   {7, none, 0},     {9, none, 0},       {12, none, 0},
      {13, none, 0},    {14, none, 0},    {1, none, 0},       {proOBJECTIVE_NONE, none, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.type);
    proTaskObjective& order = m_chief.GetOrder();
    // Starting from a new order keeps m_points at one entry; without the reset each row would add
    // another point to those of the rows before.
    order = proTaskObjective();
    order.m_taskType = c.type;
    order.m_pTarget = SpotEntity(m_target);
    order.m_points.push_back(kmPnt3<float>(4000.f, 4000.f, 0.f));
    order.m_destination = kmPnt3<float>(3000.f, 3000.f, 0.f);
    order.m_waitDuration = 12000;
    m_chief.LaunchOrder();
    proActionTask* task = m_chief.GetTask();
    // This must be an ASSERT: the indexing and casts below rely on the list having exactly the ids
    // of the row.
    ASSERT_EQ(ActionIdsOf(task), c.ids);
    if (c.ids.empty()) {
      EXPECT_TRUE(log.Has(krLOG_FAILED, "Objectif inconnu: tasttype = " + std::to_string(c.type)));
      continue;
    }
    EXPECT_EQ(task->GetType(), c.type);
    EXPECT_EQ(task->GetSubject(), &m_chief);
    EXPECT_EQ(task->GetSubjectKind(), define::kSubjectChief);
    const std::vector<proActionBase*>& actions = task->GetActions();
    // The bound i + 1 < size leaves out the last action. In a pillage of four, actions 0 to 2 end
    // with proSTEP_DONE and lead on to the next, and action 3 alone ends the task with
    // proSTEP_END_DETACH. A single wait skips the loop and is checked as the last action only.
    for (size_t i = 0; i + 1 < actions.size(); ++i) EXPECT_EQ(actions[i]->GetEndResult(), proSTEP_DONE) << i;
    EXPECT_EQ(actions.back()->GetEndResult(), proSTEP_END_DETACH);
    if (c.ids == wait) {
      EXPECT_FLOAT_EQ(proActionCast<proActionWaitTimer>(actions[0])->GetDuration(), static_cast<f32>(c.mode));
    } else {
      auto* search = proActionCast<proActionSearchPath>(actions[0]);
      auto* go = proActionCast<proActionGoTo>(actions[1]);
      // The walk keeps a pointer to the search of its own task, so the two actions belong together
      // and must come from the same plan.
      EXPECT_EQ(go->GetSearchPath(), search);
      EXPECT_EQ(go->GetMode(), c.mode);
      EXPECT_FLOAT_EQ(go->GetSpeed(), 250.f);
      EXPECT_EQ(search->GetOrigin(), m_chief.GetPosition());
      // Follow and pillage take the order's path; the others search.
      const bool given = c.type == 15 || c.ids == pillage || c.ids == attack;
      // With a given path the search mode is kModeGiven whatever the row says, and the row's mode
      // shows only in the walk. Types 16, 17 and 25 search for themselves, so there the search and
      // the walk share the mode, 3 for type 25.
      EXPECT_EQ(search->GetSearchMode(), given ? proActionSearchPath::kModeGiven : c.mode);
      // Three sources for the destination: type 15 goes to the order's point (4000, 4000), types
      // 16 and 25 to its m_destination (3000, 3000), and the rest, type 17 included, to where the
      // target stands (5000, 6000).
      const kmPnt3<float> destination = c.type == 15                   ? kmPnt3<float>(4000.f, 4000.f, 0.f)
                                        : c.type == 16 || c.type == 25 ? kmPnt3<float>(3000.f, 3000.f, 0.f)
                                                                       : m_target.at;
      EXPECT_EQ(search->GetDestination(), destination);
    }
    if (c.ids == pillage) {
      auto* loot = proActionCast<proActionPillage>(actions[3]);
      EXPECT_EQ(loot->GetPillageType(), c.type);
      EXPECT_EQ(loot->GetTarget(), SpotEntity(m_target));
      EXPECT_FLOAT_EQ(loot->GetFoodWanted(), 75.f);
      // The radius is held squared: the target's mean footprint of 300 gives 90000.
      EXPECT_FLOAT_EQ(proActionCast<proActionGoTo>(actions[1])->GetArrivalRadiusSq(), 300.f * 300.f);
      EXPECT_FLOAT_EQ(m_chief.GetEscape(), 40.f);
    }
    if (c.ids == attack) {
      EXPECT_EQ(proActionCast<proActionAttack>(actions[3])->GetTarget(), SpotEntity(m_target));
    }
    // The task has to be gone before the next row, so that a row which launches nothing is seen
    // with a null task and not with the one left by its predecessor.
    m_chief.StopCurrentTask();
    EXPECT_EQ(m_chief.GetTask(), nullptr);
  }
}

TEST_F(proDefineTaskTest, TheOtherBuildersAndTheirRefusals) {
  TestSupport::LogCapture log({krLOG_FAILED});
  // No target: nothing is built, but the escape is taken.
  EXPECT_EQ(define::Pillage(4, &m_chief, nullptr, m_objective, nullptr, nullptr), nullptr);
  // The last two arguments say whether the troop goes back after the fight and which landing index
  // the walk gets; the call below passes true and 7.
  EXPECT_EQ(define::Attack(8, &m_chief, nullptr, m_objective, nullptr, nullptr, false, 0), nullptr);
  EXPECT_FLOAT_EQ(m_chief.GetEscape(), 40.f);

  // A player troop's attack goes back and enters a barracks, joining a camp
  // when an enemy entity was named.
  const std::vector<i32> back = {proACTION_SEARCH_PATH, proACTION_GOTO, proACTION_PLACE_ATTACK, proACTION_ATTACK,
                                 proACTION_SEARCH_PATH, proACTION_GOTO, proACTION_BUILDING};
  proActionTask* task = define::Attack(8, &m_chief, &m_target, m_objective, SpotEntity(m_target), nullptr, true, 7);
  ASSERT_EQ(ActionIdsOf(task), back);
  const std::vector<proActionBase*>& a = task->GetActions();
  // With the way back appended, the attack is no longer the last action, so it ends with
  // proSTEP_DONE and the detaching end moves to the building action.
  EXPECT_EQ(a[3]->GetEndResult(), proSTEP_DONE);
  EXPECT_EQ(a.back()->GetEndResult(), proSTEP_END_DETACH);
  EXPECT_EQ(proActionCast<proActionGoTo>(a[1])->GetLandingIndex(), 7u);
  // The second leg starts at the target and ends where the chief stands while the task is being
  // built, (1000, 2000), since the troop has not moved yet.
  auto* home = proActionCast<proActionSearchPath>(a[4]);
  EXPECT_EQ(home->GetOrigin(), m_target.at);
  EXPECT_EQ(home->GetDestination(), m_chief.GetPosition());
  EXPECT_TRUE(proActionCast<proActionGoTo>(a[5])->GetReplan());
  EXPECT_TRUE(proActionCast<proActionBuilding>(a[6])->IsJoinCamp());
  // A builder called directly returns a task that the chief does not hold, as the null GetTask
  // below shows, so the caller has to delete it.
  KR_DELETE(task);
  EXPECT_EQ(m_chief.GetTask(), nullptr);

  // Going home (the general's position without an enemy entity) and
  // defending a building, with and without entering one.
  task = define::GoHome(9, &m_chief);
  ASSERT_EQ(ActionIdsOf(task), (std::vector<i32>{proACTION_SEARCH_PATH, proACTION_GOTO}));
  // GoHome receives no objective, so the walk uses the chief's own 180 and not the objective's
  // 250.
  EXPECT_FLOAT_EQ(proActionCast<proActionGoTo>(task->GetActions()[1])->GetSpeed(), 180.f);
  KR_DELETE(task);
  Spot tower{{7000.f, 7000.f, 0.f}};
  // Only the address of this variable matters: it is handed through the order and compared, never
  // read.
  int package = 0;
  define::DefendOrder order;
  order.startPoint = kmPnt3<float>(900.f, 900.f, 0.f);
  order.building = SpotEntity(tower);
  order.troopPackage = &package;
  order.stopWhenClear = true;
  for (bool enter : {false, true}) {
    SCOPED_TRACE(enter);
    order.enter = enter;
    task = define::GoDefend(14, &m_chief, order);
    std::vector<i32> ids = {proACTION_SEARCH_PATH, proACTION_GOTO, proACTION_PLACE_DEFENDER};
    // Entering adds one step between the walk and the placement: begin() + 2 turns search, go,
    // place into search, go, building, place.
    if (enter) ids.insert(ids.begin() + 2, proACTION_BUILDING);
    ASSERT_EQ(ActionIdsOf(task), ids);
    const std::vector<proActionBase*>& d = task->GetActions();
    // The route starts at the order's start point (900, 900), not at the chief's position (1000,
    // 2000).
    EXPECT_EQ(proActionCast<proActionSearchPath>(d[0])->GetOrigin(), order.startPoint);
    EXPECT_EQ(proActionCast<proActionSearchPath>(d[0])->GetDestination(), tower.at);
    EXPECT_TRUE(proActionCast<proActionGoTo>(d[1])->GetStopWhenClear());
    // The placement is at index 2 or 3 depending on whether the building is entered, but it is
    // last either way.
    auto* place = proActionCast<proActionPlaceDefender>(d.back());
    EXPECT_EQ(place->GetBuilding(), SpotEntity(tower));
    EXPECT_EQ(place->GetTroopPackage(), &package);
    EXPECT_TRUE(place->IsAssignPending());
    EXPECT_EQ(place->GetEndResult(), proSTEP_END_DETACH);
    // Index 2 is the building action only when entering; otherwise it is the placement and this
    // cast would not fit.
    if (enter) {
      EXPECT_TRUE(proActionCast<proActionBuilding>(d[2])->IsPositionGiven());
    }
    KR_DELETE(task);
  }

  // A go order without any destination is logged and stays where it is.
  task = define::GoOrFollow(17, &m_chief, m_objective, nullptr, nullptr, nullptr, 1);
  EXPECT_TRUE(log.Has(krLOG_FAILED, "Demande de __GoOrFollow sans paramètre"));
  // A task is returned all the same, with the chief's own position as its destination, so it must
  // be deleted like the others.
  EXPECT_EQ(proActionCast<proActionSearchPath>(task->GetActions()[0])->GetDestination(), m_chief.GetPosition());
  KR_DELETE(task);
  // An empty path counts as none: the search computes its own.
  const define::Path empty;
  task = define::GoOrFollow(16, &m_chief, m_objective, nullptr, &m_target.at, &empty, 1);
  EXPECT_EQ(proActionCast<proActionSearchPath>(task->GetActions()[0])->GetSearchMode(),
            proActionSearchPath::kModeInvasionGrid);
  KR_DELETE(task);
}

// Follows one errand through its whole turn: the refusals, the plan, the wait inside, and the
// completion callback that reuses the same three actions for the way back.
TEST_F(proDefineTaskTest, AnErrandWaitsInsideThenTurnsBack) {
  proPuppetIA* puppet = m_puppets.CreatePuppet(nullptr);
  puppet->CreateChief();
  Spot work{{800.f, 0.f, 0.f}}, noRoad{{0.f, 0.f, 0.f}, false};
  const kmPnt3<float> from(100.f, 100.f, 0.f);
  // Types 0 and 4 are refused even with a valid workplace; type 2 with the same arguments is built
  // below.
  for (i32 type : {0, 4}) EXPECT_EQ(define::Errand(type, puppet, from, SpotEntity(work), nullptr), nullptr) << type;
  // The service returns false for this spot, and an errand that cannot reach a road is not built
  // at all.
  EXPECT_EQ(define::Errand(2, puppet, from, SpotEntity(noRoad), nullptr), nullptr);
  EXPECT_EQ(define::Errand(2, puppet, from, nullptr, nullptr), nullptr);

  proActionTask* task = define::Errand(2, puppet, from, SpotEntity(work), nullptr);
  ASSERT_EQ(ActionIdsOf(task), (std::vector<i32>{proACTION_SEARCH_PATH, proACTION_GOTO, proACTION_WAIT_TIMER}));
  EXPECT_EQ(task->GetOwner(), puppet->GetTaskChief());
  EXPECT_EQ(task->GetSubjectKind(), define::kSubjectPuppet);
  auto* search = proActionCast<proActionSearchPath>(task->GetActions()[0]);
  auto* go = proActionCast<proActionGoTo>(task->GetActions()[1]);
  auto* wait = proActionCast<proActionWaitTimer>(task->GetActions()[2]);
  EXPECT_EQ(search->GetSearchMode(), proActionSearchPath::kModeRoadGraph);
  // The errand ends at the road link point, (800, 0) plus 50 in y, and not at the centre of the
  // workplace.
  EXPECT_EQ(search->GetDestination(), kmPnt3<float>(800.f, 50.f, 0.f));
  EXPECT_FLOAT_EQ(go->GetSpeed(), 300.f);
  // Unlike the last action of the other plans, this wait does not end the task: it asks for the
  // completion callback, which sends the townsperson back.
  EXPECT_EQ(wait->GetEndResult(), proSTEP_CALLBACK);
  // The duration varies from 10 up to but not including 40, so only its range can be checked.
  EXPECT_GE(wait->GetDuration(), 10.f);
  EXPECT_LT(wait->GetDuration(), 40.f);

  // The wait starts: the townsperson is inside; an action inserted meanwhile
  // goes when the errand turns back.
  wait->Execute(0.f);
  // Executing with no elapsed time is enough to start the wait, and starting it is what hides the
  // townsperson.
  EXPECT_NE(puppet->m_presence, 0);
  // Puts the walk and the task where they would stand after the way there. Both indices must be
  // other than 0, or the resets checked below would prove nothing.
  go->SetCurrentIndex(3);
  task->SetCurrentIndex(2);
  // The new action lands at index 3, after the wait. The callback has to bring the list back to
  // the original three, or the action would run again on the way home.
  task->InsertAfterCurrent(m_actions.GetFactory().CreateAction(proACTION_CLOSE, task));
  task->CallCompletionCallback();
  EXPECT_EQ(ActionIdsOf(task), (std::vector<i32>{proACTION_SEARCH_PATH, proACTION_GOTO, proACTION_WAIT_TIMER}));
  EXPECT_EQ(puppet->m_presence, 0);
  // The ends are swapped: the way back starts at the road point (800, 50) and goes to the very
  // point the errand was built with, (100, 100).
  EXPECT_EQ(search->GetOrigin(), kmPnt3<float>(800.f, 50.f, 0.f));
  EXPECT_EQ(search->GetDestination(), from);
  EXPECT_EQ(go->GetCurrentIndex(), 0u);
  // The wait must count as not started, so that it can run anew when the returning townsperson
  // gets to it.
  EXPECT_FALSE(wait->IsStarted());
  EXPECT_EQ(task->GetCurrentIndex(), 0);
  KR_DELETE(task);
}

// Townspeople of the active list take the errand their chief proposes in
// the puppet manager's frame; one whose route is lost stays hidden.
TEST_F(proDefineTaskTest, TownspeopleTakeTheirErrandsAndGiveUpALostRoute) {
  // The service lambda below holds this flag by reference, so setting it to false later closes the
  // road for searches already set up.
  bool roadOpen = true;
  proPathServices::Get().roadPath.Set(
      &TestSupport::kServiceOwner,
      [&roadOpen](std::vector<kmPnt3<float>>& out, const kmPnt3<float>& from, const kmPnt3<float>& to) {
        // With the road closed the output is left untouched, and the caller's path stays as it was
        // passed in.
        if (roadOpen) out = {from, to};
      });
  Spot home{{100.f, 100.f, 0.f}}, work{{800.f, 0.f, 0.f}};
  enum Kind { kWorker, kJobless, kInside, kBack, kNoChief };
  auto make = [&](Kind kind) {
    proPuppetIA* puppet = m_puppets.CreatePuppet(nullptr);
    if (kind != kNoChief) puppet->CreateChief();
    puppet->SetActiveMode();
    puppet->m_pHome = SpotEntity(home);
    puppet->m_pOwner = kind == kJobless ? nullptr : SpotEntity(work);
    puppet->m_ownerType = proPuppetIA::kOwnerEntity;
    if (kind == kInside) puppet->m_presence = proPuppetIA::kHidden;
    // The countdown of 100 outlasts one frame of 60 (40 left) but not two, so this townsperson
    // comes out in the second update.
    if (kind == kBack) {
      puppet->m_presence = proPuppetIA::kHiddenForAWhile;
      puppet->m_countdown = 100.f;
    }
    return puppet;
  };
  proPuppetIA* worker = make(kWorker);
  proPuppetIA* jobless = make(kJobless);
  proPuppetIA* inside = make(kInside);
  proPuppetIA* back = make(kBack);
  // Not kept in a variable: it is there so that the update meets an active townsperson without a
  // chief and has to pass over it.
  make(kNoChief);

  // Only the worker qualifies in this frame: the jobless one has no workplace, the third is
  // hidden, and the fourth still has 40 on its countdown.
  m_puppets.UpdateErrands(60.f);
  proActionTask* errand = worker->GetTask();
  ASSERT_NE(errand, nullptr);
  EXPECT_EQ(errand->GetType(), define::kErrandWork);
  auto* search = proActionCast<proActionSearchPath>(errand->GetActions()[0]);
  EXPECT_EQ(search->GetOrigin(), home.at);  // from home to work
  EXPECT_EQ(search->GetDestination(), kmPnt3<float>(800.f, 50.f, 0.f));
  EXPECT_EQ(jobless->GetTask(), nullptr);
  EXPECT_EQ(inside->GetTask(), nullptr);
  EXPECT_EQ(back->GetTask(), nullptr);
  m_puppets.UpdateErrands(60.f);         // the countdown runs out
  EXPECT_EQ(worker->GetTask(), errand);  // a running errand is kept
  EXPECT_EQ(back->m_presence, proPuppetIA::kShown);
  EXPECT_NE(back->GetTask(), nullptr);
  // The list is in the order in which the errands were launched, the worker's from the first frame
  // before the one from the second.
  EXPECT_EQ(m_actions.GetPuppetTasks(), (std::vector<proActionTask*>{errand, back->GetTask()}));

  // The house asks those on their way whether the route still exists.
  EXPECT_FALSE(worker->IsBusy());
  // Being busy depends on presence, not on a task: this one has no task and is busy, while the
  // worker walking its errand is not.
  EXPECT_TRUE(inside->IsBusy());
  // With the road still open the retry changes nothing: the worker stays visible and both errands
  // stay in the manager's list.
  worker->RetryTaskAction();
  EXPECT_EQ(worker->m_presence, proPuppetIA::kShown);
  EXPECT_EQ(m_actions.GetPuppetTasks().size(), 2u);
  roadOpen = false;
  worker->RetryTaskAction();
  EXPECT_EQ(worker->m_presence, proPuppetIA::kHidden);
  EXPECT_TRUE(worker->IsBusy());
  EXPECT_EQ(worker->GetTask(), errand);  // kept, no longer run
  // The lost errand leaves the manager's list although the townsperson still points to it, so the
  // two must not be assumed to agree.
  EXPECT_EQ(m_actions.GetPuppetTasks(), (std::vector<proActionTask*>{back->GetTask()}));
  EXPECT_TRUE(search->GetPath().empty());  // the trial searched, not the errand
}

TEST_F(proDefineTaskTest, ThePathTestLeavesTheRunningTaskAlone) {
  // Captured by reference in the service below. It starts empty, which stands for no route, and is
  // filled halfway through the test.
  std::vector<kmPnt3<float>> route;
  proPathServices::Get().invasionRoute.Set(
      &TestSupport::kServiceOwner,
      [&route](std::vector<kmPnt3<float>>& out, const kmPnt3<float>&, const kmPnt3<float>&) { out = route; });
  const kmPnt3<float> a(0.f, 0.f, 0.f), b(900.f, 900.f, 0.f);
  // The route is empty at this point, so the true below can only come from the early answer for
  // troops that are not a player's.
  m_chief.SetPlayer(false);
  EXPECT_TRUE(define::TestPath(&m_chief, b, a));  // an enemy troop does not search

  m_chief.SetPlayer(true);
  // Type 19 is a plain wait with no path of its own, a running task that a path search could
  // easily disturb.
  m_chief.GetOrder().m_taskType = 19;
  m_chief.LaunchOrder();
  proActionTask* running = m_chief.GetTask();
  ASSERT_NE(running, nullptr);
  // A local of the test body, destroyed before the fixture's chief; it therefore has to be removed
  // at the end, or the chief would keep a dangling pointer.
  proActionFight watcher;
  m_chief.AddWatcher(&watcher);
  EXPECT_FALSE(define::TestPath(&m_chief, b, a));
  route = {a, b};
  EXPECT_TRUE(define::TestPath(&m_chief, b, a));
  // Pointer equality matters: the trials must not replace the running task, not even with an equal
  // one.
  EXPECT_EQ(m_chief.GetTask(), running);
  EXPECT_EQ(m_chief.GetTroopState(), proTROOP_ATTACKING);
  ASSERT_NE(m_chief.GetWatchers(), nullptr);
  m_chief.RemoveWatcher(&watcher);
}

TEST_F(proDefineTaskTest, TheFilledActionsRecordsRoundTripAndForgedOnesAreRefused) {
  TestSupport::LogCapture quiet({krLOG_FAILED});
  proActionPillage pillage, pillageBack;
  pillage.SetPillageType(22);
  pillage.SetFoodWanted(12.5f);
  // The first string is the saved action, the second the save of the action read back from it.
  // Their own keys differ, hence the comparison without them.
  const auto [pillageBytes, pillageAgain] = TestSupport::RoundTrip(pillage, pillageBack);
  EXPECT_EQ(ButOwnKey(pillageBytes), ButOwnKey(pillageAgain));
  // 28 bytes: a 12-byte head, the version at offset 12, then three more fields of 4 bytes, the
  // last being the target's key.
  EXPECT_EQ(pillageBytes.size(), 12u + 4 + 4 + 4 + 4);
  EXPECT_EQ(pillageBack.GetPillageType(), 22);

  proActionBuilding building, buildingBack;
  building.Set(nullptr, 1.f, 2.f, 3.f);
  building.SetJoinCamp(true);
  building.SetPositionGiven(true);
  const auto [buildingBytes, buildingAgain] = TestSupport::RoundTrip(building, buildingBack);
  EXPECT_EQ(ButOwnKey(buildingBytes), ButOwnKey(buildingAgain));
  // Version, two flags, two more, two addresses, the position, then the
  // prototype name: a single zero byte without a prototype.
  ASSERT_EQ(buildingBytes.size(), 12u + 4 + 4 + 8 + 12 + 4 + 1);
  // Of the 45 bytes the last five are the name: a length of 1 at offset 40 and the zero byte it
  // counts.
  EXPECT_EQ(TestSupport::Get32(buildingBytes, buildingBytes.size() - 5), 1u);
  EXPECT_TRUE(buildingBack.IsJoinCamp());
  EXPECT_EQ(buildingBack.GetPosition(), kmPnt3<float>(1.f, 2.f, 3.f));

  proActionPlaceDefender place, placeBack;
  place.SetAssignPending(true);
  const auto [placeBytes, placeAgain] = TestSupport::RoundTrip(place, placeBack);
  EXPECT_EQ(ButOwnKey(placeBytes), ButOwnKey(placeAgain));
  EXPECT_EQ(placeBytes.size(), 12u + 4 + 2 + 12 + 4 + 8);
  EXPECT_TRUE(placeBack.IsAssignPending());

  // A version 1 building record has no enter-tower byte.
  std::string v1 = buildingBytes;
  // The version sits at offset 12, after the 12-byte head. Byte 16 is the first flag behind it,
  // and removing it leaves a record of 44 bytes laid out as version 1.
  TestSupport::Set32(v1, 12, 1);
  v1.erase(16, 1);
  proActionBuilding old;
  u32 used = 0;
  EXPECT_TRUE(TestSupport::LoadRecord(old, v1, &used));
  // Using up exactly all the bytes shows that the reader did not expect the flag; the join flag
  // below shows that the fields after the gap were not shifted.
  EXPECT_EQ(used, v1.size());
  EXPECT_TRUE(old.IsJoinCamp());

  std::string newerPillage = pillageBytes, newerBuilding = buildingBytes, otherPlace = placeBytes;
  // Each number lies outside what the reader accepts: 1 for a pillage and a placement, 3 for a
  // building, whose version 1 was read just above.
  TestSupport::Set32(newerPillage, 12, 1);
  TestSupport::Set32(newerBuilding, 12, 3);
  TestSupport::Set32(otherPlace, 12, 1);
  struct Forged {
    const char* name;
    std::string bytes;
    proActionBase* reader;
  };
  // One new reader for each forgery, so that a load that stops halfway cannot influence the next
  // case.
  proActionPillage p1, p2;
  proActionBuilding b1, b2;
  proActionPlaceDefender d1, d2;
  const Forged forgeries[] = {
      {"a pillage of a later version", newerPillage, &p1},
      {"a pillage cut by a byte", pillageBytes.substr(0, pillageBytes.size() - 1), &p2},
      {"a building of a later version", newerBuilding, &b1},
      {"a building cut by a byte", buildingBytes.substr(0, buildingBytes.size() - 1), &b2},
      {"a placement of another version", otherPlace, &d1},
      {"a placement cut by a byte", placeBytes.substr(0, placeBytes.size() - 1), &d2},
  };
  for (const Forged& f : forgeries) {
    SCOPED_TRACE(f.name);
    EXPECT_FALSE(TestSupport::LoadRecord(*f.reader, f.bytes));
  }

  // A saved target that names no entity fails the link with a log line.
  m_table.Reset();
  std::string linked = pillageBytes;
  // The target's key is the last 4 bytes of the pillage record, offset 24 of 28.
  TestSupport::Set32(linked, linked.size() - 4, 99);
  proActionPillage stray;
  // Loading succeeds because it only takes in the key; the key is looked up in Link, which is
  // where the unknown 99 fails.
  ASSERT_TRUE(TestSupport::LoadRecord(stray, linked));
  EXPECT_FALSE(stray.Link());
  EXPECT_TRUE(quiet.HasPart(krLOG_FAILED, "proActionPillage: the target 99"));
}

}  // namespace
