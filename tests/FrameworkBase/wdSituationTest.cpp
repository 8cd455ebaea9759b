/*
 * Saves and loads the situation of a small test world through real zip archives, then checks the
 * entries, the save report, the log and the files left in the folder. A test adds controllers and
 * modules to the fixture's world, sets the payload or the answer a module gives, runs the save or
 * load and reads the result back. Two rules recur: a failed save leaves the earlier file byte for
 * byte as it was, and a bad entry does not keep later modules from loading. The situation version,
 * developer mode and level package are globals shared with the code under test, so their values
 * matter to the order of steps.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <filesystem>
#include <memory>
#include <tuple>

#include "Core/krFileZipDir.h"
#include "ForkChild.h"
#include "FrameworkBase/cLevelPackage.h"
#include "FrameworkBase/cLinkTable.h"
#include "FrameworkBase/wdLogChannels.h"
#include "FrameworkBase/wdSituationVersion.h"
#include "FrameworkBase/wdSituationWriter.h"
#include "FrameworkBase/wdWorldInstanceBase.h"
#include "SmallDisk.h"
#include "wdSituationFixture.h"
#include "wdTestSupport.h"
#include "wdTestWorld.h"

using namespace wdTest;

namespace {

// "quiet" has nothing to save and gets no entry, while "empty" saves a payload of no bytes and
// still gets one, holding just the version. Entries follow the order of controllers, then of their
// modules.
TEST_F(wdSituationTest, SavingWritesOneDeflatedEntryPerModuleThatHasDataDatedWithTheSave) {
  TestController* first = AddController("first");
  first->AddModule("tcBrushModule")->m_payload = ToBytes("abc");
  first->AddModule("quiet")->m_save = TestModule::Save::NothingToSave;
  AddController("second")->AddModule("empty");

  krDateTime before, after;
  before.SetToNow();
  ASSERT_TRUE(m_world.SaveSituationFile("../level.zip", "wb"));
  after.SetToNow();
  EXPECT_EQ(EntryNames("../level.zip"),
            (std::vector<std::string>{"tcBrushModule.situation.auto", "empty.situation.auto"}));
  auto entries = ReadZip("../level.zip");
  // Four version bytes, lowest first, come ahead of the payload: 24 0 0 0 reads as 24.
  EXPECT_EQ(entries["tcBrushModule.situation.auto"], (Bytes{24, 0, 0, 0, 'a', 'b', 'c'}));
  EXPECT_EQ(entries["empty.situation.auto"], (Bytes{24, 0, 0, 0}));

  krFileZipDir zip;
  ASSERT_TRUE(zip.Open("../level.zip", "rb"));
  ASSERT_TRUE(zip.LocateFile("tcBrushModule.situation.auto"));
  unz_entry_state state{};
  ASSERT_TRUE(zip.GetCurrentFileInfo(&state, nullptr));
  // Method 8 is deflate in the zip format; a stored entry would have 0 here.
  EXPECT_EQ(state.info.compression_method, 8u);
  EXPECT_EQ(state.info.flag & 6u, 2u);  // deflate level 8 or 9
  // Each entry's date is the save's time (DOS dates count seconds by two).
  auto stamp = [](const krDateTime& d, u32 second) {
    return std::make_tuple(d.GetYear(), d.GetMonth(), d.GetDay(), d.GetHour(), d.GetMinute(), second);
  };
  for (const char* name : {"tcBrushModule.situation.auto", "empty.situation.auto"}) {
    const krDateTime date = zip.GetFileDateTime(name);
    // The lower bound is rounded down to an even second, as the entry's date is: a save begun at
    // second 13 may be dated 12, and 13 & ~1 is 12. The upper bound needs no rounding, since
    // rounding down cannot pass it. Tuples compare from the year onwards, so a minute that turns
    // during the save does no harm.
    EXPECT_GE(stamp(date, date.GetSecond()), stamp(before, before.GetSecond() & ~1u)) << name;
    EXPECT_LE(stamp(date, date.GetSecond()), stamp(after, after.GetSecond())) << name;
  }
  EXPECT_FALSE(std::filesystem::exists("../level.zip.tmp"));
}

TEST_F(wdSituationTest, TheSaveAnswerAndReportTellNothingToSaveFromFailures) {
  struct Case {
    TestModule::Save second;
    bool openArchive;
    bool answer;
    wdSaveReport report;
  };
  // The report's numbers are entries written, modules without data, serializer failures and write
  // failures. In the last row the archive was never opened, so both modules count as write
  // failures. The first module is good in every row, so in the middle rows its entry is the 1 that
  // is written.
  const Case cases[] = {
      {TestModule::Save::Payload, true, true, {2, 0, 0, 0}},
      {TestModule::Save::NothingToSave, true, false, {1, 1, 0, 0}},
      {TestModule::Save::FailAfterWriting, true, false, {1, 0, 1, 0}},
      {TestModule::Save::Payload, false, false, {0, 0, 0, 2}},
  };
  TestController* controller = AddController("c");
  controller->AddModule("one")->m_payload = ToBytes("1");
  TestModule* second = controller->AddModule("two");
  second->m_payload = ToBytes("2");
  for (const Case& c : cases) {
    second->m_save = c.second;
    krFileZipDir archive;
    if (c.openArchive) {
      ASSERT_TRUE(archive.Open("../answer.zip", "wb"));
    }
    EXPECT_EQ(m_world.m_bSaveSituation(&archive), c.answer);
    // The same world saves four times, so each save has to start its counts from zero; if they
    // added up, the second row would show 3 entries instead of 1.
    const wdSaveReport& r = m_world.GetSaveReport();
    EXPECT_EQ(r.m_entriesWritten, c.report.m_entriesWritten);
    EXPECT_EQ(r.m_modulesWithoutData, c.report.m_modulesWithoutData);
    EXPECT_EQ(r.m_serializerFailures, c.report.m_serializerFailures);
    EXPECT_EQ(r.m_writeFailures, c.report.m_writeFailures);
    // The answer alone cannot tell the second row from the third, as both are false. IsComplete
    // can: a module without data leaves the save complete, a serializer failure does not.
    EXPECT_EQ(r.IsComplete(), c.report.m_serializerFailures == 0 && c.report.m_writeFailures == 0);
  }
  EXPECT_TRUE(m_log.Has("situation entry <one.situation.auto> cannot be written"));
}

TEST_F(wdSituationTest, AFailedSaveKeepsThePreviousSituation) {
  TestModule* module = AddController("c")->AddModule("m");
  module->m_payload = ToBytes("first");
  ASSERT_TRUE(m_world.SaveSituationFile("../keep.ths", "wbpk"));
  const std::string before = ReadFile("../keep.ths");

  module->m_payload = ToBytes("second");
  // The module hands over its bytes before it answers false, so the save fails after work has been
  // done and not at its start.
  module->m_save = TestModule::Save::FailAfterWriting;
  EXPECT_FALSE(m_world.SaveSituationFile("../keep.ths", "wbpk"));
  EXPECT_EQ(ReadFile("../keep.ths"), before);
  EXPECT_FALSE(std::filesystem::exists("../keep.ths.tmp"));

  // The module is good again, which leaves the missing folder as the one cause of the next
  // failure.
  module->m_save = TestModule::Save::Payload;
  EXPECT_FALSE(m_world.SaveSituationFile("../no/such/folder/keep.ths", "wb"));
  EXPECT_EQ(m_world.GetSaveReport().m_writeFailures, 1u);

  // A module with nothing to save does not stop the file from being written.
  module->m_save = TestModule::Save::NothingToSave;
  // This counts as a success, so the earlier situation is replaced, here by an archive without
  // entries.
  EXPECT_TRUE(m_world.SaveSituationFile("../keep.ths", "wbpk"));
  EXPECT_TRUE(EntryNames("../keep.ths").empty());
}

TEST_F(wdSituationTest, ASaveOnAFullDiskFailsAndKeepsThePreviousSituation) {
  TestModule* module = AddController("c")->AddModule("m");
  module->m_payload = Bytes(2000, 7);
  const std::string bin = std::filesystem::current_path().string();
  SmallDisk::Run(bin, 64 << 10, [&] {
    // The process still stands in the folder beneath the mount, so the path has to be entered
    // again to reach the disk of 65536 bytes (64 << 10).
    ASSERT_EQ(chdir(bin.c_str()), 0);  // onto the small disk
    ASSERT_TRUE(m_world.SaveSituationFile("keep.ths", "wbpk"));
    const std::string before = ReadFile("keep.ths");
    // The first save had to come before this, as it is the one that must survive.
    SmallDisk::Fill(".");
    EXPECT_FALSE(m_world.SaveSituationFile("keep.ths", "wbpk"));
    EXPECT_EQ(ReadFile("keep.ths"), before);
    std::vector<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(".")) names.push_back(e.path().filename().string());
    // A directory is listed in no fixed order, so the names are sorted before they are compared. A
    // temporary archive left by the failed save would show up as a third name.
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"filler", "keep.ths"}));
  });
}

// A folder that cannot be written (a read-only file system here, so that
// it holds even for root): the save fails, says why, and the situation
// saved before stays as it was with nothing beside it.
TEST_F(wdSituationTest, ASaveIntoAReadOnlyFolderFailsWithItsReasonAndKeepsTheSituation) {
  TestModule* module = AddController("c")->AddModule("m");
  module->m_payload = ToBytes("first");
  const std::string bin = std::filesystem::current_path().string();
  SmallDisk::Run(bin, 64 << 10, [&] {
    ASSERT_EQ(chdir(bin.c_str()), 0);  // onto the small disk
    ASSERT_TRUE(m_world.SaveSituationFile("keep.ths", "wbpk"));
    const std::string before = ReadFile("keep.ths");
    // The remount turns the mounted disk read-only where it stands, with keep.ths already on it.
    ASSERT_EQ(::mount(nullptr, bin.c_str(), nullptr, MS_REMOUNT | MS_RDONLY, nullptr), 0) << errno;
    module->m_payload = ToBytes("second");
    EXPECT_FALSE(m_world.SaveSituationFile("keep.ths", "wbpk"));
    EXPECT_EQ(m_world.GetSaveReport().m_writeFailures, 1u);
    std::string said;
    for (const auto& r : m_log.Reports()) said += r.message + "\n";
    EXPECT_NE(said.find("cannot save <keep.ths> : "), std::string::npos) << said;  // and the system's reason
    EXPECT_NE(said.find("situation <keep.ths> cannot be created"), std::string::npos) << said;
    EXPECT_EQ(ReadFile("keep.ths"), before);
    std::vector<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(".")) names.push_back(e.path().filename().string());
    EXPECT_EQ(names, std::vector<std::string>{"keep.ths"});
  });
}

TEST_F(wdSituationTest, ASaveKilledHalfWayKeepsTheSituationAndTheNextSaveClearsItsLeftover) {
  TestModule* module = AddController("c")->AddModule("m");
  module->m_payload = ToBytes("first");
  ASSERT_TRUE(m_world.SaveSituationFile("../keep.ths", "wbpk"));
  const std::string before = ReadFile("../keep.ths");
  auto names = [] {
    std::vector<std::string> found;
    for (const auto& e : std::filesystem::directory_iterator("..")) found.push_back(e.path().filename().string());
    std::sort(found.begin(), found.end());
    return found;
  };
  // Taken after the first save, so keep.ths is in the list and a later difference can come only
  // from the saves that follow.
  const std::vector<std::string> folder = names();

  module->m_payload = ToBytes("second");
  // The child works on a copy of the world, but the files it writes are shared with the parent.
  // SIGKILL runs no destructor, so the writer cannot tidy up after itself. Should Open fail, the
  // child ends without the signal and the KilledBy check stops the test.
  const ForkChildResult killed = RunInForkedChild([&](int) {
    wdSituationWriter writer;
    if (writer.Open("../keep.ths", "wbpk")) {
      m_world.m_bSaveSituation(writer.GetArchive());
      ::raise(SIGKILL);  // before the archive is finished and renamed
    }
  });
  ASSERT_TRUE(killed.KilledBy(SIGKILL));
  EXPECT_EQ(ReadFile("../keep.ths"), before);
  EXPECT_EQ(names().size(), folder.size() + 1) << "the killed save's temporary archive";
  EXPECT_TRUE(Load("../keep.ths"));

  module->m_payload = ToBytes("third");
  // The leftover of the killed save must neither stop this one nor outlive it: afterwards the
  // folder lists the same names as before the kill.
  ASSERT_TRUE(m_world.SaveSituationFile("../keep.ths", "wbpk"));
  EXPECT_EQ(names(), folder);
  EXPECT_NE(ReadFile("../keep.ths"), before);
}

TEST_F(wdSituationTest, TheTemporaryArchiveIsNeverWrittenThroughALink) {
  AddController("c")->AddModule("m")->m_payload = ToBytes("data");
  WriteFile("../outside.bin", "outside");
  // The link sits at the name the save uses for its temporary archive. Its target is made absolute
  // because a relative one is resolved from the link's own folder, where "../outside.bin" would
  // point one level too high. Writing through the link would change outside.bin, and renaming it
  // would make level.zip a link.
  std::filesystem::create_symlink(std::filesystem::absolute("../outside.bin"), "../level.zip.tmp");
  ASSERT_TRUE(m_world.SaveSituationFile("../level.zip", "wb"));
  EXPECT_EQ(ReadFile("../outside.bin"), "outside");
  EXPECT_FALSE(std::filesystem::is_symlink("../level.zip"));
  EXPECT_EQ(EntryNames("../level.zip"), (std::vector<std::string>{"m.situation.auto"}));
}

TEST_F(wdSituationTest, LoadingFindsEachEntryOrCallsTheNoDataOperation) {
  TestController* c = AddController("c");
  TestModule* full = c->AddModule("full");
  TestModule* bare = c->AddModule("bare");
  TestModule* empty = c->AddModule("empty");
  TestModule* missing = c->AddModule("missing");
  TestModule* shortOne = c->AddModule("short");
  TestModule* after = c->AddModule("after");
  // An entry is found by the module's name with the suffix or, as for "bare", by the name alone.
  // "missing" has no entry and gets the no-data call. An entry without bytes leads to neither a
  // read nor that call, and two bytes are too few for the four of the version.
  WriteZip("../s.zip", {{"full.situation.auto", Concat({U32(19), ToBytes("xyz")})},
                        {"bare", Concat({U32(20), ToBytes("b")})},
                        {"empty.situation.auto", {}},
                        {"short.situation.auto", {24, 0}},
                        {"after.situation.auto", U32(21)}});
  EXPECT_FALSE(Load("../s.zip"));  // the short entry fails the load, the rest goes on
  EXPECT_EQ(full->m_payload, ToBytes("xyz"));
  EXPECT_EQ(full->m_versionSeen, 19u);
  EXPECT_EQ(bare->m_payload, ToBytes("b"));
  EXPECT_EQ(bare->m_versionSeen, 20u);
  EXPECT_EQ(empty->m_reads + empty->m_noData, 0);
  EXPECT_EQ(missing->m_noData, 1);
  EXPECT_EQ(missing->m_reads, 0);
  EXPECT_EQ(shortOne->m_reads, 0);
  EXPECT_TRUE(m_log.Has("situation entry <short.situation.auto> is shorter than its version"));
  EXPECT_EQ(after->m_reads, 1);
  // Each version is put in the global before its module reads, so the modules saw 19 and 20, and
  // 21 from the last entry stays behind.
  EXPECT_EQ(wdSituationVersion, 21u);
  // The links still run, and just once, although the load as a whole fails.
  EXPECT_EQ(std::count(m_journal.begin(), m_journal.end(), "c.link"), 1);
  EXPECT_EQ(std::count(m_journal.begin(), m_journal.end(), "after.postlink"), 1);

  // The module reads its entry and then refuses it, which fails the load. The same archive loads
  // once the answer is true, so modules without an entry are no failure.
  after->m_answerOnLoad = false;
  WriteZip("../t.zip", {{"after.situation.auto", U32(24)}});
  EXPECT_FALSE(Load("../t.zip"));
  after->m_answerOnLoad = true;
  EXPECT_TRUE(Load("../t.zip"));
}

TEST_F(wdSituationTest, TheAlternateLoadHandsOverTheWholeEntry) {
  TestModule* m = AddController("c")->AddModule("m");
  WriteZip("../alt.zip", {{"m.situation.auto", Concat({U32(3), ToBytes("q")})}});
  // Differs from the 3 in the entry, so the check below would notice if this way of loading took
  // over the entry's version. The module gets all five bytes, version included.
  wdSituationVersion = 24;
  krFileZipDir archive;
  ASSERT_TRUE(archive.Open("../alt.zip", "rb"));
  EXPECT_TRUE(m_controllers[0]->m_bLoadSituationAlt(&archive));
  EXPECT_EQ(m->m_altBytes, Concat({U32(3), ToBytes("q")}));
  EXPECT_EQ(wdSituationVersion, 24u);
  EXPECT_EQ(m->m_reads, 0);
}

TEST_F(wdSituationTest, ShowLoadingTimeLogsEveryModuleEntry) {
  wdWorldInstanceBase::SetShowLoadingTime(true);
  TestController* c = AddController("c");
  c->AddModule("here");
  c->AddModule("gone");
  WriteZip("../time.zip", {{"here.situation.auto", U32(24)}});
  EXPECT_TRUE(Load("../time.zip"));
  auto lines = m_log.On(wdLOG_EDITOR_INFO);
  ASSERT_EQ(lines.size(), 2u);
  // The time measured varies, so the text after it is what gets compared. A module with an entry
  // is logged under the entry's name, one without under its own.
  EXPECT_NE(lines[0].find(" ms : Situation here.situation.auto : "), std::string::npos) << lines[0];
  EXPECT_NE(lines[1].find(" ms : Situation gone : "), std::string::npos) << lines[1];
}

// The editor's eleven controllers: the real general, game-mode and simulation
// controllers among test ones, and the managers the fixed steps call.
TEST_F(wdSituationTest, DeveloperModeSkipsTheLevelPackage) {
  cLevelPackage package;
  g_pLevelPackage = &package;
  WriteZip("../dev.zip", {{"extract.ini", ToBytes("[FILE0]\nfile=a.scp\ntype=SCRIPT\n")}, {"a.scp", ToBytes("x")}});
  for (u8 developer : {1, 0}) {
    g_bDeveloperMode = developer;
    // Without this, a level.spj written by an earlier pass could stand in for one this pass should
    // have made.
    std::filesystem::remove_all(cLevelPackage::kTempFolder);
    EXPECT_TRUE(Load("../dev.zip"));
    // The archive holds no level.spj, so the file can come only from the extraction and shows
    // whether it ran.
    EXPECT_EQ(std::filesystem::exists("__THtempory/level.spj"), developer == 0);
    // Load closes and destroys its archive on return, so a pointer kept here would dangle.
    EXPECT_EQ(package.GetArchive(), nullptr);
    EXPECT_TRUE(package.GetEntries().empty());
  }
  // The package is a local, so the global must not go on pointing at it.
  g_pLevelPackage = nullptr;
}

// The level runs without the files it needs when its package cannot be
// extracted: the load says so.
TEST_F(wdSituationTest, ALevelPackageThatCannotBeExtractedFailsTheLoad) {
  cLevelPackage package;
  g_pLevelPackage = &package;
  const u8 developer = g_bDeveloperMode;
  g_bDeveloperMode = 0;
  const std::string ini = "[FILE0]\nfile=a.scp\ntype=SCRIPT\n";
  WriteZip("../level.zip", {{"extract.ini", ToBytes(ini)}, {"a.scp", ToBytes("x")}});
  // This first load shows that the archive itself is good, so the failure below comes from the
  // blocked file.
  EXPECT_TRUE(Load("../level.zip"));
  // The file it must write is in the way (a folder of that name).
  std::filesystem::remove("__THtempory/a.scp");
  std::filesystem::create_directories("__THtempory/a.scp");
  EXPECT_FALSE(Load("../level.zip"));
  EXPECT_TRUE(m_log.HasOn(wdLOG_EDITOR_ERROR));
  g_bDeveloperMode = developer;
  g_pLevelPackage = nullptr;
}

}  // namespace
