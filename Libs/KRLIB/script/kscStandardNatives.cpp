/*
 * Gives scripts a small set of natives for console output, process control, pass time and random
 * numbers, and registers them under their script names. The process natives fetch the scheduler
 * from the engine instance on each call instead of keeping it, and answer 0 or false when there is
 * no engine.
 */
#include "script/kscStandardNatives.h"

#include <cstdio>

#include "Win32/plCrt.h"
#include "script/kscEngine.h"
#include "script/kscFunctionCtrl.h"
#include "script/kscNativeBinder.h"
#include "script/kscProcessCtrl.h"
#include "script/kscTypeCtrl.h"
#include "script/kscTypeNatives.h"

namespace {

kscProcessCtrl* Scheduler() {
  kscEngine* engine = kscEngine::GetInstance();
  return engine ? &engine->m_scheduler : nullptr;
}

void PrintPnt() {
  std::fputs(".", stdout);
  std::fflush(stdout);
}

void ALaLigne() {
  std::fputs("\n", stdout);
  std::fflush(stdout);
}

i32 AddLatent(const krString& name) {
  kscProcessCtrl* scheduler = Scheduler();
  if (!scheduler) return 0;
  kscFunctionCtrl* functions = scheduler->GetFunctions();
  // The empty signature limits the search to functions without parameters. A name that is not
  // found, or that names a native, gives 0 and starts nothing.
  const i32 f = functions->FindFunction(name.GetText(), {});
  return f != -1 && functions->IsScriptFunction(f) ? scheduler->StartLatent(f, 0, 0, 0, 0, 0, 0) : 0;
}

// 1 when the process was running, else 0.
i32 StopLatent(i32 id) {
  kscProcessCtrl* scheduler = Scheduler();
  // Read before StopProcess, since afterwards the earlier state could no longer be told.
  const bool running = scheduler && scheduler->IsProcessRunning(id);
  if (scheduler) scheduler->StopProcess(id);
  return running ? 1 : 0;
}

bool IsLatentRunning(i32 id) {
  kscProcessCtrl* scheduler = Scheduler();
  return scheduler && scheduler->IsProcessRunning(id);
}

i32 GetAppliTime() {
  kscProcessCtrl* scheduler = Scheduler();
  return scheduler ? scheduler->m_passTime : 0;
}

// Testing the range first keeps a zero away from %, which would divide by zero.
i32 Random(i32 range) { return range <= 0 ? 0 : plCrt::Rand() % range; }

}  // namespace

void kscRegisterStandardNatives(kscTypeCtrl& types, kscFunctionCtrl& functions) {
  kscRegisterBuiltinTypes(types, functions);
  kscBindNative<&PrintPnt>(functions, "PrintPnt");
  kscBindNative<&ALaLigne>(functions, "ALaLigne");
  kscBindNative<&AddLatent>(functions, "AddLatent");
  kscBindNative<&StopLatent>(functions, "StopLatent");
  kscBindNative<&IsLatentRunning>(functions, "IsLatentRunning");
  kscBindNative<&GetAppliTime>(functions, "GetAppliTime");
  kscBindNative<&Random>(functions, "Random");
}
