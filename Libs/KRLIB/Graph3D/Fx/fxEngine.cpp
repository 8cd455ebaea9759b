/*
 * Builds the ready-made screen layers once, then serves callers from them and from a growing pool
 * of off-screen targets. The engine owns the layers through m_layers, while the typed pointers
 * such as m_pBlur only point into that list. Pool targets are shared with their users, and the
 * device-loss pair walks the whole pool, taken targets included.
 */
#include "Graph3D/Fx/fxEngine.h"

#include "Core/krMem.h"
#include "Graph3D/Fx/fxHLSL.h"
#include "Graph3D/Fx/fxLayer.h"

namespace {

template <class T>
T* fxEngineAddLayer(krVector<fxLayer*, krMEMCAT_GRAPH>& layers) {
  // A failed allocation returns null and leaves the list untouched, so the entries of m_layers are
  // used without a check while a typed getter may give null.
  T* layer = KR_NEW(krMEMCAT_GRAPH, T);
  if (layer) layers.push_back(layer);
  return layer;
}

}  // namespace

fxEngine::fxEngine() {
  m_pCopy = fxEngineAddLayer<fxLayer>(m_layers);
  m_pBlur = fxEngineAddLayer<fxBlurLayer>(m_layers);
  m_pLuminanceBlur = fxEngineAddLayer<fxLuminanceBlurLayer>(m_layers);
  m_pStreaks = fxEngineAddLayer<fxStreaksLayer>(m_layers);
  m_pTint = fxEngineAddLayer<fxTintLayer>(m_layers);
  for (fxLayer* layer : m_layers) layer->CreateResources();
  if (fxGrayscaleToNormalMap* normal = KR_NEW(krMEMCAT_GRAPH, fxGrayscaleToNormalMap)) {
    m_normalMap = std::shared_ptr<fxGrayscaleToNormalMap>(normal, [](fxGrayscaleToNormalMap* p) { KR_DELETE(p); });
    m_normalMap->CreateResources();
  }
  if (fxClearFloatSurface* clear = KR_NEW(krMEMCAT_GRAPH, fxClearFloatSurface))
    m_clear = std::shared_ptr<fxClearFloatSurface>(clear, [](fxClearFloatSurface* p) { KR_DELETE(p); });
}

fxEngine::~fxEngine() {
  for (fxLayer* layer : m_layers) KR_DELETE(layer);
  m_layers.clear();
  m_clear.reset();
  m_normalMap.reset();
  m_pool.clear();
}

// Reuse needs an untaken target with the same requested size, depth flag and format: a 256x256
// request does not get a free 512x512 one. When nothing fits, the new target joins the pool; out
// stays null if it cannot be allocated.
void fxEngine::GetRenderTarget(fxRenderTargetPtr& out, const kgTextureSize& size, bool withDepth) {
  out.reset();
  for (const fxRenderTargetPtr& target : m_pool) {
    if (!target || target->IsTaken()) continue;
    if (target->GetRequestedWidth() == size.width && target->GetRequestedHeight() == size.height &&
        target->HasDepth() == withDepth && target->GetColorType() == kgCT_A8R8G8B8) {
      out = target;
      break;
    }
  }
  if (!out) {
    fxRenderTarget* target = KR_NEW(krMEMCAT_GRAPH, fxRenderTarget);
    if (!target) return;
    out = fxRenderTargetPtr(target, [](fxRenderTarget* p) { KR_DELETE(p); });
    out->Create(size, kgCT_A8R8G8B8, withDepth);
    m_pool.push_back(out);
  }
  out->SetTaken();
}

void fxEngine::MakeNormalMap(const fxRenderTargetPtr& destination, const fxRenderTargetPtr& source) {
  if (!m_normalMap) return;
  // The layer draws into its source target, so the destination goes to SetSource and the
  // grey-scale picture to SetInput.
  m_normalMap->SetSource(destination);
  m_normalMap->SetInput(source);
  m_normalMap->Draw();
}

void fxEngine::SetClearColor(f32 r, f32 g, f32 b, f32 a) {
  if (m_clear) m_clear->SetColor(r, g, b, a);
}

void fxEngine::Clear() {
  if (m_clear) m_clear->Render(0);
}

void fxEngine::InvalidateDeviceObjects() {
  for (const fxRenderTargetPtr& target : m_pool)
    if (target) target->Invalidate();
}

void fxEngine::RestoreDeviceObjects() {
  for (const fxRenderTargetPtr& target : m_pool)
    if (target) target->Restore();
}
