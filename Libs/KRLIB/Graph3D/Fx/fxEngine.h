// The post-effect engine: ready-made screen-space layers, the normal-map
// layer, the clear effect and a pool of off-screen render targets that it
// makes again after a device reset.
#pragma once

#include <memory>

#include "Core/krMemSTL.h"
#include "Core/krTypes.h"
#include "Graph3D/Fx/fxRenderTarget.h"

class fxBlurLayer;
class fxClearFloatSurface;
class fxGrayscaleToNormalMap;
class fxLayer;
class fxLuminanceBlurLayer;
class fxStreaksLayer;
class fxTintLayer;

class fxEngine {
 public:
  // Creates the layers with their resources, the normal-map layer and the
  // clear effect; the device must be up.
  fxEngine();
  virtual ~fxEngine();
  fxEngine(const fxEngine&) = delete;
  fxEngine& operator=(const fxEngine&) = delete;

  // A 32-bit ARGB target of the size and depth flag that nobody took yet,
  // else a new one; each call hands out a target of its own.
  void GetRenderTarget(fxRenderTargetPtr& out, const kgTextureSize& size, bool withDepth);
  // The normal map of the grey-scale source into the destination.
  void MakeNormalMap(const fxRenderTargetPtr& destination, const fxRenderTargetPtr& source);
  void SetClearColor(f32 r, f32 g, f32 b, f32 a);
  // The clear effect over the current viewport of the current target.
  void Clear();
  void InvalidateDeviceObjects();
  void RestoreDeviceObjects();

  const krVector<fxRenderTargetPtr, krMEMCAT_GRAPH>& GetPool() const { return m_pool; }
  const krVector<fxLayer*, krMEMCAT_GRAPH>& GetLayers() const { return m_layers; }
  fxLayer* GetCopyLayer() const { return m_pCopy; }
  fxBlurLayer* GetBlurLayer() const { return m_pBlur; }
  fxStreaksLayer* GetStreaksLayer() const { return m_pStreaks; }
  fxLuminanceBlurLayer* GetLuminanceBlurLayer() const { return m_pLuminanceBlur; }
  fxTintLayer* GetTintLayer() const { return m_pTint; }
  const std::shared_ptr<fxGrayscaleToNormalMap>& GetNormalMapLayer() const { return m_normalMap; }
  const std::shared_ptr<fxClearFloatSurface>& GetClearEffect() const { return m_clear; }

 private:
  krVector<fxRenderTargetPtr, krMEMCAT_GRAPH> m_pool;
  krVector<fxLayer*, krMEMCAT_GRAPH> m_layers;
  fxLayer* m_pCopy = nullptr;
  fxBlurLayer* m_pBlur = nullptr;
  fxStreaksLayer* m_pStreaks = nullptr;
  fxLuminanceBlurLayer* m_pLuminanceBlur = nullptr;
  fxTintLayer* m_pTint = nullptr;
  std::shared_ptr<fxGrayscaleToNormalMap> m_normalMap;
  std::shared_ptr<fxClearFloatSurface> m_clear;
};
