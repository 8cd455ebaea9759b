// The attack on a building: the soldiers a strike spends and the damage it
// deals, walls and their chains, a garrison fight, a fixed damage, the
// chaining to the next soldier building, and the records of the place-attack
// and the attack with their forged forms.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "Core/krLogChannelManager.h"
#include "FrameworkBase/wdServiceSlot.h"
#include "PrototypeController/proActionFactory.h"
#include "PrototypeController/proActionFight.h"
#include "PrototypeController/proActionManager.h"
#include "PrototypeController/proActionTask.h"
#include "PrototypeController/proEngineServices.h"
#include "PrototypeController/proPathServices.h"
#include "PrototypeController/proProjectile.h"
#include "PrototypeController/proProjectileManager.h"
#include "PrototypeController/proPuppetIA.h"
#include "PrototypeController/proPuppetManager.h"
#include "PrototypeController/proTaskChief.h"
#include "TestSupport.h"

namespace {

// A stand-in building the services read and damage.
struct Building {
  // The tests fill the first three fields by position, as in {250.f, 11, false}, so a new field
  // belongs after them.
  f32 hitPoints = 0.f;
  u32 classId = 0;
  bool inChain = false;
  f32 chainDamage = 0.f;
  int falls = 0;
  // Null means that nobody defends the building, and a strike goes to its hit points.
  proTaskChief* garrison = nullptr;
  kmPnt3<float> at{0.f, 0.f, 0.f};
};

// The pointer is a Building under another type and must not be used as a real entBase. It works
// because the services set below turn it back before reading it.
Building* Of(const entBase* entity) { return reinterpret_cast<Building*>(const_cast<entBase*>(entity)); }
entBase* Entity(Building& building) { return reinterpret_cast<entBase*>(&building); }

class proActionAttackTest : public ::testing::Test {
 protected:
  proActionAttackTest() {
    // The services are shared by the whole program. Each is set under this fixture's owner, so the
    // destructor can empty exactly these.
    proCombatServices& s = proCombatServices::Get();
    s.hitPoints.Set(&m_owner, [](const entBase* e) { return Of(e)->hitPoints; });
    // Nothing stops at zero: a building with 250 hit points that takes 300 is left at -50, and the
    // tests expect that value.
    s.damage.Set(&m_owner, [](entBase* e, f32 damage) { Of(e)->hitPoints -= damage; });
    // Keeps (24) and walls (8) are soldier buildings' kin only by their own id.
    s.isKindOf.Set(&m_owner, [](const entBase* e, u32 id) { return Of(e)->classId == id; });
    // False tells the attack that no chain took the damage, and it then damages the wall itself.
    // The chain's share is kept apart from the hit points, so a test can see which way the damage
    // went.
    s.damageWallChain.Set(&m_owner, [](entBase* e, f32 damage, f32 radius) {
      if (!Of(e)->inChain || radius != 800.f) return false;
      Of(e)->chainDamage += damage;
      return true;
    });
    s.garrison.Set(&m_owner, [](entBase* e) { return Of(e)->garrison; });
    s.fallen.Set(&m_owner, [](entBase* e, bool) { ++Of(e)->falls; });
    // The list is read at each call, so a test can replace the buildings between two attacks.
    s.soldierBuildings.Set(&m_owner, [this](std::vector<std::pair<entBase*, kmPnt3<float>>>& out) {
      for (Building* b : m_soldierBuildings) out.push_back({Entity(*b), b->at});
    });
  }
  ~proActionAttackTest() override {
    // Without this the shared services would keep functions that refer to a fixture which no
    // longer exists.
    wdEmptyServicesOf(&m_owner);
    m_actions.Clear();
  }

  // A troop of n members with the per-soldier damages, and a task holding
  // an attack on the building.
  proActionAttack* Attack(proTaskChief& chief, u32 members, Building& target, i32 perDefence, i32 perCivil) {
    // The chief needs its members and its objective before the attack runs, as both decide the
    // strike. Any objective the test sets later replaces this one.
    for (u32 i = 0; i < members; ++i) chief.AddMember(m_puppets.CreatePuppet(nullptr));
    proObjective objective;
    objective.bomberHitPoints = perDefence;
    objective.civilBomberHitPoints = perCivil;
    objective.attackFactor = 1;
    // A building nearer than 100 or farther than 5000 is not chosen when an attack moves on to the
    // next one.
    objective.rangeMin = 100.f;
    objective.rangeMax = 5000.f;
    chief.SetObjective(objective);
    auto* task = KR_NEW(krMEMCAT_DEFAULT, proActionTask);
    task->SetSubject(&chief, proActionTask::kSubjectChief);
    task->SetOwner(&chief);
    auto* attack = proActionCast<proActionAttack>(m_actions.GetFactory().CreateAction(proACTION_ATTACK, task));
    attack->SetTarget(Entity(target));
    task->AddAction(attack);
    // The task goes to the manager together with its attack. The returned pointer is good until
    // m_actions is cleared, and a test must not delete it.
    m_actions.AddTask(task);
    return attack;
  }

  wdServiceOwner m_owner;
  proPuppetManager m_puppets;
  proActionManager m_actions;
  std::vector<Building*> m_soldierBuildings;
};

TEST_F(proActionAttackTest, AStrikeSpendsTheSoldiersTheTargetNeeds) {
  struct Case {
    const char* name;
    f32 hitPoints;
    u32 classId;
    bool inChain;
    u32 members;
    // The damage of one soldier against defences, the keep and the walls here, and against other
    // buildings. The two differ in each case, so a mix-up would show in the hit points.
    i32 perDefence, perCivil;
    f32 hitPointsAfter, chainDamage;
    u32 membersAfter;
    i32 answer;
  };
  // The house with 250 hit points needs three soldiers at 100 each, so ten deal 300 and not 1000,
  // which leaves -50. Two soldiers deal 200 and leave 50. The keep takes 2 x 30 = 60 and is left
  // with 190. Four soldiers deal 400 to a wall, and they are used up there, while the troops
  // attacking the other buildings keep their members.
  const Case cases[] = {
      {"a house falls at once", 250.f, 11, false, 10, 7, 100, -50.f, 0.f, 10, proSTEP_DONE},
      {"two soldiers are not enough", 250.f, 11, false, 2, 7, 100, 50.f, 0.f, 2, proSTEP_CONTINUE},
      {"a keep takes the defence damage", 250.f, 24, false, 2, 30, 100, 190.f, 0.f, 2, proSTEP_CONTINUE},
      {"a wall in a chain spreads it", 1000.f, 8, true, 4, 100, 7, 1000.f, 400.f, 0, proSTEP_CONTINUE},
      {"a lone wall takes it", 1000.f, 8, false, 4, 100, 7, 600.f, 0.f, 0, proSTEP_CONTINUE},
      {"no damage per soldier does nothing", 250.f, 11, false, 4, 100, 0, 250.f, 0.f, 4, proSTEP_CONTINUE},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Building target{c.hitPoints, c.classId, c.inChain};
    proTaskChief chief;
    proActionAttack* attack = Attack(chief, c.members, target, c.perDefence, c.perCivil);
    // A new attack has no cooldown to wait for, so one short step is enough for the strike.
    EXPECT_EQ(attack->Execute(0.1f), c.answer);
    EXPECT_FLOAT_EQ(target.hitPoints, c.hitPointsAfter);
    EXPECT_FLOAT_EQ(target.chainDamage, c.chainDamage);
    EXPECT_EQ(chief.GetMembers().size(), c.membersAfter);
    EXPECT_EQ(target.falls, c.answer == proSTEP_DONE ? 1 : 0);
    // The cooldown starts again even when the strike did no damage, as with 0 per soldier.
    EXPECT_FLOAT_EQ(attack->GetCooldown(), 2.f);
    // The task refers to this round's chief and building, so it has to go before they leave scope.
    m_actions.Clear();
  }
}

TEST_F(proActionAttackTest, TheAttackersTurnTowardsTheTargetFromEitherSide) {
  // The building's face looks down y from the origin.
  proPathServices::Get().entityFrame.Set(
      &m_owner, [](const entBase*, kmPnt3<float>& origin, kmPnt3<float>& yAxis, kmPnt3<float>*) {
        // The building's origin and its y axis are all the attack learns here about the way it
        // faces.
        origin = kmPnt3<float>(0.f, 0.f, 0.f);
        yAxis = kmPnt3<float>(0.f, 1.f, 0.f);
        return true;
      });
  // At 1 per soldier the building outlasts the strike, so the step goes on and the headings can be
  // read.
  Building target{1000.f, 11};
  proTaskChief chief;
  proActionAttack* attack = Attack(chief, 2, target, 1, 1);
  chief.GetMembers()[0]->m_position[1] = -500.f;  // in front of the face
  chief.GetMembers()[1]->m_position[1] = 500.f;   // behind the building
  // Aiming at the origin itself would turn each member by about 0.06 from the axis, as 30 / 500
  // shows. The headings below match to 1e-5, so they follow the building's axis and its side, not
  // its centre.
  chief.GetMembers()[0]->m_position[0] = chief.GetMembers()[1]->m_position[0] = 30.f;
  EXPECT_EQ(attack->Execute(0.1f), proSTEP_CONTINUE);
  // A heading of pi looks along +y and 0 along -y, so both members look at the building.
  EXPECT_NEAR(chief.GetMembers()[0]->m_heading, 3.1415927f, 1e-5f);
  EXPECT_NEAR(chief.GetMembers()[1]->m_heading, 0.f, 1e-5f);
}

TEST_F(proActionAttackTest, AFixedDamageStrikesEveryTwoSecondsFromTheFirstStep) {
  Building target{100.f, 11};
  proTaskChief chief;
  proActionAttack* attack = Attack(chief, 3, target, 100, 100);
  // The fixed damage replaces the count of soldiers: three of them at 100 would have felled the
  // building at once.
  attack->SetFixedDamage(5);
  EXPECT_EQ(attack->Execute(0.1f), proSTEP_CONTINUE);
  EXPECT_FLOAT_EQ(target.hitPoints, 95.f);
  // The first strike set a cooldown of 2. After 1.5 there is 0.5 left and nothing happens; the
  // next step of 0.6 runs past it and strikes, from 95 to 90.
  EXPECT_EQ(attack->Execute(1.5f), proSTEP_CONTINUE);
  EXPECT_FLOAT_EQ(target.hitPoints, 95.f);
  EXPECT_EQ(attack->Execute(0.6f), proSTEP_CONTINUE);
  EXPECT_FLOAT_EQ(target.hitPoints, 90.f);
  EXPECT_EQ(chief.GetMembers().size(), 3u);
}

TEST_F(proActionAttackTest, ARamTroopPushesItsRamAndGivesItUpWhenTheTargetFalls) {
  // The ram has four places, each facing along x.
  struct Ram {
    u32 taken = 0;
    i32 animation = -1;
    bool removed = false;
  } ram;
  // The ram exists only through these functions: they make it, hand out its places, record its
  // animation and note its removal.
  proEngineServices& engines = proEngineServices::Get();
  engines.make.Set(&m_owner, [&ram](const char*, const kmMatrix4&, i32) { return reinterpret_cast<entBase*>(&ram); });
  engines.addPlaces.Set(&m_owner, [](entBase*, const char*, u32, u32) { return 4u; });
  engines.takePlace.Set(&m_owner, [&ram](entBase*, kmPnt3<float>& at, kmPnt3<float>& direction) {
    // The fifth request is refused, so in a troop of six two members get no place.
    if (ram.taken == 4) return false;
    // The count goes up before it is used, so the places lie at x = 100, 200, 300 and 400.
    at = kmPnt3<float>(100.f * static_cast<f32>(++ram.taken), 0.f, 0.f);
    direction = kmPnt3<float>(1.f, 0.f, 0.f);
    return true;
  });
  engines.playAnimation.Set(&m_owner, [&ram](entBase*, i32 animation, bool) { ram.animation = animation; });
  engines.remove.Set(&m_owner, [&ram](entBase*) { ram.removed = true; });

  Building target{10.f, 8};
  proTaskChief chief;
  proActionAttack* attack = Attack(chief, 6, target, 1, 1);
  ASSERT_NE(chief.CreateBelier({0.f, 0.f, 0.f}), nullptr);
  auto* place = proActionCast<proActionPlaceAttack>(
      m_actions.GetFactory().CreateAction(proACTION_PLACE_ATTACK, attack->GetTask()));
  place->SetTarget(Entity(target));
  place->SetUseRam(true);
  place->PlaceMembers(chief.GetMembers());
  // The members at a ram are put straight on their places, so no follower is made to walk them
  // there.
  EXPECT_TRUE(place->GetFollowers().empty());
  // This action was never added to the task, so the test has to delete it itself.
  KR_DELETE(place);
  EXPECT_EQ(ram.animation, 2);
  const std::vector<proPuppetIA*>& members = chief.GetMembers();
  for (size_t i = 0; i < members.size(); ++i) {
    SCOPED_TRACE(i);
    // Members 4 and 5 found the ram full and keep the position and heading they had.
    const bool pushes = i < 4;
    EXPECT_EQ(members[i]->m_position[0], pushes ? 100.f * static_cast<f32>(i + 1) : 0.f);
    // The pushers face the ram's way turned round.
    EXPECT_NEAR(members[i]->m_heading, pushes ? 3.14159265f : 0.f, 1e-5f);
  }

  // 20 is more than the 10 hit points, so the first step fells the wall and the ram is given up in
  // that same step.
  attack->SetFixedDamage(20);
  attack->SetReleaseRam(true);
  EXPECT_EQ(attack->Execute(0.1f), proSTEP_DONE);
  EXPECT_TRUE(ram.removed);
  EXPECT_EQ(chief.GetBelier(), nullptr);
}

TEST_F(proActionAttackTest, AGarrisonFightCostsBothSidesAndEndsWhenTheAttackersAreSpent) {
  proTaskChief garrison;
  for (int i = 0; i < 5; ++i) garrison.AddMember(m_puppets.CreatePuppet(nullptr));
  proObjective defence;
  // The factor weighs the losses: 2 for the garrison against the 1 that Attack gives the other
  // side.
  defence.attackFactor = 2;
  garrison.SetObjective(defence);
  Building target{500.f, 17};
  target.garrison = &garrison;
  proTaskChief chief;
  proActionAttack* attack = Attack(chief, 3, target, 100, 100);
  // Losses of at least one on each side: the attackers lose 1 (their own
  // factor), the garrison 2.
  EXPECT_EQ(attack->Execute(0.1f), proSTEP_CONTINUE);
  EXPECT_EQ(chief.GetMembers().size(), 2u);
  EXPECT_EQ(garrison.GetMembers().size(), 3u);
  // While the garrison fights, the building itself takes no damage, whatever the soldiers' damage
  // is.
  EXPECT_FLOAT_EQ(target.hitPoints, 500.f);
  // A step of 2.1 outlasts the cooldown of 2, so each of these calls fights one more round.
  attack->Execute(2.1f);
  // One member left and a loss of one: wiped, the task ends and leaves.
  EXPECT_EQ(attack->Execute(2.1f), proSTEP_END_DETACH);
  EXPECT_TRUE(chief.GetMembers().empty());
}

TEST_F(proActionAttackTest, AFallenTargetLeadsOnToTheNearestSoldierBuildingInRange) {
  Building target{50.f, 11};
  // From the chief at the origin the distances are 50, 3000, 2000 and 6000, and the range runs
  // from 100 to 5000. Only the middle two count, and 2000 wins.
  Building tooNear{10.f, 6}, farther{10.f, 6}, nearer{10.f, 6}, outOfRange{10.f, 6};
  tooNear.at = {50.f, 0.f, 0.f};
  farther.at = {3000.f, 0.f, 0.f};
  nearer.at = {0.f, 2000.f, 0.f};
  outOfRange.at = {6000.f, 0.f, 0.f};
  // The farther building comes before the nearer one, so taking the first in range would give the
  // wrong answer.
  m_soldierBuildings = {&tooNear, &farther, &nearer, &outOfRange};
  proTaskChief chief;
  proActionAttack* attack = Attack(chief, 3, target, 100, 100);
  attack->SetChain(true);
  EXPECT_EQ(attack->FindNearestBuilding(), Entity(nearer));
  proActionTask* task = attack->GetTask();
  // One soldier's 100 is enough for the 50 hit points, so the target falls in the first step and
  // the search for the next one follows.
  EXPECT_EQ(attack->Execute(0.1f), proSTEP_DONE);
  const std::vector<proActionBase*> actions = task->GetActions();
  // The attack that just ended is still in the list, followed by a place-attack and a new attack,
  // in that order: the troop has to walk up before it can strike.
  ASSERT_EQ(actions.size(), 3u);
  EXPECT_EQ(proActionCast<proActionPlaceAttack>(actions[1])->GetTarget(), Entity(nearer));
  EXPECT_EQ(proActionCast<proActionAttack>(actions[2])->GetTarget(), Entity(nearer));
  // Without a building in range nothing follows.
  m_soldierBuildings = {&outOfRange};
  proTaskChief lone;
  Building second{50.f, 11};
  proActionAttack* last = Attack(lone, 3, second, 100, 100);
  last->SetChain(true);
  EXPECT_EQ(last->Execute(0.1f), proSTEP_DONE);
  EXPECT_EQ(last->GetTask()->GetActions().size(), 1u);
}

// Two troops of archers on flat ground: each member of the shooting troop
// looses an arrow at the next living member of the other, in turn.
class proVolleyTest : public proActionAttackTest {
 protected:
  proVolleyTest() {
    // The hooks are shared by the whole program too. They give flat ground at 0 and water so low
    // that no arrow can meet it.
    proProjectileHooks& hooks = proGetProjectileHooks();
    hooks.m_pGroundHeight = [](f32, f32, f32) { return 0.f; };
    hooks.m_pWaterLevel = [] { return -1e30f; };
  }
  // Puts the default hooks back, so later tests do not run on this ground.
  ~proVolleyTest() override { proGetProjectileHooks() = proProjectileHooks(); }

  // n members standing 100 apart along y from (x, 0).
  void Troop(proTaskChief& chief, u32 n, f32 x, bool player) {
    for (u32 i = 0; i < n; ++i) {
      proPuppetIA* member = m_puppets.CreatePuppet(nullptr);
      member->m_position[0] = x;
      member->m_position[1] = 100.f * static_cast<f32>(i);
      chief.AddMember(member);
    }
    // The troop's own position is set apart from its members', and moving one does not move the
    // other in these tests.
    chief.SetPosition(kmPnt3<float>(x, 0.f, 0.f));
    chief.SetPlayer(player);
  }

  proProjectileManager m_projectiles;
};

TEST_F(proVolleyTest, TheArchersShootTheEnemyMembersInTurnUntilNoneIsInReach) {
  proTaskChief archers, enemy;
  Building none{};
  proActionAttack* attack = Attack(archers, 3, none, 1, 1);
  // Attack wants a building, so an empty one is given and taken away again; the target is then the
  // enemy troop.
  attack->SetTarget(nullptr);
  // The objective is copied, changed and set again, which keeps the ranges and the damages that
  // Attack filled in.
  proObjective objective = archers.GetObjective();
  objective.hitPercent = 40.f;
  archers.SetObjective(objective);
  for (size_t i = 0; i < archers.GetMembers().size(); ++i)
    archers.GetMembers()[i]->m_position[1] = 100.f * static_cast<f32>(i);
  Troop(enemy, 2, 2000.f, false);
  attack->SetTargetChief(&enemy);
  // The enemy's first member is already dead: the turn passes it by.
  enemy.GetMembers()[0]->m_ownerType = proPuppetIA::kOwnerDead;

  // Shooter i takes enemy member i modulo 2, so the three archers draw members 0, 1 and 0. A dead
  // target costs its archer the shot and is not replaced by a living one.
  EXPECT_EQ(attack->Execute(0.1f), proSTEP_CONTINUE);
  EXPECT_FLOAT_EQ(attack->GetCooldown(), 2.f);
  // Three shooters against [dead, alive, dead]: only the second shoots.
  ASSERT_EQ(m_projectiles.GetCount(), 1u);
  const proProjectile& arrow = *m_projectiles.GetProjectiles().front();
  EXPECT_EQ(arrow.GetTargetPuppet(), enemy.GetMembers()[1]);
  // The objective's hit percent travels with the arrow as a whole number.
  EXPECT_EQ(arrow.GetHitChance(), 40);
  // The ground is at 0, so the arrow starts 200 above it.
  EXPECT_FLOAT_EQ(arrow.GetStart().z, 200.f);
  EXPECT_TRUE(arrow.IsArrow());
  // The shooter faces its target: (2000, 100) from (0, 100), a quarter turn on.
  EXPECT_NEAR(archers.GetMembers()[1]->m_heading, 1.5707963f, 1e-5f);
  // One troop shooting puts both in contact, so the question has the same answer from either side.
  EXPECT_TRUE(enemy.IsInContactWith(archers));
  EXPECT_TRUE(archers.IsInContactWith(enemy));

  // All alive: every archer shoots.
  enemy.GetMembers()[0]->m_ownerType = proPuppetIA::kOwnerChief;
  // The cooldown of 2 has run out after 2.1. Three more arrows join the first one, which makes
  // four.
  EXPECT_EQ(attack->Execute(2.1f), proSTEP_CONTINUE);
  EXPECT_EQ(m_projectiles.GetCount(), 4u);

  // Beyond an arrow's reach (255 m): no shot, the attack ends.
  for (proPuppetIA* member : enemy.GetMembers()) member->m_position[0] = 30000.f;
  // Only the members were moved to 30000; the enemy chief's own position is still (2000, 0).
  EXPECT_FALSE(enemy.IsInContactWith(archers));
  EXPECT_EQ(attack->Execute(2.1f), proSTEP_DONE);
  EXPECT_EQ(m_projectiles.GetCount(), 4u);
}

TEST_F(proVolleyTest, AnArcherTroopHasInReachOnlyAnEnemyItCanShootBetweenItsRanges) {
  struct Case {
    const char* name;
    f32 x;
    bool player, holdFire;
    bool inReach;
  } cases[] = {
      {"an enemy at 2000", 2000.f, false, false, true},
      {"a troop of its own side", 2000.f, true, false, false},
      {"an enemy on hold fire", 2000.f, false, true, false},
      {"within the minimum range", 50.f, false, false, false},
      {"within range but out of an arrow's reach", 26000.f, false, false, false},
      {"beyond the maximum range", 40000.f, false, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    proTaskChief archers, other;
    Troop(archers, 2, 0.f, true);
    proObjective objective;
    // The range of 100 to 30000 is wider than an arrow's reach, so the troop at 26000 passes the
    // range and fails on the arrow alone.
    objective.rangeMin = 100.f;
    objective.rangeMax = 30000.f;
    archers.SetObjective(objective);
    Troop(other, 2, c.x, c.player);
    other.SetHoldFire(c.holdFire);
    // The archers belong to the player, so a troop with the same flag is on their side and is no
    // target at any distance.
    EXPECT_EQ(archers.HasInReach(other), c.inReach);
  }
  proTaskChief archers, empty;
  Troop(archers, 2, 0.f, true);
  // A troop without members has nobody to stand near or to hit, so contact fails both ways and a
  // volley finds no target.
  EXPECT_FALSE(archers.IsInContactWith(empty));
  EXPECT_FALSE(empty.IsInContactWith(archers));
  EXPECT_FALSE(empty.TakeVolley(archers));
}

TEST_F(proActionAttackTest, TheRecordsRoundTripAndForgedOnesAreRefused) {
  // Refused records write to the log; the capture takes those messages and must exist before the
  // first load.
  TestSupport::LogCapture quiet({krLOG_FAILED});
  proActionAttack attack, readAttack;
  // Values other than the defaults, so a field that was left out of the record would change the
  // second save.
  attack.SetFixedDamage(7);
  attack.SetReleaseRam(true);
  attack.SetChain(true);
  const auto [attackBytes, attackAgain] = TestSupport::RoundTrip(attack, readAttack);
  EXPECT_EQ(attackBytes, attackAgain);
  proActionPlaceAttack place, readPlace;
  place.SetSpeed(3.5f);
  place.SetUseRam(true);
  const auto [placeBytes, placeAgain] = TestSupport::RoundTrip(place, readPlace);
  EXPECT_EQ(placeBytes, placeAgain);
  ASSERT_EQ(placeBytes.size(), 12u + 4 + 4 + 3 + 4 + 48);

  // Version 0 of the attack has no chain byte.
  std::string old = attackBytes;
  // The version lies at offset 12, behind 12 bytes that come first, and the chain byte follows at
  // 16. Setting the version to 0 and removing that byte gives the older form.
  TestSupport::Set32(old, 12, 0);
  old.erase(16, 1);
  proActionAttack oldAttack;
  u32 used = 0;
  EXPECT_TRUE(TestSupport::LoadRecord(oldAttack, old, &used));
  // The reader must use exactly the shorter record; one byte too many would shift whatever follows
  // it in a file.
  EXPECT_EQ(used, old.size());

  struct Forged {
    const char* name;
    std::string bytes;
    bool attack;
  };
  std::string newer = attackBytes, otherPlace = placeBytes;
  // The attack reads versions 0 and 1 and refuses 2, while the place-attack already refuses 1, so
  // the two version numbers have to be raised separately.
  TestSupport::Set32(newer, 12, 2);
  TestSupport::Set32(otherPlace, 12, 1);
  const Forged forgeries[] = {{"an attack of a later version", newer, true},
                              {"a place-attack of another version", otherPlace, false},
                              {"a place-attack cut by a byte", placeBytes.substr(0, placeBytes.size() - 1), false},
                              {"an attack cut short", attackBytes.substr(0, 20), true}};
  for (const Forged& f : forgeries) {
    SCOPED_TRACE(f.name);
    // New objects for each record, so nothing a refused load left behind can change the next
    // result.
    proActionAttack a;
    proActionPlaceAttack p;
    EXPECT_FALSE(f.attack ? TestSupport::LoadRecord(a, f.bytes) : TestSupport::LoadRecord(p, f.bytes));
  }
}

}  // namespace
