// Unhandled-exception slice of the Win32 layer. Fatal signals (SIGSEGV,
// SIGBUS, SIGFPE, SIGILL, SIGABRT) are turned into an exception record and a
// processor context and handed to the filter set with
// SetUnhandledExceptionFilter; the handlers run on an alternate signal stack
// so that a stack overflow still reaches the filter. The alternate stack
// belongs to a thread: the thread that sets the filter gets one, and every
// other thread calls plWin32::PrepareThreadSignalStack first thing. A failed
// system call of this set-up is reported, with its name, on standard error
// and the debugger output.
//
// Register mapping from the x86-64 signal context:
//   Eax..Edi       low 32 bits of RAX, RBX, RCX, RDX, RSI, RDI
//   EFlags         EFLAGS
//   Eip, Ebp, Esp  RIP, RBP, RSP, pointer-sized: they are addresses that the
//                  filter may read memory at.
#pragma once

#include "Win32/plWin32Types.h"

typedef std::size_t SIZE_T;

// Exception codes.
constexpr DWORD EXCEPTION_DATATYPE_MISALIGNMENT = 0x80000002u;
constexpr DWORD EXCEPTION_BREAKPOINT = 0x80000003u;
constexpr DWORD EXCEPTION_SINGLE_STEP = 0x80000004u;
constexpr DWORD EXCEPTION_ACCESS_VIOLATION = 0xC0000005u;
constexpr DWORD EXCEPTION_IN_PAGE_ERROR = 0xC0000006u;
constexpr DWORD EXCEPTION_ILLEGAL_INSTRUCTION = 0xC000001Du;
constexpr DWORD EXCEPTION_NONCONTINUABLE_EXCEPTION = 0xC0000025u;
constexpr DWORD EXCEPTION_INVALID_DISPOSITION = 0xC0000026u;
constexpr DWORD EXCEPTION_ARRAY_BOUNDS_EXCEEDED = 0xC000008Cu;
constexpr DWORD EXCEPTION_FLT_DENORMAL_OPERAND = 0xC000008Du;
constexpr DWORD EXCEPTION_FLT_DIVIDE_BY_ZERO = 0xC000008Eu;
constexpr DWORD EXCEPTION_FLT_INEXACT_RESULT = 0xC000008Fu;
constexpr DWORD EXCEPTION_FLT_INVALID_OPERATION = 0xC0000090u;
constexpr DWORD EXCEPTION_FLT_OVERFLOW = 0xC0000091u;
constexpr DWORD EXCEPTION_FLT_STACK_CHECK = 0xC0000092u;
constexpr DWORD EXCEPTION_FLT_UNDERFLOW = 0xC0000093u;
constexpr DWORD EXCEPTION_INT_DIVIDE_BY_ZERO = 0xC0000094u;
constexpr DWORD EXCEPTION_INT_OVERFLOW = 0xC0000095u;
constexpr DWORD EXCEPTION_PRIV_INSTRUCTION = 0xC0000096u;
constexpr DWORD EXCEPTION_STACK_OVERFLOW = 0xC00000FDu;
// What abort() raises (SIGABRT).
constexpr DWORD STATUS_FATAL_APP_EXIT = 0x40000015u;

constexpr DWORD EXCEPTION_NONCONTINUABLE = 0x1u;
constexpr DWORD EXCEPTION_MAXIMUM_PARAMETERS = 15;

// Filter answers.
constexpr LONG EXCEPTION_EXECUTE_HANDLER = 1;
constexpr LONG EXCEPTION_CONTINUE_SEARCH = 0;
constexpr LONG EXCEPTION_CONTINUE_EXECUTION = -1;

// Context flags.
constexpr DWORD CONTEXT_i386 = 0x00010000u;
constexpr DWORD CONTEXT_CONTROL = CONTEXT_i386 | 0x1u;
constexpr DWORD CONTEXT_INTEGER = CONTEXT_i386 | 0x2u;
constexpr DWORD CONTEXT_SEGMENTS = CONTEXT_i386 | 0x4u;
constexpr DWORD CONTEXT_FULL = CONTEXT_CONTROL | CONTEXT_INTEGER | CONTEXT_SEGMENTS;

struct EXCEPTION_RECORD {
  DWORD ExceptionCode;
  DWORD ExceptionFlags;
  EXCEPTION_RECORD* ExceptionRecord;
  void* ExceptionAddress;
  DWORD NumberParameters;
  // Access violation: [0] 0 read / 1 write, [1] the inaccessible address.
  ULONG_PTR ExceptionInformation[EXCEPTION_MAXIMUM_PARAMETERS];
};
typedef EXCEPTION_RECORD* PEXCEPTION_RECORD;

struct CONTEXT {
  DWORD ContextFlags;
  // CONTEXT_INTEGER
  DWORD Edi;
  DWORD Esi;
  DWORD Ebx;
  DWORD Edx;
  DWORD Ecx;
  DWORD Eax;
  // CONTEXT_CONTROL
  ULONG_PTR Ebp;
  ULONG_PTR Eip;
  DWORD EFlags;
  ULONG_PTR Esp;
};
typedef CONTEXT* PCONTEXT;

struct EXCEPTION_POINTERS {
  PEXCEPTION_RECORD ExceptionRecord;
  PCONTEXT ContextRecord;
};
typedef EXCEPTION_POINTERS* PEXCEPTION_POINTERS;

typedef LONG (*LPTOP_LEVEL_EXCEPTION_FILTER)(EXCEPTION_POINTERS* info);

// Sets the filter and answers the previous one. A filter installs the signal
// handlers; null restores the handlers that were there before. When the
// filter answers EXCEPTION_CONTINUE_EXECUTION the faulting code runs again;
// any other answer restores the default action and raises the signal again,
// so the process dies as it would have without the filter.
LPTOP_LEVEL_EXCEPTION_FILTER SetUnhandledExceptionFilter(LPTOP_LEVEL_EXCEPTION_FILTER filter);

HANDLE GetCurrentProcess();
// Copies size bytes at base; fails (FALSE, nothing read) when any of them is
// unreadable. Never faults, so it may be used from the filter.
BOOL ReadProcessMemory(HANDLE process, const void* base, void* buffer, SIZE_T size, SIZE_T* bytesRead);

namespace plWin32 {

// Gives the calling thread an alternate signal stack of its own (kept until
// the thread ends), so that a stack overflow on it still reaches the filter.
// A thread that has one large enough keeps it. False, with the failed call
// reported, when it could not be set.
bool PrepareThreadSignalStack();

// Fills the exception record and context for a signal; answers false for a
// signal that is not one of the handled five. The two last arguments are the
// handler's siginfo_t and ucontext_t.
bool TranslateSignal(int signal, const void* sigInfo, const void* userContext, EXCEPTION_RECORD* record,
                     CONTEXT* context);

}  // namespace plWin32
