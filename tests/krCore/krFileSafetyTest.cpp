// Saving on a full disk, saving through links, folders and text-mode
// positions in the file layer.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <csignal>
#include <filesystem>
#include <string>

#include "Core/krHDFile.h"
#include "Core/krINI.h"
#include "Core/krIniEditable.h"
#include "Core/krInstruction.h"
#include "Core/krPath.h"
#include "Core/krSafeFile.h"
#include "ForkChild.h"
#include "SmallDisk.h"
#include "krCore/krConfigTestSupport.h"

using namespace krConfigTest;

namespace {

std::vector<std::string> Names(const std::string& folder) {
  std::vector<std::string> names;
  for (const auto& e : fs::directory_iterator(folder)) names.push_back(e.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

TEST(krFileSafetyTest, AFullDiskLeavesEveryFileAsItWasAndTheSaveFails) {
  TempFolder dir;
  SmallDisk::Run(dir.Path(), 64 << 10, [&] {
    const std::string ini = dir / "users.ini";
    WriteFile(ini, "[A]\nX = 1\n");
    WriteFile(ini + ".bak", "old copy");
    WriteFile(dir / "other.bin", "other");
    krIniEditable editable;
    ASSERT_TRUE(editable.Load(ini.c_str()));
    EXPECT_TRUE(editable.SetInt("A", "X", 2));
    SmallDisk::Fill(dir.Path());

    EXPECT_FALSE(editable.Save());
    EXPECT_EQ(ReadFile(ini), "[A]\nX = 1\n");
    EXPECT_EQ(ReadFile(ini + ".bak"), "old copy");
    EXPECT_FALSE(krWriteFileSafely((dir / "other.bin").c_str(), "new", 3));
    EXPECT_EQ(ReadFile(dir / "other.bin"), "other");
    EXPECT_FALSE(krCopyFileSafely((dir / "other.bin").c_str(), ini.c_str()));
    EXPECT_EQ(ReadFile(dir / "other.bin"), "other");

    // A write smaller than the stdio buffer only fails when flushed.
    krHDFile file;
    ASSERT_TRUE(file.Open((dir / "small.txt").c_str(), "wb"));
    EXPECT_EQ(file.Write("0123456789", 1, 10), 10u);
    EXPECT_FALSE(file.Close());
    fs::remove(dir / "small.txt");

    // No temporary file stays behind.
    EXPECT_EQ(Names(dir.Path()), (std::vector<std::string>{"filler", "other.bin", "users.ini", "users.ini.bak"}));
  });
}

TEST(krFileSafetyTest, SavesGoThroughLinksAndKeepTheMode) {
  TempFolder dir;
  const std::string real = dir / "real.ini";
  const std::string link = dir / "users.ini";
  WriteFile(real, "[A]\nX = 1\n");
  fs::permissions(real, fs::perms::owner_read | fs::perms::owner_write);
  fs::create_symlink("real.ini", link);
  // Whatever lies at the old temporary name is neither used nor in the way.
  fs::create_directory(link + ".tmp");

  krIniEditable editable;
  ASSERT_TRUE(editable.Load(link.c_str()));
  EXPECT_TRUE(editable.SetInt("A", "X", 2));
  EXPECT_TRUE(editable.Save());
  EXPECT_TRUE(fs::is_symlink(link));
  EXPECT_EQ(ReadFile(real), "[A]\nX = 2\n");
  EXPECT_EQ(ReadFile(link + ".bak"), "[A]\nX = 1\n");
  EXPECT_EQ(fs::status(real).permissions() & fs::perms::all, fs::perms::owner_read | fs::perms::owner_write);

  // A dangling link: the file it names is created.
  fs::create_symlink("made.bin", dir / "dangling");
  EXPECT_TRUE(krWriteFileSafely((dir / "dangling").c_str(), "abc", 3));
  EXPECT_EQ(ReadFile(dir / "made.bin"), "abc");
  EXPECT_TRUE(fs::is_symlink(dir / "dangling"));
}

TEST(krFileSafetyTest, TheNextSaveClearsWhatAKilledSaveLeftAndNothingElse) {
  TempFolder dir;
  const std::string target = dir / "level.zip";
  WriteFile(target, "old");
  // Killed in the middle of a save: the level stays whole, the temporary
  // file stays behind.
  const ForkChildResult killed = RunInForkedChild([&](int) {
    krSafeFile file;
    if (file.Begin(target.c_str()) && file.Write("half", 4)) ::raise(SIGKILL);
  });
  ASSERT_TRUE(killed.KilledBy(SIGKILL));
  EXPECT_EQ(ReadFile(target), "old");
  ASSERT_EQ(Names(dir.Path()).size(), 2u);

  // Things of a temporary file's name that are no leftover: a save in
  // progress, a link, a folder, a FIFO, and names of another pattern.
  WriteFile(dir / "outside.txt", "keep");
  fs::create_symlink("outside.txt", dir / "level.zip.tmplink00");
  fs::create_directory(dir / "level.zip.tmpfold00");
  ASSERT_EQ(::mkfifo((dir / "level.zip.tmpfifo00").c_str(), 0600), 0);
  WriteFile(dir / "level.zip.tmp12345", "short");
  WriteFile(dir / "level.zip.tmpABCDEF", "upper case");
  WriteFile(dir / "other.zip.tmpabc123", "another target");
  krSafeFile inProgress;
  ASSERT_TRUE(inProgress.Begin(target.c_str()));
  const std::string live = fs::path(inProgress.GetTemporaryPath()).filename().string();

  EXPECT_TRUE(krWriteFileSafely(target.c_str(), "new", 3));
  EXPECT_EQ(ReadFile(target), "new");
  std::vector<std::string> expected = {"level.zip",           "level.zip.tmp12345",  "level.zip.tmpABCDEF",
                                       "level.zip.tmpfifo00", "level.zip.tmpfold00", "level.zip.tmplink00",
                                       "other.zip.tmpabc123", "outside.txt",         live};
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(Names(dir.Path()), expected);
  EXPECT_EQ(ReadFile(dir / "outside.txt"), "keep");

  // The save in progress still ends well.
  EXPECT_TRUE(inProgress.Write("last", 4));
  EXPECT_TRUE(inProgress.Commit());
  EXPECT_EQ(ReadFile(target), "last");
}

TEST(krFileSafetyTest, AReadOnlyTargetRefusesTheSave) {
  TempFolder dir;
  const std::string target = dir / "virtual.vit";
  WriteFile(target, "old");
  fs::permissions(target, fs::perms::owner_read | fs::perms::group_read);
  EXPECT_FALSE(krWriteFileSafely(target.c_str(), "new", 3));
  EXPECT_FALSE(krCopyFileSafely(target.c_str(), (dir / "virtual.vit").c_str()));
  EXPECT_EQ(ReadFile(target), "old");
  EXPECT_EQ(fs::status(target).permissions() & fs::perms::all, fs::perms::owner_read | fs::perms::group_read);
  EXPECT_EQ(Names(dir.Path()), std::vector<std::string>{"virtual.vit"});
  // Writable again, it is replaced.
  fs::permissions(target, fs::perms::owner_write, fs::perm_options::add);
  EXPECT_TRUE(krWriteFileSafely(target.c_str(), "new", 3));
  EXPECT_EQ(ReadFile(target), "new");
}

TEST(krFileSafetyTest, FoldersDoNotOpenAsFiles) {
  TempFolder dir;
  fs::create_directory(dir / "folder.ini");
  for (const char* mode : {"rb", "rt", "r"}) {
    krHDFile file;
    EXPECT_FALSE(file.Open((dir / "folder.ini").c_str(), mode)) << mode;
  }
  krINI ini;
  EXPECT_FALSE(ini.Load((dir / "folder.ini").c_str()));
  krString text;
  EXPECT_FALSE(LoadFileToString(text, (dir / "folder.ini").c_str()));
  krInstruction instructions;
  EXPECT_FALSE(instructions.ExecuteFile((dir / "folder.ini").c_str()));
}

// Names in data may lead to a device that never ends or a FIFO whose open
// waits for a writer: only regular files open. Run in a child that an alarm
// stops, since the faults are a hang and memory without bound.
TEST(krFileSafetyTest, DevicesAndFifosNamedByDataDoNotOpen) {
  TempFolder dir;
  fs::create_symlink("/dev/zero", dir / "zero.ini");
  fs::create_symlink("/dev/urandom", dir / "random.ini");
  ASSERT_EQ(mkfifo((dir / "fifo.ini").c_str(), 0600), 0);
  WriteFile(dir / "child.ini",
            "[#INCLUDE]\nFILE0 = zero.ini\nFILE1 = random.ini\nFILE2 = fifo.ini\nFILE3 = plain.ini\n[S]\nK = 1\n");
  WriteFile(dir / "plain.ini", "[P]\nL = 2\n");
  const ForkChildResult child = RunInForkedChild([&](int fd) {
    alarm(20);
    std::string verdict;
    for (const char* name : {"zero.ini", "random.ini", "fifo.ini"}) {
      for (const char* mode : {"rb", "rt", "r+b", "ab"}) {
        krHDFile file;
        if (file.Open((dir / name).c_str(), mode)) verdict += std::string(name) + " opened " + mode + "; ";
      }
    }
    krINI ini;
    ini.Load((dir / "child.ini").c_str());
    if (!ini.GetString("S", "K") || !ini.GetString("P", "L")) verdict += "own keys lost; ";
    if (krCopyFileSafely((dir / "copy.ini").c_str(), (dir / "fifo.ini").c_str())) verdict += "FIFO copied; ";
    verdict += "done";
    if (write(fd, verdict.data(), verdict.size()) < 0) _exit(3);
  });
  ASSERT_TRUE(WIFEXITED(child.status)) << "stopped by signal "
                                       << (WIFSIGNALED(child.status) ? WTERMSIG(child.status) : 0);
  EXPECT_EQ(child.output, "done");
  EXPECT_TRUE(fs::is_fifo(dir / "fifo.ini"));
}

TEST(krFileSafetyTest, TextModePositionsCountTheBytesReadingReturns) {
  TempFolder dir;
  const std::string path = dir / "lines.txt";
  WriteFile(path, "ab\r\ncd\r\nef\r");  // the last CR has no LF and stays
  krHDFile file;
  ASSERT_TRUE(file.Open(path.c_str(), "rt"));
  char buffer[16] = {};
  ASSERT_EQ(file.Read(buffer, 1, 3), 3u);
  EXPECT_EQ(std::string(buffer, 3), "ab\n");
  EXPECT_EQ(file.GetLength(), 9u);  // "ab\ncd\nef\r"
  EXPECT_EQ(file.Tell(), 3u);
  ASSERT_EQ(file.Read(buffer, 1, 3), 3u);  // reading on after the length
  EXPECT_EQ(std::string(buffer, 3), "cd\n");
  const u32 at = file.Tell();
  EXPECT_EQ(at, 6u);
  EXPECT_EQ(file.Read(buffer, 1, 16), 3u);
  EXPECT_EQ(file.Seek(static_cast<i32>(at), SEEK_SET), 0);
  EXPECT_EQ(file.Read(buffer, 1, 16), 3u);
  EXPECT_EQ(std::string(buffer, 3), "ef\r");
  EXPECT_EQ(file.Seek(-3, SEEK_END), 0);
  EXPECT_EQ(file.Tell(), 6u);
  EXPECT_EQ(GetSizeOfFile(krString(path.c_str())), 11u);  // on disk: the bytes as stored
}

TEST(krFileSafetyTest, FolderWalksDoNotFollowLinks) {
  TempFolder outside;
  WriteFile(outside / "precious.txt", "keep");
  TempFolder dir;
  WriteFile(dir / "data/a.txt", "a");
  fs::create_directory_symlink(outside.Path(), dir / "data/out");
  fs::create_directory_symlink("..", dir / "data/loop");  // a loop back up
  fs::create_directory_symlink(".", dir / "data/self");
  krStringArray list;
  FindFiles(list, krString((dir / "data").c_str()), krString("*.*"), true, true);
  std::vector<std::string> names;
  for (const krString& p : list) names.push_back(p.GetText() + (dir / "data/").size());
  EXPECT_EQ(names, (std::vector<std::string>{"a.txt", "loop", "out", "self"}));
}

}  // namespace
