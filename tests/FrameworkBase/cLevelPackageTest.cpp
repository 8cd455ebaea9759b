/*
 * Checks how a level archive's extract.ini drives what is unpacked into the temporary folder
 * __THtempory, and the project file level.spj built from it. The fixture's Extract writes an
 * archive, runs the package over it, copies the entries, clears the package and answers the
 * project text, so a test can compare entries, files on disk and project. The extracted files
 * outlive Clear, which is why they can still be read afterwards. Other tests cover refused names,
 * links, the size limit and a full disk.
 */
#include <gtest/gtest.h>

#include <filesystem>

#include "Core/krFileZipDir.h"
#include "FrameworkBase/cLevelPackage.h"
#include "FrameworkBase/wdGlobalIni.h"
#include "FrameworkBase/wdLogChannels.h"
#include "Overlay/Loc/lcTextManager.h"
#include "SmallDisk.h"
#include "wdTestSupport.h"

using namespace wdTest;

namespace {

// These ten lines open every project written here, with or without scripts of the level's own.
// Those follow, one line each, so comparisons are exact down to order and line ends.
const char kDefaultProject[] =
    "..\\data\\general\\Script\\Create_Enemy\\Messages_Common.scp\n"
    "..\\data\\general\\Script\\Create_Enemy\\HelpGold.scp\n"
    "..\\data\\general\\Script\\Create_Enemy\\brigands.scp\n"
    "..\\data\\general\\Script\\Create_Enemy\\villages.scp\n"
    "..\\data\\general\\Script\\Create_Enemy\\fief.scp\n"
    "..\\data\\general\\Script\\Create_Enemy\\fief_techno.scp\n"
    "..\\data\\general\\Script\\Create_Enemy\\invasion_ransom.scp\n"
    "..\\data\\general\\Script\\Create_Enemy\\Cata.scp\n"
    "..\\data\\general\\Script\\Create_Enemy\\Habituation_To_City_Level.scp\n"
    "..\\data\\general\\Script\\Create_Enemy\\Script_InitDefault.scp\n";

// A UTF-16 localisation file with one key.
Bytes TextFile(const std::string& key, const std::string& text, int version = 3) {
  // Widens each character to two bytes, low byte first, after the mark FF FE. The zero high byte
  // is right for plain ASCII, so keep keys and texts to that.
  std::string plain = "#FILE_VERSION " + std::to_string(version) + "\r\n#FIELD_ID " + key + "\r\n" + text + "\r\n";
  Bytes out = {0xFF, 0xFE};
  for (char c : plain) out.insert(out.end(), {u8(c), 0});
  return out;
}

class cLevelPackageTest : public ::testing::Test {
 protected:
  // Writes the archive, extracts it and answers the project's text.
  std::string Extract(const std::vector<std::pair<std::string, Bytes>>& entries) {
    WriteZip("../level.zip", entries);
    krFileZipDir archive;
    EXPECT_TRUE(archive.Open("../level.zip", "rb"));
    m_package.SetArchive(&archive);
    m_extracted = m_package.Extract();
    m_entries.clear();
    // The entries must be copied before Clear, which empties the list. Clear in turn must come
    // before the return, since the package points to the local archive, which is destroyed there.
    for (const cLevelPackageEntry& e : m_package.GetEntries()) m_entries.push_back({e.m_kind, e.m_file.GetText()});
    m_package.Clear();
    return ReadFile("__THtempory/level.spj");
  }
  std::string Temp(const std::string& name) { return ReadFile(std::filesystem::path("__THtempory") / name); }
  // The entries and the answer of the last extraction.
  std::vector<std::pair<u32, std::string>> m_entries;
  bool m_extracted = false;

  ScratchFolder m_folder;
  LogCapture m_log;
  cLevelPackage m_package;
};

TEST_F(cLevelPackageTest, ExtractsUpToTheFirstMissingSectionAndWritesTheProject) {
  const std::string ini =
      "[FILE0]\nfile=story.scp\ntype=SCRIPT\n"
      "[FILE1]\nfile=texts_uk.ini\ntype=Localisation\n"
      "[FILE3]\nfile=late.scp\ntype=SCRIPT\n";
  // Drives the package directly, because the fixture's Extract would already have cleared the
  // archive and the entries checked here.
  krFileZipDir archive;
  WriteZip("../level.zip", {{"extract.ini", ToBytes(ini)},
                            {"story.scp", ToBytes("void InitGame() {}")},
                            {"texts_uk.ini", ToBytes("uk")},
                            {"late.scp", ToBytes("late")}});
  ASSERT_TRUE(archive.Open("../level.zip", "rb"));
  m_package.SetArchive(&archive);
  EXPECT_TRUE(m_package.Extract());
  EXPECT_EQ(m_package.GetArchive(), &archive);
  std::vector<std::pair<u32, std::string>> entries;
  for (const cLevelPackageEntry& e : m_package.GetEntries()) entries.push_back({e.m_kind, e.m_file.GetText()});
  // FILE2 is absent, so reading stops there and FILE3 is ignored although late.scp is in the
  // archive. The kind is 1 for a script and 2 for a localisation, whatever the case of the type. A
  // localisation file gets no line in the project.
  EXPECT_EQ(entries, (std::vector<std::pair<u32, std::string>>{{1, "story.scp"}, {2, "texts_uk.ini"}}));
  EXPECT_EQ(Temp("story.scp"), "void InitGame() {}");
  EXPECT_EQ(Temp("texts_uk.ini"), "uk");
  EXPECT_FALSE(std::filesystem::exists("__THtempory/late.scp"));
  EXPECT_EQ(Temp("level.spj"), std::string(kDefaultProject) + "__THtempory\\story.scp\n");
  m_package.Clear();
  EXPECT_EQ(m_package.GetArchive(), nullptr);
  EXPECT_TRUE(m_package.GetEntries().empty());
  EXPECT_TRUE(std::filesystem::exists("__THtempory/story.scp"));  // files stay until the next deletion
}

TEST_F(cLevelPackageTest, TypesFileReuseAndMissingEntries) {
  const std::string ini =
      "[FILE0]\nfile=low.scp\ntype=script\n"
      "[FILE1]\nfile=notes.txt\n"  // no type: nothing extracted
      "[FILE2]\nfile=map.dat\ntype=DATA\n"
      "[FILE3]\ntype=SCRIPT\n"  // no file: the previous name again
      "[FILE4]\nfile=absent.scp\ntype=SCRIPT\n";
  std::string project = Extract({{"extract.ini", ToBytes(ini)},
                                 {"low.scp", ToBytes("low")},
                                 {"notes.txt", ToBytes("n")},
                                 {"map.dat", ToBytes("m")}});
  // FILE0 gives a script. FILE1 has no type and is skipped without ending the list. FILE2 is DATA,
  // kind 0, written to disk but not to the project. FILE3 takes over the name map.dat as a script,
  // so that name does enter the project. FILE4 is not in the archive, yet gets an entry, an empty
  // file and a project line.
  EXPECT_EQ(m_entries, (std::vector<std::pair<u32, std::string>>{
                           {1, "low.scp"}, {0, "map.dat"}, {1, "map.dat"}, {1, "absent.scp"}}));
  EXPECT_FALSE(std::filesystem::exists("__THtempory/notes.txt"));
  EXPECT_EQ(Temp("map.dat"), "m");
  EXPECT_TRUE(std::filesystem::exists("__THtempory/absent.scp"));
  EXPECT_EQ(Temp("absent.scp"), "");
  EXPECT_EQ(project,
            std::string(kDefaultProject) + "__THtempory\\low.scp\n__THtempory\\map.dat\n__THtempory\\absent.scp\n");
}

TEST_F(cLevelPackageTest, WithoutScriptsTheProjectHoldsTheTenDefaults) {
  EXPECT_EQ(
      Extract({{"extract.ini", ToBytes("[FILE0]\nfile=a_uk.ini\ntype=LOCALISATION\n")}, {"a_uk.ini", ToBytes("x")}}),
      kDefaultProject);
}

TEST_F(cLevelPackageTest, ALevelWithoutExtractIniHasNoPackage) {
  // Stands for a file left by an earlier level. It must go even when the new level has nothing to
  // extract, since StoreTempFolder would otherwise save it with that level.
  WriteFile("__THtempory/stale.scp", "old");
  EXPECT_EQ(Extract({{"tcBrushModule.situation.auto", U32(24)}}), "");
  EXPECT_FALSE(std::filesystem::exists("__THtempory/extract.ini"));
  EXPECT_FALSE(std::filesystem::exists("__THtempory/stale.scp"));
  EXPECT_TRUE(m_entries.empty());
}

TEST_F(cLevelPackageTest, NamesThatLeaveTheTemporaryFolderAreRefused) {
  for (const char* name : {"..\\evil.scp", "../evil.scp", "sub/evil.scp", "sub\\evil.scp", "C:evil.scp", "/evil.scp",
                           "\\evil.scp", "..", "."}) {
    SCOPED_TRACE(name);
    m_log.Clear();
    // The archive really holds an entry under the refused name, so it is the name check that stops
    // it and not a failed lookup. The section gives no entry, but the project is still written
    // with its defaults.
    std::string project = Extract({{"extract.ini", ToBytes(std::string("[FILE0]\nfile=") + name + "\ntype=SCRIPT\n")},
                                   {name, ToBytes("payload")}});
    EXPECT_EQ(project, kDefaultProject);
    EXPECT_TRUE(m_entries.empty());
    EXPECT_TRUE(m_log.Has(std::string("[cLevelPackage] FILE0 : file name <") + name + "> refused"));
    EXPECT_FALSE(std::filesystem::exists("evil.scp"));
    EXPECT_FALSE(std::filesystem::exists("../evil.scp"));
    EXPECT_FALSE(std::filesystem::exists("/evil.scp"));
    EXPECT_FALSE(std::filesystem::exists("__THtempory/sub"));
  }
  EXPECT_TRUE(cLevelPackage::IsPlainFileName(krString("story.scp")));
  // Two leading dots are accepted within a longer name; what is refused above is a bare . or ..
  // and names with a separator or a drive.
  EXPECT_TRUE(cLevelPackage::IsPlainFileName(krString("..story.scp")));
}

TEST_F(cLevelPackageTest, TextsLoadInTheConfiguredLanguageWithTheUkFallback) {
  struct Case {
    const char* language;  // null: no key
    int frenchVersion;
    const char* expected;
  };
  // One manager serves the three cases, so the second must replace the bonjour left by the first.
  // With the French file at version 9, or with no language set, the text comes from level_uk.ini.
  lcTextManager texts;
  m_package.SetTextManager(&texts);
  for (const Case& c : {Case{"FR", 3, "bonjour"}, Case{"fr", 9, "hello"}, Case{nullptr, 3, "hello"}}) {
    SCOPED_TRACE(c.language ? c.language : "default");
    krINI global;
    global.LoadFromText(
        krString(c.language ? (std::string("[DISPLAY_PARAM]\nLANGUAGE=") + c.language + "\n").c_str() : ""), false);
    wdGlobalIni = &global;
    Extract({{"extract.ini", ToBytes("[FILE0]\nfile=level_fr.ini\ntype=LOCALISATION\n"
                                     "[FILE1]\nfile=level_uk.ini\ntype=LOCALISATION\n")},
             {"level_fr.ini", TextFile("GREETING", "bonjour", c.frenchVersion)},
             {"level_uk.ini", TextFile("GREETING", "hello")}});
    // The global points to this iteration's local ini, so it must be reset before that goes out of
    // scope.
    wdGlobalIni = nullptr;
    // The key was written as GREETING and is found as greeting, so the lookup ignores case.
    EXPECT_EQ(UnicodeToString(texts.GetText("greeting")).GetText(), std::string(c.expected));
  }
}

TEST_F(cLevelPackageTest, StoringTheTemporaryFolderAddsItsFilesByName) {
  Extract({{"extract.ini", ToBytes("[FILE0]\nfile=story.scp\ntype=SCRIPT\n")}, {"story.scp", ToBytes("s")}});
  krFileZipDir save;
  ASSERT_TRUE(save.Open("../save.ths", "wbpk"));
  EXPECT_TRUE(m_package.StoreTempFolder(&save));
  save.Close();
  auto entries = ReadZip("../save.ths");
  // One script makes three entries: the script, the project, and extract.ini itself, which
  // extraction also leaves in the folder.
  ASSERT_EQ(entries.size(), 3u);
  EXPECT_EQ(entries["story.scp"], ToBytes("s"));
  EXPECT_EQ(entries["extract.ini"], ToBytes("[FILE0]\nfile=story.scp\ntype=SCRIPT\n"));
  EXPECT_EQ(entries["level.spj"], ToBytes(std::string(kDefaultProject) + "__THtempory\\story.scp\n"));
  EXPECT_FALSE(m_package.StoreTempFolder(nullptr));
}

TEST_F(cLevelPackageTest, LinksInTheTemporaryFolderAreNeitherFollowedNorWrittenThrough) {
  const std::filesystem::path outside = m_folder.Root() / "outside";
  WriteFile(outside / "precious.txt", "keep");
  WriteFile(outside / "target.scp", "target");
  std::filesystem::create_directories("__THtempory");
  // Two kinds of link are set up: a folder link that a recursive delete could follow, and file
  // links that a write could go through to target.scp.
  std::filesystem::create_directory_symlink(outside, "__THtempory/out");
  std::filesystem::create_symlink(outside / "target.scp", "__THtempory/story.scp");
  std::filesystem::create_symlink(outside / "target.scp", "__THtempory/level.spj");
  WriteFile("__THtempory/stale.txt", "old");
  m_package.DeleteTempFolder();
  EXPECT_EQ(ReadFile(outside / "precious.txt"), "keep");
  EXPECT_FALSE(std::filesystem::exists("__THtempory/stale.txt"));
  EXPECT_TRUE(std::filesystem::is_symlink("__THtempory/out"));

  // A file that cannot be written leaves the package unextracted.
  Extract({{"extract.ini", ToBytes("[FILE0]\nfile=story.scp\ntype=SCRIPT\n")}, {"story.scp", ToBytes("evil")}});
  EXPECT_FALSE(m_extracted);
  EXPECT_EQ(ReadFile(outside / "target.scp"), "target");
  EXPECT_TRUE(m_log.Has("[cLevelPackage] <__THtempory\\story.scp> is a link : not written"));
  // With the script's link gone, story.scp no longer stops the extraction, which now fails on the
  // other link, level.spj. Both attempts must end unextracted with target.scp unchanged.
  std::filesystem::remove("__THtempory/story.scp");
  Extract({{"extract.ini", ToBytes("[FILE0]\nfile=story.scp\ntype=SCRIPT\n")}, {"story.scp", ToBytes("evil")}});
  EXPECT_FALSE(m_extracted);
  EXPECT_TRUE(m_log.Has("[cLevelPackage] <__THtempory\\level.spj> is a link : not written"));
  EXPECT_EQ(ReadFile(outside / "target.scp"), "target");
  EXPECT_EQ(ReadFile(outside / "precious.txt"), "keep");
}

// At the end of a run the temporary folder goes once emptied, its emptied
// sub-folders with it; a link in it is not followed, and keeps it.
TEST_F(cLevelPackageTest, TheEmptiedFolderGoesAtTheEnd) {
  Extract({{"extract.ini", ToBytes("[FILE0]\nfile=story.scp\ntype=SCRIPT\n")}, {"story.scp", ToBytes("s")}});
  std::filesystem::create_directories("__THtempory/sub/deeper");
  WriteFile("__THtempory/sub/deeper/old.txt", "old");
  m_package.RemoveTempFolder();
  EXPECT_FALSE(std::filesystem::exists("__THtempory"));

  const std::filesystem::path outside = m_folder.Root() / "outside";
  WriteFile(outside / "precious.txt", "keep");
  std::filesystem::create_directories("__THtempory");
  std::filesystem::create_directory_symlink(outside, "__THtempory/out");
  m_package.RemoveTempFolder();
  EXPECT_TRUE(std::filesystem::is_symlink("__THtempory/out"));
  EXPECT_EQ(ReadFile(outside / "precious.txt"), "keep");
}

// A small archive may declare entries of any size (deflate packs a run of
// zeros a thousand to one), and may list one entry many times: what a
// package writes is bounded in all, and a package past the bound is refused
// whole.
TEST_F(cLevelPackageTest, APackageDeclaringMoreThanTheLimitIsRefusedWhole) {
  const u64 entry = u64{1} << 20;
  // The sections all name the same 1 MiB entry. One more than the limit divided by that size is
  // sure to pass the limit, although on disk they would be a single file: what counts is the sum
  // over the sections.
  const u64 times = cLevelPackage::kMaxExtractedBytes / entry + 1;
  std::string ini;
  for (u64 i = 0; i < times; ++i) ini += "[FILE" + std::to_string(i) + "]\nfile=big.scp\ntype=SCRIPT\n";
  Extract({{"extract.ini", ToBytes(ini)}, {"big.scp", Bytes(entry, 0)}});
  EXPECT_FALSE(m_extracted);
  EXPECT_TRUE(m_entries.empty());
  EXPECT_FALSE(std::filesystem::exists("__THtempory/big.scp"));
  EXPECT_FALSE(std::filesystem::exists("__THtempory/level.spj"));
  EXPECT_TRUE(m_log.HasOn(wdLOG_EDITOR_ERROR));

  // Up to the limit it extracts.
  ini.clear();
  // The condition i + 2 < times leaves times - 2 sections, so the total is at least 1 MiB below
  // the limit. Each section makes an entry even though big.scp is one file.
  for (u64 i = 0; i + 2 < times; ++i) ini += "[FILE" + std::to_string(i) + "]\nfile=big.scp\ntype=SCRIPT\n";
  // Without this, the error logged for the refused package would fail the last check.
  m_log.Clear();
  Extract({{"extract.ini", ToBytes(ini)}, {"big.scp", Bytes(entry, 0)}});
  EXPECT_TRUE(m_extracted);
  EXPECT_EQ(m_entries.size(), times - 2);
  EXPECT_EQ(std::filesystem::file_size("__THtempory/big.scp"), entry);
  EXPECT_FALSE(m_log.HasOn(wdLOG_EDITOR_ERROR));
}

TEST_F(cLevelPackageTest, APackageThatDoesNotFitOnTheDiskIsRefused) {
  std::filesystem::create_directories(cLevelPackage::kTempFolder);
  const std::string folder = (std::filesystem::current_path() / cLevelPackage::kTempFolder).string();
  SmallDisk::Run(folder, 64 << 10, [&] {
    // This makes 262144 bytes against a disk of 65536, so a.scp fits and big.scp does not. The
    // first script must be gone as well, since a package is kept whole or not at all.
    Bytes script(256 << 10);
    for (size_t i = 0; i < script.size(); ++i) script[i] = static_cast<u8>('a' + i % 23);
    Extract({{"extract.ini", ToBytes("[FILE0]\nfile=a.scp\ntype=SCRIPT\n[FILE1]\nfile=big.scp\ntype=SCRIPT\n")},
             {"a.scp", ToBytes("void A() {}")},
             {"big.scp", script}});
    EXPECT_FALSE(m_extracted);
    EXPECT_TRUE(m_entries.empty());
    EXPECT_FALSE(std::filesystem::exists("__THtempory/a.scp"));
    EXPECT_FALSE(std::filesystem::exists("__THtempory/big.scp"));
  });
}

}  // namespace
