// Texture objects: one Direct3D 9 texture made from a surface, an image, a
// file held in memory or nothing, with its levels filled, read, saved and
// bound to a texture stage; cube maps built from six face images; and
// render textures that rendering can be redirected into.
#pragma once

#include <memory>
#include <vector>

#include "Core/krStringBasic.h"
#include "Core/krTypes.h"
#include "D3D9/plD3D9.h"
#include "Graph2D/kgColorTypeDx.h"
#include "Graph3D/LowLevel/kgSurface.h"
#include "Graph3D/LowLevel/kgViewPort.h"

class kgImageClass;
class krStreamBin;
class krStringArray;

struct kgTextureSize {
  u32 width = 0;
  u32 height = 0;
};

// A rectangle in pixels: x, y, width, height.
struct kgTextureRect {
  i32 x = 0;
  i32 y = 0;
  i32 width = 0;
  i32 height = 0;
};

// One image placed on a texture page.
struct kgComposeEntry {
  kgTextureRect m_rect;
  krString m_colourFile;
  krString m_alphaFile;
  // Used in place of the files when present.
  kgSurfacePtr m_surface;
};

class kgTextureDx {
 public:
  kgTextureDx() = default;
  virtual ~kgTextureDx();
  kgTextureDx(const kgTextureDx&) = delete;
  kgTextureDx& operator=(const kgTextureDx&) = delete;

  virtual void CreateRenderTarget(u32 width, u32 height, i32 colorType, i32 depthCode);
  virtual void Reserved3(void*, void*, void*, void*) {}
  virtual void Reserved4(void*, void*, void*, void*) {}
  virtual void RenderOnly();
  virtual bool SaveToBmp(const char* fileName, const RECT* rect, u32 level);
  virtual bool SaveToDds(const char* fileName, const RECT* rect, u32 level);
  virtual void BeginRender(const kgViewPort* viewport, bool clearColour, bool clearDepth);
  virtual void EndRender();
  virtual void SetClearColour(u32 colour);
  virtual void SetClearDepth(f32 depth);
  virtual void SetClearStencil(u32 stencil);
  virtual void Reserved13(void*, void*) {}
  virtual void Reserved14(void*) {}
  virtual bool Reserved15() { return false; }
  virtual void Bind(u32 stage);
  virtual void OnLostDevice() {}
  virtual void OnResetDevice() {}
  virtual void ReleaseDeviceObjects();
  virtual void Reset();
  virtual IDirect3DBaseTexture9* GetDeviceTexture();

  // Creation; each releases a device texture the object already has.
  i32 CreateEmpty(u32 width, u32 height, i32 colorType, u32 levels, bool systemMemory);
  void CreateFromSurface(const kgSurfacePtr& surface, u32 levels);
  void CreateFromImage(const kgImageClass& image, u32 levels);
  void Compose(u32 width, u32 height, i32 colorType, const std::vector<kgComposeEntry>& entries, u32 levels);
  void LoadFromStream(krStreamBin& stream, u32 levels);
  bool LoadFileRect(const char* fileName, const kgTextureRect& source, const kgTextureRect& destination);
  bool CopyImageToLevel(const kgImageClass& image, u32 level);

  // Access.
  bool LockLevel(u32 level, void** bits, i32* pitch, D3DSURFACE_DESC* desc);
  void Unlock();
  kgTextureSize GetSize() const { return {m_width, m_height}; }
  kgTextureSize GetRequestedSize() const { return {m_requestedWidth, m_requestedHeight}; }
  bool SaveToStream(krStreamBin& stream);
  void Describe(krString& text);

  const krString& GetName() const { return m_name; }
  void SetName(const char* name) { m_name = name; }
  i32 GetColorType() const { return m_colorType; }
  IDirect3DTexture9* GetTexture() const { return m_pTexture; }

 protected:
  // Level 0's colour type and size.
  void ReadLevel0();
  void ReleaseTexture();

  IDirect3DTexture9* m_pTexture = nullptr;
  krString m_name;
  i32 m_colorType = kgCT_A8R8G8B8;
  u32 m_width = 0;
  u32 m_height = 0;
  u32 m_requestedWidth = 0;
  u32 m_requestedHeight = 0;
  IDirect3DTexture9* m_pLockedTexture = nullptr;
  u32 m_lockedLevel = 0;
  IDirect3DSurface9* m_pLockedSurface = nullptr;
};

class kgCubeTextureDx : public kgTextureDx {
 public:
  ~kgCubeTextureDx() override;

  void Bind(u32 stage) override;
  void ReleaseDeviceObjects() override;
  IDirect3DBaseTexture9* GetDeviceTexture() override;

  // Six face files (+X, -X, +Y, -Y, +Z, -Z); the edge is the first face's
  // larger side times the scale.
  bool Build(const krStringArray& faces, f32 scale, u32 levels);
  IDirect3DCubeTexture9* GetCubeTexture() const { return m_pCubeTexture; }

 private:
  IDirect3DCubeTexture9* m_pCubeTexture = nullptr;
};

class kgRenderTextureDx : public kgTextureDx {
 public:
  ~kgRenderTextureDx() override;

  void CreateRenderTarget(u32 width, u32 height, i32 colorType, i32 depthCode) override;
  bool SaveToBmp(const char* fileName, const RECT* rect, u32 level) override;
  bool SaveToDds(const char* fileName, const RECT* rect, u32 level) override;
  void BeginRender(const kgViewPort* viewport, bool clearColour, bool clearDepth) override;
  void EndRender() override;
  void SetClearColour(u32 colour) override { m_clearColour = colour; }
  void SetClearDepth(f32 depth) override { m_clearDepth = depth; }
  void SetClearStencil(u32 stencil) override { m_clearStencil = stencil; }
  void OnLostDevice() override { ReleaseDeviceObjects(); }
  void OnResetDevice() override;
  void ReleaseDeviceObjects() override;
  virtual bool CopyToTexture(kgTextureDx* texture, const RECT* sourceRect, const RECT* destinationRect, u32 level,
                             u32 colourKey);
  virtual bool SaveToFile(const char* fileName, const RECT* rect);

  IDirect3DSurface9* GetColourSurface() const { return m_pColourSurface; }
  IDirect3DSurface9* GetDepthSurface() const { return m_pDepthSurface; }
  u32 GetSavedTargetCount() const { return static_cast<u32>(m_saved.size()); }

 private:
  // What BeginRender replaced, restored by EndRender.
  struct Saved {
    IDirect3DSurface9* renderTarget = nullptr;
    IDirect3DSurface9* depthStencil = nullptr;
    D3DVIEWPORT9 viewport{};
  };

  IDirect3DSurface9* m_pColourSurface = nullptr;
  IDirect3DSurface9* m_pDepthSurface = nullptr;
  u32 m_clearColour = 0;
  f32 m_clearDepth = 1.f;
  u32 m_clearStencil = 0;
  i32 m_depthCode = 0;
  std::vector<Saved> m_saved;
};

typedef std::shared_ptr<kgTextureDx> kgTexturePtr;

// A texture object shared as the texture manager shares them: the deleter
// runs the virtual destructor through the memory manager.
kgTexturePtr kgMakeTexture(kgTextureDx* texture);
