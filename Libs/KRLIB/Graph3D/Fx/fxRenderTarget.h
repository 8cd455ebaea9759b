// An off-screen render target of the post-effect engine: a render texture
// that remembers its size, colour format and depth flag so that it can be
// made again after the device is reset.
#pragma once

#include <memory>

#include "Core/krTypes.h"
#include "Graph3D/LowLevel/kgTextureDx.h"

class fxRenderTarget {
 public:
  fxRenderTarget() = default;
  virtual ~fxRenderTarget() = default;
  fxRenderTarget(const fxRenderTarget&) = delete;
  fxRenderTarget& operator=(const fxRenderTarget&) = delete;

  // A render texture of the size and engine colour type, with a depth
  // buffer of its own (24-bit) when asked; the clear colour is 0. A texture
  // that cannot be made leaves the target without one.
  void Create(const kgTextureSize& size, i32 colorType, bool withDepth);
  // Unbinds every texture stage, then redirects rendering into the whole
  // texture, clearing what is asked.
  void BeginRender(bool clearColour, bool clearDepth);
  void EndRender();
  // The texture's size in pixels (0 without a texture).
  u32 GetWidth() const { return GetSize().width; }
  u32 GetHeight() const { return GetSize().height; }
  kgTextureSize GetSize() const { return m_texture ? m_texture->GetSize() : kgTextureSize{}; }
  void SetTexture(u32 stage) const;
  // Device loss: the texture goes, and comes back with the stored size (or
  // the scaled back-buffer size when a scale is set), format and depth flag.
  void Invalidate() { m_texture.reset(); }
  void Restore();

  bool IsTaken() const { return m_taken != 0; }
  void SetTaken() { m_taken = 1; }
  u32 GetRequestedWidth() const { return m_width; }
  u32 GetRequestedHeight() const { return m_height; }
  bool HasDepth() const { return m_withDepth != 0; }
  i32 GetColorType() const { return m_colorType; }
  f32 GetScale() const { return m_scale; }
  void SetScale(f32 scale) { m_scale = scale; }
  kgRenderTextureDx* GetTexture() const { return m_texture.get(); }
  const std::shared_ptr<kgRenderTextureDx>& GetSharedTexture() const { return m_texture; }

 private:
  u8 m_taken = 0;
  u32 m_width = 0;
  u32 m_height = 0;
  f32 m_scale = 0.f;
  u8 m_withDepth = 0;
  std::shared_ptr<kgRenderTextureDx> m_texture;
  i32 m_colorType = kgCT_A8R8G8B8;
};

typedef std::shared_ptr<fxRenderTarget> fxRenderTargetPtr;
