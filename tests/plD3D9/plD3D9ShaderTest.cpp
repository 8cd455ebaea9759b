/*
 * Checks how a device creates, binds and reads back vertex and pixel shaders and their float
 * constants, using tiny hand-written token streams. The pixel shader model comes from the
 * adapter's caps, so the fixture raises them before a test body creates its device. A program of
 * the wrong kind or of too high a version is refused, and the version also sets how many pixel
 * constants exist. A reset empties bindings and constants but leaves the shader objects with the
 * application.
 */
#include <gtest/gtest.h>

#include <vector>

#include "D3D9/plD3D9ShaderTokens.h"
#include "plD3D9Fixture.h"

namespace {

// An adapter with pixel shader model 2: the default adapter has no pixel
// shaders.
class Shaders : public plD3D9Fixture {
 protected:
  void SetUp() override {
    plD3D9Fixture::SetUp();
    for (plD3D9::DeviceTypeConfig& type : plD3D9::Machine().adapters[0].devices)
      type.caps.PixelShaderVersion = D3DPS_VERSION(2, 0);
  }
};

// "ps.1.1 / tex t0 / mov r0, t0" and "vs.1.1 / mov oPos, v0" as tokens.
const DWORD kPixelProgram[] = {0xFFFF0101, D3DSIO_TEX, 0xB00F0000, D3DSIO_MOV, 0x800F0000, 0xB0E40000, D3DSHADER_END};
// The high word of the first token tells the kinds apart, 0xFFFF for pixel and 0xFFFE for vertex
// programs; the low word is the version, here 1.1.
const DWORD kVertexProgram[] = {0xFFFE0101, D3DSIO_MOV, 0xC00F0000, 0x90E40000, D3DSHADER_END};

TEST_F(Shaders, CreatedSetAndReadBack) {
  IDirect3DDevice9* device = Device();
  IDirect3DPixelShader9* ps = nullptr;
  IDirect3DVertexShader9* vs = nullptr;
  ASSERT_EQ(device->CreatePixelShader(kPixelProgram, &ps), D3D_OK);
  ASSERT_EQ(device->CreateVertexShader(kVertexProgram, &vs), D3D_OK);

  UINT size = 0;
  // A null buffer asks for the size alone, in bytes: 7 tokens give 28, so the vector gets 7
  // elements.
  EXPECT_EQ(ps->GetFunction(nullptr, &size), D3D_OK);
  EXPECT_EQ(size, sizeof(kPixelProgram));
  std::vector<DWORD> tokens(size / 4);
  EXPECT_EQ(ps->GetFunction(tokens.data(), &size), D3D_OK);
  EXPECT_EQ(tokens, std::vector<DWORD>(std::begin(kPixelProgram), std::end(kPixelProgram)));

  EXPECT_EQ(device->SetPixelShader(ps), D3D_OK);
  EXPECT_EQ(device->SetVertexShader(vs), D3D_OK);
  // The device's binding keeps them alive after the application lets go.
  EXPECT_EQ(ps->Release(), 0u);
  EXPECT_EQ(vs->Release(), 0u);
  IDirect3DPixelShader9* boundPs = nullptr;
  IDirect3DVertexShader9* boundVs = nullptr;
  EXPECT_EQ(device->GetPixelShader(&boundPs), D3D_OK);
  EXPECT_EQ(device->GetVertexShader(&boundVs), D3D_OK);
  EXPECT_EQ(boundPs, ps);
  EXPECT_EQ(boundVs, vs);
  // Each successful Get added a reference, which has to be given back.
  boundPs->Release();
  boundVs->Release();

  EXPECT_EQ(device->SetPixelShader(nullptr), D3D_OK);
  // boundPs still holds the old address here, so the null must have been written by the call.
  EXPECT_EQ(device->GetPixelShader(&boundPs), D3D_OK);
  EXPECT_EQ(boundPs, nullptr);
  EXPECT_EQ(device->SetVertexShader(nullptr), D3D_OK);
}

TEST_F(Shaders, BadProgramsAreRefused) {
  IDirect3DDevice9* device = Device();
  IDirect3DPixelShader9* ps = nullptr;
  IDirect3DVertexShader9* vs = nullptr;
  const DWORD ps30[] = {0xFFFF0300, D3DSHADER_END};
  EXPECT_EQ(device->CreatePixelShader(kVertexProgram, &ps), D3DERR_INVALIDCALL);  // a vertex program
  EXPECT_EQ(device->CreateVertexShader(kPixelProgram, &vs), D3DERR_INVALIDCALL);
  EXPECT_EQ(device->CreatePixelShader(ps30, &ps), D3DERR_INVALIDCALL);  // above the device's 2.0
  EXPECT_EQ(device->CreatePixelShader(nullptr, &ps), D3DERR_INVALIDCALL);
  EXPECT_EQ(ps, nullptr);
  EXPECT_EQ(vs, nullptr);
}

TEST_F(Shaders, PixelShaderVersionOfTheAdapter) {
  // Lowered before Device(), overriding the 2.0 of SetUp, so that a 2.0 program is now too high.
  for (plD3D9::DeviceTypeConfig& type : plD3D9::Machine().adapters[0].devices)
    type.caps.PixelShaderVersion = D3DPS_VERSION(1, 1);
  IDirect3DDevice9* device = Device();
  IDirect3DPixelShader9* ps = nullptr;
  const DWORD ps20[] = {0xFFFF0200, D3DSHADER_END};
  EXPECT_EQ(device->CreatePixelShader(ps20, &ps), D3DERR_INVALIDCALL);
  ASSERT_EQ(device->CreatePixelShader(kPixelProgram, &ps), D3D_OK);
  ps->Release();
  // Eight pixel constants below version 2.0.
  const float c[4] = {1, 2, 3, 4};
  // Registers count from 0, so 7 is the last of the eight.
  EXPECT_EQ(device->SetPixelShaderConstantF(7, c, 1), D3D_OK);
  EXPECT_EQ(device->SetPixelShaderConstantF(8, c, 1), D3DERR_INVALIDCALL);
}

TEST_F(Shaders, ConstantsStoredAndReadable) {
  IDirect3DDevice9* device = Device();
  const float three[12] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12};
  EXPECT_EQ(device->SetPixelShaderConstantF(0, three, 3), D3D_OK);
  // 254 and 255 are the last two vertex registers; 255 gets the second group of four, 5 to 8,
  // which is read back alone below.
  EXPECT_EQ(device->SetVertexShaderConstantF(254, three, 2), D3D_OK);
  float back[12] = {};
  EXPECT_EQ(device->GetPixelShaderConstantF(0, back, 3), D3D_OK);
  EXPECT_EQ(std::vector<float>(back, back + 12), std::vector<float>(three, three + 12));
  EXPECT_EQ(device->GetVertexShaderConstantF(255, back, 1), D3D_OK);
  EXPECT_EQ(std::vector<float>(back, back + 4), std::vector<float>(three + 4, three + 8));
  // Registers not written read 0.
  EXPECT_EQ(device->GetPixelShaderConstantF(3, back, 1), D3D_OK);
  EXPECT_EQ(std::vector<float>(back, back + 4), std::vector<float>(4, 0.f));

  // Beyond the register file: 32 pixel constants in 2.0, 256 vertex ones.
  EXPECT_EQ(device->SetPixelShaderConstantF(31, three, 2), D3DERR_INVALIDCALL);
  // Start and count are checked together: 255 is valid, but two registers from there would need
  // 256 as well.
  EXPECT_EQ(device->SetVertexShaderConstantF(255, three, 2), D3DERR_INVALIDCALL);
  // Start plus count wraps to 0 in 32 bits here, so a check on the sum alone would let it through.
  EXPECT_EQ(device->GetVertexShaderConstantF(0xFFFFFFFF, back, 1), D3DERR_INVALIDCALL);
  EXPECT_EQ(device->SetPixelShaderConstantF(0, nullptr, 1), D3DERR_INVALIDCALL);
}

TEST_F(Shaders, ResetClearsBindingsAndConstants) {
  IDirect3DDevice9* device = Device();
  IDirect3DPixelShader9* ps = nullptr;
  ASSERT_EQ(device->CreatePixelShader(kPixelProgram, &ps), D3D_OK);
  EXPECT_EQ(device->SetPixelShader(ps), D3D_OK);
  const float c[4] = {1, 2, 3, 4};
  EXPECT_EQ(device->SetPixelShaderConstantF(1, c, 1), D3D_OK);
  // Reset takes a pointer it may write through, so it gets a copy and the fixture's m_pp stays as
  // it was.
  D3DPRESENT_PARAMETERS pp = m_pp;
  ASSERT_EQ(device->Reset(&pp), D3D_OK);  // shaders do not hold a reset back
  // Starts non-null, and the floats below start at 9, so the null and the 0 must come from the
  // device.
  IDirect3DPixelShader9* bound = ps;
  EXPECT_EQ(device->GetPixelShader(&bound), D3D_OK);
  EXPECT_EQ(bound, nullptr);
  float back[4] = {9, 9, 9, 9};
  EXPECT_EQ(device->GetPixelShaderConstantF(1, back, 1), D3D_OK);
  EXPECT_EQ(back[0], 0.f);
  EXPECT_EQ(ps->Release(), 0u);
}

}  // namespace
