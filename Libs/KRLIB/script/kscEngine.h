// The script engine: its seven objects, made in their fixed order,
// connected, with the built-in types and the standard natives registered.
// kscInit makes the engine of the program and hands it to the core's
// singletons, which destroy it at exit; tests make their own.
#pragma once

#include "Core/krProcessInstance.h"
#include "Core/krSingleton.h"
#include "script/kscBreakPointsCtrl.h"
#include "script/kscByteCode.h"
#include "script/kscCompilator.h"
#include "script/kscFunctionCtrl.h"
#include "script/kscGlobalVariableCtrl.h"
#include "script/kscProcessCtrl.h"
#include "script/kscTypeCtrl.h"

class kscEngine : public krSingleton, public krProcessInstance<kscEngine> {
 public:
  kscEngine();
  ~kscEngine() override = default;

  // Members are made in this order and destroyed in the reverse one. The
  // code store only keeps the debugger's address while it is made.
  kscTypeCtrl m_types;
  kscGlobalVariableCtrl m_globals;
  kscFunctionCtrl m_functions;
  kscByteCode m_code;
  kscCompilator m_compiler;
  kscProcessCtrl m_scheduler;
  kscBreakPointsCtrl m_debugger;
};

// Makes the program's engine; a second call keeps the first.
void kscInit();
