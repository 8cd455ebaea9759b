/*
 * Wires the type, global and function tables, the code store, the compiler and the scheduler
 * together, and creates the program's engine on the first request.
 */
#include "script/kscEngine.h"

#include "Core/krGlobals.h"
#include "Core/krMem.h"
#include "script/kscStandardNatives.h"

kscEngine::kscEngine()
    : krProcessInstance<kscEngine>(this), m_globals(&m_types), m_functions(&m_types), m_code(&m_debugger) {
  m_scheduler.Init(&m_types, &m_globals, &m_functions, &m_code);
  m_compiler.Init(&m_types, &m_globals, &m_functions, &m_code);
  // DeclareFunction resolves type names at once, so the type table must come first.
  kscRegisterStandardNatives(m_types, m_functions);
}

void kscInit() {
  if (kscEngine::GetInstance()) return;
  kscEngine* engine = KR_NEW(krMEMCAT_SCRIPT, kscEngine);
  if (!engine) return;
  if (krGlobals* globals = krGlobals::Instance()) globals->AddSingleton(engine);
}
