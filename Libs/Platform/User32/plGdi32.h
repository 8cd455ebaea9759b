// The GDI slice: device contexts over 32-bit pixel surfaces, pens, brushes,
// fonts drawn through FreeType (DejaVu Sans), bitmaps and blits. A window's
// device context draws into the surface of its top-level window, clipped to
// the window's own area; a memory device context draws into the bitmap
// selected into it. Pixels are X8R8G8B8, top row first.
#pragma once

#include <cstdint>
#include <vector>

#include "User32/plUser32Dialog.h"
#include "User32/plUser32Types.h"

struct HPEN__;
typedef HPEN__* HPEN;
struct HBITMAP__;
typedef HBITMAP__* HBITMAP;

struct SIZE {
  LONG cx;
  LONG cy;
};

struct TEXTMETRICA {
  LONG tmHeight;
  LONG tmAscent;
  LONG tmDescent;
  LONG tmInternalLeading;
  LONG tmExternalLeading;
  LONG tmAveCharWidth;
  LONG tmMaxCharWidth;
  LONG tmWeight;
};

enum : int {
  PS_SOLID = 0,
  PS_DOT = 2,
  PS_NULL = 5,
};
enum : int {
  WHITE_PEN = 6,
  BLACK_PEN = 7,
  NULL_PEN = 8,
};
enum : int {
  TRANSPARENT = 1,
  OPAQUE = 2,
};
enum : UINT {
  DT_LEFT = 0x0000,
  DT_CENTER = 0x0001,
  DT_RIGHT = 0x0002,
  DT_VCENTER = 0x0004,
  DT_BOTTOM = 0x0008,
  DT_WORDBREAK = 0x0010,
  DT_SINGLELINE = 0x0020,
  DT_NOCLIP = 0x0100,
  DT_CALCRECT = 0x0400,
  DT_NOPREFIX = 0x0800,
  DT_END_ELLIPSIS = 0x8000,
};
enum : UINT {
  ETO_OPAQUE = 0x0002,
  ETO_CLIPPED = 0x0004,
};
enum : DWORD {
  SRCCOPY = 0x00CC0020,
  PATCOPY = 0x00F00021,
  BLACKNESS = 0x00000042,
  WHITENESS = 0x00FF0062,
};
enum : int {
  FW_NORMAL = 400,
  FW_BOLD = 700,
};
// System colours beyond those the dialog slice names.
enum : int {
  COLOR_SCROLLBAR = 0,
  COLOR_BACKGROUND = 1,
  COLOR_ACTIVECAPTION = 2,
  COLOR_MENUTEXT = 7,
  COLOR_WINDOWFRAME = 6,
  COLOR_HIGHLIGHT = 13,
  COLOR_HIGHLIGHTTEXT = 14,
  COLOR_BTNSHADOW = 16,
  COLOR_GRAYTEXT = 17,
  COLOR_BTNTEXT = 18,
  COLOR_BTNHIGHLIGHT = 20,
  COLOR_3DDKSHADOW = 21,
  COLOR_3DLIGHT = 22,
};

constexpr BYTE GetRValue(COLORREF c) { return static_cast<BYTE>(c & 0xFF); }
constexpr BYTE GetGValue(COLORREF c) { return static_cast<BYTE>((c >> 8) & 0xFF); }
constexpr BYTE GetBValue(COLORREF c) { return static_cast<BYTE>((c >> 16) & 0xFF); }
constexpr COLORREF CLR_INVALID = 0xFFFFFFFF;

HGDIOBJ GetStockObject(int index);
BOOL DeleteObject(HGDIOBJ object);
HGDIOBJ SelectObject(HDC dc, HGDIOBJ object);
int GetDeviceCaps(HDC dc, int index);

HPEN CreatePen(int style, int width, COLORREF color);
HBRUSH CreateSolidBrush(COLORREF color);
// Height in pixels (negative: character height, as the platform has it).
HFONT CreateFontA(int height, int width, int escapement, int orientation, int weight, DWORD italic, DWORD underline,
                  DWORD strikeOut, DWORD charSet, DWORD outPrecision, DWORD clipPrecision, DWORD quality,
                  DWORD pitchAndFamily, LPCSTR face);

HDC CreateCompatibleDC(HDC dc);
BOOL DeleteDC(HDC dc);
HBITMAP CreateCompatibleBitmap(HDC dc, int width, int height);
// A bitmap of 32-bit pixels (top row first); bits may be null (black).
HBITMAP CreateBitmap(int width, int height, UINT planes, UINT bitsPerPixel, const void* bits);

COLORREF SetTextColor(HDC dc, COLORREF color);
COLORREF SetBkColor(HDC dc, COLORREF color);
int SetBkMode(HDC dc, int mode);
COLORREF SetPixel(HDC dc, int x, int y, COLORREF color);
COLORREF GetPixel(HDC dc, int x, int y);

int FrameRect(HDC dc, const RECT* rect, HBRUSH brush);
BOOL Rectangle(HDC dc, int left, int top, int right, int bottom);
BOOL Ellipse(HDC dc, int left, int top, int right, int bottom);
BOOL MoveToEx(HDC dc, int x, int y, POINT* previous);
BOOL LineTo(HDC dc, int x, int y);
BOOL PatBlt(HDC dc, int x, int y, int width, int height, DWORD rop);

BOOL TextOutA(HDC dc, int x, int y, LPCSTR text, int count);
BOOL ExtTextOutA(HDC dc, int x, int y, UINT options, const RECT* rect, LPCSTR text, UINT count, const int* dx);
int DrawTextA(HDC dc, LPCSTR text, int count, LPRECT rect, UINT format);
BOOL GetTextExtentPoint32A(HDC dc, LPCSTR text, int count, SIZE* size);
BOOL GetTextMetricsA(HDC dc, TEXTMETRICA* metrics);

BOOL BitBlt(HDC dc, int x, int y, int width, int height, HDC source, int sx, int sy, DWORD rop);
BOOL StretchBlt(HDC dc, int x, int y, int width, int height, HDC source, int sx, int sy, int sw, int sh, DWORD rop);

namespace plGdi {

struct Surface {
  int width = 0;
  int height = 0;
  std::vector<std::uint32_t> pixels;
  std::uint64_t changes = 0;  // counts the DCs released over it
  void Resize(int w, int h, std::uint32_t fill);
};

// A device context drawing into `surface` (not owned) with its client origin
// at `origin` and every drawing clipped to `clip` (surface coordinates).
HDC CreateSurfaceDC(Surface* surface, POINT origin, RECT clip);
bool ReleaseSurfaceDC(HDC dc);
bool IsDC(HDC dc);
// The pixel of a colour and back.
std::uint32_t ToPixel(COLORREF color);
COLORREF ToColor(std::uint32_t pixel);
// The colour a brush paints (system colour brushes and the class background
// convention of a colour index plus one included); false for the null brush.
bool BrushColor(HBRUSH brush, COLORREF* color);
// A bitmap's pixels (for image lists and icons).
const Surface* BitmapSurface(HBITMAP bitmap);
// Loads an image file through FreeImage into a new bitmap.
HBITMAP LoadBitmapFile(const char* path);
// Live objects other than stock ones (leak checks in tests).
size_t ObjectCount();

}  // namespace plGdi
