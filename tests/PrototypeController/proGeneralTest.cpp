// The AI generals: the manager's types, names and entry read back in order
// (and refused when forged), the army general's reset values and record, its
// troop groups answering to it after a load, troops leaving their group, and
// the camps' truce discs stamped into a path grid.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <utility>

#include "FrameworkBase/cLinkTable.h"
#include "FrameworkBase/wdServiceSlot.h"
#include "FrameworkBase/wdSituationVersion.h"
#include "Graph3D/LowLevel/kgImmediateDraw.h"
#include "PrototypeController/proGeneral.h"
#include "PrototypeController/proGeneralArmy.h"
#include "PrototypeController/proGeneralManager.h"
#include "PrototypeController/proGeneralServices.h"
#include "PrototypeController/proGeneralVillage.h"
#include "PrototypeController/proTaskChief.h"
#include "TestSupport.h"
#include "krGraph3D/kgEngineFixture.h"

namespace {

using TestSupport::Get32;
using TestSupport::Set32;

// The link table and the situation version are globals, so the fixture swaps in its own and puts
// the old ones back. Otherwise a record's links and layout could depend on the test that ran
// before.
class proGeneralTest : public ::testing::Test {
 protected:
  void SetUp() override {
    m_oldTable = g_pLinkTable;
    g_pLinkTable = &m_table;
    m_table.Reset();
    m_situation = wdSituationVersion;
    wdSituationVersion = wdCURRENT_SITUATION_VERSION;
    // Also emptied at the start, so that no handler registered earlier under this shared owner can
    // answer.
    wdEmptyServicesOf(&TestSupport::kServiceOwner);
  }
  void TearDown() override {
    wdEmptyServicesOf(&TestSupport::kServiceOwner);
    wdSituationVersion = m_situation;
    g_pLinkTable = m_oldTable;
  }

  template <class T>
  std::string Save(T& object) {
    // Each save begins a new pass over the link table, which lets the same object be saved twice
    // and give the same bytes.
    m_table.BeginSave();
    std::string bytes = TestSupport::SaveRecord(object);
    EXPECT_FALSE(bytes.empty());
    return bytes;
  }
  template <class T>
  bool Load(T& object, const std::string& bytes) {
    // The table is cleared first, so the addresses in it come from this record alone. Link is left
    // to the caller because it must follow the whole load.
    m_table.Reset();
    return TestSupport::LoadRecord(object, bytes);
  }

  cLinkTable m_table;
  cLinkTable* m_oldTable = nullptr;
  u32 m_situation = 0;
  // The manager is never handed this object here, yet its entry carries the battle record: loading
  // the manager restores the battle's state.
  proGeneralBattle m_battle;
  proGeneralManager m_generals;
};

// The loop index is both the type and the place in the list, so the read entry shows its order and
// its types in one comparison.
TEST_F(proGeneralTest, TheEntryKeepsEveryKindInOrderWithItsName) {
  const char* names[] = {"Base", "Brigands", "Fief", "Village", "Vikings"};
  for (u32 type = 0; type < proGENERAL_TYPE_COUNT; ++type)
    ASSERT_NE(m_generals.CreateGeneral(type, names[type]), nullptr);
  // The lookup ignores case: "vIKINGS" finds "Vikings".
  auto* vikings = static_cast<proGeneralArmy*>(m_generals.FindGeneralByName("vIKINGS"));
  ASSERT_NE(vikings, nullptr);
  EXPECT_EQ(vikings->GetType(), static_cast<u32>(proGENERAL_EXTERN));
  EXPECT_EQ(m_generals.FindGeneralByName("Nobody"), nullptr);
  // The state and the activation are set on the last general only, so the manager's attacking and
  // engaged answers after the load must come from that one.
  vikings->SetState(proGeneralArmy::kGoingTo);
  vikings->Activate();
  m_battle.BeginBattle();

  const std::string bytes = Save(m_generals);
  // The battle is cleared between save and load, so the flags checked below can only come from the
  // bytes.
  m_battle.Reset();
  ASSERT_TRUE(Load(m_generals, bytes));
  m_generals.Link();
  ASSERT_EQ(m_generals.GetGenerals().size(), 5u);
  for (u32 type = 0; type < proGENERAL_TYPE_COUNT; ++type) {
    EXPECT_EQ(m_generals.GetGenerals()[type]->GetType(), type);
    EXPECT_STREQ(m_generals.GetGenerals()[type]->GetName().GetText(), names[type]);
  }
  const auto* read = static_cast<const proGeneralArmy*>(m_generals.GetGenerals()[4].get());
  EXPECT_EQ(read->GetState(), proGeneralArmy::kGoingTo);
  EXPECT_TRUE(read->IsActive());
  EXPECT_TRUE(m_generals.IsAnyGeneralAttacking());
  EXPECT_TRUE(m_generals.IsAnyGeneralEngaged());
  EXPECT_TRUE(m_battle.IsInBattle());
  EXPECT_TRUE(m_battle.IsPathRecomputeDue());
  // A second save of what was read is the same entry.
  EXPECT_EQ(Save(m_generals), bytes);

  // An entry that ends after the situation version holds no general.
  EXPECT_TRUE(Load(m_generals, std::string()));
  EXPECT_TRUE(m_generals.GetGenerals().empty());
}

// Each bad copy changes one thing in a good entry. A refused load must leave the list empty, not
// half filled, and must not spoil the next load.
TEST_F(proGeneralTest, AForgedEntryIsRefusedAndLeavesNoGeneral) {
  TestSupport::LogCapture log({krLOG_FAILED});
  m_generals.CreateGeneral(proGENERAL_FIEF, "Fief");
  EXPECT_EQ(m_generals.CreateGeneral(7, "Seven"), nullptr);
  EXPECT_TRUE(log.Has(krLOG_FAILED, "Type inconnu dans proGeneralManager::GetNewGeneral"));
  const std::string good = Save(m_generals);
  // The manager's version and address, the battle record (4 + 4 + 1 + 4 +
  // 12), the razzia record (4 + 1 + 8 x 4 + 4 + 1 + 8), the music flag.
  const size_t countAt = 8 + 25 + 50 + 1;
  // Guards the offset: if a record before the count changes size, this stops the test before the
  // wrong field is overwritten.
  ASSERT_EQ(Get32(good, countAt), 1u);
  std::string newer = good, huge = good, unknown = good, battle = good;
  Set32(newer, 0, 4);
  // A count of about a billion with one general behind it must be refused.
  Set32(huge, countAt, 0x40000000u);
  Set32(unknown, countAt + 4, 9);
  // Offset 8 is where the battle record starts, with its own version, so a bad inner record has to
  // refuse the whole entry.
  Set32(battle, 8, 1);
  // The last copy loses its final five bytes, so the record ends too early.
  for (const std::string& bad : {newer, huge, unknown, battle, good.substr(0, good.size() - 5)}) {
    EXPECT_FALSE(Load(m_generals, bad));
    EXPECT_TRUE(m_generals.GetGenerals().empty());
  }
  // The untouched entry still loads after five refusals.
  ASSERT_TRUE(Load(m_generals, good));
  EXPECT_EQ(m_generals.GetGenerals().size(), 1u);
}

// Checks the values an army has straight after construction, then how its state and its name act
// on its groups.
TEST_F(proGeneralTest, AnArmyStartsWithItsGroupsAndNamesThem) {
  proGeneralArmy army;
  // Troop count and troop size in the order of the Group enum, which the names below spell out:
  // attack, defense, invasion, razzia, siege. A razzia thus starts with two troops of six.
  const std::pair<i32, i32> troops[] = {{1, 5}, {3, 10}, {4, 12}, {2, 6}, {1, 8}};
  for (u32 g = 0; g < proGeneralArmy::kGroupCount; ++g) {
    const proArmyGroup& group = army.GetGroup(static_cast<proGeneralArmy::Group>(g));
    EXPECT_EQ(std::make_pair(group.m_troopCount, group.m_troopSize), troops[g]) << g;
    EXPECT_EQ(group.m_artilleryCount, 0);
    EXPECT_EQ(group.m_commander.GetOwner(), &army);
  }
  EXPECT_STREQ(army.GetGroup(proGeneralArmy::kSiege).m_troopModel.GetText(), "BRIGAND");
  const i32 delays[] = {3, 60, 120, 30};
  for (u32 k = 0; k < 4; ++k) EXPECT_EQ(army.GetDelay(k), delays[k]);
  EXPECT_EQ(army.GetGroup(proGeneralArmy::kRazzia).m_commander.GetTargetLimit(), 10);
  EXPECT_FLOAT_EQ(army.GetTruceDistance(), 10000.f);
  EXPECT_STREQ(army.GetHeadIcon().GetText(), "ENNEMI_HEAD_01");
  EXPECT_FLOAT_EQ(army.GetPathSearchLimit(), 1200000.f);
  EXPECT_FLOAT_EQ(army.GetGroup(proGeneralArmy::kDefense).m_commander.GetPathSearchLimit(), 1200000.f);

  // An invasion starts only at peace, behind a chronometer of 120 seconds.
  ASSERT_TRUE(army.StartInvasion());
  EXPECT_EQ(army.GetState(), proGeneralArmy::kInvasionPrepared);
  EXPECT_TRUE(army.IsWaiting());
  // 120 seconds x 1000 = 120000.
  EXPECT_EQ(army.GetChronoDeadline(), 120000);
  // The first call has left peace, so a second one is refused while the invasion is being
  // prepared.
  EXPECT_FALSE(army.StartInvasion());
  army.StopChrono();
  EXPECT_FALSE(army.IsChronoShown());
  army.SetState(proGeneralArmy::kPeace);

  // Naming the army also names the five commanders, each from the army's name followed by its
  // group.
  army.SetName("Gaul");
  const char* expected[] = {"GaulAttack", "GaulDefense", "GaulInvasion", "GaulRazzia", "GaulSiege"};
  for (u32 g = 0; g < proGeneralArmy::kGroupCount; ++g)
    EXPECT_STREQ(army.GetGroup(static_cast<proGeneralArmy::Group>(g)).m_commander.GetName().GetText(), expected[g]);
  // Attacking states, and fighting ones (a razzia is no fight).
  for (i32 state = 0; state <= 12; ++state) {
    army.SetState(state);
    // State 12 passes the last comparison here but is excluded again in both checks below. That
    // leaves 2, 4, 5, 6, 8, 10 and 11 as attacking, and the same without 6, the razzia, as
    // fighting.
    const bool attacking = state == 2 || state == 4 || state == 5 || state == 6 || state == 8 || state >= 10;
    EXPECT_EQ(army.IsAttacking(), attacking && state != 12) << state;
    EXPECT_EQ(army.IsFighting(), attacking && state != 12 && state != 6) << state;
  }
}

// Covers what the record stores itself and what must be rebuilt around it after a load: the
// commanders' owner, the territory and its camps.
TEST_F(proGeneralTest, TheArmyRecordReadsBackAndItsGroupsAnswerToItAgain) {
  int token = 0;
  // The address serves as an opaque handle: the services compare it or pass it on, and nothing
  // here reads through it.
  auto* territory = reinterpret_cast<simTerritory*>(&token);
  proGeneralServices::Get().findTerritory.Set(&TestSupport::kServiceOwner, [territory](const char* name) {
    return std::string(name) == "Gaul" ? territory : nullptr;
  });
  proGeneralServices::Get().territoryPosition.Set(
      &TestSupport::kServiceOwner, [](const simTerritory*, kmPnt3<float>& out) { out = kmPnt3<float>(1.f, 2.f, 3.f); });
  proGeneralServices::Get().campPositions.Set(
      &TestSupport::kServiceOwner, [](const simTerritory*, std::vector<kmPnt3<float>>& out) {
        // The first and third camps are equal, so three positions must shrink to two.
        out = {kmPnt3<float>(0.f, 0.f, 0.f), kmPnt3<float>(5.f, 0.f, 0.f), kmPnt3<float>(0.f, 0.f, 0.f)};
      });
  proGeneralVillage army;
  army.SetName("Gaul");
  army.SetEventFunction(proGeneralArmy::kOnWinGoto, "Won");
  army.SetEventFunction(proGeneralArmy::kDesactivation, "Gone");
  army.SetTruceDistance(2500.f);
  army.SetAugmentationFactor(1.5f);
  army.GetGroup(proGeneralArmy::kInvasion).m_troopModel.Assign("SAXON");
  army.GetGroup(proGeneralArmy::kInvasion).m_commander.SetGroupState(proGeneral::kAttacking);
  proTaskChief troop;
  troop.SetPosition(kmPnt3<float>(7.f, 8.f, 9.f));
  // The army's position follows a troop when it has one: x = 7 is the troop's, not the territory's
  // 1.
  army.GetGroup(proGeneralArmy::kInvasion).m_commander.AddTroop(&troop);
  kmPnt3<float> at;
  army.GetArmyPosition(at);
  EXPECT_FLOAT_EQ(at.x, 7.f);

  const std::string bytes = Save(army);
  proGeneralVillage read;
  ASSERT_TRUE(Load(read, bytes));
  // Link and then PostLink finish the load. The owners and the territory are checked only after
  // both.
  read.Link();
  read.PostLink();
  EXPECT_STREQ(read.GetName().GetText(), "Gaul");
  EXPECT_STREQ(read.GetEventFunction(proGeneralArmy::kOnWinGoto).GetText(), "Won");
  EXPECT_STREQ(read.GetEventFunction(proGeneralArmy::kDesactivation).GetText(), "Gone");
  EXPECT_FLOAT_EQ(read.GetTruceDistance(), 2500.f);
  EXPECT_FLOAT_EQ(read.GetAugmentationFactor(), 1.5f);
  EXPECT_STREQ(read.GetGroup(proGeneralArmy::kInvasion).m_troopModel.GetText(), "SAXON");
  EXPECT_STREQ(read.GetGroup(proGeneralArmy::kSiege).m_commander.GetName().GetText(), "GaulSiege");
  for (u32 g = 0; g < proGeneralArmy::kGroupCount; ++g)
    EXPECT_EQ(read.GetGroup(static_cast<proGeneralArmy::Group>(g)).m_commander.GetOwner(), &read);
  // The territory is found again by name, its camps without repeats.
  EXPECT_EQ(read.GetTerritory(), territory);
  EXPECT_EQ(read.GetCampPositions().size(), 2u);
  // The defense group has no troop, so its position falls back to the territory's, whose y is 2.
  read.GetGroup(proGeneralArmy::kDefense).m_commander.GetPosition(at);
  EXPECT_FLOAT_EQ(at.y, 2.f);
  krStringBasic<unsigned short> caption;
  read.GetCaption(caption);
  EXPECT_EQ(caption.GetText()[0], 'G');
  // A general without its territory says so.
  TestSupport::LogCapture log({krLOG_FAILED});
  read.SetName("Nowhere");
  // A failed attach also drops the two camps found before, so no stale camp remains.
  EXPECT_FALSE(read.AttachTerritory("Nowhere"));
  EXPECT_TRUE(log.Has(krLOG_FAILED, "Territory Nowhere unknown"));
  EXPECT_TRUE(read.GetCampPositions().empty());

  // A group record of another version is refused.
  std::string group = Save(army.GetGroup(proGeneralArmy::kAttack));
  // The group record begins with its version, so overwriting the first four bytes is enough to
  // have it refused.
  Set32(group, 0, 1);
  proArmyGroup other;
  EXPECT_FALSE(Load(other, group));
}

// Compares three treatments of versions: an older general is read with defaults for what it lacks,
// an unknown route is skipped, and a newer general is refused.
TEST_F(proGeneralTest, OldGeneralRecordsAndRoutesTakeTheirResetValues) {
  proGeneral group;
  // Needed count first, then the arrived count; both differ from the reset values of 100 and 0.
  group.SetCounts(7, 3);
  group.SetTargetLimit(4);
  group.GetSearchRoutes().emplace_back();
  group.GetSearchRoutes()[0].m_points = {kmPnt3<float>(1.f, 2.f, 3.f), kmPnt3<float>(4.f, 5.f, 6.f)};
  const std::string bytes = Save(group);
  proGeneral read;
  ASSERT_TRUE(Load(read, bytes));
  EXPECT_EQ(read.GetNeededCount(), 7u);
  EXPECT_EQ(read.GetTargetLimit(), 4);
  ASSERT_EQ(read.GetSearchRoutes().size(), 1u);
  EXPECT_EQ(read.GetSearchRoutes()[0].m_points.size(), 2u);

  // Version 3: no needed and arrived counts.
  std::string v3 = bytes.substr(0, 8) + bytes.substr(16);
  Set32(v3, 0, 3);
  proGeneral old;
  ASSERT_TRUE(Load(old, v3));
  EXPECT_EQ(old.GetNeededCount(), 100u);
  EXPECT_EQ(old.GetArrivedCount(), 0u);
  // The limit is stored after the removed counts, so reading 4 shows that the later fields still
  // line up.
  EXPECT_EQ(old.GetTargetLimit(), 4);
  // A route of another version stays empty and ends its part.
  proRoute route;
  route.m_points = {kmPnt3<float>(1.f, 1.f, 1.f)};
  std::string routeBytes = Save(route);
  Set32(routeBytes, 0, 1);
  proRoute other;
  // Unlike a general of unknown version, this route loads with success; only its points are
  // missing.
  ASSERT_TRUE(Load(other, routeBytes));
  EXPECT_TRUE(other.m_points.empty());
  // A newer general and a route count beyond the record are refused.
  std::string newer = bytes, many = bytes;
  Set32(newer, 0, 5);
  // The pattern is the count of one route, the four zero bytes its record starts with, and its
  // count of two points. The length 12 is given because the string would otherwise stop at the
  // first zero byte. The match starts at the route count, which is what gets overwritten.
  Set32(many, bytes.find(std::string("\x01\x00\x00\x00\x00\x00\x00\x00\x02\x00\x00\x00", 12)), 0x10000000u);
  for (const std::string& bad : {newer, many}) {
    proGeneral target;
    EXPECT_FALSE(Load(target, bad));
  }
}

// A troop points to its group and the group lists the troop, so each way of parting has to clear
// both sides: moving, destruction, disbanding and release.
TEST_F(proGeneralTest, TroopsBelongToOneGroupAndLeaveItWhenTheyGo) {
  proGeneralArmy army;
  proGeneral& attack = army.GetGroup(proGeneralArmy::kAttack).m_commander;
  proGeneral& defense = army.GetGroup(proGeneralArmy::kDefense).m_commander;
  std::vector<proTaskChief*> removed;
  // Records the troops handed over for removal, which tells disbanding apart from merely leaving a
  // group.
  proGeneralServices::Get().removeTroopEntity.Set(&TestSupport::kServiceOwner,
                                                  [&removed](proTaskChief* troop) { removed.push_back(troop); });
  // Declared after the army and so destroyed before it, while their groups still exist.
  proTaskChief first, second;
  first.SetUnitCount(10);
  second.SetUnitCount(10);
  attack.AddTroop(&first);
  attack.AddTroop(&second);
  // Adding to the second group takes the troop out of the first, with no separate removal by the
  // caller.
  defense.AddTroop(&first);
  EXPECT_EQ(attack.GetTroops(), std::vector<proTaskChief*>{&second});
  EXPECT_EQ(first.GetGroup(), &defense);
  EXPECT_STREQ(first.GetGeneralName(), defense.GetName().GetText());
  // No member left of twenty: none alive.
  EXPECT_FLOAT_EQ(attack.GetAlivePercent(), 0.f);
  {
    // Its destructor must take it out of the group's list at the end of this block, or the group
    // would keep a dangling pointer.
    proTaskChief leaving;
    attack.AddTroop(&leaving);
  }
  EXPECT_EQ(attack.GetTroops().size(), 1u);
  // Disbanding passes the remaining troop to the removal service and also clears its group
  // pointer.
  attack.Disband();
  EXPECT_EQ(removed, std::vector<proTaskChief*>{&second});
  EXPECT_EQ(second.GetGroup(), nullptr);
  // Release clears the troop's group and general name as well.
  defense.Release();
  EXPECT_EQ(first.GetGroup(), nullptr);
  EXPECT_EQ(first.GetGeneralName(), nullptr);
}

// Camp positions are turned into grid cells, and a disc the size of the truce distance is marked
// with 255 around each.
TEST_F(proGeneralTest, CampsBlockADiscOfCellsAroundThemUnlessTheArmyIsAtWar) {
  int token = 0;
  auto* territory = reinterpret_cast<simTerritory*>(&token);
  proGeneralServices::Get().findTerritory.Set(&TestSupport::kServiceOwner,
                                              [territory](const char*) { return territory; });
  // With cells 400 wide, 2000 / 400 gives cell 5 on both axes and 100 / 400 gives cell 0, so the
  // second disc hangs over the grid's corner.
  std::vector<kmPnt3<float>> camps = {kmPnt3<float>(2000.f, 2000.f, 0.f), kmPnt3<float>(100.f, 100.f, 0.f)};
  proGeneralServices::Get().campPositions.Set(
      &TestSupport::kServiceOwner, [&camps](const simTerritory*, std::vector<kmPnt3<float>>& out) { out = camps; });
  auto* village = static_cast<proGeneralArmy*>(m_generals.CreateGeneral(proGENERAL_VILLAGE, "Village"));
  // 800 / 400 = 2.
  village->SetTruceDistance(800.f);  // a radius of 2 cells
  ASSERT_TRUE(village->AttachTerritory("Village"));
  tcGrid<u8> grid;
  grid.Assign(12, 12, 0);
  const auto blocked = [&grid] {
    std::set<std::pair<int, int>> cells;
    for (u32 j = 0; j < grid.GetHeight(); ++j)
      for (u32 i = 0; i < grid.GetWidth(); ++i)
        if (grid.At(i, j) == 255) cells.insert({static_cast<int>(i), static_cast<int>(j)});
    return cells;
  };
  m_generals.BlockAllCampZones(grid);
  EXPECT_TRUE(blocked().empty());  // not active yet
  village->Activate();
  m_generals.BlockAllCampZones(grid);
  // The cells within the radius, rounded as the circle steps: x^2 + y^2 at
  // most r (r + 1), around (5, 5) and, clipped, around (0, 0).
  std::set<std::pair<int, int>> expected;
  // For r = 2 the bound is 2 x 3 = 6. The offset (2, 1) gives 5 and is in; (2, 2) gives 8 and is
  // out. That makes 21 cells around (5, 5).
  for (int dy = -2; dy <= 2; ++dy)
    for (int dx = -2; dx <= 2; ++dx)
      if (dx * dx + dy * dy <= 6) {
        expected.insert({5 + dx, 5 + dy});
        // Cells left of or above the grid are dropped, which leaves 8 of the 21 around (0, 0).
        if (dx >= 0 && dy >= 0) expected.insert({dx, dy});
      }
  EXPECT_EQ(blocked(), expected);

  // At war, or preparing an invasion, the camps stay open.
  for (i32 state : {proGeneralArmy::kAttackLaunched, proGeneralArmy::kInvasionPrepared}) {
    // A fresh grid for each state, so that cells marked by an earlier call cannot be mistaken for
    // new ones.
    grid.Assign(12, 12, 0);
    village->SetState(state);
    m_generals.BlockAllCampZones(grid);
    EXPECT_TRUE(blocked().empty()) << state;
  }
  // A truce distance under a cell blocks the camp's own cell.
  village->SetState(proGeneralArmy::kPeace);
  // 100 / 400 rounds down to a radius of 0.
  village->SetTruceDistance(100.f);
  camps = {kmPnt3<float>(2000.f, 2000.f, 0.f)};
  // The army keeps the positions it collected when it was attached, so the changed list must be
  // collected again before the grid is stamped.
  village->CollectCampPositions();
  grid.Assign(12, 12, 0);
  m_generals.BlockAllCampZones(grid);
  EXPECT_EQ(blocked(), (std::set<std::pair<int, int>>{{5, 5}}));
}

// Three lands along x: the village's from 0 to 500 (its home cell up to
// 100), the brigands' from 1000 to 2000, the player's beyond.
TEST_F(proGeneralTest, PlacesOnAnEnemyLandAnswerItsGeneralsStance) {
  int tokens[6] = {};
  auto* villageLand = reinterpret_cast<simTerritory*>(&tokens[0]);
  auto* brigandLand = reinterpret_cast<simTerritory*>(&tokens[1]);
  auto* playerLand = reinterpret_cast<simTerritory*>(&tokens[2]);
  auto* villageCell = reinterpret_cast<simTerritoryCell*>(&tokens[3]);
  auto* brigandCell = reinterpret_cast<simTerritoryCell*>(&tokens[4]);
  auto* playerCell = reinterpret_cast<simTerritoryCell*>(&tokens[5]);
  proGeneralServices& s = proGeneralServices::Get();
  // Any name other than "Village" gives the brigands' land, which is enough for the two generals
  // attached here.
  s.findTerritory.Set(&TestSupport::kServiceOwner,
                      [=](const char* name) { return std::string(name) == "Village" ? villageLand : brigandLand; });
  s.homeCellHolds.Set(&TestSupport::kServiceOwner,
                      [=](const simTerritory* t, f32 x, f32) { return t == villageLand && x >= 0.f && x < 100.f; });
  // The player's land is held by neither test, so points beyond 2000 belong to no enemy.
  s.territoryHolds.Set(&TestSupport::kServiceOwner, [=](const simTerritory* t, f32 x, f32) {
    return (t == villageLand && x >= 0.f && x < 500.f) || (t == brigandLand && x >= 1000.f && x < 2000.f);
  });
  s.cellTerritory.Set(&TestSupport::kServiceOwner, [=](const simTerritoryCell* c) {
    // A cell that is neither the village's nor the brigands' counts as the player's.
    return c == villageCell ? villageLand : c == brigandCell ? brigandLand : playerLand;
  });
  s.isPlayerTerritory.Set(&TestSupport::kServiceOwner, [=](const simTerritory* t) { return t == playerLand; });
  auto* village = static_cast<proGeneralArmy*>(m_generals.CreateGeneral(proGENERAL_VILLAGE, "Village"));
  auto* brigands = static_cast<proGeneralArmy*>(m_generals.CreateGeneral(proGENERAL_BRIGAND, "Brigands"));
  village->AttachTerritory("Village");
  brigands->AttachTerritory("Brigands");
  const auto at = [](f32 x) { return kmPnt3<float>(x, 0.f, 0.f); };
  i32 stance = -1, kind = -1;
  // Asleep, no general counts.
  EXPECT_FALSE(m_generals.GetBrigandStance(stance, at(1500.f), true));
  EXPECT_FALSE(m_generals.CrossesEnemyTerritory(at(-900.f), at(100.f)));
  village->Activate();
  brigands->Activate();

  struct Case {
    i32 villageState;
    i32 entityClass;
    // When set, a stance is given even where the state would otherwise refuse it, as with the
    // house during an attack.
    bool anyState;
    bool found;
    i32 stance;
  };
  constexpr i32 kHouse = 11, kTower = 17, kNone = proGeneralManager::kNoEntity;
  // Peace answers for both kinds tried. A prepared invasion refuses the tower but not the house. A
  // launched attack refuses the house unless any state is allowed, but answers when no entity is
  // named.
  const Case cases[] = {
      {proGeneralArmy::kPeace, kNone, false, true, proGeneralManager::kStancePeace},
      {proGeneralArmy::kPeace, kHouse, false, true, proGeneralManager::kStancePeace},
      {proGeneralArmy::kInvasionPrepared, kTower, false, false, 0},
      {proGeneralArmy::kInvasionPrepared, kHouse, false, true, proGeneralManager::kStanceInvading},
      {proGeneralArmy::kAttackLaunched, kHouse, false, false, 0},
      {proGeneralArmy::kAttackLaunched, kHouse, true, true, proGeneralManager::kStanceEngaged},
      {proGeneralArmy::kAttackLaunched, kNone, false, true, proGeneralManager::kStanceEngaged},
  };
  for (const Case& c : cases) {
    village->SetState(c.villageState);
    // Reset for each case, so a stance left by the previous one cannot pass.
    stance = -1;
    EXPECT_EQ(m_generals.GetVillageStance(stance, c.entityClass, at(50.f), c.anyState), c.found)
        << c.villageState << " " << c.entityClass;
    if (c.found) {
      EXPECT_EQ(stance, c.stance) << c.villageState << " " << c.entityClass;
    }
  }
  // Outside the home cell, on the village's land: no village stance.
  village->SetState(proGeneralArmy::kPeace);
  // x = 300 lies on the village's land (0 to 500) but past its home cell (up to 100).
  EXPECT_FALSE(m_generals.GetVillageStance(stance, kNone, at(300.f), true));

  ASSERT_TRUE(m_generals.GetBrigandStance(stance, at(1500.f), false));
  EXPECT_EQ(stance, proGeneralManager::kStancePeace);
  brigands->SetState(proGeneralArmy::kRazziaLaunched);
  EXPECT_FALSE(m_generals.GetBrigandStance(stance, at(1500.f), false));
  ASSERT_TRUE(m_generals.GetBrigandStance(stance, at(1500.f), true));
  EXPECT_EQ(stance, proGeneralManager::kStanceInvading);
  // The player's cell comes first and gives nothing, so the search must go on to the brigands'
  // cell.
  ASSERT_TRUE(m_generals.GetCellsOwnerStance({playerCell, brigandCell}, stance, kind, true));
  EXPECT_EQ(kind, proGeneralManager::kOwnerBrigand);
  ASSERT_TRUE(m_generals.GetCellsOwnerStance({villageCell}, stance, kind, false));
  // Land of a village general is reported under the fief kind.
  EXPECT_EQ(kind, proGeneralManager::kOwnerFief);
  EXPECT_FALSE(m_generals.GetCellsOwnerStance({playerCell}, stance, kind, true));

  // A line sampled at most six times: a short one from the village's edge
  // reaches it; one passing between the lands does not.
  EXPECT_TRUE(m_generals.CrossesEnemyTerritory(at(-900.f), at(100.f)));
  // 600 to 900 lies wholly in the gap between 500 and 1000, so no sample can hit a land.
  EXPECT_FALSE(m_generals.CrossesEnemyTerritory(at(600.f), at(900.f)));
  // From 2100 back to -3000: 6 samples, 2100 - 1020 k; 1080 lies on the brigands'.
  EXPECT_TRUE(m_generals.CrossesEnemyTerritory(at(2100.f), at(-3000.f)));

  EXPECT_TRUE(m_generals.IsInActiveEnemyTerritory({playerCell, villageCell}));
  village->SetState(proGeneralArmy::kInvasionPrepared);
  // The same cell counted at peace but no longer counts while the village prepares an invasion.
  EXPECT_FALSE(m_generals.IsInActiveEnemyTerritory({villageCell}));
  EXPECT_FALSE(m_generals.IsInActiveEnemyTerritory({playerCell}));

  // A battle runs while an active army fights; a razzia is none.
  village->SetState(proGeneralArmy::kPeace);
  // The brigands are still active with a razzia launched, so this also shows that a razzia alone
  // is not a big battle.
  EXPECT_FALSE(m_generals.IsInBigBattle());
  village->SetState(proGeneralArmy::kAttackLaunched);
  EXPECT_TRUE(m_generals.IsInBigBattle());
  village->Deactivate();
  // The state is still a launched attack; being inactive is enough to end the battle.
  EXPECT_FALSE(m_generals.IsInBigBattle());
}

// With the debug switch on, the manager's render draws each general's
// search routes, its troop routes with their first ten points again, and a
// cross of two lines at every waypoint.
using proGeneralDebugDraw = kgEngineFixture;

TEST_F(proGeneralDebugDraw, RoutesAreDrawnOnlyWhileTheSwitchIsOn) {
  ASSERT_TRUE(Start());
  kgImmediateDraw* draw = m_engine->GetImmediateDraw();
  ASSERT_NE(draw, nullptr);
  proGeneralManager generals;
  proGeneral* general = generals.CreateGeneral(proGENERAL_BASE, "Debug");
  ASSERT_NE(general, nullptr);
  proRoute search, troop;
  search.m_points.assign(3, kmPnt3<float>(1.f, 2.f, 3.f));
  // Twelve points, more than the ten drawn again, so the cut at ten shows in the count.
  troop.m_points.assign(12, kmPnt3<float>(4.f, 5.f, 6.f));
  troop.m_waypoints.resize(2);
  general->GetSearchRoutes().push_back(search);
  general->GetTroopRoutes().push_back(troop);

  // The counter is read first and compared by difference, so lines already used by the engine do
  // not matter.
  const i32 before = draw->GetLineUsed();
  generals.Render();
  EXPECT_EQ(draw->GetLineUsed(), before);
  generals.SetDrawDebug(true);
  generals.Render();
  // 3 + 12 + 10 strip points and two crosses of two lines.
  EXPECT_EQ(draw->GetLineUsed(), before + 3 + 12 + 10 + 2 * 2 * 2);
}

}  // namespace
