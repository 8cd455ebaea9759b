// Compiles arbitrary bytes as a script file with a fresh engine and runs
// every compiled function that takes no argument, both synchronously and as
// a process for a few passes, each under a bounded word budget: nothing may
// fault, whatever the code does.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>

#include "FuzzSupport.h"
#include "script/kscEngine.h"

namespace {

FuzzSupport::MemoryFile g_script;

void Ignore(const char*, i32, const char*) {}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  FuzzSupport::QuietEngine({krLOG_FILE, krLOG_FAILED, krLOG_TRACE, krLOG_WARNING_FILE, krLOG_WARNING});
  g_script.Create("fuzz.scp");
  // Scripts print; keep the output quiet.
  if (!std::freopen("/dev/null", "w", stdout)) std::abort();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (!g_script.Fill(data, size)) return 0;
  kscEngine engine;
  engine.m_compiler.m_errorSink = Ignore;
  engine.m_compiler.m_messageSink = Ignore;
  engine.m_compiler.CompileFile(g_script.Path().c_str());
  kscProcessCtrl& scheduler = engine.m_scheduler;
  scheduler.m_stepBudget = 20000;
  // Storage for any result: the largest value is a krString.
  alignas(krString) unsigned char result[sizeof(krString)];
  for (i32 f = 0; f < engine.m_functions.GetCount(); ++f) {
    if (!engine.m_functions.IsCompiledScriptFunction(f) || engine.m_functions.GetArgCount(f) != 0) continue;
    krString* text = nullptr;
    if (engine.m_functions.GetReturnType(f) == kscTYPE_KRSTRING)
      text = new (result) krString();
    else
      std::memset(result, 0, sizeof result);
    scheduler.CallFunction(f, result, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr);
    if (text) text->~krString();
    scheduler.StartLatent(f, 0, 0, 0, 0, 0, 0);
  }
  for (int pass = 0; pass < 4 && scheduler.GetProcessCount() > 0; ++pass) scheduler.Run(pass);
  return 0;
}
