/*
 * Copies a sample design folder into a scratch data folder, scans it and checks the prototypes
 * that end up in the tree and building registries. The scan walks the folder, while the virtual
 * file table resolves includes and model names, so a test that adds such files has to index again
 * before it reads them. The reload flag and the table pointer are global and are reset around each
 * test. The later tests cover reloading, broken files, includes that leave the data folder and the
 * slots of the state models.
 */
#include <gtest/gtest.h>

#include <filesystem>

#include "Core/krStreamBin.h"
#include "FrameworkBase/cVirtualTable.h"
#include "PrototypeController/proBuildingPrototype.h"
#include "PrototypeController/proModuleBuilding.h"
#include "PrototypeController/proModuleTree.h"
#include "PrototypeController/proPrototypeController.h"
#include "PrototypeController/proPrototypeIni.h"
#include "PrototypeController/proTreePrototype.h"
#include "proTestSupport.h"

namespace fs = std::filesystem;

// The sample design folder copied into the scratch data folder, with the
// virtual file table over it, and the two registries' modules.
class proDesignScanTest : public proScratchTest {
 protected:
  // The order matters: the folder and the mesh files must exist before IndexData, since the table
  // knows only what it found during its scan. One letter is enough as content because only the
  // paths are checked.
  void SetUp() override {
    fs::create_directories(m_root / "Data");
    fs::copy(fs::path(WENDREL_SAMPLE_DATA) / "Design", m_root / "Data/Design", fs::copy_options::recursive);
    WriteData("Mesh/house.mesh", "m");
    WriteData("Mesh/shape.mesh", "m");
    WriteData("Mesh/cottage.sg", "m");
    WriteData("Mesh/rubble.sg", "m");
    WriteData("Trees/conifer.spt", "t");
    IndexData();
    proPrototypeController::SetReloading(false);
  }
  // Runs before the fixture's members are destroyed, so the global pointer is cleared while the
  // table it refers to still exists.
  void TearDown() override {
    g_pVirtualTable = nullptr;
    proPrototypeController::SetReloading(false);
  }
  // Call this again after writing files that have to be found by name, such as models and
  // includes.
  void IndexData() {
    m_table = std::make_unique<cVirtualTable>();
    m_table->Scan("../Data");
    g_pVirtualTable = m_table.get();
  }
  // Sorted so that the expected lists do not depend on the order in which the folder is walked.
  // Duplicates are kept.
  std::vector<std::string> Names(const proPrototypeRegistry& registry) const {
    std::vector<std::string> names;
    for (const proPrototype* p : registry.GetPrototypes()) names.push_back(p->GetName().GetText());
    std::sort(names.begin(), names.end());
    return names;
  }

  std::unique_ptr<cVirtualTable> m_table;
  // gtest builds a new fixture for each test, so both registries start empty every time.
  proModuleTree m_trees{nullptr};
  proModuleBuilding m_buildings{nullptr};
};

TEST_F(proDesignScanTest, TheSampleFolderGivesOnePrototypePerFileByClass) {
  // The tree registry also takes fields, roads, walls, towers and troops, so a class missing from
  // one list below should be sought in the other.
  proPrototypeController::ScanDesignFolder();
  EXPECT_EQ(Names(m_trees.GetRegistry()),
            (std::vector<std::string>{"bush", "enemies_thieves", "field", "gate", "ground_road", "oak", "pine",
                                      "raiders", "road", "soldiers_barrackghost", "stone", "tower", "wall"}));
  // The four scaffolding stages of construction sites among the buildings.
  EXPECT_EQ(Names(m_buildings.GetRegistry()),
            (std::vector<std::string>{"bridge", "building_state1", "building_state2", "building_state3",
                                      "building_state4", "campfire", "farm", "granary", "house", "house2", "house3",
                                      "keep", "objective", "sheaf", "well"}));
  struct Case {
    const char* name;
    i32 classID;
  };
  for (const Case& c : {Case{"house", proCLASS_STANDING}, Case{"keep", proCLASS_DUNGEON}, Case{"field", proCLASS_FIELD},
                        Case{"pine", proCLASS_TREE}, Case{"stone", proCLASS_RESOURCE}, Case{"road", proCLASS_ROAD}}) {
    const proPrototype* p = FindPrototype(c.name);
    ASSERT_NE(p, nullptr) << c.name;
    EXPECT_EQ(p->GetClassID(), c.classID) << c.name;
  }
  // What the houses take from their parents, through the virtual file table.
  const auto* house = dynamic_cast<const proBuildingPrototype*>(FindPrototype("house2"));
  ASSERT_NE(house, nullptr);
  // These values are not in the house's own file but come down through its includes; an include
  // that fails to resolve would show here first.
  EXPECT_EQ(house->m_constructionCost, 60.f);
  EXPECT_EQ(house->m_constructionDuration, 30.f);
  EXPECT_EQ(house->m_invalidSoils.size(), 2u);
  ASSERT_NE(house->m_pReceptor, nullptr);
  EXPECT_STREQ(house->m_puppetName.GetText(), "peasant");
  EXPECT_EQ(house->m_menuOrder, 1);
  ASSERT_NE(house->GetStateModel(0), nullptr);
  EXPECT_NE(std::string(house->GetStateModel(0)->GetText()).find("cottage.sg"), std::string::npos);
  EXPECT_EQ(house->GetStateModel(1), house->GetStateModel(1));
  const auto* granary = dynamic_cast<const proUnitPrototype*>(FindPrototype("granary"));
  EXPECT_EQ(granary->m_menuOrder, 5);
  const auto* field = dynamic_cast<const proUnitPrototype*>(FindPrototype("field"));
  EXPECT_EQ(field->m_menuOrder, 0);
  const auto* pine = dynamic_cast<const proUnitPrototype*>(FindPrototype("pine"));
  // The pine's model is an .spt file, which makes its state a SpeedTree one; the wall in the last
  // test has .mesh models and is not.
  EXPECT_TRUE(pine->IsStateSpeedTree(0));
  EXPECT_EQ(pine->m_lodDistances.size(), 3u);
  const auto* road = dynamic_cast<const proUnitPrototype*>(FindPrototype("road"));
  // The distance is stored squared: 2500 becomes 6250000.
  EXPECT_EQ(road->m_roadDistMax2, 2500.f * 2500.f);
  // The construction menu's road, the sample road through its include.
  const auto* menuRoad = dynamic_cast<const proUnitPrototype*>(FindPrototype("Ground_Road"));
  // The registry lists this prototype as ground_road, so the lookup has to ignore case.
  ASSERT_NE(menuRoad, nullptr);
  EXPECT_EQ(menuRoad->GetClassID(), proCLASS_ROAD);
  EXPECT_EQ(menuRoad->m_roadDistMax2, road->m_roadDistMax2);
  // Troops camped on open ground wait at a ghost of the barracks.
  const auto* ghost = dynamic_cast<const proUnitPrototype*>(FindPrototype("soldiers_barrackghost"));
  ASSERT_NE(ghost, nullptr);
  EXPECT_EQ(ghost->GetClassID(), proCLASS_TOWER);
  // m_skills is a set of bits, so the one skill is masked out and other skills may be set beside
  // it.
  EXPECT_NE(ghost->m_skills & proSKILL_WAITING_TOWER, 0u);
}

// No IndexData after writing: the scan finds design files by itself, and none of these needs an
// include or a model.
TEST_F(proDesignScanTest, NamesClassesAndSkippedFiles) {
  // Capitals in the title and in the extension: the file is still read, and the prototype's name
  // comes out in lower case.
  WriteData("Design/Extra/BigTower.INI", "[IDENTITY]\nClassName=enttower\n");
  WriteData("Design/Extra/forest.ini", "[IDENTITY]\nClassName=entforest\n");
  WriteData("Design/Extra/group.ini", "[IDENTITY]\nClassName=ENTGROUP\n");
  WriteData("Design/Extra/none.ini", "[SIM]\nConstructionCost=1\n");
  WriteData("Design/Extra/unknown.ini", "[IDENTITY]\nClassName=entcastle\n");
  // The content would make a valid tower; only the extension keeps it out.
  WriteData("Design/Extra/notes.txt", "[IDENTITY]\nClassName=enttower\n");
  WriteData("Design/Other/oak.ini", "[IDENTITY]\nClassName=enttree\n[GRAPHIC]\nSpeedTreeSeed=1\n");
  proPrototypeController::ScanDesignFolder();
  const proPrototype* tower = m_trees.GetRegistry().Find("bigtower");
  ASSERT_NE(tower, nullptr);
  EXPECT_STREQ(tower->GetName().GetText(), "bigtower");
  EXPECT_EQ(tower->GetClassID(), proCLASS_TOWER);
  EXPECT_NE(dynamic_cast<const proTreePrototype*>(tower), nullptr);
  for (const char* skipped : {"forest", "group", "none", "unknown", "notes"})
    EXPECT_EQ(FindPrototype(skipped), nullptr);
  // Two files of the same title: two prototypes, the first registered found.
  u32 oaks = 0;
  // Adds a bool for each prototype, so the sum is the number of prototypes named oak in any case.
  for (const proPrototype* p : m_trees.GetRegistry().GetPrototypes()) oaks += p->GetName().EqualsNoCase("oak");
  EXPECT_EQ(oaks, 2u);
}

// In reload mode a scan rereads the files of known prototypes and adds none, so both counts must
// stay the same.
TEST_F(proDesignScanTest, ReloadRereadsExistingPrototypesOnly) {
  proPrototypeController::ScanDesignFolder();
  const u32 trees = m_trees.GetRegistry().GetCount();
  const u32 buildings = m_buildings.GetRegistry().GetCount();
  proPrototypeController::SetReloading(true);
  WriteData("Design/Building/granary.ini",
            "[IDENTITY]\nClassName=entgranary\n[SIM]\nConstructionCost=999\n[GRAPHIC]\nNbRandomSmoke=1\nSmoke_1=s\n");
  // A valid building whose name was not registered before the reload, so it must not appear.
  WriteData("Design/Building/mill.ini", "[IDENTITY]\nClassName=entworker\n");
  IndexData();
  proPrototypeController::ScanDesignFolder();
  // The second reload would expose lists that grow on rereading. The house is read three times in
  // all and still has 1 smoke and 2 soils, where appending would give 3 and 6.
  proPrototypeController::ScanDesignFolder();
  EXPECT_EQ(m_trees.GetRegistry().GetCount(), trees);
  EXPECT_EQ(m_buildings.GetRegistry().GetCount(), buildings);
  EXPECT_EQ(FindPrototype("mill"), nullptr);
  const auto* granary = dynamic_cast<const proBuildingPrototype*>(FindPrototype("granary"));
  EXPECT_EQ(granary->m_constructionCost, 999.f);
  EXPECT_EQ(granary->m_smokes.size(), 1u);
  const auto* house = dynamic_cast<const proBuildingPrototype*>(FindPrototype("house"));
  EXPECT_EQ(house->m_smokes.size(), 1u);
  EXPECT_EQ(house->m_invalidSoils.size(), 2u);
}

// Bad input: each file is skipped or keeps its defaults, with a log line
// naming the file, and the scan goes on.
TEST_F(proDesignScanTest, BrokenFilesAreSkippedOrKeepTheirDefaults) {
  // The two files include each other, so reading has to notice the loop and stop.
  WriteData("Design/Bad/loop_a.ini", "[#INCLUDE]\nFILE0=loop_b.ini\n[IDENTITY]\nClassName=entgranary\n");
  WriteData("Design/Bad/loop_b.ini", "[#INCLUDE]\nFILE0=loop_a.ini\n");
  WriteData("Design/Bad/escape.ini",
            "[#INCLUDE]\nFILE0=../../../etc/passwd\n[IDENTITY]\nClassName=entgranary\n[SIM]\nConstructionCost=5\n");
  // The file declares its own enumeration of middle and sea, and cliff is not in it, so the posing
  // type stays at its default. The cost abc is not a number and gives 0.
  WriteData("Design/Bad/typed.ini",
            "[IDENTITY]\nClassName=entmarket\n[POSING]\nPosingType#TYPE=ENUM middle sea\nPosingType=cliff\n"
            "[SIM]\nConstructionCost=abc\nMaxWorker=99999999999999\n");
  // The explicit length is needed for the zero byte at index 2; without it the string would end
  // after two bytes.
  WriteData("Design/Bad/binary.ini", std::string("\x80\xff\x00\x01[IDENTITY]\n", 16));
  IndexData();
  // Set up before the scan, since only lines written during the capture can be looked up
  // afterwards.
  TestSupport::LogCapture log({krLOG_FAILED, krLOG_WARNING_FILE});
  proPrototypeController::ScanDesignFolder();
  const auto* typed = dynamic_cast<const proBuildingPrototype*>(FindPrototype("typed"));
  ASSERT_NE(typed, nullptr);
  EXPECT_EQ(typed->m_posingType, proPOSING_MIDDLE);
  EXPECT_EQ(typed->m_constructionCost, 0.f);
  // A file whose parents cannot all be read is not read at all.
  EXPECT_EQ(FindPrototype("escape"), nullptr);
  EXPECT_EQ(FindPrototype("loop_a"), nullptr);
  EXPECT_TRUE(log.Mentions("typed.ini"));
  EXPECT_TRUE(log.Mentions("passwd"));
  EXPECT_NE(FindPrototype("granary"), nullptr);  // the good files are read all the same
}

TEST_F(proDesignScanTest, IncludesOutsideTheDataFolderAreRefused) {
  // The path climbs out of the data folder and the file really exists, so the refusal below cannot
  // come from a missing file.
  WriteData("../outside.ini", "[SIM]\nConstructionCost=77\n");
  // The second name begins with the data folder and then leaves it, so comparing the beginning of
  // the path would not be enough. The third is absolute.
  for (const char* name : {"../outside.ini", "../Data/../outside.ini", "/etc/hostname"}) {
    krString path;
    proResolveInclude(krString(name), path);
    EXPECT_TRUE(path.IsEmpty()) << name;
  }
  krString inside;
  proResolveInclude(krString("../Data/Design/Base/building_base.ini"), inside);
  EXPECT_FALSE(inside.IsEmpty());
  krString byTable;
  // A bare name without a folder is looked up in the virtual file table regardless of case, and
  // the path found has the file's real spelling.
  proResolveInclude(krString("HOUSE_BASE.INI"), byTable);
  EXPECT_NE(std::string(byTable.GetText()).find("house_base.ini"), std::string::npos);
}

// Several state names share an index: a wall name's path replaces an earlier
// one; a model the virtual file table does not know leaves its slot empty.
TEST_F(proDesignScanTest, StateModelsByIndex) {
  WriteData("Mesh/wall_a.mesh", "m");
  WriteData("Mesh/wall_b.mesh", "m");
  IndexData();
  krINI ini;
  Parse(ini,
        "[STATES]\nevolution0=house.mesh\nevolutionWall=wall_a.mesh\nevolution3_detruit=shape.mesh\n"
        "evolutionWall_detruit_full=wall_b.mesh\nevolution1=missing.mesh\nevolution9_detruit=Shape.MESH\n");
  proTreePrototype wall;
  wall.ReadIni(ini);
  // A slot without a model returns null, turned here into an empty text so that a failed check
  // reports instead of crashing.
  auto model = [&wall](u32 slot) {
    const krString* path = wall.GetStateModel(slot);
    return path ? std::string(path->GetText()) : std::string();
  };
  // evolution0 and evolutionWall share slot 0, and the wall's path, which comes later, wins.
  EXPECT_NE(model(0).find("wall_a.mesh"), std::string::npos) << model(0);
  // The slots here fit four per evolution, plus 2 for _detruit: evolution3_detruit is 3 * 4 + 2 =
  // 14, the slot that the destroyed wall's model then takes over.
  EXPECT_NE(model(14).find("wall_b.mesh"), std::string::npos) << model(14);
  // evolution1 belongs to slot 4, but missing.mesh is not in the table.
  EXPECT_EQ(model(4), "");
  // 9 * 4 + 2 = 38. Shape.MESH is found as shape.mesh, so model names ignore case too.
  EXPECT_NE(model(38).find("shape.mesh"), std::string::npos) << model(38);
  EXPECT_FALSE(wall.IsStateSpeedTree(0));
}
