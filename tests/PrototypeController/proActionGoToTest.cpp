// The march: stepping along the points, a troop led around a blocked block
// of a small grid to its goal after a re-plan, the arrival and landing
// rules, and the record (round trip, older versions, forged ones refused).
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "Core/krLogChannelManager.h"
#include "FrameworkBase/cLinkTable.h"
#include "FrameworkBase/wdServiceSlot.h"
#include "PrototypeController/proActionFactory.h"
#include "PrototypeController/proActionFight.h"
#include "PrototypeController/proActionGoTo.h"
#include "PrototypeController/proActionTask.h"
#include "PrototypeController/proActionUseBridge.h"
#include "PrototypeController/proActionWait.h"
#include "PrototypeController/proEngineServices.h"
#include "PrototypeController/proGeneralServices.h"
#include "PrototypeController/proPathServices.h"
#include "PrototypeController/proPuppetIA.h"
#include "PrototypeController/proPuppetManager.h"
#include "PrototypeController/proTaskChief.h"
#include "TestSupport.h"

namespace proActionGoToTestLocal {

using namespace TestSupport;
using P = kmPnt3<float>;

// AdvanceAlongPath takes the index of the last point passed and a position, spends the distance
// leg by leg and returns true at the path's end. In the first row, 30 is spent as 10 to reach
// point 1, 10 to reach point 2 and 10 towards point 3, which gives x = 30 with index 2. The last
// leg (0, 30, 40) is 50 long, so 25 stops halfway at (100, 15, 20) and 50 finishes it.
TEST(proActionGoTo, AdvanceAlongThePath) {
  proActionSearchPath search;
  search.SetPath({P(0, 0, 0), P(10, 0, 0), P(20, 0, 0), P(100, 0, 0), P(100, 30, 40)});
  proActionGoTo march;
  march.SetSearchPath(&search);
  struct Case {
    const char* what;
    u32 index;
    P from;
    f32 distance;
    u32 wantIndex;
    P want;
    bool end;
  } cases[] = {
      {"300 a second for 0.1 s passes two close points", 0, P(0, 0, 0), 30.f, 2, P(30, 0, 0), false},
      {"a step ending on a point stops there", 0, P(0, 0, 0), 20.f, 2, P(20, 0, 0), false},
      {"short of the next point", 3, P(100, 0, 0), 25.f, 3, P(100, 15, 20), false},
      {"the distance in 3D reaches the last point", 3, P(100, 0, 0), 50.f, 4, P(100, 30, 40), true},
      {"far beyond the end", 0, P(0, 0, 0), 1e6f, 4, P(100, 30, 40), true},
      {"already at the end", 4, P(7, 7, 7), 1.f, 4, P(100, 30, 40), true},
  };
  for (const Case& c : cases) {
    // The start values 99 and (-1, -1, -1) match no expected result, so an output left unwritten
    // shows up as a failure. The row that starts at the end from (7, 7, 7) also wants the last
    // point back, not the position passed in.
    u32 index = 99;
    P at(-1, -1, -1);
    EXPECT_EQ(march.AdvanceAlongPath(c.index, c.from, c.distance, &index, &at), c.end) << c.what;
    EXPECT_EQ(index, c.wantIndex) << c.what;
    EXPECT_NEAR(at.x, c.want.x, 1e-3f) << c.what;
    EXPECT_NEAR(at.y, c.want.y, 1e-3f) << c.what;
    EXPECT_NEAR(at.z, c.want.z, 1e-3f) << c.what;
  }

  // Arrival: in x and y only, and never before the landing index is passed.
  march.SetCurrentIndex(4);
  // The offset (150, -100) measures about 180.3 in the plane, inside the limit of 200, while the
  // 5000 of height does not count. The next position, off by (150, -150), measures about 212.1 and
  // is outside.
  march.SetPosition(P(100 + 150, 30 - 100, 40 + 5000));  // 180 off in 2D, far above
  EXPECT_TRUE(march.IsArrived());
  march.SetPosition(P(100 + 150, 30 - 150, 40));  // 212 off
  EXPECT_FALSE(march.IsArrived());
  march.SetPosition(P(100, 30, 40));
  // The troop stands exactly on the last point, yet with index 2 and landing index 3 it has not
  // arrived. Being close is not enough while the landing point is still ahead.
  march.SetCurrentIndex(2);
  march.SetLandingIndex(3);
  EXPECT_FALSE(march.IsArrived());
  march.SetCurrentIndex(4);
  EXPECT_TRUE(march.IsArrived());
  // A march with no path search counts as arrived, but executing it is a failure and not a
  // finished step. Callers have to tell these two answers apart.
  proActionGoTo empty;
  EXPECT_TRUE(empty.IsArrived());
  EXPECT_EQ(empty.Execute(0.1f), proSTEP_FAILED);  // nothing to follow
}

// A troop of two members owned by its chief, marching under a task made of
// a path search and the go-to.
struct MarchingTroop {
  // Members are destroyed in reverse order of declaration, so the chief goes before the manager
  // that created its puppets. Keep this order when adding fields.
  proPuppetManager puppets;
  proTaskChief chief;
  proActionTask* task = KR_NEW(krMEMCAT_DEFAULT, proActionTask);
  proActionSearchPath* search = KR_NEW(krMEMCAT_DEFAULT, proActionSearchPath);
  proActionGoTo* march = KR_NEW(krMEMCAT_DEFAULT, proActionGoTo);
  MarchingTroop() {
    // The lateral offsets of -50 and 50 are what the marching test later finds as the members'
    // distance in x from the chief.
    for (f32 side : {-50.f, 50.f}) {
      proPuppetIA* member = puppets.CreatePuppet(nullptr);
      member->m_lateralOffset[0] = side;
      chief.AddMember(member);
    }
    task->AddAction(search);
    task->AddAction(march);
    task->SetSubject(&chief, proActionTask::kSubjectChief);
    task->SetOwner(&chief);
    // The go-to is action 1 and must be the current one, because the march puts new actions into
    // the task in front of itself. The tests below expect those actions from index 1 on, with the
    // march pushed towards the end.
    task->SetCurrentIndex(1);
    march->SetSearchPath(search);
  }
  // The destructor body runs before the fields are destroyed, so the task goes while the chief it
  // has as subject and owner still exists. The two actions were given to the task and are not
  // deleted here.
  ~MarchingTroop() { KR_DELETE(task); }
};

// The grid: cells of 100, the block x in [2, 4), y in [0, 4) is water.
bool InWater(const P& p) { return p.x >= 200.f && p.x < 400.f && p.y >= 0.f && p.y < 400.f; }

TEST(proActionGoTo, ATroopIsLedAroundTheWaterToItsGoalAfterARePlan) {
  wdServiceOwner grid;
  int searches = 0;
  // The route the invasion grid finds from (50, 50) to (650, 50): up past
  // the water, across, and down.
  proPathServices::Get().invasionRoute.Set(&grid, [&searches](std::vector<P>& out, const P& from, const P& to) {
    // Counting the calls shows that one re-plan asks for exactly one route.
    ++searches;
    out = {from, P(150, 450, 0), P(450, 450, 0), P(to.x, to.y, 0)};
  });
  MarchingTroop troop;
  troop.chief.SetPosition(P(50, 50, 0));
  // The search is not the task's current action and is not executed by the test. The march itself
  // has to make it look for a route to this destination when the re-plan flag is set.
  troop.search->SetDestination(P(650, 50, 0));
  troop.march->SetSpeed(300.f);
  troop.march->SetLandingIndex(2);  // cleared by the re-plan
  troop.march->SetReplan(true);

  EXPECT_EQ(troop.march->Execute(0.1f), proSTEP_CONTINUE);
  EXPECT_EQ(searches, 1);
  EXPECT_FALSE(troop.march->GetReplan());
  EXPECT_EQ(troop.march->GetLandingIndex(), 0u);
  // The size is asserted, not just expected, because the next line indexes the path and would read
  // out of range on an empty one.
  ASSERT_EQ(troop.search->GetPath().size(), 4u);
  EXPECT_EQ(troop.search->GetPath()[0], P(50, 50, 0));  // from the chief

  i32 answer = proSTEP_CONTINUE;
  int steps = 0;
  // The limit of 100 steps ends the loop if the march does not arrive, so a broken arrival rule
  // gives a failed check and not a hang.
  for (; answer == proSTEP_CONTINUE && steps < 100; ++steps) {
    answer = troop.march->Execute(0.1f);
    const P at = troop.chief.GetPosition();
    EXPECT_FALSE(InWater(at)) << at.x << ", " << at.y;
    for (size_t i = 0; i < 2; ++i) {
      const proPuppetIA* member = troop.chief.GetMembers()[i];
      // The lateral offset is added along x as it stands, whatever the heading, so the formation
      // does not turn with the chief on this march. Both sides do the same float addition, which
      // is why exact equality works.
      EXPECT_EQ(member->m_position[0], at.x + (i ? 50.f : -50.f));
      EXPECT_EQ(member->m_position[1], at.y);
      EXPECT_EQ(member->m_heading, troop.chief.GetHeading());
    }
  }
  EXPECT_EQ(answer, proSTEP_DONE);
  // Within 200 of the end once 412.3 + 300 + 247.2 of the route are behind,
  // at 30 a step.
  EXPECT_EQ(steps, 32);
  const P end = troop.chief.GetPosition();
  EXPECT_LE(std::hypot(end.x - 650.f, end.y - 50.f), 200.f);
  // The heading of the last leg, (200, -400), a quarter turn on.
  EXPECT_NEAR(troop.chief.GetHeading(), std::atan2(-400.f, 200.f) + 1.5707963f, 1e-5f);
  // The slots are reached through shared service objects and hold lambdas that refer to locals of
  // this test. They are emptied here so that no later test can call into variables that are gone.
  wdEmptyServicesOf(&grid);
}

// A troop of archers on a straight march meets what its services report.
TEST(proActionGoTo, ATroopReactsOnTheWayToAnEnemyInReachOfItsArchers) {
  // The factory is not handed to anyone here. The tests in which the march adds actions to its
  // task set one up with the prototypes registered.
  proActionFactory factory;
  factory.RegisterActionPrototypes();
  wdServiceOwner world;
  proTaskChief enemy;
  // The service lambda captures this pointer by reference, so each row can change what is in reach
  // without setting the slot again.
  proTaskChief* inReach = &enemy;
  int resets = 0;
  proCombatServices::Get().troopInReach.Set(&world, [&inReach](const proTaskChief&) { return inReach; });
  proGeneralServices::Get().resetInvasion.Set(&world, [&resets] { ++resets; });
  // The first row has all conditions for an attack, and the three after it each take one away: the
  // bowmen, the troop mode, a placed member. In those three the enemy is still reported but the
  // march simply goes on. An attack leaves the march in place for that step, and so does stopping
  // because nothing is near.
  struct Case {
    const char* name;
    u32 capabilities;
    i32 mode;
    bool atOrigin, enemyNear, stopWhenClear;
    i32 answer;
    bool attack, moved;
  } cases[] = {
      {"archers with an enemy in reach", proHAS_BOWMEN, proActionGoTo::kModeTroop, false, true, false, proSTEP_CONTINUE,
       true, false},
      {"no bowmen", 0, proActionGoTo::kModeTroop, false, true, false, proSTEP_CONTINUE, false, true},
      {"a puppet march", proHAS_BOWMEN, proActionGoTo::kModePuppet, false, true, false, proSTEP_CONTINUE, false, true},
      {"members not placed yet", proHAS_BOWMEN, proActionGoTo::kModeTroop, true, true, false, proSTEP_CONTINUE, false,
       true},
      {"nothing near, stop when clear", proHAS_BOWMEN, proActionGoTo::kModeTroop, false, false, true, proSTEP_DONE,
       false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    MarchingTroop troop;
    troop.search->SetPath({P(100, 0, 0), P(1000, 0, 0), P(5000, 0, 0)});
    troop.march->SetPosition(P(100, 0, 0));
    troop.march->SetMode(c.mode);
    troop.march->SetStopWhenClear(c.stopWhenClear);
    proObjective objective;
    objective.capabilities = c.capabilities;
    troop.chief.SetObjective(objective);
    troop.chief.SetPosition(P(100, 0, 0));
    // Members left at the origin are taken as not placed yet, and then no attack is started.
    // Moving just the first one to x = 100 is enough to count as placed.
    if (!c.atOrigin) troop.chief.GetMembers()[0]->m_position[0] = 100.f;
    inReach = c.enemyNear ? &enemy : nullptr;
    EXPECT_EQ(troop.march->Execute(0.1f), c.answer);
    const std::vector<proActionBase*>& actions = troop.task->GetActions();
    // The size is tested first, so the cast only looks at index 1 when an action was put between
    // the search and the march. With two actions that index would be the march itself.
    auto* attack = actions.size() == 3 ? proActionCast<proActionAttack>(actions[1]) : nullptr;
    EXPECT_EQ(attack != nullptr, c.attack);
    if (attack) {
      EXPECT_EQ(attack->GetEnemy(), &enemy);
    }
    EXPECT_EQ(troop.march->GetPosition() != P(100, 0, 0), c.moved);
  }
  // None of the rows asks for a re-plan, so the invasion module must not have been reset up to
  // here.
  EXPECT_EQ(resets, 0);

  // An aggressive troop attacks the first building of the other side its
  // formation meets; the archers' target comes first.
  int building = 0;
  // It starts as true, while the chief below is set to false. Reading false afterwards proves that
  // the service was asked with the chief's own side and that it was called.
  bool askedSide = true;
  proCombatServices::Get().buildingInReach.Set(&world, [&](const P&, f32 radius, bool side) {
    askedSide = side;
    return radius >= 200.f ? reinterpret_cast<entBase*>(&building) : nullptr;
  });
  for (i32 aggressiveness : {0, 1}) {
    SCOPED_TRACE(aggressiveness);
    MarchingTroop troop;
    troop.search->SetPath({P(100, 0, 0), P(5000, 0, 0)});
    troop.march->SetMode(proActionGoTo::kModeTroop);
    proObjective objective;
    objective.aggressiveness = aggressiveness;
    troop.chief.SetObjective(objective);
    troop.chief.SetPlayer(false);
    troop.chief.GetMembers()[0]->m_position[0] = 100.f;
    inReach = nullptr;
    EXPECT_EQ(troop.march->Execute(0.1f), proSTEP_CONTINUE);
    const std::vector<proActionBase*>& actions = troop.task->GetActions();
    auto* attack = actions.size() == 3 ? proActionCast<proActionAttack>(actions[1]) : nullptr;
    ASSERT_EQ(attack != nullptr, aggressiveness > 0);
    if (attack) {
      EXPECT_EQ(attack->GetTarget(), reinterpret_cast<entBase*>(&building));
      EXPECT_FALSE(askedSide);
    }
  }
  // A re-plan resets the invasion module before it searches.
  MarchingTroop troop;
  troop.march->SetReplan(true);
  // The answer is ignored on purpose: no route service is set in this test, and the reset count is
  // what matters.
  troop.march->Execute(0.1f);
  EXPECT_EQ(resets, 1);
  wdEmptyServicesOf(&world);
}

// An enemy shooting building detected on the way: the troop turns aside
// along the invasion module's route to attack it, unless the route is too
// long (the building is then marked unreachable) or the building lies
// beyond the march's end.
TEST(proActionGoTo, AShootingBuildingDetectedIsInterceptedWhenItsRouteIsShortEnough) {
  proActionFactory factory;
  factory.RegisterActionPrototypes();
  wdServiceOwner world;
  int tower = 0;
  entBase* const building = reinterpret_cast<entBase*>(&tower);
  P towerAt(1500, 500, 0);
  // As with the side above, the start value is the opposite of the chief's, so only a real call
  // with the right side can turn it to false.
  bool askedPlayer = true;
  const proTaskChief* claimedBy = nullptr;
  int unreachable = 0, costsSet = 0;
  size_t routePoints = 0;
  proCombatServices& combat = proCombatServices::Get();
  combat.shootersToIntercept.Set(&world, [&](bool player, std::vector<std::pair<entBase*, P>>& out) {
    askedPlayer = player;
    out = {{building, towerAt}};
  });
  combat.claim.Set(&world, [&](entBase*, const proTaskChief* chief) { claimedBy = chief; });
  combat.markUnreachable.Set(&world, [&](entBase*) { ++unreachable; });
  proGeneralServices::Get().entityPosition.Set(&world, [&](const entBase*, P& out) {
    out = towerAt;
    return true;
  });
  proPathServices::Get().prepareInvasionGrid.Set(&world, [&](const proPathCostRecord&, u8) { ++costsSet; });
  proPathServices::Get().invasionRoute.Set(&world, [&](std::vector<P>& out, const P& from, const P& to) {
    out.clear();
    // The points lie a quarter of the way apart. Five of them end exactly at the goal, a sixth
    // runs a quarter beyond it, and zero leaves the route empty.
    for (size_t i = 0; i < routePoints; ++i) out.push_back(from + (to - from) * (static_cast<f32>(i) / 4.f));
  });
  struct Case {
    const char* name;
    size_t routePoints;
    P towerAt;
    bool approaching;
    bool intercepted;
    int unreachable;
  } cases[] = {
      {"a route of 5 points within a move of 2000", 5, P(1500, 500, 0), false, true, 0},
      {"a route of 6 points is too long", 6, P(1500, 500, 0), false, false, 1},
      {"no route", 0, P(1500, 500, 0), false, false, 1},
      {"beyond the end of the march", 5, P(4000, 0, 0), false, false, 0},
      {"already on its way to one", 5, P(1500, 500, 0), true, false, 0},
  };
  // Every row starts about 1487 from the tower at (1500, 500), or 3900 from the one at (4000, 0),
  // both inside the detection range of 5000. The far tower is therefore passed over because the
  // march ends at x = 3000. It is not marked unreachable, and neither is a tower met while already
  // approaching one.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    MarchingTroop troop;
    troop.search->SetPath({P(100, 0, 0), P(1000, 0, 0), P(3000, 0, 0)});
    troop.march->SetPosition(P(100, 0, 0));
    troop.march->SetMode(proActionGoTo::kModeTroop);
    troop.march->SetLandingIndex(1);
    proObjective objective;
    objective.detectArtilleryRange = 5000.f;
    objective.detectArtilleryMove = 2000.f;
    troop.chief.SetObjective(objective);
    troop.chief.SetPlayer(false);
    // The flag keeps a troop that is already heading for a building from turning aside again. An
    // interception sets it on the chief, as checked further down.
    troop.chief.SetApproaching(c.approaching);
    troop.chief.SetPosition(P(100, 0, 0));
    troop.chief.GetMembers()[0]->m_position[0] = 100.f;
    routePoints = c.routePoints;
    towerAt = c.towerAt;
    claimedBy = nullptr;
    // The services outlive a single row, so the claim and this count are cleared before each one.
    // The count of cost set-ups is left to add up over all rows.
    unreachable = 0;
    EXPECT_EQ(troop.march->Execute(0.1f), proSTEP_CONTINUE);
    const std::vector<proActionBase*>& actions = troop.task->GetActions();
    EXPECT_EQ(unreachable, c.unreachable);
    if (!c.intercepted) {
      EXPECT_EQ(actions.size(), 2u);
      EXPECT_EQ(claimedBy, nullptr);
      continue;
    }
    EXPECT_FALSE(askedPlayer);
    // The initial search stays at index 0, the four new actions take 1 to 4, and the march moves
    // from 1 to 5. The casts below rely on this order and on the ids checked next.
    ASSERT_EQ(actions.size(), 6u);
    const i32 ids[] = {proACTION_SEARCH_PATH, proACTION_GOTO, proACTION_PLACE_ATTACK, proACTION_ATTACK};
    for (size_t i = 0; i < 4; ++i) EXPECT_EQ(actions[1 + i]->GetID(), ids[i]) << i;
    EXPECT_EQ(actions[5], troop.march);
    auto* search = static_cast<proActionSearchPath*>(actions[1]);
    // The detour's search already holds the five points although it has not run. The route found
    // while judging the distance is the one that will be walked.
    EXPECT_EQ(search->GetPath().size(), 5u);
    EXPECT_EQ(search->GetSearchMode(), proActionSearchPath::kModeGiven);
    auto* detour = static_cast<proActionGoTo*>(actions[2]);
    EXPECT_EQ(detour->GetSearchPath(), search);
    EXPECT_EQ(detour->GetMode(), proActionGoTo::kModeTroop);
    EXPECT_EQ(static_cast<proActionAttack*>(actions[4])->GetTarget(), building);
    EXPECT_EQ(static_cast<proActionPlaceAttack*>(actions[3])->GetTarget(), building);
    EXPECT_EQ(claimedBy, &troop.chief);
    EXPECT_TRUE(troop.chief.IsApproaching());
    // After the detour the troop is no longer on its old path, so the march has to plan again when
    // its turn comes. The landing index of 1 belonged to that old path and is dropped with it.
    EXPECT_TRUE(troop.march->GetReplan());
    EXPECT_EQ(troop.march->GetLandingIndex(), 0u);
    EXPECT_EQ(troop.march->GetPosition(), P(100, 0, 0));  // it waits where it is
  }
  EXPECT_GE(costsSet, 1);  // the invasion grid had no costs yet
  wdEmptyServicesOf(&world);
}

// Wall pieces across the step: a gate first, else the nearest middle
// piece that meets the troop; a ladder troop climbs, a ram troop batters.
TEST(proActionGoTo, AWallAcrossTheWayIsClimbedOrAttackedAndTheMarchPlansAgain) {
  proActionFactory factory;
  factory.RegisterActionPrototypes();
  wdServiceOwner world;
  int pieceA = 0, pieceB = 0, pieceC = 0, defence = 0;
  entBase* const a = reinterpret_cast<entBase*>(&pieceA);
  entBase* const b = reinterpret_cast<entBase*>(&pieceB);
  entBase* const c = reinterpret_cast<entBase*>(&pieceC);
  entBase* const wall = reinterpret_cast<entBase*>(&defence);
  std::vector<proWallPiece> pieces;
  // The service returns the whole list whatever step it is asked about. Choosing among the pieces
  // is then entirely the work of FindWallObstacle.
  proCombatServices::Get().wallPieces.Set(&world, [&pieces](const P&, const P&, f32, const FootprintRect&,
                                                            std::vector<proWallPiece>& out) { out = pieces; });
  const auto Piece = [wall](entBase* e, f32 x, bool end, bool gate = false) {
    proWallPiece p;
    p.piece = e;
    p.defence = wall;
    p.at = P(x, 0, 0);
    p.chainEnd = end;
    p.gate = gate;
    p.meetsTroop = true;
    return p;
  };
  struct Case {
    const char* name;
    std::vector<proWallPiece> pieces;
    u32 capabilities;
    entBase* ladderWall;
    entBase* obstacle;
  };
  proWallPiece ours = Piece(a, 150, false);
  // The chief in the loop below is on the player's side, so this piece belongs to its own wall and
  // is no obstacle.
  ours.playerSide = true;
  proWallPiece low = Piece(a, 150, false);
  // A piece at 0.05 counts as almost down. It does not merely drop out of the choice: its row
  // expects no obstacle at all, although an intact piece stands at 300.
  low.hitFraction = 0.05f;
  proWallPiece apart = Piece(a, 150, false);
  apart.meetsTroop = false;
  // Measured from the march at x = 100, the first row has pieces 800, 200 and 100 away. The one at
  // 100 is a chain end, so the middle piece at 200 wins. In the third row the gate at 800 beats
  // the middle piece at 200, so the kind of piece comes before the distance.
  const Case cases[] = {
      {"the nearest middle piece", {Piece(a, 900, false), Piece(b, 300, false), Piece(c, 200, true)}, 0, nullptr, b},
      {"an end piece when no middle one", {Piece(c, 200, true)}, 0, nullptr, c},
      {"a gate first", {Piece(b, 300, false), Piece(c, 900, false, true)}, 0, nullptr, c},
      {"only gates for the skipping troop", {Piece(b, 300, false)}, proHAS_RAM, nullptr, nullptr},
      {"a piece almost down opens the way", {low, Piece(b, 300, false)}, 0, nullptr, nullptr},
      {"the own side's wall", {ours}, 0, nullptr, nullptr},
      {"the wall the troop climbs", {Piece(b, 300, false)}, 0, wall, nullptr},
      {"a piece off the troop's footprint", {apart}, 0, nullptr, nullptr},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    pieces = k.pieces;
    MarchingTroop troop;
    troop.march->SetPosition(P(100, 0, 0));
    proObjective objective;
    objective.capabilities = k.capabilities;
    troop.chief.SetObjective(objective);
    troop.chief.SetPlayer(true);
    // The ladder wall is compared with the piece's defence, not with the piece. Once a troop
    // climbs a wall, all pieces of that wall stop being obstacles to it.
    troop.chief.SetLadderWall(k.ladderWall);
    EXPECT_EQ(troop.march->FindWallObstacle(troop.chief, P(400, 0, 0), nullptr), k.obstacle);
  }

  // What the troop does about it, as the step meets it.
  pieces = {Piece(b, 300, false)};
  struct Ram {
    bool made = false;
  } ram;
  proEngineServices& engines = proEngineServices::Get();
  engines.make.Set(&world, [&ram](const char* name, const kmMatrix4& m, i32) {
    P at;
    m.GetTranslation(&at);
    EXPECT_STREQ(name, "belier");
    EXPECT_NEAR(at.x, 0.f, 1e-3f);  // 300 before the piece, towards the troop
    ram.made = true;
    return reinterpret_cast<entBase*>(&ram);
  });
  engines.addPlaces.Set(&world, [](entBase*, const char*, u32, u32) { return 4u; });
  // The fraction shows how the damage becomes a whole number: 75.9 must give 75, where rounding
  // would give 76.
  engines.buildingDamage.Set(&world, [](const char*) { return 75.9f; });
  proGeneralServices::Get().entityPosition.Set(&world, [](const entBase*, P& out) {
    out = P(300, 0, 0);
    return true;
  });
  for (const u32 capabilities : {0u, static_cast<u32>(proCAN_USE_LADDER)}) {
    // The ram's made flag is not cleared between turns, so the turn without a ram has to come
    // first. The ladder turn leaves the loop body before the flag is looked at.
    for (const bool hasRam : {false, true}) {
      if (capabilities && hasRam) continue;
      SCOPED_TRACE(testing::Message() << capabilities << " ram " << hasRam);
      MarchingTroop troop;
      troop.search->SetPath({P(100, 0, 0), P(5000, 0, 0)});
      troop.march->SetMode(proActionGoTo::kModeTroop);
      troop.march->SetPosition(P(0, 0, 0));
      proObjective objective;
      objective.capabilities = capabilities;
      objective.hasRam = hasRam ? 1 : 0;
      troop.chief.SetObjective(objective);
      troop.chief.SetupFormation(true, false);
      troop.chief.GetMembers()[0]->m_position[0] = 100.f;
      EXPECT_EQ(troop.march->Execute(0.1f), proSTEP_CONTINUE);
      EXPECT_TRUE(troop.march->GetReplan());
      const std::vector<proActionBase*>& actions = troop.task->GetActions();
      if (capabilities) {
        // The ladder action goes in alone between the search and the march, whereas battering
        // needs a placing action followed by an attack, which makes four.
        ASSERT_EQ(actions.size(), 3u);
        auto* climb = proActionCast<proActionPlaceUseLadder>(actions[1]);
        ASSERT_NE(climb, nullptr);
        EXPECT_EQ(climb->GetWall(), b);
        // Remembering the wall on the chief is what lets the march pass it after the climb.
        // Otherwise the next step would meet the same piece and start another climb.
        EXPECT_EQ(troop.chief.GetLadderWall(), wall);
        continue;
      }
      ASSERT_EQ(actions.size(), 4u);
      auto* place = proActionCast<proActionPlaceAttack>(actions[1]);
      auto* attack = proActionCast<proActionAttack>(actions[2]);
      ASSERT_TRUE(place && attack);
      EXPECT_EQ(place->GetTarget(), b);
      EXPECT_EQ(attack->GetTarget(), b);
      EXPECT_EQ(ram.made, hasRam);
      EXPECT_EQ(troop.chief.GetBelier() != nullptr, hasRam);
      // The ram's strike is its prototype's damage, cut to a whole number.
      EXPECT_EQ(attack->GetFixedDamage(), hasRam ? 75u : 0u);
    }
  }
  wdEmptyServicesOf(&world);
}

// A boat route: the troop boards before its landing point and lands there.
TEST(proActionGoTo, ATroopSailsInItsBoatUntilTheLandingPoint) {
  proActionFactory factory;
  factory.RegisterActionPrototypes();
  wdServiceOwner world;
  int boat = 0;
  int made = 0, removed = 0;
  proEngineServices& engines = proEngineServices::Get();
  engines.make.Set(&world, [&](const char*, const kmMatrix4&, i32) {
    ++made;
    return reinterpret_cast<entBase*>(&boat);
  });
  engines.remove.Set(&world, [&](entBase*) { ++removed; });
  // The landing point is index 2, at x = 2000. The troop walks from 0 to 600, sails at 1000 a
  // second to 1600, and its third step would reach 2600, so it passes the landing point and leaves
  // the boat.
  MarchingTroop troop;
  troop.search->SetPath({P(0, 0, 0), P(1000, 0, 0), P(2000, 0, 0), P(3000, 0, 0)});
  troop.march->SetMode(proActionGoTo::kModeTroop);
  troop.march->SetSpeed(600.f);
  troop.march->SetLandingIndex(2);
  proObjective objective;
  objective.boatPrototype.Assign("boat");
  objective.boatSpeed = 1000;
  troop.chief.SetObjective(objective);
  troop.chief.SetupFormation(false, false);
  // The first step still walks; then the boat sails at its own speed.
  for (const f32 x : {600.f, 1600.f}) {
    EXPECT_EQ(troop.march->Execute(1.f), proSTEP_CONTINUE);
    // The troop is already aboard after the first step, although that step was still measured at
    // the walking speed of 600.
    EXPECT_TRUE(troop.chief.IsBoarded());
    EXPECT_EQ(troop.march->GetPosition().x, x);
  }
  // Two steps aboard have made a single boat, so a boarded troop keeps the one it has.
  EXPECT_EQ(made, 1);
  EXPECT_EQ(troop.march->Execute(1.f), proSTEP_CONTINUE);
  EXPECT_FALSE(troop.chief.IsBoarded());
  EXPECT_EQ(removed, 1);
  wdEmptyServicesOf(&world);
}

// Saving and loading go through a global link table. The fixture puts its own in place and
// restores the previous one in the destructor body, which runs before its own table is destroyed,
// so the global pointer does not outlive what it points to.
class proActionGoToRecord : public ::testing::Test {
 protected:
  proActionGoToRecord() : m_oldTable(g_pLinkTable) { g_pLinkTable = &m_table; }
  ~proActionGoToRecord() override { g_pLinkTable = m_oldTable; }

  cLinkTable m_table;
  cLinkTable* m_oldTable;
};

TEST_F(proActionGoToRecord, RoundTripOlderVersionsAndForgedRecords) {
  proActionSearchPath search;
  search.SetPath({P(0, 0, 0), P(100, 0, 0), P(200, 0, 0), P(300, 0, 0)});
  proActionWaitTimer timer;
  proActionGoTo march;
  march.SetSearchPath(&search);
  march.SetMode(proActionGoTo::kModeTroop);
  march.SetSpeed(75.f);
  march.SetPosition(P(150, 0, 0));
  march.SetCurrentIndex(1);
  march.SetLandingIndex(2);
  march.SetStopWhenClear(true);
  march.SetFlag(9);
  march.SetReplan(true);
  // The search and the timer are saved before the march, within one save, so that each has a key
  // in the table. The timer's key is read before the save ends and later serves as a valid key to
  // an object of the wrong type.
  m_table.BeginSave();
  const std::string searchBytes = SaveRecord(search), timerBytes = SaveRecord(timer), marchBytes = SaveRecord(march);
  const u32 timerKey = cLinkTable::SaveKeyOf(&timer);
  ASSERT_FALSE(marchBytes.empty());
  m_table.EndSave();

  // The record's layout after the 12 bytes of the base record.
  const size_t version = 12, landing = 17, searchKey = 51, kind = 59;
  // The offsets above hold only for this exact size. If the record grows, this stops the test
  // before the forged rows overwrite the wrong bytes.
  ASSERT_EQ(marchBytes.size(), 63u);
  // Each call works on a fresh copy and overwrites four bytes in place, so a forged record differs
  // from the good one in a single value and keeps its length.
  auto forged = [&](size_t at, u32 value) {
    std::string bytes = marchBytes;
    std::memcpy(bytes.data() + at, &value, 4);
    return bytes;
  };
  // A load: the search (and the timer) read back, then the go-to, linked;
  // whether both succeeded, and whether the go-to follows the search.
  bool linked = false;
  // The objects a key can point to are read first, since linking looks them up in the table. Link
  // is called only if the record itself was read. The search read back is local to the lambda, so
  // the march's pointer to it is reset and the table cleared before returning.
  auto load = [&](proActionGoTo& into, const std::string& bytes) {
    m_table.Reset();
    proActionSearchPath searchBack;
    proActionWaitTimer timerBack;
    EXPECT_TRUE(LoadRecord(searchBack, searchBytes));
    EXPECT_TRUE(LoadRecord(timerBack, timerBytes));
    const bool ok = LoadRecord(into, bytes) && into.Link();
    linked = into.GetSearchPath() == &searchBack;
    into.SetSearchPath(nullptr);
    m_table.Clear();
    return ok;
  };

  proActionGoTo back;
  EXPECT_TRUE(load(back, marchBytes));
  EXPECT_TRUE(linked);
  EXPECT_TRUE(back.GetStopWhenClear());
  EXPECT_EQ(back.GetLandingIndex(), 2u);
  EXPECT_EQ(back.GetMode(), proActionGoTo::kModeTroop);
  EXPECT_EQ(back.GetSpeed(), 75.f);
  EXPECT_EQ(back.GetPosition(), P(150, 0, 0));
  EXPECT_EQ(back.GetCurrentIndex(), 1u);
  EXPECT_EQ(back.GetFlag(), 9);
  EXPECT_TRUE(back.GetReplan());

  // Version 0: no stop-when-clear byte and no landing index.
  std::string old = forged(version, 0u);
  // The version takes bytes 12 to 15, the stop-when-clear byte is 16 and the landing index 17 to
  // 20. Removing five bytes after the version cuts out just those two fields and moves the rest
  // forward.
  old.erase(version + 4, 5);
  proActionGoTo fromOld;
  // A value set beforehand shows that loading an old record puts the landing index back to 0 and
  // does not leave what was there.
  fromOld.SetLandingIndex(7);
  EXPECT_TRUE(load(fromOld, old));
  EXPECT_TRUE(linked);
  EXPECT_EQ(fromOld.GetLandingIndex(), 0u);
  EXPECT_FALSE(fromOld.GetStopWhenClear());
  EXPECT_EQ(fromOld.GetSpeed(), 75.f);

  // The path has four points with indices 0 to 3, so a landing index of 4 is the first one past
  // it. The short record loses two of its 63 bytes, which leaves the value at offset 59 half
  // there.
  struct Case {
    const char* what;
    std::string bytes;
  } cases[] = {
      {"an unknown version", forged(version, 3u)},
      {"a landing index past the path", forged(landing, 4u)},
      {"a path search that is a wait timer", forged(searchKey, timerKey)},
      {"a path search nobody saved", forged(searchKey, 0x7fffffffu)},
      {"a subject of an unknown kind", forged(kind, 7u)},
      {"cut short", marchBytes.substr(0, marchBytes.size() - 2)},
  };
  for (const Case& c : cases) {
    LogCapture log({krLOG_FAILED});
    // A new target for each row keeps a refused record from affecting the next one.
    proActionGoTo target;
    EXPECT_FALSE(load(target, c.bytes)) << c.what;
  }
}

}  // namespace proActionGoToTestLocal
