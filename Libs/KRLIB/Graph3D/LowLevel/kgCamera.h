// Not built yet: the camera's description, frustum and picking.
// The engine's camera holds the view and projection matrices that the engine
// takes from it. The camera registry owns cameras by id.
#pragma once

#include "Core/krMemSTL.h"
#include "Math/kmMatrix4.h"

class kgCamera {
 public:
  kgCamera() = default;
  virtual ~kgCamera() = default;

  kmMatrix4 m_view;
  kmMatrix4 m_projection;
};

class kgCameraRegistry {
 public:
  kgCameraRegistry() = default;
  virtual ~kgCameraRegistry();
  kgCameraRegistry(const kgCameraRegistry&) = delete;
  kgCameraRegistry& operator=(const kgCameraRegistry&) = delete;

 private:
  krHashMap<u32, kgCamera*> m_cameras;
};
