// The generals and the entities: the camps of a general's land are its
// intact defences that are not the player's (wall elements, towers but the
// barracks, keeps), and the road grid stamps their truce discs.
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "Core/krINI.h"
#include "EntityController/entEnemy.h"
#include "EntityController/entEnemyCamp.h"
#include "EntityController/entGeneralLink.h"
#include "EntityController/entSoldier.h"
#include "EntityController/entTerritoryLink.h"
#include "EntityController/entWall.h"
#include "EntityController/entWallDefense.h"
#include "EntityTestSupport.h"
#include "FrameworkBase/wdServiceSlot.h"
#include "PrototypeController/proGeneralArmy.h"
#include "PrototypeController/proGeneralManager.h"
#include "PrototypeController/proGeneralServices.h"
#include "PrototypeController/proTaskChief.h"
#include "PrototypeController/simTransmitter.h"
#include "SimulationController/simRoadServices.h"
#include "SimulationController/simTerritory.h"
#include "SimulationController/simTerritoryServices.h"
#include "TestSupport.h"

namespace {

using EntityTest::Prototypes;
using EntityTest::World;

class entGeneralLinkTest : public ::testing::Test {
 protected:
  void SetUp() override {
    entFillGeneralServices(&TestSupport::kServiceOwner);
    for (const char* name : {"Tower", "Soldiers_Barrack"}) m_prototypes.Add(name, entCLASS_TOWER, 100.f);
    m_prototypes.Add("Wall", entCLASS_WALL, 100.f);
    m_prototypes.Add("Keep", entCLASS_DUNGEON, 100.f);
    m_land.name = "Village";
    m_cell.owner = &m_land;
    m_elsewhere.owner = nullptr;
  }
  void TearDown() override { wdEmptyServicesOf(&TestSupport::kServiceOwner); }

  // An intact entity of the prototype at x on the cell; inactive unless told.
  template <class T = entBase>
  T* Place(u32 classId, const char* prototype, f32 x, simTerritoryCell* cell, bool active = false) {
    auto* entity = static_cast<T*>(entCreateEntity(classId));
    entity->SetPrototype(entFindPrototype(prototype), false);
    entity->EnsureSceneNode();
    entity->SetLocalPosition(kmPnt3<float>(x, 0.f, 0.f));
    entity->SetHitPoints(100.f);
    entity->SetActive(active);
    entity->SetTerritoryCells({cell});
    m_world.Manager().AddEntity(entity);
    return entity;
  }

  Prototypes m_prototypes;
  World m_world;
  simTerritory m_land;
  simTerritoryCell m_cell, m_elsewhere;
  proGeneralBattle m_battle;
  proGeneralManager m_generals;
};

TEST_F(entGeneralLinkTest, TheCampsOfALandAreItsIntactDefencesThatAreNotThePlayers) {
  Place(entCLASS_TOWER, "Tower", 4000.f, &m_cell);
  Place(entCLASS_TOWER, "Soldiers_Barrack", 8000.f, &m_cell);
  Place(entCLASS_TOWER, "Tower", 12000.f, &m_cell, true);
  Place(entCLASS_TOWER, "Tower", 16000.f, &m_elsewhere);
  Place(entCLASS_DUNGEON, "Keep", 20000.f, &m_cell);
  entBase* ruin = Place(entCLASS_TOWER, "Tower", 24000.f, &m_cell);
  ruin->SetHitPoints(0.f);
  auto* run = static_cast<entWallDefense*>(entCreateEntity(entCLASS_WALL_DEFENSE));
  m_world.Manager().AddEntity(run);
  run->SetTerritoryCells({&m_cell});
  for (f32 x : {28000.f, 32000.f}) {
    entWall* element = Place<entWall>(entCLASS_WALL, "Wall", x, &m_cell, x > 30000.f);
    run->AddElement(element);
  }

  auto* village = static_cast<proGeneralArmy*>(m_generals.CreateGeneral(proGENERAL_VILLAGE, "Village"));
  // The land is found by name through the territory module; without one the
  // general has none, so it is given here.
  EXPECT_FALSE(village->AttachTerritory("Village"));
  proGeneralServices::Get().findTerritory.Set(&TestSupport::kServiceOwner, [this](const char*) { return &m_land; });
  ASSERT_TRUE(village->AttachTerritory("Village"));
  std::vector<f32> xs;
  for (const kmPnt3<float>& p : village->GetCampPositions()) xs.push_back(p.x);
  EXPECT_EQ(xs, (std::vector<f32>{28000.f, 4000.f, 20000.f}));

  // The road grid takes their discs once the village is awake and at peace.
  village->SetTruceDistance(400.f);
  tcGrid<u8> grid;
  grid.Assign(100, 4, 0);
  simRoadServices::Get().stampArmies(grid);
  EXPECT_EQ(grid.At(10, 0), 0);
  village->Activate();
  simRoadServices::Get().stampArmies(grid);
  for (u32 i : {10u, 50u, 70u}) EXPECT_EQ(grid.At(i, 0), 255) << i;
  for (u32 i : {20u, 30u, 40u, 60u, 80u}) EXPECT_EQ(grid.At(i, 0), 0) << i;
}

// What an army attacks or raids: the player's intact soldier buildings,
// buildings whose [SIM] names them a target (or loot), houses and wall
// defences; on a general's land only while it is an enabled brigand or fief
// land.
TEST_F(entGeneralLinkTest, AttackAndRazziaTargetsAreThePlayersIntactBuildings) {
  krINI ini;
  ini.LoadFromText(krString("[SIM]\nAttackTarget = 1\nLootTargetFood = 1\n"), false);
  simTransmitter target;
  target.ReadIni(ini);
  m_prototypes.Add("Soldiers", entCLASS_SOLDIER, 100.f);
  m_prototypes.Add("Mill", entCLASS_BUILDING, 100.f).transmitter = &target;
  m_prototypes.Add("Shed", entCLASS_BUILDING, 100.f);
  m_prototypes.Add("House", entCLASS_STANDING, 100.f);
  entBase* soldiers = Place(entCLASS_SOLDIER, "Soldiers", 1000.f, &m_cell, true);
  Place(entCLASS_SOLDIER, "Soldiers", 2000.f, &m_cell);  // not the player's
  entBase* mill = Place(entCLASS_BUILDING, "Mill", 3000.f, &m_cell, true);
  Place(entCLASS_BUILDING, "Shed", 4000.f, &m_cell, true);  // no target
  entBase* house = Place(entCLASS_STANDING, "House", 5000.f, &m_elsewhere, true);
  Place(entCLASS_STANDING, "House", 6000.f, &m_cell, true)->SetHitPoints(0.f);  // fallen

  const proGeneralServices& s = proGeneralServices::Get();
  std::vector<entBase*> out{house};
  s.collectTargets(proTargetSet::kAttack, nullptr, out);
  EXPECT_EQ(out, (std::vector<entBase*>{soldiers, mill, house}));

  struct Case {
    i32 type;
    bool enabled;
    std::vector<entBase*> expected;
  };
  const Case cases[] = {{simTERRITORY_BRIGAND, true, {soldiers, mill}},
                        {simTERRITORY_FIEF, true, {soldiers, mill}},
                        {simTERRITORY_BRIGAND, false, {}},
                        {simTERRITORY_PLAYER, true, {}}};
  for (const Case& c : cases) {
    m_land.type = c.type;
    m_land.enabled = c.enabled ? 1 : 0;
    s.collectTargets(proTargetSet::kAttackOnTerritory, &m_land, out);
    EXPECT_EQ(out, c.expected) << c.type << " " << c.enabled;
  }

  const bool food[4] = {true, false, false, false}, houses[4] = {false, false, true, false},
             military[4] = {false, false, false, true};
  out.clear();
  s.lootTargets(food, out);
  EXPECT_EQ(out, (std::vector<entBase*>{mill}));
  out.clear();
  s.lootTargets(houses, out);
  EXPECT_EQ(out, (std::vector<entBase*>{house}));
  out.clear();
  s.lootTargets(military, out);
  EXPECT_EQ(out, (std::vector<entBase*>{soldiers}));
}

// A land made hostile marks what stands on it (a wall defence with its
// elements) but a troop leader's own barracks; made peaceful, clears it.
TEST_F(entGeneralLinkTest, AHostileLandMarksItsEntitiesAndWallElements) {
  m_prototypes.Add("Soldiers", entCLASS_SOLDIER, 100.f);
  m_prototypes.Add("House", entCLASS_STANDING, 100.f);
  entBase* barracks = Place(entCLASS_SOLDIER, "Soldiers", 1000.f, &m_cell);
  auto* leaders = Place<entSoldier>(entCLASS_SOLDIER, "Soldiers", 2000.f, &m_cell);
  leaders->SetTroopLeader(nullptr, true);
  entBase* house = Place(entCLASS_STANDING, "House", 3000.f, &m_cell);
  entBase* away = Place(entCLASS_STANDING, "House", 4000.f, &m_elsewhere);
  auto* run = static_cast<entWallDefense*>(entCreateEntity(entCLASS_WALL_DEFENSE));
  m_world.Manager().AddEntity(run);
  run->SetTerritoryCells({&m_cell});
  entWall* element = Place<entWall>(entCLASS_WALL, "Wall", 5000.f, &m_elsewhere);
  run->AddElement(element);

  const proGeneralServices& s = proGeneralServices::Get();
  for (const bool hostile : {true, false}) {
    s.territoryEntities(&m_land, hostile ? proTerritoryOp::kHostile : proTerritoryOp::kPeaceful);
    for (const entBase* entity : {barracks, house, static_cast<entBase*>(run), static_cast<entBase*>(element)})
      EXPECT_EQ(entity->IsHostile(), hostile) << entity->GetClassID();
    EXPECT_FALSE(leaders->IsHostile());
    EXPECT_FALSE(away->IsHostile());
  }
  // The leader's barracks is no target of the generals either.
  barracks->SetActive(true);
  leaders->SetActive(true);
  std::vector<entBase*> out;
  s.collectTargets(proTargetSet::kAttack, nullptr, out);
  EXPECT_EQ(std::count(out.begin(), out.end(), barracks), 1);
  EXPECT_EQ(std::count(out.begin(), out.end(), leaders), 0);
}

// A battle beginning clears every barracks' target, in a battle or not; the
// battle music shows the player troops still waiting, not the enemy's.
TEST_F(entGeneralLinkTest, ABattleClearsBarracksTargetsAndShowsWaitingPlayerTroops) {
  m_prototypes.Add("Soldiers", entCLASS_SOLDIER, 100.f);
  entBase* barracks = Place(entCLASS_SOLDIER, "Soldiers", 1000.f, &m_cell, true);
  entBase* house = Place(entCLASS_TOWER, "Tower", 2000.f, &m_cell, true);
  for (const bool inBattle : {false, true}) {
    barracks->SetCombatTarget(house);
    barracks->SetCombatFlag(true);
    m_battle.BeginBattle();
    EXPECT_EQ(barracks->GetCombatTarget(), nullptr) << inBattle;
    EXPECT_FALSE(barracks->GetCombatFlag()) << inBattle;
    EXPECT_TRUE(m_battle.IsInBattle());
  }

  entEnemy* troops[3];
  for (entEnemy*& troop : troops) {
    troop = static_cast<entEnemy*>(entCreateEntity(entCLASS_ENEMY));
    m_world.Manager().AddEntity(troop);
  }
  troops[0]->GetChief()->SetPlayer(true);
  troops[1]->GetChief()->SetPlayer(false);
  troops[2]->GetChief()->SetPlayer(true);
  troops[2]->SetWaiting(false);
  m_generals.StartBattleMusic();
  EXPECT_FALSE(troops[0]->IsWaiting());
  EXPECT_TRUE(troops[1]->IsWaiting());
  EXPECT_FALSE(troops[2]->IsWaiting());
}

// The territories' side of a camp: its territory link, its prototype's
// scale on its matrix; the extension stops on the scripts' block or in a
// battle.
TEST_F(entGeneralLinkTest, TheTerritoriesReachCampsAndStopInABattle) {
  entFillTerritoryServices(&TestSupport::kServiceOwner);
  const simTerritoryServices& s = simTerritoryServices::Get();
  m_prototypes.Add("Flags", entCLASS_ENEMY_CAMP, 100.f).scale = 2.f;
  auto* camp = Place<entEnemyCamp>(entCLASS_ENEMY_CAMP, "Flags", 1000.f, &m_cell);
  EXPECT_EQ(s.campTerritory(camp), nullptr);
  m_land.AddCamp(camp);
  s.setCampTerritory(camp, &m_land);
  EXPECT_EQ(camp->GetTerritory(), &m_land);
  EXPECT_EQ(s.campTerritory(camp), &m_land);
  EXPECT_EQ(s.campTerritory(Place(entCLASS_TOWER, "Tower", 0.f, &m_cell)), nullptr);
  const kmMatrix4& local = camp->GetSceneNode()->GetLocalMatrix();
  kmPnt3<float> axis, at;
  local.GetAxisX(&axis);
  local.GetTranslation(&at);
  EXPECT_FLOAT_EQ(axis.x, 2.f);
  EXPECT_FLOAT_EQ(at.x, 1000.f);  // the place kept

  EXPECT_FALSE(s.extensionBlocked());
  m_generals.GetRazzia().blocked = 1;
  EXPECT_TRUE(s.extensionBlocked());
  m_generals.GetRazzia().blocked = 0;
  m_battle.BeginBattle();
  EXPECT_TRUE(s.extensionBlocked());
}

}  // namespace
