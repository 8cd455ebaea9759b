/*
 * Fills a viewport record, passes it to the engine, and deletes the viewports a registry owns when
 * it is destroyed.
 */
#include "Graph3D/LowLevel/kgViewPort.h"

#include "Core/krMem.h"
#include "Graph3D/LowLevel/kgEngineDx.h"

void kgViewPort::Set(f32 x, f32 y, f32 width, f32 height, f32 minZ, f32 maxZ) {
  // Goes through a signed integer because converting a negative float straight to unsigned is
  // undefined; -1.5 becomes -1, then 0xFFFFFFFF.
  X = static_cast<u32>(static_cast<i32>(x));
  Y = static_cast<u32>(static_cast<i32>(y));
  Width = static_cast<u32>(static_cast<i32>(width));
  Height = static_cast<u32>(static_cast<i32>(height));
  MinZ = minZ;
  MaxZ = maxZ;
}

void kgViewPort::Apply() {
  if (g_pEngine) g_pEngine->SetViewport(*this);
}

kgViewPortRegistry::~kgViewPortRegistry() {
  for (auto& entry : m_viewPorts) KR_DELETE(entry.second);
  m_viewPorts.clear();
}
