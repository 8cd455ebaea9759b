// "campaign.ini": each list ends at the first gap in its numbering, keys
// left out keep their defaults, and situation names that could leave their
// folder are reported.
#include <gtest/gtest.h>

#include "Core/krINI.h"
#include "Core/krLogChannelManager.h"
#include "GameModeController/gmoCampaignMap.h"
#include "TestSupport.h"

namespace {

class CampaignMapFile : public ::testing::Test {
 protected:
  void SetUp() override {
    // One log manager serves the whole process, so the fixture makes its own only when none exists
    // yet, and m_log then owns it for the length of one test.
    if (!krLogChannelManager::Instance()) {
      m_log = std::make_unique<krLogChannelManager>();
      RegisterStandardLogChannels(m_log.get());
    }
  }
  // The INI object dies when this returns, so the map handed back has to hold its own copies of
  // the texts.
  gmoCampaignMap Read(const char* text) {
    krINI ini;
    ini.LoadFromText(krString(text), true);
    gmoCampaignMap map;
    map.Read(ini);
    return map;
  }
  std::unique_ptr<krLogChannelManager> m_log;
};

TEST_F(CampaignMapFile, ListsStopAtTheFirstGap) {
  // PROGRESSION2, MISSION3 and ARROW0 are absent. So PROGRESSION3 and MISSION4 are not reached,
  // which leaves 2 progressions and 3 missions, and ARROW1 alone gives an empty list.
  const gmoCampaignMap map = Read(
      "[WATER]\nColor = 10 20 30 40\n"
      "[PROGRESSION0]\nMissionID = 1\nSubMissionID = 7\nFileName = first\n"
      "[PROGRESSION1]\nMissionID = 2\n"
      "[PROGRESSION3]\nMissionID = 9\n"
      "[MISSION0]\nid = 0\nfilename = m1\nmerveille = wonder1\nglow = glow1\nTitle = T1\n"
      "[MISSION1]\nid = 1\nmap = map2\n"
      "[MISSION2]\nid = 2\n"
      "[MISSION4]\nid = 4\n"
      "[OBJECT0]\ndummy = d0\nfilename = boat.sg\n"
      "[ARROW1]\nname = lost\n");
  // The WATER section is present but names no texture: defaults are applied key by key, not
  // section by section.
  EXPECT_STREQ(map.waterTexture.GetText(), "Set_Sky04");
  EXPECT_NE(map.waterColor, gmoCampaignMap::kDefaultWaterColor);
  ASSERT_EQ(map.progressions.size(), 2u);
  EXPECT_EQ(map.progressions[0].SubMissionID, 7);
  EXPECT_STREQ(map.progressions[0].FileName.GetText(), "first");
  EXPECT_EQ(map.progressions[1].MissionID, 2);
  EXPECT_TRUE(map.progressions[1].FileName.IsEmpty());
  ASSERT_EQ(map.missions.size(), 3u);
  EXPECT_STREQ(map.missions[0].merveille.GetText(), "wonder1");
  EXPECT_STREQ(map.missions[0].Title.GetText(), "T1");
  EXPECT_TRUE(map.missions[0].History.IsEmpty());
  EXPECT_STREQ(map.missions[1].map.GetText(), "map2");
  EXPECT_EQ(map.missions[2].id, 2);
  ASSERT_EQ(map.objects.size(), 1u);
  EXPECT_STREQ(map.objects[0].filename.GetText(), "boat.sg");
  EXPECT_TRUE(map.arrows.empty()) << "ARROW0 is missing";
}

TEST_F(CampaignMapFile, AnEmptyFileGivesTheDefaults) {
  const gmoCampaignMap map = Read("");
  EXPECT_STREQ(map.waterTexture.GetText(), "Set_Sky04");
  EXPECT_EQ(map.waterColor, gmoCampaignMap::kDefaultWaterColor);
  EXPECT_TRUE(map.missions.empty());
  EXPECT_TRUE(map.ProgressPairs().empty());
}

TEST_F(CampaignMapFile, NamesThatLeaveTheirFolderAreReported) {
  for (const char* name : {"..", "../x", "..\\..\\x", "/etc/passwd", "C:x", "a/b", "a\tb"}) {
    SCOPED_TRACE(name);
    EXPECT_FALSE(gmoCampaignMap::IsPlainName(name));
  }
  // "..m" only starts like the parent folder. The accented letter is stored as bytes above 127,
  // negative where char is signed, so a control character check must not catch it.
  for (const char* name : {"m1", "Mission 1.v2", "..m", "Ébauche"}) {
    SCOPED_TRACE(name);
    EXPECT_TRUE(gmoCampaignMap::IsPlainName(name));
  }
  TestSupport::LogCapture log({krLOG_WARNING_FILE});
  const gmoCampaignMap map = Read("[MISSION0]\nfilename = ../../home/x\n");
  // Reading only warns about the name; the mission stays in the list, so its index still matches
  // its section.
  ASSERT_EQ(map.missions.size(), 1u);
  EXPECT_TRUE(log.HasPart(krLOG_WARNING_FILE, "MISSION0"));
}

}  // namespace
