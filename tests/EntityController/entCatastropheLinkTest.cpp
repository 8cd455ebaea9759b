// The catastrophes weaken their prototypes' transmitters: production and
// faith through the catastrophe link, leisure through the leisure link,
// always with the strength of the city that runs, and none without a city.
#include <gtest/gtest.h>

#include "Core/krMem.h"
#include "EntityController/entMapServices.h"
#include "PrototypeController/proBuildingPrototype.h"
#include "PrototypeController/proModuleBuilding.h"
#include "PrototypeController/simTransmitter.h"
#include "SimulationController/simCity.h"
#include "SimulationController/simCityVar.h"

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

}  // namespace
