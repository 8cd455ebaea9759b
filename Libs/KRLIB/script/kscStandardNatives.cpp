#include "script/kscStandardNatives.h"

#include <cstdio>

#include "Win32/plCrt.h"
#include "script/kscEngine.h"
#include "script/kscFunctionCtrl.h"
#include "script/kscProcessCtrl.h"
#include "script/kscTypeCtrl.h"
#include "script/kscTypeNatives.h"

namespace {

template <class T>
T& W(kscStackWord* top, int n) {
  return *reinterpret_cast<T*>(top[-n]);
}

kscProcessCtrl* Scheduler() {
  kscEngine* engine = kscEngine::GetInstance();
  return engine ? &engine->m_scheduler : nullptr;
}

void PrintPnt(kscStackWord*) {
  std::fputs(".", stdout);
  std::fflush(stdout);
}

void ALaLigne(kscStackWord*) {
  std::fputs("\n", stdout);
  std::fflush(stdout);
}

void AddLatent(kscStackWord* t) {
  i32 id = 0;
  if (kscProcessCtrl* scheduler = Scheduler()) {
    kscFunctionCtrl* functions = scheduler->GetFunctions();
    const i32 f = functions->FindFunction(W<krString>(t, 2).GetText(), {});
    if (f != -1 && functions->IsScriptFunction(f)) id = scheduler->StartLatent(f, 0, 0, 0, 0, 0, 0);
  }
  W<i32>(t, 1) = id;
}

// The whole result is written: 1 or 0.
void StopLatent(kscStackWord* t) {
  kscProcessCtrl* scheduler = Scheduler();
  const i32 id = W<i32>(t, 2);
  const bool running = scheduler && scheduler->IsProcessRunning(id);
  W<i32>(t, 1) = running ? 1 : 0;
  if (scheduler) scheduler->StopProcess(id);
}

void IsLatentRunning(kscStackWord* t) {
  kscProcessCtrl* scheduler = Scheduler();
  W<u8>(t, 1) = scheduler && scheduler->IsProcessRunning(W<i32>(t, 2)) ? 1 : 0;
}

void GetAppliTime(kscStackWord* t) {
  kscProcessCtrl* scheduler = Scheduler();
  W<i32>(t, 1) = scheduler ? scheduler->m_passTime : 0;
}

void Random(kscStackWord* t) {
  const i32 n = W<i32>(t, 2);
  W<i32>(t, 1) = n <= 0 ? 0 : plCrt::Rand() % n;
}

void Bind(kscFunctionCtrl& f, const char* name, const char* result, std::vector<krString> args,
          kscNativeAdapter adapter) {
  const i32 index = f.DeclareFunction(name, result, args, false);
  if (index != -1) f.BindNative(index, adapter);
}

}  // namespace

void kscRegisterStandardNatives(kscTypeCtrl& types, kscFunctionCtrl& functions) {
  kscRegisterBuiltinTypes(types, functions);
  Bind(functions, "PrintPnt", "void", {}, PrintPnt);
  Bind(functions, "ALaLigne", "void", {}, ALaLigne);
  Bind(functions, "AddLatent", "s32", {"krString"}, AddLatent);
  Bind(functions, "StopLatent", "s32", {"s32"}, StopLatent);
  Bind(functions, "IsLatentRunning", "krBool", {"s32"}, IsLatentRunning);
  Bind(functions, "GetAppliTime", "s32", {}, GetAppliTime);
  Bind(functions, "Random", "s32", {"s32"}, Random);
}
