/*
 * Converts between colours, their text form and image files, and moves pixels between images,
 * scratch surfaces and the back buffer. A source name is either a colour text or a file, and
 * CombineColorAndAlpha treats both alike through Open. A screen shot takes two steps:
 * RequestScreenShot stores file, rectangle and mode in the engine, and TakeScreenShot later copies
 * the back buffer, converts the copy to 24 bits and saves it through FreeImage. Both functions
 * that touch the back buffer clip their rectangle before locking it.
 */
#include "Graph3D/LowLevel/kgUtils.h"

#include <FreeImage.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "Core/krFile.h"
#include "Core/krLogChannelManager.h"
#include "Core/krPath.h"
#include "Core/krSafeFile.h"
#include "Core/krStreamBin.h"
#include "Graph2D/kgColorTypeDx.h"
#include "Graph2D/kgImageClass.h"
#include "Graph3D/Disp/dispDev.h"
#include "Graph3D/LowLevel/kgDraw2D.h"
#include "Graph3D/LowLevel/kgDrawResources.h"
#include "Graph3D/LowLevel/kgEngineDx.h"
#include "Graph3D/LowLevel/kgTextureCtrl.h"

// The result is in the order red, green, blue, alpha: 0x80FF0000 gives 1, 0, 0 and about 0.502.
D3DCOLORVALUE kgColorToFloat4(u32 colour) {
  const f32 k = 1.f / 255.f;
  return D3DCOLORVALUE{static_cast<f32>((colour >> 16) & 0xFF) * k, static_cast<f32>((colour >> 8) & 0xFF) * k,
                       static_cast<f32>(colour & 0xFF) * k, static_cast<f32>((colour >> 24) & 0xFF) * k};
}

namespace kgUtils {

namespace {

// A component in [0, 1] as a byte, truncated.
u32 ToByte(f32 v) {
  // Written as a negated test so that NaN, which fails every comparison, gives 0 like the negative
  // values do; 0.5 gives 127, since 127.5 is truncated.
  if (!(v > 0.f)) return 0;
  return static_cast<u32>(std::min(v, 1.f) * 255.f);
}

// Seven fields of 4 bytes each, matching the array that ReadInfoSideFile reads.
constexpr u32 kImageInfoBytes = 28;
constexpr u32 kImageFileFormats = 9;

// The side file's description, or false (with a log line) when the file
// cannot be opened or holds no sound description.
bool ReadInfoSideFile(const krString& side, D3DXIMAGE_INFO* info) {
  krFile file;
  if (!file.Open(side.GetText(), "rb")) {
    KR_LOG(krLOG_FILE, "failed to open file <%s>", side.GetText());
    return false;
  }
  u32 fields[7];
  const u32 length = file.GetLength();
  // The length must match exactly, so a longer file is refused as well as a short one.
  if (length != kImageInfoBytes || file.Read(fields, 4, 7) != 7) {
    KR_LOG(krLOG_FILE, "image description <%s> refused: %u bytes, %u expected", side.GetText(), length,
           kImageInfoBytes);
    return false;
  }
  if (fields[0] == 0 || fields[1] == 0 || fields[2] == 0 || fields[3] == 0 || fields[6] >= kImageFileFormats) {
    KR_LOG(krLOG_FILE, "image description <%s> refused: %ux%ux%u, %u levels, file format %u", side.GetText(), fields[0],
           fields[1], fields[2], fields[3], fields[6]);
    return false;
  }
  // The caller's structure is written only after all checks have passed, so a refused side file
  // leaves it untouched for the fallback in GetImageInfo.
  info->Width = fields[0];
  info->Height = fields[1];
  info->Depth = fields[2];
  info->MipLevels = fields[3];
  info->Format = static_cast<D3DFORMAT>(fields[4]);
  info->ResourceType = static_cast<D3DRESOURCETYPE>(fields[5]);
  info->ImageFileFormat = static_cast<D3DXIMAGE_FILEFORMAT>(fields[6]);
  return true;
}

}  // namespace

// The text puts alpha last although it is the top byte of the colour: 0x80FF4000 becomes "@ 255 64
// 0 128".
void ColorToText(u32 colour, krString& text) {
  text.Sprintf("@ %u %u %u %u", (colour >> 16) & 0xFF, (colour >> 8) & 0xFF, colour & 0xFF, (colour >> 24) & 0xFF);
}

void FloatColorToText(f32 r, f32 g, f32 b, f32 a, krString& text) {
  ColorToText((ToByte(a) << 24) | (ToByte(r) << 16) | (ToByte(g) << 8) | ToByte(b), text);
}

bool IsColorText(const krString& text) { return !text.IsEmpty() && text[0] == '@'; }

// Numbers are replaced one at a time, so the colour passed in supplies the defaults: "@ 255 0"
// applied to 0xFFFFFFFF sets red and green, then stops, and gives 0xFFFF00FF. A text without the
// '@' changes nothing.
void ParseColorText(u32& colour, const krString& text) {
  if (!IsColorText(text)) return;
  const char* p = text.GetText() + 1;
  // Bit positions in the order of the text: red, green, blue, alpha.
  static const u32 kShifts[4] = {16, 8, 0, 24};
  for (u32 shift : kShifts) {
    char* end = nullptr;
    const long v = std::strtol(p, &end, 10);
    // strtol leaves end at the start when it finds no number, which covers both the end of the
    // text and stray characters. It skips leading blanks itself, so "@255" and "@ 255" read the
    // same.
    if (end == p) return;
    p = end;
    // Values are wrapped and not limited: 256 becomes 0 and -1 becomes 255.
    colour = (colour & ~(0xFFu << shift)) | ((static_cast<u32>(v) & 0xFF) << shift);
  }
}

bool GetImageInfo(const char* fileName, D3DXIMAGE_INFO* info) {
  if (!fileName || !info) return false;
  krString side(fileName);
  side.AppendText(".info");
  // An accepted side file answers without the image file being read at all.
  if (FileExists(side, true) && ReadInfoSideFile(side, info)) return true;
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
  D3DXLoadSurfaceFromFileInMemory(surface->GetSurface(), nullptr, nullptr, stream.GetData(), stream.GetSize(), nullptr,
                                  D3DX_DEFAULT, 0, nullptr);
  return surface;
}

namespace {

// The source as a locked A8R8G8B8 surface of the size, or its constant.
struct Source {
  // Null means that the constant stands for every pixel.
  kgSurfacePtr surface;
  // Opaque white, so a file that cannot be read acts as white colour or as full alpha.
  u32 constant = 0xFFFFFFFFu;
};

// A surface returned here is still locked, and the caller has to unlock it. Numbers missing from a
// colour text keep the 255 of the white default.
Source Open(const krString& name, u32 width, u32 height) {
  Source s;
  if (IsColorText(name)) {
    ParseColorText(s.constant, name);
    return s;
  }
  krStreamBin stream;
  // Both sources are decoded at the requested size, whatever the size of their files, so the same
  // (x, y) can be read from each.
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
        // An image gives its red byte as alpha, but a colour text gives its own alpha byte: "@ 0 0
        // 0 128" yields 128 and not 0.
        const u32 al = a.surface ? ((a.surface->GetPixel(ix, iy) >> 16) & 0xFF) : (a.constant >> 24);
        result->SetPixel(ix, iy, (rgb & 0x00FFFFFFu) | (al << 24));
      }
    result->Unlock();
  }
  // The sources were locked by Open, so they are unlocked here even when the result could not be
  // made.
  if (c.surface) c.surface->Unlock();
  if (a.surface) a.surface->Unlock();
  return result;
}

u32 GetImageFileFormat(const krString& path) {
  krString extension;
  GetExtensionOfPath(extension, path);
  // The order is that of D3DXIMAGE_FILEFORMAT, because the index itself is returned: "png" and
  // "PNG" both give 3.
  static const char* const kNames[] = {"bmp", "jpg", "tga", "png", "dds", "ppm", "dib", "hdr", "pfm"};
  for (u32 i = 0; i < 9; ++i)
    if (krString::StrICmp(extension.GetText(), kNames[i]) == 0) return i;
  return 0x7FFFFFFFu;
}

}  // namespace kgUtils

namespace kgUtils {

kgTexturePtr GetShadowMapBorderMask(u32 size, u32 inner, u32 border) {
  kgTextureCtrl* textures = g_pEngine ? g_pEngine->GetTextureCtrl() : nullptr;
  if (!textures || size == 0) return nullptr;
  krString name;
  // All three parameters go into the name, since the name alone decides whether an existing
  // texture is reused.
  name.Sprintf("ShadowMapBorderMask_%d_%x_%x", static_cast<i32>(size), inner, border);
  if (const kgTexturePtr& found = textures->Find(name)) return found;
  kgImageClass image;
  const i32 side = static_cast<i32>(size);
  // A size above 0x7FFFFFFF turns negative in the cast and is refused here.
  if (side <= 0 || !image.Create(kgImageSize{side, side}, kgCT_A8R8G8B8)) return nullptr;
  for (u32 y = 0; y < size; ++y) {
    u8* row = image.GetRow(y);
    for (u32 x = 0; x < size; ++x) {
      const bool edge = x == 0 || y == 0 || x + 1 == size || y + 1 == size;
      // Copies the four colour bytes as they lie in memory. For size 4 this writes 12 border
      // texels and 4 inner ones; for size 1 or 2 every texel is border.
      std::memcpy(row + static_cast<size_t>(x) * 4, edge ? &border : &inner, 4);
    }
  }
  return textures->CreateFromImageNamed(image, name, 1);
}

bool SetRenderTargetTexture(u32 index, IDirect3DTexture9* texture) {
  IDirect3DDevice9* device = kgEngineDevice();
  IDirect3DSurface9* surface = nullptr;
  if (!device || !texture || FAILED(texture->GetSurfaceLevel(0, &surface)) || !surface) return false;
  const bool ok = SUCCEEDED(device->SetRenderTarget(index, surface));
  // GetSurfaceLevel added a reference, which is given back on success and failure alike; the
  // device holds its own on a bound target.
  surface->Release();
  return ok;
}

}  // namespace kgUtils

namespace {

// Bytes of one pixel of a colour type; 0 for types without a size.
u32 BytesPerPixel(i32 colorType) { return (kgBitsPerPixel(colorType) + 7) / 8; }

// The 24-bit image in the file's format, written through a temporary file.
bool SaveR8G8B8(const kgImageClass& image, const char* fileName) {
  // The extension of the file name chooses the format, which must be one FreeImage can write with
  // 24 bits per pixel.
  const FREE_IMAGE_FORMAT fif = FreeImage_GetFIFFromFilename(fileName);
  if (fif == FIF_UNKNOWN || !FreeImage_FIFSupportsWriting(fif) || !FreeImage_FIFSupportsExportBPP(fif, 24))
    return false;
  const i32 width = image.GetWidth(), height = image.GetHeight();
  FIBITMAP* bitmap = FreeImage_Allocate(width, height, 24);
  if (!bitmap) return false;
  const size_t rowBytes = static_cast<size_t>(width) * 3;
  // FreeImage keeps its rows bottom-up, so image row 0 goes to the last scan line. Scan lines are
  // padded to 4 bytes, so just the pixel bytes are copied: 15 of 16 for a width of 5.
  for (i32 y = 0; y < height; ++y)
    std::memcpy(FreeImage_GetScanLine(bitmap, height - 1 - y), image.GetRow(static_cast<u32>(y)), rowBytes);
  bool ok = false;
  if (FIMEMORY* memory = FreeImage_OpenMemory()) {
    BYTE* data = nullptr;
    DWORD size = 0;
    // The acquired data belongs to the memory stream, so the file has to be written before the
    // stream is closed.
    ok = FreeImage_SaveToMemory(fif, bitmap, memory, 0) && FreeImage_AcquireMemory(memory, &data, &size) &&
         krWriteFileSafely(fileName, data, size);
    FreeImage_CloseMemory(memory);
  }
  FreeImage_Unload(bitmap);
  return ok;
}

}  // namespace

// Nothing is captured here; the request is only recorded. Without a rectangle it covers the whole
// back buffer as described at this moment.
void kgEngineDx::RequestScreenShot(const char* fileName, const RECT* rect, i32 mode) {
  m_screenShotFile = fileName ? fileName : "";
  m_screenShotRect =
      rect ? *rect : RECT{0, 0, static_cast<LONG>(m_backBufferDesc.Width), static_cast<LONG>(m_backBufferDesc.Height)};
  m_screenShotMode = mode;
}

void kgEngineDx::TakeScreenShot() {
  const krString fileName = m_screenShotFile;
  const RECT wanted = m_screenShotRect;
  // Cleared ahead of the first early return, so the mode is 0 however the shot ends.
  m_screenShotMode = 0;
  IDirect3DSurface9* backBuffer = nullptr;
  if (!m_pDevice || FAILED(m_pDevice->GetBackBuffer(0, 0, D3DBACKBUFFER_TYPE_MONO, &backBuffer)) || !backBuffer) return;
  D3DSURFACE_DESC desc{};
  backBuffer->GetDesc(&desc);
  // The request within the back buffer.
  const i64 left = std::max<i64>(wanted.left, 0), top = std::max<i64>(wanted.top, 0);
  // A request from -10 to 2000 on a buffer 1920 wide becomes 0 to 1920; one wholly outside ends
  // with right <= left and is not locked.
  const i64 right = std::min<i64>(wanted.right, desc.Width), bottom = std::min<i64>(wanted.bottom, desc.Height);
  const i32 type = kgColorTypeFromD3DFormat(desc.Format);
  const u64 pixelBytes = BytesPerPixel(type);
  kgImageClass image;
  bool copied = false;
  D3DLOCKED_RECT locked{};
  const RECT area{static_cast<LONG>(left), static_cast<LONG>(top), static_cast<LONG>(right), static_cast<LONG>(bottom)};
  if (right > left && bottom > top && pixelBytes != 0 &&
      SUCCEEDED(backBuffer->LockRect(&locked, &area, D3DLOCK_READONLY)) && locked.pBits) {
    const kgImageSize size{static_cast<i32>(right - left), static_cast<i32>(bottom - top)};
    const u64 rowBytes = static_cast<u64>(size.width) * pixelBytes;
    // The row size of the image is checked so that the copy below cannot run past a row.
    if (image.Create(size, type) && image.GetRowBytes() >= rowBytes) {
      const u8* source = static_cast<const u8*>(locked.pBits);
      // pBits points at the corner of the locked area, not of the buffer, so rows count from 0.
      // They lie Pitch bytes apart, which can be more than rowBytes.
      for (i32 y = 0; y < size.height; ++y)
        std::memcpy(image.GetRow(static_cast<u32>(y)), source + static_cast<i64>(y) * locked.Pitch,
                    static_cast<size_t>(rowBytes));
      copied = true;
    }
    backBuffer->UnlockRect();
  }
  backBuffer->Release();
  kgImageClass rgb;
  // The steps run in order and stop at the first failure, so a failed copy, conversion or save
  // ends in the same log line.
  if (!copied || !rgb.Convert(image, kgCT_R8G8B8) || !SaveR8G8B8(rgb, fileName.GetText()))
    KR_LOG(krLOG_FILE, "failed to save screen shot <%s>", fileName.GetText());
}

void kgEngineDx::CopyImageToBackBuffer(const kgImageClass& image, i32 x, i32 y) {
  // Pixels are copied without conversion, hence the demand for equal colour types; the copy is
  // also refused while a frame is in progress.
  if (m_bFrameInProgress || !m_pDevice || image.GetColorType() != GetBackBufferColorType()) return;
  const i64 bufferWidth = m_backBufferDesc.Width, bufferHeight = m_backBufferDesc.Height;
  if (x >= bufferWidth || y >= bufferHeight) return;
  // The visible part: skipped columns and rows left of and above the
  // buffer, cut at its right and bottom edges.
  const i64 skipX = x < 0 ? -static_cast<i64>(x) : 0, skipY = y < 0 ? -static_cast<i64>(y) : 0;
  // For an image 100 wide at x = -30, skipX is 30, left is 0 and right is 70, so 70 columns are
  // copied starting at image column 30.
  const i64 left = x + skipX, top = y + skipY;
  const i64 right = std::min<i64>(static_cast<i64>(x) + image.GetWidth(), bufferWidth);
  const i64 bottom = std::min<i64>(static_cast<i64>(y) + image.GetHeight(), bufferHeight);
  if (right <= left || bottom <= top) return;
  const u64 pixelBytes = BytesPerPixel(image.GetColorType());
  const u64 rowBytes = static_cast<u64>(right - left) * pixelBytes;
  // The last source byte read in a row must lie inside that row of the image.
  if (pixelBytes == 0 || static_cast<u64>(skipX) * pixelBytes + rowBytes > image.GetRowBytes()) return;
  IDirect3DSurface9* backBuffer = nullptr;
  if (FAILED(m_pDevice->GetBackBuffer(0, 0, D3DBACKBUFFER_TYPE_MONO, &backBuffer)) || !backBuffer) return;
  const RECT area{static_cast<LONG>(left), static_cast<LONG>(top), static_cast<LONG>(right), static_cast<LONG>(bottom)};
  D3DLOCKED_RECT locked{};
  if (SUCCEEDED(backBuffer->LockRect(&locked, &area, 0)) && locked.pBits) {
    u8* destination = static_cast<u8*>(locked.pBits);
    for (i64 row = 0; row < bottom - top; ++row)
      std::memcpy(destination + row * locked.Pitch,
                  image.GetRow(static_cast<u32>(skipY + row)) + static_cast<u64>(skipX) * pixelBytes,
                  static_cast<size_t>(rowBytes));
    backBuffer->UnlockRect();
  }
  backBuffer->Release();
}

// Draws each accepted texture once as a 16 x 16 rectangle, so the device has used it before a real
// scene does. With present set, the function opens and closes the scene itself; otherwise that is
// left to the caller.
void kgEngineDx::PreloadTextures(i32 maxWidth, i32 maxHeight, bool present) {
  if (!m_pTextureCtrl || !m_pDraw2D) return;
  if (present && m_pStateCache) m_pStateCache->BeginScene();
  m_pTextureCtrl->GetTextures().ForEach([&](const krString&, const kgTexturePtr& texture) {
    if (!texture || !texture->GetTexture()) return;
    const kgTextureSize size = texture->GetSize();
    const krString& name = texture->GetName();
    // One side over its limit is enough to skip a texture: with limits of 512 x 512, a 1024 x 64
    // texture is not drawn.
    if (static_cast<i64>(size.width) > maxWidth || static_cast<i64>(size.height) > maxHeight) return;
    if (std::strstr(name.GetText(), "***Dynamic") || std::strstr(name.GetText(), "***Render")) return;
    m_pDraw2D->DrawTexturedRect(kgDraw2D::Rect{0.f, 0.f, 16.f, 16.f}, 0.f, texture->GetTexture(), false, nullptr);
  });
  if (!present) return;
  if (m_pStateCache) m_pStateCache->EndScene();
  for (int i = 0; i < 2; ++i) {
    ClearBackground();
    Present(nullptr, nullptr, nullptr);
  }
}
