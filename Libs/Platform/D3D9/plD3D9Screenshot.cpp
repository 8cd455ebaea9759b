/*
 * Keeps one copy of the last captured back buffer in a function-local static store and turns it
 * into an image file on request. CaptureFrame sizes the copy, fills it with rows converted to
 * 32-bit ARGB and marks it as pending. A flush writes a pending frame to the path from the
 * environment, and the store's destructor flushes once more at exit. WriteScreenshot uses the same
 * encoder directly and leaves the pending mark alone.
 */
#include "D3D9/plD3D9Screenshot.h"

#include <FreeImage.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "D3D9/plD3D9Format.h"
#include "D3D9/plD3D9Raster.h"
#include "D3D9/plD3D9Surface.h"
#include "D3D9/plImageLibrary.h"
#include "Win32/plWin32Kernel.h"

namespace plD3D9 {

namespace {

bool Write(const PresentedFrame& f, const char* path);

// An empty variable counts as unset. The environment is read on each call, so nothing is cached
// between frames.
const char* ScreenshotPath() {
  const char* path = std::getenv("WENDREL_SCREENSHOT");
  return path && *path ? path : nullptr;
}

void ReportFailedWrite(const char* path) {
  const std::string line = std::string("[Screenshot] cannot write \"") + path + "\"\n";
  OutputDebugStringA(line.c_str());
  const std::string utf8 = plWin32::Cp1252ToUtf8(line.c_str());
  std::fwrite(utf8.data(), 1, utf8.size(), stderr);
}

struct FrameStore {
  PresentedFrame frame;
  bool pending = false;
  int keepers = 0;

  ~FrameStore() { Flush(); }

  // Without a path the frame stays pending, so a later flush can still write it. The mark is
  // cleared before the write, so a failed write is reported once and not tried again until another
  // frame is captured.
  void Flush() {
    const char* path = ScreenshotPath();
    if (!pending || !path) return;
    pending = false;
    if (!Write(frame, path)) ReportFailedWrite(path);
  }
};

FrameStore& Store() {
  static FrameStore store;
  return store;
}

bool Write(const PresentedFrame& f, const char* path) {
  if (!path || f.pixels.empty()) return false;
  plImageLibrary::Start();
  FREE_IMAGE_FORMAT fif = FreeImage_GetFIFFromFilename(path);
  // A format that cannot be written at 24 bits also falls back to PNG; the path keeps its
  // extension.
  if (fif == FIF_UNKNOWN || !FreeImage_FIFSupportsWriting(fif) || !FreeImage_FIFSupportsExportBPP(fif, 24))
    fif = FIF_PNG;
  FIBITMAP* dib = FreeImage_Allocate(static_cast<int>(f.width), static_cast<int>(f.height), 24);
  if (!dib) return false;
  for (UINT y = 0; y < f.height; ++y) {
    // FreeImage keeps its scan lines bottom-up.
    BYTE* line = FreeImage_GetScanLine(dib, static_cast<int>(f.height - 1 - y));
    const D3DCOLOR* in = f.pixels.data() + static_cast<size_t>(y) * f.width;
    for (UINT x = 0; x < f.width; ++x) {
      line[x * 3 + FI_RGBA_RED] = static_cast<BYTE>(in[x] >> 16);
      line[x * 3 + FI_RGBA_GREEN] = static_cast<BYTE>(in[x] >> 8);
      line[x * 3 + FI_RGBA_BLUE] = static_cast<BYTE>(in[x]);
    }
  }
  const bool saved = FreeImage_Save(fif, dib, path, 0) != FALSE;
  FreeImage_Unload(dib);
  return saved;
}

}  // namespace

// Calling Store() here completes the store before the keeper, so a keeper with static storage is
// destroyed first and its destructor still finds the count.
FrameKeeper::FrameKeeper() { ++Store().keepers; }

FrameKeeper::~FrameKeeper() { --Store().keepers; }

bool PresentedFramesWanted() { return Store().keepers > 0 || ScreenshotPath(); }

namespace {

// The rows [top, bottom) of a back buffer's storage as 32-bit ARGB.
void CopyRows(const plD3D9Surface& backBuffer, const BYTE* bits, LONG top, LONG bottom, PresentedFrame& f) {
  const D3DSURFACE_DESC& desc = backBuffer.Desc();
  const UINT bytes = plD3D9Format::BytesPerElement(desc.Format);
  for (LONG y = top; y < bottom; ++y) {
    D3DCOLOR* out = f.pixels.data() + static_cast<size_t>(y) * desc.Width;
    // A surface without storage gives opaque black, so no pixel of an earlier frame remains.
    if (!bits) {
      std::fill(out, out + desc.Width, 0xFF000000);
      continue;
    }
    const BYTE* row = bits + static_cast<size_t>(y) * backBuffer.Pitch();
    if (desc.Format == D3DFMT_A8R8G8B8 || desc.Format == D3DFMT_X8R8G8B8) {
      std::memcpy(out, row, static_cast<size_t>(desc.Width) * 4);
      if (desc.Format == D3DFMT_X8R8G8B8) {
        // Blocks of a fixed count, which the compiler turns into vector code.
        UINT x = 0;
        // A width of 1366 gives 85 blocks up to x = 1360; the loop below handles the last 6
        // pixels.
        for (; x + 16 <= desc.Width; x += 16) {
          D3DCOLOR* block = out + x;
          for (UINT i = 0; i < 16; ++i) block[i] |= 0xFF000000;
        }
        for (; x < desc.Width; ++x) out[x] |= 0xFF000000;
      }
      continue;
    }
    for (UINT x = 0; x < desc.Width; ++x)
      if (!plD3D9Format::DecodeColor(desc.Format, row + x * bytes, &out[x])) out[x] = 0xFF000000;
  }
}

}  // namespace

void CaptureFrame(const plD3D9Surface& backBuffer, plD3D9Rasterizer* rasterizer) {
  FrameStore& store = Store();
  const D3DSURFACE_DESC& desc = backBuffer.Desc();
  PresentedFrame& f = store.frame;
  f.width = desc.Width;
  f.height = desc.Height;
  // The size must be final before the rows are shared out, because each CopyRows call writes
  // through f.pixels.data() and a reallocation would leave its pointers dangling.
  f.pixels.resize(static_cast<size_t>(desc.Width) * desc.Height);
  // The draws held back reach the storage once, before any row is read.
  const BYTE* bits = backBuffer.Bits();
  const auto rows = [&](LONG top, LONG bottom) { CopyRows(backBuffer, bits, top, bottom, f); };
  const LONG height = static_cast<LONG>(desc.Height);
  if (rasterizer)
    rasterizer->ShareRows(0, height, f.pixels.size(), rows);
  else
    rows(0, height);
  store.pending = true;
}

const PresentedFrame& LastPresentedFrame() { return Store().frame; }

bool WriteScreenshot(const char* path) { return Write(Store().frame, path); }

void FlushScreenshot() { Store().Flush(); }

}  // namespace plD3D9
