/*
 * Fills the process-wide display record with the desktop's colour depth, and frees the situation
 * paths it owns.
 */
#include "FrameworkBase/fwkDisplaySettings.h"

#include "Core/krMem.h"
#include "User32/plGdi32.h"
#include "User32/plUser32.h"

namespace {

u32 DesktopBitsPerPixel() {
  HDC screen = GetDC(nullptr);
  int bits = GetDeviceCaps(screen, BITSPIXEL);
  ReleaseDC(nullptr, screen);
  return bits > 0 ? static_cast<u32>(bits) : 0;
}

}  // namespace

fwkDisplaySettings g_DisplaySettings;

fwkDisplaySettings::fwkDisplaySettings() {
  const u32 bits = DesktopBitsPerPixel();
  m_current.m_bitsPerPixel = bits;
  m_requested.m_bitsPerPixel = bits;
}

fwkDisplaySettings::~fwkDisplaySettings() { FreePaths(); }

// Both the frame window's destructor and this record's own call this, so the pointers must be null
// after the first call.
void fwkDisplaySettings::FreePaths() {
  KR_DELETE(m_pLevelArchivePath);
  m_pLevelArchivePath = nullptr;
  KR_DELETE(m_pSituationPath);
  m_pSituationPath = nullptr;
}
