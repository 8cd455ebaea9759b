/*
 * Writes small zip archives with krFileZipDir and reads them back, damages some of them, and
 * exchanges others with unzip, zip and Python. Entries go in through AddFile or AddFileUndated;
 * reading works on a current entry, which LocateFile, GoToNextFile or RestorePosition selects and
 * ExtractCurrentFile unpacks. The tests call ReadCatalog before they use the entry names and
 * IndexEntries before they use the entry map. Damage is made by patching bytes at known header
 * offsets of a valid archive, and some cases call the unz functions directly to see their return
 * codes.
 */
#include <gtest/gtest.h>

#include <map>
#include <string>

#include "Core/krCharClass.h"
#include "Core/krFile.h"
#include "Core/krFileZipDir.h"
#include "Core/krFileZipDirManager.h"
#include "Core/krStreamBin.h"
#include "Core/krUnzip.h"
#include "krFileTestSupport.h"

using namespace krFileTest;

namespace {

std::string Bytes(krStreamBin& s) { return std::string(reinterpret_cast<const char*>(s.GetData()), s.GetSize()); }

// Writes the entries (name -> content) with the given mode; deflated unless stored.
void WriteArchive(const std::string& path, const char* mode, const std::map<std::string, std::string>& entries,
                  bool stored = false) {
  krFileZipDir zip(path.c_str(), mode);
  ASSERT_TRUE(zip.IsOpenForWriting());
  krDateTime date;
  date.Set(2006, 7, 1, 10, 20, 30);
  for (const auto& [name, content] : entries) {
    krStreamBin s;
    s.SetData(content.data(), static_cast<u32>(content.size()));
    ASSERT_TRUE(zip.AddFile(name.c_str(), &s, static_cast<u32>(content.size()), date, stored));
  }
}

// An empty result stands both for an empty entry and for a failure; ok tells them apart.
std::string Extract(krFileZipDir& zip, const char* name, bool* ok = nullptr) {
  krStreamBin out;
  bool done = zip.ExtractFile(name, &out);
  if (ok) *ok = done;
  return done ? Bytes(out) : std::string();
}

// Picks from ten characters, CR and LF among them: indexes 0, 1 and 2 give a, h and e, and index 4
// gives the CR (28 % 10 = 8). The i / 13 term shifts the pattern every 13 bytes, so it repeats
// after 65 bytes instead of 10 and still compresses well.
std::string Big(size_t n) {
  std::string s;
  for (size_t i = 0; i < n; ++i) s.push_back(static_cast<char>("abcdefgh\r\n"[(i * 7 + i / 13) % 10]));
  return s;
}

class krFileZipDirTest : public ::testing::Test {
 protected:
  TempFolder dir;
};

TEST_F(krFileZipDirTest, SignatureFormsFollowTheMode) {
  const std::map<std::string, std::string> entries{{"a.txt", "hello"}, {"Dir/B.bin", Big(20000)}};
  // Writing with wb starts the records with 0x51 0x4C, writing with wbpk with the standard PK
  // (0x50 0x4B). Both read modes take either form, so the bytes in the file depend on the writer
  // alone.
  struct Case {
    const char* writeMode;
    const char* readMode;
    char first, second;
  } cases[] = {
      {"wb", "rb", 0x51, 0x4C}, {"wbpk", "rbpk", 0x50, 0x4B}, {"wbpk", "rb", 0x50, 0x4B}, {"wb", "rbpk", 0x51, 0x4C}};
  for (const Case& c : cases) {
    std::string path = dir / (std::string(c.writeMode) + c.readMode + ".zip");
    WriteArchive(path, c.writeMode, entries);
    std::string raw = ReadFile(path);
    // The local header, the central headers and the end record.
    size_t eocd = raw.size() - 22;
    size_t cd = Get32(raw, eocd + 16);
    for (size_t at : {size_t(0), cd, eocd}) {
      EXPECT_EQ(raw[at], c.first) << path << " @" << at;
      EXPECT_EQ(raw[at + 1], c.second) << path << " @" << at;
    }
    krFileZipDir zip(path.c_str(), c.readMode);
    ASSERT_TRUE(zip.IsOpenForReading());
    EXPECT_EQ(zip.ReadCatalog(), 2u);
    EXPECT_EQ(Extract(zip, "a.txt"), "hello");
    EXPECT_EQ(Extract(zip, "dir/b.BIN"), entries.at("Dir/B.bin"));
  }
}

TEST_F(krFileZipDirTest, OpenModes) {
  LogCapture log;
  krFileZipDir bad((dir / "x.zip").c_str(), "x");
  EXPECT_FALSE(bad.IsOpenForReading() || bad.IsOpenForWriting());
  EXPECT_TRUE(log.Has(krLOG_WARNING_FILE, "cannot open zip " + (dir / "x.zip")));
  krFileZipDir missing;
  EXPECT_FALSE(missing.Open((dir / "none.zip").c_str(), "rb"));
  EXPECT_TRUE(log.Has(krLOG_WARNING_FILE, "cannot open zip " + (dir / "none.zip")));
  krFileZipDir noFolder;
  std::string where = dir / "no/folder.zip";
  EXPECT_FALSE(noFolder.Open(where.c_str(), "wb"));
  EXPECT_TRUE(log.Has(krLOG_FILE, "zipOpen has failed - file:<" + where + "> mode:<wb>"));

  // "wa" creates a missing archive, then appends to it.
  std::string cache = dir / "Cache.pak";
  WriteArchive(cache, "wa", {{"one.dds", "1111"}});
  // Appending has to keep what the first call wrote: one.dds stays readable and two.dds follows it
  // in the catalogue, although one is deflated and the other stored.
  WriteArchive(cache, "wa", {{"two.dds", "2222"}}, true);
  krFileZipDir zip(cache.c_str(), "rb");
  EXPECT_EQ(zip.ReadCatalog(), 2u);
  ASSERT_EQ(zip.GetEntryNames().size(), 2u);
  EXPECT_STREQ(zip.GetEntryNames()[0].GetText(), "one.dds");
  EXPECT_STREQ(zip.GetEntryNames()[1].GetText(), "two.dds");
  EXPECT_EQ(Extract(zip, "one.dds"), "1111");
  EXPECT_EQ(Extract(zip, "two.dds"), "2222");
  EXPECT_EQ(ReadFile(cache)[0], 0x51);
}

TEST_F(krFileZipDirTest, LocateThroughTheIndexOrTheSearch) {
  std::string path = dir / "l.zip";
  WriteArchive(path, "wb", {{"data/a.txt", "A"}, {"data/b.txt", "B"}, {"c.txt", "C"}});
  krFileZipDir zip(path.c_str(), "rb");
  // Without an index the library's search finds the name in any case.
  EXPECT_TRUE(zip.LocateFile("Data/A.TXT"));
  EXPECT_STREQ(zip.GetCurrentFileName().GetText(), "data/a.txt");
  EXPECT_FALSE(zip.LocateFile("data/z.txt"));
  // UNZ_END_OF_LIST_OF_FILE is the success answer here: the walk over the entries ran to its end.
  EXPECT_EQ(zip.IndexEntries(), UNZ_END_OF_LIST_OF_FILE);
  EXPECT_EQ(zip.GetEntryMap().size(), 3u);
  EXPECT_TRUE(zip.LocateFile("DATA/B.txt"));
  unz_entry_state state{};
  krString name;
  // The record in state outlives the lookups that follow and later makes data/b.txt current again
  // without a search by name.
  ASSERT_TRUE(zip.GetCurrentFileInfo(&state, &name));
  EXPECT_STREQ(name.GetText(), "data/b.txt");
  krStreamBin out;
  ASSERT_TRUE(zip.ExtractCurrentFile(&out, true));
  EXPECT_EQ(Bytes(out), "B");

  // HasFile leaves the current entry where it was.
  zip.LocateFile("c.txt");
  EXPECT_TRUE(zip.HasFile("DATA/A.txt"));
  EXPECT_FALSE(zip.HasFile("nothing"));
  EXPECT_STREQ(zip.GetCurrentFileName().GetText(), "c.txt");
  // A saved record makes its entry current again.
  ASSERT_TRUE(zip.RestorePosition(state));
  krStreamBin again;
  ASSERT_TRUE(zip.ExtractCurrentFile(&again, true));
  EXPECT_EQ(Bytes(again), "B");
  // Entries were written in name order: c.txt, data/a.txt, data/b.txt.
  EXPECT_FALSE(zip.GoToNextFile());
  ASSERT_TRUE(zip.LocateFile("C.TXT"));
  EXPECT_TRUE(zip.GoToNextFile());
  EXPECT_STREQ(zip.GetCurrentFileName().GetText(), "data/a.txt");
}

TEST_F(krFileZipDirTest, TextModeEmptyEntriesAndDates) {
  std::string path = dir / "t.zip";
  {
    krFileZipDir zip(path.c_str(), "wbpk");
    krStreamBin text;
    text.SetData("a\r\nb", 4);
    krDateTime date;
    // DOS times count seconds in steps of two, so an even second is used; an odd one could not
    // come back exactly.
    date.Set(2004, 2, 29, 23, 59, 58);
    ASSERT_TRUE(zip.AddFile("text.txt", &text, 4, date, false));
    krStreamBin empty;
    ASSERT_TRUE(zip.AddFileUndated("empty.bin", &empty, 0, false));
    ASSERT_TRUE(zip.AddFileUndated("stored-empty.bin", &empty, 0, true));
  }
  std::string raw = ReadFile(path);
  size_t cd = Get32(raw, raw.size() - 22 + 16);
  size_t second = cd + 46 + 8;  // after the first central record and its name
  // Offset 12 of a central record holds the 16-bit DOS time followed by the 16-bit date, read here
  // as one value.
  EXPECT_EQ(Get32(raw, second + 12), 0u) << "an undated entry has a DOS date-time of 0";

  krFileZipDir zip(path.c_str(), "rb");
  ASSERT_TRUE(zip.LocateFile("text.txt"));
  krStreamBin out;
  ASSERT_TRUE(zip.ExtractCurrentFile(&out, false));
  // Text extraction replaces the CR before an LF with a space, which keeps the size at 4 bytes;
  // ExtractFile below gives the bytes as they were added.
  EXPECT_EQ(Bytes(out), "a \nb");
  EXPECT_EQ(Extract(zip, "text.txt"), "a\r\nb");
  bool ok = false;
  EXPECT_EQ(Extract(zip, "empty.bin", &ok), "");
  EXPECT_TRUE(ok);
  EXPECT_EQ(Extract(zip, "stored-empty.bin", &ok), "");
  EXPECT_TRUE(ok);

  krDateTime d = zip.GetFileDateTime("TEXT.TXT");
  EXPECT_EQ(d.GetYear(), 2004u);
  EXPECT_EQ(d.GetMonth(), 2u);
  EXPECT_EQ(d.GetDay(), 29u);
  EXPECT_EQ(d.GetHour(), 23u);
  EXPECT_EQ(d.GetMinute(), 59u);
  EXPECT_EQ(d.GetSecond(), 58u);
  // A DOS date of 0 unpacks to year 1980 + 0, month 0 and day 0, which is no calendar date.
  // Callers have to expect it for undated entries.
  krDateTime zero = zip.GetFileDateTime("empty.bin");
  EXPECT_EQ(zero.GetYear(), 1980u);
  EXPECT_EQ(zero.GetMonth(), 0u);
  EXPECT_EQ(zero.GetDay(), 0u);
}

TEST_F(krFileZipDirTest, WritingFailuresAreReported) {
  std::string path = dir / "w.zip";
  krFileZipDir zip(path.c_str(), "wb");
  LogCapture log;
  krStreamBin shortStream;
  shortStream.SetData("abc", 3);
  // Ten bytes are announced but the stream holds three, so AddFile runs out of input and must
  // fail.
  EXPECT_FALSE(zip.AddFile("short", &shortStream, 10, krDateTime(), true));
  EXPECT_TRUE(log.Has(krLOG_FILE, "AddFile : error in reading stream\n"));
  krFileZipDir reader;
  EXPECT_FALSE(reader.AddFileUndated("x", &shortStream, 0, true));
}

// ---- hostile archives ------------------------------------------------------------

class krFileZipDirHostileTest : public krFileZipDirTest {
 protected:
  // One stored entry "a.txt" = "hello": local header at 0, central record
  // at 40, end record at 91.
  std::string Valid() {
    // A stored entry with PK signatures has offsets that can be worked out by hand: local header,
    // name and data take 30 + 5 + 5 = 40 bytes and the central record 46 + 5 = 51, which puts the
    // 22-byte end record at 91 and the size at 113.
    std::string path = dir / "valid.zip";
    WriteArchive(path, "wbpk", {{"a.txt", "hello"}}, true);
    return ReadFile(path);
  }
  // Opens, catalogues, indexes and extracts every entry; answers whether all
  // of it worked.
  bool ReadAll(const std::string& bytes) {
    std::string path = dir / "hostile.zip";
    WriteFile(path, bytes);
    krFileZipDir zip(path.c_str(), "rb");
    if (!zip.IsOpenForReading()) return false;
    u32 n = zip.ReadCatalog();
    zip.IndexEntries();
    // An empty catalogue counts as a failure, even though the loop below then has nothing to try.
    bool ok = n > 0;
    for (const krString& name : zip.GetEntryNames()) {
      krStreamBin out;
      // The call stands before && ok so that it still runs after an earlier failure; damaged input
      // goes through both the binary and the text path.
      ok = zip.ExtractFile(name.GetText(), &out) && ok;
      krStreamBin text;
      ok = zip.LocateFile(name.GetText()) && zip.ExtractCurrentFile(&text, false) && ok;
    }
    return ok;
  }
};

TEST_F(krFileZipDirHostileTest, TheValidArchiveReads) {
  std::string v = Valid();
  ASSERT_EQ(v.size(), 113u);
  EXPECT_TRUE(ReadAll(v));
}

TEST_F(krFileZipDirHostileTest, TruncatedArchivesAreRefused) {
  std::string v = Valid();
  for (size_t n = 0; n < v.size(); ++n) EXPECT_FALSE(ReadAll(v.substr(0, n))) << n;
  // The end record alone, its central directory cut away.
  EXPECT_FALSE(ReadAll(v.substr(91)));
}

TEST_F(krFileZipDirHostileTest, CorruptFieldsAreRefused) {
  // Offsets are written as record start plus field: 91 for the end record, 40 for the central
  // record, no base for the local header. A width of 8 puts the same value in the compressed and
  // the uncompressed size, so that the two still agree. The entry count case sets two 16-bit
  // counts at once, each to 0x1388 = 5000.
  struct Case {
    const char* what;
    size_t at;
    u32 value;
    int width;
  } cases[] = {
      {"central directory beyond the file", 91 + 16, 0xFFFF0000u, 4},
      {"central directory size beyond the file", 91 + 12, 0x00100000u, 4},
      {"entry count larger than the directory", 91 + 8, 0x13881388u, 4},
      {"compressed size beyond the data", 40 + 20, 1000, 4},
      {"both sizes beyond the data", 40 + 20, 1000, 8},
      {"name length beyond the directory", 40 + 28, 60000, 2},
      {"extra length beyond the directory", 40 + 30, 60000, 2},
      {"CRC-32 mismatch", 40 + 16, 0x12345678u, 4},
      {"local header beyond the file", 40 + 42, 0x7FFFFFF0u, 4},
      {"local header elsewhere", 40 + 42, 20, 4},
      {"local name length beyond the file", 26, 0xFFFF, 2},
      {"unknown method", 40 + 10, 99, 2},
      {"encrypted entry", 40 + 8, 1, 2},
      {"stored sizes that differ", 40 + 24, 4, 4},
  };
  for (const Case& c : cases) {
    std::string v = Valid();
    if (c.width == 2) {
      v[c.at] = static_cast<char>(c.value & 0xFF);
      v[c.at + 1] = static_cast<char>(c.value >> 8);
    } else {
      Set32(v, c.at, c.value);
      if (c.width == 8) Set32(v, c.at + 4, c.value);
    }
    LogCapture log;
    EXPECT_FALSE(ReadAll(v)) << c.what;
  }
}

TEST_F(krFileZipDirHostileTest, HugeDeclaredSizesAreRefusedBeforeAnythingIsSized) {
  std::string path = dir / "d.zip";
  WriteArchive(path, "wbpk", {{"a.bin", Big(3000)}});
  std::string v = ReadFile(path);
  size_t cd = Get32(v, v.size() - 22 + 16);
  // Field 24 of the central record is the uncompressed size; this claims almost 4 GB for an entry
  // of 3000 bytes.
  Set32(v, cd + 24, 0xFFFFFFF0u);
  LogCapture log;
  EXPECT_FALSE(ReadAll(v));
  EXPECT_TRUE(log.HasOn(krLOG_FILE));
  // Declared a little smaller than the data: refused when the stream goes on.
  Set32(v, cd + 24, 2999);
  EXPECT_FALSE(ReadAll(v));
  // Declared a little larger: refused at the end of the stream.
  Set32(v, cd + 24, 3001);
  EXPECT_FALSE(ReadAll(v));
  // Corrupt deflate data.
  std::string w = ReadFile(path);
  // Local header and name take 30 + 5 = 35 bytes, so bytes 40 to 59 lie inside the deflate data
  // and the headers stay intact.
  for (size_t i = 40; i < 60; ++i) w[i] = static_cast<char>(w[i] ^ 0x5A);
  EXPECT_FALSE(ReadAll(w));
}

// What unzReadCurrentFile answers for a damaged entry: the unz codes, never
// the inflater's own.
TEST_F(krFileZipDirHostileTest, ReadingADamagedEntryAnswersAnUnzError) {
  std::string path = dir / "r.zip";
  WriteArchive(path, "wbpk", {{"a.bin", Big(3000)}});
  const std::string good = ReadFile(path);
  // The deflate data begins after the 30-byte local header, the name and the extra field, whose
  // 16-bit lengths stand at 26 and 28.
  const size_t data = 30 + (static_cast<u8>(good[26]) | static_cast<u8>(good[27]) << 8) +
                      (static_cast<u8>(good[28]) | static_cast<u8>(good[29]) << 8);
  const size_t cd = Get32(good, good.size() - 22 + 16);
  // 0x07 has its low three bits set: a final block of type 3, which deflate does not define. 3001
  // is one byte more than the stream yields.
  struct Case {
    const char* what;
    size_t at;
    u32 value;
    int expected;
  } cases[] = {
      {"invalid block type", data, 0x07, UNZ_BADZIPFILE},
      {"CRC-32 mismatch", cd + 16, 0x12345678u, UNZ_CRCERROR},
      {"declared larger than the stream", cd + 24, 3001, UNZ_BADZIPFILE},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::string v = good;
    if (c.at == data) {
      v[c.at] = static_cast<char>(c.value);
    } else {
      Set32(v, c.at, c.value);
    }
    WriteFile(path, v);
    unzFile zip = unzOpen(path.c_str());
    ASSERT_NE(zip, nullptr);
    ASSERT_EQ(unzGoToFirstFile(zip), UNZ_OK);
    ASSERT_EQ(unzOpenCurrentFile(zip), UNZ_OK);
    char buffer[512];
    int r;
    // The data is dropped; the loop runs until the first answer of 0 or less, which leaves the end
    // code or the error in r.
    while ((r = unzReadCurrentFile(zip, buffer, sizeof(buffer))) > 0) {
    }
    EXPECT_EQ(r, c.expected);
    unzCloseCurrentFile(zip);
    unzClose(zip);
  }
}

// One inflater serves every entry of an archive: an entry read in part,
// a damaged one or a large one leaves nothing behind for the next.
TEST_F(krFileZipDirHostileTest, EachEntryInflatesAfreshWhateverCameBefore) {
  std::string noise;
  // The fixed seed gives the same bytes on each run. Such noise hardly compresses, so c.bin puts
  // far more compressed data through the inflater than the other entries.
  u32 state = 12345;
  for (int i = 0; i < 300000; ++i) {
    state = state * 214013u + 2531011u;
    noise.push_back(static_cast<char>(state >> 16));
  }
  const std::map<std::string, std::string> entries = {
      {"a.bin", Big(3000)}, {"b.bin", Big(5000)}, {"c.bin", noise}, {"d.bin", Big(7000)}};
  std::string path = dir / "s.zip";
  WriteArchive(path, "wbpk", entries);
  // The first byte of b.bin's deflate data made an invalid block type.
  std::string v = ReadFile(path);
  {
    unzFile zip = unzOpen(path.c_str());
    ASSERT_EQ(unzLocateFile(zip, "b.bin", 1), UNZ_OK);
    unz_entry_state b{};
    ASSERT_EQ(unzGetCurrentFileInfo(zip, &b, nullptr, 0, nullptr, 0, nullptr, 0), UNZ_OK);
    unzClose(zip);
    const size_t local = b.offset_curfile;
    // Get32 reads four bytes, so the mask keeps just the 16-bit name or extra length.
    v[local + 30 + (Get32(v, local + 26) & 0xFFFF) + (Get32(v, local + 28) & 0xFFFF)] = 0x07;
    WriteFile(path, v);
  }
  unzFile zip = unzOpen(path.c_str());
  ASSERT_NE(zip, nullptr);
  // The reads share one open handle, which is what lets leftovers of one entry reach the next.
  // limit is looked at between reads, not within one; ~0u reads to the end, and last then receives
  // the final answer.
  auto read = [&](const char* name, u32 limit, int* last) {
    std::string out;
    EXPECT_EQ(unzLocateFile(zip, name, 1), UNZ_OK) << name;
    EXPECT_EQ(unzOpenCurrentFile(zip), UNZ_OK) << name;
    char buffer[4096];
    int r;
    while (out.size() < limit && (r = unzReadCurrentFile(zip, buffer, sizeof(buffer))) > 0) out.append(buffer, r);
    if (last) *last = r;
    unzCloseCurrentFile(zip);
    return out;
  };
  int last = 0;
  // One call asks for up to 4096 bytes, so the expected text is all 3000 bytes of a.bin. The loop
  // then stops, being past 512, without the further read that would answer UNZ_EOF, and the entry
  // is closed in that state.
  EXPECT_EQ(read("a.bin", 512, nullptr), entries.at("a.bin").substr(0, 4096));
  read("b.bin", ~0u, &last);
  EXPECT_EQ(last, UNZ_BADZIPFILE);
  EXPECT_EQ(read("c.bin", ~0u, &last), noise);
  EXPECT_EQ(last, UNZ_EOF);
  EXPECT_EQ(read("d.bin", ~0u, &last), entries.at("d.bin"));
  EXPECT_EQ(last, UNZ_EOF);
  EXPECT_EQ(read("a.bin", ~0u, &last), entries.at("a.bin"));
  EXPECT_EQ(last, UNZ_EOF);
  unzClose(zip);
}

TEST_F(krFileZipDirHostileTest, NamesThatClimbOutAreReadableByName) {
  std::string path = dir / "n.zip";
  WriteArchive(path, "wb", {{"../evil.txt", "e"}, {"/abs.txt", "a"}});
  krFileZipDir zip(path.c_str(), "rb");
  // krFileZipDir looks names up as they stand in the archive; keeping entries inside a folder is
  // the work of krFileZipDirManager::Mount.
  EXPECT_EQ(Extract(zip, "../EVIL.txt"), "e");
  EXPECT_EQ(Extract(zip, "/abs.txt"), "a");
}

// ---- other tools ---------------------------------------------------------------------

TEST_F(krFileZipDirTest, StandardArchivesPassUnzipTest) {
  if (!HaveTool("unzip")) GTEST_SKIP() << "unzip is not installed";
  std::string path = dir / "std.zip";
  // wbpk is needed here, since other tools look for the PK signatures.
  WriteArchive(path, "wbpk", {{"a.txt", "hello"}, {"sub/big.bin", Big(100000)}, {"empty", ""}});
  EXPECT_EQ(RunCommand("unzip -t '" + path + "'"), 0);
  WriteArchive(dir / "stored.zip", "wbpk", {{"a.txt", "hello"}, {"b.bin", Big(5000)}}, true);
  EXPECT_EQ(RunCommand("unzip -t '" + (dir / "stored.zip") + "'"), 0);
  EXPECT_EQ(RunCommand("cd '" + dir.Path() + "' && mkdir out && cd out && unzip -q ../std.zip"), 0);
  EXPECT_EQ(ReadFile(dir / "out/sub/big.bin"), Big(100000));
}

// Files written by other tools under src/, with folders and mixed-case names.
std::map<std::string, std::string> ToolTree(const TempFolder& dir) {
  // tiny.bin is given with its length because its first byte is 0, which would end a plain C
  // string.
  std::map<std::string, std::string> files{
      {"Readme.TXT", "line one\r\nline two\r\n"},    {"Data/Fx/Posing.fx", Big(70000)},
      {"Data/tiny.bin", std::string("\0\1\2", 3)},   {"Data/Empty.dat", ""},
      {"MiXeD/CaSe/File.Ini", "[SECTION]\nKEY=1\n"},
  };
  // The tree lies in src/ so that the archives, written beside it, are not packed into themselves.
  for (const auto& [name, content] : files) WriteFile(dir / ("src/" + name), content);
  return files;
}

void ExpectSameContent(const std::string& archive, const std::map<std::string, std::string>& files) {
  // Through the registry and krFile: the archive stands for a folder.
  {
    krFileZipDirManager registry;
    registry.Mount(archive.c_str());
    // Drops the four characters of .zip to get the mount folder: the entries of deflated.zip are
    // found under deflated/.
    std::string folder = archive.substr(0, archive.size() - 4);
    for (const auto& [name, content] : files) {
      krFile file((folder + "/" + name).c_str(), "rb");
      ASSERT_TRUE(file.IsOpen()) << archive << ": " << name;
      std::string got(file.GetLength(), '\0');
      if (!got.empty()) {
        EXPECT_EQ(file.Read(got.data(), 1, static_cast<u32>(got.size())), got.size());
      }
      EXPECT_EQ(got, content) << archive << ": " << name;
    }
  }
  krFileZipDir zip(archive.c_str(), "rb");
  ASSERT_TRUE(zip.IsOpenForReading()) << archive;
  zip.ReadCatalog();
  zip.IndexEntries();
  for (const auto& [name, content] : files) {
    bool ok = false;
    std::string lower = name;
    // Lower-cased names must still find the mixed-case entries.
    for (char& ch : lower) ch = krToLowerAscii(ch);
    EXPECT_EQ(Extract(zip, lower.c_str(), &ok), content) << archive << ": " << name;
    EXPECT_TRUE(ok) << archive << ": " << name;
  }
}

TEST_F(krFileZipDirTest, ArchivesOfTheZipToolRead) {
  if (!HaveTool("zip")) GTEST_SKIP() << "zip is not installed";
  auto files = ToolTree(dir);
  ASSERT_EQ(RunCommand("cd '" + dir.Path() + "/src' && zip -q -r ../deflated.zip ."), 0);
  // With -0 zip stores without compressing. -r also adds entries for the folders, which must not
  // disturb reading the files.
  ASSERT_EQ(RunCommand("cd '" + dir.Path() + "/src' && zip -q -r -0 ../stored.zip ."), 0);
  ExpectSameContent(dir / "deflated.zip", files);
  ExpectSameContent(dir / "stored.zip", files);
}

TEST_F(krFileZipDirTest, ArchivesOfPythonZipfileRead) {
  if (!HaveTool("python3")) GTEST_SKIP() << "python3 is not installed";
  auto files = ToolTree(dir);
  // The script writes folders as entries of their own, besides the files. Its third argument is
  // the zip method: 8 for deflated, 0 for stored.
  const std::string script =
      "import os, sys, zipfile\n"
      "src, out, method = sys.argv[1], sys.argv[2], int(sys.argv[3])\n"
      "with zipfile.ZipFile(out, 'w', method) as z:\n"
      "    for root, dirs, names in os.walk(src):\n"
      "        for d in dirs:\n"
      "            z.write(os.path.join(root, d), os.path.relpath(os.path.join(root, d), src))\n"
      "        for n in names:\n"
      "            z.write(os.path.join(root, n), os.path.relpath(os.path.join(root, n), src))\n";
  WriteFile(dir / "make.py", script);
  ASSERT_EQ(
      RunCommand("python3 '" + (dir / "make.py") + "' '" + (dir / "src") + "' '" + (dir / "py-deflated.zip") + "' 8"),
      0);
  ASSERT_EQ(
      RunCommand("python3 '" + (dir / "make.py") + "' '" + (dir / "src") + "' '" + (dir / "py-stored.zip") + "' 0"), 0);
  ExpectSameContent(dir / "py-deflated.zip", files);
  ExpectSameContent(dir / "py-stored.zip", files);
}

}  // namespace
