/*
 * Moves images between files in memory or on disk, surfaces and textures. Most loads end in
 * LoadFromBits, which copies bytes unchanged if format and size agree, and otherwise decodes to
 * 32-bit ARGB Pixels, applies the colour key, resamples and encodes into the destination. DDS
 * files go through plD3DX9Dds and keep their own format, while other files go through FreeImage.
 * The texture loader settles size, levels and format against the device caps first, then fills the
 * top levels and filters the rest down from them. Saving runs the other way, into a D3DXBUFFER
 * that the file variants write out.
 */
#include "D3DX9/plD3DX9Tex.h"

#include <FreeImage.h>
#include <squish.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <thread>

#include "D3D9/plD3D9Format.h"
#include "D3D9/plD3D9Surface.h"
#include "D3D9/plD3D9Texture.h"
#include "D3D9/plImageLibrary.h"
#include "D3DX9/plD3DX9Dds.h"
#include "Win32/plWin32Exception.h"
#include "Win32/plWin32File.h"
#include "Win32/plWin32Thread.h"

using plD3DX9Image::Pixels;

namespace {

// Images larger than this many pixels are refused before anything is
// allocated for them.
constexpr ULONGLONG kMaxPixels = 1ull << 26;

// Range fit: a twentieth of the cluster fit's time here, for an RMSE about
// a fifth higher (bench/kgTextureLoad.cpp).
int SquishFlags(D3DFORMAT format) {
  // DXT2 shares its block layout with DXT3, and DXT4 with DXT5. Anything that is not DXT1, DXT2 or
  // DXT3 comes out as DXT5, so callers test IsCompressed first or pass a DXT format.
  const int kind = (format == D3DFMT_DXT1)                            ? squish::kDxt1
                   : (format == D3DFMT_DXT2 || format == D3DFMT_DXT3) ? squish::kDxt3
                                                                      : squish::kDxt5;
  return kind | squish::kColourRangeFit;
}

// One 32-bit ARGB pixel to the RGBA bytes libsquish reads, and back.
void ToRgba(D3DCOLOR c, BYTE* p) {
  // Red comes first in memory: 0x80FF4020 becomes the bytes FF 40 20 80.
  p[0] = static_cast<BYTE>(c >> 16);
  p[1] = static_cast<BYTE>(c >> 8);
  p[2] = static_cast<BYTE>(c);
  p[3] = static_cast<BYTE>(c >> 24);
}
// Each shifted byte is widened to DWORD first, because an alpha of 128 or more shifted by 24 would
// overflow a signed int.
D3DCOLOR FromRgba(const BYTE* p) { return (DWORD{p[3]} << 24) | (DWORD{p[0]} << 16) | (DWORD{p[1]} << 8) | p[2]; }

// Runs work(first, end) over [0, count) in bands, on several threads when
// there is enough to share: DXT blocks of different rows never touch. The
// bands of threads the system refuses run on the calling thread.
template <class Work>
void InBands(UINT count, Work&& work) {
  // With fewer than 32 rows the division gives at most one thread and the work runs inline. 40
  // rows on 8 cores give 40 / 16 = 2 threads, so two bands of 20.
  constexpr UINT kMinPerThread = 16;
  const UINT threads = std::min(plWin32::UsableCores(), count / kMinPerThread);
  if (threads <= 1) {
    work(0u, count);
    return;
  }
  std::vector<std::thread> pool;
  // Room is reserved before any thread starts, so that storing a running worker does not have to
  // reallocate.
  pool.reserve(threads);
  // Rounded up so that the bands cover all rows. The last ones may then be empty: 321 rows on 20
  // threads make bands of 17, and band 19 would begin at 323, which the test in the loop catches.
  const UINT per = (count + threads - 1) / threads;
  UINT started = per;  // the bands from here on have no thread of their own
  for (UINT t = 1; t < threads; ++t) {
    const UINT first = t * per, end = std::min(count, first + per);
    if (first >= end) break;
    std::thread worker;
    // The worker holds work by reference, so the joins below must finish before this function
    // returns. The band's limits are copied, since they change with each turn of the loop.
    if (!plWin32::StartThread(
            worker, [&work, first, end] { work(first, end); }, "DXT compression"))
      break;
    pool.push_back(std::move(worker));
    // Moved on only after a successful start, so [started, count) is exactly what no worker has
    // taken, wherever the loop stops.
    started = end;
  }
  // The calling thread takes band 0 itself, then the rows left over by a refused thread. If the
  // first start fails, started still equals per and the two calls together cover everything.
  work(0u, std::min(count, per));
  if (started < count) work(started, count);
  for (std::thread& t : pool) t.join();
}

RECT Whole(UINT width, UINT height) { return {0, 0, static_cast<LONG>(width), static_cast<LONG>(height)}; }

// Rectangles are half open, so right may equal width. Empty and inverted ones are refused too,
// which lets RectWidth and RectHeight subtract without going below 1 once this has passed.
bool Inside(const RECT& r, UINT width, UINT height) {
  return r.left >= 0 && r.top >= 0 && r.left < r.right && r.top < r.bottom && r.right <= static_cast<LONG>(width) &&
         r.bottom <= static_cast<LONG>(height);
}

UINT RectWidth(const RECT& r) { return static_cast<UINT>(r.right - r.left); }
UINT RectHeight(const RECT& r) { return static_cast<UINT>(r.bottom - r.top); }

// A key of 0 means no key. The comparison covers all 32 bits, alpha included, so a key of
// 0xFFFF00FF leaves a pixel 0x00FF00FF alone. Matches turn into transparent black.
void ApplyColorKey(Pixels* p, D3DCOLOR key) {
  if (!key) return;
  for (D3DCOLOR& c : p->argb)
    if (c == key) c = 0;
}

D3DXIMAGE_FILEFORMAT FileFormatOf(FREE_IMAGE_FORMAT fif) {
  switch (fif) {
    case FIF_BMP:
      return D3DXIFF_BMP;
    case FIF_JPEG:
      return D3DXIFF_JPG;
    case FIF_TARGA:
      return D3DXIFF_TGA;
    case FIF_PNG:
      return D3DXIFF_PNG;
    // A library format without a case here is reported as BMP.
    default:
      return D3DXIFF_BMP;
  }
}

FREE_IMAGE_FORMAT LibraryFormatOf(D3DXIMAGE_FILEFORMAT format) {
  switch (format) {
    case D3DXIFF_BMP:
    case D3DXIFF_DIB:
      return FIF_BMP;
    case D3DXIFF_JPG:
      return FIF_JPEG;
    case D3DXIFF_TGA:
      return FIF_TARGA;
    case D3DXIFF_PNG:
      return FIF_PNG;
    // DDS ends up here as well; the save functions deal with it before they ask for a library
    // format.
    default:
      return FIF_UNKNOWN;
  }
}

// A bitmap of the library read from memory; freed with the holder.
class LibraryBitmap {
 public:
  // Every failure simply returns and leaves m_bitmap null, so callers test Get() to learn the
  // outcome. The destructor frees whatever had been opened by then. With pixels false only the
  // header is loaded, which is enough for size and format.
  LibraryBitmap(const void* data, size_t size, bool pixels) {
    // The library takes the size as an int further down, so anything above 0x7FFFFFFF is refused
    // before the cast.
    if (size == 0 || size > 0x7FFFFFFFu) return;
    plImageLibrary::Start();
    // The stream wraps the caller's bytes without copying them, so data has to stay valid for as
    // long as this object reads from it. The const_cast only suits the library's signature.
    m_memory = FreeImage_OpenMemory(static_cast<BYTE*>(const_cast<void*>(data)), static_cast<DWORD>(size));
    if (!m_memory) return;
    m_format = FreeImage_GetFileTypeFromMemory(m_memory, static_cast<int>(size));
    if (!plImageLibrary::IsEnabled(m_format) || !FreeImage_FIFSupportsReading(m_format)) return;
    // The header first: the size is checked before the pixels are read.
    FIBITMAP* header = FreeImage_LoadFromMemory(m_format, m_memory, FIF_LOAD_NOPIXELS);
    if (!header) return;
    // Held in 64 bits so that w * h cannot wrap before it is compared with kMaxPixels. The limit
    // itself is allowed: 8192 x 8192 is exactly 1 << 26 pixels.
    const ULONGLONG w = FreeImage_GetWidth(header), h = FreeImage_GetHeight(header);
    if (w == 0 || h == 0 || w > plD3DX9Dds::kMaxSide || h > plD3DX9Dds::kMaxSide || w * h > kMaxPixels) {
      FreeImage_Unload(header);
      return;
    }
    if (!pixels) {
      // This bitmap has no pixel data; it serves the size and format queries and must not be asked
      // for scan lines.
      m_bitmap = header;
      return;
    }
    FreeImage_Unload(header);
    // Loading the header moved the read position, so the stream is rewound before the full load.
    FreeImage_SeekMemory(m_memory, 0, SEEK_SET);
    m_bitmap = FreeImage_LoadFromMemory(m_format, m_memory, 0);
    // Only standard bitmaps pass. Types with wider or floating-point channels are dropped here, as
    // the code after this expects up to 32 bits per pixel.
    if (m_bitmap && FreeImage_GetImageType(m_bitmap) != FIT_BITMAP) {
      FreeImage_Unload(m_bitmap);
      m_bitmap = nullptr;
    }
  }
  ~LibraryBitmap() {
    if (m_bitmap) FreeImage_Unload(m_bitmap);
    if (m_memory) FreeImage_CloseMemory(m_memory);
  }
  LibraryBitmap(const LibraryBitmap&) = delete;
  LibraryBitmap& operator=(const LibraryBitmap&) = delete;

  FIBITMAP* Get() const { return m_bitmap; }
  FREE_IMAGE_FORMAT Format() const { return m_format; }

 private:
  FIMEMORY* m_memory = nullptr;
  FIBITMAP* m_bitmap = nullptr;
  FREE_IMAGE_FORMAT m_format = FIF_UNKNOWN;
};

// Reports the format of the bitmap as the file stores it, before any conversion to 32 bits.
D3DFORMAT FormatOfBitmap(FIBITMAP* b) {
  const unsigned bpp = FreeImage_GetBPP(b);
  switch (bpp) {
    case 32:
      return D3DFMT_A8R8G8B8;
    case 24:
      return D3DFMT_R8G8B8;
    case 16:
      // Both 16-bit layouts have the same depth; the green mask tells 5-5-5 from 5-6-5.
      return FreeImage_GetGreenMask(b) == FI16_555_GREEN_MASK ? D3DFMT_X1R5G5B5 : D3DFMT_R5G6B5;
    case 8:
      // Eight bits mean plain grey when the palette is a black-to-white ramp, otherwise an indexed
      // image.
      return FreeImage_GetColorType(b) == FIC_MINISBLACK ? D3DFMT_L8 : D3DFMT_P8;
    // Other depths, such as 1 and 4 bits, have no case of their own and are reported as 32-bit
    // colour without alpha.
    default:
      return D3DFMT_X8R8G8B8;
  }
}

// A null info is fine and counts as success, so callers can pass their optional argument straight
// on.
bool InfoFromDds(const plD3DX9Dds::Image& dds, D3DXIMAGE_INFO* info) {
  if (!info) return true;
  info->Width = dds.width;
  info->Height = dds.height;
  info->Depth = 1;
  info->MipLevels = dds.levels;
  info->Format = dds.format;
  info->ResourceType = dds.cube ? D3DRTYPE_CUBETEXTURE : D3DRTYPE_TEXTURE;
  info->ImageFileFormat = D3DXIFF_DDS;
  return true;
}

// Takes one level of one face out of the file's single data block: Offset finds its start and
// LevelBytes gives the row length, which is the pitch because the levels are packed without
// padding.
bool DecodeDdsLevel(const plD3DX9Dds::Image& dds, UINT face, UINT level, Pixels* out) {
  const UINT w = plD3DX9Dds::LevelSide(dds.width, level), h = plD3DX9Dds::LevelSide(dds.height, level);
  UINT rowBytes = 0;
  plD3DX9Dds::LevelBytes(dds.format, w, h, &rowBytes);
  return plD3DX9Image::Decode(dds.format, dds.data.data() + dds.Offset(face, level), rowBytes, w, h, Whole(w, h), out);
}

plD3D9Surface* SurfaceOf(IDirect3DSurface9* s) { return s ? plD3D9Surface::From(s) : nullptr; }

// Copies the source rectangle of pixels into the destination rectangle of
// a surface, scaled by the filter.
HRESULT PutPixels(plD3D9Surface* dest, const RECT* destRect, Pixels pixels, DWORD filter) {
  // The pixels come in by value so that the resampled image can replace them here. When the sizes
  // already agree the filter plays no part.
  const D3DSURFACE_DESC& d = dest->Desc();
  const RECT r = destRect ? *destRect : Whole(d.Width, d.Height);
  if (!Inside(r, d.Width, d.Height) || !dest->HasStorage()) return D3DERR_INVALIDCALL;
  if (pixels.width != RectWidth(r) || pixels.height != RectHeight(r))
    pixels = plD3DX9Image::Resample(pixels, RectWidth(r), RectHeight(r), filter);
  return plD3DX9Image::Encode(d.Format, dest->Bits(), dest->Pitch(), d.Width, d.Height, r, pixels) ? D3D_OK
                                                                                                   : D3DERR_INVALIDCALL;
}

// The same bytes, when a rectangle of one format goes unscaled into
// another of that format: DXT data stays as it was, V8U8 keeps its signs.
bool CopyRaw(plD3D9Surface* dest, const RECT& dr, D3DFORMAT format, const BYTE* bits, UINT pitch, UINT width,
             UINT height, const RECT& sr) {
  // False means that the bytes cannot be copied as they are, not that the load has failed;
  // LoadFromBits then decodes and encodes instead.
  const D3DSURFACE_DESC& d = dest->Desc();
  if (d.Format != format || RectWidth(dr) != RectWidth(sr) || RectHeight(dr) != RectHeight(sr)) return false;
  const bool compressed = plD3D9Format::IsCompressed(format);
  const UINT block = compressed ? 4 : 1;
  if (compressed) {
    // Whole blocks only: aligned corners, and edges that are block edges
    // or the surfaces' own edges.
    auto aligned = [](const RECT& r, UINT w, UINT h) {
      // An edge off the 4-pixel grid is accepted only where the surface itself ends. On a surface
      // 6 wide, a rectangle from 4 to 6 passes, while one from 0 to 5 does not, because it would
      // cut through a block that holds other pixels.
      return (r.left % 4) == 0 && (r.top % 4) == 0 && ((r.right % 4) == 0 || static_cast<UINT>(r.right) == w) &&
             ((r.bottom % 4) == 0 || static_cast<UINT>(r.bottom) == h);
    };
    if (!aligned(dr, d.Width, d.Height) || !aligned(sr, width, height)) return false;
    if ((static_cast<UINT>(dr.right) == d.Width) != (static_cast<UINT>(sr.right) == width) && (RectWidth(sr) % 4) != 0)
      return false;
  }
  const UINT element = plD3D9Format::BytesPerElement(format);
  if (element == 0) return false;
  // From here on everything counts in elements, which are blocks for DXT and pixels otherwise. A
  // DXT rectangle 6 pixels wide covers (6 + 3) / 4 = 2 blocks.
  const UINT count = (RectWidth(sr) + block - 1) / block;
  const UINT rows = (RectHeight(sr) + block - 1) / block;
  for (UINT y = 0; y < rows; ++y) {
    BYTE* to = dest->Span(static_cast<UINT>(dr.left) / block, static_cast<UINT>(dr.top) / block + y, count);
    // The pitch is the distance between rows of elements, so for DXT it spans one row of blocks,
    // or four rows of pixels.
    const BYTE* from = bits + static_cast<size_t>(static_cast<UINT>(sr.top) / block + y) * pitch +
                       static_cast<size_t>(static_cast<UINT>(sr.left) / block) * element;
    if (!to) return false;
    std::memcpy(to, from, static_cast<size_t>(count) * element);
  }
  return true;
}

// The common path of the loaders. Both rectangles are checked before anything is written, and a
// null one stands for the whole image. The source must have the full layout of width by height,
// even if only a rectangle of it is wanted.
HRESULT LoadFromBits(plD3D9Surface* dest, const RECT* destRect, D3DFORMAT format, const BYTE* bits, UINT pitch,
                     UINT width, UINT height, const RECT* srcRect, DWORD filter, D3DCOLOR colorKey) {
  const RECT sr = srcRect ? *srcRect : Whole(width, height);
  if (!Inside(sr, width, height)) return D3DERR_INVALIDCALL;
  const D3DSURFACE_DESC& d = dest->Desc();
  const RECT dr = destRect ? *destRect : Whole(d.Width, d.Height);
  if (!Inside(dr, d.Width, d.Height) || !dest->HasStorage()) return D3DERR_INVALIDCALL;
  // A colour key needs to see the pixels, so it rules out the plain copy. Without one, equal
  // format and size skip the decoder, which spares DXT data a second lossy compression.
  if (!colorKey && CopyRaw(dest, dr, format, bits, pitch, width, height, sr)) return D3D_OK;
  Pixels pixels;
  if (!plD3DX9Image::Decode(format, bits, pitch, width, height, sr, &pixels)) return D3DERR_INVALIDCALL;
  // The key is applied before scaling. Afterwards the filter would have blended keyed pixels with
  // their neighbours and the exact comparison would miss them.
  ApplyColorKey(&pixels, colorKey);
  return PutPixels(dest, &dr, std::move(pixels), filter);
}

// The surfaces of a texture (every face of a cube) level by level.
struct LevelSurfaces {
  UINT levels = 0;
  UINT faces = 0;
  // Levels of one face lie next to each other: with 3 levels, face 2 level 1 is entry 7.
  // SurfacesOf has to push them in this order. No range check is made here.
  plD3D9Surface* Get(UINT face, UINT level) const { return surfaces[face * levels + level]; }
  // Borrowed pointers; they are neither referenced nor released here, so the texture must outlive
  // this list.
  std::vector<plD3D9Surface*> surfaces;
};

bool SurfacesOf(IDirect3DBaseTexture9* texture, LevelSurfaces* out) {
  if (!texture) return false;
  // The reported type decides the cast, so the texture must be one of the engine's own classes.
  // Volume textures are refused. Surfaces are appended, so the caller passes an empty
  // LevelSurfaces.
  const D3DRESOURCETYPE type = texture->GetType();
  out->levels = texture->GetLevelCount();
  if (type == D3DRTYPE_TEXTURE) {
    auto* t = static_cast<plD3D9Texture*>(static_cast<IDirect3DTexture9*>(texture));
    out->faces = 1;
    for (UINT l = 0; l < out->levels; ++l) out->surfaces.push_back(t->Level(l));
  } else if (type == D3DRTYPE_CUBETEXTURE) {
    auto* t = static_cast<plD3D9CubeTexture*>(static_cast<IDirect3DCubeTexture9*>(texture));
    out->faces = 6;
    for (UINT f = 0; f < 6; ++f)
      for (UINT l = 0; l < out->levels; ++l) out->surfaces.push_back(t->Face(static_cast<D3DCUBEMAP_FACES>(f), l));
  } else {
    return false;
  }
  // One level without memory behind it fails the whole texture, so users of the list may read and
  // write Bits() without testing again.
  return std::all_of(out->surfaces.begin(), out->surfaces.end(), [](plD3D9Surface* s) { return s && s->HasStorage(); });
}

// A level of a surface, tightly packed, into the image's data.
void AppendTight(const plD3D9Surface* s, std::vector<BYTE>* data) {
  const D3DSURFACE_DESC& d = s->Desc();
  UINT rowBytes = 0, rows = 0;
  plD3DX9Dds::LevelBytes(d.Format, d.Width, d.Height, &rowBytes, &rows);
  for (UINT y = 0; y < rows; ++y) {
    // The surface's pitch can be larger than the row itself; only rowBytes are taken, so padding
    // stays out of the file. For DXT a row here is a row of blocks.
    const BYTE* row = s->Bits() + static_cast<size_t>(y) * s->Pitch();
    data->insert(data->end(), row, row + rowBytes);
  }
}

HRESULT MakeBuffer(const std::vector<BYTE>& bytes, LPD3DXBUFFER* buffer) {
  if (!buffer) return D3DERR_INVALIDCALL;
  // On success the caller owns the buffer and has to release it.
  HRESULT hr = D3DXCreateBuffer(static_cast<DWORD>(bytes.size()), buffer);
  if (FAILED(hr)) return hr;
  if (!bytes.empty()) std::memcpy((*buffer)->GetBufferPointer(), bytes.data(), bytes.size());
  return D3D_OK;
}

bool EncodeFile(D3DXIMAGE_FILEFORMAT format, const Pixels& pixels, D3DFORMAT surfaceFormat, std::vector<BYTE>* out) {
  const FREE_IMAGE_FORMAT fif = LibraryFormatOf(format);
  // A format without a counterpart arrives as FIF_UNKNOWN and goes through the same test.
  if (!plImageLibrary::IsEnabled(fif)) return false;
  plImageLibrary::Start();
  // Alpha is written only for TGA and PNG, and only if the surface's format is not one of these
  // four opaque ones. Their decoded alpha says nothing about the image, so 24 bits are enough.
  const bool alpha = fif != FIF_JPEG && fif != FIF_BMP && surfaceFormat != D3DFMT_X8R8G8B8 &&
                     surfaceFormat != D3DFMT_R8G8B8 && surfaceFormat != D3DFMT_R5G6B5 &&
                     surfaceFormat != D3DFMT_X1R5G5B5;
  const int bpp = alpha ? 32 : 24;
  FIBITMAP* b = FreeImage_Allocate(static_cast<int>(pixels.width), static_cast<int>(pixels.height), bpp,
                                   FI_RGBA_RED_MASK, FI_RGBA_GREEN_MASK, FI_RGBA_BLUE_MASK);
  if (!b) return false;
  for (UINT y = 0; y < pixels.height; ++y) {
    BYTE* line = FreeImage_GetScanLine(b, static_cast<int>(pixels.height - 1 - y));
    const D3DCOLOR* row = pixels.argb.data() + static_cast<size_t>(y) * pixels.width;
    for (UINT x = 0; x < pixels.width; ++x) {
      // The FI_RGBA constants give the place of each channel within a pixel of the library, so the
      // byte order is not assumed here.
      line[x * (bpp / 8) + FI_RGBA_BLUE] = static_cast<BYTE>(row[x]);
      line[x * (bpp / 8) + FI_RGBA_GREEN] = static_cast<BYTE>(row[x] >> 8);
      line[x * (bpp / 8) + FI_RGBA_RED] = static_cast<BYTE>(row[x] >> 16);
      if (alpha) line[x * 4 + FI_RGBA_ALPHA] = static_cast<BYTE>(row[x] >> 24);
    }
  }
  FIMEMORY* memory = FreeImage_OpenMemory();
  bool ok = memory && FreeImage_SaveToMemory(fif, b, memory, 0);
  if (ok) {
    BYTE* data = nullptr;
    DWORD size = 0;
    // The pointer leads into the memory stream itself, so the bytes are copied out before the
    // stream is closed.
    ok = FreeImage_AcquireMemory(memory, &data, &size);
    if (ok) out->assign(data, data + size);
  }
  if (memory) FreeImage_CloseMemory(memory);
  FreeImage_Unload(b);
  return ok;
}

bool WriteWholeFile(const char* file, const std::vector<BYTE>& bytes) {
  FILE* f = plCrt::Fopen(file, "wb");
  if (!f) return false;
  const bool ok = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
  // The file is closed even after a short write, and the result of closing counts: buffered data
  // may reach the disk only then, so a full disk can show up here first.
  return std::fclose(f) == 0 && ok;
}

// The size comes from seeking to the end and back. An empty file succeeds with no bytes, so
// callers that need content must test for that.
bool ReadWholeFile(const char* file, std::vector<BYTE>* out) {
  FILE* f = plCrt::Fopen(file, "rb");
  if (!f) return false;
  bool ok = std::fseek(f, 0, SEEK_END) == 0;
  const long size = ok ? std::ftell(f) : -1;
  ok = ok && size >= 0 && std::fseek(f, 0, SEEK_SET) == 0;
  if (ok) {
    out->resize(static_cast<size_t>(size));
    ok = std::fread(out->data(), 1, out->size(), f) == out->size();
  }
  std::fclose(f);
  return ok;
}

// Asks the adapter the device was made on, with its current display mode as the adapter format.
// Any query that fails counts as not supported.
bool FormatSupported(IDirect3DDevice9* device, DWORD usage, D3DRESOURCETYPE type, D3DFORMAT format) {
  IDirect3D9* d3d = nullptr;
  if (FAILED(device->GetDirect3D(&d3d)) || !d3d) return false;
  D3DDEVICE_CREATION_PARAMETERS cp{};
  D3DDISPLAYMODE mode{};
  bool ok = SUCCEEDED(device->GetCreationParameters(&cp)) && SUCCEEDED(device->GetDisplayMode(0, &mode));
  ok = ok && SUCCEEDED(d3d->CheckDeviceFormat(cp.AdapterOrdinal, cp.DeviceType, mode.Format, usage, type, format));
  // GetDirect3D handed out a reference, given back here on the one path that leads out after it
  // was obtained.
  d3d->Release();
  return ok;
}

bool HasAlpha(D3DFORMAT f) {
  switch (f) {
    case D3DFMT_A8R8G8B8:
    case D3DFMT_A1R5G5B5:
    case D3DFMT_A4R4G4B4:
    case D3DFMT_A8:
    case D3DFMT_A8L8:
    case D3DFMT_A4L4:
    case D3DFMT_A8B8G8R8:
    case D3DFMT_A2R10G10B10:
    case D3DFMT_A2B10G10R10:
    case D3DFMT_DXT2:
    case D3DFMT_DXT3:
    case D3DFMT_DXT4:
    case D3DFMT_DXT5:
    case D3DFMT_A8P8:
    // Palette entries can carry alpha, so an indexed format prefers a replacement that keeps it.
    case D3DFMT_P8:
      return true;
    default:
      return false;
  }
}

// The closest format the device takes in place of one it does not.
D3DFORMAT ClosestFormat(IDirect3DDevice9* device, DWORD usage, D3DRESOURCETYPE type, D3DFORMAT format) {
  // An unknown format is treated as a wish for 32-bit colour with alpha.
  if (format == D3DFMT_UNKNOWN) format = D3DFMT_A8R8G8B8;
  if (FormatSupported(device, usage, type, format)) return format;
  // Tried from left to right, with the best precision first. The last entry of each list belongs
  // to the other kind: losing alpha, or carrying an unused one, is the last resort. A DXT5 request
  // the device refuses thus tries A8R8G8B8, then A4R4G4B4.
  static const D3DFORMAT kAlpha[] = {D3DFMT_A8R8G8B8, D3DFMT_A4R4G4B4, D3DFMT_A1R5G5B5, D3DFMT_X8R8G8B8};
  static const D3DFORMAT kOpaque[] = {D3DFMT_X8R8G8B8, D3DFMT_R5G6B5, D3DFMT_X1R5G5B5, D3DFMT_A8R8G8B8};
  const bool alpha = HasAlpha(format);
  for (D3DFORMAT candidate : alpha ? kAlpha : kOpaque)
    if (FormatSupported(device, usage, type, candidate)) return candidate;
  // Nothing on the list was accepted; the device gets to refuse this one when the texture is
  // created.
  return D3DFMT_A8R8G8B8;
}

// 300 gives 512, 256 stays 256 and 0 gives 1. Above 0x80000000 the result stops there, since one
// more shift would turn p into 0 and the loop would not end.
UINT NextPow2(UINT n) {
  UINT p = 1;
  while (p < n && p < 0x80000000u) p <<= 1;
  return p;
}

// Unset sides become 256. A device that needs powers of two without the conditional exception has
// the side rounded up, 300 to 512, and only then is it held to the maximum. A maximum of 0 means
// no limit is known.
UINT ResolveSide(UINT side, const D3DCAPS9& caps, UINT maxSide) {
  if (side == 0 || side == D3DX_DEFAULT || side == D3DX_DEFAULT_NONPOW2) side = 256;
  if ((caps.TextureCaps & D3DPTEXTURECAPS_POW2) && !(caps.TextureCaps & D3DPTEXTURECAPS_NONPOW2CONDITIONAL))
    side = NextPow2(side);
  if (maxSide) side = std::min(side, maxSide);
  return std::max(side, 1u);
}

UINT ResolveLevels(UINT levels, UINT width, UINT height) {
  // Needs the final width and height, as they decide how long the chain can be. With a chain of 9,
  // a request for 12 becomes 9, one for 4 stays 4 and one for 0 gives all 9.
  const UINT chain = plD3D9FullChainLevels(width, height);
  if (levels == 0 || levels == D3DX_DEFAULT || levels > chain) return chain;
  return levels;
}

}  // namespace

namespace plD3DX9Image {

// Writes the blocks one after another without padding between block rows. The source pitch is
// counted in pixels, not bytes, and may be larger than the width.
void CompressDxt(D3DFORMAT format, const D3DCOLOR* argb, UINT width, UINT height, UINT pitchPixels, BYTE* blocks) {
  const int flags = SquishFlags(format);
  const UINT blockBytes = plD3D9Format::BytesPerElement(format);
  const UINT bw = std::max(1u, (width + 3) / 4), bh = std::max(1u, (height + 3) / 4);
  InBands(bh, [&](UINT firstRow, UINT endRow) {
    // Declared inside the band's function so that each thread works on its own block.
    BYTE rgba[64];
    for (UINT by = firstRow; by < endRow; ++by)
      for (UINT bx = 0; bx < bw; ++bx) {
        // One bit for each texel that lies in the image. An image 6 wide leaves columns 2 and 3 of
        // its second block empty; with four full rows the mask there is 0x3333, and the compressor
        // ignores the zeroed texels.
        int mask = 0;
        for (UINT j = 0; j < 4; ++j)
          for (UINT i = 0; i < 4; ++i) {
            const UINT x = bx * 4 + i, y = by * 4 + j;
            const UINT k = j * 4 + i;
            if (x < width && y < height) {
              ToRgba(argb[static_cast<size_t>(y) * pitchPixels + x], rgba + 4 * k);
              mask |= 1 << k;
            } else {
              std::memset(rgba + 4 * k, 0, 4);
            }
          }
        squish::CompressMasked(rgba, mask, blocks + (static_cast<size_t>(by) * bw + bx) * blockBytes, flags);
      }
  });
}

// Expects blocks packed as CompressDxt writes them and fills argb with rows of exactly width
// pixels.
void DecompressDxt(D3DFORMAT format, const BYTE* blocks, UINT width, UINT height, D3DCOLOR* argb) {
  const int flags = SquishFlags(format);
  const UINT blockBytes = plD3D9Format::BytesPerElement(format);
  const UINT bw = std::max(1u, (width + 3) / 4), bh = std::max(1u, (height + 3) / 4);
  BYTE rgba[64];
  for (UINT by = 0; by < bh; ++by)
    for (UINT bx = 0; bx < bw; ++bx) {
      squish::Decompress(rgba, blocks + (static_cast<size_t>(by) * bw + bx) * blockBytes, flags);
      for (UINT j = 0; j < 4; ++j)
        for (UINT i = 0; i < 4; ++i) {
          const UINT x = bx * 4 + i, y = by * 4 + j;
          // A block unpacks to 16 texels in any case; those beyond the right or bottom edge are
          // dropped, as argb has no room for them.
          if (x < width && y < height) argb[static_cast<size_t>(y) * width + x] = FromRgba(rgba + 4 * (j * 4 + i));
        }
    }
}

// Turns a rectangle of any readable format into ARGB, with out sized to that rectangle. The result
// is meaningful only when true is returned: out is resized before an unreadable format is noticed.
bool Decode(D3DFORMAT format, const BYTE* bits, UINT pitch, UINT width, UINT height, const RECT& r, Pixels* out) {
  if (!bits || !Inside(r, width, height)) return false;
  const UINT w = RectWidth(r), h = RectHeight(r);
  out->width = w;
  out->height = h;
  out->argb.assign(static_cast<size_t>(w) * h, 0);
  if (plD3D9Format::IsCompressed(format)) {
    // The blocks that hold the rectangle, then the rectangle out of them.
    const UINT bx0 = static_cast<UINT>(r.left) / 4, by0 = static_cast<UINT>(r.top) / 4;
    // Start rounded down, end rounded up. A rectangle from 5 to 9 starts in block 5 / 4 = 1 and
    // ends before block (9 + 3) / 4 = 3, so blocks 1 and 2 are unpacked, which hold pixels 4 to
    // 11.
    const UINT bx1 = (static_cast<UINT>(r.right) + 3) / 4, by1 = (static_cast<UINT>(r.bottom) + 3) / 4;
    const UINT blockBytes = plD3D9Format::BytesPerElement(format);
    const int flags = SquishFlags(format);
    BYTE rgba[64];
    for (UINT by = by0; by < by1; ++by)
      for (UINT bx = bx0; bx < bx1; ++bx) {
        squish::Decompress(rgba, bits + static_cast<size_t>(by) * pitch + static_cast<size_t>(bx) * blockBytes, flags);
        for (UINT j = 0; j < 4; ++j)
          for (UINT i = 0; i < 4; ++i) {
            const LONG x = static_cast<LONG>(bx * 4 + i), y = static_cast<LONG>(by * 4 + j);
            // Drops the texels that came along only because they share a block with the rectangle.
            if (x < r.left || x >= r.right || y < r.top || y >= r.bottom) continue;
            out->argb[static_cast<size_t>(y - r.top) * w + static_cast<size_t>(x - r.left)] =
                FromRgba(rgba + 4 * (j * 4 + i));
          }
      }
    return true;
  }
  const UINT element = plD3D9Format::BytesPerElement(format);
  // No element size means the format cannot be read pixel by pixel.
  if (element == 0) return false;
  for (UINT y = 0; y < h; ++y) {
    const BYTE* row = bits + static_cast<size_t>(r.top + y) * pitch + static_cast<size_t>(r.left) * element;
    D3DCOLOR* to = out->argb.data() + static_cast<size_t>(y) * w;
    // This format already has the layout of a D3DCOLOR, so the row is copied without going through
    // DecodeColor.
    if (format == D3DFMT_A8R8G8B8) {
      std::memcpy(to, row, static_cast<size_t>(w) * 4);
      continue;
    }
    for (UINT x = 0; x < w; ++x)
      if (!plD3D9Format::DecodeColor(format, row + static_cast<size_t>(x) * element, to + x)) return false;
  }
  return true;
}

// The reverse of Decode. The pixels must have exactly the rectangle's size, so scaling has to
// happen before. When false comes back from a format that cannot be written, rows before that
// point may already have changed.
bool Encode(D3DFORMAT format, BYTE* bits, UINT pitch, UINT width, UINT height, const RECT& r, const Pixels& in) {
  if (!bits || !Inside(r, width, height) || in.width != RectWidth(r) || in.height != RectHeight(r)) return false;
  if (plD3D9Format::IsCompressed(format)) {
    const UINT bx0 = static_cast<UINT>(r.left) / 4, by0 = static_cast<UINT>(r.top) / 4;
    const UINT bx1 = (static_cast<UINT>(r.right) + 3) / 4, by1 = (static_cast<UINT>(r.bottom) + 3) / 4;
    const UINT blockBytes = plD3D9Format::BytesPerElement(format);
    const int flags = SquishFlags(format);
    // Bands count from 0, so by0 is added back inside. Each block row belongs to a single band,
    // which lets the threads write without a lock.
    InBands(by1 - by0, [&](UINT firstRow, UINT endRow) {
      BYTE rgba[64];
      for (UINT by = by0 + firstRow; by < by0 + endRow; ++by)
        for (UINT bx = bx0; bx < bx1; ++bx) {
          BYTE* block = bits + static_cast<size_t>(by) * pitch + static_cast<size_t>(bx) * blockBytes;
          // Set when the block also holds pixels of the surface that lie outside the rectangle. On
          // an 8 x 8 surface, a rectangle from x = 2 to 8 over the full height makes the left
          // blocks partial, but not the right ones.
          bool partial = false;
          int mask = 0;
          for (UINT j = 0; j < 4; ++j)
            for (UINT i = 0; i < 4; ++i) {
              const LONG x = static_cast<LONG>(bx * 4 + i), y = static_cast<LONG>(by * 4 + j);
              // Texels past the surface's edge stay out of the mask and do not make a block
              // partial, so a rectangle that ends at the edge needs no unpacking there.
              if (x >= static_cast<LONG>(width) || y >= static_cast<LONG>(height)) continue;
              mask |= 1 << (j * 4 + i);
              if (x < r.left || x >= r.right || y < r.top || y >= r.bottom) partial = true;
            }
          // The old texels are fetched first and the new ones laid over them. Without this,
          // recompressing the block would wipe out its neighbours outside the rectangle.
          if (partial) squish::Decompress(rgba, block, flags);
          for (UINT j = 0; j < 4; ++j)
            for (UINT i = 0; i < 4; ++i) {
              const LONG x = static_cast<LONG>(bx * 4 + i), y = static_cast<LONG>(by * 4 + j);
              if (x < r.left || x >= r.right || y < r.top || y >= r.bottom) {
                // In a block that is not partial, a texel outside the rectangle is also off the
                // surface. It is cleared so that the compressor gets no uninitialised bytes,
                // though the mask excludes it.
                if (!partial) std::memset(rgba + 4 * (j * 4 + i), 0, 4);
                continue;
              }
              ToRgba(in.argb[static_cast<size_t>(y - r.top) * in.width + static_cast<size_t>(x - r.left)],
                     rgba + 4 * (j * 4 + i));
            }
          squish::CompressMasked(rgba, mask, block, flags);
        }
    });
    return true;
  }
  const UINT element = plD3D9Format::BytesPerElement(format);
  if (element == 0) return false;
  for (UINT y = 0; y < in.height; ++y) {
    BYTE* row = bits + static_cast<size_t>(r.top + y) * pitch + static_cast<size_t>(r.left) * element;
    const D3DCOLOR* from = in.argb.data() + static_cast<size_t>(y) * in.width;
    if (format == D3DFMT_A8R8G8B8) {
      std::memcpy(row, from, static_cast<size_t>(in.width) * 4);
      continue;
    }
    for (UINT x = 0; x < in.width; ++x)
      if (!plD3D9Format::EncodeColor(format, from[x], row + static_cast<size_t>(x) * element)) return false;
  }
  return true;
}

namespace {

// One axis of a resampling: for each target position, the source taps
// and their weights (summing to 1).
struct Tap {
  UINT index;
  float weight;
};

// Taps for one axis, worked out once and used for every row or column. None and point both pick a
// single source pixel; all other filters share the two branches below, averaging when shrinking
// and linear when enlarging.
std::vector<std::vector<Tap>> AxisTaps(UINT from, UINT to, DWORD filter) {
  std::vector<std::vector<Tap>> taps(to);
  const double scale = static_cast<double>(from) / to;
  for (UINT i = 0; i < to; ++i) {
    if (filter == D3DX_FILTER_NONE || filter == D3DX_FILTER_POINT) {
      // 4 pixels to 2 gives a scale of 2 and picks sources 0 and 2. The minimum keeps rounding
      // from reaching past the last pixel.
      taps[i].push_back({std::min(from - 1, static_cast<UINT>(i * scale)), 1.f});
    } else if (from > to) {
      // Area average over the source span of this target pixel.
      const double a = i * scale, b = (i + 1) * scale;
      // Shrinking 5 to 2 gives spans of 2.5. Target 0 takes pixels 0 and 1 with weight 1 / 2.5 =
      // 0.4 each and half of pixel 2 with 0.2. The test on w drops pixels that rounding alone
      // brought in.
      for (UINT s = static_cast<UINT>(a); s < from && s < b; ++s) {
        const double w = std::min<double>(b, s + 1) - std::max<double>(a, s);
        if (w > 0) taps[i].push_back({s, static_cast<float>(w / scale)});
      }
    } else {
      // Pixel centres are lined up, hence the halves. Enlarging 2 to 4, target 1 lies at 1.5 x 0.5
      // - 0.5 = 0.25, so it takes 0.75 of pixel 0 and 0.25 of pixel 1. Target 0 would lie at -0.25
      // and is held at the edge.
      const double c = std::clamp((i + 0.5) * scale - 0.5, 0.0, static_cast<double>(from - 1));
      const UINT s0 = static_cast<UINT>(c);
      const UINT s1 = std::min(from - 1, s0 + 1);
      const float t = static_cast<float>(c - s0);
      taps[i].push_back({s0, 1.f - t});
      if (s1 != s0 && t > 0.f) taps[i].push_back({s1, t});
    }
  }
  return taps;
}

// Rounds to the nearest value, 127.5 to 128. The clamp comes before the cast, because converting a
// float outside the range of a byte is undefined.
BYTE ToByte(float v) { return static_cast<BYTE>(std::clamp(v + 0.5f, 0.f, 255.f)); }

}  // namespace

Pixels Resample(const Pixels& in, UINT width, UINT height, DWORD filter) {
  // An empty image is returned as it is; AxisTaps would otherwise compute from - 1 with from at 0.
  if ((in.width == width && in.height == height) || in.width == 0 || in.height == 0) return in;
  // The low byte holds the kind of filter. The flags above it, such as mirroring and dithering,
  // are ignored, and would otherwise keep the comparisons in AxisTaps from matching.
  filter &= 0xFF;
  const auto tx = AxisTaps(in.width, width, filter);
  const auto ty = AxisTaps(in.height, height, filter);
  // Horizontal pass into floats, then vertical into bytes.
  std::vector<float> mid(static_cast<size_t>(width) * in.height * 4, 0.f);
  for (UINT y = 0; y < in.height; ++y)
    for (UINT x = 0; x < width; ++x) {
      float* m = mid.data() + (static_cast<size_t>(y) * width + x) * 4;
      for (const Tap& t : tx[x]) {
        const D3DCOLOR c = in.argb[static_cast<size_t>(y) * in.width + t.index];
        // The four channels are filtered apart from one another, and colour is not weighted by
        // alpha. The sums stay in floats between the passes so that rounding happens only once.
        for (int k = 0; k < 4; ++k) m[k] += t.weight * static_cast<float>((c >> (8 * k)) & 0xFF);
      }
    }
  Pixels out;
  out.width = width;
  out.height = height;
  out.argb.assign(static_cast<size_t>(width) * height, 0);
  for (UINT y = 0; y < height; ++y)
    for (UINT x = 0; x < width; ++x) {
      float acc[4] = {0, 0, 0, 0};
      for (const Tap& t : ty[y]) {
        const float* m = mid.data() + (static_cast<size_t>(t.index) * width + x) * 4;
        for (int k = 0; k < 4; ++k) acc[k] += t.weight * m[k];
      }
      D3DCOLOR c = 0;
      for (int k = 0; k < 4; ++k) c |= DWORD{ToByte(acc[k])} << (8 * k);
      out.argb[static_cast<size_t>(y) * width + x] = c;
    }
  return out;
}

// A null out asks for the information alone, and for files other than DDS the pixels are then not
// decoded. A DDS file yields the top level of its first face.
bool DecodeFile(const void* data, size_t size, Pixels* out, D3DXIMAGE_INFO* info) {
  if (!data || size == 0) return false;
  if (plD3DX9Dds::HasMagic(data, size)) {
    plD3DX9Dds::Image dds;
    if (!plD3DX9Dds::Read(data, size, &dds, nullptr)) return false;
    InfoFromDds(dds, info);
    return !out || DecodeDdsLevel(dds, 0, 0, out);
  }
  LibraryBitmap bitmap(data, size, out != nullptr);
  if (!bitmap.Get()) return false;
  FIBITMAP* b = bitmap.Get();
  const UINT w = FreeImage_GetWidth(b), h = FreeImage_GetHeight(b);
  if (info) {
    info->Width = w;
    info->Height = h;
    info->Depth = 1;
    info->MipLevels = 1;
    // Taken from the bitmap before its conversion, so a 24-bit file reports R8G8B8 even though out
    // receives 32-bit pixels.
    info->Format = FormatOfBitmap(b);
    info->ResourceType = D3DRTYPE_TEXTURE;
    info->ImageFileFormat = FileFormatOf(bitmap.Format());
  }
  if (!out) return true;
  // Makes a new bitmap that has to be unloaded here, while b stays with its holder.
  FIBITMAP* b32 = FreeImage_ConvertTo32Bits(b);
  if (!b32) return false;
  out->width = w;
  out->height = h;
  out->argb.resize(static_cast<size_t>(w) * h);
  // The library keeps its rows bottom-up.
  for (UINT y = 0; y < h; ++y)
    std::memcpy(out->argb.data() + static_cast<size_t>(y) * w, FreeImage_GetScanLine(b32, static_cast<int>(h - 1 - y)),
                static_cast<size_t>(w) * 4);
  FreeImage_Unload(b32);
  return true;
}

}  // namespace plD3DX9Image

// For DDS the header alone is read, so success does not promise that the level data is complete.
// Bad arguments give D3DERR_INVALIDCALL, unreadable contents D3DXERR_INVALIDDATA.
HRESULT D3DXGetImageInfoFromFileInMemory(const void* data, UINT size, D3DXIMAGE_INFO* info) {
  if (!data || size == 0 || !info) return D3DERR_INVALIDCALL;
  if (plD3DX9Dds::HasMagic(data, size)) {
    plD3DX9Dds::Image dds;
    if (!plD3DX9Dds::ReadHeader(data, size, &dds, nullptr)) return D3DXERR_INVALIDDATA;
    return InfoFromDds(dds, info) ? D3D_OK : D3DXERR_INVALIDDATA;
  }
  return plD3DX9Image::DecodeFile(data, size, nullptr, info) ? D3D_OK : D3DXERR_INVALIDDATA;
}

HRESULT D3DXGetImageInfoFromFileA(const char* file, D3DXIMAGE_INFO* info) {
  std::vector<BYTE> bytes;
  // A missing file, a failed read and an empty file all count as an invalid call.
  if (!file || !ReadWholeFile(file, &bytes) || bytes.empty()) return D3DERR_INVALIDCALL;
  return D3DXGetImageInfoFromFileInMemory(bytes.data(), static_cast<UINT>(bytes.size()), info);
}

// The palette is ignored. The information is filled in before the pixels are placed, so it can be
// set even if the load then fails, for example over a bad rectangle.
HRESULT D3DXLoadSurfaceFromFileInMemory(IDirect3DSurface9* dest, const PALETTEENTRY*, const RECT* destRect,
                                        const void* data, UINT size, const RECT* srcRect, DWORD filter,
                                        D3DCOLOR colorKey, D3DXIMAGE_INFO* info) {
  plD3D9Surface* d = SurfaceOf(dest);
  if (!d || !data || size == 0) return D3DERR_INVALIDCALL;
  if (plD3DX9Dds::HasMagic(data, size)) {
    plD3DX9Dds::Image dds;
    if (!plD3DX9Dds::Read(data, size, &dds, nullptr)) return D3DXERR_INVALIDDATA;
    InfoFromDds(dds, info);
    UINT rowBytes = 0;
    plD3DX9Dds::LevelBytes(dds.format, dds.width, dds.height, &rowBytes);
    // The DDS data is passed on in its own format, so a DXT file loaded unscaled into a surface of
    // that format keeps its blocks bit for bit.
    return LoadFromBits(d, destRect, dds.format, dds.data.data(), rowBytes, dds.width, dds.height, srcRect, filter,
                        colorKey);
  }
  Pixels pixels;
  if (!plD3DX9Image::DecodeFile(data, size, &pixels, info)) return D3DXERR_INVALIDDATA;
  // The decoded image is handed on as plain A8R8G8B8 memory with a pitch of 4 bytes per pixel, so
  // rectangles, key and filter are treated as for any other source.
  return LoadFromBits(d, destRect, D3DFMT_A8R8G8B8, reinterpret_cast<const BYTE*>(pixels.argb.data()), pixels.width * 4,
                      pixels.width, pixels.height, srcRect, filter, colorKey);
}

HRESULT D3DXLoadSurfaceFromSurface(IDirect3DSurface9* dest, const PALETTEENTRY*, const RECT* destRect,
                                   IDirect3DSurface9* src, const PALETTEENTRY*, const RECT* srcRect, DWORD filter,
                                   D3DCOLOR colorKey) {
  plD3D9Surface* d = SurfaceOf(dest);
  plD3D9Surface* s = SurfaceOf(src);
  // Only the source's storage is tested here; LoadFromBits tests the destination's.
  if (!d || !s || !s->HasStorage()) return D3DERR_INVALIDCALL;
  const D3DSURFACE_DESC& sd = s->Desc();
  if (d == s) {
    // Through a copy: the rectangles may overlap.
    std::vector<BYTE> copy(s->Bits(), s->Bits() + s->StorageSize());
    return LoadFromBits(d, destRect, sd.Format, copy.data(), s->Pitch(), sd.Width, sd.Height, srcRect, filter,
                        colorKey);
  }
  return LoadFromBits(d, destRect, sd.Format, s->Bits(), s->Pitch(), sd.Width, sd.Height, srcRect, filter, colorKey);
}

HRESULT D3DXLoadSurfaceFromMemory(IDirect3DSurface9* dest, const PALETTEENTRY*, const RECT* destRect,
                                  const void* srcMemory, D3DFORMAT srcFormat, UINT srcPitch, const PALETTEENTRY*,
                                  const RECT* srcRect, DWORD filter, D3DCOLOR colorKey) {
  plD3D9Surface* d = SurfaceOf(dest);
  // The source rectangle is required, because no other argument tells how large the image in
  // memory is.
  if (!d || !srcMemory || !srcRect) return D3DERR_INVALIDCALL;
  // The memory holds the source rectangle from its first row.
  const RECT sr = *srcRect;
  if (sr.left < 0 || sr.top < 0 || sr.right <= sr.left || sr.bottom <= sr.top) return D3DERR_INVALIDCALL;
  return LoadFromBits(d, destRect, srcFormat,
                      static_cast<const BYTE*>(srcMemory) - static_cast<size_t>(sr.top) * srcPitch, srcPitch,
                      static_cast<UINT>(sr.right), static_cast<UINT>(sr.bottom), &sr, filter, colorKey);
}

// Each pointer is optional and is updated in place to what the device can take. An absent side
// counts as 256 while the others are worked out. The pool is not considered.
HRESULT D3DXCheckTextureRequirements(IDirect3DDevice9* device, UINT* width, UINT* height, UINT* levels, DWORD usage,
                                     D3DFORMAT* format, D3DPOOL) {
  if (!device) return D3DERR_INVALIDCALL;
  D3DCAPS9 caps{};
  device->GetDeviceCaps(&caps);
  UINT w = width ? *width : 256, h = height ? *height : 256;
  w = ResolveSide(w, caps, caps.MaxTextureWidth);
  h = ResolveSide(h, caps, caps.MaxTextureHeight);
  // The larger side wins, so 256 x 64 becomes 256 x 256 and no detail is lost. This must come
  // before the levels, whose number depends on the final sides.
  if (caps.TextureCaps & D3DPTEXTURECAPS_SQUAREONLY) w = h = std::max(w, h);
  if (width) *width = w;
  if (height) *height = h;
  if (levels) *levels = ResolveLevels(*levels, w, h);
  if (format) *format = ClosestFormat(device, usage, D3DRTYPE_TEXTURE, *format);
  return D3D_OK;
}

HRESULT D3DXCheckCubeTextureRequirements(IDirect3DDevice9* device, UINT* size, UINT* levels, DWORD usage,
                                         D3DFORMAT* format, D3DPOOL) {
  if (!device) return D3DERR_INVALIDCALL;
  D3DCAPS9 caps{};
  device->GetDeviceCaps(&caps);
  UINT s = ResolveSide(size ? *size : 256, caps, caps.MaxTextureWidth);
  // Cube maps have a power-of-two cap of their own, so rounding can be needed even where
  // ResolveSide did none. The maximum is applied again because rounding up may pass it.
  if (caps.TextureCaps & D3DPTEXTURECAPS_CUBEMAP_POW2) s = std::min(NextPow2(s), std::max(caps.MaxTextureWidth, 1u));
  if (size) *size = s;
  if (levels) *levels = ResolveLevels(*levels, s, s);
  if (format) *format = ClosestFormat(device, usage, D3DRTYPE_CUBETEXTURE, *format);
  return D3D_OK;
}

HRESULT D3DXCreateTexture(IDirect3DDevice9* device, UINT width, UINT height, UINT levels, DWORD usage, D3DFORMAT format,
                          D3DPOOL pool, IDirect3DTexture9** texture) {
  if (!device || !texture) return D3DERR_INVALIDCALL;
  // Works on this function's own copies of the arguments, so the texture can differ from the
  // request in size, levels and format without the caller being told; it has to ask the texture.
  HRESULT hr = D3DXCheckTextureRequirements(device, &width, &height, &levels, usage, &format, pool);
  if (FAILED(hr)) return hr;
  return device->CreateTexture(width, height, levels, usage, format, pool, texture, nullptr);
}

HRESULT D3DXCreateCubeTexture(IDirect3DDevice9* device, UINT size, UINT levels, DWORD usage, D3DFORMAT format,
                              D3DPOOL pool, IDirect3DCubeTexture9** texture) {
  if (!device || !texture) return D3DERR_INVALIDCALL;
  HRESULT hr = D3DXCheckCubeTextureRequirements(device, &size, &levels, usage, &format, pool);
  if (FAILED(hr)) return hr;
  return device->CreateCubeTexture(size, levels, usage, format, pool, texture, nullptr);
}

// Each level is made from the one just above it, so the order from large to small matters. With 4
// levels and srcLevel 1, level 2 comes from 1 and level 3 from 2, while 0 and 1 stay untouched.
// When srcLevel is the last level, nothing is done and the call succeeds.
HRESULT D3DXFilterTexture(IDirect3DBaseTexture9* texture, const PALETTEENTRY*, UINT srcLevel, DWORD filter) {
  LevelSurfaces surfaces;
  if (!SurfacesOf(texture, &surfaces)) return D3DERR_INVALIDCALL;
  if (srcLevel == D3DX_DEFAULT) srcLevel = 0;
  if (filter == D3DX_DEFAULT) filter = D3DX_FILTER_BOX;
  for (UINT face = 0; face < surfaces.faces; ++face)
    for (UINT level = srcLevel + 1; level < surfaces.levels; ++level) {
      HRESULT hr = D3DXLoadSurfaceFromSurface(surfaces.Get(face, level), nullptr, nullptr,
                                              surfaces.Get(face, level - 1), nullptr, nullptr, filter, 0);
      if (FAILED(hr)) return hr;
    }
  return D3D_OK;
}

HRESULT D3DXCreateTextureFromFileInMemoryEx(IDirect3DDevice9* device, const void* data, UINT size, UINT width,
                                            UINT height, UINT levels, DWORD usage, D3DFORMAT format, D3DPOOL pool,
                                            DWORD filter, DWORD mipFilter, D3DCOLOR colorKey, D3DXIMAGE_INFO* info,
                                            PALETTEENTRY*, IDirect3DTexture9** texture) {
  if (!device || !data || size == 0 || !texture) return D3DERR_INVALIDCALL;
  *texture = nullptr;
  D3DXIMAGE_INFO file{};
  HRESULT hr = D3DXGetImageInfoFromFileInMemory(data, size, &file);
  if (FAILED(hr)) return hr;
  // A DDS cube map is turned away here, since this function makes only plain textures.
  if (file.ResourceType != D3DRTYPE_TEXTURE) return D3DXERR_INVALIDDATA;
  // The caller learns the size and format of the file, not those of the texture, which may be
  // adjusted below.
  if (info) *info = file;
  // An unset size means the file's own, not the 256 that ResolveSide would put in.
  auto fromFile = [](UINT v, UINT own) {
    return (v == 0 || v == D3DX_DEFAULT || v == D3DX_DEFAULT_NONPOW2 || v == D3DX_FROM_FILE) ? own : v;
  };
  width = fromFile(width, file.Width);
  height = fromFile(height, file.Height);
  // Other unset values, 0 and D3DX_DEFAULT, pass through and become a full chain in the check
  // below.
  if (levels == D3DX_FROM_FILE) levels = file.MipLevels;
  if (format == D3DFMT_UNKNOWN || format == D3DFMT_FROM_FILE) format = file.Format;
  hr = D3DXCheckTextureRequirements(device, &width, &height, &levels, usage, &format, pool);
  if (FAILED(hr)) return hr;
  // Held in a local until everything has worked, so *texture stays null on failure and each
  // failing path from here on has to release it.
  IDirect3DTexture9* t = nullptr;
  hr = device->CreateTexture(width, height, levels, usage, format, pool, &t, nullptr);
  if (FAILED(hr)) return hr;
  LevelSurfaces surfaces;
  if (!SurfacesOf(t, &surfaces)) {
    t->Release();
    return D3DERR_INVALIDCALL;
  }
  if (filter == D3DX_DEFAULT) filter = D3DX_FILTER_TRIANGLE;
  // The number of levels, from the top, that already have content; filtering goes on from the last
  // of them.
  UINT filled = 1;
  if (file.ImageFileFormat == D3DXIFF_DDS) {
    // The file's own levels where they match the texture's.
    plD3DX9Dds::Image dds;
    if (!plD3DX9Dds::Read(data, size, &dds, nullptr)) {
      t->Release();
      return D3DXERR_INVALIDDATA;
    }
    // The stored levels fit only if the texture kept the file's size. Otherwise just the top level
    // is loaded, scaled, and the smaller ones are filtered from that.
    const UINT own = (dds.width == width && dds.height == height) ? std::min(dds.levels, surfaces.levels) : 1;
    for (UINT level = 0; level < own && SUCCEEDED(hr); ++level) {
      const UINT w = plD3DX9Dds::LevelSide(dds.width, level), h = plD3DX9Dds::LevelSide(dds.height, level);
      UINT rowBytes = 0;
      plD3DX9Dds::LevelBytes(dds.format, w, h, &rowBytes);
      hr = LoadFromBits(surfaces.Get(0, level), nullptr, dds.format, dds.data.data() + dds.Offset(0, level), rowBytes,
                        w, h, nullptr, filter, colorKey);
    }
    filled = own;
  } else {
    hr = D3DXLoadSurfaceFromFileInMemory(surfaces.Get(0, 0), nullptr, nullptr, data, size, nullptr, filter, colorKey,
                                         nullptr);
  }
  // A DDS file with 5 levels in a texture of 9 fills levels 0 to 4, and filtering starts at 4 to
  // make 5 to 8. A file in another format fills one level and starts at 0.
  if (SUCCEEDED(hr) && filled < surfaces.levels)
    hr = D3DXFilterTexture(t, nullptr, filled - 1, mipFilter == D3DX_DEFAULT ? D3DX_FILTER_BOX : mipFilter);
  if (FAILED(hr)) {
    t->Release();
    return hr;
  }
  *texture = t;
  return D3D_OK;
}

HRESULT D3DXSaveSurfaceToFileInMemory(LPD3DXBUFFER* buffer, D3DXIMAGE_FILEFORMAT format, IDirect3DSurface9* surface,
                                      const PALETTEENTRY*, const RECT* rect) {
  plD3D9Surface* s = SurfaceOf(surface);
  if (!buffer || !s || !s->HasStorage()) return D3DERR_INVALIDCALL;
  const D3DSURFACE_DESC& d = s->Desc();
  const RECT r = rect ? *rect : Whole(d.Width, d.Height);
  if (!Inside(r, d.Width, d.Height)) return D3DERR_INVALIDCALL;
  std::vector<BYTE> bytes;
  if (format == D3DXIFF_DDS) {
    plD3DX9Dds::Image image;
    // A format that the DDS writer does not know is converted to 32-bit colour instead of being
    // refused.
    image.format = plD3DX9Dds::IsKnownFormat(d.Format) ? d.Format : D3DFMT_A8R8G8B8;
    image.width = RectWidth(r);
    image.height = RectHeight(r);
    image.levels = 1;
    UINT rowBytes = 0;
    image.data.resize(static_cast<size_t>(plD3DX9Dds::LevelBytes(image.format, image.width, image.height, &rowBytes)));
    // Through a scratch copy of the rectangle in the file's format.
    auto scratch = std::make_unique<plD3D9Surface>(s->Device(),
                                                   D3DSURFACE_DESC{image.format, D3DRTYPE_SURFACE, 0, D3DPOOL_SCRATCH,
                                                                   D3DMULTISAMPLE_NONE, 0, image.width, image.height},
                                                   true);
    // The scratch surface has the rectangle's size, so nothing is scaled. If the formats agree,
    // the bytes can be copied unchanged, provided a DXT rectangle lies on block edges.
    if (!scratch->HasStorage() || FAILED(LoadFromBits(scratch.get(), nullptr, d.Format, s->Bits(), s->Pitch(), d.Width,
                                                      d.Height, &r, D3DX_FILTER_NONE, 0)))
      return D3DERR_INVALIDCALL;
    // AppendTight adds to the end, so the data must be empty before the real contents go in.
    image.data.clear();
    AppendTight(scratch.get(), &image.data);
    if (!plD3DX9Dds::Write(image, &bytes)) return D3DERR_INVALIDCALL;
  } else {
    Pixels pixels;
    // The surface's format goes along to EncodeFile, because the decoded pixels no longer show
    // whether their alpha meant anything.
    if (!plD3DX9Image::Decode(d.Format, s->Bits(), s->Pitch(), d.Width, d.Height, r, &pixels) ||
        !EncodeFile(format, pixels, d.Format, &bytes))
      return D3DERR_INVALIDCALL;
  }
  return MakeBuffer(bytes, buffer);
}

HRESULT D3DXSaveSurfaceToFileA(const char* file, D3DXIMAGE_FILEFORMAT format, IDirect3DSurface9* surface,
                               const PALETTEENTRY* palette, const RECT* rect) {
  if (!file) return D3DERR_INVALIDCALL;
  LPD3DXBUFFER buffer = nullptr;
  HRESULT hr = D3DXSaveSurfaceToFileInMemory(&buffer, format, surface, palette, rect);
  if (FAILED(hr)) return hr;
  const BYTE* p = static_cast<const BYTE*>(buffer->GetBufferPointer());
  // The bytes are copied out, so the buffer can be released below whether the write worked or not.
  const bool ok = WriteWholeFile(file, std::vector<BYTE>(p, p + buffer->GetBufferSize()));
  buffer->Release();
  return ok ? D3D_OK : D3DERR_INVALIDCALL;
}

HRESULT D3DXSaveTextureToFileInMemory(LPD3DXBUFFER* buffer, D3DXIMAGE_FILEFORMAT format, IDirect3DBaseTexture9* texture,
                                      const PALETTEENTRY* palette) {
  LevelSurfaces surfaces;
  if (!buffer || !SurfacesOf(texture, &surfaces)) return D3DERR_INVALIDCALL;
  // The other file formats hold one picture, so only the top level of a plain texture is saved and
  // cube maps are refused.
  if (format != D3DXIFF_DDS) {
    if (surfaces.faces != 1) return D3DERR_INVALIDCALL;
    IDirect3DSurface9* top = surfaces.Get(0, 0);
    return D3DXSaveSurfaceToFileInMemory(buffer, format, top, palette, nullptr);
  }
  const D3DSURFACE_DESC& d = surfaces.Get(0, 0)->Desc();
  // Unlike the saving of a single surface, no conversion is tried here: an unknown format fails.
  if (!plD3DX9Dds::IsKnownFormat(d.Format)) return D3DERR_INVALIDCALL;
  plD3DX9Dds::Image image;
  image.format = d.Format;
  image.width = d.Width;
  image.height = d.Height;
  image.levels = surfaces.levels;
  image.cube = surfaces.faces == 6;
  // Each face is written with all of its levels before the next face begins, which is the order
  // DDS files use for cube maps.
  for (UINT face = 0; face < surfaces.faces; ++face)
    for (UINT level = 0; level < surfaces.levels; ++level) AppendTight(surfaces.Get(face, level), &image.data);
  std::vector<BYTE> bytes;
  if (!plD3DX9Dds::Write(image, &bytes)) return D3DERR_INVALIDCALL;
  return MakeBuffer(bytes, buffer);
}

HRESULT D3DXSaveTextureToFileA(const char* file, D3DXIMAGE_FILEFORMAT format, IDirect3DBaseTexture9* texture,
                               const PALETTEENTRY* palette) {
  if (!file) return D3DERR_INVALIDCALL;
  LPD3DXBUFFER buffer = nullptr;
  // On failure there is no buffer to release, so the error can be returned at once.
  HRESULT hr = D3DXSaveTextureToFileInMemory(&buffer, format, texture, palette);
  if (FAILED(hr)) return hr;
  const BYTE* p = static_cast<const BYTE*>(buffer->GetBufferPointer());
  const bool ok = WriteWholeFile(file, std::vector<BYTE>(p, p + buffer->GetBufferSize()));
  buffer->Release();
  return ok ? D3D_OK : D3DERR_INVALIDCALL;
}
