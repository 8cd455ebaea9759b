// The shadow-map controller. So far it owns no target and no shadow map; it
// is created with the device and follows it.
#pragma once

class kgShadowMapCtrl {
 public:
  kgShadowMapCtrl() = default;
  virtual ~kgShadowMapCtrl() = default;
  kgShadowMapCtrl(const kgShadowMapCtrl&) = delete;
  kgShadowMapCtrl& operator=(const kgShadowMapCtrl&) = delete;

  void InvalidateDeviceObjects() {}
  void RestoreDeviceObjects() {}
};
