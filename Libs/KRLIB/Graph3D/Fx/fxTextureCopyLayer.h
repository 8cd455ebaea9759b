// Copies an engine texture, unchanged, over the whole viewport of a render
// target: no blending, no alpha test, colour and alpha taken as they are.
#pragma once

#include <memory>

#include "Graph3D/Fx/fxLayer.h"

class kgTextureDx;

class fxTextureCopyLayer : public fxLayer {
 public:
  fxTextureCopyLayer() = default;
  ~fxTextureCopyLayer() override;

  void CreateResources() override;
  void CreateShader() override;
  void FillQuad(f32 x, f32 y, f32 width, f32 height) override;
  void Prepare() override;
  void CreatePixelProgram() override {}

  // Draws the texture into the target (cleared first); the layer keeps the
  // texture only while it draws.
  void CopyTexture(const fxRenderTargetPtr& target, const std::shared_ptr<kgTextureDx>& texture);
  const std::shared_ptr<kgTextureDx>& GetTexture() const { return m_texture; }

 private:
  std::shared_ptr<kgTextureDx> m_texture;
};
