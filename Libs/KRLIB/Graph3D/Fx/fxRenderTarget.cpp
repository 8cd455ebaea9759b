/*
 * Wraps a render texture that can be dropped and rebuilt from stored parameters. Creation records
 * the size, format and depth flag before it allocates, so a later restore can repeat it even after
 * a failed allocation. Drawing goes between BeginRender and EndRender, and the result is then
 * sampled through SetTexture.
 */
#include "Graph3D/Fx/fxRenderTarget.h"

#include "Core/krMem.h"
#include "Graph3D/Disp/dispDev.h"
#include "Graph3D/LowLevel/kgEngineDx.h"

void fxRenderTarget::Create(const kgTextureSize& size, i32 colorType, bool withDepth) {
  m_width = size.width;
  m_height = size.height;
  m_withDepth = withDepth ? 1 : 0;
  m_colorType = colorType;
  m_texture.reset();
  kgRenderTextureDx* texture = KR_NEW(krMEMCAT_GRAPH_IMAGES, kgRenderTextureDx);
  if (!texture) return;
  m_texture = std::shared_ptr<kgRenderTextureDx>(texture, [](kgRenderTextureDx* p) { KR_DELETE(p); });
  m_texture->CreateRenderTarget(size.width, size.height, colorType, withDepth ? kgDT_D24X8 : kgDT_NONE);
  m_texture->SetClearColour(0);
}

void fxRenderTarget::BeginRender(bool clearColour, bool clearDepth) {
  if (!g_pEngine || !m_texture) return;
  if (IDirect3DDevice9* device = g_pEngine->GetDevice()) {
    // Direct3D 9 does not allow a texture to be sampled while it is the render target, so a stage
    // still holding this one has to be emptied first.
    const dispDev* cache = g_pEngine->GetStateCache();
    const u32 stages = cache ? cache->GetMaxSimultaneousTextures() : g_pEngine->GetCaps().MaxSimultaneousTextures;
    for (u32 i = 0; i < stages; ++i) device->SetTexture(i, nullptr);
  }
  m_texture->BeginRender(nullptr, clearColour, clearDepth);
}

void fxRenderTarget::EndRender() {
  if (m_texture) m_texture->EndRender();
}

void fxRenderTarget::SetTexture(u32 stage) const {
  if (m_texture) {
    m_texture->Bind(stage);
  } else if (g_pEngine && g_pEngine->GetDevice()) {
    g_pEngine->GetDevice()->SetTexture(stage, nullptr);
  }
}

// With scale 0.5 and a 1280 x 720 back buffer the target becomes 640 x 360; fractions are cut off.
// Create then stores that result as the requested size.
void fxRenderTarget::Restore() {
  kgTextureSize size{m_width, m_height};
  if (m_scale != 0.f && g_pEngine) {
    const D3DSURFACE_DESC& back = g_pEngine->GetBackBufferDesc();
    size.width = static_cast<u32>(m_scale * static_cast<f32>(back.Width));
    size.height = static_cast<u32>(m_scale * static_cast<f32>(back.Height));
  }
  Create(size, m_colorType, m_withDepth != 0);
}
