/*
 * Checks path text handling, file and folder work on disk, folder listing, path lookup and the
 * krFile object. The text tests pass literals through the path functions and compare the resulting
 * strings. The disk tests build a small tree in a temporary folder, ask for it in another letter
 * case or with other separators, and confirm the effect through std::filesystem or helper reads.
 * Two things are shared by the whole process: the current folder, which the fixture restores after
 * a test, and the global list of search folders, which the lookup test saves and puts back itself.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <string>
#include <vector>

#include "Core/krFile.h"
#include "Core/krGlobals.h"
#include "Core/krPath.h"
#include "krFileTestSupport.h"

using namespace krFileTest;

namespace {

std::string T(const krString& s) { return s.GetText(); }

std::vector<std::string> Strings(const krStringArray& list) {
  std::vector<std::string> out;
  for (const krString& s : list) out.emplace_back(s.GetText());
  return out;
}

// Both separators count, and the last one splits the path: "a/b\c.txt" gives folder "a/b". Without
// a separator the folder is ".", while "\root" gives an empty one. An extension starts at the last
// dot of the name, so the dot in "dir.old\file" does not count.
TEST(krPath, TakingPathsApart) {
  struct Case {
    const char* path;
    const char* folder;
    const char* name;
    const char* title;
    const char* withoutExtension;
    const char* extension;
  } cases[] = {
      {"a/b\\c.txt", "a/b", "c.txt", "c", "a/b\\c", "txt"},
      {"c.txt", ".", "c.txt", "c", "c", "txt"},
      {"dir.old\\file", "dir.old", "file", "file", "dir.old\\file", ""},
      {"x\\y.tar.gz", "x", "y.tar.gz", "y.tar", "x\\y.tar", "gz"},
      {"\\root", "", "root", "root", "\\root", ""},
      {"folder\\", "folder", "", "", "folder\\", ""},
  };
  for (const Case& c : cases) {
    // One string serves all five calls, so a function that leaves its output alone shows up as a
    // stale answer. For "\root" the folder must really be emptied, not left at "unchanged".
    krString out("unchanged");
    GetFolderOfPath(out, c.path);
    EXPECT_EQ(T(out), c.folder) << c.path;
    GetFileNameOfPath(out, c.path);
    EXPECT_EQ(T(out), c.name) << c.path;
    GetFileTitleOfPath(out, c.path);
    EXPECT_EQ(T(out), c.title) << c.path;
    RemoveExtensionOfPath(out, c.path);
    EXPECT_EQ(T(out), c.withoutExtension) << c.path;
    GetExtensionOfPath(out, c.path);
    EXPECT_EQ(T(out), c.extension) << c.path;
  }

  krString p("a.txt");
  ChangeExtensionOfPath(p, "ini");
  EXPECT_EQ(T(p), "a.ini");
  // An empty extension still leaves the dot behind.
  ChangeExtensionOfPath(p, "");
  EXPECT_EQ(T(p), "a.");

  krString drive, folder, title, extension;
  // The four parts keep their separators and the dot, so joined in order they give the input back.
  SplitPath("c:\\data/fx\\Posing.fx", drive, folder, title, extension);
  EXPECT_EQ(T(drive), "c:");
  EXPECT_EQ(T(folder), "\\data/fx\\");
  EXPECT_EQ(T(title), "Posing");
  EXPECT_EQ(T(extension), ".fx");
  krString keep("k");
  // An empty path leaves the outputs as they were, so one string can stand in for all four.
  SplitPath("", keep, keep, keep, keep);
  EXPECT_EQ(T(keep), "k");
}

TEST(krPath, NormalisingAndCombining) {
  struct Case {
    const char* in;
    const char* normalised;
  } cases[] = {
      {"..\\DATA\\.\\Fx/Posing.FX", "..\\data\\fx\\posing.fx"},
      {"../Data/pack/../Pack/a.ini", "..\\data\\pack\\a.ini"},
      {"..\\..\\Shared\\X.txt", "..\\..\\shared\\x.txt"},
      {"DATA\\FILE.TXT", "data\\file.txt"},
      {"Data/Sub/", "data\\sub\\"},
      {"..foo\\bar", "..foo\\bar"},
  };
  // Both the copying and the in-place form must agree. A step such as "pack/.." cancels out,
  // leading ".." steps stay because nothing precedes them, and "..foo" is an ordinary name. A
  // closing separator survives.
  for (const Case& c : cases) {
    krString out;
    NormalizePath(out, c.in);
    EXPECT_EQ(T(out), c.normalised) << c.in;
    krString same(c.in);
    NormalizePathInPlace(same);
    EXPECT_EQ(T(same), c.normalised) << c.in;
  }

  // Paths of MAX_PATH characters or more are lowered and prettified but not
  // made canonical; the buffer form refuses them.
  const std::string longPath = "..\\DATA\\.\\" + std::string(300, 'X');
  // The input has 310 characters, 10 of prefix and 300 of 'X'. The "\.\" still present in the
  // result shows that the canonical step was skipped.
  krString longOut;
  NormalizePath(longOut, longPath.c_str());
  EXPECT_EQ(T(longOut), "..\\data\\.\\" + std::string(300, 'x'));
  char buffer[kNormalizedPathRoom];
  EXPECT_FALSE(NormalizePathTo(buffer, sizeof(buffer), longPath.c_str()));
  // The result is one character longer than the input, six against five, so a buffer sized to the
  // input would be too small.
  ASSERT_TRUE(NormalizePathTo(buffer, sizeof(buffer), "..\\.."));
  EXPECT_STREQ(buffer, "..\\..\\");

  // A path wholly in capitals is lowered, but one with mixed case keeps its letters and only has
  // its separators turned.
  krString p("C:/DATA/X.TXT");
  PrettifyPath(p);
  EXPECT_EQ(T(p), "c:\\data\\x.txt");
  p = "Data/Mixed.txt";
  PrettifyPath(p);
  EXPECT_EQ(T(p), "Data\\Mixed.txt");

  p = "..\\data";
  MakeFolderPath(p);
  EXPECT_EQ(T(p), "..\\data\\");
  MakeFolderPath(p);
  EXPECT_EQ(T(p), "..\\data\\");

  p = "..\\Data\\.\\x\\..\\y";
  CanonicalizePath(p);
  EXPECT_EQ(T(p), "..\\Data\\y");

  p = "..\\data\\Pack\\";
  // The joined path is made canonical too, so "fx/.." vanishes, while the case of "Pack" is kept.
  // Appending nothing adds no separator.
  AppendToPath(p, "fx/../Posing.fx");
  EXPECT_EQ(T(p), "..\\data\\Pack\\Posing.fx");
  AppendToPath(p, "");
  EXPECT_EQ(T(p), "..\\data\\Pack\\Posing.fx");
  p = "data";
  AppendToPath(p, "sub");
  EXPECT_EQ(T(p), "data\\sub");

  krString out("unchanged");
  // Case is ignored in the comparison, the spelling comes from the first path, and the closing
  // separator is dropped.
  GetCommonPathPrefix(out, "..\\data\\pack\\", "..\\DATA\\pack\\fx\\a.fx");
  EXPECT_EQ(T(out), "..\\data\\pack");
  out = "unchanged";
  GetCommonPathPrefix(out, "", "x");
  EXPECT_EQ(T(out), "unchanged");
  GetRelativePath(out, "..\\data\\pack\\", "..\\data\\pack\\fx\\a.fx");
  EXPECT_EQ(T(out), ".\\fx\\a.fx");
  // The first path names a file, so the walk starts in its folder "b": one step up to "a", then
  // down into "c".
  GetRelativePath(out, "c:\\a\\b\\f.txt", "c:\\a\\c\\g.txt");
  EXPECT_EQ(T(out), "..\\c\\g.txt");

  EXPECT_TRUE(MatchFileSpec("Posing.FX", "*.fx"));
  EXPECT_FALSE(MatchFileSpec("Posing.FX", ""));
  EXPECT_FALSE(MatchFileSpec("", "*"));
}

// The file title is stored as four hex digits per character, while the folder and extension stay
// readable. In "save\00E9.sav" the backslash is the ordinary separator and 00E9 is the
// one-character title, so decoding gives 4 + 1 + 1 + 4 = 10 characters.
TEST(krPath, WideSaveNames) {
  const unsigned short path[] = {'s', 'a', 'v', 'e', '\\', 0xE9, '.', 's', 'a', 'v', 0};
  EXPECT_EQ(T(EncodeWidePath(krWString(path))), "save\\00E9.sav");
  krWString back = DecodeWidePath("save\\00E9.sav");
  ASSERT_EQ(back.GetLength(), 10u);
  for (u32 i = 0; i < 10; ++i) EXPECT_EQ(back[i], path[i]) << i;
  // A name whose case was folded on the way still decodes.
  krWString folded = DecodeWidePath("save\\00e9.sav");
  ASSERT_EQ(folded.GetLength(), 10u);
  EXPECT_EQ(folded[5], 0xE9);

  // A question mark is stored as an underscore, 005F, so this character does not survive the round
  // trip.
  const unsigned short question[] = {'?', 0};
  EXPECT_EQ(T(EncodeWidePath(krWString(question))), "005F");
  krWString underscore = DecodeWidePath("005F");
  ASSERT_EQ(underscore.GetLength(), 1u);
  EXPECT_EQ(underscore[0], '_');

  EXPECT_EQ(T(EncodeWidePath(krWString())), "new file");
  krWString empty = DecodeWidePath("");
  EXPECT_EQ(T(UnicodeToString(empty)), "new file");
  krWString rest = DecodeWidePath("c:\\s\\0041004.x");  // a shorter rest is ignored
  EXPECT_EQ(T(UnicodeToString(rest)), "c:\\s\\A.x");
}

// Each test gets its own tree holding one five-byte file with a mixed-case name. The current
// folder is noted first and restored in TearDown, which runs before the members are destroyed, so
// a test may change folder freely without affecting later ones.
class krPathDiskTest : public ::testing::Test {
 protected:
  void SetUp() override {
    WriteFile(dir / "Data/Sub/file.TXT", "12345");
    char cwd[4096];
    ASSERT_NE(getcwd(cwd, sizeof(cwd)), nullptr);
    m_oldFolder = cwd;
  }
  void TearDown() override { ASSERT_EQ(chdir(m_oldFolder.c_str()), 0); }
  TempFolder dir;
  std::string m_oldFolder;
};

TEST_F(krPathDiskTest, TestingFiles) {
  std::string file = dir / "DATA\\sub\\FILE.txt";
  EXPECT_TRUE(FileExists(file.c_str(), false));
  EXPECT_TRUE(ExistsOnDisk(file.c_str(), true));
  EXPECT_FALSE(FileExists("", true));
  EXPECT_FALSE(FileExists((dir / "none").c_str(), true));
  EXPECT_TRUE(IsFolder((dir / "data\\SUB").c_str()));
  EXPECT_FALSE(IsFolder(file.c_str()));
  EXPECT_EQ(GetSizeOfFile(file.c_str()), 5u);
  // A missing file reports size 0, so the size alone cannot tell it from an empty file.
  EXPECT_EQ(GetSizeOfFile((dir / "none").c_str()), 0u);
  EXPECT_TRUE(IsFileWritable(file.c_str()));
  // The system call needs the exact spelling on a case-sensitive disk, unlike the functions under
  // test.
  chmod((dir / "Data/Sub/file.TXT").c_str(), 0444);
  EXPECT_FALSE(IsFileWritable(file.c_str()));
  chmod((dir / "Data/Sub/file.TXT").c_str(), 0644);

  // 2006-07-01 12:34:56 UTC
  const time_t when = 1151757296;
  // The file clock may count from another epoch than Unix time, hence the conversion.
  std::filesystem::last_write_time(
      dir / "Data/Sub/file.TXT",
      std::filesystem::file_time_type::clock::from_sys(std::chrono::sys_seconds(std::chrono::seconds(when))));
  krDateTime d;
  ASSERT_TRUE(GetFileDateTime(d, file.c_str(), true));
  EXPECT_EQ(d.GetYear(), 2006u);
  EXPECT_EQ(d.GetMonth(), 7u);
  EXPECT_EQ(d.GetDay(), 1u);
  EXPECT_EQ(d.GetHour(), 12u);
  EXPECT_EQ(d.GetMinute(), 34u);
  EXPECT_EQ(d.GetSecond(), 56u);
  tm local;
  // The expected hour comes from the same timestamp in the machine's own zone, so the check holds
  // in any zone.
  localtime_r(&when, &local);
  ASSERT_TRUE(GetFileLocalDateTime(d, file.c_str()));
  EXPECT_EQ(d.GetHour(), static_cast<u32>(local.tm_hour));
  EXPECT_FALSE(GetFileDateTime(d, (dir / "none").c_str(), false));
  // A failed query overwrites the earlier date with the zero date.
  EXPECT_TRUE(d == GetZeroDateTime());
  EXPECT_EQ(d.GetYear(), 0u);
  EXPECT_FALSE(GetFileDateTime(d, "", false));
}

TEST_F(krPathDiskTest, ChangingFiles) {
  EXPECT_TRUE(CreateFolder((dir / "data\\New").c_str()));
  EXPECT_TRUE(std::filesystem::is_directory(dir / "Data/New"));
  EXPECT_TRUE(CreateFolder((dir / "DATA\\SUB").c_str()));              // exists as a folder
  EXPECT_FALSE(CreateFolder((dir / "data\\sub\\file.txt").c_str()));   // exists as a file
  EXPECT_FALSE(CreateFolder((dir / "data\\a\\b").c_str()));            // one level only
  EXPECT_TRUE(CreateFolder((dir / "data\\New\\..\\Two\\.").c_str()));  // canonicalised first
  EXPECT_TRUE(std::filesystem::is_directory(dir / "Data/Two"));

  std::string source = dir / "data\\sub\\file.txt";
  std::string target = dir / "data\\copy.txt";
  EXPECT_TRUE(CopyFileOver(target.c_str(), source.c_str()));
  EXPECT_EQ(ReadFile(dir / "Data/copy.txt"), "12345");
  // A read-only destination is made writable and copied over.
  WriteFile(dir / "Data/Sub/file.TXT", "new");
  chmod((dir / "Data/copy.txt").c_str(), 0444);
  EXPECT_TRUE(CopyFileOver(target.c_str(), source.c_str()));
  EXPECT_EQ(ReadFile(dir / "Data/copy.txt"), "new");
  EXPECT_FALSE(CopyFileOver(target.c_str(), (dir / "none").c_str()));

  // The copy may still be read-only. If the first delete is refused, the file is made writable and
  // deleted again; either way it must be gone for the next check.
  EXPECT_TRUE(DeleteFileAt(target.c_str()) ||
              (chmod((dir / "Data/copy.txt").c_str(), 0644) == 0 && DeleteFileAt(target.c_str())));
  EXPECT_FALSE(DeleteFileNamed(target.c_str()));

  krString before;
  ASSERT_TRUE(GetCurrentFolder(before));
  EXPECT_TRUE(SetCurrentFolder((dir / "DATA").c_str()));
  krString now;
  ASSERT_TRUE(GetCurrentFolder(now));
  // The reported folder has symbolic links resolved and the spelling used on disk, so the expected
  // path is made canonical as well.
  EXPECT_EQ(T(now), std::filesystem::canonical(dir / "Data").string());
  EXPECT_FALSE(SetCurrentFolder((dir / "none").c_str()));
  EXPECT_TRUE(SetCurrentFolder(before));
}

TEST_F(krPathDiskTest, ListingSortsWithoutRegardToCaseAndDropsDoubles) {
  WriteFile(dir / "List/b.TXT", "");
  // Differs from the file before it only in case, so this needs a case-sensitive disk. The lists
  // below keep just "B.txt" of the pair.
  WriteFile(dir / "List/B.txt", "");
  WriteFile(dir / "List/a.txt", "");
  WriteFile(dir / "List/c.ini", "");
  WriteFile(dir / "List/Aa/z.txt", "");
  WriteFile(dir / "List/Aa/Deeper/y.TXT", "");
  std::string asked = dir / "list";
  std::string base = asked;  // listed paths are prettified: '\' throughout
  std::replace(base.begin(), base.end(), '/', '\\');

  krStringArray list;
  FindFiles(list, asked.c_str(), "*.txt", false, true);
  EXPECT_EQ(Strings(list), (std::vector<std::string>{base + "\\a.txt", base + "\\B.txt"}));

  // Sub-folders come in whole, and the whole list is sorted once.
  krStringArray all;
  ListFilesRecursive(all, asked.c_str(), "*");
  // Folders are listed beside their contents. "a.txt" precedes "Aa" because '.' sorts before 'a'
  // once case is ignored.
  EXPECT_EQ(Strings(all), (std::vector<std::string>{base + "\\a.txt", base + "\\Aa", base + "\\Aa\\Deeper",
                                                    base + "\\Aa\\Deeper\\y.TXT", base + "\\Aa\\z.txt",
                                                    base + "\\B.txt", base + "\\c.ini"}));

  krStringArray previous;
  previous.emplace_back("old");
  // The earlier entry "old" must disappear: the listing replaces the contents instead of adding to
  // them.
  ListFiles(previous, asked.c_str(), "*.ini");
  EXPECT_EQ(Strings(previous), std::vector<std::string>{base + "\\c.ini"});

  krStringArray none;
  FindFiles(none, (dir / "missing").c_str(), "*", true, true);
  EXPECT_TRUE(none.empty());
}

TEST_F(krPathDiskTest, ResolveLooksInTheSearchFolders) {
  krString out;
  // A name found nowhere comes back as given.
  ResolvePath(out, "nowhere.txt");
  EXPECT_EQ(T(out), "nowhere.txt");
  std::string direct = dir / "Data/Sub/file.TXT";
  ResolvePath(out, direct.c_str());
  EXPECT_EQ(T(out), direct);
  krGlobals* globals = krGlobals::Instance();
  if (!globals || !globals->GetSearchFolders()) GTEST_SKIP() << "no core globals";
  krStringArray* folders = globals->GetSearchFolders();
  krStringArray saved = *folders;
  folders->clear();
  folders->emplace_back((dir / "Data").c_str());
  folders->emplace_back((dir / "Data/Sub").c_str());
  ResolvePath(out, "FILE.txt");
  // "Data" has no such file directly inside it, so the second search folder supplies the match.
  // The name keeps the spelling that was asked for, not the one on disk.
  EXPECT_EQ(T(out), dir / "Data/Sub" + "/FILE.txt");
  krFile f("file.txt", "rb");
  EXPECT_TRUE(f.IsOpen());
  // A folder made is made where its path says, even when a folder of that
  // name lies in a search folder.
  std::filesystem::create_directories(dir / "Bin");
  // From here "Sub" means "Bin/Sub", while "Data/Sub" can still be found through the search
  // folders.
  ASSERT_EQ(chdir((dir / "Bin").c_str()), 0);
  EXPECT_TRUE(CreateFolder("Sub"));
  EXPECT_TRUE(std::filesystem::is_directory(dir / "Bin/Sub"));
  *folders = saved;
}

// A krFile that was never opened answers queries and reads with zero instead of failing, and a
// failed open leaves it closed.
TEST(krFile, ClosedAndRefusedOperations) {
  krFile f;
  EXPECT_FALSE(f.IsOpen());
  EXPECT_EQ(f.Tell(), 0u);
  EXPECT_EQ(f.GetSize(), 0u);
  EXPECT_EQ(f.GetLength(), 0u);
  EXPECT_EQ(f.Seek(0, 0), 0);
  char c;
  EXPECT_EQ(f.Read(&c, 1, 1), 0u);
  LogCapture log;
  EXPECT_EQ(f.Printf("%d", 1), 0);
  EXPECT_TRUE(log.Has(krLOG_FAILED, "Not implemented. Use a krHDFile"));
  EXPECT_FALSE(f.Open("/nonexistent/x", "rb"));
  EXPECT_FALSE(f.IsOpen());
}

TEST(krFile, ReopeningLeavesNothingOfTheOldFile) {
  TempFolder dir;
  WriteFile(dir / "one.txt", "one");
  WriteFile(dir / "two.txt", "second");
  krFile f((dir / "one.txt").c_str(), "rb");
  ASSERT_TRUE(f.IsOpen());
  ASSERT_TRUE(f.Open((dir / "TWO.TXT").c_str(), "rt"));
  EXPECT_EQ(f.GetLength(), 6u);
  // Zero-filled so that the six bytes read are followed by a terminator for the string comparison.
  char buf[8] = {};
  EXPECT_EQ(f.Read(buf, 1, 8), 6u);
  EXPECT_STREQ(buf, "second");
  // A failed open also lets go of the file that was open before, so the next read returns nothing.
  EXPECT_FALSE(f.Open((dir / "three.txt").c_str(), "rb"));
  EXPECT_EQ(f.Read(buf, 1, 1), 0u);
  EXPECT_EQ(f.GetSerializeMode(), 0u);
}

}  // namespace
