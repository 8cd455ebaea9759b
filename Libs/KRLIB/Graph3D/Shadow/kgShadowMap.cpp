/*
 * Creates the device texture of one shadow map and switches the device to it for drawing casters.
 * The format recorded in m_desc at creation, not the path, decides whether BeginRender binds the
 * map as colour target or depth buffer, and the controller supplies the other half. BeginRender
 * and EndRender must be paired, because they push and pop saved state on the engine's state cache.
 */
#include "Graph3D/Shadow/kgShadowMap.h"

#include <cstring>

#include "Graph3D/Disp/dispDev.h"
#include "Graph3D/Fx/fxEngine.h"
#include "Graph3D/Fx/fxHLSL.h"
#include "Graph3D/LowLevel/kgDrawResources.h"
#include "Graph3D/LowLevel/kgEngineDx.h"
#include "Graph3D/LowLevel/kgViewPort.h"
#include "Graph3D/Shadow/kgShadowMapCtrl.h"

namespace {

bool IsFloatFormat(D3DFORMAT f) { return f == D3DFMT_R32F || f == D3DFMT_R16F; }
bool IsDepthFormat(D3DFORMAT f) { return f == D3DFMT_D24S8 || f == D3DFMT_D24X8 || f == D3DFMT_D16; }

}  // namespace

bool kgShadowMap::SetSize(u32 width, u32 height) {
  m_width = width;
  m_height = height;
  InvalidateDeviceObjects();
  return Create();
}

// Overwrites the texture and surface pointers without releasing them, so both callers run
// InvalidateDeviceObjects first. If the description or surface cannot be obtained, the texture is
// released too, leaving nothing half made.
bool kgShadowMap::Create() {
  IDirect3DDevice9* device = kgEngineDevice();
  if (!device || m_width == 0 || m_height == 0) return false;
  const bool hardware = m_path == 1;
  if (FAILED(device->CreateTexture(m_width, m_height, 1, hardware ? D3DUSAGE_DEPTHSTENCIL : D3DUSAGE_RENDERTARGET,
                                   hardware ? D3DFMT_D24X8 : D3DFMT_R32F, D3DPOOL_DEFAULT, &m_pTexture, nullptr)) ||
      !m_pTexture)
    return false;
  if (FAILED(m_pTexture->GetLevelDesc(0, &m_desc)) || FAILED(m_pTexture->GetSurfaceLevel(0, &m_pSurface))) {
    InvalidateDeviceObjects();
    return false;
  }
  return true;
}

void kgShadowMap::BeginRender() {
  dispDev* cache = g_pEngine ? g_pEngine->GetStateCache() : nullptr;
  IDirect3DDevice9* device = kgEngineDevice();
  if (!cache || !device) return;
  const D3DFORMAT format = m_desc.Format;
  // Saved before any target changes, because Direct3D 9 resets the viewport when render target 0
  // is set.
  cache->PushViewport(nullptr);
  if (IsFloatFormat(format)) {
    cache->PushRenderTarget(0);
    device->SetRenderTarget(0, m_pSurface);
  }
  if (const std::shared_ptr<kgShadowMapCtrl>& ctrl = g_pEngine->GetShadowMapCtrl()) ctrl->BeginShadowPass();
  if (IsDepthFormat(format)) {
    cache->PushDepthStencil();
    device->SetDepthStencilSurface(m_pSurface);
    device->Clear(0, nullptr, D3DCLEAR_ZBUFFER, 0, 1.f, 0);
  }
  if (IsFloatFormat(format)) {
    // The map starts at the farthest depth: the clear effect fills it with
    // the square root of the largest float. Without its effect file the
    // colour clear stands in; it reaches 1.0 at most.
    fxEngine* effects = g_pEngine->GetFxEngine();
    const fxClearFloatSurface* clear = effects ? effects->GetClearEffect().get() : nullptr;
    if (clear && clear->IsReady()) {
      f32 farthest;
      // Copies the bit pattern into the float; a cast would convert the integer's numeric value
      // instead.
      std::memcpy(&farthest, &fxClearFloatSurface::kInitialBits, sizeof(farthest));
      effects->SetClearColor(farthest, farthest, farthest, farthest);
      effects->Clear();
    } else {
      device->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFFFFFFFFu, 1.f, 0);
    }
  }
  kgViewPort current;
  cache->GetViewport(&current);
  // Narrowed after the clears, since Clear only touches the current viewport: the outermost texels
  // are cleared but casters cannot draw into them. A viewport of 512 by 512 at (0, 0) becomes 510
  // by 510 at (1, 1). Widths or heights up to 2 give 0 instead of wrapping below zero.
  kgViewPort inset = current;
  inset.X = current.X + 1;
  inset.Y = current.Y + 1;
  inset.Width = current.Width > 2 ? current.Width - 2 : 0;
  inset.Height = current.Height > 2 ? current.Height - 2 : 0;
  inset.MinZ = 0.f;
  inset.MaxZ = 1.f;
  cache->SetViewport(inset);
}

// Undoes the pushes of BeginRender in reverse order. The format must be the same as it was there,
// so the map must not be invalidated or resized between the two calls.
void kgShadowMap::EndRender() {
  dispDev* cache = g_pEngine ? g_pEngine->GetStateCache() : nullptr;
  if (!cache) return;
  const D3DFORMAT format = m_desc.Format;
  if (IsDepthFormat(format)) cache->PopDepthStencil();
  if (const std::shared_ptr<kgShadowMapCtrl>& ctrl = g_pEngine->GetShadowMapCtrl()) ctrl->EndShadowPass();
  if (IsFloatFormat(format)) cache->PopRenderTarget(0);
  cache->PopViewport();
}

// Direct3D 9 requires default-pool resources to be released before a device reset. Clearing the
// pointers allows repeated calls, and the stored size is kept for RestoreDeviceObjects.
void kgShadowMap::InvalidateDeviceObjects() {
  if (m_pSurface) m_pSurface->Release();
  if (m_pTexture) m_pTexture->Release();
  m_pSurface = nullptr;
  m_pTexture = nullptr;
  m_desc = D3DSURFACE_DESC{};
}

void kgShadowMap::RestoreDeviceObjects() {
  InvalidateDeviceObjects();
  Create();
}
