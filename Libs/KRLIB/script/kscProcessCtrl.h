// The scheduler of script processes: functions started to run over many
// passes, each given one turn per pass, newest first, until it yields or
// ends; and synchronous calls of a script function from game code.
#pragma once

#include <list>
#include <memory>
#include <vector>

#include "Core/krClock.h"
#include "Core/krStringBasic.h"
#include "script/kscScriptDecoder.h"

class kscTypeCtrl;
class kscGlobalVariableCtrl;
class kscFunctionCtrl;
class kscByteCode;
class kscBreakPointsCtrl;

class kscProcessCtrl {
 public:
  // The time a caller passes to take the pass time from the engine clock.
  static constexpr i32 kClockTime = 2147483647;

  kscProcessCtrl() = default;
  ~kscProcessCtrl();
  kscProcessCtrl(const kscProcessCtrl&) = delete;
  kscProcessCtrl& operator=(const kscProcessCtrl&) = delete;

  void Init(kscTypeCtrl* types, kscGlobalVariableCtrl* globals, kscFunctionCtrl* functions, kscByteCode* code);

  i32 FindFunction(const char* name, const std::vector<krString>& argTypes) const;
  void CallFunction(i32 function, void* result, void* a1, void* a2, void* a3, void* a4, void* a5, void* a6);
  // The new process's id; 0 when the start is refused.
  i32 StartLatent(i32 function, kscStackWord w1, kscStackWord w2, kscStackWord w3, kscStackWord w4, kscStackWord w5,
                  kscStackWord w6);
  void Run(i32 time);
  void StopProcess(i32 id);
  bool IsProcessRunning(i32 id) const;
  void CollectLocals(std::vector<void*>& addresses, std::vector<i32>& types, std::vector<krString>& names) const;
  void Reset();

  i32 GetProcessCount() const { return static_cast<i32>(m_processes.size()); }
  // Newest first.
  const std::list<std::unique_ptr<kscScriptDecoder>>& GetProcesses() const { return m_processes; }
  kscTypeCtrl* GetTypeCtrl() const { return m_pTypes; }
  kscGlobalVariableCtrl* GetGlobals() const { return m_pGlobals; }
  kscFunctionCtrl* GetFunctions() const { return m_pFunctions; }
  kscByteCode* GetByteCode() const { return m_pCode; }
  kscBreakPointsCtrl* GetDebugger() const;

  // Read and written directly by the script module, the editor and the
  // standard natives.
  u8 m_stopAll = 0;
  i32 m_passTime = 0;
  // Words each turn of a process may run before it is stopped with a
  // report; negative: no limit (the game's setting).
  i64 m_stepBudget = -1;

 private:
  bool Refused(i32 function) const;

  kscTypeCtrl* m_pTypes = nullptr;
  kscGlobalVariableCtrl* m_pGlobals = nullptr;
  kscFunctionCtrl* m_pFunctions = nullptr;
  kscByteCode* m_pCode = nullptr;
  kscScriptDecoder m_syncDecoder{0};
  u8 m_syncBusy = 0;
  std::list<std::unique_ptr<kscScriptDecoder>> m_processes;  // newest first
  u8 m_inPass = 0;
  u8 m_walking = 0;
  const kscScriptDecoder* m_pCurrent = nullptr;
  i32 m_nextId = 1;
  krClockQpc m_clock;
};
