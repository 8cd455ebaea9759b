/*
 * Decodes image files into surfaces through D3DX; LoadSurfaceFromFile reads the file once, takes
 * the description from those bytes and hands the same stream to LoadSurface, which then needs no
 * second read.
 */
#include "Graph3D/LowLevel/kgTextureUtils.h"

#include "Core/krStreamBin.h"

namespace kgTextureUtils {

kgSurfacePtr LoadSurface(const char* fileName, krStreamBin* stream, const D3DXIMAGE_INFO& info) {
  // Declared outside the branch because stream may point to it until the decoding below is done.
  krStreamBin own;
  if (!stream) {
    if (!fileName || !own.LoadFile(fileName)) return nullptr;
    stream = &own;
  }
  kgSurfacePtr surface = kgSurface::Create(info.Width, info.Height, info.Format);
  if (!surface) return nullptr;
  // No rectangles are given, so the whole image is scaled to the whole surface when the
  // description's size differs from the file's.
  if (FAILED(D3DXLoadSurfaceFromFileInMemory(surface->GetSurface(), nullptr, nullptr, stream->GetData(),
                                             stream->GetSize(), nullptr, D3DX_FILTER_TRIANGLE, 0, nullptr)))
    return nullptr;
  return surface;
}

kgSurfacePtr LoadSurfaceFromFile(const char* fileName) {
  krStreamBin stream;
  if (!fileName || !stream.LoadFile(fileName)) return nullptr;
  D3DXIMAGE_INFO info{};
  if (FAILED(D3DXGetImageInfoFromFileInMemory(stream.GetData(), stream.GetSize(), &info))) return nullptr;
  // Palette images are taken in 32 bits: scratch surfaces hold no palette.
  if (info.Format == D3DFMT_P8 || info.Format == D3DFMT_A8P8) info.Format = D3DFMT_A8R8G8B8;
  return LoadSurface(fileName, &stream, info);
}

}  // namespace kgTextureUtils
