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

std::atomic<plWin32::TimeSource*> g_timeSource{nullptr};

}  // namespace

void InitializeCriticalSection(LPCRITICAL_SECTION cs) { cs->impl = new std::recursive_mutex; }

// Always through the mutex: a section merely counted while the process had
// one thread would let in a thread started while it is held.
void EnterCriticalSection(LPCRITICAL_SECTION cs) { static_cast<std::recursive_mutex*>(cs->impl)->lock(); }

void LeaveCriticalSection(LPCRITICAL_SECTION cs) { static_cast<std::recursive_mutex*>(cs->impl)->unlock(); }

void DeleteCriticalSection(LPCRITICAL_SECTION cs) {
  delete static_cast<std::recursive_mutex*>(cs->impl);
  cs->impl = nullptr;
}

void OutputDebugStringA(LPCSTR text) {
  if (!text) return;
  DebugOutputState& d = DebugOutput();
  std::lock_guard<std::mutex> guard(d.lock);
  if (d.capturing) d.captured += text;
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
      return std::atoi(line.c_str() + 10) != 0 ? TRUE : FALSE;
    }
  }
  return FALSE;
}

void DebugBreak() {
  if (IsDebuggerPresent()) {
    std::raise(SIGTRAP);
  } else {
    OutputDebugStringA("DebugBreak: no debugger attached\n");
  }
}

void GetLocalTime(SYSTEMTIME* out) {
  if (plWin32::TimeSource* src = g_timeSource.load()) {
    src->LocalTime(out);
    return;
  }
  auto now = std::chrono::system_clock::now();
  std::time_t t = std::chrono::system_clock::to_time_t(now);
  std::tm tm{};
  localtime_r(&t, &tm);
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
  if (plWin32::TimeSource* src = g_timeSource.load()) {
    LONGLONG f = 0;
    if (!src->PerformanceFrequency(&f)) return FALSE;
    out->QuadPart = f;
    return TRUE;
  }
  out->QuadPart = 1000000000LL;  // steady clock in nanoseconds
  return TRUE;
}

BOOL QueryPerformanceCounter(LARGE_INTEGER* out) {
  if (plWin32::TimeSource* src = g_timeSource.load()) {
    out->QuadPart = src->PerformanceCounter();
    return TRUE;
  }
  out->QuadPart =
      std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch()).count();
  return TRUE;
}

void Sleep(DWORD milliseconds) {
  if (plWin32::TimeSource* src = g_timeSource.load()) {
    src->Sleep(milliseconds);
    return;
  }
  std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
}

DWORD GetModuleFileNameA(HMODULE, LPSTR out, DWORD size) {
  if (!out || size == 0) return 0;
  char path[4096];
  ssize_t n = readlink("/proc/self/exe", path, sizeof(path) - 1);
  if (n <= 0) {
    out[0] = 0;
    return 0;
  }
  path[n] = 0;
  std::size_t len = static_cast<std::size_t>(n);
  if (len >= size) len = size - 1;  // truncated like Win32
  std::memcpy(out, path, len);
  out[len] = 0;
  return static_cast<DWORD>(len);
}

void ExitProcess(UINT code) {
  std::fflush(nullptr);
  std::exit(static_cast<int>(code));
}

namespace plWin32 {

void BeginDebugOutputCapture() {
  DebugOutputState& d = DebugOutput();
  std::lock_guard<std::mutex> guard(d.lock);
  d.capturing = true;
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
    if (cp >= 0x80 && cp < 0xA0) cp = kHigh[cp - 0x80] ? kHigh[cp - 0x80] : '?';
    if (cp < 0x80) {
      out += static_cast<char>(cp);
    } else if (cp < 0x800) {
      out += static_cast<char>(0xC0 | (cp >> 6));
      out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
      out += static_cast<char>(0xE0 | (cp >> 12));
      out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (cp & 0x3F));
    }
  }
  return out;
}

void SetTimeSource(TimeSource* source) { g_timeSource.store(source); }

ULONGLONG ReadTimeStampCounter() {
  if (TimeSource* src = g_timeSource.load()) return src->TimeStampCounter();
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<ULONGLONG>(now.tv_sec) * kTimeStampTicksPerSecond + static_cast<ULONGLONG>(now.tv_nsec);
}

}  // namespace plWin32
