// The post-effect engine: its render-target pool through a device reset,
// the layers' quads and passes, the copy layer, the texture copy and the
// clear effect, each drawn by the device and read back from the target.
#include <cstring>
#include <filesystem>

#include "D3D9/plD3D9Surface.h"
#include "Graph3D/Fx/fxEngine.h"
#include "Graph3D/Fx/fxHLSL.h"
#include "Graph3D/Fx/fxLayer.h"
#include "Graph3D/Fx/fxTextureCopyLayer.h"
#include "Graph3D/LowLevel/kgVertexDx.h"
#include "Graph3D/Shader/shdPass.h"
#include "Graph3D/Shader/shdShader.h"
#include "Graph3D/Shadow/kgShadowMap.h"
#include "Graph3D/Shadow/kgShadowMapCtrl.h"
#include "kgEngineFixture.h"

namespace {

class FxEngine : public kgEngineFixture {
 protected:
  // The engine on an adapter with or without pixel programs 1.1, with the
  // sample clear effect in the test's folder when asked.
  void StartEngine(bool clearEffect, bool pixelShaders = false) {
    for (plD3D9::DeviceTypeConfig& type : plD3D9::Machine().adapters[0].devices)
      type.caps.PixelShaderVersion = pixelShaders ? D3DPS_VERSION(1, 1) : 0;
    if (clearEffect) {
      std::filesystem::create_directories("Data/Shader");
      std::filesystem::copy_file(WENDREL_SAMPLE_DATA "/Shader/ClearFloatSurface.fx", "Data/Shader/ClearFloatSurface.fx",
                                 std::filesystem::copy_options::overwrite_existing);
    }
    ASSERT_TRUE(Start());
    ASSERT_NE(Fx(), nullptr);
  }
  fxEngine* Fx() { return m_engine->GetFxEngine(); }

  fxRenderTargetPtr Target(u32 width, u32 height) {
    fxRenderTargetPtr target;
    Fx()->GetRenderTarget(target, {width, height}, false);
    return target;
  }

  static D3DCOLOR Pixel(const fxRenderTargetPtr& target, u32 x, u32 y) {
    D3DCOLOR c = 0;
    std::memcpy(&c, plD3D9Surface::From(target->GetTexture()->GetColourSurface())->Span(x, y, 1), 4);
    return c;
  }

  // A square texture whose four quarters hold the four colours, top-left
  // first.
  static kgTexturePtr QuadrantTexture(u32 size, const D3DCOLOR colours[4]) {
    kgTexturePtr texture = kgMakeTexture(KR_NEW(krMEMCAT_GRAPH_IMAGES, kgTextureDx));
    texture->CreateEmpty(size, size, kgCT_A8R8G8B8, 1, false);
    void* bits = nullptr;
    i32 pitch = 0;
    D3DSURFACE_DESC desc{};
    EXPECT_TRUE(texture->LockLevel(0, &bits, &pitch, &desc));
    for (u32 y = 0; y < size; ++y)
      for (u32 x = 0; x < size; ++x) {
        const D3DCOLOR c = colours[(y >= size / 2 ? 2 : 0) + (x >= size / 2 ? 1 : 0)];
        std::memcpy(static_cast<u8*>(bits) + y * pitch + x * 4, &c, 4);
      }
    texture->Unlock();
    return texture;
  }

  // Texture coordinates of set `set` of the quad's four vertices.
  static std::vector<std::pair<f32, f32>> QuadCoords(kgVertexDx& quad, u32 set) {
    std::vector<std::pair<f32, f32>> out;
    const u8* data = static_cast<const u8*>(quad.LockRange(0, 0));
    const u32 offset = quad.GetOffset(kgOFFSET_TEXCOORD0 + set);
    for (u32 i = 0; i < 4 && data; ++i) {
      f32 uv[2];
      std::memcpy(uv, data + i * quad.GetStride() + offset, sizeof(uv));
      out.emplace_back(uv[0], uv[1]);
    }
    quad.Unlock();
    return out;
  }

  static void ExpectCorners(const std::vector<std::pair<f32, f32>>& uv, f32 low, f32 high) {
    ASSERT_EQ(uv.size(), 4u);
    const std::pair<f32, f32> expected[4] = {{low, low}, {high, low}, {high, high}, {low, high}};
    for (u32 i = 0; i < 4; ++i) {
      EXPECT_FLOAT_EQ(uv[i].first, expected[i].first) << "vertex " << i;
      EXPECT_FLOAT_EQ(uv[i].second, expected[i].second) << "vertex " << i;
    }
  }

  static constexpr D3DCOLOR kQuadrants[4] = {0xFFFF0000u, 0xFF00FF00u, 0xFF0000FFu, 0x80FFFFFFu};
};

TEST_F(FxEngine, PoolHandsOutOwnTargetsAndRemakesThemAfterReset) {
  StartEngine(false);
  fxRenderTargetPtr first = Target(64, 32);
  fxRenderTargetPtr second = Target(64, 32);
  fxRenderTargetPtr deep;
  Fx()->GetRenderTarget(deep, {16, 16}, true);
  fxRenderTargetPtr scaled = Target(8, 8);
  scaled->SetScale(0.5f);
  ASSERT_TRUE(first && second && deep);
  EXPECT_NE(first, second);
  EXPECT_TRUE(first->IsTaken() && second->IsTaken());
  EXPECT_EQ(Fx()->GetPool().size(), 4u);
  EXPECT_NE(deep->GetTexture()->GetDepthSurface(), nullptr);
  EXPECT_EQ(first->GetTexture()->GetDepthSurface(), nullptr);

  const kgRenderTextureDx* before = first->GetTexture();
  plD3D9::LoseDevices();
  m_engine->CheckDevice();
  plD3D9::RegainDevices();
  m_engine->CheckDevice();
  m_engine->CheckDevice();
  EXPECT_NE(first->GetTexture(), before);
  for (const fxRenderTargetPtr& t : {first, second}) {
    ASSERT_NE(t->GetTexture(), nullptr);
    EXPECT_EQ(t->GetWidth(), 64u);
    EXPECT_EQ(t->GetHeight(), 32u);
    D3DSURFACE_DESC desc{};
    t->GetTexture()->GetColourSurface()->GetDesc(&desc);
    EXPECT_EQ(desc.Format, D3DFMT_A8R8G8B8);
  }
  EXPECT_NE(deep->GetTexture()->GetDepthSurface(), nullptr);
  // A scaled target follows the back buffer (800 x 600).
  EXPECT_EQ(scaled->GetWidth(), 400u);
  EXPECT_EQ(scaled->GetHeight(), 300u);
}

// Without pixel programs the copy layer keeps its fixed-function pass, the
// tint layer blends with the destination, and the blur family and the
// normal-map layer build nothing; with them each has its program.
TEST_F(FxEngine, LayersBuildWhatTheDeviceRuns) {
  for (bool shaders : {false, true}) {
    SCOPED_TRACE(shaders ? "ps 1.1" : "no pixel programs");
    if (shaders) {
      TearDown();
      SetUp();
    }
    StartEngine(false, shaders);
    ASSERT_EQ(Fx()->GetLayers().size(), 5u);
    std::shared_ptr<shdPass> copy = Fx()->GetCopyLayer()->GetPass();
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(copy->GetPixelShader() != nullptr, shaders);
    EXPECT_EQ(Fx()->GetBlurLayer()->GetQuad() != nullptr, shaders);
    EXPECT_EQ(Fx()->GetStreaksLayer()->GetQuad() != nullptr, shaders);
    EXPECT_EQ(Fx()->GetLuminanceBlurLayer()->GetQuad() != nullptr, shaders);
    EXPECT_EQ(Fx()->GetNormalMapLayer()->GetQuad() != nullptr, shaders);
    if (shaders) {
      EXPECT_NE(Fx()->GetNormalMapLayer()->GetPass()->GetPixelShader(), nullptr);
      EXPECT_NE(Fx()->GetStreaksLayer()->GetPass()->GetPixelShader(), nullptr);
    }
    std::shared_ptr<shdPass> tint = Fx()->GetTintLayer()->GetPass();
    ASSERT_NE(tint, nullptr);
    const bool blends = tint->GetStateSet().GetRenderState(D3DRS_SRCBLEND) == D3DBLEND_DESTCOLOR;
    EXPECT_EQ(blends, !shaders);
    // Making a normal map without a layer that can draw it changes nothing.
    fxRenderTargetPtr a = Target(8, 8);
    fxRenderTargetPtr b = Target(8, 8);
    Fx()->MakeNormalMap(a, b);
    EXPECT_FALSE(Fx()->GetNormalMapLayer()->HasInputs());
  }
}

TEST_F(FxEngine, LayerConstants) {
  StartEngine(false);
  f32 c0[4];
  Fx()->GetTintLayer()->GetColorConstant(c0);
  EXPECT_FLOAT_EQ(c0[0], 64.f / 255.f);
  EXPECT_FLOAT_EQ(c0[1], 64.f / 255.f);
  EXPECT_FLOAT_EQ(c0[2], 64.f / 255.f);
  EXPECT_FLOAT_EQ(c0[3], 1.f);
  f32 w[4];
  Fx()->GetStreaksLayer()->GetNormalisedWeights(w);
  EXPECT_FLOAT_EQ(w[0], 0.5f);
  EXPECT_FLOAT_EQ(w[1], 0.25f);
  EXPECT_FLOAT_EQ(w[2], 1.f / 6.f);
  EXPECT_FLOAT_EQ(w[3], 1.f / 12.f);
}

// The copy layer over the 800 x 600 back buffer sampling a 256 x 256
// target: corners shifted by half a texel.
TEST_F(FxEngine, CopyLayerQuadIsShiftedByHalfATexel) {
  StartEngine(false);
  fxLayer* copy = Fx()->GetCopyLayer();
  copy->SetSource(Target(256, 256));
  m_engine->BeginFrame();
  copy->Draw();
  m_engine->EndFrame();
  ExpectCorners(QuadCoords(*copy->GetQuad(), 0), 0.5f / 256.f, 1.f + 0.5f / 256.f);
}

// A texture copied into a target, then that target copied by the copy
// layer into another: both show the texture's quadrants, alpha included.
TEST_F(FxEngine, TextureCopyThenCopyLayerReproduceTheTexture) {
  StartEngine(false);
  fxTextureCopyLayer layer;
  layer.CreateResources();
  fxRenderTargetPtr first = Target(64, 64);
  fxRenderTargetPtr second = Target(64, 64);
  kgTexturePtr texture = QuadrantTexture(64, kQuadrants);
  layer.CopyTexture(first, texture);
  EXPECT_EQ(layer.GetTexture(), nullptr);
  Fx()->GetCopyLayer()->Apply(second, first);
  for (const fxRenderTargetPtr& t : {first, second}) {
    EXPECT_EQ(Pixel(t, 10, 10), kQuadrants[0]);
    EXPECT_EQ(Pixel(t, 50, 10), kQuadrants[1]);
    EXPECT_EQ(Pixel(t, 10, 50), kQuadrants[2]);
    EXPECT_EQ(Pixel(t, 50, 50), kQuadrants[3]);
  }
}

TEST_F(FxEngine, TextureCopyQuadSpansHalfATexelOfTheTexture) {
  StartEngine(false);
  fxTextureCopyLayer layer;
  layer.CreateResources();
  fxRenderTargetPtr target = Target(512, 512);
  layer.CopyTexture(target, QuadrantTexture(256, kQuadrants));
  ExpectCorners(QuadCoords(*layer.GetQuad(), 0), 1.f / 512.f, 1.f + 1.f / 512.f);
  EXPECT_EQ(Pixel(target, 500, 500), kQuadrants[3]);
  EXPECT_EQ(Pixel(target, 10, 10), kQuadrants[0]);
}

// The clear effect fills the current viewport only; without its file it
// is not built and draws nothing.
TEST_F(FxEngine, ClearFillsTheViewport) {
  for (bool present : {true, false}) {
    SCOPED_TRACE(present ? "with the effect file" : "without it");
    if (!present) {
      TearDown();
      SetUp();
    }
    StartEngine(present);
    const fxClearFloatSurface* clear = Fx()->GetClearEffect().get();
    ASSERT_NE(clear, nullptr);
    EXPECT_EQ(clear->IsReady(), present);
    u32 bits;
    std::memcpy(&bits, &clear->GetColor()[0], 4);
    EXPECT_EQ(bits, fxClearFloatSurface::kInitialBits);

    fxRenderTargetPtr target = Target(32, 32);
    target->BeginRender(true, true);
    D3DVIEWPORT9 inner{8, 8, 16, 16, 0.f, 1.f};
    m_engine->GetDevice()->SetViewport(&inner);
    Fx()->SetClearColor(0.25f, 0.5f, 0.75f, 1.f);
    Fx()->Clear();
    target->EndRender();
    EXPECT_EQ(Pixel(target, 12, 12), present ? 0xFF4080BFu : 0u);
    EXPECT_EQ(Pixel(target, 23, 23), present ? 0xFF4080BFu : 0u);
    EXPECT_EQ(Pixel(target, 7, 12), 0u);
    EXPECT_EQ(Pixel(target, 24, 24), 0u);
  }
}

// The float shadow map starts each pass at the farthest depth, drawn by the
// clear effect over whatever the map held.
TEST_F(FxEngine, ShadowMapPassStartsAtTheFarthestDepth) {
  StartEngine(true);
  kgShadowMapCtrl* ctrl = m_engine->GetShadowMapCtrl().get();
  ASSERT_NE(ctrl, nullptr);
  ASSERT_EQ(ctrl->GetPath(), kgShadowMapCtrl::kFloatDepthPath);
  auto map = ctrl->GetShadowMap(4, 4);
  ASSERT_TRUE(map && map->GetSurface());
  IDirect3DDevice9* d = m_engine->GetDevice();
  IDirect3DSurface9* back = nullptr;
  d->GetRenderTarget(0, &back);
  ASSERT_EQ(d->SetRenderTarget(0, map->GetSurface()), D3D_OK);
  ASSERT_EQ(d->Clear(0, nullptr, D3DCLEAR_TARGET, 0x00400000, 1.f, 0), D3D_OK);
  d->SetRenderTarget(0, back);
  back->Release();
  ASSERT_EQ(d->BeginScene(), D3D_OK);
  map->BeginRender();
  map->EndRender();
  d->EndScene();
  for (u32 y = 0; y < 4; ++y)
    for (u32 x = 0; x < 4; ++x) {
      f32 depth = 0.f;
      std::memcpy(&depth, plD3D9Surface::From(map->GetSurface())->Span(x, y, 1), 4);
      EXPECT_FLOAT_EQ(depth, 1.f) << x << ", " << y;
    }
}

}  // namespace
