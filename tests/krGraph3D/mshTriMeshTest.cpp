// Tri-meshes and their files, the skin and morph modifiers: files read and
// written again byte for byte, hand-computed skinning and morphing, picking
// along a ray, and damaged files refused.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "Core/krStreamBin.h"
#include "Graph3D/Mesh/mshModifier.h"
#include "Graph3D/Mesh/mshMorphModifier.h"
#include "Graph3D/Mesh/mshTriMesh.h"
#include "Graph3D/Mesh/mshTriMeshData.h"
#include "TestSupport.h"
#include "mshFixtureFiles.h"

namespace {

using namespace mshFixture;

// Runs the mesh through Serialize in save mode and returns the bytes. The length is passed
// explicitly because binary data may contain zero bytes, at which a plain C string would end.
std::string Saved(mshTriMesh& mesh) {
  krStreamBin out;
  out.SetSerializeMode(krSERIALIZE_SAVE);
  EXPECT_TRUE(mesh.Serialize(&out));
  return std::string(reinterpret_cast<const char*>(out.GetData()), out.GetSize());
}

// Compares each component with an absolute tolerance of 1e-5. The optional text names the table
// row when the check runs inside a loop.
void ExpectNear(const kmPnt3<f32>& p, f32 x, f32 y, f32 z, const char* what = "") {
  EXPECT_NEAR(p.x, x, 1e-5f) << what;
  EXPECT_NEAR(p.y, y, 1e-5f) << what;
  EXPECT_NEAR(p.z, z, 1e-5f) << what;
}

// Five vertices, two batches of two materials over them.
Mesh House() {
  Mesh m;
  // Three triangles that share vertices. Batch 0 owns index positions 0 to 5 and so touches
  // vertices 0 to 3; batch 1 owns positions 6 to 8 and touches vertices 2 to 4. The ranges below
  // count index positions, with the end excluded, not triangles or vertices.
  m.indices = {0, 1, 2, 2, 1, 3, 2, 3, 4};
  m.batches = {"wall.stdmat", "roof.stdmat"};
  m.ranges = {{0, 6}, {6, 9}};
  m.data = "house.trdt";
  m.centre = {0.5f, 1.f, 0.f};
  m.radius = 2.f;
  // The box is deliberately tighter than the one around the sphere, whose minimum would be (-1.5,
  // -1, -2), so a test can tell which of the two a loaded mesh took its box from.
  m.boxMin = {-1.f, 0.f, -0.5f};
  m.boxMax = {2.f, 2.f, 0.5f};
  return m;
}

// Builds two named bones with their bind matrices, and the requested number of identical influence
// lists, one list per vertex. Bone 0 is bound at the origin and bone 1 at (0, 1, 0), the
// translation being in elements 12 to 14.
Skin TwoBones(u32 lists) {
  Skin s;
  s.bones = {{"Bone01", {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1}},
             {"Bone02", {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 1, 0, 1}}};
  // An influence is a bone index, a weight and an offset. The weights 0.25 and 0.75 sum to 1, so
  // unmoved bones leave a vertex where it was. The offset matters only to the bone space form of
  // skinning.
  for (u32 i = 0; i < lists; ++i) s.lists.push_back({{0, 0.25f, {0, 0, 0}}, {1, 0.75f, {1, 0, 0}}});
  return s;
}

class TriMesh : public ::testing::Test {
 protected:
  void SetUp() override {
    // House names this file, so it has to be on disk before a mesh is loaded. It has five
    // vertices, which makes 4 the highest valid index and 5 the right number of influence lists.
    TestSupport::WriteFile(m_dir / "house.trdt",
                           VertexData({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {1, 1, 0}, {0.5f, 2, 0}}));
  }
  std::string Write(const std::string& name, const std::string& bytes) {
    const std::string path = m_dir / name;
    TestSupport::WriteFile(path, bytes);
    return path;
  }
  TestSupport::TempFolder m_dir;
};

TEST_F(TriMesh, FileOfVersion106ReadsAndWritesBackByteForByte) {
  // The morph target needs the same vertex count as its base, here five, or the morph file would
  // give no target.
  TestSupport::WriteFile(m_dir / "bend.trdt", VertexData({{0, 0, 0}, {2, 0, 0}, {0, 2, 0}, {1, 1, 0}, {0.5f, 2, 0}}));
  Write("bend.morph", MorphFile({"bend.trdt"}, "house.trdt"));
  Mesh m = House();
  m.hasSkin = 1;
  m.skin = SkinRecord(TwoBones(5));
  m.morph = "bend.morph";
  const std::string bytes = MeshFile(m);
  const std::string path = Write("house.mesh", bytes);

  mshTriMesh mesh;
  ASSERT_TRUE(mesh.Load(path.c_str(), false));
  // Comparing with the bytes that were loaded covers the skin record and the morph name as well,
  // since both are part of this file.
  EXPECT_EQ(Saved(mesh), bytes);
  ASSERT_EQ(mesh.GetBatchCount(), 2u);
  EXPECT_STREQ(mesh.GetBatchName(1).GetText(), "roof.stdmat");
  // A vertex range holds the lowest and the highest vertex used, both included. Indices 0, 1, 2,
  // 2, 1, 3 give (0, 3) and indices 2, 3, 4 give (2, 4), so the ranges of two batches may overlap.
  EXPECT_EQ(mesh.GetBatchVertexRange(0), mshTriMesh::Range(0, 3));
  EXPECT_EQ(mesh.GetBatchVertexRange(1), mshTriMesh::Range(2, 4));
  EXPECT_EQ(mesh.GetVertexCount(), 5u);
  ExpectNear(mesh.GetBoxMax(), 2.f, 2.f, 0.5f);
  // The chain: skin on the shared data, morph on the skin's output, drawing
  // from the morph's output.
  ASSERT_EQ(mesh.GetModifiers().size(), 2u);
  EXPECT_EQ(mesh.GetModifiers()[0]->GetKind(), mshMODIFIER_SKIN);
  EXPECT_EQ(mesh.GetModifiers()[0]->GetSource(), mesh.GetData().get());
  EXPECT_EQ(mesh.GetModifiers()[1]->GetSource(), mesh.GetModifiers()[0]->GetOutput());
  EXPECT_EQ(mesh.GetCurrentData(), mesh.GetModifiers()[1]->GetOutput());
  EXPECT_EQ(mesh.GetSkin()->GetBoneCount(), 2u);
  EXPECT_STREQ(mesh.GetSkin()->GetBone(1).m_name.GetText(), "Bone02");
  ASSERT_TRUE(mesh.GetMorph());
  EXPECT_EQ(mesh.GetMorph()->GetTargetCount(), 1u);
}

TEST_F(TriMesh, Version105TakesItsBoxFromTheSphereAndIsWrittenAs106) {
  Mesh m = House();
  m.version = 105;
  m.hasSkin = 2;  // anything but 1: no skin record follows
  mshTriMesh mesh;
  ASSERT_TRUE(mesh.Load(Write("old.mesh", MeshFile(m)).c_str(), false));
  // The sphere has centre (0.5, 1, 0) and radius 2, so each side of the box is the centre minus or
  // plus 2: for x that is -1.5 and 2.5.
  ExpectNear(mesh.GetBoxMin(), -1.5f, -1.f, -2.f);
  ExpectNear(mesh.GetBoxMax(), 2.5f, 3.f, 2.f);
  EXPECT_FALSE(mesh.HasSkin());
  EXPECT_FALSE(mesh.HasModifiers());
  EXPECT_EQ(mesh.GetCurrentData(), mesh.GetData().get());

  // Only the box differs from a fresh House. The saved file must therefore carry the fixture's own
  // version and skin flag, not the 105 and the 2 that were read.
  Mesh expected = House();
  expected.boxMin = {-1.5f, -1.f, -2.f};
  expected.boxMax = {2.5f, 3.f, 2.f};
  EXPECT_EQ(Saved(mesh), MeshFile(expected));
}

TEST_F(TriMesh, EmptyBatchTakesTheIndexAtItsStartAndDumpCounts) {
  Mesh m = House();
  // Batch 0 takes all nine indices and batch 1 is empty at position 4. The index stored there is
  // 1, which gives the one-vertex range (1, 1) instead of an undefined minimum and maximum.
  m.ranges = {{0, 9}, {4, 4}};
  mshTriMesh mesh;
  ASSERT_TRUE(mesh.Load(Write("empty.mesh", MeshFile(m)).c_str(), false));
  EXPECT_EQ(mesh.GetBatchVertexRange(1), mshTriMesh::Range(1, 1));
  // The text starts non-empty to show that Dump appends to it. Nine indices make the three faces.
  krString text("x");
  mesh.Dump(text);
  EXPECT_STREQ(text.GetText(), "x3 Faces\n5 Vertex\n");
}

TEST_F(TriMesh, DamagedFilesAreRefusedNamingTheFile) {
  struct Case {
    const char* what;
    Mesh mesh;
  };
  std::vector<Case> cases;
  // Each case starts from a valid House and changes one thing, so a refusal can have only one
  // cause.
  auto add = [&](const char* what, auto change) {
    Mesh m = House();
    change(m);
    cases.push_back({what, m});
  };
  // The five vertices are numbered 0 to 4, so 5 is the smallest index that is out of range.
  add("index beyond the vertices", [](Mesh& m) { m.indices[7] = 5; });
  add("range beyond the indices", [](Mesh& m) { m.ranges[1] = {6, 10}; });
  // An empty range is allowed, but its start must still be a real index position because its
  // vertex range is read from there. With nine indices, 9 is already past the last one.
  add("range starting at the index count", [](Mesh& m) { m.ranges[1] = {9, 9}; });
  add("range ending before its start", [](Mesh& m) { m.ranges[1] = {6, 3}; });
  add("batch and range counts differ", [](Mesh& m) { m.ranges.pop_back(); });
  add("bone index beyond the bones", [](Mesh& m) {
    Skin s = TwoBones(5);
    // The second influence of vertex 3 refers to bone 2, while only bones 0 and 1 exist. The bad
    // value sits deep in the lists, so a check of the first entries alone would not find it.
    s.lists[3][1].bone = 2;
    m.hasSkin = 1;
    m.skin = SkinRecord(s);
  });
  add("more influence lists than vertices", [](Mesh& m) {
    m.hasSkin = 1;
    m.skin = SkinRecord(TwoBones(6));
  });
  for (const Case& c : cases) {
    // A new capture for each case keeps a message from an earlier file, which has the same path,
    // from satisfying the check below.
    TestSupport::LogCapture log({krLOG_FILE});
    const std::string path = Write("bad.mesh", MeshFile(c.mesh));
    mshTriMesh mesh;
    EXPECT_FALSE(mesh.Load(path.c_str(), false)) << c.what;
    // A refused file must leave nothing half loaded: no batches, indices or modifiers from the
    // part that was read before the fault was found.
    EXPECT_EQ(mesh.GetBatchCount(), 0u) << c.what;
    EXPECT_EQ(mesh.GetIndexCount(), 0u) << c.what;
    EXPECT_FALSE(mesh.HasModifiers()) << c.what;
    EXPECT_TRUE(log.Mentions(path)) << c.what;
  }

  // Counts larger than the file, and every cut of a good file.
  Mesh good = House();
  good.hasSkin = 1;
  good.skin = SkinRecord(TwoBones(5));
  const std::string bytes = MeshFile(good);
  std::vector<std::pair<std::string, std::string>> damaged;
  // Four bytes come before the index count. The batch count follows that count and nine two-byte
  // indices: 4 + 4 + 18 = 26.
  for (size_t at : {size_t(4), size_t(4 + 4 + 18)}) {  // the index count, the batch count
    std::string huge = bytes;
    TestSupport::Set32(huge, at, 0x40000000u);
    damaged.push_back({"huge count", huge});
  }
  // Counted back from the end: five closing bytes, then the influence lists (a count, and five
  // lists of a count plus two 20-byte influences, 224 bytes), then two bones of 75 bytes each and
  // the bone count itself. That is 383 bytes from the end, and it has to be worked out again when
  // TwoBones or the record changes.
  const size_t boneCountAt = bytes.size() - 4 - 1 - (4 + 5 * (4 + 2 * 20)) - 4 - 2 * (4 + 7 + 64);
  std::string hugeBones = bytes;
  // A bone matrix takes 64 bytes, and 0x10000000 times 64 is 2 to the power 34, which becomes zero
  // in 32 bits. A size check done in 32 bits would let this count through.
  TestSupport::Set32(hugeBones, boneCountAt, 0x10000000u);
  damaged.push_back({"huge bone count", hugeBones});
  // The cuts run from an empty file to one that lacks just its last byte. The full length is left
  // out because that file is valid.
  for (size_t n = 0; n < bytes.size(); ++n) damaged.push_back({"cut at " + std::to_string(n), bytes.substr(0, n)});
  for (const auto& [what, data] : damaged) {
    TestSupport::LogCapture log({krLOG_FILE});
    const std::string path = Write("cut.mesh", data);
    mshTriMesh mesh;
    EXPECT_FALSE(mesh.Load(path.c_str(), false)) << what;
    EXPECT_EQ(mesh.GetBatchCount(), 0u) << what;
    EXPECT_TRUE(log.Mentions(path)) << what;
  }

  // A file that does not open leaves the mesh as it was.
  TestSupport::LogCapture log({krLOG_ASSERT});
  mshTriMesh mesh;
  EXPECT_FALSE(mesh.Load((m_dir / "none.mesh").c_str(), false));
  // A path that cannot be opened is reported in the assert channel, whereas the damaged files
  // above are reported in the file channel.
  EXPECT_TRUE(log.HasPart(krLOG_ASSERT, "couldn't open trimesh file<"));
}

TEST_F(TriMesh, NearestHitAlongARayAndTheFirstInBatchOrder) {
  // Triangles facing -z at z = 3 (batch 0) and z = 1 (batch 1), and one at
  // z = 0.5 facing away from the ray.
  TestSupport::WriteFile(m_dir / "layers.trdt", VertexData({{-1, -1, 3},
                                                            {-1, 1, 3},
                                                            {1, -1, 3},
                                                            {-1, -1, 1},
                                                            {-1, 1, 1},
                                                            {1, -1, 1},
                                                            {-1, -1, 0.5f},
                                                            {1, -1, 0.5f},
                                                            {-1, 1, 0.5f}}));
  Mesh m;
  // Batch 1 lists the triangle at z = 0.5 before the one at z = 1. The z = 0.5 triangle is wound
  // the other way, so it is nearest to the ray's origin but must be passed over.
  m.indices = {0, 1, 2, 6, 7, 8, 3, 4, 5};
  m.batches = {"a", "b"};
  m.ranges = {{0, 3}, {3, 9}};
  m.data = "layers.trdt";
  mshTriMesh mesh;
  ASSERT_TRUE(mesh.Load(Write("layers.mesh", MeshFile(m)).c_str(), false));

  // The first three numbers are the origin and the last three the direction. The direction has
  // length 1, yet a hit at z = 3 counts below, so the search does not stop at origin plus
  // direction.
  const f32 ray[6] = {-0.5f, -0.5f, 0.f, 0.f, 0.f, 1.f};
  kmPnt3<f32> at, normal;
  ASSERT_TRUE(mesh.IntersectSegment(&at, ray, true, &normal));
  ExpectNear(at, -0.5f, -0.5f, 1.f);
  // The normal is the plain cross product of two edges and is not normalised: (0, 2, 0) x (2, 0,
  // 0) = (0, 0, -4).
  ExpectNear(normal, 0.f, 0.f, -4.f);
  // With the flag off the search ends at the first hit in batch order, the triangle of batch 0 at
  // z = 3, although z = 1 is nearer. A null normal pointer means that the caller doesn't want it.
  ASSERT_TRUE(mesh.IntersectSegment(&at, ray, false, nullptr));
  ExpectNear(at, -0.5f, -0.5f, 3.f);
  const f32 miss[6] = {5.f, 5.f, 0.f, 0.f, 0.f, 1.f};
  EXPECT_FALSE(mesh.IntersectSegment(&at, miss, true, nullptr));
  // A miss overwrites the output point: x becomes the largest finite float, not the -0.5 left by
  // the previous hit.
  EXPECT_EQ(at.x, 3.4028235e38f);
}

// ---------------------------------------------------------------- skin

std::unique_ptr<mshSkinModifier> ReadSkin(const Skin& s) {
  // Builds the modifier by reading a skin record from memory, so no mesh file is needed. A failed
  // read is recorded as a test failure, but the modifier is still returned.
  auto skin = std::make_unique<mshSkinModifier>();
  const std::string bytes = SkinRecord(s);
  krStreamBin in;
  in.SetData(bytes.data(), static_cast<u32>(bytes.size()));
  in.SetSerializeMode(krSERIALIZE_LOAD);
  EXPECT_TRUE(skin->Serialize(&in, "test"));
  return skin;
}

// Fills the matrix in storage order from a flat list. Callers pass all sixteen values, with the
// translation in the fourth group of four.
kmMatrix4 Matrix(std::initializer_list<f32> values) {
  kmMatrix4 m;
  u32 i = 0;
  for (f32 v : values) m[i++] = v;
  return m;
}

TEST(SkinModifier, BothFormsGiveTheHandComputedVertices) {
  mshTriMeshData source;
  source.m_positions = {{0, 2, 0}, {4, 0, 0}, {6, 6, 6}};
  // The normals have lengths 2, 3 and 1, so a normalised result can be told from one that was only
  // copied or turned.
  source.m_normals = {{2, 0, 0}, {0, 0, 3}, {0, 1, 0}};
  // Bone 1: bound one unit up; now turned a quarter about z (x goes to y)
  // and moved to (2, 1, 0).
  const kmMatrix4 turned = Matrix({0, 1, 0, 0, -1, 0, 0, 0, 0, 0, 1, 0, 2, 1, 0, 1});
  const kmMatrix4 identity;
  struct Case {
    const char* what;
    u8 boneSpace;
    bool meshMoved;
    Vec position, normal;
  };
  // Object space: (0,2,0) less the bind (0,1,0), turned (-1,0,0), moved
  // (1,1,0); with bone 0 at weight 0.25: 0.25 (0,2,0) + 0.75 (1,1,0). The
  // normal follows the first influence's bone (bone 1) and is normalised.
  // Bone space: the offset (1,0,0) turned and moved is (2,2,0), bone 0's
  // offset (0,0,0); the normal is not normalised.
  const Case cases[] = {
      {"object space", 0, false, {0.75f, 1.25f, 0}, {0, 1, 0}},
      {"object space, mesh moved with its bones", 0, true, {0.75f, 1.25f, 0}, {0, 1, 0}},
      {"bone space", 1, false, {1.5f, 1.5f, 0}, {0, 2, 0}},
  };
  for (const Case& c : cases) {
    Skin s = TwoBones(0);
    s.boneSpaceOffsets = c.boneSpace;
    // Vertex 0 is mixed from both bones, vertex 1 has no influence and vertex 2 has half a weight.
    // Bone 1 comes first for vertex 0 because the first influence, and not the bone with the
    // lowest index, decides the normal.
    s.lists = {{{1, 0.75f, {1, 0, 0}}, {0, 0.25f, {0, 0, 0}}}, {}, {{0, 0.5f, {0, 0, 0}}}};
    std::unique_ptr<mshSkinModifier> skin = ReadSkin(s);
    skin->SetSource(&source);
    kmMatrix4 world[2] = {identity, turned};
    if (c.meshMoved) {
      const kmMatrix4 move = Matrix({1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 10, -3, 2, 1});
      // The product is written into w, so a copy of w serves as the factor; otherwise entries
      // could be overwritten while they are still being read.
      for (kmMatrix4& w : world) w.SetProduct(move, kmMatrix4(w));
      // The skin gets the same move as its bones, and the expected vertices stay those of the
      // unmoved case. The output is therefore relative to the mesh, and the common move cancels
      // out.
      skin->SetMatrix(move);
    }
    skin->SetBoneWorld(world);
    skin->Apply();
    const mshTriMeshData& out = *skin->GetOutput();
    ExpectNear(out.m_positions[0], c.position.x, c.position.y, c.position.z, c.what);
    ExpectNear(out.m_normals[0], c.normal.x, c.normal.y, c.normal.z, c.what);
    // No influence: the origin, the copied normal. Weights summing to 0.5
    // under an unmoved bone: half-way to the origin.
    ExpectNear(out.m_positions[1], 0, 0, 0, c.what);
    ExpectNear(out.m_normals[1], 0, 0, 3, c.what);
    // Bone space is left out because vertex 2 would be placed from its zero offset there, which
    // gives the origin and not half of (6, 6, 6).
    if (!c.boneSpace) ExpectNear(out.m_positions[2], 3, 3, 3, c.what);
  }
}

TEST(SkinModifier, WithoutBoneWorldsAndWithoutInvalidation) {
  mshTriMeshData source;
  source.m_positions = {{0, 2, 0}};
  Skin s = TwoBones(1);
  std::unique_ptr<mshSkinModifier> skin = ReadSkin(s);
  skin->SetSource(&source);
  skin->Apply();  // identity bone matrices: the weights sum to 1
  ExpectNear(skin->GetOutput()->m_positions[0], 0, 2, 0);
  const kmMatrix4 up = Matrix({1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 5, 0, 1});
  kmMatrix4 world[2] = {up, up};
  skin->SetBoneWorld(world);
  skin->Apply();  // not invalidated: nothing is skinned again
  ExpectNear(skin->GetOutput()->m_positions[0], 0, 2, 0);
  // New bone matrices alone do not make the output stale, as the unchanged vertex above shows. A
  // caller has to invalidate after SetBoneWorld to see the new pose.
  skin->Invalidate();
  skin->Apply();  // bone 1 bound at (0,1,0): 0.25 (0,7,0) + 0.75 (0,6,0)
  ExpectNear(skin->GetOutput()->m_positions[0], 0, 6.25f, 0);
}

// ---------------------------------------------------------------- morph

class Morph : public TriMesh {
 protected:
  // Replaces the mesh fixture's SetUp without calling it, so house.trdt does not exist in these
  // tests. The targets have two vertices like the base, and each differs from it only in the
  // channels it is meant to morph.
  void SetUp() override {
    TestSupport::WriteFile(m_dir / "base.trdt",
                           VertexData({{0, 0, 0}, {1, 0, 0}}, {{1, 0, 0}, {1, 0, 0}}, {}, {0xFF000000u, 0xFF0000FFu}));
    // Moves vertex 0 to (2, 4, 0); turns the normals to y; reddens.
    TestSupport::WriteFile(m_dir / "move.trdt",
                           VertexData({{2, 4, 0}, {1, 0, 0}}, {{1, 0, 0}, {1, 0, 0}}, {}, {0xFF000000u, 0xFF0000FFu}));
    TestSupport::WriteFile(m_dir / "turn.trdt",
                           VertexData({{0, 0, 0}, {1, 0, 0}}, {{0, 1, 0}, {0, 1, 0}}, {}, {0xFFFF0000u, 0xFF0000FFu}));
    // One position against the two of the base, which makes this target unusable.
    TestSupport::WriteFile(m_dir / "short.trdt", VertexData({{0, 0, 0}}, {{1, 0, 0}, {1, 0, 0}}));
  }
  mshTriMeshData Base() { return mshTriMeshData((m_dir / "base.trdt").c_str()); }
};

TEST_F(Morph, WeightsMoveTheChangedChannelsOnly) {
  const std::string path = Write("m.morph", MorphFile({"move.trdt"}, "base.trdt"));
  mshMorphModifier morph(path.c_str());
  const mshMorphData& data = *morph.GetData();
  // A channel counts as morphed only if a target differs from the base in it. The normals and
  // colours of move.trdt equal those of the base, so only positions are flagged.
  EXPECT_TRUE(data.Morphs(mshMorphData::POSITIONS));
  EXPECT_FALSE(data.Morphs(mshMorphData::NORMALS));
  EXPECT_FALSE(data.Morphs(mshMorphData::COLOURS));
  mshTriMeshData base = Base();
  morph.SetSource(&base);
  struct Case {
    f32 weight;
    Vec vertex0;
  };
  // A weight of 0.005 has no effect, while 0.01 moves the vertex by a hundredth of (2, 4, 0).
  // Negative weights count as none. The last row follows 0.5 on the same modifier, so it also
  // shows that each result starts from the source and not from the previous output.
  for (const Case& c :
       {Case{0.005f, {0, 0, 0}}, Case{0.01f, {0.02f, 0.04f, 0}}, Case{0.5f, {1, 2, 0}}, Case{-1.f, {0, 0, 0}}}) {
    morph.SetWeight(0, c.weight);
    morph.Invalidate();
    morph.Apply();
    ExpectNear(morph.GetOutput()->m_positions[0], c.vertex0.x, c.vertex0.y, c.vertex0.z);
    ExpectNear(morph.GetOutput()->m_normals[0], 1, 0, 0);
    EXPECT_EQ(morph.GetOutput()->m_colors[0], 0xFF000000u);
  }
}

TEST_F(Morph, NormalsAreNormalisedAndColoursMixed) {
  const std::string path = Write("t.morph", MorphFile({"move.trdt", "turn.trdt"}, "base.trdt"));
  mshMorphModifier morph(path.c_str());
  mshTriMeshData base = Base();
  morph.SetSource(&base);
  // Only the second target gets a weight. The first, which would move vertex 0, keeps its initial
  // weight, and the position checked at the end stays at the origin.
  morph.SetWeight(1, 0.5f);
  morph.Apply();
  const f32 h = std::sqrt(0.5f);
  // Half of (1, 0, 0) plus half of (0, 1, 0) is (0.5, 0.5, 0), whose length is the root of 0.5.
  // Normalising makes both components about 0.7071.
  ExpectNear(morph.GetOutput()->m_normals[0], h, h, 0);
  EXPECT_EQ(morph.GetOutput()->m_colors[0], 0xFF800000u);  // 0.5 x 255 rounds to 128
  EXPECT_EQ(morph.GetOutput()->m_colors[1], 0xFF0000FFu);
  ExpectNear(morph.GetOutput()->m_positions[0], 0, 0, 0);
}

TEST_F(Morph, DamagedMorphFilesGiveNoTarget) {
  // The good target comes first, and the count must still be zero: one bad target discards the
  // whole file, not just itself.
  const std::string shortTarget = Write("s.morph", MorphFile({"move.trdt", "short.trdt"}, "base.trdt"));
  std::string huge = MorphFile({"move.trdt"}, "base.trdt");
  TestSupport::Set32(huge, 4, 0x40000000u);
  const std::string hugeCount = Write("h.morph", huge);
  const std::string whole = MorphFile({"move.trdt"}, "base.trdt");
  const std::string cut = Write("c.morph", whole.substr(0, whole.size() - 3));
  for (const std::string& path : {shortTarget, hugeCount, cut}) {
    TestSupport::LogCapture log({krLOG_FILE});
    mshMorphModifier morph(path.c_str());
    EXPECT_EQ(morph.GetTargetCount(), 0u) << path;
    EXPECT_TRUE(log.Mentions(path)) << path;
    mshTriMeshData base = Base();
    morph.SetSource(&base);
    // Without any target the modifier still has to produce an output, which then equals its
    // source.
    morph.Apply();
    ExpectNear(morph.GetOutput()->m_positions[0], 0, 0, 0);
  }
}

}  // namespace
