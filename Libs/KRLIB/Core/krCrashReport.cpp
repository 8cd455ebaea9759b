/*
 * Writes a text report when an exception goes unhandled. Installation works out the report number
 * and the executable's name ahead and keeps them in static storage with the callback, so the
 * filter need not scan the folder or query the module in a crashed process. The filter then writes
 * the heading, the application's text, the exception and the registers, and the register part adds
 * the memory dumps.
 */
#include "Core/krCrashReport.h"

#include <dirent.h>
#include <strings.h>

#include <cstdlib>
#include <cstring>

#include "Core/krLogChannelManager.h"
#include "Win32/plWin32Kernel.h"
#include "Win32/plWin32MessageBox.h"

// Addresses are 64 bits wide here: they are written with "%08llX", which
// gives the same eight digits as "%08X" for every address below 4 GiB and the
// whole address above. Register values, flags and stack words stay 32 bits.

namespace {

const char kReportPrefix[] = "./BugReport";
const char kReportStem[] = "BugReport";

// Changes only at installation; writing a report does not advance it.
constinit i32 g_nextReportNumber = 1;
constinit krCrashTextCallback g_textCallback = nullptr;
constinit UINT_PTR g_textValue = 0;
constinit char g_executableName[64] = {};

unsigned long long AsAddress(ULONG_PTR value) { return static_cast<unsigned long long>(value); }

// "BugReport*.txt" as the Win32 file search matches it: without case.
bool MatchesReportPattern(const char* name) {
  const std::size_t stem = sizeof(kReportStem) - 1;
  const std::size_t len = std::strlen(name);
  // The length test comes first: it keeps name + len - 4 inside the string and the stem clear of
  // the extension. The shortest match is "BugReport.txt", 13 characters.
  return len >= stem + 4 && strncasecmp(name, kReportStem, stem) == 0 && strcasecmp(name + len - 4, ".txt") == 0;
}

// Answers one more than the highest number found, so gaps are not refilled: reports 01 and 07 give
// 8. With no report, or a folder that cannot be opened, the answer is 1.
i32 FindNextReportNumber() {
  i32 next = 1;
  // The folder of the pattern "./BugReport*.txt".
  DIR* dir = opendir(".");
  if (!dir) return next;
  while (dirent* entry = readdir(dir)) {
    if (!MatchesReportPattern(entry->d_name)) continue;
    // Unlike the pattern, this search minds case: "bugreport05.txt" matches above but is not
    // counted.
    const char* from = std::strstr(entry->d_name, kReportStem);
    if (!from) continue;
    const char* dot = std::strchr(from, '.');
    const std::size_t kept = dot ? static_cast<std::size_t>(dot - from) : std::strlen(from);
    // The stem takes 9 characters, so more than 10 before the dot means that both from[9] and
    // from[10] belong to the number. "BugReport7.txt" has 10 and is passed over.
    if (kept <= 10) continue;
    char digits[3] = {from[9], from[10], 0};
    // "12" gives 12 and proposes 13. Characters that are no digits give 0, which proposes 1 and
    // never raises the result.
    const i32 n = std::atoi(digits);
    if (n + 1 > next) next = n + 1;
  }
  closedir(dir);
  return next;
}

void NoteExecutableName() {
  char path[1024];
  if (GetModuleFileNameA(nullptr, path, sizeof(path)) == 0) path[0] = 0;
  const char* name = FindFileNameInPath(path);
  // A name longer than 63 characters is cut to fit the static buffer; an unknown path leaves it
  // empty.
  std::snprintf(g_executableName, sizeof(g_executableName), "%s", name ? name : "");
}

void WriteErrorDescription(FILE* file, const EXCEPTION_RECORD* record) {
  char detail[64] = "";
  // An access violation carries two extra values: the kind of access, 0 for a read, then the
  // address touched. A write to address 0 gives " (address 00000000 is unwritable)".
  if (record->ExceptionCode == EXCEPTION_ACCESS_VIOLATION) {
    std::snprintf(detail, sizeof(detail), " (address %08llX is %s)", AsAddress(record->ExceptionInformation[1]),
                  record->ExceptionInformation[0] ? "unwritable" : "unreadable");
  }
  std::fprintf(file, "\n");
  std::fprintf(file, "--- Error Description ---\n");
  std::fprintf(file, "Exception \"%s\"%s at :\n%08llX\n", GetExceptionName(record->ExceptionCode), detail,
               AsAddress(reinterpret_cast<ULONG_PTR>(record->ExceptionAddress)));
}

// Asks the system to copy the bytes instead of following the pointer: a bad address then gives
// false, where a direct read would fault again inside the filter.
bool ReadOwnMemory(ULONG_PTR address, void* buffer, SIZE_T size) {
  return ReadProcessMemory(GetCurrentProcess(), reinterpret_cast<const void*>(address), buffer, size, nullptr) != FALSE;
}

// All 32 bytes must be readable or the section is left out, as after a jump through a wild
// pointer.
void WriteCodeBytes(FILE* file, ULONG_PTR eip) {
  u8 bytes[32];
  if (!ReadOwnMemory(eip, bytes, sizeof(bytes))) return;
  std::fprintf(file, "\n");
  std::fprintf(file, "--- Bytes at CS:EIP ---\n");
  // The end address is exclusive: from 00401000 the 32 bytes run to 00401020.
  std::fprintf(file, "from %08llX to %08llX :\n", AsAddress(eip), AsAddress(eip + sizeof(bytes)));
  for (int line = 0; line < 2; ++line) {
    for (int i = 0; i < 16; ++i) std::fprintf(file, "%02X ", bytes[line * 16 + i]);
    std::fprintf(file, "\n");
  }
}

// Dumps 64 words of 4 bytes upwards from the stack pointer, so from 0012FF00 the range ends at
// 00130000, exclusive. As with the code bytes, an unreadable range drops the whole section.
void WriteStackDump(FILE* file, ULONG_PTR esp) {
  u32 words[64];
  if (!ReadOwnMemory(esp, words, sizeof(words))) return;
  std::fprintf(file, "\n");
  std::fprintf(file, "--- Stack dump ---\n");
  std::fprintf(file, "from %08llX to %08llX :\n", AsAddress(esp), AsAddress(esp + sizeof(words)));
  for (int line = 0; line < 16; ++line) {
    for (int i = 0; i < 4; ++i) std::fprintf(file, "%08X ", words[line * 4 + i]);
    std::fprintf(file, "\n");
  }
}

}  // namespace

void InstallCrashReporter(krCrashTextCallback callback, UINT_PTR value) {
  g_nextReportNumber = FindNextReportNumber();
  g_textCallback = callback;
  g_textValue = value;
  NoteExecutableName();
  // Comes last, because the filter may run from here on and reads everything set above.
  SetUnhandledExceptionFilter(CrashReportFilter);
}

void RemoveCrashReporter() { SetUnhandledExceptionFilter(nullptr); }

const char* GetExceptionName(DWORD code) {
  switch (code) {
    case EXCEPTION_DATATYPE_MISALIGNMENT:
      return "Misalignment";
    case EXCEPTION_BREAKPOINT:
      return "BreakPoint";
    case EXCEPTION_SINGLE_STEP:
      return "Single Step";
    case EXCEPTION_ACCESS_VIOLATION:
      return "Access Violation";
    case EXCEPTION_IN_PAGE_ERROR:
      return "Page fault";
    case EXCEPTION_ILLEGAL_INSTRUCTION:
      return "Illegal Operation";
    case EXCEPTION_NONCONTINUABLE_EXCEPTION:
      return "Noncontinuable Exception";
    case EXCEPTION_INVALID_DISPOSITION:
      return "Invalid Disposition";
    case EXCEPTION_ARRAY_BOUNDS_EXCEEDED:
      return "Array Bounds Exceeded";
    case EXCEPTION_FLT_DENORMAL_OPERAND:
      return "Denormal";
    case EXCEPTION_FLT_DIVIDE_BY_ZERO:
      return "Float Divide By Zero";
    case EXCEPTION_FLT_INEXACT_RESULT:
      return "Inexact Float Result";
    case EXCEPTION_FLT_INVALID_OPERATION:
      return "Invalid Float Operation";
    case EXCEPTION_FLT_OVERFLOW:
      return "Float Overflow";
    case EXCEPTION_FLT_STACK_CHECK:
      return "Float Stack Check";
    case EXCEPTION_FLT_UNDERFLOW:
      return "Float Underflow";
    case EXCEPTION_INT_DIVIDE_BY_ZERO:
      return "Divide By Zero";
    case EXCEPTION_INT_OVERFLOW:
      return "Overflow";
    case EXCEPTION_PRIV_INSTRUCTION:
      return "Priviliged Instruction";
    case EXCEPTION_STACK_OVERFLOW:
      return "Stack Overflow";
    default: {
      // Static, so the pointer stays good after the return, but the next unnamed code overwrites
      // the text. Short codes are padded with spaces, not zeros.
      static char other[64];
      std::snprintf(other, sizeof(other), "Exception 0x%8x", static_cast<unsigned>(code));
      return other;
    }
  }
}

void WriteCrashRegisters(FILE* file, const CONTEXT* context) {
  // Compares against the whole mask, since such a flag may be made of several bits and a single
  // shared one would not prove that the group was captured.
  if ((context->ContextFlags & CONTEXT_INTEGER) == CONTEXT_INTEGER) {
    std::fprintf(file, "\n");
    std::fprintf(file, "--- Registers ---\n");
    std::fprintf(file, "EAX %08X\nEBX %08X\nECX %08X\nEDX %08X\nESI %08X\nEDI %08X\n", context->Eax, context->Ebx,
                 context->Ecx, context->Edx, context->Esi, context->Edi);
  }
  if ((context->ContextFlags & CONTEXT_CONTROL) == CONTEXT_CONTROL) {
    std::fprintf(file, "EIP %08llX\nFLG %08X\nEBP %08llX\nESP %08llX\n", AsAddress(context->Eip), context->EFlags,
                 AsAddress(context->Ebp), AsAddress(context->Esp));
    // The dumps depend on the control group, because Eip and Esp hold meaningful addresses only
    // when it was captured.
    WriteCodeBytes(file, context->Eip);
    WriteStackDump(file, context->Esp);
  }
}

LONG CrashReportFilter(EXCEPTION_POINTERS* pointers) {
  char fileName[64];
  // Number 7 gives "./BugReport07.txt".
  std::snprintf(fileName, sizeof(fileName), "%s%02d.txt", kReportPrefix, g_nextReportNumber);
  FILE* file = std::fopen(fileName, "wt");
  if (!file) {
    MessageBoxA(GetActiveWindow(), "Unable to create crash report file", "Exception Handler Error",
                MB_ICONINFORMATION | MB_YESNOCANCEL | MB_SETFOREGROUND | MB_TASKMODAL);
    // The button chosen in the box makes no difference: the exception goes on as unhandled, just
    // as after a written report.
    return 0;
  }

  SYSTEMTIME now;
  GetLocalTime(&now);
  std::fprintf(file, "BugReport Version 1\n");
  std::fprintf(file, "%02d/%02d/%02d %02d:%02d:%02d\n", now.wYear % 100, now.wMonth, now.wDay, now.wHour, now.wMinute,
               now.wSecond);
  std::fprintf(file, "\n");
  std::fprintf(file, "--- Application Details ---\n");
  std::fprintf(file, "%s\n", g_executableName);
  // The callback must leave the file open: the sections below still write to it, and it is closed
  // here.
  if (g_textCallback) g_textCallback(g_textValue, file);
  // Either record may be missing; its section is then skipped and the rest of the report still
  // written.
  if (pointers && pointers->ExceptionRecord) WriteErrorDescription(file, pointers->ExceptionRecord);
  if (pointers && pointers->ContextRecord) WriteCrashRegisters(file, pointers->ContextRecord);
  std::fclose(file);
  return 0;
}

i32 GetNextCrashReportNumber() { return g_nextReportNumber; }
