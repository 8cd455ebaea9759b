/*
 * Wraps Direct3D 9 surfaces and runs per-pixel image work on the CPU, such as format changes,
 * smoothing, normal maps and masks. A filter locks its source and a newly created result, reads
 * and writes them through GetPixel and SetPixel, which wrap at the edges, and unlocks both before
 * returning the result. Pixel access works only between Lock and Unlock and assumes 32 bits per
 * pixel. Filters built on MapPixels convert other formats first, while those that test Usable32
 * directly refuse them. Failure is reported as a null pointer, so calls can be chained and tested
 * once at the end.
 */
#include "Graph3D/LowLevel/kgSurface.h"

#include <cmath>
#include <cstdlib>

#include "Core/krMem.h"
#include "D3DMath/plD3DX9Math.h"
#include "D3DX9/plD3DX9Tex.h"
#include "Graph3D/LowLevel/kgEngineDevice.h"
#include "Graph3D/LowLevel/kgEngineDx.h"

namespace {

// 1/255, which maps a channel byte of 0 to 255 onto 0 to 1.
constexpr f32 kByteToFloat = 0.003921569f;

// The C++ remainder keeps the sign of v, so negative results are lifted by n: for size 8, -1
// becomes 7 and 9 becomes 1. The size must not be 0.
i32 Wrap(i32 v, u32 size) {
  const i32 n = static_cast<i32>(size);
  const i32 r = v % n;
  return r < 0 ? r + n : r;
}

// Clamps to 0 to 1 and rounds to nearest: 0.5 gives 127.5 + 0.5 = 128. A NaN fails both
// comparisons and yields 0.
u8 ByteFromFloat(f32 v) {
  if (v >= 1.f) return 255;
  if (v > 0.f) return static_cast<u8>(static_cast<i32>(v * 255.f + 0.5f));
  return 0;
}

// The surface's A8R8G8B8 copy, or the surface itself when it is one.
kgSurfacePtr AsArgb(const kgSurfacePtr& s) { return kgSurface::ToFormat(D3DFMT_A8R8G8B8, s); }

kgSurfacePtr SameShape(const kgSurfacePtr& s) {
  return kgSurface::Create(s->GetWidth(), s->GetHeight(), s->GetFormat());
}

// Locks the surfaces for the length of a pixel operation.
class LockPair {
 public:
  // When both arguments are the same surface it is locked once, since Direct3D refuses a second
  // lock on a locked surface.
  LockPair(kgSurface* a, kgSurface* b) : m_a(a), m_b(b == a ? nullptr : b) {
    m_ok = m_a->Lock() && (!m_b || m_b->Lock());
  }
  ~LockPair() {
    m_a->Unlock();
    if (m_b) m_b->Unlock();
  }
  LockPair(const LockPair&) = delete;
  LockPair& operator=(const LockPair&) = delete;
  bool Ok() const { return m_ok; }

 private:
  kgSurface* m_a;
  kgSurface* m_b;
  bool m_ok = false;
};

// Guards the code that treats a pixel as one u32 with red, green and blue in the lower three
// bytes.
bool Usable32(const kgSurfacePtr& s) {
  return s && s->IsValid() && (s->GetFormat() == D3DFMT_A8R8G8B8 || s->GetFormat() == D3DFMT_X8R8G8B8);
}

// Runs f(x, y, pixel) -> new pixel over an A8R8G8B8 copy of the source.
template <class F>
kgSurfacePtr MapPixels(const kgSurfacePtr& surface, F&& f) {
  if (!surface || !surface->IsValid()) return nullptr;
  // This may be the caller's own surface rather than a copy, so it is only read; the new pixels go
  // to a separate result.
  kgSurfacePtr source = AsArgb(surface);
  if (!Usable32(source)) return nullptr;
  kgSurfacePtr result = kgSurface::Create(source->GetWidth(), source->GetHeight(), D3DFMT_A8R8G8B8);
  if (!result) return nullptr;
  // Destroyed on every return below, which unlocks both surfaces before the result reaches the
  // caller.
  LockPair locks(source.get(), result.get());
  if (!locks.Ok()) return nullptr;
  for (u32 y = 0; y < source->GetHeight(); ++y)
    for (u32 x = 0; x < source->GetWidth(); ++x) {
      const i32 ix = static_cast<i32>(x), iy = static_cast<i32>(y);
      result->SetPixel(ix, iy, f(*source, ix, iy, source->GetPixel(ix, iy)));
    }
  return result;
}

}  // namespace

// Divides by the sum of absolute weights, so that kernels whose signed weights cancel can be
// scaled as well. Six taps of 1 and -1 become 1/6 and -1/6, although their plain sum is 0. A
// kernel with zero weights only is left as it is.
void kgFilterKernel::Normalise() {
  f32 sum = 0.f;
  for (const Tap& t : m_taps) sum += std::fabs(t.m_weight);
  if (sum == 0.f) return;
  for (Tap& t : m_taps) t.m_weight /= sum;
}

// Mirrors the kernel about its diagonal, turning a horizontal gradient into a vertical one: the
// tap at column -1, row 1 moves to column 1, row -1.
void kgFilterKernel::Transpose() {
  for (Tap& t : m_taps) std::swap(t.m_column, t.m_row);
}

// Packs in ARGB order whatever the argument order: red 1, green 0.5, blue 0 and alpha 1 give
// 0xFFFF8000.
u32 kgColourFromFloat4(f32 red, f32 green, f32 blue, f32 alpha) {
  return (u32{ByteFromFloat(alpha)} << 24) | (u32{ByteFromFloat(red)} << 16) | (u32{ByteFromFloat(green)} << 8) |
         ByteFromFloat(blue);
}

// Takes over the raw pointer in every case: an invalid surface is deleted at once, a valid one by
// the deleter when the last reference goes. The caller must not delete it, and KR_DELETE has to
// match the KR_NEW in Create.
kgSurfacePtr kgMakeSurface(kgSurface* surface) {
  if (!surface) return nullptr;
  if (!surface->IsValid()) {
    KR_DELETE(surface);
    return nullptr;
  }
  return kgSurfacePtr(surface, [](kgSurface* p) { KR_DELETE(p); });
}

// A constructor cannot return failure, so a missing device or failed creation leaves m_pSurface
// null, which the lock methods test.
kgSurface::kgSurface(u32 width, u32 height, D3DFORMAT format, D3DPOOL pool) {
  IDirect3DDevice9* device = kgEngineDevice();
  if (!device) return;
  if (FAILED(device->CreateOffscreenPlainSurface(width, height, format, pool, &m_pSurface, nullptr))) {
    m_pSurface = nullptr;
    return;
  }
  ReadDesc();
}

kgSurface::kgSurface(IDirect3DSurface9* surface) : m_pSurface(surface) {
  if (!m_pSurface) return;
  // Adds a reference of its own to balance the Release in the destructor; the caller still has to
  // release its own.
  m_pSurface->AddRef();
  ReadDesc();
}

kgSurface::~kgSurface() {
  if (m_pSurface) m_pSurface->Release();
}

// Needs a non-null surface; both constructors check before calling it.
void kgSurface::ReadDesc() { m_pSurface->GetDesc(&m_desc); }

// Gives raw access for formats that are not 32 bits wide. It leaves m_pPixels unset, so GetPixel
// and SetPixel do not work under this lock.
HRESULT kgSurface::LockRect(D3DLOCKED_RECT* locked, const RECT* rect, DWORD flags) {
  if (!m_pSurface) return D3DERR_INVALIDCALL;
  return m_pSurface->LockRect(locked, rect, flags);
}

HRESULT kgSurface::Unlock() {
  if (!m_pSurface) return D3DERR_INVALIDCALL;
  // Cleared so that later pixel calls do nothing or return 0 instead of touching memory that is no
  // longer mapped. This also ends a lock taken with LockRect.
  m_pPixels = nullptr;
  return m_pSurface->UnlockRect();
}

bool kgSurface::Lock() {
  if (!m_pSurface || FAILED(m_pSurface->LockRect(&m_locked, nullptr, 0))) return false;
  // The pitch is in bytes and may exceed width * 4, so rows are stepped by this length in pixels
  // and not by the width.
  m_rowLength = static_cast<u32>(m_locked.Pitch) / 4;
  m_pPixels = static_cast<u32*>(m_locked.pBits);
  return true;
}

void kgSurface::SetPixel(i32 x, i32 y, u32 value) {
  if (!m_pPixels) return;
  // Coordinates outside the surface land on the opposite side: x = -1 writes the last column.
  m_pPixels[static_cast<size_t>(Wrap(y, m_desc.Height)) * m_rowLength + static_cast<size_t>(Wrap(x, m_desc.Width))] =
      value;
}

u32 kgSurface::GetPixel(i32 x, i32 y) const {
  if (!m_pPixels) return 0;
  return m_pPixels[static_cast<size_t>(Wrap(y, m_desc.Height)) * m_rowLength +
                   static_cast<size_t>(Wrap(x, m_desc.Width))];
}

// Sums the weighted channels into out as red, green, blue, alpha, each scaled to 0 to 1 before
// weighting. Taps past an edge read the opposite side, which suits tiling textures. The surface
// must be locked, otherwise the sums are all 0.
void kgSurface::ApplyKernel(i32 x, i32 y, const kgFilterKernel& kernel, f32 out[4]) const {
  out[0] = out[1] = out[2] = out[3] = 0.f;
  for (const kgFilterKernel::Tap& t : kernel.GetTaps()) {
    const u32 p = GetPixel(x + t.m_column, y + t.m_row);
    out[0] += static_cast<f32>((p >> 16) & 0xFF) * kByteToFloat * t.m_weight;
    out[1] += static_cast<f32>((p >> 8) & 0xFF) * kByteToFloat * t.m_weight;
    out[2] += static_cast<f32>(p & 0xFF) * kByteToFloat * t.m_weight;
    out[3] += static_cast<f32>(p >> 24) * kByteToFloat * t.m_weight;
  }
}

kgSurfacePtr kgSurface::Create(u32 width, u32 height, D3DFORMAT format) {
  // Scratch memory is not tied to the device's supported formats or lost with the device, but it
  // cannot be rendered from directly.
  return kgMakeSurface(KR_NEW(krMEMCAT_DEFAULT, kgSurface, width, height, format, D3DPOOL_SCRATCH));
}

kgSurfacePtr kgSurface::Constant(u32 colour) {
  kgSurfacePtr s = Create(4, 4, D3DFMT_A8R8G8B8);
  // Fill ignores a null surface, so a failed creation passes through as null.
  Fill(s, colour);
  return s;
}

void kgSurface::Fill(const kgSurfacePtr& surface, u32 value) {
  if (!Usable32(surface) || !surface->Lock()) return;
  for (u32 y = 0; y < surface->GetHeight(); ++y)
    for (u32 x = 0; x < surface->GetWidth(); ++x) surface->SetPixel(static_cast<i32>(x), static_cast<i32>(y), value);
  surface->Unlock();
}

bool kgSurface::Copy(const kgSurfacePtr& destination, const kgSurfacePtr& source, DWORD filter, const RECT* sourceRect,
                     const RECT* destinationRect) {
  if (!destination || !source) return false;
  // Null rectangles mean the whole surface. D3DX stretches and converts the format as needed, and
  // the final 0 turns colour keying off.
  return SUCCEEDED(D3DXLoadSurfaceFromSurface(destination->GetSurface(), nullptr, destinationRect, source->GetSurface(),
                                              nullptr, sourceRect, filter, 0));
}

kgSurfacePtr kgSurface::Resample(const kgSurfaceSize& size, const kgSurfacePtr& surface, DWORD filter) {
  if (!surface) return nullptr;
  // A surface that already fits is returned itself, not copied, so writing to the result would
  // change the source.
  if (surface->GetWidth() == size.width && surface->GetHeight() == size.height) return surface;
  kgSurfacePtr result = Create(size.width, size.height, surface->GetFormat());
  if (!result || !Copy(result, surface, filter, nullptr, nullptr)) return nullptr;
  return result;
}

kgSurfacePtr kgSurface::Scale(const kgSurfacePtr& surface, f32 factor) {
  if (!surface || factor == 1.f) return surface;
  // Sizes are cut to whole pixels: a width of 5 at factor 0.5 becomes 2.
  return Resample({static_cast<u32>(static_cast<f32>(surface->GetWidth()) * factor),
                   static_cast<u32>(static_cast<f32>(surface->GetHeight()) * factor)},
                  surface, D3DX_FILTER_TRIANGLE);
}

kgSurfacePtr kgSurface::ToFormat(D3DFORMAT format, const kgSurfacePtr& surface) {
  // As in Resample, a match hands back the same surface, and a null one passes through.
  if (!surface || surface->GetFormat() == format) return surface;
  kgSurfacePtr result = Create(surface->GetWidth(), surface->GetHeight(), format);
  if (!result || !Copy(result, surface, D3DX_FILTER_TRIANGLE, nullptr, nullptr)) return nullptr;
  return result;
}

bool kgSurface::SaveDds(const char* fileName, const kgSurfacePtr& surface, const RECT* rect) {
  if (!surface) return false;
  return D3DXSaveSurfaceToFileA(fileName, D3DXIFF_DDS, surface->GetSurface(), nullptr, rect) >= 0;
}

kgSurfacePtr kgSurface::GreyFromGreen(const kgSurfacePtr& surface) {
  return MapPixels(surface, [](const kgSurface&, i32, i32, u32 p) {
    // Green is repeated in all three channels and alpha is forced opaque: 0x80406020 becomes
    // 0xFF606060.
    const u32 g = (p >> 8) & 0xFF;
    return 0xFF000000u | (g << 16) | (g << 8) | g;
  });
}

kgSurfacePtr kgSurface::GreyFromGreenAndAlpha(const kgSurfacePtr& surface) {
  return MapPixels(surface, [](const kgSurface&, i32, i32, u32 p) {
    // Alpha scales green in integers, rounding down: 200 at alpha 128 gives 25600 / 255 = 100.
    const u32 g = ((p >> 8) & 0xFF) * (p >> 24) / 255;
    return 0xFF000000u | (g << 16) | (g << 8) | g;
  });
}

kgSurfacePtr kgSurface::MixRgbAlpha(kgSurfacePtr& colour, kgSurfacePtr& alpha) {
  if (!colour || !alpha) return nullptr;
  const kgSurfaceSize size{std::max(colour->GetWidth(), alpha->GetWidth()),
                           std::max(colour->GetHeight(), alpha->GetHeight())};
  // Both parameters are references, so after the call the caller's pointers hold the resampled
  // surfaces. Each side takes the larger of the two sizes, for instance 64x32 and 32x128 meet at
  // 64x128.
  colour = Resample(size, colour, D3DX_FILTER_TRIANGLE);
  alpha = Resample(size, alpha, D3DX_FILTER_TRIANGLE);
  kgSurfacePtr a = AsArgb(alpha);
  if (!colour || !Usable32(a)) return nullptr;
  // Held across the whole MapPixels call, because the lambda reads this surface and GetPixel would
  // return 0 without the lock.
  if (!a->Lock()) return nullptr;
  kgSurfacePtr result = MapPixels(colour, [&a](const kgSurface&, i32 x, i32 y, u32 p) {
    const u32 q = a->GetPixel(x, y);
    // The weights add up to 1, so white gives full alpha; pure red gives 0.5, stored as 128.
    const f32 value = 0.5f * static_cast<f32>((q >> 16) & 0xFF) * kByteToFloat +
                      0.3f * static_cast<f32>((q >> 8) & 0xFF) * kByteToFloat +
                      0.2f * static_cast<f32>(q & 0xFF) * kByteToFloat;
    return (p & 0x00FFFFFFu) | (u32{ByteFromFloat(value)} << 24);
  });
  a->Unlock();
  return result;
}

kgSurfacePtr kgSurface::Smooth3x3(const kgSurfacePtr& surface) {
  if (!Usable32(surface)) return nullptr;
  kgFilterKernel k;
  const f32 w[3][3] = {{0.25f, 0.75f, 0.25f}, {0.75f, 2.0f, 0.75f}, {0.25f, 0.75f, 0.25f}};
  for (i32 r = -1; r <= 1; ++r)
    for (i32 c = -1; c <= 1; ++c) k.AddTap(c, r, w[r + 1][c + 1]);
  // The weights add up to 6, so the centre counts 2/6 and a corner 0.25/6; a flat area keeps its
  // brightness.
  k.Normalise();
  kgSurfacePtr result = SameShape(surface);
  if (!result) return nullptr;
  LockPair locks(surface.get(), result.get());
  if (!locks.Ok()) return nullptr;
  f32 v[4];
  for (u32 y = 0; y < surface->GetHeight(); ++y)
    for (u32 x = 0; x < surface->GetWidth(); ++x) {
      // Reads come from the source and writes go to the result, so pixels already smoothed do not
      // feed into their neighbours. Alpha is smoothed like the colours.
      surface->ApplyKernel(static_cast<i32>(x), static_cast<i32>(y), k, v);
      result->SetPixel(static_cast<i32>(x), static_cast<i32>(y), kgColourFromFloat4(v[0], v[1], v[2], v[3]));
    }
  return result;
}

kgSurfacePtr kgSurface::NormalFromHeight(f32 strength, const kgSurfacePtr& surface) {
  if (!Usable32(surface)) return nullptr;
  kgFilterKernel horizontal;
  for (i32 r = -1; r <= 1; ++r) {
    // Left column minus right column; after normalising, each weight is 1/6 in size, so the
    // gradient stays within -0.5 to 0.5.
    horizontal.AddTap(-1, r, 1.f);
    horizontal.AddTap(0, r, 0.f);
    horizontal.AddTap(1, r, -1.f);
  }
  horizontal.Normalise();
  kgFilterKernel vertical = horizontal;
  vertical.Transpose();
  kgSurfacePtr result = SameShape(surface);
  if (!result) return nullptr;
  LockPair locks(surface.get(), result.get());
  if (!locks.Ok()) return nullptr;
  f32 gx[4], gy[4];
  for (u32 y = 0; y < surface->GetHeight(); ++y)
    for (u32 x = 0; x < surface->GetWidth(); ++x) {
      surface->ApplyKernel(static_cast<i32>(x), static_cast<i32>(y), horizontal, gx);
      surface->ApplyKernel(static_cast<i32>(x), static_cast<i32>(y), vertical, gy);
      // Height is taken from the red channel. A flat area gives (0, 0, 1), stored as 0xFF8080FF.
      // With left at 1, right at 0, no vertical slope and strength 2, x is 2 * 0.5 = 1, the unit
      // normal is about (0.707, 0, 0.707) and the pixel 0xFFDA80DA.
      D3DXVECTOR3 n(strength * gx[0], strength * gy[0], 1.f);
      D3DXVec3Normalize(&n, &n);
      result->SetPixel(static_cast<i32>(x), static_cast<i32>(y),
                       kgColourFromFloat4(n.x * 0.5f + 0.5f, n.y * 0.5f + 0.5f, n.z * 0.5f + 0.5f, 1.f));
    }
  return result;
}

kgSurfacePtr kgSurface::SwizzleXToAlpha(const kgSurfacePtr& surface) {
  if (!Usable32(surface)) return nullptr;
  kgSurfacePtr result = SameShape(surface);
  if (!result) return nullptr;
  LockPair locks(surface.get(), result.get());
  if (!locks.Ok()) return nullptr;
  for (u32 y = 0; y < surface->GetHeight(); ++y)
    for (u32 x = 0; x < surface->GetWidth(); ++x) {
      const u32 p = surface->GetPixel(static_cast<i32>(x), static_cast<i32>(y));
      // Red moves up into alpha and its old place is cleared, while green and blue stay:
      // 0x80402010 becomes 0x40002010.
      result->SetPixel(static_cast<i32>(x), static_cast<i32>(y), (p & 0x0000FFFFu) | ((p & 0x00FF0000u) << 8));
    }
  return result;
}

kgSurfacePtr kgSurface::ToBumpDuDv(const kgSurfacePtr& surface) {
  if (!Usable32(surface)) return nullptr;
  kgSurfacePtr result = Create(surface->GetWidth(), surface->GetHeight(), D3DFMT_V8U8);
  if (!result || !surface->Lock()) return nullptr;
  D3DLOCKED_RECT out{};
  // The result has 16 bits per pixel, so it is locked raw and addressed in bytes; Lock would
  // compute a row length for 32-bit pixels.
  if (FAILED(result->LockRect(&out, nullptr, 0))) {
    surface->Unlock();
    return nullptr;
  }
  for (u32 y = 0; y < surface->GetHeight(); ++y) {
    u8* row = static_cast<u8*>(out.pBits) + static_cast<size_t>(y) * static_cast<u32>(out.Pitch);
    for (u32 x = 0; x < surface->GetWidth(); ++x) {
      const i32 ix = static_cast<i32>(x), iy = static_cast<i32>(y);
      const u32 left = surface->GetPixel(ix - 1, iy) & 0xFF, right = surface->GetPixel(ix + 1, iy) & 0xFF;
      const u32 up = surface->GetPixel(ix, iy - 1) & 0xFF, down = surface->GetPixel(ix, iy + 1) & 0xFF;
      // The first byte is U and the second V, both signed, from differences of the blue channel.
      // The unsigned subtraction wraps and the cast keeps the low byte: 10 - 20 gives 0xF6, which
      // reads as -10. This holds for differences from -128 to 127.
      row[x * 2] = static_cast<u8>(left - right);
      row[x * 2 + 1] = static_cast<u8>(up - down);
    }
  }
  result->Unlock();
  surface->Unlock();
  return result;
}

kgSurfacePtr kgSurface::FillKeyColour(const kgSurfacePtr& surface, u32 key, bool keepAlpha) {
  if (!Usable32(surface)) return nullptr;
  kgSurfacePtr result = SameShape(surface);
  if (!result) return nullptr;
  LockPair locks(surface.get(), result.get());
  if (!locks.Ok()) return nullptr;
  static const i32 kNeighbours[4][2] = {{-1, 0}, {1, 0}, {0, -1}, {0, 1}};
  for (u32 y = 0; y < surface->GetHeight(); ++y)
    for (u32 x = 0; x < surface->GetWidth(); ++x) {
      const i32 ix = static_cast<i32>(x), iy = static_cast<i32>(y);
      const u32 p = surface->GetPixel(ix, iy);
      // All 32 bits are compared, so a pixel with the key's colour but another alpha is not
      // treated as key.
      if (p != key) {
        result->SetPixel(ix, iy, p);
        continue;
      }
      f32 r = 0.f, g = 0.f, b = 0.f;
      i32 k = 0;
      for (const auto& n : kNeighbours) {
        // Neighbours are read from the source, so a call spreads colour by one pixel only; wider
        // gaps need repeated calls.
        const u32 q = surface->GetPixel(ix + n[0], iy + n[1]);
        if (q == key) continue;
        r += static_cast<f32>((q >> 16) & 0xFF);
        g += static_cast<f32>((q >> 8) & 0xFF);
        b += static_cast<f32>(q & 0xFF);
        ++k;
      }
      // With no usable neighbour the key stays, which also avoids dividing by zero below.
      if (k == 0) {
        result->SetPixel(ix, iy, p);
        continue;
      }
      // Without keep-alpha the bled pixel is opaque.
      const u32 alpha = keepAlpha ? (p & 0xFF000000u) : 0xFF000000u;
      const f32 inv = 1.f / static_cast<f32>(k);
      // The average is cut, not rounded: reds of 100 and 201 give 150.5, stored as 150.
      result->SetPixel(
          ix, iy,
          alpha | (static_cast<u32>(r * inv) << 16) | (static_cast<u32>(g * inv) << 8) | static_cast<u32>(b * inv));
    }
  return result;
}

// A result of 0 can mean either failure or a pixel that is really 0.
u32 kgSurface::FirstPixel(const kgSurfacePtr& surface) {
  if (!Usable32(surface) || !surface->Lock()) return 0;
  const u32 p = surface->GetPixel(0, 0);
  surface->Unlock();
  return p;
}

kgSurfaceRect kgSurface::ContentBounds(const kgSurfacePtr& surface, u32 background) {
  kgSurfaceRect r;
  if (!Usable32(surface) || !surface->Lock()) return r;
  const i32 w = static_cast<i32>(surface->GetWidth()), h = static_cast<i32>(surface->GetHeight());
  auto rowIsBackground = [&](i32 y) {
    for (i32 x = 0; x < w; ++x)
      if (surface->GetPixel(x, y) != background) return false;
    return true;
  };
  auto columnIsBackground = [&](i32 x) {
    for (i32 y = 0; y < h; ++y)
      if (surface->GetPixel(x, y) != background) return false;
    return true;
  };
  i32 top = 0, bottom = h - 1, left = 0, right = w - 1;
  // Each scan runs inwards and leaves its bound on the last background line it passed, or on the
  // outer edge if that line already has content. On a surface that is all background the scans
  // cross: 8 columns give left 7, right 0 and a width of -7, which Crop rejects.
  for (i32 y = 0; y < h && rowIsBackground(y); ++y) top = y;
  for (i32 y = h - 1; y >= 0 && rowIsBackground(y); --y) bottom = y;
  for (i32 x = 0; x < w && columnIsBackground(x); ++x) left = x;
  for (i32 x = w - 1; x >= 0 && columnIsBackground(x); --x) right = x;
  surface->Unlock();
  r.x = left;
  r.y = top;
  r.width = right - left;
  r.height = bottom - top;
  return r;
}

kgSurfacePtr kgSurface::Crop(const kgSurfacePtr& surface, const kgSurfaceRect& rect) {
  // Rejects the empty or negative rectangles that ContentBounds can return, before they are cast
  // to unsigned sizes.
  if (rect.width <= 0 || rect.height <= 0) return nullptr;
  kgSurfacePtr source = surface ? AsArgb(surface) : nullptr;
  if (!Usable32(source)) return nullptr;
  kgSurfacePtr result = Create(static_cast<u32>(rect.width), static_cast<u32>(rect.height), D3DFMT_A8R8G8B8);
  if (!result) return nullptr;
  LockPair locks(source.get(), result.get());
  if (!locks.Ok()) return nullptr;
  for (i32 j = 0; j <= rect.height; ++j)
    for (i32 i = 0; i <= rect.width; ++i)
      result->SetPixel(i % rect.width, j % rect.height, source->GetPixel(rect.x + i, rect.y + j));
  return result;
}

kgSurfacePtr kgSurface::ThresholdMask(const kgSurfacePtr& surface) {
  return MapPixels(surface, [](const kgSurface&, i32, i32, u32 p) {
    // Approximates brightness as half of red plus a quarter each of green and blue, every term
    // rounded down. Grey 128 gives 64 + 32 + 32 = 128 and becomes 0, alpha included; grey 130
    // gives 129 and becomes opaque white.
    const u32 v = (((p >> 16) & 0xFF) >> 1) + (((p >> 8) & 0xFF) >> 2) + ((p & 0xFF) >> 2);
    return v > 128 ? 0xFFFFFFFFu : 0u;
  });
}

kgSurfacePtr kgSurface::Invert(const kgSurfacePtr& surface) {
  return MapPixels(surface, [](const kgSurface&, i32, i32, u32 p) {
    auto inv = [p](u32 shift) { return 1.f - static_cast<f32>((p >> shift) & 0xFF) * kByteToFloat; };
    // Alpha is inverted along with the colours, so opaque input turns transparent: 0xFF204060
    // becomes 0x00DFBF9F.
    return kgColourFromFloat4(inv(16), inv(8), inv(0), inv(24));
  });
}
