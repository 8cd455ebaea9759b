/*
 * Maps a set of Win32 kernel calls onto POSIX and the C++ library: locks, debug text, clocks,
 * sleeping and process calls. Clock reads ask ActiveTimeSource first, which prefers an installed
 * source, then the fixed-step clock, and falls back to the machine's clocks when neither is
 * active. Fixed-step time is a frame count times a step, so it moves on by AdvanceFixedStep and
 * not by the passing of real time. Debug text runs through one locked state shared by the capture
 * functions and the echo to stderr.
 */
#include "Win32/plWin32Kernel.h"

#include <unistd.h>

#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fstream>
#include <mutex>
#include <thread>

namespace {

// Every access to the other fields is made with lock held.
struct DebugOutputState {
  std::mutex lock;
  bool capturing = false;
  std::string captured;
  int echo = -1;  // -1: not read from the environment yet
};

DebugOutputState& DebugOutput() {
  static DebugOutputState* state = new DebugOutputState;  // lives past every static destructor
  return *state;
}

// Not owned: an installed source must outlive its use, including by a thread that loaded the
// pointer just before it was replaced.
std::atomic<plWin32::TimeSource*> g_timeSource{nullptr};

constexpr LONGLONG kNanosecondsPerMs = 1000000;
constexpr DWORD kMaxFixedStepMs = 1000;
// 2001-06-15 12:00:00 UTC: the fixed step's calendar starts at noon.
constexpr std::time_t kFixedStepEpoch = 992606400;

void SleepForReal(DWORD milliseconds) { std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds)); }

// The clocks of a fixed-step run: whole steps since the start.
class FixedStepClock final : public plWin32::TimeSource {
 public:
  bool PerformanceFrequency(LONGLONG* ticksPerSecond) override {
    *ticksPerSecond = 1000 * kNanosecondsPerMs;
    return true;
  }
  LONGLONG PerformanceCounter() override { return ElapsedMs() * kNanosecondsPerMs; }
  ULONGLONG TimeStampCounter() override { return static_cast<ULONGLONG>(ElapsedMs() * kNanosecondsPerMs); }
  void Sleep(DWORD milliseconds) override { SleepForReal(milliseconds); }
  // Uses gmtime_r, so the machine's time zone has no effect. At 61250 ms elapsed the result is
  // 12:01:01 with 250 milliseconds.
  void LocalTime(SYSTEMTIME* out) override {
    const LONGLONG elapsed = ElapsedMs();
    const std::time_t t = kFixedStepEpoch + static_cast<std::time_t>(elapsed / 1000);
    std::tm tm{};
    gmtime_r(&t, &tm);
    *out = SYSTEMTIME{static_cast<WORD>(tm.tm_year + 1900), static_cast<WORD>(tm.tm_mon + 1),
                      static_cast<WORD>(tm.tm_wday),        static_cast<WORD>(tm.tm_mday),
                      static_cast<WORD>(tm.tm_hour),        static_cast<WORD>(tm.tm_min),
                      static_cast<WORD>(tm.tm_sec),         static_cast<WORD>(elapsed % 1000)};
  }

  DWORD Step() const { return m_stepMs.load(); }
  // Clears the frames along with the step: elapsed time is their product, so old frames would be
  // rescaled by the new step.
  void Restart(DWORD stepMs) {
    m_stepMs.store(stepMs);
    m_frames.store(0);
  }
  void Advance() { m_frames.fetch_add(1); }

 private:
  // Three frames of 16 ms give 48, which PerformanceCounter reports as 48000000 ticks.
  LONGLONG ElapsedMs() const { return m_frames.load() * static_cast<LONGLONG>(m_stepMs.load()); }

  std::atomic<DWORD> m_stepMs{0};
  std::atomic<LONGLONG> m_frames{0};
};

// A whole number of milliseconds from 1 to kMaxFixedStepMs, else 0.
DWORD ReadFixedStep() {
  const char* text = std::getenv("WENDREL_FIXED_STEP_MS");
  if (!text || !*text) return 0;
  char* end = nullptr;
  const long ms = std::strtol(text, &end, 10);
  // "16ms" fails because parsing stops at the 'm'; a number too big for long comes back as
  // LONG_MAX and fails the upper bound.
  if (*end != 0 || ms <= 0 || ms > static_cast<long>(kMaxFixedStepMs)) {
    // Runs while FixedClock is still building its static, so the debug output path must not read a
    // clock: that would re-enter the initialization.
    OutputDebugStringA("WENDREL_FIXED_STEP_MS: not a whole number of milliseconds from 1 to 1000; ignored\n");
    return 0;
  }
  return static_cast<DWORD>(ms);
}

// The environment is read on the first call, and the step is set before any other thread can see
// the clock.
FixedStepClock& FixedClock() {
  static FixedStepClock* clock = [] {
    auto* made = new FixedStepClock;  // lives past every static destructor
    made->Restart(ReadFixedStep());
    return made;
  }();
  return *clock;
}

// The source every clock reads: a test's, else the fixed step's, else none
// (the machine's own clocks).
plWin32::TimeSource* ActiveTimeSource() {
  if (plWin32::TimeSource* src = g_timeSource.load()) return src;
  FixedStepClock& fixed = FixedClock();
  return fixed.Step() != 0 ? &fixed : nullptr;
}

}  // namespace

// Recursive because the owning thread may enter a Win32 section again. The mutex lives on the heap
// until DeleteCriticalSection frees it.
void InitializeCriticalSection(LPCRITICAL_SECTION cs) { cs->impl = new std::recursive_mutex; }

// Always through the mutex: a section merely counted while the process had
// one thread would let in a thread started while it is held.
void EnterCriticalSection(LPCRITICAL_SECTION cs) { static_cast<std::recursive_mutex*>(cs->impl)->lock(); }

void LeaveCriticalSection(LPCRITICAL_SECTION cs) { static_cast<std::recursive_mutex*>(cs->impl)->unlock(); }

// No thread may still hold the section or wait for it.
void DeleteCriticalSection(LPCRITICAL_SECTION cs) {
  delete static_cast<std::recursive_mutex*>(cs->impl);
  cs->impl = nullptr;
}

void OutputDebugStringA(LPCSTR text) {
  if (!text) return;
  DebugOutputState& d = DebugOutput();
  std::lock_guard<std::mutex> guard(d.lock);
  // The capture keeps the Windows-1252 bytes as given; only the echo is converted.
  if (d.capturing) d.captured += text;
  // An earlier SetDebugOutputEcho has already settled the value, and the environment is then not
  // consulted.
  if (d.echo < 0) {
    const char* env = std::getenv("WENDREL_DEBUG_OUTPUT");
    d.echo = (env && std::strcmp(env, "1") == 0) ? 1 : 0;
  }
  if (d.echo) {
    std::string utf8 = plWin32::Cp1252ToUtf8(text);
    std::fwrite(utf8.data(), 1, utf8.size(), stderr);
  }
}

BOOL IsDebuggerPresent() {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.rfind("TracerPid:", 0) == 0) {
      // Skips the 10 characters of "TracerPid:"; atoi passes over the blank that follows. The
      // kernel writes 0 when nothing traces the process.
      return std::atoi(line.c_str() + 10) != 0 ? TRUE : FALSE;
    }
  }
  return FALSE;
}

void DebugBreak() {
  // Without a debugger, SIGTRAP would by default end the process.
  if (IsDebuggerPresent()) {
    std::raise(SIGTRAP);
  } else {
    OutputDebugStringA("DebugBreak: no debugger attached\n");
  }
}

void GetLocalTime(SYSTEMTIME* out) {
  if (plWin32::TimeSource* src = ActiveTimeSource()) {
    src->LocalTime(out);
    return;
  }
  auto now = std::chrono::system_clock::now();
  std::time_t t = std::chrono::system_clock::to_time_t(now);
  std::tm tm{};
  localtime_r(&t, &tm);
  // Taken from the same reading as the seconds; a second reading could fall in the next second and
  // pair badly with them.
  auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch()).count() % 1000;
  out->wYear = static_cast<WORD>(tm.tm_year + 1900);
  out->wMonth = static_cast<WORD>(tm.tm_mon + 1);
  out->wDayOfWeek = static_cast<WORD>(tm.tm_wday);
  out->wDay = static_cast<WORD>(tm.tm_mday);
  out->wHour = static_cast<WORD>(tm.tm_hour);
  out->wMinute = static_cast<WORD>(tm.tm_min);
  out->wSecond = static_cast<WORD>(tm.tm_sec);
  out->wMilliseconds = static_cast<WORD>(ms);
}

BOOL QueryPerformanceFrequency(LARGE_INTEGER* out) {
  if (plWin32::TimeSource* src = ActiveTimeSource()) {
    LONGLONG f = 0;
    if (!src->PerformanceFrequency(&f)) return FALSE;
    out->QuadPart = f;
    return TRUE;
  }
  out->QuadPart = 1000000000LL;  // steady clock in nanoseconds
  return TRUE;
}

BOOL QueryPerformanceCounter(LARGE_INTEGER* out) {
  if (plWin32::TimeSource* src = ActiveTimeSource()) {
    out->QuadPart = src->PerformanceCounter();
    return TRUE;
  }
  out->QuadPart =
      std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch()).count();
  return TRUE;
}

void Sleep(DWORD milliseconds) {
  // Asks only for an installed source: a fixed-step run sleeps for real while its clocks stand
  // still.
  if (plWin32::TimeSource* src = g_timeSource.load()) {
    src->Sleep(milliseconds);
    return;
  }
  SleepForReal(milliseconds);
}

DWORD GetModuleFileNameA(HMODULE, LPSTR out, DWORD size) {
  if (!out || size == 0) return 0;
  char path[4096];
  // readlink writes no terminator, so one byte is held back for it.
  ssize_t n = readlink("/proc/self/exe", path, sizeof(path) - 1);
  if (n <= 0) {
    out[0] = 0;
    return 0;
  }
  path[n] = 0;
  std::size_t len = static_cast<std::size_t>(n);
  // A 20-byte path with size 10 yields 9 bytes, a terminator at index 9 and a result of 9.
  if (len >= size) len = size - 1;  // truncated like Win32
  std::memcpy(out, path, len);
  out[len] = 0;
  return static_cast<DWORD>(len);
}

void ExitProcess(UINT code) {
  std::fflush(nullptr);
  // Runs the static destructors, which may still log or read the fixed clock; both objects are
  // therefore left undestroyed.
  std::exit(static_cast<int>(code));
}

namespace plWin32 {

void BeginDebugOutputCapture() {
  DebugOutputState& d = DebugOutput();
  std::lock_guard<std::mutex> guard(d.lock);
  d.capturing = true;
  // Drops whatever an earlier capture held, so captures do not nest.
  d.captured.clear();
}

std::string EndDebugOutputCapture() {
  DebugOutputState& d = DebugOutput();
  std::lock_guard<std::mutex> guard(d.lock);
  d.capturing = false;
  return std::move(d.captured);
}

void SetDebugOutputEcho(bool echo) {
  DebugOutputState& d = DebugOutput();
  std::lock_guard<std::mutex> guard(d.lock);
  d.echo = echo ? 1 : 0;
}

std::string PeekDebugOutputCapture() {
  DebugOutputState& d = DebugOutput();
  std::lock_guard<std::mutex> guard(d.lock);
  return d.captured;
}

std::string Cp1252ToUtf8(const char* text) {
  // Code points of 0x80..0x9F in Windows-1252 (0 where undefined).
  static const unsigned short kHigh[32] = {0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
                                           0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0,      0x017D, 0,
                                           0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
                                           0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178};
  std::string out;
  if (!text) return out;
  for (const unsigned char* p = reinterpret_cast<const unsigned char*>(text); *p; ++p) {
    unsigned cp = *p;
    // Undefined bytes become '?'. From 0xA0 up, byte and code point are equal.
    if (cp >= 0x80 && cp < 0xA0) cp = kHigh[cp - 0x80] ? kHigh[cp - 0x80] : '?';
    if (cp < 0x80) {
      out += static_cast<char>(cp);
    } else if (cp < 0x800) {
      out += static_cast<char>(0xC0 | (cp >> 6));
      out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
      // Three bytes suffice for the table's largest values: 0x80 maps to 0x20AC and comes out as
      // E2 82 AC.
      out += static_cast<char>(0xE0 | (cp >> 12));
      out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (cp & 0x3F));
    }
  }
  return out;
}

void SetTimeSource(TimeSource* source) { g_timeSource.store(source); }

DWORD GetFixedStepMs() { return FixedClock().Step(); }

// Frames count even with a step of 0, but elapsed time then stays 0.
void AdvanceFixedStep() { FixedClock().Advance(); }

void SetFixedStepForTest(int stepMs) {
  // Negative reads the environment again, 0 turns the fixed step off; either way time restarts at
  // zero.
  FixedClock().Restart(stepMs < 0 ? ReadFixedStep() : static_cast<DWORD>(stepMs));
}

LONGLONG CurrentCalendarTime() {
  if (ActiveTimeSource()) {
    SYSTEMTIME now{};
    GetLocalTime(&now);
    std::tm tm{};
    tm.tm_year = now.wYear - 1900;
    tm.tm_mon = now.wMonth - 1;
    tm.tm_mday = now.wDay;
    tm.tm_hour = now.wHour;
    tm.tm_min = now.wMinute;
    tm.tm_sec = now.wSecond;
    // Reads the source's local fields as UTC, undoing the fixed clock's gmtime_r: a fresh
    // fixed-step run gives exactly kFixedStepEpoch. Milliseconds are dropped.
    return static_cast<LONGLONG>(timegm(&tm));
  }
  return static_cast<LONGLONG>(std::time(nullptr));
}

ULONGLONG ReadTimeStampCounter() {
  if (TimeSource* src = ActiveTimeSource()) return src->TimeStampCounter();
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  // Nanoseconds are added unscaled, so the count runs evenly only if kTimeStampTicksPerSecond is
  // 1000000000.
  return static_cast<ULONGLONG>(now.tv_sec) * kTimeStampTicksPerSecond + static_cast<ULONGLONG>(now.tv_nsec);
}

}  // namespace plWin32
