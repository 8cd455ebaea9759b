// Compiles arbitrary bytes as a script file with a fresh engine: every
// input must end in diagnostics or code, never in a fault. The code and the
// line map must stay parallel and every compiled function must end in its
// return word.
#include "script/kscCompilator.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "FuzzSupport.h"
#include "script/kscBreakPointsCtrl.h"
#include "script/kscByteCode.h"
#include "script/kscFunctionCtrl.h"
#include "script/kscGlobalVariableCtrl.h"
#include "script/kscTypeCtrl.h"
#include "script/kscTypeNatives.h"

namespace {

FuzzSupport::MemoryFile g_script;

void Ignore(const char*, i32, const char*) {}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  FuzzSupport::QuietEngine({krLOG_FILE, krLOG_FAILED, krLOG_TRACE, krLOG_WARNING_FILE, krLOG_WARNING});
  g_script.Create("fuzz.scp");
  // Include lines and unclosed comments are printed; keep the output quiet.
  if (!std::freopen("/dev/null", "w", stdout)) std::abort();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (!g_script.Fill(data, size)) return 0;
  kscTypeCtrl types;
  kscGlobalVariableCtrl globals(&types);
  kscFunctionCtrl functions(&types);
  kscRegisterBuiltinTypes(types, functions);
  kscBreakPointsCtrl debugger;
  kscByteCode code(&debugger);
  kscCompilator compiler;
  compiler.Init(&types, &globals, &functions, &code);
  compiler.m_errorSink = Ignore;
  compiler.m_messageSink = Ignore;
  compiler.CompileFile(g_script.Path().c_str());
  // Twice: a second compilation of the same file appends to the same tables.
  compiler.CompileFile(g_script.Path().c_str());
  if (debugger.GetLocationCount() != static_cast<u32>(code.Size())) std::abort();
  for (i32 f = 0; f < functions.GetCount(); ++f) {
    if (!functions.IsCompiledScriptFunction(f)) continue;
    const i32 start = functions.GetCodeIndex(f);
    if (start <= 0 || start > code.Size() || code.GetWord(start - 1) != OP_NAME_END) std::abort();
  }
  return 0;
}
