// The simulation's editor commands that act on entities, run by their text
// as the Tools menu runs them, with the entity controller's answers filled.
#include <gtest/gtest.h>

#include <string>

#include "EntityController/TroopsPackageManager.h"
#include "EntityController/entConstruction.h"
#include "EntityController/entEnemy.h"
#include "EntityController/entToolsCommands.h"
#include "EntityTestSupport.h"
#include "FrameworkBase/wdServiceSlot.h"
#include "SimulationController/simCityServices.h"
#include "SimulationController/simHistoric.h"
#include "SimulationController/simSimulationController.h"
#include "TestSupport.h"

namespace {

using EntityTest::Prototypes;

void RunTool(const char* text) {
  for (const simSimulationController::ToolsCommand& command : simSimulationController::kToolsCommands)
    if (std::string(command.text) == text) command.run();
}

class entToolsCommandsTest : public ::testing::Test {
 protected:
  void SetUp() override { entFillToolsServices(&TestSupport::kServiceOwner); }
  void TearDown() override { wdEmptyServicesOf(&TestSupport::kServiceOwner); }
  entBase* Add(u32 classId, const char* prototype) {
    entBase* e = entCreateEntity(classId);
    e->SetPrototype(entFindPrototype(prototype), false);
    m_world.Manager().AddEntity(e);
    return e;
  }
  EntityTest::World m_world;
  Prototypes m_prototypes;
};

// Disconnecting resets the history and switches every player construction
// off, the houses before the crown is taken from the keeps and the towers
// after; connecting switches them on again.
TEST_F(entToolsCommandsTest, PlayersConstructionsGoOffAroundTheCrownAndComeBack) {
  m_prototypes.Add("house", entCLASS_STANDING, 100.f);
  m_prototypes.Add("tower", entCLASS_TOWER, 100.f);
  entBase* house = Add(entCLASS_STANDING, "house");
  entBase* tower = Add(entCLASS_TOWER, "tower");
  simHistoric history(nullptr);
  history.AddSpending(40);
  std::string atCrown;
  simCityServices::Get().clearMainKeep.Set(&TestSupport::kServiceOwner, [&] {
    atCrown =
        std::string(house->IsActive() ? "house on" : "house off") + (tower->IsActive() ? ", tower on" : ", tower off");
  });
  simCity city;
  RunTool("PLAYER_DISCONNECT_ALL");
  EXPECT_EQ(atCrown, "house off, tower on");
  EXPECT_FALSE(tower->IsActive());
  EXPECT_EQ(history.GetSpending(), 0);
  atCrown.clear();
  RunTool("PLAYER_CONNECT_ALL");
  EXPECT_TRUE(house->IsActive() && tower->IsActive());
  EXPECT_EQ(atCrown, "") << "connecting crowns no keep";
}

// Waiting enemies appear, hit points go back to the prototype's, and the
// instant-construction and editor-troops switches follow their commands.
TEST_F(entToolsCommandsTest, EnemiesHitPointsAndSwitches) {
  m_prototypes.Add("saxons", entCLASS_ENEMY, 100.f);
  m_prototypes.Add("mill", entCLASS_BUILDING, 80.f);
  auto* enemy = static_cast<entEnemy*>(Add(entCLASS_ENEMY, "saxons"));
  entBase* mill = Add(entCLASS_BUILDING, "mill");
  ASSERT_TRUE(enemy->IsWaiting());
  mill->SetHitPoints(5.f);
  RunTool("Reset Enemys");
  EXPECT_FALSE(enemy->IsWaiting());
  RunTool("RestoreOriginalParamaters");
  EXPECT_FLOAT_EQ(mill->GetHitPoints(), 80.f);

  entConstruction construction;
  TroopsPackageManager troops;
  RunTool("Cheat Construction");
  EXPECT_TRUE(construction.IsInstant());
  RunTool("Cheat Construction");
  EXPECT_FALSE(construction.IsInstant());
  RunTool("Mode Editor Troops ON");
  EXPECT_TRUE(troops.IsEditorTroopsMode());
  RunTool("Mode Editor Troops OFF");
  EXPECT_FALSE(troops.IsEditorTroopsMode());
}

}  // namespace
