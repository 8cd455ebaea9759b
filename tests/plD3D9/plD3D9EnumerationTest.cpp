/*
 * Checks what the Direct3D object reports about adapters, modes, caps and formats before any
 * device exists. The answers come from the configuration in plD3D9::Machine, which tests edit to
 * add adapters, drop formats or change the desktop. Two kinds of refusal are kept apart:
 * D3DERR_INVALIDCALL for a request that makes no sense, such as an adapter index out of range, and
 * D3DERR_NOTAVAILABLE for a sensible one the hardware cannot meet.
 */
#include <algorithm>
#include <cstring>

#include "plD3D9Fixture.h"

namespace {

using Enumeration = plD3D9Fixture;

TEST_F(Enumeration, CreationNeedsTheSdkVersionAndDirect3D) {
  // 31 is not the D3D_SDK_VERSION the library expects, so no object is made.
  EXPECT_EQ(Direct3DCreate9(31), nullptr);
  plD3D9::Machine().direct3DAvailable = false;
  // The right version is not enough when the machine has no Direct3D.
  EXPECT_EQ(Direct3DCreate9(D3D_SDK_VERSION), nullptr);
  plD3D9::Machine().direct3DAvailable = true;
  IDirect3D9* d3d = Direct3DCreate9(D3D_SDK_VERSION);
  ASSERT_NE(d3d, nullptr);
  // A new object starts with one reference, so AddRef answers 2.
  EXPECT_EQ(d3d->AddRef(), 2u);
  EXPECT_EQ(d3d->Release(), 1u);
  EXPECT_EQ(d3d->Release(), 0u);
}

TEST_F(Enumeration, DefaultAdapterModesAndIdentity) {
  IDirect3D9* d3d = D3D();
  ASSERT_EQ(d3d->GetAdapterCount(), 1u);

  D3DADAPTER_IDENTIFIER9 id;
  // The WHQL level is filled in only when this flag asks for it; the call without the flag reports
  // 0.
  ASSERT_EQ(d3d->GetAdapterIdentifier(0, D3DENUM_WHQL_LEVEL, &id), D3D_OK);
  EXPECT_STREQ(id.Description, "Software Display Adapter");
  EXPECT_EQ(id.WHQLLevel, 1u);
  ASSERT_EQ(d3d->GetAdapterIdentifier(0, 0, &id), D3D_OK);
  EXPECT_EQ(id.WHQLLevel, 0u);
  EXPECT_EQ(d3d->GetAdapterIdentifier(1, 0, &id), D3DERR_INVALIDCALL);

  D3DDISPLAYMODE desktop;
  ASSERT_EQ(d3d->GetAdapterDisplayMode(0, &desktop), D3D_OK);
  EXPECT_EQ(desktop.Width, 1024u);
  EXPECT_EQ(desktop.Height, 768u);
  EXPECT_EQ(desktop.Format, D3DFMT_X8R8G8B8);

  // Nine sizes at three rates in each of the two display formats.
  EXPECT_EQ(d3d->GetAdapterModeCount(0, D3DFMT_X8R8G8B8), 27u);
  EXPECT_EQ(d3d->GetAdapterModeCount(0, D3DFMT_R5G6B5), 27u);
  // A8R8G8B8 may serve as a back buffer but not as a display format, so it has no modes.
  EXPECT_EQ(d3d->GetAdapterModeCount(0, D3DFMT_A8R8G8B8), 0u);
  // The result is a count with no room for an error code, so an unknown adapter simply has zero
  // modes.
  EXPECT_EQ(d3d->GetAdapterModeCount(3, D3DFMT_X8R8G8B8), 0u);

  D3DDISPLAYMODE mode;
  // Mode indices count within one format, from 0 to 26 here. They begin with the smallest size and
  // end with the largest at its highest rate.
  ASSERT_EQ(d3d->EnumAdapterModes(0, D3DFMT_R5G6B5, 0, &mode), D3D_OK);
  EXPECT_EQ(mode.Width, 320u);
  EXPECT_EQ(mode.Format, D3DFMT_R5G6B5);
  ASSERT_EQ(d3d->EnumAdapterModes(0, D3DFMT_R5G6B5, 26, &mode), D3D_OK);
  EXPECT_EQ(mode.Width, 1600u);
  EXPECT_EQ(mode.RefreshRate, 85u);
  EXPECT_EQ(d3d->EnumAdapterModes(0, D3DFMT_R5G6B5, 27, &mode), D3DERR_INVALIDCALL);

  D3DCAPS9 caps;
  ASSERT_EQ(d3d->GetDeviceCaps(0, D3DDEVTYPE_HAL, &caps), D3D_OK);
  EXPECT_TRUE(caps.DevCaps & D3DDEVCAPS_HWTRANSFORMANDLIGHT);
  EXPECT_TRUE(caps.DevCaps & D3DDEVCAPS_PUREDEVICE);
  EXPECT_EQ(caps.MaxTextureWidth, 4096u);
  EXPECT_EQ(caps.MaxSimultaneousTextures, 8u);
  EXPECT_EQ(caps.PixelShaderVersion, 0u);  // no pixel shader programs
  EXPECT_TRUE(caps.PresentationIntervals & D3DPRESENT_INTERVAL_IMMEDIATE);
  EXPECT_TRUE(caps.CursorCaps & D3DCURSORCAPS_COLOR);
  // The default adapter is configured with a hardware device only.
  EXPECT_EQ(d3d->GetDeviceCaps(0, D3DDEVTYPE_REF, &caps), D3DERR_NOTAVAILABLE);
}

TEST_F(Enumeration, SeveralConfiguredAdapters) {
  // Adapter 0 stays as it was. Adapter 1 gets a reference device only, and adapter 2 a hardware
  // device without transform and lighting.
  plD3D9::AdapterConfig refOnly = plD3D9::DefaultAdapter();
  std::strcpy(refOnly.identifier.Description, "Second");
  refOnly.devices = {plD3D9::RefDevice()};
  refOnly.modes = {{800, 600, 60, D3DFMT_X8R8G8B8}, {640, 480, 60, D3DFMT_X1R5G5B5}};
  refOnly.desktopMode = {800, 600, 60, D3DFMT_X8R8G8B8};
  plD3D9::AdapterConfig noTnl = plD3D9::DefaultAdapter();
  // A pure device depends on hardware vertex processing, so both bits are cleared together.
  noTnl.devices[0].caps.DevCaps &= ~(D3DDEVCAPS_HWTRANSFORMANDLIGHT | D3DDEVCAPS_PUREDEVICE);
  plD3D9::Machine().adapters.push_back(refOnly);
  plD3D9::Machine().adapters.push_back(noTnl);

  IDirect3D9* d3d = D3D();
  ASSERT_EQ(d3d->GetAdapterCount(), 3u);
  D3DADAPTER_IDENTIFIER9 id;
  ASSERT_EQ(d3d->GetAdapterIdentifier(1, 0, &id), D3D_OK);
  EXPECT_STREQ(id.Description, "Second");
  EXPECT_EQ(d3d->GetAdapterModeCount(1, D3DFMT_X8R8G8B8), 1u);
  EXPECT_EQ(d3d->GetAdapterModeCount(1, D3DFMT_X1R5G5B5), 1u);

  D3DCAPS9 caps;
  // Adapter 1 exists but has no hardware device, hence not available instead of an invalid call.
  EXPECT_EQ(d3d->GetDeviceCaps(1, D3DDEVTYPE_HAL, &caps), D3DERR_NOTAVAILABLE);
  ASSERT_EQ(d3d->GetDeviceCaps(1, D3DDEVTYPE_REF, &caps), D3D_OK);
  EXPECT_EQ(caps.DeviceType, D3DDEVTYPE_REF);
  // The ordinal follows the adapter's place in the list, although the configuration was copied
  // from the default adapter.
  EXPECT_EQ(caps.AdapterOrdinal, 1u);
  EXPECT_EQ(d3d->CheckDeviceType(1, D3DDEVTYPE_HAL, D3DFMT_X8R8G8B8, D3DFMT_X8R8G8B8, FALSE), D3DERR_NOTAVAILABLE);
  // Full screen in X1R5G5B5 passes here because this adapter lists a mode in that format; the
  // default adapter refuses the same query.
  EXPECT_EQ(d3d->CheckDeviceType(1, D3DDEVTYPE_REF, D3DFMT_X1R5G5B5, D3DFMT_X1R5G5B5, FALSE), D3D_OK);
  D3DPRESENT_PARAMETERS refPp = Windowed();
  IDirect3DDevice9* ref = nullptr;
  ASSERT_EQ(d3d->CreateDevice(1, D3DDEVTYPE_REF, Window(), D3DCREATE_SOFTWARE_VERTEXPROCESSING, &refPp, &ref), D3D_OK);
  D3DDISPLAYMODE desktop;
  ASSERT_EQ(ref->GetDisplayMode(0, &desktop), D3D_OK);
  // 800 is the desktop width of adapter 1; adapter 0 would give 1024.
  EXPECT_EQ(desktop.Width, 800u);
  EXPECT_TRUE(ref->GetSoftwareVertexProcessing());
  // This device is not held in m_device, so the test has to release it itself.
  EXPECT_EQ(ref->Release(), 0u);

  ASSERT_EQ(d3d->GetDeviceCaps(2, D3DDEVTYPE_HAL, &caps), D3D_OK);
  EXPECT_FALSE(caps.DevCaps & D3DDEVCAPS_HWTRANSFORMANDLIGHT);
  // Hardware vertex processing cannot be had there; software can.
  D3DPRESENT_PARAMETERS pp = Windowed();
  IDirect3DDevice9* device = nullptr;
  EXPECT_EQ(d3d->CreateDevice(2, D3DDEVTYPE_HAL, Window(), D3DCREATE_HARDWARE_VERTEXPROCESSING, &pp, &device),
            D3DERR_INVALIDCALL);
  EXPECT_EQ(device, nullptr);
  // The same adapter and device type pass once software processing is asked for, so the missing
  // cap was the reason for the refusal.
  ASSERT_EQ(Create(Windowed(), D3DCREATE_SOFTWARE_VERTEXPROCESSING, D3DDEVTYPE_HAL, 2), D3D_OK);
  D3DDEVICE_CREATION_PARAMETERS created;
  ASSERT_EQ(m_device->GetCreationParameters(&created), D3D_OK);
  EXPECT_EQ(created.AdapterOrdinal, 2u);
  EXPECT_EQ(created.BehaviorFlags, D3DCREATE_SOFTWARE_VERTEXPROCESSING);
}

// One CheckDeviceType query on adapter 0 and its answer.
struct DeviceTypeCase {
  D3DDEVTYPE type;
  D3DFORMAT display;
  D3DFORMAT backBuffer;
  BOOL windowed;
  HRESULT expected;
};

TEST_F(Enumeration, CheckDeviceType) {
  // In a window an unknown back buffer stands for the display format, while full screen needs it
  // named. An alpha channel may be added to the back buffer, as with X8R8G8B8 shown from A8R8G8B8,
  // but the colour layout must agree with the display.
  const DeviceTypeCase cases[] = {
      {D3DDEVTYPE_HAL, D3DFMT_X8R8G8B8, D3DFMT_X8R8G8B8, TRUE, D3D_OK},
      {D3DDEVTYPE_HAL, D3DFMT_X8R8G8B8, D3DFMT_UNKNOWN, TRUE, D3D_OK},
      {D3DDEVTYPE_HAL, D3DFMT_X8R8G8B8, D3DFMT_A8R8G8B8, FALSE, D3D_OK},
      {D3DDEVTYPE_HAL, D3DFMT_R5G6B5, D3DFMT_R5G6B5, FALSE, D3D_OK},
      // A window must use the desktop's format.
      {D3DDEVTYPE_HAL, D3DFMT_R5G6B5, D3DFMT_R5G6B5, TRUE, D3DERR_NOTAVAILABLE},
      // No modes in these formats, and A8R8G8B8 is no display format.
      {D3DDEVTYPE_HAL, D3DFMT_X1R5G5B5, D3DFMT_X1R5G5B5, FALSE, D3DERR_NOTAVAILABLE},
      {D3DDEVTYPE_HAL, D3DFMT_A8R8G8B8, D3DFMT_A8R8G8B8, FALSE, D3DERR_NOTAVAILABLE},
      {D3DDEVTYPE_HAL, D3DFMT_X8R8G8B8, D3DFMT_R5G6B5, FALSE, D3DERR_NOTAVAILABLE},
      {D3DDEVTYPE_HAL, D3DFMT_X8R8G8B8, D3DFMT_UNKNOWN, FALSE, D3DERR_NOTAVAILABLE},
      {D3DDEVTYPE_REF, D3DFMT_X8R8G8B8, D3DFMT_X8R8G8B8, FALSE, D3DERR_NOTAVAILABLE},
  };
  for (const DeviceTypeCase& c : cases)
    EXPECT_EQ(D3D()->CheckDeviceType(0, c.type, c.display, c.backBuffer, c.windowed), c.expected)
        << "display " << c.display << " back buffer " << c.backBuffer << " windowed " << c.windowed;
  // There is only adapter 0, so index 1 is an invalid call, whatever the formats.
  EXPECT_EQ(D3D()->CheckDeviceType(1, D3DDEVTYPE_HAL, D3DFMT_X8R8G8B8, D3DFMT_X8R8G8B8, TRUE), D3DERR_INVALIDCALL);

  // The first row's query, accepted above, is refused once the device type cannot run in a window.
  plD3D9::Machine().adapters[0].devices[0].windowed = false;
  EXPECT_EQ(D3D()->CheckDeviceType(0, D3DDEVTYPE_HAL, D3DFMT_X8R8G8B8, D3DFMT_X8R8G8B8, TRUE), D3DERR_NOTAVAILABLE);
}

// One CheckDeviceFormat query against an X8R8G8B8 display and its answer.
struct FormatCase {
  DWORD usage;
  D3DRESOURCETYPE type;
  D3DFORMAT format;
  HRESULT expected;
};

TEST_F(Enumeration, CheckDeviceFormatFollowsTheConfiguredLists) {
  // The usage selects which list a format is looked up in: DXT1 passes as a plain texture but not
  // as a render target, and D24S8 passes as a depth buffer while D32 is not offered.
  const FormatCase cases[] = {
      {0, D3DRTYPE_TEXTURE, D3DFMT_A8R8G8B8, D3D_OK},
      {0, D3DRTYPE_TEXTURE, D3DFMT_DXT5, D3D_OK},
      {0, D3DRTYPE_TEXTURE, D3DFMT_R8G8B8, D3DERR_NOTAVAILABLE},
      {0, D3DRTYPE_TEXTURE, D3DFMT_A4L4, D3DERR_NOTAVAILABLE},
      {0, D3DRTYPE_CUBETEXTURE, D3DFMT_DXT1, D3D_OK},
      {D3DUSAGE_RENDERTARGET, D3DRTYPE_TEXTURE, D3DFMT_R32F, D3D_OK},
      {D3DUSAGE_RENDERTARGET, D3DRTYPE_TEXTURE, D3DFMT_DXT1, D3DERR_NOTAVAILABLE},
      {D3DUSAGE_DEPTHSTENCIL, D3DRTYPE_SURFACE, D3DFMT_D24S8, D3D_OK},
      {D3DUSAGE_DEPTHSTENCIL, D3DRTYPE_SURFACE, D3DFMT_D32, D3DERR_NOTAVAILABLE},
      {D3DUSAGE_DEPTHSTENCIL, D3DRTYPE_SURFACE, D3DFMT_D15S1, D3DERR_NOTAVAILABLE},
      {D3DUSAGE_DEPTHSTENCIL, D3DRTYPE_TEXTURE, D3DFMT_D24X8, D3D_OK},
      {D3DUSAGE_DYNAMIC, D3DRTYPE_TEXTURE, D3DFMT_A8R8G8B8, D3D_OK},
      {D3DUSAGE_AUTOGENMIPMAP, D3DRTYPE_TEXTURE, D3DFMT_A8R8G8B8, D3D_OK},
      {0, D3DRTYPE_INDEXBUFFER, D3DFMT_INDEX32, D3D_OK},
      {0, D3DRTYPE_VOLUMETEXTURE, D3DFMT_A8R8G8B8, D3DERR_NOTAVAILABLE},
  };
  for (const FormatCase& c : cases)
    EXPECT_EQ(D3D()->CheckDeviceFormat(0, D3DDEVTYPE_HAL, D3DFMT_X8R8G8B8, c.usage, c.type, c.format), c.expected)
        << "usage " << c.usage << " type " << c.type << " format " << c.format;
  // The adapter format must be a display format.
  EXPECT_EQ(D3D()->CheckDeviceFormat(0, D3DDEVTYPE_HAL, D3DFMT_A8R8G8B8, 0, D3DRTYPE_TEXTURE, D3DFMT_A8R8G8B8),
            D3DERR_INVALIDCALL);

  // A device without DXT and without automatic mipmaps.
  plD3D9::DeviceTypeConfig& hal = plD3D9::Machine().adapters[0].devices[0];
  // The DXT formats are four-character codes with the digit in the highest byte, so they ascend
  // from DXT1 to DXT5 and one range test removes all five. As hal is a reference into the machine,
  // the next queries see the shortened list.
  std::erase_if(hal.textureFormats, [](D3DFORMAT f) { return f >= D3DFMT_DXT1 && f <= D3DFMT_DXT5; });
  for (D3DFORMAT f : {D3DFMT_DXT1, D3DFMT_DXT3, D3DFMT_DXT5})
    EXPECT_EQ(D3D()->CheckDeviceFormat(0, D3DDEVTYPE_HAL, D3DFMT_X8R8G8B8, 0, D3DRTYPE_TEXTURE, f),
              D3DERR_NOTAVAILABLE);
  // Without this cap the format itself is still usable, so the answer is D3DOK_NOAUTOGEN. That is
  // a success code, and a caller that tests only for failure would not notice the missing mipmaps.
  hal.caps.Caps2 &= ~D3DCAPS2_CANAUTOGENMIPMAP;
  EXPECT_EQ(D3D()->CheckDeviceFormat(0, D3DDEVTYPE_HAL, D3DFMT_X8R8G8B8, D3DUSAGE_AUTOGENMIPMAP, D3DRTYPE_TEXTURE,
                                     D3DFMT_A8R8G8B8),
            D3DOK_NOAUTOGEN);
}

TEST_F(Enumeration, CheckDepthStencilMatch) {
  IDirect3D9* d3d = D3D();
  EXPECT_EQ(d3d->CheckDepthStencilMatch(0, D3DDEVTYPE_HAL, D3DFMT_X8R8G8B8, D3DFMT_X8R8G8B8, D3DFMT_D16), D3D_OK);
  // D32 is refused because the device does not offer it as a depth format at all.
  EXPECT_EQ(d3d->CheckDepthStencilMatch(0, D3DDEVTYPE_HAL, D3DFMT_X8R8G8B8, D3DFMT_X8R8G8B8, D3DFMT_D32),
            D3DERR_NOTAVAILABLE);
  // Each entry pairs a colour format with a depth format that cannot go with it. D24S8 is refused
  // beside R5G6B5, while D16 beside the same format still passes.
  plD3D9::Machine().adapters[0].devices[0].depthMismatches = {{D3DFMT_R5G6B5, D3DFMT_D24S8}};
  EXPECT_EQ(d3d->CheckDepthStencilMatch(0, D3DDEVTYPE_HAL, D3DFMT_R5G6B5, D3DFMT_R5G6B5, D3DFMT_D24S8),
            D3DERR_NOTAVAILABLE);
  EXPECT_EQ(d3d->CheckDepthStencilMatch(0, D3DDEVTYPE_HAL, D3DFMT_R5G6B5, D3DFMT_R5G6B5, D3DFMT_D16), D3D_OK);
}

TEST_F(Enumeration, DesktopModeChangeIsSeenAtOnce) {
  // The object is obtained before the desktop changes, so the new values show that it reads the
  // mode at each query instead of keeping a copy from its creation.
  IDirect3D9* d3d = D3D();
  plD3D9::SetDesktopMode(0, {1280, 1024, 75, D3DFMT_R5G6B5});
  D3DDISPLAYMODE mode;
  ASSERT_EQ(d3d->GetAdapterDisplayMode(0, &mode), D3D_OK);
  EXPECT_EQ(mode.Width, 1280u);
  EXPECT_EQ(mode.Format, D3DFMT_R5G6B5);
  // The windowed answers swap with the desktop: R5G6B5 now passes and X8R8G8B8 is refused, the
  // reverse of the default desktop.
  EXPECT_EQ(d3d->CheckDeviceType(0, D3DDEVTYPE_HAL, D3DFMT_R5G6B5, D3DFMT_R5G6B5, TRUE), D3D_OK);
  EXPECT_EQ(d3d->CheckDeviceType(0, D3DDEVTYPE_HAL, D3DFMT_X8R8G8B8, D3DFMT_X8R8G8B8, TRUE), D3DERR_NOTAVAILABLE);
}

}  // namespace
