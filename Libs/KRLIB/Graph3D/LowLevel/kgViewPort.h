// The engine's viewport: a pixel rectangle of the render target with a depth
// range, laid out like the Direct3D 9 viewport record; and the registry that
// owns viewports by key.
#pragma once

#include "Core/krMemSTL.h"
#include "Core/krTypes.h"

class kgViewPort {
 public:
  kgViewPort() = default;
  virtual ~kgViewPort() = default;
  kgViewPort(const kgViewPort&) = default;
  kgViewPort& operator=(const kgViewPort&) = default;

  // The rectangle values are truncated to whole pixels.
  void Set(f32 x, f32 y, f32 width, f32 height, f32 minZ, f32 maxZ);
  // Makes this the device's viewport through the engine.
  void Apply();

  u32 X = 0;
  u32 Y = 0;
  u32 Width = 0;
  u32 Height = 0;
  f32 MinZ = 0.f;
  f32 MaxZ = 0.f;
};

class kgViewPortRegistry {
 public:
  kgViewPortRegistry() = default;
  virtual ~kgViewPortRegistry();
  kgViewPortRegistry(const kgViewPortRegistry&) = delete;
  kgViewPortRegistry& operator=(const kgViewPortRegistry&) = delete;

  u32 GetCount() const { return static_cast<u32>(m_viewPorts.size()); }

 private:
  krHashMap<u32, kgViewPort*> m_viewPorts;
};
