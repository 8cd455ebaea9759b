/*
 * Checks the table that turns a bare file name into the path of a data file, whether the file lies
 * loose or inside an archive. A test fills a scratch DATA folder, lets Build scan it or read the
 * cache virtual.vit, then asks for names and compares path texts. Build leaves its results in two
 * globals, so TearDown has to clear them between tests. The remaining tests use local tables to
 * check how caches are refused, merged and saved.
 */
#include <gtest/gtest.h>

#include <filesystem>

#include "Core/krMem.h"
#include "FrameworkBase/cLevelPackage.h"
#include "FrameworkBase/cVirtualTable.h"
#include "SmallDisk.h"
#include "wdTestSupport.h"

using namespace wdTest;

namespace {

class cVirtualTableTest : public ::testing::Test {
 protected:
  void TearDown() override {
    KR_DELETE(g_pVirtualTable);
    g_pVirtualTable = nullptr;
    KR_DELETE(g_pLevelPackage);
    g_pLevelPackage = nullptr;
  }
  std::filesystem::path Data(const std::string& relative) { return m_folder.Root() / "DATA" / relative; }
  // Turns both a missing table and an unknown name into "<null>", so one string comparison covers
  // every outcome without a null dereference.
  std::string Found(const char* name) {
    const krString* path = g_pVirtualTable ? g_pVirtualTable->Lookup(name) : nullptr;
    return path ? path->GetText() : "<null>";
  }

  ScratchFolder m_folder;
  LogCapture m_log;
};

TEST_F(cVirtualTableTest, BareNamesFindLooseFilesAndArchivesOverrideThem) {
  WriteFile(Data("fx/Posing.fx"), "loose");
  WriteFile(Data("Textures/Deep/buildings_jauge.tga"), "tga");
  cVirtualTable::Build(true);
  ASSERT_NE(g_pVirtualTable, nullptr);
  ASSERT_NE(g_pLevelPackage, nullptr);
  // Case is ignored in the name asked for, while the path returned keeps the case the loose file
  // has on disk.
  for (const char* name : {"Posing.fx", "POSING.FX", "posing.fx"}) EXPECT_EQ(Found(name), "..\\data\\fx\\Posing.fx");
  // The key is the file name alone, so a name with its folder misses with either kind of slash.
  EXPECT_EQ(Found("fx\\Posing.fx"), "<null>");
  EXPECT_EQ(Found("fx/Posing.fx"), "<null>");
  EXPECT_EQ(Found("buildings_jauge.tga"), "..\\data\\Textures\\Deep\\buildings_jauge.tga");
  EXPECT_EQ(g_pVirtualTable->GetCount(), 2u);  // folders are not keys
  krString resolved;
  // Resolve hands an unknown name back unchanged, where Lookup would return null.
  g_pVirtualTable->Resolve("missing.ini", resolved);
  EXPECT_STREQ(resolved.GetText(), "missing.ini");
  g_pVirtualTable->Resolve("Posing.fx", resolved);
  EXPECT_STREQ(resolved.GetText(), "..\\data\\fx\\Posing.fx");

  WriteZip((m_folder.Root() / "DATA" / "pack.pak").string(), {{"fx/Posing.fx", ToBytes("packed")}});
  cVirtualTable::Build(true);
  // The archive's name without its extension acts as a folder, and the path inside comes out in
  // lower case. The archive itself stays a key too.
  EXPECT_EQ(Found("posing.fx"), "..\\data\\pack\\fx\\posing.fx");
  EXPECT_EQ(Found("pack.pak"), "..\\data\\pack.pak");
}

TEST_F(cVirtualTableTest, TheCacheLayoutAndItsUseUnlessRebuilding) {
  WriteFile(Data("a.ini"), "a");
  cVirtualTable::Build(false);  // no cache yet: scanned and written
  ASSERT_TRUE(std::filesystem::exists("virtual.vit"));
  EXPECT_FALSE(std::filesystem::exists("virtual.vit.tmp"));
  const std::string key = "a.ini", path = "..\\data\\a.ini";
  std::string expected = "VTBL";
  // The lengths count the closing zero: "a.ini" is stored as 6 and its 13-character path as 14,
  // which makes a file of 40 bytes.
  for (const Bytes& part : {U32(100), U32(1), U32(u32(key.size() + 1))}) expected.append(part.begin(), part.end());
  expected += key + '\0';
  Bytes pathCount = U32(u32(path.size() + 1));
  expected.append(pathCount.begin(), pathCount.end());
  expected += path + '\0';
  EXPECT_EQ(ReadFile("virtual.vit"), expected);

  WriteFile(Data("b.ini"), "b");
  cVirtualTable::Build(false);
  EXPECT_EQ(Found("b.ini"), "<null>");  // the cache is not compared with the folder
  EXPECT_EQ(Found("a.ini"), path);
  cVirtualTable::Build(true);
  EXPECT_EQ(Found("b.ini"), "..\\data\\b.ini");
}

TEST_F(cVirtualTableTest, BrokenCachesAreRefusedWhole) {
  // Encodes one pair as Save does: length, text and closing zero for the key, then the same for
  // the path.
  auto pair = [](const std::string& k, const std::string& v) {
    return Concat({U32(u32(k.size() + 1)), ToBytes(k + '\0'), U32(u32(v.size() + 1)), ToBytes(v + '\0')});
  };
  struct Case {
    const char* what;
    Bytes content;
    const char* log;
  };
  // The header promises two pairs but one follows, so the first reads well and the second runs
  // out.
  const Bytes good = Concat({ToBytes("VTBL"), U32(100), U32(2), pair("x.fx", "..\\data\\x.fx")});
  // The zero-length case carries four zero words, enough bytes to read on, so the refusal has to
  // come from the length itself.
  const Case cases[] = {
      {"tag", Concat({ToBytes("VTBX"), U32(100), U32(0)}), "Serialize Error : Stream content is not a <cVirtualTable>"},
      {"version", Concat({ToBytes("VTBL"), U32(99), U32(0)}),
       "Serialize Error : module <cVirtualTable> version is too old (99) expected (100)"},
      {"count", Concat({ToBytes("VTBL"), U32(100), U32(1000000), pair("x.fx", "p")}), "holds 1000000 pairs"},
      {"second pair missing", good, "pair 1 of 2 is cut short"},
      {"string length", Concat({ToBytes("VTBL"), U32(100), U32(1), U32(5000), ToBytes("x.fx"), U32(2), ToBytes("p")}),
       "pair 0 of 1 is cut short"},
      {"zero length", Concat({ToBytes("VTBL"), U32(100), U32(1), U32(0), U32(0), U32(0), U32(0)}),
       "pair 0 of 1 is cut short"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    m_log.Clear();
    WriteFile("bad.vit", std::string(c.content.begin(), c.content.end()));
    cVirtualTable table;
    // This entry must survive the failed load as the table's single one.
    table.Insert(krString("keep.fx"), krString("..\\data\\keep.fx"));
    EXPECT_FALSE(table.Load("bad.vit"));
    EXPECT_EQ(table.GetCount(), 1u);  // nothing half-read
    EXPECT_TRUE(m_log.Has(c.log));
  }
  m_log.Clear();
  cVirtualTable table;
  EXPECT_FALSE(table.Load("nowhere.vit"));
  EXPECT_TRUE(m_log.Has("failed to open file <nowhere.vit>"));
  EXPECT_FALSE(table.Save("../no/folder/virtual.vit"));
  EXPECT_TRUE(m_log.Has("failed to open file <../no/folder/virtual.vit>"));

  // A sound cache adds its pairs over the table's own.
  const Bytes one = Concat({ToBytes("VTBL"), U32(100), U32(1), pair("keep.fx", "new")});
  WriteFile("ok.vit", std::string(one.begin(), one.end()));
  table.Insert(krString("keep.fx"), krString("old"));
  table.Insert(krString("other.fx"), krString("other"));
  EXPECT_TRUE(table.Load("ok.vit"));
  // "keep.fx" is replaced rather than added twice and "other.fx" is untouched, hence two.
  EXPECT_EQ(table.GetCount(), 2u);
  EXPECT_STREQ(table.Lookup("KEEP.FX")->GetText(), "new");
}

TEST_F(cVirtualTableTest, OnlyTheEditorExecutableRebuildsAndAVitFileStopsIt) {
  EXPECT_TRUE(cVirtualTable::IsRebuildWanted("/opt/game/bin/WENDREL.EXE"));
  EXPECT_TRUE(cVirtualTable::IsRebuildWanted("wendrel.exe"));
  EXPECT_FALSE(cVirtualTable::IsRebuildWanted("/opt/game/bin/Game.exe"));
  WriteFile("vit", "");
  EXPECT_FALSE(cVirtualTable::IsRebuildWanted("WENDREL.EXE"));
  std::filesystem::remove("vit");
  // A folder counts as well as a file, in either case of the name.
  std::filesystem::create_directory("VIT");
  EXPECT_FALSE(cVirtualTable::IsRebuildWanted("WENDREL.EXE"));
}

TEST_F(cVirtualTableTest, TheCacheIsWrittenWholeOrNotAtAllAndNeverThroughALink) {
  WriteFile(Data("a.ini"), "a");
  const std::filesystem::path outside = m_folder.Root() / "outside.bin";
  WriteFile(outside, "outside");
  // The link sits on the temporary name that Save uses, so writing through it would change
  // outside.bin.
  std::filesystem::create_symlink(outside, "virtual.vit.tmp");
  cVirtualTable table;
  table.Scan(cVirtualTable::kDataFolder);
  ASSERT_TRUE(table.Save("virtual.vit"));
  EXPECT_EQ(ReadFile(outside), "outside");
  const std::string saved = ReadFile("virtual.vit");
  EXPECT_EQ(saved.substr(0, 4), "VTBL");

  // On a full disk the save fails and the old cache stays.
  const std::string bin = std::filesystem::current_path().string();
  SmallDisk::Run(bin, 64 << 10, [&] {
    ASSERT_EQ(chdir(bin.c_str()), 0);  // onto the small disk
    // The old cache must be written before the disk is filled, or there would be no room for it.
    WriteFile("virtual.vit", saved);
    SmallDisk::Fill(".");
    EXPECT_FALSE(table.Save("virtual.vit"));
    EXPECT_TRUE(m_log.Has("failed to write file <virtual.vit>"));
    EXPECT_EQ(ReadFile("virtual.vit"), saved);
  });
}

}  // namespace
