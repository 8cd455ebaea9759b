#include "Graph3D/Shadow/kgShadowMap.h"

#include "Graph3D/LowLevel/kgDrawResources.h"

bool kgShadowMap::SetSize(u32 width, u32 height) {
  m_width = width;
  m_height = height;
  InvalidateDeviceObjects();
  return Create();
}

bool kgShadowMap::Create() {
  IDirect3DDevice9* device = kgEngineDevice();
  if (!device || m_width == 0 || m_height == 0) return false;
  const bool hardware = m_path == 1;
  if (FAILED(device->CreateTexture(m_width, m_height, 1, hardware ? D3DUSAGE_DEPTHSTENCIL : D3DUSAGE_RENDERTARGET,
                                   hardware ? D3DFMT_D24X8 : D3DFMT_R32F, D3DPOOL_DEFAULT, &m_pTexture, nullptr)) ||
      !m_pTexture)
    return false;
  if (FAILED(m_pTexture->GetSurfaceLevel(0, &m_pSurface))) {
    InvalidateDeviceObjects();
    return false;
  }
  return true;
}

void kgShadowMap::InvalidateDeviceObjects() {
  if (m_pSurface) m_pSurface->Release();
  if (m_pTexture) m_pTexture->Release();
  m_pSurface = nullptr;
  m_pTexture = nullptr;
}

void kgShadowMap::RestoreDeviceObjects() {
  InvalidateDeviceObjects();
  Create();
}
