// An off-screen Direct3D 9 surface, normally in the scratch pool, on which
// images are loaded, resampled, converted and processed pixel by pixel
// before they become textures. The operations take and return shared
// surfaces; each result is a new surface unless stated otherwise.
#pragma once

#include <memory>

#include "Core/krTypes.h"
#include "D3D9/plD3D9.h"
#include "Graph3D/LowLevel/kgFilterKernel.h"

class kgSurface;
typedef std::shared_ptr<kgSurface> kgSurfacePtr;

struct kgSurfaceSize {
  u32 width = 0;
  u32 height = 0;
};

struct kgSurfaceRect {
  i32 x = 0;
  i32 y = 0;
  i32 width = 0;
  i32 height = 0;
};

// Four floats red, green, blue, alpha into one 32-bit colour: 1.0 and more
// give 255, above 0.0 trunc(v x 255 + 0.5), else 0.
u32 kgColourFromFloat4(f32 red, f32 green, f32 blue, f32 alpha);

class kgSurface {
 public:
  kgSurface(u32 width, u32 height, D3DFORMAT format, D3DPOOL pool);
  explicit kgSurface(IDirect3DSurface9* surface);
  virtual ~kgSurface();
  kgSurface(const kgSurface&) = delete;
  kgSurface& operator=(const kgSurface&) = delete;

  HRESULT LockRect(D3DLOCKED_RECT* locked, const RECT* rect, DWORD flags);
  HRESULT Unlock();
  // Locks the whole surface and sets the row length and pixels.
  bool Lock();
  // Pixels of a locked 32-bit surface; coordinates wrap.
  void SetPixel(i32 x, i32 y, u32 value);
  u32 GetPixel(i32 x, i32 y) const;
  // The kernel's weighted sum of the channels around (x, y), each channel
  // as a float (1/255 steps): red, green, blue, alpha.
  void ApplyKernel(i32 x, i32 y, const kgFilterKernel& kernel, f32 out[4]) const;

  bool IsValid() const { return m_pSurface != nullptr; }
  IDirect3DSurface9* GetSurface() const { return m_pSurface; }
  const D3DSURFACE_DESC& GetDesc() const { return m_desc; }
  u32 GetWidth() const { return m_desc.Width; }
  u32 GetHeight() const { return m_desc.Height; }
  D3DFORMAT GetFormat() const { return m_desc.Format; }

  // A new scratch surface; null when the device gives none.
  static kgSurfacePtr Create(u32 width, u32 height, D3DFORMAT format);
  // A 4 x 4 A8R8G8B8 scratch surface of one colour.
  static kgSurfacePtr Constant(u32 colour);
  static void Fill(const kgSurfacePtr& surface, u32 value);
  static bool Copy(const kgSurfacePtr& destination, const kgSurfacePtr& source, DWORD filter, const RECT* sourceRect,
                   const RECT* destinationRect);
  static kgSurfacePtr Resample(const kgSurfaceSize& size, const kgSurfacePtr& surface, DWORD filter);
  static kgSurfacePtr Scale(const kgSurfacePtr& surface, f32 factor);
  static kgSurfacePtr ToFormat(D3DFORMAT format, const kgSurfacePtr& surface);
  static bool SaveDds(const char* fileName, const kgSurfacePtr& surface, const RECT* rect);

  static kgSurfacePtr GreyFromGreen(const kgSurfacePtr& surface);
  // The grey of the green channel where the pixel is opaque, fading with
  // the pixel's own alpha (green x alpha / 255): an opaque image gives
  // GreyFromGreen's grey, a sprite drawn in its alpha keeps its shape.
  static kgSurfacePtr GreyFromGreenAndAlpha(const kgSurfacePtr& surface);
  // Both surfaces are replaced by copies resampled to the larger width and
  // the larger height.
  static kgSurfacePtr MixRgbAlpha(kgSurfacePtr& colour, kgSurfacePtr& alpha);
  static kgSurfacePtr Smooth3x3(const kgSurfacePtr& surface);
  static kgSurfacePtr NormalFromHeight(f32 strength, const kgSurfacePtr& surface);
  static kgSurfacePtr SwizzleXToAlpha(const kgSurfacePtr& surface);
  static kgSurfacePtr ToBumpDuDv(const kgSurfacePtr& surface);
  static kgSurfacePtr FillKeyColour(const kgSurfacePtr& surface, u32 key, bool keepAlpha);
  static u32 FirstPixel(const kgSurfacePtr& surface);
  static kgSurfaceRect ContentBounds(const kgSurfacePtr& surface, u32 background);
  static kgSurfacePtr Crop(const kgSurfacePtr& surface, const kgSurfaceRect& rect);
  static kgSurfacePtr ThresholdMask(const kgSurfacePtr& surface);
  static kgSurfacePtr Invert(const kgSurfacePtr& surface);

 private:
  void ReadDesc();

  IDirect3DSurface9* m_pSurface = nullptr;
  D3DSURFACE_DESC m_desc{};
  D3DLOCKED_RECT m_locked{};
  u32 m_rowLength = 0;
  u32* m_pPixels = nullptr;
};

// A surface object shared as the engine shares them.
kgSurfacePtr kgMakeSurface(kgSurface* surface);
