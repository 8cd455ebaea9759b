/*
 * Turns DDS files into Image values and back. LevelBytes and LevelSide supply the sizes for
 * Offset, Read and Write, so the three agree on where a level lies. ReadHeader finds the format
 * either by its FourCC code or by matching the channel masks against a table; Read calls it first,
 * compares the sizes it implies with the bytes at hand, and then copies the levels. Write fills
 * the same header fields from the same table, so the two directions must change together.
 */
#include "D3DX9/plD3DX9Dds.h"

#include <algorithm>
#include <cstring>

#include "D3D9/plD3D9Format.h"

namespace plD3DX9Dds {

namespace {

constexpr DWORD kMagic = 0x20534444;  // "DDS "
constexpr DWORD kHeaderSize = 124;
constexpr DWORD kPixelFormatSize = 32;

constexpr DWORD kFlagCaps = 0x1, kFlagHeight = 0x2, kFlagWidth = 0x4, kFlagPitch = 0x8, kFlagPixelFormat = 0x1000,
                kFlagMipMapCount = 0x20000, kFlagLinearSize = 0x80000;
constexpr DWORD kPfAlphaPixels = 0x1, kPfAlpha = 0x2, kPfFourCC = 0x4, kPfRgb = 0x40, kPfLuminance = 0x20000,
                kPfBumpDuDv = 0x80000;
constexpr DWORD kCapsComplex = 0x8, kCapsTexture = 0x1000, kCapsMipMap = 0x400000;
constexpr DWORD kCaps2Cube = 0x200, kCaps2AllFaces = 0xFC00;

// One uncompressed layout: flags holds the kind of pixel data, plus kPfAlphaPixels where a colour
// or luminance format also has an alpha mask.
struct MaskFormat {
  D3DFORMAT format;
  DWORD flags;
  DWORD bits;
  DWORD r, g, b, a;
};

// The uncompressed formats by their masks.
constexpr MaskFormat kMaskFormats[] = {
    {D3DFMT_A8R8G8B8, kPfRgb | kPfAlphaPixels, 32, 0xFF0000, 0xFF00, 0xFF, 0xFF000000},
    {D3DFMT_X8R8G8B8, kPfRgb, 32, 0xFF0000, 0xFF00, 0xFF, 0},
    {D3DFMT_A8B8G8R8, kPfRgb | kPfAlphaPixels, 32, 0xFF, 0xFF00, 0xFF0000, 0xFF000000},
    {D3DFMT_X8B8G8R8, kPfRgb, 32, 0xFF, 0xFF00, 0xFF0000, 0},
    {D3DFMT_R8G8B8, kPfRgb, 24, 0xFF0000, 0xFF00, 0xFF, 0},
    {D3DFMT_R5G6B5, kPfRgb, 16, 0xF800, 0x07E0, 0x001F, 0},
    {D3DFMT_A1R5G5B5, kPfRgb | kPfAlphaPixels, 16, 0x7C00, 0x03E0, 0x001F, 0x8000},
    {D3DFMT_X1R5G5B5, kPfRgb, 16, 0x7C00, 0x03E0, 0x001F, 0},
    {D3DFMT_A4R4G4B4, kPfRgb | kPfAlphaPixels, 16, 0x0F00, 0x00F0, 0x000F, 0xF000},
    {D3DFMT_X4R4G4B4, kPfRgb, 16, 0x0F00, 0x00F0, 0x000F, 0},
    {D3DFMT_A8, kPfAlpha, 8, 0, 0, 0, 0xFF},
    {D3DFMT_L8, kPfLuminance, 8, 0xFF, 0, 0, 0},
    {D3DFMT_A8L8, kPfLuminance | kPfAlphaPixels, 16, 0xFF, 0, 0, 0xFF00},
    {D3DFMT_V8U8, kPfBumpDuDv, 16, 0xFF, 0xFF00, 0, 0},
};

// Formats stored by their code in the FourCC field.
bool IsFourCCFormat(D3DFORMAT f) {
  switch (f) {
    case D3DFMT_DXT1:
    case D3DFMT_DXT2:
    case D3DFMT_DXT3:
    case D3DFMT_DXT4:
    case D3DFMT_DXT5:
    // The float formats are plain enumeration numbers, not four characters; the FourCC field
    // carries that number unchanged.
    case D3DFMT_R16F:
    case D3DFMT_G16R16F:
    case D3DFMT_A16B16G16R16F:
    case D3DFMT_R32F:
    case D3DFMT_G32R32F:
    case D3DFMT_A32B32G32R32F:
      return true;
    default:
      return false;
  }
}

// Copies the bytes instead of casting the pointer, so p needs no alignment. The caller must know
// that four bytes are there.
DWORD Get(const BYTE* p) {
  DWORD v;
  std::memcpy(&v, p, 4);
  return v;
}
void Put(std::vector<BYTE>& out, size_t at, DWORD v) { std::memcpy(out.data() + at, &v, 4); }

bool Fail(std::string* error, const char* text) {
  if (error) *error = text;
  return false;
}

// Counts the levels down to 1 x 1 by halving the longer side: 256 x 64 halves eight times and
// gives 9.
UINT FullChain(UINT w, UINT h) {
  UINT n = 1;
  for (UINT s = std::max(w, h); s > 1; s >>= 1) ++n;
  return n;
}

}  // namespace

// Shifting a 32-bit value by 32 or more is undefined, so those levels are answered directly. A
// side stops at 1: level 2 of 8 x 2 is 2 x 1.
UINT LevelSide(UINT side, UINT level) { return level >= 32 ? 1u : std::max(1u, side >> level); }

bool IsKnownFormat(D3DFORMAT format) {
  if (IsFourCCFormat(format)) return true;
  return std::any_of(std::begin(kMaskFormats), std::end(kMaskFormats),
                     [format](const MaskFormat& m) { return m.format == format; });
}

// The result is 64 bits wide because a large image needs it: 16384 x 16384 at 16 bytes a pixel is
// 2^32 bytes, one more than a UINT can hold.
ULONGLONG LevelBytes(D3DFORMAT format, UINT width, UINT height, UINT* rowBytes, UINT* rows) {
  if (!IsKnownFormat(format)) return 0;
  const ULONGLONG element = plD3D9Format::BytesPerElement(format);
  ULONGLONG row = 0, count = 0;
  if (plD3D9Format::IsCompressed(format)) {
    // A partial block takes a whole one: 5 x 5 pixels in 8-byte blocks make 2 blocks a row and 2
    // rows, 32 bytes. Widening first keeps the + 3 from wrapping.
    row = std::max<ULONGLONG>(1, (ULONGLONG{width} + 3) / 4) * element;
    count = std::max<ULONGLONG>(1, (ULONGLONG{height} + 3) / 4);
  } else {
    row = ULONGLONG{width} * element;
    count = height;
  }
  if (rowBytes) *rowBytes = static_cast<UINT>(row);
  if (rows) *rows = static_cast<UINT>(count);
  return row * count;
}

// Adds up all levels that come before the wanted one. With three levels of 4 x 4 at 4 bytes a
// pixel, a face takes 64 + 16 + 4 = 84 bytes, so face 1, level 1 starts at 84 + 64 = 148.
size_t Image::Offset(UINT face, UINT level) const {
  ULONGLONG offset = 0;
  for (UINT f = 0; f <= face; ++f)
    for (UINT l = 0; l < levels; ++l) {
      if (f == face && l == level) return static_cast<size_t>(offset);
      offset += LevelBytes(format, LevelSide(width, l), LevelSide(height, l));
    }
  return static_cast<size_t>(offset);
}

bool HasMagic(const void* data, size_t size) {
  return data && size >= 4 && Get(static_cast<const BYTE*>(data)) == kMagic;
}

// Writes to out only after the last check, so a refused header leaves it untouched.
bool ReadHeader(const void* data, size_t size, Image* out, std::string* error) {
  const BYTE* p = static_cast<const BYTE*>(data);
  if (!HasMagic(data, size)) return Fail(error, "not a DDS file");
  if (size < 4 + kHeaderSize) return Fail(error, "DDS header cut short");
  // The field offsets below count from here, just past the magic.
  const BYTE* h = p + 4;
  if (Get(h) != kHeaderSize) return Fail(error, "DDS header of a wrong size");
  const DWORD flags = Get(h + 4), height = Get(h + 8), width = Get(h + 12), pitch = Get(h + 16), mips = Get(h + 24);
  const BYTE* pf = h + 72;
  if (Get(pf) != kPixelFormatSize) return Fail(error, "DDS pixel format of a wrong size");
  const DWORD pfFlags = Get(pf + 4), fourCC = Get(pf + 8), bits = Get(pf + 12);
  const DWORD r = Get(pf + 16), g = Get(pf + 20), b = Get(pf + 24), a = Get(pf + 28);
  const DWORD caps2 = Get(h + 108);
  if (width == 0 || height == 0 || width > kMaxSide || height > kMaxSide) return Fail(error, "DDS size out of range");
  D3DFORMAT format = D3DFMT_UNKNOWN;
  if (pfFlags & kPfFourCC) {
    format = static_cast<D3DFORMAT>(fourCC);
    if (!IsFourCCFormat(format)) return Fail(error, "DDS format not supported");
  } else {
    for (const MaskFormat& m : kMaskFormats) {
      // The alpha flag is left out of the kind, since alpha is compared by its mask further down.
      const DWORD kind = m.flags & ~kPfAlphaPixels;
      if (!(pfFlags & kind) || m.bits != bits || m.r != r || m.g != g || m.b != b) continue;
      // An alpha mask counts only if the flags announce alpha. A 32-bit file with mask 0xFF000000
      // but no alpha flag therefore becomes D3DFMT_X8R8G8B8.
      const DWORD alpha = (pfFlags & (kPfAlphaPixels | kPfAlpha)) ? a : 0;
      if (alpha != m.a) continue;
      format = m.format;
      break;
    }
    if (format == D3DFMT_UNKNOWN) return Fail(error, "DDS format not supported");
  }
  // A pitch or linear size the header gives must be the one of its width.
  UINT rowBytes = 0;
  const ULONGLONG top = LevelBytes(format, width, height, &rowBytes);
  // For compressed formats the field holds the size of the whole top level, for the others the
  // length of one row. Zero passes as not given.
  if (pitch != 0 && (flags & (kFlagPitch | kFlagLinearSize)) &&
      pitch != (plD3D9Format::IsCompressed(format) ? top : ULONGLONG{rowBytes}))
    return Fail(error, "DDS pitch does not match its width");
  const UINT chain = FullChain(width, height);
  // A count of zero means the top level alone, which is also how Write stores a single level.
  const UINT levels = mips == 0 ? 1u : static_cast<UINT>(mips);
  // Keeps the level loops short: the largest side allowed, 16384, has a chain of 15.
  if (levels > chain) return Fail(error, "DDS mip count larger than the chain");
  bool cube = false;
  if (caps2 & kCaps2Cube) {
    if ((caps2 & kCaps2AllFaces) != kCaps2AllFaces) return Fail(error, "DDS cube map without all six faces");
    if (width != height) return Fail(error, "DDS cube map with faces that are not square");
    cube = true;
  }
  out->format = format;
  out->width = width;
  out->height = height;
  out->levels = levels;
  out->cube = cube;
  out->data.clear();
  return true;
}

bool Read(const void* data, size_t size, Image* out, std::string* error) {
  // Filled locally and moved out at the end, so a failure leaves the caller's image alone.
  Image image;
  if (!ReadHeader(data, size, &image, error)) return false;
  ULONGLONG total = 0;
  for (UINT level = 0; level < image.levels; ++level)
    total += LevelBytes(image.format, LevelSide(image.width, level), LevelSide(image.height, level));
  total *= image.Faces();
  // Cannot wrap, because ReadHeader has already refused anything shorter than the magic and
  // header. Bytes beyond the last level are ignored.
  const ULONGLONG remaining = size - (4 + kHeaderSize);
  if (total > remaining) return Fail(error, "DDS data shorter than its header says");
  const BYTE* p = static_cast<const BYTE*>(data) + 4 + kHeaderSize;
  image.data.assign(p, p + total);
  *out = std::move(image);
  return true;
}

bool Write(const Image& image, std::vector<BYTE>* out) {
  if (!IsKnownFormat(image.format) || image.width == 0 || image.height == 0 || image.levels == 0) return false;
  ULONGLONG total = 0;
  for (UINT level = 0; level < image.levels; ++level)
    total += LevelBytes(image.format, LevelSide(image.width, level), LevelSide(image.height, level));
  total *= image.Faces();
  // The data must match exactly, neither short nor long, since the header describes nothing but
  // these levels.
  if (total != image.data.size()) return false;
  // Starts zeroed, so the fields not set below are written as zero.
  std::vector<BYTE> file(4 + kHeaderSize, 0);
  Put(file, 0, kMagic);
  const size_t h = 4;
  UINT rowBytes = 0;
  const ULONGLONG top = LevelBytes(image.format, image.width, image.height, &rowBytes);
  const bool compressed = plD3D9Format::IsCompressed(image.format);
  DWORD flags = kFlagCaps | kFlagHeight | kFlagWidth | kFlagPixelFormat;
  flags |= compressed ? kFlagLinearSize : kFlagPitch;
  if (image.levels > 1) flags |= kFlagMipMapCount;
  Put(file, h, kHeaderSize);
  Put(file, h + 4, flags);
  Put(file, h + 8, image.height);
  Put(file, h + 12, image.width);
  Put(file, h + 16, compressed ? static_cast<DWORD>(top) : rowBytes);
  Put(file, h + 24, image.levels > 1 ? image.levels : 0);
  const size_t pf = h + 72;
  Put(file, pf, kPixelFormatSize);
  if (IsFourCCFormat(image.format)) {
    Put(file, pf + 4, kPfFourCC);
    Put(file, pf + 8, static_cast<DWORD>(image.format));
  } else {
    for (const MaskFormat& m : kMaskFormats) {
      // Each format has one row in the table, so the fields are written once.
      if (m.format != image.format) continue;
      Put(file, pf + 4, m.flags);
      Put(file, pf + 12, m.bits);
      Put(file, pf + 16, m.r);
      Put(file, pf + 20, m.g);
      Put(file, pf + 24, m.b);
      Put(file, pf + 28, m.a);
    }
  }
  DWORD caps = kCapsTexture;
  // Both a mip chain and a cube map count as complex; the mipmap bit belongs to the chain alone.
  if (image.levels > 1) caps |= kCapsComplex | kCapsMipMap;
  if (image.cube) caps |= kCapsComplex;
  Put(file, h + 104, caps);
  Put(file, h + 108, image.cube ? (kCaps2Cube | kCaps2AllFaces) : 0);
  file.insert(file.end(), image.data.begin(), image.data.end());
  *out = std::move(file);
  return true;
}

}  // namespace plD3DX9Dds
