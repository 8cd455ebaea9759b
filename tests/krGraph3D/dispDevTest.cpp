/*
 * Checks dispDev, the cache between the engine and a Direct3D 9 device, on a software device that
 * counts the state calls it gets. The fixture makes the device and the cache; tests change states
 * through the cache and read them back from the device. ApplyStateSet is the centre: it puts
 * states that moved back to their defaults and then sends the overrides of the given set. Around
 * it stand tests of fog, device reset, lights with their pooled indices, the push and pop stacks,
 * the effect state manager and the scene bracket.
 */
#include <gtest/gtest.h>

#include <bit>
#include <memory>

#include "D3D9/plD3D9Config.h"
#include "D3D9/plD3D9Device.h"
#include "Graph3D/Disp/dispDev.h"
#include "Graph3D/LowLevel/kgBankResources.h"
#include "Graph3D/LowLevel/kgViewPort.h"
#include "Graph3D/Shader/shdStateSet.h"
#include "TestSupport.h"

namespace {

// Direct3D passes float states as DWORDs holding the float's bit pattern, so expected values are
// compared in that form.
u32 Bits(f32 f) { return std::bit_cast<u32>(f); }

// A software device with the given number of simultaneous textures, and the
// state cache made on it.
class StateCache : public ::testing::Test {
 protected:
  // The simulated machine is shared by the process and Make changes its caps, so it is reset
  // before and after each test.
  void SetUp() override { plD3D9::ResetMachine(); }
  void TearDown() override {
    // The cache goes first because it may still hold device surfaces. Only then can the device's
    // last release answer 0, which shows that no reference was left behind.
    m_cache.reset();
    if (m_device) {
      EXPECT_EQ(m_device->Release(), 0u);
    }
    if (m_d3d) m_d3d->Release();
    plD3D9::ResetMachine();
  }
  dispDev& Make(DWORD simultaneousTextures = 8) {
    // Set before the device is created, so that the device and then the cache start out from this
    // limit.
    plD3D9::Machine().adapters[0].devices[0].caps.MaxSimultaneousTextures = simultaneousTextures;
    m_d3d = Direct3DCreate9(D3D_SDK_VERSION);
    D3DPRESENT_PARAMETERS pp{};
    pp.Windowed = TRUE;
    pp.SwapEffect = D3DSWAPEFFECT_DISCARD;
    pp.hDeviceWindow = reinterpret_cast<HWND>(0x1000);
    IDirect3DDevice9* device = nullptr;
    EXPECT_EQ(
        m_d3d->CreateDevice(0, D3DDEVTYPE_HAL, pp.hDeviceWindow, D3DCREATE_HARDWARE_VERTEXPROCESSING, &pp, &device),
        D3D_OK);
    // The concrete type is kept for StateCallCount and InScene, which the Direct3D interface
    // doesn't have.
    m_device = static_cast<plD3D9Device*>(device);
    m_cache = std::make_unique<dispDev>(m_device);
    return *m_cache;
  }
  // Asks the device and not the cache, so a value the cache merely remembers without sending can't
  // pass.
  DWORD Render(D3DRENDERSTATETYPE state) {
    DWORD v = 0;
    m_device->GetRenderState(state, &v);
    return v;
  }
  DWORD Stage(DWORD stage, D3DTEXTURESTAGESTATETYPE type) {
    DWORD v = 0;
    m_device->GetTextureStageState(stage, type, &v);
    return v;
  }
  DWORD Sampler(DWORD sampler, D3DSAMPLERSTATETYPE type) {
    DWORD v = 0;
    m_device->GetSamplerState(sampler, type, &v);
    return v;
  }
  BOOL LightOn(DWORD index) {
    // Starts as TRUE so that a query which writes nothing can't be taken for a light that is off.
    BOOL on = TRUE;
    m_device->GetLightEnable(index, &on);
    return on;
  }
  // Device state calls made by f.
  template <class F>
  UINT CallsOf(F&& f) {
    // A difference and not a total, as the cache's construction has already made many calls.
    const UINT before = m_device->StateCallCount();
    f();
    return m_device->StateCallCount() - before;
  }

  IDirect3D9* m_d3d = nullptr;
  plD3D9Device* m_device = nullptr;
  std::unique_ptr<dispDev> m_cache;
};

TEST_F(StateCache, ConstructionSendsTheEngineDefaultsAndDisablesEveryLight) {
  dispDev& cache = Make(8);
  EXPECT_EQ(cache.GetStageCount(), 8u);
  struct Case {
    D3DRENDERSTATETYPE state;
    DWORD value;
  };
  for (const Case& c : {Case{D3DRS_ZENABLE, 1},
                        {D3DRS_CULLMODE, 2},
                        {D3DRS_ALPHABLENDENABLE, 1},
                        {D3DRS_ALPHAREF, 8},
                        {D3DRS_FOGCOLOR, 0xFFFF0000u},
                        {D3DRS_FOGSTART, Bits(100.f)},
                        {D3DRS_FOGEND, Bits(1000.f)},
                        {D3DRS_POINTSCALE_A, Bits(64.f)},
                        {D3DRS_POINTSIZE_MAX, Bits(64.f)},
                        {D3DRS_COLORWRITEENABLE3, 15},
                        {D3DRS_ADAPTIVETESS_Z, Bits(1.f)},
                        {D3DRS_DESTBLENDALPHA, 1},
                        {D3DRS_LIGHTING, 1}}) {
    EXPECT_EQ(Render(c.state), c.value) << c.state;
    EXPECT_EQ(cache.GetDefaultRenderState(c.state), c.value) << c.state;
  }
  EXPECT_EQ(Stage(0, D3DTSS_COLOROP), 4u);
  EXPECT_EQ(Stage(0, D3DTSS_ALPHAOP), 2u);
  EXPECT_EQ(Stage(5, D3DTSS_COLOROP), 1u);
  // The default coordinate index is the stage's own number.
  EXPECT_EQ(Stage(5, D3DTSS_TEXCOORDINDEX), 5u);
  EXPECT_EQ(Stage(7, D3DTSS_RESULTARG), 1u);
  EXPECT_EQ(Sampler(3, D3DSAMP_MIPFILTER), 1u);
  EXPECT_EQ(Sampler(3, D3DSAMP_DMAPOFFSET), 256u);
  EXPECT_EQ(m_device->GetSoftwareVertexProcessing(), FALSE);
  EXPECT_EQ(LightOn(0), FALSE);
  // 1023 is the last index of the light pool, so the whole range was switched off.
  EXPECT_EQ(LightOn(1023), FALSE);
  // The current image starts as the defaults, every group dirty.
  EXPECT_EQ(cache.GetCurrentBlock().render, cache.GetDefaultBlock().render);
  EXPECT_EQ(cache.GetDirtyStates().GetRenderStateMask(), 0xFFFFFFFFu);
}

TEST_F(StateCache, SettersSendOnlyChangesAndMarkTheirGroup) {
  dispDev& cache = Make();
  shdStateSet none;
  // Applying even an empty set clears the dirty marks that construction left, which gives the
  // masks below a clean start.
  cache.ApplyStateSet(none);
  EXPECT_EQ(cache.GetDirtyStates().GetRenderStateMask(), 0u);
  EXPECT_EQ(CallsOf([&] { cache.SetRenderState(D3DRS_ZENABLE, 1); }), 0u);
  EXPECT_EQ(CallsOf([&] { cache.SetRenderState(D3DRS_ZENABLE, 0); }), 1u);
  EXPECT_EQ(Render(D3DRS_ZENABLE), 0u);
  // Sixteen render states share a bit: D3DRS_ZENABLE is 7, and 7 >> 4 selects bit 0.
  EXPECT_EQ(cache.GetDirtyStates().GetRenderStateMask(), 1u << (D3DRS_ZENABLE >> 4));
  EXPECT_EQ(CallsOf([&] { cache.SetTextureStageState(2, D3DTSS_ALPHAARG2, 0); }), 0u);
  EXPECT_EQ(CallsOf([&] { cache.SetTextureStageState(2, D3DTSS_ALPHAARG2, 3); }), 1u);
  // Stage states go two to a bit (D3DTSS_ALPHAARG2 is 6, so bit 3), whereas sampler states below
  // have a bit each.
  EXPECT_EQ(cache.GetDirtyStates().GetTextureStageMask(2), 1u << (D3DTSS_ALPHAARG2 >> 1));
  EXPECT_EQ(CallsOf([&] { cache.SetSamplerState(1, D3DSAMP_ADDRESSU, 3); }), 1u);
  EXPECT_EQ(cache.GetDirtyStates().GetSamplerMask(1), 1u << D3DSAMP_ADDRESSU);
}

TEST_F(StateCache, AnEmptyStateSetPutsBackOnlyWhatMoved) {
  dispDev& cache = Make();
  shdStateSet none;
  shdStateSet noBlend(&cache);
  noBlend.SetRenderState(D3DRS_ALPHABLENDENABLE, 0);
  cache.ApplyStateSet(noBlend);
  EXPECT_EQ(Render(D3DRS_ALPHABLENDENABLE), 0u);
  // Blending is the only state that differs from its default, so one call is enough.
  EXPECT_EQ(CallsOf([&] { cache.ApplyStateSet(none); }), 1u);
  EXPECT_EQ(Render(D3DRS_ALPHABLENDENABLE), 1u);
  // An override costs two calls when its pass is applied again after another.
  cache.ApplyStateSet(noBlend);
  // The pass first restores blending to 1 and then overrides it with 0 again; the restore doesn't
  // look ahead at what the new set will ask for.
  EXPECT_EQ(CallsOf([&] { cache.ApplyStateSet(noBlend); }), 2u);
  EXPECT_EQ(Render(D3DRS_ALPHABLENDENABLE), 0u);
}

TEST_F(StateCache, AmbientAndMipMapBiasStayInForce) {
  dispDev& cache = Make();
  shdStateSet set(&cache);
  set.SetRenderState(D3DRS_AMBIENT, 0xFF102030u);
  set.SetSamplerState(0, D3DSAMP_MIPMAPLODBIAS, Bits(-1.f));
  set.SetSamplerState(0, D3DSAMP_ADDRESSU, 3);
  cache.ApplyStateSet(set);
  // The empty set restores the address mode to 1 but leaves ambient and the mip-map bias alone. A
  // pass that needs other values for those two must set them itself.
  cache.ApplyStateSet(shdStateSet());
  EXPECT_EQ(Render(D3DRS_AMBIENT), 0xFF102030u);
  EXPECT_EQ(Sampler(0, D3DSAMP_MIPMAPLODBIAS), Bits(-1.f));
  EXPECT_EQ(Sampler(0, D3DSAMP_ADDRESSU), 1u);
}

TEST_F(StateCache, FogFollowsTheRecord) {
  dispDev& cache = Make();
  // Disabled: fog is switched off before the overrides, whoever set it.
  cache.SetRenderState(D3DRS_FOGENABLE, 1);
  cache.ApplyStateSet(shdStateSet());
  EXPECT_EQ(Render(D3DRS_FOGENABLE), 0u);

  dispFogParams fog;
  fog.enabled = 1;
  fog.r = 1.f, fog.g = 0.5f, fog.b = 0.f, fog.a = 1.f;
  fog.start = 20.f;
  fog.end = 300.f;
  cache.SetFog(fog);
  EXPECT_EQ(Render(D3DRS_FOGSTART), Bits(100.f));  // at the next restore only
  // This pass carries the record's range and colour to the device. In the colour, 0.5 becomes
  // 0x80, giving 0xFFFF8000.
  cache.ApplyStateSet(shdStateSet());
  EXPECT_EQ(Render(D3DRS_FOGSTART), Bits(20.f));
  EXPECT_EQ(Render(D3DRS_FOGEND), Bits(300.f));
  EXPECT_EQ(Render(D3DRS_FOGCOLOR), 0xFFFF8000u);
  // An enabled record only supplies the values; fog comes on when a state set asks for it.
  EXPECT_EQ(Render(D3DRS_FOGENABLE), 0u);
  shdStateSet foggy(&cache);
  foggy.SetRenderState(D3DRS_FOGENABLE, 1);
  cache.ApplyStateSet(foggy);
  EXPECT_EQ(Render(D3DRS_FOGENABLE), 1u);
  // The range stays the record's on every later pass.
  cache.ApplyStateSet(shdStateSet());
  EXPECT_EQ(Render(D3DRS_FOGENABLE), 0u);
  EXPECT_EQ(Render(D3DRS_FOGSTART), Bits(20.f));
}

TEST_F(StateCache, StagesBeyondTheStageCountAreNeverRestored) {
  dispDev& cache = Make(2);
  // Two textures give three stages, while eight gave eight in the construction test.
  EXPECT_EQ(cache.GetStageCount(), 3u);
  // Stage 4 got no defaults: the device keeps its own.
  EXPECT_EQ(cache.GetDefaultTextureStageState(4, D3DTSS_TEXCOORDINDEX), 0u);
  shdStateSet set;
  // Stage 2 is the last one inside the count and is put back by the next pass. Stage 4 and sampler
  // 5 lie beyond it: overrides still reach the device and the cache's image, but nothing takes
  // them back.
  set.SetTextureStageState(2, D3DTSS_COLOROP, 4);
  set.SetTextureStageState(4, D3DTSS_COLOROP, 4);
  set.SetSamplerState(5, D3DSAMP_ADDRESSU, 3);
  cache.ApplyStateSet(set);
  EXPECT_EQ(Stage(4, D3DTSS_COLOROP), 4u);
  EXPECT_EQ(Sampler(5, D3DSAMP_ADDRESSU), 3u);
  EXPECT_EQ(cache.GetCurrentBlock().stage[4][D3DTSS_COLOROP], 4u);
  cache.ApplyStateSet(shdStateSet());
  EXPECT_EQ(Stage(2, D3DTSS_COLOROP), 1u);
  EXPECT_EQ(Stage(4, D3DTSS_COLOROP), 4u);
  EXPECT_EQ(Sampler(5, D3DSAMP_ADDRESSU), 3u);
}

TEST_F(StateCache, ResetSendsTheDefaultsAgainThenTheNextPassSendsNothing) {
  dispDev& cache = Make();
  cache.ApplyStateSet(shdStateSet());
  // What a device reset does to the device's states.
  m_device->SetRenderState(D3DRS_CULLMODE, 3);
  // Set on the device directly, so the cache's image still shows the defaults. ResetDefaults
  // therefore has to send them without comparing first.
  m_device->SetTextureStageState(1, D3DTSS_COLOROP, 4);
  cache.ResetDefaults();
  EXPECT_EQ(Render(D3DRS_CULLMODE), 2u);
  EXPECT_EQ(Stage(1, D3DTSS_COLOROP), 1u);
  EXPECT_EQ(cache.GetDirtyStates().GetSamplerMask(0), 0xFFFFFFFFu);
  // Every group is marked dirty, yet nothing is sent: a mark only makes the pass compare the
  // values, and they already equal the defaults.
  EXPECT_EQ(CallsOf([&] { cache.ApplyStateSet(shdStateSet()); }), 0u);
}

TEST_F(StateCache, OutOfRangeStatesAreRefused) {
  dispDev& cache = Make();
  TestSupport::LogCapture log({krLOG_ASSERT});
  // A copy, not a reference, so that it keeps the values from before the refused calls.
  const dispStateBlock before = cache.GetCurrentBlock();
  EXPECT_EQ(CallsOf([&] {
              cache.SetRenderState(210, 1);
              cache.SetTextureStageState(8, D3DTSS_COLOROP, 1);
              cache.SetTextureStageState(0, 33, 1);
              cache.SetSamplerState(0, 14, 1);
              cache.SetDefaultSamplerState(9, 1, 1);
            }),
            0u);
  EXPECT_EQ(cache.GetCurrentBlock().render, before.render);
  // One report for each of the five calls, so none is dropped silently.
  EXPECT_EQ(log.On(krLOG_ASSERT).size(), 5u);
}

std::shared_ptr<lgtLight> Light(i32 type, bool enabled = true, bool shadow = false) {
  auto light = std::make_shared<lgtLight>();
  light->SetType(type);
  light->SetHardwareLight(enabled);
  light->SetCastsShadows(shadow);
  light->SetDiffuse({0.5f, 0.25f, 1.f, 1.f});
  light->SetAttenuation(true);  // the device record keeps the range
  light->SetRange(40.f);
  return light;
}

TEST_F(StateCache, LightsTakePoolIndicesAndFillTheirLists) {
  dispDev& cache = Make();
  auto point = Light(0);
  auto spot = Light(1, true, true);
  auto kind3 = Light(3);
  auto off = Light(2, false, true);
  // Types 0 and 1 take indices 0 and 1 in the order added. Type 3 is active but gets no index, and
  // the light that isn't enabled gets none either, yet it still counts among the shadow lights.
  for (auto& l : {point, spot, kind3, off}) cache.AddLight(l, true);
  EXPECT_EQ(point->GetHardwareIndex(), 0);
  EXPECT_EQ(spot->GetHardwareIndex(), 1);
  EXPECT_EQ(kind3->GetHardwareIndex(), -1);
  EXPECT_EQ(off->GetHardwareIndex(), -1);
  EXPECT_EQ(cache.GetActiveLightCount(), 3u);
  EXPECT_EQ(cache.GetHardwareLightCount(), 2u);
  EXPECT_EQ(cache.GetType3LightCount(), 1u);
  EXPECT_EQ(cache.GetShadowLightCount(), 2u);
  EXPECT_EQ(cache.GetHardwareLight(1), spot.get());
  EXPECT_EQ(cache.GetShadowLight(1), off.get());
  // Asking past the end of the list gives null.
  EXPECT_EQ(cache.GetHardwareLight(2), nullptr);
  EXPECT_EQ(LightOn(0), TRUE);
  D3DLIGHT9 sent{};
  m_device->GetLight(1, &sent);
  EXPECT_EQ(sent.Type, D3DLIGHT_SPOT);
  EXPECT_EQ(sent.Range, 40.f);

  // Removed lights keep their indices; a changed light is sent again.
  cache.RemoveLights(true);
  EXPECT_EQ(LightOn(0), FALSE);
  EXPECT_EQ(cache.GetActiveLightCount() + cache.GetShadowLightCount() + cache.GetHardwareLightCount(), 0u);
  point->SetRange(5.f);
  EXPECT_TRUE(point->IsChanged());
  // The light keeps index 0, and its changed range is sent although the second argument asks for
  // it not to be switched on. Sending clears the changed mark.
  cache.AddLight(point, false);
  EXPECT_EQ(point->GetHardwareIndex(), 0);
  EXPECT_FALSE(point->IsChanged());
  EXPECT_EQ(LightOn(0), FALSE);  // not enabled now
  m_device->GetLight(0, &sent);
  EXPECT_EQ(sent.Range, 5.f);

  // A released index is the next one handed out; bad indices are refused.
  cache.ReleaseLightIndex(0);
  EXPECT_FALSE(cache.GetLightIndexPool().IsInUse(0));
  auto next = Light(0);
  cache.AddLight(next, true);
  EXPECT_EQ(next->GetHardwareIndex(), 0);
  TestSupport::LogCapture log({krLOG_ASSERT});
  // One past the last index, then the value that stands for no index; neither may disturb index 1,
  // which the spot light still holds.
  cache.ReleaseLightIndex(1024);
  cache.ReleaseLightIndex(-1);
  EXPECT_TRUE(cache.GetLightIndexPool().IsInUse(1));
  EXPECT_EQ(log.On(krLOG_ASSERT).size(), 2u);
}

TEST_F(StateCache, AFullLightPoolLeavesTheLightWithoutIndex) {
  dispDev& cache = Make();
  std::vector<std::shared_ptr<lgtLight>> lights;
  for (u32 i = 0; i < dispLightIndexPool::kIndexCount; ++i) {
    lights.push_back(Light(2));
    // Passing false leaves the light off on the device but still uses up an index, so this loop
    // empties the pool.
    cache.AddLight(lights.back(), false);
  }
  EXPECT_EQ(lights.back()->GetHardwareIndex(), 1023);
  TestSupport::LogCapture log({krLOG_ASSERT});
  auto extra = Light(2);
  // With no index left the light still joins the active list, so the two counts differ by one.
  cache.AddLight(extra, true);
  EXPECT_EQ(extra->GetHardwareIndex(), -1);
  EXPECT_EQ(cache.GetHardwareLightCount(), dispLightIndexPool::kIndexCount);
  EXPECT_EQ(cache.GetActiveLightCount(), dispLightIndexPool::kIndexCount + 1);
  EXPECT_TRUE(log.HasOn(krLOG_ASSERT));
}

TEST_F(StateCache, StacksPutBackWhatWasPushed) {
  dispDev& cache = Make();
  D3DVIEWPORT9 start{};
  m_device->GetViewport(&start);
  // A null viewport saves the current one and changes nothing, so it still needs its own pop:
  // hence the two pops below.
  cache.PushViewport(nullptr);
  D3DVIEWPORT9 now{};
  m_device->GetViewport(&now);
  EXPECT_EQ(now.Width, start.Width);
  kgViewPort small;
  small.X = 4, small.Y = 8, small.Width = 32, small.Height = 16, small.MinZ = 0.f, small.MaxZ = 0.5f;
  cache.PushViewport(&small);
  kgViewPort read;
  cache.GetViewport(&read);
  EXPECT_EQ(read.Width, 32u);
  EXPECT_EQ(read.MaxZ, 0.5f);
  cache.PopViewport();
  cache.PopViewport();
  m_device->GetViewport(&now);
  EXPECT_EQ(now.X, start.X);
  EXPECT_EQ(now.Width, start.Width);

  // Read as 0xAARRGGBB: alpha 0x80 is 128 and each colour 0x40 is 64. GetAmbient returns them in
  // the order r, g, b, a.
  const u32 grey = 0x80404040u;
  cache.PushAmbient(&grey);
  f32 rgba[4];
  cache.GetAmbient(rgba);
  EXPECT_FLOAT_EQ(rgba[0], 64.f / 255.f);
  EXPECT_FLOAT_EQ(rgba[3], 128.f / 255.f);
  cache.PopAmbient();
  EXPECT_EQ(Render(D3DRS_AMBIENT), 0u);

  IDirect3DSurface9* target = nullptr;
  m_device->GetRenderTarget(0, &target);
  IDirect3DSurface9* other = nullptr;
  ASSERT_EQ(m_device->CreateRenderTarget(16, 16, D3DFMT_X8R8G8B8, D3DMULTISAMPLE_NONE, 0, FALSE, &other, nullptr),
            D3D_OK);
  // Saves the current target without setting another, so the switch to the other surface is made
  // on the device itself.
  cache.PushRenderTarget(0);
  m_device->SetRenderTarget(0, other);
  cache.PopRenderTarget(0);
  IDirect3DSurface9* back = nullptr;
  m_device->GetRenderTarget(0, &back);
  EXPECT_EQ(back, target);
  // GetRenderTarget adds a reference for the caller; without these releases the check at tear-down
  // would fail.
  back->Release();
  other->Release();
  target->Release();

  TestSupport::LogCapture log({krLOG_ASSERT});
  // The stacks are empty by now, so each of the four pops is reported once and changes nothing.
  cache.PopViewport();
  cache.PopRenderTarget(0);
  cache.PopDepthStencil();
  cache.PopAmbient();
  EXPECT_EQ(log.On(krLOG_ASSERT).size(), 4u);
  // A push left without its pop: the cache lets the surface go when it goes
  // (the device's last release, at tear-down, answers 0).
  cache.PushRenderTarget(0);
  cache.PushDepthStencil();
}

TEST_F(StateCache, TheEffectStateManagerGoesThroughTheCache) {
  dispDev& cache = Make();
  cache.ApplyStateSet(shdStateSet());
  dispEffectStateManager* manager = cache.GetEffectStateManager();
  EXPECT_EQ(manager->SetRenderState(D3DRS_CULLMODE, 1), D3D_OK);
  EXPECT_EQ(manager->SetTextureStageState(0, D3DTSS_COLOROP, 2), D3D_OK);
  EXPECT_EQ(manager->SetSamplerState(0, D3DSAMP_MAGFILTER, 1), D3D_OK);
  EXPECT_EQ(cache.GetCurrentBlock().render[D3DRS_CULLMODE], 1u);
  EXPECT_EQ(Render(D3DRS_CULLMODE), 1u);
  D3DMATRIX m{};
  m._11 = m._22 = m._33 = m._44 = 2.f;
  EXPECT_EQ(manager->SetTransform(D3DTS_VIEW, &m), D3D_OK);
  D3DMATRIX got{};
  m_device->GetTransform(D3DTS_VIEW, &got);
  EXPECT_EQ(got._11, 2.f);
  // Both calls answer 1: the manager isn't counted, so a Release by an effect can't destroy it. It
  // belongs to the cache.
  EXPECT_EQ(manager->AddRef(), 1u);
  EXPECT_EQ(manager->Release(), 1u);
  // What the effect pass set is put back by the next pass.
  cache.ApplyStateSet(shdStateSet());
  // The defaults return only because the manager's calls went through the cache and marked their
  // groups; a call made straight on the device would have been missed.
  EXPECT_EQ(Render(D3DRS_CULLMODE), 2u);
  EXPECT_EQ(Stage(0, D3DTSS_COLOROP), 4u);
  EXPECT_EQ(Sampler(0, D3DSAMP_MAGFILTER), 2u);
}

TEST_F(StateCache, SceneBracketOpensOnce) {
  dispDev& cache = Make();
  cache.BeginScene();
  // The repeated call is absorbed by the cache, and a single EndScene closes the bracket: the
  // calls aren't counted as nested.
  cache.BeginScene();
  EXPECT_TRUE(cache.IsSceneOpen());
  EXPECT_TRUE(m_device->InScene());
  cache.EndScene();
  cache.EndScene();
  EXPECT_FALSE(cache.IsSceneOpen());
  EXPECT_FALSE(m_device->InScene());
}

}  // namespace
