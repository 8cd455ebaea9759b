// The brigand natives of the script function library (see genFunctionsScript.h).
#pragma once

#include "Core/krStringBasic.h"

namespace genFunctionScriptGeneral {

void Brigand_Create(const krString& name);

}  // namespace genFunctionScriptGeneral
