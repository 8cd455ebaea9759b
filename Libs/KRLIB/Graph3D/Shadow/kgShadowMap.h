// One pooled shadow map: its size, whether a shadow pass holds it this
// frame, and its one-level device texture with the level-0 surface: an
// R32F render target on the float-depth path, a D24X8 depth-stencil texture
// on the hardware path. BeginRender and EndRender bracket the drawing of the
// shadow casters into it.
#pragma once

#include "Core/krTypes.h"
#include "D3D9/plD3D9.h"
#include "Graph3D/LowLevel/kgTextureDx.h"

class kgShadowMap {
 public:
  // The path of the controller that made it (0 float depth, 1 hardware).
  explicit kgShadowMap(i32 path) : m_path(path) {}
  virtual ~kgShadowMap() { InvalidateDeviceObjects(); }
  kgShadowMap(const kgShadowMap&) = delete;
  kgShadowMap& operator=(const kgShadowMap&) = delete;

  // Stores the size and makes the texture and surface of that size; false
  // (nothing held) when the device cannot.
  bool SetSize(u32 width, u32 height);
  void InvalidateDeviceObjects();
  // The texture again at the stored size.
  void RestoreDeviceObjects();

  // Saves the viewport and the targets it replaces, makes the map the
  // target (a float map the colour target, cleared to the farthest depth; a
  // depth map the depth buffer, cleared to 1) with the controller's shared
  // target beside it, and draws into a viewport one texel in from every
  // edge of the current one. EndRender puts everything back.
  void BeginRender();
  void EndRender();

  // The level-0 description (zero while there is no texture).
  const D3DSURFACE_DESC& GetDesc() const { return m_desc; }
  bool IsInUse() const { return m_bInUse; }
  void SetInUse(bool inUse) { m_bInUse = inUse; }
  u32 GetWidth() const { return m_width; }
  u32 GetHeight() const { return m_height; }
  IDirect3DTexture9* GetTexture() const { return m_pTexture; }
  IDirect3DSurface9* GetSurface() const { return m_pSurface; }

 private:
  bool Create();

  i32 m_path;
  bool m_bInUse = false;
  u32 m_width = 0;
  u32 m_height = 0;
  IDirect3DTexture9* m_pTexture = nullptr;
  IDirect3DSurface9* m_pSurface = nullptr;
  D3DSURFACE_DESC m_desc{};
};

// A shadow map as a light and the shadow shaders hold it: a texture object
// over the map's device texture, with its own reference.
class kgShadowMapTexture : public kgTextureDx {
 public:
  explicit kgShadowMapTexture(IDirect3DTexture9* texture) {
    m_pTexture = texture;
    if (m_pTexture) m_pTexture->AddRef();
    ReadLevel0();
  }
};
