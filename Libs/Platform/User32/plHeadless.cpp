#include "User32/plHeadless.h"

#include <cstdlib>

#include "User32/plUser32.h"
#include "Win32/plWin32Kernel.h"

namespace plUser32 {

namespace {

struct Headless {
  int limit = -1;  // -1: not read yet
  int count = 0;
};

Headless& State() {
  static Headless state;
  return state;
}

// A positive whole number, else 0.
int ReadLimit() {
  const char* text = std::getenv("WENDREL_FRAMES");
  if (!text || !*text) return 0;
  char* end = nullptr;
  long n = std::strtol(text, &end, 10);
  if (*end != 0 || n <= 0 || n > 0x7FFFFFFF) {
    OutputDebugStringA("WENDREL_FRAMES: not a positive number; ignored\n");
    return 0;
  }
  return static_cast<int>(n);
}

HWND MainWindow() {
  for (HWND hwnd : ListWindows())
    if (IsWindow(hwnd) && !GetParent(hwnd)) return hwnd;
  return nullptr;
}

}  // namespace

int GetIdleFrameLimit() {
  Headless& s = State();
  if (s.limit < 0) s.limit = ReadLimit();
  return s.limit;
}

void SetIdleFrameLimit(int frames) { State().limit = frames < 0 ? -1 : frames; }

int GetIdleFrameCount() { return State().count; }

void ResetIdleFrameCount() { State().count = 0; }

void CountIdleFrame() {
  Headless& s = State();
  const int limit = GetIdleFrameLimit();
  if (limit <= 0) return;
  if (++s.count != limit) return;
  if (HWND main = MainWindow()) PostMessageA(main, WM_CLOSE, 0, 0);
}

}  // namespace plUser32
