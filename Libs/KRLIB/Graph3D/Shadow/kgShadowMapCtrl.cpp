/*
 * Pools shadow maps by exact size and owns the one target they share: a depth buffer on the
 * float-depth path, a colour texture on the hardware path. GetShadowMap hands out maps marked as
 * in use until ReleaseAllShadowMaps frees them all together. A map's BeginRender and EndRender
 * call BeginShadowPass and EndShadowPass to bind and unbind the shared target beside the map.
 */
#include "Graph3D/Shadow/kgShadowMapCtrl.h"

#include <algorithm>

#include "Core/krMem.h"
#include "Graph2D/kgColorTypeDx.h"
#include "Graph3D/Disp/dispDev.h"
#include "Graph3D/LowLevel/kgDrawResources.h"
#include "Graph3D/LowLevel/kgEngineDx.h"
#include "Graph3D/LowLevel/kgUtils.h"
#include "Graph3D/Shadow/kgShadowMap.h"

namespace {

dispDev* StateCache() { return g_pEngine ? g_pEngine->GetStateCache() : nullptr; }

}  // namespace

// The path is chosen once, and float depth wins when both formats are supported. Each map receives
// this path when it is made, so its format matches the shared target.
kgShadowMapCtrl::kgShadowMapCtrl() {
  if (!g_pEngine) return;
  if (g_pEngine->IsColorTypeSupported(kgCT_R32F))
    m_path = kFloatDepthPath;
  else if (g_pEngine->IsColorTypeSupported(kgCT_D24X8))
    m_path = kHardwarePath;
}

kgShadowMapCtrl::~kgShadowMapCtrl() {
  ReleaseSharedTarget();
  for (const std::shared_ptr<kgShadowMap>& map : m_pool) map->InvalidateDeviceObjects();
  m_pool.clear();
}

std::shared_ptr<kgShadowMap> kgShadowMapCtrl::GetShadowMap(u32 width, u32 height) {
  // Finds an unused map of exactly this size and marks it as taken in the same step, so a second
  // request in the frame gets another map.
  const auto free = [&]() -> std::shared_ptr<kgShadowMap> {
    for (const std::shared_ptr<kgShadowMap>& map : m_pool)
      if (!map->IsInUse() && map->GetWidth() == width && map->GetHeight() == height) {
        map->SetInUse(true);
        return map;
      }
    return nullptr;
  };
  if (std::shared_ptr<kgShadowMap> map = free()) return map;
  kgShadowMap* made = KR_NEW(krMEMCAT_GRAPH, kgShadowMap, m_path);
  if (!made) return nullptr;
  std::shared_ptr<kgShadowMap> map(made, [](kgShadowMap* p) { KR_DELETE(p); });
  map->SetSize(width, height);
  m_pool.push_back(map);
  // The shared target only grows, so it covers every map of the pool.
  if (m_width < width || m_height < height) {
    // Each side grows separately: a 1024 by 512 map followed by a 512 by 1024 one gives a shared
    // target of 1024 by 1024.
    m_width = std::max(m_width, width);
    m_height = std::max(m_height, height);
    ReleaseSharedTarget();
    CreateSharedTarget();
  }
  // The new map was pooled unmarked, so this second search finds it and marks it as in use.
  return free();
}

void kgShadowMapCtrl::ReleaseAllShadowMaps() {
  for (const std::shared_ptr<kgShadowMap>& map : m_pool) map->SetInUse(false);
}

void kgShadowMapCtrl::BeginShadowPass() {
  dispDev* cache = StateCache();
  IDirect3DDevice9* device = kgEngineDevice();
  // A pass that is already open is left alone, so a nested Begin pushes nothing that the single
  // End would fail to pop.
  if (!cache || !device || m_openPass >= 0) return;
  if (m_path == kFloatDepthPath) {
    cache->PushDepthStencil();
    device->SetDepthStencilSurface(m_pDepthStencil);
    device->Clear(0, nullptr, D3DCLEAR_ZBUFFER, 0, 1.f, 0);
    m_openPass = m_path;
  } else if (m_path == kHardwarePath) {
    cache->PushRenderTarget(0);
    kgUtils::SetRenderTargetTexture(0, m_pColorTexture);
    m_openPass = m_path;
  }
}

// Pops according to the path recorded at Begin. If Begin bound nothing, m_openPass is still
// negative and nothing is popped.
void kgShadowMapCtrl::EndShadowPass() {
  dispDev* cache = StateCache();
  if (!cache || m_openPass < 0) return;
  if (m_openPass == kFloatDepthPath)
    cache->PopDepthStencil();
  else
    cache->PopRenderTarget(0);
  m_openPass = -1;
}

// Sizes, pool entries and in-use marks survive, so RestoreDeviceObjects can rebuild everything and
// holders keep their maps.
void kgShadowMapCtrl::InvalidateDeviceObjects() {
  ReleaseSharedTarget();
  for (const std::shared_ptr<kgShadowMap>& map : m_pool) map->InvalidateDeviceObjects();
}

// Call after InvalidateDeviceObjects: CreateSharedTarget overwrites its pointer without releasing
// the old object. Sizes of 0 mean no map has been requested yet, so no shared target is made.
void kgShadowMapCtrl::RestoreDeviceObjects() {
  if (m_width != 0 && m_height != 0) CreateSharedTarget();
  for (const std::shared_ptr<kgShadowMap>& map : m_pool) map->RestoreDeviceObjects();
}

void kgShadowMapCtrl::CreateSharedTarget() {
  IDirect3DDevice9* device = kgEngineDevice();
  if (!device || m_width == 0 || m_height == 0) return;
  if (m_path == kFloatDepthPath)
    device->CreateDepthStencilSurface(m_width, m_height, D3DFMT_D24X8, D3DMULTISAMPLE_NONE, 0, TRUE, &m_pDepthStencil,
                                      nullptr);
  else
    device->CreateTexture(m_width, m_height, 1, D3DUSAGE_RENDERTARGET, D3DFMT_A8R8G8B8, D3DPOOL_DEFAULT,
                          &m_pColorTexture, nullptr);
}

void kgShadowMapCtrl::ReleaseSharedTarget() {
  if (m_pDepthStencil) m_pDepthStencil->Release();
  if (m_pColorTexture) m_pColorTexture->Release();
  m_pDepthStencil = nullptr;
  m_pColorTexture = nullptr;
}
