#include "User32/plGdi32.h"

#include <FreeImage.h>
#include <ft2build.h>
#include FT_FREETYPE_H

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <utility>

#include "User32/plUser32Internal.h"
#include "Win32/plWin32File.h"

namespace plGdi {

namespace {

constexpr ULONG_PTR kStockObject = 0x7A000000;
constexpr ULONG_PTR kSysColorBrush = 0x7B000000;
constexpr int kLastStock = DEFAULT_GUI_FONT;
constexpr int kSysColorCount = 31;
// The dialog font: 8 points on a 96 dpi screen.
constexpr int kDefaultFontHeight = 11;
constexpr const char* kFontFile = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
constexpr const char* kBoldFontFile = "/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf";

enum class Kind { Pen, Brush, Font, Bitmap };

struct Object {
  Kind kind = Kind::Brush;
  COLORREF color = 0;
  int style = PS_SOLID;
  int width = 1;
  bool null = false;
  int fontHeight = kDefaultFontHeight;
  bool bold = false;
  std::shared_ptr<Surface> bitmap;
};

struct DeviceContext {
  Surface* surface = nullptr;
  std::shared_ptr<Surface> selected;  // memory DCs: the selected bitmap
  std::shared_ptr<Surface> placeholder;
  HGDIOBJ bitmapHandle = nullptr;
  POINT origin{};
  RECT clip{};
  bool memory = false;
  // A new DC draws with the black pen, the white brush and the GUI font.
  HGDIOBJ pen = reinterpret_cast<HGDIOBJ>(kStockObject + BLACK_PEN);
  HGDIOBJ brush = reinterpret_cast<HGDIOBJ>(kStockObject + WHITE_BRUSH);
  HGDIOBJ font = reinterpret_cast<HGDIOBJ>(kStockObject + DEFAULT_GUI_FONT);
  COLORREF textColor = 0;
  COLORREF bkColor = 0xFFFFFF;
  int bkMode = OPAQUE;
  POINT position{};
};

struct Glyph {
  int left = 0;
  int top = 0;
  int advance = 0;
  int width = 0;
  int height = 0;
  std::vector<std::uint8_t> coverage;
};

struct Face {
  FT_Face face = nullptr;
  std::map<std::pair<int, unsigned>, Glyph> glyphs;  // (pixel height, character)
};

struct Fonts {
  FT_Library library = nullptr;
  Face regular;
  Face bold;
  bool tried = false;
  ~Fonts() {
    if (regular.face) FT_Done_Face(regular.face);
    if (bold.face) FT_Done_Face(bold.face);
    if (library) FT_Done_FreeType(library);
  }
};

struct Gdi {
  std::map<HGDIOBJ, Object> objects;
  std::map<HDC, std::unique_ptr<DeviceContext>> dcs;
  Fonts fonts;
};

Gdi& G() {
  static Gdi gdi;
  return gdi;
}

bool IsStock(HGDIOBJ object) {
  auto v = reinterpret_cast<ULONG_PTR>(object);
  return v >= kStockObject && v <= kStockObject + kLastStock;
}

DeviceContext* Find(HDC dc) {
  auto it = G().dcs.find(dc);
  return it == G().dcs.end() ? nullptr : it->second.get();
}

// What an object handle stands for, stock and system colour objects
// included. Unknown handles (fonts of other slices) read as the GUI font.
Object Resolve(HGDIOBJ handle, Kind wanted) {
  auto v = reinterpret_cast<ULONG_PTR>(handle);
  if (auto it = G().objects.find(handle); it != G().objects.end()) return it->second;
  Object o;
  o.kind = wanted;
  if (IsStock(handle)) {
    static const COLORREF grey[] = {RGB(255, 255, 255), RGB(192, 192, 192), RGB(128, 128, 128), RGB(64, 64, 64),
                                    RGB(0, 0, 0)};
    const int index = static_cast<int>(v - kStockObject);
    if (index <= BLACK_BRUSH) o.color = grey[index];
    o.null = index == NULL_BRUSH || index == NULL_PEN;
    if (index == WHITE_PEN) o.color = RGB(255, 255, 255);
    return o;
  }
  if (v >= kSysColorBrush && v < kSysColorBrush + kSysColorCount) {
    o.color = GetSysColor(static_cast<int>(v - kSysColorBrush));
    return o;
  }
  if (wanted == Kind::Brush && v > 0 && v <= kSysColorCount) {  // colour index + 1
    o.color = GetSysColor(static_cast<int>(v - 1));
    return o;
  }
  if (wanted == Kind::Brush || wanted == Kind::Pen) o.null = handle == nullptr;
  return o;
}

HGDIOBJ Add(const Object& o) {
  auto handle = reinterpret_cast<HGDIOBJ>(plUser32::NewHandleValue());
  G().objects[handle] = o;
  return handle;
}

Surface& Target(DeviceContext& d) { return d.memory ? *d.selected : *d.surface; }

void Plot(DeviceContext& d, int x, int y, std::uint32_t pixel) {
  x += d.origin.x;
  y += d.origin.y;
  if (x < d.clip.left || x >= d.clip.right || y < d.clip.top || y >= d.clip.bottom) return;
  Surface& s = Target(d);
  s.pixels[static_cast<size_t>(y) * static_cast<size_t>(s.width) + static_cast<size_t>(x)] = pixel;
}

// A rectangle in logical coordinates, filled and clipped.
void Fill(DeviceContext& d, RECT r, std::uint32_t pixel) {
  const LONG l = std::max(r.left + d.origin.x, d.clip.left), t = std::max(r.top + d.origin.y, d.clip.top);
  const LONG rr = std::min(r.right + d.origin.x, d.clip.right), b = std::min(r.bottom + d.origin.y, d.clip.bottom);
  if (l >= rr || t >= b) return;
  Surface& s = Target(d);
  for (LONG y = t; y < b; ++y) {
    std::uint32_t* row = s.pixels.data() + static_cast<size_t>(y) * static_cast<size_t>(s.width);
    std::fill(row + l, row + rr, pixel);
  }
}

// CP1252 to Unicode: the bytes 0x80 to 0x9F are the only ones that differ.
unsigned Unicode(unsigned char c) {
  static const unsigned short high[32] = {0x20AC, 0x81,   0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
                                          0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x8D,   0x017D, 0x8F,
                                          0x90,   0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
                                          0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x9D,   0x017E, 0x0178};
  return c >= 0x80 && c < 0xA0 ? high[c - 0x80] : c;
}

Face* LoadFace(bool bold) {
  Fonts& f = G().fonts;
  if (!f.tried) {
    f.tried = true;
    if (FT_Init_FreeType(&f.library) != 0) {
      std::fprintf(stderr, "gdi: FreeType did not start; text is not drawn\n");
      f.library = nullptr;
    } else {
      if (FT_New_Face(f.library, kFontFile, 0, &f.regular.face) != 0) {
        std::fprintf(stderr, "gdi: the font \"%s\" is missing (fonts-dejavu-core); text is not drawn\n", kFontFile);
        f.regular.face = nullptr;
      }
      if (FT_New_Face(f.library, kBoldFontFile, 0, &f.bold.face) != 0) f.bold.face = nullptr;
    }
  }
  if (bold && f.bold.face) return &f.bold;
  return f.regular.face ? &f.regular : nullptr;
}

const Glyph* GlyphOf(Face& face, int height, unsigned c) {
  auto key = std::make_pair(height, c);
  if (auto it = face.glyphs.find(key); it != face.glyphs.end()) return &it->second;
  Glyph g;
  FT_Set_Pixel_Sizes(face.face, 0, static_cast<FT_UInt>(height));
  if (FT_Load_Char(face.face, c, FT_LOAD_RENDER | FT_LOAD_TARGET_NORMAL) == 0) {
    FT_GlyphSlot slot = face.face->glyph;
    g.left = slot->bitmap_left;
    g.top = slot->bitmap_top;
    g.advance = static_cast<int>((slot->advance.x + 32) >> 6);
    g.width = static_cast<int>(slot->bitmap.width);
    g.height = static_cast<int>(slot->bitmap.rows);
    g.coverage.resize(static_cast<size_t>(g.width) * static_cast<size_t>(g.height));
    for (int y = 0; y < g.height; ++y) {
      std::memcpy(g.coverage.data() + static_cast<size_t>(y) * static_cast<size_t>(g.width),
                  slot->bitmap.buffer + static_cast<ptrdiff_t>(y) * slot->bitmap.pitch, static_cast<size_t>(g.width));
    }
  }
  return &face.glyphs.emplace(key, std::move(g)).first->second;
}

struct FontUse {
  Face* face = nullptr;
  int height = kDefaultFontHeight;
  int ascent = 0;
  int lineHeight = 0;
};

FontUse FontOf(const DeviceContext& d) {
  Object o = Resolve(d.font, Kind::Font);
  FontUse use;
  use.height = std::clamp(o.fontHeight, 4, 200);
  use.face = LoadFace(o.bold);
  if (use.face) {
    FT_Set_Pixel_Sizes(use.face->face, 0, static_cast<FT_UInt>(use.height));
    const FT_Size_Metrics& m = use.face->face->size->metrics;
    use.ascent = static_cast<int>((m.ascender + 63) >> 6);
    use.lineHeight = use.ascent + static_cast<int>((-m.descender + 63) >> 6);
  } else {
    use.ascent = use.height;
    use.lineHeight = use.height + use.height / 4;
  }
  return use;
}

int Advance(const FontUse& f, unsigned char c) {
  if (!f.face) return f.height / 2;
  return GlyphOf(*f.face, f.height, Unicode(c))->advance;
}

int Width(const FontUse& f, const char* text, size_t n) {
  int w = 0;
  for (size_t i = 0; i < n; ++i) w += Advance(f, static_cast<unsigned char>(text[i]));
  return w;
}

std::uint32_t Blend(std::uint32_t under, std::uint32_t over, unsigned alpha) {
  auto mix = [&](int shift) {
    const unsigned a = (under >> shift) & 0xFF, b = (over >> shift) & 0xFF;
    return ((a * (255 - alpha) + b * alpha + 127) / 255) << shift;
  };
  return mix(16) | mix(8) | mix(0);
}

// One line of text with its cell's top-left at (x, y), clipped to `clip`
// (logical coordinates) as well as the DC's own clip.
void DrawLine(DeviceContext& d, const FontUse& f, int x, int y, const char* text, size_t n, const RECT* clip) {
  const std::uint32_t ink = ToPixel(d.textColor);
  if (d.bkMode == OPAQUE) {
    RECT cell{x, y, x + Width(f, text, n), y + f.lineHeight};
    if (clip) {
      cell.left = std::max(cell.left, clip->left);
      cell.top = std::max(cell.top, clip->top);
      cell.right = std::min(cell.right, clip->right);
      cell.bottom = std::min(cell.bottom, clip->bottom);
    }
    Fill(d, cell, ToPixel(d.bkColor));
  }
  if (!f.face) return;
  Surface& s = Target(d);
  RECT c = d.clip;
  if (clip) {
    c.left = std::max(c.left, clip->left + d.origin.x);
    c.top = std::max(c.top, clip->top + d.origin.y);
    c.right = std::min(c.right, clip->right + d.origin.x);
    c.bottom = std::min(c.bottom, clip->bottom + d.origin.y);
  }
  int pen = x + d.origin.x;
  const int baseline = y + d.origin.y + f.ascent;
  for (size_t i = 0; i < n; ++i) {
    const Glyph* g = GlyphOf(*f.face, f.height, Unicode(static_cast<unsigned char>(text[i])));
    for (int gy = 0; gy < g->height; ++gy) {
      const int py = baseline - g->top + gy;
      if (py < c.top || py >= c.bottom) continue;
      for (int gx = 0; gx < g->width; ++gx) {
        const int px = pen + g->left + gx;
        if (px < c.left || px >= c.right) continue;
        const unsigned a =
            g->coverage[static_cast<size_t>(gy) * static_cast<size_t>(g->width) + static_cast<size_t>(gx)];
        if (!a) continue;
        std::uint32_t& p = s.pixels[static_cast<size_t>(py) * static_cast<size_t>(s.width) + static_cast<size_t>(px)];
        p = Blend(p, ink, a);
      }
    }
    pen += g->advance;
  }
}

void Line(DeviceContext& d, int x0, int y0, int x1, int y1) {
  Object pen = Resolve(d.pen, Kind::Pen);
  if (pen.null || pen.style == PS_NULL) return;
  const std::uint32_t pixel = ToPixel(pen.color);
  const int dx = std::abs(x1 - x0), sx = x0 < x1 ? 1 : -1;
  const int dy = -std::abs(y1 - y0), sy = y0 < y1 ? 1 : -1;
  int err = dx + dy;
  int step = 0;
  // The end point is not drawn, as on the platform.
  while (x0 != x1 || y0 != y1) {
    if (pen.style != PS_DOT || (step++ & 1) == 0) {
      for (int w = 0; w < std::max(1, pen.width); ++w) Plot(d, x0 + (dy == 0 ? 0 : w), y0 + (dy == 0 ? w : 0), pixel);
    }
    const int e2 = 2 * err;
    if (e2 >= dy) {
      err += dy;
      x0 += sx;
    }
    if (e2 <= dx) {
      err += dx;
      y0 += sy;
    }
  }
}

}  // namespace

void Surface::Resize(int w, int h, std::uint32_t fill) {
  width = std::max(0, w);
  height = std::max(0, h);
  pixels.assign(static_cast<size_t>(width) * static_cast<size_t>(height), fill);
  ++changes;
}

std::uint32_t ToPixel(COLORREF c) {
  return (static_cast<std::uint32_t>(GetRValue(c)) << 16) | (static_cast<std::uint32_t>(GetGValue(c)) << 8) |
         GetBValue(c);
}

COLORREF ToColor(std::uint32_t p) {
  return RGB(static_cast<BYTE>((p >> 16) & 0xFF), static_cast<BYTE>((p >> 8) & 0xFF), static_cast<BYTE>(p & 0xFF));
}

bool BrushColor(HBRUSH brush, COLORREF* color) {
  Object o = Resolve(brush, Kind::Brush);
  if (o.null || o.kind != Kind::Brush) return false;
  *color = o.color;
  return true;
}

HDC CreateSurfaceDC(Surface* surface, POINT origin, RECT clip) {
  if (!surface) return nullptr;
  auto d = std::make_unique<DeviceContext>();
  d->surface = surface;
  d->origin = origin;
  d->clip = RECT{std::max<LONG>(0, clip.left), std::max<LONG>(0, clip.top), std::min<LONG>(surface->width, clip.right),
                 std::min<LONG>(surface->height, clip.bottom)};
  auto dc = reinterpret_cast<HDC>(plUser32::NewHandleValue());
  G().dcs[dc] = std::move(d);
  return dc;
}

bool ReleaseSurfaceDC(HDC dc) {
  auto it = G().dcs.find(dc);
  if (it == G().dcs.end()) return false;
  if (!it->second->memory && it->second->surface) ++it->second->surface->changes;
  G().dcs.erase(it);
  return true;
}

bool IsDC(HDC dc) { return Find(dc) != nullptr; }

const Surface* BitmapSurface(HBITMAP bitmap) {
  auto it = G().objects.find(bitmap);
  return it == G().objects.end() || it->second.kind != Kind::Bitmap ? nullptr : it->second.bitmap.get();
}

HBITMAP LoadBitmapFile(const char* path) {
  if (!path) return nullptr;
  // Read through the file layer, which opens regular files only and never
  // waits on a FIFO or a device of that name.
  std::FILE* file = plCrt::Fopen(path, "rb");
  if (!file) return nullptr;
  std::vector<BYTE> bytes;
  BYTE buffer[1 << 16];
  for (size_t n; (n = std::fread(buffer, 1, sizeof(buffer), file)) > 0;) bytes.insert(bytes.end(), buffer, buffer + n);
  std::fclose(file);
  if (bytes.empty() || bytes.size() > 0x7FFFFFFFu) return nullptr;
  FIMEMORY* memory = FreeImage_OpenMemory(bytes.data(), static_cast<DWORD>(bytes.size()));
  if (!memory) return nullptr;
  FREE_IMAGE_FORMAT format = FreeImage_GetFileTypeFromMemory(memory, 0);
  if (format == FIF_UNKNOWN) format = FreeImage_GetFIFFromFilename(path);
  FIBITMAP* image = format != FIF_UNKNOWN && FreeImage_FIFSupportsReading(format)
                        ? FreeImage_LoadFromMemory(format, memory, 0)
                        : nullptr;
  FreeImage_CloseMemory(memory);
  if (!image) return nullptr;
  FIBITMAP* rgba = FreeImage_ConvertTo32Bits(image);
  FreeImage_Unload(image);
  if (!rgba) return nullptr;
  const int w = static_cast<int>(FreeImage_GetWidth(rgba)), h = static_cast<int>(FreeImage_GetHeight(rgba));
  Object o;
  o.kind = Kind::Bitmap;
  o.bitmap = std::make_shared<Surface>();
  o.bitmap->Resize(w, h, 0);
  for (int y = 0; y < h; ++y) {  // FreeImage keeps the bottom row first
    const BYTE* row = FreeImage_GetScanLine(rgba, h - 1 - y);
    std::memcpy(o.bitmap->pixels.data() + static_cast<size_t>(y) * static_cast<size_t>(w), row,
                static_cast<size_t>(w) * 4);
  }
  FreeImage_Unload(rgba);
  return static_cast<HBITMAP>(Add(o));
}

size_t ObjectCount() { return G().objects.size(); }

}  // namespace plGdi

using namespace plGdi;

HGDIOBJ GetStockObject(int index) {
  if (index < WHITE_BRUSH || index > kLastStock || index == 9 || (index > NULL_PEN && index < DEFAULT_GUI_FONT)) {
    return nullptr;
  }
  return reinterpret_cast<HGDIOBJ>(kStockObject + static_cast<ULONG_PTR>(index));
}

// Stock objects are never freed; an object selected into a DC stays usable
// there until the DC goes, as on the platform.
BOOL DeleteObject(HGDIOBJ object) {
  if (IsStock(object)) return TRUE;
  if (G().objects.erase(object)) return TRUE;
  SetLastError(ERROR_INVALID_HANDLE);
  return FALSE;
}

HGDIOBJ SelectObject(HDC dc, HGDIOBJ object) {
  DeviceContext* d = Find(dc);
  if (!d || !object) return nullptr;
  Kind kind = Kind::Font;
  if (auto it = G().objects.find(object); it != G().objects.end()) {
    kind = it->second.kind;
  } else if (IsStock(object)) {
    const auto index = static_cast<int>(reinterpret_cast<ULONG_PTR>(object) - kStockObject);
    kind = index <= NULL_BRUSH ? Kind::Brush : (index <= NULL_PEN ? Kind::Pen : Kind::Font);
  } else if (reinterpret_cast<ULONG_PTR>(object) >= kSysColorBrush &&
             reinterpret_cast<ULONG_PTR>(object) < kSysColorBrush + kSysColorCount) {
    kind = Kind::Brush;
  }
  HGDIOBJ previous = nullptr;
  switch (kind) {
    case Kind::Pen:
      previous = d->pen;
      d->pen = object;
      break;
    case Kind::Brush:
      previous = d->brush;
      d->brush = object;
      break;
    case Kind::Font:
      previous = d->font;
      d->font = object;
      break;
    case Kind::Bitmap: {
      if (!d->memory) return nullptr;
      previous = d->bitmapHandle;
      d->bitmapHandle = object;
      d->selected = G().objects[object].bitmap;
      d->clip = RECT{0, 0, d->selected->width, d->selected->height};
      break;
    }
  }
  const int stock = kind == Kind::Pen     ? static_cast<int>(BLACK_PEN)
                    : kind == Kind::Brush ? static_cast<int>(WHITE_BRUSH)
                                          : static_cast<int>(DEFAULT_GUI_FONT);
  return previous ? previous : GetStockObject(stock);
}

int GetDeviceCaps(HDC, int index) {
  switch (index) {
    case HORZRES:
      return GetSystemMetrics(SM_CXSCREEN);
    case VERTRES:
      return GetSystemMetrics(SM_CYSCREEN);
    case BITSPIXEL:
      return plUser32::GetScreenBitsPerPixel();
    default:
      return 0;
  }
}

HPEN CreatePen(int style, int width, COLORREF color) {
  Object o;
  o.kind = Kind::Pen;
  o.style = style;
  o.width = std::clamp(width, 1, 64);
  o.color = color & 0xFFFFFF;
  return static_cast<HPEN>(Add(o));
}

HBRUSH CreateSolidBrush(COLORREF color) {
  Object o;
  o.kind = Kind::Brush;
  o.color = color & 0xFFFFFF;
  return static_cast<HBRUSH>(Add(o));
}

HFONT CreateFontA(int height, int, int, int, int weight, DWORD, DWORD, DWORD, DWORD, DWORD, DWORD, DWORD, DWORD,
                  LPCSTR) {
  Object o;
  o.kind = Kind::Font;
  o.fontHeight = height == 0 ? kDefaultFontHeight : std::abs(height);
  o.bold = weight >= FW_BOLD;
  return static_cast<HFONT>(Add(o));
}

HDC CreateCompatibleDC(HDC) {
  auto d = std::make_unique<DeviceContext>();
  d->memory = true;
  d->placeholder = std::make_shared<Surface>();
  d->placeholder->Resize(1, 1, 0);
  d->selected = d->placeholder;
  d->clip = RECT{0, 0, 1, 1};
  auto dc = reinterpret_cast<HDC>(plUser32::NewHandleValue());
  G().dcs[dc] = std::move(d);
  return dc;
}

BOOL DeleteDC(HDC dc) { return G().dcs.erase(dc) ? TRUE : FALSE; }

HBITMAP CreateCompatibleBitmap(HDC, int width, int height) { return CreateBitmap(width, height, 1, 32, nullptr); }

HBITMAP CreateBitmap(int width, int height, UINT, UINT bitsPerPixel, const void* bits) {
  constexpr int kMaxSide = 16384;
  if (width <= 0 || height <= 0 || width > kMaxSide || height > kMaxSide || (bits && bitsPerPixel != 32)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  Object o;
  o.kind = Kind::Bitmap;
  o.bitmap = std::make_shared<Surface>();
  o.bitmap->Resize(width, height, 0);
  if (bits) std::memcpy(o.bitmap->pixels.data(), bits, o.bitmap->pixels.size() * 4);
  return static_cast<HBITMAP>(Add(o));
}

COLORREF SetTextColor(HDC dc, COLORREF color) {
  DeviceContext* d = Find(dc);
  if (!d) return CLR_INVALID;
  return std::exchange(d->textColor, color & 0xFFFFFF);
}

COLORREF SetBkColor(HDC dc, COLORREF color) {
  DeviceContext* d = Find(dc);
  if (!d) return CLR_INVALID;
  return std::exchange(d->bkColor, color & 0xFFFFFF);
}

int SetBkMode(HDC dc, int mode) {
  DeviceContext* d = Find(dc);
  if (!d || (mode != TRANSPARENT && mode != OPAQUE)) return 0;
  return std::exchange(d->bkMode, mode);
}

COLORREF SetPixel(HDC dc, int x, int y, COLORREF color) {
  DeviceContext* d = Find(dc);
  if (!d) return CLR_INVALID;
  Plot(*d, x, y, ToPixel(color));
  return color & 0xFFFFFF;
}

COLORREF GetPixel(HDC dc, int x, int y) {
  DeviceContext* d = Find(dc);
  if (!d) return CLR_INVALID;
  x += d->origin.x;
  y += d->origin.y;
  if (x < d->clip.left || x >= d->clip.right || y < d->clip.top || y >= d->clip.bottom) return CLR_INVALID;
  Surface& s = Target(*d);
  return ToColor(s.pixels[static_cast<size_t>(y) * static_cast<size_t>(s.width) + static_cast<size_t>(x)]);
}

int FillRect(HDC dc, const RECT* rect, HBRUSH brush) {
  DeviceContext* d = Find(dc);
  COLORREF color = 0;
  if (!d || !rect || !brush) return 0;
  if (BrushColor(brush, &color)) Fill(*d, *rect, ToPixel(color));
  return 1;
}

int FrameRect(HDC dc, const RECT* rect, HBRUSH brush) {
  DeviceContext* d = Find(dc);
  COLORREF color = 0;
  if (!d || !rect || !BrushColor(brush, &color)) return 0;
  const std::uint32_t p = ToPixel(color);
  const RECT& r = *rect;
  Fill(*d, RECT{r.left, r.top, r.right, r.top + 1}, p);
  Fill(*d, RECT{r.left, r.bottom - 1, r.right, r.bottom}, p);
  Fill(*d, RECT{r.left, r.top, r.left + 1, r.bottom}, p);
  Fill(*d, RECT{r.right - 1, r.top, r.right, r.bottom}, p);
  return 1;
}

BOOL Rectangle(HDC dc, int left, int top, int right, int bottom) {
  DeviceContext* d = Find(dc);
  if (!d) return FALSE;
  COLORREF color = 0;
  if (BrushColor(static_cast<HBRUSH>(d->brush), &color))
    Fill(*d, RECT{left + 1, top + 1, right - 1, bottom - 1}, ToPixel(color));
  Object pen = Resolve(d->pen, Kind::Pen);
  if (!pen.null && pen.style != PS_NULL) {
    const std::uint32_t p = ToPixel(pen.color);
    Fill(*d, RECT{left, top, right, top + 1}, p);
    Fill(*d, RECT{left, bottom - 1, right, bottom}, p);
    Fill(*d, RECT{left, top, left + 1, bottom}, p);
    Fill(*d, RECT{right - 1, top, right, bottom}, p);
  }
  return TRUE;
}

BOOL Ellipse(HDC dc, int left, int top, int right, int bottom) {
  DeviceContext* d = Find(dc);
  if (!d) return FALSE;
  if (right <= left || bottom <= top) return TRUE;
  const double cx = (left + right - 1) / 2.0, cy = (top + bottom - 1) / 2.0;
  const double rx = (right - left) / 2.0, ry = (bottom - top) / 2.0;
  COLORREF fill = 0;
  const bool filled = BrushColor(static_cast<HBRUSH>(d->brush), &fill);
  Object pen = Resolve(d->pen, Kind::Pen);
  const bool outlined = !pen.null && pen.style != PS_NULL;
  for (int y = top; y < bottom; ++y) {
    for (int x = left; x < right; ++x) {
      const double nx = (x - cx) / rx, ny = (y - cy) / ry;
      const double inner_x = (x - cx) / std::max(0.5, rx - 1), inner_y = (y - cy) / std::max(0.5, ry - 1);
      const double dist = nx * nx + ny * ny;
      if (dist > 1.0) continue;
      const bool edge = inner_x * inner_x + inner_y * inner_y > 1.0;
      if (edge && outlined) {
        Plot(*d, x, y, ToPixel(pen.color));
      } else if (filled) {
        Plot(*d, x, y, ToPixel(fill));
      }
    }
  }
  return TRUE;
}

BOOL MoveToEx(HDC dc, int x, int y, POINT* previous) {
  DeviceContext* d = Find(dc);
  if (!d) return FALSE;
  if (previous) *previous = d->position;
  d->position = POINT{x, y};
  return TRUE;
}

BOOL LineTo(HDC dc, int x, int y) {
  DeviceContext* d = Find(dc);
  if (!d) return FALSE;
  Line(*d, d->position.x, d->position.y, x, y);
  d->position = POINT{x, y};
  return TRUE;
}

BOOL PatBlt(HDC dc, int x, int y, int width, int height, DWORD rop) {
  DeviceContext* d = Find(dc);
  if (!d) return FALSE;
  COLORREF color = 0;
  if (rop == WHITENESS)
    color = RGB(255, 255, 255);
  else if (rop == PATCOPY && !BrushColor(static_cast<HBRUSH>(d->brush), &color))
    return TRUE;
  else if (rop != BLACKNESS && rop != PATCOPY)
    return FALSE;
  Fill(*d, RECT{x, y, x + width, y + height}, ToPixel(color));
  return TRUE;
}

BOOL TextOutA(HDC dc, int x, int y, LPCSTR text, int count) {
  return ExtTextOutA(dc, x, y, 0, nullptr, text, count < 0 ? 0 : static_cast<UINT>(count), nullptr);
}

BOOL ExtTextOutA(HDC dc, int x, int y, UINT options, const RECT* rect, LPCSTR text, UINT count, const int*) {
  DeviceContext* d = Find(dc);
  if (!d || (count && !text)) return FALSE;
  if (rect && (options & ETO_OPAQUE)) Fill(*d, *rect, ToPixel(d->bkColor));
  const FontUse f = FontOf(*d);
  DrawLine(*d, f, x, y, text, count, rect && (options & ETO_CLIPPED) ? rect : nullptr);
  return TRUE;
}

BOOL GetTextExtentPoint32A(HDC dc, LPCSTR text, int count, SIZE* size) {
  DeviceContext* d = Find(dc);
  if (!d || !size || count < 0 || (count && !text)) return FALSE;
  const FontUse f = FontOf(*d);
  size->cx = Width(f, text, static_cast<size_t>(count));
  size->cy = f.lineHeight;
  return TRUE;
}

BOOL GetTextMetricsA(HDC dc, TEXTMETRICA* m) {
  DeviceContext* d = Find(dc);
  if (!d || !m) return FALSE;
  const FontUse f = FontOf(*d);
  *m = TEXTMETRICA{};
  m->tmHeight = f.lineHeight;
  m->tmAscent = f.ascent;
  m->tmDescent = f.lineHeight - f.ascent;
  m->tmInternalLeading = f.lineHeight - f.height;
  m->tmAveCharWidth = Advance(f, 'x');
  m->tmMaxCharWidth = Advance(f, 'W');
  m->tmWeight = Resolve(d->font, Kind::Font).bold ? FW_BOLD : FW_NORMAL;
  return TRUE;
}

namespace {

// The lines of a text: CR/LF breaks, and with DT_WORDBREAK words wrapped to
// the width.
std::vector<std::string> Lines(const FontUse& f, const std::string& text, UINT format, int width) {
  std::vector<std::string> lines;
  if (format & DT_SINGLELINE) {
    std::string one;
    for (char c : text)
      if (c != '\r' && c != '\n') one.push_back(c);
    lines.push_back(one);
    return lines;
  }
  size_t start = 0;
  while (start <= text.size()) {
    size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    std::string line = text.substr(start, end - start);
    if (!line.empty() && line.back() == '\r') line.pop_back();
    while ((format & DT_WORDBREAK) && Width(f, line.data(), line.size()) > width) {
      size_t cut = line.size();
      while (cut > 0 && Width(f, line.data(), cut) > width) --cut;
      size_t space = line.rfind(' ', cut);
      size_t take = space != std::string::npos && space > 0 ? space : std::max<size_t>(1, cut);
      lines.push_back(line.substr(0, take));
      line.erase(0, take);
      if (!line.empty() && line[0] == ' ') line.erase(0, 1);
    }
    lines.push_back(line);
    start = end + 1;
  }
  return lines;
}

// A line's mnemonic prefixes taken out: "&&" stands for one ampersand, and
// "&x" underlines x. Gives the index of the underlined character, or npos.
size_t TakePrefixes(std::string& line) {
  std::string plain;
  size_t marked = std::string::npos;
  for (size_t i = 0; i < line.size(); ++i) {
    if (line[i] == '&' && i + 1 < line.size()) {
      ++i;
      if (line[i] != '&') marked = plain.size();
    }
    plain.push_back(line[i]);
  }
  line = std::move(plain);
  return marked;
}

}  // namespace

int DrawTextA(HDC dc, LPCSTR text, int count, LPRECT rect, UINT format) {
  DeviceContext* d = Find(dc);
  if (!d || !rect || !text) return 0;
  const std::string all(text, count < 0 ? std::strlen(text) : static_cast<size_t>(count));
  const FontUse f = FontOf(*d);
  const int width = rect->right - rect->left;
  std::vector<std::string> lines = Lines(f, all, format, width);
  std::vector<size_t> marks(lines.size(), std::string::npos);
  if (!(format & DT_NOPREFIX)) {
    for (size_t i = 0; i < lines.size(); ++i) marks[i] = TakePrefixes(lines[i]);
  }
  const int height = f.lineHeight * static_cast<int>(lines.size());
  if (format & DT_CALCRECT) {
    int widest = 0;
    for (const std::string& l : lines) widest = std::max(widest, Width(f, l.data(), l.size()));
    rect->right = rect->left + widest;
    rect->bottom = rect->top + height;
    return height;
  }
  int y = rect->top;
  if (format & DT_SINGLELINE) {
    if (format & DT_VCENTER)
      y = rect->top + (rect->bottom - rect->top - f.lineHeight) / 2;
    else if (format & DT_BOTTOM)
      y = rect->bottom - f.lineHeight;
  }
  const RECT* clip = (format & DT_NOCLIP) ? nullptr : rect;
  for (size_t i = 0; i < lines.size(); ++i) {
    std::string& line = lines[i];
    if ((format & DT_END_ELLIPSIS) && Width(f, line.data(), line.size()) > width) {
      while (!line.empty() && Width(f, line.data(), line.size()) + Width(f, "...", 3) > width) line.pop_back();
      line += "...";
    }
    const int w = Width(f, line.data(), line.size());
    int x = rect->left;
    if (format & DT_CENTER)
      x = rect->left + (width - w) / 2;
    else if (format & DT_RIGHT)
      x = rect->right - w;
    DrawLine(*d, f, x, y, line.data(), line.size(), clip);
    if (marks[i] < line.size()) {
      // The mnemonic's underline: one pixel under the baseline, across the
      // character's advance, in the text colour.
      const int from = x + Width(f, line.data(), marks[i]);
      const int to = x + Width(f, line.data(), marks[i] + 1);
      RECT under{from, y + f.ascent + 1, to, y + f.ascent + 2};
      if (clip) {
        under.left = std::max(under.left, clip->left);
        under.right = std::min(under.right, clip->right);
        if (under.top < clip->top || under.bottom > clip->bottom) under.right = under.left;
      }
      if (under.right > under.left) Fill(*d, under, ToPixel(d->textColor));
    }
    y += f.lineHeight;
  }
  return height;
}

BOOL StretchBlt(HDC dc, int x, int y, int width, int height, HDC source, int sx, int sy, int sw, int sh, DWORD rop) {
  DeviceContext* d = Find(dc);
  DeviceContext* s = Find(source);
  if (!d || !s || rop != SRCCOPY || width <= 0 || height <= 0 || sw <= 0 || sh <= 0) return d && s && rop == SRCCOPY;
  Surface& from = Target(*s);
  // Copied through a buffer: source and destination may be one surface.
  std::vector<std::uint32_t> row(static_cast<size_t>(width));
  std::vector<std::uint32_t> block(static_cast<size_t>(width) * static_cast<size_t>(height), 0);
  bool any = false;
  std::vector<bool> inside(block.size(), false);
  for (int j = 0; j < height; ++j) {
    const int fy = sy + s->origin.y + static_cast<int>(static_cast<long long>(j) * sh / height);
    if (fy < s->clip.top || fy >= s->clip.bottom) continue;
    for (int i = 0; i < width; ++i) {
      const int fx = sx + s->origin.x + static_cast<int>(static_cast<long long>(i) * sw / width);
      if (fx < s->clip.left || fx >= s->clip.right) continue;
      const size_t at = static_cast<size_t>(j) * static_cast<size_t>(width) + static_cast<size_t>(i);
      block[at] = from.pixels[static_cast<size_t>(fy) * static_cast<size_t>(from.width) + static_cast<size_t>(fx)];
      inside[at] = true;
      any = true;
    }
  }
  if (!any) return TRUE;
  for (int j = 0; j < height; ++j) {
    for (int i = 0; i < width; ++i) {
      const size_t at = static_cast<size_t>(j) * static_cast<size_t>(width) + static_cast<size_t>(i);
      if (inside[at]) Plot(*d, x + i, y + j, block[at]);
    }
  }
  return TRUE;
}

BOOL BitBlt(HDC dc, int x, int y, int width, int height, HDC source, int sx, int sy, DWORD rop) {
  if (rop == BLACKNESS || rop == WHITENESS || rop == PATCOPY) return PatBlt(dc, x, y, width, height, rop);
  return StretchBlt(dc, x, y, width, height, source, sx, sy, width, height, rop);
}
