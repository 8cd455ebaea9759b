#include "Win32/plWin32Exception.h"

#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/uio.h>
#include <ucontext.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "Win32/plWin32Kernel.h"

namespace {

constexpr int kSignals[] = {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT};
constexpr int kSignalCount = sizeof(kSignals) / sizeof(kSignals[0]);

// A fault this close to the stack pointer is taken for a stack overflow.
constexpr ULONG_PTR kStackOverflowReach = 64 * 1024;
constexpr std::size_t kAltStackSize = 256 * 1024;

constinit std::atomic<LPTOP_LEVEL_EXCEPTION_FILTER> g_filter{nullptr};
constinit std::atomic<int> g_inHandler{0};
constinit bool g_installed = false;
constinit struct sigaction g_previous[kSignalCount] = {};
constinit stack_t g_previousStack = {};
constinit void* g_altStack = nullptr;  // kept for the whole process once mapped

// A system call of the signal set-up failed: its name and the reason go to
// standard error and to the debugger output, like the other platform reports.
void NoteFailedCall(const char* call) {
  // Without allocating: the failure may be that memory ran out.
  const int error = errno;
  char line[256];
  const int n = std::snprintf(line, sizeof(line), "[plWin32Exception] %s failed: %s\n", call, std::strerror(error));
  if (n > 0) std::fwrite(line, 1, std::min<std::size_t>(static_cast<std::size_t>(n), sizeof(line) - 1), stderr);
  OutputDebugStringA(line);
  errno = error;
}

void* MapAltStack() {
  void* mem = mmap(nullptr, kAltStackSize, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (mem == MAP_FAILED) {
    NoteFailedCall("mmap");
    return nullptr;
  }
  return mem;
}

// Makes the calling thread's alternate stack the given one, or disables it
// when the given one is disabled.
bool SetAltStack(const stack_t& wanted) {
  stack_t stack;
  std::memset(&stack, 0, sizeof(stack));
  if (wanted.ss_flags & SS_DISABLE) {
    stack.ss_flags = SS_DISABLE;
  } else {
    stack.ss_sp = wanted.ss_sp;
    stack.ss_size = wanted.ss_size;
  }
  if (sigaltstack(&stack, nullptr) == 0) return true;
  NoteFailedCall("sigaltstack");
  return false;
}

// The alternate stack of a thread other than the one that installed the
// handlers: mapped on the thread's first call, given back when it ends (the
// stack it replaced, if any, is put back first).
// Each thread's alternate signal stack. The record is a plain thread-local
// (nothing for the C library to register at its first use, which would need
// memory that a thread started under pressure may not get); a thread key
// gives the stack back when the thread ends.
struct ThreadSignalStack {
  void* m_stack;
  stack_t m_replaced;
};
thread_local ThreadSignalStack t_signalStack;

void ReleaseThreadSignalStack(void* record) {
  ThreadSignalStack* s = static_cast<ThreadSignalStack*>(record);
  if (!s->m_stack) return;
  stack_t current;
  if (sigaltstack(nullptr, &current) == 0 && current.ss_sp == s->m_stack) SetAltStack(s->m_replaced);
  munmap(s->m_stack, kAltStackSize);
  s->m_stack = nullptr;
}

pthread_key_t g_signalStackKey;
bool g_signalStackKeyMade = false;

bool MakeSignalStackKey() {
  static pthread_once_t once = PTHREAD_ONCE_INIT;
  pthread_once(&once,
               [] { g_signalStackKeyMade = pthread_key_create(&g_signalStackKey, ReleaseThreadSignalStack) == 0; });
  if (!g_signalStackKeyMade) NoteFailedCall("pthread_key_create");
  return g_signalStackKeyMade;
}

bool PrepareSignalStack(ThreadSignalStack& s) {
  if (s.m_stack) return true;
  stack_t current;
  if (sigaltstack(nullptr, &current) != 0) {
    NoteFailedCall("sigaltstack");
    return false;
  }
  // The thread already runs with one large enough (the installing thread).
  if (!(current.ss_flags & SS_DISABLE) && current.ss_size >= kAltStackSize) return true;
  if (!MakeSignalStackKey()) return false;
  void* mem = MapAltStack();
  if (!mem) return false;
  stack_t mine;
  std::memset(&mine, 0, sizeof(mine));
  mine.ss_sp = mem;
  mine.ss_size = kAltStackSize;
  if (!SetAltStack(mine)) {
    munmap(mem, kAltStackSize);
    return false;
  }
  s.m_stack = mem;
  s.m_replaced = current;
  pthread_setspecific(g_signalStackKey, &s);
  return true;
}

void SetDefaultAction(int signal) {
  struct sigaction dfl;
  std::memset(&dfl, 0, sizeof(dfl));
  dfl.sa_handler = SIG_DFL;
  sigemptyset(&dfl.sa_mask);
  sigaction(signal, &dfl, nullptr);
}

void FatalSignalHandler(int signal, siginfo_t* info, void* userContext) {
  const int savedErrno = errno;
  LONG answer = EXCEPTION_CONTINUE_SEARCH;
  LPTOP_LEVEL_EXCEPTION_FILTER filter = g_filter.load();
  // A fault inside the filter itself goes straight to the default action.
  if (filter && g_inHandler.exchange(1) == 0) {
    EXCEPTION_RECORD record;
    CONTEXT context;
    if (plWin32::TranslateSignal(signal, info, userContext, &record, &context)) {
      EXCEPTION_POINTERS pointers = {&record, &context};
      answer = filter(&pointers);
    }
    g_inHandler.store(0);
  }
  if (answer == EXCEPTION_CONTINUE_EXECUTION) {
    errno = savedErrno;
    return;
  }
  SetDefaultAction(signal);
  // A fault from the processor happens again when the handler returns; a
  // signal sent by a process (kill, raise, abort) has to be sent again. It
  // stays blocked until the handler returns.
  if (!info || info->si_code <= 0) raise(signal);
  errno = savedErrno;
}

void InstallHandlers() {
  if (!g_altStack) g_altStack = MapAltStack();
  std::memset(&g_previousStack, 0, sizeof(g_previousStack));
  if (sigaltstack(nullptr, &g_previousStack) != 0) {
    NoteFailedCall("sigaltstack");
    g_previousStack.ss_flags = SS_DISABLE;
  }
  if (g_altStack) {
    stack_t stack;
    std::memset(&stack, 0, sizeof(stack));
    stack.ss_sp = g_altStack;
    stack.ss_size = kAltStackSize;
    SetAltStack(stack);
  }

  struct sigaction action;
  std::memset(&action, 0, sizeof(action));
  action.sa_sigaction = FatalSignalHandler;
  action.sa_flags = SA_SIGINFO | SA_ONSTACK;
  if (sigemptyset(&action.sa_mask) != 0) NoteFailedCall("sigemptyset");
  for (int s : kSignals) {
    if (sigaddset(&action.sa_mask, s) != 0) NoteFailedCall("sigaddset");
  }
  for (int i = 0; i < kSignalCount; ++i) {
    if (sigaction(kSignals[i], &action, &g_previous[i]) != 0) {
      NoteFailedCall("sigaction");
      // Removal puts back the default action for a signal never replaced.
      std::memset(&g_previous[i], 0, sizeof(g_previous[i]));
      g_previous[i].sa_handler = SIG_DFL;
    }
  }
  g_installed = true;
}

void RemoveHandlers() {
  for (int i = 0; i < kSignalCount; ++i) {
    if (sigaction(kSignals[i], &g_previous[i], nullptr) != 0) NoteFailedCall("sigaction");
  }
  SetAltStack(g_previousStack);
  g_installed = false;
}

bool IsNearStackPointer(ULONG_PTR address, ULONG_PTR stackPointer) {
  ULONG_PTR distance = address > stackPointer ? address - stackPointer : stackPointer - address;
  return distance < kStackOverflowReach;
}

DWORD FloatExceptionCode(int code) {
  switch (code) {
    case FPE_INTDIV:
      return EXCEPTION_INT_DIVIDE_BY_ZERO;
    case FPE_INTOVF:
      return EXCEPTION_INT_OVERFLOW;
    case FPE_FLTDIV:
      return EXCEPTION_FLT_DIVIDE_BY_ZERO;
    case FPE_FLTOVF:
      return EXCEPTION_FLT_OVERFLOW;
    case FPE_FLTUND:
      return EXCEPTION_FLT_UNDERFLOW;
    case FPE_FLTRES:
      return EXCEPTION_FLT_INEXACT_RESULT;
    case FPE_FLTSUB:
      return EXCEPTION_ARRAY_BOUNDS_EXCEEDED;
    default:
      return EXCEPTION_FLT_INVALID_OPERATION;
  }
}

bool ReadWithPipe(const void* base, void* buffer, std::size_t size) {
  int fds[2];
  if (pipe2(fds, O_CLOEXEC) != 0) return false;
  bool ok = true;
  std::size_t done = 0;
  while (ok && done < size) {
    std::size_t chunk = size - done < 4096 ? size - done : 4096;  // fits in the pipe
    ssize_t w = write(fds[1], static_cast<const char*>(base) + done, chunk);
    if (w <= 0) {
      ok = false;
      break;
    }
    std::size_t got = 0;
    while (got < static_cast<std::size_t>(w)) {
      ssize_t r = read(fds[0], static_cast<char*>(buffer) + done + got, static_cast<std::size_t>(w) - got);
      if (r <= 0) {
        ok = false;
        break;
      }
      got += static_cast<std::size_t>(r);
    }
    done += got;
  }
  close(fds[0]);
  close(fds[1]);
  return ok && done == size;
}

}  // namespace

LPTOP_LEVEL_EXCEPTION_FILTER SetUnhandledExceptionFilter(LPTOP_LEVEL_EXCEPTION_FILTER filter) {
  LPTOP_LEVEL_EXCEPTION_FILTER previous = g_filter.exchange(filter);
  if (filter && !g_installed) {
    InstallHandlers();
  } else if (!filter && g_installed) {
    RemoveHandlers();
  }
  return previous;
}

namespace plWin32 {

bool PrepareThreadSignalStack() { return PrepareSignalStack(t_signalStack); }

}  // namespace plWin32

HANDLE GetCurrentProcess() { return reinterpret_cast<HANDLE>(static_cast<INT_PTR>(-1)); }

BOOL ReadProcessMemory(HANDLE process, const void* base, void* buffer, SIZE_T size, SIZE_T* bytesRead) {
  if (bytesRead) *bytesRead = 0;
  if (process != GetCurrentProcess() || !buffer) return FALSE;
  if (size == 0) return TRUE;
  iovec local = {buffer, size};
  iovec remote = {const_cast<void*>(base), size};
  ssize_t n = process_vm_readv(getpid(), &local, 1, &remote, 1, 0);
  bool ok;
  if (n >= 0) {
    ok = static_cast<SIZE_T>(n) == size;
  } else if (errno == EFAULT) {
    ok = false;
  } else {
    ok = ReadWithPipe(base, buffer, size);  // the call may be forbidden here
  }
  if (!ok) return FALSE;
  if (bytesRead) *bytesRead = size;
  return TRUE;
}

namespace plWin32 {

bool TranslateSignal(int signal, const void* sigInfo, const void* userContext, EXCEPTION_RECORD* record,
                     CONTEXT* context) {
  const siginfo_t* info = static_cast<const siginfo_t*>(sigInfo);
  const ucontext_t* uc = static_cast<const ucontext_t*>(userContext);
  std::memset(record, 0, sizeof(*record));
  std::memset(context, 0, sizeof(*context));

  if (uc) {
    const greg_t* r = uc->uc_mcontext.gregs;
    context->ContextFlags = CONTEXT_INTEGER | CONTEXT_CONTROL;
    context->Eax = static_cast<DWORD>(r[REG_RAX]);
    context->Ebx = static_cast<DWORD>(r[REG_RBX]);
    context->Ecx = static_cast<DWORD>(r[REG_RCX]);
    context->Edx = static_cast<DWORD>(r[REG_RDX]);
    context->Esi = static_cast<DWORD>(r[REG_RSI]);
    context->Edi = static_cast<DWORD>(r[REG_RDI]);
    context->Eip = static_cast<ULONG_PTR>(r[REG_RIP]);
    context->Ebp = static_cast<ULONG_PTR>(r[REG_RBP]);
    context->Esp = static_cast<ULONG_PTR>(r[REG_RSP]);
    context->EFlags = static_cast<DWORD>(r[REG_EFL]);
    record->ExceptionAddress = reinterpret_cast<void*>(context->Eip);
  }

  // Sent by a process (kill, raise, abort) rather than raised by the processor.
  const bool sent = !info || info->si_code <= 0;
  const int code = info ? info->si_code : 0;
  const ULONG_PTR address = (!sent && info) ? reinterpret_cast<ULONG_PTR>(info->si_addr) : 0;

  switch (signal) {
    case SIGSEGV: {
      // Bit 1 of the page-fault error code is set for a write.
      const bool write = !sent && uc && (uc->uc_mcontext.gregs[REG_ERR] & 2) != 0;
      const bool overflow = !sent && uc && IsNearStackPointer(address, context->Esp);
      record->ExceptionCode = overflow ? EXCEPTION_STACK_OVERFLOW : EXCEPTION_ACCESS_VIOLATION;
      record->NumberParameters = 2;
      record->ExceptionInformation[0] = write ? 1 : 0;
      record->ExceptionInformation[1] = address;
      return true;
    }
    case SIGBUS: {
      const bool write = !sent && uc && (uc->uc_mcontext.gregs[REG_ERR] & 2) != 0;
      record->ExceptionCode = (!sent && code == BUS_ADRALN) ? EXCEPTION_DATATYPE_MISALIGNMENT : EXCEPTION_IN_PAGE_ERROR;
      record->NumberParameters = 2;
      record->ExceptionInformation[0] = write ? 1 : 0;
      record->ExceptionInformation[1] = address;
      return true;
    }
    case SIGFPE:
      record->ExceptionCode = sent ? EXCEPTION_FLT_INVALID_OPERATION : FloatExceptionCode(code);
      return true;
    case SIGILL:
      record->ExceptionCode = (!sent && (code == ILL_PRVOPC || code == ILL_PRVREG)) ? EXCEPTION_PRIV_INSTRUCTION
                                                                                    : EXCEPTION_ILLEGAL_INSTRUCTION;
      return true;
    case SIGABRT:
      record->ExceptionCode = STATUS_FATAL_APP_EXIT;
      record->ExceptionFlags = EXCEPTION_NONCONTINUABLE;
      return true;
    default:
      return false;
  }
}

}  // namespace plWin32
