/*
 * Assembles shader text on a Direct3D 9 device with chosen capabilities, then reads the device's
 * state back to see what applying a shader changed. The capabilities have to be set before the
 * device is created, because they decide which shader versions it accepts. Shader objects live
 * inside the test bodies and are gone before teardown, which expects the last reference to the
 * device to be its own. The material and include-folder checks at the end need no device.
 */
#include <gtest/gtest.h>

#include <cstddef>
#include <memory>
#include <vector>

#include "D3D9/plD3D9Config.h"
#include "Graph3D/Disp/dispEffectInclude.h"
#include "Graph3D/Shader/shdAsmShader.h"
#include "Graph3D/Shader/shdMaterial.h"
#include "Graph3D/Shader/shdPixelShaderBank.h"

namespace {

// The program reads one constant, c0. The tests give it up to three, since the number of registers
// written follows the length of the list and not what the program uses.
const char kGrayScaleTint[] = "ps.1.1\ntex t0\ndp3 r0, t0, v0\nmul_x4 r0, r0, c0\n";
const char kShadowProgram[] =
    "ps.2.0 \ndef c0, 1.0, -0.04, 0.0, 0.0\ndcl t0.rg\ndcl_2d s0\ntexld r1, t0, s0\nmad r0, c0.r, r1.a, c0.g\nmov "
    "oC0, c1\ntexkill r0\n";
const char kLeafProgram[] =
    "vs.1.1\ndcl_position\t\tv0\ndcl_normal\t\t\tv3\ndcl_texcoord0\t\tv7\ndcl_texcoord1\t\tv8\ndcl_texcoord2\t\tv9\nmov"
    "\t\toT0.xy,\tv7\nmov\t\ta0.x,\tv8.x\nm4x4\t\tr1,\t\tv0,\t\t\tc[54+a0.x]\nsub\t\tr2,\t\tr1,\t\t\tv0\nmov\t\tr3.x,"
    "\tv8.y\nmad"
    "\t\tr0,\t\tr2,\t\t\tr3.x,\t\tv0\nmov\t\ta0.x,\tv9.x\nmul\t\tr1,\t\tc[a0.x],\tv9.y\nadd\t\tr0,\t\tr1,"
    "\t\t\tr0\nadd\t\tr0,"
    "\t\tc[52],\t\tr0\nm4x4\t\toPos,\tr0,\t\t\tc[0]\nmov\t\tr1,\t\tc[74]\nmul\t\tr5,\t\tc[73],\t\tr1\nmov\t\tr4,\t\tc["
    "72]\ndp3"
    "\t\tr2.x,   v3,\t\t\tc[71]\nmax\t\tr2.x,\tr2.x,\t\tc[70].x\nmad\t\toD0,\tr2.x,\t\tr5,\t\t\tr4\n";

// On an adapter with pixel shader model 2 (the default one has no pixel
// shaders).
class AsmShaders : public ::testing::Test {
 protected:
  void SetUp() override {
    // The machine description is shared by all tests, so it is reset first to drop what an earlier
    // test configured, and again in teardown.
    plD3D9::ResetMachine();
    for (plD3D9::DeviceTypeConfig& type : plD3D9::Machine().adapters[0].devices)
      type.caps.PixelShaderVersion = D3DPS_VERSION(2, 0);
  }
  void TearDown() override {
    if (m_device) {
      // A count of zero proves that no shader or binding still holds the device. A shader that
      // forgot to release its reference would show up here.
      EXPECT_EQ(m_device->Release(), 0u);
    }
    if (m_d3d) m_d3d->Release();
    plD3D9::ResetMachine();
  }
  // Creates the device and stores it for teardown. It is called once per test, after any change to
  // the capabilities; a second call would overwrite the pointers that teardown releases.
  IDirect3DDevice9* Device() {
    m_d3d = Direct3DCreate9(D3D_SDK_VERSION);
    D3DPRESENT_PARAMETERS pp{};
    pp.Windowed = TRUE;
    pp.SwapEffect = D3DSWAPEFFECT_DISCARD;
    pp.hDeviceWindow = reinterpret_cast<HWND>(0x1000);
    EXPECT_EQ(
        m_d3d->CreateDevice(0, D3DDEVTYPE_HAL, pp.hDeviceWindow, D3DCREATE_HARDWARE_VERTEXPROCESSING, &pp, &m_device),
        D3D_OK);
    return m_device;
  }
  std::vector<float> PixelConstant(UINT i) {
    std::vector<float> v(4);
    m_device->GetPixelShaderConstantF(i, v.data(), 1);
    return v;
  }
  // Returns the bound shader, or null, for comparison only: the caller gets no reference and must
  // not release it.
  IDirect3DPixelShader9* BoundPixelShader() {
    IDirect3DPixelShader9* bound = nullptr;
    m_device->GetPixelShader(&bound);
    if (bound) bound->Release();  // the device's binding keeps it
    return bound;
  }

  IDirect3D9* m_d3d = nullptr;
  IDirect3DDevice9* m_device = nullptr;
};

TEST_F(AsmShaders, PixelShaderSetsItselfThenOneRegisterPerConstant) {
  IDirect3DDevice9* device = Device();
  const float before[4] = {9, 9, 9, 9};
  // Register 3 is the first one after the three constants set below. Its marker value must
  // survive, which shows that Apply writes no further than the list.
  device->SetPixelShaderConstantF(3, before, 1);
  {
    shdAsmPixelShader tint(device, kGrayScaleTint);
    ASSERT_NE(tint.GetShader(), nullptr);
    tint.GetConstants() = {{0.25f, 0.5f, 0.75f, 1.f}, {1, 2, 3, 4}, {5, 6, 7, 8}};
    tint.Apply();
    EXPECT_EQ(BoundPixelShader(), tint.GetShader());
    EXPECT_EQ(PixelConstant(0), (std::vector<float>{0.25f, 0.5f, 0.75f, 1.f}));
    EXPECT_EQ(PixelConstant(1), (std::vector<float>{1, 2, 3, 4}));
    EXPECT_EQ(PixelConstant(2), (std::vector<float>{5, 6, 7, 8}));
    EXPECT_EQ(PixelConstant(3), (std::vector<float>{9, 9, 9, 9}));
    // Unbinds the shader while it still exists, so the device holds no binding to it when the
    // block destroys it.
    device->SetPixelShader(nullptr);
  }
}

TEST_F(AsmShaders, EmptyConstantListOnlySetsTheShader) {
  IDirect3DDevice9* device = Device();
  const float before[4] = {9, 8, 7, 6};
  device->SetPixelShaderConstantF(0, before, 1);
  shdAsmPixelShader tint(device, kGrayScaleTint);
  EXPECT_TRUE(tint.GetConstants().empty());
  tint.Apply();
  EXPECT_EQ(BoundPixelShader(), tint.GetShader());
  EXPECT_EQ(PixelConstant(0), (std::vector<float>{9, 8, 7, 6}));
  device->SetPixelShader(nullptr);
}

TEST_F(AsmShaders, TextThatDoesNotAssembleHoldsNoShader) {
  IDirect3DDevice9* device = Device();
  shdAsmPixelShader good(device, kGrayScaleTint);
  // A working shader is bound first. Otherwise the null binding expected below could just mean
  // that nothing had ever been set.
  good.Apply();
  shdAsmPixelShader bad(device, "ps.1.1\ntex t0\nfrobnicate r0, t0\n");
  EXPECT_EQ(bad.GetShader(), nullptr);
  bad.Apply();  // sets no pixel shader
  EXPECT_EQ(BoundPixelShader(), nullptr);
  shdAsmVertexShader badVertex(device, "vs.1.1\nmov oPos, q0\n");
  EXPECT_EQ(badVertex.GetShader(), nullptr);
}

TEST_F(AsmShaders, ShippedProgramsOnTheDevice) {
  IDirect3DDevice9* device = Device();
  shdAsmVertexShader leaf(device, kLeafProgram);
  ASSERT_NE(leaf.GetShader(), nullptr);
  device->SetVertexShader(leaf.GetShader());
  IDirect3DVertexShader9* bound = nullptr;
  device->GetVertexShader(&bound);
  EXPECT_EQ(bound, leaf.GetShader());
  // GetVertexShader adds a reference for its caller. Without this release the shader would outlive
  // its owner and the device count in teardown would not reach zero.
  if (bound) bound->Release();
  device->SetVertexShader(nullptr);

  shdAsmPixelShader shadow(device, kShadowProgram);
  EXPECT_NE(shadow.GetShader(), nullptr);
}

TEST_F(AsmShaders, AdapterWithPixelShader11RefusesVersion2) {
  // Lowers the version that SetUp chose, before Device() is called. The shadow program, accepted
  // on a version 2.0 adapter, must now be refused, while the 1.1 program still works.
  for (plD3D9::DeviceTypeConfig& type : plD3D9::Machine().adapters[0].devices)
    type.caps.PixelShaderVersion = D3DPS_VERSION(1, 1);
  IDirect3DDevice9* device = Device();
  shdAsmPixelShader shadow(device, kShadowProgram);
  EXPECT_EQ(shadow.GetShader(), nullptr);
  shdAsmPixelShader tint(device, kGrayScaleTint);
  EXPECT_NE(tint.GetShader(), nullptr);
}

TEST_F(AsmShaders, PixelShaderBankKeepsOneCopyPerName) {
  IDirect3DDevice9* device = Device();
  shdPixelShaderBank bank;
  // The slot is a reference into the bank and starts without a shader; the caller fills it.
  // Looking up the same name again finds that entry and adds none.
  std::shared_ptr<shdPixelShader>& slot = bank.FindOrAdd(krString("GrayScaleTint"));
  slot = std::make_shared<shdPixelShader>(device, kGrayScaleTint);
  EXPECT_EQ(bank.FindOrAdd(krString("GrayScaleTint")), slot);
  EXPECT_EQ(bank.GetCount(), 1u);
  // The local slot is only a reference and owns nothing, so the bank is the sole owner and the
  // shader counts as unused. The slot must not be touched after this call.
  EXPECT_EQ(bank.ReleaseUnused(), 1u);
}

TEST(shdMaterial, PassDefaults) {
  const shdMaterial m;
  const D3DMATERIAL9 d = m.ToD3DMaterial();
  const float expected[] = {1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 0, 0, 0, 1, 64};
  // Walks the structure as 17 consecutive floats: four colours of four components each, then the
  // power of 64. Only the third group of colour values after the first, the emissive one, is black
  // with alpha 1.
  const float* got = &d.Diffuse.r;
  for (int i = 0; i < 17; ++i) EXPECT_EQ(got[i], expected[i]) << i;
  EXPECT_EQ(m.m_value, 0u);
  EXPECT_TRUE(m.m_list.empty());
  // Both structures must have Power at the same offset, so a field put in front of it would break
  // the common layout.
  EXPECT_EQ(offsetof(shdMaterial, Power), offsetof(D3DMATERIAL9, Power));
}

TEST(dispEffectInclude, ConstructedWithAnEmptyFolder) {
  dispEffectInclude include;
  EXPECT_STREQ(include.GetFolder().GetText(), "");
  include.SetFolder("Data\\Effects\\");
  EXPECT_STREQ(include.GetFolder().GetText(), "Data\\Effects\\");
}

}  // namespace
