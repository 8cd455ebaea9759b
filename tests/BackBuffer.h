// The picture a device drew: pixels of its back buffer, for the tests that
// compare them with the answer they compute. For the test programs that link
// the software device.
#pragma once

#include <algorithm>
#include <cstring>
#include <vector>

#include "D3D9/plD3D9.h"
#include "D3D9/plD3D9Format.h"
#include "D3D9/plD3D9Surface.h"

namespace TestSupport {

// Size and format of the device's back buffer; zero without one.
inline D3DSURFACE_DESC BackBufferDesc(IDirect3DDevice9* device) {
  D3DSURFACE_DESC desc{};
  IDirect3DSurface9* back = nullptr;
  if (!device || FAILED(device->GetBackBuffer(0, 0, D3DBACKBUFFER_TYPE_MONO, &back)) || !back) return desc;
  back->GetDesc(&desc);
  back->Release();
  return desc;
}

// The stored bits of pixel (x, y) of the device's back buffer (the whole
// D3DCOLOR of a 32-bit format); 0 outside it or without one.
inline D3DCOLOR BackBufferPixel(IDirect3DDevice9* device, int x, int y) {
  IDirect3DSurface9* back = nullptr;
  if (!device || FAILED(device->GetBackBuffer(0, 0, D3DBACKBUFFER_TYPE_MONO, &back)) || !back) return 0;
  D3DSURFACE_DESC desc{};
  back->GetDesc(&desc);
  D3DCOLOR pixel = 0;
  if (x >= 0 && y >= 0 && static_cast<UINT>(x) < desc.Width && static_cast<UINT>(y) < desc.Height) {
    const UINT bytes = std::min<UINT>(plD3D9Format::BytesPerElement(desc.Format), sizeof(pixel));
    std::memcpy(&pixel, plD3D9Surface::From(back)->Span(static_cast<UINT>(x), static_cast<UINT>(y), 1), bytes);
  }
  back->Release();
  return pixel;
}

// The same without the alpha byte.
inline D3DCOLOR BackBufferRgb(IDirect3DDevice9* device, int x, int y) {
  return BackBufferPixel(device, x, y) & 0x00FFFFFFu;
}

// Pixel (x, y) decoded from the back buffer's format to 0xAARRGGBB; 0 outside
// it, without one, or in a format the device cannot decode.
inline D3DCOLOR BackBufferColor(IDirect3DDevice9* device, int x, int y) {
  IDirect3DSurface9* back = nullptr;
  if (!device || FAILED(device->GetBackBuffer(0, 0, D3DBACKBUFFER_TYPE_MONO, &back)) || !back) return 0;
  D3DSURFACE_DESC desc{};
  back->GetDesc(&desc);
  D3DCOLOR color = 0;
  if (x >= 0 && y >= 0 && static_cast<UINT>(x) < desc.Width && static_cast<UINT>(y) < desc.Height) {
    const BYTE* pixel = plD3D9Surface::From(back)->Span(static_cast<UINT>(x), static_cast<UINT>(y), 1);
    if (!plD3D9Format::DecodeColor(desc.Format, pixel, &color)) color = 0;
  }
  back->Release();
  return color;
}

// The whole back buffer of a 32-bit format: the stored bits of each pixel,
// row by row from the top; empty without one.
struct BackBufferImage {
  UINT width = 0;
  UINT height = 0;
  std::vector<D3DCOLOR> pixels;
  D3DCOLOR At(UINT x, UINT y) const { return pixels[static_cast<size_t>(y) * width + x]; }
  D3DCOLOR RgbAt(UINT x, UINT y) const { return At(x, y) & 0x00FFFFFFu; }
};

inline BackBufferImage ReadBackBuffer(IDirect3DDevice9* device) {
  BackBufferImage image;
  IDirect3DSurface9* back = nullptr;
  if (!device || FAILED(device->GetBackBuffer(0, 0, D3DBACKBUFFER_TYPE_MONO, &back)) || !back) return image;
  D3DSURFACE_DESC desc{};
  back->GetDesc(&desc);
  if (plD3D9Format::BytesPerElement(desc.Format) == sizeof(D3DCOLOR)) {
    image.width = desc.Width;
    image.height = desc.Height;
    image.pixels.resize(static_cast<size_t>(desc.Width) * desc.Height);
    for (UINT y = 0; y < desc.Height; ++y)
      std::memcpy(&image.pixels[static_cast<size_t>(y) * desc.Width], plD3D9Surface::From(back)->Span(0, y, desc.Width),
                  static_cast<size_t>(desc.Width) * sizeof(D3DCOLOR));
  }
  back->Release();
  return image;
}

}  // namespace TestSupport
