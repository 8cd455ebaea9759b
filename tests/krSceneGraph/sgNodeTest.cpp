// The node base: tree changes, lazy world matrices, transform tracks, the
// node record against bytes written here, and destruction of a tree.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "Core/krStreamBin.h"
#include "SceneGraph/sgNode.h"
#include "TestSupport.h"
#include "sgTestNodes.h"

using sgTest::Make;
using sgTest::Translation;

namespace {

void ExpectMatrixNear(const kmMatrix4& a, const kmMatrix4& b) {
  // Matrices are compared element by element with an absolute tolerance, so rounding from products
  // and rotations passes. A mismatch doesn't stop the loop, and each failing element is reported
  // with its index.
  for (u32 i = 0; i < 16; ++i) EXPECT_NEAR(a.m[i], b.m[i], 1e-5f) << "element " << i;
}

// Reading is not passive: it brings the node's world matrix up to date first, which also clears
// the dirty mark on the node and its ancestors.
kmPnt3<float> WorldPosition(sgNode* n) {
  kmPnt3<float> p;
  n->GetWorldPosition(&p);
  return p;
}

// Four nodes in a single chain, root to a to b to c, so a change high up has to pass through two
// levels to reach c.
class sgNodeTree : public ::testing::Test {
 protected:
  void SetUp() override {
    root = Make<sgNode>(nullptr, "root");
    a = Make<sgNode>(root, "a");
    b = Make<sgNode>(a, "b");
    c = Make<sgNode>(b, "c");
  }
  // Deleting the root frees its descendants too, including nodes a test has added below it. A test
  // must not delete those itself and leave them attached.
  void TearDown() override { KR_DELETE(root); }
  sgNode* root = nullptr;
  sgNode* a = nullptr;
  sgNode* b = nullptr;
  sgNode* c = nullptr;
};

TEST_F(sgNodeTree, NewNodeIsIdentityAndDirtyUntilFirstUpdate) {
  sgNode* n = KR_NEW(krMEMCAT_GRAPH, sgNode);
  EXPECT_TRUE(n->NeedsUpdate());
  ExpectMatrixNear(n->GetWorldMatrix(), kmMatrix4());
  EXPECT_FALSE(n->NeedsUpdate());
  EXPECT_EQ(n->GetUserValue(), 0u);
  KR_DELETE(n);
}

TEST_F(sgNodeTree, MovingAParentDirtiesEveryDescendantOnce) {
  // The read leaves the chain clean, so the dirty marks checked below can only come from moving a.
  c->GetWorldMatrix();
  EXPECT_FALSE(c->IsDirty());
  a->SetLocalMatrix(Translation(1.f, 2.f, 3.f));
  EXPECT_TRUE(a->IsDirty());
  EXPECT_TRUE(b->IsDirty());
  EXPECT_TRUE(c->IsDirty());
  b->SetLocalMatrix(Translation(10.f, 0.f, 0.f));
  c->SetLocalMatrix(Translation(0.f, 100.f, 0.f));
  // Translations add up along the chain: x is 1 + 10, y is 2 + 100 and z is 3.
  EXPECT_EQ(WorldPosition(c), kmPnt3<float>(11.f, 102.f, 3.f));
  EXPECT_FALSE(a->IsDirty());
  // A second move of a parent that is still dirty stops at it: the
  // descendants stay as they are (dirty) and follow on the next read.
  b->GetWorldMatrix();
  a->SetLocalMatrix(Translation(0.f, 0.f, 0.f));
  EXPECT_TRUE(c->IsDirty());
  EXPECT_EQ(WorldPosition(c), kmPnt3<float>(10.f, 100.f, 0.f));
}

TEST_F(sgNodeTree, SetWorldMatrixDerivesTheLocalMatrixOrLastsOneRecomputation) {
  a->SetLocalMatrix(Translation(5.f, 0.f, 0.f));
  kmMatrix4 rotated;
  rotated.SetRotationY(0.5f);
  rotated.SetTranslation(kmPnt3<float>(1.f, 2.f, 3.f));
  // With true the local matrix is solved from the parent's world. The parent sits at x 5, so the
  // local translation becomes (-4, 2, 3) and the rotation is kept.
  b->SetWorldMatrix(rotated, true);
  kmMatrix4 product;
  // The parent's world is the first argument although the local matrix applies first. The rotation
  // makes the order matter: swapped, the parent's offset would be turned as well.
  product.SetProduct(a->GetWorldMatrix(), b->GetLocalMatrix());  // local x parent world
  ExpectMatrixNear(product, rotated);
  ExpectMatrixNear(b->GetWorldMatrix(), rotated);

  const kmMatrix4 oldLocal = c->GetLocalMatrix();
  c->SetWorldMatrix(Translation(50.f, 0.f, 0.f), false);
  EXPECT_EQ(WorldPosition(c), kmPnt3<float>(50.f, 0.f, 0.f));
  // Setting a local matrix marks the node dirty even when the value is the old one, so the next
  // read drops the forced x of 50 and recomputes from the parent.
  c->SetLocalMatrix(oldLocal);
  kmMatrix4 expected;
  expected.SetProduct(b->GetWorldMatrix(), oldLocal);
  ExpectMatrixNear(c->GetWorldMatrix(), expected);
}

TEST_F(sgNodeTree, SetParentMovesTheNodeAndItsWorldFollowsTheNewParent) {
  sgNode* q = Make<sgNode>(root, "q");
  q->SetLocalMatrix(Translation(0.f, 7.f, 0.f));
  // Two moves in a row: a must end with b alone, which shows that the second move also took c out
  // of the list it had just joined.
  c->SetParent(a);
  c->SetParent(q);
  EXPECT_EQ(b->GetChildCount(), 0u);
  EXPECT_EQ(a->GetChildCount(), 1u);
  ASSERT_EQ(q->GetChildCount(), 1u);
  EXPECT_EQ(q->GetChild(0), c);
  EXPECT_EQ(c->GetParent(), q);
  EXPECT_EQ(WorldPosition(c), kmPnt3<float>(0.f, 7.f, 0.f));

  // Set again to the same parent: removed and appended at the end.
  sgNode* r = Make<sgNode>(q, "r");
  // The list was c, r before this call, so the swapped order shows that c really left and
  // rejoined.
  c->SetParent(q);
  ASSERT_EQ(q->GetChildCount(), 2u);
  EXPECT_EQ(q->GetChild(0), r);
  EXPECT_EQ(q->GetChild(1), c);
  EXPECT_EQ(q->GetChild(2), nullptr);
}

// A transform controller evaluated by its owner drives the node: scale, then
// rotation, then translation, and the subtree follows.
TEST_F(sgNodeTree, TransformControllerDrivesTheLocalMatrixAndOtherKindsAreIgnored) {
  b->SetTrack(sgTest::VisibilitySteps({0.f}));
  EXPECT_EQ(b->GetTrack(), nullptr);
  b->SetTrack(std::make_shared<motFloatController>(motKIND_FLOAT_B));
  EXPECT_EQ(b->GetTrack(), nullptr);
  b->SetTrack(nullptr);
  EXPECT_EQ(b->GetTrack(), nullptr);

  auto transform = std::make_shared<motTransformController>();
  transform->GetPositionTrack().AddKey({0.f, 0.f, 0.f, 0.f});
  transform->GetPositionTrack().AddKey({160.f, 0.f, 0.f, 18.f});
  transform->GetScaleTrack().AddKey({0.f, 2.f, 2.f, 2.f});
  // A quaternion holds the sine and cosine of half the angle. For 90 degrees both are those of 45
  // degrees, about 0.7071, in z and w.
  const f32 h = std::sqrt(0.5f);  // a quarter turn about z
  transform->GetRotationTrack().AddKey({0.f, kmQuaternion(0.f, 0.f, h, h)});
  b->SetTrack(transform);
  // The node shares ownership of the controller: one reference is the test's, the other is the
  // node's.
  EXPECT_EQ(transform.use_count(), 2);
  c->SetLocalMatrix(Translation(1.f, 0.f, 0.f));
  c->GetWorldMatrix();

  // Nothing moves until the owner evaluates the controller and the node applies it.
  transform->SetFrame(0.5f);
  // Setting the frame alone changes nothing in b, so c still shows only its own offset.
  EXPECT_EQ(WorldPosition(c), kmPnt3<float>(1.f, 0.f, 0.f));
  transform->Update(false);
  b->ApplyTrack();
  EXPECT_TRUE(c->IsDirty());
  // (1, 0, 0) scaled to (2, 0, 0), turned onto (0, 2, 0), moved by (0, 0, 9).
  const kmPnt3<float> p = WorldPosition(c);
  EXPECT_NEAR(p.x, 0.f, 1e-5f);
  EXPECT_NEAR(p.y, 2.f, 1e-5f);
  EXPECT_NEAR(p.z, 9.f, 1e-5f);

  b->ReleaseTrack();
  EXPECT_EQ(transform.use_count(), 1);
  transform->SetFrame(1.f);
  transform->Update(false);
  // With no track left this call keeps the last applied matrix: z stays 9 although the controller
  // has moved on to a later frame.
  b->ApplyTrack();
  EXPECT_NEAR(WorldPosition(c).z, 9.f, 1e-5f);
}

// Destroying a root destroys each node once, children after leaving their
// parent's list slot, with no access to a freed parent (the sanitizer build
// checks the accesses).
class CountingNode : public sgNode {
 public:
  // The log is borrowed and must outlive each node, since the destructor writes to it.
  CountingNode(std::vector<std::string>* log) : m_pLog(log) {}
  // This body runs before the base destructor, which destroys the children. A parent is therefore
  // logged ahead of its subtree, and its name is still valid here.
  ~CountingNode() override { m_pLog->push_back(GetName().GetText()); }

 private:
  std::vector<std::string>* m_pLog;
};

TEST(sgNode, DestroyingTheRootDestroysTheWholeTreeOnce) {
  std::vector<std::string> log;
  sgNode* top = Make<CountingNode>(nullptr, "top", &log);
  sgNode* x = Make<CountingNode>(top, "x", &log);
  Make<CountingNode>(x, "x1", &log);
  Make<CountingNode>(x, "x2", &log);
  Make<CountingNode>(top, "y", &log);
  KR_DELETE(top);
  EXPECT_EQ(log, (std::vector<std::string>{"top", "x", "x1", "x2", "y"}));
}

TEST(sgNode, DestroyingAChildTakesItOutOfItsParent) {
  sgNode* top = Make<sgNode>(nullptr, "top");
  sgNode* x = Make<sgNode>(top, "x");
  sgNode* y = Make<sgNode>(top, "y");
  // The destructor unlinks x from top, so y moves down to index 0 and deleting top later doesn't
  // free x a second time.
  KR_DELETE(x);
  ASSERT_EQ(top->GetChildCount(), 1u);
  EXPECT_EQ(top->GetChild(0), y);
  KR_DELETE(top);
}

// ---------------------------------------------------------------------------
// The node record.

// The record as the format describes it, written byte by byte here.
std::vector<u8> RecordBytes(const std::vector<u8>& nameBytes, u32 userValue, const kmMatrix4& local,
                            const kmMatrix4& world) {
  std::vector<u8> out;
  // Lowest byte first: 0xA1B2C3D4 is written as D4 C3 B2 A1.
  auto put32 = [&out](u32 v) {
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<u8>(v >> (8 * i)));
  };
  auto putFloat = [&put32](f32 f) {
    u32 bits;
    std::memcpy(&bits, &f, 4);
    put32(bits);
  };
  // The length counts the terminating zero, which the caller includes in the name bytes: "abc" is
  // stored with length 4.
  put32(static_cast<u32>(nameBytes.size()));
  out.insert(out.end(), nameBytes.begin(), nameBytes.end());
  put32(userValue);
  for (f32 f : local.m) putFloat(f);
  for (f32 f : world.m) putFloat(f);
  return out;
}

// Saving and loading go through the same Serialize call, and the stream's mode picks the
// direction. The bytes are copied out because the stream dies with this function.
std::vector<u8> Saved(sgNode* node) {
  krStreamBin stream;
  stream.SetSerializeMode(krSERIALIZE_SAVE);
  EXPECT_TRUE(node->Serialize(&stream));
  return std::vector<u8>(stream.GetData(), stream.GetData() + stream.GetSize());
}

bool LoadInto(sgNode* node, const std::vector<u8>& bytes) {
  krStreamBin stream;
  stream.SetData(bytes.data(), static_cast<u32>(bytes.size()));
  stream.SetSerializeMode(krSERIALIZE_LOAD);
  return node->Serialize(&stream);
}

TEST(sgNodeRecord, RoundTripMatchesIndependentBytes) {
  kmMatrix4 local = Translation(1.5f, -2.f, 3.25f);
  local.m[1] = 0.5f;
  const kmMatrix4 world = Translation(-7.f, 8.f, 0.125f);
  const std::vector<u8> fixture = RecordBytes({'a', 'b', 'c', 0}, 0xA1B2C3D4u, local, world);
  ASSERT_EQ(fixture.size(), 4u + 4u + 4u + 128u);

  sgNode* node = KR_NEW(krMEMCAT_GRAPH, sgNode);
  ASSERT_TRUE(LoadInto(node, fixture));
  EXPECT_STREQ(node->GetName().GetText(), "abc");
  EXPECT_EQ(node->GetUserValue(), 0xA1B2C3D4u);
  ExpectMatrixNear(node->GetLocalMatrix(), local);
  // The stored world is not what the local matrix would give for a node without a parent, so equal
  // bytes show that it was kept and not recomputed.
  EXPECT_EQ(Saved(node), fixture);
  KR_DELETE(node);
}

TEST(sgNodeRecord, EmptyNameIsLengthOneAndAZero) {
  sgNode* node = KR_NEW(krMEMCAT_GRAPH, sgNode);
  const std::vector<u8> fixture = RecordBytes({0}, 0, kmMatrix4(), kmMatrix4());
  EXPECT_EQ(Saved(node), fixture);
  // A name is set first so that loading the empty one has something to replace.
  node->SetName(krString("old"));
  ASSERT_TRUE(LoadInto(node, fixture));
  EXPECT_TRUE(node->GetName().IsEmpty());
  KR_DELETE(node);
}

// The loaded world matrix stands until the node is next invalidated.
TEST(sgNodeRecord, LoadedWorldMatrixStandsUntilInvalidated) {
  sgNode* node = KR_NEW(krMEMCAT_GRAPH, sgNode);
  node->GetWorldMatrix();
  ASSERT_TRUE(LoadInto(node, RecordBytes({'n', 0}, 1, Translation(1.f, 0.f, 0.f), Translation(2.f, 0.f, 0.f))));
  EXPECT_EQ(WorldPosition(node), kmPnt3<float>(2.f, 0.f, 0.f));
  node->Invalidate();
  EXPECT_EQ(WorldPosition(node), kmPnt3<float>(1.f, 0.f, 0.f));
  KR_DELETE(node);
}

TEST(sgNodeRecord, ShortOrCorruptRecordsAreReportedAndChangeNothing) {
  const std::vector<u8> good = RecordBytes({'o', 'k', 0}, 5, Translation(1.f, 2.f, 3.f), kmMatrix4());
  struct Case {
    const char* what;
    std::vector<u8> bytes;
  };
  std::vector<u8> hugeLength = good;
  // Little-endian this reads 0x7FFFFFFF, far more than the 139 bytes present.
  hugeLength[0] = 0xFF, hugeLength[1] = 0xFF, hugeLength[2] = 0xFF, hugeLength[3] = 0x7F;
  std::vector<u8> lengthPastEnd = good;
  // The name takes the first byte of the user value, so the record needs 140 bytes and has 139.
  lengthPastEnd[0] = 4;  // one byte more than the name holds: the matrices fall short
  const Case cases[] = {
      {"empty", {}},
      {"half a length", {3, 0}},
      {"huge length", hugeLength},
      {"length past the end", lengthPastEnd},
      {"cut in the world matrix", std::vector<u8>(good.begin(), good.end() - 1)},
  };
  // The last case lacks only its final byte, so all earlier fields can be read. The old values
  // must survive even then, which rules out applying fields as they arrive.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    sgNode* node = KR_NEW(krMEMCAT_GRAPH, sgNode);
    node->SetName(krString("keep"));
    node->SetLocalMatrix(Translation(4.f, 4.f, 4.f));
    // Created anew for each case, so the count of one message belongs to this load alone.
    TestSupport::LogCapture log({krLOG_FILE});
    EXPECT_FALSE(LoadInto(node, c.bytes));
    EXPECT_EQ(log.On(krLOG_FILE).size(), 1u);
    EXPECT_STREQ(node->GetName().GetText(), "keep");
    EXPECT_EQ(node->GetUserValue(), 0u);
    ExpectMatrixNear(node->GetLocalMatrix(), Translation(4.f, 4.f, 4.f));
    KR_DELETE(node);
  }
}

TEST(sgNodeRecord, NameStopsAtItsFirstZeroByte) {
  sgNode* node = KR_NEW(krMEMCAT_GRAPH, sgNode);
  // The length covers all four bytes, so the fields after the name stay aligned although the text
  // ends at "a".
  ASSERT_TRUE(LoadInto(node, RecordBytes({'a', 0, 'b', 0}, 0, kmMatrix4(), kmMatrix4())));
  EXPECT_STREQ(node->GetName().GetText(), "a");
  KR_DELETE(node);
}

}  // namespace
