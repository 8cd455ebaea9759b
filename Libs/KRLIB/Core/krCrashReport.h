// Crash reports: when the process dies of an unhandled exception, a numbered
// text report "./BugReportNN.txt" is written into the current folder with the
// time, the executable's name, an optional application text, the exception,
// the registers, the code bytes at the instruction pointer and a stack dump.
#pragma once

#include <cstdio>

#include "Core/krTypes.h"
#include "Win32/plWin32Exception.h"

// Writes the application's own text into the open report. The value is the
// one given to InstallCrashReporter (pointer-sized, so it may hold an address).
typedef void (*krCrashTextCallback)(UINT_PTR value, FILE* file);

// Finds the next report number, keeps the callback and its value, notes the
// executable's name and installs CrashReportFilter as the process's
// unhandled-exception filter.
void InstallCrashReporter(krCrashTextCallback callback, UINT_PTR value);
// Sets no unhandled-exception filter.
void RemoveCrashReporter();

// The exception's name; codes that have none give "Exception 0x%8x".
const char* GetExceptionName(DWORD code);
// The register part of a report and, when readable, the code bytes at the
// instruction pointer and the stack dump.
void WriteCrashRegisters(FILE* file, const CONTEXT* context);
// Writes the report and answers 0, so the exception goes on as unhandled.
LONG CrashReportFilter(EXCEPTION_POINTERS* pointers);

// The number the next report will get (found at installation).
i32 GetNextCrashReportNumber();
