/*
 * Checks how devices are created, refused, kept alive by resources, lost and reset. A test first
 * shapes the simulated machine (memory, caps, injected failure, desktop mode), then creates
 * through the fixture, which keeps the device in m_device and the filled-in parameters in m_pp.
 * Recovery from a loss needs an order: regain the devices, release default-pool resources and
 * back-buffer references, then reset. A failed reset leaves the device waiting for another one.
 */
#include <vector>

#include "plD3D9Fixture.h"

namespace {

using DeviceCreation = plD3D9Fixture;
using DeviceLoss = plD3D9Fixture;

TEST_F(DeviceCreation, WindowedZeroSizeTakesTheDefaultAndTheDesktopFormat) {
  D3DPRESENT_PARAMETERS pp = Windowed();
  // An unknown format in a window stands for the desktop's format, which is why X8R8G8B8 comes
  // back both in m_pp and in the surface description.
  pp.BackBufferFormat = D3DFMT_UNKNOWN;
  ASSERT_EQ(Create(pp), D3D_OK);
  // The filled-in values are written back.
  EXPECT_EQ(m_pp.BackBufferWidth, 640u);
  EXPECT_EQ(m_pp.BackBufferHeight, 480u);
  EXPECT_EQ(m_pp.BackBufferFormat, D3DFMT_X8R8G8B8);
  EXPECT_EQ(m_pp.BackBufferCount, 1u);

  IDirect3DSurface9* back = nullptr;
  ASSERT_EQ(m_device->GetBackBuffer(0, 0, D3DBACKBUFFER_TYPE_MONO, &back), D3D_OK);
  D3DSURFACE_DESC desc;
  ASSERT_EQ(back->GetDesc(&desc), D3D_OK);
  EXPECT_EQ(desc.Width, 640u);
  EXPECT_EQ(desc.Format, D3DFMT_X8R8G8B8);
  EXPECT_EQ(desc.Usage, D3DUSAGE_RENDERTARGET);
  EXPECT_EQ(desc.Pool, D3DPOOL_DEFAULT);
  // The count covers outside references only: it reaches zero here although the surface is still
  // the device's back buffer.
  EXPECT_EQ(back->Release(), 0u);
  // The chain has one back buffer, so index 0 is the last valid one.
  EXPECT_EQ(m_device->GetBackBuffer(0, 1, D3DBACKBUFFER_TYPE_MONO, &back), D3DERR_INVALIDCALL);

  D3DVIEWPORT9 vp;
  ASSERT_EQ(m_device->GetViewport(&vp), D3D_OK);
  EXPECT_EQ(vp.Width, 640u);
  EXPECT_EQ(vp.Height, 480u);
  EXPECT_EQ(vp.MaxZ, 1.f);

  IDirect3D9* d3d = nullptr;
  ASSERT_EQ(m_device->GetDirect3D(&d3d), D3D_OK);
  EXPECT_EQ(d3d, m_d3d);
  // GetDirect3D adds a reference that the caller has to give back.
  d3d->Release();
}

// One creation request with the result it must give; the text names the case when an expectation
// fails.
struct CreateCase {
  const char* what;
  D3DPRESENT_PARAMETERS pp;
  DWORD flags;
  D3DDEVTYPE type;
  HRESULT expected;
};

TEST_F(DeviceCreation, RefusedRequests) {
  // Each of these four sets starts from the fixture's windowed parameters and spoils a single
  // field, so the refusal can be traced to that field.
  D3DPRESENT_PARAMETERS noWindow = Windowed();
  noWindow.hDeviceWindow = nullptr;
  D3DPRESENT_PARAMETERS badDepth = Windowed();
  badDepth.AutoDepthStencilFormat = D3DFMT_D32;
  D3DPRESENT_PARAMETERS windowedRate = Windowed();
  windowedRate.FullScreen_RefreshRateInHz = 60;
  D3DPRESENT_PARAMETERS multisample = Windowed();
  multisample.MultiSampleType = D3DMULTISAMPLE_4_SAMPLES;
  const CreateCase cases[] = {
      {"no mode of that size", FullScreen(1000, 700, D3DFMT_X8R8G8B8), D3DCREATE_HARDWARE_VERTEXPROCESSING,
       D3DDEVTYPE_HAL, D3DERR_INVALIDCALL},
      {"no mode at that rate", FullScreen(800, 600, D3DFMT_X8R8G8B8, 100), D3DCREATE_HARDWARE_VERTEXPROCESSING,
       D3DDEVTYPE_HAL, D3DERR_INVALIDCALL},
      {"no modes in that format", FullScreen(800, 600, D3DFMT_X1R5G5B5), D3DCREATE_HARDWARE_VERTEXPROCESSING,
       D3DDEVTYPE_HAL, D3DERR_INVALIDCALL},
      {"two processing flags", Windowed(), D3DCREATE_HARDWARE_VERTEXPROCESSING | D3DCREATE_SOFTWARE_VERTEXPROCESSING,
       D3DDEVTYPE_HAL, D3DERR_INVALIDCALL},
      {"pure software device", Windowed(), D3DCREATE_SOFTWARE_VERTEXPROCESSING | D3DCREATE_PUREDEVICE, D3DDEVTYPE_HAL,
       D3DERR_INVALIDCALL},
      {"no window", noWindow, D3DCREATE_HARDWARE_VERTEXPROCESSING, D3DDEVTYPE_HAL, D3DERR_INVALIDCALL},
      {"depth format not offered", badDepth, D3DCREATE_HARDWARE_VERTEXPROCESSING, D3DDEVTYPE_HAL, D3DERR_INVALIDCALL},
      {"refresh rate in a window", windowedRate, D3DCREATE_HARDWARE_VERTEXPROCESSING, D3DDEVTYPE_HAL,
       D3DERR_INVALIDCALL},
      {"multisampling", multisample, D3DCREATE_HARDWARE_VERTEXPROCESSING, D3DDEVTYPE_HAL, D3DERR_INVALIDCALL},
      {"no reference device", Windowed(), D3DCREATE_SOFTWARE_VERTEXPROCESSING, D3DDEVTYPE_REF, D3DERR_NOTAVAILABLE},
  };
  for (const CreateCase& c : cases) {
    // CreateDevice may write into the parameters, so it gets a copy and the table stays const.
    D3DPRESENT_PARAMETERS pp = c.pp;
    // Starting from a non-null marker proves that a failed creation clears the output pointer; a
    // null start would pass even if nothing were written.
    IDirect3DDevice9* device = reinterpret_cast<IDirect3DDevice9*>(1);
    // The focus window is null throughout, so hDeviceWindow is the only window a request can have.
    // The "no window" case depends on that.
    EXPECT_EQ(D3D()->CreateDevice(0, c.type, nullptr, c.flags, &pp, &device), c.expected) << c.what;
    EXPECT_EQ(device, nullptr) << c.what;
  }
}

TEST_F(DeviceCreation, ImmediatePresentationNeedsTheCap) {
  // With only the one-interval cap left, the fixture's parameters are refused. Changing nothing
  // but the interval to the default makes them pass, so the interval alone decides.
  plD3D9::Machine().adapters[0].devices[0].caps.PresentationIntervals = D3DPRESENT_INTERVAL_ONE;
  EXPECT_EQ(Create(Windowed()), D3DERR_INVALIDCALL);
  D3DPRESENT_PARAMETERS pp = Windowed();
  pp.PresentationInterval = D3DPRESENT_INTERVAL_DEFAULT;
  EXPECT_EQ(Create(pp), D3D_OK);
}

TEST_F(DeviceCreation, InjectedFailureAndTooLittleMemory) {
  plD3D9::Machine().createDeviceFailure = D3DERR_NOTAVAILABLE;
  EXPECT_EQ(Create(Windowed()), D3DERR_NOTAVAILABLE);
  EXPECT_EQ(m_device, nullptr);
  // Injection has to be switched off again, or it would hide the memory check that follows.
  plD3D9::Machine().createDeviceFailure = S_OK;
  // A 1024 x 768 back buffer at 4 bytes a pixel takes 3145728 bytes, three times the 1048576 given
  // here.
  plD3D9::Machine().adapters[0].textureMemory = 1024 * 1024;
  EXPECT_EQ(Create(Windowed(1024, 768)), D3DERR_OUTOFVIDEOMEMORY);
  EXPECT_EQ(m_device, nullptr);
}

TEST_F(DeviceCreation, HugeSwapChainsAreRefusedWithoutOverflow) {
  // Memory enough that only the 64-bit sizes and the surface limit refuse.
  plD3D9::Machine().adapters[0].textureMemory = 0xFFFFFFFFu;
  // In 32 bits, 65536 x 65536 x 4 would wrap to 0 and 2147483647 x 2147483647 x 4 to 4, so both
  // would seem to fit. The last case is different: 20000 x 16384 x 4 is 1310720000 bytes, which
  // fits the memory even twice, so there the surface limit has to refuse.
  const struct {
    UINT width, height;
  } cases[] = {{2147483647, 2147483647}, {99999999, 768}, {65536, 65536}, {0xFFFFFFFFu, 1}, {20000, 16384}};
  for (const auto& c : cases) {
    EXPECT_EQ(Create(Windowed(c.width, c.height)), D3DERR_OUTOFVIDEOMEMORY) << c.width << " x " << c.height;
    EXPECT_EQ(m_device, nullptr);
  }
  // A small chain still succeeds, so the refusals left no memory charged and no state behind.
  EXPECT_EQ(Create(Windowed(64, 32)), D3D_OK);
}

TEST_F(DeviceCreation, FullScreenDeviceOwnsTheDisplayMode) {
  ASSERT_EQ(Create(FullScreen(800, 600, D3DFMT_R5G6B5)), D3D_OK);
  D3DDISPLAYMODE mode;
  ASSERT_EQ(D3D()->GetAdapterDisplayMode(0, &mode), D3D_OK);
  EXPECT_EQ(mode.Width, 800u);
  EXPECT_EQ(mode.Format, D3DFMT_R5G6B5);
  // Without a wanted rate the first matching mode's rate is used.
  EXPECT_EQ(mode.RefreshRate, 60u);
  ASSERT_EQ(m_device->GetDisplayMode(0, &mode), D3D_OK);
  EXPECT_EQ(mode.Height, 600u);

  // The last release destroys the device and gives the display back to the desktop mode, 1024 wide
  // in X8R8G8B8.
  EXPECT_EQ(m_device->Release(), 0u);
  // The object is gone, so the fixture's pointer must not keep its address.
  m_device = nullptr;
  ASSERT_EQ(D3D()->GetAdapterDisplayMode(0, &mode), D3D_OK);
  EXPECT_EQ(mode.Width, 1024u);
  EXPECT_EQ(mode.Format, D3DFMT_X8R8G8B8);
}

TEST_F(DeviceCreation, ResourcesKeepTheDeviceAlive) {
  Device();
  IDirect3DTexture9* texture = nullptr;
  ASSERT_EQ(m_device->CreateTexture(64, 64, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &texture, nullptr), D3D_OK);
  IDirect3DSurface9* level = nullptr;
  ASSERT_EQ(texture->GetSurfaceLevel(0, &level), D3D_OK);
  // The level shares the texture's count.
  EXPECT_EQ(texture->Release(), 1u);
  // The texture and its level together hold one device reference. The count was 2, the test's own
  // and the texture's, and drops to 1.
  EXPECT_EQ(m_device->Release(), 1u);  // the level still holds the device
  IDirect3DDevice9* back = nullptr;
  ASSERT_EQ(level->GetDevice(&back), D3D_OK);
  EXPECT_EQ(back, m_device);
  // GetDevice raised the count from 1 to 2, and this release brings it back to 1.
  EXPECT_EQ(back->Release(), 1u);
  EXPECT_EQ(level->Release(), 0u);  // texture and device go now
  m_device = nullptr;
}

TEST_F(DeviceCreation, BoundResourceOutlivesItsLastReference) {
  Device();
  IDirect3DTexture9* texture = nullptr;
  ASSERT_EQ(m_device->CreateTexture(16, 16, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &texture, nullptr), D3D_OK);
  // A binding keeps the texture alive without showing in its public count, so the release below
  // can answer 0 while the object stays usable.
  ASSERT_EQ(m_device->SetTexture(3, texture), D3D_OK);
  EXPECT_EQ(texture->Release(), 0u);
  IDirect3DBaseTexture9* bound = nullptr;
  ASSERT_EQ(m_device->GetTexture(3, &bound), D3D_OK);
  EXPECT_EQ(bound, texture);
  EXPECT_EQ(bound->GetLevelCount(), 1u);
  // GetTexture took the count from 0 to 1. Returning to 0 must not destroy the texture while stage
  // 3 still holds it.
  EXPECT_EQ(bound->Release(), 0u);
  ASSERT_EQ(m_device->SetTexture(3, nullptr), D3D_OK);  // the texture goes here
}

TEST_F(DeviceCreation, TextureMemoryFollowsDefaultPoolResources) {
  const UINT megabyte = 1024 * 1024;
  plD3D9::Machine().adapters[0].textureMemory = 2 * megabyte;
  Device(Windowed(256, 256));
  // Of 2097152 bytes the swap chain takes 2 x 262144, which leaves 1572864.
  const UINT start = m_device->GetAvailableTextureMem();
  // Back buffer and depth buffer, 4 bytes a pixel each.
  EXPECT_EQ(start, 2 * megabyte - 2 * 256 * 256 * 4);
  IDirect3DTexture9* target = nullptr;
  ASSERT_EQ(
      m_device->CreateTexture(256, 256, 1, D3DUSAGE_RENDERTARGET, D3DFMT_A8R8G8B8, D3DPOOL_DEFAULT, &target, nullptr),
      D3D_OK);
  EXPECT_EQ(m_device->GetAvailableTextureMem(), start - 256 * 256 * 4);
  // Managed resources do not count.
  IDirect3DTexture9* managed = nullptr;
  // These 4 MB are more than the adapter has in all, so the creation succeeds only because the
  // managed pool is not charged.
  ASSERT_EQ(m_device->CreateTexture(1024, 1024, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &managed, nullptr), D3D_OK);
  EXPECT_EQ(m_device->GetAvailableTextureMem(), start - 256 * 256 * 4);
  target->Release();
  managed->Release();
  EXPECT_EQ(m_device->GetAvailableTextureMem(), start);

  // 1 MB each: one fits beside the swap chain, the second does not.
  std::vector<IDirect3DTexture9*> big;
  HRESULT hr = D3D_OK;
  // The first texture leaves 1572864 - 1048576 = 524288 bytes, too few for another. The bound of
  // three ends the loop even if the memory check never refuses.
  while (big.size() < 3) {
    IDirect3DTexture9* t = nullptr;
    hr = m_device->CreateTexture(512, 512, 1, D3DUSAGE_RENDERTARGET, D3DFMT_A8R8G8B8, D3DPOOL_DEFAULT, &t, nullptr);
    if (FAILED(hr)) {
      EXPECT_EQ(t, nullptr);
      break;
    }
    big.push_back(t);
  }
  EXPECT_EQ(hr, D3DERR_OUTOFVIDEOMEMORY);
  EXPECT_EQ(big.size(), 1u);
  for (IDirect3DTexture9* t : big) t->Release();
}

TEST_F(DeviceLoss, LostThenResetWithTheEngineOrder) {
  // The concrete pointer is kept for HeldDefaultPoolResources, which is called on plD3D9Device
  // below.
  plD3D9Device* device = Device();
  IDirect3DTexture9* renderTexture = nullptr;
  ASSERT_EQ(m_device->CreateTexture(128, 128, 1, D3DUSAGE_RENDERTARGET, D3DFMT_A8R8G8B8, D3DPOOL_DEFAULT,
                                    &renderTexture, nullptr),
            D3D_OK);
  IDirect3DTexture9* managed = nullptr;
  ASSERT_EQ(m_device->CreateTexture(4, 4, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &managed, nullptr), D3D_OK);
  D3DLOCKED_RECT lr;
  // A marked texel and a changed render state are set before the loss, so the end of the test can
  // tell what a reset keeps from what it puts back.
  ASSERT_EQ(managed->LockRect(0, &lr, nullptr, 0), D3D_OK);
  static_cast<DWORD*>(lr.pBits)[0] = 0x12345678;
  ASSERT_EQ(managed->UnlockRect(0), D3D_OK);
  ASSERT_EQ(m_device->SetRenderState(D3DRS_LIGHTING, FALSE), D3D_OK);

  EXPECT_EQ(m_device->TestCooperativeLevel(), D3D_OK);
  plD3D9::LoseDevices();
  EXPECT_EQ(m_device->TestCooperativeLevel(), D3DERR_DEVICELOST);
  EXPECT_EQ(m_device->Present(nullptr, nullptr, nullptr, nullptr), D3DERR_DEVICELOST);
  D3DPRESENT_PARAMETERS pp = m_pp;
  // Resetting is refused while the loss lasts; the caller has to poll until the answer becomes
  // D3DERR_DEVICENOTRESET.
  EXPECT_EQ(m_device->Reset(&pp), D3DERR_DEVICELOST);
  // Calls during the loss fail silently: they answer success.
  EXPECT_EQ(m_device->Clear(0, nullptr, D3DCLEAR_TARGET, 0, 1.f, 0), D3D_OK);

  plD3D9::RegainDevices();
  EXPECT_EQ(m_device->TestCooperativeLevel(), D3DERR_DEVICENOTRESET);
  // The default-pool texture still held makes the reset fail.
  EXPECT_EQ(m_device->Reset(&pp), D3DERR_INVALIDCALL);
  // Only the render target is counted. The managed texture is held as well but does not stand in
  // the way.
  EXPECT_EQ(device->HeldDefaultPoolResources(), 1u);
  EXPECT_EQ(m_device->TestCooperativeLevel(), D3DERR_DEVICENOTRESET);
  // So does a reference to the back buffer.
  renderTexture->Release();
  IDirect3DSurface9* back = nullptr;
  // A back buffer can still be fetched before the reset. Since the reset replaces the swap chain,
  // this reference blocks it just as a default-pool texture does.
  ASSERT_EQ(m_device->GetBackBuffer(0, 0, D3DBACKBUFFER_TYPE_MONO, &back), D3D_OK);
  EXPECT_EQ(m_device->Reset(&pp), D3DERR_INVALIDCALL);
  back->Release();

  ASSERT_EQ(m_device->Reset(&pp), D3D_OK);
  EXPECT_EQ(m_device->TestCooperativeLevel(), D3D_OK);
  EXPECT_EQ(m_device->Present(nullptr, nullptr, nullptr, nullptr), D3D_OK);
  // States are back to the defaults; managed content survived.
  DWORD lighting = 0;
  ASSERT_EQ(m_device->GetRenderState(D3DRS_LIGHTING, &lighting), D3D_OK);
  // Lighting is on by default in Direct3D 9, so TRUE shows that the FALSE set earlier was dropped.
  EXPECT_EQ(lighting, static_cast<DWORD>(TRUE));
  ASSERT_EQ(managed->LockRect(0, &lr, nullptr, D3DLOCK_READONLY), D3D_OK);
  EXPECT_EQ(static_cast<DWORD*>(lr.pBits)[0], 0x12345678u);
  ASSERT_EQ(managed->UnlockRect(0), D3D_OK);
  managed->Release();
}

TEST_F(DeviceLoss, ResetChangesTheSwapChain) {
  Device();
  // A reset may also go from a window to full screen. The viewport follows the new size, and the
  // wanted 85 Hz picks among the modes of that size.
  D3DPRESENT_PARAMETERS pp = FullScreen(1280, 1024, D3DFMT_X8R8G8B8, 85);
  ASSERT_EQ(m_device->Reset(&pp), D3D_OK);
  D3DVIEWPORT9 vp;
  ASSERT_EQ(m_device->GetViewport(&vp), D3D_OK);
  EXPECT_EQ(vp.Width, 1280u);
  EXPECT_EQ(vp.Height, 1024u);
  D3DDISPLAYMODE mode;
  ASSERT_EQ(m_device->GetDisplayMode(0, &mode), D3D_OK);
  EXPECT_EQ(mode.RefreshRate, 85u);

  // A mode the adapter does not have: the reset fails and must be redone.
  D3DPRESENT_PARAMETERS bad = FullScreen(1000, 700, D3DFMT_X8R8G8B8);
  EXPECT_EQ(m_device->Reset(&bad), D3DERR_INVALIDCALL);
  // The device was never lost here: the failed reset alone puts it into this state, and only a
  // successful one ends it.
  EXPECT_EQ(m_device->TestCooperativeLevel(), D3DERR_DEVICENOTRESET);
  D3DPRESENT_PARAMETERS windowed = Windowed(320, 200);
  ASSERT_EQ(m_device->Reset(&windowed), D3D_OK);
  EXPECT_EQ(m_device->TestCooperativeLevel(), D3D_OK);
  ASSERT_EQ(m_device->GetViewport(&vp), D3D_OK);
  EXPECT_EQ(vp.Width, 320u);
}

TEST_F(DeviceLoss, ResetBeyondTheSurfaceLimitKeepsTheSwapChain) {
  // With this much memory, the 1310720000 bytes of each surface below are refused by the surface
  // limit and not by lack of room.
  plD3D9::Machine().adapters[0].textureMemory = 0xFFFFFFFFu;
  plD3D9Device* device = Device(Windowed(64, 32));
  D3DPRESENT_PARAMETERS huge = Windowed(20000, 16384);
  EXPECT_EQ(m_device->Reset(&huge), D3DERR_OUTOFVIDEOMEMORY);
  EXPECT_EQ(m_device->TestCooperativeLevel(), D3DERR_DEVICENOTRESET);
  // The size is checked before the old chain is torn down, so no second build happened and the
  // back buffer is still 64 wide.
  EXPECT_EQ(device->SwapChainBuilds(), 1u);
  IDirect3DSurface9* back = nullptr;
  ASSERT_EQ(m_device->GetBackBuffer(0, 0, D3DBACKBUFFER_TYPE_MONO, &back), D3D_OK);
  D3DSURFACE_DESC desc;
  ASSERT_EQ(back->GetDesc(&desc), D3D_OK);
  EXPECT_EQ(desc.Width, 64u);
  // This must go before the next reset, which an outstanding back-buffer reference would make
  // fail.
  back->Release();

  D3DPRESENT_PARAMETERS again = Windowed(64, 32);
  ASSERT_EQ(m_device->Reset(&again), D3D_OK);
  // Asking for the same size again still builds a new chain.
  EXPECT_EQ(device->SwapChainBuilds(), 2u);
  EXPECT_EQ(m_device->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0, 1.f, 0), D3D_OK);
}

TEST_F(DeviceLoss, DesktopFormatChangeNeedsAResetOfWindowedDevices) {
  D3DPRESENT_PARAMETERS pp = Windowed();
  pp.AutoDepthStencilFormat = D3DFMT_D16;
  Device(pp);
  // Only the colour format differs from the old desktop mode. No loss takes place, yet the
  // windowed device must be reset.
  plD3D9::SetDesktopMode(0, {1024, 768, 60, D3DFMT_R5G6B5});
  EXPECT_EQ(m_device->TestCooperativeLevel(), D3DERR_DEVICENOTRESET);
  // The old back-buffer format does not suit the new desktop.
  D3DPRESENT_PARAMETERS again = m_pp;
  EXPECT_EQ(m_device->Reset(&again), D3DERR_INVALIDCALL);
  // The back-buffer format is the one field changed between the two attempts, so it was what made
  // the first fail.
  again.BackBufferFormat = D3DFMT_R5G6B5;
  ASSERT_EQ(m_device->Reset(&again), D3D_OK);
  IDirect3DSurface9* back = nullptr;
  ASSERT_EQ(m_device->GetBackBuffer(0, 0, D3DBACKBUFFER_TYPE_MONO, &back), D3D_OK);
  D3DSURFACE_DESC desc;
  back->GetDesc(&desc);
  EXPECT_EQ(desc.Format, D3DFMT_R5G6B5);
  back->Release();
}

}  // namespace
