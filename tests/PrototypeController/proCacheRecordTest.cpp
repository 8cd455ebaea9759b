#include <gtest/gtest.h>

#include <string>

#include "Core/krStreamBin.h"
#include "PrototypeController/proBuildingPrototype.h"
#include "PrototypeController/proConstructionMenu.h"
#include "PrototypeController/proPuppetLinks.h"
#include "PrototypeController/proSceneDef.h"
#include "PrototypeController/proTreePrototype.h"
#include "PrototypeController/simEntitySimParamsEx.h"
#include "PrototypeController/simTransmitter.h"
#include "proTestSupport.h"

namespace {

template <class T>
u32 ReadRecord(T& prototype, const std::string& bytes) {
  krStreamBin in;
  in.SetData(reinterpret_cast<const u8*>(bytes.data()), static_cast<u32>(bytes.size()));
  in.SetSerializeMode(krSERIALIZE_LOAD);
  prototype.Serialize(in);
  return in.Tell();
}

}  // namespace

class proCacheRecordTest : public proScratchTest {};

TEST_F(proCacheRecordTest, ABarePrototypeWritesItsSubRecordFlagsZero) {
  proTreePrototype bare;
  const std::string bytes = TestSupport::SaveRecord(bare);
  // Version, key, then the transmitter, animation, links and enemy flags.
  EXPECT_EQ(bytes.substr(0, 12), std::string("\0\0\0\0\0\0\0\0\0\0\0\0", 12));
  // The name follows: u32 8 then "No Name" and its zero.
  EXPECT_EQ(TestSupport::Get32(bytes, 12), 8u);
  EXPECT_EQ(bytes.substr(16, 8), std::string("No Name\0", 8));
  // The unit part after the base part: version, the state models (a zero
  // flag each), then the construction-panel and scene flags.
  const size_t unit = TestSupport::SaveRecord(static_cast<proPrototype&>(bare)).size();
  const u32 models = TestSupport::Get32(bytes, unit + 4);
  ASSERT_LT(unit + 8 + models + 2, bytes.size());
  EXPECT_EQ(bytes.substr(unit + 8, models + 2), std::string(models + 2, '\0'));
  proTreePrototype again;
  EXPECT_EQ(ReadRecord(again, bytes), bytes.size());  // the unit record and the trailer
  EXPECT_EQ(again.m_pTransmitter, nullptr);
  EXPECT_EQ(again.m_pScene, nullptr);
  EXPECT_EQ(TestSupport::SaveRecord(again), bytes);
}

TEST_F(proCacheRecordTest, AReadBuildingComesBackWhole) {
  krINI ini;
  ini.LoadFromText(krString("[IDENTITY]\nThumbnail=t.tga\n[SIM]\nConstructionCost=12\nFaithImpact=3\n"
                            "UpgradeNextLevel0=big\n[CONDITIONS]\nBuilding1=granary\nBuilding1Nb=2\n"
                            "[POSING]\nInvalidSoilType=rock\n[GRAPHIC]\nNbRandomSmoke=1\nSmoke_1=s\n"
                            "Carpet_evolution0=Military\nLodDistance=1 2\n[PUPPETS]\nHasPuppet=1\nName=miller\n"
                            "[SCENE]\npuppet=farmer\nanim0=applause\nmilitary=1\n[PUPPETLINK]\nwalk=farmer\n"),
                   false);
  proBuildingPrototype b;
  b.SetName(krString("mill"));
  b.ReadIni(ini);
  b.SetClassID(proCLASS_WORKER);
  const std::string bytes = TestSupport::SaveRecord(b);
  proBuildingPrototype again;
  EXPECT_EQ(ReadRecord(again, bytes), bytes.size());
  EXPECT_STREQ(again.GetName().GetText(), "mill");
  EXPECT_STREQ(again.GetThumbnail().GetText(), "t.tga");
  EXPECT_EQ(again.GetClassID(), proCLASS_WORKER);
  EXPECT_EQ(again.m_constructionCost, 12.f);
  ASSERT_NE(again.m_pTransmitter, nullptr);
  EXPECT_EQ(again.m_pTransmitter->GetReal("FaithImpact"), 3.f);
  EXPECT_EQ(again.m_pTransmitter->m_conditionCounts, (krVector<i32>{2}));
  EXPECT_EQ(again.m_upgradeNames.size(), 1u);
  EXPECT_EQ(again.m_invalidSoils, (krVector<i32>{proSOIL_ROCK}));
  EXPECT_EQ(again.m_smokes.size(), 1u);
  EXPECT_EQ(again.GetCarpetForState(0), 13);
  EXPECT_EQ(again.m_lodDistances.size(), 2u);
  EXPECT_STREQ(again.m_puppetName.GetText(), "miller");
  ASSERT_NE(again.m_pScene, nullptr);
  EXPECT_STREQ(again.m_pScene->m_puppet.GetText(), "farmer");
  EXPECT_EQ(again.m_pScene->m_animations, b.m_pScene->m_animations);
  EXPECT_TRUE(again.m_pScene->m_bMilitary);
  // No puppet manager: the links hold their 21 activities, none resolved.
  ASSERT_NE(again.m_pPuppetLinks, nullptr);
  EXPECT_EQ(again.m_pPuppetLinks->m_activities.size(), 21u);
  EXPECT_EQ(TestSupport::SaveRecord(again), bytes);
}

// A record cut short or with absurd counts and lengths reads what it can and
// sizes nothing from them.
TEST_F(proCacheRecordTest, TruncatedAndHostileRecords) {
  krINI ini;
  ini.LoadFromText(krString("[SIM]\nUpgradeNextLevel0=big\n"), false);
  proBuildingPrototype b;
  b.ReadIni(ini);
  const std::string bytes = TestSupport::SaveRecord(b);
  for (size_t cut : {size_t{0}, size_t{3}, size_t{13}, bytes.size() / 2, bytes.size() - 1}) {
    proBuildingPrototype part;
    EXPECT_LE(ReadRecord(part, bytes.substr(0, cut)), cut);
  }
  // No sub-records, then a name whose length is 0xFFFFFFFF.
  std::string longName(12, '\0');
  TestSupport::Put32(longName, 0xFFFFFFFFu);
  proTreePrototype named;
  EXPECT_LE(ReadRecord(named, longName), longName.size());
  EXPECT_STREQ(named.GetName().GetText(), "No Name");
}

// A bonus building read from its INI or from its record gets one button of
// the bonus bar, never a menu entry, and keeps its panel name.
TEST_F(proCacheRecordTest, ABonusBuildingIsRegisteredOnce) {
  proConstructionMenuHooks& menu = proConstructionMenuHooks::Get();
  const wdServiceOwner owner;
  int buttons = 0, entries = 0;
  menu.addBonusButton.Set(&owner, [&](proPrototype*) { ++buttons; });
  menu.attach.Set(&owner, [&](const krString&, proPrototype*) -> gmoConstructionNode* {
    ++entries;
    return nullptr;
  });
  krINI ini;
  ini.LoadFromText(krString("[SIM]\nBonusBuilding=1\n[MENU]\nPanelID=Farms\n"), false);
  proBuildingPrototype b;
  b.ReadIni(ini);
  EXPECT_EQ(buttons, 1);
  const std::string bytes = TestSupport::SaveRecord(b);
  proBuildingPrototype again;
  EXPECT_EQ(ReadRecord(again, bytes), bytes.size());
  EXPECT_EQ(buttons, 2);
  EXPECT_EQ(entries, 0);
  EXPECT_EQ(TestSupport::SaveRecord(again), bytes);
}
