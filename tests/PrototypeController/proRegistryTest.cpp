/*
 * Checks that entity classes, damage states and prototypes are found by name, and what a new
 * prototype holds before an INI file is read. Class lookups go to a fixed table or to a hook in
 * process-wide state, so the hook test sets that state back to its default before and after.
 * Prototype lookups search a tree module and a building module that the fixture keeps alive, the
 * tree registry first.
 */
#include <gtest/gtest.h>

#include "Core/krMem.h"
#include "PrototypeController/proBuildingPrototype.h"
#include "PrototypeController/proEntityClass.h"
#include "PrototypeController/proEvolutionTable.h"
#include "PrototypeController/proModuleBuilding.h"
#include "PrototypeController/proModuleTree.h"
#include "PrototypeController/proPrototypeController.h"
#include "PrototypeController/proTreePrototype.h"
#include "proTestSupport.h"

TEST(proEntityClassTest, TwentySevenClassesWithoutNineteen) {
  EXPECT_EQ(proENTITY_CLASS_COUNT, 27u);
  // A set drops repeats, so its size of 27 at the end proves that no two rows share an id.
  std::set<i32> ids;
  for (const proEntityClassEntry& entry : proENTITY_CLASSES) {
    ids.insert(entry.m_id);
    EXPECT_STREQ(proEntityClassName(entry.m_id), entry.m_pName);
    EXPECT_EQ(proEntityClassIdOfTable(entry.m_pName), entry.m_id);
  }
  EXPECT_EQ(ids.size(), 27u);
  for (i32 id : {0, 19, 29, -1}) EXPECT_EQ(proEntityClassName(id), nullptr) << id;
  EXPECT_EQ(proEntityClassIdOfTable("EntStanding"), proCLASS_STANDING);
  EXPECT_EQ(proEntityClassIdOfTable(""), proCLASS_NONE);
  EXPECT_EQ(proEntityClassIdOfTable("entunknown"), proCLASS_NONE);
}

TEST(proEntityClassTest, TheRegistryIsAskedThroughItsHook) {
  // The hooks outlive a test: one left set by another test would answer here in place of the
  // table.
  proGetEntityHooks() = proEntityHooks();
  EXPECT_EQ(proFindClassIDByName("EntTower"), proCLASS_TOWER);  // no entity layer yet: the table
  proGetEntityHooks().m_pFindIDByName = [](const char*) { return 42; };
  EXPECT_EQ(proFindClassIDByName("enttower"), 42);
  EXPECT_EQ(proFindClassIDByName(""), 0);  // an empty name asks nobody
  proGetEntityHooks() = proEntityHooks();
}

TEST(proEvolutionTableTest, IndicesOfTheDamageStates) {
  const proEvolutionTable& table = proGetEvolutionTable();
  EXPECT_EQ(table.GetCount(), 36u);
  struct Case {
    const char* name;
    i32 index;
  };
  // The expected numbers fit four per level plus the state: evolution3_detruit is 3 * 4 + 2 = 14,
  // evolution9_detruit 9 * 4 + 2 = 38. An index is no position in the 36 entries, and two names
  // can share one, as 14 shows.
  for (const Case& c : {Case{"evolution0", 0}, Case{"evolution0_delabre", 1}, Case{"evolution3_detruit", 14},
                        Case{"EVOLUTION9_DETRUIT", 38}, Case{"evolutionWall_detruit_full", 14},
                        Case{"evolutionWall_detruit_left", 6}, Case{"evolution10", -1}})
    EXPECT_EQ(table.Find(c.name), c.index) << c.name;
  EXPECT_EQ(table.GetEntries().front().m_name.GetText(), std::string("evolution0"));
  EXPECT_EQ(table.GetEntries().back().m_name.GetText(), std::string("evolutionWall_detruit_full"));
}

class proFindPrototypeTest : public proScratchTest {
 protected:
  template <class T>
  T* Add(proPrototypeRegistry& registry, const char* name) {
    // The registered pointer itself is returned, so tests compare identity; the name alone would
    // not tell the two granaries apart.
    T* prototype = KR_NEW(krMEMCAT_DEFAULT, T);
    prototype->SetName(krString(name));
    registry.Add(prototype);
    return prototype;
  }
  proModuleTree m_trees{nullptr};
  proModuleBuilding m_buildings{nullptr};
};

TEST_F(proFindPrototypeTest, TreeRegistryFirstCaseIgnoredFirstRegisteredWins) {
  proTreePrototype* oak = Add<proTreePrototype>(m_trees.GetRegistry(), "oak");
  proTreePrototype* shared = Add<proTreePrototype>(m_trees.GetRegistry(), "granary");
  Add<proBuildingPrototype>(m_buildings.GetRegistry(), "granary");
  proBuildingPrototype* house = Add<proBuildingPrototype>(m_buildings.GetRegistry(), "house");
  Add<proBuildingPrototype>(m_buildings.GetRegistry(), "HOUSE");

  EXPECT_EQ(FindPrototype("OAK"), oak);
  EXPECT_EQ(FindPrototype("granary"), shared);
  EXPECT_EQ(FindPrototype(krString("House")), house);
  EXPECT_EQ(FindPrototype("none"), nullptr);
  EXPECT_EQ(FindPrototype(""), nullptr);
}

TEST(proPrototypeDefaultsTest, NewPrototypesBeforeAnyFile) {
  proTreePrototype tree;
  EXPECT_EQ(tree.GetClassID(), proCLASS_TREE);
  EXPECT_EQ(tree.GetRandomOrientation(), 1);
  EXPECT_STREQ(tree.GetName().GetText(), "No Name");
  EXPECT_STREQ(tree.GetThumbnail().GetText(), "No Texture");
  proBuildingPrototype building;
  // Unlike a tree, a building has no class until one is set.
  EXPECT_EQ(building.GetClassID(), 0);
  EXPECT_EQ(building.GetRandomOrientation(), 0);
  EXPECT_STREQ(building.m_puppetName.GetText(), "None");
  EXPECT_EQ(building.m_bCastShadow, 1);
}
