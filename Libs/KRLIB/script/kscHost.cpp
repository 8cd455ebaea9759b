/*
 * Runs script functions by name and recompiles scripts on a given engine. Both lookups pass an
 * empty argument list, so only functions without arguments are reached.
 */
#include "script/kscHost.h"

#include <cstring>
#include <string>
#include <utility>

#include "script/kscEngine.h"

i32 kscHost::StartLatentFunction(const char* name) {
  const i32 f = m_engine.m_scheduler.FindFunction(name, {});
  if (f == -1) return -1;
  return m_engine.m_scheduler.StartLatent(f, 0, 0, 0, 0, 0, 0);
}

bool kscHost::CallFunction(const char* name, i32& result) {
  const i32 f = m_engine.m_scheduler.FindFunction(name, {});
  if (f == -1 || m_engine.m_functions.GetReturnType(f) != kscTYPE_S32) return false;
  // Cleared first, so the caller sees 0 if the call stores nothing.
  result = 0;
  m_engine.m_scheduler.CallFunction(f, &result, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr);
  return true;
}

void kscHost::RunPass() const { m_engine.m_scheduler.Run(kscProcessCtrl::kClockTime); }

bool kscHost::RecompileAll(const std::vector<krString>& files) {
  kscGlobalVariableCtrl& globals = m_engine.m_globals;
  std::vector<std::pair<krString, u32>> saved;
  for (i32 g = 0; g < globals.GetCount(); ++g) {
    const i32 type = globals.GetGlobalType(g);
    void* address = globals.GetGlobalAddress(g);
    if ((type != kscTYPE_S32 && type != kscTYPE_F32) || !address) continue;
    // The raw 32 bits are kept, so one list serves both types: an f32 of 1.0 is saved as
    // 0x3F800000.
    u32 value;
    std::memcpy(&value, address, sizeof value);
    saved.emplace_back(globals.GetName(g), value);
  }
  m_engine.m_scheduler.m_stopAll = 1;
  RunPass();
  m_engine.m_scheduler.Reset();
  bool ok = true;
  // CompileFile stands left of && so that later files are still compiled after one fails.
  for (const krString& file : files) ok = m_engine.m_compiler.CompileFile(file) && ok;
  for (const auto& [name, value] : saved) {
    const i32 g = globals.FindGlobal(name);
    // The new scripts may have dropped the global or made it external, without storage.
    if (g == -1 || !globals.GetGlobalAddress(g)) continue;
    const i32 type = globals.GetGlobalType(g);
    if (type != kscTYPE_S32 && type != kscTYPE_F32) continue;
    std::memcpy(globals.GetGlobalAddress(g), &value, sizeof value);
  }
  return ok;
}
