/*
 * Checks how a material is stored as bytes, read back, and turned into render states and colours
 * for a pass. Image builds the expected bytes by hand, so that a mistake made alike in loading and
 * saving still shows; Read and Write send a material through the same Serialize call in its two
 * modes. EveryKind supplies one large image that the round-trip, version and bad-file tests share,
 * the last two after patching bytes at known offsets. The later tests set up materials in memory
 * and inspect the results, with RenderStates turning a pass into a map from state to value.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <fstream>
#include <iterator>
#include <limits>
#include <map>
#include <string>

#include "Core/krLogChannelManager.h"
#include "Core/krStreamBin.h"
#include "Graph3D/Shader/shdPass.h"
#include "Graph3D/Shader/shdStdmat.h"
#include "Graph3D/Shader/shdTexmap.h"
#include "TestSupport.h"

namespace {

using TestSupport::Put32;
using TestSupport::Set32;

// An independent writer of material file images, field by field as the file
// layout lists them.
struct Image {
  std::string b;
  Image& U32(u32 v) {
    Put32(b, v);
    return *this;
  }
  // Copies the bits instead of converting the value, so 1.f is appended as 0x3F800000. memcpy does
  // this without breaking the aliasing rules, as a pointer cast would.
  Image& F32(f32 v) {
    u32 u;
    std::memcpy(&u, &v, 4);
    return U32(u);
  }
  Image& U8(u8 v) {
    b.push_back(static_cast<char>(v));
    return *this;
  }
  // The length counts the closing NUL: "pair" is stored as 5 followed by five bytes, and an empty
  // string as 1 followed by one zero byte.
  Image& Str(const std::string& s) {
    U32(static_cast<u32>(s.size() + 1));
    b += s;
    b.push_back('\0');
    return *this;
  }
  Image& Color(f32 r, f32 g, f32 bl, f32 a) { return F32(r).F32(g).F32(bl).F32(a); }
  Image& Raw(const std::string& s) {
    b += s;
    return *this;
  }

  Image& EmptySlot(f32 amount = 1.f) { return U32(100).F32(amount).U8(0); }
  // A filled slot stops after the kind, so the caller must append the map's own record next. An
  // empty slot is complete after nine bytes: version, amount and a zero flag.
  Image& SlotHead(u32 kind, f32 amount = 1.f) { return U32(100).F32(amount).U8(1).U32(kind); }
  // A bitmap record (kind field `kind`) of the given record version.
  Image& Bitmap(const std::string& name, const std::string& file, u32 version = 104, u32 kind = 0, u32 channel = 1,
                std::initializer_list<std::string> frames = {}) {
    // The kind appears a second time here, after the name, and has to agree with the one from
    // SlotHead; a cube map therefore passes 4 to both.
    Str(name).U32(kind).U32(version).Str(file).U32(1).U32(7).U32(channel);
    U32(100).U32(static_cast<u32>(-1)).F32(0.25f).F32(0.f).F32(2.f).F32(1.f).F32(0.5f);
    // A bitmap without a name list still counts one frame, while the number of names written
    // further down is 0. With two names both numbers are 2.
    if (version >= 101) U32(static_cast<u32>(frames.size() ? frames.size() : 1)).U32(3);
    if (version >= 103) U8(0);
    if (version >= 104) {
      U32(static_cast<u32>(frames.size()));
      for (const std::string& f : frames) Str(f);
    }
    return *this;
  }
  Image& Header(u32 version, const std::string& name) {
    U32(version).Str(name);
    Color(0.1f, 0.2f, 0.3f, 1.f).Color(0.9f, 0.8f, 0.7f, 1.f).Color(1.f, 1.f, 1.f, 1.f);
    F32(40.f).F32(0.3f).Color(0.5f, 0.25f, 0.f, 1.f).F32(0.4f).U32(0).F32(1.f).U8(9);
    // A version-100 header ends one byte sooner, after the reserved flag, so the first slot record
    // moves forward by one.
    if (version >= 101) U8(1);
    return *this;
  }
};

std::string Write(shdStdmat& m) {
  krStreamBin out;
  out.SetSerializeMode(krSERIALIZE_SAVE);
  // EXPECT is needed because the ASSERT macros return without a value, which a function returning
  // a string does not allow. After a failure the test goes on with whatever bytes were written.
  EXPECT_TRUE(m.Serialize(&out));
  return std::string(reinterpret_cast<const char*>(out.GetData()), out.GetSize());
}

bool Read(shdStdmat& m, const std::string& bytes) {
  krStreamBin in;
  in.SetData(bytes.data(), static_cast<u32>(bytes.size()));
  in.SetSerializeMode(krSERIALIZE_LOAD);
  // The result is handed back unchecked, since the bad-file test has to see false.
  return m.Serialize(&in);
}

// A version-103 image using all seven kinds, nested maps included.
std::string EveryKind() {
  Image i;
  i.Header(103, "stone");
  // 0: pair (vertex colour, bitmap with frames)
  i.SlotHead(1).Str("pair").U32(1);
  // Each sub-map of the pair is a whole slot record with its own version, amount and flag, so
  // nesting is just another SlotHead inside the first.
  i.SlotHead(2, 0.5f).Str("").U32(2);
  i.SlotHead(0).Bitmap("diffuse", "stone.tga", 104, 0, 1, {"a.tga", "b.tga"});
  // 1: composite of a bitmap and a ramp
  i.SlotHead(5).U32(100).U32(2).U32(0).Bitmap("layer", "layer.tga").U32(3).U32(100).Str("ramp.tga");
  // 2: bitmap, 3: cube, 4: vertex colour
  i.SlotHead(0, 0.75f).Bitmap("bump", "bump.tga", 104, 0, 2);
  // A cube map is a bitmap record of kind 4 followed by a version, a face count and that many
  // names.
  i.SlotHead(4).Bitmap("sky", "sky.tga", 104, 4).U32(100).U32(6);
  for (const char* f : {"px.bmp", "nx.bmp", "py.bmp", "ny.bmp", "pz.bmp", "nz.bmp"}) i.Str(f);
  i.SlotHead(2, 0.3f).Str("glow").U32(2);
  // 5: mix with the first and third slots present
  i.SlotHead(6).U32(100).U32(0x3F000000).Color(1, 0, 0, 1).Color(0, 0, 1, 1);
  // A presence byte precedes each of the mix's three slots. The first is present but empty, the
  // second is absent and has no record at all, and the third holds a ramp, so "present" and
  // "filled" are exercised separately.
  i.U8(1).EmptySlot(0.5f).U8(0).U8(1).SlotHead(3).U32(100).Str("mixramp.tga");
  // 6: ramp
  i.SlotHead(3).U32(100).Str("last.tga");
  i.Str("Heat glow");
  return i.b;
}

TEST(Stdmat, FreshMaterialWritesDefaultsAndReadsBack) {
  shdStdmat fresh;
  const std::string bytes = Write(fresh);
  Image expected;
  expected.U32(103).Str("").Color(0, 0, 0, 1).Color(1, 1, 1, 1).Color(1, 1, 1, 1).F32(50.f).F32(1.f);
  expected.Color(0, 0, 0, 0).F32(0.f).U32(0).F32(1.f).U8(0).U8(0);
  for (int s = 0; s < 7; ++s) expected.EmptySlot();
  expected.Str("");
  EXPECT_EQ(bytes, expected.b);
  // 103 is 0x67, and the empty name follows as length 1 and its NUL. The size 9 must be given,
  // because a string built from the literal alone would stop at its first zero byte.
  EXPECT_EQ(bytes.substr(0, 9), std::string("\x67\0\0\0\x01\0\0\0\0", 9));

  shdStdmat back;
  // A name is set beforehand so that the empty one in the stream has to replace it; a loader that
  // skipped empty strings would fail here.
  back.m_name = "other";
  ASSERT_TRUE(Read(back, bytes));
  EXPECT_STREQ(back.m_name.GetText(), "");
  EXPECT_EQ(Write(back), bytes);
}

TEST(Stdmat, EveryKindRoundTripsByteForByte) {
  const std::string bytes = EveryKind();
  shdStdmat m;
  ASSERT_TRUE(Read(m, bytes));
  // Equal bytes show that nothing is lost, reserved values included. The checks that follow show
  // that the values reach the right members, which two fields swapped in both directions would
  // hide.
  EXPECT_EQ(Write(m), bytes);

  EXPECT_STREQ(m.m_name.GetText(), "stone");
  EXPECT_EQ(m.m_reservedFlag, 9);
  EXPECT_TRUE(m.IsSelfIllumColor());
  EXPECT_STREQ(m.m_userText.GetText(), "Heat glow");

  shdTexmapPair* pair = m.GetPairMap(0);
  ASSERT_NE(pair, nullptr);
  EXPECT_TRUE(m.m_slots[0].UsesVertexColor());
  ASSERT_NE(pair->GetPlainSubMap(0), nullptr);
  // The image writes the vertex colour before the bitmap, yet sub-map 0 is the bitmap and sub-map
  // 1 is null, so this index is not the position of the record in the file.
  EXPECT_STREQ(pair->GetPlainSubMap(0)->m_fileName.GetText(), "stone.tga");
  EXPECT_EQ(pair->GetPlainSubMap(1), nullptr);
  EXPECT_EQ(pair->GetPlainSubMap(0)->m_frameNames.size(), 2u);
  EXPECT_EQ(static_cast<i32>(pair->GetPlainSubMap(0)->m_transform.m_value), -1);
  EXPECT_FLOAT_EQ(pair->GetPlainSubMap(0)->m_transform.m_uOffset, 0.25f);

  EXPECT_EQ(m.GetCompositeCount(1), 2u);
  EXPECT_STREQ(m.GetCompositeSubMapName(1, 0).GetText(), "layer.tga");
  // Entry 1 of the composite is a ramp. It has a file name, ramp.tga, but the answer for it is an
  // empty name and not that file.
  EXPECT_STREQ(m.GetCompositeSubMapName(1, 1).GetText(), "");
  EXPECT_STREQ(m.GetPlainMapName(2).GetText(), "bump.tga");
  EXPECT_EQ(m.GetPlainMap(2)->m_mappingChannel, 2u);
  EXPECT_FLOAT_EQ(m.m_slots[2].GetAmount(), 0.75f);
  ASSERT_NE(m.GetCubeMap(3), nullptr);
  // Although its record starts like a bitmap's, a cube map is not handed out as a plain map;
  // callers have to ask GetCubeMap.
  EXPECT_EQ(m.GetPlainMap(3), nullptr);
  std::vector<krString> faces;
  m.GetCubeMap(3)->GetFaceNames("T/", faces);
  ASSERT_EQ(faces.size(), 6u);
  EXPECT_STREQ(faces[5].GetText(), "T/nz.bmp");
  EXPECT_TRUE(m.m_slots[4].UsesVertexColor());
  EXPECT_TRUE(m.m_slots[5].IsKind(shdTEXMAP_MIX));
  ASSERT_NE(m.GetRampMap(6), nullptr);
  EXPECT_STREQ(m.GetRampMap(6)->m_fileName.GetText(), "last.tga");

  // A copy owns copies of the maps and writes the same bytes.
  shdStdmat copy(m);
  EXPECT_NE(copy.m_slots[0].GetMap(), m.m_slots[0].GetMap());
  EXPECT_EQ(Write(copy), bytes);
}

TEST(Stdmat, OlderAndNewerVersions) {
  // Version 100: no colour flag, six slots, no user text; those keep the
  // values the material had.
  Image old;
  old.Header(100, "old");
  for (int s = 0; s < 6; ++s) old.EmptySlot(0.5f);
  shdStdmat m;
  ASSERT_TRUE(Read(m, old.b));
  EXPECT_FALSE(m.IsSelfIllumColor());
  EXPECT_TRUE(m.m_slots[6].IsEmpty());
  // The six stored slots carry 0.5 and the seventh keeps the fresh amount of 1, so reading one
  // slot too many would show up.
  EXPECT_FLOAT_EQ(m.m_slots[6].GetAmount(), 1.f);
  EXPECT_FLOAT_EQ(m.m_slots[5].GetAmount(), 0.5f);
  EXPECT_STREQ(m.m_userText.GetText(), "");

  // Version 104 reads as 103; written back it says 103.
  std::string newer = EveryKind();
  // The version fills the first four bytes, so only it changes and the saved result can be
  // compared with the unpatched image.
  Set32(newer, 0, 104);
  shdStdmat n;
  ASSERT_TRUE(Read(n, newer));
  EXPECT_EQ(Write(n), EveryKind());

  // A bitmap record of version 101: frames counted, no flag or names, and
  // the first reserved value cleared.
  Image v101;
  v101.Header(103, "").SlotHead(0).Bitmap("", "fire.tga", 101);
  for (int s = 1; s < 7; ++s) v101.EmptySlot();
  v101.Str("");
  shdStdmat b;
  ASSERT_TRUE(Read(b, v101.b));
  const shdTexmapBitmap* map = b.GetPlainMap(0);
  ASSERT_NE(map, nullptr);
  EXPECT_EQ(map->m_frameCount, 1u);
  EXPECT_EQ(map->m_frameParameter, 3u);
  EXPECT_EQ(map->m_reservedFlag, 0);
  EXPECT_TRUE(map->m_frameNames.empty());
  EXPECT_EQ(map->m_reserved1, 0u);
}

TEST(Stdmat, EmptyStreamLeavesTheMaterial) {
  shdStdmat m;
  m.m_name = "kept";
  // Nothing to read counts as success, unlike a stream that breaks off in the middle, which is
  // refused.
  EXPECT_TRUE(Read(m, std::string()));
  EXPECT_STREQ(m.m_name.GetText(), "kept");
}

TEST(Stdmat, SlotRecords) {
  shdStdmatSlot empty;
  empty.SetAmount(2.f);
  krStreamBin out;
  out.SetSerializeMode(krSERIALIZE_SAVE);
  ASSERT_TRUE(empty.Serialize(&out));
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(out.GetData()), out.GetSize()), Image().EmptySlot(2.f).b);

  shdStdmatSlot vc;
  vc.SetMap(shdTexmapUtil::Create(shdTEXMAP_VERTEX_COLOR));
  krStreamBin out2;
  out2.SetSerializeMode(krSERIALIZE_SAVE);
  ASSERT_TRUE(vc.Serialize(&out2));
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(out2.GetData()), out2.GetSize()),
            Image().SlotHead(2).Str("").U32(2).b);

  for (u32 kind = 0; kind < 7; ++kind) {
    ASSERT_NE(shdTexmapUtil::Create(kind), nullptr);
    EXPECT_EQ(shdTexmapUtil::Create(kind)->GetKind(), kind);
  }
  EXPECT_EQ(shdTexmapUtil::Create(7), nullptr);
}

TEST(Stdmat, FrameNames) {
  shdTexmapBitmap map;
  // Index 0 returns the name unchanged, and others put three digits before the extension. Only a
  // dot after the last slash or backslash starts an extension, so "dir.v2/fire" has none and
  // becomes "dir.v2/fire001." with a closing dot.
  const struct {
    const char* file;
    u32 index;
    const char* name;
  } cases[] = {{"smoke.dds", 0, "smoke.dds"},
               {"smoke.dds", 12, "smoke012.dds"},
               {"fire.tga", 3, "fire003.tga"},
               {"dir.v2/fire", 1, "dir.v2/fire001."},
               {"a\\b.c\\f.tga", 7, "a\\b.c\\f007.tga"}};
  for (const auto& c : cases) {
    map.m_fileName = c.file;
    EXPECT_STREQ(map.GetFrameName(c.index).GetText(), c.name) << c.file;
  }
}

// Bad files are reported on the file channel and leave the material as it
// was.
TEST(Stdmat, BadFilesAreRefused) {
  const std::string good = EveryKind();
  // Offset of slot 0's kind field in EveryKind: header (version, name
  // "stone", colours and fields) then slot version, amount and flag.
  const size_t headerSize = 4 + 10 + 48 + 8 + 16 + 4 + 4 + 4 + 1 + 1;
  const size_t slot0Kind = headerSize + 9;

  std::string badKind = good;
  Set32(badKind, slot0Kind, 7);
  std::string badFlag = good;
  // The byte before the kind is the map flag, where 0 means empty and 1 filled; 2 is neither.
  badFlag[slot0Kind - 1] = 2;
  std::string longName = good;
  Set32(longName, 4, 0x7FFFFFF0);
  // The cut falls in the user text, the last field, so the load fails only after all the slots
  // were readable. The material must still come out unchanged.
  std::string truncated = good.substr(0, good.size() - 3);
  std::string kindMismatch = good;
  // Past the slot's kind (4 bytes) and the name "pair" (4 + 5 bytes) lies offset 122, where the
  // pair repeats its kind as 1.
  Set32(kindMismatch, slot0Kind + 4 + 9, 3);  // the pair's own kind field

  // A composite claiming more maps than the file can hold, and one whose
  // entry has a bad kind.
  Image manyMaps;
  manyMaps.Header(103, "").SlotHead(5).U32(100).U32(0x40000000);
  Image badEntry;
  badEntry.Header(103, "").SlotHead(5).U32(100).U32(1).U32(9);
  for (int s = 1; s < 7; ++s) badEntry.EmptySlot();
  badEntry.Str("");

  // Pairs nested deeper than the limit.
  Image deep;
  deep.Header(103, "");
  // The loop runs to kMaxDepth inclusive and so opens one pair more than that number, each in the
  // first slot of the one before.
  for (u32 d = 0; d <= shdStdmatIO::kMaxDepth; ++d) deep.SlotHead(1).Str("").U32(1);
  Image frames;
  frames.Header(103, "").SlotHead(0).Str("").U32(0).U32(104).Str("f").U32(1).U32(0).U32(1);
  // The frame count here is an ordinary 1; it is the number of names, 0xFFFFFF, that the stream
  // cannot hold, since it ends right there.
  frames.U32(100).U32(0).F32(0).F32(0).F32(1).F32(1).F32(0).U32(1).U32(0).U8(0).U32(0xFFFFFF);

  const struct {
    const char* what;
    std::string bytes;
  } cases[] = {{"slot kind", badKind},          {"map flag", badFlag},        {"name length", longName},
               {"truncated", truncated},        {"kind field", kindMismatch}, {"composite count", manyMaps.b},
               {"composite entry", badEntry.b}, {"nesting", deep.b},          {"frame count", frames.b}};
  for (const auto& c : cases) {
    // A new capture and a new material for each case tie the count of exactly one message to that
    // case alone.
    TestSupport::LogCapture log({krLOG_FILE});
    shdStdmat m;
    m.m_name = "before";
    EXPECT_FALSE(Read(m, c.bytes)) << c.what;
    EXPECT_STREQ(m.m_name.GetText(), "before") << c.what;
    EXPECT_TRUE(m.m_slots[0].IsEmpty()) << c.what;
    EXPECT_EQ(log.On(krLOG_FILE).size(), 1u) << c.what;
  }
  TestSupport::LogCapture log({krLOG_FILE});
  shdStdmat m;
  // The unpatched image loads without a message, so the refusals above come from the patches.
  EXPECT_TRUE(Read(m, good));
  EXPECT_FALSE(log.HasOn(krLOG_FILE));
}

TEST(Stdmat, SampleMaterialsLoadAndRoundTrip) {
  const struct {
    const char* file;
    u32 slot;
    const char* map;
  } cases[] = {{"stone", 0, "stone.tga"}, {"lamp", 0, "lamp.tga"}, {"glass", 3, "sky.bmp"}};
  for (const auto& c : cases) {
    const std::string path = std::string(WENDREL_SAMPLE_DATA) + "/Mesh/Shaders/" + c.file + ".stdmat";
    std::ifstream in(path, std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    shdStdmat m;
    ASSERT_TRUE(m.Load(path.c_str())) << path;
    EXPECT_STREQ(m.m_name.GetText(), c.file);
    EXPECT_STREQ(m.GetPlainMapName(c.slot).GetText(), c.map);
    // Saving writes version 103, so this holds only while the sample files are stored in that
    // version.
    EXPECT_EQ(Write(m), bytes) << path;
  }
}

TEST(Stdmat, SelfIllumination) {
  shdStdmat m;
  m.m_selfIllumAmount = 0.4f;
  EXPECT_TRUE(m.HasSelfIllumAmount());
  const D3DCOLORVALUE c = m.GetSelfIllumColor();
  EXPECT_FLOAT_EQ(c.r, 0.4f);
  EXPECT_FLOAT_EQ(c.a, 0.4f);
  // Until this flag is set the amount is returned in red and alpha alike. Afterwards the colour is
  // used, and the amount is no longer reported although it is still 0.4.
  m.m_selfIllumUsesColor = 1;
  m.m_selfIllumColor = {0.1f, 0.2f, 0.3f, 0.4f};
  EXPECT_FALSE(m.HasSelfIllumAmount());
  EXPECT_FLOAT_EQ(m.GetSelfIllumColor().g, 0.2f);
}

TEST(Stdmat, Quantisation) {
  EXPECT_EQ(shdQuantize(1.f), 255);
  EXPECT_EQ(shdQuantize(7.f), 255);
  // 0.5 x 255 is 127.5 and the fraction is dropped, not rounded. Values outside 0 to 1 are
  // clamped, and NaN becomes 0.
  EXPECT_EQ(shdQuantize(0.5f), 127);
  EXPECT_EQ(shdQuantize(-0.1f), 0);
  EXPECT_EQ(shdQuantize(std::numeric_limits<f32>::quiet_NaN()), 0);
}

std::map<u32, u32> RenderStates(const shdPass& pass) {
  std::map<u32, u32> out;
  for (const auto& e : pass.GetStateSet().GetRenderStates()) out[e.state] = e.value;
  return out;
}

// Each row pairs a mode and the content of slot 1 with the expected states. A half-strength map
// gives mode 0 an alpha test without blending, while in mode 1 it only changes the source factor
// from ONE to SRCALPHA. Mode 1 is the one that does not write depth.
TEST(Stdmat, ApplyToPassTable) {
  enum { kNoMap, kMapOne, kMapHalf };
  const u32 kUnset = 0xDEAD;
  const struct {
    u32 mode;
    int opacity;
    u32 blend, test, func, ref, src, dst, zwrite;
  } cases[] = {
      {0, kNoMap, 0, 0, kUnset, kUnset, D3DBLEND_ONE, D3DBLEND_ZERO, 1},
      {2, kMapOne, 1, 1, D3DCMP_GREATEREQUAL, 8, D3DBLEND_SRCALPHA, D3DBLEND_INVSRCALPHA, 1},
      {0, kMapHalf, 0, 1, D3DCMP_GREATEREQUAL, 128, D3DBLEND_ONE, D3DBLEND_ZERO, 1},
      {1, kNoMap, 1, 0, kUnset, kUnset, D3DBLEND_ONE, D3DBLEND_ONE, 0},
      {1, kMapHalf, 1, 0, kUnset, kUnset, D3DBLEND_SRCALPHA, D3DBLEND_ONE, 0},
  };
  for (const auto& c : cases) {
    shdStdmat m;
    m.m_transparency = c.mode;
    if (c.opacity != kNoMap) {
      m.m_slots[1].SetMap(shdTexmapUtil::Create(shdTEXMAP_BITMAP));
      m.m_slots[1].SetAmount(c.opacity == kMapOne ? 1.f : 0.5f);
    }
    shdPass pass(nullptr);
    m.ApplyToPass(pass);
    auto s = RenderStates(pass);
    // The count is checked first because operator[] on a map would insert a zero, and an absent
    // state would then look like one set to 0.
    auto get = [&](u32 state) { return s.count(state) ? s[state] : kUnset; };
    SCOPED_TRACE(testing::Message() << "mode " << c.mode << " opacity " << c.opacity);
    EXPECT_EQ(get(D3DRS_ALPHABLENDENABLE), c.blend);
    EXPECT_EQ(get(D3DRS_ALPHATESTENABLE), c.test);
    EXPECT_EQ(get(D3DRS_ALPHAFUNC), c.func);
    EXPECT_EQ(get(D3DRS_ALPHAREF), c.ref);
    EXPECT_EQ(get(D3DRS_SRCBLEND), c.src);
    EXPECT_EQ(get(D3DRS_DESTBLEND), c.dst);
    EXPECT_EQ(get(D3DRS_ZENABLE), 1u);
    EXPECT_EQ(get(D3DRS_ZWRITEENABLE), c.zwrite);
    EXPECT_EQ(get(D3DRS_ZFUNC), static_cast<u32>(D3DCMP_LESSEQUAL));
    EXPECT_EQ(get(D3DRS_CULLMODE), static_cast<u32>(D3DCULL_CW));
  }
  // Another mode leaves blending and depth alone.
  shdStdmat other;
  other.m_transparency = 5;
  shdPass pass(nullptr);
  other.ApplyToPass(pass);
  auto s = RenderStates(pass);
  for (u32 state : {D3DRS_ALPHABLENDENABLE, D3DRS_ALPHATESTENABLE, D3DRS_SRCBLEND, D3DRS_DESTBLEND, D3DRS_ZENABLE,
                    D3DRS_ZWRITEENABLE, D3DRS_ZFUNC})
    EXPECT_EQ(s.count(state), 0u) << state;
}

TEST(Stdmat, ApplyToPassMaterialAndVertexColours) {
  shdStdmat m;
  m.m_diffuse = {0.5f, 2.f, -1.f, 1.f};
  m.m_glossiness = 0.3f;
  shdPass pass(nullptr);
  m.ApplyToPass(pass);
  const shdMaterial& mat = pass.GetMaterial();
  // Colours pass through the 8-bit steps: 0.5 becomes 127 and then 127 / 255, while 2 and -1 are
  // clamped to 1 and 0. The glossiness of 0.3 comes out as a power of 30.
  EXPECT_FLOAT_EQ(mat.Diffuse.r, 127.f / 255.f);
  EXPECT_FLOAT_EQ(mat.Diffuse.g, 1.f);
  EXPECT_FLOAT_EQ(mat.Diffuse.b, 0.f);
  EXPECT_FLOAT_EQ(mat.Specular.r, 1.f);  // level 50 x white, clamped
  EXPECT_FLOAT_EQ(mat.Specular.a, 1.f);
  EXPECT_FLOAT_EQ(mat.Emissive.a, 0.f);
  EXPECT_FLOAT_EQ(mat.Power, 30.f);
  auto s = RenderStates(pass);
  EXPECT_EQ(s[D3DRS_COLORVERTEX], 0u);

  // A pair with a vertex-colour slot in the diffuse slot wins over slot 4.
  shdStdmat vc;
  shdTexmapPtr pairMap = shdTexmapUtil::Create(shdTEXMAP_PAIR);
  // The pair is filled before it is moved into the slot, because pairMap no longer owns it
  // afterwards.
  static_cast<shdTexmapPair*>(pairMap.get())->m_slots[1].SetMap(shdTexmapUtil::Create(shdTEXMAP_VERTEX_COLOR));
  vc.m_slots[0].SetMap(std::move(pairMap));
  vc.m_slots[4].SetMap(shdTexmapUtil::Create(shdTEXMAP_VERTEX_COLOR));
  shdPass p2(nullptr);
  vc.ApplyToPass(p2);
  s = RenderStates(p2);
  EXPECT_EQ(s[D3DRS_COLORVERTEX], 1u);
  EXPECT_EQ(s[D3DRS_DIFFUSEMATERIALSOURCE], static_cast<u32>(D3DMCS_COLOR1));
  EXPECT_EQ(s[D3DRS_EMISSIVEMATERIALSOURCE], static_cast<u32>(D3DMCS_MATERIAL));

  // With slot 0 emptied, the map in slot 4 takes effect and the vertex colour feeds the emissive
  // source instead of the diffuse one.
  vc.m_slots[0].SetMap(shdTexmapPtr());
  shdPass p3(nullptr);
  vc.ApplyToPass(p3);
  s = RenderStates(p3);
  EXPECT_EQ(s[D3DRS_COLORVERTEX], 1u);
  EXPECT_EQ(s[D3DRS_DIFFUSEMATERIALSOURCE], static_cast<u32>(D3DMCS_MATERIAL));
  EXPECT_EQ(s[D3DRS_EMISSIVEMATERIALSOURCE], static_cast<u32>(D3DMCS_COLOR1));
}

}  // namespace
