/*
 * Checks the Windows-style file and path functions against a real folder tree on a disk that tells
 * upper from lower case. The fixture builds a fresh temporary tree for a test; the test then asks
 * for entries through backslash paths, often in another case, and compares the outcome with what
 * the standard library sees under the true names. Folder listings are cached across calls, so some
 * tests change the disk between look-ups or count how often a listing was read. The plShlwapi
 * tests at the end use no fixture, since they work on path text in a buffer.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <vector>

#include "Win32/plShlwapi.h"
#include "Win32/plWin32File.h"

namespace fs = std::filesystem;

namespace {

// A scratch tree whose folders differ in case from the names the tests ask for.
class plWin32FileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char tmpl[] = "/tmp/plWin32FileXXXXXX";
    // mkdtemp overwrites the X characters in place, so the template has to be a writable array and
    // root is copied from it only afterwards.
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    root = tmpl;
    fs::create_directories(root + "/Data/Fx");
    // Seven bytes; the size checks in other tests rely on that length.
    Write(root + "/Data/Fx/Posing.FX", "fx data");
    // Holds CR LF pairs, an empty line and a final CR with no LF after it, which the text mode
    // test needs.
    Write(root + "/Data/readme.TXT", "line1\r\nline2\r\n\r\nend\r");
  }
  void TearDown() override {
    std::error_code ec;
    // The error_code overloads keep a failed cleanup from throwing out of TearDown. The
    // permissions are added on the root folder alone, not on what lies below it.
    fs::permissions(root, fs::perms::all, fs::perm_options::add, ec);
    fs::remove_all(root, ec);
  }
  static void Write(const std::string& path, const std::string& bytes) {
    // The temporary stream closes at the end of the statement, so the bytes are on disk before the
    // next call looks for them.
    std::ofstream(path, std::ios::binary) << bytes;
  }
  static std::string Read(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }
  std::string W(const std::string& rel) const {  // Windows-style path under root
    // Only the joint is a backslash here; root keeps its forward slashes, so these paths mix both
    // separators.
    std::string s = root + "\\" + rel;
    return s;
  }
  std::string root;
};

TEST_F(plWin32FileTest, PathsResolveWithEitherSeparatorAndAnyCase) {
  EXPECT_EQ(plWin32::ResolveDiskPath(W("DATA\\fx\\posing.fx").c_str()), root + "/Data/Fx/Posing.FX");
  EXPECT_EQ(plWin32::ResolveDiskPath((root + "/data/FX/POSING.fx").c_str()), root + "/Data/Fx/Posing.FX");
  // A missing name keeps the case it was given after the last folder found.
  EXPECT_EQ(plWin32::ResolveDiskPath(W("data\\New\\File.txt").c_str()), root + "/Data/New/File.txt");

  struct _stat st;
  ASSERT_EQ(_stat(W("dAtA\\Fx\\POSING.FX").c_str(), &st), 0);
  EXPECT_EQ(st.st_size, 7);
  EXPECT_EQ(st.st_mode & _S_IFMT, _S_IFREG);
  ASSERT_EQ(_stat(W("DATA\\FX").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & _S_IFMT, _S_IFDIR);
  EXPECT_EQ(_stat(W("data\\nothing").c_str(), &st), -1);
  // Mode 0 asks only whether the name exists.
  EXPECT_EQ(_access(W("DATA\\README.txt").c_str(), 0), 0);
  EXPECT_EQ(_access(W("DATA\\README2.txt").c_str(), 0), -1);
}

TEST_F(plWin32FileTest, ANameAsWrittenWinsOverOtherCases) {
  // Now two names in the folder differ only in case, so an exact match has to be preferred over a
  // caseless one.
  Write(root + "/Data/Fx/posing.fx", "lower");
  EXPECT_EQ(plWin32::ResolveDiskPath(W("data\\fx\\posing.fx").c_str()), root + "/Data/Fx/posing.fx");
  EXPECT_EQ(plWin32::ResolveDiskPath(W("data\\FX\\Posing.FX").c_str()), root + "/Data/Fx/Posing.FX");
  fs::create_directories(root + "/Data/Fx/Deep");
  // Deep is found in its true case, new.txt does not exist and stays as written, and the closing
  // backslash becomes a slash instead of being dropped.
  EXPECT_EQ(plWin32::ResolveDiskPath(W("DATA\\fx\\DEEP\\new.txt\\").c_str()), root + "/Data/Fx/Deep/new.txt/");
}

TEST_F(plWin32FileTest, ListingIsRefreshedWhenTheFolderChanges) {
  EXPECT_EQ(plWin32::ResolveDiskPath(W("data\\LATE.bin").c_str()), root + "/Data/LATE.bin");
  // Written through the standard library, so the resolver is not told; the next look-up has to
  // notice by itself that the folder has changed.
  Write(root + "/Data/Late.Bin", "x");
  EXPECT_EQ(plWin32::ResolveDiskPath(W("data\\LATE.bin").c_str()), root + "/Data/Late.Bin");
}

// Each file created or deleted is a look-up miss in its folder; the listing
// cached for the folder takes the change instead of being read again per
// file (a level package of 20,000 entries was quadratic), and names are
// found in any case.
TEST_F(plWin32FileTest, FilesCreatedAndDeletedChangeTheCachedListing) {
  constexpr int kFiles = 2000;
  plWin32::ClearPathCache();
  // The counter runs on across calls, so the test compares differences from this point.
  const unsigned long long before = plWin32::FolderListingsRead();
  for (int i = 0; i < kFiles; ++i) {
    FILE* f = plCrt::Fopen(W("data\\Many" + std::to_string(i) + ".txt").c_str(), "wb");
    ASSERT_NE(f, nullptr) << i;
    std::fclose(f);
  }
  EXPECT_LE(plWin32::FolderListingsRead() - before, 4u);
  EXPECT_EQ(plWin32::ResolveDiskPath(W("DATA\\MANY1999.TXT").c_str()), root + "/Data/Many1999.txt");
  EXPECT_EQ(plWin32::ResolveDiskPath(W("data\\many0.TXT").c_str()), root + "/Data/Many0.txt");
  // Deleted files leave the listing the same way.
  for (int i = 0; i < kFiles; ++i) ASSERT_TRUE(DeleteFileA(W("DATA\\many" + std::to_string(i) + ".TXT").c_str())) << i;
  // Counted from the same start as above, so the limit of 8 covers the creations and the deletions
  // together.
  EXPECT_LE(plWin32::FolderListingsRead() - before, 8u);
  EXPECT_FALSE(fs::exists(root + "/Data/Many0.txt"));
  // The name comes back as asked, not as Many7.txt, which shows that the deleted entry has left
  // the listing.
  EXPECT_EQ(plWin32::ResolveDiskPath(W("data\\MANY7.txt").c_str()), root + "/Data/MANY7.txt");
  EXPECT_EQ(plWin32::ResolveDiskPath(W("data\\README.txt").c_str()), root + "/Data/readme.TXT");
}

TEST_F(plWin32FileTest, TextModeDropsCarriageReturnsBeforeLineFeeds) {
  FILE* f = plCrt::Fopen(W("data\\README.TXT").c_str(), "rt");
  ASSERT_NE(f, nullptr);
  char buf[64] = {};
  size_t n = fread(buf, 1, sizeof(buf), f);
  fclose(f);
  // The 20 bytes on disk become 17: three CRs before an LF go, and the last one stays because no
  // LF follows it.
  EXPECT_EQ(std::string(buf, n), "line1\nline2\n\nend\r");

  f = plCrt::Fopen(W("data\\README.TXT").c_str(), "rb");
  ASSERT_NE(f, nullptr);
  n = fread(buf, 1, sizeof(buf), f);
  fclose(f);
  EXPECT_EQ(std::string(buf, n), "line1\r\nline2\r\n\r\nend\r");

  // A CR that ends one read and an LF that starts the next still pair up.
  std::string big(8191, 'a');
  // The letters fill offsets 0 to 8190, so the CR is byte 8191 and the LF byte 8192: a reader that
  // fetches 4096 or 8192 bytes at a time gets them in separate blocks.
  Write(root + "/Data/big.txt", big + "\r\nz");
  f = plCrt::Fopen(W("DATA\\BIG.TXT").c_str(), "r");
  ASSERT_NE(f, nullptr);
  std::string all;
  // An int, so that EOF stays distinct from every byte value.
  int c;
  while ((c = fgetc(f)) != EOF) all += static_cast<char>(c);
  fclose(f);
  EXPECT_EQ(all, big + "\nz");
}

TEST_F(plWin32FileTest, WriteModesCreateInTheExistingFolderAndAppend) {
  FILE* f = plCrt::Fopen(W("DATA\\fx\\new.txt").c_str(), "wt");
  ASSERT_NE(f, nullptr);
  fputs("a\n", f);
  fclose(f);
  f = plCrt::Fopen(W("data\\FX\\NEW.TXT").c_str(), "at");
  ASSERT_NE(f, nullptr);
  fputs("b\n", f);
  fclose(f);
  // Read back as raw bytes: text mode has not turned the LF into CR LF, and the second open
  // appended to the same file despite the other case.
  EXPECT_EQ(Read(root + "/Data/Fx/new.txt"), "a\nb\n");
  f = plCrt::Fopen(W("data\\fx\\new.txt").c_str(), "a+t");
  ASSERT_NE(f, nullptr);
  fputs("c\r\n", f);
  // C requires a repositioning between a write and a read on the same update stream; it also takes
  // the reading back to the first line.
  fseek(f, 0, SEEK_SET);
  char buf[16] = {};
  size_t n = fread(buf, 1, sizeof(buf), f);
  fclose(f);
  EXPECT_EQ(std::string(buf, n), "a\nb\nc\n");
  EXPECT_EQ(plCrt::Fopen(W("nofolder\\x.txt").c_str(), "wb"), nullptr);
  EXPECT_EQ(plCrt::Fopen(W("data\\missing.txt").c_str(), "rb"), nullptr);
}

TEST_F(plWin32FileTest, FolderFunctions) {
  EXPECT_EQ(_mkdir(W("DATA\\Sub").c_str()), 0);
  EXPECT_TRUE(fs::is_directory(root + "/Data/Sub"));
  EXPECT_EQ(_mkdir(W("data\\sub").c_str()), -1);  // exists, in another case
  char cwd[512];
  ASSERT_NE(_getcwd(cwd, sizeof(cwd)), nullptr);
  // The current folder belongs to the whole process. It is restored below, or later tests would
  // run inside a folder that TearDown removes.
  std::string before = cwd;
  ASSERT_EQ(_chdir(W("data\\FX").c_str()), 0);
  ASSERT_NE(_getcwd(cwd, sizeof(cwd)), nullptr);
  // _getcwd may give the path with links resolved, so the expected path is made canonical too, in
  // case the temporary folder is reached through a link.
  EXPECT_EQ(std::string(cwd), fs::canonical(root + "/Data/Fx").string());
  ASSERT_EQ(_chdir(before.c_str()), 0);
  EXPECT_EQ(_chdir(W("none").c_str()), -1);
}

TEST_F(plWin32FileTest, SplitPath) {
  char drive[_MAX_DRIVE], dir[_MAX_DIR], name[_MAX_FNAME], ext[_MAX_EXT];
  // The folder part keeps its separators as written, at both ends, and the extension starts at the
  // last dot, so file.tar.gz splits into file.tar and .gz.
  _splitpath("c:\\a/b\\file.tar.gz", drive, dir, name, ext);
  EXPECT_STREQ(drive, "c:");
  EXPECT_STREQ(dir, "\\a/b\\");
  EXPECT_STREQ(name, "file.tar");
  EXPECT_STREQ(ext, ".gz");
  // A dot in a folder name must not be taken for the start of an extension.
  _splitpath("dir.old\\file", drive, dir, name, ext);
  EXPECT_STREQ(dir, "dir.old\\");
  EXPECT_STREQ(name, "file");
  EXPECT_STREQ(ext, "");
}

TEST_F(plWin32FileTest, FindFilesListsMatchingEntriesSorted) {
  Write(root + "/Data/b.ini", "");
  Write(root + "/Data/A.ini", "");
  WIN32_FIND_DATAA data;
  HANDLE h = FindFirstFileA(W("DATA\\*.*").c_str(), &data);
  ASSERT_NE(h, INVALID_HANDLE_VALUE);
  // FindFirstFileA already delivers the first entry, so it is stored before the loop asks for the
  // next.
  std::vector<std::string> names{data.cFileName};
  std::vector<DWORD> attrs{data.dwFileAttributes};
  while (FindNextFileA(h, &data)) {
    names.push_back(data.cFileName);
    attrs.push_back(data.dwFileAttributes);
  }
  EXPECT_TRUE(FindClose(h));
  // The order ignores case: by byte value Fx would come before b.ini. The indexes into attrs below
  // depend on this order, 4 being Fx and 5 readme.TXT.
  EXPECT_EQ(names, (std::vector<std::string>{".", "..", "A.ini", "b.ini", "Fx", "readme.TXT"}));
  EXPECT_TRUE(attrs[4] & FILE_ATTRIBUTE_DIRECTORY);
  EXPECT_FALSE(attrs[5] & FILE_ATTRIBUTE_DIRECTORY);

  h = FindFirstFileA(W("data\\*.INI").c_str(), &data);
  ASSERT_NE(h, INVALID_HANDLE_VALUE);
  EXPECT_STREQ(data.cFileName, "A.ini");
  FindClose(h);
  EXPECT_EQ(FindFirstFileA(W("data\\*.zzz").c_str(), &data), INVALID_HANDLE_VALUE);
  EXPECT_EQ(FindFirstFileA(W("nofolder\\*.*").c_str(), &data), INVALID_HANDLE_VALUE);
}

TEST_F(plWin32FileTest, CopyDeleteAndReadOnlyFiles) {
  std::string src = W("DATA\\FX\\POSING.FX");
  std::string dst = W("data\\copy.fx");
  EXPECT_TRUE(CopyFileA(src.c_str(), dst.c_str(), FALSE));
  EXPECT_EQ(Read(root + "/Data/copy.fx"), "fx data");
  // The last argument set to TRUE forbids overwriting, so the same call that passed above now
  // fails.
  EXPECT_FALSE(CopyFileA(src.c_str(), dst.c_str(), TRUE));  // exists
  EXPECT_FALSE(CopyFileA(W("data\\none").c_str(), dst.c_str(), FALSE));

  EXPECT_TRUE(SetFileAttributesA(dst.c_str(), FILE_ATTRIBUTE_READONLY));
  EXPECT_TRUE(GetFileAttributesA(dst.c_str()) & FILE_ATTRIBUTE_READONLY);
  // Mode 2 asks for write permission.
  EXPECT_EQ(_access(dst.c_str(), 2), -1);
  EXPECT_FALSE(CopyFileA(src.c_str(), dst.c_str(), FALSE));  // read-only target
  EXPECT_FALSE(DeleteFileA(dst.c_str()));
  // Setting the normal attribute clears the read-only one, which the deletion below needs.
  EXPECT_TRUE(SetFileAttributesA(dst.c_str(), FILE_ATTRIBUTE_NORMAL));
  EXPECT_EQ(_access(dst.c_str(), 2), 0);
  EXPECT_TRUE(DeleteFileA(dst.c_str()));
  EXPECT_FALSE(DeleteFileA(dst.c_str()));
  EXPECT_FALSE(DeleteFileA(W("data\\fx").c_str()));  // a folder
  EXPECT_EQ(GetFileAttributesA(dst.c_str()), INVALID_FILE_ATTRIBUTES);
}

TEST_F(plWin32FileTest, FileTimes) {
  // 2006-07-01 12:34:56 UTC
  const long long t = 1151757296;
  // The file clock may count from another epoch than the system clock, hence the conversion. A
  // whole number of seconds lets the comparison below be exact.
  fs::last_write_time(root + "/Data/Fx/Posing.FX",
                      fs::file_time_type::clock::from_sys(std::chrono::sys_seconds(std::chrono::seconds(t))));
  WIN32_FILE_ATTRIBUTE_DATA data;
  ASSERT_TRUE(GetFileAttributesExA(W("data\\fx\\posing.fx").c_str(), GetFileExInfoStandard, &data));
  EXPECT_EQ(data.nFileSizeLow, 7u);
  EXPECT_EQ(plWin32::FileTimeToUnixTime(data.ftLastWriteTime), t);
  SYSTEMTIME st;
  ASSERT_TRUE(FileTimeToSystemTime(&data.ftLastWriteTime, &st));
  EXPECT_EQ(st.wYear, 2006);
  EXPECT_EQ(st.wMonth, 7);
  EXPECT_EQ(st.wDay, 1);
  EXPECT_EQ(st.wHour, 12);
  EXPECT_EQ(st.wMinute, 34);
  EXPECT_EQ(st.wSecond, 56);
  FILETIME local;
  ASSERT_TRUE(FileTimeToLocalFileTime(&data.ftLastWriteTime, &local));
  time_t tt = static_cast<time_t>(t);
  tm parts;
  localtime_r(&tt, &parts);
  // The shift has to equal the zone offset localtime_r gives for that July moment, summer time
  // included, not the offset of the day the test runs.
  EXPECT_EQ(plWin32::FileTimeToUnixTime(local) - t, parts.tm_gmtoff);
  // 1601-01-01 is FILETIME 0.
  EXPECT_EQ(plWin32::FileTimeToUnixTime(FILETIME{0, 0}), -11644473600LL);
}

TEST(plShlwapi, PrettyAndCanonical) {
  char p[MAX_PATH];
  std::strcpy(p, "C:\\DATA\\FILE.TXT");
  EXPECT_TRUE(PathMakePrettyA(p));
  EXPECT_STREQ(p, "c:\\data\\file.txt");
  std::strcpy(p, "Data\\FILE.TXT");
  // A single lower-case letter is enough to have the path refused and left untouched.
  EXPECT_FALSE(PathMakePrettyA(p));
  EXPECT_STREQ(p, "Data\\FILE.TXT");

  // A ".." removes the name before it, so a\b\..\c gives a\c; with no name left to remove, as in
  // "..", it leaves a backslash. Slashes turn into backslashes, repeated separators shrink to one,
  // and an empty result becomes a single backslash.
  struct Case {
    const char* in;
    const char* out;
  } cases[] = {
      {"..\\data\\.\\fx\\posing.fx", "\\data\\fx\\posing.fx"},
      {"a\\b\\..\\c", "a\\c"},
      {"a/./b/", "a\\b\\"},
      {"\\x\\..\\y", "\\y"},
      {"c:\\a\\..\\b", "c:\\b"},
      {".\\a", "a"},
      {"", "\\"},
      {"..", "\\"},
      {"a\\..", "\\"},
      {"a\\b\\.", "a\\b\\"},
      {"c:a\\..\\..\\b", "c:\\b"},
      {"\\\\a//b\\\\", "\\a\\b\\"},
  };
  for (const Case& c : cases) {
    ASSERT_TRUE(PathCanonicalizeA(p, c.in)) << c.in;
    EXPECT_STREQ(p, c.out) << c.in;
  }
  // Longer than MAX_PATH as given, short once canonical; and a result that
  // does not fit, which leaves an empty text.
  const std::string folder(300, 'x');
  ASSERT_TRUE(PathCanonicalizeA(p, (folder + "\\..\\a").c_str()));
  EXPECT_STREQ(p, "a");
  EXPECT_FALSE(PathCanonicalizeA(p, (folder + "\\a").c_str()));
  EXPECT_STREQ(p, "");
  // In place, as callers may ask.
  std::strcpy(p, "c:\\x\\..\\y\\");
  ASSERT_TRUE(PathCanonicalizeA(p, p));
  EXPECT_STREQ(p, "c:\\y\\");
}

TEST(plShlwapi, AppendBackslashPrefixRelativeAndMatch) {
  char p[MAX_PATH];
  std::strcpy(p, "a\\b");
  // The result points at the terminator, four characters into a\b\, so stepping back four reaches
  // the start.
  EXPECT_STREQ(PathAddBackslashA(p) - 4, "a\\b\\");
  EXPECT_STREQ(p, "a\\b\\");
  PathAddBackslashA(p);
  EXPECT_STREQ(p, "a\\b\\");
  std::strcpy(p, "");
  PathAddBackslashA(p);
  EXPECT_STREQ(p, "");
  // With its terminator this text fills all 260 characters of the buffer, so there is no room for
  // a backslash.
  std::string longPath(259, 'x');
  std::strcpy(p, longPath.c_str());
  EXPECT_EQ(PathAddBackslashA(p), nullptr);

  std::strcpy(p, "data\\pack\\");
  // The joined path is made canonical: fx and the ".." after it cancel out, and the slashes are
  // gone.
  EXPECT_TRUE(PathAppendA(p, "fx/../Posing.fx"));
  EXPECT_STREQ(p, "data\\pack\\Posing.fx");
  std::strcpy(p, "data");
  EXPECT_TRUE(PathAppendA(p, "\\x"));
  EXPECT_STREQ(p, "data\\x");

  char out[MAX_PATH];
  // The length leaves out the closing backslash, 2+1+4+1+4 = 12, and the text takes its case from
  // the first path.
  EXPECT_EQ(PathCommonPrefixA("..\\data\\pack\\", "..\\DATA\\Pack\\fx\\posing.fx", out), 12);
  EXPECT_STREQ(out, "..\\data\\pack");
  // Only whole names count as common: b and bc share a letter but not a name, so the prefix ends
  // at c:\a.
  EXPECT_EQ(PathCommonPrefixA("c:\\a\\b", "c:\\a\\bc", out), 4);
  EXPECT_STREQ(out, "c:\\a");
  EXPECT_EQ(PathCommonPrefixA("x\\y", "z\\y", out), 0);
  EXPECT_STREQ(out, "");

  EXPECT_TRUE(PathRelativePathToA(out, "c:\\a", FILE_ATTRIBUTE_DIRECTORY, "c:\\a\\b.txt", 0));
  EXPECT_STREQ(out, ".\\b.txt");
  EXPECT_TRUE(PathRelativePathToA(out, "c:\\a\\b\\", FILE_ATTRIBUTE_DIRECTORY, "c:\\a\\c\\d.txt", 0));
  EXPECT_STREQ(out, "..\\c\\d.txt");
  // Without the directory attribute the last name is a file, so f.txt is dropped and the way
  // starts from c:\a\b.
  EXPECT_TRUE(PathRelativePathToA(out, "c:\\a\\b\\f.txt", 0, "c:\\a\\b\\g\\h.txt", 0));
  EXPECT_STREQ(out, ".\\g\\h.txt");
  // Paths with no common prefix have no relative form.
  EXPECT_FALSE(PathRelativePathToA(out, "x\\a", FILE_ATTRIBUTE_DIRECTORY, "y\\b", 0));

  EXPECT_TRUE(PathMatchSpecA("Posing.FX", "*.fx"));
  // As on Windows, *.* also matches a name without a dot.
  EXPECT_TRUE(PathMatchSpecA("noext", "*.*"));
  // Patterns are separated by semicolons, and the space before the second one is skipped.
  EXPECT_TRUE(PathMatchSpecA("a.txt", "*.ini; *.TXT"));
  EXPECT_TRUE(PathMatchSpecA("abc", "a?c"));
  EXPECT_FALSE(PathMatchSpecA("abcd", "a?c"));
  EXPECT_FALSE(PathMatchSpecA("a.fxx", "*.fx"));
  EXPECT_TRUE(PathMatchSpecA("\xC9t\xE9.txt", "\xE9T\xC9*"));  // Latin-1 letters without case
}

}  // namespace
