// The mission natives: the campaign mission and the objectives box's keys
// go to the city, destruction locks compare names without case, the
// tutorial end is a flag the city's reset clears, and "iwantunlock" opens
// the whole campaign in its progress file.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>

#include "Core/krINI.h"
#include "GameModeController/gmoStartScenarioScreenModule.h"
#include "GeneralController/genFunctionsScript.h"
#include "ScriptModuleFixture.h"
#include "SimulationController/simCity.h"
#include "TestSupport.h"

namespace {

namespace gfs = genFunctionsScript;

class MissionNatives : public ScriptModuleFixture {
 protected:
  void SetUp() override {
    ScriptModuleFixture::SetUp();
    m_city = std::make_unique<simCity>();
  }
  void TearDown() override {
    m_city.reset();
    ScriptModuleFixture::TearDown();
  }
  std::unique_ptr<simCity> m_city;
};

TEST_F(MissionNatives, TheCityKeepsTheMissionItsKeysAndItsLocks) {
  gfs::SetMissionID(1, 3);
  EXPECT_EQ(m_city->GetMissionId(0), 1);
  EXPECT_EQ(m_city->GetMissionId(1), 3);

  gfs::SetKeyHistory(krString("STORY_KEY"));
  gfs::SetKeyTitle(krString("TITLE_KEY"));
  gfs::SetKeyHistory(krString());  // never held text: no change
  EXPECT_STREQ(m_city->GetKeyHistory().GetText(), "STORY_KEY");
  EXPECT_STREQ(m_city->GetKeyTitle().GetText(), "TITLE_KEY");

  gfs::LockPrototypeDestruction(krString("Granary"), 1);
  gfs::LockPrototypeDestruction(krString("granary"), 7);
  EXPECT_TRUE(m_city->IsPrototypeDestructionLocked("GRANARY"));
  gfs::LockPrototypeDestruction(krString("GRANARY"), 0);
  EXPECT_FALSE(m_city->IsPrototypeDestructionLocked("Granary")) << "one entry, gone";

  gfs::SetTutorialEnd(5);
  EXPECT_TRUE(simCity::IsTutorialEnd());
  m_city->Reset();
  EXPECT_FALSE(simCity::IsTutorialEnd());
  EXPECT_EQ(m_city->GetMissionId(0), -1);
  EXPECT_TRUE(m_city->GetKeyHistory().IsEmpty());

  // Without a city nothing happens.
  m_city.reset();
  gfs::SetMissionID(2, 0);
  gfs::LockPrototypeDestruction(krString("Granary"), 1);
}

TEST_F(MissionNatives, UnlockingOpensTheWholeCampaignOnDisk) {
  gmoStartScenarioScreenModule campaign(nullptr);
  krINI ini;
  ini.LoadFromText(krString("[PROGRESSION0]\nMissionID = 1\n[PROGRESSION1]\nMissionID = 2\n"
                            "[PROGRESSION2]\nMissionID = 5\n"),
                   true);
  campaign.ReadCampaign(&ini);
  EXPECT_FALSE(campaign.IsMissionUnlocked(5));
  gfs::iwantunlock();
  gmoCampaignProgress onDisk;
  ASSERT_TRUE(onDisk.Load());
  for (i32 m : {1, 2, 5}) EXPECT_TRUE(onDisk.IsUnlocked(m, 0)) << m;
  EXPECT_TRUE(onDisk.IsCompleted(1, 0));
  EXPECT_FALSE(onDisk.IsCompleted(2, 0));
}

}  // namespace
