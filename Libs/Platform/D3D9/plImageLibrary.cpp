/*
 * Starts FreeImage once per process, even when several threads call Start together: call_once
 * holds the others back until the loop has set every plugin on or off as IsEnabled answers.
 */
#include "D3D9/plImageLibrary.h"

#include <mutex>

namespace plImageLibrary {

bool IsEnabled(FREE_IMAGE_FORMAT format) {
  switch (format) {
    case FIF_BMP:
    case FIF_TARGA:
    case FIF_PNG:
    case FIF_JPEG:
      return true;
    default:
      return false;
  }
}

void Start() {
  static std::once_flag once;
  std::call_once(once, [] {
    FreeImage_Initialise(FALSE);
    const int count = FreeImage_GetFIFCount();
    for (int i = 0; i < count; ++i) {
      const FREE_IMAGE_FORMAT format = static_cast<FREE_IMAGE_FORMAT>(i);
      FreeImage_SetPluginEnabled(format, IsEnabled(format) ? TRUE : FALSE);
    }
  });
}

}  // namespace plImageLibrary
