// The troop orders of a general: targets shared out by their cost along the
// routes the search traces, the target limit, the group's step to won or
// lost and its owner told, the go-to-point count, and reinforcements.
#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <vector>

#include "FrameworkBase/wdServiceSlot.h"
#include "PrototypeController/proActionManager.h"
#include "PrototypeController/proEntityClass.h"
#include "PrototypeController/proGeneral.h"
#include "PrototypeController/proGeneralManager.h"
#include "PrototypeController/proGeneralServices.h"
#include "PrototypeController/proPuppetIA.h"
#include "PrototypeController/proPuppetManager.h"
#include "PrototypeController/proTaskChief.h"

namespace {

// A general that records what its groups tell it.
class proOrdersTestOwner : public proGeneral {
 public:
  void OnGroupWon(proGeneral*) override { ++won; }
  void OnGroupLost(proGeneral*) override { ++lost; }
  // An empty refill leaves the group without targets, which is how the first half of the win and
  // loss test reaches a win.
  void FindTargets(std::vector<entBase*>& targets) override { targets = refill; }
  i32 won = 0;
  i32 lost = 0;
  std::vector<entBase*> refill;
};

// Entities here are bare addresses: m_world holds the position, hit points and reachability of
// each, and the services answer from it. A test must therefore read an entity through the services
// and not dereference it.
class proGeneralOrdersTest : public ::testing::Test {
 protected:
  struct Target {
    kmPnt3<float> at;
    f32 hitPoints = 1.f;
    // False makes the search service fail for this target's position, which is not the same as a
    // high cost.
    bool reached = true;
  };

  void SetUp() override {
    // Each slot is filled under m_owner, and the lambdas that use m_world capture this, so
    // TearDown must empty the slots before the fixture goes.
    proGeneralServices& s = proGeneralServices::Get();
    s.entityPosition.Set(&m_owner, [this](const entBase* e, kmPnt3<float>& out) {
      const auto found = m_world.find(e);
      if (found == m_world.end()) return false;
      out = found->second.at;
      return true;
    });
    s.hitPoints.Set(&m_owner, [this](const entBase* e) {
      const auto found = m_world.find(e);
      // An entity missing from m_world has no hit points and so counts as fallen.
      return found == m_world.end() ? 0.f : found->second.hitPoints;
    });
    // The search's cost is the distance along x from the general at 0.
    s.searchCost.Set(&m_owner, [this](const kmPnt3<float>& at, f32& cost) {
      // The search receives only a position, so the target is recognised by its exact x and y. Two
      // targets at the same x would share one answer, because AddTarget gives them all y = 10.
      for (const auto& [entity, target] : m_world)
        if (target.at.x == at.x && target.at.y == at.y && !target.reached) return false;
      cost = at.x;
      return true;
    });
    // The route traced back runs from the target to the start.
    s.traceRoute.Set(&m_owner, [](const kmPnt3<float>& at, std::vector<kmPnt3<float>>& out) {
      // A target at x = 1000 gives x = 1000, 500, 0. The general has to reverse this, which the
      // first test checks by expecting 0 at the front of the order.
      out = {at, {at.x / 2.f, at.y, 0.f}, {0.f, 0.f, 0.f}};
      return true;
    });
  }
  void TearDown() override { wdEmptyServicesOf(&m_owner); }

  // The address is the byte whose index is the current size of m_world, so addresses stay distinct
  // for up to 16 targets. Clearing m_world starts again at the first byte.
  entBase* AddTarget(f32 x, bool reached = true) {
    entBase* e = reinterpret_cast<entBase*>(&m_storage[m_world.size()]);
    m_world[e] = {{x, 10.f, 0.f}, 1.f, reached};
    return e;
  }
  // The unit count is set to the number of members, so a new troop counts as complete until a test
  // removes some. The fixture owns the troop and the group only receives a pointer.
  proTaskChief* AddTroop(proGeneral& group, u32 members, bool player = false) {
    m_troops.push_back(std::make_unique<proTaskChief>());
    proTaskChief* troop = m_troops.back().get();
    troop->SetPlayer(player);
    for (u32 i = 0; i < members; ++i) troop->AddMember(m_puppets.CreatePuppet(nullptr));
    troop->SetUnitCount(members);
    group.AddTroop(troop);
    return troop;
  }

  wdServiceOwner m_owner;
  proPuppetManager m_puppets;
  // The troops' tasks wait in the manager (nothing runs them here).
  proActionManager m_actions;
  char m_storage[16] = {};
  std::map<const entBase*, Target> m_world;
  // Declared last and so destroyed first, before the puppets and the action manager that the
  // troops were built on.
  std::vector<std::unique_ptr<proTaskChief>> m_troops;
};

// Targets are sorted by cost, cut to the limit, then dealt out in turn. Costs 3000, 1000, 2000
// sort to indices 1, 2, 0, so five troops get 1, 2, 0, 1, 2. With a limit of 2 only 1 and 2
// remain, and the third troop wraps back to 1.
TEST_F(proGeneralOrdersTest, TargetsAreSharedOutCheapestFirstAndWrapAround) {
  struct Case {
    const char* name;
    u32 troops;
    std::vector<f32> costs;  // each target's x, its cost
    // At -1 nothing is cut; the cases with -1 keep all their targets.
    i32 limit;
    std::vector<u32> expected;  // the target index each troop gets
    u32 targetsKept;
  };
  const Case cases[] = {
      {"five troops on three targets", 5, {3000.f, 1000.f, 2000.f}, -1, {1, 2, 0, 1, 2}, 3},
      {"a limit keeps the cheapest", 3, {3000.f, 1000.f, 2000.f}, 2, {1, 2, 1}, 2},
      {"a limit above the count cuts nothing", 2, {500.f, 100.f}, 9, {1, 0}, 2},
      {"one troop", 1, {700.f, 600.f}, -1, {1}, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    m_world.clear();
    // The previous case's group has already left scope here, so no group still points at the
    // troops being freed.
    m_troops.clear();
    proGeneral group;
    std::vector<entBase*> targets;
    for (f32 x : c.costs) targets.push_back(AddTarget(x));
    for (u32 i = 0; i < c.troops; ++i) AddTroop(group, 2);
    group.SetTargets(targets);
    group.SetTargetLimit(c.limit);
    group.Start(false);
    EXPECT_EQ(group.GetTargets().size(), c.targetsKept);
    // An assertion, because the loop below indexes the routes by troop.
    ASSERT_EQ(group.GetTroopRoutes().size(), c.troops);
    for (u32 i = 0; i < c.troops; ++i) {
      const proTaskObjective& order = m_troops[i]->GetOrder();
      EXPECT_EQ(order.m_pTarget, targets[c.expected[i]]) << "troop " << i;
      EXPECT_EQ(order.m_taskType, proGeneral::kTaskAttack);
      // The route runs from the general toward the target, raised by 100.
      ASSERT_EQ(order.m_points.size(), 3u);
      EXPECT_EQ(order.m_points[0].x, 0.f);
      EXPECT_EQ(order.m_points[2].x, c.costs[c.expected[i]]);
      // The traced points lie at z = 0, so the raised height equals kRouteRaise itself.
      EXPECT_EQ(group.GetTroopRoutes()[i].m_points[2].z, proGeneral::kRouteRaise);
      EXPECT_EQ(group.GetClaim(targets[c.expected[i]]), proGeneral::kClaimed);
    }
  }
}

// By distance the fallen target (50) and the unreached one (100) would come first. The fallen one
// is dropped and the unreached one is put behind far despite its 9000, so three troops get far,
// unreached, and far again after the wrap.
TEST_F(proGeneralOrdersTest, UnreachedAndFallenTargetsComeLastOrNotAtAll) {
  proGeneral group;
  entBase* unreached = AddTarget(100.f, false);
  entBase* fallen = AddTarget(50.f);
  entBase* far = AddTarget(9000.f);
  m_world[fallen].hitPoints = 0.f;
  AddTroop(group, 1);
  AddTroop(group, 1);
  AddTroop(group, 1);
  group.SetTargets({unreached, fallen, far});
  group.Start(false);
  EXPECT_EQ(m_troops[0]->GetOrder().m_pTarget, far);
  EXPECT_EQ(m_troops[1]->GetOrder().m_pTarget, unreached);
  EXPECT_EQ(m_troops[2]->GetOrder().m_pTarget, far);
  // Without a live target no troop gets an order.
  proGeneral empty;
  proTaskChief* idle = AddTroop(empty, 1);
  empty.SetTargets({fallen});
  empty.Start(false);
  EXPECT_EQ(idle->GetOrder().m_taskType, proGeneral::kTaskNone);
}

// Process decides the outcome: it wins once no live target is left and the owner offers none, and
// loses once no troop can go on attacking. The same group and owner go through both, so the
// counters add up across the halves.
TEST_F(proGeneralOrdersTest, TheGroupWinsWhenNoTargetIsLeftAndLosesWhenNoTroopAttacks) {
  proOrdersTestOwner owner;
  proGeneral group;
  group.SetOwner(&owner);
  entBase* keep = AddTarget(1000.f);
  proTaskChief* first = AddTroop(group, 3);
  proTaskChief* second = AddTroop(group, 3);
  group.SetTargets({keep});
  group.Start(false);
  ASSERT_TRUE(group.Launch(false));
  EXPECT_EQ(group.GetGroupState(), proGeneral::kAttacking);
  group.Process();
  EXPECT_EQ(group.GetGroupState(), proGeneral::kAttacking);

  // A troop that finished is given the nearest target left.
  group.OnTroopTaskEnded(first);
  group.Process();
  EXPECT_EQ(first->GetOrder().m_pTarget, keep);

  // The owner has no more targets: won, once.
  m_world[keep].hitPoints = 0.f;
  group.Process();
  // The second call shows that a finished group does not tell its owner again.
  group.Process();
  EXPECT_EQ(group.GetGroupState(), proGeneral::kWon);
  EXPECT_EQ(owner.won, 1);
  EXPECT_EQ(owner.lost, 0);

  // The owner finds a new target; the troops fail: lost.
  entBase* tower = AddTarget(2000.f);
  owner.refill = {tower};
  // The list is emptied, so the tower can reach the group only through the owner's FindTargets.
  group.SetTargets({});
  group.Start(false);
  group.Launch(false);
  // Two ways for a troop to drop out are mixed here: one has no path, the other has no members
  // left.
  first->SetOrderOutcome(proOUTCOME_NO_PATH);
  second->ClearMembers();
  group.Process();
  EXPECT_EQ(group.GetGroupState(), proGeneral::kLost);
  EXPECT_EQ(owner.lost, 1);
  EXPECT_EQ(owner.won, 1);
}

// The group needs 100 arrivals. Two troops of 60 make 120 and win; two of 40 make 80 and lose.
TEST_F(proGeneralOrdersTest, AGoToPointIsWonWhenEnoughSoldiersArrive) {
  for (const auto& [arriving, won] : {std::pair{120u, true}, std::pair{80u, false}}) {
    SCOPED_TRACE(arriving);
    m_troops.clear();
    proOrdersTestOwner owner;
    proGeneral group;
    group.SetOwner(&owner);
    proTaskChief* a = AddTroop(group, arriving / 2);
    proTaskChief* b = AddTroop(group, arriving / 2);
    group.GoToPoint({500.f, 500.f, 0.f}, 100, false);
    EXPECT_EQ(a->GetOrder().m_taskType, proGeneral::kTaskGoToPoint);
    a->LaunchOrder();
    b->LaunchOrder();
    group.Process();
    EXPECT_EQ(owner.won + owner.lost, 0);  // still marching
    group.OnTroopTaskEnded(a);
    group.Process();
    // One troop has arrived (60 or 40 soldiers) while the other still marches, so neither result
    // may be reported yet.
    EXPECT_EQ(owner.won + owner.lost, 0);
    group.OnTroopTaskEnded(b);
    group.Process();
    group.Process();
    EXPECT_EQ(group.GetArrivedCount(), arriving);
    EXPECT_EQ(owner.won, won ? 1 : 0);
    EXPECT_EQ(owner.lost, won ? 0 : 1);
  }
}

// A group without troops ignores the reinforcement, which stays with its old group. Once the group
// has a troop, the newcomer changes group, takes the same target and keeps the given rally point.
TEST_F(proGeneralOrdersTest, AReinforcementJoinsOnlyAGroupWithTroops) {
  proGeneral group;
  proGeneral other;
  proTaskChief* spare = AddTroop(other, 2);
  group.AddReinforcement(spare, {1.f, 2.f, 0.f});
  EXPECT_EQ(spare->GetGroup(), &other);

  entBase* keep = AddTarget(1000.f);
  proTaskChief* first = AddTroop(group, 2);
  group.SetTargets({keep});
  group.Start(false);
  group.AddReinforcement(spare, {1.f, 2.f, 0.f});
  EXPECT_EQ(spare->GetGroup(), &group);
  EXPECT_EQ(spare->GetOrder().m_pTarget, first->GetOrder().m_pTarget);
  EXPECT_EQ(spare->GetRallyPoint().x, 1.f);
  // The group was started but not launched, yet the reinforcement is already attacking.
  EXPECT_EQ(spare->GetTroopState(), proTROOP_ATTACKING);
}

}  // namespace

namespace {

TEST_F(proGeneralOrdersTest, AnObjectiveOrderNamesItsTargetAndReachesEveryTroop) {
  entBase* house = AddTarget(10.f);
  entBase* keep = AddTarget(20.f);
  proGeneralServices& s = proGeneralServices::Get();
  // Buildings are returned for one class only, so the gold order finds the house while the food
  // order is still made, with a null target.
  s.buildingsOf.Set(&m_owner, [house](i32 classId, const char*, std::vector<entBase*>& out) {
    if (classId == proCLASS_STANDING) out.push_back(house);
  });
  s.mainKeep.Set(&m_owner, [keep] { return keep; });
  EXPECT_EQ(proGeneralManager::MakeObjective("nothing", ""), nullptr);
  EXPECT_EQ(proGeneralManager::MakeObjective("FOOD", "")->m_pTarget, nullptr);  // no granary
  EXPECT_EQ(proGeneralManager::MakeObjective("DUNGEON", "")->m_pTarget, keep);

  proGeneral group;
  proTaskChief* a = AddTroop(group, 1);
  proTaskChief* b = AddTroop(group, 1);
  // One order given to the group reaches both troops, which were added before it was set.
  group.SetOrder(proGeneralManager::MakeObjective("GOLD", ""));
  for (proTaskChief* troop : {a, b}) {
    EXPECT_EQ(troop->GetOrder().m_pTarget, house);
    EXPECT_EQ(troop->GetOrder().m_taskType, proOBJECTIVE_GOLD);
  }
}

}  // namespace
