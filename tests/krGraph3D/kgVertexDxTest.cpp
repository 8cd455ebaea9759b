/*
 * Checks how the engine describes, fills, draws and saves vertex data. Plain calculations come
 * first: a format code or an element list gives a stride, field offsets and a Direct3D FVF. The
 * later tests create buffers through the engine's vertex controller, write to them while they are
 * locked, and look at the bytes and lock flags in the device's storage. Serialization is checked
 * against chunks that helpers lay out byte by byte, and damaged chunks must be refused with the
 * target unchanged. The buffer tests share a fixture that starts the engine before fetching the
 * controller.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "Core/krStreamBin.h"
#include "D3D9/plD3D9Buffer.h"
#include "Graph3D/LowLevel/kgVBDeclaration.h"
#include "Graph3D/LowLevel/kgVertexCtrl.h"
#include "Graph3D/LowLevel/kgVertexDx.h"
#include "kgEngineFixture.h"

namespace {

// Bits of a format code. A code without kXyz means a transformed position of four floats, so code
// 0 is still a valid format, with a stride of 16 bytes.
constexpr u32 kXyz = 0x1, kNormal = 0x10, kDiffuse = 0x20, kSpecular = 0x40, kPSize = 0x80;
constexpr u32 Sets(u32 n) { return n << 8; }
// Two bits per set hold its float count less one, from bit 16 up. SetFloats(0, 2) is 0x10000 and
// SetFloats(1, 2) is 0x40000; with Sets(2), kXyz and kDiffuse they make the code 0x50221. Keep
// floats within 1 to 4, or the value spills into other bits.
constexpr u32 SetFloats(u32 set, u32 floats) { return (floats - 1) << (16 + 2 * set); }
// The blend value fills bits 1 to 3. In the table a value c takes 4 * (c - 1) bytes after the
// position and gives a blendCount of c - 1: Blend(3) puts 8 bytes at offset 12, so the normal
// follows at 20.
constexpr u32 Blend(u32 c) { return c << 1; }

// One row of the table. Fields left out of offsets are expected at 0.
struct LayoutCase {
  u32 code;
  u32 stride, fvf, blendCount;
  std::vector<std::pair<u32, u32>> offsets;  // (which, offset)
};

// The stride is the sum of the field sizes in FVF order. For kXyz, kNormal, two floats in set 0
// and three in set 1 that is 12 + 12 + 8 + 12 = 44 bytes, with the sets at 24 and 32.
TEST(kgVertexFormat, StrideOffsetsAndFvfOfEveryField) {
  const std::vector<LayoutCase> cases = {
      {kXyz, 12, D3DFVF_XYZ, 0, {}},
      // the codes the engine's users make their buffers with
      {0x20, 20, D3DFVF_XYZRHW | D3DFVF_DIFFUSE, 0, {{kgOFFSET_DIFFUSE, 16}}},
      {0x21, 16, D3DFVF_XYZ | D3DFVF_DIFFUSE, 0, {{kgOFFSET_DIFFUSE, 12}}},
      {0x10120, 28, 0x144, 0, {{kgOFFSET_DIFFUSE, 16}, {kgOFFSET_TEXCOORD0, 20}}},
      {0x10101, 20, 0x102, 0, {{kgOFFSET_TEXCOORD0, 12}}},
      {0x50221, 32, 0x242, 0, {{kgOFFSET_DIFFUSE, 12}, {kgOFFSET_TEXCOORD0, 16}, {kgOFFSET_TEXCOORD0 + 1, 24}}},
      {0, 16, D3DFVF_XYZRHW, 0, {}},
      {kXyz | kDiffuse | Sets(1) | SetFloats(0, 2), 24, 0x142, 0, {{kgOFFSET_DIFFUSE, 12}, {kgOFFSET_TEXCOORD0, 16}}},
      {kDiffuse | Sets(1) | SetFloats(0, 2), 28, 0x144, 0, {{kgOFFSET_DIFFUSE, 16}, {kgOFFSET_TEXCOORD0, 20}}},
      {kXyz | kNormal | Sets(2) | SetFloats(0, 2) | SetFloats(1, 3),
       44,
       0x40212,
       0,
       {{kgOFFSET_NORMAL, 12}, {kgOFFSET_TEXCOORD0, 24}, {kgOFFSET_TEXCOORD0 + 1, 32}}},
      {kXyz | Sets(1) | SetFloats(0, 1), 16, 0x30102, 0, {{kgOFFSET_TEXCOORD0, 12}}},
      {kXyz | Sets(1) | SetFloats(0, 4), 28, 0x20102, 0, {{kgOFFSET_TEXCOORD0, 12}}},
      // point size comes before the colours
      {kXyz | kPSize | kDiffuse | kSpecular,
       24,
       0xE2,
       0,
       {{kgOFFSET_PSIZE, 12}, {kgOFFSET_DIFFUSE, 16}, {kgOFFSET_SPECULAR, 20}}},
      {kXyz | Blend(2), 16, D3DFVF_XYZB1 | D3DFVF_LASTBETA_UBYTE4, 1, {{kgOFFSET_BLEND, 12}}},
      {kXyz | Blend(3) | kNormal,
       32,
       D3DFVF_XYZB2 | D3DFVF_LASTBETA_UBYTE4 | D3DFVF_NORMAL,
       2,
       {{kgOFFSET_BLEND, 12}, {kgOFFSET_NORMAL, 20}}},
      {kXyz | Blend(6), 32, D3DFVF_XYZB5 | D3DFVF_LASTBETA_UBYTE4, 5, {{kgOFFSET_BLEND, 12}}},
  };
  for (const LayoutCase& c : cases) {
    SCOPED_TRACE(testing::Message() << "code 0x" << std::hex << c.code);
    kgVertexLayout l;
    ASSERT_TRUE(kgComputeVertexLayout(c.code, &l));
    EXPECT_EQ(l.stride, c.stride);
    EXPECT_EQ(l.fvf, c.fvf);
    EXPECT_EQ(l.blendCount, c.blendCount);
    // The whole array is compared, so an offset given to an absent field is caught as well.
    std::array<u32, 15> expected{};
    for (auto [which, offset] : c.offsets) expected[which] = offset;
    EXPECT_EQ(l.offsets, expected);
  }
  kgVertexLayout l;
  EXPECT_FALSE(kgComputeVertexLayout(kXyz | Blend(7), &l));  // would set the normal bit of the FVF
  // An FVF has room for eight texture coordinate sets, so nine are refused.
  EXPECT_FALSE(kgComputeVertexLayout(kXyz | Sets(9), &l));
}

// The types are the D3DPRIMITIVETYPE values, from 1 for a point list to 6 for a triangle fan. Ten
// vertices in a triangle list give 10 / 3 = 3 primitives and one vertex is left over. A strip
// gives two fewer than its vertices, and the last two rows expect 0 where an unsigned subtraction
// would wrap round.
TEST(kgVertexFormat, PrimitiveCounts) {
  const struct {
    i32 type;
    u32 vertices, primitives;
  } cases[] = {{1, 10, 10}, {2, 10, 5}, {3, 10, 9}, {4, 10, 3}, {5, 10, 8}, {6, 10, 8}, {5, 1, 0}, {3, 0, 0}};
  for (const auto& c : cases) EXPECT_EQ(kgGetPrimitiveCount(c.type, c.vertices), c.primitives) << c.type;
}

// Add returns the number of elements including the end marker. The marker is there from the start,
// so an empty declaration has one element, and it must stay last as others are added.
TEST(kgVBDeclarationTest, ElementsStridesOffsetsAndFvf) {
  kgVBDeclaration d;
  EXPECT_EQ(d.GetElements().size(), 1u);
  EXPECT_EQ(d.Add(D3DDECLTYPE_FLOAT3, D3DDECLUSAGE_POSITION), 2u);
  EXPECT_EQ(d.Add(D3DDECLTYPE_D3DCOLOR, D3DDECLUSAGE_COLOR), 3u);
  EXPECT_EQ(d.AddUsageIndex(D3DDECLTYPE_FLOAT2, D3DDECLUSAGE_TEXCOORD, 0), 4u);
  // The same element again, even on another stream, is not added.
  EXPECT_EQ(d.Add(1, D3DDECLTYPE_FLOAT2, D3DDECLUSAGE_TEXCOORD, 0), 4u);
  // FLOAT3, D3DCOLOR and FLOAT2 take 12 + 4 + 8 = 24 bytes. Stream 1 stays at 0 because the
  // repeated element must not add to its stride.
  EXPECT_EQ(d.GetStride(0), 24);
  EXPECT_EQ(d.GetStride(1), 0);
  EXPECT_EQ(d.GetOffset(D3DDECLUSAGE_COLOR, 0), 12u);
  EXPECT_EQ(d.GetOffset(D3DDECLUSAGE_TEXCOORD, 0), 16u);
  // An absent usage gives 0, which is also the offset of a stream's first element, so a 0 alone
  // doesn't prove that the element exists.
  EXPECT_EQ(d.GetOffset(D3DDECLUSAGE_NORMAL, 0), 0u);
  EXPECT_EQ(d.GetFVF(), D3DFVF_XYZ | D3DFVF_DIFFUSE | D3DFVF_TEX1);
  const D3DVERTEXELEMENT9& end = d.GetElements().back();
  EXPECT_EQ(end.Stream, 0xFF);
  EXPECT_EQ(end.Type, D3DDECLTYPE_UNUSED);

  kgVBDeclaration copy;
  copy = d;
  EXPECT_EQ(copy.GetFVF(), d.GetFVF());
  // A second stream has no FVF.
  EXPECT_EQ(copy.Add(1, D3DDECLTYPE_FLOAT3, D3DDECLUSAGE_NORMAL, 0), 5u);
  EXPECT_EQ(copy.GetStride(1), 12);
  EXPECT_EQ(copy.GetFVF(), 0u);

  // POSITIONT with four floats is the XYZRHW position, and a colour with usage index 1 is the
  // specular one. The texture set needs size bits of its own, since an FVF takes two floats as the
  // default.
  kgVBDeclaration rhw;
  rhw.Add(D3DDECLTYPE_FLOAT4, D3DDECLUSAGE_POSITIONT);
  rhw.Add(D3DDECLTYPE_FLOAT3, D3DDECLUSAGE_NORMAL);
  rhw.AddUsageIndex(D3DDECLTYPE_D3DCOLOR, D3DDECLUSAGE_COLOR, 1);
  rhw.AddUsageIndex(D3DDECLTYPE_FLOAT3, D3DDECLUSAGE_TEXCOORD, 0);
  EXPECT_EQ(rhw.GetFVF(), D3DFVF_XYZRHW | D3DFVF_NORMAL | D3DFVF_SPECULAR | D3DFVF_TEX1 | D3DFVF_TEXCOORDSIZE3(0));
  // An FVF fixes the order of the fields, with the position first. A colour ahead of the position
  // can't be expressed, so the result is 0.
  kgVBDeclaration outOfOrder;
  outOfOrder.Add(D3DDECLTYPE_D3DCOLOR, D3DDECLUSAGE_COLOR);
  outOfOrder.Add(D3DDECLTYPE_FLOAT3, D3DDECLUSAGE_POSITION);
  EXPECT_EQ(outOfOrder.GetFVF(), 0u);
  kgVBDeclaration shorts;
  // SHORT4N is four 16-bit values, 8 bytes. The element of type UNUSED still raises the element
  // count to 3.
  EXPECT_EQ(shorts.Add(D3DDECLTYPE_SHORT4N, D3DDECLUSAGE_NORMAL), 2u);
  EXPECT_EQ(shorts.Add(D3DDECLTYPE_UNUSED, D3DDECLUSAGE_TANGENT), 3u);
  EXPECT_EQ(shorts.GetStride(0), 8);  // the unknown type leaves the stride

  d.Clear();
  EXPECT_EQ(d.GetElements().size(), 1u);
  EXPECT_EQ(d.GetStride(0), 0);
}

// A declaration chunk as its bytes lie in the stream.
std::vector<u8> DeclBytes(const std::array<i32, 8>& strides, const std::vector<D3DVERTEXELEMENT9>& elements) {
  // The chunk holds the tag, the number 100, eight strides from byte 8, the element count at byte
  // 40 and then 8 bytes per element from byte 44. The refusal test patches bytes by these
  // positions, so a change here moves them.
  std::vector<u8> out = {'d', 'e', 'c', 'l', 100, 0, 0, 0};
  auto put32 = [&](u32 v) {
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<u8>(v >> (8 * i)));
  };
  for (i32 s : strides) put32(static_cast<u32>(s));
  put32(static_cast<u32>(elements.size()));
  for (const D3DVERTEXELEMENT9& e : elements) {
    // Stream and Offset are 16-bit values, written low byte first; the other four members are
    // single bytes.
    const u8 rec[8] = {static_cast<u8>(e.Stream),
                       static_cast<u8>(e.Stream >> 8),
                       static_cast<u8>(e.Offset),
                       static_cast<u8>(e.Offset >> 8),
                       e.Type,
                       e.Method,
                       e.Usage,
                       e.UsageIndex};
    out.insert(out.end(), rec, rec + 8);
  }
  return out;
}

// The stream's mode decides the direction: the same Serialize call writes here and reads in Load,
// which is why d can't be const.
std::vector<u8> Saved(kgVBDeclaration& d) {
  krStreamBin s;
  s.SetSerializeMode(krSERIALIZE_SAVE);
  EXPECT_TRUE(d.Serialize(&s));
  return std::vector<u8>(s.GetData(), s.GetData() + s.GetSize());
}

bool Load(kgVBDeclaration& d, const std::vector<u8>& bytes) {
  krStreamBin s;
  s.SetData(bytes.data(), static_cast<u32>(bytes.size()));
  s.SetSerializeMode(krSERIALIZE_LOAD);
  return d.Serialize(&s);
}

// D3DDECL_END() expands to a braced initializer. As a named element it can be put into the element
// lists here and in the buffer chunks further down.
const D3DVERTEXELEMENT9 kEnd = D3DDECL_END();

// The end marker is saved like the other elements, so an empty declaration writes eight zero
// strides and a count of 1. Comparing a second save with the first covers strides and elements
// together.
TEST(kgVBDeclarationTest, ChunkBytesAndRoundTrip) {
  kgVBDeclaration empty;
  EXPECT_EQ(Saved(empty), DeclBytes({}, {kEnd}));

  kgVBDeclaration d;
  d.Add(D3DDECLTYPE_FLOAT3, D3DDECLUSAGE_POSITION);
  d.Add(1, D3DDECLTYPE_FLOAT2, D3DDECLUSAGE_TEXCOORD, 3);
  const std::vector<u8> bytes = Saved(d);
  EXPECT_EQ(bytes, DeclBytes({12, 8}, {{0, 0, D3DDECLTYPE_FLOAT3, 0, D3DDECLUSAGE_POSITION, 0},
                                       {1, 0, D3DDECLTYPE_FLOAT2, 0, D3DDECLUSAGE_TEXCOORD, 3},
                                       kEnd}));
  kgVBDeclaration back;
  ASSERT_TRUE(Load(back, bytes));
  EXPECT_EQ(Saved(back), bytes);
  EXPECT_EQ(back.GetStride(1), 8);
}

TEST(kgVBDeclarationTest, ForgedOrCutChunksAreRefusedAndChangeNothing) {
  const D3DVERTEXELEMENT9 pos = {0, 0, D3DDECLTYPE_FLOAT3, 0, D3DDECLUSAGE_POSITION, 0};
  std::vector<u8> good = DeclBytes({12}, {pos, kEnd});
  std::vector<u8> wrongTag = good;
  wrongTag[0] = 'X';
  std::vector<u8> countZero = good, countHuge = good, countPastData = good;
  // Byte 40 is the low byte of the element count, which is 2 in the good chunk. The patches make
  // the count 0, 0x7F0000FF and 3, the last being one more than the data holds.
  countZero[40] = 0;
  countHuge[40] = 0xFF, countHuge[43] = 0x7F;
  countPastData[40] = 3;
  const std::vector<std::vector<u8>> forged = {
      wrongTag,
      countZero,
      countHuge,
      countPastData,
      DeclBytes({12}, {pos}),                                        // no end element
      DeclBytes({8}, {pos, kEnd}),                                   // past its stride
      DeclBytes({-4}, {kEnd}),                                       // negative stride
      DeclBytes({12}, {{9, 0, D3DDECLTYPE_FLOAT3, 0, 0, 0}, kEnd}),  // stream 9
      DeclBytes({12}, {{0, 0, 40, 0, 0, 0}, kEnd}),                  // unknown type
      DeclBytes({12}, {kEnd, pos, kEnd}),                            // end in the middle
  };
  // The target holds a POSITIONT element, which none of the forged chunks contains, so a partial
  // load would show when it is saved again.
  kgVBDeclaration d;
  d.Add(D3DDECLTYPE_FLOAT4, D3DDECLUSAGE_POSITIONT);
  const std::vector<u8> before = Saved(d);
  for (size_t i = 0; i < forged.size(); ++i) {
    EXPECT_FALSE(Load(d, forged[i])) << "forged chunk " << i;
    EXPECT_EQ(Saved(d), before);
  }
  // Tries each shorter length, from no bytes to 59 of the 60, so the cut falls inside the tag, the
  // strides, the count and the elements in turn.
  for (size_t cut = 0; cut < good.size(); ++cut) {
    EXPECT_FALSE(Load(d, std::vector<u8>(good.begin(), good.begin() + cut))) << cut;
  }
  EXPECT_EQ(Saved(d), before);
  // The uncut chunk loads, which shows that the refusals above came from the cuts.
  EXPECT_TRUE(Load(d, good));
}

// Buffers on the engine's device.
class VertexBuffers : public kgEngineFixture {
 protected:
  // The controller is fetched from the engine after Start has succeeded. A failed ASSERT in SetUp
  // makes googletest skip the test body, so the tests can use m_ctrl without checking it.
  void SetUp() override {
    kgEngineFixture::SetUp();
    ASSERT_TRUE(Start());
    m_ctrl = m_engine->GetVertexCtrl();
    ASSERT_NE(m_ctrl, nullptr);
  }

  static DWORD LastFlags(const kgVertexDx& b) {
    return plD3D9VertexBuffer::From(b.GetDeviceBuffer())->Storage().LastLockFlags();
  }
  // Counts the locks still open, not the locks made: the tests expect 0 after Unlock and 1 while a
  // range is held.
  static UINT Locks(const kgVertexDx& b) {
    return plD3D9VertexBuffer::From(b.GetDeviceBuffer())->Storage().LockCount();
  }
  // Copies the storage directly. Going through LockRange would change the very flags and lock
  // count that the tests look at.
  static std::vector<u8> Contents(const kgVertexDx& b) {
    const plD3D9BufferStorage& s = plD3D9VertexBuffer::From(b.GetDeviceBuffer())->Storage();
    return std::vector<u8>(s.Data(), s.Data() + s.Length());
  }
  // SerializeShared takes a pointer that it may replace. It gets the by-value copy b, so the
  // caller's pointer stays as it was.
  std::vector<u8> SavedBuffer(std::shared_ptr<kgVertexDx> b) {
    krStreamBin s;
    s.SetSerializeMode(krSERIALIZE_SAVE);
    EXPECT_TRUE(m_ctrl->SerializeShared(b, &s));
    return std::vector<u8>(s.GetData(), s.GetData() + s.GetSize());
  }
  // Here b is a reference, because a successful load puts a new buffer into the caller's pointer.
  bool LoadBuffer(std::shared_ptr<kgVertexDx>& b, const std::vector<u8>& bytes) {
    krStreamBin s;
    s.SetData(bytes.data(), static_cast<u32>(bytes.size()));
    s.SetSerializeMode(krSERIALIZE_LOAD);
    return m_ctrl->SerializeShared(b, &s);
  }

  kgVertexCtrl* m_ctrl = nullptr;
};

// A new buffer comes back already locked, ready to be filled. A dynamic one discards on that lock
// and uses NOOVERWRITE afterwards; DiscardAll makes the next lock discard once more. A managed one
// is locked without flags even after DiscardAll, since Direct3D allows these two flags on dynamic
// buffers alone.
TEST_F(VertexBuffers, MadeLockedZeroFilledWithTheLockRules) {
  auto dynamic = m_ctrl->CreateFVF(4, D3DUSAGE_DYNAMIC, kXyz | kDiffuse, D3DPT_TRIANGLELIST);
  ASSERT_NE(dynamic->GetData(), nullptr);
  D3DVERTEXBUFFER_DESC desc{};
  dynamic->GetDeviceBuffer()->GetDesc(&desc);
  EXPECT_EQ(desc.Pool, D3DPOOL_DEFAULT);
  EXPECT_EQ(desc.Size, 64u);
  EXPECT_EQ(desc.FVF, D3DFVF_XYZ | D3DFVF_DIFFUSE);
  EXPECT_EQ(desc.Usage, D3DUSAGE_DYNAMIC);
  EXPECT_EQ(LastFlags(*dynamic), D3DLOCK_DISCARD);
  EXPECT_EQ(Contents(*dynamic), std::vector<u8>(64, 0));
  dynamic->Unlock();
  EXPECT_EQ(Locks(*dynamic), 0u);
  // A vertex count of 0 means up to the end, so (0, 0) locks the whole buffer.
  ASSERT_NE(dynamic->LockRange(0, 0), nullptr);
  EXPECT_EQ(LastFlags(*dynamic), D3DLOCK_NOOVERWRITE);
  dynamic->Unlock();
  m_ctrl->DiscardAll();
  ASSERT_NE(dynamic->LockRange(1, 0), nullptr);  // from vertex 1 to the end
  EXPECT_EQ(LastFlags(*dynamic), D3DLOCK_DISCARD);
  dynamic->Unlock();
  ASSERT_NE(dynamic->LockRange(0, 2), nullptr);
  EXPECT_EQ(LastFlags(*dynamic), D3DLOCK_NOOVERWRITE);
  dynamic->Unlock();
  EXPECT_EQ(dynamic->LockRange(1, 4), nullptr);  // past the end

  auto managed = m_ctrl->CreateFVF(3, 0, kXyz, D3DPT_TRIANGLELIST);
  managed->GetDeviceBuffer()->GetDesc(&desc);
  EXPECT_EQ(desc.Pool, D3DPOOL_MANAGED);
  EXPECT_EQ(desc.Usage, D3DUSAGE_WRITEONLY);
  EXPECT_EQ(LastFlags(*managed), 0u);
  managed->Unlock();
  m_ctrl->DiscardAll();
  ASSERT_NE(managed->LockRange(0, 0), nullptr);
  EXPECT_EQ(LastFlags(*managed), 0u);
  managed->Unlock();
}

TEST_F(VertexBuffers, WritersDrawAndPick) {
  kgVBDeclaration decl;
  decl.Add(D3DDECLTYPE_FLOAT3, D3DDECLUSAGE_POSITION);
  decl.Add(D3DDECLTYPE_D3DCOLOR, D3DDECLUSAGE_COLOR);
  decl.AddUsageIndex(D3DDECLTYPE_FLOAT2, D3DDECLUSAGE_TEXCOORD, 0);
  auto b = m_ctrl->Create(3, 0, decl, D3DPT_TRIANGLELIST);
  EXPECT_EQ(b->GetStride(), 24u);
  EXPECT_EQ(b->GetFVF(), D3DFVF_XYZ | D3DFVF_DIFFUSE | D3DFVF_TEX1);
  ASSERT_NE(b->GetD3DDeclaration(), nullptr);
  // These writes rely on the lock that Create leaves open.
  b->SetPosition(0, 0, 0, 5);
  b->SetPosition(1, 1, 0, 5);
  b->SetPosition(2, 0, 1, 5);
  b->SetDiffuse(1, 0xFF00FF00);
  b->SetTexCoord(2, 0, 0.5f, 0.25f);
  b->SetPosition(3, 9, 9, 9);  // outside: nothing written
  b->Unlock();
  const std::vector<u8> bytes = Contents(*b);
  ASSERT_EQ(bytes.size(), 72u);
  u32 colour = 0;
  // Vertex 1 starts at byte 24 and its colour lies 12 bytes in. Vertex 2 starts at 48 and its
  // texture coordinates lie 16 bytes in.
  std::memcpy(&colour, bytes.data() + 24 + 12, 4);
  EXPECT_EQ(colour, 0xFF00FF00u);
  f32 uv[2];
  std::memcpy(uv, bytes.data() + 48 + 16, 8);
  EXPECT_EQ(uv[0], 0.5f);
  EXPECT_EQ(uv[1], 0.25f);

  // The triangle faces +z: a ray from above along -z meets it.
  const f32 down[6] = {0.2f, 0.2f, 10, 0, 0, -1};
  kmPnt3<float> hit, normal;
  // Pick runs on an unlocked buffer and must leave it unlocked, hence the checks for null data and
  // no open locks. The ray is an origin and a direction, three floats each. It passes through
  // (0.2, 0.2), inside the triangle because the sum 0.4 is below 1.
  ASSERT_TRUE(b->Pick(&hit, &normal, down));
  EXPECT_FLOAT_EQ(hit.z, 5.f);
  EXPECT_FLOAT_EQ(normal.z, 1.f);
  EXPECT_EQ(b->GetData(), nullptr);
  EXPECT_EQ(Locks(*b), 0u);
  const f32 away[6] = {5, 5, 10, 0, 0, -1};
  EXPECT_FALSE(b->Pick(&hit, &normal, away));

  // Two triangles under the ray, the farther one first: the nearer is kept,
  // also beyond the coordinates 15000.
  auto strip = m_ctrl->CreateFVF(6, 0, kXyz, D3DPT_TRIANGLELIST);
  const f32 corners[3][2] = {{16000, 16000}, {16100, 16000}, {16000, 16100}};
  // The index v % 3 repeats the corners, so both triangles cover the same area, at z 5 and z 8.
  // Seen from z 10 they are 5 and 2 away, and a search that stopped at its first hit would return
  // 5.
  for (u32 v = 0; v < 6; ++v) strip->SetPosition(v, corners[v % 3][0], corners[v % 3][1], v < 3 ? 5.f : 8.f);
  strip->Unlock();
  const f32 far[6] = {16010, 16010, 10, 0, 0, -1};
  ASSERT_TRUE(strip->Pick(&hit, &normal, far));
  EXPECT_FLOAT_EQ(hit.z, 8.f);
  EXPECT_FLOAT_EQ(hit.x, 16010.f);

  // A line list has no faces to hit. Pick must return false and still leave no lock behind.
  auto lines = m_ctrl->CreateFVF(4, 0, kXyz, D3DPT_LINELIST);
  lines->Unlock();
  EXPECT_FALSE(lines->Pick(&hit, &normal, down));
  EXPECT_EQ(Locks(*lines), 0u);

  ASSERT_EQ(Device()->BeginScene(), D3D_OK);
  // The counters are compared as differences, so whatever was drawn earlier doesn't matter.
  const i32 drawCalls = m_engine->GetDrawCallCount();
  const i32 primitives = m_engine->GetPrimitiveCount();
  // A Direct3D draw call uses the declaration and stream that are set at that moment, so both are
  // bound before Draw.
  m_engine->GetDevice()->SetVertexDeclaration(b->GetD3DDeclaration());
  b->SetStreamSource(0);
  b->Draw(0, 1);
  EXPECT_EQ(m_engine->GetDrawCallCount(), drawCalls + 1);
  EXPECT_EQ(m_engine->GetPrimitiveCount(), primitives + 1);
  ASSERT_FALSE(Device()->FrameDrawCalls().empty());
  EXPECT_EQ(Device()->FrameDrawCalls().back().primitiveCount, 1u);
  EXPECT_EQ(Device()->FrameDrawCalls().back().type, D3DPT_TRIANGLELIST);

  kgIndexDx indices;
  ASSERT_TRUE(indices.Create(3, 0, D3DFMT_INDEX16));
  indices.SetIndex(0, 2);
  indices.SetIndex(1, 1);
  indices.SetIndex(2, 0);
  indices.SetIndex(3, 7);  // outside: nothing written
  indices.Unlock();
  const plD3D9BufferStorage& is = plD3D9IndexBuffer::From(indices.GetDeviceBuffer())->Storage();
  ASSERT_EQ(is.Length(), 6u);
  // Three 16-bit indices take 6 bytes. The values 2, 1, 0 lie low byte first.
  EXPECT_EQ(std::vector<u8>(is.Data(), is.Data() + 6), (std::vector<u8>{2, 0, 1, 0, 0, 0}));
  indices.SetIndices();
  indices.DrawIndexed(0, 0, 3, 0, 1, D3DPT_TRIANGLELIST);
  EXPECT_EQ(m_engine->GetDrawCallCount(), drawCalls + 2);
  EXPECT_EQ(Device()->FrameDrawCalls().back().kind, plD3D9DrawCall::kIndexedPrimitive);
  // A Direct3D device keeps a reference to whatever stays bound, so the buffers are unbound before
  // the local objects go away.
  m_engine->GetDevice()->SetIndices(nullptr);
  m_engine->GetDevice()->SetStreamSource(0, nullptr, 0, 0);
  m_engine->GetDevice()->SetVertexDeclaration(nullptr);
  ASSERT_EQ(Device()->EndScene(), D3D_OK);
}

// Direct3D can't reset a device while default pool buffers exist, so a dynamic buffer has to be
// released and made again, which loses its contents. Managed buffers survive the reset.
TEST_F(VertexBuffers, DynamicBuffersComeBackZeroFilledAfterDeviceLoss) {
  auto dynamic = m_ctrl->CreateFVF(3, D3DUSAGE_DYNAMIC, kXyz, D3DPT_TRIANGLELIST);
  auto managed = m_ctrl->CreateFVF(3, 0, kXyz, D3DPT_TRIANGLELIST);
  for (u32 i = 0; i < 3; ++i) {
    dynamic->SetPosition(i, 1, 2, 3);
    managed->SetPosition(i, 4, 5, 6);
  }
  dynamic->Unlock();
  managed->Unlock();
  const std::vector<u8> managedBytes = Contents(*managed);
  IDirect3DVertexBuffer9* managedBuffer = managed->GetDeviceBuffer();
  // Without this extra lock, the discarding lock expected at the end could be the one left from
  // creation.
  ASSERT_NE(dynamic->LockRange(0, 0), nullptr);  // the discard flag is now clear
  dynamic->Unlock();

  // The first CheckDevice runs while the device is still lost, and its result isn't looked at. The
  // recovery is expected from the second one.
  plD3D9::LoseDevices();
  m_engine->CheckDevice();
  plD3D9::RegainDevices();
  ASSERT_TRUE(m_engine->CheckDevice());  // the reset works: the dynamic buffer was let go
  EXPECT_EQ(Device()->GetState(), plD3D9Device::State::kOperational);

  ASSERT_NE(dynamic->GetDeviceBuffer(), nullptr);
  EXPECT_EQ(dynamic->GetData(), nullptr);
  EXPECT_EQ(Locks(*dynamic), 0u);
  // The positions (1, 2, 3) are gone and 3 * 12 zero bytes remain, so the user of a dynamic buffer
  // has to fill it again after a reset.
  EXPECT_EQ(Contents(*dynamic), std::vector<u8>(36, 0));
  EXPECT_EQ(LastFlags(*dynamic), D3DLOCK_DISCARD);  // re-made with a discarding lock
  EXPECT_EQ(managed->GetDeviceBuffer(), managedBuffer);
  EXPECT_EQ(Contents(*managed), managedBytes);
}

TEST_F(VertexBuffers, ManagerKeepsOneReferenceEach) {
  const u32 base = m_ctrl->GetCount();  // the 2D drawer's buffers
  auto a = m_ctrl->CreateFVF(3, 0, kXyz, D3DPT_TRIANGLELIST);
  { auto unused = m_ctrl->CreateFVF(3, 0, kXyz, D3DPT_TRIANGLELIST); }
  auto b = m_ctrl->CreateFVF(3, 0, kXyz, D3DPT_TRIANGLELIST);
  // The controller holds a reference of its own, so the buffer whose scope has ended still counts.
  // ReleaseUnused drops it because no other reference is left, while a keeps two: the local one
  // and the controller's.
  EXPECT_EQ(m_ctrl->GetCount(), base + 3);
  m_ctrl->ReleaseUnused();
  EXPECT_EQ(m_ctrl->GetCount(), base + 2);
  EXPECT_EQ(a.use_count(), 2);
  m_ctrl->Release(a);
  m_ctrl->Release(a);  // absent: nothing
  EXPECT_EQ(m_ctrl->GetCount(), base + 1);
  EXPECT_EQ(a.use_count(), 1);
}

// A "KGVB" chunk as its bytes lie in the stream.
std::vector<u8> VbBytes(u32 formatCode, const std::vector<u8>& decl, u32 usage, u32 count, u32 type, u32 stream,
                        const std::vector<u8>& vertices) {
  // The declaration chunk sits whole between the format code and the usage. With an empty
  // declaration, 52 bytes long, the vertices start at byte 80.
  std::vector<u8> out = {'K', 'G', 'V', 'B'};
  auto put32 = [&](u32 v) {
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<u8>(v >> (8 * i)));
  };
  put32(100);
  put32(formatCode);
  out.insert(out.end(), decl.begin(), decl.end());
  put32(usage);
  put32(count);
  put32(type);
  put32(stream);
  out.insert(out.end(), vertices.begin(), vertices.end());
  return out;
}

TEST_F(VertexBuffers, ChunkBytesRoundTripAndRefusals) {
  const u32 base = m_ctrl->GetCount();  // the 2D drawer's buffers
  auto b = m_ctrl->CreateFVF(2, 0, kXyz | kDiffuse, D3DPT_LINELIST);
  b->SetPosition(0, 1, 2, 3);
  b->SetDiffuse(1, 0x80402010);
  b->Unlock();
  // Expected image of two 16-byte vertices: the position of vertex 0 at byte 0 and the colour of
  // vertex 1 at 16 + 12 = 28, low byte first.
  std::vector<u8> vertices(32, 0);
  const f32 p[3] = {1, 2, 3};
  std::memcpy(vertices.data(), p, 12);
  const u8 colour[4] = {0x10, 0x20, 0x40, 0x80};
  std::memcpy(vertices.data() + 28, colour, 4);
  // The usage in the chunk is the 0 passed to CreateFVF, although the device buffer made from it
  // is write-only.
  const std::vector<u8> bytes = VbBytes(kXyz | kDiffuse, DeclBytes({}, {kEnd}), 0, 2, 2, 0, vertices);
  EXPECT_EQ(SavedBuffer(b), bytes);
  // Saved while a part of it is locked: the whole buffer, and the lock stays.
  u8* part = static_cast<u8*>(b->LockRange(1, 1));
  ASSERT_NE(part, nullptr);
  EXPECT_EQ(SavedBuffer(b), bytes);
  EXPECT_EQ(b->GetData(), part);
  EXPECT_EQ(Locks(*b), 1u);
  b->Unlock();

  // The pointer starts out filled, so the load has a buffer to replace. The old one lives on
  // through b, which lets the two be compared.
  std::shared_ptr<kgVertexDx> loaded = b;
  ASSERT_TRUE(LoadBuffer(loaded, bytes));
  EXPECT_NE(loaded, b);
  EXPECT_EQ(m_ctrl->GetCount(), base + 1);  // the loaded buffer took the old one's entry
  EXPECT_EQ(loaded->GetData(), nullptr);
  EXPECT_EQ(Contents(*loaded), vertices);
  EXPECT_EQ(SavedBuffer(loaded), bytes);

  // A declaration buffer on stream 1.
  kgVBDeclaration decl;
  decl.Add(D3DDECLTYPE_FLOAT3, D3DDECLUSAGE_POSITION);
  decl.Add(1, D3DDECLTYPE_D3DCOLOR, D3DDECLUSAGE_COLOR, 0);
  // The stride is 4, the colour alone, because the declaration's position lies on stream 0.
  auto s1 = m_ctrl->CreateStream(3, D3DUSAGE_DYNAMIC, decl, 1, D3DPT_POINTLIST);
  s1->SetDiffuse(2, 0x01020304);
  s1->Unlock();
  const std::vector<u8> s1Bytes = SavedBuffer(s1);
  std::shared_ptr<kgVertexDx> s1Back;
  ASSERT_TRUE(LoadBuffer(s1Back, s1Bytes));
  EXPECT_EQ(s1Back->GetStride(), 4u);
  EXPECT_EQ(s1Back->GetStreamIndex(), 1u);
  EXPECT_TRUE(s1Back->IsDynamic());
  EXPECT_EQ(SavedBuffer(s1Back), s1Bytes);

  // No vertices: no device buffer, no vertex bytes.
  std::shared_ptr<kgVertexDx> none;
  ASSERT_TRUE(LoadBuffer(none, VbBytes(kXyz, DeclBytes({}, {kEnd}), 0, 0, 4, 0, {})));
  EXPECT_EQ(none->GetDeviceBuffer(), nullptr);
  EXPECT_EQ(none->GetVertexCount(), 0u);

  const std::vector<u8> emptyDecl = DeclBytes({}, {kEnd});
  std::vector<u8> wrongTag = bytes;
  wrongTag[3] = 'X';
  // The huge count is chosen with the stride in mind: 0x40000000 * 12 is 0x300000000, whose low 32
  // bits are 0, so a 32-bit product would seem to fit the data. The chunk one vertex short needs 3
  // * 16 = 48 bytes and has 32.
  const std::vector<std::vector<u8>> forged = {
      wrongTag,
      VbBytes(kXyz, emptyDecl, 0, 0x40000000, 4, 0, vertices),    // count far past the data
      VbBytes(kXyz | kDiffuse, emptyDecl, 0, 3, 2, 0, vertices),  // one vertex short
      VbBytes(0, DeclBytes({4}, {{0, 0, D3DDECLTYPE_D3DCOLOR, 0, 10, 0}, kEnd}), 0, 2, 4, 0,
              std::vector<u8>(8)) /* fits */,
      VbBytes(0, emptyDecl, 0, 2, 4, 0, {}),                                        // vertices without a stride
      VbBytes(kXyz, emptyDecl, 0, 1, 9, 0, std::vector<u8>(12)),                    // primitive type 9
      VbBytes(kXyz, emptyDecl, 0, 1, 4, 8, std::vector<u8>(12)),                    // stream 8
      VbBytes(kXyz | Blend(7), emptyDecl, 0, 1, 4, 0, std::vector<u8>(40)),         // blend count 7
      VbBytes(kXyz, DeclBytes({}, {kEnd, kEnd}), 0, 1, 4, 0, std::vector<u8>(12)),  // bad declaration
  };
  const std::vector<u8> before = SavedBuffer(loaded);
  for (size_t i = 0; i < forged.size(); ++i) {
    std::shared_ptr<kgVertexDx> target = loaded;
    // The chunk at index 3 is the one that must load: its declaration gives a stride of 4, and two
    // vertices fill the 8 bytes. The index is tied to the list, so a case inserted ahead of it
    // moves it.
    const bool fits = i == 3;
    EXPECT_EQ(LoadBuffer(target, forged[i]), fits) << "forged chunk " << i;
    if (!fits) {
      EXPECT_EQ(target, loaded) << i;
    }
  }
  EXPECT_EQ(SavedBuffer(loaded), before);
  for (size_t cut = 0; cut < bytes.size(); ++cut) {
    // Starts from an empty pointer, which must still be empty after the refusal, even when the cut
    // falls in the vertex bytes.
    std::shared_ptr<kgVertexDx> target;
    EXPECT_FALSE(LoadBuffer(target, std::vector<u8>(bytes.begin(), bytes.begin() + cut))) << cut;
    EXPECT_EQ(target, nullptr);
  }
}

}  // namespace
