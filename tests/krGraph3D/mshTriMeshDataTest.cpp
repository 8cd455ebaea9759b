/*
 * Checks that vertex data survives the trip between memory and file bytes, for the unpacked
 * versions 100 to 102 and the packed version 103. Hand-written bytes from Unpacked and kPackedHex
 * go through Load, while Sample's generated data goes through Save and back, compared within the
 * rounding that packing allows. The packer is also driven directly at the ends of its ranges. The
 * test of bad files damages the same hand-written bytes at fixed offsets, so a change to their
 * layout has to be carried over to those offsets.
 */
#include <gtest/gtest.h>

#include <bit>
#include <cctype>
#include <cmath>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "Core/krStreamBin.h"
#include "Graph3D/Mesh/kgMeshPacker.h"
#include "Graph3D/Mesh/mshTriMeshData.h"
#include "TestSupport.h"

namespace {

using TestSupport::Put16;
using TestSupport::Put32;

// Vertex-data files written byte by byte, apart from the code under test.
struct Bytes {
  std::string s;
  Bytes& U32(u32 v) {
    Put32(s, v);
    return *this;
  }
  Bytes& U16(u32 v) {
    Put16(s, v);
    return *this;
  }
  Bytes& U8(u32 v) {
    s.push_back(static_cast<char>(v));
    return *this;
  }
  Bytes& F(f32 v) { return U32(std::bit_cast<u32>(v)); }
  // For tags: the letters alone, with neither a length ahead nor a zero behind, unlike Name.
  Bytes& Text(const char* t) {
    s += t;
    return *this;
  }
  // A count, then the floats.
  Bytes& Floats(std::initializer_list<f32> values, u32 perElement) {
    // The count is in elements, not floats: six floats at 3 per element write 2. The number of
    // values has to be a multiple of perElement, or the extra floats go in uncounted.
    U32(static_cast<u32>(values.size() / perElement));
    for (f32 v : values) F(v);
    return *this;
  }
  Bytes& Name(const char* name) {
    U32(static_cast<u32>(std::strlen(name) + 1));
    s += name;
    return U8(0);
  }
};

bool Load(mshTriMeshData& data, const std::string& bytes) {
  krStreamBin stream;
  stream.SetData(bytes.data(), static_cast<u32>(bytes.size()));
  stream.SetSerializeMode(krSERIALIZE_LOAD);
  // The result is handed back rather than asserted, because the tests of bad files expect false
  // here.
  return data.Serialize(&stream);
}

std::string Save(mshTriMeshData& data) {
  krStreamBin stream;
  stream.SetSerializeMode(krSERIALIZE_SAVE);
  EXPECT_TRUE(data.Serialize(&stream));
  // The size is passed along because the file holds zero bytes, at which a plain C string would
  // end.
  return std::string(reinterpret_cast<const char*>(stream.GetData()), stream.GetSize());
}

// An unpacked file of the version: two vertices.
std::string Unpacked(u32 version) {
  Bytes b;
  b.Text("TRDT").U32(version);
  b.Floats({1, 2, 3, 4, 5, 6}, 3);             // positions
  b.Floats({0, 0, 1, 0, 1, 0}, 3);             // normals
  b.Floats({0.f, 0.5f, 1.f, 0.25f}, 2);        // uv set 0
  b.Floats({0.125f, 0.f, 2.f, 3.f}, 2);        // uv set 1
  b.U32(2).U32(0xFF112233u).U32(0x80445566u);  // colours
  b.Floats({1, 0, 0, 1, 0, 0}, 3);             // binormals
  b.Floats({0, 1, 0}, 3);                      // tangents: one only
  // Sets 2 to 7 hold one pair each with the set's own number as u, so a set read into the wrong
  // slot shows up: set 5 must give 5.
  if (version >= 101)
    for (u32 set = 2; set < 8; ++set) b.Floats({static_cast<f32>(set), 0.f}, 2);
  // The name takes the last 10 bytes, a length of 6 and "crate" with its zero; the "name length"
  // case below relies on that.
  if (version >= 102) b.Name("crate");
  return b.s;
}

TEST(mshTriMeshData, EveryUnpackedVersionLoads) {
  for (u32 version : {100u, 101u, 102u}) {
    mshTriMeshData data;
    ASSERT_TRUE(Load(data, Unpacked(version))) << version;
    ASSERT_EQ(data.GetVertexCount(), 2u);
    EXPECT_EQ(data.m_positions[1], kmPnt3<f32>(4, 5, 6));
    EXPECT_EQ(data.m_normals[0], kmPnt3<f32>(0, 0, 1));
    EXPECT_EQ(data.m_uvSets[0][1], (mshTriMeshData::UV{1.f, 0.25f}));
    EXPECT_EQ(data.m_uvSets[1][0], (mshTriMeshData::UV{0.125f, 0.f}));
    EXPECT_EQ(data.m_colors, (std::vector<u32>{0xFF112233u, 0x80445566u}));
    EXPECT_EQ(data.m_binormals.size(), 2u);
    EXPECT_EQ(data.m_tangents.size(), 1u);
    EXPECT_EQ(data.m_uvSets[7].size(), version >= 101 ? 1u : 0u) << version;
    if (version >= 101) {
      EXPECT_EQ(data.m_uvSets[5][0][0], 5.f);
    }
    EXPECT_STREQ(data.m_name.GetText(), version >= 102 ? "crate" : "") << version;
  }
}

// A packed file as it lies on disk: two vertices, positions in the box
// min (-1, 5, 0), range (2, 0, 4); normals (1, 0, 0) and (-1, 0, 0); uv set 0
// as half floats; one colour each; the name "box".
const char kPackedHex[] =
    "54524454 67000000"                          // "TRDT", 103
    "4d50414b 64000000"                          // "MPAK", 100
    "02000000 0000ffff"                          // x: 0, 65535
    "02000000 00000000"                          // y: 0, 0
    "02000000 0080ffff"                          // z: 32768, 65535
    "00000040 00000000 00008040"                 // range 2, 0, 4
    "000080bf 0000a040 00000000"                 // min -1, 5, 0
    "02000000 ff00 02000000 7f7f 02000000 7f7f"  // normal x, y, z
    "00000000 00000000 00000000"                 // no binormals
    "00000000 00000000 00000000"                 // no tangents
    "02000000 0000 0038 003c 0034"               // uv set 0: (0, 0.5), (1, 0.25)
    "00000000 00000000 00000000 00000000 00000000 00000000 00000000"
    "02000000 010000ff 020000ff"  // colours
    "04000000 626f7800";          // "box"

std::string FromHex(const char* hex) {
  std::string out;
  std::string digits;
  // Only the digits are kept, so the spaces that group the table's fields may fall anywhere, even
  // within a value.
  for (const char* c = hex; *c; ++c)
    if (std::isxdigit(static_cast<unsigned char>(*c))) digits += *c;
  for (size_t i = 0; i + 1 < digits.size(); i += 2)
    out.push_back(static_cast<char>(std::stoi(digits.substr(i, 2), nullptr, 16)));
  return out;
}

TEST(mshTriMeshData, APackedFileUnpacksWithinItsQuantisation) {
  mshTriMeshData data;
  ASSERT_TRUE(Load(data, FromHex(kPackedHex)));
  ASSERT_EQ(data.GetVertexCount(), 2u);
  // A position is min + stored * range / 65535. For x, 0 gives -1 and 65535 gives -1 + 2 = 1; y
  // has range 0 and stays at its min of 5.
  EXPECT_EQ(data.m_positions[0], kmPnt3<f32>(-1.f, 5.f, 32768.f * 4.f / 65535.f));
  EXPECT_EQ(data.m_positions[1], kmPnt3<f32>(1.f, 5.f, 4.f));
  // (255, 127, 127) normalised is (1, -0.0039, -0.0039) made unit.
  EXPECT_NEAR(data.m_normals[0].x, 1.f, 1e-4f);
  EXPECT_NEAR(data.m_normals[0].y, -0.0039f, 1e-4f);
  EXPECT_NEAR(data.m_normals[1].x, -1.f, 1e-4f);
  EXPECT_NEAR(data.m_normals[1].Length(), 1.f, 1e-6f);
  EXPECT_TRUE(data.m_binormals.empty());
  // These values have exact half-float forms, so they are compared for equality.
  EXPECT_EQ(data.m_uvSets[0][0], (mshTriMeshData::UV{0.f, 0.5f}));
  EXPECT_EQ(data.m_uvSets[0][1], (mshTriMeshData::UV{1.f, 0.25f}));
  EXPECT_EQ(data.m_colors[1], 0xFF000002u);
  EXPECT_STREQ(data.m_name.GetText(), "box");
}

TEST(mshTriMeshData, PackingQuantisesAtTheEdgesOfItsRanges) {
  mshTriMeshData data;
  data.m_positions = {{0.f, 3.f, -10.f}, {10.f, 3.f, 10.f}, {std::nextafter(10.f, 0.f), 3.f, 0.f}};
  data.m_normals = {{1.f, -1.f, 0.f}, {0.f, 0.f, 0.f}, {0.5f, 0.5f, 0.5f}};
  kgMeshPacker packer;
  packer.Pack(data);
  // Scaling cuts off instead of rounding: the third x, the largest float below 10, scales to just
  // under 65535 and has to become 65534.
  EXPECT_EQ(packer.m_position[0], (std::vector<u16>{0, 65535, 65534}));
  EXPECT_EQ(packer.m_position[1], (std::vector<u16>{0, 0, 0}));  // all equal: range 0
  EXPECT_EQ(packer.m_range[1], 0.f);
  // The first index is the axis, the second the vertex, so these three are the first normal (1,
  // -1, 0). The span -1 to 1 maps onto 0 to 255, which puts 0 at 127.5, cut to 127.
  EXPECT_EQ(packer.m_normal[0][0], 255);
  EXPECT_EQ(packer.m_normal[1][0], 0);
  EXPECT_EQ(packer.m_normal[2][0], 127);
  mshTriMeshData back;
  packer.Unpack(back);
  EXPECT_EQ(back.m_positions[0].y, 3.f);
  EXPECT_EQ(back.m_positions[1].x, 10.f);
  EXPECT_EQ(back.m_positions[0].z, -10.f);
  // 255 and 0 unpack to 1 and -1 before normalisation.
  EXPECT_NEAR(back.m_normals[0].x, 1.f / std::sqrt(2.f + 0.0039f * 0.0039f), 1e-4f);
}

// A mesh of many vertices with every array filled.
mshTriMeshData Sample(u32 count) {
  mshTriMeshData data;
  for (u32 i = 0; i < count; ++i) {
    const f32 t = static_cast<f32>(i) * 0.37f;
    data.m_positions.push_back({std::sin(t) * 50.f, std::cos(t) * 3.f + 7.f, t});
    // The constant z of 0.5 keeps the length above zero for the division below.
    const kmPnt3<f32> n(std::sin(t * 1.3f), std::cos(t * 0.7f), 0.5f);
    data.m_normals.push_back(n * (1.f / n.Length()));
    data.m_binormals.push_back({std::cos(t), std::sin(t), 0.f});
    data.m_tangents.push_back({0.f, std::cos(t), std::sin(t)});
    data.m_uvSets[0].push_back({std::fmod(t, 4.f), 1.f - std::fmod(t, 1.f)});
    data.m_uvSets[3].push_back({-t, t * 0.5f});
    data.m_colors.push_back(0xFF000000u | i);
  }
  data.m_name = "sample";
  return data;
}

TEST(mshTriMeshData, SavedFilesArePackedAndComeBackWithinTheQuantisation) {
  mshTriMeshData original = Sample(500);
  const std::string file = Save(original);
  EXPECT_EQ(file.substr(0, 4), "TRDT");
  EXPECT_EQ(TestSupport::Get32(file, 4), 103u);
  EXPECT_EQ(file.substr(8, 4), "MPAK");
  EXPECT_EQ(TestSupport::Get32(file, 12), 100u);
  // 15 bytes of positions and vectors and 8 of half-float pairs per vertex.
  EXPECT_LT(file.size(), 500u * (15 + 8 + 4) + 200);

  mshTriMeshData back;
  ASSERT_TRUE(Load(back, file));
  ASSERT_EQ(back.GetVertexCount(), 500u);
  const f32 range[3] = {100.f, 6.f, 499 * 0.37f};
  for (u32 i = 0; i < 500; ++i) {
    const kmPnt3<f32>& a = original.m_positions[i];
    const kmPnt3<f32>& b = back.m_positions[i];
    // Cutting off can lose up to one step, range / 65535, about 0.0015 for x; the extra hundredth
    // allows for float rounding.
    EXPECT_NEAR(a.x, b.x, range[0] / 65535.f * 1.01f) << i;
    EXPECT_NEAR(a.y, b.y, range[1] / 65535.f * 1.01f) << i;
    EXPECT_NEAR(a.z, b.z, range[2] / 65535.f * 1.01f) << i;
    for (const auto* pair : {&original.m_normals, &original.m_binormals, &original.m_tangents}) {
      const auto& got = pair == &original.m_normals     ? back.m_normals
                        : pair == &original.m_binormals ? back.m_binormals
                                                        : back.m_tangents;
      const kmPnt3<f32>& u = (*pair)[i];
      const kmPnt3<f32>& v = got[i];
      // For unit vectors this is the cosine of the angle between them, so 0.9995 allows about 1.8
      // degrees.
      EXPECT_GT(u.x * v.x + u.y * v.y + u.z * v.z, 0.9995f) << i;
    }
    for (u32 set : {0u, 3u})
      for (u32 c = 0; c < 2; ++c) {
        const f32 expected = original.m_uvSets[set][i][c];
        // A half float has 11 significant bits, so rounding to nearest errs by at most 1/2048 of
        // the value. The small constant covers values near zero, where that share vanishes.
        EXPECT_NEAR(back.m_uvSets[set][i][c], expected, std::fabs(expected) / 2048.f + 1e-7f) << i;
      }
  }
  EXPECT_TRUE(back.m_uvSets[1].empty());
  EXPECT_EQ(back.m_colors, original.m_colors);
  EXPECT_STREQ(back.m_name.GetText(), "sample");
}

TEST(mshTriMeshData, BadFilesAreRefusedAndChangeNothing) {
  const std::string packed = FromHex(kPackedHex);
  std::vector<std::pair<std::string, std::string>> cases;
  // The cuts begin at length 0, the empty file, and stop short of the full length, which would
  // load.
  for (const std::string& good : {packed, Unpacked(100), Unpacked(102)})
    for (size_t n = 0; n < good.size(); n += 3) cases.push_back({"cut at " + std::to_string(n), good.substr(0, n)});
  std::string tag = packed;
  tag[8] = 'X';
  cases.push_back({"block tag", tag});
  std::string old = packed;
  TestSupport::Set32(old, 12, 99);
  cases.push_back({"block version", old});
  std::string huge = packed;
  // Offset 16 is the count of x values; at two bytes each, this many would not fit a 32-bit size.
  TestSupport::Set32(huge, 16, 0xFFFFFFFFu);
  cases.push_back({"huge count", huge});
  std::string shortY = packed;
  // With one y value taken, z's count starts two bytes early and reads 00 00 02 00, which is
  // 131072, far beyond the file.
  TestSupport::Set32(shortY, 24, 1);  // y holds one value, then the rest shifts
  cases.push_back({"channel lengths", shortY});
  std::string hugeName = Unpacked(102);
  TestSupport::Set32(hugeName, hugeName.size() - 10, 0x7FFFFFFFu);
  cases.push_back({"name length", hugeName});

  for (const auto& [what, bytes] : cases) {
    TestSupport::LogCapture log({krLOG_FILE});
    // Starting from filled data makes a partial load visible: the old vertices, UV set 3 and name
    // must all still be there.
    mshTriMeshData data = Sample(3);
    EXPECT_FALSE(Load(data, bytes)) << what;
    EXPECT_EQ(data.GetVertexCount(), 3u) << what;
    EXPECT_EQ(data.m_uvSets[3].size(), 3u) << what;
    EXPECT_STREQ(data.m_name.GetText(), "sample") << what;
    EXPECT_TRUE(log.HasOn(krLOG_FILE)) << what;
  }

  TestSupport::LogCapture log({krLOG_FILE});
  mshTriMeshData data;
  EXPECT_FALSE(Load(data, tag));
  EXPECT_TRUE(log.Has(krLOG_FILE, "Serialize Error : Stream content is not a <kgMeshPacker>"));
  EXPECT_FALSE(Load(data, old));
  EXPECT_TRUE(log.Has(krLOG_FILE, "Serialize Error : module <kgMeshPacker> version is too old (99) expected (100)"));
}

TEST(mshTriMeshData, LoadReadsAFileAndCopyKeepsANameWhenTheOtherHasNone) {
  TestSupport::TempFolder folder;
  const std::string path = folder / "crate.trdt";
  {
    // The inner scope closes the stream, so the bytes are on disk before the constructor reads the
    // file.
    std::ofstream out(path, std::ios::binary);
    const std::string bytes = FromHex(kPackedHex);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  }
  mshTriMeshData data(path.c_str());
  EXPECT_EQ(data.GetVertexCount(), 2u);
  mshTriMeshData missing((folder / "none.trdt").c_str());
  EXPECT_EQ(missing.GetVertexCount(), 0u);

  mshTriMeshData copy;
  copy.m_name = "mine";
  mshTriMeshData nameless = Sample(4);
  nameless.m_name = "";
  // The arrays are replaced, but an empty name does not overwrite "mine"; the later copy from
  // named data does.
  copy.CopyFrom(nameless);
  EXPECT_EQ(copy.GetVertexCount(), 4u);
  EXPECT_STREQ(copy.m_name.GetText(), "mine");
  copy.CopyFrom(data);
  EXPECT_STREQ(copy.m_name.GetText(), "box");
}

}  // namespace
