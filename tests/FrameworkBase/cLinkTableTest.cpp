/*
 * Checks the table that turns pointers into small numbers when saving and back into pointers after
 * loading. BeginSave starts the numbering; on load, Reset makes the maps, reading an object
 * records its key against its new address, and lookups follow once the objects are read. Objects
 * and puppets have separate maps. One test runs the whole cycle through modules of two
 * controllers, which reach the table through the global g_pLinkTable.
 */
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "Core/krStreamBin.h"
#include "FrameworkBase/cLinkTable.h"
#include "FrameworkBase/wdModuleBase.h"
#include "wdTestSupport.h"
#include "wdTestWorld.h"

using namespace wdTest;

namespace {

std::vector<u8> Contents(krStreamBin& stream) { return {stream.GetData(), stream.GetData() + stream.GetSize()}; }

TEST(cLinkTableTest, MapsRecordTheLaterObjectAndStayApart) {
  cLinkTable table;
  EXPECT_FALSE(table.HasMaps());
  int a = 0, b = 0, p = 0;
  krStreamBin stream;
  stream.SetSerializeMode(krSERIALIZE_SAVE);
  // With maps in place the keys are consumed in this order: 7 for a, 7 again for b, 9 for p in the
  // puppet map, then 0, then the end of the stream.
  for (u32 key : {7u, 7u, 9u, 0u}) stream.Serialize(&key, 4, 1);
  stream.Seek(0, 0);
  stream.SetSerializeMode(krSERIALIZE_LOAD);

  // Without maps nothing is recorded and every lookup answers null.
  EXPECT_FALSE(table.SerializeObjectAddress(&stream, &a));
  EXPECT_EQ(table.FindNewAddress<int>(7), nullptr);

  table.Reset();
  table.Reset();
  EXPECT_TRUE(table.HasMaps());
  EXPECT_EQ(table.GetObjectCount(), 0u);
  EXPECT_EQ(table.GetPuppetCount(), 0u);

  stream.Seek(0, 0);
  EXPECT_TRUE(table.SerializeObjectAddress(&stream, &a));
  EXPECT_TRUE(table.SerializeObjectAddress(&stream, &b));  // the same saved key again
  EXPECT_TRUE(table.SerializePuppetAddress(&stream, &p));
  EXPECT_FALSE(table.SerializeObjectAddress(&stream, &a));  // 0 stands for null
  EXPECT_FALSE(table.SerializeObjectAddress(&stream, &a));  // the stream is used up
  EXPECT_EQ(table.FindNewAddress<int>(7), &b);
  EXPECT_EQ(table.FindNewAddress<int>(9), nullptr);
  EXPECT_EQ(table.FindPuppetAddress<int>(9), &p);
  EXPECT_EQ(table.FindNewPuppetAddress<int>(7), nullptr);
  EXPECT_EQ(table.FindNewAddress<int>(0), nullptr);

  table.Clear();
  EXPECT_FALSE(table.HasMaps());
  EXPECT_EQ(table.FindPuppetAddress<int>(9), nullptr);
}

// A save whose pointer field names an object of another class: the link
// answers null and says so, while the object stays reachable as its own class.
TEST(cLinkTableTest, ALinkToAnObjectOfAnotherClassIsRefused) {
  struct Tower {
    int height = 0;
  };
  struct Soldier {
    Tower* post = nullptr;
  };
  LogCapture log;
  cLinkTable table;
  table.Reset();
  Tower tower;
  Soldier soldier;
  krStreamBin stream;
  stream.SetSerializeMode(krSERIALIZE_SAVE);
  // Key 1 is the tower, 2 the soldier as an object and 3 the same soldier as a puppet. The class
  // comes from the type of the pointer handed in when the key is read.
  for (u32 key : {1u, 2u, 3u}) stream.Serialize(&key, 4, 1);
  stream.Seek(0, 0);
  stream.SetSerializeMode(krSERIALIZE_LOAD);
  ASSERT_TRUE(table.SerializeObjectAddress(&stream, &tower));
  ASSERT_TRUE(table.SerializeObjectAddress(&stream, &soldier));
  ASSERT_TRUE(table.SerializePuppetAddress(&stream, &soldier));

  EXPECT_EQ(table.FindNew<Tower>(1), &tower);
  // Adding const does not make another class, so this is answered without a log line.
  EXPECT_EQ(table.FindNew<const Tower>(1), &tower);
  EXPECT_FALSE(log.Has("another class"));
  EXPECT_EQ(table.FindNew<Tower>(2), nullptr);  // the forged field: key 2 is a Soldier
  EXPECT_TRUE(log.Has("[cLinkTable] saved object key 2 names an object of another class: link refused"));
  EXPECT_EQ(table.FindNewPuppet<Tower>(3), nullptr);
  EXPECT_TRUE(log.Has("[cLinkTable] saved puppet key 3 names an object of another class: link refused"));
  EXPECT_EQ(table.FindNewPuppet<Soldier>(3), &soldier);
}

// A record refused half-way is freed before the link step: its keys must
// name nothing then, while a key that a later record took over stays its.
TEST(cLinkTableTest, ADestroyedObjectIsForgotten) {
  cLinkTable table;
  table.Reset();
  int kept = 0, refused = 0, later = 0, puppet = 0;
  krStreamBin stream;
  stream.SetSerializeMode(krSERIALIZE_SAVE);
  // Key 1 goes to kept, 2 and 3 to refused, 3 again to later, and 4 to refused as a puppet. Forget
  // has to match by address and in both maps: 2 and 4 vanish, while 3 stays because it now holds
  // another address.
  for (u32 key : {1u, 2u, 3u, 3u, 4u}) stream.Serialize(&key, 4, 1);
  stream.Seek(0, 0);
  stream.SetSerializeMode(krSERIALIZE_LOAD);
  ASSERT_TRUE(table.SerializeObjectAddress(&stream, &kept));
  ASSERT_TRUE(table.SerializeObjectAddress(&stream, &refused));
  ASSERT_TRUE(table.SerializeObjectAddress(&stream, &refused));  // a second key of the same object
  ASSERT_TRUE(table.SerializeObjectAddress(&stream, &later));    // key 3 now names the later one
  ASSERT_TRUE(table.SerializePuppetAddress(&stream, &refused));

  table.Forget(&refused);
  EXPECT_EQ(table.FindNew<int>(2), nullptr);
  EXPECT_EQ(table.FindNewPuppet<int>(4), nullptr);
  EXPECT_EQ(table.FindNew<int>(3), &later);
  EXPECT_EQ(table.FindNew<int>(1), &kept);
  table.Forget(&puppet);  // never recorded
  table.Forget(&kept);
  EXPECT_EQ(table.FindNew<int>(1), nullptr);
  EXPECT_EQ(table.GetObjectCount(), 1u);

  // Outside a load (no maps) forgetting is a no-op.
  table.Clear();
  table.Forget(&later);
  EXPECT_FALSE(table.HasMaps());
}

TEST(cLinkTableTest, SavedKeysComeFromACounterAndIgnoreTheMaps) {
  cLinkTable table;
  int a = 0, b = 0;
  // Keys follow the order in which objects are first asked for, and asking again gives the same
  // key. That lets a pointer be saved before the object it names.
  table.BeginSave();
  EXPECT_EQ(table.GetSaveKey(nullptr), 0u);
  EXPECT_EQ(table.GetSaveKey(&a), 1u);
  EXPECT_EQ(table.GetSaveKey(&b), 2u);
  EXPECT_EQ(table.GetSaveKey(&a), 1u);

  krStreamBin without, with;
  without.SetSerializeMode(krSERIALIZE_SAVE);
  with.SetSerializeMode(krSERIALIZE_SAVE);
  // b was asked for second, so it is written as 2 both before and after Reset: having maps must
  // not change the bytes of a save.
  table.SerializeObjectAddress(&without, &b);
  table.Reset();
  table.SerializeObjectAddress(&with, &b);
  EXPECT_EQ(Contents(without), Contents(with));
  EXPECT_EQ(Contents(with), U32(2));
  EXPECT_EQ(table.GetObjectCount(), 0u);  // saving records nothing

  u32 saved = 99;
  krStreamBin pointer;
  pointer.SetSerializeMode(krSERIALIZE_SAVE);
  EXPECT_TRUE(table.SerializePointer(&pointer, nullptr, &saved));
  EXPECT_EQ(saved, 0u);
  EXPECT_TRUE(table.SerializePointer(&pointer, &a, &saved));
  EXPECT_EQ(saved, 1u);
  EXPECT_EQ(Contents(pointer), Concat({U32(0), U32(1)}));

  table.BeginSave();  // a new save numbers from 1 again
  EXPECT_EQ(table.GetSaveKey(&b), 1u);
  table.EndSave();
}

TEST(cLinkTableTest, TheProcessKeyIsZeroWithoutATable) {
  int a = 0, b = 0;
  // The table below is local, so the old global is put back at the end and does not point to a
  // destroyed object.
  cLinkTable* const before = g_pLinkTable;
  g_pLinkTable = nullptr;
  EXPECT_EQ(cLinkTable::SaveKeyOf(&a), 0u);
  cLinkTable table;
  g_pLinkTable = &table;
  table.BeginSave();
  EXPECT_EQ(cLinkTable::SaveKeyOf(nullptr), 0u);
  EXPECT_EQ(cLinkTable::SaveKeyOf(&b), 1u);
  EXPECT_EQ(cLinkTable::SaveKeyOf(&a), 2u);
  EXPECT_EQ(table.GetSaveKey(&b), 1u);
  g_pLinkTable = before;
}

// Objects of two controllers that point at each other through the link table.
struct Node {
  u32 id = 0;
  Node* partner = nullptr;
  u32 savedPartner = 0;
};

// Loads in two steps: the situation step creates the nodes and reads keys, and the link step turns
// keys into pointers. They cannot be merged, as a partner may belong to a module that loads later.
class NodeModule : public wdModuleBase {
 public:
  NodeModule(wdControllerBase* controller, const char* name) : wdModuleBase(controller), m_name(name) {}
  const char* GetName() const override { return m_name; }

  bool m_bSerializeSituation(krStreamIO* stream) override {
    u32 count = static_cast<u32>(m_nodes.size());
    // Each node takes 12 bytes: its key, its id and its partner's key, 4 each. A count too large
    // for the bytes left is refused before any node is created.
    if (!SerializeCount(stream, &count, 12, m_name)) return false;
    if (stream->GetSerializeMode() == krSERIALIZE_LOAD) {
      // Creating the nodes first lets saving and loading share the loop below, so their field
      // order cannot drift apart.
      m_nodes.clear();
      for (u32 i = 0; i < count; ++i) m_nodes.push_back(std::make_unique<Node>());
    }
    for (auto& node : m_nodes) {
      if (!g_pLinkTable->SerializeObjectAddress(stream, node.get())) return false;
      if (stream->Serialize(&node->id, 4, 1) != 1) return false;
      // When saving, partner gives the key to write; when loading, savedPartner receives the key
      // read and partner stays null until the link step.
      if (!g_pLinkTable->SerializePointer(stream, node->partner, &node->savedPartner)) return false;
    }
    return true;
  }
  bool m_bLinkSituation() override {
    for (auto& node : m_nodes) node->partner = g_pLinkTable->FindNew<Node>(node->savedPartner);
    return true;
  }

  const char* m_name;
  // The nodes are held by pointer, so their addresses, which the table records, stay fixed when
  // the vector grows.
  std::vector<std::unique_ptr<Node>> m_nodes;
};

struct NodeWorld {
  TestWorld world;
  TestController first{"first"}, second{"second"};
  NodeModule a{&first, "aNodes"}, b{&second, "bNodes"};

  NodeWorld() {
    world.m_vIgnite();
    first.m_vIgnite("");
    second.m_vIgnite("");
    a.m_vIgnite("");
    b.m_vIgnite("");
  }
  // The world is killed while the modules and controllers still exist, since members are destroyed
  // after this body.
  ~NodeWorld() { world.m_vKill(); }
};

TEST(cLinkTableTest, PointersAcrossModulesAndControllersSurviveASaveAndLoad) {
  ScratchFolder folder;
  LogCapture log;
  cLinkTable table;
  g_pLinkTable = &table;
  {
    NodeWorld saved;
    for (u32 id : {1u, 2u}) saved.a.m_nodes.push_back(std::make_unique<Node>(Node{id}));
    for (u32 id : {11u, 12u, 13u}) saved.b.m_nodes.push_back(std::make_unique<Node>(Node{id}));
    // These links go to the other controller, within one module, across again the other way, and
    // from a node to itself. The last node of b has none and must load as null.
    saved.a.m_nodes[0]->partner = saved.b.m_nodes[2].get();
    saved.a.m_nodes[1]->partner = saved.a.m_nodes[0].get();
    saved.b.m_nodes[0]->partner = saved.a.m_nodes[1].get();
    saved.b.m_nodes[1]->partner = saved.b.m_nodes[1].get();  // itself
    ASSERT_TRUE(saved.world.SaveSituationFile("../nodes.zip", "wb"));
    EXPECT_EQ(saved.world.GetSaveReport().m_entriesWritten, 2u);
  }
  // The saved nodes are already destroyed here, so the links have to come from the keys.
  NodeWorld loaded;
  krFileZipDir archive;
  ASSERT_TRUE(archive.Open("../nodes.zip", "rb"));
  ASSERT_TRUE(loaded.world.m_bLoadSituation(&archive));
  EXPECT_FALSE(table.HasMaps());  // cleared when the load ends

  ASSERT_EQ(loaded.a.m_nodes.size(), 2u);
  ASSERT_EQ(loaded.b.m_nodes.size(), 3u);
  auto& a = loaded.a.m_nodes;
  auto& b = loaded.b.m_nodes;
  EXPECT_EQ(a[0]->partner, b[2].get());
  EXPECT_EQ(a[1]->partner, a[0].get());
  EXPECT_EQ(b[0]->partner, a[1].get());
  EXPECT_EQ(b[1]->partner, b[1].get());
  EXPECT_EQ(b[2]->partner, nullptr);
  EXPECT_EQ(b[2]->id, 13u);
  g_pLinkTable = nullptr;
}

TEST(cLinkTableTest, CountsLongerThanTheEntryAreRefused) {
  LogCapture log;
  krStreamBin stream;
  stream.SetSerializeMode(krSERIALIZE_SAVE);
  // After the count 1000 there are 12 bytes left, and 1000 x 12 is 12000, so it is refused and
  // count ends at 0.
  for (u32 v : {1000u, 1u, 2u, 3u}) stream.Serialize(&v, 4, 1);
  stream.Seek(0, 0);
  stream.SetSerializeMode(krSERIALIZE_LOAD);
  u32 count = 0;
  EXPECT_FALSE(wdModuleBase::SerializeCount(&stream, &count, 12, "nodes"));
  EXPECT_EQ(count, 0u);
  EXPECT_TRUE(log.Has("nodes : count 1000 exceeds the 12 bytes left"));
  stream.Seek(0, 0);
  u32 small = 0;
  // Starts at the second number, the 1, so that 8 bytes follow the count.
  stream.Seek(4, 0);
  EXPECT_TRUE(wdModuleBase::SerializeCount(&stream, &small, 8, "nodes"));  // 1 x 8 within 8 bytes
  EXPECT_EQ(small, 1u);
}

}  // namespace
