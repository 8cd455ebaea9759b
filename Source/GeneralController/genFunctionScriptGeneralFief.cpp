#include "GeneralController/genFunctionScriptGeneralFief.h"

#include "GeneralController/genFunctionsScriptLeastForm.h"

// Not built yet: Fief_Create
void genFunctionScriptGeneralFief::Fief_Create(const krString&) { NativeNotBuiltYet("Fief_Create"); }
