// The last frame the process presented, and the screenshot written from it
// when WENDREL_SCREENSHOT names a file (written when the device goes and at
// exit, in the format of the file's extension, PNG when FreeImage does not
// know it).
#pragma once

#include <vector>

#include "D3D9/plD3D9Types.h"

class plD3D9Surface;

namespace plD3D9 {

struct PresentedFrame {
  UINT width = 0;
  UINT height = 0;
  // Top row first, 32-bit ARGB.
  std::vector<D3DCOLOR> pixels;
};

// Keeps a copy of a back buffer that is being presented.
void CaptureFrame(const plD3D9Surface& backBuffer);
const PresentedFrame& LastPresentedFrame();
// Writes the last presented frame (24 bits per pixel); false without a frame
// or when FreeImage cannot write the file.
bool WriteScreenshot(const char* path);
// Writes WENDREL_SCREENSHOT when it is set and a frame was presented since
// the last write.
void FlushScreenshot();

}  // namespace plD3D9
