/*
 * Runs the prototype controller through its life: making its modules, reading prototype folders,
 * saving and loading a situation, and writing and reading the cache Prototype.dat. A start is
 * m_vIgnite, which reads the module folders, then m_bPostIgnite, which takes the rest from the
 * cache or the design folder, and m_vKill ends it. Module instances, ini pointer, file table and
 * reloading flag are global, so a controller has to be killed and the flag lowered before the next
 * start. The cache tests compare registry names and file contents between such starts.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>

#include "Core/krFileZipDir.h"
#include "Core/krMem.h"
#include "Core/krStreamBin.h"
#include "FrameworkBase/cLinkTable.h"
#include "FrameworkBase/cVirtualTable.h"
#include "FrameworkBase/wdGlobalIni.h"
#include "FrameworkBase/wdSituationVersion.h"
#include "PrototypeController/proAnimation.h"
#include "PrototypeController/proBuildingPrototype.h"
#include "PrototypeController/proDoodadModule.h"
#include "PrototypeController/proEntityClass.h"
#include "PrototypeController/proGeneralManager.h"
#include "PrototypeController/proModuleBuilding.h"
#include "PrototypeController/proModuleTree.h"
#include "PrototypeController/proPrototypeController.h"
#include "PrototypeController/proPuppetModule.h"
#include "PrototypeController/proTreePrototype.h"
#include "proTestSupport.h"

namespace fs = std::filesystem;

class proControllerTest : public proScratchTest {
 protected:
  // A test may already have killed its controller, or never ignited it, hence both conditions. The
  // kill comes before the globals are cleared, and they are cleared because they point into
  // members of this fixture.
  void TearDown() override {
    if (m_controller.IsIgnited() && !m_controller.IsKilled()) m_controller.m_vKill();
    wdGlobalIni = nullptr;
    g_pVirtualTable = nullptr;
    proPrototypeController::SetReloading(false);
  }
  // Clearing first drops the keys of an earlier call. The global keeps pointing at m_global, so
  // the text holds until TearDown.
  void UseGlobal(const std::string& text) {
    m_global.Clear();
    m_global.LoadFromText(krString(text.c_str()), false);
    wdGlobalIni = &m_global;
  }
  // The scan takes what is on disk at that moment, so a test writes its files first. The path is
  // relative to the working directory.
  void IndexData() {
    m_table = std::make_unique<cVirtualTable>();
    m_table->Scan("../Data");
    g_pVirtualTable = m_table.get();
  }
  std::vector<std::string> Names(const proPrototypeRegistry& registry) const {
    std::vector<std::string> names;
    for (const proPrototype* p : registry.GetPrototypes()) names.push_back(p->GetName().GetText());
    return names;
  }

  krINI m_global;
  std::unique_ptr<cVirtualTable> m_table;
  proPrototypeController m_controller;
};

TEST_F(proControllerTest, IgniteMakesTheFourModulesInOrder) {
  m_controller.m_vIgnite("");
  const char* names[] = {"proModuleTree", "proModuleBuilding", "proDoodadModule", "proPuppetModule"};
  for (u32 i = 0; i < proPrototypeController::kModuleCount; ++i) {
    ASSERT_NE(m_controller.GetModule(i), nullptr);
    EXPECT_STREQ(m_controller.GetModule(i)->GetName(), names[i]);
    EXPECT_TRUE(m_controller.GetModule(i)->IsIgnited());
  }
  EXPECT_EQ(proModuleTree::GetInstance(), m_controller.GetModule(0));
  EXPECT_EQ(proModuleBuilding::GetInstance(), m_controller.GetModule(1));
  EXPECT_NE(proGeneralManager::GetInstance(), nullptr);
  m_controller.m_vKill();
  EXPECT_EQ(proModuleTree::GetInstance(), nullptr);
  EXPECT_EQ(proGeneralManager::GetInstance(), nullptr);
  // Looking up a name after the kill has to give null and not reach into registries that are gone.
  EXPECT_EQ(FindPrototype("anything"), nullptr);
}

TEST_F(proControllerTest, ModuleFoldersHonourTheirSkipLists) {
  const std::string tree = "Prototype/design/Unit/Tree/";
  // Skipped by name, and the 9 would show up among the scales if it were read. willow.ini lies one
  // folder deeper and is read, so the search goes into subfolders.
  WriteData(tree + "TREE.INI", "[GRAPHIC]\nScale=9\n");
  WriteData(tree + "elm.ini", "[GRAPHIC]\nScale=2\n");
  // Read before the enemy table and the puppets exist: their links wait.
  WriteData(tree + "Deep/willow.ini", "[GRAPHIC]\nScale=3\n[SIM]\nLinkEnemy=brigand\n[PUPPETLINK]\nActivity0=cutter\n");
  const std::string receptor = "Prototype/design/Unit/Building/Receptor/";
  // The first line declares Type as an enumeration with its two values, the second chooses one.
  const std::string typed = "[SIM]\nType#TYPE=ENUM receptor transmitter\nType=receptor\n";
  WriteData(receptor + "receptor_maison.ini", typed);
  WriteData(receptor + "cottage.ini", typed + "ConstructionCost=5\n");
  // Lacks the receptor type, so it is refused and logged, and its cost of 6 must not appear below.
  // The transmitter chapel.ini has no type either and is still read.
  WriteData(receptor + "notreceptor.ini", "[SIM]\nConstructionCost=6\n");
  const std::string transmitter = "Prototype/design/Unit/Building/Transmitter/";
  WriteData(transmitter + "Transmitter_Srv_Faith.ini", "[SIM]\nConstructionCost=8\n");
  WriteData(transmitter + "chapel.ini", "[SIM]\nConstructionCost=7\n");
  TestSupport::LogCapture log({krLOG_FAILED});
  m_controller.m_vIgnite("");
  const auto& trees = proModuleTree::GetInstance()->GetRegistry();
  ASSERT_EQ(trees.GetCount(), 2u);
  std::vector<f32> scales;
  for (const proPrototype* p : trees.GetPrototypes()) {
    // Files from the module folders all carry this name, so the test tells them apart by scale and
    // cost.
    EXPECT_STREQ(p->GetName().GetText(), "No Name");
    scales.push_back(static_cast<const proUnitPrototype*>(p)->m_scale);
  }
  // The order in which a folder lists its files is not fixed, so the scales are sorted before
  // comparing.
  std::sort(scales.begin(), scales.end());
  EXPECT_EQ(scales, (std::vector<f32>{2.f, 3.f}));
  for (const proPrototype* p : trees.GetPrototypes()) EXPECT_EQ(p->m_pEnemyType, nullptr);
  const auto& buildings = proModuleBuilding::GetInstance()->GetRegistry();
  std::vector<f32> costs;
  for (const proPrototype* p : buildings.GetPrototypes())
    costs.push_back(static_cast<const proUnitPrototype*>(p)->m_constructionCost);
  // Not sorted, because receptors are read before transmitters. The skipped
  // Transmitter_Srv_Faith.ini would add an 8.
  EXPECT_EQ(costs, (std::vector<f32>{5.f, 7.f}));
  EXPECT_TRUE(log.Has(krLOG_FAILED, "I Can't load the prototype No Name"));
  // "No Name" finds the tree registry's first.
  EXPECT_EQ(FindPrototype("no name"), trees.GetPrototypes().front());
}

TEST_F(proControllerTest, AnEmptyReceptorFolderLeavesTheTransmittersUnread) {
  // The same file is read in the test above, where receptors exist. The count of 0 therefore comes
  // from their absence.
  WriteData("Prototype/design/Unit/Building/Transmitter/chapel.ini", "[SIM]\nConstructionCost=7\n");
  m_controller.m_vIgnite("");
  EXPECT_EQ(proModuleBuilding::GetInstance()->GetRegistry().GetCount(), 0u);
}

TEST_F(proControllerTest, WorkshopsByPrototypeName) {
  // Nothing is ignited here. The answer rests on the prototype's name alone, and a null prototype
  // is no workshop.
  proBuildingPrototype mason;
  mason.SetName(krString("4_mason_workshop"));
  proBuildingPrototype house;
  house.SetName(krString("house"));
  EXPECT_TRUE(m_controller.IsWorkshop(&mason));
  EXPECT_FALSE(m_controller.IsWorkshop(&house));
  EXPECT_FALSE(m_controller.IsWorkshop(nullptr));
}

TEST_F(proControllerTest, SavingWritesTheThreeManagerEntries) {
  m_controller.m_vIgnite("");
  {
    krFileZipDir archive;
    ASSERT_TRUE(archive.Open("../save.zip", "wb"));
    EXPECT_TRUE(m_controller.m_bSaveSituation(&archive));
    ASSERT_TRUE(archive.Close());
  }
  krFileZipDir archive;
  ASSERT_TRUE(archive.Open("../save.zip", "rb"));
  EXPECT_EQ(archive.ReadCatalog(), 3u);
  for (const char* entry : {"GeneralManager.situation.auto", "action.situation.auto", "projectile.situation.auto"}) {
    krStreamBin stream;
    ASSERT_TRUE(archive.ExtractFile(entry, &stream)) << entry;
    ASSERT_GE(stream.GetSize(), 4u);
    // Each entry begins with the situation version, 24, which the load below places in
    // wdSituationVersion.
    EXPECT_EQ(*reinterpret_cast<const u32*>(stream.GetData()), 24u) << entry;
  }
  // Loading them back, and a situation without the general manager's entry.
  EXPECT_TRUE(m_controller.m_bLoadSituation(&archive));
  EXPECT_EQ(wdSituationVersion, 24u);
  archive.Close();
  {
    krFileZipDir empty;
    ASSERT_TRUE(empty.Open("../empty.zip", "wb"));
    krStreamBin stream;
    // The stream is filled in save mode, then rewound and switched to load mode, so that the
    // archive reads it from its start.
    stream.SetSerializeMode(krSERIALIZE_SAVE);
    u32 v = 3;
    stream.Serialize(&v, 4, 1);
    stream.Seek(0, 0);
    stream.SetSerializeMode(krSERIALIZE_LOAD);
    ASSERT_TRUE(empty.AddFileUndated("other.situation.auto", &stream, stream.GetSize(), false));
    ASSERT_TRUE(empty.Close());
  }
  krFileZipDir other;
  ASSERT_TRUE(other.Open("../empty.zip", "rb"));
  // An archive without the managers' entries still loads with success.
  EXPECT_TRUE(m_controller.m_bLoadSituation(&other));
}

// One start scans the design folder and writes the cache; the next start
// with [PROTOTYPE_DAT] Use = 1 reads the cache, which does not repeat the
// module folders' prototypes, and does not write it again.
TEST_F(proControllerTest, TheCacheFileAfterAScanAndInPlaceOfIt) {
  WriteData("Design/a.ini", "[IDENTITY]\nClassName=entgranary\n");
  WriteData("Design/b.ini", "[IDENTITY]\nClassName=enttree\n");
  WriteData("Prototype/design/Unit/Tree/elm.ini", "[GRAPHIC]\nScale=2\n");
  IndexData();
  // The cache is asked for but does not exist yet, so this first start falls back to the design
  // folder and writes the file.
  UseGlobal("[PROTOTYPE_DAT]\nUse=1\n");
  m_controller.m_vIgnite("");
  EXPECT_TRUE(m_controller.m_bPostIgnite());
  EXPECT_TRUE(proPrototypeController::IsReloading());
  ASSERT_TRUE(fs::exists(m_root / "Data/Prototype.dat"));
  // elm.ini was read at ignition without a name of its own. b joins it in the post-ignition step,
  // named after its file and sorted into the trees by its class name.
  EXPECT_EQ(Names(proModuleTree::GetInstance()->GetRegistry()), (std::vector<std::string>{"No Name", "b"}));
  m_controller.m_vKill();
  proPrototypeController::SetReloading(false);

  const auto written = fs::last_write_time(m_root / "Data/Prototype.dat");
  // This file is not in the cache, and the names checked below show that it is not picked up.
  WriteData("Design/c.ini", "[IDENTITY]\nClassName=entgranary\n");
  proPrototypeController second;
  second.m_vIgnite("");
  EXPECT_TRUE(second.m_bPostIgnite());
  // "No Name" appears once: it comes from the module folder at ignition, and the cache does not
  // hold it a second time.
  EXPECT_EQ(Names(proModuleTree::GetInstance()->GetRegistry()), (std::vector<std::string>{"No Name", "b"}));
  EXPECT_EQ(Names(proModuleBuilding::GetInstance()->GetRegistry()), (std::vector<std::string>{"a"}));
  EXPECT_EQ(FindPrototype("b")->GetClassID(), proCLASS_TREE);
  EXPECT_EQ(FindPrototype("a")->GetClassID(), proCLASS_GRANARY);
  EXPECT_EQ(fs::last_write_time(m_root / "Data/Prototype.dat"), written);
  second.m_vKill();
}

// The holders of prototype names (forest brushes, placement, construction
// stages, catastrophes) resolve them once the database is read, from the
// design folder as from the cache.
TEST_F(proControllerTest, NameHoldersResolveAgainstTheLoadedDatabase) {
  // Static because the hook is a lambda without captures. It notes, at the moment it is called,
  // whether the database already knows "a".
  static std::vector<bool> found;
  found.clear();
  proEntityHooks& hooks = proGetEntityHooks();
  const proEntityHooks saved = hooks;
  hooks.m_pPrototypesLoaded = [] { found.push_back(FindPrototype("a") != nullptr); };
  WriteData("Design/a.ini", "[IDENTITY]\nClassName=entgranary\n");
  IndexData();
  UseGlobal("[PROTOTYPE_DAT]\nUse=1\n");
  // The first pass reads the design folder and writes the cache, the second reads that cache.
  for (int start = 0; start < 2; ++start) {
    proPrototypeController controller;
    controller.m_vIgnite("");
    EXPECT_TRUE(controller.m_bPostIgnite());
    controller.m_vKill();
    proPrototypeController::SetReloading(false);
  }
  hooks = saved;
  // Exactly two values also show that the hook runs once per start.
  EXPECT_EQ(found, (std::vector<bool>{true, true}));
}

// A cache that is not whole, not of this version or followed by anything is
// not trusted: the design folder is read instead and the cache written anew.
TEST_F(proControllerTest, AForgedOrCutCacheIsRebuiltFromTheIniFiles) {
  // The program's own table, which keys the records.
  struct Links {
    cLinkTable table;
    // The table has to be in place before a controller is ignited and stay until the last one is
    // killed, because the records' keys come from it.
    Links() { g_pLinkTable = &table; }
    ~Links() { g_pLinkTable = nullptr; }
  } links;
  WriteData("Design/a.ini",
            "[IDENTITY]\nClassName=entgranary\n[Animation]\nopen=gate_open.mot\nopen_FrameSound0=4\n"
            "open_NameSound0=creak\n");
  WriteData("Design/b.ini", "[IDENTITY]\nClassName=enttree\n");
  // The animation named in a.ini must be on disk before the index is made.
  WriteData("Anim/gate_open.mot", "m");
  IndexData();
  UseGlobal("[PROTOTYPE_DAT]\nUse=1\n");
  m_controller.m_vIgnite("");
  m_controller.m_bPostIgnite();
  const std::vector<std::string> trees = Names(proModuleTree::GetInstance()->GetRegistry());
  m_controller.m_vKill();
  proPrototypeController::SetReloading(false);
  const fs::path cache = m_root / "Data/Prototype.dat";
  const std::string good = TestSupport::ReadFile(cache);
  ASSERT_GT(good.size(), 40u);
  // The first tree's record (after the file's and the registry's version and
  // the count) carries key 1, not an address: a second scan writes the same
  // bytes.
  EXPECT_EQ(TestSupport::Get32(good, 16), 1u);
  {
    // Without the cache the next start has to scan the folder again and write a new one.
    fs::remove(cache);
    std::vector<std::unique_ptr<int>> elsewhere;  // the next prototypes land at other addresses
    for (int i = 0; i < 64; ++i) elsewhere.push_back(std::make_unique<int>(i));
    proPrototypeController rescan;
    rescan.m_vIgnite("");
    rescan.m_bPostIgnite();
    rescan.m_vKill();
    proPrototypeController::SetReloading(false);
    EXPECT_EQ(TestSupport::ReadFile(cache), good);
  }

  // The good cache is read whole: the animation table comes back.
  {
    proPrototypeController again;
    again.m_vIgnite("");
    again.m_bPostIgnite();
    const proPrototype* a = FindPrototype("a");
    ASSERT_NE(a, nullptr);
    ASSERT_NE(a->m_pAnimation, nullptr);
    const proAnimationEntry* open = a->m_pAnimation->GetEntry(proANIM_OPEN);
    ASSERT_NE(open, nullptr);
    // The frame comes from open_FrameSound0=4, so the sounds attached to an animation pass through
    // the cache too.
    EXPECT_EQ(open->m_frames, (krVector<u32>{4}));
    again.m_vKill();
    proPrototypeController::SetReloading(false);
  }

  // The length field of the name "b".
  const size_t firstName = good.find(std::string("\x02\0\0\0b\0", 6));
  ASSERT_NE(firstName, std::string::npos);
  struct Forgery {
    const char* what;
    std::string bytes;
  } forgeries[] = {
      {"older version",
       [&] {
         std::string s = good;
         TestSupport::Set32(s, 0, 23);
         return s;
       }()},
      {"count past the end",
       [&] {
         std::string s = good;
         // Offset 8 holds the first registry's count, behind two version words. So many records
         // cannot fit into the rest of the file.
         TestSupport::Set32(s, 8, 0x10000000u);
         return s;
       }()},
      {"name length 0xFFFFFFFF",
       [&] {
         std::string s = good;
         TestSupport::Set32(s, firstName, 0xFFFFFFFFu);
         return s;
       }()},
      {"cut short", good.substr(0, good.size() - 3)},
      {"bytes after the end", good + std::string("\0", 1)},
      {"empty", std::string()},
  };
  // A forged cache must not fail the start. Names must match those of the first scan, and the file
  // must be back to its good bytes, which shows that it was rebuilt and not merely ignored.
  for (const Forgery& f : forgeries) {
    TestSupport::WriteFile(cache, f.bytes);
    proPrototypeController second;
    second.m_vIgnite("");
    EXPECT_TRUE(second.m_bPostIgnite()) << f.what;
    EXPECT_EQ(Names(proModuleTree::GetInstance()->GetRegistry()), trees) << f.what;
    EXPECT_EQ(Names(proModuleBuilding::GetInstance()->GetRegistry()), (std::vector<std::string>{"a"})) << f.what;
    EXPECT_EQ(TestSupport::ReadFile(cache), good) << f.what;
    // The modules are reached through global instances, so each pass ends its controller before
    // the next one ignites.
    second.m_vKill();
    proPrototypeController::SetReloading(false);
  }
}
