// A script engine for the benchmarks: the program given compiled from a
// temporary file, its functions called from the host and run to their end.
#pragma once

#include <unistd.h>

#include <cstdio>

#include "script/kscEngine.h"

struct BenchScript {
  // Natives the program calls are registered on `engine.m_functions` by
  // `registerNatives` before it compiles.
  template <class Register>
  BenchScript(const char* source, Register registerNatives) {
    registerNatives(engine.m_functions);
    char path[32] = "/tmp/kscBenchXXXXXX";
    const int fd = mkstemp(path);
    if (fd < 0) return;
    FILE* f = fdopen(fd, "wb");
    bool written = std::fputs(source, f) >= 0;
    written = std::fclose(f) == 0 && written;
    ok = written && engine.m_compiler.CompileFile(path);
    std::remove(path);
  }
  explicit BenchScript(const char* source) : BenchScript(source, [](kscFunctionCtrl&) {}) {}
  i32 Call(const char* name) {
    i32 result = 0;
    engine.m_scheduler.CallFunction(engine.m_scheduler.FindFunction(name, {}), &result, nullptr, nullptr, nullptr,
                                    nullptr, nullptr, nullptr);
    return result;
  }
  kscEngine engine;
  bool ok = false;
};
