// The image library (FreeImage) as the engine uses it: only the formats its
// data comes in are enabled (BMP, Targa, PNG, JPEG); every other plugin of
// the library is switched off, so that bytes of any other kind (a ".dds"
// among them: DDS files go through our own reader) never reach it. Every
// user of the library calls Start first.
#pragma once

#include <FreeImage.h>

namespace plImageLibrary {

// Starts the library once and disables the formats the engine does not use.
void Start();
// Whether the format is one the engine reads and writes with the library.
bool IsEnabled(FREE_IMAGE_FORMAT format);

}  // namespace plImageLibrary
