// Kernel slice of our Win32 layer: critical sections, debugger output,
// local time, performance counter, sleep, module file name, process exit.
#pragma once

#include <string>

#include "Win32/plWin32Types.h"

// A recursive lock, re-entrant for the owning thread like the Win32 one.
// A recursive section: its owner may enter again; every other thread waits.
struct CRITICAL_SECTION {
  void* impl = nullptr;
};
typedef CRITICAL_SECTION* LPCRITICAL_SECTION;

void InitializeCriticalSection(LPCRITICAL_SECTION cs);
void EnterCriticalSection(LPCRITICAL_SECTION cs);
void LeaveCriticalSection(LPCRITICAL_SECTION cs);
void DeleteCriticalSection(LPCRITICAL_SECTION cs);

// Debugger output: kept in memory while a capture runs, copied to standard
// error (as UTF-8) when WENDREL_DEBUG_OUTPUT=1 is set in the environment.
void OutputDebugStringA(LPCSTR text);
BOOL IsDebuggerPresent();
// Breaks into an attached debugger; without one it only notes the request.
void DebugBreak();

void GetLocalTime(SYSTEMTIME* out);
BOOL QueryPerformanceCounter(LARGE_INTEGER* out);
BOOL QueryPerformanceFrequency(LARGE_INTEGER* out);
void Sleep(DWORD milliseconds);

// Full path of the running executable; answers the length copied (0 on failure).
DWORD GetModuleFileNameA(HMODULE module, LPSTR out, DWORD size);

[[noreturn]] void ExitProcess(UINT code);

namespace plWin32 {

// Test hooks for the debugger output.
void BeginDebugOutputCapture();
std::string EndDebugOutputCapture();
std::string PeekDebugOutputCapture();
// Overrides the WENDREL_DEBUG_OUTPUT setting for this process.
void SetDebugOutputEcho(bool echo);

// Windows-1252 engine text to UTF-8 for the terminal.
std::string Cp1252ToUtf8(const char* text);

// Time sources. Tests install a fake source so nothing sleeps for real;
// null restores the machine's own clocks.
struct TimeSource {
  virtual ~TimeSource() = default;
  virtual bool PerformanceFrequency(LONGLONG* ticksPerSecond) = 0;
  virtual LONGLONG PerformanceCounter() = 0;
  virtual ULONGLONG TimeStampCounter() = 0;
  virtual void Sleep(DWORD milliseconds) = 0;
  virtual void LocalTime(SYSTEMTIME* out) = 0;
};
void SetTimeSource(TimeSource* source);

// The fixed step of test runs: with WENDREL_FIXED_STEP_MS=N (a whole number
// from 1 to 1000) in the environment, every clock of this layer (the
// performance counter, the time-stamp counter and so the tick count, and the
// local time) stands still within a frame and moves on by exactly N ms at
// each AdvanceFixedStep, which the message loop calls once a frame; the local
// time starts from a fixed date, the same in every time zone. Frame k of a
// run then sees the same times on any machine at any load. Sleep still
// sleeps. A time source a test installs comes first. Without the setting
// (or with a bad value, which is said on the debugger output and ignored)
// the machine's clocks run as they are.
DWORD GetFixedStepMs();
void AdvanceFixedStep();
// Test hook: replaces the environment's value (0: no fixed step) and starts
// the fixed clocks again from 0; -1 reads the environment again.
void SetFixedStepForTest(int stepMs);

// The calendar time in seconds since 1970, through the same clocks as
// GetLocalTime (the fixed date under the fixed step).
LONGLONG CurrentCalendarTime();

// The time-stamp counter. Ours counts nanoseconds of the monotonic clock, so
// its rate is known without a measurement (a serialising CPUID + RDTSC costs
// microseconds in a virtual machine, and the processor's rate is not
// published). Through the installed time source, if any.
constexpr ULONGLONG kTimeStampTicksPerSecond = 1000000000ULL;
ULONGLONG ReadTimeStampCounter();

}  // namespace plWin32
