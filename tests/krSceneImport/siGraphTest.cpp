// Scene files: the node record read and written byte for byte, the name
// index and LOD list, the bank's one read per file, and damaged files.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "Core/krLogChannelManager.h"
#include "Core/krStreamBin.h"
#include "SceneImport/siGraph.h"
#include "SceneImport/siGraphBank.h"
#include "TestSupport.h"

namespace {

using TestSupport::Put32;

// Copies the bit pattern with memcpy before handing it to Put32, so the float is stored unrounded
// and files can be compared byte for byte.
void PutF(std::string& s, f32 v) {
  u32 bits;
  std::memcpy(&bits, &v, 4);
  Put32(s, bits);
}

// The stored length counts the closing zero byte: "Roof" becomes a length of 5 and five bytes, 9
// in all, as the record size checks expect.
void PutText(std::string& s, const std::string& text) {
  Put32(s, u32(text.size() + 1));
  s += text;
  s += '\0';
}

// A node record: header, the children's records, then the node's fields.
// Transform values are distinct per node so that a field read from the
// wrong place shows.
std::string Record(u32 version, u32 kind, const std::string& name, const std::vector<std::string>& children,
                   f32 seed = 1.f, u8 shadow = 1) {
  std::string s;
  Put32(s, version);
  Put32(s, u32(children.size()));
  for (const std::string& c : children) s += c;
  Put32(s, kind);
  PutText(s, name);
  PutText(s, name + "_2");
  // Floats 0 to 15 are the matrix, 16 to 18 the translation, 19 to 22 the rotation and 23 to 25
  // the scale. With seed 2, translation x is 6 and scale z is 8.25.
  for (int i = 0; i < 16 + 3 + 4 + 3; ++i) PutF(s, seed + 0.25f * f32(i));
  if (version >= 101) s += char(shadow);
  return s;
}

// Puts the file's own version in front of the root record, so the root's version starts at byte 4
// and its child count at byte 8.
std::string SceneFile(const std::string& root) {
  std::string s;
  Put32(s, 102);
  return s + root;
}

bool Read(siGraph& graph, const std::string& bytes) {
  krStreamBin in;
  in.SetData(bytes.data(), u32(bytes.size()));
  in.SetSerializeMode(krSERIALIZE_LOAD);
  return graph.Serialize(&in, true);
}

// Checks with EXPECT because ASSERT cannot be used in a function that returns a value. The size is
// passed explicitly since the bytes contain zeros.
std::string Write(siGraph& graph) {
  krStreamBin out;
  out.SetSerializeMode(krSERIALIZE_SAVE);
  EXPECT_TRUE(graph.Serialize(&out, true));
  return std::string(reinterpret_cast<const char*>(out.GetData()), out.GetSize());
}

TEST(SceneImport, RecordsRoundTripByteForByteWithChildrenFirstAndOldRecordsWithoutShadowByte) {
  const std::string leaf = Record(101, 5, "Roof", {}, 2.f, 1);
  const std::string old = Record(100, 6, "Lamp", {}, 3.f);
  const std::string mid = Record(101, 24, "Pivot", {leaf}, 4.f, 0);
  const std::string file = SceneFile(Record(101, 1, "Scene", {mid, old}, 5.f, 0));
  // A leaf is 8 bytes of header, then kind, strings and transform.
  EXPECT_EQ(leaf.size(), 8u + 4 + 9 + 11 + 104 + 1);
  EXPECT_EQ(old.size(), 8u + 4 + 9 + 11 + 104);

  siGraph graph;
  ASSERT_TRUE(Read(graph, file));
  const siNode* root = graph.GetRoot();
  ASSERT_EQ(root->GetChildCount(), 2u);
  const siNode* roof = root->GetChild(0)->GetChild(0);
  EXPECT_STREQ(roof->m_name.GetText(), "Roof");
  EXPECT_STREQ(roof->m_secondName.GetText(), "Roof_2");
  EXPECT_EQ(roof->m_kind, 5u);
  EXPECT_EQ(roof->m_castShadow, 1);
  EXPECT_FLOAT_EQ(roof->m_local.m[0], 2.f);
  EXPECT_FLOAT_EQ(roof->m_translation.x, 2.f + 0.25f * 16);
  EXPECT_FLOAT_EQ(roof->m_rotation.w, 2.f + 0.25f * 22);
  EXPECT_FLOAT_EQ(roof->m_scale.z, 2.f + 0.25f * 25);
  const siNode* lamp = root->GetChild(1);
  EXPECT_EQ(lamp->m_version, 100u);
  // Record was called with its default shadow of 1, but a version 100 record does not carry the
  // byte, so the node loads with 0.
  EXPECT_EQ(lamp->m_castShadow, 0);
  EXPECT_FLOAT_EQ(lamp->m_scale.z, 3.f + 0.25f * 25);
  EXPECT_EQ(graph.FindNode(krString("ROOF")), roof);

  // Writing gives the current versions: the old record gains its byte.
  const std::string current = SceneFile(Record(101, 1, "Scene", {mid, Record(101, 6, "Lamp", {}, 3.f, 0)}, 5.f, 0));
  EXPECT_EQ(Write(graph), current);
  siGraph again;
  ASSERT_TRUE(Read(again, current));
  EXPECT_EQ(Write(again), current);
}

TEST(SceneImport, LaterNodeOfANameWinsAndHidesAnEarlierLodNode) {
  // The inner "door" matches its parent's name because lookup ignores case. It counts as the later
  // node even though its name comes before the parent's in the file, where children's records are
  // written first.
  const std::string file = SceneFile(Record(101, 1, "Scene",
                                            {Record(101, 21, "Door", {Record(101, 5, "door", {})}),
                                             Record(101, 21, "Tower", {}), Record(101, 7, "Aim", {})}));
  siGraph graph;
  ASSERT_TRUE(Read(graph, file));
  const siNode* inner = graph.GetRoot()->GetChild(0)->GetChild(0);
  EXPECT_EQ(graph.FindNode(krString("DOOR")), inner);
  // Door and Tower both have kind 21, but the name Door now leads to the inner node of kind 5, so
  // only Tower is listed.
  ASSERT_EQ(graph.GetLodList().size(), 1u);
  EXPECT_STREQ(graph.GetLodList()[0]->m_name.GetText(), "Tower");
}

// Runs in a folder of its own, removed afterwards.
class SceneBank : public ::testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp writes the final name over the X characters, so this has to be a writable array and
    // not a pointer to a literal.
    char dirTemplate[] = "/tmp/siGraphTestXXXXXX";
    ASSERT_NE(mkdtemp(dirTemplate), nullptr);
    m_dir = dirTemplate;
    m_oldDir = std::filesystem::current_path();
    std::filesystem::current_path(m_dir);
  }
  void TearDown() override {
    // Leaves the folder before deleting it, so the next test does not start in a directory that is
    // gone.
    std::filesystem::current_path(m_oldDir);
    std::filesystem::remove_all(m_dir);
  }
  std::filesystem::path m_dir, m_oldDir;
};

TEST_F(SceneBank, ReadsAFileOnceAndAMissingFileGivesAnEmptyRootReportedOnce) {
  TestSupport::WriteFile("Scenes/Fence_V1.sg", SceneFile(Record(101, 1, "Scene", {Record(101, 5, "Post", {})})));
  siGraphBank* bank = siGraphBank::GetInstance();
  ASSERT_NE(bank, nullptr);
  auto first = bank->GetGraph(krString("Scenes/Fence_V1.sg"));
  auto other = bank->GetGraph(krString("SCENES/fence_v1.SG"));
  EXPECT_EQ(first.get(), other.get());
  EXPECT_EQ(first->GetRoot()->GetChildCount(), 1u);

  TestSupport::LogCapture log({krLOG_FILE});
  auto missing = bank->GetGraph(krString("Scenes/None.sg"));
  auto missingAgain = bank->GetGraph(krString("Scenes/none.sg"));
  // The single message carries the spelling of the first request; the second, differing only in
  // case, is answered by the graph already held.
  EXPECT_EQ(log.On(krLOG_FILE), std::vector<std::string>{"failed to open file <Scenes/None.sg>"});
  EXPECT_EQ(missing.get(), missingAgain.get());
  EXPECT_STREQ(missing->GetRoot()->m_name.GetText(), "Root");
  EXPECT_EQ(missing->GetRoot()->GetChildCount(), 0u);
}

// Damaged files are refused whole: the graph is an empty root named "Root".
TEST(SceneImport, DamagedFilesAreRefusedWithAnEmptyRoot) {
  std::string deep = Record(101, 5, "Leaf", {});
  // Wraps the leaf kMaxDepth + 1 times, which nests kMaxDepth + 2 records under each other. The
  // file accepted at the end of the test nests exactly kMaxDepth.
  for (u32 i = 0; i < siNode::kMaxDepth + 1; ++i) deep = Record(101, 1, "N", {deep});
  std::string forged = SceneFile(Record(101, 1, "Scene", {Record(101, 5, "A", {})}));
  // The count now claims over a thousand million children, far more than the remaining bytes could
  // hold.
  TestSupport::Set32(forged, 8, 0x40000000u);  // the root's child count
  // Cutting 7 bytes off takes the root's shadow byte, its last float and half of the float before.
  // Child A is complete by that point, so this case shows that nodes already read are dropped as
  // well.
  const std::string whole = SceneFile(Record(101, 1, "Scene", {Record(101, 5, "A", {})}));
  struct Case {
    const char* what;
    std::string bytes;
  } cases[] = {
      {"nesting beyond the limit", SceneFile(deep)},
      {"forged child count", forged},
      {"cut short", whole.substr(0, whole.size() - 7)},
      {"header only", whole.substr(0, 6)},
  };
  for (const Case& c : cases) {
    // A fresh capture for each case keeps a message logged by one damaged file from satisfying the
    // check for the next.
    TestSupport::LogCapture log({krLOG_FILE});
    siGraph graph;
    EXPECT_FALSE(Read(graph, c.bytes)) << c.what;
    EXPECT_TRUE(log.HasOn(krLOG_FILE)) << c.what;
    ASSERT_NE(graph.GetRoot(), nullptr) << c.what;
    EXPECT_STREQ(graph.GetRoot()->m_name.GetText(), "Root") << c.what;
    EXPECT_EQ(graph.GetRoot()->GetChildCount(), 0u) << c.what;
    EXPECT_TRUE(graph.GetLodList().empty()) << c.what;
  }
  // Just within the limit reads.
  std::string limit = Record(101, 5, "Leaf", {});
  for (u32 i = 0; i + 1 < siNode::kMaxDepth; ++i) limit = Record(101, 1, "N", {limit});
  siGraph graph;
  EXPECT_TRUE(Read(graph, SceneFile(limit)));
}

}  // namespace
