// The post-effect engine. Its effect layers follow the device through loss
// and reset; no kind of layer exists yet, so the list is always empty.
#pragma once

class fxEngine {
 public:
  fxEngine() = default;
  virtual ~fxEngine() = default;
  fxEngine(const fxEngine&) = delete;
  fxEngine& operator=(const fxEngine&) = delete;

  void InvalidateDeviceObjects() {}
  void RestoreDeviceObjects() {}
};
