#include "GeneralController/genFunctionsScript.h"

#include "Core/krInstruction.h"
#include "GameModeController/gmoStartGamePanel.h"
#include "GeneralController/genFunctionScriptArmy.h"
#include "GeneralController/genModuleScript.h"
#include "script/kscNativeBinder.h"

namespace {

constexpr u8 kRunsInBattle = 1;
constexpr u8 kWaitsOutBattles = 0;

genModuleScript* Module() { return genModuleScript::GetInstance(); }

// A native of the library: one that gives nothing is declared "s32".
template <auto Impl>
void Declare(kscFunctionCtrl& functions, const char* name) {
  kscBindNative<Impl, kscNativeForm::Statement>(functions, name);
}

}  // namespace

void genFunctionsScript::ExecInstruction(const krString& line) {
  if (krInstruction* decoder = krInstruction::Instance()) decoder->Execute(line.GetText());
}

void genFunctionsScript::ExecInFewSec(const krString& function, i32& seconds) {
  if (genModuleScript* module = Module()) module->AddTimedCallOnce(function, seconds, kRunsInBattle);
}

void genFunctionsScript::ExecAtTime(const krString& function, i32 time) {
  if (genModuleScript* module = Module()) module->AddTimedCallAtTime(function, time);
}

void genFunctionsScript::ExecEverySec(const krString& function, i32& seconds) {
  if (genModuleScript* module = Module()) module->AddTimedCallEvery(function, seconds, kRunsInBattle);
}

void genFunctionsScript::ExecEverySecAfterDelay(const krString& function, i32& period, i32& delay) {
  if (genModuleScript* module = Module()) module->AddTimedCallEveryAfterDelay(function, period, delay);
}

void genFunctionsScript::ExecEveryFrames(const krString& function, i32& frames) {
  if (genModuleScript* module = Module()) module->AddTimedCallEveryFrames(function, frames);
}

void genFunctionsScript::ExecInFewSecNoBattle(const krString& function, i32& seconds) {
  if (genModuleScript* module = Module()) module->AddTimedCallOnce(function, seconds, kWaitsOutBattles);
}

void genFunctionsScript::ExecEverySecNoBattle(const krString& function, i32& seconds) {
  if (genModuleScript* module = Module()) module->AddTimedCallEvery(function, seconds, kWaitsOutBattles);
}

void genFunctionsScript::StopAllFunctions() {
  if (genModuleScript* module = Module()) module->StopAllTimedCalls();
}

void genFunctionsScript::StopFunction(const krString& function) {
  if (genModuleScript* module = Module()) module->StopFunction(function);
}

void genFunctionsScript::ShowStartGame(const krString& objectiveKey) {
  if (gmoStartGamePanel* panel = gmoStartGamePanel::GetInstance()) panel->ShowObjective(objectiveKey.GetText());
}

void genFunctionsScript::DeactivateTerritoryMapOnStart() {
  if (gmoStartGamePanel* panel = gmoStartGamePanel::GetInstance()) panel->SetTerritoryOnOpen(false);
}

// The general natives, then the army natives, each in its place of the
// library's fixed order; the natives still to come take theirs between
// these.
void RegisterScriptFunctions(kscFunctionCtrl& functions) {
  using namespace genFunctionsScript;
  Declare<&ExecInstruction>(functions, "ExecInstruction");
  Declare<&ExecInFewSec>(functions, "ExecInFewSec");
  Declare<&ExecAtTime>(functions, "ExecAtTime");
  Declare<&ExecEverySec>(functions, "ExecEverySec");
  Declare<&ExecEverySecAfterDelay>(functions, "ExecEverySecAfterDelay");
  Declare<&ExecEveryFrames>(functions, "ExecEveryFrames");
  Declare<&ExecInFewSecNoBattle>(functions, "ExecInFewSecNoBattle");
  Declare<&ExecEverySecNoBattle>(functions, "ExecEverySecNoBattle");
  Declare<&ShowStartGame>(functions, "ShowStartGame");
  Declare<&StopAllFunctions>(functions, "StopAllFunctions");
  Declare<&StopFunction>(functions, "StopFunction");
  Declare<&DeactivateTerritoryMapOnStart>(functions, "DeactivateTerritoryMapOnStart");
  Declare<&genFunctionScriptArmy::InitGeneralsToDungeons>(functions, "InitGeneralsToDungeons");
}
