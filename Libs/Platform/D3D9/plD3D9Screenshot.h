// The last frame the process presented, and the screenshot written from it
// when WENDREL_SCREENSHOT names a file (written when the device goes and at
// exit, in the format of the file's extension, PNG when FreeImage does not
// know it). Present copies the back buffer only while a copy is wanted:
// WENDREL_SCREENSHOT is set, or a FrameKeeper lives.
#pragma once

#include <vector>

#include "D3D9/plD3D9Types.h"

class plD3D9Rasterizer;
class plD3D9Surface;

namespace plD3D9 {

struct PresentedFrame {
  UINT width = 0;
  UINT height = 0;
  // Top row first, 32-bit ARGB.
  std::vector<D3DCOLOR> pixels;
};

// Present keeps a copy of every frame while at least one of these lives
// (the last copy stays afterwards).
class FrameKeeper {
 public:
  FrameKeeper();
  ~FrameKeeper();
  FrameKeeper(const FrameKeeper&) = delete;
  FrameKeeper& operator=(const FrameKeeper&) = delete;
};

// Whether Present keeps a copy of the frame.
bool PresentedFramesWanted();
// Keeps a copy of a back buffer that is being presented; the rows are
// shared out among the rasteriser's threads when there is one.
void CaptureFrame(const plD3D9Surface& backBuffer, plD3D9Rasterizer* rasterizer = nullptr);
// The last frame kept; empty when none was.
const PresentedFrame& LastPresentedFrame();
// Writes the last frame kept (24 bits per pixel); false without a frame or
// when FreeImage cannot write the file.
bool WriteScreenshot(const char* path);
// Writes WENDREL_SCREENSHOT when it is set and a frame was kept since the
// last write; a failed write is reported on the debugger output and on
// standard error.
void FlushScreenshot();

}  // namespace plD3D9
