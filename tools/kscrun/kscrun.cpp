// kscrun: runs script files without the editor or the game. It starts the
// script engine, compiles the files named on the command line in order,
// then calls "s32 Main()" to its end, or starts it as a process and runs a
// number of passes. What the scripts print goes to standard output, with
// the compiler's reports, refused calls and the engine's warnings as lines
// of their own.
//
//   kscrun [--latent PASSES] [--main NAME] [--budget WORDS] FILE...
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>
#include <vector>

#include "Core/krLogChannelManager.h"
#include "Win32/plCrt.h"
#include "Win32/plWin32Kernel.h"
#include "script/kscEngine.h"
#include "script/kscHost.h"

namespace {

void PrintLine(const char* kind, const std::string& text) {
  std::printf("%s %s\n", kind, plWin32::Cp1252ToUtf8(text.c_str()).c_str());
  std::fflush(stdout);
}

const char* BaseName(const char* path) {
  const char* base = path;
  for (const char* p = path; *p; ++p)
    if (*p == '/' || *p == '\\') base = p + 1;
  return base;
}

bool WarningToOutput(krLogRecord* record) {
  PrintLine("LOG", record->m_message);
  return true;
}

int Usage() {
  std::fputs("usage: kscrun [--latent PASSES] [--main NAME] [--budget WORDS] FILE...\n", stderr);
  return 2;
}

bool ReadCount(const char* text, long long& out) {
  char* end = nullptr;
  out = std::strtoll(text, &end, 10);
  return end && *end == 0 && out >= 0;
}

}  // namespace

int main(int argc, char** argv) {
  long long passes = -1;
  long long budget = -1;
  const char* mainName = "Main";
  std::vector<krString> files;
  for (int i = 1; i < argc; ++i) {
    const char* a = argv[i];
    if (!std::strcmp(a, "--latent") && i + 1 < argc) {
      if (!ReadCount(argv[++i], passes)) return Usage();
    } else if (!std::strcmp(a, "--budget") && i + 1 < argc) {
      if (!ReadCount(argv[++i], budget)) return Usage();
    } else if (!std::strcmp(a, "--main") && i + 1 < argc) {
      mainName = argv[++i];
    } else if (a[0] == '-') {
      return Usage();
    } else {
      files.emplace_back(a);
    }
  }
  if (files.empty()) return Usage();

  // As the program's entry does: the random generator is seeded from the clock.
  plCrt::Srand(static_cast<unsigned int>(std::time(nullptr)));
  if (krLogChannelManager* logs = krLogChannelManager::Instance())
    logs->RegisterChannel({krLOG_WARNING, "Warning", WarningToOutput});

  kscInit();
  kscEngine* engine = kscEngine::GetInstance();
  if (!engine) {
    std::fputs("kscrun: the script engine could not be made\n", stderr);
    return 1;
  }
  auto sink = [](const char* kind) {
    return [kind](const char* file, i32 line, const char* message) {
      PrintLine(kind, std::string(BaseName(file)) + "(" + std::to_string(line) + "): " + message);
    };
  };
  engine->m_compiler.m_errorSink = sink("ERROR");
  engine->m_compiler.m_messageSink = sink("MESSAGE");
  engine->m_debugger.m_refusedCallHook = [engine](i32 function) {
    krString name;
    engine->m_functions.GetDecoratedName(function, name);
    PrintLine("REFUSED", name.GetText());
  };
  engine->m_scheduler.m_stepBudget = budget;

  bool compiled = true;
  for (const krString& file : files) {
    if (!engine->m_compiler.CompileFile(file)) {
      compiled = false;
      // A file that cannot be opened is not reported by the compiler.
      if (!engine->m_compiler.HasFailed()) PrintLine("ERROR", std::string(file.GetText()) + ": cannot be read");
    }
  }

  kscHost host(*engine);
  if (passes < 0) {
    i32 result = 0;
    if (!host.CallFunction(mainName, result)) {
      PrintLine("ERROR", std::string("no function s32 ") + mainName + "()");
      return 1;
    }
    std::printf("%s returned %d\n", mainName, result);
  } else {
    const i32 id = host.StartLatentFunction(mainName);
    if (id == -1) {
      PrintLine("ERROR", std::string("no function ") + mainName + "()");
      return 1;
    }
    std::printf("%s started as process %d\n", mainName, id);
    for (long long p = 1; p <= passes; ++p) {
      std::printf("[pass %lld]\n", p);
      std::fflush(stdout);
      host.RunPass();
    }
    std::printf("processes left: %d\n", engine->m_scheduler.GetProcessCount());
  }
  std::fflush(stdout);
  return compiled ? 0 : 1;
}
