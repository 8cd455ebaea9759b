// Not built yet: shadow-map targets and shadow maps.
// The shadow-map controller is created with the device and follows it.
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
