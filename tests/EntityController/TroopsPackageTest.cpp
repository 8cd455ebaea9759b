// Troop packages and their manager: units, splitting and merging, the home,
// the monthly upkeep, the strength bar, taking troops under the mouse and
// the package record; the troop entity with its record and appearance date.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <unordered_set>
#include <vector>

#include "Core/krMem.h"
#include "Core/krStreamBin.h"
#include "EntityController/TroopsPackage.h"
#include "EntityController/TroopsPackageManager.h"
#include "EntityController/entBuilder.h"
#include "EntityController/entDefenceHooks.h"
#include "EntityController/entDungeon.h"
#include "EntityController/entEnemy.h"
#include "EntityController/entEnemyCamp.h"
#include "EntityController/entFoodServices.h"
#include "EntityController/entGarrisonPackages.h"
#include "EntityController/entGarrisonServices.h"
#include "EntityController/entMapServices.h"
#include "EntityController/entPlaces.h"
#include "EntityController/entPlayerActionModule.h"
#include "EntityController/entPosingServices.h"
#include "EntityController/entSoldier.h"
#include "EntityController/entTrainingCamp.h"
#include "EntityController/entTroopHooks.h"
#include "EntityController/entUnitPosts.h"
#include "EntityController/entWall.h"
#include "EntityController/entWallDefense.h"
#include "EntityController/linkParticle.h"
#include "EntityTestSupport.h"
#include "FrameworkBase/cLinkTable.h"
#include "FrameworkBase/wdServiceSlot.h"
#include "FrameworkBase/wdSituationVersion.h"
#include "GeneralController/genModuleChrono.h"
#include "PrototypeController/proActionFight.h"
#include "PrototypeController/proActionManager.h"
#include "PrototypeController/proGeneralManager.h"
#include "PrototypeController/proPuppetIA.h"
#include "PrototypeController/proTaskChief.h"
#include "SceneGraph/sgGraphic.h"
#include "SceneObject/sgSwitch.h"
#include "SimulationController/simCity.h"
#include "SimulationController/simCityFood.h"
#include "SimulationController/simCityServices.h"
#include "SimulationController/simMapServices.h"
#include "SimulationController/simTerritory.h"
#include "SimulationController/simTestHouse.h"
#include "SimulationController/simTimeModule.h"
#include "TestSupport.h"
#include "User32/plUser32.h"

namespace {

using EntityTest::Prototypes;
using EntityTest::World;

class TroopsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    simCityParams& p = *m_city.GetParams();
    p.FactorPopulation = 10;
    p.GoldUpKeep_Bowman = 5, p.GoldUpKeep_Cavalry = 7;
    p.FoodUpKeep_Bowman = 1, p.FoodUpKeep_Cavalry = 2;
    m_prototypes.Add("BowmanTroops", entCLASS_ENEMY, 1.f);
    m_prototypes.Add("Wall", entCLASS_WALL, 100.f);
    m_prototypes.Add("soldiers_barrackghost", entCLASS_TOWER, 1.f).waitingTower = true;
    wdEmptyServicesOf(&TestSupport::kServiceOwner);
  }
  void TearDown() override {
    wdEmptyServicesOf(&TestSupport::kServiceOwner);
    plUser32::InjectKey(VK_LCONTROL, false);
  }

  // A package of the type with n units of the test's own.
  TroopsPackage* Troop(const char* type, u32 n) {
    TroopsPackage* package = TroopsPackage::Create(type);
    for (u32 i = 0; i < n; ++i) package->AddUnit(Unit(), false);
    package->RefreshChief(false);
    return package;
  }
  proPuppetIA* Unit() {
    m_units.push_back(std::make_unique<proPuppetIA>());
    return m_units.back().get();
  }
  entWall* Wall(f32 x) {
    auto* wall = static_cast<entWall*>(entCreateEntity(entCLASS_WALL));
    wall->SetPrototype(entFindPrototype("Wall"), false);
    wall->EnsureSceneNode();
    wall->SetLocalPosition(kmPnt3<float>(x, 0.f, 0.f));
    m_world.Manager().AddEntity(wall);
    return wall;
  }

  genModuleChrono m_clock{nullptr};
  simTimeModule m_calendar{nullptr};
  simCity m_city;
  Prototypes m_prototypes;
  World m_world;
  TroopsPackageManager m_troops;
  std::vector<std::unique_ptr<proPuppetIA>> m_units;
};

TEST_F(TroopsTest, CreateMakesTheTroopEntityAndFillsFiveAtATime) {
  for (const auto& [type, kind] : {std::pair<const char*, u32>{"KNIGHT_RIDER", TROOPS_KIND_CAVALRY},
                                   {"knight_Rider", TROOPS_KIND_CAVALRY},
                                   {"BOWMAN", TROOPS_KIND_FOOT},
                                   {"KNIGHT", TROOPS_KIND_FOOT}})
    EXPECT_EQ(TroopsPackage::Create(type)->GetKind(), kind) << type;
  TroopsPackage* troop = TroopsPackage::Create("BOWMAN");
  ASSERT_NE(troop->GetEnemy(), nullptr);
  EXPECT_EQ(troop->GetEnemy()->GetTroopPackage(), troop);
  EXPECT_EQ(entEnemy::FindByName(nullptr), m_world.Manager().GetList(entLIST_ENEMIES).front());
  EXPECT_EQ(m_troops.GetPackages().size(), 5u);
  for (u32 i = 1; i <= 4; ++i) EXPECT_TRUE(troop->AddUnit(Unit(), false)) << i;
  EXPECT_FALSE(troop->AddUnit(Unit(), false));
  EXPECT_EQ(troop->GetNominalCount(), 5u);
  EXPECT_FALSE(troop->AddUnit(Unit(), true));
  EXPECT_EQ(troop->GetNominalCount(), 5u);
  EXPECT_EQ(troop->GetUnits().back()->m_pTroopPackage, troop);
}

TEST_F(TroopsTest, SplitKeepsOneUnitAndMergeTakesEveryUnitBack) {
  TroopsPackage* troop = Troop("BOWMAN", 3);
  TroopsPackage* piece = troop->Split(3);
  ASSERT_NE(piece, nullptr);
  EXPECT_EQ(troop->GetUnitCount(), 1u);
  EXPECT_EQ(piece->GetUnitCount(), 2u);
  EXPECT_EQ(troop->GetNominalCount(), 1u);
  EXPECT_EQ(piece->GetNominalCount(), 2u);
  for (proPuppetIA* unit : piece->GetUnits()) EXPECT_EQ(unit->m_pChief, piece->GetChief());
  EXPECT_EQ(piece->GetChief()->GetMembers().size(), 2u);

  troop->Merge(piece);
  troop->Merge(troop);
  EXPECT_EQ(troop->GetUnitCount(), 3u);
  EXPECT_EQ(troop->GetNominalCount(), 3u);
  EXPECT_EQ(piece->GetUnitCount(), 0u);
  for (proPuppetIA* unit : troop->GetUnits()) EXPECT_EQ(unit->m_pChief, troop->GetChief());
  // Queued twice, deleted once.
  m_troops.QueueRelease(piece);
  EXPECT_EQ(m_troops.GetReleaseQueue().size(), 1u);
  m_troops.ProcessReleases();
  EXPECT_EQ(m_troops.GetPackages().size(), 1u);
  EXPECT_TRUE(m_troops.GetReleaseQueue().empty());
}

TEST_F(TroopsTest, AHomeMovesTheChiefAndLeavesItsSettingsAlone) {
  TroopsPackage* troop = Troop("BOWMAN", 2);
  proTaskChief* chief = troop->GetChief();
  chief->SetSpacing(150.f);
  entWall* wall = Wall(700.f);
  for (int i = 0; i < 3; ++i) troop->SetHome(wall);
  // No flag or road dummy: 1100 above the home.
  EXPECT_FLOAT_EQ(chief->GetPosition().x, 700.f);
  EXPECT_FLOAT_EQ(chief->GetPosition().z, TroopsPackage::kHomeHeightWithoutDummy);
  EXPECT_FLOAT_EQ(chief->GetSpacing(), 150.f);
  // The wall takes the troop as its own: banner, home; released with it.
  wall->SetTroopPackage(troop);
  EXPECT_EQ(wall->GetTroopPackage(), troop);
  EXPECT_EQ(m_troops.CountPlayerUnitsOnWalls(), 2u);
  m_world.Manager().RemoveEntity(wall);
  m_world.Manager().ProcessDeletionQueue();
  EXPECT_EQ(troop->GetHome(), nullptr);
  EXPECT_TRUE(troop->IsQueued());
}

// Each order leaves the home and hands one task to the action layer: into
// a building (a player's troop joins a wall's list; an enemy's is placed
// at once), to a position (a camp ghost is the target on open ground) and
// an attack. Without an action layer, or a target, no order is given.
TEST_F(TroopsTest, OrdersLeaveTheHomeAndHandOneTaskToTheActions) {
  std::vector<entTroopOrder> orders;
  entTroopHooks::Get().addTask.Set(&TestSupport::kServiceOwner, [&](const entTroopOrder& order) {
    orders.push_back(order);
    return true;
  });
  TroopsPackage* troop = Troop("BOWMAN", 3);
  troop->SetPlayer(true);
  troop->RefreshChief(false);
  troop->SetInTraining(true);
  entWall* home = Wall(100.f);
  entWall* wall = Wall(700.f);
  troop->SetHome(home);

  ASSERT_TRUE(troop->OrderToBuilding(wall, nullptr));
  EXPECT_EQ(troop->GetHome(), nullptr);
  EXPECT_FALSE(troop->IsInTraining());
  ASSERT_EQ(orders.size(), 1u);
  EXPECT_EQ(orders[0].taskType, static_cast<u32>(entTROOP_TASK_GO_AND_PLACE));
  EXPECT_EQ(orders[0].target, wall);
  EXPECT_FLOAT_EQ(orders[0].to.x, 700.f);
  EXPECT_FALSE(orders[0].placeOnly);
  ASSERT_NE(wall->GetTroopList(), nullptr);
  EXPECT_EQ(wall->GetTroopList()->GetPackages(), std::vector<TroopsPackage*>{troop});

  const kmPnt3<float> camp(300.f, 400.f, 0.f);
  ASSERT_TRUE(troop->OrderToPosition(camp, nullptr, nullptr, false, 0));
  ASSERT_EQ(orders.size(), 2u);
  // The next order takes the troop off the wall's list.
  EXPECT_TRUE(wall->GetTroopList()->GetPackages().empty());
  ASSERT_NE(troop->GetGhost(), nullptr);
  EXPECT_TRUE(troop->GetGhost()->IsDetached()) << "the ghost stays out of the doodad grid";
  ASSERT_NE(troop->GetGhost()->GetSceneNode(), nullptr);
  EXPECT_EQ(troop->GetGhost()->GetSceneNode()->GetOpacity(), 0.5f) << "the ghost is seen through";
  EXPECT_EQ(orders[1].target, troop->GetGhost());
  EXPECT_TRUE(orders[1].buildBarracks);
  EXPECT_FLOAT_EQ(orders[1].to.y, 400.f);

  ASSERT_TRUE(troop->OrderAttack(wall));
  ASSERT_EQ(orders.size(), 3u);
  EXPECT_EQ(orders[2].taskType, static_cast<u32>(entTROOP_TASK_ATTACK));
  EXPECT_EQ(orders[2].target, wall);

  TroopsPackage* enemy = Troop("BOWMAN", 2);
  enemy->SetPlayer(false);
  enemy->RefreshChief(false);
  ASSERT_TRUE(enemy->OrderToBuilding(wall, nullptr));
  ASSERT_EQ(orders.size(), 4u);
  EXPECT_TRUE(orders[3].placeOnly);
  EXPECT_FLOAT_EQ(enemy->GetChief()->GetPosition().x, 700.f);
  EXPECT_TRUE(wall->GetTroopList()->GetPackages().empty());

  EXPECT_FALSE(troop->OrderAttack(nullptr));
  EXPECT_FALSE(troop->OrderToBuilding(nullptr, nullptr));
  entTroopHooks::Get().addTask.Clear();
  EXPECT_FALSE(troop->OrderAttack(wall));
  EXPECT_FALSE(troop->OrderToPosition(camp, nullptr, wall, true, 0));
  EXPECT_EQ(orders.size(), 4u);
}

// A troop looks for a stationed troop of the other side between its two
// ranges and within an arrow's reach; troops in the field or in training
// are passed by.
TEST_F(TroopsTest, ATroopFindsAStationedEnemyTroopWithinItsReach) {
  const auto place = [](TroopsPackage* package, f32 x, bool player) {
    proTaskChief* chief = package->GetChief();
    chief->SetPlayer(player);
    chief->SetPosition(kmPnt3<float>(x, 0.f, 0.f));
    for (proPuppetIA* unit : package->GetUnits()) unit->m_position[0] = x;
  };
  TroopsPackage* archers = Troop("BOWMAN", 2);
  place(archers, 0.f, true);
  proObjective ranges = archers->GetChief()->GetObjective();
  ranges.rangeMin = 100.f;
  ranges.rangeMax = 30000.f;
  archers->GetChief()->SetObjective(ranges);
  EXPECT_EQ(m_troops.FindTargetPackage(archers->GetChief()), nullptr);

  entBase* tower = entCreateEntity(entCLASS_TOWER);
  m_world.Manager().AddEntity(tower);
  // The home moves the chief: each troop stands in place after it.
  const auto troop = [&](f32 x, bool player, entBase* home) {
    TroopsPackage* package = Troop("BOWMAN", 2);
    if (home) package->SetHome(home);
    place(package, x, player);
    return package;
  };
  troop(2000.f, false, nullptr);  // in the field
  troop(2000.f, false, tower)->SetInTraining(true);
  troop(2000.f, true, tower);    // of its own side
  troop(28000.f, false, tower);  // beyond an arrow's reach
  troop(50.f, false, tower);     // within the minimum range
  EXPECT_EQ(m_troops.FindTargetPackage(archers->GetChief()), nullptr);
  TroopsPackage* stationed = troop(3000.f, false, tower);
  EXPECT_EQ(m_troops.FindTargetPackage(archers->GetChief()), stationed);
}

TEST_F(TroopsTest, UpkeepPaysWhatItCanAndLosesAUnitPerShortage) {
  struct Case {
    f32 gold;
    i32 food;
    u32 shortages;
    f32 goldAfter;
    i32 foodAfter;
  };
  // Three bowmen cost 15 gold and 3 food a month.
  const Case cases[] = {
      {100.f, 10, 0, 85.f, 7},  // paid in full
      {100.f, 2, 1, 85.f, 2},   // food short: the gold is paid, the food left
      {10.f, 10, 1, 10.f, 7},   // gold short
      {0.f, 0, 2, 0.f, 0},      // both short: two units lost
  };
  for (const Case& c : cases) {
    TroopsPackage* troop = Troop("BOWMAN", 3);
    f32 gold = c.gold;
    i32 food = c.food;
    EXPECT_EQ(troop->PayUpkeep(gold, food), c.shortages) << c.gold << " " << c.food;
    EXPECT_FLOAT_EQ(gold, c.goldAfter);
    EXPECT_EQ(food, c.foodAfter);
    EXPECT_EQ(troop->GetUnitCount(), 3u - c.shortages);
  }
  // A unit whose protecting flags are set stays.
  TroopsPackage* guarded = Troop("BOWMAN", 2);
  guarded->GetUnits().back()->m_taskBytes[1] = 1;
  guarded->LoseUnits(2);
  EXPECT_EQ(guarded->GetUnitCount(), 2u);
  // In battle nothing is lost; enemies pay nothing.
  proGeneralBattle battle;
  battle.BeginBattle();
  TroopsPackage* fighting = Troop("BOWMAN", 2);
  f32 none = 0.f;
  i32 noFood = 0;
  EXPECT_EQ(fighting->PayUpkeep(none, noFood), 0u);
  EXPECT_EQ(fighting->GetUnitCount(), 2u);
  fighting->SetPlayer(false);
  EXPECT_FLOAT_EQ(fighting->GetGoldUpkeep(), 0.f);
}

TEST_F(TroopsTest, MonthlyUpkeepKeepsTheTreasurysFractionAndWarns) {
  Troop("BOWMAN", 2);
  Troop("KNIGHT_RIDER", 1)->SetInTraining(true);
  m_city.SetGold(100.75f);
  m_city.SetTroopsFed(5);
  EXPECT_FLOAT_EQ(m_troops.TotalGoldUpkeep(), 10.f);
  EXPECT_EQ(m_troops.TotalFoodUpkeep(), 2);
  // The city's food step and food map see the same upkeep.
  simCityFoodWorld world;
  entFillFoodServices(simCityServices::Get(), &TestSupport::kServiceOwner);
  simCityServices::Get().foodWorld(world);
  wdEmptyServicesOf(&TestSupport::kServiceOwner);
  EXPECT_EQ(world.troopsUpkeep, 2u);
  entFillMapServices(&TestSupport::kServiceOwner);
  EXPECT_EQ(simMapServices::Get().troopsFoodUpkeep(), 2.f);
  wdEmptyServicesOf(&TestSupport::kServiceOwner);
  EXPECT_EQ(m_troops.MonthlyUpkeep(), 0u);
  EXPECT_FLOAT_EQ(m_city.GetGold(), 90.75f);
  EXPECT_EQ(m_city.GetTroopsFed(), 3);

  std::string shown;
  entTroopHooks::Get().localisedText.Set(&TestSupport::kServiceOwner, [](const char* key) { return std::string(key); });
  entTroopHooks::Get().adviser.Set(&TestSupport::kServiceOwner,
                                   [&](const std::string& text, const char*, i32, i32) { shown = text; });
  m_city.SetGold(3.f);
  EXPECT_EQ(m_troops.MonthlyUpkeep(), 1u);
  EXPECT_FLOAT_EQ(m_city.GetGold(), 3.f);
  EXPECT_EQ(shown, " LOOSETROOPS: 10");
}

// The player's units against the city's population (its populated houses'
// units times the population factor, 10 here), at most the city's limit of
// 25 percent; the enemies' units do not count.
TEST_F(TroopsTest, TheSoldierRatioHoldsThePlayersUnitsToAQuarterOfThePopulation) {
  std::vector<std::unique_ptr<simTest::FakeHouse>> houses;
  simCityServices::Get().houses.Set(&TestSupport::kServiceOwner, [&](std::vector<simCityHouse*>& out) {
    for (auto& house : houses) out.push_back(house.get());
  });
  struct Unhook {
    ~Unhook() { simCityServices::Get().houses.Clear(); }
  } unhook;
  // No population: false, and the percent left as it was.
  Troop("BOWMAN", 3);
  f32 percent = -1.f;
  EXPECT_FALSE(m_troops.CheckSoldierRatio(&percent));
  EXPECT_EQ(percent, -1.f);

  for (i32 units : {1, 3}) {
    houses.push_back(std::make_unique<simTest::FakeHouse>());
    houses.back()->units = units;
  }
  Troop("BOWMAN", 5)->SetPlayer(false);
  struct Case {
    u32 more;  // player units added
    f32 percent;
    bool allowed;
  };
  // Population 40: 3 units are 7.5 percent, 10 exactly the limit, 11 above it.
  for (const Case& c : {Case{0, 7.5f, true}, Case{7, 25.f, true}, Case{1, 27.5f, false}}) {
    if (c.more) Troop("BOWMAN", c.more);
    EXPECT_EQ(m_troops.CheckSoldierRatio(&percent), c.allowed) << c.percent;
    EXPECT_FLOAT_EQ(percent, c.percent);
  }
  EXPECT_FALSE(m_troops.CheckSoldierRatio(nullptr));
}

TEST_F(TroopsTest, TheStrengthBarMeasuresUnitsAgainstTheNominalCount) {
  TroopsPackage* empty = TroopsPackage::Create("BOWMAN");
  TroopsStrengthBar bar;
  // No unit ever counted: no bar (nothing to divide by).
  EXPECT_FALSE(empty->ComputeStrengthBar(&bar));

  struct Case {
    u32 units, left;
    u32 colour;
  };
  const Case cases[] = {
      {5, 5, 0xFF00F67Au}, {3, 2, 0xFF00F67Au}, {5, 3, 0xFFFF8C00u}, {3, 1, 0xFFFF8C00u}, {5, 1, 0xFFFF0000u}};
  for (const Case& c : cases) {
    TroopsPackage* troop = Troop("BOWMAN", c.units);
    for (u32 i = c.left; i < c.units; ++i) troop->LoseUnits(1);
    ASSERT_TRUE(troop->ComputeStrengthBar(&bar));
    EXPECT_FLOAT_EQ(bar.percent, 100.f * static_cast<f32>(c.left) / static_cast<f32>(c.units));
    EXPECT_EQ(bar.colour, c.colour) << c.left << "/" << c.units;
    EXPECT_EQ(bar.shown, static_cast<i32>(c.left) * 10);
    EXPECT_EQ(bar.nominal, static_cast<i32>(c.units) * 10);
  }
  // Every unit taken under the mouse: 0 soldiers shown.
  TroopsPackage* taken = Troop("BOWMAN", 4);
  m_troops.BeginPlacement(taken, nullptr, 4, true);
  ASSERT_TRUE(taken->ComputeStrengthBar(&bar));
  EXPECT_EQ(bar.shown, 0);
  EXPECT_EQ(bar.nominal, 40);
}

TEST_F(TroopsTest, ABannerClickTakesGroupsOfFiveAndControlOneGroupUpToTwentyFive) {
  u32 starts = 0, stops = 0;
  entTroopHooks::Get().startPosing.Set(&TestSupport::kServiceOwner,
                                       [&](u32 type, i32) { starts += type == 6 ? 1 : 0; });
  entTroopHooks::Get().stopPosing.Set(&TestSupport::kServiceOwner, [&] { ++stops; });
  const auto banner = [&](u32 units, const char* type = "BOWMAN") {
    TroopsPackage* troop = Troop(type, units);
    entWall* home = Wall(0.f);
    home->SetTroopPackage(troop);
    auto* flag = static_cast<entBase*>(entCreateEntity(entCLASS_BASE));
    flag->SetOwnerLink(home);
    m_world.Manager().AddEntity(flag);
    return flag;
  };
  const auto counts = [&] {
    std::vector<i32> out;
    for (const TroopsPlacement* entry : m_troops.GetPlacements()) out.push_back(entry->count);
    return out;
  };
  m_troops.SelectTroopsOfFlag(banner(12));
  EXPECT_EQ(counts(), (std::vector<i32>{5, 5, 2}));
  EXPECT_EQ(starts, 1u);
  // Cavalry does not join foot troops under the mouse.
  m_troops.SelectTroopsOfFlag(banner(3, "KNIGHT_RIDER"));
  EXPECT_EQ(counts().size(), 3u);
  m_troops.EndPlacement(true);
  EXPECT_TRUE(m_troops.GetPlacements().empty());
  EXPECT_EQ(stops, 1u);

  plUser32::InjectKey(VK_LCONTROL, true);
  entBase* seven = banner(7);
  for (int click = 0; click < 3; ++click) m_troops.SelectTroopsOfFlag(seven);
  EXPECT_EQ(counts(), (std::vector<i32>{5, 5}));
  entBase* many = banner(40);
  for (int click = 0; click < 5; ++click) m_troops.SelectTroopsOfFlag(many);
  EXPECT_EQ(m_troops.CountPlacementUnits(), 25);
  EXPECT_EQ(m_troops.LastPlacementCount(), 5);
  // Taking the units later cuts each entry to the units present.
  TroopsPlacement* entry = m_troops.CurrentPlacement();
  entry->count = 50;
  TroopsPackage* source = entry->package;
  TroopsPackage* piece = source->TakeUnits(entry);
  EXPECT_EQ(entry->count, 40);
  EXPECT_EQ(piece->GetUnitCount(), 39u);
  // Releasing the last entry stops placement.
  std::unordered_set<TroopsPackage*> placed;
  m_troops.CollectPlacedPackages(placed);
  EXPECT_EQ(placed.size(), 2u);
  for (TroopsPackage* package : placed) m_troops.RemoveFromPlacement(package);
  EXPECT_TRUE(m_troops.GetPlacements().empty());
  EXPECT_EQ(stops, 2u);
}

// The package's record by hand: version, then the fields of every version
// from the newest down, its own key and its entity's key.
std::string PackageRecord(u32 version, u32 nominal, const std::string& name, u8 player = 1) {
  std::string r;
  TestSupport::Put32(r, version);
  if (version >= 7) TestSupport::Put32(r, 0);
  if (version >= 6) r.push_back(static_cast<char>(player));
  if (version >= 5) r.push_back(0);
  if (version >= 4) TestSupport::Put32(r, 0);
  if (version >= 3) TestSupport::Put32(r, nominal);
  if (version >= 2) TestSupport::Put32(r, 0);
  if (version >= 1) {
    TestSupport::Put32(r, static_cast<u32>(name.size() + 1));
    r += name;
    r.push_back(0);
  }
  TestSupport::Put32(r, 77);
  TestSupport::Put32(r, 0);
  return r;
}

// A package for a record to be read into; the manager owns it.
TroopsPackage* Fresh() { return KR_NEW(krMEMCAT_DEFAULT, TroopsPackage); }

std::string Write(TroopsPackage& package) {
  g_pLinkTable->BeginSave();
  return TestSupport::SaveRecord(package);
}

TEST_F(TroopsTest, ABannerAnswersForItsHomesTroopAndTheButtonsReachTheSelectedWall) {
  u32 starts = 0;
  entTroopHooks::Get().startPosing.Set(&TestSupport::kServiceOwner,
                                       [&](u32 type, i32) { starts += type == 6 ? 1 : 0; });
  entBase* selected = nullptr;
  entPosingServices::Get().selectedEntity.Set(&TestSupport::kServiceOwner, [&] { return selected; });
  const auto plain = [&](entBase* home) {
    auto* flag = static_cast<entBase*>(entCreateEntity(entCLASS_BASE));
    flag->SetLinkedResource(home);
    m_world.Manager().AddEntity(flag);
    return flag;
  };
  entWall* home = Wall(0.f);
  home->SetTroopPackage(Troop("BOWMAN", 3));
  entBase* banner = plain(home);
  entBase* stray = plain(nullptr);
  for (u32 action : {u32{entACTION_HIRE_TROOPS}, u32{entACTION_TAKE_TROOPS}}) {
    EXPECT_TRUE(banner->CanDoAction(action)) << action;
    EXPECT_TRUE(banner->IsActionEnabled(action)) << action;
    EXPECT_FALSE(stray->CanDoAction(action)) << action;
  }
  EXPECT_FALSE(banner->CanDoAction(entACTION_REPAIR));
  EXPECT_FALSE(banner->DoAction(entACTION_REPAIR));
  EXPECT_FALSE(stray->DoAction(entACTION_TAKE_TROOPS));
  EXPECT_TRUE(banner->DoAction(entACTION_TAKE_TROOPS));
  EXPECT_EQ(starts, 1u);
  m_troops.EndPlacement(true);

  // Another entity's troop buttons act on the selected wall, and only on a wall.
  auto* other = static_cast<entBase*>(entCreateEntity(entCLASS_BUILDING));
  m_world.Manager().AddEntity(other);
  EXPECT_FALSE(other->DoAction(entACTION_TAKE_TROOPS));
  selected = stray;
  EXPECT_FALSE(other->DoAction(entACTION_TAKE_TROOPS));
  selected = home;
  EXPECT_TRUE(other->DoAction(entACTION_TAKE_TROOPS));
  EXPECT_EQ(starts, 2u);
  m_troops.EndPlacement(true);

  EXPECT_TRUE(banner->DoAction(entACTION_HIRE_TROOPS));
  EXPECT_EQ(m_troops.GetReleaseQueue(), std::vector<TroopsPackage*>{home->GetTroopPackage()});
}

TEST_F(TroopsTest, ABuildingBroughtDownBlowsUpWhereItStands) {
  linkParticle particles;
  entBase unplaced;
  entShowFallBlast(unplaced);
  EXPECT_TRUE(particles.GetEntries().empty());
  entWall* wall = Wall(300.f);
  entFillCombatServices(&TestSupport::kServiceOwner);
  proCombatServices::Get().fallen(wall, true);
  ASSERT_EQ(particles.GetEntries().size(), 1u);
  EXPECT_EQ(particles.GetEntries().front()->GetLife(), linkParticleEntry::kEndless);
}

TEST_F(TroopsTest, AMarchMeetsOnlyStandingBuildingsOfTheOtherSide) {
  m_prototypes.Add("Mill", entCLASS_BUILDING, 100.f);
  entBase* mill = entCreateEntity(entCLASS_BUILDING);
  mill->SetPrototype(entFindPrototype("Mill"), false);
  mill->EnsureSceneNode();
  mill->SetActive(true);
  mill->SetHitPoints(100.f);
  m_world.Manager().AddEntity(mill);
  entBuilder builder;
  entFillCombatServices(&TestSupport::kServiceOwner);
  const auto& inReach = proCombatServices::Get().buildingInReach;
  const kmPnt3<float> here(0.f, 0.f, 0.f);
  EXPECT_EQ(inReach(here, 200.f, false), mill);
  EXPECT_EQ(inReach(here, 200.f, true), nullptr);  // its own side's
  mill->SetHitPoints(0.f);                         // fallen, still sinking
  EXPECT_EQ(inReach(here, 200.f, false), nullptr);
}

TEST_F(TroopsTest, ThePackageRecordRoundTripsAndForgedOnesAreRefused) {
  // Version 7 without a ghost: a zero address and no position.
  TroopsPackage* troop = Troop("KNIGHT_RIDER", 3);
  troop->SetPlayer(false);
  const std::string bytes = Write(*troop);
  EXPECT_EQ(TestSupport::Get32(bytes, 4), 0u);
  auto* copy = Fresh();
  ASSERT_TRUE(TestSupport::LoadRecord(*copy, bytes));
  EXPECT_EQ(copy->GetGhost(), nullptr);
  EXPECT_EQ(copy->GetKind(), TROOPS_KIND_CAVALRY);
  EXPECT_EQ(copy->GetNominalCount(), 3u);
  EXPECT_FALSE(copy->IsPlayer());
  EXPECT_STREQ(copy->GetTypeName().GetData(), "KNIGHT_RIDER");
  EXPECT_EQ(g_pLinkTable->FindNew<TroopsPackage>(TestSupport::Get32(bytes, bytes.size() - 8)), copy);

  // A waiting troop's ghost is made again where it stood.
  troop->CreateBarrackGhost(kmPnt3<float>(300.f, 400.f, 5.f));
  ASSERT_NE(troop->GetGhost(), nullptr);
  auto* waiting = Fresh();
  ASSERT_TRUE(TestSupport::LoadRecord(*waiting, Write(*troop)));
  ASSERT_NE(waiting->GetGhost(), nullptr);
  EXPECT_EQ(static_cast<entWall*>(waiting->GetGhost())->GetWaitingTroopKind(), static_cast<i32>(TROOPS_KIND_CAVALRY));

  // Version 3 reads nominal count, home and name; the player mark stays.
  auto* old = Fresh();
  ASSERT_TRUE(TestSupport::LoadRecord(*old, PackageRecord(3, 4, "Saxon")));
  EXPECT_EQ(old->GetNominalCount(), 4u);
  EXPECT_TRUE(old->IsPlayer());
  EXPECT_STREQ(old->GetTypeName().GetData(), "Saxon");
  // A newer version ends the part at once.
  EXPECT_TRUE(TestSupport::LoadRecord(*Fresh(), PackageRecord(8, 1, "X")));

  std::string hugeName = PackageRecord(7, 1, "BOWMAN");
  TestSupport::Set32(hugeName, 4 + 4 + 1 + 1 + 4 + 4 + 4, 0xFFFFFFFFu);
  std::string badKind = PackageRecord(7, 1, "BOWMAN");
  TestSupport::Set32(badKind, 4 + 4 + 1 + 1, 9);
  const std::string good = PackageRecord(7, 1, "BOWMAN");
  for (const std::string& bad : {hugeName, badKind, good.substr(0, good.size() - 3), good.substr(0, 20)})
    EXPECT_FALSE(TestSupport::LoadRecord(*Fresh(), bad));
  // Every package read above belongs to the manager.
  EXPECT_EQ(m_troops.GetPackages().size(), 9u);
}

// An enemy record (after the entity base's) by hand.
constexpr size_t kChiefLastBlock = 63;

std::string EnemyPart(u32 version, const std::string& name) {
  std::string r;
  TestSupport::Put32(r, version);
  if (version >= 3) {
    TestSupport::Put32(r, 1);
    r += std::string(16, '\0');
    TestSupport::Put32(r, 1), TestSupport::Put32(r, 2), TestSupport::Put32(r, 1460);
    r.push_back(1);
    TestSupport::Put32(r, 4);
  }
  if (version >= 2) {
    // A chief record of version 0: its last block only.
    TestSupport::Put32(r, 0);
    r += std::string(kChiefLastBlock, '\0');
    r.push_back(0);
  }
  TestSupport::Put32(r, static_cast<u32>(name.size() + 1));
  return r + name + std::string(1, '\0');
}

TEST_F(TroopsTest, TheTroopEntityRecordCarriesItsPackageNameAndDate) {
  TroopsPackage* troop = Troop("BOWMAN", 2);
  entEnemy* enemy = troop->GetEnemy();
  enemy->SetEditorField(0, "Gaston");
  enemy->SetAppearanceDate({3, 4, 1461});
  enemy->PutOnHold();
  enemy->SetWaiting(false);
  enemy->PutOnHold();
  g_pLinkTable->BeginSave();
  krStreamBin out;
  out.SetSerializeMode(krSERIALIZE_SAVE);
  ASSERT_TRUE(enemy->Serialize(&out));
  const std::string bytes(reinterpret_cast<const char*>(out.GetData()), out.GetSize());

  auto* copy = static_cast<entEnemy*>(entCreateEntity(entCLASS_ENEMY));
  m_world.Manager().AddEntity(copy);
  krStreamBin in;
  in.SetData(bytes.data(), static_cast<u32>(bytes.size()));
  in.SetSerializeMode(krSERIALIZE_LOAD);
  ASSERT_TRUE(copy->Serialize(&in));
  copy->Link();
  ASSERT_NE(copy->GetTroopPackage(), nullptr);
  EXPECT_EQ(copy->GetTroopPackage()->GetEnemy(), copy);
  EXPECT_EQ(copy->GetTroopPackage()->GetNominalCount(), 2u);
  EXPECT_EQ(copy->GetHoldCount(), 1u);
  EXPECT_EQ(copy->GetAppearanceDate().year, 1461u);
  EXPECT_EQ(entEnemy::FindByName("GASTON"), enemy);
  krStringBasic<unsigned short> wide;
  EXPECT_TRUE(copy->GetEditorField(0, &wide));
  EXPECT_EQ(wide.GetData()[0], 'G');
  EXPECT_FALSE(copy->GetEditorField(1, &wide));
  EXPECT_FALSE(copy->SetEditorField(1, "x"));

  // The entity base's part, then the troop's own by version.
  krStreamBin base;
  base.SetSerializeMode(krSERIALIZE_SAVE);
  g_pLinkTable->BeginSave();
  ASSERT_TRUE(enemy->entBase::Serialize(&base));
  const std::string head(reinterpret_cast<const char*>(base.GetData()), base.GetSize());
  for (u32 version : {1u, 2u, 3u}) {
    auto* old = static_cast<entEnemy*>(entCreateEntity(entCLASS_ENEMY));
    m_world.Manager().AddEntity(old);
    const std::string record = head + EnemyPart(version, "Rollo");
    in.SetData(record.data(), static_cast<u32>(record.size()));
    in.SetSerializeMode(krSERIALIZE_LOAD);
    ASSERT_TRUE(old->Serialize(&in)) << version;
    EXPECT_STREQ(old->GetTroopName().GetData(), "Rollo");
    EXPECT_EQ(old->GetAppearanceDate().year, version >= 3 ? 1460u : 2000u);
  }
  std::string badMark = head + EnemyPart(2, "R");
  badMark[head.size() + 4 + 4 + kChiefLastBlock] = 7;
  const std::string cut = head + EnemyPart(3, "Rollo").substr(0, 30);
  for (const std::string& bad : {badMark, cut}) {
    auto* target = static_cast<entEnemy*>(entCreateEntity(entCLASS_ENEMY));
    m_world.Manager().AddEntity(target);
    in.SetData(bad.data(), static_cast<u32>(bad.size()));
    in.SetSerializeMode(krSERIALIZE_LOAD);
    EXPECT_FALSE(target->Serialize(&in));
  }
}

TEST_F(TroopsTest, ATroopWaitsForExactlyItsAppearanceDate) {
  auto* enemy = static_cast<entEnemy*>(entCreateEntity(entCLASS_ENEMY));
  m_world.Manager().AddEntity(enemy);
  ASSERT_TRUE(enemy->IsWaiting());
  for (const entEnemyDate& date : {entEnemyDate{10, 6, 1459}, entEnemyDate{9, 6, 2000}, entEnemyDate{10, 5, 2000}}) {
    enemy->CheckAppearanceDate(date);
    EXPECT_TRUE(enemy->IsWaiting());
  }
  enemy->CheckAppearanceDate({10, 6, 2000});
  EXPECT_FALSE(enemy->IsWaiting());
  // Another mode never enters by date.
  auto* held = static_cast<entEnemy*>(entCreateEntity(entCLASS_ENEMY));
  m_world.Manager().AddEntity(held);
  held->SetAppearanceMode(0);
  held->CheckAppearanceDate({10, 6, 2000});
  EXPECT_TRUE(held->IsWaiting());
  u32 units = 9, members = 9;
  held->GetUnitCounts(&units, &members);
  EXPECT_EQ(units + members, 0u);
}

TEST_F(TroopsTest, ACampTellsItsTerritoryWhenDestroyedAndOffersNoAction) {
  auto* lone = static_cast<entEnemyCamp*>(entCreateEntity(entCLASS_ENEMY_CAMP));
  m_world.Manager().AddEntity(lone);
  lone->Destroy();
  EXPECT_TRUE(lone->IsDestroyed());
  simTerritory territory;
  auto* camp = static_cast<entEnemyCamp*>(entCreateEntity(entCLASS_ENEMY_CAMP));
  m_world.Manager().AddEntity(camp);
  territory.AddCamp(camp);
  territory.AddCamp(lone);
  camp->SetTerritory(&territory);
  EXPECT_FALSE(camp->CanDoAction(0));
  EXPECT_TRUE(camp->DoAction(0));
  EXPECT_FALSE(camp->ChangePrototype(entFindPrototype("Wall")));
  camp->Destroy();
  EXPECT_EQ(territory.camps, (std::vector<entBase*>{lone}));
  EXPECT_EQ(camp->GetTerritory(), nullptr);
}

TEST_F(TroopsTest, ABlastStrikesTheUnitsWithinItsReach) {
  proActionManager actions;  // its first global chief lays the struck down
  entConnectDefence();       // and takes them out of their package
  struct Disconnect {
    ~Disconnect() { entDisconnectDefence(); }
  } disconnect;
  TroopsPackage* troop = Troop("BOWMAN", 3);
  proTaskChief* chief = troop->GetChief();
  ASSERT_NE(chief, nullptr);
  const f32 xs[] = {0.f, 150.f, 1000.f};
  for (size_t i = 0; i < 3; ++i) troop->GetUnits()[i]->m_position[0] = xs[i];
  // The box is 1000 wide: the formation reaches 550 around its chief.
  EXPECT_FLOAT_EQ(chief->GetFormationRadius(), 550.f);
  chief->SetPosition(kmPnt3<float>(500.f, 0.f, 0.f));
  entBuilder builder;
  // Beyond the formation's reach nothing falls, even at a sure hit.
  builder.DamageEnemiesInSphere(kmPnt3<float>(1200.f, 0.f, 0.f), 100.f, 100.f);
  EXPECT_EQ(troop->GetUnitCount(), 3u);
  // No chance: nothing falls.
  builder.DamageEnemiesInSphere(kmPnt3<float>(100.f, 0.f, 0.f), 100.f, 0.f);
  EXPECT_EQ(troop->GetUnitCount(), 3u);
  // A sure hit fells the two units whose spheres meet the blast.
  proPuppetIA* first = troop->GetUnits()[0];
  builder.DamageEnemiesInSphere(kmPnt3<float>(100.f, 0.f, 0.f), 100.f, 100.f);
  ASSERT_EQ(troop->GetUnitCount(), 1u);
  EXPECT_FLOAT_EQ(troop->GetUnits()[0]->m_position[0], 1000.f);
  ASSERT_EQ(chief->GetMembers().size(), 1u);
  EXPECT_EQ(chief->GetMembers()[0], troop->GetUnits()[0]);
  EXPECT_EQ(first->m_pChief, nullptr);
  EXPECT_EQ(first->m_pTroopPackage, nullptr);
  EXPECT_EQ(actions.GetGlobalChiefA().GetCorpses().size(), 2u);  // they lie on the field
  // A lone unit's formation keeps the least reach.
  EXPECT_FLOAT_EQ(chief->GetFormationRadius(), proTaskChief::kMinFormationRadius);
}

TEST_F(TroopsTest, AFallenBarracksLooksDestroyedAndLosesItsTroop) {
  entPrototypeData& data = m_prototypes.Add("Soldiers_Barrack", entCLASS_SOLDIER, 100.f);
  data.stateModels = {krString("b0.sg"), krString("b1.sg"), krString("b2.sg")};
  auto* barracks = static_cast<entSoldier*>(entCreateEntity(entCLASS_SOLDIER));
  barracks->SetPrototype(entFindPrototype("Soldiers_Barrack"), false);
  barracks->EnsureSceneNode();
  m_world.Manager().AddEntity(barracks);
  proTaskChief leader;
  leader.Reinitialise({Unit(), Unit()}, false, false);
  barracks->SetTroopLeader(&leader, true);
  entBuilder builder;
  // Hit but standing: the troop stays.
  EXPECT_TRUE(builder.DamageSoldiersInSphere(kmPnt3<float>(0.f, 0.f, 0.f), 50.f, 40.f, false));
  EXPECT_EQ(leader.GetMembers().size(), 2u);
  EXPECT_EQ(leader.GetTroopState(), proTROOP_AT_HOME);
  // Fallen: the destroyed look, the troop stopped and killed.
  EXPECT_TRUE(builder.DamageSoldiersInSphere(kmPnt3<float>(0.f, 0.f, 0.f), 50.f, 100.f, false));
  EXPECT_EQ(barracks->GetStateIndex(), static_cast<u32>(entSTATE_RUINED));
  EXPECT_EQ(leader.GetTroopState(), proTROOP_DEAD);
  EXPECT_TRUE(leader.GetMembers().empty());
  EXPECT_TRUE(leader.IsDone());
  // A troop going away is no longer any barracks' leader.
  TroopsPackage* troop = Troop("BOWMAN", 1);
  barracks->SetTroopLeader(troop->GetChief(), true);
  m_troops.QueueRelease(troop);
  EXPECT_EQ(barracks->GetTroopLeader(), nullptr);
  EXPECT_TRUE(barracks->IsMadeByLeader());
  // A destroyed barracks is passed over.
  barracks->Destroy();
  EXPECT_FALSE(builder.DamageSoldiersInSphere(kmPnt3<float>(0.f, 0.f, 0.f), 50.f, 100.f, false));
}

// A barracks and the troop that leads it, saved together and loaded into
// fresh entities: the barracks finds the loaded troop's chief again.
TEST_F(TroopsTest, ABarracksFindsItsLeaderAfterASaveAndALoad) {
  const u32 situation = wdSituationVersion;
  wdSituationVersion = entSoldier::kFirstSituationVersion;
  m_prototypes.Add("Soldiers_Barrack", entCLASS_SOLDIER, 100.f);
  auto* barracks = static_cast<entSoldier*>(entCreateEntity(entCLASS_SOLDIER));
  barracks->SetPrototype(entFindPrototype("Soldiers_Barrack"), false);
  barracks->EnsureSceneNode();
  m_world.Manager().AddEntity(barracks);
  TroopsPackage* troop = Troop("BOWMAN", 2);
  barracks->SetTroopLeader(troop->GetChief(), true);

  g_pLinkTable->BeginSave();
  const auto save = [](entBase& entity) {
    krStreamBin out;
    out.SetSerializeMode(krSERIALIZE_SAVE);
    EXPECT_TRUE(entity.Serialize(&out));
    return std::string(reinterpret_cast<const char*>(out.GetData()), out.GetSize());
  };
  // The barracks names its leader before the troop is written.
  const std::string barracksBytes = save(*barracks);
  const std::string troopBytes = save(*troop->GetEnemy());

  g_pLinkTable->Reset();
  const auto load = [this](u32 classId, const std::string& bytes) {
    entBase* entity = entCreateEntity(classId);
    m_world.Manager().AddEntity(entity);
    krStreamBin in;
    in.SetData(bytes.data(), static_cast<u32>(bytes.size()));
    in.SetSerializeMode(krSERIALIZE_LOAD);
    EXPECT_TRUE(entity->Serialize(&in));
    return entity;
  };
  auto* barracksCopy = static_cast<entSoldier*>(load(entCLASS_SOLDIER, barracksBytes));
  auto* troopCopy = static_cast<entEnemy*>(load(entCLASS_ENEMY, troopBytes));
  barracksCopy->SetActive(false);
  barracksCopy->Link();
  troopCopy->Link();
  ASSERT_NE(troopCopy->GetChief(), nullptr);
  EXPECT_NE(troopCopy->GetChief(), troop->GetChief());
  EXPECT_EQ(barracksCopy->GetTroopLeader(), troopCopy->GetChief());
  EXPECT_TRUE(barracksCopy->IsMadeByLeader());
  // An inactive barracks switches its leader off.
  EXPECT_FALSE(troopCopy->GetChief()->IsActive());

  // A chief record cut short is refused.
  g_pLinkTable->Reset();
  auto* cut = static_cast<entEnemy*>(entCreateEntity(entCLASS_ENEMY));
  m_world.Manager().AddEntity(cut);
  krStreamBin in;
  std::string chief;
  {
    krStreamBin out;
    out.SetSerializeMode(krSERIALIZE_SAVE);
    g_pLinkTable->BeginSave();
    ASSERT_TRUE(troop->GetChief()->Serialize(&out));
    chief.assign(reinterpret_cast<const char*>(out.GetData()), out.GetSize());
  }
  EXPECT_EQ(TestSupport::Get32(chief, 0), proTaskChief::kVersion);
  chief.resize(chief.size() - 2);
  in.SetData(chief.data(), static_cast<u32>(chief.size()));
  in.SetSerializeMode(krSERIALIZE_LOAD);
  TestSupport::LogCapture quiet({krLOG_FAILED});
  EXPECT_FALSE(cut->GetChief()->Serialize(&in));
  wdSituationVersion = situation;
}

// A wall element whose box the test sets, under a graphic with one level.
class BoxWall : public entWall {
 public:
  void SetBox(const f32 box[6]) { SetStoredBox(box); }
};

// A wall element 1000 long along x and 200 deep, its middle at x.
BoxWall* PostWall(const entPrototypeData& data, f32 x) {
  auto* wall = KR_NEW(krMEMCAT_DEFAULT, BoxWall);
  wall->SetPrototype(Prototypes::Of(data), false);
  EXPECT_TRUE(wall->BuildGraphicFrom(EntityTest::OneLevelGraphic()));
  const f32 box[6] = {-500.f, -100.f, 0.f, 500.f, 100.f, 300.f};
  wall->SetBox(box);
  wall->SetLocalPosition(kmPnt3<float>(x, 0.f, 0.f));
  entManager::GetInstance()->AddEntity(wall);
  return wall;
}

TEST_F(TroopsTest, UnitsStandSixToAWallElementAndWaitInsideATower) {
  TestSupport::LogCapture quiet({krLOG_FAILED});
  entPrototypeData& wallData = m_prototypes.Add("Wall_Post", entCLASS_WALL, 100.f);
  wallData.stateModels = {krString("w.sg")};
  BoxWall* wall = PostWall(wallData, 0.f);

  std::vector<proPuppetIA*> units;
  for (int i = 0; i < 7; ++i) units.push_back(Unit());
  // The first end's middle moved 100 along, then a fifth of the width
  // apart; without walk dummies, 1100 above the ground.
  size_t index = 0;
  EXPECT_TRUE(entPostOnWall(units, index, entWALL_POST_LAST, *wall));
  EXPECT_EQ(index, 5u);
  for (int k = 0; k <= 5; ++k) {
    EXPECT_NEAR(units[k]->m_position[0], -400.f + 200.f * static_cast<f32>(k), 0.01f) << k;
    EXPECT_NEAR(units[k]->m_position[2], 1100.f, 0.01f) << k;
    EXPECT_EQ(units[k]->m_pTarget, wall) << k;
  }
  EXPECT_EQ(units[6]->m_pTarget, nullptr);
  // A short list runs out first.
  std::vector<proPuppetIA*> three(units.begin(), units.begin() + 3);
  index = 0;
  EXPECT_FALSE(entPostOnWall(three, index, entWALL_POST_LAST, *wall));
  EXPECT_EQ(index, 3u);
  // No box, no post.
  entBase* bare = entCreateEntity(entCLASS_WALL);
  bare->EnsureSceneNode();
  m_world.Manager().AddEntity(bare);
  index = 0;
  EXPECT_FALSE(entPostOnWall(units, index, entWALL_POST_LAST, *bare));

  // A tower: two free places, then the others inside at its flag.
  entBase* tower = entCreateEntity(entCLASS_TOWER);
  tower->SetPrototype(entFindPrototype("soldiers_barrackghost"), false);
  tower->EnsureSceneNode();
  m_world.Manager().AddEntity(tower);
  index = 0;
  EXPECT_FALSE(entPostInBuilding({}, index, *tower));
  // Without a flag every unit waits inside at the tower's position.
  tower->SetLocalPosition(kmPnt3<float>(0.f, 0.f, 40.f));
  EXPECT_TRUE(entPostInBuilding(three, index, *tower));
  for (proPuppetIA* unit : three) {
    EXPECT_EQ(unit->m_presence, 1u);
    EXPECT_FLOAT_EQ(unit->m_position[2], 40.f);
  }
  sgGraphic* flag = KR_NEW(krMEMCAT_GRAPH, sgGraphic);
  flag->SetName(krString("Dummy_flag1"));
  flag->SetParent(tower->GetSceneNode());
  entPlaces* places = tower->MakePlaces();
  places->Add(std::make_unique<entPlace>(kmPnt3<float>(10.f, 0.f, 0.f), kmPnt3<float>(1.f, 0.f, 0.f)));
  places->Add(std::make_unique<entPlace>(kmPnt3<float>(20.f, 0.f, 0.f), kmPnt3<float>(0.f, 1.f, 0.f)));
  index = 0;
  EXPECT_TRUE(entPostInBuilding(three, index, *tower));
  EXPECT_FLOAT_EQ(three[0]->m_position[0], 10.f);
  EXPECT_NEAR(three[0]->m_heading, 3.14159265f, 1e-5f);
  EXPECT_FLOAT_EQ(three[1]->m_position[0], 20.f);
  EXPECT_EQ(three[1]->m_presence, 0u);
  EXPECT_EQ(three[2]->m_presence, 1u);
  EXPECT_EQ(places->FindFree(), nullptr);
}

// A run of four elements: one element per five units from the element
// nearest the run's middle outwards, six units to an element, the next
// element starting with the next unit; fewer than five units post nobody.
TEST_F(TroopsTest, UnitsSpreadOverTheElementsOfAWallRunFromItsMiddle) {
  TestSupport::LogCapture quiet({krLOG_FAILED});
  entPrototypeData& wallData = m_prototypes.Add("Wall_Post", entCLASS_WALL, 100.f);
  wallData.stateModels = {krString("w.sg")};
  wallData.fireRangeMax = 500.f;
  auto* run = static_cast<entWallDefense*>(entCreateEntity(entCLASS_WALL_DEFENSE));
  m_world.Manager().AddEntity(run);
  run->SetSegment(kmPnt3<float>(0.f, 0.f, 0.f), kmPnt3<float>(4000.f, 0.f, 0.f));
  std::vector<entWall*> elements;
  for (f32 x : {500.f, 1500.f, 2500.f, 3500.f}) {
    elements.push_back(PostWall(wallData, x));
    run->AddElement(elements.back());
    elements.back()->AddDefence(run);
  }
  entBuilder builder;
  struct Case {
    u32 units;
    u32 manned;
    std::vector<i32> on;  // the element each unit stands on, -1 for none
  };
  const std::vector<i32> none(4, -1);
  std::vector<i32> two(14, -1), all(30, -1);
  for (int k = 0; k < 6; ++k) two[k] = 2, two[6 + k] = 3;
  const i32 order[] = {2, 3, 1, 0};
  for (int e = 0; e < 4; ++e)
    for (int k = 0; k < 6; ++k) all[e * 6 + k] = order[e];
  const Case cases[] = {{4, 0, none}, {14, 2, two}, {30, 4, all}};
  for (const Case& c : cases) {
    std::vector<proPuppetIA*> units;
    for (u32 i = 0; i < c.units; ++i) units.push_back(Unit());
    size_t index = 0;
    EXPECT_EQ(entPostOnRun(units, index, *run), c.manned) << c.units;
    for (u32 i = 0; i < c.units; ++i) {
      const entBase* expected = c.on[i] < 0 ? nullptr : elements[c.on[i]];
      EXPECT_EQ(units[i]->m_pTarget, expected) << c.units << " unit " << i;
    }
  }
  // The first unit on an element stands 100 along its walk from its end.
  std::vector<proPuppetIA*> six;
  for (int i = 0; i < 6; ++i) six.push_back(Unit());
  size_t index = 0;
  entPostOnRun(six, index, *run);
  EXPECT_NEAR(six[0]->m_position[0], 2100.f, 0.01f);
  EXPECT_NEAR(six[5]->m_position[0], 3100.f, 0.01f);
}

// Towers and keeps take member places from their "Dummy_People" dummies and
// a camp its flag places from its "dummy_troops" dummies, each up to the
// first missing number; asking again adds none.
TEST_F(TroopsTest, PlacesComeFromTheNumberedDummiesUpToTheFirstMissingOne) {
  const auto withDummies = [this](u32 classId, const char* prototype, const char* prefix,
                                  std::initializer_list<u32> numbers) {
    m_prototypes.Add(prototype, classId, 100.f).hasPeopleDummies = classId != entCLASS_TRAINING_CAMP;
    entBase* e = entCreateEntity(classId);
    e->SetPrototype(entFindPrototype(prototype), false);
    e->EnsureSceneNode();
    for (u32 n : numbers) {
      sgGraphic* dummy = KR_NEW(krMEMCAT_GRAPH, sgGraphic);
      dummy->SetName(krString((prefix + std::to_string(n)).c_str()));
      dummy->SetParent(e->GetSceneNode());
    }
    m_world.Manager().AddEntity(e);
    return e;
  };
  struct Case {
    u32 classId;
    const char* prefix;
    std::initializer_list<u32> numbers;
    u32 places;
  };
  const Case cases[] = {
      {entCLASS_TOWER, "Dummy_People", {1, 2, 4}, 2u},
      {entCLASS_TOWER, "Dummy_People", {0, 2}, 0u},  // numbering starts at 1
      {entCLASS_DUNGEON, "Dummy_People", {1, 2, 3, 4, 5, 6, 7, 8, 9, 10}, 9u},
      {entCLASS_TRAINING_CAMP, "dummy_troops", {0, 1, 3}, 2u},
      {entCLASS_TRAINING_CAMP, "dummy_troops", {0, 1, 2, 3, 4, 5}, 5u},
  };
  for (const Case& c : cases) {
    const std::string name = "Placed" + std::to_string(&c - cases);
    entBase* e = withDummies(c.classId, name.c_str(), c.prefix, c.numbers);
    e->CreatePeopleSpots();
    e->CreatePeopleSpots();
    ASSERT_NE(e->GetPlaces(), nullptr) << name;
    EXPECT_EQ(e->GetPlaces()->GetCount(), c.places) << name;
  }
}

// A full troop parks under a flag on a free camp place; a troop with no place
// left parks without one. Clicking a flag takes the newest troop under the
// mouse, and its flag's place is free again.
TEST_F(TroopsTest, ACampParksTroopsUnderFlagsOnItsPlacesAndAFlagClickTakesOneOut) {
  entFillGarrisonPackages(entGarrisonServices::Get(), &TestSupport::kServiceOwner);
  m_prototypes.Add("PuppetTroops", entCLASS_BASE, 1.f).scale = 2.f;
  m_prototypes.Add("Camp", entCLASS_TRAINING_CAMP, 100.f);
  auto* camp = static_cast<entTrainingCamp*>(entCreateEntity(entCLASS_TRAINING_CAMP));
  camp->SetPrototype(entFindPrototype("Camp"), false);
  camp->EnsureSceneNode();
  for (const char* name : {"dummy_troops0", "dummy_troops1"}) {
    sgGraphic* dummy = KR_NEW(krMEMCAT_GRAPH, sgGraphic);
    dummy->SetName(krString(name));
    dummy->SetParent(camp->GetSceneNode());
  }
  m_world.Manager().AddEntity(camp);
  camp->CreatePeopleSpots();
  ASSERT_EQ(camp->GetPlaceCount(), 2u);
  TroopsPackage* troops[3] = {Troop("BOWMAN", 5), Troop("BOWMAN", 5), Troop("BOWMAN", 5)};
  for (TroopsPackage* troop : troops) camp->SetTroopPackage(troop);
  ASSERT_EQ(camp->GetFlags().size(), 2u);
  for (entBase* flag : camp->GetFlags()) {
    EXPECT_EQ(flag->GetLinkedResource(), camp);
    EXPECT_EQ(flag->GetOwnerLink(), camp) << "a flag is a member of the camp's troops";
    EXPECT_EQ(flag->GetPrototype(), entFindPrototype("PuppetTroops"));
  }
  EXPECT_EQ(camp->GetPlaces()->FindFree(), nullptr);
  EXPECT_EQ(camp->GetParkedTroops().size(), 3u);
  EXPECT_EQ(troops[0]->GetHome(), camp);

  m_troops.SelectTroopsOfFlag(camp->GetFlags().front());
  ASSERT_NE(m_troops.CurrentPlacement(), nullptr);
  EXPECT_EQ(m_troops.CurrentPlacement()->package, troops[2]);
  EXPECT_EQ(m_troops.CountPlacementUnits(), 5);
  EXPECT_EQ(camp->GetParkedTroops().size(), 2u);
  EXPECT_EQ(camp->GetFlags().size(), 1u);
  EXPECT_NE(camp->GetPlaces()->FindFree(), nullptr);
  // Four more troops of five would pass twenty-five under the mouse.
  for (int i = 0; i < 4; ++i) m_troops.BeginPlacement(Troop("BOWMAN", 5), nullptr, 5, false);
  m_troops.SelectTroopsOfFlag(camp->GetFlags().front());
  EXPECT_EQ(camp->GetParkedTroops().size(), 2u);
}

// Refreshing a troop forms it up in rows: the chief moves to the middle of
// the rows laid out from where it stood, every unit a member within the
// formation's radius of it.
TEST_F(TroopsTest, ARefreshedTroopFormsUpInRowsAroundItsChief) {
  TroopsPackage* troop = Troop("BOWMAN", 4);
  troop->SetPosition(kmPnt3<float>(5000.f, 7000.f, 0.f));
  troop->RefreshChief(false);
  const proTaskChief* chief = troop->GetChief();
  ASSERT_NE(chief, nullptr);
  ASSERT_EQ(chief->GetMembers().size(), 4u);
  const f32 radius = chief->GetFormationRadiusStored();
  EXPECT_GE(radius, 200.f);
  EXPECT_NE(chief->GetPosition().x, 5000.f);
  for (const proPuppetIA* unit : chief->GetMembers())
    EXPECT_LE(std::hypot(unit->m_lateralOffset[0], unit->m_lateralOffset[1]), radius);
}

// Units stand on a tower's free places when the troop enters it and give
// them back when they leave; a destroyed camp disbands what it holds.
TEST_F(TroopsTest, UnitsTakeAndGiveBackTheTowersPlacesAndADestroyedCampDisbands) {
  entBase* tower = entCreateEntity(entCLASS_TOWER);
  tower->SetPrototype(entFindPrototype("soldiers_barrackghost"), false);
  tower->EnsureSceneNode();
  m_world.Manager().AddEntity(tower);
  sgGraphic* flag = KR_NEW(krMEMCAT_GRAPH, sgGraphic);
  flag->SetName(krString("Dummy_flag1"));
  flag->SetParent(tower->GetSceneNode());
  entPlaces* places = tower->MakePlaces();
  for (f32 x : {10.f, 20.f}) places->Add(std::make_unique<entPlace>(kmPnt3<float>(x, 0.f, 0.f), kmPnt3<float>()));
  TroopsPackage* troop = Troop("BOWMAN", 3);
  troop->SetHome(tower);
  troop->EnterHome();
  EXPECT_EQ(places->FindFree(), nullptr);
  EXPECT_FLOAT_EQ(troop->GetUnits()[1]->m_position[0], 20.f);
  EXPECT_EQ(troop->GetUnits()[2]->m_presence, 1u);  // inside, at the flag
  troop->FreeUnitPlaces();
  for (const auto& place : places->GetPlaces()) EXPECT_EQ(place->m_bFree, 1u);
  for (proPuppetIA* unit : troop->GetUnits()) EXPECT_EQ(unit->m_presence, 0u);

  // Another building posts them on its free places, the rest only take it
  // as their building.
  m_prototypes.Add("Mill", entCLASS_BUILDING, 100.f);
  entBase* mill = entCreateEntity(entCLASS_BUILDING);
  mill->SetPrototype(entFindPrototype("Mill"), false);
  m_world.Manager().AddEntity(mill);
  entPlaces* millPlaces = mill->MakePlaces();
  for (f32 x : {30.f, 40.f}) millPlaces->Add(std::make_unique<entPlace>(kmPnt3<float>(x, 0.f, 0.f), kmPnt3<float>()));
  TroopsPackage* millTroop = Troop("BOWMAN", 3);
  const f32 lastX = millTroop->GetUnits()[2]->m_position[0];
  millTroop->SetHome(mill);
  millTroop->EnterHome();
  EXPECT_EQ(millPlaces->FindFree(), nullptr);
  EXPECT_FLOAT_EQ(millTroop->GetUnits()[0]->m_position[0], 30.f);
  EXPECT_FLOAT_EQ(millTroop->GetUnits()[1]->m_position[0], 40.f);
  EXPECT_FLOAT_EQ(millTroop->GetUnits()[2]->m_position[0], lastX);
  for (proPuppetIA* unit : millTroop->GetUnits()) EXPECT_EQ(unit->m_pTarget, mill);

  entFillGarrisonPackages(entGarrisonServices::Get(), &TestSupport::kServiceOwner);
  m_prototypes.Add("Camp", entCLASS_TRAINING_CAMP, 100.f);
  auto* camp = static_cast<entTrainingCamp*>(entCreateEntity(entCLASS_TRAINING_CAMP));
  camp->SetPrototype(entFindPrototype("Camp"), false);
  m_world.Manager().AddEntity(camp);
  TroopsPackage* parked = Troop("BOWMAN", 5);
  camp->SetTroopPackage(parked);
  camp->Destroy();
  EXPECT_TRUE(camp->GetParkedTroops().empty());
  EXPECT_TRUE(parked->IsQueued());
}

// Units read back from a situation rejoin the live troop package of their
// saved key, led by its chief, and the refreshed troop takes them as its
// members; a key that no package has leaves a unit without a troop.
TEST_F(TroopsTest, UnitsReadBackRejoinTheirTroopAndItsChief) {
  entFillGarrisonPackages(entGarrisonServices::Get(), &TestSupport::kServiceOwner);
  TroopsPackage* troop = Troop("BOWMAN", 3);
  g_pLinkTable->BeginSave();
  const auto bytesOf = [](auto&& serialize) {
    krStreamBin out;
    out.SetSerializeMode(krSERIALIZE_SAVE);
    EXPECT_TRUE(serialize(out));
    return std::string(reinterpret_cast<const char*>(out.GetData()), out.GetSize());
  };
  const std::string troopBytes = bytesOf([&](krStreamBin& out) { return troop->GetEnemy()->Serialize(&out); });
  std::vector<std::string> unitBytes;
  for (proPuppetIA* unit : troop->GetUnits())
    unitBytes.push_back(bytesOf([&](krStreamBin& out) { return unit->Serialize(out); }));

  const auto readUnits = [&] {
    std::vector<proPuppetIA*> read;
    for (const std::string& bytes : unitBytes) {
      krStreamBin in;
      in.SetData(bytes.data(), static_cast<u32>(bytes.size()));
      in.SetSerializeMode(krSERIALIZE_LOAD);
      proPuppetIA* unit = Unit();
      EXPECT_TRUE(unit->Serialize(in));
      unit->JoinSavedPackage();
      read.push_back(unit);
    }
    return read;
  };
  g_pLinkTable->Reset();
  auto* copy = static_cast<entEnemy*>(entCreateEntity(entCLASS_ENEMY));
  m_world.Manager().AddEntity(copy);
  krStreamBin in;
  in.SetData(troopBytes.data(), static_cast<u32>(troopBytes.size()));
  in.SetSerializeMode(krSERIALIZE_LOAD);
  ASSERT_TRUE(copy->Serialize(&in));
  copy->Link();
  TroopsPackage* package = copy->GetTroopPackage();
  ASSERT_NE(package, nullptr);
  const std::vector<proPuppetIA*> read = readUnits();
  ASSERT_EQ(package->GetUnitCount(), 3u);
  for (proPuppetIA* unit : read) {
    EXPECT_EQ(unit->m_pTroopPackage, package);
    EXPECT_EQ(unit->m_pOwner, package->GetChief());
    EXPECT_EQ(unit->m_ownerType, proPuppetIA::kOwnerChief);
  }
  m_troops.RefreshAfterLoad(false);
  EXPECT_EQ(package->GetChief()->GetMembers().size(), 3u);

  g_pLinkTable->Reset();
  for (proPuppetIA* unit : readUnits()) EXPECT_EQ(unit->m_pTroopPackage, nullptr);
}

}  // namespace
