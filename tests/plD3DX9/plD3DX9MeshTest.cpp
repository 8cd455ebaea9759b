/*
 * Checks how vertex declarations are turned into FVF codes, with a table of layouts that an FVF
 * can express and ones it can't. Each case is a list of elements built by a small helper, with the
 * end marker added by the loop.
 */
#include <gtest/gtest.h>

#include <vector>

#include "D3DX9/plD3DX9Mesh.h"

namespace {

// Stream and index come last because they are nearly always 0; the struct itself begins with the
// stream.
D3DVERTEXELEMENT9 E(WORD offset, BYTE type, BYTE usage, BYTE index = 0, WORD stream = 0) {
  return {stream, offset, type, D3DDECLMETHOD_DEFAULT, usage, index};
}

TEST(plD3DX9Mesh, FvfFromDeclarator) {
  const D3DVERTEXELEMENT9 end = D3DDECL_END();
  // Offsets matter: FLOAT3 ends at 12, so a colour at 16 leaves a gap and is refused. Two weights
  // plus packed indices count as three betas, hence XYZB3. Two-float texture sets need no size
  // bits.
  const struct {
    const char* name;
    std::vector<D3DVERTEXELEMENT9> elements;
    DWORD fvf;  // 0: refused
  } cases[] = {
      {"empty", {}, 0},
      {"xyz diffuse tex1",
       {E(0, D3DDECLTYPE_FLOAT3, D3DDECLUSAGE_POSITION), E(12, D3DDECLTYPE_D3DCOLOR, D3DDECLUSAGE_COLOR),
        E(16, D3DDECLTYPE_FLOAT2, D3DDECLUSAGE_TEXCOORD)},
       D3DFVF_XYZ | D3DFVF_DIFFUSE | D3DFVF_TEX1},
      {"rhw specular",
       {E(0, D3DDECLTYPE_FLOAT4, D3DDECLUSAGE_POSITIONT), E(16, D3DDECLTYPE_D3DCOLOR, D3DDECLUSAGE_COLOR, 1)},
       D3DFVF_XYZRHW | D3DFVF_SPECULAR},
      {"two weights and indices",
       {E(0, D3DDECLTYPE_FLOAT3, D3DDECLUSAGE_POSITION), E(12, D3DDECLTYPE_FLOAT2, D3DDECLUSAGE_BLENDWEIGHT),
        E(20, D3DDECLTYPE_UBYTE4, D3DDECLUSAGE_BLENDINDICES), E(24, D3DDECLTYPE_FLOAT3, D3DDECLUSAGE_NORMAL)},
       D3DFVF_XYZB3 | D3DFVF_LASTBETA_UBYTE4 | D3DFVF_NORMAL},
      {"one weight",
       {E(0, D3DDECLTYPE_FLOAT3, D3DDECLUSAGE_POSITION), E(12, D3DDECLTYPE_FLOAT1, D3DDECLUSAGE_BLENDWEIGHT)},
       D3DFVF_XYZB1},
      {"point size, texture sets of 1 and 3 floats",
       {E(0, D3DDECLTYPE_FLOAT3, D3DDECLUSAGE_POSITION), E(12, D3DDECLTYPE_FLOAT1, D3DDECLUSAGE_PSIZE),
        E(16, D3DDECLTYPE_FLOAT1, D3DDECLUSAGE_TEXCOORD, 0), E(20, D3DDECLTYPE_FLOAT3, D3DDECLUSAGE_TEXCOORD, 1)},
       D3DFVF_XYZ | D3DFVF_PSIZE | D3DFVF_TEX2 | D3DFVF_TEXCOORDSIZE1(0) | D3DFVF_TEXCOORDSIZE3(1)},
      {"a gap", {E(0, D3DDECLTYPE_FLOAT3, D3DDECLUSAGE_POSITION), E(16, D3DDECLTYPE_D3DCOLOR, D3DDECLUSAGE_COLOR)}, 0},
      {"out of order",
       {E(0, D3DDECLTYPE_D3DCOLOR, D3DDECLUSAGE_COLOR), E(4, D3DDECLTYPE_FLOAT3, D3DDECLUSAGE_POSITION)},
       0},
      {"second stream", {E(0, D3DDECLTYPE_FLOAT3, D3DDECLUSAGE_POSITION, 0, 1)}, 0},
      {"texture set 1 without 0",
       {E(0, D3DDECLTYPE_FLOAT3, D3DDECLUSAGE_POSITION), E(12, D3DDECLTYPE_FLOAT2, D3DDECLUSAGE_TEXCOORD, 1)},
       0},
      {"tangent",
       {E(0, D3DDECLTYPE_FLOAT3, D3DDECLUSAGE_POSITION), E(12, D3DDECLTYPE_FLOAT3, D3DDECLUSAGE_TANGENT)},
       0},
      {"short normal",
       {E(0, D3DDECLTYPE_FLOAT3, D3DDECLUSAGE_POSITION), E(12, D3DDECLTYPE_SHORT4N, D3DDECLUSAGE_NORMAL)},
       0},
  };
  for (const auto& c : cases) {
    std::vector<D3DVERTEXELEMENT9> elements = c.elements;
    elements.push_back(end);
    // Starts as a value no case expects, so a refused declaration must actively write 0.
    DWORD fvf = 0xDEAD;
    // Zero alone does not mean refusal: the empty declaration succeeds with code 0.
    EXPECT_EQ(D3DXFVFFromDeclarator(elements.data(), &fvf), c.fvf || c.elements.empty() ? D3D_OK : D3DERR_INVALIDCALL)
        << c.name;
    EXPECT_EQ(fvf, c.fvf) << c.name;
  }
  DWORD fvf = 0;
  // A null declaration is an error, unlike an empty one.
  EXPECT_EQ(D3DXFVFFromDeclarator(nullptr, &fvf), D3DERR_INVALIDCALL);
}

}  // namespace
