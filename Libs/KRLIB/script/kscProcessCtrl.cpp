/*
 * Owns one decoder for each latent process and a single decoder for synchronous calls, and decides
 * when each may run. Init must come first, because decoders copy their table pointers from here.
 * StartLatent only queues a process; Run later gives it turns, each with a fresh step budget, and
 * drops it once it ends or is stopped. While Run walks the list, StopProcess only marks a process,
 * so that a decoder is not destroyed in the middle of its own turn.
 */
#include "script/kscProcessCtrl.h"

#include "Core/krLogChannelManager.h"
#include "script/kscBreakPointsCtrl.h"
#include "script/kscByteCode.h"
#include "script/kscFunctionCtrl.h"
#include "script/kscGlobalVariableCtrl.h"

kscProcessCtrl::~kscProcessCtrl() { m_processes.clear(); }

void kscProcessCtrl::Init(kscTypeCtrl* types, kscGlobalVariableCtrl* globals, kscFunctionCtrl* functions,
                          kscByteCode* code) {
  m_pTypes = types;
  m_pGlobals = globals;
  m_pFunctions = functions;
  m_pCode = code;
  if (globals) globals->SetTypeCtrl(types);
  // The decoder reads the four pointers back through the getters, so they must be set before this
  // call.
  m_syncDecoder.Init(this);
}

kscBreakPointsCtrl* kscProcessCtrl::GetDebugger() const { return m_pCode ? m_pCode->GetDebugger() : nullptr; }

i32 kscProcessCtrl::FindFunction(const char* name, const std::vector<krString>& argTypes) const {
  return m_pFunctions ? m_pFunctions->FindFunction(name, argTypes) : -1;
}

// True when a call must not go ahead: the function is unknown, or the debugger bars it. Only the
// second case reaches the debugger's hook.
bool kscProcessCtrl::Refused(i32 function) const {
  if (!m_pFunctions || !m_pFunctions->IsValid(function)) return true;
  kscBreakPointsCtrl* debugger = GetDebugger();
  if (!debugger || !debugger->IsFunctionNotToRun(function)) return false;
  if (debugger->m_refusedCallHook) debugger->m_refusedCallHook(function);
  return true;
}

// Returns once the function has ended; a refused call returns early and writes nothing to result.
void kscProcessCtrl::CallFunction(i32 function, void* result, void* a1, void* a2, void* a3, void* a4, void* a5,
                                  void* a6) {
  if (Refused(function)) return;
  if (m_syncBusy) {
    // The one synchronous decoder is running the outer call.
    KR_LOG(krLOG_WARNING, "Script call of function %d refused: a synchronous call is already running", function);
    return;
  }
  if (kscBreakPointsCtrl* debugger = GetDebugger()) debugger->NotifyCall(function, 0);
  // Makes CollectLocals read the synchronous decoder until the next pass starts.
  m_inPass = 0;
  m_syncBusy = 1;
  m_syncDecoder.m_stepBudget = m_stepBudget;
  m_syncDecoder.RunSync(function, result, a1, a2, a3, a4, a5, a6);
  m_syncBusy = 0;
}

i32 kscProcessCtrl::StartLatent(i32 function, kscStackWord w1, kscStackWord w2, kscStackWord w3, kscStackWord w4,
                                kscStackWord w5, kscStackWord w6) {
  if (Refused(function)) return 0;
  if (kscBreakPointsCtrl* debugger = GetDebugger()) debugger->NotifyCall(function, 1);
  // Ids count up from 1, which leaves 0 free to mean a refused start.
  const i32 id = m_nextId++;
  auto decoder = std::make_unique<kscScriptDecoder>(id);
  decoder->Init(this);
  decoder->Start(function, w1, w2, w3, w4, w5, w6);
  // The front lies behind a walk in progress, so a process started during a pass gets its first
  // turn in the next one.
  m_processes.push_front(std::move(decoder));
  return id;
}

void kscProcessCtrl::Run(i32 time) {
  m_passTime = time == kClockTime ? static_cast<i32>(m_clock.GetTime()) : time;
  m_inPass = 1;
  m_walking = 1;
  for (auto it = m_processes.begin(); it != m_processes.end();) {
    if (m_stopAll) break;
    kscScriptDecoder& decoder = **it;
    if (decoder.m_stopRequested) {
      it = m_processes.erase(it);
      continue;
    }
    m_pCurrent = &decoder;
    decoder.m_stepBudget = m_stepBudget;
    const bool yielded = decoder.Run();
    // A process stopped during its own turn is removed even if it yielded.
    if (!yielded || decoder.m_stopRequested) {
      if (m_pCurrent == &decoder) m_pCurrent = nullptr;
      it = m_processes.erase(it);
    } else {
      ++it;
    }
  }
  m_walking = 0;
  // Processes stopped during the pass that the walk had already passed.
  m_processes.remove_if([this](const std::unique_ptr<kscScriptDecoder>& d) {
    if (!d->m_stopRequested) return false;
    if (m_pCurrent == d.get()) m_pCurrent = nullptr;
    return true;
  });
  if (m_stopAll) {
    m_processes.clear();
    m_pCurrent = nullptr;
    m_stopAll = 0;
  }
}

void kscProcessCtrl::StopProcess(i32 id) {
  for (auto it = m_processes.begin(); it != m_processes.end(); ++it) {
    kscScriptDecoder& decoder = **it;
    if (decoder.GetProcessId() != id || decoder.m_stopRequested) continue;
    if (m_walking) {
      // A pass may be running this process or hold its place in the list:
      // the pass removes it.
      decoder.m_stopRequested = 1;
    } else {
      if (m_pCurrent == &decoder) m_pCurrent = nullptr;
      m_processes.erase(it);
    }
    return;
  }
}

bool kscProcessCtrl::IsProcessRunning(i32 id) const {
  for (const auto& decoder : m_processes)
    if (decoder->GetProcessId() == id && !decoder->m_stopRequested) return true;
  return false;
}

// After a pass m_pCurrent still names the process that had the last turn, unless it was removed,
// so its locals can be read between passes.
void kscProcessCtrl::CollectLocals(std::vector<void*>& addresses, std::vector<i32>& types,
                                   std::vector<krString>& names) const {
  if (!m_inPass) {
    m_syncDecoder.CollectLocals(addresses, types, names);
    return;
  }
  addresses.clear();
  types.clear();
  names.clear();
  if (m_pCurrent) m_pCurrent->CollectLocals(addresses, types, names);
}

void kscProcessCtrl::Reset() {
  // The decoders go first, before the code, globals and functions they run on are reset.
  m_processes.clear();
  m_pCurrent = nullptr;
  m_stopAll = 0;
  if (m_pCode) m_pCode->Reset();
  if (m_pGlobals) m_pGlobals->Reset();
  if (m_pFunctions) m_pFunctions->ResetScriptFunctions();
}
