/*
 * Checks when a building becomes available from the conditions in its INI text. ReadIni takes in
 * the conditions, and CheckTechnology compares each required number with what the counting hook
 * reports. Here the hook answers from two globals that a test fills by hand, so changing them
 * between two checks changes the outcome without reading the INI text again.
 */
#include <gtest/gtest.h>

#include <map>

#include "Core/krMem.h"
#include "PrototypeController/proBuildingPrototype.h"
#include "PrototypeController/proModuleBuilding.h"
#include "PrototypeController/proModuleTree.h"
#include "PrototypeController/proPrototypeController.h"
#include "proTestSupport.h"

namespace {

// The operating entities the entity layer would count: per prototype, and
// the houses by level.
std::map<const proPrototype*, u32> g_operating;
std::vector<i32> g_houseLevels;

u32 CountOperating(const proPrototype* required, bool houseRule, i32 level) {
  // Looking with count first keeps the map from gaining an entry for each prototype asked about.
  // Under the house rule the prototype is ignored and houses at or above the level are counted.
  if (!houseRule) return g_operating.count(required) ? g_operating[required] : 0;
  u32 n = 0;
  for (i32 houseLevel : g_houseLevels) n += houseLevel >= level;
  return n;
}

}  // namespace

class proTechnologyTest : public proScratchTest {
 protected:
  void SetUp() override {
    g_operating.clear();
    g_houseLevels.clear();
    // The base constructor has already reset the hooks and its destructor does so again, so no
    // TearDown is needed.
    proGetEntityHooks().m_pCountOperating = CountOperating;
    m_granary = Add("granary", proCLASS_GRANARY);
    m_house = Add("house", proCLASS_STANDING);
  }
  proBuildingPrototype* Add(const char* name, i32 classID) {
    auto* p = KR_NEW(krMEMCAT_DEFAULT, proBuildingPrototype);
    p->SetName(krString(name));
    p->SetClassID(classID);
    m_buildings.GetRegistry().Add(p);
    return p;
  }
  static void Read(proBuildingPrototype& p, const char* text) {
    krINI ini;
    ini.LoadFromText(krString(text), false);
    p.ReadIni(ini);
  }

  proModuleTree m_trees{nullptr};
  proModuleBuilding m_buildings{nullptr};
  proBuildingPrototype* m_granary = nullptr;
  proBuildingPrototype* m_house = nullptr;
};

TEST_F(proTechnologyTest, ConditionsCountOperatingEntities) {
  proBuildingPrototype none;
  Read(none, "");
  EXPECT_TRUE(none.CheckTechnology());  // no condition: always available

  proBuildingPrototype market;
  // The granary count goes 0, 1, 2 against the 2 required, so only the last check passes; the 9
  // unknown buildings could never be met if they counted.
  Read(market, "[CONDITIONS]\nBuilding1=granary\nBuilding1Nb=2\nBuilding2=unknown\nBuilding2Nb=9\n");
  EXPECT_FALSE(market.CheckTechnology());
  g_operating[m_granary] = 1;
  EXPECT_FALSE(market.CheckTechnology());
  g_operating[m_granary] = 2;
  EXPECT_TRUE(market.CheckTechnology());  // the unknown prototype is skipped

  proBuildingPrototype onlyUnknown;
  Read(onlyUnknown, "[CONDITIONS]\nBuilding1=unknown\n");
  EXPECT_TRUE(onlyUnknown.CheckTechnology());
}

TEST_F(proTechnologyTest, AnyHouseOfTheLevelCountsForAHouseCondition) {
  proBuildingPrototype church;
  Read(church, "[CONDITIONS]\nBuilding1=house\nBuilding1Nb=2\nBuilding1Level=3\n");
  // Levels 3 and 5 reach level 3, which makes the two required; in the next set only the 3 does.
  // The map stays empty, so the houses must come through the house rule.
  g_houseLevels = {3, 2, 5};
  EXPECT_TRUE(church.CheckTechnology());
  g_houseLevels = {3, 2, 1};
  EXPECT_FALSE(church.CheckTechnology());
}

TEST_F(proTechnologyTest, TheMissingTechnologyNamesTheFirstCondition) {
  proBuildingPrototype market;
  Read(market, "[CONDITIONS]\nBuilding1=granary\nBuilding1Nb=5\n");
  // The starting text shows whether the call wrote anything: with one granary it stays, with none
  // it becomes the missing name.
  krWString text = StringToUnicode(krString("unchanged"));
  g_operating[m_granary] = 1;  // one is enough: the count is not asked
  market.GetMissingTechnologyName(text);
  EXPECT_STREQ(UnicodeToString(text).GetText(), "unchanged");
  g_operating.clear();
  market.GetMissingTechnologyName(text);
  EXPECT_STREQ(UnicodeToString(text).GetText(), "granary");
}
