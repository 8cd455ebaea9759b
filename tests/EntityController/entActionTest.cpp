#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "EntityController/entBase.h"
#include "EntityController/entBuilding.h"
#include "EntityController/entGameplayHooks.h"
#include "EntityController/entPlayerActionModule.h"
#include "EntityController/entPrototypeData.h"
#include "EntityTestSupport.h"
#include "SceneGraph/sgGraphic.h"

namespace {

using EntityTest::Prototypes;

// A city treasury and the sounds played, in place of the city and the
// sound module.
class entActionTest : public ::testing::Test {
 protected:
  entActionTest() {
    entGameplayHooks& hooks = entGameplayHooks::Get();
    hooks.cityGold = [this] { return m_gold; };
    hooks.changeCityGold = [this](f32 amount) { m_gold += amount; };
    hooks.playSound = [this](const char* name) { m_sounds.push_back(name); };
    hooks.gameTime = [] { return u64{1234}; };
    m_mill = &m_prototypes.Add("mill", entCLASS_BUILDING, 100.f);
    m_mill->constructionCost = 1000.f;
    m_mill->closable = true;
    m_mill->upkeepCost = 10.f;
    m_mill->upkeepCostByWorker = 2.f;
    m_mill->upgradeNames = {krStringBasic<char>("big_mill"), krStringBasic<char>("gone")};
    m_prototypes.Add("big_mill", entCLASS_BUILDING, 200.f).constructionCost = 300.f;
    m_building.SetPrototype(Prototypes::Of(*m_mill), false);
    m_building.SetHitPoints(100.f);
  }
  ~entActionTest() override { entGameplayHooks::Get() = entGameplayHooks(); }

  Prototypes m_prototypes;
  entPrototypeData* m_mill = nullptr;
  entBuilding m_building;
  f32 m_gold = 0.f;
  std::vector<std::string> m_sounds;
};

TEST_F(entActionTest, RepairCostsTheDamagedShareAndIsRefusedUnpaid) {
  EXPECT_EQ(m_building.GetRepairCost(), -1.f);
  EXPECT_FALSE(m_building.CanDoAction(entACTION_REPAIR));
  EXPECT_FALSE(m_building.DoAction(entACTION_REPAIR));
  EXPECT_FALSE(m_building.DoAction(entACTION_OPEN_BUILDING));

  m_building.SetHitPoints(50.f);
  EXPECT_FLOAT_EQ(m_building.GetRepairCost(), 500.f);
  EXPECT_TRUE(m_building.CanDoAction(entACTION_REPAIR));
  // The city cannot pay: nothing is done and the answer says so.
  m_gold = 499.f;
  EXPECT_FALSE(m_building.IsActionEnabled(entACTION_REPAIR));
  EXPECT_FALSE(m_building.DoAction(entACTION_REPAIR));
  EXPECT_EQ(m_gold, 499.f);
  EXPECT_EQ(m_building.GetRepairQueueIndex(), -1);
  // It can: paid once and queued; a queued entity is not offered it again.
  m_gold = 600.f;
  EXPECT_TRUE(m_building.IsActionEnabled(entACTION_REPAIR));
  EXPECT_TRUE(m_building.DoAction(entACTION_REPAIR));
  EXPECT_FLOAT_EQ(m_gold, 100.f);
  EXPECT_EQ(m_building.GetRepairQueueIndex(), 0);
  EXPECT_EQ(m_building.GetRepairQueueTime(), 1234u);
  EXPECT_FALSE(m_building.CanDoAction(entACTION_REPAIR));
  m_building.LeaveRepairQueue();
  EXPECT_EQ(m_building.GetRepairQueueIndex(), -1);
  // Repair pays the same share and restores the hit points.
  m_gold = 1000.f;
  m_building.Repair(false);
  EXPECT_FLOAT_EQ(m_gold, 500.f);
  EXPECT_EQ(m_building.GetHitPoints(), 100.f);
}

TEST_F(entActionTest, CloseOpenAndTheMonthlyCost) {
  m_building.SetWorkerCount(3);
  EXPECT_FLOAT_EQ(m_building.GetMonthlyCost(), 16.f);
  EXPECT_TRUE(m_building.CanDoAction(entACTION_CLOSE_BUILDING));
  EXPECT_FALSE(m_building.CanDoAction(entACTION_OPEN_BUILDING));
  EXPECT_TRUE(m_building.DoAction(entACTION_CLOSE_BUILDING));
  EXPECT_FALSE(m_building.IsOpen());
  EXPECT_EQ(m_building.GetMonthlyCost(), 0.f);
  EXPECT_TRUE(m_building.CanDoAction(entACTION_OPEN_BUILDING));
  m_mill->closable = false;
  EXPECT_FALSE(m_building.CanDoAction(entACTION_OPEN_BUILDING));
  m_building.SetBlockDelay(2);
  m_building.ReduceBlockDelay(5);
  EXPECT_EQ(m_building.GetBlockDelay(), 0);
}

// Upgrades by index within the list only; unknown targets and actions past
// the table are refused.
TEST_F(entActionTest, UpgradesAndIndexesOutsideTheTables) {
  m_gold = 1000.f;
  EXPECT_TRUE(m_building.CanDoAction(33));
  EXPECT_TRUE(m_building.CanDoAction(34));  // offered; its target is unknown
  EXPECT_FALSE(m_building.IsActionEnabled(34));
  EXPECT_FALSE(m_building.DoAction(34));
  for (u32 action : {35u, 37u, 40u, 1000u, 0xFFFFFFFFu}) {
    EXPECT_FALSE(m_building.CanDoAction(action)) << action;
    EXPECT_FALSE(m_building.IsActionEnabled(action)) << action;
    EXPECT_FALSE(m_building.DoAction(action)) << action;
  }
  EXPECT_EQ(m_gold, 1000.f);
  EXPECT_TRUE(m_building.IsActionEnabled(33));
  EXPECT_TRUE(m_building.DoAction(33));
  EXPECT_FLOAT_EQ(m_gold, 700.f);
  EXPECT_STREQ(m_building.GetUpgradeTarget().GetText(), "big_mill");
  EXPECT_EQ(m_sounds, (std::vector<std::string>{"CLIC_UPGRADE"}));
  // Queued for an upgrade, it offers nothing more.
  EXPECT_FALSE(m_building.CanDoAction(entACTION_CLOSE_BUILDING));
  m_building.LeaveUpgradeQueue();
  EXPECT_TRUE(m_building.CanDoAction(entACTION_CLOSE_BUILDING));
}

TEST_F(entActionTest, HitPointsStayWithinTheirBounds) {
  m_building.ModifyHitPoints(50.f, false);
  EXPECT_EQ(m_building.GetHitPoints(), 100.f);
  m_building.ModifyHitPoints(-30.f, true);
  EXPECT_EQ(m_building.GetHitPoints(), 70.f);
  m_building.ModifyHitPoints(-500.f, false);
  EXPECT_EQ(m_building.GetHitPoints(), 0.f);
}

// Without flock dummies the area is the footprint, closed: five points.
TEST_F(entActionTest, AFlockWithoutDummiesGrazesTheFootprint) {
  m_building.EnsureSceneNode();
  const f32 box[6] = {-100.f, -50.f, 0.f, 100.f, 50.f, 10.f};
  m_building.GetSceneNode()->SetLocalBox(kmPnt3<float>(box[0], box[1], box[2]), kmPnt3<float>(box[3], box[4], box[5]));
  kmPolygonContour polygon;
  m_building.GetFlockPolygon(polygon);
  ASSERT_EQ(polygon.size(), 5u);
  EXPECT_EQ(polygon[4].x, polygon[0].x);
  EXPECT_EQ(polygon[4].y, polygon[0].y);
}

TEST(entPlayerActionModule, FortyKeysAndTheEnemyLabel) {
  entPlayerActionModule module(nullptr);
  module.SF_InitActionKey();
  module.SF_InitActionKey();  // again: the same tables
  for (u32 i = 0; i < entACTION_COUNT; ++i) EXPECT_STRNE(module.GetActionKey(i).GetText(), "GAMEPLAYACTION_DEFAULT");
  EXPECT_STREQ(module.GetActionKey(entACTION_REPAIR).GetText(), "GAMEPLAYACTION_REPAIR");
  EXPECT_STREQ(module.GetActionKey(37).GetText(), "GAMEPLAYACTION_UPGRADE_TECHNO");
  EXPECT_STREQ(module.GetActionKey(39).GetText(), "GAMEPLAYACTION_TAKETROOPS");
  EXPECT_STREQ(module.GetActionKey(40).GetText(), "GAMEPLAYACTION_DEFAULT");
  EXPECT_STREQ(module.GetEnemyKey(0).GetText(), "GAMEPLAYACTION_ENEMY_NAME");
  EXPECT_STREQ(module.GetEnemyKey(1).GetText(), "GAMEPLAYACTION_DEFAULT");
}

}  // namespace
