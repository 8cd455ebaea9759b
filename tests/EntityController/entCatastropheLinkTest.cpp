// The catastrophes weaken their prototypes' transmitters: production and
// faith through the catastrophe link, leisure through the leisure link,
// always with the strength of the city that runs, and none without a city.
#include <gtest/gtest.h>

#include "Core/krINI.h"
#include "Core/krLogChannelManager.h"
#include "Core/krMem.h"
#include "EntityController/entMapServices.h"
#include "PrototypeController/proBuildingPrototype.h"
#include "PrototypeController/proModuleBuilding.h"
#include "PrototypeController/simTransmitter.h"
#include "SimulationController/simCity.h"
#include "SimulationController/simCityVar.h"
#include "TestSupport.h"

namespace {

class entCatastropheLinkTest : public ::testing::Test {
 protected:
  simTransmitter& Add(const char* name) {
    auto* prototype = KR_NEW(krMEMCAT_DEFAULT, proBuildingPrototype);
    prototype->SetName(krString(name));
    prototype->m_pTransmitter = KR_NEW(krMEMCAT_DEFAULT, simTransmitter);
    m_buildings.GetRegistry().Add(prototype);
    return *prototype->m_pTransmitter;
  }
  proModuleBuilding m_buildings{nullptr};
};

TEST_F(entCatastropheLinkTest, TransmittersFollowTheirKindInTheRunningCity) {
  simTransmitter& corn = Add("corn_field");  // names are found whatever their case
  simTransmitter& chapel = Add("Wooden_Chapel");
  simTransmitter& troubadour = Add("Troubadour");
  simTransmitter& mill = Add("Mill");
  entLinkCatastrophes();
  // No city: nothing weakens anyone.
  EXPECT_EQ(corn.GetCatastropheStrength(), 0.f);

  {
    simCity city;
    simCatastrophe* catas = city.GetVariables()->m_catas;
    catas[simCATA_WHEAT].m_strength = 0.8f;
    catas[simCATA_RELIGIOUS_WAR].m_strength = 0.5f;
    catas[simCATA_FEAST_NEIGHBOUR].m_strength = 0.25f;
    catas[simCATA_ORCHARD].m_strength = 1.f;
    EXPECT_FLOAT_EQ(corn.GetCatastropheStrength(), 0.8f);
    EXPECT_FLOAT_EQ(chapel.GetCatastropheStrength(), 0.5f);
    EXPECT_EQ(chapel.GetLeisureCatastropheStrength(), 0.f);
    EXPECT_EQ(troubadour.GetCatastropheStrength(), 0.f);
    EXPECT_FLOAT_EQ(troubadour.GetLeisureCatastropheStrength(), 0.25f);
    EXPECT_EQ(mill.GetCatastropheStrength(), 0.f);  // linked to no kind
  }
  // The city is gone: its states are no longer read.
  EXPECT_EQ(corn.GetCatastropheStrength(), 0.f);
  simCity next;
  next.GetVariables()->m_catas[simCATA_WHEAT].m_strength = 0.3f;
  EXPECT_FLOAT_EQ(corn.GetCatastropheStrength(), 0.3f);
}

// The prototypes read the running city: the difficulty's poor-ground and
// destruction factors at its level, its indestructible names; their
// parameter edits flag its maps. Without a city nothing changes.
TEST(entPrototypeCityTest, PrototypesFollowTheRunningCitysDifficultyAndNames) {
  TestSupport::LogCapture quiet({krLOG_FAILED, krLOG_WARNING_FILE});
  TestSupport::TempFolder dir;
  TestSupport::CurrentFolder current{dir.Path()};  // the level goes to "player.ini"
  auto* mill = KR_NEW(krMEMCAT_DEFAULT, proBuildingPrototype);
  mill->SetName(krString("Mill"));
  mill->m_coefPoorGround = 0.5f;
  mill->m_destructionCost = 100.f;
  proModuleBuilding buildings(nullptr);
  buildings.GetRegistry().Add(mill);
  entFillMapServices(&TestSupport::kServiceOwner);
  EXPECT_FLOAT_EQ(mill->GetFoodProdOnPoorGround(), 0.5f);
  EXPECT_FLOAT_EQ(mill->GetDestructionCost(), 100.f);
  {
    simCity city;
    krINI ini;
    ini.LoadFromText(krString("[PoorLandProductionFactor]\nEASY=1\nMEDIUM=0.8\nHARD=0.6\n"
                              "[DestructionCostFactor]\nEASY=1\nMEDIUM=1.5\nHARD=2\n"),
                     false);
    city.GetDifficulty()->ReadIniFrom(ini);
    struct Case {
      i32 level;
      f32 poor, destruction;
    };
    for (const Case c : {Case{simDIFFICULTY_EASY, 0.5f, 100.f}, Case{simDIFFICULTY_MEDIUM, 0.4f, 150.f},
                         Case{simDIFFICULTY_HARD, 0.3f, 200.f}}) {
      city.GetDifficulty()->SetAllCustomLevels(c.level);
      city.GetDifficulty()->SetLevel(simDIFFICULTY_CUSTOM);
      EXPECT_FLOAT_EQ(mill->GetFoodProdOnPoorGround(), c.poor) << c.level;
      EXPECT_FLOAT_EQ(mill->GetDestructionCost(), c.destruction) << c.level;
    }
    EXPECT_FALSE(mill->IsIndestructible());
    city.LockPrototypeDestruction("MILL", true);
    EXPECT_TRUE(mill->IsIndestructible());
    for (u32 slot = 0; slot < simCity::kImpactSlots; ++slot) city.ClearRecomputeFlag(slot);
    proBuildingPrototype::OnTransmitterParamChanged(mill);
    for (u32 slot = 0; slot < simCity::kImpactSlots; ++slot)
      EXPECT_EQ(city.IsRecomputeFlagSet(slot), slot != 12) << slot;
  }
  EXPECT_FALSE(mill->IsIndestructible());
  wdEmptyServicesOf(&TestSupport::kServiceOwner);
}

}  // namespace
