#include "GeneralController/genFunctionScriptGeneral.h"

#include "GeneralController/genFunctionsScriptLeastForm.h"

// Not built yet: Brigand_Create
void genFunctionScriptGeneral::Brigand_Create(const krString&) { NativeNotBuiltYet("Brigand_Create"); }
