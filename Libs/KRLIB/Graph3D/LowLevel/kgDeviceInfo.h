// The device settings block and the device description that the enumeration
// fills: adapters, their device types (HAL, REF) and the display modes each
// can run, with the behaviour and depth-stencil format found for each mode.
#pragma once

#include "Core/krStringBasic.h"
#include "Core/krTypes.h"
#include "D3D9/plD3D9.h"

struct kgDeviceSettings {
  i32 m_adapter = 0;            // -1: search all adapters
  i32 m_deviceType = 2;         // 1 HAL, 2 REF
  u32 m_vertexProcessing = 32;  // 32 software, 64 hardware, 128 mixed
  bool m_bWindowed = true;
  bool m_bVerticalSync = true;
  i32 m_windowX = 0;
  i32 m_windowY = 0;
  i32 m_windowWidth = 0;
  i32 m_windowHeight = 0;
  i32 m_fullScreenWidth = 0;
  i32 m_fullScreenHeight = 0;
  bool m_bAutoDepthStencil = true;
  i32 m_minDepthBits = 16;
  i32 m_minStencilBits = 0;
  i32 m_screenFormat = 0;  // Direct3D display format; 0 = any
  i32 m_refreshRate = 0;   // highest wanted, Hz; 0 = any
};

struct kgModeInfo {
  u32 m_width;
  u32 m_height;
  D3DFORMAT m_format;
  u32 m_behavior;  // vertex processing confirmed for the format
  D3DFORMAT m_depthStencilFormat;
  u32 m_refreshRate;
};
static_assert(sizeof(kgModeInfo) == 24, "six 32-bit values");

struct kgDeviceTypeInfo {
  static constexpr i32 kMaxModes = 250;

  D3DDEVTYPE m_type;
  D3DCAPS9 m_caps;
  const char* m_pName;  // "HAL" or "REF"
  bool m_bWindowed;
  i32 m_modeCount;
  kgModeInfo m_modes[kMaxModes];
  i32 m_chosenMode;
  bool m_bCanDoWindowed;
  D3DMULTISAMPLE_TYPE m_multiSampleType;
};

struct kgAdapterInfo {
  static constexpr i32 kMaxDevices = 2;

  D3DADAPTER_IDENTIFIER9 m_identifier;
  D3DDISPLAYMODE m_desktopMode;
  i32 m_deviceCount;
  kgDeviceTypeInfo m_devices[kMaxDevices];
  i32 m_chosenDevice;
};

// The constant name of a Direct3D format ("D3DFMT_X8R8G8B8"), or
// "Unknown format".
const char* kgFormatName(D3DFORMAT format);

// "HAL (hw vp): <adapter description>", "REF (sw vp)", ...
krString kgDeviceDescription(const kgAdapterInfo& adapter, const kgDeviceTypeInfo& device, u32 behavior);

// The start-up error texts, with "\n\nThis program will now exit." appended
// when asked.
krString GetStartErrorText(i32 code, bool exitNotice);
