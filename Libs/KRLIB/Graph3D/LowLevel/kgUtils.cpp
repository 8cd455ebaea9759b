#include "Graph3D/LowLevel/kgUtils.h"

#include <cstdlib>
#include <cstring>

#include "Core/krFile.h"
#include "Core/krLogChannelManager.h"
#include "Core/krPath.h"
#include "Core/krStreamBin.h"

namespace kgUtils {

bool IsColorText(const krString& text) { return !text.IsEmpty() && text[0] == '@'; }

void ParseColorText(u32& colour, const krString& text) {
  if (!IsColorText(text)) return;
  const char* p = text.GetText() + 1;
  static const u32 kShifts[4] = {16, 8, 0, 24};
  for (u32 shift : kShifts) {
    char* end = nullptr;
    const long v = std::strtol(p, &end, 10);
    if (end == p) return;
    p = end;
    colour = (colour & ~(0xFFu << shift)) | ((static_cast<u32>(v) & 0xFF) << shift);
  }
}

bool GetImageInfo(const char* fileName, D3DXIMAGE_INFO* info) {
  if (!fileName || !info) return false;
  krString side(fileName);
  side.AppendText(".info");
  if (FileExists(side, true)) {
    krFile file;
    if (!file.Open(side.GetText(), "rb")) {
      KR_LOG(krLOG_FILE, "failed to open file <%s>", side.GetText());
      return false;
    }
    // Seven 32-bit fields, checked against the file's length.
    if (file.GetLength() < 28) return false;
    u32 fields[7];
    if (file.Read(fields, 4, 7) != 7) return false;
    info->Width = fields[0];
    info->Height = fields[1];
    info->Depth = fields[2];
    info->MipLevels = fields[3];
    info->Format = static_cast<D3DFORMAT>(fields[4]);
    info->ResourceType = static_cast<D3DRESOURCETYPE>(fields[5]);
    info->ImageFileFormat = static_cast<D3DXIMAGE_FILEFORMAT>(fields[6]);
    return true;
  }
  krStreamBin stream;
  if (!stream.LoadFile(fileName)) return false;
  return GetImageInfoFromStream(stream, info);
}

bool GetImageInfoFromStream(krStreamBin& stream, D3DXIMAGE_INFO* info) {
  return SUCCEEDED(D3DXGetImageInfoFromFileInMemory(stream.GetData(), stream.GetSize(), info));
}

kgSurfacePtr CreateSurfaceFromStream(krStreamBin& stream, u32 width, u32 height, D3DFORMAT format) {
  kgSurfacePtr surface = kgSurface::Create(width, height, format);
  if (!surface) return nullptr;
  D3DXLoadSurfaceFromFileInMemory(surface->GetSurface(), nullptr, nullptr, stream.GetData(), stream.GetSize(),
                                  nullptr, D3DX_DEFAULT, 0, nullptr);
  return surface;
}

namespace {

// The source as a locked A8R8G8B8 surface of the size, or its constant.
struct Source {
  kgSurfacePtr surface;
  u32 constant = 0xFFFFFFFFu;
};

Source Open(const krString& name, u32 width, u32 height) {
  Source s;
  if (IsColorText(name)) {
    ParseColorText(s.constant, name);
    return s;
  }
  krStreamBin stream;
  if (stream.LoadFile(name.GetText())) s.surface = CreateSurfaceFromStream(stream, width, height, D3DFMT_A8R8G8B8);
  if (s.surface && !s.surface->Lock()) s.surface = nullptr;
  return s;
}

}  // namespace

kgSurfacePtr CombineColorAndAlpha(const krString& colour, const krString& alpha, u32 width, u32 height) {
  Source c = Open(colour, width, height);
  Source a = Open(alpha, width, height);
  kgSurfacePtr result = kgSurface::Create(width, height, D3DFMT_A8R8G8B8);
  if (result && result->Lock()) {
    for (u32 y = 0; y < height; ++y)
      for (u32 x = 0; x < width; ++x) {
        const i32 ix = static_cast<i32>(x), iy = static_cast<i32>(y);
        const u32 rgb = c.surface ? c.surface->GetPixel(ix, iy) : c.constant;
        const u32 al = a.surface ? ((a.surface->GetPixel(ix, iy) >> 16) & 0xFF) : (a.constant >> 24);
        result->SetPixel(ix, iy, (rgb & 0x00FFFFFFu) | (al << 24));
      }
    result->Unlock();
  }
  if (c.surface) c.surface->Unlock();
  if (a.surface) a.surface->Unlock();
  return result;
}

u32 GetImageFileFormat(const krString& path) {
  krString extension;
  GetExtensionOfPath(extension, path);
  static const char* const kNames[] = {"bmp", "jpg", "tga", "png", "dds", "ppm", "dib", "hdr", "pfm"};
  for (u32 i = 0; i < 9; ++i)
    if (krString::StrICmp(extension.GetText(), kNames[i]) == 0) return i;
  return 0x7FFFFFFFu;
}

}  // namespace kgUtils
