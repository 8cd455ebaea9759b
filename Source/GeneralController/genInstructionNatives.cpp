// The native with which scripts run an engine instruction line, as the
// console would: the decoder runs the named instruction or says on the log
// why it cannot; the script is not told which.
#include "Core/krInstruction.h"
#include "GeneralController/genModuleScript.h"
#include "script/kscFunctionCtrl.h"

namespace {

void ExecInstructionNative(kscStackWord* top) {
  const krString& line = *reinterpret_cast<const krString*>(top[-1]);
  if (krInstruction* decoder = krInstruction::Instance(); decoder && line.GetText()) decoder->Execute(line.GetText());
}

}  // namespace

void genRegisterInstructionNatives(kscFunctionCtrl& functions) {
  const i32 index = functions.DeclareFunction("ExecInstruction", "void", {krString("krString")}, false);
  if (index != -1) functions.BindNative(index, ExecInstructionNative);
}
