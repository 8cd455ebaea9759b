// A fresh default machine per test, and a windowed device on it.
#pragma once

#include <gtest/gtest.h>

#include "D3D9/plD3D9.h"
#include "D3D9/plD3D9Config.h"
#include "D3D9/plD3D9Device.h"

// Resets the machine around each test, creates the Direct3D object on first use and a device from
// the parameters a test passes. Teardown expects the last reference to each to go, so a test must
// first release whatever still holds the device. A derived fixture that overrides SetUp or
// TearDown has to call these too.
class plD3D9Fixture : public ::testing::Test {
 protected:
  void SetUp() override { plD3D9::ResetMachine(); }
  void TearDown() override {
    if (m_device) {
      EXPECT_EQ(m_device->Release(), 0u) << "the test left references to the device";
    }
    if (m_d3d) {
      EXPECT_EQ(m_d3d->Release(), 0u);
    }
    plD3D9::ResetMachine();
  }

  static HWND Window() { return reinterpret_cast<HWND>(0x1000); }

  // A zero width or height takes the window's client size, and the back buffer format left at zero
  // means the current display format.
  static D3DPRESENT_PARAMETERS Windowed(UINT width = 0, UINT height = 0) {
    D3DPRESENT_PARAMETERS pp{};
    pp.Windowed = TRUE;
    pp.BackBufferWidth = width;
    pp.BackBufferHeight = height;
    pp.SwapEffect = D3DSWAPEFFECT_DISCARD;
    pp.EnableAutoDepthStencil = TRUE;
    pp.AutoDepthStencilFormat = D3DFMT_D24S8;
    pp.Flags = D3DPRESENTFLAG_LOCKABLE_BACKBUFFER;
    pp.hDeviceWindow = Window();
    pp.PresentationInterval = D3DPRESENT_INTERVAL_IMMEDIATE;
    return pp;
  }

  static D3DPRESENT_PARAMETERS FullScreen(UINT width, UINT height, D3DFORMAT format, UINT rate = 0) {
    D3DPRESENT_PARAMETERS pp = Windowed(width, height);
    pp.Windowed = FALSE;
    pp.BackBufferFormat = format;
    pp.FullScreen_RefreshRateInHz = rate;
    pp.PresentationInterval = D3DPRESENT_INTERVAL_DEFAULT;
    return pp;
  }

  IDirect3D9* D3D() {
    if (!m_d3d) m_d3d = Direct3DCreate9(D3D_SDK_VERSION);
    return m_d3d;
  }

  HRESULT Create(D3DPRESENT_PARAMETERS pp, DWORD flags = D3DCREATE_HARDWARE_VERTEXPROCESSING,
                 D3DDEVTYPE type = D3DDEVTYPE_HAL, UINT adapter = 0) {
    // CreateDevice may write the values it settled on back through the pointer, so m_pp keeps them
    // for the test to inspect.
    m_pp = pp;
    return D3D()->CreateDevice(adapter, type, Window(), flags, &m_pp, &m_device);
  }

  // The device with its checks, for the tests that need one to work.
  plD3D9Device* Device(D3DPRESENT_PARAMETERS pp = Windowed()) {
    // ASSERT_EQ needs a void function, so a failure here is recorded and execution goes on.
    EXPECT_EQ(Create(pp), D3D_OK);
    return plD3D9Device::From(m_device);
  }

  IDirect3D9* m_d3d = nullptr;
  IDirect3DDevice9* m_device = nullptr;
  D3DPRESENT_PARAMETERS m_pp{};
};
