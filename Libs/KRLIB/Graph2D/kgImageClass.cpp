/*
 * Holds an image as rows of bytes, top row first, with an optional palette, and loads, saves,
 * converts and scales it. The pixel array's width is in bytes, so the width in pixels follows from
 * the colour type and the two must change together. A8R8G8B8 is the common middle form: ToA8R8G8B8
 * widens to it, ChangeFromColorA8R8G8B8 narrows from it, and Convert picks the route. Resize works
 * in that form and then returns to the source's type. The conversions accept the image itself as
 * source, which decides several orders of steps below.
 */
#include "Graph2D/kgImageClass.h"

#include <FreeImage.h>

#include <cstring>
#include <mutex>
#include <utility>
#include <vector>

#include "Core/krFile.h"
#include "Core/krLogChannelManager.h"
#include "Core/krMem.h"
#include "Core/krStringBasic.h"
#include "D3D9/plImageLibrary.h"
#include "D3DX9/plD3DX9Dds.h"
#include "D3DX9/plD3DX9Tex.h"

namespace {

// Images whose sides pass this are refused before their pixels are read.
constexpr u64 kMaxSide = 16384;
// The product of the sides is limited too: 8192 by 8192 just passes, while 16384 by 16384 does
// not. At 4 bytes a pixel the limit is 256 MB, which still fits the 32-bit sizes used here.
constexpr u64 kMaxPixels = 1ull << 26;

// The four stream callbacks over a krFile.
unsigned DLL_CALLCONV ReadProc(void* buffer, unsigned size, unsigned count, fi_handle handle) {
  return static_cast<krFile*>(handle)->Read(buffer, size, count);
}
unsigned DLL_CALLCONV WriteProc(void* buffer, unsigned size, unsigned count, fi_handle handle) {
  return static_cast<krFile*>(handle)->Write(buffer, size, count);
}
int DLL_CALLCONV SeekProc(fi_handle handle, long offset, int origin) {
  // Origins 0 to 2 are the C library's SEEK_SET, SEEK_CUR and SEEK_END; others are refused before
  // they reach the file.
  if (origin < 0 || origin > 2) return -1;
  return static_cast<krFile*>(handle)->Seek(static_cast<i32>(offset), origin);
}
long DLL_CALLCONV TellProc(fi_handle handle) { return static_cast<long>(static_cast<krFile*>(handle)->Tell()); }

FreeImageIO StreamIO() {
  FreeImageIO io;
  io.read_proc = ReadProc;
  io.write_proc = WriteProc;
  io.seek_proc = SeekProc;
  io.tell_proc = TellProc;
  return io;
}

// Low byte first, read bytewise so that the address need not be even: the bytes 0x1F, 0xF8 give
// 0xF81F.
u16 Load16(const u8* p) { return static_cast<u16>(p[0] | (p[1] << 8)); }
void Store16(u8* p, u32 v) {
  p[0] = static_cast<u8>(v);
  p[1] = static_cast<u8>(v >> 8);
}

// A pixel array of the source's width and height in the type.
bool Shape(kgImageClass& image, i32 width, i32 height, i32 type) { return image.Create({width, height}, type); }

}  // namespace

void kgImageClass::Free() {
  m_palette.Free();
  m_pixels.Free();
}

i32 kgImageClass::GetWidth() const {
  const u32 bits = kgBitsPerPixel(m_colorType);
  // A 24-bit row of 300 bytes gives 300 * 8 / 24 = 100 pixels. The product is 64-bit so that long
  // rows do not overflow.
  return bits ? static_cast<i32>(static_cast<u64>(m_pixels.GetWidth()) * 8 / bits) : 0;
}

bool kgImageClass::Create(const kgImageSize& size, i32 colorType) {
  m_colorType = colorType;
  // Worked out in 64 bits, so an oversized row is caught by the test below and does not wrap to a
  // small one.
  const u64 rowBytes = static_cast<u64>(kgBitsPerPixel(colorType)) * static_cast<u32>(size.width) / 8;
  const u32 rows = static_cast<u32>(size.height);
  if (rowBytes > 0xFFFFFFFFu) return false;
  // An image with a zero side, or a type without a pixel size, counts as success: the row length
  // and row count are recorded over a null pointer.
  if (rowBytes == 0 || rows == 0) {
    m_pixels.Free();
    m_pixels.Set(nullptr, static_cast<u32>(rowBytes), rows, true);
    return true;
  }
  m_pixels.SetSize(static_cast<u32>(rowBytes), rows);
  return true;
}

bool kgImageClass::SetPalette(const u32* entries, u32 count) {
  // The old palette goes first, so entries must not point into it. If the allocation then fails,
  // the image has no palette at all.
  m_palette.Free();
  if (count == 0) return true;
  u32* data = static_cast<u32*>(KR_ALLOC(count * 4, krMEMCAT_DEFAULT));
  if (!data) return false;
  std::memcpy(data, entries, static_cast<size_t>(count) * 4);
  m_palette.Set(data, count, true);
  return true;
}

// A DDS file through the engine's own checked reader: its top level as
// 32-bit pixels.
bool kgImageClass::LoadDds(krFile& file) {
  const u32 size = file.GetSize();
  if (size == 0) return false;
  std::vector<u8> bytes(size);
  file.Seek(0, 0);
  if (file.Read(bytes.data(), 1, size) != size) return false;
  plD3DX9Image::Pixels pixels;
  if (!plD3DX9Dds::HasMagic(bytes.data(), bytes.size()) ||
      !plD3DX9Image::DecodeFile(bytes.data(), bytes.size(), &pixels, nullptr) || !pixels.width || !pixels.height ||
      static_cast<u64>(pixels.width) * pixels.height > kMaxPixels)
    return false;
  // The old content is dropped only after the decode and the size checks have succeeded, so a bad
  // file leaves the image as it was.
  Free();
  if (!Create({static_cast<i32>(pixels.width), static_cast<i32>(pixels.height)}, kgCT_A8R8G8B8)) return false;
  for (u32 y = 0; y < pixels.height; ++y)
    std::memcpy(m_pixels.GetPtr(0, y), pixels.argb.data() + static_cast<size_t>(y) * pixels.width,
                static_cast<size_t>(pixels.width) * 4);
  return true;
}

bool kgImageClass::Load(const char* fileName) {
  plImageLibrary::Start();
  krFile file;
  if (!fileName || !file.Open(fileName, "rb")) return false;
  // DDS by name or by content never reaches the image library.
  char magic[4] = {};
  // A file shorter than four bytes fails the count test and is treated by its name alone.
  const bool ddsBytes = file.Read(magic, 1, 4) == 4 && plD3DX9Dds::HasMagic(magic, 4);
  file.Seek(0, 0);
  const char* extension = std::strrchr(fileName, '.');
  if (ddsBytes || (extension && krString(extension).EqualsNoCase(".dds"))) return LoadDds(file);
  const FREE_IMAGE_FORMAT fif = FreeImage_GetFIFFromFilename(fileName);
  if (!plImageLibrary::IsEnabled(fif) || !FreeImage_FIFSupportsReading(fif)) return false;
  FreeImageIO io = StreamIO();
  // The header first: the size is checked before any pixel is read.
  FIBITMAP* header = FreeImage_LoadFromHandle(fif, &io, &file, FIF_LOAD_NOPIXELS);
  if (!header) return false;
  const u64 w = FreeImage_GetWidth(header), h = FreeImage_GetHeight(header);
  FreeImage_Unload(header);
  if (w == 0 || h == 0 || w > kMaxSide || h > kMaxSide || w * h > kMaxPixels) return false;
  // Reading the header moved the file position, and the second load must begin at the start again.
  file.Seek(0, 0);
  FIBITMAP* bitmap = FreeImage_LoadFromHandle(fif, &io, &file, 0);
  if (!bitmap) return false;
  // FIT_BITMAP covers the standard 1- to 32-bit bitmaps; float and 16-bit-per-channel images have
  // other types and no colour type here.
  if (FreeImage_GetImageType(bitmap) != FIT_BITMAP) {
    FreeImage_Unload(bitmap);
    return false;
  }
  const u32 bits = FreeImage_GetBPP(bitmap);
  i32 type = -1;
  switch (bits) {
    case 8:
      // With palette entries the bytes are indexes, without them plain grey levels.
      type = FreeImage_GetColorsUsed(bitmap) ? kgCT_P8 : kgCT_L8;
      break;
    case 15:
    case 16:
      // The library keeps no alpha mask for these depths.
      type = FreeImage_GetGreenMask(bitmap) == 0x03E0 ? kgCT_X1R5G5B5 : kgCT_R5G6B5;
      break;
    case 24:
      type = kgCT_R8G8B8;
      break;
    case 32:
      type = FreeImage_GetColorType(bitmap) == FIC_RGBALPHA ? kgCT_A8R8G8B8 : kgCT_X8R8G8B8;
      break;
    default:
      FreeImage_Unload(bitmap);
      return false;
  }
  const u32 width = FreeImage_GetWidth(bitmap), height = FreeImage_GetHeight(bitmap);
  Free();
  m_colorType = type;
  const u32 colours = FreeImage_GetColorsUsed(bitmap);
  // The library's palette entries are four bytes, blue first, which matches the words the P8
  // conversion takes apart.
  if (bits == 8 && colours) SetPalette(reinterpret_cast<const u32*>(FreeImage_GetPalette(bitmap)), colours);
  // Rounds up to whole bytes, so 15 bits take (15 + 7) / 8 = 2. Rows are stored without the
  // padding the library adds to its own.
  const u32 rowBytes = (bits + 7) / 8 * width;
  bool ok = m_pixels.SetSize(rowBytes, height);
  for (u32 i = 0; ok && i < height; ++i)
    std::memcpy(m_pixels.GetPtr(0, i), FreeImage_GetScanLine(bitmap, static_cast<int>(height - 1 - i)), rowBytes);
  FreeImage_Unload(bitmap);
  return ok;
}

bool kgImageClass::Save(const char* fileName) const {
  plImageLibrary::Start();
  if (!fileName) return false;
  const FREE_IMAGE_FORMAT fif = FreeImage_GetFIFFromFilename(fileName);
  const u32 bits = kgBitsPerPixel(m_colorType);
  // The type must have a known pixel size, and the file format must be able to store that size;
  // nothing is converted to make it fit.
  if (!plImageLibrary::IsEnabled(fif) || bits == 0 || !FreeImage_FIFSupportsWriting(fif) ||
      !FreeImage_FIFSupportsExportBPP(fif, static_cast<int>(bits)))
    return false;
  const i32 width = GetWidth(), height = GetHeight();
  const kgColorMasks masks = kgMasksOf(m_colorType);
  FIBITMAP* bitmap = FreeImage_Allocate(width, height, static_cast<int>(bits), masks.red, masks.green, masks.blue);
  if (!bitmap) return false;
  if (m_palette.GetCount() && FreeImage_GetPalette(bitmap)) {
    // The smaller of the two counts bounds the copy, so neither palette is overrun.
    const u32 n =
        m_palette.GetCount() < FreeImage_GetColorsUsed(bitmap) ? m_palette.GetCount() : FreeImage_GetColorsUsed(bitmap);
    std::memcpy(FreeImage_GetPalette(bitmap), m_palette.GetData(), static_cast<size_t>(n) * 4);
  }
  const u32 rowBytes = (bits + 7) / 8 * static_cast<u32>(width);
  for (i32 i = 0; i < height; ++i)
    std::memcpy(FreeImage_GetScanLine(bitmap, i), m_pixels.GetPtr(0, static_cast<u32>(height - 1 - i)), rowBytes);
  krFile file;
  bool ok = file.Open(fileName, "wb");
  if (ok) {
    FreeImageIO io = StreamIO();
    ok = FreeImage_SaveToHandle(fif, bitmap, &io, &file, 0) != 0;
    // Close stands first so that it runs even after a failed save. Its own failure counts as well,
    // since buffered data may be written only then.
    ok = file.Close() && ok;
  }
  FreeImage_Unload(bitmap);
  return ok;
}

void kgImageClass::TakeFrom(kgImageClass& other) {
  // Moving an image onto itself would go on to clear its own m_extra.
  if (&other == this) return;
  m_colorType = other.m_colorType;
  m_palette = std::move(other.m_palette);
  m_pixels = std::move(other.m_pixels);
  m_extra = other.m_extra;
  other.m_extra = 0;
}

bool kgImageClass::CopyFrom(const kgImageClass& source, bool palette) {
  if (&source == this) return true;
  m_colorType = source.m_colorType;
  // Without the flag this image keeps its own palette and m_extra; the colour type is taken over
  // either way.
  if (palette) {
    SetPalette(source.m_palette.GetData(), source.m_palette.GetCount());
    m_extra = source.m_extra;
  }
  // With no storage the dimensions are still recorded, and the copy counts as good only if the
  // source had no pixels either.
  if (!m_pixels.SetSize(source.m_pixels.GetWidth(), source.m_pixels.GetHeight())) {
    m_pixels.Set(nullptr, source.m_pixels.GetWidth(), source.m_pixels.GetHeight(), true);
    return source.m_pixels.GetData() == nullptr;
  }
  std::memcpy(m_pixels.GetData(), source.m_pixels.GetData(),
              static_cast<size_t>(source.m_pixels.GetWidth()) * source.m_pixels.GetHeight());
  return true;
}

// The range from d to end fixes the number of pixels; s must hold at least as many in the given
// type. An unsupported type returns false before anything is written. The palette is used for P8
// alone and may be null.
bool kgImageClass::ChangeToColorA8R8G8B8(u8* d, u8* end, const u8* s, const u32* palette, i32 type) {
  switch (type) {
    case kgCT_A8R8G8B8:
      if (d != s) std::memmove(d, s, static_cast<size_t>(end - d));
      return true;
    case kgCT_A8P8:
      KR_LOG(krLOG_WARNING, "Indexed format with alpha are not implemented");
      return false;
    case kgCT_A8:
    case kgCT_L8:
    case kgCT_A8L8:
    case kgCT_A4L4:
    case kgCT_R5G6B5:
    case kgCT_A1R5G5B5:
    case kgCT_X1R5G5B5:
    case kgCT_A4R4G4B4:
    case kgCT_X4R4G4B4:
    case kgCT_R8G8B8:
    case kgCT_X8R8G8B8:
    case kgCT_P8:
      break;
    default:
      KR_LOG(krLOG_WARNING, "case impossible in ChangeToColorA8R8G8B8");
      return false;
  }
  const u32 step = kgBitsPerPixel(type) / 8;
  // Written back to front, so that a source in the same memory (smaller
  // pixels) is read before it is overwritten.
  const size_t count = static_cast<size_t>(end - d) / 4;
  // The test comes before the decrement, so the unsigned counter handles pixel 0 and then stops.
  for (size_t n = count; n-- > 0;) {
    const u8* p = s + n * step;
    u8* o = d + n * 4;
    // These defaults stand for channels the type lacks: opaque alpha, and black for an alpha-only
    // pixel.
    u32 b = 0, g = 0, r = 0, a = 255;
    const u32 v = step == 2 ? Load16(p) : 0;
    switch (type) {
      case kgCT_A8:
        a = p[0];
        break;
      case kgCT_L8:
        b = g = r = p[0];
        break;
      case kgCT_A8L8:
        b = g = r = p[0];
        a = p[1];
        break;
      case kgCT_A4L4:
        // The byte 0xA7 gives grey 0x70 and alpha 0xA0. The low bits are not filled in, so the
        // largest value is 0xF0, not 0xFF.
        b = g = r = (p[0] << 4) & 0xFF;
        a = p[0] & 0xF0;
        break;
      case kgCT_R5G6B5:
        // For v = 0xF81F the low byte 0x1F gives blue 0xF8, the high byte gives red 0xF8, and
        // green, which straddles both bytes, comes out as 0.
        b = (p[0] << 3) & 0xFF;
        g = (v >> 3) & 0xFC;
        r = p[1] & 0xF8;
        break;
      case kgCT_A1R5G5B5:
      case kgCT_X1R5G5B5:
        b = (p[0] << 3) & 0xFF;
        // The shifts bring the top bit of each five-bit field to bit 7: 0x03E0 >> 2 and 0x7C00 >>
        // 7 are both 0xF8.
        g = (v >> 2) & 0xF8;
        r = (v >> 7) & 0xF8;
        if (type == kgCT_A1R5G5B5) a = (v & 0x8000) ? 255 : 0;
        break;
      case kgCT_A4R4G4B4:
      case kgCT_X4R4G4B4:
        b = (p[0] << 4) & 0xFF;
        g = p[0] & 0xF0;
        r = (v >> 4) & 0xF0;
        if (type == kgCT_A4R4G4B4) a = p[1] & 0xF0;
        break;
      case kgCT_R8G8B8:
      // The fourth byte of X8R8G8B8 is ignored and alpha stays 255.
      case kgCT_X8R8G8B8:
        b = p[0];
        g = p[1];
        r = p[2];
        break;
      case kgCT_P8: {
        // Without a palette every index becomes black. The entry's top byte is not used as alpha.
        const u32 e = palette ? palette[p[0]] : 0;
        b = e & 0xFF;
        g = (e >> 8) & 0xFF;
        r = (e >> 16) & 0xFF;
        break;
      }
      default:
        break;
    }
    o[0] = static_cast<u8>(b);
    o[1] = static_cast<u8>(g);
    o[2] = static_cast<u8>(r);
    o[3] = static_cast<u8>(a);
  }
  return true;
}

bool kgImageClass::ToA8R8G8B8(const kgImageClass& source) {
  // Converting itself, the image builds a separate block and swaps it in at the end, so a refused
  // type leaves the old pixels and type intact.
  if (&source == this) {
    if (m_colorType == kgCT_A8R8G8B8) return true;
    const i32 width = GetWidth();
    const u32 rows = m_pixels.GetHeight();
    const u64 bytes = static_cast<u64>(width) * 4 * rows;
    if (bytes > 0xFFFFFFFFu) return false;
    kmArray2<u8> block;
    if (!block.SetSize(static_cast<u32>(width) * 4, rows)) return bytes == 0;
    if (!ChangeToColorA8R8G8B8(block.GetData(), block.GetData() + bytes, m_pixels.GetData(), m_palette.GetData(),
                               m_colorType))
      return false;
    m_pixels = std::move(block);
    m_colorType = kgCT_A8R8G8B8;
    return true;
  }
  const i32 width = source.GetWidth();
  Shape(*this, width, source.GetHeight(), kgCT_A8R8G8B8);
  // Null pixels are expected when a side is zero; otherwise they mean that no storage was
  // obtained.
  if (!m_pixels.GetData()) return width == 0 || source.GetHeight() == 0;
  u8* begin = m_pixels.GetData();
  u8* end = begin + static_cast<size_t>(m_pixels.GetWidth()) * m_pixels.GetHeight();
  return ChangeToColorA8R8G8B8(begin, end, source.m_pixels.GetData(), source.m_palette.GetData(), source.m_colorType);
}

// Reads the source as four-byte pixels, blue first, without checking its type; Convert also passes
// X8R8G8B8 for targets that ignore alpha. The type checks come before any change to this image.
bool kgImageClass::ChangeFromColorA8R8G8B8(const kgImageClass& source, i32 type) {
  if (type == kgCT_A8P8 || type == kgCT_P8) {
    KR_LOG(krLOG_WARNING, "Indexed format are not implemented");
    return false;
  }
  if (type < 0 || type > kgCT_P8) {
    KR_LOG(krLOG_WARNING, "case impossible in ChangeFromColorA8R8G8B8");
    return false;
  }
  const bool inPlace = &source == this;
  // Width and rows are read before the type changes, because GetWidth depends on the type.
  const i32 width = source.GetWidth();
  const u32 rows = source.m_pixels.GetHeight();
  const u8* s = source.m_pixels.GetData();
  if (!inPlace) {
    Shape(*this, width, static_cast<i32>(rows), type);
    if (!m_pixels.GetData()) return width == 0 || rows == 0;
  }
  u8* d = m_pixels.GetData();
  const u32 step = kgBitsPerPixel(type) / 8;
  const size_t count = static_cast<size_t>(width) * rows;
  if (type == kgCT_A8R8G8B8) {
    if (!inPlace) std::memcpy(d, s, count * 4);
  } else {
    // Front to back: the target is never larger than the source.
    for (size_t n = 0; n < count; ++n) {
      const u8* p = s + n * 4;
      u8* o = d + n * step;
      const u32 B = p[0], G = p[1], R = p[2], A = p[3];
      // A plain mean, not weighted by brightness: blue 30, green 60 and red 90 give 60. The
      // largest sum, 765, gives 255.
      const u32 L = (B + G + R) / 3;
      switch (type) {
        case kgCT_A8:
          o[0] = static_cast<u8>(A);
          break;
        case kgCT_L8:
          o[0] = static_cast<u8>(L);
          break;
        case kgCT_A8L8:
          o[0] = static_cast<u8>(L);
          o[1] = static_cast<u8>(A);
          break;
        case kgCT_A4L4:
          // Alpha 0xA5 and grey 0x7C pack into 0xA7.
          o[0] = static_cast<u8>((A & 0xF0) | (L >> 4));
          break;
        case kgCT_R5G6B5:
          // The low bits are cut off, not rounded: red 255, green 0 and blue 255 give 0xF81F.
          Store16(o, ((R >> 3) << 11) | ((G >> 2) << 5) | (B >> 3));
          break;
        case kgCT_A1R5G5B5:
        case kgCT_X1R5G5B5:
          // The single alpha bit is set from 129 upwards; an alpha of 128 becomes transparent.
          // X1R5G5B5 leaves the top bit clear.
          Store16(o,
                  ((type == kgCT_A1R5G5B5 && A > 128) ? 0x8000u : 0u) | ((R >> 3) << 10) | ((G >> 3) << 5) | (B >> 3));
          break;
        case kgCT_A4R4G4B4:
        case kgCT_X4R4G4B4:
          // Alpha 0xFF, red 0x80, green 0x40 and blue 0x20 give 0xF842.
          Store16(o, ((type == kgCT_A4R4G4B4 ? (A >> 4) : 0u) << 12) | ((R >> 4) << 8) | ((G >> 4) << 4) | (B >> 4));
          break;
        case kgCT_R8G8B8:
          o[0] = static_cast<u8>(B);
          o[1] = static_cast<u8>(G);
          o[2] = static_cast<u8>(R);
          break;
        case kgCT_X8R8G8B8:
          o[0] = static_cast<u8>(B);
          o[1] = static_cast<u8>(G);
          o[2] = static_cast<u8>(R);
          o[3] = 0;
          break;
        default:
          break;
      }
    }
  }
  if (inPlace) {
    m_colorType = type;
    // The buffer stays and only its row length shrinks: 100 pixels narrowed to R5G6B5 go from 400
    // to 200 bytes. With the new type but the old length, GetWidth would answer 200 pixels.
    m_pixels.Set(m_pixels.GetData(), static_cast<u32>(static_cast<u64>(width) * step), rows, m_pixels.OwnsData());
  }
  return true;
}

bool kgImageClass::Convert(const kgImageClass& source, i32 type) {
  if (source.m_colorType == type) return CopyFrom(source, true);
  if (type == kgCT_A8R8G8B8) return ToA8R8G8B8(source);
  if (source.m_colorType == kgCT_A8R8G8B8) return ChangeFromColorA8R8G8B8(source, type);
  // These three targets ignore alpha, so the unused fourth byte does no harm. Targets with alpha
  // take the way through ToA8R8G8B8, which sets it to 255.
  if (source.m_colorType == kgCT_X8R8G8B8 && (type == kgCT_X1R5G5B5 || type == kgCT_X4R4G4B4 || type == kgCT_R8G8B8))
    return ChangeFromColorA8R8G8B8(source, type);
  // Types 0 to 11. The others go through the temporary, where the narrowing refuses them before
  // this image is touched.
  const bool narrowable = type >= 0 && type < kgCT_A8P8;
  if (&source != this && narrowable) {
    // Through 32 bits in this image's own storage, narrowed in place: no
    // second full-size copy lives at the same time.
    if (!ToA8R8G8B8(source)) return false;
    return ChangeFromColorA8R8G8B8(*this, type);
  }
  // An image converted onto itself also comes this way, so it keeps its pixels if the widening
  // fails.
  kgImageClass temporary;
  if (!temporary.ToA8R8G8B8(source)) return false;
  return ChangeFromColorA8R8G8B8(temporary, type);
}

bool kgImageClass::Resize(const kgImageClass& source, const kgImageSize& size) {
  const i32 sw = source.GetWidth(), sh = source.GetHeight();
  if (sw == size.width && sh == size.height) return CopyFrom(source, false);
  if (size.width <= 0 || size.height <= 0) return false;
  kgImageClass work;
  if (!work.ToA8R8G8B8(source)) return false;
  u32 w = static_cast<u32>(sw), h = static_cast<u32>(sh);
  const u32 tw = static_cast<u32>(size.width), th = static_cast<u32>(size.height);
  u8* p = work.m_pixels.GetData();
  // 2:1 box halvings, in place, once per direction at most.
  if (w == 2 * tw) {
    for (u32 y = 0; y < h; ++y) {
      const u8* row = p + static_cast<size_t>(y) * w * 4;
      // Output rows are packed at the new width, so writing never gets ahead of the pixels still
      // to be read.
      u8* out = p + static_cast<size_t>(y) * tw * 4;
      for (u32 x = 0; x < tw; ++x)
        for (u32 c = 0; c < 4; ++c) out[x * 4 + c] = static_cast<u8>((row[x * 8 + c] + row[x * 8 + 4 + c]) >> 1);
    }
    // Rows now lie tw pixels apart, and the vertical halving must step by that width.
    w = tw;
  }
  if (h == 2 * th) {
    for (u32 y = 0; y < th; ++y) {
      const u8* a = p + static_cast<size_t>(2 * y) * w * 4;
      const u8* b = a + static_cast<size_t>(w) * 4;
      u8* out = p + static_cast<size_t>(y) * w * 4;
      for (u32 x = 0; x < w * 4; ++x) out[x] = static_cast<u8>((a[x] + b[x]) >> 1);
    }
    h = th;
  }
  kgImageClass result;
  if (w != tw || h != th) {
    // Bilinear in 16.16 fixed point; each column's sources and weight are
    // worked out once.
    Shape(result, size.width, size.height, kgCT_A8R8G8B8);
    if (!result.m_pixels.GetData()) return false;
    u8* d = result.m_pixels.GetData();
    // From 300 to 200 pixels the step is 98304, or 1.5: target column 1 starts at source column 1
    // with weight 0x8000 for its right neighbour.
    const u64 stepX = static_cast<u64>(w) * 65536 / tw, stepY = static_cast<u64>(h) * 65536 / th;
    struct Column {
      u32 x0, x1;
      u64 wx;
    };
    std::vector<Column> columns(tw);
    for (u32 i = 0; i < tw; ++i) {
      const u64 fx = i * stepX;
      const u32 x0 = static_cast<u32>(fx >> 16);
      // Offsets are in bytes. The last source column is its own neighbour, which keeps the reads
      // inside the row.
      columns[i] = {x0 * 4, (x0 + 1 < w ? x0 + 1 : x0) * 4, fx & 0xFFFF};
    }
    for (u32 j = 0; j < th; ++j) {
      const u64 fy = j * stepY;
      const u32 y0 = static_cast<u32>(fy >> 16);
      const u32 y1 = y0 + 1 < h ? y0 + 1 : y0;
      const u64 wy = fy & 0xFFFF;
      const u8* row0 = p + static_cast<size_t>(y0) * w * 4;
      const u8* row1 = p + static_cast<size_t>(y1) * w * 4;
      u8* o = d + static_cast<size_t>(j) * tw * 4;
      for (const Column& c : columns) {
        const u64 wx = c.wx;
        // The four weights add up to at most 65536, so a channel's sum fits
        // in 32 bits.
        const u32 w00 = static_cast<u32>(((65536 - wx) * (65536 - wy)) >> 16);
        const u32 w10 = static_cast<u32>((wx * (65536 - wy)) >> 16);
        const u32 w01 = static_cast<u32>(((65536 - wx) * wy) >> 16), w11 = static_cast<u32>((wx * wy) >> 16);
        const u8* s00 = row0 + c.x0;
        const u8* s10 = row0 + c.x1;
        const u8* s01 = row1 + c.x0;
        const u8* s11 = row1 + c.x1;
        for (u32 k = 0; k < 4; ++k) {
          const u32 sum = s00[k] * w00 + s10[k] * w10 + s01[k] * w01 + s11[k] * w11;
          o[k] = static_cast<u8>(((sum + 0x8000) >> 16) & 0xFF);
        }
        o += 4;
      }
    }
  } else {
    // The halvings alone reached the target size, but their buffer still has the source's
    // dimensions, so the packed pixels are copied into one of the right shape.
    Shape(result, size.width, size.height, kgCT_A8R8G8B8);
    if (!result.m_pixels.GetData()) return false;
    std::memcpy(result.m_pixels.GetData(), p, static_cast<size_t>(tw) * th * 4);
  }
  // From here on the source's pixels are no longer needed, which matters when the source is this
  // image.
  m_palette.Free();
  m_pixels.Free();
  // A 32-bit source keeps the result as it is made: no second copy.
  if (source.m_colorType == kgCT_A8R8G8B8) {
    // TakeFrom would replace m_extra with the temporary's value, so it is put back afterwards.
    const u32 extra = m_extra;
    TakeFrom(result);
    m_extra = extra;
    return true;
  }
  // The result is narrowed to the source's own type, so scaling does not change the format.
  return ChangeFromColorA8R8G8B8(result, source.m_colorType);
}
