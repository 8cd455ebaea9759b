/*
 * Checks the shader class that draws through an effect file, from loading to pixels. Tests write
 * small effect files to disk and load them through a shader, which takes its effect from the
 * engine's shared bank; the bank keys effects by path and macros. From there the tests follow
 * includes, parameter uploads and pass states into the state cache and the device. The order in
 * use is LoadEffect, AddPass for the shader's own states, then Begin, ActivatePass for each pass
 * and End.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>

#include "BackBuffer.h"
#include "D3D9/plD3D9Surface.h"
#include "Graph3D/Disp/dispDev.h"
#include "Graph3D/Disp/dispEffectInclude.h"
#include "Graph3D/LowLevel/kgCamera.h"
#include "Graph3D/LowLevel/kgEngineDx.h"
#include "Graph3D/LowLevel/kgTextureDx.h"
#include "Graph3D/Shader/shdFXBank.h"
#include "Graph3D/Shader/shdFXShader.h"
#include "Graph3D/Shader/shdPass.h"
#include "TestSupport.h"
#include "kgEngineFixture.h"

namespace {

// The log id under which the compile errors of effects are captured. The literal is too large for
// a positive i32, hence the cast.
constexpr i32 kEffectErrors = static_cast<i32>(0x80004005u);

// Replaces a file of the same name, which several tests use to change an effect between loads. The
// stream is a temporary, so the file is closed and complete when the function returns. A bare name
// such as Std.fx has no parent folder to create.
void WriteFile(const std::string& path, const std::string& text) {
  std::filesystem::path p(path);
  if (p.has_parent_path()) std::filesystem::create_directories(p.parent_path());
  std::ofstream(path, std::ios::binary) << text;
}

class FXShader : public kgEngineFixture {
 protected:
  void SetUp() override {
    kgEngineFixture::SetUp();
    ASSERT_TRUE(Start());
  }
  dispDev* Cache() { return m_engine->GetStateCache(); }
  shdFXBank* Bank() { return m_engine->GetFXBank(); }

  DWORD Pixel(int x, int y) { return TestSupport::BackBufferRgb(m_engine->GetDevice(), x, y); }
};

// The two passes differ in their cull mode, so the device state tells which one is active. The
// three parameters bear the names that SetStandardParameters looks for.
const char kTwoPasses[] =
    "float4x4 WorldViewProj;\n"
    "float4x4 World;\n"
    "float4 EyePos;\n"
    "technique T {\n"
    "  pass { CullMode = None; }\n"
    "  pass { CullMode = CW; }\n"
    "}\n";

TEST_F(FXShader, OneEffectPerPathInAnyCaseAndMacroSet) {
  WriteFile("fx/One.fx", kTwoPasses);
  const D3DXMACRO a[] = {{"FOG", "1"}, {nullptr, nullptr}};
  const D3DXMACRO b[] = {{"FOG", "2"}, {nullptr, nullptr}};
  shdFXShader s1(Cache()), s2(Cache()), s3(Cache()), s4(Cache());
  ASSERT_TRUE(s1.LoadEffect("fx/One.fx", a));
  ASSERT_TRUE(s2.LoadEffect("FX/ONE.FX", a));
  ASSERT_TRUE(s3.LoadEffect("fx/One.fx", b));
  ASSERT_TRUE(s4.LoadEffect("fx/One.fx", nullptr));
  EXPECT_EQ(s1.GetSharedEffect(), s2.GetSharedEffect());
  EXPECT_NE(s1.GetSharedEffect(), s3.GetSharedEffect());
  EXPECT_NE(s1.GetSharedEffect(), s4.GetSharedEffect());
  // Four loads leave three effects: one for FOG 1, shared by both spellings of the path, one for
  // FOG 2 and one without macros.
  EXPECT_EQ(Bank()->GetCount(), 3u);

  // The key: the upper-cased path, then each pair up to the first without a
  // definition.
  const D3DXMACRO cut[] = {{"A", "1"}, {"B", nullptr}, {"C", "3"}, {nullptr, nullptr}};
  // The pair A, 1 is appended to the path; B has no definition and ends the list, so C is not
  // reached.
  EXPECT_STREQ(shdFXBank::MakeKey("fx/One.fx", cut).GetText(), "FX/ONE.FXA1");

  // A copy shares the effect and its handles.
  shdFXShader copy(Cache());
  copy.CopyFrom(s1);
  EXPECT_EQ(copy.GetSharedEffect(), s1.GetSharedEffect());
  EXPECT_EQ(copy.GetTechnique(), s1.GetTechnique());
}

TEST_F(FXShader, AFileThatDoesNotCompileLeavesNoEffect) {
  WriteFile("Bad.fx", "float A = ;\n");
  TestSupport::LogCapture log({kEffectErrors});
  shdFXShader shader(Cache());
  // With a pass in place, the 0 from Begin below can be put down to the missing effect and not to
  // an empty pass list.
  shader.AddPass(std::make_shared<shdPass>(Cache()));
  EXPECT_FALSE(shader.LoadEffect("Bad.fx", nullptr));
  EXPECT_EQ(shader.GetEffect(), nullptr);
  EXPECT_EQ(Bank()->GetCount(), 0u);
  EXPECT_EQ(shader.Begin(nullptr), 0u);
  EXPECT_FALSE(shader.ActivatePass(0));
  shader.SetFloatByName("A", 1.f);  // nothing to set, nothing breaks
  EXPECT_TRUE(log.HasPart(kEffectErrors, "D3DXCreateEffect has failed.\n\nBad.fx(1): error: number expected"));
  EXPECT_FALSE(shader.LoadEffect("Missing.fx", nullptr));
}

TEST_F(FXShader, AnEffectWhoseIncludesGoPastTheBudgetIsRefusedByName) {
  // Each header includes the next one three times, so f0 opens once, f1 three times and f15 3^15
  // times, about 21.5 million opens in all. The nesting is just 16 headers deep, so a limit on
  // depth alone would not be a measure of this.
  for (int i = 0; i < 16; ++i) {
    const std::string next = "#include \"f" + std::to_string(i + 1) + ".fxh\"\n";
    WriteFile("fx/f" + std::to_string(i) + ".fxh", i == 15 ? "float Leaf;\n" : next + next + next);
  }
  WriteFile("fx/Wide.fx", "#include \"f0.fxh\"\ntechnique T { pass { } }\n");
  TestSupport::LogCapture log({kEffectErrors});
  shdFXShader shader(Cache());
  EXPECT_FALSE(shader.LoadEffect("fx/Wide.fx", nullptr));
  EXPECT_EQ(Bank()->GetCount(), 0u);
  // The refusal comes in the middle of nested includes, yet each opened file has been closed
  // again.
  EXPECT_EQ(Cache()->GetEffectInclude()->GetOpenCount(), 0u);
  EXPECT_TRUE(log.HasPart(kEffectErrors, "fx/Wide.fx(1): error: includes open more than"));
  // The next effect loads as usual.
  WriteFile("fx/Fine.fx", kTwoPasses);
  shdFXShader fine(Cache());
  EXPECT_TRUE(fine.LoadEffect("fx/Fine.fx", nullptr));
}

TEST_F(FXShader, IncludesResolveBesideTheEffectAndStayInItsFolder) {
  // CULL is defined two includes down, in b.fxh, so the pass compiles with the intended cull mode
  // only if both includes were found.
  WriteFile("fx/Main.fx", "#include \"Sub/a.fxh\"\ntechnique T { pass { CullMode = CULL; } }\n");
  // Every include names its file from the effect's folder.
  WriteFile("fx/Sub/a.fxh", "#include \"Sub/../b.fxh\"\nfloat FromA;\n");
  // Sub/../b.fxh counted from the effect's folder is this file. Counted from the folder of a.fxh
  // it would be fx/Sub/b.fxh, which does not exist.
  WriteFile("fx/b.fxh", "#define CULL CCW\n");
  shdFXShader shader(Cache());
  ASSERT_TRUE(shader.LoadEffect("fx/Main.fx", nullptr));
  EXPECT_STREQ(Cache()->GetEffectInclude()->GetFolder().GetText(), "fx\\");
  EXPECT_NE(shader.GetEffect()->GetParameterByName(nullptr, "FromA"), nullptr);
  EXPECT_EQ(Cache()->GetEffectInclude()->GetOpenCount(), 0u);

  // Out of the effect's folder: refused, and the effect does not compile.
  TestSupport::LogCapture log({krLOG_FILE});
  WriteFile("secret.fxh", "float Secret;\n");
  // The first two names lead to a file that does exist, so their refusal is due to the folder rule
  // and not to a missing file. The others try a leading slash and a drive letter.
  const char* escapes[] = {"../secret.fxh", "Sub/../../secret.fxh", "/etc/passwd", "c:secret.fxh"};
  for (const char* name : escapes) {
    WriteFile("fx/Escape.fx", std::string("#include \"") + name + "\"\ntechnique T { pass { } }\n");
    Bank()->Clear();
    shdFXShader escape(Cache());
    EXPECT_FALSE(escape.LoadEffect("fx/Escape.fx", nullptr)) << name;
  }
  EXPECT_TRUE(log.Has(krLOG_FILE, "include fx file <../secret.fxh> leaves the folder of its effect"));
  WriteFile("fx/Missing.fx", "#include \"none.fxh\"\ntechnique T { pass { } }\n");
  shdFXShader missing(Cache());
  EXPECT_FALSE(missing.LoadEffect("fx/Missing.fx", nullptr));
  EXPECT_TRUE(log.Has(krLOG_FILE, "include fx file not found <none.fxh>"));
}

TEST_F(FXShader, StandardParametersByExactNameForPassZeroOnly) {
  WriteFile("Std.fx", kTwoPasses);
  WriteFile("Case.fx", "float4x4 worldviewproj;\nfloat4x4 World;\ntechnique T { pass { } }\n");
  kmMatrix4 world;
  world.SetTranslationMatrix(kmPnt3<float>(1.f, 2.f, 3.f));
  m_engine->SetWorldMatrix(world, true);
  kgCamera camera;
  m_engine->SetCamera(camera);

  shdFXShader shader(Cache());
  ASSERT_TRUE(shader.LoadEffect("Std.fx", nullptr));
  ID3DXEffect* fx = shader.GetEffect();
  shader.SetStandardParameters(1);  // nothing for other passes
  D3DXMATRIX stored;
  ASSERT_EQ(fx->GetMatrix("World", &stored), D3D_OK);
  // The matrix is stored transposed, so the x translation would sit at m[0][3]. A 1 here would
  // mean that the call for pass 1 had written it.
  EXPECT_EQ(stored.m[0][3], 0.f);
  shader.SetStandardParameters(0);
  ASSERT_EQ(fx->GetMatrixTranspose("World", &stored), D3D_OK);
  EXPECT_EQ(stored.m[3][0], 1.f);  // stored transposed
  EXPECT_EQ(stored.m[3][2], 3.f);
  D3DXVECTOR4 eye;
  ASSERT_EQ(fx->GetVector("EyePos", &eye), D3D_OK);
  EXPECT_EQ(eye.w, 1.f);

  // Clip offsets move the near and far planes of a perspective projection.
  kgCamera perspective;
  perspective.m_projection.SetPerspective(1.f, 1.f, 1.f, 100.f);
  m_engine->SetCamera(perspective);
  shader.SetClipOffsets(1.f, -10.f);
  shader.SetStandardParameters(0);
  kmMatrix4 p = m_engine->GetProjectionMatrix();
  // Recovers the planes from the matrix, where m[10] = f / (n - f) and m[14] = n * f / (n - f).
  // For planes 1 and 100 both are -100/99, so n = 1 and f = (-100/99) / (-1/99) = 100. The offsets
  // make them 2 and 90, and the two elements are rebuilt from those.
  const float n = p.m[14] / p.m[10], f = p.m[14] / (p.m[10] + 1.f), n2 = n + 1.f, f2 = f - 10.f;
  p.m[10] = f2 / (n2 - f2);
  p.m[14] = n2 * f2 / (n2 - f2);
  kmMatrix4 worldView, expected;
  worldView.SetProduct(m_engine->GetViewMatrix(), m_engine->GetWorldMatrix());
  expected.SetProduct(p, worldView);
  ASSERT_EQ(fx->GetMatrixTranspose("WorldViewProj", &stored), D3D_OK);
  // The tolerance grows with the size of the element, because recovering the planes in float loses
  // digits, above all in m[10] + 1, which is close to 0.
  for (int i = 0; i < 16; ++i)
    EXPECT_NEAR(stored.m[i / 4][i % 4], expected.m[i], 1e-4f * (1.f + std::fabs(expected.m[i]))) << i;
  // A projection without planes (the identity) is kept as it is.
  m_engine->SetCamera(camera);
  shader.SetClipOffsets(0.f, 0.f);
  shader.SetStandardParameters(0);
  ASSERT_EQ(fx->GetMatrixTranspose("WorldViewProj", &stored), D3D_OK);
  // For the identity the formulas above give n = 0 / 1 = 0 and f = 0 / 2 = 0, and rebuilding would
  // divide 0 by 0. A finite result shows that the matrix was not rebuilt that way.
  for (int i = 0; i < 16; ++i) EXPECT_TRUE(std::isfinite(stored.m[i / 4][i % 4])) << i;

  shdFXShader other(Cache());
  ASSERT_TRUE(other.LoadEffect("Case.fx", nullptr));
  other.SetStandardParameters(0);
  ASSERT_EQ(other.GetEffect()->GetMatrix("worldviewproj", &stored), D3D_OK);
  EXPECT_EQ(stored.m[0][0], 0.f) << "a name that differs in case gets no matrix";

  // An empty shared texture leaves the parameter as it was.
  WriteFile("Tex.fx", "texture T0;\ntechnique T { pass { } }\n");
  shdFXShader textured(Cache());
  ASSERT_TRUE(textured.LoadEffect("Tex.fx", nullptr));
  IDirect3DTexture9* texture = nullptr;
  ASSERT_EQ(m_engine->GetDevice()->CreateTexture(2, 2, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &texture, nullptr),
            D3D_OK);
  textured.SetTextureByName("T0", texture);
  textured.SetSharedTextureByName("T0", kgTexturePtr());
  IDirect3DBaseTexture9* held = nullptr;
  ASSERT_EQ(textured.GetEffect()->GetTexture("T0", &held), D3D_OK);
  EXPECT_EQ(held, texture);
  // GetTexture hands out a reference of its own, so it is released apart from the one
  // CreateTexture gave.
  held->Release();
  texture->Release();
}

TEST_F(FXShader, ThePassStatesStayInTheCacheAfterTheEffectPass) {
  WriteFile("Std.fx", kTwoPasses);
  shdFXShader shader(Cache());
  ASSERT_TRUE(shader.LoadEffect("Std.fx", nullptr));
  for (int i = 0; i < 2; ++i) shader.AddPass(std::make_shared<shdPass>(Cache()));
  shader.GetPass(1)->SetRenderState(D3DRS_ZWRITEENABLE, FALSE);

  ASSERT_EQ(shader.Begin(nullptr), 2u);
  ASSERT_TRUE(shader.ActivatePass(0));
  // The state from the effect file has to show up in the cache as well as on the device; if the
  // two differed, the cache would misjudge later state changes.
  EXPECT_EQ(Cache()->GetCurrentBlock().render[D3DRS_CULLMODE], static_cast<u32>(D3DCULL_NONE));
  EXPECT_EQ(Render(D3DRS_CULLMODE), static_cast<DWORD>(D3DCULL_NONE));
  D3DXMATRIX before;
  shader.GetEffect()->GetMatrix("WorldViewProj", &before);

  kmMatrix4 moved;
  moved.SetTranslationMatrix(kmPnt3<float>(5.f, 0.f, 0.f));
  // The world moves between the passes so that a second upload would show as a changed
  // WorldViewProj.
  m_engine->SetWorldMatrix(moved, true);
  ASSERT_TRUE(shader.ActivatePass(1));
  EXPECT_EQ(Render(D3DRS_CULLMODE), static_cast<DWORD>(D3DCULL_CW));
  EXPECT_EQ(Render(D3DRS_ZWRITEENABLE), static_cast<DWORD>(FALSE)) << "pass 1's own state set";
  D3DXMATRIX after;
  shader.GetEffect()->GetMatrix("WorldViewProj", &after);
  EXPECT_EQ(std::memcmp(&before, &after, sizeof(before)), 0) << "the matrices are set for pass 0 only";
  shader.End();
}

TEST_F(FXShader, TheVertexDeclarationTakesTheProgramInputs) {
  plD3DX9EffectProgram vs;
  vs.name = "FXShaderTestVS";
  // Position comes twice and blend weight is included on purpose: the declaration below holds
  // position once and no blend weight.
  vs.inputs = {{D3DDECLUSAGE_POSITION, 0},
               {D3DDECLUSAGE_COLOR, 0},
               {D3DDECLUSAGE_TEXCOORD, 2},
               {D3DDECLUSAGE_BLENDWEIGHT, 0},
               {D3DDECLUSAGE_POSITION, 0}};
  // The program has to be registered before the load, because the effect text refers to it by
  // name.
  plD3DX9RegisterEffectProgram(vs);
  WriteFile("Prog.fx", "technique T { pass { VertexShader = compile vs_1_1 FXShaderTestVS(); } pass { } }\n");
  shdFXShader shader(Cache());
  ASSERT_TRUE(shader.LoadEffect("Prog.fx", nullptr));
  std::vector<std::pair<u32, u32>> elements;
  // Stream 0xFF marks the end of a declaration and is not an element. Just usage and type are
  // kept, so the usage index 2 of the texture coordinate is not compared.
  for (const D3DVERTEXELEMENT9& e : shader.GetDeclaration().GetElements())
    if (e.Stream != 0xFF) elements.push_back({e.Usage, e.Type});
  const std::vector<std::pair<u32, u32>> expected = {{D3DDECLUSAGE_POSITION, D3DDECLTYPE_FLOAT3},
                                                     {D3DDECLUSAGE_COLOR, D3DDECLTYPE_D3DCOLOR},
                                                     {D3DDECLUSAGE_TEXCOORD, D3DDECLTYPE_FLOAT2}};
  EXPECT_EQ(elements, expected);
}

// A quad through a fixed-function technique of an effect file, against the
// same quad with the same states set directly, and against the colour the
// blend gives by hand.
TEST_F(FXShader, AQuadThroughAnEffectLooksLikeTheSameStatesSetDirectly) {
  WriteFile("Blend.fx",
            "technique T { pass {\n"
            "  AlphaBlendEnable = true; SrcBlend = SrcAlpha; DestBlend = InvSrcAlpha;\n"
            "  TextureFactor = 0x80FF4000; Lighting = false; CullMode = None; ZEnable = false;\n"
            "  ColorOp[0] = SelectArg1; ColorArg1[0] = TFactor;\n"
            "  AlphaOp[0] = SelectArg1; AlphaArg1[0] = TFactor;\n"
            "} }\n");
  struct Vertex {
    float x, y, z, rhw;
    DWORD color;
  };
  // The corners are in screen space, and the vertex colour is 0, so colour in the quad can come
  // only from the texture factor.
  const Vertex quad[4] = {
      {100, 100, 0.5f, 1, 0}, {300, 100, 0.5f, 1, 0}, {100, 250, 0.5f, 1, 0}, {300, 250, 0.5f, 1, 0}};
  IDirect3DDevice9* device = m_engine->GetDevice();
  auto draw = [&](auto&& setStates) {
    device->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF0000FF, 1.f, 0);
    device->BeginScene();
    setStates();
    device->SetFVF(D3DFVF_XYZRHW | D3DFVF_DIFFUSE);
    device->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, quad, sizeof(Vertex));
    device->EndScene();
    std::vector<DWORD> pixels;
    // The grid goes 10 pixels beyond the quad on its left and top sides and some way past the
    // other two, so the comparison covers the edges and the background too.
    for (int y = 90; y < 260; y += 5)
      for (int x = 90; x < 310; x += 5) pixels.push_back(Pixel(x, y));
    return pixels;
  };

  shdFXShader shader(Cache());
  ASSERT_TRUE(shader.LoadEffect("Blend.fx", nullptr));
  shader.AddPass(std::make_shared<shdPass>(Cache()));
  // End is called before the quad is drawn, so this image also depends on the pass states staying
  // on the device after the effect has ended.
  const std::vector<DWORD> throughEffect = draw([&] {
    ASSERT_EQ(shader.Begin(nullptr), 1u);
    shader.ActivatePass(0);
    shader.End();
  });
  // Takes the effect's states away first; otherwise the direct draw could match just by inheriting
  // them.
  Cache()->ResetDefaults();
  const std::vector<DWORD> direct = draw([&] {
    device->SetRenderState(D3DRS_ALPHABLENDENABLE, TRUE);
    device->SetRenderState(D3DRS_SRCBLEND, D3DBLEND_SRCALPHA);
    device->SetRenderState(D3DRS_DESTBLEND, D3DBLEND_INVSRCALPHA);
    device->SetRenderState(D3DRS_TEXTUREFACTOR, 0x80FF4000);
    device->SetRenderState(D3DRS_LIGHTING, FALSE);
    device->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
    device->SetRenderState(D3DRS_ZENABLE, FALSE);
    device->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_SELECTARG1);
    device->SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_TFACTOR);
    device->SetTextureStageState(0, D3DTSS_ALPHAOP, D3DTOP_SELECTARG1);
    device->SetTextureStageState(0, D3DTSS_ALPHAARG1, D3DTA_TFACTOR);
  });
  EXPECT_EQ(throughEffect, direct);
  // 0x80 / 255 of (255, 64, 0) over (0, 0, 255).
  const double a = 128.0 / 255.0;
  // With a = 128/255 this gives r = 128, g = 32 and b = 127. The checks allow a difference of 1
  // for the rounding of the blend.
  const int r = static_cast<int>(255 * a + 0.5), g = static_cast<int>(64 * a + 0.5),
            b = static_cast<int>(255 * (1 - a) + 0.5);
  const DWORD inside = Pixel(200, 175);
  EXPECT_NEAR(static_cast<int>((inside >> 16) & 0xFF), r, 1);
  EXPECT_NEAR(static_cast<int>((inside >> 8) & 0xFF), g, 1);
  EXPECT_NEAR(static_cast<int>(inside & 0xFF), b, 1);
  EXPECT_EQ(Pixel(95, 95), 0x0000FFu);
}

}  // namespace
