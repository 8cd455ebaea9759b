// What other subsystems register with the engine to follow the device: their
// device objects are released before a reset and re-created after it.
#pragma once

class kgDeviceObjectListener {
 public:
  virtual void InvalidateDeviceObjects() {}
  virtual void RestoreDeviceObjects() {}
  virtual ~kgDeviceObjectListener() = default;
};
