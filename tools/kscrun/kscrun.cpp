// kscrun: runs script files without the editor or the game. It starts the
// script engine, compiles the files named on the command line in order,
// then calls "s32 Main()" to its end, or starts it as a process and runs a
// number of passes. What the scripts print goes to standard output, with
// the compiler's reports, refused calls and the engine's warnings as lines
// of their own.
//
//   kscrun [--latent PASSES] [--main NAME] [--budget WORDS]
//          [--stop-all-before PASS] [--dump-code 'NAME(TYPE,...)'] FILE...
//   kscrun --help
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

constexpr const char* kUsage =
    "usage: kscrun [--latent PASSES] [--main NAME] [--budget WORDS]\n"
    "              [--stop-all-before PASS] [--dump-code 'NAME(TYPE,...)'] FILE...\n"
    "       kscrun --help\n";

constexpr const char* kHelp =
    "Compiles the script files in the order given, then calls \"s32 Main()\" to its end\n"
    "and prints what it returned. Script output goes to standard output; compiler\n"
    "reports, refused calls and engine warnings are lines of their own (ERROR,\n"
    "MESSAGE, REFUSED, LOG). The exit code is 1 when a file did not compile or the\n"
    "function is missing, 2 for a bad command line.\n"
    "\n"
    "  --latent PASSES     start the function as a script process instead and run\n"
    "                      that many scheduler passes, each announced by \"[pass N]\"\n"
    "  --main NAME         the function to call or start (default Main)\n"
    "  --budget WORDS      words one turn of a process may run before it is stopped\n"
    "                      with a report (default: no limit)\n"
    "  --stop-all-before PASS\n"
    "                      with --latent: set the scheduler's stop-all flag just\n"
    "                      before pass PASS (counted from 1), as the game does before\n"
    "                      it compiles again; that pass drops every process\n"
    "  --dump-code 'NAME(TYPE,...)'\n"
    "                      print the word code of a compiled script function instead\n"
    "                      of running anything: one line, the code index of its name\n"
    "                      header word, a colon, then its words up to its last return\n"
    "                      word, in decimal (for example --dump-code 'Add(s32,s32)',\n"
    "                      --dump-code 'Main()'); may be given more than once\n"
    "  --help              this text\n";

int Usage() {
  std::fputs(kUsage, stderr);
  return 2;
}

int Help() {
  std::fputs(kUsage, stdout);
  std::fputs("\n", stdout);
  std::fputs(kHelp, stdout);
  return 0;
}

std::string Trim(const std::string& text) {
  const size_t first = text.find_first_not_of(" \t");
  if (first == std::string::npos) return std::string();
  const size_t last = text.find_last_not_of(" \t");
  return text.substr(first, last - first + 1);
}

// "Name(type,...)": the name and the argument type names; false when the
// text is not of that form.
bool ParseSignature(const std::string& text, std::string& name, std::vector<krString>& types) {
  const size_t open = text.find('(');
  if (open == std::string::npos || text.empty() || text.back() != ')') return false;
  name = Trim(text.substr(0, open));
  if (name.empty()) return false;
  types.clear();
  const std::string list = text.substr(open + 1, text.size() - open - 2);
  if (Trim(list).empty()) return true;
  size_t start = 0;
  while (true) {
    const size_t comma = list.find(',', start);
    const std::string type = Trim(list.substr(start, comma == std::string::npos ? std::string::npos : comma - start));
    if (type.empty()) return false;
    types.emplace_back(type.c_str());
    if (comma == std::string::npos) return true;
    start = comma + 1;
  }
}

// The words of a compiled script function: from its name header to its last
// return word, the last one before the code of the next function (or the end
// of the store).
bool DumpCode(const kscEngine& engine, const std::string& signature) {
  std::string name;
  std::vector<krString> types;
  if (!ParseSignature(signature, name, types)) {
    PrintLine("ERROR", "--dump-code: not a signature: " + signature);
    return false;
  }
  const kscFunctionCtrl& functions = engine.m_functions;
  const i32 index = functions.FindFunction(name.c_str(), types);
  if (index < 0 || !functions.IsCompiledScriptFunction(index)) {
    PrintLine("ERROR", "no compiled script function " + signature);
    return false;
  }
  // The code index a function keeps is that of its first word after the
  // name header: 2050, the decorated name four characters a word, 2051.
  const kscByteCode& code = engine.m_code;
  const i32 body = functions.GetCodeIndex(index);
  krString decorated;
  functions.GetDecoratedName(index, decorated);
  const i32 start = body - 2 - static_cast<i32>((decorated.GetLength() + 3) / 4);
  i32 end = code.Size();
  for (i32 f = 0; f < functions.GetCount(); ++f) {
    if (!functions.IsCompiledScriptFunction(f)) continue;
    const i32 other = functions.GetCodeIndex(f);
    if (other > body && other < end) end = other;
  }
  if (start < 0 || body > end || code.GetWord(start) != OP_NAME_BEGIN || code.GetWord(body - 1) != OP_NAME_END) {
    PrintLine("ERROR", "no code for " + signature);
    return false;
  }
  // The next function's name header holds only text; the last return word
  // before it closes this function.
  i32 last = end - 1;
  while (last > start && code.GetWord(last) != OP_RETURN) --last;
  std::string line = std::to_string(start) + ":";
  for (i32 i = start; i <= last; ++i) line += " " + std::to_string(code.GetWord(i));
  std::printf("%s\n", line.c_str());
  return true;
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
  long long stopAllBefore = -1;
  const char* mainName = "Main";
  std::vector<krString> files;
  std::vector<std::string> dumps;
  for (int i = 1; i < argc; ++i) {
    const char* a = argv[i];
    if (!std::strcmp(a, "--help")) {
      return Help();
    } else if (!std::strcmp(a, "--stop-all-before") && i + 1 < argc) {
      if (!ReadCount(argv[++i], stopAllBefore) || stopAllBefore < 1) return Usage();
    } else if (!std::strcmp(a, "--dump-code") && i + 1 < argc) {
      dumps.emplace_back(argv[++i]);
    } else if (!std::strcmp(a, "--latent") && i + 1 < argc) {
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

  if (!dumps.empty()) {
    bool found = true;
    for (const std::string& signature : dumps) found = DumpCode(*engine, signature) && found;
    std::fflush(stdout);
    return compiled && found ? 0 : 1;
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
      if (p == stopAllBefore) engine->m_scheduler.m_stopAll = 1;
      host.RunPass();
    }
    std::printf("processes left: %d\n", engine->m_scheduler.GetProcessCount());
  }
  std::fflush(stdout);
  return compiled ? 0 : 1;
}
