#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Core/krINI.h"
#include "EntityController/entBase.h"
#include "EntityController/entBuilding.h"
#include "EntityController/entGameplayHooks.h"
#include "EntityController/entGarrisonServices.h"
#include "EntityController/entPlayerActionModule.h"
#include "EntityController/entPosingServices.h"
#include "EntityController/entPrototypeData.h"
#include "EntityController/entWorkerPool.h"
#include "EntityTestSupport.h"
#include "FrameworkBase/wdServiceSlot.h"
#include "Math/kmMatrix4.h"
#include "PrototypeController/proGeneralArmy.h"
#include "PrototypeController/proGeneralManager.h"
#include "PrototypeController/proGeneralServices.h"
#include "PrototypeController/simTransmitter.h"
#include "SceneGraph/sgGraphic.h"
#include "SimulationController/simHistoric.h"
#include "TestSupport.h"

namespace {

using EntityTest::Prototypes;

std::string Narrow(const krWString& text) {
  std::string out;
  for (u32 i = 0; i < text.GetLength(); ++i) out.push_back(static_cast<char>(text.GetText()[i]));
  return out;
}

// A city and the sounds played, in place of the sound module.
class entActionTest : public ::testing::Test {
 protected:
  entActionTest() {
    entGameplayHooks& hooks = entGameplayHooks::Get();
    hooks.playSound.Set(&TestSupport::kServiceOwner, [this](const char* name) { m_sounds.push_back(name); });
    hooks.gameTime.Set(&TestSupport::kServiceOwner, [] { return u64{1234}; });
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
  ~entActionTest() override { wdEmptyServicesOf(&TestSupport::kServiceOwner); }

  Prototypes m_prototypes;
  entPrototypeData* m_mill = nullptr;
  entBuilding m_building;
  simCity m_city;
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
  m_city.SetGold(499.f);
  EXPECT_FALSE(m_building.IsActionEnabled(entACTION_REPAIR));
  EXPECT_FALSE(m_building.DoAction(entACTION_REPAIR));
  EXPECT_EQ(m_city.GetGold(), 499.f);
  EXPECT_EQ(m_building.GetRepairQueueIndex(), -1);
  // It can: paid once and queued; a queued entity is not offered it again.
  m_city.SetGold(600.f);
  EXPECT_TRUE(m_building.IsActionEnabled(entACTION_REPAIR));
  EXPECT_TRUE(m_building.DoAction(entACTION_REPAIR));
  EXPECT_FLOAT_EQ(m_city.GetGold(), 100.f);
  EXPECT_EQ(m_building.GetRepairQueueIndex(), 0);
  EXPECT_EQ(m_building.GetRepairQueueTime(), 1234u);
  EXPECT_FALSE(m_building.CanDoAction(entACTION_REPAIR));
  m_building.LeaveRepairQueue();
  EXPECT_EQ(m_building.GetRepairQueueIndex(), -1);
  // Repair pays the same share and restores the hit points.
  m_city.SetGold(1000.f);
  m_building.Repair(false);
  EXPECT_FLOAT_EQ(m_city.GetGold(), 500.f);
  EXPECT_EQ(m_building.GetHitPoints(), 100.f);
}

TEST_F(entActionTest, CloseOpenAndTheMonthlyCost) {
  // The workers are those of the pool; without one, none.
  EXPECT_EQ(m_building.GetWorkerCount(), 0u);
  entBase workers[3];
  m_building.CreateWorkerPool(4, 0);
  for (entBase& worker : workers) m_building.GetWorkerPool()->AddMember(&worker);
  EXPECT_FLOAT_EQ(m_building.GetMonthlyCost(), 16.f);
  EXPECT_TRUE(m_building.CanDoAction(entACTION_CLOSE_BUILDING));
  EXPECT_FALSE(m_building.CanDoAction(entACTION_OPEN_BUILDING));
  EXPECT_TRUE(m_building.DoAction(entACTION_CLOSE_BUILDING));
  EXPECT_FALSE(m_building.IsOpen());
  EXPECT_EQ(m_building.GetMonthlyCost(), 0.f);
  EXPECT_TRUE(m_building.CanDoAction(entACTION_OPEN_BUILDING));
  // Reopening pays the damage and makes the building whole at once; whole,
  // it is free.
  m_building.SetHitPoints(50.f);
  m_city.SetGold(400.f);
  EXPECT_FALSE(m_building.IsActionEnabled(entACTION_OPEN_BUILDING));
  EXPECT_FALSE(m_building.DoAction(entACTION_OPEN_BUILDING));
  EXPECT_FALSE(m_building.IsOpen());
  m_city.SetGold(600.f);
  EXPECT_TRUE(m_building.IsActionEnabled(entACTION_OPEN_BUILDING));
  EXPECT_TRUE(m_building.DoAction(entACTION_OPEN_BUILDING));
  EXPECT_TRUE(m_building.IsOpen());
  EXPECT_FLOAT_EQ(m_city.GetGold(), 100.f);
  EXPECT_EQ(m_building.GetHitPoints(), 100.f);
  m_building.DoAction(entACTION_CLOSE_BUILDING);
  m_city.SetGold(0.f);
  EXPECT_TRUE(m_building.DoAction(entACTION_OPEN_BUILDING));
  EXPECT_TRUE(m_building.IsOpen());
  EXPECT_EQ(m_city.GetGold(), 0.f);
  m_building.DoAction(entACTION_CLOSE_BUILDING);
  m_mill->closable = false;
  EXPECT_FALSE(m_building.CanDoAction(entACTION_OPEN_BUILDING));
  m_building.SetBlockDelay(2);
  m_building.ReduceBlockDelay(5);
  EXPECT_EQ(m_building.GetBlockDelay(), 0);
  m_building.DeleteWorkerPool();
}

// The debug lines: name and model, the pool, the monthly cost, the food of
// the month only for a prototype with a food table; none without prototype.
TEST_F(entActionTest, DebugLinesNameTheModelThePoolTheCostAndTheFood) {
  const auto lines = [](entBase& entity) {
    std::vector<krStringBasic<char>> out;
    entity.entBase::AppendDebugText(out);
    std::vector<std::string> text;
    for (const auto& line : out) text.emplace_back(line.GetText());
    return text;
  };
  entBase bare;
  EXPECT_TRUE(lines(bare).empty());
  m_mill->stateModels = {krStringBasic<char>("Models/Buildings/Mill_V1.sg")};
  entBase worker;
  m_building.CreateWorkerPool(4, 0);
  m_building.GetWorkerPool()->AddMember(&worker);
  std::vector<std::string> text = lines(m_building);
  ASSERT_EQ(text.size(), 3u);
  EXPECT_EQ(text[0], "mill Mill_V1");
  EXPECT_EQ(text[1].rfind("Workers:", 0), 0u) << text[1];
  EXPECT_EQ(text[2], "Cost By Month:12");
  m_mill->foodMonths.assign(14, 0.f);
  text = lines(m_building);
  ASSERT_EQ(text.size(), 4u);
  EXPECT_EQ(text[3], "Food Production this month:0.0");
  m_building.DeleteWorkerPool();
}

// Upgrades by index within the list only; unknown targets and actions past
// the table are refused.
TEST_F(entActionTest, UpgradesAndIndexesOutsideTheTables) {
  m_city.SetGold(1000.f);
  EXPECT_TRUE(m_building.CanDoAction(33));
  EXPECT_TRUE(m_building.CanDoAction(34));  // offered; its target is unknown
  EXPECT_FALSE(m_building.IsActionEnabled(34));
  EXPECT_FALSE(m_building.DoAction(34));
  for (u32 action : {35u, 37u, 40u, 1000u, 0xFFFFFFFFu}) {
    EXPECT_FALSE(m_building.CanDoAction(action)) << action;
    EXPECT_FALSE(m_building.IsActionEnabled(action)) << action;
    EXPECT_FALSE(m_building.DoAction(action)) << action;
  }
  EXPECT_EQ(m_city.GetGold(), 1000.f);
  EXPECT_TRUE(m_building.IsActionEnabled(33));
  EXPECT_TRUE(m_building.DoAction(33));
  EXPECT_FLOAT_EQ(m_city.GetGold(), 700.f);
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

// The button texts, with every localised text standing for its key and the
// city short of no gold.
TEST_F(entActionTest, ActionTextsNameTheKeyAndTheAmount) {
  entPlayerActionModule keys(nullptr);
  keys.SF_InitActionKey();
  entPosingServices::Get().lookupText.Set(
      &TestSupport::kServiceOwner, [](const char* key, krWString& out) { StringToUnicodeInto(krString(key), out); });
  m_prototypes.Add("Pigsty", entCLASS_BUILDING, 100.f).constructionCost = 40.f;
  m_mill->upgradeNames = {krStringBasic<char>("big_mill"), krStringBasic<char>("PIGSTY"), krStringBasic<char>("gone")};
  m_mill->destructionCost = 100.f;
  m_building.SetHitPoints(50.f);
  struct Case {
    u32 action;
    const char* text;
    const char* hint;
  };
  const Case cases[] = {
      // 100 x 0.01 x (1000 x 50 / 100)
      {entACTION_DESTROY, "GAMEPLAYACTION_DESTROY", "GAMEPLAYACTION_TEXT_PROFIT 500"},
      {entACTION_REPAIR, "GAMEPLAYACTION_REPAIR", "TEXT_BOX_BUILDING_EFFICIENT_BUDGET 500"},
      {entACTION_OPEN_BUILDING, "GAMEPLAYACTION_OPEN_BUILDING", "TEXT_BOX_BUILDING_EFFICIENT_BUDGET 500"},
      {33, "GAMEPLAYACTION_UPGRADE_TECHNO : big_mill", "TEXT_BOX_BUILDING_EFFICIENT_BUDGET 300"},
      // A change of crop, the name in any case, says "modify".
      {34, "GAMEPLAYACTION_MODIFY : Pigsty", "TEXT_BOX_BUILDING_EFFICIENT_BUDGET 40"},
      {35, "GAMEPLAYACTION_UPGRADE_TECHNO : gone", "TEXT_BOX_BUILDING_EFFICIENT_BUDGET 0"},
  };
  for (const Case& c : cases) {
    krWString text, hint;
    ASSERT_TRUE(m_building.GetActionText(c.action, &text, &hint)) << c.action;
    EXPECT_EQ(Narrow(text), c.text) << c.action;
    EXPECT_EQ(Narrow(hint), c.hint) << c.action;
  }
  krWString text, hint;
  for (u32 action : {1u, 36u, 38u, 40u, 0xFFFFFFFFu}) EXPECT_FALSE(m_building.GetActionText(action, &text, &hint));
  // Intact: no repair to price.
  m_building.SetHitPoints(100.f);
  EXPECT_FALSE(m_building.GetActionText(entACTION_REPAIR, &text, &hint));
  wdEmptyServicesOf(&TestSupport::kServiceOwner);
}

// A demolition refunds the cost times the city's factor, enters the history
// and leaves the entity sinking; a troop entity only pays.
TEST_F(entActionTest, DemolitionRefundsTimesTheFactorAndEntersTheHistory) {
  simHistoric history(nullptr);
  entGameplayHooks::Get().demolitionCostFactor.Set(&TestSupport::kServiceOwner, [] { return 3; });
  m_mill->destructionCost = 100.f;
  m_building.SetHitPoints(50.f);
  ASSERT_TRUE(m_building.DoAction(entACTION_DESTROY));
  // 100 x 0.01 x (1000 x 50 / 100) = 500, three times.
  EXPECT_FLOAT_EQ(m_city.GetGold(), 1500.f);
  EXPECT_EQ(m_sounds, (std::vector<std::string>{"CLIC_DESTROY"}));
  EXPECT_TRUE(m_building.IsDestroyed());
  simHistoric::Record record;
  ASSERT_TRUE(history.GetActionRecord(0, record));
  EXPECT_STREQ(record.name.GetText(), "mill");
  EXPECT_EQ(record.amount, 1500);
  history.RollSpending();
  EXPECT_EQ(history.GetLastSpending(), 1500);

  entPrototypeData& troops = m_prototypes.Add("troops", entCLASS_BUILDING, 100.f);
  troops.destructionCost = 10.f;
  entBuilding unit;
  unit.SetPrototype(Prototypes::Of(troops), false);
  unit.SetHitPoints(100.f);
  ASSERT_TRUE(unit.DoAction(entACTION_DESTROY));
  EXPECT_FALSE(unit.IsDestroyed());
  EXPECT_EQ(m_sounds.size(), 1u);
}

// The queued upgrade takes the new prototype; a change of crop stops the
// sounds first and attaches them again; a name no prototype has leaves the
// entity as it was, out of the queue.
TEST_F(entActionTest, QueuedUpgradesChangeThePrototypeAndTheCropSounds) {
  std::vector<std::string> calls;
  entGameplayHooks& hooks = entGameplayHooks::Get();
  hooks.stopEntitySounds.Set(&TestSupport::kServiceOwner, [&](entBase*) { calls.push_back("stop"); });
  hooks.attachEntitySound.Set(&TestSupport::kServiceOwner, [&](entBase* e) {
    calls.push_back(std::string("attach ") + e->GetPrototypeData()->name.GetText());
  });
  m_prototypes.Add("kitchen_garden", entCLASS_BUILDING, 100.f);
  struct Case {
    const char* target;
    const char* after;
    std::vector<std::string> calls;
  };
  const Case cases[] = {
      {"nowhere", "mill", {}},
      {"big_mill", "big_mill", {}},
      {"KITCHEN_GARDEN", "kitchen_garden", {"stop", "attach kitchen_garden"}},
  };
  for (const Case& c : cases) {
    calls.clear();
    m_building.QueueUpgrade(c.target, 5);
    m_building.ApplyQueuedUpgrade();
    EXPECT_STREQ(m_building.GetPrototypeData()->name.GetText(), c.after) << c.target;
    EXPECT_EQ(calls, c.calls) << c.target;
    EXPECT_EQ(m_building.GetUpgradeQueueIndex(), -1);
    EXPECT_STREQ(m_building.GetUpgradeTarget().GetText(), "");
  }
}

// The door's side and its point on the footprint's edge, for a building of
// 400 (side) x 200 (forward) turned a quarter: the checks go through the
// node's axes, not the world's.
TEST_F(entActionTest, TheDoorSideAndItsPointOnTheFootprint) {
  m_mill->footprintWidth = 400.f;
  m_mill->footprintDepth = 200.f;
  m_building.EnsureSceneNode();
  sgGraphic* node = m_building.GetSceneNode();
  kmMatrix4 turned;
  turned.SetIdentity();
  // Side axis along world +y, forward along world -x; centre (1000, 0).
  turned[0] = 0.f, turned[1] = 1.f, turned[4] = -1.f, turned[5] = 0.f;
  turned[12] = 1000.f;
  node->SetLocalMatrix(turned);
  EXPECT_EQ(m_building.GetDoorSide(), 0);  // no door dummy
  auto* door = KR_NEW(krMEMCAT_DEFAULT, sgGraphic);
  door->SetName(krString("dummy_door"));
  door->SetParent(node);
  struct Case {
    f32 side, forward;  // in the building's axes
    i32 doorSide;
    f32 edgeSide, edgeForward;
  };
  const Case cases[] = {
      {10.f, 50.f, 0, 10.f, 100.f},       // in front
      {0.f, -50.f, 2, 0.f, -100.f},       // behind
      {150.f, 10.f, -1, 200.f, 10.f},     // towards +side
      {-150.f, -10.f, 1, -200.f, -10.f},  // towards -side
      // A tie of ratios takes the forward edge; the side goes by the angle.
      {100.f, 50.f, -1, 100.f, 100.f},
  };
  for (const Case& c : cases) {
    door->SetLocalPosition(kmPnt3<float>(c.side, c.forward, 0.f));
    EXPECT_EQ(m_building.GetDoorSide(), c.doorSide) << c.side << " " << c.forward;
    const kmPnt3<float> edge = m_building.GetDoorOnFootprint();
    EXPECT_NEAR(edge.x, 1000.f - c.edgeForward, 1e-3f) << c.side << " " << c.forward;
    EXPECT_NEAR(edge.y, c.edgeSide, 1e-3f) << c.side << " " << c.forward;
  }
}

// The shortage icons follow the worker pool; each is made once, deleted
// when hidden, and none is shown over a ruin. The info view draws a road
// transfer from every worker's house.
TEST_F(entActionTest, ShortageIconsFollowThePoolAndTheInfoShowsTheWorkers) {
  std::vector<std::string> calls;
  int icons = 0;
  entGarrisonServices& display = entGarrisonServices::Get();
  display.addIcon.Set(&TestSupport::kServiceOwner, [&](entBase*, const char* model) {
    calls.push_back(std::string("add ") + model);
    return static_cast<void*>(&++icons);
  });
  display.deleteIcon.Set(&TestSupport::kServiceOwner, [&](void*) { calls.push_back("delete"); });
  entGameplayHooks& hooks = entGameplayHooks::Get();
  hooks.resetShowInfo.Set(&TestSupport::kServiceOwner,
                          [&](entBase* e) { calls.push_back(e == &m_building ? "reset" : "reset other"); });
  hooks.addRoadTransfer.Set(&TestSupport::kServiceOwner, [&](entBase* from, entBase* to, i32 kind) {
    calls.push_back("transfer " + std::to_string(kind) + (to == &m_building && from ? "" : " wrong"));
  });
  entWorkerPool* pool = m_building.CreateWorkerPool(2, 0);
  entBuilding house, neighbour;
  pool->AddMember(&house);
  m_building.UpdateShortageMarkers();
  m_building.UpdateShortageMarkers();  // shown already: not made twice
  EXPECT_NE(m_building.GetShortageMarker(4), nullptr);
  EXPECT_EQ(m_building.GetShortageMarker(3), nullptr);
  m_building.ShowInfo();
  pool->AddMember(&neighbour);
  m_building.UpdateShortageMarkers();  // full: hidden
  EXPECT_EQ(m_building.GetShortageMarker(4), nullptr);
  EXPECT_EQ(calls, (std::vector<std::string>{"add Worker_Shortage_V1.sg", "reset", "transfer 1", "delete"}));
  calls.clear();
  m_building.ShowGranaryShortage();
  m_building.HideShortageMarkers();
  struct Ruin : entBuilding {
    Ruin() { SetStateIndexOnly(entSTATE_RUINED); }
  } ruin;
  ruin.ShowWorkerShortage();
  ruin.ShowGranaryShortage();
  EXPECT_EQ(calls, (std::vector<std::string>{"add Granary_Shortage_V1.sg", "delete"}));
  m_building.DeleteWorkerPool();
  wdEmptyServicesOf(&TestSupport::kServiceOwner);
}

// A ruin on land an active army general holds waits for the general to
// leave, unless the repair-anytime flag is set; the main keep never.
TEST_F(entActionTest, ARuinOnAGeneralsLandIsRepairedOnlyAnytime) {
  int tokens[2] = {};
  auto* land = reinterpret_cast<simTerritory*>(&tokens[0]);
  void* cell = &tokens[1];
  proGeneralServices& services = proGeneralServices::Get();
  services.findTerritory.Set(&TestSupport::kServiceOwner, [=](const char*) { return land; });
  services.cellTerritory.Set(&TestSupport::kServiceOwner, [=](const simTerritoryCell*) { return land; });
  proGeneralManager generals;
  auto* village = static_cast<proGeneralArmy*>(generals.CreateGeneral(proGENERAL_VILLAGE, "Village"));
  village->AttachTerritory("Village");
  village->Activate();
  struct Ruin : entBuilding {
    Ruin() { SetStateIndexOnly(entSTATE_RUINED); }
  } ruin;
  ruin.SetPrototype(Prototypes::Of(*m_mill), false);
  ruin.SetHitPoints(10.f);
  ruin.SetTerritoryCells({cell});
  bool anytime = false;
  entGameplayHooks::Get().repairAnytime.Set(&TestSupport::kServiceOwner, [&] { return anytime; });
  EXPECT_FALSE(ruin.CanDoAction(entACTION_REPAIR));
  anytime = true;
  EXPECT_TRUE(ruin.CanDoAction(entACTION_REPAIR));
  anytime = false;
  village->SetState(proGeneralArmy::kInvasionPrepared);
  EXPECT_TRUE(ruin.CanDoAction(entACTION_REPAIR));
  wdEmptyServicesOf(&TestSupport::kServiceOwner);
}

// The influence display reads the transmitter by impact kind; what a
// building emits is the transmitter's flag: water only when positive,
// safety with troops too, food from the food calendar.
TEST_F(entActionTest, ImpactValuesByKind) {
  krINI ini;
  ini.LoadFromText(krString("[SIM]\nFaithImpact = 0.4\nLeisureImpact = -0.2\nWaterImpact = -0.5\nHealthImpact = 0.3\n"
                            "SafetyImpactWithTroops = 0.6\n[FOOD]\n04_Month = 5\n"),
                   false);
  simTransmitter chapel;
  chapel.ReadIni(ini);
  m_mill->transmitter = &chapel;
  struct Case {
    u32 kind;
    f32 value;
    bool emits;
  };
  const Case cases[] = {{0, 0.4f, true},   {1, 0.f, true},  {5, -0.2f, true}, {7, 0.f, true},
                        {8, -0.5f, false}, {9, 0.3f, true}, {2, 0.f, false},  {99, 0.f, false}};
  for (const Case& c : cases) {
    EXPECT_FLOAT_EQ(m_building.GetImpactValue(c.kind), c.value) << c.kind;
    EXPECT_EQ(m_building.HasImpact(c.kind), c.emits) << c.kind;
  }
  m_mill->transmitter = nullptr;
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
