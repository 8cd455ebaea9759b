// The general kinds' state machines on a territory stand-in: notices,
// chronometers (held back by a battle), group outcomes and the steps at
// peace; the brigand's and the fief's old records; the razzia scheduler;
// the landing sites and the map-border snap of a landing by sea.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <deque>
#include <string>
#include <utility>
#include <vector>

#include "Core/krINI.h"
#include "Core/krStreamBin.h"
#include "FrameworkBase/cLinkTable.h"
#include "FrameworkBase/wdServiceSlot.h"
#include "FrameworkBase/wdSituationVersion.h"
#include "Math/kmPolygonFunc.h"
#include "PrototypeController/proEnemy.h"
#include "PrototypeController/proGeneralBrigand.h"
#include "PrototypeController/proGeneralExtern.h"
#include "PrototypeController/proGeneralFief.h"
#include "PrototypeController/proGeneralManager.h"
#include "PrototypeController/proGeneralRazzia.h"
#include "PrototypeController/proGeneralSea.h"
#include "PrototypeController/proGeneralServices.h"
#include "PrototypeController/proGeneralVillage.h"
#include "PrototypeController/proTaskChief.h"
#include "PrototypeController/proTaskObjective.h"
#include "TestSupport.h"
#include "Win32/plCrt.h"

namespace proKindsTest {

using Army = proGeneralArmy;

// A territory of two cells on the x axis: the home cell [0, 1000) and the
// area [1000, 2000); entities stand in for keeps and targets.
class proGeneralKindsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    m_oldTable = g_pLinkTable;
    g_pLinkTable = &m_table;
    m_table.Reset();
    m_situation = wdSituationVersion;
    proGeneralServices& s = proGeneralServices::Get();
    s.findTerritory.Set(&TestSupport::kServiceOwner, [this](const char*) { return Territory(); });
    s.territoryPosition.Set(&TestSupport::kServiceOwner,
                            [](const simTerritory*, kmPnt3<float>& out) { out = kmPnt3<float>(500.f, 0.f, 0.f); });
    s.homeCellHolds.Set(&TestSupport::kServiceOwner,
                        [](const simTerritory*, f32 x, f32) { return x >= 0.f && x < 1000.f; });
    s.territoryHolds.Set(&TestSupport::kServiceOwner,
                         [](const simTerritory*, f32 x, f32) { return x >= 0.f && x < 2000.f; });
    s.cellTerritory.Set(&TestSupport::kServiceOwner, [this](const simTerritoryCell* cell) {
      return cell == Home() || cell == Area() ? Territory() : nullptr;
    });
    s.homeCell.Set(&TestSupport::kServiceOwner, [this](const simTerritory*) { return Home(); });
    s.playerTroops.Set(&TestSupport::kServiceOwner, [this](std::vector<std::pair<proTaskChief*, kmPnt3<float>>>& out) {
      for (proTaskChief* troop : m_playerTroops) out.emplace_back(troop, troop->GetPosition());
    });
    s.collectTargets.Set(&TestSupport::kServiceOwner,
                         [this](proTargetSet set, const simTerritory*, std::vector<entBase*>& out) {
                           for (const auto& [kind, entity] : m_targets)
                             if (kind == set) out.push_back(entity);
                         });
    s.mainKeep.Set(&TestSupport::kServiceOwner, [this] { return m_mainKeep; });
    s.territoryEntities.Set(&TestSupport::kServiceOwner,
                            [this](const simTerritory*, proTerritoryOp op) { m_ops.push_back(op); });
    s.setTerritoryGrowth.Set(&TestSupport::kServiceOwner, [this](simTerritory*, bool grows) { m_grows = grows; });
    s.removeTroopEntity.Set(&TestSupport::kServiceOwner, [](proTaskChief*) {});
  }
  void TearDown() override {
    wdEmptyServicesOf(&TestSupport::kServiceOwner);
    wdSituationVersion = m_situation;
    g_pLinkTable = m_oldTable;
  }

  simTerritory* Territory() { return reinterpret_cast<simTerritory*>(&m_cells[0]); }
  simTerritoryCell* Home() { return reinterpret_cast<simTerritoryCell*>(&m_cells[1]); }
  simTerritoryCell* Area() { return reinterpret_cast<simTerritoryCell*>(&m_cells[2]); }
  entBase* Entity(int i) { return reinterpret_cast<entBase*>(&m_entities[i]); }

  void PlayerTroopAt(f32 x) {
    m_troop.SetPosition(kmPnt3<float>(x, 0.f, 0.f));
    m_playerTroops = {&m_troop};
  }
  template <class Kind>
  void Ready(Kind& general) {
    general.SetName("Land");
    ASSERT_TRUE(general.AttachTerritory("Land"));
    general.Activate();
    m_ops.clear();
  }

  cLinkTable m_table;
  cLinkTable* m_oldTable = nullptr;
  u32 m_situation = 0;
  proGeneralBattle m_battle;
  proGeneralManager m_generals;
  int m_cells[3] = {};
  int m_entities[4] = {};
  proTaskChief m_troop;
  std::vector<proTaskChief*> m_playerTroops;
  std::vector<std::pair<proTargetSet, entBase*>> m_targets;
  entBase* m_mainKeep = nullptr;
  std::vector<proTerritoryOp> m_ops;
  bool m_grows = true;
};

TEST_F(proGeneralKindsTest, ABrigandTurnsAGrowthIntoAnAttackAndATroopAtHomeIntoADefence) {
  proGeneralBrigand brigand;
  Ready(brigand);
  m_targets = {{proTargetSet::kAttackOnTerritory, Entity(0)}};
  // A construction in the area counts only with a player troop there.
  brigand.OnEntityNotice(Entity(1), Area());
  EXPECT_EQ(brigand.GetState(), Army::kPeace);
  // A growth of the area does not need one.
  brigand.OnSimulationNotice(Area(), nullptr);
  EXPECT_EQ(brigand.GetState(), Army::kGrowthAttackPrepared);
  EXPECT_TRUE(brigand.IsChronoShown());
  EXPECT_EQ(brigand.GetChronoDeadline(), 3000);
  EXPECT_EQ(brigand.GetTriggerCell(), Area());
  EXPECT_FALSE(m_grows);

  // A troop entering the home cell turns it into a defence, same chronometer.
  PlayerTroopAt(100.f);
  brigand.OnEntityNotice(Entity(1), Home());
  EXPECT_EQ(brigand.GetState(), Army::kDefensePrepared);
  EXPECT_EQ(brigand.GetChronoDeadline(), 3000);
  EXPECT_EQ(brigand.GetTriggerCell(), nullptr);

  // A battle holds the chronometer back by each frame's time.
  m_battle.BeginBattle();
  brigand.Step(2900, 200);
  EXPECT_EQ(brigand.GetChronoDeadline(), 3200);
  EXPECT_EQ(brigand.GetState(), Army::kDefensePrepared);
  m_battle.FinishBattle();
  // No defence target: the assault on the player's main keep.
  m_mainKeep = Entity(3);
  brigand.Step(3201, 0);
  EXPECT_EQ(brigand.GetState(), Army::kKeepAssault);
  EXPECT_FALSE(brigand.IsChronoShown());
  EXPECT_EQ(brigand.GetGroup(Army::kDefense).m_commander.GetGroupState(), proGeneral::kAttacking);
  EXPECT_EQ(brigand.GetGroup(Army::kDefense).m_commander.GetTargets().front(), Entity(3));
  EXPECT_EQ(brigand.GetGroup(Army::kInvasion).m_commander.GetTargets().front(), Entity(3));
  EXPECT_TRUE(m_battle.IsInBattle());
  EXPECT_TRUE(m_generals.IsBattleMusicOn());

  // One side lost is not yet the end; both are.
  brigand.OnGroupLost(&brigand.GetGroup(Army::kDefense).m_commander);
  EXPECT_EQ(brigand.GetState(), Army::kKeepAssault);
  brigand.OnGroupLost(&brigand.GetGroup(Army::kInvasion).m_commander);
  EXPECT_EQ(brigand.GetState(), Army::kPeace);
  EXPECT_TRUE(brigand.HasIdleCheck());
  EXPECT_TRUE(m_grows);
  EXPECT_FALSE(m_battle.IsInBattle());
  EXPECT_FALSE(m_generals.IsBattleMusicOn());
  EXPECT_EQ(brigand.GetCampPositions().size(), 1u);

  // At peace the idle check finds the troop in the home cell again.
  m_targets.push_back({proTargetSet::kAttackInHomeCell, Entity(2)});
  brigand.Step(4000, 0);
  EXPECT_FALSE(brigand.HasIdleCheck());
  EXPECT_EQ(brigand.GetState(), Army::kDefensePrepared);
}

TEST_F(proGeneralKindsTest, ABrigandAttackStartsEvenWithoutTargets) {
  proGeneralBrigand brigand;
  Ready(brigand);
  m_targets = {{proTargetSet::kAttackOnTerritory, Entity(0)}};
  PlayerTroopAt(1500.f);
  brigand.OnEntityNotice(Entity(1), Area());
  ASSERT_EQ(brigand.GetState(), Army::kAttackPrepared);
  // State 1 attacks the player's troops: there are none to collect.
  brigand.Step(3001, 0);
  EXPECT_EQ(brigand.GetState(), Army::kAttackLaunched);
  EXPECT_EQ(brigand.GetGroup(Army::kAttack).m_commander.GetGroupState(), proGeneral::kAttacking);
  // A player troop inside the territory keeps the group from ending.
  EXPECT_FALSE(brigand.MayEndGroup());
  brigand.OnGroupWon(&brigand.GetGroup(Army::kAttack).m_commander);
  EXPECT_EQ(brigand.GetState(), Army::kPeace);
  EXPECT_EQ(m_ops, std::vector<proTerritoryOp>{proTerritoryOp::kDestroy});
}

// A lost attack gives the cell that started it to the player; a lost
// defence with no target at home gives the cells holding the player's
// targets, each once.
TEST_F(proGeneralKindsTest, ABrigandBeatenGivesItsCellsToThePlayer) {
  proGeneralBrigand brigand;
  Ready(brigand);
  std::vector<simTerritoryCell*> released;
  proGeneralServices& s = proGeneralServices::Get();
  s.releaseCellToPlayer.Set(&TestSupport::kServiceOwner, [&](simTerritoryCell* cell) { released.push_back(cell); });
  s.entityCells.Set(&TestSupport::kServiceOwner,
                    [this](const entBase*, std::vector<simTerritoryCell*>& out) { out.push_back(Area()); });
  u32 pendingCleared = 0, restarts = 0;
  s.clearPendingGrowth.Set(&TestSupport::kServiceOwner, [&](simTerritory*) { ++pendingCleared; });
  s.restartGrowth.Set(&TestSupport::kServiceOwner, [&](simTerritory*) { ++restarts; });
  m_targets = {{proTargetSet::kAttackOnTerritory, Entity(0)}};
  brigand.OnSimulationNotice(Area(), nullptr);
  EXPECT_FALSE(m_grows);
  brigand.Step(3001, 0);
  ASSERT_EQ(brigand.GetState(), Army::kAttackLaunched);
  brigand.OnGroupLost(&brigand.GetGroup(Army::kAttack).m_commander);
  EXPECT_EQ(released, std::vector<simTerritoryCell*>{Area()});
  EXPECT_EQ(brigand.GetTriggerCell(), nullptr);
  // The land does not go on to take the cell it was about to take.
  EXPECT_EQ(pendingCleared, 1u);
  brigand.ForceProgression();
  EXPECT_TRUE(m_grows);
  EXPECT_EQ(restarts, 1u);

  released.clear();
  brigand.SetState(Army::kDefenseRunning);
  brigand.OnGroupLost(&brigand.GetGroup(Army::kDefense).m_commander);
  brigand.OnGroupLost(&brigand.GetGroup(Army::kInvasion).m_commander);
  EXPECT_EQ(brigand.GetState(), Army::kPeace);
  // The stand-in land keeps the cell: it is offered once.
  EXPECT_EQ(released, std::vector<simTerritoryCell*>{Area()});
  EXPECT_EQ(pendingCleared, 2u);
}

// Group outcomes: kind, state, reporting group, won; the state after, the
// razzia flag after (set to 1 before) and the failures reported (a notice
// that does not fit the state once, a state not handled twice).
struct Outcome {
  u32 type;
  i32 state;
  Army::Group group;
  bool won;
  i32 after;
  i32 razziaAfter;
  u32 reports;
};

TEST_F(proGeneralKindsTest, GroupOutcomesTakeEachKindToItsNextState) {
  const Outcome table[] = {
      {proGENERAL_VILLAGE, Army::kRazziaLaunched, Army::kRazzia, true, Army::kPeace, 0, 0},
      {proGENERAL_VILLAGE, Army::kRazziaLaunched, Army::kRazzia, false, Army::kPeace, 0, 0},
      {proGENERAL_VILLAGE, Army::kSiegeRunning, Army::kSiege, false, Army::kPeace, 1, 0},
      {proGENERAL_VILLAGE, Army::kAttackLaunched, Army::kAttack, true, Army::kAttackLaunched, 1, 2},
      {proGENERAL_FIEF, Army::kAttackLaunched, Army::kAttack, true, Army::kPeace, 1, 1},
      {proGENERAL_FIEF, Army::kSiegeRunning, Army::kSiege, false, Army::kPeace, 1, 0},
      {proGENERAL_FIEF, Army::kInvasionRunning, Army::kInvasion, true, Army::kPeace, 1, 0},
      // The defence won while the invasion still marches: it halts.
      {proGENERAL_FIEF, Army::kInvasionRunning, Army::kDefense, true, Army::kInvasionRunning, 1, 0},
      {proGENERAL_EXTERN, Army::kRazziaLaunched, Army::kAttack, true, Army::kPeace, 1, 0},
      {proGENERAL_EXTERN, Army::kGoingTo, Army::kAttack, false, Army::kPeace, 1, 0},
      {proGENERAL_EXTERN, Army::kSiegeRunning, Army::kSiege, true, Army::kSiegeRunning, 1, 2},
      {proGENERAL_BRIGAND, Army::kRazziaLaunched, Army::kRazzia, false, Army::kPeace, 0, 0},
      {proGENERAL_BRIGAND, Army::kRazziaLaunched, Army::kAttack, false, Army::kPeace, 0, 1},
      {proGENERAL_BRIGAND, Army::kDefenseRunning, Army::kDefense, true, Army::kPeace, 1, 0},  // no main keep
      {proGENERAL_BRIGAND, Army::kDefenseRunning, Army::kInvasion, true, Army::kPeace, 1, 0},
      {proGENERAL_BRIGAND, Army::kDefenseRunning, Army::kDefense, false, Army::kDefenseRunning, 1, 0},
  };
  for (const Outcome& c : table) {
    std::unique_ptr<proGeneral> made = proGeneralManager::GetNewGeneral(c.type);
    auto& general = static_cast<Army&>(*made);
    Ready(general);
    general.SetState(c.state);
    general.SetRazziaFlag(1);
    TestSupport::LogCapture log({krLOG_FAILED});
    proGeneral* group = &general.GetGroup(c.group).m_commander;
    if (c.won)
      general.OnGroupWon(group);
    else
      general.OnGroupLost(group);
    const std::string label = std::to_string(c.type) + "/" + std::to_string(c.state) + "/" + std::to_string(c.group);
    EXPECT_EQ(general.GetState(), c.after) << label;
    EXPECT_EQ(general.GetRazziaFlag(), c.razziaAfter) << label;
    EXPECT_EQ(log.On(krLOG_FAILED).size(), c.reports) << label;
  }
}

TEST_F(proGeneralKindsTest, AVillageRemembersAHomeNoticeDuringARazziaAndBesiegesAfter) {
  proGeneralVillage village;
  Ready(village);
  PlayerTroopAt(200.f);
  village.SetState(Army::kRazziaLaunched);
  village.OnEntityNotice(Entity(0), Home());
  EXPECT_EQ(village.GetState(), Army::kRazziaLaunched);
  EXPECT_TRUE(village.HasPendingHomeNotice());
  village.OnGroupWon(&village.GetGroup(Army::kRazzia).m_commander);
  ASSERT_EQ(village.GetState(), Army::kPeace);
  m_ops.clear();
  village.Step(0, 0);
  EXPECT_EQ(village.GetState(), Army::kSiegePrepared);
  EXPECT_FALSE(village.HasPendingHomeNotice());
  EXPECT_EQ(village.GetChronoDeadline(), 30000);
  EXPECT_EQ(m_ops, std::vector<proTerritoryOp>{proTerritoryOp::kHostile});

  // Without an enemy keep to take the siege waits, trying every frame but
  // leaving the territory and the troops alone until there is one.
  TestSupport::LogCapture log({krLOG_FAILED});
  m_ops.clear();
  village.Step(30001, 0);
  village.Step(30002, 0);
  EXPECT_EQ(village.GetState(), Army::kSiegePrepared);
  EXPECT_TRUE(village.IsChronoShown());
  EXPECT_TRUE(village.GetGroup(Army::kSiege).m_commander.GetTroops().empty());
  EXPECT_TRUE(m_ops.empty());
  m_targets = {{proTargetSet::kInactiveKeepsInHomeCell, Entity(2)}};
  m_troop.SetApproaching(true);
  village.Step(30003, 0);
  EXPECT_EQ(village.GetState(), Army::kSiegeRunning);
  // The besieging troop no longer turns aside to buildings on its way.
  EXPECT_FALSE(m_troop.IsApproaching());
  EXPECT_EQ(m_ops, std::vector<proTerritoryOp>{proTerritoryOp::kPeaceful});
  EXPECT_FALSE(village.IsChronoShown());
  EXPECT_EQ(village.GetGroup(Army::kSiege).m_commander.GetGroupState(), proGeneral::kAttacking);
  EXPECT_EQ(log.Count(), 0u);
  // A troop reaching the home cell during the siege reinforces it.
  proTaskChief late;
  village.OnTroopMoved(&late, kmPnt3<float>(10.f, 0.f, 0.f));
  EXPECT_EQ(village.GetGroup(Army::kSiege).m_commander.GetTroops().size(), 2u);
  EXPECT_TRUE(village.GetHomeTroops().empty());

  // The player takes the keep: the land is given up, the general gone, a
  // road laid to the keep, the loot given once and the home cell the
  // player's.
  std::vector<std::string> steps;
  proGeneralServices& s = proGeneralServices::Get();
  s.roadToEntity.Set(&TestSupport::kServiceOwner, [&](entBase* keep) {
    EXPECT_EQ(keep, Entity(2));
    steps.push_back("road");
  });
  s.keepSeat.Set(&TestSupport::kServiceOwner,
                 [&](const simTerritory*, bool seat) { steps.push_back(seat ? "seat" : "unseat"); });
  s.updateRoadConnection.Set(&TestSupport::kServiceOwner, [&] { steps.push_back("connect"); });
  s.giveBonus.Set(&TestSupport::kServiceOwner, [&](i32 gold, i32 food, const std::vector<entBase*>&, i32) {
    steps.push_back("bonus " + std::to_string(gold) + " " + std::to_string(food));
  });
  s.giveCellToPlayer.Set(&TestSupport::kServiceOwner, [&](simTerritoryCell* cell) {
    EXPECT_EQ(cell, Home());
    steps.push_back("cell");
  });
  village.SetBonusGold(300);
  village.SetBonusFood(40);
  m_ops.clear();
  village.OnGroupWon(&village.GetGroup(Army::kSiege).m_commander);
  EXPECT_EQ(village.GetState(), Army::kPeace);
  EXPECT_FALSE(village.IsActive());
  EXPECT_EQ(m_ops, std::vector<proTerritoryOp>{proTerritoryOp::kActivate});
  EXPECT_EQ(steps, (std::vector<std::string>{"road", "unseat", "connect", "bonus 300 40", "cell"}));
  EXPECT_EQ(village.GetBonusGold(), 0);
  EXPECT_EQ(village.GetBonusFood(), 0);
  village.Step(40000, 0);
  EXPECT_EQ(village.GetState(), Army::kPeace);
}

TEST_F(proGeneralKindsTest, AFiefAnswersALostSiegeWithACounterInvasionThatBattlesDoNotHold) {
  proGeneralFief fief;
  Ready(fief);
  fief.SetState(Army::kSiegeRunning);
  fief.GetTargets() = {Entity(2)};
  fief.OnGroupWon(&fief.GetGroup(Army::kSiege).m_commander);
  EXPECT_EQ(fief.GetState(), Army::kInvasionPrepared);
  EXPECT_TRUE(fief.IsActive());
  EXPECT_EQ(fief.GetChronoDeadline(), 120000);
  EXPECT_FALSE(m_grows);
  // Its invasion chronometer runs on during a battle.
  m_battle.BeginBattle();
  fief.Step(1000, 500);
  EXPECT_EQ(fief.GetChronoDeadline(), 120000);
  m_battle.FinishBattle();

  // The invasion: no keep of its own to defend, so only the invasion group
  // marches (on the main keep); the defence side counts as lost.
  m_mainKeep = Entity(3);
  fief.Step(120001, 0);
  EXPECT_EQ(fief.GetState(), Army::kInvasionRunning);
  EXPECT_EQ(fief.GetGroupResult(0), 1);
  EXPECT_EQ(fief.GetGroup(Army::kInvasion).m_commander.GetTargets().front(), Entity(3));
  EXPECT_EQ(fief.GetGroup(Army::kInvasion).m_commander.GetGroupState(), proGeneral::kAttacking);
  EXPECT_EQ(fief.GetGroup(Army::kDefense).m_commander.GetGroupState(), proGeneral::kIdle);
  // The invasion lost as well: the fief is beaten for good.
  fief.OnGroupLost(&fief.GetGroup(Army::kInvasion).m_commander);
  EXPECT_EQ(fief.GetState(), Army::kPeace);
  EXPECT_FALSE(fief.IsActive());
}

TEST_F(proGeneralKindsTest, AnExternInvadesAndReportsChronometersItDoesNotExpect) {
  proGeneralExtern vikings;
  Ready(vikings);
  m_mainKeep = Entity(3);
  ASSERT_TRUE(vikings.StartInvasion());
  vikings.Step(120001, 0);
  EXPECT_EQ(vikings.GetState(), Army::kInvasionRunning);
  EXPECT_EQ(vikings.GetGroup(Army::kInvasion).m_commander.GetTargets().front(), Entity(3));
  vikings.OnGroupWon(&vikings.GetGroup(Army::kInvasion).m_commander);
  EXPECT_EQ(vikings.GetState(), Army::kPeace);

  TestSupport::LogCapture log({krLOG_FAILED});
  vikings.SetState(Army::kDefensePrepared);
  vikings.StartChrono(1);
  vikings.Step(5000, 0);
  vikings.Step(5001, 0);
  // Once for each state, not at every frame.
  EXPECT_EQ(log.On(krLOG_FAILED).size(), 1u);
  EXPECT_TRUE(log.HasPart(krLOG_FAILED, "Externs: Chrono (state = 3)"));
  // A new chronometer may be reported again.
  vikings.StartChrono(1);
  vikings.Step(7000, 0);
  EXPECT_EQ(log.On(krLOG_FAILED).size(), 2u);
  // An inactive general does nothing.
  vikings.Deactivate();
  log.Clear();
  vikings.Step(6000, 0);
  EXPECT_EQ(log.Count(), 0u);
}

// An outside enemy's attack takes the loot targets of its kinds standing on
// its own land.
TEST_F(proGeneralKindsTest, AnExternAttacksTheLootOnItsLand) {
  proGeneralExtern vikings;
  Ready(vikings);
  proGeneralServices& s = proGeneralServices::Get();
  s.lootTargets.Set(&TestSupport::kServiceOwner, [this](const bool kinds[4], std::vector<entBase*>& out) {
    if (kinds[0] && kinds[1] && kinds[2] && !kinds[3]) out = {Entity(0), Entity(1), Entity(2)};
  });
  s.territoryEnabled.Set(&TestSupport::kServiceOwner, [](const simTerritory*) { return true; });
  s.entityCells.Set(&TestSupport::kServiceOwner, [this](const entBase* e, std::vector<simTerritoryCell*>& out) {
    if (e == Entity(0)) out.push_back(Home());
    if (e == Entity(2)) out.push_back(Area());
  });
  vikings.SetState(Army::kAttackLaunched);
  std::vector<entBase*> targets{Entity(3)};
  vikings.FindTargets(targets);
  EXPECT_EQ(targets, (std::vector<entBase*>{Entity(0), Entity(2)}));
}

// A chronometer shows the battle in the second viewport, aimed at the
// general, but for a fief's or an outside enemy's; stopping it hides the
// view for every kind.
TEST_F(proGeneralKindsTest, ChronometersShowTheBattleViewButForFiefsAndExterns) {
  std::vector<std::string> seen;
  proGeneralServices& s = proGeneralServices::Get();
  s.showBattleView.Set(&TestSupport::kServiceOwner, [&seen](const kmPnt3<float>& at) {
    seen.push_back("show " + std::to_string(static_cast<int>(at.x)) + "," + std::to_string(static_cast<int>(at.y)));
  });
  s.hideBattleView.Set(&TestSupport::kServiceOwner, [&seen] { seen.push_back("hide"); });
  proGeneralBrigand brigand;
  proGeneralVillage village;
  proGeneralFief fief;
  proGeneralExtern vikings;
  struct Kind {
    Army& general;
    bool shows;
  };
  for (const Kind& k : {Kind{brigand, true}, Kind{village, true}, Kind{fief, false}, Kind{vikings, false}}) {
    Ready(k.general);
    seen.clear();
    k.general.StartChrono(30);
    kmPnt3<float> at;
    k.general.GetPosition(at);
    const std::string shown =
        "show " + std::to_string(static_cast<int>(at.x)) + "," + std::to_string(static_cast<int>(at.y));
    EXPECT_EQ(seen, k.shows ? std::vector<std::string>{shown} : std::vector<std::string>{}) << k.general.GetType();
    k.general.StopChrono();
    EXPECT_EQ(seen.back(), "hide") << k.general.GetType();
  }
}

TEST_F(proGeneralKindsTest, TroopsMovingAboutJoinOneListOnce) {
  auto& brigand = *static_cast<proGeneralBrigand*>(m_generals.CreateGeneral(proGENERAL_BRIGAND, "Band"));
  Ready(brigand);
  proTaskChief troop;
  // The manager forwards the moves to every army general.
  m_generals.OnTroopMoved(&troop, kmPnt3<float>(100.f, 0.f, 0.f));
  m_generals.OnTroopMoved(&troop, kmPnt3<float>(200.f, 0.f, 0.f));
  EXPECT_EQ(brigand.GetHomeTroops().size(), 1u);
  brigand.OnTroopMoved(&troop, kmPnt3<float>(1500.f, 0.f, 0.f));
  EXPECT_TRUE(brigand.GetHomeTroops().empty());
  EXPECT_EQ(brigand.GetAreaTroops().size(), 1u);
  brigand.OnTroopMoved(&troop, kmPnt3<float>(5000.f, 0.f, 0.f));
  EXPECT_TRUE(brigand.GetAreaTroops().empty());
  // The brigand's camp is its territory's position.
  EXPECT_TRUE(brigand.IsNearCamp(kmPnt3<float>(500.f + 9999.f, 0.f, 0.f)));
  EXPECT_FALSE(brigand.IsNearCamp(kmPnt3<float>(500.f + 10000.f, 0.f, 0.f)));
}

// ---- troops sent and camp zones -------------------------------------------------------------

// A sending: the group, its troop pair and artillery pair, the scales and
// the territory's outer cell values; the soldiers of the troops made in
// their order (artillery first, with its model).
struct Sending {
  Army::Group group;
  i32 troops, size, artillery, artillerySize;
  f32 scale, territoryScale, cellValues;
  std::vector<std::pair<i32, std::string>> made;
};

TEST_F(proGeneralKindsTest, TroopsAreSizedFromTheGroupAndLeaveTheEnemyTableAsItWas) {
  proEnemy table;
  krINI ini;
  ini.LoadFromText(krString("[THIEVES]\nHumanResource=7\nArtillery=Ram\n[RIDERS]\nHorses=1\n"), true);
  table.LoadFrom(ini);
  std::vector<std::pair<i32, std::string>> made;
  std::deque<proTaskChief> chiefs;
  proGeneralServices::Get().createEnemyTroop.Set(
      &TestSupport::kServiceOwner, [&](const proEnemyType& type, const kmPnt3<float>&) {
        made.emplace_back(type.m_params.soldierCount, type.m_params.artilleryPrototype.GetText());
        return &chiefs.emplace_back();
      });
  proGeneralServices::Get().outerCellValues.Set(&TestSupport::kServiceOwner, [&](const simTerritory*) { return 0.f; });
  const Sending cases[] = {
      {Army::kAttack, 2, 6, 0, 8, 1.5f, 0.f, 0.f, {{9, ""}, {9, ""}}},
      // 6 + 17500 x 0.0001 x 2 = 9.5, truncated.
      {Army::kDefense, 1, 6, 0, 8, 1.f, 2.f, 17500.f, {{9, ""}}},
      {Army::kInvasion, 1, 4, 2, 3, 1.f, 0.f, 0.f, {{3, "Catapult"}, {3, "Catapult"}, {4, ""}}},
      // A scale that leaves no soldier gives troops of none, never negative.
      {Army::kRazzia, 1, 5, 0, 8, -2.f, 0.f, 0.f, {{0, ""}}},
      {Army::kSiege, 0, 5, 0, 8, 1.f, 0.f, 0.f, {}},
  };
  for (const Sending& c : cases) {
    Army army;
    Ready(army);
    army.SetArtilleryModel("Catapult");
    army.SetGroupTroops(c.group, c.troops, c.size);
    army.SetGroupArtillery(c.group, c.artillery, c.artillerySize);
    const f32 values = c.cellValues;
    proGeneralServices::Get().outerCellValues.Set(&TestSupport::kServiceOwner,
                                                  [values](const simTerritory*) { return values; });
    made.clear();
    army.AssignTroops(c.group, c.scale, c.territoryScale, false, false);
    EXPECT_EQ(made, c.made) << c.group;
    EXPECT_EQ(army.GetGroup(c.group).m_commander.GetTroops().size(), c.made.size()) << c.group;
  }
  const proEnemyType* thieves = table.FindEnemyType("THIEVES");
  EXPECT_EQ(thieves->m_params.soldierCount, 7);
  EXPECT_STREQ(thieves->m_params.artilleryPrototype.GetText(), "Ram");

  // An unknown model sends no one; the defence counts as cavalry on horses.
  Army army;
  Ready(army);
  army.GetGroup(Army::kAttack).m_troopModel.Assign("NOBODY");
  made.clear();
  TestSupport::LogCapture log({krLOG_FAILED});
  army.AssignTroops(Army::kAttack, 1.f, 0.f, false, false);
  EXPECT_TRUE(made.empty());
  EXPECT_EQ(log.On(krLOG_FAILED).size(), 1u);
  EXPECT_EQ(army.GetCavalryCount(), 0);
  army.SetTroopModel("RIDERS");
  EXPECT_EQ(army.GetInfantryCount(), 0);
  EXPECT_EQ(army.GetCavalryCount(), 3 * 10 + 4 * 12);
}

// Camps and the truce distance; the zones united from them, and points in
// or out of any zone.
struct CampCase {
  std::vector<kmPnt3<float>> camps;
  f32 truce;
  size_t zones;
  std::vector<std::pair<kmPnt2<float>, bool>> points;
};

TEST_F(proGeneralKindsTest, CampZonesUniteTheTruceCirclesThatOverlap) {
  std::vector<kmPnt3<float>> camps;
  proGeneralServices::Get().campPositions.Set(
      &TestSupport::kServiceOwner, [&](const simTerritory*, std::vector<kmPnt3<float>>& out) { out = camps; });
  const CampCase cases[] = {
      {{}, 1000.f, 0, {{{0.f, 10.f}, false}}},
      {{{0.f, 0.f, 0.f}, {1500.f, 0.f, 0.f}}, 1000.f, 1, {{{750.f, 10.f}, true}, {{750.f, 900.f}, false}}},
      {{{0.f, 0.f, 0.f}, {2500.f, 0.f, 0.f}}, 1000.f, 2, {{{1250.f, 10.f}, false}, {{2400.f, 100.f}, true}}},
      // A third camp bridging two zones joins all three.
      {{{0.f, 0.f, 0.f}, {3000.f, 0.f, 0.f}, {1500.f, 0.f, 0.f}}, 1000.f, 1, {{{2200.f, 10.f}, true}}},
  };
  for (const CampCase& c : cases) {
    camps = c.camps;
    Army army;
    army.SetTruceDistance(c.truce);
    Ready(army);
    const kmPolygon& zones = army.GetCampZones();
    EXPECT_EQ(zones.size(), c.zones) << c.camps.size();
    for (const auto& [point, inside] : c.points) {
      const bool found = std::any_of(zones.begin(), zones.end(),
                                     [&](const auto& zone) { return kmIsPointInPolygon(zone, point, true); });
      EXPECT_EQ(found, inside) << point.x << "," << point.y;
    }
  }
}

TEST_F(proGeneralKindsTest, CampZonesBlockADiscOfTruceCellsAroundEachCamp) {
  proGeneralServices::Get().campPositions.Set(
      &TestSupport::kServiceOwner,
      [](const simTerritory*, std::vector<kmPnt3<float>>& out) { out = {kmPnt3<float>(12000.f, 12000.f, 0.f)}; });
  Army army;
  Ready(army);  // the default truce distance: 25 cells
  tcGrid<u8> grid;
  grid.Assign(64, 64, 0);
  army.BlockCampZones(grid);
  // Cell (30, 30) is the centre; (x, y) pairs and whether they are blocked.
  const std::pair<std::pair<u32, u32>, bool> cells[] = {
      {{30, 30}, true}, {{55, 30}, true},  {{56, 30}, false}, {{5, 30}, true},   {{4, 30}, false},
      {{30, 55}, true}, {{30, 56}, false}, {{47, 47}, true},  {{49, 49}, false}, {{63, 63}, false},
  };
  for (const auto& [at, blocked] : cells)
    EXPECT_EQ(grid.At(at.first, at.second) == Army::kBlockedCell, blocked) << at.first << "," << at.second;
}

// ---- the old records -----------------------------------------------------------------------

class Bytes {
 public:
  Bytes& Add(const void* p, size_t n) {
    m_data.append(static_cast<const char*>(p), n);
    return *this;
  }
  template <class T>
  Bytes& Put(T value) {
    return Add(&value, sizeof value);
  }
  Bytes& Text(const char* text) {
    Put<u32>(static_cast<u32>(std::strlen(text) + 1));
    return Add(text, std::strlen(text) + 1);
  }
  Bytes& Raw(const std::string& bytes) {
    m_data += bytes;
    return *this;
  }
  const std::string& Get() const { return m_data; }

 private:
  std::string m_data;
};

std::string WriteRecord(proGeneral& general, bool legacy) {
  g_pLinkTable->BeginSave();
  krStreamBin out;
  out.SetSerializeMode(krSERIALIZE_SAVE);
  EXPECT_TRUE(legacy ? static_cast<proGeneralArmy&>(general).SerializeLegacy(&out) : general.Serialize(&out));
  return std::string(reinterpret_cast<const char*>(out.GetData()), out.GetSize());
}

bool ReadLegacy(proGeneralArmy& army, const std::string& bytes) {
  g_pLinkTable->Reset();
  krStreamBin in;
  in.SetData(bytes.data(), static_cast<u32>(bytes.size()));
  in.SetSerializeMode(krSERIALIZE_LOAD);
  return army.SerializeLegacy(&in);
}

TEST_F(proGeneralKindsTest, OldBrigandRecordsReadEveryVersionsBlocks) {
  wdSituationVersion = 11;  // the head has no word after the general's record
  proGeneral head;
  const std::string general = WriteRecord(head, false);
  // Version 0: the head and the block of every version.
  Bytes v0;
  v0.Raw(general).Put<u32>(0).Put<u32>(77);  // version 0, the record's own key
  v0.Put<u8>(1).Text("Gone").Text("Built").Text("Home").Put<u8>(7).Put<u8>(7).Text("BRIGAND");
  v0.Put<i32>(5).Put<i32>(11).Put<i32>(2).Put<i32>(4).Put<f32>(1.25f).Put<u32>(0).Put<i64>(9000).Put<i64>(12000);
  proGeneralBrigand read;
  ASSERT_TRUE(ReadLegacy(read, v0.Get()));
  EXPECT_TRUE(read.IsActive());
  EXPECT_STREQ(read.GetEventFunction(Army::kDesactivation).GetText(), "Gone");
  EXPECT_STREQ(read.GetEventFunction(Army::kNewConstructionInDefenseArea).GetText(), "Home");
  EXPECT_STREQ(read.GetEventFunction(Army::kEndOfChrono).GetText(), "");
  EXPECT_EQ(read.GetGroup(Army::kDefense).m_troopCount, 5);
  EXPECT_EQ(read.GetGroup(Army::kAttack).m_troopSize, 4);
  EXPECT_FLOAT_EQ(read.GetAugmentationFactor(), 1.25f);
  EXPECT_EQ(read.GetChronoDeadline(), 12000);
  EXPECT_EQ(read.GetState(), Army::kPeace);
  EXPECT_EQ(read.GetDelay(0), 3);
  EXPECT_EQ(read.GetDelay(1), 15);

  // The newest version, written and read back whole; every cut refused.
  wdSituationVersion = 13;
  proGeneralBrigand full;
  full.SetName("Band");
  full.SetActiveFlag(true);
  full.SetState(Army::kDefensePrepared);
  full.SetEventFunction(Army::kOnWinRazzia, "Loot");
  full.SetEventFunction(Army::kOnLooseAgainstDungeon, "Fled");
  full.GetGroup(Army::kInvasion).m_troopSize = 17;
  full.SetAugmentationFactor(2.f);
  full.StartChrono(7);
  const std::string v8 = WriteRecord(full, true);
  proGeneralBrigand back;
  ASSERT_TRUE(ReadLegacy(back, v8));
  EXPECT_EQ(WriteRecord(back, true), v8);
  EXPECT_STREQ(back.GetName().GetText(), "Band");
  EXPECT_EQ(back.GetState(), Army::kDefensePrepared);
  EXPECT_TRUE(back.IsChronoShown());
  EXPECT_STREQ(back.GetEventFunction(Army::kOnWinRazzia).GetText(), "Loot");
  EXPECT_STREQ(back.GetEventFunction(Army::kOnLooseAgainstDungeon).GetText(), "Fled");
  EXPECT_EQ(back.GetGroup(Army::kInvasion).m_troopSize, 17);
  EXPECT_EQ(back.GetGroup(Army::kInvasion).m_commander.GetOwner(), &back);
  for (size_t cut = 0; cut < v8.size(); cut += 7) EXPECT_FALSE(ReadLegacy(back, v8.substr(0, cut))) << cut;
  // A record version past 8 is refused.
  std::string newer = v8;
  head.SetName("Band");
  const size_t at = WriteRecord(head, false).size() + 4;
  TestSupport::Set32(newer, at, 9);
  TestSupport::LogCapture log({krLOG_FAILED});
  EXPECT_FALSE(ReadLegacy(back, newer));
  EXPECT_TRUE(log.HasPart(krLOG_FAILED, "version 9"));
}

TEST_F(proGeneralKindsTest, OldFiefRecordsMapTheirStatesAndBoundTheirArtillery) {
  wdSituationVersion = 12;
  proGeneralFief fief;
  fief.SetName("Manor");
  fief.SetState(6);  // written as is: the old number of the running invasion
  fief.GetGroup(Army::kDefense).m_artilleryCount = 5000;
  fief.GetGroup(Army::kAttack).m_artilleryCount = 3;
  fief.SetEventFunction(Army::kOnLooseAllInvasion, "Lost");
  const std::string v2 = WriteRecord(fief, true);
  proGeneralFief back;
  ASSERT_TRUE(ReadLegacy(back, v2));
  EXPECT_EQ(back.GetState(), Army::kInvasionRunning);
  EXPECT_EQ(back.GetGroup(Army::kDefense).m_artilleryCount, 0);
  EXPECT_EQ(back.GetGroup(Army::kAttack).m_artilleryCount, 3);
  EXPECT_STREQ(back.GetEventFunction(Army::kOnLooseAllInvasion).GetText(), "Lost");
  EXPECT_EQ(back.GetDelay(3), 120);
  for (size_t cut = 0; cut < v2.size(); cut += 7) EXPECT_FALSE(ReadLegacy(back, v2.substr(0, cut))) << cut;
}

// ---- razzias -------------------------------------------------------------------------------

TEST_F(proGeneralKindsTest, RazziasWaitForTheLevelStartAndComeAtRandomDelays) {
  f32 factor = 2.f;
  proGeneralServices::Get().razziaDifficulty.Set(&TestSupport::kServiceOwner, [&factor](f32& out) {
    out = factor;
    return true;
  });
  auto* brigand = static_cast<Army*>(m_generals.CreateGeneral(proGENERAL_BRIGAND, "Band"));
  Ready(*brigand);
  EXPECT_FLOAT_EQ(proGeneralManager::DistanceToNearestBuilding(kmPnt3<float>(0.f, 0.f, 0.f)), 1000000.f);
  proRazziaState& razzia = m_generals.GetRazzia();
  ASSERT_EQ(razzia.waitPeriod, 100000);

  // The first razzia comes after the level start plus 100 s / 2.
  m_generals.ProcessRazzia({1000 + 49999, 16, 1000});
  EXPECT_EQ(razzia.nextTime, 0);
  plCrt::Srand(7);
  m_generals.ProcessRazzia({1000 + 50001, 16, 1000});
  // The brigand was picked (one rand) before the delay was drawn.
  plCrt::Srand(7);
  plCrt::Rand();
  const i64 random = plCrt::Rand() % 100000;
  EXPECT_EQ(razzia.nextTime, 1000 + 50001 + static_cast<i64>(0.5f * static_cast<f32>(100000 + random)));

  // Another threat postpones the next one frame by frame.
  const i64 next = razzia.nextTime;
  brigand->StartChrono(100);
  m_generals.ProcessRazzia({next - 10, 16, 1000});
  EXPECT_EQ(razzia.nextTime, next + 16);
  brigand->StopChrono();
  // The block flag, and a difficulty without razzias, stop the scheduler.
  razzia.blocked = 1;
  m_generals.ProcessRazzia({next - 10, 16, 1000});
  EXPECT_EQ(razzia.nextTime, next + 16);
  razzia.blocked = 0;
  proGeneralServices::Get().razziaDifficulty.Set(&TestSupport::kServiceOwner, [](f32&) { return false; });
  m_generals.ProcessRazzia({next + 100, 16, 1000});
  EXPECT_EQ(razzia.nextTime, next + 16);
}

TEST(proRazziaGroups, TheNearestGroupLargeEnoughIsRaidedElseTheNearest) {
  constexpr f32 kLimit = 1000.f;
  struct Case {
    std::vector<u32> ids;
    std::vector<f32> distances;  // kLimit: not reached
    u32 minMembers;
    i32 chosen;
    f32 distance;
  } cases[] = {
      // Three members are not more than three: the farther four are taken.
      {{0, 0, 0, 3, 3, 3, 3}, {5, 6, 7, 9, 8, 9, 9}, 3, 1, 8},
      // None exceeds four: the nearest of all.
      {{0, 0, 0, 3, 3, 3, 3}, {5, 6, 7, 9, 8, 9, 9}, 4, 0, 5},
      // Equal distances keep the earlier group.
      {{0, 1}, {4, 4}, 0, 0, 4},
      // Members the flood did not reach do not count.
      {{0, 0, 2}, {kLimit, 30, 20}, 0, 1, 20},
      {{0, 0}, {kLimit, kLimit}, 0, 0, kLimit},
      {{}, {}, 0, -1, 0},
  };
  for (const Case& c : cases) {
    const proRazzia::Groups groups = proRazzia::GroupTargets(c.ids);
    const std::vector<f32> measured = proRazzia::MeasureGroups(groups, c.distances, kLimit);
    const i32 chosen = proRazzia::ChooseGroup(groups, measured, c.minMembers);
    EXPECT_EQ(chosen, c.chosen) << c.ids.size() << "/" << c.minMembers;
    if (chosen >= 0) {
      EXPECT_EQ(measured[static_cast<size_t>(chosen)], c.distance);
    }
  }
  // Groups keep the targets' order, each from its first member on.
  EXPECT_EQ(proRazzia::GroupTargets({0, 1, 0, 1, 4}), (proRazzia::Groups{{0, 2}, {1, 3}, {4}}));
}

TEST_F(proGeneralKindsTest, ARazziaRaidsTheGroupItChoseOrGoesBackToPeace) {
  proGeneralServices& s = proGeneralServices::Get();
  s.lootTargets.Set(&TestSupport::kServiceOwner, [this](const bool kinds[4], std::vector<entBase*>& out) {
    EXPECT_TRUE(kinds[0] && kinds[1] && kinds[2] && !kinds[3]);
    for (int i = 0; i < 4; ++i) out.push_back(Entity(i));
  });
  s.entityPosition.Set(&TestSupport::kServiceOwner, [this](const entBase* e, kmPnt3<float>& out) {
    const auto index = reinterpret_cast<const int*>(e) - m_entities;
    out = kmPnt3<float>(1000.f * static_cast<f32>(index), 0.f, 0.f);
    return true;
  });
  std::vector<kmPnt3<float>> grouped;
  s.groupByPath.Set(&TestSupport::kServiceOwner,
                    [&](const std::vector<kmPnt3<float>>& at, f32 limit, std::vector<u32>& out) {
                      grouped = at;
                      EXPECT_FLOAT_EQ(limit, 600000.f);
                      out = {0, 0, 2, 2};
                    });
  std::vector<f32> distances;
  kmPnt3<float> floodedFrom(0.f, 0.f, 0.f);
  s.pathDistances.Set(&TestSupport::kServiceOwner, [&](const kmPnt3<float>& from, f32 limit,
                                                       const std::vector<kmPnt3<float>>&, std::vector<f32>& out) {
    floodedFrom = from;
    out = distances;
    for (f32& d : out)
      if (d < 0.f) d = limit;
  });
  proGeneralVillage village;
  Ready(village);
  distances = {-1.f, 700.f, 300.f, -1.f};
  EXPECT_TRUE(village.StartRazzia() || village.GetState() == Army::kRazziaLaunched);
  EXPECT_EQ(grouped.size(), 4u);
  EXPECT_FLOAT_EQ(floodedFrom.x, 500.f);
  EXPECT_EQ(village.GetState(), Army::kRazziaLaunched);
  EXPECT_EQ(village.GetRazziaFlag(), 1);
  EXPECT_FALSE(m_grows);
  EXPECT_EQ(village.GetTargetVector(), (std::vector<entBase*>{Entity(2), Entity(3)}));

  // No group the flood reached: back to peace.
  village.SetState(Army::kPeace);
  village.SetRazziaFlag(0);
  distances = {-1.f, -1.f, -1.f, -1.f};
  EXPECT_FALSE(village.StartRazzia());
  EXPECT_EQ(village.GetState(), Army::kPeace);
  EXPECT_EQ(village.GetRazziaFlag(), 0);
}

TEST_F(proGeneralKindsTest, OnlyIdleTerritoryGeneralsNearBuildingsArePickedForARazzia) {
  proGeneralServices::Get().razziaBuildingPositions.Set(
      &TestSupport::kServiceOwner, [](std::vector<kmPnt3<float>>& out) {
        out = {kmPnt3<float>(500.f, 3000.f, 0.f), kmPnt3<float>(500.f, 4000.f, 0.f)};
      });
  EXPECT_FLOAT_EQ(proGeneralManager::DistanceToNearestBuilding(kmPnt3<float>(500.f, 0.f, 50.f)), 3000.f);
  const u32 types[] = {proGENERAL_EXTERN, proGENERAL_VILLAGE, proGENERAL_FIEF, proGENERAL_BRIGAND, proGENERAL_BRIGAND};
  std::vector<Army*> armies;
  for (u32 type : types) {
    armies.push_back(static_cast<Army*>(m_generals.CreateGeneral(type, "Land")));
    Ready(*armies.back());
  }
  armies[2]->StartChrono(10);                  // waiting
  armies[3]->SetState(Army::kAttackLaunched);  // at war
  EXPECT_EQ(m_generals.PickRazziaGeneral(2999.f), nullptr);
  for (int seed = 0; seed < 8; ++seed) {
    plCrt::Srand(static_cast<unsigned>(seed));
    Army* picked = m_generals.PickRazziaGeneral(3001.f);
    plCrt::Srand(static_cast<unsigned>(seed));
    EXPECT_EQ(picked, plCrt::Rand() % 2 == 0 ? armies[1] : armies[4]) << seed;
  }
  EXPECT_TRUE(m_generals.AnyGeneralAtWar());
  EXPECT_TRUE(m_generals.AnyGeneralThreatening());
  armies[3]->SetState(Army::kRazziaLaunched);
  armies[2]->StopChrono();
  EXPECT_TRUE(m_generals.AnyGeneralAtWar());
  EXPECT_FALSE(m_generals.AnyGeneralBusy());
}

// ---- landing by sea -------------------------------------------------------------------------

TEST(proGeneralSeaTest, LandingSitesLieOnTheCoastAwayFromTheGridEdge) {
  constexpr f32 L = 1000.f;
  // Sea in the columns x < 4 (distance 10 x (4 - x)), land beyond; the land
  // flood reaches every land cell with distance 5 x y.
  tcGrid<f32> sea, land;
  sea.Assign(8, 8, L);
  land.Assign(8, 8, L);
  for (u32 y = 0; y < 8; ++y)
    for (u32 x = 0; x < 8; ++x) {
      if (x < 4)
        sea.At(x, y) = 10.f * static_cast<f32>(4 - x);
      else
        land.At(x, y) = 5.f * static_cast<f32>(y);
    }
  std::vector<proLandingSite> sites;
  proGeneralSea::ScanLandingSites(sea, land, L, sites);
  // Coast cells x = 4 for y = 2..5, cheapest first.
  ASSERT_EQ(sites.size(), 4u);
  for (u32 i = 0; i < 4; ++i) {
    EXPECT_EQ(sites[i].landX, 4);
    EXPECT_EQ(sites[i].landY, static_cast<i32>(i + 2));
    EXPECT_EQ(sites[i].seaX, 3);
    EXPECT_EQ(sites[i].seaY, sites[i].landY);
    EXPECT_FLOAT_EQ(sites[i].cost, 10.f + 5.f * static_cast<f32>(i + 2));
  }
  // Grids that differ in size give none.
  tcGrid<f32> small;
  small.Assign(4, 4, L);
  proGeneralSea::ScanLandingSites(sea, small, L, sites);
  EXPECT_TRUE(sites.empty());
}

TEST_F(proGeneralKindsTest, TroopsLandBySeaAtTheSitesInTurnOrStayWhenThereIsNone) {
  constexpr f32 L = 1200000.f, kCell = 400.f;
  proGeneralServices& s = proGeneralServices::Get();
  s.mapExtent.Set(&TestSupport::kServiceOwner, [](f32& w, f32& h, f32& water) {
    w = h = 8000.f;
    water = 0.f;
    return true;
  });
  kmPnt3<float> seaFrom(-1.f, -1.f, -1.f);
  s.searchSeaFrom.Set(&TestSupport::kServiceOwner, [&](const kmPnt3<float>& from, f32) { seaFrom = from; });
  // Sea in the column x = 2 for the rows 2 to 4, the coast in x = 3.
  bool coast = true;
  s.floodGrids.Set(&TestSupport::kServiceOwner, [&](f32 limit, tcGrid<f32>& sea, tcGrid<f32>& land, f32& cell) {
    EXPECT_FLOAT_EQ(limit, L);
    sea.Assign(8, 8, limit);
    land.Assign(8, 8, limit);
    for (u32 y = 2; y <= 4 && coast; ++y) {
      sea.At(2, y) = 10.f * static_cast<f32>(y);
      land.At(3, y) = 5.f;
    }
    cell = kCell;
  });
  // Sea routes run back west two cells to the army; land routes end at the
  // target.
  s.traceSeaRoute.Set(&TestSupport::kServiceOwner, [](const kmPnt3<float>& at, std::vector<kmPnt3<float>>& out) {
    out = {at, kmPnt3<float>(at.x - 400.f, at.y, 0.f), kmPnt3<float>(at.x - 800.f, at.y, 0.f)};
    return true;
  });
  s.traceRoute.Set(&TestSupport::kServiceOwner, [](const kmPnt3<float>& at, std::vector<kmPnt3<float>>& out) {
    out = {at, kmPnt3<float>(7000.f, 7000.f, 0.f)};
    return true;
  });
  proGeneralExtern general;
  Ready(general);
  proGeneral& invasion = general.GetGroup(Army::kInvasion).m_commander;
  proTaskChief chiefs[5];
  for (proTaskChief& chief : chiefs) invasion.AddTroop(&chief);
  invasion.AddFirstTarget(Entity(0));
  ASSERT_TRUE(proGeneralSea::LandBySea(invasion, true));
  EXPECT_FLOAT_EQ(seaFrom.x, 500.f);
  // Sites by cost: rows 2, 3, 4, then again 2, 3.
  const i32 rows[5] = {2, 3, 4, 2, 3};
  for (int i = 0; i < 5; ++i) {
    const proTaskObjective& order = chiefs[i].GetOrder();
    const f32 y = kCell * static_cast<f32>(rows[i]);
    EXPECT_EQ(order.m_taskType, proGeneral::kTaskAttack);
    EXPECT_EQ(order.m_pTarget, Entity(0));
    ASSERT_EQ(order.m_points.size(), 5u) << i;
    EXPECT_EQ(order.m_legIndex, 3);
    // The start moved onto the west border, the troop with it.
    EXPECT_FLOAT_EQ(order.m_points[0].x, 100.f);
    EXPECT_FLOAT_EQ(order.m_points[0].y, y);
    EXPECT_FLOAT_EQ(chiefs[i].GetPosition().x, 100.f);
    EXPECT_FLOAT_EQ(order.m_points[2].x, 2.f * kCell);
    EXPECT_FLOAT_EQ(order.m_points[3].x, 3.f * kCell);
    EXPECT_FLOAT_EQ(order.m_points[4].x, 7000.f);
  }

  coast = false;
  proTaskChief alone;
  invasion.AddTroop(&alone);
  alone.SetPosition(kmPnt3<float>(42.f, 0.f, 0.f));
  TestSupport::LogCapture log({krLOG_FAILED});
  EXPECT_FALSE(proGeneralSea::LandBySea(invasion, true));
  ASSERT_EQ(log.On(krLOG_FAILED).size(), 1u);
  EXPECT_NE(log.On(krLOG_FAILED)[0].find("Impossible de trouver un site de debarquement"), std::string::npos);
  EXPECT_FLOAT_EQ(alone.GetPosition().x, 42.f);
  EXPECT_EQ(alone.GetOrder().m_points.size(), 0u);
}

TEST(proGeneralSeaTest, PointsSnapToTheNearestBorderWithTiesToTheEarlierOne) {
  const struct {
    f32 x, y, wantX, wantY;
  } cases[] = {
      {300.f, 300.f, 100.f, 300.f},      // as far from x = 0 as from y = 0
      {500.f, 200.f, 500.f, 100.f},      // y = 0
      {9800.f, 5000.f, 9900.f, 5000.f},  // x = W
      {5000.f, 7900.f, 5000.f, 7900.f},  // y = H, already at the margin
      {200.f, 7800.f, 100.f, 7800.f},    // as far from y = H as from x = 0
  };
  for (const auto& c : cases) {
    kmPnt3<float> p(c.x, c.y, 7.f);
    proGeneralSea::SnapToMapBorder(p, 100.f, 10000.f, 8000.f);
    EXPECT_FLOAT_EQ(p.x, c.wantX) << c.x << "," << c.y;
    EXPECT_FLOAT_EQ(p.y, c.wantY) << c.x << "," << c.y;
    EXPECT_FLOAT_EQ(p.z, 7.f);
  }
  std::vector<kmPnt3<float>> path = {{0.f, 0.f, 0.f}, {10.f, 0.f, 0.f}, {20.f, 10.f, 0.f}, {30.f, 0.f, 0.f}};
  proGeneralSea::SmoothPath(path);
  EXPECT_FLOAT_EQ(path[1].x, 15.f);
  EXPECT_FLOAT_EQ(path[1].y, 5.f);
  EXPECT_FLOAT_EQ(path[2].x, 25.f);
  EXPECT_FLOAT_EQ(path[3].x, 30.f);
}

}  // namespace proKindsTest
