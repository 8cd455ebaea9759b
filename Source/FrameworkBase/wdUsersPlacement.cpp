/*
 * Reads and saves a window rectangle as four keys of an INI section. Reading fills the caller's
 * rectangle first and then judges it, so the rectangle is changed even when a bad one is refused.
 * Saving either writes a small new file or loads the existing one and changes its four keys.
 */
#include "FrameworkBase/wdUsersPlacement.h"

#include <cstdio>

#include "Core/krINI.h"
#include "Core/krIniEditable.h"
#include "Core/krLogChannelManager.h"
#include "Core/krPath.h"
#include "Core/krSafeFile.h"
#include "FrameworkBase/wdLogChannels.h"
#include "User32/plUser32.h"

namespace {

constexpr char kUsersIniName[] = "users.ini";

bool UsersIniPresent() { return FileExists(krString(kUsersIniName), true); }

}  // namespace

bool wdReadUsersPlacement(const char* section, RECT& rect, const char* owner) {
  if (!UsersIniPresent()) return false;
  krINI ini;
  if (!ini.Load(kUsersIniName)) return false;
  // A missing key reads as 0, so a missing section gives zero width and height and is refused
  // below.
  rect.left = ini.GetInt(section, "Left", 0);
  rect.top = ini.GetInt(section, "Top", 0);
  rect.right = ini.GetInt(section, "Right", 0);
  rect.bottom = ini.GetInt(section, "Bottom", 0);
  // Widths and heights are taken in 64 bits: the keys may hold anything.
  const i64 width = static_cast<i64>(rect.right) - rect.left;
  // For example, a left of -2000000000 and a right of 2000000000 give 4000000000, which would
  // overflow 32 bits.
  const i64 height = static_cast<i64>(rect.bottom) - rect.top;
  // A window kept wholly off the screen could never be seen again.
  const bool offScreen = rect.right <= 0 || rect.bottom <= 0 || rect.left >= GetSystemMetrics(SM_CXSCREEN) ||
                         rect.top >= GetSystemMetrics(SM_CYSCREEN);
  if (width <= 0 || height <= 0 || width > 0x7FFF || height > 0x7FFF || offScreen) {
    KR_LOG(wdLOG_EDITOR_WARNING, "[%s] '%s': rectangle %d,%d,%d,%d of [%s] ignored", owner, kUsersIniName,
           static_cast<int>(rect.left), static_cast<int>(rect.top), static_cast<int>(rect.right),
           static_cast<int>(rect.bottom), section);
    return false;
  }
  return true;
}

void wdSaveUsersPlacement(const char* section, const RECT& r) {
  if (!UsersIniPresent()) {
    char text[256];
    const int length = std::snprintf(text, sizeof(text), "[%s]\nLeft = %d \nTop = %d \nRight = %d \nBottom = %d\n",
                                     section, static_cast<int>(r.left), static_cast<int>(r.top),
                                     static_cast<int>(r.right), static_cast<int>(r.bottom));
    // snprintf returns the length the whole text needs, so 256 or more means it was cut and
    // nothing is written.
    if (length > 0 && static_cast<size_t>(length) < sizeof(text)) {
      krWriteFileSafely(kUsersIniName, text, static_cast<u64>(length));
    }
    return;
  }
  krIniEditable ini;
  if (!ini.Load(kUsersIniName)) return;
  ini.SetInt(section, "Left", r.left);
  ini.SetInt(section, "Top", r.top);
  ini.SetInt(section, "Right", r.right);
  ini.SetInt(section, "Bottom", r.bottom);
  // A failed save returns here and leaves the backup alone.
  if (!ini.Save()) return;
  krString backup(ini.GetFileName());
  backup.AppendText(".bak");
  if (FileExists(ini.GetFileName(), false)) std::remove(backup.GetText());
}
