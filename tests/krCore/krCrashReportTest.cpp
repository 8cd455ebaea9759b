/*
 * Tests the crash reporter in two ways: by calling its filter with hand-made exception records and
 * comparing the text of the report, and by crashing a forked child and reading what it left
 * behind. Reports are numbered and written in the current folder, so each test that writes one
 * first moves to a temporary folder, which a forked child inherits. Tests that install the
 * reporter in this process also remove it and put the earlier exception filter back; the children
 * need not, as they die.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "Core/krCrashReport.h"
#include "FakeTimeSource.h"
#include "ForkChild.h"
#include "Win32/plWin32MessageBox.h"

namespace fs = std::filesystem;

namespace {

// A fresh temporary folder made current for the test's lifetime.
class InTemporaryFolder {
 public:
  // mkdtemp writes the final name over the X's, so the pattern must be a writable array. The old
  // folder is read before the change, as the destructor has to return there.
  InTemporaryFolder() {
    char pattern[] = "/tmp/krCrashReportXXXXXX";
    m_path = mkdtemp(pattern);
    m_previous = fs::current_path();
    fs::current_path(m_path);
  }
  // Leaves the folder before deleting it. The error_code form keeps a failed delete from throwing
  // out of a destructor.
  ~InTemporaryFolder() {
    fs::current_path(m_previous);
    std::error_code ec;
    fs::remove_all(m_path, ec);
  }
  void Touch(const std::string& name) const { std::ofstream(m_path / name) << "x"; }

 private:
  fs::path m_path;
  fs::path m_previous;
};

// A file that can't be opened gives an empty string, so a report that was not written shows up as
// a failed comparison.
std::string ReadFile(const std::string& name) {
  std::ifstream in(name, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// Passes two values whatever the format uses; a format with one field ignores the second, for
// which the callers give 0.
std::string Format(const char* format, unsigned long long a, unsigned long long b) {
  char out[128];
  std::snprintf(out, sizeof(out), format, a, b);
  return out;
}

unsigned long long Address(const void* p) { return reinterpret_cast<std::uintptr_t>(p); }

std::string ExecutableName() {
  char path[1024];
  // readlink adds no terminating zero, hence the spare byte and the next line. On failure n is -1
  // and the name becomes empty.
  ssize_t n = readlink("/proc/self/exe", path, sizeof(path) - 1);
  path[n > 0 ? n : 0] = 0;
  return fs::path(path).filename().string();
}

// Keeps the process's own filter across a test that installs the reporter.
class KeepFilter {
 public:
  // Setting a filter returns the one before it, which is the way to read it here. Declare this
  // object first in a test, so that it is destroyed last and restores the filter after the
  // reporter is gone.
  KeepFilter() : m_filter(SetUnhandledExceptionFilter(nullptr)) {}
  ~KeepFilter() { SetUnhandledExceptionFilter(m_filter); }

 private:
  LPTOP_LEVEL_EXCEPTION_FILTER m_filter;
};

void AppText(UINT_PTR value, FILE* file) { std::fprintf(file, "application text %u\n", static_cast<unsigned>(value)); }

// Volatile, so the compiler can't see that the address is null and drop the read or put a trap in
// its place, which could end in another signal than SIGSEGV.
volatile std::uintptr_t g_zero = 0;

// The fault must reach the processor, also in the sanitizer build.
__attribute__((no_sanitize("undefined"))) void ReadNull() { (void)*reinterpret_cast<volatile int*>(g_zero); }

}  // namespace

TEST(krCrashReport, ExceptionNames) {
  EXPECT_STREQ(GetExceptionName(0xC0000005), "Access Violation");
  EXPECT_STREQ(GetExceptionName(0x80000002), "Misalignment");
  EXPECT_STREQ(GetExceptionName(0xC0000096), "Priviliged Instruction");
  EXPECT_STREQ(GetExceptionName(0xC00000FD), "Stack Overflow");
  EXPECT_STREQ(GetExceptionName(0xE06D7363), "Exception 0xe06d7363");
  EXPECT_STREQ(GetExceptionName(0x40000015), "Exception 0x40000015");
  // Codes without a name are printed in lower-case hex, padded with spaces to eight places: 1f
  // gets six spaces.
  EXPECT_STREQ(GetExceptionName(0x1F), "Exception 0x      1f");
}

TEST(krCrashReport, NextReportNumberFollowsTheHighestInTheFolder) {
  KeepFilter keep;
  struct Case {
    std::vector<std::string> files;
    i32 next;
  };
  // The highest number counts, not the first gap: 01 and 07 give 8. In the last case the stem's
  // case rules out 09, but the extension's case does not matter, so 02 gives 3.
  const Case cases[] = {
      {{}, 1},
      {{"BugReport01.txt", "BugReport07.txt"}, 8},
      {{"BugReport.txt"}, 1},
      {{"BugReport.txt", "BugReport03.txt"}, 4},
      {{"BugReport5.txt"}, 1},       // one digit: not a number
      {{"BugReport42old.txt"}, 43},  // the two characters after the stem
      {{"BugReport09.log"}, 1},      // not a report
      {{"bugreport09.txt"}, 1},      // listed, but the stem's case differs
      {{"BUGREPORT09.TXT", "BugReport02.TXT"}, 3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.files));
    // A new folder for each case, so files of the case before are not counted.
    InTemporaryFolder folder;
    for (const std::string& f : c.files) folder.Touch(f);
    InstallCrashReporter(nullptr, 0);
    EXPECT_EQ(GetNextCrashReportNumber(), c.next);
    RemoveCrashReporter();
  }
}

TEST(krCrashReport, FilterWritesTheWholeReport) {
  KeepFilter keep;
  FakeTimeSource time;
  // The third field is the day of the week, so the 4 after it is the day and the header reads
  // 07/03/04 05:06:07.
  time.localTime = {2007, 3, 0, 4, 5, 6, 7, 0};
  InTemporaryFolder folder;
  folder.Touch("BugReport02.txt");
  InstallCrashReporter(AppText, 42);

  unsigned char code[32];
  for (int i = 0; i < 32; ++i) code[i] = static_cast<unsigned char>(0xA0 + i);
  u32 stack[64];
  // Gives each word its own value, such as 00005005 for i = 5, so a word dumped in the wrong place
  // is noticed.
  for (u32 i = 0; i < 64; ++i) stack[i] = 0x1000u * i + i;

  EXCEPTION_RECORD record = {};
  record.ExceptionCode = EXCEPTION_ACCESS_VIOLATION;
  record.ExceptionAddress = code;
  record.NumberParameters = 2;
  // For an access violation the first value tells the kind of access, 1 for a write, hence
  // "unwritable" in the report; the second is the address that was touched.
  record.ExceptionInformation[0] = 1;
  record.ExceptionInformation[1] = 0x1234;
  CONTEXT context = {};
  // The flags choose what is reported: the integer part gives EAX to EDI, the control part gives
  // EIP to ESP. The two memory dumps start at Eip and Esp, so these point at the local arrays.
  context.ContextFlags = CONTEXT_INTEGER | CONTEXT_CONTROL;
  context.Eax = 0xA;
  context.Ebx = 0xB;
  context.Ecx = 0xC;
  context.Edx = 0xD;
  context.Esi = 0x51;
  context.Edi = 0xD1;
  context.Eip = reinterpret_cast<ULONG_PTR>(code);
  context.EFlags = 0x246;
  context.Ebp = 0xBB;
  context.Esp = reinterpret_cast<ULONG_PTR>(stack);
  EXCEPTION_POINTERS pointers = {&record, &context};

  // 0 is EXCEPTION_CONTINUE_SEARCH: the filter writes its report but does not claim to have
  // handled the exception.
  EXPECT_EQ(CrashReportFilter(&pointers), 0);
  RemoveCrashReporter();

  std::string expected =
      "BugReport Version 1\n"
      "07/03/04 05:06:07\n"
      "\n--- Application Details ---\n" +
      ExecutableName() +
      "\n"
      "application text 42\n"
      "\n--- Error Description ---\n"
      "Exception \"Access Violation\" (address 00001234 is unwritable) at :\n" +
      Format("%08llX\n", Address(code), 0) +
      "\n--- Registers ---\n"
      "EAX 0000000A\nEBX 0000000B\nECX 0000000C\nEDX 0000000D\nESI 00000051\nEDI 000000D1\n" +
      Format("EIP %08llX\nFLG 00000246\nEBP 000000BB\n", Address(code), 0) + Format("ESP %08llX\n", Address(stack), 0) +
      "\n--- Bytes at CS:EIP ---\n" + Format("from %08llX to %08llX :\n", Address(code), Address(code) + 32) +
      "A0 A1 A2 A3 A4 A5 A6 A7 A8 A9 AA AB AC AD AE AF \n"
      "B0 B1 B2 B3 B4 B5 B6 B7 B8 B9 BA BB BC BD BE BF \n"
      "\n--- Stack dump ---\n" +
      Format("from %08llX to %08llX :\n", Address(stack), Address(stack) + 256);
  // 64 words, four to a line, make 16 lines and the 256 bytes of the range above.
  for (int line = 0; line < 16; ++line) {
    char row[64];
    std::snprintf(row, sizeof(row), "%08X %08X %08X %08X \n", stack[line * 4], stack[line * 4 + 1], stack[line * 4 + 2],
                  stack[line * 4 + 3]);
    expected += row;
  }
  EXPECT_EQ(ReadFile("BugReport03.txt"), expected);
}

TEST(krCrashReport, MissingOrUnreadablePartsAreLeftOut) {
  KeepFilter keep;
  FakeTimeSource time;
  time.localTime = {2010, 12, 0, 31, 23, 59, 58, 0};
  InTemporaryFolder folder;
  InstallCrashReporter(nullptr, 0);
  const std::string head =
      "BugReport Version 1\n10/12/31 23:59:58\n\n--- Application Details ---\n" + ExecutableName() + "\n";

  // Without exception pointers just the header and the application details are written; no later
  // heading appears.
  EXPECT_EQ(CrashReportFilter(nullptr), 0);
  EXPECT_EQ(ReadFile("BugReport01.txt"), head);

  // Integer registers only; then control registers at unreadable addresses.
  EXCEPTION_RECORD record = {};
  record.ExceptionCode = EXCEPTION_INT_DIVIDE_BY_ZERO;
  // No parameters are set in this record, so the description has no "(address ...)" part, just the
  // place of the fault.
  record.ExceptionAddress = reinterpret_cast<void*>(0x401000);
  CONTEXT context = {};
  context.ContextFlags = CONTEXT_INTEGER;
  context.Eax = 1;
  EXCEPTION_POINTERS pointers = {&record, &context};
  // Writes BugReport01.txt anew instead of going on to 02: the number stays the same while the
  // reporter is installed, and the old text is replaced.
  CrashReportFilter(&pointers);
  const std::string described = head +
                                "\n--- Error Description ---\n"
                                "Exception \"Divide By Zero\" at :\n00401000\n";
  const std::string registers =
      "\n--- Registers ---\nEAX 00000001\nEBX 00000000\nECX 00000000\nEDX 00000000\nESI 00000000\nEDI 00000000\n";
  EXPECT_EQ(ReadFile("BugReport01.txt"), described + registers);

  context.ContextFlags = CONTEXT_INTEGER | CONTEXT_CONTROL;
  // Both addresses lie in the unmapped first page. The registers are still printed, but the code
  // and stack dumps are left out together with their headings.
  context.Eip = 0x10;
  context.Esp = 0x20;
  CrashReportFilter(&pointers);
  EXPECT_EQ(ReadFile("BugReport01.txt"),
            described + registers + "EIP 00000010\nFLG 00000000\nEBP 00000000\nESP 00000020\n");
  RemoveCrashReporter();
}

TEST(krCrashReport, UncreatableReportShowsABox) {
  KeepFilter keep;
  InTemporaryFolder folder;
  InstallCrashReporter(nullptr, 0);
  // A folder with the report's name makes opening the file fail. It is created after the install,
  // and the number is not looked up again at the crash, so the filter still tries 01.
  fs::create_directory("BugReport01.txt");
  plWin32::ClearMessageBoxHistory();
  EXPECT_EQ(CrashReportFilter(nullptr), 0);
  RemoveCrashReporter();
  auto boxes = plWin32::MessageBoxHistory();
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].text, "Unable to create crash report file");
  EXPECT_EQ(boxes[0].caption, "Exception Handler Error");
  EXPECT_EQ(boxes[0].type, MB_ICONINFORMATION | MB_YESNOCANCEL | MB_SETFOREGROUND | MB_TASKMODAL);
}

TEST(krCrashReport, RealCrashWritesTheNextReportAndStillDies) {
  InTemporaryFolder folder;
  folder.Touch("BugReport01.txt");
  folder.Touch("BugReport07.txt");
  ForkChildResult r = RunInForkedChild([](int) {
    InstallCrashReporter(nullptr, 0);
    ReadNull();
  });
  // The filter lets the exception go on after writing, so the child still dies of the signal and
  // its parent can see the true cause.
  EXPECT_TRUE(r.KilledBy(SIGSEGV)) << "status " << r.status;
  const std::string report = ReadFile("BugReport08.txt");
  // Addresses and registers of a real crash differ from run to run, so the start and the headings
  // are checked instead of the whole text.
  EXPECT_EQ(report.rfind("BugReport Version 1\n", 0), 0u) << report;
  EXPECT_NE(report.find("\n--- Application Details ---\n" + ExecutableName() + "\n"), std::string::npos);
  EXPECT_NE(report.find("\n--- Error Description ---\n"
                        "Exception \"Access Violation\" (address 00000000 is unreadable) at :\n"),
            std::string::npos)
      << report;
  EXPECT_NE(report.find("\n--- Registers ---\nEAX "), std::string::npos);
  EXPECT_NE(report.find("\n--- Bytes at CS:EIP ---\nfrom "), std::string::npos);
  EXPECT_NE(report.find("\n--- Stack dump ---\nfrom "), std::string::npos);
}

TEST(krCrashReport, StackOverflowOnASecondThreadWritesAReport) {
  InTemporaryFolder folder;
  ForkChildResult r = RunInForkedChild([](int) {
    InstallCrashReporter(nullptr, 0);
    std::thread worker([] {
      // The handler can't run on a stack that is used up, and an alternate signal stack belongs to
      // one thread, so the worker has to prepare its own before it overflows.
      plWin32::PrepareThreadSignalStack();
      (void)OverflowTheStack(0);
    });
    worker.join();
  });
  EXPECT_TRUE(r.KilledBy(SIGSEGV)) << "status " << r.status;
  const std::string report = ReadFile("BugReport01.txt");
  EXPECT_EQ(report.rfind("BugReport Version 1\n", 0), 0u) << report;
  // This fault also arrives as SIGSEGV; the report must tell it from an access violation, and it
  // names no address.
  EXPECT_NE(report.find("\n--- Error Description ---\nException \"Stack Overflow\" at :\n"), std::string::npos)
      << report;
}
