// The script function library: the natives through which a level's scripts
// read and drive the game. It is a library of its own, above every
// controller it drives, so each native calls its owner's rule directly: a
// native validates its arguments and calls the one function that owns the
// rule; it keeps no rule of its own. Every native is bound by the typed
// binder (script/kscNativeBinder.h) and declared "s32" when it gives
// nothing, its result variable then left as it was.
//
// The general natives live here; the army, village and invasion natives in
// genFunctionScriptArmy.h.
#pragma once

#include "Core/krStringBasic.h"

class kscFunctionCtrl;

// Declares and binds every native of the library, in their fixed order.
// The script module runs it at its ignition (GeneralController/
// genScriptNatives.h); running it again rebinds the same entries.
void RegisterScriptFunctions(kscFunctionCtrl& functions);

// The implementations, one per native, named as the natives.
namespace genFunctionsScript {

// Engine instruction lines.
void ExecInstruction(const krString& line);

// Timed calls of script functions (the script module's list). Seconds and
// frames below 1 count as 1 and are written back.
void ExecInFewSec(const krString& function, i32& seconds);
void ExecAtTime(const krString& function, i32 time);
void ExecEverySec(const krString& function, i32& seconds);
void ExecEverySecAfterDelay(const krString& function, i32& period, i32& delay);
void ExecEveryFrames(const krString& function, i32& frames);
void ExecInFewSecNoBattle(const krString& function, i32& seconds);
void ExecEverySecNoBattle(const krString& function, i32& seconds);
void StopAllFunctions();
void StopFunction(const krString& function);

// The start-game box.
void ShowStartGame(const krString& objectiveKey);
void DeactivateTerritoryMapOnStart();

}  // namespace genFunctionsScript
