#include "Graph3D/Disp/dispDev.h"

#include "Graph3D/LowLevel/kgViewPort.h"

dispDev::dispDev(IDirect3DDevice9* device) : m_pDevice(device) {}

void dispDev::BeginScene() {
  if (m_pDevice && SUCCEEDED(m_pDevice->BeginScene())) m_bSceneOpen = true;
}

void dispDev::EndScene() {
  if (m_pDevice) m_pDevice->EndScene();
  m_bSceneOpen = false;
}

void dispDev::SetViewport(const kgViewPort& viewport) {
  if (!m_pDevice) return;
  D3DVIEWPORT9 record = {viewport.X, viewport.Y, viewport.Width, viewport.Height, viewport.MinZ, viewport.MaxZ};
  m_pDevice->SetViewport(&record);
}

