// Programs drawn by the software device: version 1 pixel shaders run
// through its interpreter, native programs through their code. Each picture
// is worked out here from the texels and constants.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <string>

#include "BackBuffer.h"
#include "D3D9/plD3D9.h"
#include "D3D9/plD3D9Config.h"
#include "D3D9/plD3D9Program.h"
#include "D3D9/plD3D9ShaderTokens.h"
#include "D3DX9/plD3DX9Shader.h"

namespace {

using Colour = std::array<float, 4>;  // r, g, b, a in 0..1

// The target is kSize by kSize, and DrawQuad spans its texture coordinates over that width, so
// pixel x sees u = x / 8.
constexpr int kSize = 8;
// The four channels differ within each texel and between the two texels, so a swapped channel or
// stage changes the picture.
constexpr DWORD kTexel0 = 0x80408AC0u;  // a, r, g, b
constexpr DWORD kTexel1 = 0x40302010u;
constexpr DWORD kClear = 0xFF112233u;

Colour Unpack(DWORD c) {
  return {((c >> 16) & 255) / 255.f, ((c >> 8) & 255) / 255.f, (c & 255) / 255.f, (c >> 24) / 255.f};
}

// Undoes Unpack for values in 0..1. Values outside are clamped first, as the target stores them:
// -0.2 packs as 0 and 1.5 as 255. The tables of expected colours can therefore hold raw sums and
// differences.
DWORD Pack(const Colour& c) {
  DWORD out = 0;
  const int shifts[4] = {16, 8, 0, 24};
  for (int k = 0; k < 4; ++k) out |= static_cast<DWORD>(std::lround(std::clamp(c[k], 0.f, 1.f) * 255.f)) << shifts[k];
  return out;
}

// Must match the vertex format DrawQuad sets, D3DFVF_XYZRHW with two sets of two coordinates:
// eight floats, whose size is also passed as the stride.
struct Vertex {
  float x, y, z, rhw;
  float u0, v0, u1, v1;
};

class ProgramDraw : public ::testing::Test {
 protected:
  // The shader versions are changed after the reset, which would undo them, and before the
  // interface and device are created. If a creation call fails, the test body is skipped but
  // TearDown still runs, so the members start as null and are checked there.
  void SetUp() override {
    plD3D9::ResetMachine();
    for (plD3D9::DeviceTypeConfig& type : plD3D9::Machine().adapters[0].devices) {
      type.caps.PixelShaderVersion = D3DPS_VERSION(1, 1);
      type.caps.VertexShaderVersion = D3DVS_VERSION(1, 1);
    }
    m_d3d = Direct3DCreate9(D3D_SDK_VERSION);
    D3DPRESENT_PARAMETERS pp{};
    pp.Windowed = TRUE;
    pp.BackBufferWidth = kSize;
    pp.BackBufferHeight = kSize;
    pp.BackBufferFormat = D3DFMT_A8R8G8B8;
    pp.SwapEffect = D3DSWAPEFFECT_DISCARD;
    // The pictures are read back from the back buffer, which Direct3D lets a program lock only
    // with this flag.
    pp.Flags = D3DPRESENTFLAG_LOCKABLE_BACKBUFFER;
    pp.hDeviceWindow = reinterpret_cast<HWND>(0x1000);
    ASSERT_EQ(
        m_d3d->CreateDevice(0, D3DDEVTYPE_HAL, pp.hDeviceWindow, D3DCREATE_HARDWARE_VERTEXPROCESSING, &pp, &m_device),
        D3D_OK);
    // With culling and the depth test off, neither the winding of the quads nor their depth of 0.5
    // can keep a pixel from being drawn.
    m_device->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
    m_device->SetRenderState(D3DRS_ZENABLE, FALSE);
    for (DWORD stage = 0; stage < 2; ++stage) {
      m_textures[stage] = Solid(stage == 0 ? kTexel0 : kTexel1);
      m_device->SetTexture(stage, m_textures[stage]);
    }
  }
  // Textures go before the device and the device before the interface that made it. The final
  // reset takes back the shader versions SetUp changed, so that later tests start from the default
  // machine.
  void TearDown() override {
    for (IDirect3DTexture9* t : m_textures)
      if (t) t->Release();
    if (m_device) m_device->Release();
    if (m_d3d) m_d3d->Release();
    plD3D9::ResetMachine();
  }

  // Fills the single level with one colour, so a sample gives the same texel whatever the
  // coordinates or filter. The caller owns the returned reference.
  IDirect3DTexture9* Solid(DWORD argb) {
    IDirect3DTexture9* t = nullptr;
    EXPECT_EQ(m_device->CreateTexture(4, 4, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &t, nullptr), D3D_OK);
    D3DLOCKED_RECT r{};
    EXPECT_EQ(t->LockRect(0, &r, nullptr, 0), D3D_OK);
    // Pitch counts bytes while the pointer steps in DWORDs, hence the division: with a pitch of
    // 16, row 2 starts at element 8.
    for (int y = 0; y < 4; ++y)
      for (int x = 0; x < 4; ++x) static_cast<DWORD*>(r.pBits)[y * r.Pitch / 4 + x] = argb;
    t->UnlockRect(0);
    return t;
  }

  // Assembles the text and creates the shader from its tokens, which can be released as soon as
  // the shader exists. A failure is recorded and null comes back, so callers assert on the result
  // before drawing. They also release it.
  IDirect3DPixelShader9* Program(const std::string& text) {
    LPD3DXBUFFER tokens = nullptr;
    EXPECT_EQ(D3DXAssembleShader(text.c_str(), static_cast<UINT>(text.size()), nullptr, nullptr, 0, &tokens, nullptr),
              D3D_OK)
        << text;
    IDirect3DPixelShader9* shader = nullptr;
    if (tokens) {
      EXPECT_EQ(m_device->CreatePixelShader(static_cast<const DWORD*>(tokens->GetBufferPointer()), &shader), D3D_OK);
      tokens->Release();
    }
    return shader;
  }

  // A pre-transformed quad over the whole target.
  void DrawQuad() {
    const float s = static_cast<float>(kSize);
    // Strip order: top left, top right, bottom left, bottom right give two triangles that share a
    // diagonal. With rhw at 1 the coordinates are interpolated without perspective.
    const Vertex quad[4] = {{0, 0, 0.5f, 1, 0, 0, 0, 0},
                            {s, 0, 0.5f, 1, 1, 0, 1, 0},
                            {0, s, 0.5f, 1, 0, 1, 0, 1},
                            {s, s, 0.5f, 1, 1, 1, 1, 1}};
    m_device->SetFVF(D3DFVF_XYZRHW | D3DFVF_TEX2);
    m_device->BeginScene();
    EXPECT_EQ(m_device->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, quad, sizeof(Vertex)), D3D_OK);
    m_device->EndScene();
  }

  DWORD Pixel(int x, int y) { return TestSupport::BackBufferPixel(m_device, x, y); }

  // Compares channel by channel, allowing one step of rounding. A single difference of the whole
  // values would mislead: 0x0100 and 0x00FF differ by 1, yet their lowest channels differ by 255.
  static void ExpectNear(DWORD got, DWORD want, const std::string& what) {
    for (int shift : {24, 16, 8, 0})
      EXPECT_NEAR(static_cast<int>((got >> shift) & 255), static_cast<int>((want >> shift) & 255), 1)
          << what << std::hex << " got " << got << " want " << want;
  }

  IDirect3D9* m_d3d = nullptr;
  IDirect3DDevice9* m_device = nullptr;
  IDirect3DTexture9* m_textures[2] = {};
};

// Each case runs one body after a common header that loads both textures, and compares a pixel
// with the same sum done here on floats.
TEST_F(ProgramDraw, VersionOneInstructionsAndModifiers) {
  const Colour t0 = Unpack(kTexel0), t1 = Unpack(kTexel1);
  const Colour c0 = {0.25f, 0.5f, 0.75f, 0.5f};
  ASSERT_EQ(m_device->SetPixelShaderConstantF(0, c0.data(), 1), D3D_OK);
  // Builds a colour by calling f with the channel index 0 to 3, in the order r, g, b, a.
  const auto each = [](auto f) {
    Colour out;
    for (int k = 0; k < 4; ++k) out[k] = f(k);
    return out;
  };
  // dp3 sums r, g and b but not alpha, about 0.162 here, and writes the sum to all four channels.
  const float dot = t0[0] * t1[0] + t0[1] * t1[1] + t0[2] * t1[2];
  // _bx2 maps each channel from 0..1 to -1..1 before the product. The sum is about -0.19 here, so
  // the case that multiplies it by four packs to 0 in each channel.
  const float signedDot =
      (2 * t0[0] - 1) * (2 * t1[0] - 1) + (2 * t0[1] - 1) * (2 * t1[1] - 1) + (2 * t0[2] - 1) * (2 * t1[2] - 1);
  const struct {
    const char* body;
    Colour expected;
  } cases[] = {
      {"add r0, t0, t1", each([&](int k) { return t0[k] + t1[k]; })},
      {"sub r0, t0, t1", each([&](int k) { return t0[k] - t1[k]; })},
      {"mul_x2 r0, t0, t1", each([&](int k) { return 2 * t0[k] * t1[k]; })},
      {"mad r0, t0, c0, t1", each([&](int k) { return t0[k] * c0[k] + t1[k]; })},
      {"lrp r0, c0, t0, t1", each([&](int k) { return c0[k] * t0[k] + (1 - c0[k]) * t1[k]; })},
      {"dp3 r0, t0, t1", Colour{dot, dot, dot, dot}},
      {"dp3_x4 r0, t0_bx2, t1_bx2", each([&](int) { return 4 * signedDot; })},
      {"mov r0, 1-t0", each([&](int k) { return 1 - t0[k]; })},
      {"mov_d2 r0, t0", each([&](int k) { return t0[k] / 2; })},
      {"add r0, t0_bias, -t1", each([&](int k) { return t0[k] - 0.5f - t1[k]; })},
      {"def c1, 0.5, 1.0, 0.25, 1.0\nmul r0, t0, c1", each([&](int k) {
         // The same four numbers as in the def line of this case; the two must be changed
         // together.
         return t0[k] * std::array<float, 4>{0.5f, 1.f, 0.25f, 1.f}[k];
       })},
      {"mul r0, t0, t1.a", each([&](int k) { return t0[k] * t1[3]; })},
      {"mov r1, t0\nmul_x4_sat r1, r1, c0\nadd r0, r1, t1",
       each([&](int k) { return std::clamp(4 * t0[k] * c0[k], 0.f, 1.f) + t1[k]; })},
      {"mov r0.rgb, t0\n+mov r0.a, t1", Colour{t0[0], t0[1], t0[2], t1[3]}},
  };
  for (const auto& c : cases) {
    IDirect3DPixelShader9* shader = Program(std::string("ps.1.1\ntex t0\ntex t1\n") + c.body + "\n");
    ASSERT_NE(shader, nullptr) << c.body;
    // Clearing before each case keeps the picture of the one before from passing for this one.
    m_device->Clear(0, nullptr, D3DCLEAR_TARGET, kClear, 1.f, 0);
    m_device->SetPixelShader(shader);
    DrawQuad();
    m_device->SetPixelShader(nullptr);
    shader->Release();
    // The textures are solid, so one pixel inside the quad stands for the whole picture.
    ExpectNear(Pixel(2, 5), Pack(c.expected), c.body);
  }
}

TEST_F(ProgramDraw, CoordinatesAndBlendingFollowTheProgram) {
  // texcoord hands the interpolated set on: across the quad u runs 0..1.
  IDirect3DPixelShader9* shader = Program("ps.1.1\ntexcoord t0\nmov r0, t0\n");
  ASSERT_NE(shader, nullptr);
  m_device->Clear(0, nullptr, D3DCLEAR_TARGET, kClear, 1.f, 0);
  m_device->SetPixelShader(shader);
  // The result blends over the target as the render states say.
  m_device->SetRenderState(D3DRS_ALPHABLENDENABLE, TRUE);
  // One and one make the blend a plain sum of the program's result and the cleared target.
  m_device->SetRenderState(D3DRS_SRCBLEND, D3DBLEND_ONE);
  m_device->SetRenderState(D3DRS_DESTBLEND, D3DBLEND_ONE);
  DrawQuad();
  m_device->SetPixelShader(nullptr);
  shader->Release();
  const Colour clear = Unpack(kClear);
  for (int x : {0, 3, 7}) {
    // Pixel centres lie on whole coordinates, as on the platform.
    const float u = static_cast<float>(x) / kSize, v = 4.f / kSize;
    // At x = 3, u is 0.375 and red is 17 / 255 + 0.375, about 0.44. Blue keeps the cleared value
    // because a set of two coordinates adds nothing there, and alpha is full already.
    ExpectNear(Pixel(x, 4), Pack({clear[0] + u, clear[1] + v, clear[2], 1.f}), "texcoord at " + std::to_string(x));
  }
}

TEST_F(ProgramDraw, ProgramsTheDeviceCannotRunDrawNothing) {
  // texkill is not among the instructions the interpreter runs.
  IDirect3DPixelShader9* shader = Program("ps.1.1\ntexkill t0\nmov r0, v0\n");
  // Assembling and creating the program succeed, and DrawQuad expects D3D_OK from the draw as
  // well; the untouched target is the one sign that nothing ran.
  ASSERT_NE(shader, nullptr);
  m_device->Clear(0, nullptr, D3DCLEAR_TARGET, kClear, 1.f, 0);
  m_device->SetPixelShader(shader);
  DrawQuad();
  m_device->SetPixelShader(nullptr);
  shader->Release();
  EXPECT_EQ(Pixel(4, 4), kClear);
}

// Native code: the vertex program places the quad from a unit square and
// hands its colour on; the pixel program halves the colour and samples
// stage 1 into alpha.
void UnitSquare(plD3D9VertexProgramIO& io, const float* constants) {
  // Maps 0..1 to clip space. Y is flipped because clip space points up: input (0, 0) lands at (-1,
  // 1), the top left.
  io.position[0] = io.input[0][0] * 2.f - 1.f;
  io.position[1] = 1.f - io.input[0][1] * 2.f;
  io.position[2] = 0.5f;
  io.position[3] = 1.f;
  for (int k = 0; k < 4; ++k) io.color[0][k] = constants[k];
}

void HalfAndAlpha(plD3D9PixelProgramIO& io, const float*, const plD3D9ProgramSampler& sampler) {
  float texel[4];
  // The middle of the texture; stage 1 is solid, so another place would give the same alpha.
  const float at[3] = {0.5f, 0.5f, 0.f};
  sampler.Sample(1, at, texel);
  for (int k = 0; k < 3; ++k) io.out[k] = io.color[0][k] * 0.5f;
  io.out[3] = texel[3];
}

TEST_F(ProgramDraw, NativeProgramsRunTheirCode) {
  // The declaration puts the position into v0, which the code reads as io.input[0]. The pixel
  // program has no instructions between version and end, so what it draws comes from the attached
  // function.
  const DWORD vsTokens[] = {D3DVS_VERSION(1, 1), D3DSIO_DCL, 0x80000000u, 0x900F0000u, D3DSHADER_END};
  const DWORD psTokens[] = {D3DPS_VERSION(1, 1), D3DSHADER_END};
  IDirect3DVertexShader9* vs = nullptr;
  IDirect3DPixelShader9* ps = nullptr;
  ASSERT_EQ(m_device->CreateVertexShader(vsTokens, &vs), D3D_OK);
  ASSERT_EQ(m_device->CreatePixelShader(psTokens, &ps), D3D_OK);
  const float colour[4] = {0.8f, 0.4f, 0.2f, 1.f};
  m_device->SetVertexShaderConstantF(0, colour, 1);
  struct P {
    float x, y, z;
  };
  const P square[4] = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {1, 1, 0}};
  // Sets the whole state and clears it again, so the same call can run before and after the code
  // is attached.
  const auto draw = [&] {
    m_device->Clear(0, nullptr, D3DCLEAR_TARGET, kClear, 1.f, 0);
    m_device->SetFVF(D3DFVF_XYZ);
    m_device->SetVertexShader(vs);
    m_device->SetPixelShader(ps);
    m_device->BeginScene();
    m_device->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, square, sizeof(P));
    m_device->EndScene();
    m_device->SetVertexShader(nullptr);
    m_device->SetPixelShader(nullptr);
  };
  // Without code the device keeps the programs but draws nothing.
  draw();
  EXPECT_EQ(Pixel(4, 4), kClear);
  ASSERT_TRUE(plD3D9AttachVertexProgram(vs, UnitSquare));
  ASSERT_TRUE(plD3D9AttachPixelProgram(ps, HalfAndAlpha, 2));
  draw();
  ExpectNear(Pixel(4, 4), Pack({0.4f, 0.2f, 0.1f, Unpack(kTexel1)[3]}), "native");
  // The bottom left pixel shows that the unit square was stretched over the whole target.
  ExpectNear(Pixel(0, 7), Pack({0.4f, 0.2f, 0.1f, Unpack(kTexel1)[3]}), "native corner");
  vs->Release();
  ps->Release();
}

}  // namespace
