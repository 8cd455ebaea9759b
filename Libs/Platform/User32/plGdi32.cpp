#include "User32/plGdi32.h"

#include "User32/plUser32Internal.h"

namespace {

constexpr ULONG_PTR kStockObject = 0x7A000000;
constexpr int kDefaultGuiFont = 17;
constexpr int kLastStock = kDefaultGuiFont;

bool IsStock(HGDIOBJ object) {
  ULONG_PTR v = reinterpret_cast<ULONG_PTR>(object);
  return v >= kStockObject && v <= kStockObject + kLastStock;
}

}  // namespace

HGDIOBJ GetStockObject(int index) {
  if ((index < WHITE_BRUSH || index > NULL_BRUSH) && index != kDefaultGuiFont) return nullptr;
  return reinterpret_cast<HGDIOBJ>(kStockObject + static_cast<ULONG_PTR>(index));
}

// Stock objects are never freed; there are no other GDI objects here.
BOOL DeleteObject(HGDIOBJ object) {
  if (IsStock(object)) return TRUE;
  SetLastError(ERROR_INVALID_HANDLE);
  return FALSE;
}

int GetDeviceCaps(HDC, int index) {
  switch (index) {
    case HORZRES: return GetSystemMetrics(SM_CXSCREEN);
    case VERTRES: return GetSystemMetrics(SM_CYSCREEN);
    case BITSPIXEL: return plUser32::GetScreenBitsPerPixel();
    default: return 0;
  }
}
