// The shadow-map controller: the path chosen from the device's formats, the
// pool handing the same map back for the same size once released, the
// shared target that only grows, the shadow pass's target switch, and
// device loss.
#include <algorithm>
#include <cstring>

#include "D3D9/plD3D9Surface.h"
#include "Graph3D/Shadow/kgShadowMap.h"
#include "Graph3D/Shadow/kgShadowMapCtrl.h"
#include "kgEngineFixture.h"

namespace {

// Helpers that start the engine on a restricted device and look at what is bound to it. The
// surface getters return borrowed pointers, meant for comparing or for use while something else
// keeps the surface alive.
class ShadowMapCtrl : public kgEngineFixture {
 protected:
  // The engine on a device that offers the texture formats asked for.
  kgShadowMapCtrl* StartWith(bool floatTextures, bool depthTextures) {
    // The format lists must be cut down before Start, because the controller picks its path from
    // them when the engine comes up. Formats are only removed here, never added back.
    plD3D9::DeviceTypeConfig& d = plD3D9::Machine().adapters[0].devices[0];
    if (!floatTextures) std::erase(d.textureFormats, D3DFMT_R32F);
    if (!depthTextures) d.depthTextureFormats.clear();
    EXPECT_TRUE(Start());
    return m_engine->GetShadowMapCtrl().get();
  }
  IDirect3DSurface9* DepthStencil() {
    IDirect3DSurface9* s = nullptr;
    m_engine->GetDevice()->GetDepthStencilSurface(&s);
    // GetDepthStencilSurface adds a reference for the caller. Dropping it at once keeps the helper
    // from leaking one per call; the device's own reference keeps a bound surface alive.
    if (s) s->Release();
    return s;
  }
  IDirect3DSurface9* RenderTarget() {
    IDirect3DSurface9* s = nullptr;
    m_engine->GetDevice()->GetRenderTarget(0, &s);
    if (s) s->Release();
    return s;
  }
  // The surface must not be null.
  static D3DSURFACE_DESC Desc(IDirect3DSurface9* s) {
    D3DSURFACE_DESC d{};
    s->GetDesc(&d);
    return d;
  }
};

TEST_F(ShadowMapCtrl, PathFollowsTheDeviceFormats) {
  // Float textures win whenever they are offered, depth textures are used only without them, and
  // with neither there is no shadow path.
  const struct {
    bool floatTextures, depthTextures;
    i32 path;
    bool hardware, hasPath;
  } cases[] = {
      {true, true, 0, false, true},
      {true, false, 0, false, true},
      {false, true, 1, true, true},
      {false, false, 2, false, false},
  };
  for (const auto& c : cases) {
    // Each row needs a fresh fixture, since StartWith only takes formats away: the second row
    // clears the depth formats that the third one relies on.
    TearDown();
    SetUp();
    kgShadowMapCtrl* ctrl = StartWith(c.floatTextures, c.depthTextures);
    ASSERT_NE(ctrl, nullptr);
    EXPECT_EQ(ctrl->GetPath(), c.path);
    EXPECT_EQ(ctrl->IsHardwarePath(), c.hardware);
    EXPECT_EQ(ctrl->HasShadowPath(), c.hasPath);
    EXPECT_FLOAT_EQ(ctrl->GetShadowBias(), -0.002f);
    EXPECT_FLOAT_EQ(ctrl->GetShadowFactor(), 1.015f);
    EXPECT_FALSE(ctrl->GetFlag());
    // Turns the path off even on a device that supports one.
    ctrl->DisableShadows();
    EXPECT_FALSE(ctrl->HasShadowPath());
  }
}

// On the default adapter the controller takes the float-depth path, and the
// device draws what a shadow pass writes into a map: depth 0.25 read back
// as red 64, the channels R32F lacks as 1.
TEST_F(ShadowMapCtrl, DefaultPathIsDrawnByTheDevice) {
  ASSERT_TRUE(Start());
  kgShadowMapCtrl* ctrl = m_engine->GetShadowMapCtrl().get();
  ASSERT_NE(ctrl, nullptr);
  ASSERT_EQ(ctrl->GetPath(), kgShadowMapCtrl::kFloatDepthPath);
  auto map = ctrl->GetShadowMap(4, 4);
  ASSERT_TRUE(map && map->GetSurface());
  IDirect3DDevice9* d = m_engine->GetDevice();
  IDirect3DSurface9* back = RenderTarget();
  // RenderTarget has already given its reference back, and binding the map makes the device drop
  // its own. This one keeps the surface valid until it is bound again.
  back->AddRef();
  ASSERT_EQ(d->SetRenderTarget(0, map->GetSurface()), D3D_OK);
  // Red 0x40 is 64 of 255, about 0.25, which stands for the depth a shadow pass would write.
  ASSERT_EQ(d->Clear(0, nullptr, D3DCLEAR_TARGET, 0x00400000, 1.f, 0), D3D_OK);
  ASSERT_EQ(d->SetRenderTarget(0, back), D3D_OK);
  back->Release();

  // The layout must match the FVF set below: four floats of transformed position, then one texture
  // coordinate pair.
  struct Vertex {
    float x, y, z, rhw, u, v;
  };
  // The positions are already in pixels, so no camera is needed; the 4 x 4 map is stretched over 8
  // x 8 pixels.
  const Vertex quad[] = {{0.f, 0.f, 0.5f, 1.f, 0.f, 0.f},
                         {8.f, 0.f, 0.5f, 1.f, 1.f, 0.f},
                         {0.f, 8.f, 0.5f, 1.f, 0.f, 1.f},
                         {8.f, 8.f, 0.5f, 1.f, 1.f, 1.f}};
  d->SetTexture(0, map->GetTexture());
  // Passes the texel through unchanged, so the pixel read back is exactly what sampling the map
  // returned. Depth test, culling and blending are off so that none of them can alter or reject
  // it.
  d->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_SELECTARG1);
  d->SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_TEXTURE);
  d->SetRenderState(D3DRS_ZENABLE, D3DZB_FALSE);
  d->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
  d->SetRenderState(D3DRS_ALPHABLENDENABLE, FALSE);
  d->SetFVF(D3DFVF_XYZRHW | D3DFVF_TEX1);
  ASSERT_EQ(d->BeginScene(), D3D_OK);
  ASSERT_EQ(d->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, quad, sizeof(Vertex)), D3D_OK);
  ASSERT_EQ(d->EndScene(), D3D_OK);
  d->SetTexture(0, nullptr);
  DWORD pixel = 0;
  std::memcpy(&pixel, plD3D9Surface::From(RenderTarget())->Span(3, 3, 1), 4);
  EXPECT_EQ(pixel & 0xFFFFFF, 0x40FFFFu);
}

TEST_F(ShadowMapCtrl, PoolHandsBackReleasedMapsOfTheSameSize) {
  kgShadowMapCtrl* ctrl = StartWith(true, true);
  auto first = ctrl->GetShadowMap(512, 512);
  auto second = ctrl->GetShadowMap(512, 512);
  ASSERT_TRUE(first && second);
  // The first map is still in use, so the second request of the same size has to create another.
  EXPECT_NE(first, second);
  EXPECT_TRUE(first->IsInUse() && second->IsInUse());
  auto small = ctrl->GetShadowMap(256, 256);
  EXPECT_NE(small, first);
  EXPECT_EQ(ctrl->GetPoolSize(), 3u);

  // Frees the maps for reuse but keeps them in the pool. Requests then match in pool order: the
  // first 512 map is taken again, so the next request gets the second, and the pool stays at 3.
  ctrl->ReleaseAllShadowMaps();
  EXPECT_EQ(ctrl->GetShadowMap(512, 512), first);
  EXPECT_EQ(ctrl->GetShadowMap(512, 512), second);
  EXPECT_EQ(ctrl->GetShadowMap(256, 256), small);
  EXPECT_EQ(ctrl->GetPoolSize(), 3u);
  // The float-depth path: R32F render-target maps of their size.
  ASSERT_NE(first->GetSurface(), nullptr);
  EXPECT_EQ(Desc(first->GetSurface()).Format, D3DFMT_R32F);
  EXPECT_EQ(Desc(small->GetSurface()).Width, 256u);
}

// The shared target covers every map asked for: it grows in each direction
// and never shrinks.
TEST_F(ShadowMapCtrl, SharedTargetOnlyGrows) {
  kgShadowMapCtrl* ctrl = StartWith(true, true);
  // No shared target exists until a map is first requested.
  EXPECT_EQ(ctrl->GetSharedDepthStencil(), nullptr);
  // The steps build on each other, each axis keeping its own maximum: 1024 x 128 after 256 x 256
  // gives 1024 x 256, then 512 x 512 raises only the height.
  const struct {
    u32 w, h, targetW, targetH;
  } steps[] = {{256, 256, 256, 256}, {128, 128, 256, 256}, {1024, 128, 1024, 256}, {512, 512, 1024, 512}};
  for (const auto& s : steps) {
    ctrl->GetShadowMap(s.w, s.h);
    EXPECT_EQ(ctrl->GetTargetWidth(), s.targetW);
    EXPECT_EQ(ctrl->GetTargetHeight(), s.targetH);
    ASSERT_NE(ctrl->GetSharedDepthStencil(), nullptr);
    const D3DSURFACE_DESC d = Desc(ctrl->GetSharedDepthStencil());
    EXPECT_EQ(d.Width, s.targetW);
    EXPECT_EQ(d.Height, s.targetH);
    EXPECT_EQ(d.Format, D3DFMT_D24X8);
  }
  // On the float path the map itself is the colour target, so only a depth buffer is shared.
  EXPECT_EQ(ctrl->GetSharedColorTexture(), nullptr);
}

TEST_F(ShadowMapCtrl, FloatDepthPassSwapsTheDepthBuffer) {
  kgShadowMapCtrl* ctrl = StartWith(true, true);
  // Asking for a map creates the shared depth buffer that the pass binds.
  ctrl->GetShadowMap(128, 128);
  IDirect3DSurface9* original = DepthStencil();
  IDirect3DSurface9* target = RenderTarget();
  ctrl->BeginShadowPass();
  EXPECT_EQ(DepthStencil(), ctrl->GetSharedDepthStencil());
  // The pass leaves the colour target alone; a map's own BeginRender binds that.
  EXPECT_EQ(RenderTarget(), target);
  ctrl->EndShadowPass();
  EXPECT_EQ(DepthStencil(), original);
  // An end without a begin changes nothing.
  ctrl->EndShadowPass();
  EXPECT_EQ(DepthStencil(), original);
}

TEST_F(ShadowMapCtrl, HardwarePassSwapsTheColourTarget) {
  // Here the roles are reversed: the map is the depth surface, and the shared part is a colour
  // texture to go with it.
  kgShadowMapCtrl* ctrl = StartWith(false, true);
  auto map = ctrl->GetShadowMap(128, 64);
  ASSERT_NE(map->GetSurface(), nullptr);
  EXPECT_EQ(Desc(map->GetSurface()).Format, D3DFMT_D24X8);
  ASSERT_NE(ctrl->GetSharedColorTexture(), nullptr);
  EXPECT_EQ(ctrl->GetSharedDepthStencil(), nullptr);
  IDirect3DSurface9* level0 = nullptr;
  ASSERT_EQ(ctrl->GetSharedColorTexture()->GetSurfaceLevel(0, &level0), D3D_OK);
  // Only the extra reference from GetSurfaceLevel is dropped; the texture still owns its level, so
  // the pointer stays good for the comparisons below.
  level0->Release();
  EXPECT_EQ(Desc(level0).Format, D3DFMT_A8R8G8B8);
  IDirect3DSurface9* original = RenderTarget();
  ctrl->BeginShadowPass();
  EXPECT_EQ(RenderTarget(), level0);
  ctrl->EndShadowPass();
  EXPECT_EQ(RenderTarget(), original);
}

TEST_F(ShadowMapCtrl, NoShadowPathPassChangesNothing) {
  kgShadowMapCtrl* ctrl = StartWith(false, false);
  IDirect3DSurface9* depth = DepthStencil();
  IDirect3DSurface9* target = RenderTarget();
  ctrl->BeginShadowPass();
  EXPECT_EQ(DepthStencil(), depth);
  EXPECT_EQ(RenderTarget(), target);
  ctrl->EndShadowPass();
}

TEST_F(ShadowMapCtrl, DeviceLossReleasesAndRestoresAtTheStoredSize) {
  kgShadowMapCtrl* ctrl = StartWith(true, true);
  // Unequal sides, so a restore that mixed up width and height would show.
  auto map = ctrl->GetShadowMap(300, 200);
  ctrl->InvalidateDeviceObjects();
  EXPECT_EQ(ctrl->GetSharedDepthStencil(), nullptr);
  // The map object and its stored size survive; only its device resources go. That lets the
  // restore rebuild it without another GetShadowMap call.
  EXPECT_EQ(map->GetTexture(), nullptr);
  EXPECT_EQ(map->GetSurface(), nullptr);
  ctrl->RestoreDeviceObjects();
  ASSERT_NE(ctrl->GetSharedDepthStencil(), nullptr);
  EXPECT_EQ(Desc(ctrl->GetSharedDepthStencil()).Width, 300u);
  ASSERT_NE(map->GetSurface(), nullptr);
  EXPECT_EQ(Desc(map->GetSurface()).Height, 200u);
  // Through the engine's own device reset as well.
  plD3D9::LoseDevices();
  // Lets the engine notice the loss while the device is still gone; only the call after the device
  // returns has to succeed.
  m_engine->CheckDevice();
  plD3D9::RegainDevices();
  EXPECT_TRUE(m_engine->CheckDevice());
  ASSERT_NE(ctrl->GetSharedDepthStencil(), nullptr);
  EXPECT_EQ(Desc(ctrl->GetSharedDepthStencil()).Height, 200u);
  EXPECT_NE(map->GetSurface(), nullptr);
}

}  // namespace

namespace {

D3DVIEWPORT9 Viewport(IDirect3DDevice9* device) {
  D3DVIEWPORT9 v{};
  device->GetViewport(&v);
  return v;
}

}  // namespace

// Drawing into a 512 x 512 map: the map is the target (a float map the
// colour target, a depth map the depth buffer), the viewport is one texel in
// from every edge, and everything is put back afterwards.
TEST_F(ShadowMapCtrl, MapRenderInsetsTheViewportAndRestoresTheTargets) {
  for (bool floatPath : {true, false}) {
    SCOPED_TRACE(floatPath ? "float depth" : "hardware depth");
    TearDown();
    SetUp();
    // Exactly one kind of format is offered, which forces the path under test.
    kgShadowMapCtrl* ctrl = StartWith(floatPath, !floatPath);
    ASSERT_NE(ctrl, nullptr);
    auto map = ctrl->GetShadowMap(512, 512);
    ASSERT_TRUE(map && map->GetSurface());
    EXPECT_EQ(map->GetDesc().Format, floatPath ? D3DFMT_R32F : D3DFMT_D24X8);
    EXPECT_EQ(map->GetDesc().Width, 512u);
    IDirect3DDevice9* device = m_engine->GetDevice();
    const D3DVIEWPORT9 before = Viewport(device);
    IDirect3DSurface9* target = RenderTarget();
    IDirect3DSurface9* depth = DepthStencil();

    // BeginRender binds the map and its shared partner by itself, without a BeginShadowPass around
    // it.
    map->BeginRender();
    const D3DVIEWPORT9 inside = Viewport(device);
    EXPECT_EQ(inside.X, 1u);
    EXPECT_EQ(inside.Y, 1u);
    // One texel is left free on each side: 512 - 2 = 510.
    EXPECT_EQ(inside.Width, 510u);
    EXPECT_EQ(inside.Height, 510u);
    EXPECT_EQ(inside.MinZ, 0.f);
    EXPECT_EQ(inside.MaxZ, 1.f);
    if (floatPath) {
      EXPECT_EQ(RenderTarget(), map->GetSurface());
      EXPECT_EQ(DepthStencil(), ctrl->GetSharedDepthStencil());
    } else {
      EXPECT_EQ(DepthStencil(), map->GetSurface());
      EXPECT_NE(RenderTarget(), map->GetSurface());
      IDirect3DSurface9* shared = nullptr;
      ctrl->GetSharedColorTexture()->GetSurfaceLevel(0, &shared);
      EXPECT_EQ(RenderTarget(), shared);
      // Balances the reference from GetSurfaceLevel, which a later release of the texture would
      // otherwise leave behind.
      if (shared) shared->Release();
    }
    map->EndRender();
    const D3DVIEWPORT9 after = Viewport(device);
    EXPECT_EQ(after.Width, before.Width);
    EXPECT_EQ(after.Height, before.Height);
    EXPECT_EQ(after.X, before.X);
    EXPECT_EQ(RenderTarget(), target);
    EXPECT_EQ(DepthStencil(), depth);
  }
}
