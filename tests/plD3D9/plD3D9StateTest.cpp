/*
 * Checks the state a device keeps for the application: render, texture stage and sampler states,
 * transforms, viewport, lights, material, vertex processing mode, cursor and dialog box mode. The
 * usual pattern is to set a value, read it back and then try a neighbouring value that must be
 * refused. Defaults are read from a fresh device before anything is set. The storing test asks
 * plD3D9States which render and texture stage numbers are states, and expects the device to agree.
 */
#include <cstring>

#include "D3D9/plD3D9States.h"
#include "plD3D9Fixture.h"

namespace {

using States = plD3D9Fixture;

// Float states travel as DWORDs holding the float's bits: 1.f becomes 0x3F800000, not 1. The copy
// avoids reading a float through a DWORD pointer, which the language does not allow.
DWORD Bits(float f) {
  DWORD v;
  std::memcpy(&v, &f, 4);
  return v;
}

TEST_F(States, DefaultsOfANewDevice) {
  Device();
  const struct {
    D3DRENDERSTATETYPE state;
    DWORD value;
  } renderDefaults[] = {
      {D3DRS_ZENABLE, D3DZB_TRUE},       {D3DRS_CULLMODE, D3DCULL_CCW},
      {D3DRS_ZFUNC, D3DCMP_LESSEQUAL},   {D3DRS_LIGHTING, TRUE},
      {D3DRS_SRCBLEND, D3DBLEND_ONE},    {D3DRS_DESTBLEND, D3DBLEND_ZERO},
      {D3DRS_ALPHAFUNC, D3DCMP_ALWAYS},  {D3DRS_TEXTUREFACTOR, 0xFFFFFFFF},
      {D3DRS_COLORWRITEENABLE, 0x0F},    {D3DRS_FOGEND, Bits(1.f)},
      {D3DRS_POINTSIZE_MAX, Bits(64.f)}, {D3DRS_DIFFUSEMATERIALSOURCE, D3DMCS_COLOR1},
      {D3DRS_STENCILMASK, 0xFFFFFFFF},   {D3DRS_BLENDOPALPHA, D3DBLENDOP_ADD},
  };
  for (const auto& d : renderDefaults) {
    // No default in the table has this value, so a Get that writes nothing fails the comparison.
    DWORD v = 0xDEAD;
    ASSERT_EQ(m_device->GetRenderState(d.state, &v), D3D_OK);
    EXPECT_EQ(v, d.value) << "render state " << d.state;
  }
  DWORD v = 0;
  m_device->GetTextureStageState(0, D3DTSS_COLOROP, &v);
  EXPECT_EQ(v, static_cast<DWORD>(D3DTOP_MODULATE));
  // Stage 0 starts out active and stage 1 disabled, which ends the cascade there, so a new device
  // draws with at most one texture.
  m_device->GetTextureStageState(1, D3DTSS_COLOROP, &v);
  EXPECT_EQ(v, static_cast<DWORD>(D3DTOP_DISABLE));
  m_device->GetTextureStageState(5, D3DTSS_TEXCOORDINDEX, &v);
  EXPECT_EQ(v, 5u);
  m_device->GetSamplerState(0, D3DSAMP_MAXANISOTROPY, &v);
  EXPECT_EQ(v, 1u);
  // D3DDMAPSAMPLER is 256, outside the pixel samplers 0 to 15, so this reads a slot kept apart
  // from them.
  m_device->GetSamplerState(D3DDMAPSAMPLER, D3DSAMP_DMAPOFFSET, &v);
  EXPECT_EQ(v, 256u);

  D3DMATRIX m;
  ASSERT_EQ(m_device->GetTransform(D3DTS_WORLD, &m), D3D_OK);
  EXPECT_EQ(m._11, 1.f);
  EXPECT_EQ(m._12, 0.f);
  EXPECT_EQ(m._44, 1.f);
}

TEST_F(States, DepthTestStartsOffWithoutAutomaticDepthBuffer) {
  D3DPRESENT_PARAMETERS pp = Windowed();
  // The start value of D3DRS_ZENABLE follows this field. With it off there is no depth surface
  // either, which the getter reports as not found.
  pp.EnableAutoDepthStencil = FALSE;
  Device(pp);
  DWORD v = 1;
  ASSERT_EQ(m_device->GetRenderState(D3DRS_ZENABLE, &v), D3D_OK);
  EXPECT_EQ(v, static_cast<DWORD>(D3DZB_FALSE));
  IDirect3DSurface9* depth = nullptr;
  EXPECT_EQ(m_device->GetDepthStencilSurface(&depth), D3DERR_NOTFOUND);
  EXPECT_EQ(depth, nullptr);
}

TEST_F(States, EveryStateIsStoredAndReadBack) {
  Device();
  int renderStates = 0;
  // Numbers beyond the last state are tried too. Each state gets its own value, state 7 for
  // example 50, so two states sharing a slot would show in the second loop. 50 is no valid depth
  // mode: the device stores values unchecked.
  for (DWORD s = 0; s < 256; ++s) {
    const D3DRENDERSTATETYPE state = static_cast<D3DRENDERSTATETYPE>(s);
    if (!plD3D9States::IsRenderState(s)) {
      EXPECT_EQ(m_device->SetRenderState(state, 1), D3DERR_INVALIDCALL) << s;
      continue;
    }
    ++renderStates;
    ASSERT_EQ(m_device->SetRenderState(state, s * 7 + 1), D3D_OK) << s;
  }
  // The loops take their expectations from IsRenderState, so a state missing there would pass
  // them; the fixed count catches it.
  EXPECT_EQ(renderStates, 103);
  for (DWORD s = 0; s < D3DRS_COUNT; ++s) {
    if (!plD3D9States::IsRenderState(s)) continue;
    DWORD v = 0;
    ASSERT_EQ(m_device->GetRenderState(static_cast<D3DRENDERSTATETYPE>(s), &v), D3D_OK);
    EXPECT_EQ(v, s * 7 + 1) << s;
  }

  // All stages are written before the first is read. Stage and type stay apart in the value: stage
  // 3, type 11 gives 311.
  for (DWORD stage = 0; stage < 8; ++stage)
    for (DWORD t = 0; t < D3DTSS_COUNT; ++t) {
      const auto type = static_cast<D3DTEXTURESTAGESTATETYPE>(t);
      const HRESULT hr = m_device->SetTextureStageState(stage, type, stage * 100 + t);
      ASSERT_EQ(hr, plD3D9States::IsTextureStageState(t) ? D3D_OK : D3DERR_INVALIDCALL) << t;
    }
  for (DWORD stage = 0; stage < 8; ++stage)
    for (DWORD t = 0; t < D3DTSS_COUNT; ++t) {
      if (!plD3D9States::IsTextureStageState(t)) continue;
      DWORD v = 0;
      m_device->GetTextureStageState(stage, static_cast<D3DTEXTURESTAGESTATETYPE>(t), &v);
      EXPECT_EQ(v, stage * 100 + t);
    }
  EXPECT_EQ(m_device->SetTextureStageState(8, D3DTSS_COLOROP, 1), D3DERR_INVALIDCALL);

  // First, middle and last pixel sampler, the displacement map sampler, and the first and last
  // vertex sampler. Sampler numbers stay below 1000, so adding the type times 1000 keeps the
  // values distinct.
  const DWORD samplers[] = {0, 7, 15, D3DDMAPSAMPLER, D3DVERTEXTEXTURESAMPLER0, D3DVERTEXTEXTURESAMPLER3};
  for (DWORD sampler : samplers)
    for (DWORD t = D3DSAMP_ADDRESSU; t <= D3DSAMP_DMAPOFFSET; ++t)
      ASSERT_EQ(m_device->SetSamplerState(sampler, static_cast<D3DSAMPLERSTATETYPE>(t), sampler + t * 1000), D3D_OK);
  for (DWORD sampler : samplers)
    for (DWORD t = D3DSAMP_ADDRESSU; t <= D3DSAMP_DMAPOFFSET; ++t) {
      DWORD v = 0;
      m_device->GetSamplerState(sampler, static_cast<D3DSAMPLERSTATETYPE>(t), &v);
      EXPECT_EQ(v, sampler + t * 1000);
    }
  // 16 falls in the gap between the pixel samplers and 256; 14 is one past the last sampler state,
  // D3DSAMP_DMAPOFFSET.
  EXPECT_EQ(m_device->SetSamplerState(16, D3DSAMP_MAGFILTER, 1), D3DERR_INVALIDCALL);
  EXPECT_EQ(m_device->SetSamplerState(0, static_cast<D3DSAMPLERSTATETYPE>(14), 1), D3DERR_INVALIDCALL);
}

TEST_F(States, TransformsViewportsLightsAndMaterial) {
  Device();
  D3DMATRIX m{};
  m._41 = 5.f;
  m._44 = 1.f;
  // The last entry is world matrix 255, the highest of the 256 numbers from D3DTS_WORLD on.
  for (D3DTRANSFORMSTATETYPE t : {D3DTS_VIEW, D3DTS_PROJECTION, D3DTS_TEXTURE7, D3DTS_WORLD, D3DTS_WORLDMATRIX(255)}) {
    ASSERT_EQ(m_device->SetTransform(t, &m), D3D_OK) << t;
    D3DMATRIX back{};
    ASSERT_EQ(m_device->GetTransform(t, &back), D3D_OK);
    EXPECT_EQ(std::memcmp(&back, &m, sizeof m), 0) << t;
  }
  EXPECT_EQ(m_device->SetTransform(static_cast<D3DTRANSFORMSTATETYPE>(1), &m), D3DERR_INVALIDCALL);

  const D3DVIEWPORT9 vp = {10, 20, 300, 200, 0.25f, 0.75f};
  ASSERT_EQ(m_device->SetViewport(&vp), D3D_OK);
  D3DVIEWPORT9 back{};
  ASSERT_EQ(m_device->GetViewport(&back), D3D_OK);
  EXPECT_EQ(back.X, 10u);
  EXPECT_EQ(back.Height, 200u);
  EXPECT_EQ(back.MinZ, 0.25f);
  // An empty viewport is allowed; one past the target or outside 0..1 is not.
  const D3DVIEWPORT9 empty = {0, 0, 0, 0, 0.f, 0.f};
  EXPECT_EQ(m_device->SetViewport(&empty), D3D_OK);
  // 600 + 41 is 641, one column past the 640 wide target.
  const D3DVIEWPORT9 tooWide = {600, 0, 41, 10, 0.f, 1.f};
  EXPECT_EQ(m_device->SetViewport(&tooWide), D3DERR_INVALIDCALL);
  const D3DVIEWPORT9 badDepth = {0, 0, 10, 10, 0.f, 2.f};
  EXPECT_EQ(m_device->SetViewport(&badDepth), D3DERR_INVALIDCALL);

  // Setting render target 0 resets the viewport to the target.
  IDirect3DSurface9* target = nullptr;
  ASSERT_EQ(m_device->CreateRenderTarget(128, 64, D3DFMT_A8R8G8B8, D3DMULTISAMPLE_NONE, 0, FALSE, &target, nullptr),
            D3D_OK);
  ASSERT_EQ(m_device->SetRenderTarget(0, target), D3D_OK);
  ASSERT_EQ(m_device->GetViewport(&back), D3D_OK);
  EXPECT_EQ(back.Width, 128u);
  EXPECT_EQ(back.Height, 64u);
  // The empty viewport was the last one accepted and had MaxZ 0, so the 1 comes from the reset to
  // the new target.
  EXPECT_EQ(back.MaxZ, 1.f);
  IDirect3DSurface9* current = nullptr;
  ASSERT_EQ(m_device->GetRenderTarget(0, &current), D3D_OK);
  EXPECT_EQ(current, target);
  current->Release();
  EXPECT_EQ(m_device->GetRenderTarget(1, &current), D3DERR_NOTFOUND);
  EXPECT_EQ(m_device->SetRenderTarget(0, nullptr), D3DERR_INVALIDCALL);
  target->Release();

  D3DLIGHT9 light{};
  light.Type = D3DLIGHT_POINT;
  light.Range = 50.f;
  ASSERT_EQ(m_device->SetLight(2, &light), D3D_OK);
  ASSERT_EQ(m_device->LightEnable(2, TRUE), D3D_OK);
  D3DLIGHT9 readLight{};
  BOOL enabled = FALSE;
  ASSERT_EQ(m_device->GetLight(2, &readLight), D3D_OK);
  EXPECT_EQ(readLight.Range, 50.f);
  ASSERT_EQ(m_device->GetLightEnable(2, &enabled), D3D_OK);
  EXPECT_TRUE(enabled);
  // Light 3 was neither set nor enabled, so there is nothing to read, although light 2 exists.
  EXPECT_EQ(m_device->GetLight(3, &readLight), D3DERR_INVALIDCALL);
  // Enabling a light never set gives the default directional light.
  ASSERT_EQ(m_device->LightEnable(7, TRUE), D3D_OK);
  ASSERT_EQ(m_device->GetLight(7, &readLight), D3D_OK);
  EXPECT_EQ(readLight.Type, D3DLIGHT_DIRECTIONAL);
  EXPECT_EQ(readLight.Direction.z, 1.f);

  D3DMATERIAL9 material{};
  material.Power = 12.f;
  material.Diffuse = {1.f, 0.5f, 0.25f, 1.f};
  ASSERT_EQ(m_device->SetMaterial(&material), D3D_OK);
  D3DMATERIAL9 readMaterial{};
  ASSERT_EQ(m_device->GetMaterial(&readMaterial), D3D_OK);
  EXPECT_EQ(readMaterial.Power, 12.f);
  EXPECT_EQ(readMaterial.Diffuse.g, 0.5f);
}

TEST_F(States, VertexProcessingSwitchOnlyOnMixedDevices) {
  ASSERT_EQ(Create(Windowed(), D3DCREATE_MIXED_VERTEXPROCESSING), D3D_OK);
  EXPECT_FALSE(m_device->GetSoftwareVertexProcessing());
  EXPECT_EQ(m_device->SetSoftwareVertexProcessing(TRUE), D3D_OK);
  EXPECT_TRUE(m_device->GetSoftwareVertexProcessing());
  m_device->Release();
  m_device = nullptr;

  ASSERT_EQ(Create(Windowed()), D3D_OK);
  // A device without the mixed flag takes only the mode it already runs in; FALSE is accepted
  // because it changes nothing.
  EXPECT_EQ(m_device->SetSoftwareVertexProcessing(FALSE), D3D_OK);
  EXPECT_EQ(m_device->SetSoftwareVertexProcessing(TRUE), D3DERR_INVALIDCALL);
}

TEST_F(States, CursorAndDialogBoxMode) {
  plD3D9Device* device = Device();
  IDirect3DSurface9* image = nullptr;
  ASSERT_EQ(m_device->CreateOffscreenPlainSurface(32, 32, D3DFMT_A8R8G8B8, D3DPOOL_SCRATCH, &image, nullptr), D3D_OK);
  ASSERT_EQ(m_device->SetCursorProperties(3, 4, image), D3D_OK);
  EXPECT_EQ(device->CursorHotSpotX(), 3);
  EXPECT_EQ(device->CursorHotSpotY(), 4);
  // The hot spot has to lie inside the image: 32 columns end at 31.
  EXPECT_EQ(m_device->SetCursorProperties(32, 0, image), D3DERR_INVALIDCALL);
  image->Release();
  // ShowCursor returns the previous state, so the first call gives FALSE and the second TRUE.
  EXPECT_FALSE(m_device->ShowCursor(TRUE));
  EXPECT_TRUE(m_device->ShowCursor(FALSE));
  EXPECT_FALSE(device->CursorShown());

  ASSERT_EQ(m_device->SetDialogBoxMode(TRUE), D3D_OK);
  EXPECT_TRUE(device->DialogBoxMode());
  D3DPRESENT_PARAMETERS pp = Windowed();
  // Without the lockable back buffer flag the mode cannot be turned on after the reset, and the
  // reset itself switches it off.
  pp.Flags = 0;
  ASSERT_EQ(m_device->Reset(&pp), D3D_OK);
  EXPECT_FALSE(device->DialogBoxMode());
  EXPECT_EQ(m_device->SetDialogBoxMode(TRUE), D3DERR_INVALIDCALL);
}

}  // namespace
