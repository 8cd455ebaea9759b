// The Direct3D object: enumeration and format checks over the configured
// machine (read when asked, so it follows desktop-mode changes), and device
// creation.
#pragma once

#include "D3D9/plD3D9.h"
#include "D3D9/plD3D9Config.h"

class plDirect3D9 final : public IDirect3D9 {
 public:
  plDirect3D9() = default;

  // The configured adapter and device type; null when absent.
  static const plD3D9::AdapterConfig* Adapter(UINT adapter);
  static const plD3D9::DeviceTypeConfig* DeviceType(UINT adapter, D3DDEVTYPE type);
  // The adapter's mode now: a full-screen device's mode, else the desktop's.
  static D3DDISPLAYMODE CurrentMode(UINT adapter);
  static bool IsDisplayFormat(D3DFORMAT format);
  // A back-buffer format that goes with a display format.
  static bool MatchesDisplayFormat(D3DFORMAT backBuffer, D3DFORMAT display);

  HRESULT QueryInterface(REFIID riid, void** object) override;
  ULONG AddRef() override;
  ULONG Release() override;

  UINT GetAdapterCount() override;
  HRESULT GetAdapterIdentifier(UINT adapter, DWORD flags, D3DADAPTER_IDENTIFIER9* identifier) override;
  UINT GetAdapterModeCount(UINT adapter, D3DFORMAT format) override;
  HRESULT EnumAdapterModes(UINT adapter, D3DFORMAT format, UINT mode, D3DDISPLAYMODE* out) override;
  HRESULT GetAdapterDisplayMode(UINT adapter, D3DDISPLAYMODE* mode) override;
  HRESULT CheckDeviceType(UINT adapter, D3DDEVTYPE type, D3DFORMAT adapterFormat, D3DFORMAT backBufferFormat,
                          BOOL windowed) override;
  HRESULT CheckDeviceFormat(UINT adapter, D3DDEVTYPE type, D3DFORMAT adapterFormat, DWORD usage,
                            D3DRESOURCETYPE resourceType, D3DFORMAT checkFormat) override;
  HRESULT CheckDeviceMultiSampleType(UINT adapter, D3DDEVTYPE type, D3DFORMAT surfaceFormat, BOOL windowed,
                                     D3DMULTISAMPLE_TYPE multiSample, DWORD* qualityLevels) override;
  HRESULT CheckDepthStencilMatch(UINT adapter, D3DDEVTYPE type, D3DFORMAT adapterFormat, D3DFORMAT renderTargetFormat,
                                 D3DFORMAT depthStencilFormat) override;
  HRESULT GetDeviceCaps(UINT adapter, D3DDEVTYPE type, D3DCAPS9* caps) override;
  HRESULT CreateDevice(UINT adapter, D3DDEVTYPE type, HWND focusWindow, DWORD behaviorFlags,
                       D3DPRESENT_PARAMETERS* parameters, IDirect3DDevice9** device) override;

 private:
  ~plDirect3D9() override = default;

  ULONG m_refs = 1;
};
