/*
 * Mounts small archives in krFileZipDirManager and checks that their entries are found, sized,
 * dated, opened and listed as if the archive were a folder of its own name: Pack.pak answers for
 * paths under ..\data\pack\. The fixture writes Pack.pak, makes bin/ the working folder and
 * creates the registry on first use. From then on the static lookups, krFile, krStreamBin and the
 * path utilities reach it without being handed it. Loose files compete with the entries, and the
 * preference for them takes effect at Mount.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <map>
#include <string>

#include "Core/krFile.h"
#include "Core/krFileZipDir.h"
#include "Core/krFileZipDirManager.h"
#include "Core/krPath.h"
#include "Core/krStreamBin.h"
#include "krFileTestSupport.h"

using namespace krFileTest;

namespace {

// Deflated and stored entries alternate in the map's byte order, so one archive exercises both
// methods: in Pack.pak, FX/Posing.FX is deflated, Sub/Deep/Z.fx stored, a.fx deflated and
// readme.txt stored. The archive is complete once zip goes out of scope.
void WriteArchive(const std::string& path, const std::map<std::string, std::string>& entries, const char* mode = "wb") {
  krFileZipDir zip(path.c_str(), mode);
  ASSERT_TRUE(zip.IsOpenForWriting()) << path;
  krDateTime date;
  date.Set(2006, 7, 1, 10, 20, 30);
  bool stored = false;
  for (const auto& [name, content] : entries) {
    krStreamBin s;
    s.SetData(content.data(), static_cast<u32>(content.size()));
    ASSERT_TRUE(zip.AddFile(name.c_str(), &s, static_cast<u32>(content.size()), date, stored));
    stored = !stored;
  }
}

std::string ReadAll(krFile& f) {
  std::string out(f.GetLength(), '\0');
  u32 n = out.empty() ? 0 : f.Read(out.data(), 1, static_cast<u32>(out.size()));
  out.resize(n);
  return out;
}

std::vector<std::string> Strings(const krStringArray& list) {
  std::vector<std::string> out;
  for (const krString& s : list) out.emplace_back(s.GetText());
  return out;
}

// The executable's folder bin/ beside Data/, as the program runs: paths such
// as ..\DATA\Pack.pak are relative to bin/.
class krFileZipDirManagerTest : public ::testing::Test {
 protected:
  // The working folder belongs to the whole process, so the old one is remembered here and
  // restored by TearDown; otherwise later tests would start in this test's scratch folder.
  void SetUp() override {
    WriteFile(dir / "bin/.keep", "");
    WriteFile(dir / "Data/.keep", "");
    WriteArchive(
        dir / "Data/Pack.pak",
        {{"FX/Posing.FX", "posing"}, {"a.fx", "a-fx"}, {"readme.txt", "one\r\ntwo\r\n"}, {"Sub/Deep/Z.fx", "z"}});
    char cwd[4096];
    ASSERT_NE(getcwd(cwd, sizeof(cwd)), nullptr);
    m_oldFolder = cwd;
    ASSERT_EQ(chdir((dir / "bin").c_str()), 0);
  }
  void TearDown() override {
    delete m_registry;
    ASSERT_EQ(chdir(m_oldFolder.c_str()), 0);
  }
  // Created on demand, so a test can look at the state without a registry, or put loose files in
  // place before anything is mounted.
  krFileZipDirManager* Registry() {
    if (!m_registry) m_registry = new krFileZipDirManager;
    return m_registry;
  }

  TempFolder dir;
  std::string m_oldFolder;
  krFileZipDirManager* m_registry = nullptr;
};

TEST_F(krFileZipDirManagerTest, MountedEntriesAnswerForEveryFormOfTheirPath) {
  EXPECT_EQ(krFileZipDirManager::Instance(), nullptr);
  EXPECT_FALSE(krFileZipDirManager::HasFile("..\\data\\pack\\fx\\posing.fx"));
  krFileZipDirManager* r = Registry();
  EXPECT_EQ(krFileZipDirManager::Instance(), r);
  EXPECT_TRUE(r->Mount("..\\DATA\\Pack.pak"));
  for (const char* path :
       {"..\\data\\pack\\fx\\posing.fx", "..\\DATA\\Pack\\FX\\Posing.fx", "..\\data\\.\\pack\\fx\\posing.fx",
        "../data/pack/fx/posing.fx", "..\\data\\pack\\sub\\..\\fx\\posing.fx"}) {
    EXPECT_TRUE(r->Exists(path)) << path;
    EXPECT_TRUE(krFileZipDirManager::HasFile(path)) << path;
  }
  // A folder inside the archive is no entry of its own, and an entry is not found without the
  // archive's name in its path.
  EXPECT_FALSE(r->Exists("..\\data\\pack\\fx"));
  EXPECT_FALSE(r->Exists("..\\data\\posing.fx"));
  EXPECT_EQ(r->GetSize("..\\data\\pack\\fx\\posing.fx"), 6u);
  EXPECT_EQ(r->GetSize("..\\data\\pack\\none"), 0u);
  krDateTime d;
  EXPECT_TRUE(krFileZipDirManager::GetFileDateTime("..\\DATA\\PACK\\A.FX", d));
  EXPECT_EQ(d.GetYear(), 2006u);
  EXPECT_EQ(d.GetMonth(), 7u);
  EXPECT_EQ(d.GetDay(), 1u);
  EXPECT_EQ(d.GetSecond(), 30u);
  EXPECT_FALSE(krFileZipDirManager::GetFileDateTime("..\\DATA\\PACK\\B.FX", d));

  krStreamBin s;
  ASSERT_TRUE(r->Open("..\\data\\pack\\readme.txt", &s, true));
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(s.GetData()), s.GetSize()), "one\r\ntwo\r\n");
  EXPECT_EQ(s.Tell(), 0u);
  EXPECT_FALSE(r->Open("..\\data\\pack\\none", &s, true));

  // The path utilities see the entries as files.
  EXPECT_TRUE(FileExists("..\\Data\\Pack\\a.fx", true));
  // FileExists also asks the registry, while ExistsOnDisk ignores it.
  EXPECT_FALSE(ExistsOnDisk("..\\Data\\Pack\\a.fx", true));
  EXPECT_EQ(GetSizeOfFile("..\\Data\\Pack\\a.fx"), 4u);
  EXPECT_TRUE(GetFileDateTime(d, "..\\Data\\Pack\\a.fx", false));
  EXPECT_EQ(d.GetHour(), 10u);
}

TEST_F(krFileZipDirManagerTest, FilesOpenFromTheArchiveForReadOnlyModes) {
  Registry()->Mount("..\\DATA\\Pack.pak");
  krFile text("..\\data\\pack\\readme.txt", "rt");
  ASSERT_TRUE(text.IsOpen());
  // Text mode turns the CR of a CR LF pair into a space instead of dropping it, so the length
  // stays at 10 bytes and agrees with what Read delivers.
  EXPECT_EQ(text.GetLength(), 10u);
  EXPECT_EQ(ReadAll(text), "one \ntwo \n");
  krFile binary("..\\data\\pack\\readme.txt", "rb");
  EXPECT_EQ(ReadAll(binary), "one\r\ntwo\r\n");
  EXPECT_EQ(binary.Seek(4, 0), 0);
  EXPECT_EQ(binary.Tell(), 4u);

  // Other modes go to disk: there is no loose file to read, and a write
  // creates one (in the folder that exists in another case).
  WriteFile(dir / "Data/Pack/.keep", "");
  // The mode is matched as written: r and RB ask for reading too, but neither reaches the archive.
  krFile r("..\\data\\pack\\readme.txt", "r");
  EXPECT_FALSE(r.IsOpen());
  krFile upper("..\\data\\pack\\readme.txt", "RB");
  EXPECT_FALSE(upper.IsOpen());
  {
    krFile w("..\\data\\pack\\readme.txt", "wb");
    ASSERT_TRUE(w.IsOpen());
    EXPECT_EQ(w.Write("disk", 1, 4), 4u);
  }
  EXPECT_EQ(ReadFile(dir / "Data/Pack/readme.txt"), "disk");
  // The loose file was written after Mount, too late for the preference that the next test checks.
  krFile again("..\\data\\pack\\readme.txt", "rb");
  EXPECT_EQ(ReadAll(again), "one\r\ntwo\r\n");  // the registry still answers first
  krFile loose("..\\data\\pack\\readme.txt", "r");
  EXPECT_EQ(ReadAll(loose), "disk");

  krStreamBin whole;
  ASSERT_TRUE(whole.LoadFile("../DATA/pack/FX/posing.fx"));
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(whole.GetData()), whole.GetSize()), "posing");
}

TEST_F(krFileZipDirManagerTest, LooseFilesAndLaterMounts) {
  // The loose file must be there before the mounts, because Mount leaves out an entry that a loose
  // file already covers. Pack.zip shares the folder ..\data\pack with Pack.pak, so the later mount
  // takes over a.fx.
  WriteFile(dir / "Data/Pack/fx/Posing.fx", "loose");
  WriteArchive(dir / "Data/Pack.zip", {{"a.fx", "later"}});
  krFileZipDirManager* r = Registry();
  EXPECT_TRUE(r->GetPreferLooseFiles());
  r->Mount("..\\DATA\\Pack.pak");
  r->Mount("..\\DATA\\Pack.zip");
  EXPECT_EQ(r->GetArchiveCount(), 2u);
  EXPECT_FALSE(r->Exists("..\\data\\pack\\fx\\posing.fx"));
  krFile f("..\\data\\pack\\fx\\posing.fx", "rb");
  EXPECT_EQ(ReadAll(f), "loose");
  krFile a("..\\data\\pack\\a.fx", "rb");
  EXPECT_EQ(ReadAll(a), "later");

  // Without the preference the entry shadows the loose file.
  delete m_registry;
  m_registry = nullptr;
  Registry()->SetPreferLooseFiles(false);
  Registry()->Mount("..\\DATA\\Pack.pak");
  krFile g("..\\data\\pack\\fx\\posing.fx", "rb");
  EXPECT_EQ(ReadAll(g), "posing");
}

// Lookups go through a table kept beside the entry map: over many entries
// and two mounts that share paths, every path finds the map's own entry and
// absent paths find nothing.
TEST_F(krFileZipDirManagerTest, LookupsAgreeWithTheEntryMap) {
  // Numbers 2000 to 2999 occur in both archives under names that differ in case alone, so the
  // mounts merge to 3000 + 2000 - 1000 = 4000 entries.
  std::map<std::string, std::string> first, second;
  for (int i = 0; i < 3000; ++i) first["dir" + std::to_string(i % 37) + "/File" + std::to_string(i) + ".ini"] = "1";
  for (int i = 2000; i < 4000; ++i) second["DIR" + std::to_string(i % 37) + "/file" + std::to_string(i) + ".INI"] = "2";
  WriteArchive(dir / "Data/Many.pak", first);
  WriteArchive(dir / "Data/Many.zip", second);
  krFileZipDirManager* r = Registry();
  r->Mount("..\\DATA\\Many.pak");
  EXPECT_EQ(r->GetEntries().size(), 3000u);
  r->Mount("..\\DATA\\Many.zip");
  ASSERT_EQ(r->GetEntries().size(), 4000u);
  // Find must answer the address of the map's own entry, not an equal copy.
  for (const auto& [key, entry] : r->GetEntries()) ASSERT_EQ(r->Find(key.GetText()), &entry) << key.GetText();
  EXPECT_NE(r->Find("../Data/Many/Dir5/FILE5.ini"), nullptr);
  // In turn: a number past the last file, a file that lives in dir1, a folder, and the mount
  // folder itself.
  for (const char* absent : {"..\\data\\many\\dir0\\file4000.ini", "..\\data\\many\\dir2\\file1.ini",
                             "..\\data\\many\\dir1", "..\\data\\many\\"})
    EXPECT_EQ(r->Find(absent), nullptr) << absent;
  krFile later("..\\data\\many\\dir21\\file2500.ini", "rb");
  EXPECT_EQ(ReadAll(later), "2");
}

TEST_F(krFileZipDirManagerTest, FindFilesListsArchiveEntriesUnderAFolder) {
  Registry()->Mount("..\\DATA\\Pack.pak");
  krStringArray list;
  // Without recursion the entries below fx and sub stay out. Names come back in lower case
  // whatever the archive spells.
  Registry()->FindFiles(list, "..\\data\\pack", "*.fx", false);
  EXPECT_EQ(Strings(list), std::vector<std::string>{"..\\data\\pack\\a.fx"});

  krStringArray all;
  Registry()->FindFiles(all, "..\\DATA\\Pack\\", "*.fx", true);
  std::sort(all.begin(), all.end(), [](const krString& x, const krString& y) { return x.IsLessNoCase(y.GetText()); });
  EXPECT_EQ(Strings(all), (std::vector<std::string>{"..\\data\\pack\\a.fx", "..\\data\\pack\\fx\\posing.fx",
                                                    "..\\data\\pack\\sub\\deep\\z.fx"}));

  // Folder listings merge loose files and entries, sorted, without doubles.
  WriteFile(dir / "Data/Pack/A.FX", "loose");
  WriteFile(dir / "Data/Pack/b.fx", "loose");
  krStringArray merged;
  // The archive's a.fx and the disk's A.FX are one path when case is ignored, so it is listed
  // once, in the disk's spelling.
  FindFiles(merged, "..\\data\\pack", "*.fx", false, true);
  EXPECT_EQ(Strings(merged), (std::vector<std::string>{"..\\data\\pack\\A.FX", "..\\data\\pack\\b.fx"}));
}

TEST_F(krFileZipDirManagerTest, HostileArchivesContributeNothingUnsafe) {
  // Seen from ..\data\evil\, the first name resolves to ..\data\escape.txt and the second to
  // ..\bin\run.ini, both outside the mount folder. Mount skips them and still takes the other two.
  WriteArchive(dir / "Data/Evil.pak",
               {{"../escape.txt", "x"}, {"..\\..\\bin\\run.ini", "x"}, {"/abs.txt", "a"}, {"ok.txt", "ok"}});
  WriteFile(dir / "Data/Broken.pak", "PK\x05\x06 not an archive");
  LogCapture log;
  krFileZipDirManager* r = Registry();
  EXPECT_TRUE(r->Mount("..\\DATA\\Evil.pak"));
  // Mount answers true and counts the archive even when it is broken or absent; the failure to
  // open shows in the log.
  EXPECT_TRUE(r->Mount("..\\DATA\\Broken.pak"));
  EXPECT_TRUE(r->Mount("..\\DATA\\Missing.pak"));
  EXPECT_EQ(r->GetArchiveCount(), 3u);
  EXPECT_TRUE(r->Exists("..\\data\\evil\\ok.txt"));
  EXPECT_TRUE(r->Exists("..\\data\\evil\\abs.txt"));  // kept below the folder
  EXPECT_FALSE(r->Exists("..\\data\\escape.txt"));
  EXPECT_FALSE(r->Exists("..\\bin\\run.ini"));
  for (const auto& item : r->GetEntries())
    EXPECT_EQ(std::string(item.first.GetText()).rfind("..\\data\\evil\\", 0), 0u) << item.first.GetText();
  EXPECT_TRUE(log.Has(krLOG_FILE, "Mount : entry <../escape.txt> of <..\\DATA\\Evil.pak> leaves its folder"));
  EXPECT_TRUE(log.Has(krLOG_WARNING_FILE, "cannot open zip ..\\data\\broken.pak"));
}

TEST_F(krFileZipDirManagerTest, ImplausibleSizesFailWithoutAllocating) {
  std::string path = dir / "Data/Big.pak";
  std::string content(4000, 'q');
  WriteArchive(path, {{"big.bin", content}}, "wbpk");
  std::string raw = ReadFile(path);
  // The end record is the last 22 bytes of an archive without a comment, and its field at 16 holds
  // the offset of the central directory.
  size_t cd = Get32(raw, raw.size() - 22 + 16);
  Set32(raw, cd + 24, 0xFFFFFF00u);  // uncompressed size
  WriteFile(path, raw);
  LogCapture log;
  Registry()->Mount("..\\data\\big.pak");
  // The entry is still listed after Mount; the refusal comes when it is opened.
  ASSERT_TRUE(Registry()->Exists("..\\data\\big\\big.bin"));
  krFile f("..\\data\\big\\big.bin", "rb");
  EXPECT_FALSE(f.IsOpen());
  EXPECT_TRUE(log.HasOn(krLOG_FILE));
  krStreamBin s;
  EXPECT_FALSE(s.LoadFile("..\\data\\big\\big.bin"));
  EXPECT_EQ(s.GetCapacity(), 0u);

  // Sizes that deflate could reach, but from more compressed bytes than the
  // archive holds.
  Set32(raw, cd + 20, 0x00100000u);  // compressed: 1 MB
  // 1 GB from 1 MB is a ratio of 1024, within deflate's limit of about 1032, so the ratio alone
  // does not rule it out; the archive's real size does.
  Set32(raw, cd + 24, 0x40000000u);  // uncompressed: 1 GB
  WriteFile(dir / "Data/Big2.pak", raw);
  Registry()->Mount("..\\data\\big2.pak");
  ASSERT_TRUE(Registry()->Exists("..\\data\\big2\\big.bin"));
  EXPECT_FALSE(s.LoadFile("..\\data\\big2\\big.bin"));
  EXPECT_EQ(s.GetCapacity(), 0u);
}

}  // namespace
