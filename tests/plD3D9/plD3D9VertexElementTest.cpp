// The table of vertex element types: size, components and the decoding of
// every type, and the FVF codes laid out as elements.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "D3D9/plD3D9VertexElement.h"

namespace {

// Checks the static functions of plD3D9VertexElement against hand-written tables. A row of the
// first table holds raw vertex bytes and the four floats they must decode to; those floats are
// then encoded and decoded again, so Decode is proven on known bytes before it is used to judge
// Encode. Refused types and clamping follow the loop. The second table pairs FVF codes with a
// vertex size and an ordered element list. The tests share no state.
struct TypeCase {
  DWORD type;
  UINT bytes;
  UINT components;
  std::vector<BYTE> data;
  // Components the type does not store read as 0, 0, 0, 1 by position, so FLOAT1 holding 2.5 gives
  // 2.5, 0, 0, 1.
  float expected[4];
};

std::vector<BYTE> Floats(std::initializer_list<float> values) {
  std::vector<BYTE> out(values.size() * 4);
  std::memcpy(out.data(), values.begin(), out.size());
  return out;
}

// Signed shorts are passed as their bit patterns: 0xFFFF stands for -1 and 0x8000 for -32768.
std::vector<BYTE> Words(std::initializer_list<uint16_t> values) {
  std::vector<BYTE> out(values.size() * 2);
  std::memcpy(out.data(), values.begin(), out.size());
  return out;
}

std::vector<BYTE> Dword(DWORD v) {
  std::vector<BYTE> out(4);
  std::memcpy(out.data(), &v, 4);
  return out;
}

TEST(VertexElement, EveryTypeReadsAsDocumented) {
  // Half floats: 0x3C00 1, 0xC000 -2, 0x3800 0.5, 0x7BFF 65504.
  const TypeCase cases[] = {
      {D3DDECLTYPE_FLOAT1, 4, 1, Floats({2.5f}), {2.5f, 0.f, 0.f, 1.f}},
      {D3DDECLTYPE_FLOAT2, 8, 2, Floats({2.5f, -1.f}), {2.5f, -1.f, 0.f, 1.f}},
      {D3DDECLTYPE_FLOAT3, 12, 3, Floats({1.f, 2.f, 3.f}), {1.f, 2.f, 3.f, 1.f}},
      {D3DDECLTYPE_FLOAT4, 16, 4, Floats({1.f, 2.f, 3.f, 4.f}), {1.f, 2.f, 3.f, 4.f}},
      // Bytes blue, green, red, alpha.
      {D3DDECLTYPE_D3DCOLOR, 4, 4, {0, 51, 255, 102}, {1.f, 0.2f, 0.f, 0.4f}},
      {D3DDECLTYPE_UBYTE4, 4, 4, {1, 2, 3, 255}, {1.f, 2.f, 3.f, 255.f}},
      {D3DDECLTYPE_SHORT2, 4, 2, Words({0xFFFF, 300}), {-1.f, 300.f, 0.f, 1.f}},
      {D3DDECLTYPE_SHORT4, 8, 4, Words({1, 0x8000, 3, 4}), {1.f, -32768.f, 3.f, 4.f}},
      {D3DDECLTYPE_UBYTE4N, 4, 4, {0, 51, 255, 102}, {0.f, 0.2f, 1.f, 0.4f}},
      {D3DDECLTYPE_SHORT2N, 4, 2, Words({32767, 0x8000}), {1.f, -1.f, 0.f, 1.f}},
      {D3DDECLTYPE_SHORT4N, 8, 4, Words({0, 0x8001, 32767, 0}), {0.f, -1.f, 1.f, 0.f}},
      {D3DDECLTYPE_USHORT2N, 4, 2, Words({65535, 0}), {1.f, 0.f, 0.f, 1.f}},
      {D3DDECLTYPE_USHORT4N, 8, 4, Words({0, 65535, 0, 65535}), {0.f, 1.f, 0.f, 1.f}},
      // x in bits 0-9, y in 10-19, z in 20-29.
      {D3DDECLTYPE_UDEC3, 4, 3, Dword(1u | 1023u << 10 | 512u << 20), {1.f, 1023.f, 512.f, 1.f}},
      {D3DDECLTYPE_DEC3N, 4, 3, Dword(511u | 513u << 10 | 0u << 20), {1.f, -1.f, 0.f, 1.f}},
      {D3DDECLTYPE_FLOAT16_2, 4, 2, Words({0x3C00, 0xC000}), {1.f, -2.f, 0.f, 1.f}},
      {D3DDECLTYPE_FLOAT16_4, 8, 4, Words({0x3800, 0x7BFF, 0, 0x3C00}), {0.5f, 65504.f, 0.f, 1.f}},
  };
  // The real types are numbered from 0 up to D3DDECLTYPE_UNUSED, so that constant is also their
  // count. Only the number of rows is compared; a type listed twice in place of another would
  // still compile.
  static_assert(std::size(cases) == D3DDECLTYPE_UNUSED, "one case per type");
  for (const TypeCase& c : cases) {
    SCOPED_TRACE(c.type);
    EXPECT_EQ(plD3D9VertexElement::Bytes(c.type), c.bytes);
    EXPECT_EQ(plD3D9VertexElement::Components(c.type), c.components);
    // FLOAT1 to FLOAT4 have the lowest type numbers, so one comparison picks out the types stored
    // as plain floats; the others must report 0.
    EXPECT_EQ(plD3D9VertexElement::FloatComponents(c.type), c.type <= D3DDECLTYPE_FLOAT4 ? c.components : 0u);
    // Must stop the test on a mismatch, because Decode gets only a pointer and a short row would
    // be read past its end.
    ASSERT_EQ(c.data.size(), c.bytes);
    float out[4];
    ASSERT_TRUE(plD3D9VertexElement::Decode(c.type, c.data.data(), out));
    for (int i = 0; i < 4; ++i) EXPECT_FLOAT_EQ(out[i], c.expected[i]) << "component " << i;
    // Written back, the values read the same.
    std::vector<BYTE> written(c.bytes, 0xEE);
    // Compares values and not bytes, since two encodings can mean the same: in SHORT2N both 0x8000
    // and 0x8001 read as -1.
    ASSERT_TRUE(plD3D9VertexElement::Encode(c.type, c.expected, written.data()));
    ASSERT_TRUE(plD3D9VertexElement::Decode(c.type, written.data(), out));
    for (int i = 0; i < 4; ++i) EXPECT_NEAR(out[i], c.expected[i], 1e-6f) << "written component " << i;
  }
  // Filled with 9 so that the check of out[3] shows Decode writing the default w of 1 even when it
  // returns false.
  float out[4] = {9.f, 9.f, 9.f, 9.f};
  const BYTE zero[16] = {};
  EXPECT_FALSE(plD3D9VertexElement::Decode(D3DDECLTYPE_UNUSED, zero, out));
  EXPECT_EQ(out[3], 1.f);
  EXPECT_EQ(plD3D9VertexElement::Bytes(D3DDECLTYPE_UNUSED), 0u);
  // A number beyond the enumeration must give 0 as well, not index past the table.
  EXPECT_EQ(plD3D9VertexElement::Bytes(200), 0u);
  EXPECT_FALSE(plD3D9VertexElement::Encode(D3DDECLTYPE_UNUSED, out, const_cast<BYTE*>(zero)));

  // Values outside a type's range are clamped.
  const float big[4] = {2.f, -3.f, 300.f, -1.f};
  BYTE b[8];
  ASSERT_TRUE(plD3D9VertexElement::Encode(D3DDECLTYPE_SHORT4N, big, b));
  // The normalised range is symmetric: -3 is clamped to -1 and stored as -32767, never as -32768,
  // while 2 and 300 both become 32767.
  EXPECT_EQ(std::vector<BYTE>(b, b + 8),
            Words({32767, static_cast<uint16_t>(-32767), 32767, static_cast<uint16_t>(-32767)}));
  ASSERT_TRUE(plD3D9VertexElement::Encode(D3DDECLTYPE_UBYTE4, big, b));
  // UBYTE4 is not normalised, so its range is 0 to 255: 2 is kept, 300 becomes 255 and both
  // negatives become 0.
  EXPECT_EQ(std::vector<BYTE>(b, b + 4), (std::vector<BYTE>{2, 0, 255, 0}));
}

TEST(VertexElement, FvfCodesAsElements) {
  struct Case {
    DWORD fvf;
    UINT size;
    std::vector<std::vector<int>> elements;  // offset, type, usage, usage index
  };
  // Offsets are running sums of the element sizes. With LASTBETA_UBYTE4 the last of XYZB3's three
  // betas holds the indices, leaving a FLOAT2 of weights at 12 and the indices at 20. XYZB5 has
  // five betas, 12 + 5 x 4 = 32 bytes, but only four fit the FLOAT4 element; the fifth counts in
  // the size alone.
  const Case cases[] = {
      {D3DFVF_XYZRHW | D3DFVF_DIFFUSE | D3DFVF_TEX1,
       28,
       {{0, D3DDECLTYPE_FLOAT4, D3DDECLUSAGE_POSITIONT, 0},
        {16, D3DDECLTYPE_D3DCOLOR, D3DDECLUSAGE_COLOR, 0},
        {20, D3DDECLTYPE_FLOAT2, D3DDECLUSAGE_TEXCOORD, 0}}},
      {D3DFVF_XYZ | D3DFVF_NORMAL | D3DFVF_PSIZE | D3DFVF_SPECULAR | D3DFVF_TEX2 | D3DFVF_TEXCOORDSIZE1(0) |
           D3DFVF_TEXCOORDSIZE3(1),
       48,
       {{0, D3DDECLTYPE_FLOAT3, D3DDECLUSAGE_POSITION, 0},
        {12, D3DDECLTYPE_FLOAT3, D3DDECLUSAGE_NORMAL, 0},
        {24, D3DDECLTYPE_FLOAT1, D3DDECLUSAGE_PSIZE, 0},
        {28, D3DDECLTYPE_D3DCOLOR, D3DDECLUSAGE_COLOR, 1},
        {32, D3DDECLTYPE_FLOAT1, D3DDECLUSAGE_TEXCOORD, 0},
        {36, D3DDECLTYPE_FLOAT3, D3DDECLUSAGE_TEXCOORD, 1}}},
      {D3DFVF_XYZB3 | D3DFVF_LASTBETA_UBYTE4,
       24,
       {{0, D3DDECLTYPE_FLOAT3, D3DDECLUSAGE_POSITION, 0},
        {12, D3DDECLTYPE_FLOAT2, D3DDECLUSAGE_BLENDWEIGHT, 0},
        {20, D3DDECLTYPE_UBYTE4, D3DDECLUSAGE_BLENDINDICES, 0}}},
      {D3DFVF_XYZB5,
       32,
       {{0, D3DDECLTYPE_FLOAT3, D3DDECLUSAGE_POSITION, 0}, {12, D3DDECLTYPE_FLOAT4, D3DDECLUSAGE_BLENDWEIGHT, 0}}},
      {D3DFVF_XYZW | D3DFVF_TEX1 | D3DFVF_TEXCOORDSIZE4(0),
       32,
       {{0, D3DDECLTYPE_FLOAT4, D3DDECLUSAGE_POSITION, 0}, {16, D3DDECLTYPE_FLOAT4, D3DDECLUSAGE_TEXCOORD, 0}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.fvf);
    UINT size = 0;
    const std::vector<D3DVERTEXELEMENT9> elements = plD3D9VertexElement::FvfElements(c.fvf, &size);
    EXPECT_EQ(size, c.size);
    // The list must hold the real elements only, with no D3DDECL_END entry after them. Stopping
    // here also keeps the loop inside c.elements.
    ASSERT_EQ(elements.size(), c.elements.size());
    for (size_t i = 0; i < elements.size(); ++i) {
      const D3DVERTEXELEMENT9& e = elements[i];
      EXPECT_EQ(std::vector<int>({e.Offset, e.Type, e.Usage, e.UsageIndex}), c.elements[i]) << "element " << i;
      EXPECT_EQ(e.Stream, 0);
    }
  }
}

}  // namespace
