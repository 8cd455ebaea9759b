#include "Graph3D/LowLevel/kgCamera.h"

kgCameraRegistry::~kgCameraRegistry() {
  for (auto& entry : m_cameras) KR_DELETE(entry.second);
  m_cameras.clear();
}
