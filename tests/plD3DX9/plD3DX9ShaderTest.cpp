/*
 * Feeds assembly texts to D3DXAssembleShader and checks the result code, the token stream and the
 * error text. Assemble makes the call, copies both returned buffers into an Assembled and releases
 * them, so the tests compare plain values and own no buffers; the last test calls the function
 * itself to vary its arguments. Texts that must assemble come first, then exact token streams for
 * version 1 and version 2 programs, then texts that must be refused. The tests share no state and
 * can run in any order.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "D3D9/plD3D9ShaderTokens.h"
#include "D3DX9/plD3DX9Shader.h"

namespace {

// The code starts as a failure, so a result that was never filled in cannot pass for success.
// hasShader is kept apart from tokens to tell a missing buffer from an empty one.
struct Assembled {
  HRESULT hr = E_FAIL;
  std::vector<DWORD> tokens;
  std::string errors;
  bool hasShader = false;
};

// Passes the length without the closing zero, since the function takes the text by length. No
// macros, include handler or flags are given.
Assembled Assemble(const std::string& text) {
  Assembled out;
  LPD3DXBUFFER shader = nullptr;
  LPD3DXBUFFER errors = nullptr;
  out.hr = D3DXAssembleShader(text.c_str(), static_cast<UINT>(text.size()), nullptr, nullptr, 0, &shader, &errors);
  if (shader) {
    out.hasShader = true;
    const DWORD* t = static_cast<const DWORD*>(shader->GetBufferPointer());
    // The buffer size is in bytes and a token takes four.
    out.tokens.assign(t, t + shader->GetBufferSize() / 4);
    shader->Release();
  }
  if (errors) {
    // The messages are read as a zero-terminated string.
    out.errors = static_cast<const char*>(errors->GetBufferPointer());
    errors->Release();
  }
  return out;
}

// The programs the engine ships.
const char* const kShippedTexts[] = {
    "ps.1.1\ntex t0\nmov r0,t0\n",
    "ps.1.1\ntex t0\ntex t1\ntex t2\ntex t3\nsub    r0, t0, t1\nsub    r1, t3, t2\nmul\tt0, r0, c0\nmad\tr0, r1, "
    "c1, t0\nmul_x2 t1, r0, r0\ndp3_d2 r1, 1-t1, c2\nadd\tr0, r0, c3\nmad\tr0, r1, c4, r0\n",
    "ps.1.1\ntex t0\ndp3 r0, t0, v0\nmul_x4 r0, r0, c0\n",
    "ps.1.1\ntex t0\ndp3 r0, t0, v0\nmul_x4_sat r0, r0, c0\nmov r0, 1-r0\n",
    "ps.1.1\ntex t0\ntex t1\ntex t2\ntex t3\nlrp t0, c0, t0, t1\nlrp t2, c0, t2, t3\nlrp r0, c0, t0, t2\n",
    "ps.1.1\ntex t0\ntex t1\ntex t2\ntex t3\nlrp t0, c0, t0, t1\nlrp t2, c0, t2, t3\nlrp r0, c0, t0, t2\nmul_x4 r0, "
    "r0, r0.aaaa\nmul r0, r0, c1\n",
    "ps.1.1\ntex t0\ntex t1\ntex t2\ntex t3\nmul r0, t0, c0\nmad r0, t1, c1, r0\nmad r0, t2, c2, r0\nmad r0, t3, c3, "
    "r0\n",
    "ps.1.1\ntex t0\ntex t1\ntexbem t2, t1\nmul r0, t2, t0\n \n",
    "ps.1.1\ntex t0\ntex t1\nadd r0,t0,t1",
    "vs.1.1\ndcl_position\t\tv0\ndcl_normal\t\t\tv3\ndcl_texcoord0\t\tv7\ndcl_texcoord1\t\tv8\ndcl_texcoord2\t\tv9\nmov"
    "\t\toT0.xy,\tv7\nmov\t\toT1.xy, "
    "v9\nmov\t\ta0.x,\tv8.x\nm4x4\t\tr1,\t\tv0,\t\t\tc[54+a0.x]\nsub\t\tr2,\t\tr1,\t\t\tv0\nmov"
    "\t\tr3.x,\tv8.y\nmad\t\tr1,\t\tr2,\t\t\tr3.x,\t\tv0\nadd\t\tr2,\t\tc[52],\t\tr1\nm4x4\t\toPos,\tr2,\t\t\tc[0]"
    "\nmov\t\tr1,"
    "\t\tc[74]\nmul\t\tr5,\t\tc[73],\t\tr1\nmov\t\tr4,\t\tc[72]\ndp3\t\tr2.x,   "
    "v3,\t\t\tc[71]\nmad\t\toD0,\tr2.x,\t\tr5,\t\t"
    "\tr4\n",
    "vs.1.1\ndcl_position\t\tv0\ndcl_normal\t\t\tv3\ndcl_texcoord0\t\tv7\ndcl_texcoord1\t\tv8\ndcl_texcoord2\t\tv9\nmov"
    "\t\toT0.xy,\tv7\nmov\t\ta0.x,\tv8.x\nm4x4\t\tr1,\t\tv0,\t\t\tc[54+a0.x]\nsub\t\tr2,\t\tr1,\t\t\tv0\nmov\t\tr3.x,"
    "\tv8.y\nmad"
    "\t\tr0,\t\tr2,\t\t\tr3.x,\t\tv0\nmov\t\ta0.x,\tv9.x\nmul\t\tr1,\t\tc[a0.x],\tv9.y\nadd\t\tr0,\t\tr1,"
    "\t\t\tr0\nadd\t\tr0,"
    "\t\tc[52],\t\tr0\nm4x4\t\toPos,\tr0,\t\t\tc[0]\nmov\t\tr1,\t\tc[74]\nmul\t\tr5,\t\tc[73],\t\tr1\nmov\t\tr4,\t\tc["
    "72]\ndp3"
    "\t\tr2.x,   v3,\t\t\tc[71]\nmax\t\tr2.x,\tr2.x,\t\tc[70].x\nmad\t\toD0,\tr2.x,\t\tr5,\t\t\tr4\n",
    "ps.2.0 \ndef c0, 1.0, -0.04, 0.0, 0.0\ndcl t0.rg\ndcl_2d s0\ntexld r1, t0, s0\nmad r0, c0.r, r1.a, c0.g\nmov "
    "oC0, c1\ntexkill r0\n",
};

TEST(D3DXAssembleShader, ShippedTextsAssemble) {
  for (const char* text : kShippedTexts) {
    const Assembled a = Assemble(text);
    EXPECT_EQ(a.hr, D3D_OK) << text << "\n" << a.errors;
    // Fatal, because the last token is read below and an empty vector has none.
    ASSERT_TRUE(a.hasShader) << text;
    EXPECT_EQ(a.errors, "");
    EXPECT_EQ(a.tokens.back(), D3DSHADER_END);
  }
}

// Covers versions and spellings the shipped texts lack: ps 1.2, ps 1.4 and vs 2.0, and a version
// written with underscores as well as dots.
TEST(D3DXAssembleShader, OtherVersionsAssemble) {
  const char* const texts[] = {
      "ps.1.2\ntex t0\ndp4 r0, t0, c0\ncmp r1, r0, t0, c1\n",
      "ps.1.4\ntexld r0, t0\ntexcrd r1.rgb, t1\nmul_x8 r0, r0_x2, r1_bx2\n",
      "ps_2_0\ndcl t0\ndcl_cube s1\ntexldp_pp r0, t0, s1\nmul_sat r0, r0_abs, -c31\nmov oC0, r0\n",
      "vs_2_0\ndcl_position v0\nmova a0.y, v0.x\nmov oPos, c[10+a0.y]\nmov oFog, v0.x\n",
  };
  for (const char* text : texts) {
    const Assembled a = Assemble(text);
    EXPECT_EQ(a.hr, D3D_OK) << text << "\n" << a.errors;
  }
  // Version 2.0 relative addressing carries the address register's token.
  const Assembled a = Assemble(texts[3]);
  // Guards the fixed indices below. The version is token 0, the declaration takes 1 to 3 and mova
  // 4 to 6, so mov starts at 7, its target is at 8 and c[10+a0.y] at 9.
  ASSERT_GE(a.tokens.size(), 12u);
  // The length counts three tokens after the opcode: the target, the constant and the extra token
  // for the address register.
  EXPECT_EQ(a.tokens[7], D3DSIO_MOV | (3u << 24));
  // The constant's number, 10, sits in the low bits, and the flag says that an address token
  // follows.
  EXPECT_EQ(a.tokens[9], 0xA0E40000u | 10 | D3DSHADER_ADDRMODE_RELATIVE);
  EXPECT_EQ(a.tokens[10], 0xB0550000u);  // a0.yyyy
}

TEST(D3DXAssembleShader, TokensOfAPixelProgram) {
  const Assembled a = Assemble("ps.1.1\ntex t0\nmov r0,t0\n");
  // A register is coded differently when written and when read: t0 as a target carries the write
  // mask 0xF, as a source the swizzle 0xE4, which means xyzw. Version 1 opcodes carry no length.
  const std::vector<DWORD> expected = {0xFFFF0101, D3DSIO_TEX, 0xB00F0000,   D3DSIO_MOV,
                                       0x800F0000, 0xB0E40000, D3DSHADER_END};
  EXPECT_EQ(a.tokens, expected);
}

TEST(D3DXAssembleShader, ModifiersSwizzlesAndMasks) {
  // mul_x4_sat r0, r0, c0 / mov r0, 1-r0 / dp3_d2 r1, 1-t1, c2 / r0.aaaa
  const Assembled a =
      Assemble("ps_1_1\nmul_x4_sat r0.rgb, -r0_bx2, c0.a\ndp3_d2 r1, 1-t1, r0.aaaa\n+mov r0.a, t0_bias\n");
  ASSERT_EQ(a.hr, D3D_OK) << a.errors;
  // The result scale is a power of two in four signed bits: x4 is 2, and d2 is -1, stored as 15. A
  // mask has one bit per channel, so rgb is 7 and a is 8, while .aaaa repeats the selector 3 four
  // times and gives 0xFF. Negation and _bx2 fold into one source modifier. The leading plus
  // becomes a flag on the opcode of the second instruction.
  const std::vector<DWORD> expected = {0xFFFF0101,
                                       D3DSIO_MUL,
                                       0x80000000 | 0x00070000 | D3DSPDM_SATURATE | (2u << 24),  // r0.rgb, x4, sat
                                       0x80000000 | D3DVS_NOSWIZZLE | (D3DSPSM_SIGNNEG << 24),   // -r0_bx2
                                       0x80000000 | 0x20000000 | 0x00FF0000,                     // c0.a
                                       D3DSIO_DP3,
                                       0x800F0000 | 1 | (15u << 24),                                          // r1, d2
                                       0x80000000 | 0x30000000 | 1 | D3DVS_NOSWIZZLE | (D3DSPSM_COMP << 24),  // 1-t1
                                       0x80000000 | 0x00FF0000,                                               // r0.aaaa
                                       D3DSIO_MOV | D3DSI_COISSUE,
                                       0x80080000,                                                        // + r0.a
                                       0x80000000 | 0x30000000 | D3DVS_NOSWIZZLE | (D3DSPSM_BIAS << 24),  // t0_bias
                                       D3DSHADER_END};
  EXPECT_EQ(a.tokens, expected);
}

TEST(D3DXAssembleShader, VertexProgramTokens) {
  const Assembled a = Assemble("vs_1_1\ndcl_texcoord1 v8\nm4x4 oPos, v0, c[54+a0.x]\nmov oT0.xy, v7.yx\n");
  ASSERT_EQ(a.hr, D3D_OK) << a.errors;
  // In the declaration, 5 is the usage texcoord and the 1 above it the index in texcoord1.
  // Relative addressing in version 1.1 sets a flag on the constant's token and adds no token of
  // its own.
  const std::vector<DWORD> expected = {0xFFFE0101,
                                       D3DSIO_DCL,
                                       0x80000000 | 5 | (1u << 16),
                                       0x900F0008,  // texcoord1 into v8
                                       D3DSIO_M4x4,
                                       0xC00F0000,                                     // oPos
                                       0x90E40000,                                     // v0
                                       0xA0E40000 | 54 | D3DSHADER_ADDRMODE_RELATIVE,  // c[54+a0.x]
                                       D3DSIO_MOV,
                                       0xE0030000};  // oT0.xy
  // The two tokens beyond the list are the source v7.yx, checked on its own below, and the end
  // token.
  ASSERT_EQ(a.tokens.size(), expected.size() + 2);
  for (size_t i = 0; i < expected.size(); ++i) EXPECT_EQ(a.tokens[i], expected[i]) << i;
  // v7.yx: y, x, then x replicated.
  EXPECT_EQ(a.tokens[10], 0x90000000u | 7 | ((1u | (0u << 2) | (0u << 4) | (0u << 6)) << 16));
}

TEST(D3DXAssembleShader, Version2CarriesInstructionLengths) {
  const Assembled a = Assemble("ps_2_0\ndef c0, 1.0, -0.04, 0, 0\ndcl_2d s0\ntexld r1, t0, s0\n");
  ASSERT_EQ(a.hr, D3D_OK) << a.errors;
  // Version, def with its target and four values, dcl with usage and register, texld with three
  // registers, end: 15 tokens.
  ASSERT_EQ(a.tokens.size(), 1u + 6 + 3 + 4 + 1);
  EXPECT_EQ(a.tokens[0], 0xFFFF0200u);
  // From version 2.0 on the opcode holds the number of tokens that follow it, here the target and
  // four floats.
  EXPECT_EQ(a.tokens[1], D3DSIO_DEF | (5u << 24));
  float value;
  // The token holds the bits of the float, so they are copied and not converted. Opcode, target
  // and 1.0 take tokens 1 to 3, which puts the second value at 4.
  std::memcpy(&value, &a.tokens[4], 4);
  EXPECT_FLOAT_EQ(value, -0.04f);
  EXPECT_EQ(a.tokens[7], D3DSIO_DCL | (2u << 24));
  EXPECT_EQ(a.tokens[8], 0x80000000u | D3DSTT_2D);
  // The register type is split: its low three bits go to bits 28 to 30 and the upper two to bits
  // 11 and 12. The sampler type is 10, binary 01010, so it gives 0x20000000 and 0x800.
  EXPECT_EQ(a.tokens[9], 0x800F0000u | (D3DSPR_SAMPLER << 28 & 0x70000000) | (D3DSPR_SAMPLER << 8 & 0x1800));
  EXPECT_EQ(a.tokens[10], D3DSIO_TEX | (3u << 24));
}

// The message is a fragment that must occur somewhere in the error text, not the whole of it.
struct BadCase {
  const char* text;
  const char* message;
};

TEST(D3DXAssembleShader, EachFaultGivesTheErrorAnswerAndAMessage) {
  // Operand counts include the target, so mov with just r0 has 1 of 2 and mad with three registers
  // has 3 of 4. Several faults depend on the version: r2 is out of range in ps 1.1, and tex is
  // refused in ps 2.0.
  const BadCase cases[] = {
      {"", "no version"},
      {"\n ; only a comment\n", "no version"},
      {"tex t0\n", "must be the version"},
      {"gs.1.1\n", "unknown shader type"},
      {"ps.3.0\n", "unsupported version"},
      {"vs.1.4\n", "unsupported version"},
      {"ps.1.1\nfoo r0, t0\n", "unknown instruction \"foo\""},
      {"ps.1.1\nmov r0\n", "takes 2 operands, not 1"},
      {"ps.1.1\nmad r0, r1, t0\n", "takes 4 operands, not 3"},
      {"ps.1.1\nmov r0, q0\n", "unknown register"},
      {"ps.1.1\nmov r2, t0\n", "out of range"},
      {"ps.1.1\ntex t4\n", "out of range"},
      {"ps.1.1\nmov c0, t0\n", "cannot be written"},
      {"vs.1.1\nmov r0, oPos\n", "cannot be read"},
      {"vs.1.1\nmov r0, a0\n", "cannot be read"},
      {"ps.1.1\nmov r0.ab, t0\n", "bad write mask"},
      {"ps.1.1\nmov r0, t0.xq\n", "bad swizzle"},
      {"ps.1.1\nmul_x3 r0, t0, c0\n", "unknown instruction modifier"},
      {"vs.1.1\nmov_sat r0, v0\n", "do not saturate"},
      {"ps.1.1\nmul_x8 r0, t0, c0\n", "needs version 1.4"},
      {"ps.1.1\nmov r0, t0_abs\n", "unknown source modifier"},
      {"vs.1.1\nmov r0, v0_bx2\n", "unknown source modifier"},
      {"ps.1.1\ntexld r0, t0\n", "is not an instruction of ps 1.1"},
      {"ps.1.1\ndp4 r0, t0, c0\n", "needs pixel shader 1.2"},
      {"ps.2.0\ntex t0\n", "is not an instruction of ps 2.0"},
      {"vs.1.1\ntex t0\n", "is not an instruction of vs 1.1"},
      {"ps.1.1\nmov r0, c[a0.x]\n", "relative addressing"},
      {"ps.1.1\nmov r0, oC0\n", "out of range"},
      {"vs.1.1\nmov r0, c[a0.y]\n", "a0.x only"},
      {"vs.1.1\nmov r0, c[54+\n", "unclosed relative address"},
      {"ps.2.0\ndef c0, 1.0, x, 0, 0\n", "bad value"},
      {"ps.2.0\ndef c0, 1.0, 0, 0\n", "four values"},
      {"ps.1.1\ndcl t0\n", "needs version 2.0"},
      {"vs.1.1\ndcl_colour v0\n", "unknown usage"},
      {"ps.2.0\ndcl_2d t0\ntexld r0, t0, t0\n", "texture and colour inputs take no usage"},
      {"ps.2.0\ntexld r0, t0, r1\n", "samples a sampler register"},
      {"ps.2.0\nmov r0, s0\n", "read by texld only"},
      {"ps.1.1\nmov r0, t0,\n", "empty operand"},
  };
  for (const BadCase& c : cases) {
    const Assembled a = Assemble(c.text);
    EXPECT_EQ(a.hr, D3DXERR_INVALIDDATA) << c.text;
    // A refused text must leave no partial program behind.
    EXPECT_FALSE(a.hasShader) << c.text;
    EXPECT_NE(a.errors.find(c.message), std::string::npos) << c.text << " gave: " << a.errors;
    EXPECT_NE(a.errors.find("error"), std::string::npos);
  }
}

TEST(D3DXAssembleShader, ErrorsNameTheirLinesAndAllAreReported) {
  const Assembled a = Assemble("ps.1.1\ntex t0\nfoo r0\nmov r0, t9\n");
  EXPECT_EQ(a.hr, D3DXERR_INVALIDDATA);
  EXPECT_NE(a.errors.find("(3): error"), std::string::npos) << a.errors;
  EXPECT_NE(a.errors.find("(4): error"), std::string::npos) << a.errors;
}

TEST(D3DXAssembleShader, LengthBoundsTheTextAndNullArgumentsAreRefused) {
  const char text[] = "ps.1.1\ntex t0\nfoo";
  LPD3DXBUFFER shader = nullptr;
  // The first two lines are 7 characters each with their line ends, so a length of 14 stops just
  // before foo, which would be an error if it were read. The null error pointer is accepted.
  EXPECT_EQ(D3DXAssembleShader(text, 14, nullptr, nullptr, 0, &shader, nullptr), D3D_OK);
  ASSERT_NE(shader, nullptr);
  // Version, tex, t0 and end, four bytes each.
  EXPECT_EQ(shader->GetBufferSize(), 4u * 4);
  shader->Release();
  // The pointer still holds the released buffer from above, so the null check that follows shows
  // that a refused call clears it.
  EXPECT_EQ(D3DXAssembleShader(nullptr, 4, nullptr, nullptr, 0, &shader, nullptr), D3DERR_INVALIDCALL);
  EXPECT_EQ(shader, nullptr);
}

}  // namespace
