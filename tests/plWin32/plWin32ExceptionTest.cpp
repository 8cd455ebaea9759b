/*
 * Checks how POSIX signals become Windows exceptions, first with hand-built signal data and then
 * with real faults. Tests that crash or raise signals through a filter do so in a forked child,
 * whose filter writes a line to a descriptor that the parent compares along with the exit status.
 * Signal handlers and the filter belong to the whole process, so the test that swaps them in the
 * parent puts them back in reverse order. Alternate signal stacks belong to a thread, so those
 * tests use threads of their own.
 */
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/mman.h>
#include <ucontext.h>
#include <unistd.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <thread>

#include "ForkChild.h"
#include "Win32/plWin32Exception.h"
#include "Win32/plWin32Kernel.h"

namespace {

// Volatile, so the compiler cannot know the value is zero and drop or rewrite the faulting
// operations.
volatile std::uintptr_t g_zero = 0;

// The child's filter writes what it was given to this descriptor.
int g_reportFd = -1;

// Writes a line such as "C0000005 2 0 0 flags=10003" for a null read: code, parameter count, the
// first two parameters, context flags. Returning EXCEPTION_CONTINUE_SEARCH declines the exception,
// so the process still dies of its signal.
LONG RecordingFilter(EXCEPTION_POINTERS* p) {
  char line[256];
  int n = std::snprintf(line, sizeof(line), "%08X %u %llX %llX flags=%X", p->ExceptionRecord->ExceptionCode,
                        p->ExceptionRecord->NumberParameters,
                        static_cast<unsigned long long>(p->ExceptionRecord->ExceptionInformation[0]),
                        static_cast<unsigned long long>(p->ExceptionRecord->ExceptionInformation[1]),
                        p->ContextRecord->ContextFlags);
  if (n > 0) (void)!write(g_reportFd, line, static_cast<std::size_t>(n));
  return EXCEPTION_CONTINUE_SEARCH;
}

// The faults must reach the processor, also in the sanitizer build.
__attribute__((no_sanitize("undefined"))) void ReadNull() { (void)*reinterpret_cast<volatile int*>(g_zero); }

// Both operands' path through volatile variables keeps the division in the program; on x86 an
// integer division by zero raises SIGFPE.
__attribute__((no_sanitize("undefined"))) void DivideByZero() {
  volatile int zero = static_cast<int>(g_zero);
  volatile int quotient = 100 / zero;
  (void)quotient;
}

}  // namespace

TEST(plWin32Exception, ReadProcessMemoryCopiesReadableBytesOnly) {
  const char text[] = "readable bytes";
  char out[sizeof(text)] = {};
  SIZE_T got = 0;
  EXPECT_TRUE(ReadProcessMemory(GetCurrentProcess(), text, out, sizeof(text), &got));
  // The size includes the terminating zero, so 15 bytes are copied and out can be compared as a
  // string.
  EXPECT_EQ(got, sizeof(text));
  EXPECT_STREQ(out, text);

  EXPECT_FALSE(ReadProcessMemory(GetCurrentProcess(), nullptr, out, 4, &got));
  // The count held 15 from the call before, so the failing call must have set it to 0.
  EXPECT_EQ(got, 0u);

  // The second page is unreadable: a read across the boundary fails as a whole.
  const long page = sysconf(_SC_PAGESIZE);
  // Both pages come from one mapping, so the page after the boundary is known to be the one
  // protected below.
  char* mem = static_cast<char*>(mmap(nullptr, 2 * page, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0));
  ASSERT_NE(mem, MAP_FAILED);
  ASSERT_EQ(mprotect(mem + page, page, PROT_NONE), 0);
  char big[64];
  // The last 32 bytes of the first page are readable; asking for 64 from the same place runs 32
  // bytes into the second. The byte count may be null.
  EXPECT_TRUE(ReadProcessMemory(GetCurrentProcess(), mem + page - 32, big, 32, nullptr));
  EXPECT_FALSE(ReadProcessMemory(GetCurrentProcess(), mem + page - 32, big, 64, nullptr));
  munmap(mem, 2 * page);
}

TEST(plWin32Exception, TranslateSignalMapsCodesAndRegisters) {
  ucontext_t uc;
  std::memset(&uc, 0, sizeof(uc));
  greg_t* r = uc.uc_mcontext.gregs;
  // The upper half is filled to show that Eax takes only the lower 32 bits.
  r[REG_RAX] = static_cast<greg_t>(0x1122334455667788LL);
  r[REG_RBX] = 2;
  r[REG_RCX] = 3;
  r[REG_RDX] = 4;
  r[REG_RSI] = 5;
  r[REG_RDI] = 6;
  r[REG_RIP] = static_cast<greg_t>(0x7F0000001000LL);
  // The stack overflow case faults 8 bytes below this stack pointer. That closeness is what sets
  // it apart from the other SIGSEGV cases.
  r[REG_RSP] = static_cast<greg_t>(0x7FFF00100000LL);
  r[REG_RBP] = static_cast<greg_t>(0x7FFF00100040LL);
  r[REG_EFL] = 0x246;

  struct Case {
    int signal;
    int code;
    std::uintptr_t address;
    // The processor's page fault error code, where bit 1 means a write: 6 is a write from user
    // mode, 4 a read.
    greg_t error;
    DWORD expected;
    ULONG_PTR writeFlag;
  };
  const Case cases[] = {
      {SIGSEGV, SEGV_MAPERR, 0, 4, EXCEPTION_ACCESS_VIOLATION, 0},
      {SIGSEGV, SEGV_ACCERR, 0x1000, 6, EXCEPTION_ACCESS_VIOLATION, 1},
      {SIGSEGV, SEGV_MAPERR, 0x7FFF00100000 - 8, 6, EXCEPTION_STACK_OVERFLOW, 1},
      {SIGBUS, BUS_ADRALN, 0x1001, 4, EXCEPTION_DATATYPE_MISALIGNMENT, 0},
      {SIGBUS, BUS_ADRERR, 0x2000, 4, EXCEPTION_IN_PAGE_ERROR, 0},
      {SIGFPE, FPE_INTDIV, 0, 0, EXCEPTION_INT_DIVIDE_BY_ZERO, 0},
      {SIGFPE, FPE_INTOVF, 0, 0, EXCEPTION_INT_OVERFLOW, 0},
      {SIGFPE, FPE_FLTDIV, 0, 0, EXCEPTION_FLT_DIVIDE_BY_ZERO, 0},
      {SIGFPE, FPE_FLTOVF, 0, 0, EXCEPTION_FLT_OVERFLOW, 0},
      {SIGFPE, FPE_FLTUND, 0, 0, EXCEPTION_FLT_UNDERFLOW, 0},
      {SIGFPE, FPE_FLTRES, 0, 0, EXCEPTION_FLT_INEXACT_RESULT, 0},
      {SIGFPE, FPE_FLTINV, 0, 0, EXCEPTION_FLT_INVALID_OPERATION, 0},
      {SIGFPE, FPE_FLTSUB, 0, 0, EXCEPTION_ARRAY_BOUNDS_EXCEEDED, 0},
      {SIGILL, ILL_ILLOPN, 0, 0, EXCEPTION_ILLEGAL_INSTRUCTION, 0},
      {SIGILL, ILL_PRVOPC, 0, 0, EXCEPTION_PRIV_INSTRUCTION, 0},
      {SIGABRT, SI_TKILL, 0, 0, STATUS_FATAL_APP_EXIT, 0},
      // Sent with kill: no fault address to report.
      {SIGSEGV, SI_USER, 0, 6, EXCEPTION_ACCESS_VIOLATION, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "signal " << c.signal << " code " << c.code);
    siginfo_t info;
    std::memset(&info, 0, sizeof(info));
    info.si_signo = c.signal;
    info.si_code = c.code;
    // Positive codes come from the kernel and carry an address. For a sent signal the same bytes
    // of siginfo_t hold the sender, so they stay zero here, and the expected write flag is 0
    // although the error register says 6.
    if (c.code > 0) info.si_addr = reinterpret_cast<void*>(c.address);
    r[REG_ERR] = c.error;
    EXCEPTION_RECORD rec;
    CONTEXT ctx;
    ASSERT_TRUE(plWin32::TranslateSignal(c.signal, &info, &uc, &rec, &ctx));
    EXPECT_EQ(rec.ExceptionCode, c.expected);
    // The exception address is that of the instruction; the address it touched goes into the
    // second parameter.
    EXPECT_EQ(rec.ExceptionAddress, reinterpret_cast<void*>(0x7F0000001000LL));
    if (c.signal == SIGSEGV || c.signal == SIGBUS) {
      EXPECT_EQ(rec.NumberParameters, 2u);
      EXPECT_EQ(rec.ExceptionInformation[0], c.writeFlag);
      EXPECT_EQ(rec.ExceptionInformation[1], c.address);
    }
  }

  siginfo_t info;
  std::memset(&info, 0, sizeof(info));
  EXCEPTION_RECORD rec;
  CONTEXT ctx;
  ASSERT_TRUE(plWin32::TranslateSignal(SIGFPE, &info, &uc, &rec, &ctx));
  // These checks need only the registers, so a zeroed siginfo_t with no particular code is enough.
  EXPECT_EQ(ctx.ContextFlags, CONTEXT_INTEGER | CONTEXT_CONTROL);
  EXPECT_EQ(ctx.Eax, 0x55667788u);
  EXPECT_EQ(ctx.Ebx, 2u);
  EXPECT_EQ(ctx.Ecx, 3u);
  EXPECT_EQ(ctx.Edx, 4u);
  EXPECT_EQ(ctx.Esi, 5u);
  EXPECT_EQ(ctx.Edi, 6u);
  // Unlike Eax, the instruction, stack and frame pointers keep all 64 bits, since the addresses
  // lie above 4 GB.
  EXPECT_EQ(ctx.Eip, 0x7F0000001000u);
  EXPECT_EQ(ctx.Esp, 0x7FFF00100000u);
  EXPECT_EQ(ctx.Ebp, 0x7FFF00100040u);
  EXPECT_EQ(ctx.EFlags, 0x246u);

  // A signal with no matching exception is refused.
  EXPECT_FALSE(plWin32::TranslateSignal(SIGUSR1, &info, &uc, &rec, &ctx));
}

TEST(plWin32Exception, FilterReplacesAndRemovalRestoresPreviousHandlers) {
  // The core globals' filter is taken out first, so the handlers seen below
  // are the ones this test installs.
  LPTOP_LEVEL_EXCEPTION_FILTER outer = SetUnhandledExceptionFilter(nullptr);
  auto ownHandler = [](int) {};
  struct sigaction own, seen;
  std::memset(&own, 0, sizeof(own));
  own.sa_handler = ownHandler;
  sigemptyset(&own.sa_mask);
  struct sigaction before;
  ASSERT_EQ(sigaction(SIGFPE, &own, &before), 0);

  // Removing a filter when none is set must leave the program's own handler alone.
  EXPECT_EQ(SetUnhandledExceptionFilter(nullptr), nullptr);
  sigaction(SIGFPE, nullptr, &seen);
  EXPECT_EQ(seen.sa_handler, own.sa_handler);

  EXPECT_EQ(SetUnhandledExceptionFilter(RecordingFilter), nullptr);
  sigaction(SIGFPE, nullptr, &seen);
  EXPECT_NE(seen.sa_handler, own.sa_handler);
  // After a stack overflow the handler has no room on the normal stack, so it must run on the
  // alternate one, which installing the filter also sets up for this thread.
  EXPECT_TRUE(seen.sa_flags & SA_ONSTACK);
  stack_t alt;
  ASSERT_EQ(sigaltstack(nullptr, &alt), 0);
  EXPECT_FALSE(alt.ss_flags & SS_DISABLE);

  EXPECT_EQ(SetUnhandledExceptionFilter(nullptr), RecordingFilter);
  sigaction(SIGFPE, nullptr, &seen);
  EXPECT_EQ(seen.sa_handler, own.sa_handler);

  // The old handler goes back before the outer filter. The other way round, the filter would save
  // this test's handler as the previous one and then lose its own SIGFPE handler to this call.
  sigaction(SIGFPE, &before, nullptr);
  SetUnhandledExceptionFilter(outer);
}

TEST(plWin32Exception, ContinueExecutionResumesAfterASentSignal) {
  ForkChildResult r = RunInForkedChild([](int fd) {
    SetUnhandledExceptionFilter([](EXCEPTION_POINTERS*) { return EXCEPTION_CONTINUE_EXECUTION; });
    // A sent signal resumes after raise. A real illegal instruction would be run again and fault
    // again.
    raise(SIGILL);
    (void)!write(fd, "resumed", 7);
  });
  EXPECT_TRUE(WIFEXITED(r.status) && WEXITSTATUS(r.status) == 0);
  EXPECT_EQ(r.output, "resumed");
}

TEST(plWin32Exception, RealFaultsReachTheFilterAndStillKillTheProcess) {
  struct Case {
    const char* name;
    void (*crash)();
    int signal;
    const char* expected;  // start of the filter's line
  };
  static const Case cases[] = {
      {"null read", ReadNull, SIGSEGV, "C0000005 2 0 0 "},
      {"write to read-only page",
       [] {
         // The expected line stops after the write flag 1, because the system chooses the page's
         // address.
         void* p = mmap(nullptr, 4096, PROT_READ, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
         *static_cast<volatile int*>(p) = 1;
       },
       SIGSEGV, "C0000005 2 1 "},
      {"integer division by zero", DivideByZero, SIGFPE, "C0000094 "},
      {"stack overflow", [] { (void)OverflowTheStack(0); }, SIGSEGV, "C00000FD "},
      {"illegal instruction", [] { __builtin_trap(); }, SIGILL, "C000001D "},
      {"abort", [] { std::abort(); }, SIGABRT, "40000015 "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ForkChildResult r = RunInForkedChild([&c](int fd) {
      // Set in the child only and before the filter, which needs it as soon as the crash comes.
      g_reportFd = fd;
      SetUnhandledExceptionFilter(RecordingFilter);
      c.crash();
    });
    EXPECT_TRUE(r.KilledBy(c.signal)) << "status " << r.status;
    // rfind from position 0 yields 0 only when the output starts with the expected text.
    EXPECT_EQ(r.output.rfind(c.expected, 0), 0u) << r.output;
    EXPECT_NE(r.output.find("flags=10003"), std::string::npos) << r.output;
  }
}

TEST(plWin32Exception, EachThreadGetsItsOwnSignalStackUntilItEnds) {
  struct Seen {
    bool prepared = false, again = false;
    stack_t before = {}, during = {}, after = {};
  } seen;
  std::thread worker([&seen] {
    sigaltstack(nullptr, &seen.before);
    seen.prepared = plWin32::PrepareThreadSignalStack();
    // Preparing a thread twice must succeed as well.
    seen.again = plWin32::PrepareThreadSignalStack();
    sigaltstack(nullptr, &seen.during);
    {
      // Runs while the worker still lives, so the worker's stack stays in use and the two
      // addresses can be compared.
      std::thread inner([&seen] { sigaltstack(nullptr, &seen.after); });
      inner.join();
    }
  });
  worker.join();
  EXPECT_TRUE(seen.prepared);
  EXPECT_TRUE(seen.again);
  EXPECT_FALSE(seen.during.ss_flags & SS_DISABLE);
  EXPECT_GE(seen.during.ss_size, 256u * 1024);
  EXPECT_NE(seen.during.ss_sp, seen.before.ss_sp);
  EXPECT_NE(seen.after.ss_sp, seen.during.ss_sp);  // a new thread has none of its own yet
}

// On its alternate stack a thread cannot change it: the failed call is named.
TEST(plWin32Exception, AFailedSetUpCallIsReportedByName) {
  plWin32::BeginDebugOutputCapture();
  bool prepared = true;
  std::thread worker([&prepared] {
    // Static, so the memory outlives the thread that uses it as a signal stack.
    static char small[64 * 1024];
    stack_t stack = {};
    stack.ss_sp = small;
    stack.ss_size = sizeof(small);
    ASSERT_EQ(sigaltstack(&stack, nullptr), 0);
    // A signal handler is a plain function pointer and its lambda cannot capture; the static
    // pointer leads it to the result.
    static bool* s_prepared;
    s_prepared = &prepared;
    struct sigaction action, previous;
    std::memset(&action, 0, sizeof(action));
    action.sa_handler = [](int) { *s_prepared = plWin32::PrepareThreadSignalStack(); };
    // Makes the handler run on the small stack, where the system refuses to let sigaltstack
    // replace the stack in use.
    action.sa_flags = SA_ONSTACK;
    sigemptyset(&action.sa_mask);
    ASSERT_EQ(sigaction(SIGUSR1, &action, &previous), 0);
    // Aimed at this very thread, since only it has the small stack installed.
    pthread_kill(pthread_self(), SIGUSR1);
    sigaction(SIGUSR1, &previous, nullptr);
    // Possible again once the handler has returned; the stack is taken out before the thread ends.
    stack.ss_flags = SS_DISABLE;
    sigaltstack(&stack, nullptr);
  });
  worker.join();
  const std::string output = plWin32::EndDebugOutputCapture();
  EXPECT_FALSE(prepared);
  EXPECT_NE(output.find("[plWin32Exception] sigaltstack failed: "), std::string::npos) << output;
}
