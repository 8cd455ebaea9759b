// The campaign progress file: its bytes for a new campaign, damaged files
// that keep what was there, the unlock rule, and saving that never forces a
// read-only file.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <set>

#include "Core/krLogChannelManager.h"
#include "GameModeController/gmoCampaignProgress.h"
#include "TestSupport.h"

namespace {

using TestSupport::Get32;
using TestSupport::Put32;

std::vector<gmoProgressPair> NineMissions() {
  std::vector<gmoProgressPair> pairs;
  for (i32 m = 1; m <= 9; ++m) pairs.push_back({m, 0});
  return pairs;
}

// The file image of a progress: last mission, count, then the records.
std::string Image(i32 lastMission, u32 count, const std::vector<gmoProgressRecord>& records) {
  std::string bytes;
  Put32(bytes, static_cast<u32>(lastMission));
  Put32(bytes, count);
  for (const gmoProgressRecord& r : records) {
    Put32(bytes, static_cast<u32>(r.MissionID));
    Put32(bytes, static_cast<u32>(r.SubMissionID));
    bytes += static_cast<char>(r.unlocked);
    bytes += static_cast<char>(r.completed);
  }
  return bytes;
}

std::set<i32> Unlocked(const gmoCampaignProgress& p) {
  std::set<i32> out;
  for (const gmoProgressRecord& r : p.GetRecords())
    if (r.unlocked) out.insert(r.MissionID);
  return out;
}

class CampaignProgress : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!krLogChannelManager::Instance()) {
      m_log = std::make_unique<krLogChannelManager>();
      RegisterStandardLogChannels(m_log.get());
    }
  }
  std::string File() const { return TestSupport::ReadFile(m_folder / gmoCampaignProgress::kFileName); }
  void WriteFile(const std::string& bytes) const {
    TestSupport::WriteFile(m_folder / gmoCampaignProgress::kFileName, bytes);
  }

  std::unique_ptr<krLogChannelManager> m_log;
  TestSupport::TempFolder m_folder;
  TestSupport::CurrentFolder m_here{m_folder.Path()};
};

TEST_F(CampaignProgress, ANewCampaignIsWrittenWithTheDefaultStates) {
  gmoCampaignProgress progress;
  progress.Init(NineMissions());
  std::vector<gmoProgressRecord> expected;
  for (i32 m = 1; m <= 9; ++m)
    expected.push_back({m, 0, static_cast<u8>(m < 4 ? 1 : 0), static_cast<u8>(m == 1 ? 1 : 0)});
  const std::string bytes = File();
  EXPECT_EQ(bytes.size(), 98u);
  EXPECT_EQ(bytes, Image(1, 9, expected));
  EXPECT_TRUE(progress.IsCompleted(1, 0));
  EXPECT_TRUE(progress.IsOpen(2, 0));
  EXPECT_FALSE(progress.IsUnlocked(4, 0));
  EXPECT_FALSE(progress.IsUnlocked(42, 0)) << "a pair without a record";

  // A file that exists is the reference: the list given is not used.
  WriteFile(Image(3, 1, {{5, 0, 1, 0}}));
  gmoCampaignProgress again;
  again.Init(NineMissions());
  EXPECT_EQ(again.GetLastMission(), 3);
  ASSERT_EQ(again.GetRecords().size(), 1u);
  EXPECT_TRUE(again.IsOpen(5, 0));
}

// Files that cannot be a whole progress: what was loaded stays, unless whole
// records can be read, and a count far beyond the file sizes nothing.
TEST_F(CampaignProgress, DamagedFilesKeepWhatTheyCannotReplace) {
  const std::string two = Image(2, 2, {{1, 0, 1, 1}, {2, 0, 1, 0}});
  struct Case {
    const char* name;
    std::string bytes;
    bool loads;
    size_t records;
  } cases[] = {
      {"empty", "", false, 2},
      {"header cut", two.substr(0, 6), false, 2},
      {"no records", Image(4, 0, {}), true, 0},
      {"last record cut", two.substr(0, two.size() - 3), true, 1},
      {"count of 2^32-1", Image(5, 0xFFFFFFFFu, {{7, 0, 1, 0}}), true, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    WriteFile(two);
    gmoCampaignProgress progress;
    ASSERT_TRUE(progress.Load());
    WriteFile(c.bytes);
    TestSupport::LogCapture log({krLOG_WARNING_FILE});
    EXPECT_EQ(progress.Load(), c.loads);
    EXPECT_EQ(progress.GetRecords().size(), c.records);
    if (c.bytes.size() != 8) {
      EXPECT_TRUE(log.Mentions("proc.sec"));
    }
  }
}

// (won mission, sub-mission) -> the missions playable afterwards, starting
// from a new campaign.
TEST_F(CampaignProgress, AWinUnlocksTheNextMissions) {
  struct Case {
    i32 mission, sub;
    std::set<i32> unlocked;
  } cases[] = {
      {1, 7, {1, 2, 3}},    {1, 3, {1, 2, 3}},    {2, 0, {1, 2, 3, 4}}, {3, 0, {1, 2, 3, 4}}, {4, 0, {1, 2, 3, 5, 6}},
      {5, 0, {1, 2, 3, 7}}, {6, 0, {1, 2, 3, 7}}, {7, 0, {1, 2, 3, 9}}, {8, 0, {1, 2, 3}},    {9, 0, {1, 2, 3}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.mission << "," << c.sub);
    std::vector<gmoProgressPair> pairs = NineMissions();
    gmoCampaignProgress progress;
    progress.BuildFromProgression(pairs);
    progress.Reset();
    progress.OnMissionCompleted(c.mission, c.sub);
    std::set<i32> expected = c.unlocked;
    EXPECT_EQ(Unlocked(progress), expected);
    // The won pair is recorded only where it has a record.
    EXPECT_EQ(progress.GetLastMission(), c.sub == 0 ? c.mission : 1);
    // And the file holds what the memory holds.
    gmoCampaignProgress read;
    ASSERT_TRUE(read.Load());
    EXPECT_EQ(Unlocked(read), expected);
    EXPECT_EQ(read.IsCompleted(c.mission, c.sub), c.sub == 0);
  }
}

TEST_F(CampaignProgress, UnlockAllOpensEverythingAndKeepsTheFirstWon) {
  gmoCampaignProgress progress;
  progress.BuildFromProgression({{1, 0}, {2, 0}, {3, 0}});
  progress.SetCompleted(3, 0);
  progress.UnlockAll();
  EXPECT_EQ(File(), Image(3, 3, {{1, 0, 1, 1}, {2, 0, 1, 0}, {3, 0, 1, 0}}));
  gmoCampaignProgress empty;
  empty.UnlockAll();
  EXPECT_EQ(File(), Image(1, 0, {}));
}

TEST_F(CampaignProgress, AReadOnlyFileIsReportedAndLeftAlone) {
  const std::string before = Image(1, 1, {{1, 0, 1, 1}});
  WriteFile(before);
  std::filesystem::permissions(m_folder / gmoCampaignProgress::kFileName, std::filesystem::perms::owner_read);
  gmoCampaignProgress progress;
  ASSERT_TRUE(progress.Load());
  progress.Unlock(1, 0);
  TestSupport::LogCapture log({krLOG_WARNING_FILE});
  EXPECT_FALSE(progress.Save());
  EXPECT_TRUE(log.HasPart(krLOG_WARNING_FILE, "read-only"));
  EXPECT_EQ(File(), before);
  struct stat st {};
  ASSERT_EQ(::stat(gmoCampaignProgress::kFileName, &st), 0);
  EXPECT_EQ(st.st_mode & 0222, 0u) << "the file was made writable";
}

}  // namespace
