// Not built yet: the cached render, texture-stage and sampler states.
// The display-device state cache: it holds the device and the scene state,
// opens and closes scenes and sets viewports.
#pragma once

#include "D3D9/plD3D9.h"

class kgViewPort;

class dispDev {
 public:
  explicit dispDev(IDirect3DDevice9* device);
  virtual ~dispDev() = default;
  dispDev(const dispDev&) = delete;
  dispDev& operator=(const dispDev&) = delete;

  IDirect3DDevice9* GetDevice() const { return m_pDevice; }
  bool IsSceneOpen() const { return m_bSceneOpen; }

  void BeginScene();
  void EndScene();
  void SetViewport(const kgViewPort& viewport);
  // After a device reset: no cached state to send again yet.
  void RestoreDeviceObjects() {}

 private:
  IDirect3DDevice9* m_pDevice;
  bool m_bSceneOpen = false;
};
