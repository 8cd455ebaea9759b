// Image files from memory: the description and the decoded pixels of any
// bytes (DDS through our reader, the other formats through the image
// library). A decoded image has the size its description gives.
#include <cstdint>
#include <cstdlib>

#include "D3DX9/plD3DX9Tex.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 0x7FFFFFFF) return 0;
  D3DXIMAGE_INFO info{};
  const bool described = D3DXGetImageInfoFromFileInMemory(data, static_cast<UINT>(size), &info) == D3D_OK;
  plD3DX9Image::Pixels pixels;
  D3DXIMAGE_INFO decodedInfo{};
  if (!plD3DX9Image::DecodeFile(data, size, &pixels, &decodedInfo)) return 0;
  if (!described || pixels.width != info.Width || pixels.height != info.Height ||
      pixels.argb.size() != static_cast<size_t>(pixels.width) * pixels.height)
    std::abort();
  return 0;
}
