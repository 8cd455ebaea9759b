#include "User32/plHeadless.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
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

// The frame counter's file: not looked up yet, or none.
constexpr int kCounterUnread = -2;
constexpr int kNoCounter = -1;

struct Headless {
  int limit = -1;  // -1: not read yet
  bool fromEnvironment = true;
  int count = 0;
  bool pacing = false;  // headless with no limit: set up and announced
  int counterFd = kCounterUnread;
  long long frames = 0;  // idle frames ended since the start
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

// The file WENDREL_FRAME_COUNTER names, opened once for writing; kNoCounter
// without the setting or when it is not a regular file that can be written.
int OpenFrameCounter() {
  const char* path = std::getenv("WENDREL_FRAME_COUNTER");
  if (!path || !*path) return kNoCounter;
  // Non-blocking and no link followed: a FIFO or a device is refused below
  // instead of stalling the frame.
  const int fd = open(path, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK, 0644);
  struct stat info {};
  if (fd >= 0 && fstat(fd, &info) == 0 && S_ISREG(info.st_mode)) return fd;
  if (fd >= 0) close(fd);
  OutputDebugStringA("WENDREL_FRAME_COUNTER: not a regular file that can be written; ignored\n");
  return kNoCounter;
}

// Writes the process id and the number of idle frames ended so far over
// the counter file's one line, in place (a fixed width, so a reader never
// sees a longer earlier line's tail). The id tells a reader whose count it
// reads when one run follows another.
void PublishFrameCount(Headless& s) {
  if (s.counterFd == kCounterUnread) s.counterFd = OpenFrameCounter();
  if (s.counterFd < 0) return;
  char line[40];
  const int length = std::snprintf(line, sizeof(line), "%10d %20lld\n", static_cast<int>(getpid()), s.frames);
  if (length <= 0 || pwrite(s.counterFd, line, static_cast<size_t>(length), 0) != length) {
    OutputDebugStringA("WENDREL_FRAME_COUNTER: the count could not be written; no longer kept\n");
    close(s.counterFd);
    s.counterFd = kNoCounter;
  }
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
  ++s.frames;
  PublishFrameCount(s);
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
