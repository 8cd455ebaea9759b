#include "User32/plHeadless.h"

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>

#include "User32/plDisplay.h"
#include "User32/plUser32.h"
#include "Win32/plWin32Kernel.h"

namespace plUser32 {

namespace {

struct Headless {
  int limit = -1;  // -1: not read yet
  bool fromEnvironment = true;
  int count = 0;
  bool pacing = false;  // headless with no limit: set up and announced
};

// Headless with no frame limit nothing is shown and no input arrives: the
// loop runs at most this many idle frames a second, and an interrupt or
// termination request closes the main window as WM_CLOSE would.
constexpr int kPacedFrameMs = 100;

// The write end is used by the signal handler, which may run on any thread.
int g_wakePipe[2] = {-1, -1};
volatile std::sig_atomic_t g_endRequested = 0;

void OnEndRequest(int) {
  const int savedErrno = errno;
  g_endRequested = 1;
  if (g_wakePipe[1] >= 0) {
    const char byte = 1;
    [[maybe_unused]] const ssize_t ignored = write(g_wakePipe[1], &byte, 1);
  }
  errno = savedErrno;
}

bool StartPacing() {
  if (!CatchEndRequests()) return false;
  std::fputs(
      "Running headless: nothing is shown. End the program with Ctrl+C (or SIGTERM); "
      "WENDREL_FRAMES=N ends it after N frames.\n",
      stderr);
  std::fflush(stderr);
  return true;
}

// Waits up to one paced frame for an end request; true when one came.
bool WaitForEndRequest() {
  pollfd wake{g_wakePipe[0], POLLIN, 0};
  while (poll(&wake, 1, kPacedFrameMs) < 0 && errno == EINTR) {
  }
  char drain[16];
  while (read(g_wakePipe[0], drain, sizeof(drain)) > 0) {
  }
  return g_endRequested != 0;
}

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

bool CatchEndRequests() {
  static bool caught = false;
  if (caught) return true;
  if (pipe2(g_wakePipe, O_CLOEXEC | O_NONBLOCK) != 0) return false;
  struct sigaction action {};
  action.sa_handler = OnEndRequest;
  // A second request, while the shut-down runs, ends the process at once.
  action.sa_flags = SA_RESETHAND;
  sigemptyset(&action.sa_mask);
  for (int signal : {SIGINT, SIGTERM, SIGHUP}) sigaction(signal, &action, nullptr);
  caught = true;
  return true;
}

bool TakeEndRequest() {
  if (!g_endRequested) return false;
  g_endRequested = 0;
  return true;
}

void PaceIdleFrame() {
  Headless& s = State();
  if (!s.pacing) s.pacing = StartPacing();
  if (!s.pacing || QueuedMessageCount() != 0 || !WaitForEndRequest() || !TakeEndRequest()) return;
  if (HWND main = MainWindow()) PostMessageA(main, WM_CLOSE, 0, 0);
}

int GetIdleFrameLimit() {
  Headless& s = State();
  if (s.limit < 0) s.limit = ReadLimit();
  return s.limit;
}

void SetIdleFrameLimit(int frames) {
  State().limit = frames < 0 ? -1 : frames;
  State().fromEnvironment = frames < 0;
}

int GetIdleFrameCount() { return State().count; }

void ResetIdleFrameCount() { State().count = 0; }

void CountIdleFrame() {
  plWin32::AdvanceFixedStep();
  Headless& s = State();
  // An end request closes the main window in every mode.
  if (TakeEndRequest()) {
    if (HWND main = MainWindow()) PostMessageA(main, WM_CLOSE, 0, 0);
    return;
  }
  const int limit = GetIdleFrameLimit();
  if (limit <= 0) {
    if (s.fromEnvironment && !DisplayWanted()) PaceIdleFrame();
    return;
  }
  if (++s.count != limit) return;
  if (HWND main = MainWindow()) PostMessageA(main, WM_CLOSE, 0, 0);
}

}  // namespace plUser32
